// Ctrl-C at a real terminal: the program on a pseudo-terminal, the interrupt
// character typed while a prompt waits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Starts a batch run from the file name.inp.
void answer_batch(terminal_session& run, const std::string& name) {
    ASSERT_TRUE(run.wait_for("key now --> "));
    run.type("b\n" + name + "\n");
}

// A FIFO that the test writes, open before the run looks for a writer.
struct batch_pipe {
    explicit batch_pipe(const std::filesystem::path& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        fd = ::open(path.c_str(), O_RDWR);  // a writer at once, without waiting for a reader
        EXPECT_GE(fd, 0);
    }
    ~batch_pipe() { close(); }
    batch_pipe(const batch_pipe&) = delete;
    batch_pipe& operator=(const batch_pipe&) = delete;
    batch_pipe& operator<<(const std::string& text) {
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return *this;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd = -1;
};

TEST(InterruptAtTheTerminal, InBatchModeTheKeyboardAnswers) {
    // The batch file is a pipe that the test writes, so the run waits on it.
    for (const std::string answer : {"x", "q"}) {
        scratch_directory dir;
        batch_pipe batch(dir.path / "plan.inp");
        terminal_session run(TAMREL_BINARY, dir.path);
        answer_batch(run, "plan");
        batch << "lot7\n500\n";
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
        batch << testing::the_example.substr(std::string("lot7\n500\n").size());
        batch.close();
        EXPECT_EQ(run.wait_for_exit(), 0);
        EXPECT_EQ(file_text(dir.path / "lot7.csv"), testing::example_file);
    }
}

// Plan: a batch file on disk never makes a read wait, and a Ctrl-C still asks:
// at the next answer read or reported point of a long run.
TEST(InterruptAtTheTerminal, ALongBatchRunFromDiskIsAnswered) {
    scratch_directory dir;
    std::string batch = "heavy\n2000000000\n1000000000\n500000000\n";
    for (int i = 0; i < 400; ++i) batch += "0.5\ny\n";
    batch += "0.5\nn\nn\n";
    std::ofstream(dir.path / "heavy.inp") << batch;
    terminal_session run(TAMREL_BINARY, dir.path);
    answer_batch(run, "heavy");
    ASSERT_TRUE(run.wait_for("Probability of Acceptance = ", 0, 20s)) << run.output;
    run.press_interrupt();
    ASSERT_TRUE(run.wait_for(question, 0, 10s)) << "no question within 10 s";
    run.type("q\n");
    EXPECT_EQ(run.wait_for_exit(10s), 1);
    // What was written is whole records.
    const std::string part = file_text(dir.path / "heavy.csv");
    EXPECT_TRUE(testing::ends_with(part, ",2000000000")) << part.substr(part.size() > 80 ? part.size() - 80 : 0);
}

// Plan: a result FIFO whose reader takes nothing makes the run wait in a write,
// and a Ctrl-C is answered there too.
TEST(InterruptAtTheTerminal, AWriteThatWaitsIsAnswered) {
    scratch_directory dir;
    std::string batch = "slow\n500\n100\n0\n";
    for (int i = 0; i < 5000; ++i) batch += "0.05\ny\n";  // far more than a pipe holds
    batch += "0.05\nn\nn\n";
    std::ofstream(dir.path / "plan.inp") << batch;
    ASSERT_EQ(::mkfifo((dir.path / "slow.csv").c_str(), 0600), 0);
    const int reader = ::open((dir.path / "slow.csv").c_str(), O_RDONLY | O_NONBLOCK);  // reads nothing
    ASSERT_GE(reader, 0);
    terminal_session run(TAMREL_BINARY, dir.path);
    answer_batch(run, "plan");
    ASSERT_TRUE(run.wait_for("Probability of Acceptance = 0.00323.", 0, 10s));
    // Reading the console meanwhile, so that only the result file can make the
    // run wait: by now its pipe is full.
    run.wait_for("not in any output", 0, 500ms);
    run.press_interrupt();
    ASSERT_TRUE(run.wait_for(question, 0, 10s)) << "no question while the write waits";
    run.type("q\n");
    EXPECT_EQ(run.wait_for_exit(10s), 1);
    ::close(reader);
}

// Plan: a Ctrl-C between two parts of a batch line drops nothing of the file:
// "0.3" then "5" is the answer 0.35.
TEST(InterruptAtTheTerminal, ABatchLineCutByCtrlCKeepsItsStart) {
    scratch_directory dir;
    batch_pipe batch(dir.path / "plan.inp");
    terminal_session run(TAMREL_BINARY, dir.path);
    answer_batch(run, "plan");
    batch << "lot\n500\n100\n0\n0.3";
    ASSERT_TRUE(run.wait_for("True Fraction Nonconforming ? [p=0.05000] : ")) << run.output;
    std::this_thread::sleep_for(100ms);  // the run has read "0.3" and waits for the rest
    run.press_interrupt();
    ASSERT_TRUE(run.wait_for(question));
    run.type("x\n");
    batch << "5\nn\nn\n";
    batch.close();
    EXPECT_EQ(run.wait_for_exit(), 0);
    EXPECT_NE(run.output.find("\n\tNumber of Nonconforming Items in Population = 175 \n\tTrue Fraction Nonconforming: p=0.35000 "),
              std::string::npos)
        << run.output;
    const std::string csv = file_text(dir.path / "lot.csv");
    EXPECT_TRUE(testing::ends_with(csv, "\n0.35000,0.00000,175,500")) << csv;
}

}  // namespace
}  // namespace tamrel
