// What hostile input and broken outputs do to the real program: it neither
// crashes nor hangs nor grows, and it does not call lost results a success.
#include <gtest/gtest.h>
#include <locale.h>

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
using testing::locale_installed;
using testing::ends_with;
using testing::file_text;

using testing::program_input;
using testing::program_options;
using testing::program_run;
using testing::run_program;
using testing::scratch_directory;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // shadow memory and slower bytes: smaller lines, no memory figure
#else
constexpr bool sanitized = false;
#endif

const std::string farewell = "\n\nExiting Tamrel...\n\n";

// Plan: a line of a gibibyte at a whole-line read (the mode question) and at a
// bounded read (the N prompt, whose rest the keyboard's yes/no read takes).
TEST(Reliability, HugeLinesTakeConstantMemoryAndLinearTime) {
    const std::size_t huge = sanitized ? std::size_t{64} << 20 : std::size_t{1} << 30;
    struct line_case {
        const char* where;
        std::string prefix;
        char fill;
        std::string suffix;
    } const cases[] = {
        // The mode question takes the line's first character, k.
        {"whole-line read", "k", 'x', "\n\n\n\n\n\nn\nn\n"},
        // N, n, c and p each take 79 characters, no number among them; the
        // yes/no question takes the rest of the line: n.
        {"bounded read", "k\n\n", 'n', "\nn\n"},
    };
    for (const auto& c : cases) {
        scratch_directory dir;
        const program_run quarter =
            run_program(TAMREL_BINARY, dir.path, program_input{c.prefix, huge / 4, c.fill, c.suffix});
        const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{c.prefix, huge, c.fill, c.suffix});
        EXPECT_EQ(run.status, 0) << c.where;
        EXPECT_TRUE(ends_with(run.output, farewell)) << c.where;
        EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file) << c.where;
        if (!sanitized) {
            EXPECT_LT(run.max_rss_kib, 16 * 1024) << c.where;
        }
        // Four times the input in well under sixteen times the time: the
        // programs' own processor time, which a loaded machine does not
        // stretch as it does the wall time (that ratio failed once under load).
        EXPECT_LT(run.cpu_seconds, 10 * quarter.cpu_seconds + 0.5) << c.where;
        RecordProperty(std::string("peak_kib_") + (c.prefix == "k" ? "whole" : "bounded"),
                       std::to_string(run.max_rss_kib));
    }
}

// Plan: odd bytes and odd numbers at the prompts leave every value in range.
TEST(Reliability, HostileAnswers) {
    struct hostile_case {
        const char* what;
        std::string answers;  // N, n, c, p lines
        std::string row;      // the point row the file gets
    } const cases[] = {
        // The answer text ends at a NUL: n is 7, not 700.
        {"NUL bytes",
         std::string("\0\n7\0"
                     "00\n\0\n\0\n",
                     11),
         "\n0.05000,0.69678,25,500"},
        {"bytes above 127",
         "\xff\xfe\n\x80"
         "9\n\xc3\xa9\n\xe2\x82\xac\n",
         "\n0.05000,0.00323,25,500"},
        // N blank (its CR goes with the line feed), n 1000 limited to 499, c
        // beginning with CR keeps 0.
        {"a CR alone", "\r\n1000\r\r\n\r3\n\r\n", "\n0.05000,0.00000,25,500"},
        {"thousands of digits",
         std::string(5000, '9') + "\n" + std::string(3000, '7') + "\n-" + std::string(4000, '1') + "\n0." +
             std::string(3000, '0') + "1\n",
         "\n0.00000,1.00000,1,2000000000"},
        {"minus zero", "-0\n-0\n-0\n-0\n", "\n0.50000,0.50000,1,2"},
        {"exponents out of range", "\n\n\n1e-400\n", "\n0.00200,0.80000,1,500"},
        {"an exponent past the top", "\n\n\n1e400\n", "\n0.99800,0.00000,499,500"},
    };
    for (const auto& c : cases) {
        scratch_directory dir;
        const program_run run = run_program(TAMREL_BINARY, dir.path, "k\n\n" + c.answers + "n\nn\n");
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_TRUE(ends_with(run.output, farewell)) << c.what;
        const std::string csv = file_text(dir.path / "tamrel.csv");
        EXPECT_EQ(csv.substr(csv.rfind('\n')), c.row) << c.what;
    }
}

