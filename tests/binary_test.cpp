// The real program, its standard input a pipe, in a scratch directory: the
// transcript, the result file and the exit status, byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::decimal_comma_locale;
using testing::file_text;
using testing::locale_installed;

using testing::default_run_file;
using testing::default_run_transcript;
using testing::example_file;
using testing::example_transcript_after_mode;
using testing::opening;
using testing::program_run;
using testing::run_program;
using testing::scratch_directory;
using testing::the_example;

// Binary mode keeps the bytes as given, so CR LF and Ctrl-Z reach the program unchanged. The
// stream closes on return, so the text is on file before a run starts.
void put_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(Program, DefaultRun) {
    scratch_directory dir;
    // After the mode k, five empty lines take the defaults for the result name, N, n, c and p. The
    // two n answers then decline to go on.
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\n\n\n\n\n\nn\nn\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, default_run_transcript);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), default_run_file);
}

TEST(Program, WorkedPlansWriteTheirRows) {
    // Each plan in its own run: N, n, c, p answered, the row the file gets.
    struct row_case {
        // An empty line keeps a default, so "\n\n\n1\n" changes p alone and still runs with N =
        // 500.
        const char* answers;
        // The columns are p, Pa, D and N, where p is D / N and not the typed value: 0.25 of 10
        // gives D = 3 and p = 0.30000. D stays within 1 to N - 1, so p = 1 with N = 500 gives 499
        // and p = 0 gives 1.
        const char* row;
    } const cases[] = {
        {"10\n5\n2\n0.15\n", "\n0.10000,1.00000,1,10"},       {"10\n5\n2\n0.25\n", "\n0.30000,0.91667,3,10"},
        {"1000\n50\n1\n0.01\n", "\n0.01000,0.91469,10,1000"}, {"500\n100\n3\n0.02\n", "\n0.02000,0.88127,10,500"},
        {"\n\n\n1\n", "\n0.99800,0.00000,499,500"},           {"\n\n\n0\n", "\n0.00200,0.80000,1,500"},
        {"8000\n\n\n0.001125\n", "\n0.00113,0.89291,9,8000"}, {"2\n1\n0\n0.3\n", "\n0.50000,0.50000,1,2"},
    };
    for (const auto& c : cases) {
        scratch_directory dir;
        const program_run run = run_program(TAMREL_BINARY, dir.path, std::string("k\nplan\n") + c.answers + "n\nn\n");
        EXPECT_EQ(run.status, 0) << c.answers;
        const std::string csv = file_text(dir.path / "plan.csv");
        // The file has no line break after its last record, so the text from the last '\n' on is
        // the whole final row. That is why each expected row starts with '\n'.
        EXPECT_EQ(csv.substr(csv.rfind('\n')), c.row) << c.answers;
    }
}

