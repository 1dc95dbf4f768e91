// The result file: its name from the answer, the fallback, and records that
// cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_io.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::converse;
using testing::fake_files;

// The whole content a default_run leaves in the result file. The tests compare it in full, so a
// missing, repeated or leftover record fails them.
const std::string& default_plan_file = testing::default_run_file;

// After the name come four empty answers, which take the defaults for N, n, c and the first point,
// then two n answers that end the run. name_answer must hold no newline, or every later answer
// moves to the next question.
std::string default_run(const std::string& name_answer) { return "k\n" + name_answer + "\n\n\n\n\nn\nn\n"; }

TEST(PrimaryOutput, NameFromTheAnswer) {
    struct name_case {
        // A std::string rather than a char pointer, because the last case carries a NUL inside the
        // answer and needs its explicit length of 5.
        std::string answer;
        const char* file;
    } const cases[] = {
        {"", "tamrel.csv"},
        {"   ", "tamrel.csv"},
        {"Results.xls", "Results.csv"},
        {"my results", "my.csv"},
        {"abcdefghij", "abcdefgh.csv"},
        {".dat", "tamrel.csv"},
        {"  lot7", "lot7.csv"},
        {"data/lot7", "data/lot.csv"},
        {"\tx.y.z", "x.csv"},
        {"lot7\r", "lot7.csv"},
        {std::string("ab\0cd", 5), "ab.csv"},
    };
    // Together the cases fix the rule: leading blanks are skipped, the name ends at a blank, a dot
    // or a NUL, at most eight characters stay, and an empty result becomes tamrel. The path counts
    // towards the eight: data/lot7 has nine, so the 7 is lost.
    for (const auto& c : cases) {
        fake_files files;
        const auto run = converse(default_run(c.answer), files);
        // Comparing the whole list also shows that no second file was created along the way.
        EXPECT_EQ(files.created, std::vector<std::string>{c.file}) << '"' << c.answer << '"';
        EXPECT_EQ(files.outputs[c.file], default_plan_file) << '"' << c.answer << '"';
        EXPECT_NE(run.transcript.find("\n\tThe Tamrel primary Output file is to be: " + std::string(c.file) + "\n"),
                  std::string::npos);
    }
}

TEST(PrimaryOutput, TheNameLineIsABoundedRead) {
    // 79 characters reach the name; the rest of the line is the answer for N.
    fake_files files;
    // No newline follows the 79 letters, so 300 is left on the same line for the next question;
    // three empty answers then cover n, c and the point.
    const auto run = converse("k\n" + std::string(79, 'r') + "300\n\n\n\nn\nn\n", files);
    EXPECT_EQ(files.created, std::vector<std::string>{"rrrrrrrr.csv"});
    EXPECT_NE(run.transcript.find("\n\tPopulation Size: N = 300"), std::string::npos);
}

TEST(PrimaryOutput, EmptiesAnExistingFile) {
    fake_files files;
    files.outputs["tamrel.csv"] = "an earlier run's records";
    converse(default_run(""), files);
    EXPECT_EQ(files.outputs["tamrel.csv"], default_plan_file);
}

TEST(PrimaryOutput, FallsBackToTamrelCsv) {
    fake_files files;
    files.uncreatable = {"locked.csv"};
    const auto run = converse(default_run("locked"), files);
    // A fallback that takes the records counts as success.
    EXPECT_EQ(run.status, 0);
    // One unbroken literal, so it checks the order of the messages and that nothing comes between
    // them.
    EXPECT_NE(run.transcript.find("\n\tThe Tamrel primary Output file is to be: locked.csv\n"
                                  "\tCannot write to Output filename : locked.csv\n"
                                  "\t...using default Outfile name : tamrel.csv\n"
                                  "\n\nTamrel uses"),
              std::string::npos);
    EXPECT_EQ(files.outputs["tamrel.csv"], default_plan_file);
}

// The results exist only on the screen: the run says so by its status.
TEST(PrimaryOutput, WithoutAnyFileTheConsoleStillShowsEveryPoint) {
    fake_files files;
    files.uncreatable = {"locked.csv", "tamrel.csv"};
    // One more empty answer than in default_run: the fifth accepts another point, and 0.1 is its
    // fraction.
    const auto run = converse("k\nlocked\n\n\n\n\n\n0.1\nn\nn\n", files);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(testing::ends_with(run.transcript, "\n\nExiting Tamrel...\n\n"));
    EXPECT_TRUE(files.created.empty());
    // The line about using the default name is absent here, since that file cannot be created
    // either.
    EXPECT_NE(run.transcript.find("\tCannot write to Output filename : locked.csv\n"
                                  "\tCannot write to Output filename : tamrel.csv\n"
                                  "\n\nTamrel uses"),
              std::string::npos);
    EXPECT_NE(run.transcript.find("Probability of Acceptance = 0.00323."), std::string::npos);
    EXPECT_NE(run.transcript.find("Probability of Acceptance = 0.00001."), std::string::npos);
}

// An answer equal to the default name gets no special treatment, so the same warning appears
// twice.
TEST(PrimaryOutput, FallbackTriesTheSameNameAgain) {
    fake_files files;
    files.uncreatable = {"tamrel.csv"};
    const auto run = converse(default_run("tamrel"), files);
    EXPECT_NE(run.transcript.find("\tCannot write to Output filename : tamrel.csv\n"
                                  "\tCannot write to Output filename : tamrel.csv\n"),
              std::string::npos);
}

TEST(PrimaryOutput, AFailingWriteIsToldOnceAndEndsWithStatusOne) {
    // Records of the default plan with two points: N, n, c with header, point, point.
    const std::vector<std::string> records = {
        "\n\nPopulation Size, N = 500,,", "\nSample Size, n = 100,,",
        "\nAcceptance Number, c = 0,,\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size",
        "\n0.05000,0.00323,25,500", "\n0.10000,0.00001,50,500"};
    for (std::size_t allowed = 0; allowed < records.size(); ++allowed) {
        fake_files files;
        // The limit counts writes, not bytes: with allowed = 2 the N and n records are kept and
        // the third write fails.
        files.write_limit["full.csv"] = allowed;
        const auto run = converse("k\nfull\n\n\n\n\n\n0.1\nn\nn\n", files);
        EXPECT_EQ(run.status, 1) << allowed;
        // What was written before the failure is all there.
        std::string kept;
        for (std::size_t i = 0; i < allowed; ++i) kept += records[i];
        EXPECT_EQ(files.outputs["full.csv"], kept) << allowed;
        const std::string warning = "\tCannot write to Output filename : full.csv\n";
        // First and last occurrence agree when the warning appears once, but also when it is
        // missing, which the next check rules out.
        EXPECT_EQ(run.transcript.find(warning), run.transcript.rfind(warning)) << allowed;
        EXPECT_NE(run.transcript.find(warning), std::string::npos) << allowed;
        // The console dialogue goes on to its end.
        EXPECT_NE(run.transcript.find("Probability of Acceptance = 0.00001."), std::string::npos) << allowed;
        // 21 is the length of the closing text, so the two must change together.
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - 21), "\n\nExiting Tamrel...\n\n");
    }
    // Every record is one write: with all of them written the run ends well.
    fake_files files;
    EXPECT_EQ(converse("k\nfull\n\n\n\n\n\n0.1\nn\nn\n", files).status, 0);
    std::string all;
    for (const std::string& record : records) all += record;
    EXPECT_EQ(files.outputs["full.csv"], all);
}

}  // namespace
}  // namespace tamrel
