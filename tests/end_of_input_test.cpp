// The end of input at every answer position, from the keyboard and from a
// batch file: each run ends, with a well-formed result file, and with status 1
// only where no run could start (the mode question).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_io.h"
#include "support/result_file_check.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::check_result_file;
using testing::converse;
using testing::fake_files;

const std::string farewell = "\n\nExiting Tamrel...\n\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines;
}

// The keyboard answers of a run of two plans (mode, name, N, n, c, p, more
// points, p, more points, more plans, N, n, c, p, more points, more plans),
// cut after each.
TEST(EndOfInput, FromTheKeyboardAtEveryPosition) {
    const std::vector<std::string> answers = lines_of("k\nlot\n1000\n50\n1\n0.01\ny\n0.02\nn\ny\n\n\n\n\nn\nn\n");
    for (std::size_t kept = 0; kept <= answers.size(); ++kept) {
        std::string keyboard;
        for (std::size_t i = 0; i < kept; ++i) keyboard += answers[i];
        fake_files files;
        const auto run = converse(keyboard, files);
        if (kept == 0) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.transcript, testing::opening + "\n");
            continue;
        }
        EXPECT_EQ(run.status, 0) << kept << " answers";
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - farewell.size()), farewell) << kept << " answers";
        ASSERT_EQ(files.created.size(), 1u) << kept << " answers";
        EXPECT_EQ(check_result_file(files.outputs[files.created[0]]), "") << kept << " answers";
    }
}

// The batch example cut after each of its lines, and the keyboard cut at the
// batch file's name.
TEST(EndOfInput, FromABatchFileAtEveryPosition) {
    const std::vector<std::string> answers = lines_of(testing::the_example);
    for (std::size_t kept = 0; kept <= answers.size(); ++kept) {
        std::string batch;
        for (std::size_t i = 0; i < kept; ++i) batch += answers[i];
        fake_files files;
        files.inputs["plan.inp"] = batch;
        const auto run = converse("b\nplan\n", files);
        EXPECT_EQ(run.status, 0) << kept << " lines";
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - farewell.size()), farewell) << kept << " lines";
        ASSERT_EQ(files.created.size(), 1u) << kept << " lines";
        EXPECT_EQ(check_result_file(files.outputs[files.created[0]]), "") << kept << " lines";
        if (kept == answers.size()) {
            EXPECT_EQ(files.outputs["lot7.csv"], testing::example_file);
        }
    }
    fake_files files;
    files.inputs["tamrel.inp"] = testing::the_example;
    const auto run = converse("b\n", files);  // the name question gets nothing: tamrel.inp
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files.outputs["lot7.csv"], testing::example_file);
}

// The quit question with nothing left to read continues, at a keyboard and a
// batch answer alike.
TEST(EndOfInput, AtTheQuitQuestion) {
    fake_files keyboard_files;
    const std::string keyboard = "k\n\n\n";  // mode, name, N; then the n prompt waits on nothing
    const auto at_keyboard = converse(keyboard, keyboard_files, {.interrupt_at = {keyboard.size()}});
    EXPECT_FALSE(at_keyboard.quit);
    EXPECT_EQ(at_keyboard.status, 0);
    EXPECT_NE(at_keyboard.transcript.find("[n=100] : \n\n...Enter a Q to Quit, anything else to Continue...\n\n"
                                          "\n\tSample Size: n = 100"),
              std::string::npos);
    EXPECT_EQ(check_result_file(keyboard_files.outputs["tamrel.csv"]), "");

    fake_files batch_files;
    batch_files.inputs["plan.inp"] = testing::the_example;
    batch_files.interrupt_at["plan.inp"] = {9};  // where n's line begins
    const auto in_batch = converse("b\nplan\n", batch_files);  // the keyboard has nothing for the question
    EXPECT_FALSE(in_batch.quit);
    EXPECT_NE(in_batch.transcript.find("[n=100] : \n\n...Enter a Q to Quit"), std::string::npos);
    EXPECT_EQ(in_batch.status, 0);
    EXPECT_EQ(batch_files.outputs["lot7.csv"], testing::example_file);
}

}  // namespace
}  // namespace tamrel