TEST(Program, NoLocaleChangesTheNumbers) {
    // Without the locale both runs would use C, and the comparison would say nothing.
    if (!locale_installed(decimal_comma_locale)) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed here";
    // Both runs write tamrel.csv, so each needs its own directory for the files to be compared
    // afterwards.
    scratch_directory plain, comma;
    const std::string answers = "k\n\n\n\n\n0.125\nn\nn\n";
    const program_run c_run = run_program(TAMREL_BINARY, plain.path, answers, {"LC_ALL=C"});
    const program_run de_run =
        run_program(TAMREL_BINARY, comma.path, answers, {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(c_run.output, de_run.output);
    // Equal output alone would also pass if both runs printed commas. 0.125 of 500 is 62.5, D
    // becomes 63, and 63 / 500 must show as 0.12600 with a point.
    EXPECT_NE(c_run.output.find("p=0.12600 "), std::string::npos);
    EXPECT_EQ(file_text(plain.path / "tamrel.csv"), file_text(comma.path / "tamrel.csv"));
}

TEST(Program, EndOfInputAtTheModeQuestion) {
    scratch_directory dir;
    const program_run run = run_program(TAMREL_BINARY, dir.path, "");
    EXPECT_EQ(run.status, 1);
    // The extra line break ends the line of the unanswered question.
    EXPECT_EQ(run.output, opening + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "tamrel.csv"));
}

TEST(Program, EndOfInputLaterIsANormalEnd) {
    scratch_directory dir;
    // The input stops after N, so n, c and p fall back to their defaults. The CR of each line must
    // be dropped, or the name would not give lot.csv.
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\r\nlot\r\n1000\r\n");
    EXPECT_EQ(run.status, 0);
    // 21 is the length of the farewell text; change both together.
    EXPECT_EQ(run.output.substr(run.output.size() - 21), "\n\nExiting Tamrel...\n\n");
    EXPECT_NE(run.output.find("\n\tPopulation Size: N = 1000"), std::string::npos);
    const std::string csv = file_text(dir.path / "lot.csv");
    EXPECT_EQ(csv.substr(csv.rfind('\n')), "\n0.05000,0.00448,50,1000");
}

TEST(Program, AFullDiskEndsWithStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    scratch_directory dir;
    // Opening /dev/full succeeds and writing to it fails with "no space left", so the run gets
    // past creating the file and fails only on its records.
    std::filesystem::create_symlink("/dev/full", dir.path / "full.csv");
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\nfull\n\n\n\n\nn\nn\n");
    EXPECT_EQ(run.status, 1);
    const std::string warning = "\tCannot write to Output filename : full.csv\n";
    // On a line of its own, after the echo line it would otherwise be glued to.
    EXPECT_NE(run.output.find("\n\tPopulation Size: N = 500\n" + warning), std::string::npos);
    // First and last match at the same place means the warning appears once. The check above has
    // already ruled out that it is absent.
    EXPECT_EQ(run.output.find(warning), run.output.rfind(warning));
    EXPECT_EQ(run.output.substr(run.output.size() - 21), "\n\nExiting Tamrel...\n\n");
}

TEST(Program, BatchExample) {
    scratch_directory dir;
    put_file(dir.path / "plan.inp", the_example);
    // Standard input holds just the mode and the batch name; the other answers, the result name
    // lot7 among them, come from plan.inp.
    const program_run run = run_program(TAMREL_BINARY, dir.path, "b\nplan\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, opening + example_transcript_after_mode);
    EXPECT_EQ(file_text(dir.path / "lot7.csv"), example_file);
}

TEST(Program, BatchFileWithCrLfAndCtrlZ) {
    // The same answers as a DOS editor saves them, with junk after the Ctrl-Z.
    std::string dos;
    for (char ch : the_example) dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    scratch_directory dir;
    put_file(dir.path / "dosplan.inp", dos +
                                           "\x1a"
                                           "y\r\n99\r\n");
    // This also covers a capital B as the mode and a typed extension: dosplan.bat must lead to
    // dosplan.inp.
    const program_run run = run_program(TAMREL_BINARY, dir.path, "B\ndosplan.bat\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(file_text(dir.path / "lot7.csv"), example_file);
}

TEST(Program, BatchFileThatCannotBeRead) {
    // Missing, and a directory of that name: both fall back to the keyboard.
    for (const bool as_directory : {false, true}) {
        scratch_directory dir;
        // On Linux a directory can be opened for reading and fails only at the first read, so this
        // case takes a different path from a missing file.
        if (as_directory) std::filesystem::create_directory(dir.path / "lot9.inp");
        // The empty line after lot9 answers the result name question that follows the fallback. It
        // accepts the offered [lot9], which is why the records land in lot9.csv.
        const program_run run = run_program(TAMREL_BINARY, dir.path, "b\nlot9\n\n1000\n\n\n\nn\nn\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("\n\tThe Batch Input file is to be: lot9.inp\n"
                                  "\tCannot read Batch Input file: lot9.inp\n"
                                  "\t...using Keyboard Input from standard Infile, stdin.\n"
                                  "\n\n\tSpecify filename to save primary Tamrel Output [lot9] : "),
                  std::string::npos);
        const std::string csv = file_text(dir.path / "lot9.csv");
        EXPECT_EQ(csv.substr(csv.rfind('\n')), "\n0.05000,0.00448,50,1000");
    }
}

TEST(Program, ResultFileThatCannotBeCreated) {
    // A directory of the result name: the fallback tamrel.csv gets the records.
    scratch_directory dir;
    std::filesystem::create_directory(dir.path / "busy.csv");
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\nbusy\n\n\n\n\nn\nn\n");
    // The records did reach a file, so the status stays 0, unlike a write that fails midway.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("\tCannot write to Output filename : busy.csv\n"
                              "\t...using default Outfile name : tamrel.csv\n"),
              std::string::npos);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), default_run_file);
}

}  // namespace
}  // namespace tamrel
