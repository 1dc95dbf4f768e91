// Whole conversations in-process: the answers typed, the exact transcript and
// result file out, the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_io.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::count_of;
using testing::lines;

using testing::converse;
using testing::default_run_file;
using testing::default_run_transcript;
using testing::fake_files;
using testing::opening;

// Keyboard text: one line per answer.

// Plan: the default plan answered with Enter throughout, then no and no.
TEST(Dialogue, DefaultRunTranscriptAndFile) {
    fake_files files;
    const auto run = converse(lines({"k", "", "", "", "", "", "n", "n"}), files);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.transcript, default_run_transcript);
    EXPECT_EQ(files.created, std::vector<std::string>{"tamrel.csv"});
    EXPECT_EQ(files.outputs["tamrel.csv"], default_run_file);
}

// Plan: two points on the default plan (Enter at the first yes/no repeats).
TEST(Dialogue, TwoPointsOnTheDefaultPlan) {
    fake_files files;
    const auto run = converse(lines({"K", "", "", "", "", "", "", "0.10", "n", "n"}), files);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files.outputs["tamrel.csv"],
              "\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,"
              "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
              "\n0.05000,0.00323,25,500"
              "\n0.10000,0.00001,50,500");
    EXPECT_NE(run.transcript.find("\n\nTrue Fraction Nonconforming ? [p=0.05000] : "
                                  "\n\tNumber of Nonconforming Items in Population = 50 "
                                  "\n\tTrue Fraction Nonconforming: p=0.10000 "
                                  "\n\tProbability of Acceptance = 0.00001."),
              std::string::npos);
}

// Plan: a second plan offers the first plan's values and the corrected p.
TEST(Dialogue, SecondPlanShowsPreviousValuesAsDefaults) {
    fake_files files;
    const auto run = converse(lines({"k", "two", "10", "5", "2", "0.15", "n", "y", "50", "", "", "", "n", "n"}), files);
    EXPECT_EQ(run.status, 0);
    const std::string& t = run.transcript;
    EXPECT_NE(t.find("[N=10] : \n\tPopulation Size: N = 50"), std::string::npos);
    // n = 5 from the first plan stays within N - 1 = 49.
    EXPECT_NE(t.find("[n=5] : \n\tSample Size: n = 5"), std::string::npos);
    EXPECT_NE(t.find("[c=2] : \n\tAcceptance Number: c = 2"), std::string::npos);
    // The typed 0.15 became 0.1 on N = 10; 0.1 on N = 50 gives D = 5.
    EXPECT_NE(t.find("[p=0.10000] : \n\tNumber of Nonconforming Items in Population = 5 "), std::string::npos);
    EXPECT_EQ(files.outputs["two.csv"],
              "\n\nPopulation Size, N = 10,,\nSample Size, n = 5,,\nAcceptance Number, c = 2,,"
              "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
              "\n0.10000,1.00000,1,10"
              "\n\nPopulation Size, N = 50,,\nSample Size, n = 5,,\nAcceptance Number, c = 2,,"
              "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size"
              "\n0.10000,0.99522,5,50");
}

struct plan_case {
    const char* what;
    std::vector<std::string> answers;  // N, n, c, p
    std::vector<std::string> echoes;   // expected, in order
};

