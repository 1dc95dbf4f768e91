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

namespace tamrel {
namespace {

using testing::program_run;
using testing::run_program;
using testing::scratch_directory;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string banner_and_mode =
    "\n\n     ***    Operating Characteristic Curves for     ***"
    "\n                   Hypergeometric Sampling"
    "\n\n                   TAMREL....Version 9308"
    "\n\n                A Quality Assurance Training Tool:"
    "\n         Tamrel Acceptance Sampling Training Committee"
    "\n\n            Written by the Tamrel developers <tamrel@example.org>\n\n"
    "\tWill Parameter Settings be Input via K = Keyboard ? ...or"
    "\n\t                                     B = Batch File ?"
    "\n\n\tPress the   K   or   B   key now --> ";

TEST(Program, DefaultRun) {
    scratch_directory dir;
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\n\n\n\n\n\nn\nn\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              banner_and_mode +
                  "\n\n\tKeyboard Input of Parameter Settings Selected..."
                  "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default]."
                  "\n\n\tSpecify filename to save primary Tamrel Output [tamrel] : "
                  "\n\tThe Tamrel primary Output file is to be: tamrel.csv\n"
                  "\n\nTamrel uses the hypergeometric distribution to calculate values on"
                  "\nthe Operating Characteristics curve for sampling without replacement"
                  "\nfrom a finite population of 2 million or fewer items."
                  "\n\nWhat is the Population Size? [N=500] : \n\tPopulation Size: N = 500"
                  "\n\nWhat is the Sample Size ? [n=100] : \n\tSample Size: n = 100"
                  "\n\nWhat is the Acceptance Number ? [c=0] : \n\tAcceptance Number: c = 0"
                  "\n\nTrue Fraction Nonconforming ? [p=0.05000] : "
                  "\n\tNumber of Nonconforming Items in Population = 25 "
                  "\n\tTrue Fraction Nonconforming: p=0.05000 "
                  "\n\tProbability of Acceptance = 0.00323."
                  "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : "
                  "\n\nAdditional values of Sample Size and/or Accept Number [Y|n] ? : "
                  "\n\nExiting Tamrel...\n\n");
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"),
              "\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,"
              "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
              "\n0.05000,0.00323,25,500");
}

TEST(Program, WorkedPlansWriteTheirRows) {
    // Each plan in its own run: N, n, c, p answered, the row the file gets.
    struct row_case {
        const char* answers;
        const char* row;
    } const cases[] = {
        {"10\n5\n2\n0.15\n", "\n0.10000,1.00000,1,10"},
        {"10\n5\n2\n0.25\n", "\n0.30000,0.91667,3,10"},
        {"1000\n50\n1\n0.01\n", "\n0.01000,0.91469,10,1000"},
        {"500\n100\n3\n0.02\n", "\n0.02000,0.88127,10,500"},
        {"\n\n\n1\n", "\n0.99800,0.00000,499,500"},
        {"\n\n\n0\n", "\n0.00200,0.80000,1,500"},
        {"8000\n\n\n0.001125\n", "\n0.00113,0.89291,9,8000"},
        {"2\n1\n0\n0.3\n", "\n0.50000,0.50000,1,2"},
    };
    for (const auto& c : cases) {
        scratch_directory dir;
        const program_run run = run_program(TAMREL_BINARY, dir.path, std::string("k\nplan\n") + c.answers + "n\nn\n");
        EXPECT_EQ(run.status, 0) << c.answers;
        const std::string csv = file_text(dir.path / "plan.csv");
        EXPECT_EQ(csv.substr(csv.rfind('\n')), c.row) << c.answers;
    }
}

TEST(Program, NoLocaleChangesTheNumbers) {
    scratch_directory plain, comma;
    const std::string answers = "k\n\n\n\n\n0.125\nn\nn\n";
    const program_run c_run = run_program(TAMREL_BINARY, plain.path, answers, {"LC_ALL=C"});
    const program_run de_run = run_program(TAMREL_BINARY, comma.path, answers, {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(c_run.output, de_run.output);
    EXPECT_NE(c_run.output.find("p=0.12600 "), std::string::npos);
    EXPECT_EQ(file_text(plain.path / "tamrel.csv"), file_text(comma.path / "tamrel.csv"));
}

TEST(Program, EndOfInputAtTheModeQuestion) {
    scratch_directory dir;
    const program_run run = run_program(TAMREL_BINARY, dir.path, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, banner_and_mode + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "tamrel.csv"));
}

TEST(Program, EndOfInputLaterIsANormalEnd) {
    scratch_directory dir;
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\r\nlot\r\n1000\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(run.output.size() - 21), "\n\nExiting Tamrel...\n\n");
    EXPECT_NE(run.output.find("\n\tPopulation Size: N = 1000"), std::string::npos);
    const std::string csv = file_text(dir.path / "lot.csv");
    EXPECT_EQ(csv.substr(csv.rfind('\n')), "\n0.05000,0.00448,50,1000");
}

TEST(Program, AFullDiskEndsWithStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    scratch_directory dir;
    std::filesystem::create_symlink("/dev/full", dir.path / "full.csv");
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\nfull\n\n\n\n\nn\nn\n");
    EXPECT_EQ(run.status, 1);
    const std::string warning = "\tCannot write to Output filename : full.csv\n";
    EXPECT_NE(run.output.find("\n\tPopulation Size: N = 500" + warning), std::string::npos);
    EXPECT_EQ(run.output.find(warning), run.output.rfind(warning));
    EXPECT_EQ(run.output.substr(run.output.size() - 21), "\n\nExiting Tamrel...\n\n");
}

}  // namespace
}  // namespace tamrel
