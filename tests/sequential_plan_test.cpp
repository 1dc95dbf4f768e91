// Sequential plans against independent values: Wald's lines and
// approximations against the handbook's worked example (p1 = 0.01, alpha =
// 0.05, p2 = 0.10, beta = 0.10: h1 = 0.939, h2 = 1.205, s = 0.03975, and
// Wald's Pa and ASN at three fractions), the exact OC against the values of
// the example truncated at 156 items (Pa and ASN at p = 0.01, 0.05, 0.10 and
// for a lot of 500 with 25 nonconforming, worked by hand over every path
// elsewhere), and against an enumeration of every sequence of items in exact
// fractions for small lots.
#include "models/sequential_plan.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/plan_tool_run.h"
#include "support/run_program.h"

using namespace tamrel;

namespace {

probability_level typed(const char* text) { return *decimal_level(text); }

sequential_points handbook_points() { return {typed("0.01"), typed("0.05"), typed("0.10"), typed("0.10")}; }

}  // namespace

TEST(SequentialPlan, WaldsLinesAndApproximationsOfTheHandbooksExample) {
    const sequential_plan plan = plan_of(handbook_points(), 156, 1);
    EXPECT_NEAR(plan.lines.h1, 0.939, 0.0005);
    EXPECT_NEAR(plan.lines.h2, 1.205, 0.0005);
    EXPECT_NEAR(plan.lines.s, 0.03975, 0.000005);
    struct row {
        double p, Pa, ASN;
    };
    // Wald's values as the handbook prints them: Pa to its digits, the ASN to 0.1.
    for (const row& r : {row{0.01, 0.95, 28.0}, row{0.05, 0.431, 27.5}, row{0.10, 0.10, 16.4}}) {
        const wald_values wald = wald_at(plan, r.p);
        EXPECT_NEAR(wald.Pa, r.Pa, 0.0005) << r.p;
        EXPECT_NEAR(wald.ASN, r.ASN, 0.05) << r.p;
    }
    // At the two points the parametric OC passes through 1 - alpha and beta exactly.
    EXPECT_NEAR(wald_at(plan, 0.01).Pa, 0.95, 1e-12);
    EXPECT_NEAR(wald_at(plan, 0.10).Pa, 0.10, 1e-12);
}

TEST(SequentialPlan, ExactOcOfTheHandbooksExampleTruncatedAt156) {
    const sequential_plan plan = plan_of(handbook_points(), 156, 1);
    struct row {
        item_law law;
        double Pa, Pa_within, ASN;
    };
    const row rows[] = {
        {{true, 0, 0, 0.01L}, 0.978, 0.0005, 30.2},
        {{true, 0, 0, 0.05L}, 0.470, 0.0005, 36.9},
        {{true, 0, 0, 0.10L}, 0.0996, 0.00005, 22.4},
        {{false, 500, 25, 0}, 0.4567, 0.00005, 37.5},
    };
    for (const row& r : rows) {
        const sequential_oc oc = sequential_oc_of(plan, r.law);
        EXPECT_NEAR(oc.Pa, r.Pa, r.Pa_within) << r.law.p << " " << r.law.D;
        EXPECT_NEAR(oc.ASN, r.ASN, 0.05) << r.law.p << " " << r.law.D;
        EXPECT_LT(oc.Pa_error, 1e-15);
        // The chance of each decision at each item adds up to Pa and 1 - Pa,
        // and every lot is decided by the truncation.
        const sequential_oc by_item = sequential_oc_of(plan, r.law, true);
        double accepted = 0, rejected = 0;
        for (std::size_t m = 0; m < by_item.accept_at.size(); ++m) {
            accepted += by_item.accept_at[m];
            rejected += by_item.reject_at[m];
        }
        EXPECT_NEAR(accepted, oc.Pa, 1e-14);
        EXPECT_NEAR(rejected, oc.reject, 1e-14);
        EXPECT_NEAR(oc.Pa + oc.reject, 1, 1e-15);
    }
}

