// Ctrl-C at a real terminal: the program on a pseudo-terminal, the interrupt
// character typed while a prompt waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/run_program.h"
#include "support/terminal.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::count_of;
using testing::file_text;

using namespace std::chrono_literals;
using testing::scratch_directory;
using testing::terminal_session;

const std::string question = "\n\n...Enter a Q to Quit, anything else to Continue...\n\n";
const std::string N_prompt = "What is the Population Size? [N=500] : ";
const std::string farewell = "\n\nExiting Tamrel...\n\n";

// Starts a keyboard run and brings it to the N prompt.
void to_the_N_prompt(terminal_session& run) {
    ASSERT_TRUE(run.wait_for("key now --> "));
    run.type("k\n");
    ASSERT_TRUE(run.wait_for("Output [tamrel] : "));
    run.type("\n");
    ASSERT_TRUE(run.wait_for(N_prompt));
}

TEST(InterruptAtTheTerminal, AnswersThatContinue) {
    for (const std::string answer : {"x", " q", ""}) {
        scratch_directory dir;
        terminal_session run(TAMREL_BINARY, dir.path);
        to_the_N_prompt(run);
        run.press_interrupt();
        ASSERT_TRUE(run.wait_for(N_prompt + question)) << '"' << answer << '"';
        run.type(answer + "\n");
        // The same prompt takes the next line, without being written again.
        run.type("1000\n\n\n\nn\nn\n");
        EXPECT_EQ(run.wait_for_exit(), 0) << '"' << answer << '"';
        EXPECT_NE(run.output.find(N_prompt + question + "\n\tPopulation Size: N = 1000"), std::string::npos);
        EXPECT_EQ(count_of(run.output, N_prompt), 1u);
        EXPECT_EQ(run.output.substr(run.output.size() - farewell.size()), farewell);
    }
}

TEST(InterruptAtTheTerminal, SecondRequestWhileOpenIsIgnoredAndLaterOnesAskAgain) {
    scratch_directory dir;
    terminal_session run(TAMREL_BINARY, dir.path);
    to_the_N_prompt(run);
    run.press_interrupt();
    ASSERT_TRUE(run.wait_for(question));
    run.press_interrupt();  // while the question is open
    std::this_thread::sleep_for(200ms);
    run.type("x\n");
    run.type("1000\n");
    ASSERT_TRUE(run.wait_for("Sample Size ? [n=100] : "));
    EXPECT_EQ(count_of(run.output, question), 1u);
    // A later request asks again.
    run.press_interrupt();
    ASSERT_TRUE(run.wait_for("Sample Size ? [n=100] : " + question));
    run.type("\n\n\n\nn\nn\n");
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_EQ(count_of(run.output, question), 2u);
}

TEST(InterruptAtTheTerminal, QuitEndsWithStatusOneAndKeepsTheRecords) {
    for (const std::string answer : {"Q", "q", "quit"}) {
        scratch_directory dir;
        terminal_session run(TAMREL_BINARY, dir.path);
        to_the_N_prompt(run);
        run.type("\n\n\n\ny\n");  // the default plan's first point, then yes to another
        ASSERT_TRUE(run.wait_for("Defective [Y|n] ? : \n\nTrue Fraction Nonconforming ? [p=0.05000] : "));
        run.press_interrupt();
        ASSERT_TRUE(run.wait_for(question));
        run.type(answer + "\n");
        EXPECT_EQ(run.wait_for_exit(), 1) << answer;
        EXPECT_EQ(run.output.substr(run.output.size() - question.size()), question) << answer;
        EXPECT_EQ(run.output.find("Exiting"), std::string::npos) << answer;
        EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file) << answer;
    }
}

TEST(InterruptAtTheTerminal, InBatchModeTheKeyboardAnswers) {
    // The batch file is a pipe that the test writes, so the run waits on it.
    for (const std::string answer : {"x", "q"}) {
        scratch_directory dir;
        ASSERT_EQ(::mkfifo((dir.path / "plan.inp").c_str(), 0600), 0);
        terminal_session run(TAMREL_BINARY, dir.path);
        ASSERT_TRUE(run.wait_for("key now --> "));
        run.type("b\nplan\n");
        std::ofstream batch(dir.path / "plan.inp");
        batch << "lot7\n500\n" << std::flush;
        ASSERT_TRUE(run.wait_for("What is the Sample Size ? [n=100] : ")) << run.output;
        run.press_interrupt();
        ASSERT_TRUE(run.wait_for("[n=100] : " + question));
        run.type(answer + "\n");
        if (answer == "q") {
            EXPECT_EQ(run.wait_for_exit(), 1);
            EXPECT_EQ(file_text(dir.path / "lot7.csv"), "\n\nPopulation Size, N = 500,,");
            continue;
        }
        // The keyboard's answer did not reach the batch file's answers.
        batch << testing::the_example.substr(std::string("lot7\n500\n").size()) << std::flush;
        batch.close();
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(file_text(dir.path / "lot7.csv"), testing::example_file);
    }
}

}  // namespace
}  // namespace tamrel