// Plan: result files that cannot be created, through the real file system.
TEST(Reliability, ResultFileFallbacks) {
    struct fallback_case {
        const char* what;
        std::string name;
        const char* tried;
    } const cases[] = {
        {"a directory of that name", "busy", "busy.csv"},
        {"a missing directory", "nodir/lot", "nodir/lo.csv"},
        {"a read-only file system", "/proc/lot", "/proc/lo.csv"},
    };
    for (const auto& c : cases) {
        scratch_directory dir;
        std::filesystem::create_directory(dir.path / "busy.csv");
        const program_run run = run_program(TAMREL_BINARY, dir.path, "k\n" + c.name + "\n\n\n\n\nn\nn\n");
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_NE(run.output.find("\tCannot write to Output filename : " + std::string(c.tried) +
                                  "\n\t...using default Outfile name : tamrel.csv\n"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file) << c.what;
    }
    // Neither can be created: the console still shows every point.
    scratch_directory dir;
    std::filesystem::create_directory(dir.path / "busy.csv");
    std::filesystem::create_directory(dir.path / "tamrel.csv");
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\nbusy\n\n\n\n\n\n0.1\nn\nn\n");
    EXPECT_EQ(run.status, 1);  // the results exist only on the screen
    EXPECT_NE(run.output.find("\tCannot write to Output filename : tamrel.csv\n"), std::string::npos);
    EXPECT_NE(run.output.find("Probability of Acceptance = 0.00323."), std::string::npos);
    EXPECT_NE(run.output.find("Probability of Acceptance = 0.00001."), std::string::npos);
    EXPECT_TRUE(ends_with(run.output, farewell));
}

// Plan: a console that cannot be written still leaves the records in the file,
// and the status says something went wrong.
TEST(Reliability, ConsoleOnAFullDisk) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    scratch_directory dir;
    std::ofstream(dir.path / "plan.inp") << testing::the_example;
    program_options options;
    options.stdout_path = "/dev/full";
    const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"b\nplan\n"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(file_text(dir.path / "lot7.csv"), testing::example_file);
}

// Plan: numbers read and write the same whatever the locale says.
TEST(Reliability, LocaleChangesNothing) {
    if (!locale_installed(decimal_comma_locale)) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed here";
    scratch_directory plain, german;
    std::ofstream(plain.path / "plan.inp") << testing::the_example;
    std::ofstream(german.path / "plan.inp") << testing::the_example;
    const program_run c_run = run_program(TAMREL_BINARY, plain.path, "b\nplan\n", {"LC_ALL=C"});
    const program_run de_run =
        run_program(TAMREL_BINARY, german.path, "b\nplan\n", {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(c_run.output, de_run.output);
    EXPECT_EQ(file_text(plain.path / "lot7.csv"), file_text(german.path / "lot7.csv"));
    EXPECT_EQ(file_text(german.path / "lot7.csv"), testing::example_file);
}

// Plan: a run killed part way through a long batch file leaves whole records:
// its file is a prefix of the full run's, ending where a record ends.
TEST(Reliability, KilledRunLeavesWholeRecords) {
    std::string batch = "long\n500\n100\n0\n";
    for (int i = 0; i < 100000; ++i) batch += "0.0" + std::to_string(1 + i % 9) + "\ny\n";
    batch += "0.5\nn\nn\n";
    scratch_directory full_dir;
    std::ofstream(full_dir.path / "long.inp") << batch;
    ASSERT_EQ(run_program(TAMREL_BINARY, full_dir.path, "b\nlong\n").status, 0);
    const std::string full = file_text(full_dir.path / "long.csv");
    int cut_short = 0;
    for (const double after : {0.02, 0.05, 0.1, 0.15}) {
        scratch_directory dir;
        std::ofstream(dir.path / "long.inp") << batch;
        program_options options;
        options.kill_after_seconds = after;
        const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"b\nlong\n"}, options);
        const std::string part = file_text(dir.path / "long.csv");
        if (run.status == 128 + SIGKILL) ++cut_short;
        ASSERT_LE(part.size(), full.size()) << after;
        EXPECT_EQ(full.compare(0, part.size(), part), 0) << "not a prefix, killed after " << after << " s";
        // A whole record ends here: the full file goes on with a new record's line break, or ends.
        if (part.size() < full.size()) {
            EXPECT_EQ(full[part.size()], '\n') << after;
        }
    }
    EXPECT_GT(cut_short, 0) << "no run was killed part way";
}

}  // namespace
}  // namespace tamrel