TEST(SequentialPlan, NumbersOnAWholeNumberOfTheLineSettledExactly) {
    // p1 = 1/3, p2 = 2/3: g1 = g2 = ln 2, so s = 1/2; alpha = beta = 0.2:
    // h1 = h2 = ln 4 / ln 4 = 1. At m = 4, s m - h1 = 1 exactly (accept d <= 1)
    // and s m + h2 = 3 (reject d >= 3); at m = 3, 0.5 and 2.5.
    const sequential_points points{fraction_level(1, 3), typed("0.2"), fraction_level(2, 3), typed("0.2")};
    const sequential_plan plan = plan_of(points, 10, 1);
    struct row {
        std::int64_t m, accept, reject;
    };
    for (const row& r : {row{1, -1, 2}, row{2, 0, 2}, row{3, 0, 3}, row{4, 1, 3}, row{6, 2, 4}, row{10, 5, 6}}) {
        const sequential_numbers numbers = numbers_at(plan, r.m);
        EXPECT_EQ(numbers.accept, r.accept) << r.m;
        EXPECT_EQ(numbers.reject, r.reject) << r.m;
    }
    // Groups of 3: decisions at 3, 6, 9 and at the truncation, 10.
    const sequential_plan grouped = plan_of(points, 10, 3);
    EXPECT_EQ(numbers_at(grouped, 4).accept, -1);
    EXPECT_EQ(numbers_at(grouped, 4).reject, 5);
    EXPECT_EQ(numbers_at(grouped, 6).accept, 2);
    EXPECT_EQ(numbers_at(grouped, 10).reject, 6);
}

namespace {

// Pa of a lot of N with D nonconforming, by every sequence of items until a
// decision, in exact fractions: each item nonconforming with chance
// (D - d) / (N - m + 1).
mpq_class enumerated_pa(const sequential_plan& plan, std::int64_t N, std::int64_t D, mpq_class& asn) {
    mpq_class pa = 0;
    asn = 0;
    std::function<void(std::int64_t, std::int64_t, const mpq_class&)> walk = [&](std::int64_t m, std::int64_t d,
                                                                                 const mpq_class& chance) {
        if (chance == 0) return;
        const sequential_numbers numbers = numbers_at(plan, m);
        if (m > 0 && d <= numbers.accept) {
            pa += chance;
            asn += chance * m;
            return;
        }
        if (m > 0 && d >= numbers.reject) {
            asn += chance * m;
            return;
        }
        const mpq_class bad(mpz_class(D - d), mpz_class(N - m));
        walk(m + 1, d + 1, chance * bad);
        walk(m + 1, d, chance * (1 - bad));
    };
    walk(0, 0, 1);
    return pa;
}

}  // namespace

TEST(SequentialPlan, EveryLotOfUpToFourteenItemsAgainstEveryPath) {
    const sequential_points points{typed("0.1"), typed("0.1"), typed("0.4"), typed("0.2")};
    for (const std::int64_t group : {1, 2}) {
        for (std::int64_t N = 2; N <= 14; ++N) {
            const sequential_plan plan = plan_of(points, std::min<std::int64_t>(N, 12), group);
            for (std::int64_t D = 0; D <= N; ++D) {
                mpq_class asn;
                const mpq_class pa = enumerated_pa(plan, N, D, asn);
                const sequential_oc oc = sequential_oc_of(plan, {false, N, D, 0});
                // The distances in exact fractions, against each bound.
                EXPECT_LE(mpq_class(abs(mpq_class(oc.Pa) - pa)).get_d(), oc.Pa_error) << N << " " << D << " " << group;
                EXPECT_LE(mpq_class(abs(mpq_class(oc.ASN) - asn)).get_d(), oc.ASN_error)
                    << N << " " << D << " " << group;
            }
        }
    }
}

