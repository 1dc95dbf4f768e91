// tamrel-plan as a user runs it: in-process for the reports and every usage
// error, and the real program for its status, its streams and its files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "plan/plan_tool.h"
#include "results/result_file.h"
#include "support/plan_tool_run.h"
#include "support/run_program.h"
#include "support/text.h"

namespace tamrel {
namespace {

using testing::file_text;
using testing::program_options;
using testing::run_program;
using testing::scratch_directory;

using testing::tool_run;
tool_run run_tool(std::vector<std::string> arguments) { return testing::run_plan_tool(std::move(arguments)); }

TEST(PlanTool, DesignWorkedExample) {
    const tool_run run = run_tool({"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "lot: N = 2000\n"
              "producer's point: AQL p = 0.01000 (D = 20), Pa at least 0.95000\n"
              "consumer's point: LTPD p = 0.06000 (D = 120), Pa at most 0.10000\n"
              "c n Pa(AQL) Pa(LTPD)\n"
              "0 37 0.68711 0.09917\n"
              "1 63 0.87086 0.09815\n"
              "2 86 0.94843 0.09940\n"
              "3 108 0.98008 0.09946 meets both\n"
              "plan: n = 108, c = 3\n");
}

// Plan: exact ties and bounds, each against a value worked by hand, where a
// decision's sign, a tie rule or a bound of the table could flip unseen.
TEST(PlanTool, TiesAndBoundsAgainstValuesWorkedByHand) {
    const struct {
        std::vector<std::string> arguments;
        std::string expected;  // a line of the report
    } cases[] = {
        // N = 16, n = 8, c = 0, D = 3: Pa = C(13, 8) / C(16, 8) = 1287 / 12870 =
        // 0.1 exactly: above a beta a hair under 0.1, a tie (which meets) at 0.1.
        {{"assess", "--lot", "16", "--sample", "8", "--accept", "0", "--ltpd", "0.2", "--beta",
          "0.0999999999999999999999"},
         "consumer's point: LTPD p = 0.18750 (D = 3), Pa = 0.10000, consumer's risk = 0.10000: does not meet beta = "
         "0.10000\n"},
        {{"assess", "--lot", "16", "--sample", "8", "--accept", "0", "--ltpd", "0.2", "--beta", "0.1"},
         "consumer's point: LTPD p = 0.18750 (D = 3), Pa = 0.10000, consumer's risk = 0.10000: meets beta = 0.10000\n"},
        // 8,2/0/3,2/2 at D = 5: accepted at once with P(d1 = 0) = 3/28; after
        // d1 = 1 (15/28) when d2 <= 1 of 2 from 6 holding 4 (9/15); after
        // d1 = 2 (10/28) when d2 = 0 of 2 from 6 holding 3 (3/15): Pa = 3/28 +
        // 9/28 + 2/28 = 1/2 exactly, a tie with beta = 0.5.
        {{"assess", "--plan", "8,2/0/3,2/2", "--ltpd", "0.625", "--beta", "0.5"},
         "consumer's point: LTPD p = 0.62500 (D = 5), Pa = 0.50000, consumer's risk = 0.50000: meets beta = 0.50000\n"},
        // 100,10/#/11,10/10 never decides at its first stage: ASN = 20 at every
        // D, whose largest is given at the smallest D.
        {{"assess", "--plan", "100,10/#/11,10/10"}, "ASN = largest 20.00 at p = 0.01000 (D = 1)\n"},
        // N = 16, process average D = 1, LTPD D = 3: for c = 0, n = 8 ties at
        // Pa = 0.1 (above) and so protects, ATI = 8 + (1 - 8/16) 8 = 12; for
        // c = 1 the least protecting n is 13 (Pa = 40/560 = 0.071; n = 12 gives
        // 247/1820 = 0.136), whose ATI of 13 is no better.
        {{"design", "--min-ati", "--average", "0.0625", "--lot", "16", "--ltpd", "0.2"}, "plan: n = 8, c = 0\n"},
        // Table I's rows include both their bounds: 281 to 500 items is H.
        {{"standard", "--lot", "500", "--aql", "1.0"}, "code letter: H (lot 281 to 500, level II)\n"},
        {{"standard", "--lot", "281", "--aql", "1.0"}, "code letter: H (lot 281 to 500, level II)\n"},
        {{"standard", "--lot", "501", "--aql", "1.0"}, "code letter: J (lot 501 to 1200, level II)\n"},
        // Reduced inspection at K, AQL 1.0: n = 50 accepted below Re = 4, so
        // Pa at D = 20 of 2,000 is P(X <= 3), 0.99875 (and at Ac = 1, 0.91256).
        {{"standard", "--lot", "2000", "--aql", "1.0", "--inspection", "reduced"},
         "  Pa at the AQL (D = 20) = 0.99875 (binomial at p = 0.01000: 0.99840), staying on reduced (d \u2264 Ac) = "
         "0.91256\n"},
    };
    for (const auto& c : cases) {
        const tool_run run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.expected << "\nin:\n" << run.out;
    }
    // The same fraction for both points is refused as a usage error.
    EXPECT_EQ(run_tool({"design", "--lot", "2000", "--aql", "0.05", "--ltpd", "0.05"}).status, 2);
}

TEST(PlanTool, DesignForOneAcceptanceNumber) {
    // c = 0 against 1 % in a lot of 1000: Pa(n) = C(990, n) / C(1000, n) first
    // falls to 0.10 or below at n = 205 (exact rationals give 0.099677 there and
    // 0.100945 at 204).
    const tool_run run = run_tool({"design", "--lot", "1000", "--ltpd", "0.01", "--accept", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("c n Pa(LTPD)\n0 205 0.09968 meets\nplan: n = 205, c = 0\n"), std::string::npos) << run.out;
}

TEST(PlanTool, LargeLotsShowTheirMarginsAndSmallValues) {
    const tool_run run = run_tool({"design", "--lot", "2000000000", "--aql", "0.00001", "--ltpd", "0.00002"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("producer's point: AQL p = 1.000e-05 (D = 20000)"), std::string::npos);
    EXPECT_NE(run.out.find("meets the LTPD point by only "), std::string::npos);
    // 1,237,707, as an exact check by another program found; the dialogue's own
    // Pa, whose noise at this lot is larger than the margin, gives 1,237,708.
    EXPECT_TRUE(testing::ends_with(run.out, "\nmeets the LTPD point by only 2.9e-07\nplan: n = 1237707, c = 18\n"));
    // Twelve rows at most: c = 7 ... 18.
    EXPECT_NE(run.out.find("c n Pa(AQL) Pa(LTPD)\n7 "), std::string::npos);
}

TEST(PlanTool, ValuesBelowTheDoubleRangeKeepTheirDigits) {
    // Each value computed elsewhere: mpmath at 60 digits, every term from its
    // log-gamma functions (P(X = 0) = C(N - D, n) / C(N, n), and the producer's
    // risk summed over its 10,354 terms until the rest is below 1e-40 of it).
    // The doubles had lost digits (4.941e-324 for both of the first) or all of
    // them (0.00000); a true zero is still written 0.00000.
    const tool_run near = run_tool({"curve", "--lot", "2000000000", "--sample", "1000000000", "--accept", "0", "--at",
                                    "0.000000538,0.000000537,0.45,0.5,0.9"});
    EXPECT_EQ(near.status, 0);
    EXPECT_EQ(near.out,
              "at p D Pa AOQ ATI\n"
              "5.380e-07 5.380e-07 1076 1.235e-324 3.322e-331 2000000000.00\n"
              "5.370e-07 5.370e-07 1074 4.939e-324 1.326e-330 2000000000.00\n"
              "0.45000 0.45000 900000000 5.203e-456528038 1.171e-456528038 2000000000.00\n"
              // 1 / C(2e9, 1e9), the least value an exact sum can have at this lot
              "0.50000 0.50000 1000000000 2.634e-602059987 6.585e-602059988 2000000000.00\n"
              "0.90000 0.90000 1800000000 0.00000 0.00000 2000000000.00\n");
    scratch_directory dir;
    program_options options;
    options.arguments = {"assess", "--lot", "813100376", "--sample", "553193862", "--accept", "482200112", "--aql",
                         "0.87135589025972852336"};
    const auto risk = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_NE(risk.output.find("Pa = 1.00000, producer's risk = 3.082e-324: meets alpha = 0.05000\n"),
              std::string::npos)
        << risk.output;
}

TEST(PlanTool, NoPlanSaysWhyAndFails) {
    struct no_plan_case {
        std::vector<std::string> arguments;
        std::string message;
    } const cases[] = {
        {{"design", "--lot", "50", "--aql", "0.05", "--ltpd", "0.06"},
         "tamrel-plan: with N = 50 the AQL and the LTPD both mean D = 3 nonconforming items: no plan can tell them "
         "apart\n"},
        {{"design", "--lot", "100", "--aql", "0.001", "--ltpd", "0.002"},
         "tamrel-plan: with N = 100 the AQL and the LTPD both mean D = 1 nonconforming item: no plan can tell them "
         "apart\n"},
        {{"design", "--lot", "100", "--ltpd", "0.01", "--accept", "0", "--beta", "0.001"},
         "tamrel-plan: not even a sample of 99 of the 100 items meets the consumer's point with c = 0: inspect every "
         "item\n"},
        {{"design", "--lot", "100", "--aql", "0.01", "--ltpd", "0.02", "--beta", "0.001"},
         "tamrel-plan: no sample of up to 99 of the 100 items meets both points: inspect every item\n"},
    };
    for (const auto& c : cases) {
        const tool_run run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out.find("plan: n ="), std::string::npos);
    }
}

TEST(PlanTool, Assess) {
    const tool_run run =
        run_tool({"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--aql", "0.01", "--ltpd", "0.05"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "plan: N = 500, n = 100, c = 0\n"
              "producer's point: AQL p = 0.01000 (D = 5), Pa = 0.32603, producer's risk = 0.67397: does not meet "
              "alpha = 0.05000\n"
              "consumer's point: LTPD p = 0.05000 (D = 25), Pa = 0.00323, consumer's risk = 0.00323: meets beta = "
              "0.10000\n"
              "p95 = none\n"
              "p50 = 0.00600 (D = 3)\n"
              "p10 = 0.02000 (D = 10)\n"
              "AOQL = 0.00261 at p = 0.00800 (D = 4)\n"
              "ATI = 336.65 at the AOQL (Pa = 0.40837)\n"
              "ASN = 100\n");
}

// A run that succeeds and shows a text among its lines.
struct shown_case {
    std::vector<std::string> arguments;
    std::string shown;
};

void expect_each_shown(const std::vector<shown_case>& cases) {
    for (const shown_case& c : cases) {
        const tool_run run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.shown;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    }
}

// Exact ties, each an exact fraction (worked by hand below), count as meeting
// the level: at least and at most include equality.
TEST(PlanTool, ExactTiesCountAsMeeting) {
    expect_each_shown({
        // Pa = C(13, 8) / C(16, 8) = 1287 / 12870 = 1/10.
        {{"assess", "--lot", "16", "--sample", "8", "--accept", "0", "--ltpd", "0.2"},
         "Pa = 0.10000, consumer's risk = 0.10000: meets beta = 0.10000\n"},
        // The same tie makes n = 8 the c = 0 row.
        {{"design", "--lot", "16", "--ltpd", "0.2", "--aql", "0.047"}, "c n Pa(AQL) Pa(LTPD)\n0 8 0.50000 0.10000\n"},
        // n = 99 of 100 with D = 5, c = 4: Pa = 1 - C(95, 94) / C(100, 99) = 5/100.
        {{"design", "--lot", "100", "--ltpd", "0.05", "--accept", "4", "--beta", "0.05"},
         "4 99 0.05000 meets\nmeets the LTPD point exactly\n"
         "the sample is 99 % of the lot: inspecting every item may cost less\nplan: n = 99, c = 4\n"},
        // D = 3 of 10, n = 5: Pa = (C(7, 5) + 3 C(7, 4)) / C(10, 5) = 126 / 252.
        {{"design", "--lot", "10", "--ltpd", "0.3", "--accept", "1", "--beta", "0.5"},
         "1 5 0.50000 meets\nmeets the LTPD point exactly\nplan: n = 5, c = 1\n"},
        // n = 1 with D = 50 of 100: Pa = 50/100.
        {{"design", "--lot", "100", "--ltpd", "0.5", "--aql", "0.01", "--alpha", "0.5", "--beta", "0.5"},
         "0 1 0.99000 0.50000 meets both\nmeets the LTPD point exactly\nplan: n = 1, c = 0\n"},
        // Three items: c = 0 fails the producer's point (Pa = 2/3 with n = 1);
        // n = 2, c = 1 has Pa = 1 at D = 1 and 2/3 at D = 2.
        {{"design", "--lot", "3", "--aql", "0.34", "--ltpd", "0.67", "--alpha", "0.01", "--beta", "0.8"},
         "1 2 1.00000 0.66667 meets both\n"
         "the sample is 67 % of the lot: inspecting every item may cost less\nplan: n = 2, c = 1\n"},
        // A billion of two billion, one nonconforming: Pa = (N - n) / N = 1/2,
        // a sum of one term (over C(N, 1), the roles of n and D exchanged),
        // settled whatever N: p50 is D = 1, with no "to within".
        {{"assess", "--lot", "2000000000", "--sample", "1000000000", "--accept", "0"}, "p50 = 5.000e-10 (D = 1)\n"},
        // The same for the LTPD point itself.
        {{"assess", "--lot", "2000000000", "--sample", "1000000000", "--accept", "0", "--ltpd", "5e-10", "--beta", "0.5"},
         "Pa = 0.50000, consumer's risk = 0.50000: meets beta = 0.50000\n"},
    });
}

// Values near 0 or 1 from the tail that is small, never as 1 minus the other;
// the references are exact fractions (98 items) or GNU MPFR sums at 256 bits
// (tests/hypergeometric_tails_test.cpp).
TEST(PlanTool, SmallRisksAndInspectionFromTheirOwnTail) {
    expect_each_shown({
        {{"assess", "--lot", "1500000000", "--sample", "300000", "--accept", "3000", "--aql", "0.009", "--ltpd", "0.011"},
         "Pa = 1.00000, producer's risk = 5.618e-09: meets alpha = 0.05000\n"},
        {{"assess", "--lot", "2000000000", "--sample", "89388", "--accept", "38", "--aql", "3.97e-05"},
         "producer's risk = 4.324e-27"},
        {{"assess", "--lot", "98", "--sample", "18", "--accept", "15", "--aql", "0.283", "--ltpd", "0.99", "--alpha",
          "0.22"},
         "producer's risk = 3.645e-09"},
        // c >= D: accepted surely, so ATI = n exactly.
        {{"curve", "--lot", "699903486", "--sample", "2", "--accept", "1", "--points", "3"},
         "p D Pa AOQ ATI\n0.00000 0 1.00000 0.00000 2.00\n1.429e-09 1 1.00000 1.429e-09 2.00\n"},
        // P(reject) = 0.0272311539980948860 at D = 19,650,582 (MPFR), whose AOQ
        // is the largest of every D from 19,600,000 to 19,700,000.
        {{"assess", "--lot", "2000000000", "--sample", "23222", "--accept", "257", "--aql", "0.01", "--ltpd", "0.012"},
         "AOQL = 0.00956 at p = 0.00983 (D = 19650582)\nATI = 54484897.63 at the AOQL (Pa = 0.97277)\n"},
        // n = 2, c = 0: the AOQ's flat peak is at D = N / 3 exactly.
        {{"assess", "--lot", "1823864244", "--sample", "2", "--accept", "0"},
         "AOQL = 0.14815 at p = 0.33333 (D = 607954748)\n"},
    });
}

// A tie that exact arithmetic cannot afford to settle (C(2e9, 1e9) has two
// thousand million bits) is met, and the line says how close it is. By the
// symmetry of sample and rest (each of 1e9 items), D = 1e9 + 1 gives
// P(X <= 5e8) = P(X >= 5e8 + 1) = 1/2 exactly.
TEST(PlanTool, ATieTooLargeToSettleSaysSo) {
    const tool_run run = run_tool({"assess", "--lot", "2000000000", "--sample", "1000000000", "--accept", "500000000"});
    EXPECT_EQ(run.status, 0);
    // The bound is that of the accurate values, about 1e-15 here.
    const std::string p50 = "\np50 = 0.50000 (D = 1000000001) to within ";
    const std::size_t at = run.out.find(p50);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string within = run.out.substr(at + p50.size(), run.out.find('\n', at + 1) - at - p50.size());
    EXPECT_GT(std::stod(within), 1e-16) << within;
    EXPECT_LT(std::stod(within), 1e-14) << within;
    // The decisions that their bounds settle say nothing more: Pa is
    // 0.9500044037 at D = 999,963,220 and 0.9499997915 at the next D (GNU MPFR,
    // 256-bit sums).
    EXPECT_NE(run.out.find("\np95 = 0.49998 (D = 999963220)\n"), std::string::npos) << run.out;
}

TEST(PlanTool, CurveAndItsResultFile) {
    scratch_directory dir;
    const std::string csv = (dir.path / "curve.csv").string();
    const tool_run run =
        run_tool({"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--points", "4", "-o", csv});
    EXPECT_EQ(run.status, 0);
    // D = 0, then D = 1 to where Pa first falls below 0.01 (D = 21), four rows
    // in all; each value agrees with the exact rational Pa, AOQ and ATI
    // (Python fractions) to the digits shown.
    EXPECT_EQ(run.out,
              "p D Pa AOQ ATI\n"
              "0.00000 0 1.00000 0.00000 100.00\n"
              "0.00200 1 0.80000 0.00128 180.00\n"
              "0.02200 11 0.08353 0.00147 466.59\n"
              "0.04200 21 0.00828 2.781e-04 496.69\n");
    // The file is what the dialogue would write for these points, record for
    // record; the dialogue's points have at least one nonconforming item, so
    // the row of D = 0 is the console's only.
    const std::string text = file_text(csv);
    EXPECT_EQ(text, results::population_record(500) + results::sample_record(100) + results::acceptance_record(0) +
                        "\n0.00200,0.80000,1,500\n0.02200,0.08353,11,500\n0.04200,0.00828,21,500");
    const results::result_file read = results::read_result_file(text, "curve.csv");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.plans.size(), 1u);
    EXPECT_EQ(read.plans[0].n, 100);
    EXPECT_EQ(read.plans[0].points.size(), 3u);
    EXPECT_EQ(read.plans[0].points[2].D, 21);
}

TEST(PlanTool, DesignWritesTheChosenPlansCurve) {
    scratch_directory dir;
    const std::string csv = (dir.path / "plan.csv").string();
    const tool_run run = run_tool({"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "-o", csv});
    EXPECT_EQ(run.status, 0);
    const results::result_file read = results::read_result_file(file_text(csv), "plan.csv");
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.plans.size(), 1u);
    EXPECT_EQ(read.plans[0].N, 2000);
    EXPECT_EQ(read.plans[0].n, 108);
    EXPECT_EQ(read.plans[0].c, 3);
    EXPECT_EQ(read.plans[0].points.size(), 49u);  // the 50 rows less D = 0

    // The least-inspection design writes its plan's curve too (it exited 0
    // and wrote nothing): the README's LTPD example, n = 261, c = 4; its
    // double form the CSV of a plan of several stages.
    const std::string least = (dir.path / "least.csv").string();
    EXPECT_EQ(run_tool({"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03", "-o", least}).status,
              0);
    const results::result_file written = results::read_result_file(file_text(least), "least.csv");
    ASSERT_EQ(written.error, "");
    ASSERT_EQ(written.plans.size(), 1u);
    EXPECT_EQ(written.plans[0].n, 261);
    EXPECT_EQ(written.plans[0].c, 4);
    const std::string twice = (dir.path / "twice.csv").string();
    const tool_run double_run =
        run_tool({"design", "--min-ati", "--double", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03", "-o", twice});
    EXPECT_EQ(double_run.status, 0);
    EXPECT_EQ(file_text(twice).rfind("# tamrel-plot --plan 5000,159/1/6,159/5\np,D,Pa,ASN,AOQ,ATI\n0.00000,0,1.00000,", 0), 0u)
        << file_text(twice);
}

// Plan: plans of several stages through assess, curve and design --double.
// Expected values from Python's exact fractions over every path of counts
// (stage i's sample from the items left).
TEST(PlanTool, MultipleStagePlans) {
    const tool_run assess = run_tool({"assess", "--plan", "2000,80/1/3,80/4/5", "--aql", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(assess.status, 0) << assess.err;
    // Pa(D = 20) = 0.9517004536, Pa(D = 120) = 0.0509438894; ASN 91.696667 and 87.102810.
    EXPECT_EQ(assess.out.substr(0, assess.out.find("p95")),
              "plan: N = 2000, n1 = 80, a1 = 1, r1 = 3, n2 = 80, a2 = 4\n"
              "producer's point: AQL p = 0.01000 (D = 20), Pa = 0.95170, producer's risk = 0.04830: meets alpha = "
              "0.05000\n"
              "consumer's point: LTPD p = 0.06000 (D = 120), Pa = 0.05094, consumer's risk = 0.05094: meets beta = "
              "0.10000\n");
    EXPECT_NE(assess.out.find("\nASN = 91.70 at the AQL, 87.10 at the LTPD, largest "), std::string::npos)
        << assess.out;
    const tool_run only_ltpd = run_tool({"assess", "--plan", "2000,80/1/3,80/4/5", "--ltpd", "0.06"});
    EXPECT_NE(only_ltpd.out.find("\nASN = 87.10 at the LTPD, largest "), std::string::npos) << only_ltpd.out;

    // The lot of 80 with the plan 20/1/4, 10/3 (its curve ends at D = 23,
    // where Pa first falls below 0.01): D = 12 gives Pa 0.29581, ASN 25.175,
    // AOQ 0.030301, ATI 63.840; D = 23: 0.0067710, 20.922, 0.0013779, 79.617.
    scratch_directory dir;
    const std::string file = (dir.path / "double.csv").string();
    const tool_run curve = run_tool({"curve", "--plan", "80,20/1/4,10/3", "--points", "4", "-o", file});
    EXPECT_EQ(curve.status, 0) << curve.err;
    EXPECT_EQ(curve.out,
              "p D Pa ASN AOQ ATI\n"
              "0.00000 0 1.00000 20.00 0.00000 20.00\n"
              "0.01250 1 1.00000 20.00 0.00938 20.00\n"
              "0.15000 12 0.29581 25.18 0.03030 63.84\n"
              "0.28750 23 0.00677 20.92 0.00138 79.62\n");
    // The file names its plan first, as the options that draw it.
    EXPECT_EQ(file_text(file),
              "# tamrel-plot --plan 80,20/1/4,10/3\n"
              "p,D,Pa,ASN,AOQ,ATI\n"
              "0.00000,0,1.00000,20.00,0.00000,20.00\n"
              "0.01250,1,1.00000,20.00,0.00938,20.00\n"
              "0.15000,12,0.29581,25.18,0.03030,63.84\n"
              "0.28750,23,0.00677,20.92,0.00138,79.62\n");
    // --plan N,n,c is the single plan, with its table and result file.
    EXPECT_EQ(run_tool({"curve", "--plan", "500,100,0"}).out,
              run_tool({"curve", "--lot", "500", "--sample", "100", "--accept", "0"}).out);

    // The double plan of least ASN at the AQL for lot 2000, AQL 1 %, LTPD 6 %
    // (every plan of the family with n1 <= 110, a2 <= 12 tried by brute force:
    // 66/1/3, 66/3 with ASN 73.47 at the AQL).
    const tool_run design = run_tool({"design", "--double", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(design.status, 0) << design.err;
    EXPECT_NE(design.out.find("n1 a1 r1 n2 a2 ASN(AQL) Pa(AQL) Pa(LTPD)\n66 1 3 66 3 73.47 0.95981 0.09582 best\n"),
              std::string::npos)
        << design.out;
    EXPECT_TRUE(testing::ends_with(design.out, "single plan for comparison: n = 108, c = 3\n"
                                               "ASN at the AQL: 73.47 against 108 (32.0 % fewer items)\n"
                                               "plan: n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3\n"))
        << design.out;
    const tool_run twice = run_tool({"design", "--double", "--ratio", "2", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_NE(twice.out.find("plan: n1 = "), std::string::npos);
}

// Plan: the plan of least inspection at the process average, with each kind
// of protection, and where none can be had. (The plans themselves are checked
// against an exhaustive exact search in the least-inspection tests.)
TEST(PlanTool, LeastInspectionAtTheProcessAverage) {
    const tool_run ltpd = run_tool({"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03"});
    EXPECT_EQ(ltpd.status, 0) << ltpd.err;
    EXPECT_EQ(ltpd.out.substr(0, ltpd.out.find("\n0 ") + 1),
              "lot: N = 5000\nprocess average: p = 0.00500 (D = 25)\n"
              "consumer's point: LTPD p = 0.03000 (D = 150), Pa at most 0.10000\nc n ATI(p\u0304) Pa(p\u0304) AOQL p10\n");
    EXPECT_NE(ltpd.out.find(" best\nprotection by the AOQL: AOQL = "), std::string::npos) << ltpd.out;
    EXPECT_TRUE(testing::ends_with(ltpd.out, "plan: n = 261, c = 4\n")) << ltpd.out;
    const tool_run aoql = run_tool({"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--aoql", "0.01"});
    EXPECT_EQ(aoql.status, 0) << aoql.err;
    EXPECT_NE(aoql.out.find("protection: AOQL at most 0.01000\n"), std::string::npos) << aoql.out;
    EXPECT_NE(aoql.out.find("\n3 188 251.42 0.98682 0.00995 0.03480 best\n"), std::string::npos) << aoql.out;
    EXPECT_NE(aoql.out.find("\nprotection at the LTPD: p10 = 0.03480 (D = 174)\n"), std::string::npos) << aoql.out;
    EXPECT_TRUE(testing::ends_with(aoql.out, "plan: n = 188, c = 3\n")) << aoql.out;
    const tool_run doubled =
        run_tool({"design", "--min-ati", "--double", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03"});
    EXPECT_EQ(doubled.status, 0) << doubled.err;
    EXPECT_NE(doubled.out.find("single plan for comparison: n = 261, c = 4, ATI(p\u0304) = "), std::string::npos)
        << doubled.out;

    struct refusal {
        std::vector<std::string> arguments;
        std::string message;
    } const refusals[] = {
        {{"design", "--min-ati", "--average", "0.03", "--lot", "5000", "--ltpd", "0.03"},
         "tamrel-plan: the process average is at or above the LTPD (both D = 150): a plan that protects accepts at most "
         "beta of such lots, so that nearly every lot is inspected in full (an ATI of at least n + (1 - beta)(N - n)): "
         "inspect every item\n"},
        {{"design", "--min-ati", "--average", "0.031", "--lot", "5000", "--ltpd", "0.03"},
         "tamrel-plan: the process average is at or above the LTPD: inspect every item\n"},
        {{"design", "--min-ati", "--average", "0.02", "--lot", "5000", "--aoql", "0.01"},
         "tamrel-plan: the process average is at or above the AOQL limit: inspect every item\n"},
        // One rule, on D, for both protections: 0.0796 and 0.0804 of 1,000 are
        // both D = 80, p = 0.08, at the limit 0.08 (D = 79 is designed).
        {{"design", "--min-ati", "--average", "0.0796", "--lot", "1000", "--aoql", "0.08"},
         "tamrel-plan: the process average is at or above the AOQL limit: inspect every item\n"},
        {{"design", "--min-ati", "--average", "0.0804", "--lot", "1000", "--aoql", "0.08"},
         "tamrel-plan: the process average is at or above the AOQL limit: inspect every item\n"},
        // The least AOQL of a lot of 20 (D = 1, n = 19, c = 0 leave (1/20)^3 =
        // 0.000125) is below any average it can have: 0.00001 of 20 items is
        // taken as D = 1, p = 0.05, already above the limit.
        {{"design", "--min-ati", "--average", "0.00001", "--lot", "20", "--aoql", "0.0001"},
         "tamrel-plan: the process average is at or above the AOQL limit: inspect every item\n"},
    };
    for (const refusal& r : refusals) {
        const tool_run run = run_tool(r.arguments);
        EXPECT_EQ(run.status, 1) << r.message;
        EXPECT_EQ(run.err, r.message);
    }
}

// Plan: curve --at and --step give rows at the qualities asked for, in a lot
// each taken as its nearest whole number of items (the quality asked for
// first). Expected: exact sums in Python's fractions (math.comb) for N = 1000,
// n = 80, c = 1: Pa = 0.89799 at D = 7, 0.81264 at D = 10, 0.51508 at D = 20;
// the binomial n = 125, c = 3: 0.96255 at p = 0.01, 0.75867 at 0.02.
TEST(PlanTool, CurveRowsAtTheQualitiesAsked) {
    const tool_run at = run_tool({"curve", "--lot", "1000", "--sample", "80", "--accept", "1", "--at", "0,0.0065,1%,0.02"});
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(at.out,
              "at p D Pa AOQ ATI\n"
              "0.00000 0.00000 0 1.00000 0.00000 80.00\n"
              "0.00650 0.00700 7 0.89799 0.00578 173.85\n"
              "0.01000 0.01000 10 0.81264 0.00748 252.37\n"
              "0.02000 0.02000 20 0.51508 0.00948 526.13\n");
    // The step's multiples are exact decimals: 0.1 x 3 is 0.3, not the double
    // 0.1 three times; the rows run to the first at or past --to.
    const tool_run step = run_tool({"curve", "--lot", "10", "--sample", "3", "--accept", "0", "--step", "0.1", "--to", "0.25"});
    EXPECT_EQ(step.out,
              "at p D Pa AOQ ATI\n"
              "0.00000 0.00000 0 1.00000 0.00000 3.00\n"
              "0.10000 0.10000 1 0.70000 0.04900 5.10\n"
              "0.20000 0.20000 2 0.46667 0.06533 6.73\n"
              "0.30000 0.30000 3 0.29167 0.06125 7.96\n");
    const tool_run process =
        run_tool({"curve", "--model", "process", "--sample", "125", "--accept", "3", "--at", "0.01,0.02"});
    EXPECT_EQ(process.out, "model: lots from a process (binomial)\np Pa AOQ\n0.01000 0.96255 0.00963\n0.02000 0.75867 0.01517\n");
    // Every plan kind and model takes them: a plan of several stages, the
    // variables plan (Pa = 0 where every item is beyond the limit) and the
    // sequential plan.
    EXPECT_EQ(testing::count_of(run_tool({"curve", "--plan", "2000,66/1/3,66/3", "--step", "0.01", "--to", "0.05"}).out, "\n"), 7u);
    EXPECT_TRUE(testing::ends_with(run_tool({"curve", "--variables", "--sample", "55", "--k", "1.95", "--at", "0,1"}).out,
                                   "p Pa\n0.00000 1.00000\n1.00000 0.00000\n"));
    EXPECT_NE(run_tool({"curve", "--sequential", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--at", "0.0125"})
                  .out.find("\n0.01250 0.01200 6 "),
              std::string::npos);
    // A step that would give more rows than a curve holds is refused.
    const tool_run fine = run_tool({"curve", "--lot", "1000", "--sample", "80", "--accept", "1", "--step", "0.0000001"});
    EXPECT_EQ(fine.status, 1);
    EXPECT_EQ(fine.err, "tamrel-plan: --step: a step of 0.0000001 gives more than 100,000 rows up to 0.07800 (give a "
                        "larger one, or a nearer --to)\n");
    // Through the real program too.
    scratch_directory dir;
    program_options options;
    options.arguments = {"curve", "--lot", "1000", "--sample", "80", "--accept", "1", "--at", "0,0.0065,1%,0.02"};
    EXPECT_EQ(run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options).output, at.out);
}

// Plan: compare puts plans side by side. Expected: exact sums in Python's
// fractions (math.comb): the single plan 2000,125,3 has Pa = 0.96775 at
// D = 20, 0.81594 at 36, 0.58910 at 52, 7.980e-04 at 200; the double plan
// 2000,66/1/3,66/3 (the second sample from the 1,934 items left) 0.95981,
// 0.81491, 0.61441, 0.00743 with ASN 73.47, 80.61, 84.06, 67.58; the ATI of
// the single plan at the AQL 125 + (1 - 0.96775) 1875 = 185.47.
TEST(PlanTool, ComparePlansSideBySide) {
    const tool_run run =
        run_tool({"compare", "--plan", "2000,125,3", "--plan", "2000,66/1/3,66/3", "--aql", "0.01", "--ltpd", "0.05"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "p D Pa(1) Pa(2) ASN(2)\n"
              "0.00000 0 1.00000 1.00000 66.00\n"
              "0.01000 20 0.96775 0.95981 73.47\n"
              "0.01800 36 0.81594 0.81491 80.61\n"
              "0.02600 52 0.58910 0.61441 84.06\n"
              "0.03400 68 0.37496 0.42517 84.14\n"
              "0.04200 84 0.21652 0.27803 82.16\n"
              "0.05000 100 0.11584 0.17545 79.30\n"
              "0.10000 200 7.980e-04 0.00743 67.58\n"
              "plan 1: N = 2000, n = 125, c = 3; AOQL = 0.01459 at p = 0.02300 (D = 46); ATI = 185.47 at the AQL\n"
              "plan 2: N = 2000, n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3; AOQL = 0.01536 at p = 0.02500 (D = 50); "
              "ATI = 150.27 at the AQL\n");
    // The real program prints the same.
    {
        scratch_directory program_dir;
        program_options options;
        options.arguments = {"compare", "--plan", "2000,125,3", "--plan", "2000,66/1/3,66/3", "--aql", "0.01", "--ltpd", "0.05"};
        EXPECT_EQ(run_program(TAMREL_PLAN_BINARY, program_dir.path, testing::program_input{""}, options).output, run.out);
        options.arguments = {"standard", "--lot", "2000", "--aql", "0.010%", "--inspection", "normal"};
        EXPECT_NE(run_program(TAMREL_PLAN_BINARY, program_dir.path, testing::program_input{""}, options)
                      .output.find("\nD = 1 is p = 5.000e-04: the lot has no room for 0.010 %\n"),
                  std::string::npos);
    }
    // Lots of two sizes: each plan's own D (0.0065 of 2,000 items is 13, of
    // 1,000 items 6.5, taken as 7; Pa = 0.99331 and 0.89799 by the same sums).
    const tool_run lots = run_tool({"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--at", "0,0.0065,1"});
    EXPECT_EQ(lots.out.substr(0, lots.out.find("plan 1")),
              "p D(1) Pa(1) D(2) Pa(2)\n0.00000 0 1.00000 0 1.00000\n0.00650 13 0.99331 7 0.89799\n"
              "1.00000 2000 0.00000 1000 0.00000\n");
    // A process: the binomial n = 125, c = 3 at p = 0.01 is 0.96255.
    const tool_run process = run_tool(
        {"compare", "--plan", "2000,125,3", "--plan", "2000,66/1/3,66/3", "--model", "process", "--at", "0.01"});
    EXPECT_EQ(process.out.substr(0, process.out.find("\n0.01000 ") + 16),
              "model: lots from a process (binomial)\np Pa(1) Pa(2) ASN(2)\n0.01000 0.96255");
    // -o writes the rows as CSV.
    scratch_directory dir;
    const std::string file = (dir.path / "c.csv").string();
    EXPECT_EQ(run_tool({"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--at", "0,0.0065,1", "-o", file}).status, 0);
    EXPECT_EQ(testing::file_text(file), "p,D(1),Pa(1),D(2),Pa(2)\n0.00000,0,1.00000,0,1.00000\n0.00650,13,0.99331,7,0.89799\n"
                                        "1.00000,2000,0.00000,1000,0.00000\n");
}

// Plan: every curve that curve -o writes as CSV names, on its first line,
// the tamrel-plot options that draw its plan under its model, or says why
// tamrel-plot does not draw it.
TEST(PlanTool, CurveFilesNameTheirPlan) {
    scratch_directory dir;
    const std::string file = (dir.path / "c.csv").string();
    const struct {
        std::vector<std::string> command;
        std::string first_line;
    } cases[] = {
        {{"curve", "--model", "process", "--plan", "2000,125,3"}, "# tamrel-plot --plan 2000,125,3 --model process"},
        {{"curve", "--model", "process", "--lot", "2000", "--sample", "125", "--accept", "3"},
         "# tamrel-plot --plan 2000,125,3 --model process"},
        {{"curve", "--model", "process", "--sample", "125", "--accept", "3"},
         "# not drawn by tamrel-plot: a plan without a lot (write its curve with --lot N to draw it)"},
        {{"curve", "--model", "defects", "--lot", "2000", "--sample", "125", "--accept", "3"},
         "# tamrel-plot --plan 2000,125,3 --model defects"},
        {{"curve", "--model", "defects", "--plan", "2000,66/1/3,66/3"}, "# tamrel-plot --plan 2000,66/1/3,66/3 --model defects"},
        {{"curve", "--variables", "--sample", "55", "--k", "1.95"}, "# tamrel-plot --variables 55,1.95"},
        {{"curve", "--variables", "--sample", "19", "--k", "1.9", "--sigma", "known"}, "# tamrel-plot --variables 19,1.9,known"},
        {{"curve", "--variables", "--sample", "10", "--M", "0.05", "--limits", "2"},
         "# not drawn by tamrel-plot: a band of Pa over the split between two limits"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = c.command;
        command.insert(command.end(), {"--points", "3", "-o", file});
        ASSERT_EQ(run_tool(command).status, 0) << c.first_line;
        const std::string text = file_text(file);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    }
    // The designs under the other models wrote nothing with -o, status 0.
    for (const auto& [command, first_line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"design", "--model", "process", "--double", "--aql", "0.01", "--ltpd", "0.06", "-o", file},
              "# not drawn by tamrel-plot: a plan without a lot (write its curve with --lot N to draw it)"},
             {{"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--model", "process", "--ltpd", "0.03", "-o", file},
              "# tamrel-plot --plan 5000,265,4 --model process"},
             {{"design", "--min-ati", "--double", "--average", "0.005", "--lot", "5000", "--model", "process", "--ltpd",
               "0.03", "-o", file},
              "# tamrel-plot --plan 5000,162/1/6,162/5 --model process"},
         }) {
        std::filesystem::remove(file);
        ASSERT_EQ(run_tool(command).status, 0) << first_line;
        const std::string text = file_text(file);
        EXPECT_EQ(text.substr(0, text.find('\n')), first_line);
    }
}

// Plan: the standard's scheme through the tool: the lot of 2,000 at AQL 1.0,
// level II (code letter K), the course's lot of 1,000 at AQL 0.10, a column in
// nonconformities, and the scheme's table. Pa at the AQL: 0.96775 is
// P(d <= 3) for 125 of 2,000 items with 20 nonconforming, 0.96255 the binomial
// (Python's exact fractions and math.comb).
TEST(PlanTool, TheStandardsScheme) {
    const tool_run run = run_tool({"standard", "--lot", "2000", "--aql", "1.0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("  p95")),
              "AQL 1.0 % (the table's column)\n"
              "code letter: K (lot 1201 to 3200, level II)\n"
              "normal: n = 125, Ac = 3, Re = 4\n"
              "  Pa at the AQL (D = 20) = 0.96775 (binomial at p = 0.01000: 0.96255)\n");
    EXPECT_NE(run.out.find("\ntightened: n = 125, Ac = 2, Re = 3\n"), std::string::npos);
    EXPECT_NE(run.out.find("\nreduced: n = 50, Ac = 1, Re = 4\n"), std::string::npos);
    EXPECT_TRUE(testing::ends_with(run.out, "plan: n = 125, c = 3\n"));
    const tool_run course = run_tool({"standard", "--lot", "1000", "--aql", "0.10", "--inspection", "normal"});
    EXPECT_EQ(course.out.substr(0, course.out.find("  Pa")),
              "AQL 0.10 % (the table's column)\n"
              "code letter: J (lot 501 to 1200, level II)\n"
              "normal: n = 125, Ac = 0, Re = 1\n"
              "  AQL 0.10 at J is an arrow down: use K, n = 125, Ac = 0, Re = 1\n");
    // The AQL is the column in percent, typed with or without %; where the lot
    // has no room for it, the line says what D stands for, and both Pa are at
    // that p: 750/2000 = 0.375 for the lot (one nonconforming item of 2,000,
    // 1,250 drawn) and 0.9995^1250 = 0.53518 for the binomial (by hand).
    const tool_run tiny = run_tool({"standard", "--lot", "2000", "--aql", "0.010", "--inspection", "normal"});
    EXPECT_EQ(tiny.out.substr(0, tiny.out.find("  p95")),
              "AQL 0.010 % (the table's column)\n"
              "D = 1 is p = 5.000e-04: the lot has no room for 0.010 %\n"
              "code letter: K (lot 1201 to 3200, level II)\n"
              "normal: n = 1250, Ac = 0, Re = 1\n"
              "  AQL 0.010 at K is an arrow down: use Q, n = 1250, Ac = 0, Re = 1\n"
              "  Pa at the AQL (D = 1) = 0.37500 (binomial at p = 5.000e-04: 0.53518)\n");
    EXPECT_EQ(run_tool({"standard", "--lot", "2000", "--aql", "0.010%", "--inspection", "normal"}).out, tiny.out);
    EXPECT_EQ(run_tool({"standard", "--lot", "2000", "--aql", "1%"}).out, run.out);
    // 0.65 % of 1,000 items is 6.5: D = 7 here as in assess (the double 0.65 / 100
    // lies above 0.0065 and the double 0.0065 below it).
    const tool_run half = run_tool({"scheme", "--lot", "1000", "--aql", "0.65", "--points", "2"});
    EXPECT_EQ(half.out.substr(0, half.out.find("code letter")),
              "AQL 0.65 % (the table's column)\n"
              "AQL 0.65% of 1000 items is 6.5 items: taken as D = 7 (a half rounded up), p = 0.00700\n");
    // The reduced plan's last line gives the count it accepts at, Re - 1 = 3,
    // as its figures do (Pa at the AQL 0.99875 is that of n = 50, c = 3: see
    // assess below), not Ac = 1.
    const tool_run reduced = run_tool({"standard", "--lot", "2000", "--aql", "1.0", "--inspection", "reduced"});
    EXPECT_TRUE(testing::ends_with(reduced.out, "plan: n = 50, c = 3\n")) << reduced.out;
    EXPECT_NE(run_tool({"assess", "--lot", "2000", "--sample", "50", "--accept", "3", "--aql", "0.01"})
                  .out.find("Pa = 0.99875"),
              std::string::npos);
    const tool_run small = run_tool({"standard", "--lot", "10", "--aql", "0.10", "--inspection", "tightened"});
    EXPECT_NE(small.out.find("  n \u2265 N: inspect every item\n"), std::string::npos) << small.out;
    // AQL 15 counts nonconformities: M = 300 in the lot, R's
    // pbinom(18, 300, 80 / 2000) = 0.9656582.
    const tool_run hundred = run_tool({"standard", "--lot", "2000", "--aql", "15", "--inspection", "tightened"});
    EXPECT_NE(hundred.out.find("  Pa at the AQL (M = 300) = 0.96566 (Poisson at 15 per 100 units: "), std::string::npos)
        << hundred.out;
    const tool_run table = run_tool({"scheme", "--lot", "2000", "--aql", "1", "--points", "3"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("p D Pa(normal) Pa(tightened) Pa(reduced) Pa(scheme) ASN(scheme) normal% tightened% reduced% "
                             "lots-to-stop\n0.00000 0 1.00000 1.00000 1.00000 1.00000 50.00 0.0 0.0 100.0 never\n"),
              std::string::npos)
        << table.out;
    const tool_run simulated = run_tool({"scheme", "--lot", "2000", "--aql", "1.0", "--simulate", "50", "--p", "0.02", "--seed", "5"});
    EXPECT_EQ(simulated.status, 0);
    EXPECT_EQ(simulated.out, run_tool({"scheme", "--lot", "2000", "--aql", "1.0", "--simulate", "50", "--p", "0.02",
                                       "--seed", "5"})
                                 .out);
    EXPECT_NE(simulated.out.find("\nlot inspection n d decision switch\n1 normal 125 "), std::string::npos);
    EXPECT_NE(simulated.out.find(" of 50 lots ("), std::string::npos);
}

// Plan: one language in the companions: fractions may be typed in percent,
// the curve gives the binomial and Poisson values beside the exact one
// (checked by hand: 0.998^100 = 0.81857, e^-0.2 = 0.81873), and a designed
// sample of most of the lot says so.
TEST(PlanTool, PercentApproximationsAndLargeSamples) {
    EXPECT_EQ(run_tool({"design", "--lot", "2000", "--aql", "1%", "--ltpd", "6%", "--beta", "10%"}).out,
              run_tool({"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--beta", "0.10"}).out);
    // 0.65 % of 500 items is 3.25 items: the output says how it was taken, once.
    const tool_run percent = run_tool({"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--aql", "0.65%"});
    const tool_run decimal = run_tool({"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--aql", "0.0065"});
    EXPECT_EQ(testing::count_of(percent.out, "\nAQL 0.65% of 500 items is 3.25 items: taken as D = 3, p = 0.00600\n"), 1u)
        << percent.out;
    EXPECT_EQ(testing::count_of(decimal.out, "\nAQL 0.0065 of 500 items is 3.25 items: taken as D = 3, p = 0.00600\n"), 1u);
    EXPECT_EQ(percent.out.substr(0, percent.out.find("\nAQL ")), decimal.out.substr(0, decimal.out.find("\nAQL ")));
    // One rule for a typed fraction of the lot: the nearest whole number of
    // items from the exact decimal, a half rounded up, in every command. The
    // doubles nearest 0.15, 0.65 % and 0.45 % lie below them, so a rule on the
    // double took 1, 6 and 4 (worked by hand: 10 x 0.15 = 1.5, 1000 x 0.0065 =
    // 6.5, 1000 x 0.0045 = 4.5, 10 x 0.25 = 2.5).
    const struct {
        std::vector<std::string> command;
        std::string remark;
    } halves[] = {
        {{"assess", "--lot", "10", "--sample", "3", "--accept", "0", "--aql", "0.15"},
         "AQL 0.15 of 10 items is 1.5 items: taken as D = 2 (a half rounded up), p = 0.20000\n"},
        {{"assess", "--lot", "10", "--sample", "3", "--accept", "0", "--ltpd", "0.25"},
         "LTPD 0.25 of 10 items is 2.5 items: taken as D = 3 (a half rounded up), p = 0.30000\n"},
        {{"assess", "--lot", "1000", "--sample", "80", "--accept", "1", "--aql", "0.45%"},
         "AQL 0.45% of 1000 items is 4.5 items: taken as D = 5 (a half rounded up), p = 0.00500\n"},
        {{"assess", "--lot", "1000", "--sample", "80", "--accept", "1", "--aql", "0.65%"},
         "AQL 0.65% of 1000 items is 6.5 items: taken as D = 7 (a half rounded up), p = 0.00700\n"},
        {{"design", "--lot", "10", "--aql", "0.05", "--ltpd", "0.15"},
         "LTPD 0.15 of 10 items is 1.5 items: taken as D = 2 (a half rounded up), p = 0.20000\n"},
    };
    for (const auto& c : halves) {
        const tool_run run = run_tool(c.command);
        EXPECT_EQ(testing::count_of(run.out, "\n" + c.remark), 1u) << run.out;
    }
    // The standard's D for the same AQL in the same lot, and a curve's --to.
    EXPECT_NE(run_tool({"standard", "--lot", "1000", "--aql", "0.65"}).out.find("  Pa at the AQL (D = 7) = 0.89799"),
              std::string::npos);
    EXPECT_EQ(run_tool({"curve", "--lot", "10", "--sample", "3", "--accept", "0", "--to", "0.15", "--points", "2"}).out,
              "p D Pa AOQ ATI\n0.00000 0 1.00000 0.00000 3.00\n0.20000 2 0.46667 0.06533 6.73\n");
    const tool_run design = run_tool({"design", "--lot", "16", "--ltpd", "0.2", "--aql", "0.047"});
    EXPECT_NE(design.out.find("\nAQL 0.047 of 16 items is 0.752 items: taken as D = 1, p = 0.06250\n"), std::string::npos)
        << design.out;
    EXPECT_NE(design.out.find("\nLTPD 0.2 of 16 items is 3.2 items: taken as D = 3, p = 0.18750\n"), std::string::npos);
    EXPECT_EQ(run_tool({"design", "--lot", "2000", "--aql", "1e-2%", "--ltpd", "0.06"}).err.substr(0, 44),
              "tamrel-plan: --aql 1e-2%: not a decimal numb");
    // Binomial (1 - 0.002)^100 and Poisson exp(-0.2) at D = 1 (Python's
    // fractions and decimal), 1 at D = 0.
    const tool_run approx = run_tool({"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--points", "3", "--approx"});
    EXPECT_EQ(approx.out.substr(0, approx.out.find("\n0.04200")),
              "p D Pa Pa(binomial) Pa(Poisson) AOQ ATI\n0.00000 0 1.00000 1.00000 1.00000 0.00000 100.00\n"
              "0.00200 1 0.80000 0.81857 0.81873 0.00128 180.00");
    // Two rows: p = 0 and the curve's end (D = 21, where Pa first falls below 0.01).
    EXPECT_EQ(run_tool({"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--points", "2"}).out,
              "p D Pa AOQ ATI\n0.00000 0 1.00000 0.00000 100.00\n0.04200 21 0.00828 2.781e-04 496.69\n");
    EXPECT_EQ(run_tool({"scheme", "--lot", "500", "--aql", "1.0", "--points", "2"}).status, 0);
    const tool_run most = run_tool({"design", "--lot", "1000", "--aql", "0.05", "--ltpd", "0.055"});
    EXPECT_TRUE(testing::ends_with(most.out, "the sample is 94 % of the lot: inspecting every item may cost less\n"
                                             "plan: n = 941, c = 49\n"))
        << most.out;
    EXPECT_EQ(run_tool({"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06"}).out.find("of the lot"),
              std::string::npos);
}

TEST(PlanTool, UsageErrors) {
    struct usage_case {
        std::vector<std::string> arguments;
        std::string first_line;
    } const cases[] = {
        {{}, "tamrel-plan: no command given"},
        {{"frob"}, "tamrel-plan: unknown command frob"},
        {{"--lot", "5"}, "tamrel-plan: the command comes first: design, assess, curve, standard, scheme, sequential, decide or compare"},
        {{"design", "--aql", "0.01", "--ltpd", "0.06"}, "tamrel-plan: --lot: required"},
        {{"design", "--lot", "2000", "--aql", "0.01"}, "tamrel-plan: --ltpd: required"},
        {{"design", "--lot", "2000", "--ltpd", "0.06"}, "tamrel-plan: --aql or --accept: one is required"},
        {{"design", "--lot", "1", "--aql", "0.01", "--ltpd", "0.06"},
         "tamrel-plan: --lot 1: must be from 2 to 2,000,000,000"},
        {{"design", "--lot", "2000000001", "--aql", "0.01", "--ltpd", "0.06"},
         "tamrel-plan: --lot 2000000001: must be from 2 to 2,000,000,000"},
        {{"design", "--lot", "2e3", "--aql", "0.01", "--ltpd", "0.06"}, "tamrel-plan: --lot 2e3: not a whole number"},
        {{"design", "--lot", "2000x", "--aql", "0.01", "--ltpd", "0.06"},
         "tamrel-plan: --lot 2000x: not a whole number"},
        {{"design", "--lot", "2000", "--aql", "inf", "--ltpd", "0.06"}, "tamrel-plan: --aql inf: not a decimal number"},
        {{"design", "--lot", "2000", "--aql", "nan", "--ltpd", "0.06"}, "tamrel-plan: --aql nan: not a decimal number"},
        {{"design", "--lot", "2000", "--aql", "0x1p-3", "--ltpd", "0.06"},
         "tamrel-plan: --aql 0x1p-3: not a decimal number"},
        {{"design", "--lot", "2000", "--aql", "0", "--ltpd", "0.06"},
         "tamrel-plan: --aql 0: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "1"},
         "tamrel-plan: --ltpd 1: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--aql", "0.06", "--ltpd", "0.01"}, "tamrel-plan: --aql: must lie below --ltpd"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--alpha", "1.5"},
         "tamrel-plan: --alpha 1.5: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--beta", "-0.1"},
         "tamrel-plan: --beta -0.1: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--ltpd", "0.06", "--accept", "1999"},
         "tamrel-plan: --accept 1999: must be from 0 to N - 2 = 1,998"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--sample", "5"},
         "tamrel-plan: --sample: does not apply to design"},
        {{"assess", "--lot", "500", "--sample", "500", "--accept", "0"},
         "tamrel-plan: --sample 500: must be from 1 to N - 1 = 499"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "100"},
         "tamrel-plan: --accept 100: must be from 0 to n - 1 = 99"},
        {{"assess", "--lot", "500", "--sample", "100"}, "tamrel-plan: --accept: required"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "-o", "x.csv"},
         "tamrel-plan: -o: does not apply to assess"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--points", "1"},
         "tamrel-plan: --points 1: must be from 2 to 100,000"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--aql", "0.01"},
         "tamrel-plan: --aql: does not apply to curve"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--frob"}, "tamrel-plan: unknown option --frob"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "extra"},
         "tamrel-plan: unexpected argument extra"},
        {{"curve", "--lot"}, "tamrel-plan: --lot: needs a value"},
        // An option without effect says why; one given twice, an unknown letter
        // and an ambiguous prefix are named as such.
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--alpha", "0.2"},
         "tamrel-plan: --alpha: has no effect without --aql"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--beta", "0.2", "--aql", "0.01"},
         "tamrel-plan: --beta: has no effect without --ltpd"},
        {{"design", "--lot", "500", "--ltpd", "0.1", "--accept", "2", "--alpha", "0.1"},
         "tamrel-plan: --alpha: has no effect with --accept (there is no producer's point)"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--aql", "0.01"},
         "tamrel-plan: --aql: given twice"},
        {{"design", "--lot", "2000", "--lot", "500", "--aql", "0.01", "--ltpd", "0.06"}, "tamrel-plan: --lot: given twice"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "-o", "a.csv", "--output", "b.csv"},
         "tamrel-plan: -o: given twice"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--accept", "2"},
         "tamrel-plan: --accept: does not apply with --aql (give one of them)"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--points", "5"},
         "tamrel-plan: --points: does not apply to design"},
        {{"design", "-xy"}, "tamrel-plan: unknown option -x"},
        {{"design", "--lot", "2000", "-o"}, "tamrel-plan: -o: needs a value"},
        {{"design", "--a", "0.01"}, "tamrel-plan: option --a is ambiguous: --aql, --alpha, --accept, --average, --aoql, --approx, --at"},
        {{"design", "--help=1"}, "tamrel-plan: --help: takes no value"},
        {{"design", "--lot", "2000", "--aql", "1e-400", "--ltpd", "0.06"},
         "tamrel-plan: --aql 1e-400: too small: the least fraction a double holds is about 4.9e-324"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "1e400"},
         "tamrel-plan: --ltpd 1e400: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--aql", "-1e-400", "--ltpd", "0.06"},
         "tamrel-plan: --aql -1e-400: must lie between 0 and 1 (both excluded)"},
        // Plans of several stages.
        {{"assess", "--plan", "2000,80/3/3,80/4/5"},
         "tamrel-plan: --plan 2000,80/3/3,80/4/5: stage 1: the acceptance number must lie below the rejection number"},
        {{"assess", "--plan", "200,100/1/3,100/4"}, "tamrel-plan: --plan 200,100/1/3,100/4: the samples add up to 200, N or more"},
        {{"curve", "--plan", "2000,80/2/4,80/1/2"}, "tamrel-plan: --plan 2000,80/2/4,80/1/2: stage 2: the acceptance number falls"},
        {{"assess", "--plan", "2000,1/#/2,1/0/3,1/1/4,1/2/5,1/3/6,1/4/7,1/5/8,1/6"},
         "tamrel-plan: --plan 2000,1/#/2,1/0/3,1/1/4,1/2/5,1/3/6,1/4/7,1/5/8,1/6: has more than 7 stages"},
        {{"assess", "--plan", "2000,80/1/3,80/4", "--lot", "2000"},
         "tamrel-plan: --lot: does not apply with --plan (it holds the whole plan)"},
        {{"design", "--plan", "2000,80/1/3,80/4", "--aql", "0.01", "--ltpd", "0.06"},
         "tamrel-plan: --plan: does not apply to design"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--ratio", "2"},
         "tamrel-plan: --ratio: has no effect without --double"},
        {{"design", "--double", "--lot", "2000", "--ltpd", "0.06"}, "tamrel-plan: --aql: required"},
        {{"design", "--double", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--ratio", "3"},
         "tamrel-plan: --ratio 3: must be from 1 to 2"},
        {{"assess", "--plan", "2000,80/1/3,80/4", "--double"}, "tamrel-plan: --double: does not apply to assess"},
        {{"design", "--min-ati", "--lot", "5000", "--ltpd", "0.03"}, "tamrel-plan: --average: required"},
        {{"design", "--min-ati", "--average", "0.005", "--lot", "5000"},
         "tamrel-plan: --ltpd or --aoql: one is required with --min-ati"},
        {{"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03", "--aoql", "0.01"},
         "tamrel-plan: --aoql: does not apply with --ltpd (give one of them)"},
        {{"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--aoql", "0.01", "--beta", "0.1"},
         "tamrel-plan: --beta: has no effect with --aoql (there is no consumer's point)"},
        {{"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03", "--aql", "0.01"},
         "tamrel-plan: --aql: does not apply with --min-ati"},
        {{"design", "--lot", "5000", "--aql", "0.01", "--ltpd", "0.03", "--average", "0.005"},
         "tamrel-plan: --average: has no effect without --min-ati"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--aoql", "0.01"},
         "tamrel-plan: --aoql: does not apply to assess"},
        {{"standard", "--lot", "2000", "--aql", "0.2"},
         "tamrel-plan: --aql 0.2: not one of the table's AQL values (0.010, 0.015, ... 10, 15, ... 1000)"},
        {{"standard", "--lot", "2000", "--aql", "1.0", "--level", "IV"},
         "tamrel-plan: --level IV: one of S-1, S-2, S-3, S-4, I, II, III"},
        {{"standard", "--lot", "2000", "--aql", "1.0", "--inspection", "strict"},
         "tamrel-plan: --inspection strict: one of normal, tightened, reduced"},
        {{"standard", "--lot", "2000"}, "tamrel-plan: --aql: required"},
        {{"standard", "--lot", "2000", "--aql", "1.0", "--sample", "5"}, "tamrel-plan: --sample: does not apply to standard"},
        {{"scheme", "--lot", "2000", "--aql", "1.0", "--simulate", "10"}, "tamrel-plan: --p: required with --simulate"},
        {{"scheme", "--lot", "2000", "--aql", "1.0", "--seed", "3"}, "tamrel-plan: --seed: has no effect without --simulate"},
        {{"scheme", "--lot", "2000", "--aql", "1.0", "--inspection", "normal"},
         "tamrel-plan: --inspection: does not apply to scheme"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--level", "II"},
         "tamrel-plan: --level: does not apply to design"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--approx"},
         "tamrel-plan: --approx: does not apply to assess"},
        {{"curve", "--plan", "80,20/1/4,10/3", "--approx"},
         "tamrel-plan: --approx: the binomial and Poisson values are for single plans"},
        // compare takes two plans or more and the rows' qualities; only it
        // takes --plan more than once.
        {{"compare", "--plan", "2000,125,3", "--at", "0.01"},
         "tamrel-plan: --plan: give two plans or more to compare (--plan N,n,c --plan N,n1/a1/r1,n2/a2 ...)"},
        {{"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--aql", "0.01"},
         "tamrel-plan: --at, or --aql and --ltpd: required (the qualities of the rows)"},
        {{"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--at", "0.01", "--ltpd", "0.05"},
         "tamrel-plan: --ltpd: has no effect with --at (the rows are at --at's qualities)"},
        {{"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--at", "2"},
         "tamrel-plan: --at: a fraction above 1, the whole lot nonconforming"},
        {{"compare", "--plan", "2000,125,3", "--plan", "1000,80,1", "--lot", "5", "--at", "0.1"},
         "tamrel-plan: --lot: does not apply to compare"},
        {{"assess", "--plan", "2000,125,3", "--plan", "1000,80,1"}, "tamrel-plan: --plan: given twice"},
        // The rows asked for: --at or --step, each a quality of the model.
        {{"curve", "--plan", "80,20,1", "--at", "0.1", "--step", "0.1"},
         "tamrel-plan: --at and --step: give one (the rows' qualities, or their step)"},
        {{"curve", "--plan", "80,20,1", "--at", "0.1", "--to", "0.5"}, "tamrel-plan: --to: does not apply with --at"},
        {{"curve", "--plan", "80,20,1", "--step", "0.1", "--points", "3"},
         "tamrel-plan: --points: does not apply with --step"},
        {{"curve", "--plan", "80,20,1", "--at", "0.1,,0.2"}, "tamrel-plan: --at 0.1,,0.2: \"\" is not a decimal number"},
        {{"curve", "--plan", "80,20,1", "--at", "0.1,x"}, "tamrel-plan: --at 0.1,x: \"x\" is not a decimal number"},
        {{"curve", "--plan", "80,20,1", "--at", "2"}, "tamrel-plan: --at: 2 is above 1, the whole lot nonconforming"},
        {{"curve", "--plan", "80,20,1", "--step", "0"}, "tamrel-plan: --step 0: must be above 0"},
        {{"curve", "--model", "defects", "--sample", "20", "--accept", "1", "--at", "1001"},
         "tamrel-plan: --at 1001: \"1001\" is above 1000"},
        {{"assess", "--plan", "80,20,1", "--at", "0.1"}, "tamrel-plan: --at: does not apply to assess"},
        // A column of nonconformities per hundred units is for nonconformities:
        // a model of nonconforming items gave it plans that accept every lot.
        {{"scheme", "--lot", "2000", "--aql", "40", "--model", "lot"},
         "tamrel-plan: --aql 40: an AQL above 10 is in nonconformities per hundred units, which only --model defects "
         "evaluates"},
        {{"standard", "--lot", "2000", "--aql", "15", "--model", "process"},
         "tamrel-plan: --aql 15: an AQL above 10 is in nonconformities per hundred units, which only --model defects "
         "evaluates"},
        // Every command refuses what it does not take, by the options' one
        // table: --approx did nothing for standard and scheme, and a --plan
        // given to design is named itself, not the --lot beside it.
        {{"standard", "--lot", "2000", "--aql", "1.0", "--approx"}, "tamrel-plan: --approx: does not apply to standard"},
        {{"scheme", "--lot", "2000", "--aql", "1.0", "--approx"}, "tamrel-plan: --approx: does not apply to scheme"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06", "--plan", "2000,80/1/3,80/4"},
         "tamrel-plan: --plan: does not apply to design"},
        {{"design", "--min-ati", "--average", "0.005", "--lot", "5000", "--ltpd", "0.03", "--to", "0.05"},
         "tamrel-plan: --to: does not apply to design"},
        {{"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--seed", "3"},
         "tamrel-plan: --seed: does not apply to assess"},
        {{"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--explain"},
         "tamrel-plan: --explain: does not apply to curve"},
    };
    for (const auto& c : cases) {
        const tool_run run = run_tool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
        EXPECT_NE(run.err.find("\nusage: tamrel-plan design --lot N"), std::string::npos) << c.first_line;
        EXPECT_EQ(run.out, "") << c.first_line;
    }
}

// Plan: the AOQL and largest-ASN search of a plan of several stages keeps a
// bounded store of what it computed, so its memory does not grow with the lot
// (the double plan in a lot of 5,000,000 took 42 MB, at 20,000,000 157 MB).
TEST(PlanProgram, ASearchOverEveryDInBoundedMemory) {
    scratch_directory dir;
    program_options options;
    options.arguments = {"assess", "--plan", "5000000,66/1/3,66/3"};
    const auto run = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("\nASN = largest 84.14 at p = "), std::string::npos) << run.output;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(run.max_rss_kib, 16 * 1024);
#endif
    RecordProperty("peak_kib", std::to_string(run.max_rss_kib));
}

TEST(PlanProgram, StatusStreamsAndHelp) {
    scratch_directory dir;
    program_options options;
    options.capture_stderr = false;
    options.arguments = {"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "0.06"};
    const auto design = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(design.status, 0);
    EXPECT_TRUE(testing::ends_with(design.output, "plan: n = 108, c = 3\n"));

    options.arguments = {"--help"};
    const auto help = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: tamrel-plan design", 0), 0u);

    options.arguments = {"--version"};
    const auto version = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tamrel-plan " TAMREL_VERSION "\n");
    // After a command too.
    for (const char* command : {"design", "assess", "curve"}) {
        options.arguments = {command, "--lot", "2000", "--help"};
        const auto command_help = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
        EXPECT_EQ(command_help.status, 0) << command;
        EXPECT_EQ(command_help.output, help.output) << command;
        options.arguments = {command, "--version"};
        EXPECT_EQ(run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options).output,
                  version.output);
    }
    options.arguments = {"design", "--lot", "2000", "--lot", "500", "--aql", "0.01", "--ltpd", "0.06"};
    const auto twice = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.output, "");
    // A plan of several stages, and one that is not a plan.
    options.arguments = {"assess", "--plan", "80,20/1/4,10/3"};
    const auto two_stages = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(two_stages.status, 0);
    EXPECT_EQ(two_stages.output.rfind("plan: N = 80, n1 = 20, a1 = 1, r1 = 4, n2 = 10, a2 = 3\n", 0), 0u);
    options.arguments = {"assess", "--plan", "80,20/4/4,10/3"};
    const auto malformed = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.output, "");

    // An answer that a bisection over c misses, and an exact tie.
    options.arguments = {"design", "--lot", "931215", "--aql", "0.479", "--ltpd", "0.5", "--alpha", "0.05", "--beta", "0.05"};
    const auto walked = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(walked.status, 0);
    EXPECT_TRUE(testing::ends_with(walked.output, "2982 6093 0.95003 0.04995 meets both\nplan: n = 6093, c = 2982\n"))
        << walked.output;
    options.arguments = {"assess", "--lot", "16", "--sample", "8", "--accept", "0", "--ltpd", "0.2"};
    const auto tie = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_NE(tie.output.find("consumer's risk = 0.10000: meets beta = 0.10000\n"), std::string::npos) << tie.output;

    options.arguments = {"design", "--lot", "50", "--aql", "0.05", "--ltpd", "0.06"};
    EXPECT_EQ(run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options).status, 1);
    options.arguments = {"design", "--lot", "x"};
    EXPECT_EQ(run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options).status, 2);
}

TEST(PlanProgram, AFileThatCannotBeWrittenFails) {
    scratch_directory dir;
    program_options options;
    options.capture_stderr = true;
    options.arguments = {"curve", "--lot", "500", "--sample", "100", "--accept", "0", "-o", "missing/dir/x.csv"};
    const auto run = run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("tamrel-plan: cannot create a file beside missing/dir/x.csv: No such file or directory"),
              std::string::npos)
        << run.output;
}

}  // namespace
// Plan: assess --explain adds one plain sentence, indented, under each figure
// and changes nothing else; it belongs to assess alone.
TEST(PlanTool, AssessExplainsEachFigure) {
    for (const std::vector<std::string>& plan :
         {std::vector<std::string>{"--lot", "500", "--sample", "100", "--accept", "0"}, {"--plan", "2000,80/1/3,80/4/5"}}) {
        std::vector<std::string> arguments{"assess"};
        arguments.insert(arguments.end(), plan.begin(), plan.end());
        for (const char* risk : {"--aql", "0.01", "--ltpd", "0.05"}) arguments.push_back(risk);
        const tool_run plain = run_tool(arguments);
        arguments.push_back("--explain");
        const tool_run explained = run_tool(arguments);
        ASSERT_EQ(explained.status, 0) << explained.err;
        std::istringstream lines(explained.out);
        std::string line, figures;
        bool last_was_figure = false;
        std::size_t sentences = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("  ", 0) == 0) {
                EXPECT_TRUE(last_was_figure) << line;  // one sentence under each figure
                EXPECT_EQ(line.back(), '.') << line;
                ++sentences;
                last_was_figure = false;
            } else {
                EXPECT_FALSE(last_was_figure) << "no sentence under: " << figures;
                figures += line + "\n";
                last_was_figure = true;
            }
        }
        EXPECT_FALSE(last_was_figure);
        EXPECT_EQ(figures, plain.out);
        EXPECT_EQ(sentences, 9u);  // plan, the two points, p95, p50, p10, AOQL, ATI, ASN
    }
    const tool_run single = run_tool({"assess", "--lot", "500", "--sample", "100", "--accept", "0", "--explain"});
    EXPECT_NE(single.out.find("\n  A sample of 100 items is drawn from each lot of 500; the lot is accepted if the "
                              "sample holds no nonconforming item, else rejected.\n"),
              std::string::npos)
        << single.out;
    EXPECT_NE(single.out.find("p95 = none\n  Not even a lot with a single nonconforming item is accepted 95 times in "
                              "100"),
              std::string::npos);
    const tool_run curve = run_tool({"curve", "--lot", "500", "--sample", "100", "--accept", "0", "--explain"});
    EXPECT_EQ(curve.status, 2);
    EXPECT_EQ(curve.err.substr(0, curve.err.find('\n')), "tamrel-plan: --explain: does not apply to curve");
}

}  // namespace tamrel
