// Batch input in-process: the file's name from the keyboard, the answers from
// the file, the prompts and settled values on the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_io.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::lines;

using testing::converse;
using testing::example_file;
using testing::example_transcript_after_mode;
using testing::fake_files;
using testing::opening;
using testing::the_example;

// Plan: the prepared example, read from plan.inp.
TEST(BatchInput, TheExampleRun) {
    fake_files files;
    files.inputs["plan.inp"] = the_example;
    const auto run = converse("b\nplan\n", files);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files.created, std::vector<std::string>{"lot7.csv"});
    EXPECT_EQ(files.outputs["lot7.csv"], example_file);
    // Each prompt is followed directly by what it settled: the answers read
    // from the file are not shown.
    EXPECT_EQ(run.transcript, opening + example_transcript_after_mode);
}

// Plan: the typed name settles the batch file and the default result name.
TEST(BatchInput, NameFromTheKeyboard) {
    struct name_case {
        std::string typed;
        const char* batch_file;
        const char* offered;  // the result name in brackets
    } const cases[] = {
        {"", "tamrel.inp", "tamrel"},
        {"   ", "tamrel.inp", "tamrel"},
        {"plan.txt", "plan.inp", "plan"},
        {"averylongname", "averylon.inp", "averylon"},
        {".dat", "tamrel.inp", "tamrel"},
        {"lot 7", "lot.inp", "lot"},
        {"data\\plan", "data\\pla.inp", "data\\pla"},
        {"  lot7\r", "lot7.inp", "lot7"},
    };
    for (const auto& c : cases) {
        fake_files files;
        files.inputs[c.batch_file] = lines({"", "", "", "", "", "n", "n"});
        const auto run = converse("B\n" + c.typed + "\n", files);
        EXPECT_EQ(run.status, 0) << c.typed;
        EXPECT_NE(run.transcript.find("\n\tThe Batch Input file is to be: " + std::string(c.batch_file) +
                                      "\n"
                                      "\n\n\tSpecify filename to save primary Tamrel Output [" +
                                      c.offered + "] : "),
                  std::string::npos)
            << '"' << c.typed << '"';
        // A blank name line in the file keeps the offered name.
        EXPECT_EQ(files.created, std::vector<std::string>{std::string(c.offered) + ".csv"}) << c.typed;
    }
}

// Plan: a batch file that cannot be opened or read falls back to the keyboard,
// which then answers everything, and the typed base name is still offered.
TEST(BatchInput, UnreadableFileFallsBackToTheKeyboard) {
    for (const bool exists : {false, true}) {
        fake_files files;
        if (exists) {  // opens, but its first read fails, as a directory does
            files.inputs["lot9.inp"] = the_example;
            files.unreadable = {"lot9.inp"};
        }
        const auto run = converse("b\nlot9.txt\n\n1000\n\n\n\nn\nn\n", files);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.transcript.find("\n\tThe Batch Input file is to be: lot9.inp\n"
                                      "\tCannot read Batch Input file: lot9.inp\n"
                                      "\t...using Keyboard Input from standard Infile, stdin.\n"
                                      "\n\n\tSpecify filename to save primary Tamrel Output [lot9] : "),
                  std::string::npos);
        EXPECT_NE(run.transcript.find("Population Size: N = 1000"), std::string::npos);
        EXPECT_EQ(files.created, std::vector<std::string>{"lot9.csv"});
    }
}

// Plan: every answer comes from the file, the yes/no answers included; the
// keyboard is asked only for the mode and the name.
TEST(BatchInput, AnswersComeOnlyFromTheFile) {
    fake_files files;
    files.inputs["plan.inp"] = the_example;
    // Keyboard lines after the name would end both loops at once if read.
    const auto run = converse("b\nplan\nn\nn\nn\n", files);
    EXPECT_EQ(files.outputs["lot7.csv"], example_file);
}

struct file_case {
    const char* what;
    std::string file;
    std::vector<std::string> seen;  // in order in the transcript
    const char* result_file;
};

// Plan: the text-mode rules and the line positions of a batch file.
TEST(BatchInput, FileLines) {
    const file_case cases[] = {
        {"a file that begins with N",
         lines({"500", "100", "0", "0.05", "n", "n"}),
         {"Output file is to be: 500.csv", "N = 100", "n = 1", "c = 0"},
         "500.csv"},
        {"a 79-character line is followed by a blank answer",
         lines({std::string(79, 'x'), "300", "", "", "n", "n"}),
         {"file is to be: xxxxxxxx.csv", "N = 500", "n = 300"},
         "xxxxxxxx.csv"},
        {"CR LF lines",
         "lot\r\n1000\r\n\r\n\r\n\r\nn\r\nn\r\n",
         {"lot.csv", "N = 1000", "n = 100", "c = 0", "= 50 "},
         "lot.csv"},
        {"Ctrl-Z ends the file",
         "lot\n1000\n\x1a"
         "50\n1\n",
         {"N = 1000", "n = 100", "c = 0"},
         "lot.csv"},
        {"a last line without its line feed",
         "lot\n1000\n50\n1\n0.01",
         {"N = 1000", "n = 50", "c = 1", "= 10 ", "Acceptance = 0.91469."},
         "lot.csv"},
        {"a blank yes/no answer asks again",
         lines({"", "", "", "", "", "", "0.1", "n", "n"}),
         {"= 25 ", "= 50 "},
         "tamrel.csv"},
        {"an empty file keeps every default", "", {"N = 500", "= 25 ", "Exiting"}, "tamrel.csv"},
    };
    for (const auto& c : cases) {
        fake_files files;
        files.inputs["tamrel.inp"] = c.file;
        const auto run = converse("b\n\n", files);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(files.created, std::vector<std::string>{c.result_file}) << c.what;
        std::size_t at = 0;
        for (const auto& piece : c.seen) {
            at = run.transcript.find(piece, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": no \"" << piece << "\" where expected";
            if (at == std::string::npos) break;
        }
        // However the file ends, the run ends normally after one point.
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - 21), "\n\nExiting Tamrel...\n\n") << c.what;
    }
}

// Plan: what follows the answer that ends the run changes nothing.
TEST(BatchInput, LinesAfterTheEndAreLeftAlone) {
    fake_files plain, longer;
    plain.inputs["tamrel.inp"] = the_example;
    longer.inputs["tamrel.inp"] = the_example + lines({"y", "7", "7", "7", "0.5"});
    EXPECT_EQ(converse("b\n\n", plain).transcript, converse("b\n\n", longer).transcript);
    EXPECT_EQ(plain.outputs, longer.outputs);
}

// Plan: standard input that ends at the name question is a blank name.
TEST(BatchInput, EndOfInputAtTheNameIsABlankName) {
    fake_files files;
    files.inputs["tamrel.inp"] = the_example;
    const auto run = converse("b\n", files);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files.outputs["lot7.csv"], example_file);
}

}  // namespace
}  // namespace tamrel