// The handbook's example as tamrel-plan prints it. The table by hand from
// s = 0.0397474 and h1 = 0.9388616, h2 = 1.2053786: acceptance first at
// m = 24 (0.0397474 m >= h1 from m = 23.62), the rejection number 3 from
// m = 20 (s m + h2 above 2 from m = 19.99), and at the truncation s 156 =
// 6.2: accept up to 6. Pa and the ASN as in the test above, Wald's values
// as the handbook's.
TEST(SequentialCommand, TheHandbooksExampleForAProcess) {
    const auto run =
        tamrel::testing::run_plan_tool({"sequential", "--model", "process", "--aql", "0.01", "--ltpd", "0.10"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "model: lots from a process (binomial)\n"
        "lines: h1 = 0.939, h2 = 1.205, s = 0.03975: accept when d <= s m - h1, reject when d >= s m + h2\n"
        "truncated at m = 156 (three times the single plan's sample): there accept when d <= 6, else reject\n"
        "m accept-at-most reject-at-least\n"
        "1 # 2\n20 # 3\n24 0 3\n46 0 4\n49 1 4\n71 1 5\n74 2 5\n96 2 6\n100 3 6\n121 3 7\n125 4 7\n"
        "146 4 8\n150 5 8\n156 6 7\n"
        "producer's point: AQL p = 0.01000, Pa = 0.97794 (Wald: 0.95000), producer's risk = 0.02206: meets alpha = "
        "0.05000\n"
        "consumer's point: LTPD p = 0.10000, Pa = 0.09964 (Wald: 0.10000), consumer's risk = 0.09964: meets beta = "
        "0.10000\n"
        "ASN = 30.2 at the AQL (Wald: 28.0), 22.4 at the LTPD (Wald: 16.4), largest 39.0 at p = 0.03568\n");
}

// The handbook's example for a lot of 2e9 items, through the installed
// program: a sample of at most 156 from so large a lot is the process's to
// the digits shown (the same lines, table and points).
TEST(SequentialCommand, TheLargestLotThroughTheProgram) {
    const tamrel::testing::scratch_directory dir;
    tamrel::testing::program_options options;
    options.arguments = {"sequential", "--lot", "2000000000", "--aql", "0.01", "--ltpd", "0.10"};
    const tamrel::testing::program_run run = tamrel::testing::run_program(TAMREL_PLAN_BINARY, dir.path, {}, options);
    EXPECT_EQ(run.status, 0);
    for (const char* line : {
             "lot: N = 2000000000\n",
             "truncated at m = 156 (three times the single plan's sample): there accept when d <= 6, else reject\n",
             "producer's point: AQL p = 0.01000 (D = 20000000), Pa = 0.97794 (Wald: 0.95000), producer's risk = "
             "0.02206: "
             "meets alpha = 0.05000\n",
             "consumer's point: LTPD p = 0.10000 (D = 200000000), Pa = 0.09964 (Wald: 0.10000), consumer's risk = "
             "0.09964: "
             "meets beta = 0.10000\n",
         }) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
}

// The handbook's lines for a lot of 500: at D = 25 (p = 0.05) Pa = 0.4567 and
// ASN = 37.5, the example's exact values, with Wald's 0.431 and 27.5 beside
// (Wald's values are the process's at the same fraction); D = 0 accepts at
// the 24th item, the first acceptance, always.
TEST(SequentialCommand, CurveOfTheLotOf500) {
    const auto run = tamrel::testing::run_plan_tool({"curve", "--sequential", "--lot", "500", "--aql", "0.01", "--ltpd",
                                                     "0.10", "--truncate", "156", "--to", "0.05", "--points", "2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "p D Pa Pa(Wald) ASN ASN(Wald) AOQ ATI\n"
              "0.00000 0 1.00000 1.00000 24.0 23.6 0.00000 24.00\n"
              "0.05000 25 0.45671 0.43051 37.5 27.5 0.02099 290.14\n");
    // Without --sequential the risk points and the truncation are not curve's.
    for (const auto& [option, value] : {std::pair{"--aql", "0.01"}, {"--ltpd", "0.1"}, {"--truncate", "5"}}) {
        const auto refused =
            tamrel::testing::run_plan_tool({"curve", "--lot", "500", "--sample", "20", "--accept", "1", option, value});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
                  "tamrel-plan: " + std::string(option) + ": does not apply to curve");
    }
    const auto with_sample = tamrel::testing::run_plan_tool(
        {"curve", "--sequential", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--sample", "5"});
    EXPECT_EQ(with_sample.status, 2);
    EXPECT_EQ(with_sample.err.substr(0, with_sample.err.find('\n')),
              "tamrel-plan: --sample: does not apply with --sequential");
}

TEST(SequentialCommand, UsageErrors) {
    struct row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const row rows[] = {
        {{"--lot", "500", "--ltpd", "0.1"}, "--aql: required"},
        {{"--aql", "0.01", "--ltpd", "0.1"}, "--lot: required"},
        {{"--model", "process", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1"},
         "--lot: does not apply with --model process (the items come from the process)"},
        {{"--model", "defects", "--aql", "0.01", "--ltpd", "0.1"},
         "--model defects: a sequential plan counts nonconforming items (lot or process)"},
        {{"--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--alpha", "0.5", "--beta", "0.5"},
         "--alpha and --beta: their sum must be below 1"},
        {{"--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--truncate", "501"},
         "--truncate 501: must be at most N = 500"},
        {{"--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--truncate", "50", "--group", "51"},
         "--group 51: must be at most the truncation, 50"},
        {{"--lot", "500", "--aql", "0.1", "--ltpd", "0.01"}, "--aql: must lie below --ltpd"},
        {{"--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--sample", "5"}, "--sample: does not apply to sequential"},
        {{"--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--truncate", "0"},
         "--truncate 0: must be from 1 to 2,000,000,000"},
    };
    for (const row& r : rows) {
        std::vector<std::string> arguments{"sequential"};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const auto run = tamrel::testing::run_plan_tool(arguments);
        EXPECT_EQ(run.status, 2) << r.message;
        EXPECT_EQ(run.out, "") << r.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tamrel-plan: " + r.message) << run.err;
    }
}

namespace {

// The curtailed ASN of a plan by every sequence of items, in exact fractions.
mpq_class enumerated_curtailed_asn(const multiple_plan& plan, std::int64_t D, curtailment kind) {
    mpq_class asn = 0;
    std::vector<std::int64_t> ends;  // the items inspected by the end of each stage
    std::int64_t total = 0;
    for (const plan_stage& stage : plan.stages) ends.push_back(total += stage.n);
    std::function<void(std::size_t, std::int64_t, std::int64_t, const mpq_class&)> walk =
        [&](std::size_t stage, std::int64_t m, std::int64_t d, const mpq_class& chance) {
            if (chance == 0) return;
            const plan_stage& s = plan.stages[stage];
            const std::int64_t left = ends[stage] - m;
            const bool stop =
                d >= s.reject || d + (kind == curtailment::full || left == 0 ? left : 1 << 30) <= s.accept;
            if (stop) {
                asn += chance * m;
                return;
            }
            if (left == 0) {  // on to the next stage
                walk(stage + 1, m, d, chance);
                return;
            }
            const mpq_class bad(mpz_class(D - d), mpz_class(plan.N - m));
            walk(stage, m + 1, d + 1, chance * bad);
            walk(stage, m + 1, d, chance * (1 - bad));
        };
    walk(0, 0, 0, 1);
    return asn;
}

}  // namespace

// Single and double plans of lots up to 16 items, every D, both kinds of
// curtailment, against every sequence of items; the semi-curtailed single
// plan also against its sum of tails, E min(T, n) = the sum over m < n of
// P(X_m <= c), X_m the count in the first m items (hypergeometric); and Pa
// is the plan's own.
TEST(CurtailedInspection, SingleAndDoublePlansAgainstEveryPath) {
    std::vector<multiple_plan> plans;
    for (std::int32_t N = 4; N <= 16; N += 4) {
        plans.push_back({N, {{N / 2, 1, 2}}});
        plans.push_back({N, {{N - 2, 0, 1}}});
        plans.push_back({N, {{N / 4, no_acceptance, 2}, {N / 4, 2, 3}}});
        plans.push_back({N, {{2, 0, 2}, {N / 2, 1, 2}}});
    }
    for (const multiple_plan& plan : plans) {
        for (std::int32_t D = 0; D <= plan.N; ++D) {
            for (const curtailment kind : {curtailment::semi, curtailment::full}) {
                const curtailed_asn got = curtailed_asn_of(plan, {false, plan.N, D, 0}, kind);
                ASSERT_TRUE(got.computed);
                const mpq_class want = enumerated_curtailed_asn(plan, D, kind);
                EXPECT_LE(mpq_class(abs(mpq_class(got.ASN) - want)).get_d(), got.ASN_error)
                    << plan.N << " " << D << " " << (kind == curtailment::full ? "full" : "semi");
                EXPECT_NEAR(got.Pa, multiple_plan_oc(plan, D).Pa, 1e-15);
            }
            if (const auto single = as_single(plan)) {
                double sum = 0;
                for (std::int32_t m = 0; m < single->n; ++m) {
                    sum += m == 0 ? 1.0 : hypergeometric_tails(plan.N, D, m, single->c).accept;
                }
                EXPECT_NEAR(curtailed_asn_of(plan, {false, plan.N, D, 0}, curtailment::semi).ASN, sum, 1e-13);
            }
        }
    }
}

// assess --curtail: the README's plan n = 125, c = 3 in a lot of 2,000. The
// semi-curtailed ASN at D = 20 and D = 100 is the sum of tails above (for
// the lot of 2,000: 124.10 and 76.00 to two decimals, by that sum).
TEST(CurtailedInspection, AssessPrintsTheCurtailedAsnAtThePoints) {
    double at_aql = 0, at_ltpd = 0;
    for (std::int32_t m = 0; m < 125; ++m) {
        at_aql += m == 0 ? 1.0 : hypergeometric_tails(2000, 20, m, 3).accept;
        at_ltpd += m == 0 ? 1.0 : hypergeometric_tails(2000, 100, m, 3).accept;
    }
    EXPECT_NEAR(at_aql, 124.10, 0.005);
    EXPECT_NEAR(at_ltpd, 76.00, 0.005);
    const auto run = tamrel::testing::run_plan_tool({"assess", "--lot", "2000", "--sample", "125", "--accept", "3",
                                                     "--aql", "0.01", "--ltpd", "0.05", "--curtail", "semi"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("ASN = 125\ncurtailed ASN (semi) = 124.10 at the AQL, 76.00 at the LTPD\n"),
              std::string::npos)
        << run.out;
    struct row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const row rows[] = {
        {{"--curtail", "half"}, "--curtail half: one of semi, full"},
        {{"--curtail", "semi"}, "--curtail: needs --aql or --ltpd (the ASN is given there)"},
        {{"--curtail", "semi", "--model", "process", "--aql", "0.01"},
         "--curtail: curtailed inspection is computed for the lot's model"},
    };
    for (const row& r : rows) {
        std::vector<std::string> arguments{"assess", "--lot", "2000", "--sample", "125", "--accept", "3"};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const auto refused = tamrel::testing::run_plan_tool(arguments);
        EXPECT_EQ(refused.status, 2) << r.message;
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tamrel-plan: " + r.message);
    }
}

// sequential --simulate: lots drawn item by item from the generator's raw
// stream (std::mt19937_64, fixed by the C++ standard, so the same on every
// machine), each stopped at its decision; over 5,000 lots of 500 with 25
// nonconforming the share accepted lies within four standard deviations
// (0.028) of the exact Pa of 0.4567, and a second run gives the same lines.
TEST(SequentialCommand, SimulationAgreesWithTheExactPa) {
    const std::vector<std::string> arguments{"sequential", "--lot", "500",        "--aql",  "0.01",
                                             "--ltpd",     "0.10",  "--truncate", "156",    "--simulate",
                                             "5000",       "--p",   "0.05",       "--seed", "11"};
    const auto run = tamrel::testing::run_plan_tool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, tamrel::testing::run_plan_tool(arguments).out);
    const std::size_t at = run.out.rfind("accepted ");
    ASSERT_NE(at, std::string::npos);
    const long accepted = std::stol(run.out.substr(at + 9));
    EXPECT_NEAR(static_cast<double>(accepted) / 5000, 0.4567, 0.028);
    // Every lot ends at a decision that its numbers allow: its last line's d
    // at or below the acceptance number (accept) or at or above the rejection
    // number (reject), the first acceptance not before the 24th item.
    EXPECT_NE(run.out.find("simulation at p = 0.05000 (D = 25)\nlot 1: m d decision\n1 "), std::string::npos);
    EXPECT_EQ(run.out.find("\n23 0 accept"), std::string::npos);
    const auto refused = tamrel::testing::run_plan_tool(
        {"sequential", "--lot", "500", "--aql", "0.01", "--ltpd", "0.10", "--simulate", "3"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tamrel-plan: --p: required with --simulate");
}

namespace {

// Every plan of slope s truncated at T by its intercepts: the middles between
// consecutive crossings of s m - h1 and s m + h2 with the whole numbers, for
// every decision point m below T, h1 + h2 > 0; the least ASN at the AQL of
// those that meet both points (Pa against the levels as plain numbers, no
// plan lying within 1e-12 of a level here).
double least_asn_of_every_plan(sequential_plan plan, const item_law& aql, const item_law& ltpd, double at_least,
                               double beta) {
    const long double s = plan.lines.s;
    const auto T = static_cast<long double>(plan.truncate);
    auto middles = [&](int sign, long double low, long double high) {
        std::vector<long double> crossings;
        for (std::int64_t m = 1; m < plan.truncate; ++m) {
            for (long double k = std::floor(low - 1); k <= high + 1; ++k) {
                const long double at = sign > 0 ? s * m - k : k - s * m;
                if (at >= low && at <= high) crossings.push_back(at);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        std::vector<long double> out;
        for (std::size_t i = 1; i < crossings.size(); ++i) {
            if (crossings[i] - crossings[i - 1] > 1e-9L) out.push_back((crossings[i] + crossings[i - 1]) / 2);
        }
        return out;
    };
    double best = 1e300;
    for (const long double h2 : middles(-1, -1, (1 - s) * T + 2)) {
        for (const long double h1 : middles(+1, -2, s * T + 2)) {
            if (h1 + h2 <= 0) continue;
            plan.lines.h1 = h1;
            plan.lines.h2 = h2;
            const sequential_oc a = sequential_oc_of(plan, aql), l = sequential_oc_of(plan, ltpd);
            if (a.Pa >= at_least && l.Pa <= beta) best = std::min(best, a.ASN);
        }
    }
    return best;
}

}  // namespace

// The design against every plan of the same slope, for a lot of 30 and for
// a process, truncated at 12 and 15 items.
TEST(SequentialDesign, LeastAsnAgainstEveryPlanOfTheSlope) {
    const sequential_points points{typed("0.05"), typed("0.1"), typed("0.4"), typed("0.2")};
    struct row {
        item_law aql, ltpd;
        std::int64_t T;
    };
    for (const row& r :
         {row{{false, 30, 2, 0}, {false, 30, 12, 0}, 12}, row{{true, 0, 0, 0.05L}, {true, 0, 0, 0.4L}, 15}}) {
        const sequential_design found = design_sequential(points, r.T, 1, r.aql, r.ltpd, typed("0.9"), typed("0.2"));
        ASSERT_TRUE(found.found) << r.T;
        sequential_plan plan = plan_of(points, r.T, 1);
        plan.walds = false;
        const double want = least_asn_of_every_plan(plan, r.aql, r.ltpd, 0.9, 0.2);
        EXPECT_NEAR(found.at_aql.ASN, want, 1e-12) << r.T;
        EXPECT_GE(found.at_aql.Pa, 0.9);
        EXPECT_LE(found.at_ltpd.Pa, 0.2);
    }
}

// design --sequential for the handbook's points: a plan that meets both
// points (Wald's lines give 0.978 at the AQL, more than asked) with fewer
// items at the AQL than Wald's 30.2; the options that do not go with it.
TEST(SequentialDesign, TheCommandForTheHandbooksPoints) {
    const auto run = tamrel::testing::run_plan_tool(
        {"design", "--sequential", "--model", "process", "--aql", "0.01", "--ltpd", "0.10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Wald's lines: h1 = 0.939, h2 = 1.205, s = 0.03975\nplan: h1 = "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(": meets alpha = 0.05000\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": meets beta = 0.10000\n"), std::string::npos) << run.out;
    const std::size_t at = run.out.find("\nASN = ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stod(run.out.substr(at + 7)), 30.2);
    // Three items cannot tell 1 % from 10 % with these risks: no plan, status 1.
    const auto none = tamrel::testing::run_plan_tool(
        {"design", "--sequential", "--model", "process", "--aql", "0.01", "--ltpd", "0.10", "--truncate", "3"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.substr(0, none.err.find(" (")),
              "tamrel-plan: no plan of slope s truncated at 3 meets both points");
    struct row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const row rows[] = {
        {{"design", "--sequential", "--double", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1"},
         "--double: does not apply with --sequential"},
        {{"design", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--truncate", "50"},
         "--truncate: has no effect without --sequential"},
        {{"design", "--sequential", "--lot", "500", "--aql", "0.01", "--ltpd", "0.1", "--average", "0.02"},
         "--average: does not apply with --sequential"},
    };
    for (const row& r : rows) {
        const auto refused = tamrel::testing::run_plan_tool(r.arguments);
        EXPECT_EQ(refused.status, 2) << r.message;
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tamrel-plan: " + r.message);
    }
}

// curve --curtail: the last column. By hand at D = 0, where every item is
// conforming: semi-curtailed inspection never stops early (125 items); fully
// curtailed the single plan accepts once 125 - 3 = 122 items are conforming,
// and the double plan 66/1/3, 66/3 once its first sample's count plus the
// items left in it cannot pass 1 (after 65 items).
TEST(CurtailedInspection, CurveColumnAtAPerfectLot) {
    const auto semi = tamrel::testing::run_plan_tool(
        {"curve", "--lot", "2000", "--sample", "125", "--accept", "3", "--curtail", "semi", "--points", "2"});
    EXPECT_EQ(semi.out.substr(0, semi.out.find('\n', semi.out.find('\n') + 1)),
              "p D Pa AOQ ATI ASN(semi)\n0.00000 0 1.00000 0.00000 125.00 125.00");
    const auto full = tamrel::testing::run_plan_tool(
        {"curve", "--lot", "2000", "--sample", "125", "--accept", "3", "--curtail", "full", "--points", "2"});
    EXPECT_EQ(full.out.substr(0, full.out.find('\n', full.out.find('\n') + 1)),
              "p D Pa AOQ ATI ASN(full)\n0.00000 0 1.00000 0.00000 125.00 122.00");
    const auto stages =
        tamrel::testing::run_plan_tool({"curve", "--plan", "2000,66/1/3,66/3", "--curtail", "full", "--points", "2"});
    EXPECT_EQ(stages.out.substr(0, stages.out.find('\n', stages.out.find('\n') + 1)),
              "p D Pa ASN AOQ ATI ASN(full)\n0.00000 0 1.00000 66.00 0.00000 66.00 65.00");
    const auto refused = tamrel::testing::run_plan_tool(
        {"curve", "--lot", "2000", "--sample", "125", "--accept", "3", "--curtail", "semi", "--approx"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tamrel-plan: --curtail: does not apply with --approx");
}