// Plan: one plan and one point per row; the echo lines show the settled values.
TEST(Dialogue, AnswersSettleWithinTheirLimits) {
    const plan_case cases[] = {
        {"N below 2", {"1", "", "", ""}, {"N = 2", "n = 1", "c = 0", "= 1 ", "p=0.50000 "}},
        {"N above the largest", {"2000000001", "", "", ""}, {"N = 2000000000", "n = 100"}},
        {"N at the largest", {"2000000000", "", "", ""}, {"N = 2000000000", "= 100000000 "}},
        {"N past 32 bits", {"99999999999", "", "", ""}, {"N = 2000000000"}},
        {"n up to N - 1", {"500", "500", "", ""}, {"N = 500", "n = 499"}},
        {"n at least 1", {"", "-5", "", ""}, {"n = 1"}},
        {"c at least 0", {"", "", "-3", ""}, {"c = 0"}},
        {"c below n", {"", "", "100", ""}, {"c = 99", "Acceptance = 1.00000."}},
        {"leading blanks", {"  250", "", "", ""}, {"N = 250", "n = 100"}},
        {"trailing words", {"250 items", "", "", ""}, {"N = 250"}},
        {"letters keep the default", {"abc", "x", "?", "abc"}, {"N = 500", "n = 100", "c = 0", "p=0.05000 "}},
        {"hexadecimal stops at x", {"0x20", "", "", ""}, {"N = 2", "n = 1"}},
        {"NUL ends the answer", {std::string("25\0 0", 5), "", "", ""}, {"N = 25", "n = 24"}},
        {"p of 0.1", {"", "", "", "0.1"}, {"= 50 ", "p=0.10000 "}},
        {"p of .1", {"", "", "", ".1"}, {"= 50 ", "p=0.10000 "}},
        {"p of 1e-1", {"", "", "", "1e-1"}, {"= 50 ", "p=0.10000 "}},
        {"p of nan", {"", "", "", "nan"}, {"= 25 ", "p=0.05000 "}},
        {"p of inf", {"", "", "", "inf"}, {"= 25 ", "p=0.05000 "}},
        {"p of .", {"", "", "", "."}, {"= 25 ", "p=0.05000 "}},
        {"p of 1 or more", {"", "", "", "1"}, {"= 499 ", "p=0.99800 ", "Acceptance = 0.00000."}},
        {"p past the double range", {"", "", "", "1e999"}, {"= 499 ", "p=0.99800 "}},
        {"p of 0 or less", {"", "", "", "0"}, {"= 1 ", "p=0.00200 ", "Acceptance = 0.80000."}},
        {"p of 0.001125 on 8000", {"8000", "", "", "0.001125"}, {"= 9 ", "p=0.00113 "}},
        {"p of 0.15 on 10", {"10", "5", "2", "0.15"}, {"= 1 ", "p=0.10000 ", "Acceptance = 1.00000."}},
        {"p of 0.25 on 10", {"10", "5", "2", "0.25"}, {"= 3 ", "p=0.30000 ", "Acceptance = 0.91667."}},
        {"N = 1000, n = 50, c = 1", {"1000", "50", "1", "0.01"}, {"= 10 ", "p=0.01000 ", "Acceptance = 0.91469."}},
        {"N = 500, n = 100, c = 3", {"", "", "3", "0.02"}, {"= 10 ", "Acceptance = 0.88127."}},
        {"N = 2, n = 1", {"2", "1", "0", "0.3"}, {"= 1 ", "p=0.50000 ", "Acceptance = 0.50000."}},
        {"CR LF answers", {"10\r", "5\r", "2\r", "0.25\r"}, {"N = 10", "n = 5", "c = 2", "= 3 "}},
    };
    for (const auto& c : cases) {
        fake_files files;
        std::string keyboard = lines({"k", ""});
        for (const auto& a : c.answers) keyboard += a + "\n";
        keyboard += lines({"n", "n"});
        const auto run = converse(keyboard, files);
        EXPECT_EQ(run.status, 0) << c.what;
        std::size_t at = 0;
        for (const auto& echo : c.echoes) {
            at = run.transcript.find(echo, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": no \"" << echo << "\" where expected";
            if (at == std::string::npos) break;
        }
    }
}

// Plan: after N is lowered, blank answers still meet the limits.
TEST(Dialogue, BlankAnswersMeetTheLimitsOfALowerN) {
    fake_files files;
    const auto run = converse(lines({"k", "", "", "", "", "", "n", "y", "50", "", "", "", "n", "n"}), files);
    EXPECT_NE(run.transcript.find("[n=100] : \n\tSample Size: n = 49"), std::string::npos);
    const auto small = converse(lines({"k", "", "", "", "99", "", "n", "y", "10", "", "", "", "n", "n"}), files);
    EXPECT_NE(small.transcript.find("[c=99] : \n\tAcceptance Number: c = 8"), std::string::npos);
}

// Plan: the mode question takes K, k, B, b only, as often as needed.
TEST(Dialogue, ModeQuestionRepeatsUntilKOrB) {
    fake_files files;
    const auto run = converse(lines({" K", "x", "", "k", "", "", "", "", "", "n", "n"}), files);
    EXPECT_EQ(run.status, 0);
    const std::string retry = "\r\tPress either K  or  B  ...Try Again --> ";
    EXPECT_EQ(run.transcript.substr(0, opening.size() + 3 * retry.size()), opening + retry + retry + retry);
    const std::string selected = "\n\n\tKeyboard Input of Parameter Settings Selected...";
    EXPECT_EQ(run.transcript.substr(opening.size() + 3 * retry.size(), selected.size()), selected);
}

// Plan: at a yes/no question only a first character n or N ends the loop.
TEST(Dialogue, YesNoTakesTheFirstCharacter) {
    const std::string question = "\n\nAdditional values of Incoming Fraction Defective [Y|n] ? : ";
    const std::string ended = question + "\n\nAdditional values of Sample Size";
    const std::string repeated = question + "\n\nTrue Fraction Nonconforming ? ";
    struct yes_no_case {
        const char* answer;
        bool ends;
    } const cases[] = {{"n", true},  {"N", true}, {"no", true}, {"No thanks", true}, {" n", false},
                       {"y", false}, {"", false}, {"x", false}, {"\tn", false}};
    for (const auto& c : cases) {
        fake_files files;
        const auto run = converse(lines({"k", "", "", "", "", "", c.answer, "n", "n", "n"}), files);
        const std::size_t first = run.transcript.find(question);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(run.transcript.compare(first, ended.size(), ended) == 0, c.ends) << '"' << c.answer << '"';
        EXPECT_EQ(run.transcript.compare(first, repeated.size(), repeated) == 0, !c.ends) << '"' << c.answer << '"';
    }
}

// Plan: standard input that ends early never makes the dialogue ask forever.
TEST(Dialogue, EndOfInputEndsTheRun) {
    fake_files files;
    // At the mode question: a line break, status 1, no farewell.
    for (const std::string keyboard : {"", "x\n", "x"}) {
        const auto run = converse(keyboard, files);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - 5), "--> \n");
        EXPECT_EQ(run.transcript.find("Exiting"), std::string::npos);
    }
    // Anywhere later: blank answers and no at the yes/no questions.
    for (std::size_t answered = 1; answered <= 8; ++answered) {
        const std::vector<std::string> all{"k", "", "", "", "", "", "n", "n"};
        std::string keyboard;
        for (std::size_t i = 0; i < answered; ++i) keyboard += all[i] + "\n";
        fake_files out;
        const auto run = converse(keyboard, out);
        EXPECT_EQ(run.status, 0) << answered << " answers";
        EXPECT_EQ(count_of(run.transcript, "True Fraction Nonconforming ? "), 1u) << answered << " answers";
        EXPECT_EQ(run.transcript.substr(run.transcript.size() - 21), "\n\nExiting Tamrel...\n\n");
        EXPECT_EQ(out.outputs["tamrel.csv"].substr(out.outputs["tamrel.csv"].size() - 23), "\n0.05000,0.00323,25,500");
    }
}

// Plan: prompts are flushed before every wait, so each is on the console
// before its answer is read (the keyboard fed a byte at a time).
TEST(Dialogue, SameTranscriptWhateverTheReadSizes) {
    const std::string keyboard =
        lines({"k", "lot", "1000", "50", "1", "0.01", "", "0.02", "n", "y", "", "", "", "", "n", "n"});
    fake_files whole, bytes;
    const auto at_once = converse(keyboard, whole);
    const auto byte_by_byte = converse(keyboard, bytes, {.chunk = 1});
    EXPECT_EQ(at_once.transcript, byte_by_byte.transcript);
    EXPECT_EQ(whole.outputs, bytes.outputs);
}

}  // namespace
}  // namespace tamrel
