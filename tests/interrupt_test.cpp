// The interrupt question in-process: a request raised where a read waits (as the
// SIGINT handler does), answered from the keyboard, then the dialogue goes on
// where it was or the run quits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_io.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::count_of;

using testing::converse;
using testing::fake_files;
using testing::keyboard_options;

const std::string question = "\n\n...Enter a Q to Quit, anything else to Continue...\n\n";

// Plan: Ctrl-C while the N prompt waits; the answer decides.
TEST(Interrupt, AnswersAtTheNPrompt) {
    struct answer_case {
        std::string answer;
        bool quits;
    } const cases[] = {{"x", false}, {" q", false}, {"", false},   {"continue", false},
                       {"Q", true},  {"q", true},   {"quit", true}};
    for (const auto& c : cases) {
        fake_files files;
        const std::string before = "k\nlot\n";
        const auto run = converse(before + c.answer + "\n1000\n\n\n\nn\nn\n", files, {.interrupt_at = {before.size()}});
        EXPECT_EQ(run.quit, c.quits) << '"' << c.answer << '"';
        EXPECT_EQ(run.status, c.quits ? 1 : 0) << '"' << c.answer << '"';
        // The question follows the waiting prompt directly, which is not written again.
        EXPECT_NE(run.transcript.find("[N=500] : " + question), std::string::npos) << '"' << c.answer << '"';
        EXPECT_EQ(count_of(run.transcript, "What is the Population Size?"), 1u);
        if (c.quits) {
            EXPECT_EQ(run.transcript.substr(run.transcript.size() - question.size()), question);
            EXPECT_EQ(files.outputs["lot.csv"], "");
        } else {
            // The prompt that was waiting takes the next whole line.
            EXPECT_NE(run.transcript.find(question + "\n\tPopulation Size: N = 1000"), std::string::npos);
            EXPECT_EQ(run.transcript.substr(run.transcript.size() - 21), "\n\nExiting Tamrel...\n\n");
        }
        // Ignored while the question is open, armed again after an answer that continues.
        EXPECT_EQ(run.ignores, 1);
        EXPECT_EQ(run.arms, c.quits ? 1 : 2);
    }
}

// Plan: a quit keeps every record written before it.
TEST(Interrupt, QuitKeepsTheRecordsWrittenBefore) {
    fake_files files;
    const std::string before = "k\n\n\n\n\n\n\n";  // one point, then yes to another
    const auto run = converse(before + "q\n", files, {.interrupt_at = {before.size()}});
    EXPECT_TRUE(run.quit);
    EXPECT_EQ(files.outputs["tamrel.csv"], testing::default_run_file);
    EXPECT_EQ(run.transcript.find("Exiting"), std::string::npos);
}

// Plan: what was typed before the request is gone with it.
TEST(Interrupt, DropsThePartLineThatWasTyped) {
    fake_files files;
    const std::string before = "k\nlot\n12";  // "12" typed at the N prompt, then Ctrl-C
    const auto run = converse(before + "x\n34\n\n\n\nn\nn\n", files, {.chunk = 1, .interrupt_at = {before.size()}});
    EXPECT_NE(run.transcript.find(question + "\n\tPopulation Size: N = 34"), std::string::npos);
}

// Plan: later requests ask again; a signal that is not a request asks nothing.
TEST(Interrupt, EveryRequestAsksOnce) {
    fake_files files;
    const std::string first = "k\n";
    const std::string second = first + "x\n" + "lot\n";
    const auto run = converse(second + "y\n\n\n\n\nn\nn\n", files, {.interrupt_at = {first.size(), second.size()}});
    EXPECT_EQ(count_of(run.transcript, question), 2u);
    EXPECT_EQ(run.arms, 3);
    EXPECT_EQ(files.created, std::vector<std::string>{"lot.csv"});

    testing::text_source source("k\n", 1);
    source.interrupt_at = {1};
    source.on_interrupt = nullptr;  // some other signal cut the wait short
    line_reader reader(source);
    std::ostringstream console;
    fake_files none;
    dialogue_io io{reader, console, nullptr, nullptr};
    reader.at_interrupt_point = [&io] { answer_pending_interrupt(io); };
    std::string line;
    ASSERT_TRUE(read_whole_line(reader, line));
    EXPECT_EQ(console.str(), "");
}

// Plan: the end of standard input at the question continues the run, which
// then ends by the end-of-input rule.
TEST(Interrupt, EndOfInputAtTheQuestionContinues) {
    fake_files files;
    const std::string before = "k\n\n";
    const auto run = converse(before, files, {.interrupt_at = {before.size()}});
    EXPECT_FALSE(run.quit);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.transcript.find("[N=500] : " + question + "\n\tPopulation Size: N = 500"), std::string::npos);
    EXPECT_EQ(files.outputs["tamrel.csv"], testing::default_run_file);
}

// Plan: in batch mode the question is answered from the keyboard, and the
// batch file goes on where it was.
TEST(Interrupt, InBatchModeTheKeyboardAnswers) {
    for (const char* answer : {"x", "q"}) {
        fake_files files;
        files.inputs["plan.inp"] = testing::the_example;
        const std::size_t after_three_lines = std::string("lot7\n500\n100\n").size();
        files.interrupt_at["plan.inp"] = {after_three_lines};
        const auto run = converse(std::string("b\nplan\n") + answer + "\n", files);
        EXPECT_NE(run.transcript.find("[n=100] : \n\tSample Size: n = 100\n\nWhat is the Acceptance Number ? [c=0] : " +
                                      question),
                  std::string::npos);
        if (answer[0] == 'q') {
            EXPECT_TRUE(run.quit);
            EXPECT_EQ(files.outputs["lot7.csv"], "\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,");
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(files.outputs["lot7.csv"], testing::example_file);
        }
    }
}

// Plan: a handler that cannot be armed ends the run before anything else.
TEST(Interrupt, ArmingFailureAborts) {
    fake_files files;
    const auto run = converse("k\n\n\n\n\n\nn\nn\n", files, {.arming_fails = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.transcript, "\n\n\tTamrel: Couldn't set SIGINT...Abort!\n\n");
    EXPECT_TRUE(files.created.empty());
}

}  // namespace
}  // namespace tamrel
