// The process (binomial) and defects (Poisson) models: their designs against
// an exhaustive search, their quality levels and AOQL against R (qbeta,
// qgamma and optimize, which share no code with Tamrel), and tamrel-plan's
// reports and usage errors under --model.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"
#include "models/multiple_plan.h"
#include "models/rate_plans.h"
#include "models/unit_lot.h"
#include "support/exact_counts.h"
#include "support/plan_tool_run.h"
#include "support/run_program.h"

namespace tamrel {
namespace {

using testing::run_plan_tool;

probability_level typed(const char* text) { return *decimal_level(text); }

// The plan of least n, then least c, over every n up to 400 and every c,
// each decision exact: Pa(AQL) >= 1 - alpha and Pa(LTPD) <= beta.
std::optional<sampling_plan> exhaustive_design(quality_model model, const char* aql, const char* ltpd,
                                               const probability_level& at_least, const probability_level& beta) {
    const exact_rate p1 = rate_of(typed(aql)), p2 = rate_of(typed(ltpd));
    for (std::int32_t n = 1; n <= 400; ++n) {
        // Pa rises with c: past the first c that fails the LTPD, every c does.
        for (std::int32_t c = 0; model == quality_model::defects || c < n; ++c) {
            const rate_plan plan{model, 0, n, c};
            if (above(compare_rate_accept(plan, p2, rate_tails(plan, p2.value), beta))) break;
            if (meets_at_least(compare_rate_accept(plan, p1, rate_tails(plan, p1.value), at_least))) {
                return sampling_plan{0, n, c};
            }
        }
    }
    return std::nullopt;
}

TEST(RatePlans, DesignsAgainstAnExhaustiveSearch) {
    struct row {
        const char *aql, *ltpd, *alpha, *beta;
    };
    const row rows[] = {
        {"0.05", "0.2", "0.05", "0.1"}, {"0.02", "0.1", "0.05", "0.1"}, {"0.1", "0.3", "0.1", "0.05"},
        {"0.03", "0.08", "0.05", "0.1"}, {"0.01", "0.06", "0.01", "0.01"}, {"0.5", "1.5", "0.05", "0.1"},
    };
    for (const quality_model model : {quality_model::process, quality_model::defects}) {
        for (const row& r : rows) {
            if (model == quality_model::process && std::string(r.ltpd) == "1.5") continue;
            const probability_level at_least = complement_level(typed(r.alpha)), beta = typed(r.beta);
            const auto want = exhaustive_design(model, r.aql, r.ltpd, at_least, beta);
            ASSERT_TRUE(want) << r.aql << " " << r.ltpd;
            const design_law law = rate_law(model, 0, rate_of(typed(r.aql)), rate_of(typed(r.ltpd)));
            const plan_design got = design_two_point(law, at_least, beta);
            ASSERT_EQ(got.outcome, design_outcome::found);
            EXPECT_EQ(got.plan.n, want->n) << r.aql << " " << r.ltpd << " model " << static_cast<int>(model);
            EXPECT_EQ(got.plan.c, want->c) << r.aql << " " << r.ltpd << " model " << static_cast<int>(model);
        }
    }
}

// The lot's model of nonconformities against enumeration: every placement of
// M nonconformities on N units (N^M of them, equally likely), the sample the
// first n units; the share with at most c in the sample, exactly.
TEST(UnitLot, EveryPlacementOfNonconformitiesInSmallLots) {
    for (const auto& [N, n] : {std::pair{5, 2}, {6, 1}, {4, 3}, {7, 3}}) {
        for (int M = 0; M <= 6; ++M) {
            long placements = 1;
            for (int i = 0; i < M; ++i) placements *= N;
            std::vector<long> in_sample(static_cast<std::size_t>(M) + 1, 0);
            for (long code = 0; code < placements; ++code) {
                int count = 0;
                for (long rest = code, i = 0; i < M; ++i, rest /= N) count += rest % N < n ? 1 : 0;
                ++in_sample[static_cast<std::size_t>(count)];
            }
            long accepted = 0;
            for (int c = 0; c <= M; ++c) {
                accepted += in_sample[static_cast<std::size_t>(c)];
                const mpq_class want(accepted, placements);
                const tail_pair got = unit_lot_tails({N, n, c}, M);
                EXPECT_LE(abs(mpq_class(got.accept) - want), mpq_class(got.accept_error)) << N << " " << n << " " << M << " " << c;
                EXPECT_EQ(compare_unit_lot_accept({N, n, c}, M, got, fraction_level(accepted, placements)).outcome, order::equal);
            }
        }
    }
}

// The levels and the AOQL over every M, each decision exact.
TEST(UnitLot, LevelsAndAoqlAgainstEveryCount) {
    for (const auto& [N, n, c] : {std::tuple{50, 10, 1}, {200, 30, 2}, {20, 5, 0}, {2000, 125, 3}}) {
        const unit_lot_plan plan{N, n, c};
        const probability_level level = fraction_level(1, 10);
        std::int32_t last = 0, best = 1;
        for (std::int32_t M = 1; M <= 4000; ++M) {
            if (meets_at_least(compare_unit_lot_accept(plan, M, unit_lot_tails(plan, M), level))) last = M;
            if (above(compare_binomial_weighted(M, M, unit_lot_tails(plan, M), best, best, unit_lot_tails(plan, best), c,
                                                rate_of(fraction_level(n, N))))) {
                best = M;
            }
        }
        EXPECT_EQ(largest_M_with_pa_at_least(plan, level).M, last) << N << " " << n << " " << c;
        EXPECT_EQ(unit_lot_aoql_of(plan).M, best) << N << " " << n << " " << c;
    }
    // An exact tie of the AOQ: n / N = 1 / 16 and c = 0 give 16 (15/16)^16 =
    // 15 (15/16)^15, so M = 15 and 16 share the largest AOQ; the first is
    // the AOQL's.
    EXPECT_EQ(unit_lot_aoql_of({2000, 125, 0}).M, 15);
    EXPECT_TRUE(unit_lot_aoql_of({2000, 125, 0}).how.settled);
}

// Designs for small lots of units against every n and c, decided exactly.
TEST(UnitLot, DesignsAgainstEveryPlan) {
    const probability_level at_least = fraction_level(95, 100), beta = fraction_level(10, 100);
    for (const auto& [N, M1, M2] : {std::tuple{100, 2, 15}, {300, 3, 20}, {60, 1, 12}, {500, 40, 120}}) {
        std::optional<sampling_plan> want;
        for (std::int32_t n = 1; n <= N - 1 && !want; ++n) {
            for (std::int32_t c = 0; !want; ++c) {
                const unit_lot_plan plan{N, n, c};
                if (above(compare_unit_lot_accept(plan, M2, unit_lot_tails(plan, M2), beta))) break;
                if (meets_at_least(compare_unit_lot_accept(plan, M1, unit_lot_tails(plan, M1), at_least))) want = {N, n, c};
            }
        }
        const plan_design got = design_two_point(unit_lot_law(N, M1, M2), at_least, beta);
        ASSERT_EQ(got.outcome == design_outcome::found, want.has_value()) << N << " " << M1 << " " << M2;
        if (!want) continue;
        EXPECT_EQ(got.plan.n, want->n) << N << " " << M1 << " " << M2;
        EXPECT_EQ(got.plan.c, want->c) << N << " " << M1 << " " << M2;
    }
}

// n = 125, c = 3, from R: the levels as qbeta(1 - level, 4, 122) and
// qgamma(1 - level, 4) / 125; the AOQL by optimize at a tolerance of 1e-15.
TEST(RatePlans, QualityLevelsAndAoqlAgainstR) {
    struct row {
        quality_model model;
        double p95, p50, p10, aoql_at, aoql;
    };
    const row rows[] = {
        {quality_model::process, 0.0110029044763360, 0.0292976514972199, 0.0526631897308761, 0.0234332520966410,
         0.0155432574863006},
        {quality_model::defects, 0.0109305471739986, 0.0293764859908072, 0.0534462645460469, 0.0235614892912842,
         0.0155390475044012},
    };
    for (const row& r : rows) {
        const rate_plan plan{r.model, 0, 125, 3};
        EXPECT_NEAR(rate_with_pa_at_least(plan, 0.95) / r.p95, 1, 1e-13);
        EXPECT_NEAR(rate_with_pa_at_least(plan, 0.5) / r.p50, 1, 1e-13);
        EXPECT_NEAR(rate_with_pa_at_least(plan, 0.1) / r.p10, 1, 1e-13);
        const rate_aoql limit = rate_aoql_of(plan);
        // The peak is flat: its place is known to about the square root of
        // R's tolerance, its height to the full precision.
        EXPECT_NEAR(limit.rate / r.aoql_at, 1, 1e-7);
        EXPECT_NEAR(limit.AOQ / r.aoql, 1, 1e-14);
        // With a lot of 2,000 the AOQ is (N - n) / N of it.
        const rate_aoql in_lot = rate_aoql_of({r.model, 2000, 125, 3});
        EXPECT_NEAR(in_lot.AOQ / (r.aoql * 1875 / 2000), 1, 1e-14);
    }
}

// The same plan under the three models, as the README shows it: the lot of
// 2,000 (hypergeometric), the process (binomial) and 1 nonconformity per
// hundred units (Poisson); Pa at the AQL from R: phyper(3, 20, 1980, 125) =
// 0.96775, pbinom(3, 125, 0.01) = 0.96255, ppois(3, 1.25) = 0.96173.
TEST(RateCommands, OnePlanUnderEachModel) {
    const auto lot = run_plan_tool({"assess", "--lot", "2000", "--sample", "125", "--accept", "3", "--aql", "0.01"});
    EXPECT_EQ(lot.out.substr(0, lot.out.find('\n', lot.out.find('\n') + 1)),
              "plan: N = 2000, n = 125, c = 3\n"
              "producer's point: AQL p = 0.01000 (D = 20), Pa = 0.96775, producer's risk = 0.03225: meets alpha = 0.05000");
    const auto process = run_plan_tool({"assess", "--model", "process", "--sample", "125", "--accept", "3", "--aql", "0.01",
                                        "--ltpd", "0.05"});
    EXPECT_EQ(process.status, 0);
    EXPECT_EQ(process.out,
              "model: lots from a process (binomial)\n"
              "plan: n = 125, c = 3\n"
              "producer's point: AQL p = 0.01000, Pa = 0.96255, producer's risk = 0.03745: meets alpha = 0.05000\n"
              "consumer's point: LTPD p = 0.05000, Pa = 0.12378, consumer's risk = 0.12378: does not meet beta = 0.10000\n"
              "p95 = 0.01100\n"
              "p50 = 0.02930\n"
              "p10 = 0.05266\n"
              "AOQL = 0.01554 at p = 0.02343\n"
              "ASN = 125\n");
    const auto defects = run_plan_tool({"assess", "--model", "defects", "--sample", "125", "--accept", "3", "--aql", "1%"});
    EXPECT_EQ(defects.out,
              "model: nonconformities per unit (Poisson)\n"
              "plan: n = 125, c = 3\n"
              "producer's point: AQL u = 0.01000 per unit, Pa = 0.96173, producer's risk = 0.03827: meets alpha = 0.05000\n"
              "u95 = 0.01093 per unit\n"
              "u50 = 0.02938 per unit\n"
              "u10 = 0.05345 per unit\n"
              "AOQL = 0.01554 per unit at u = 0.02356 per unit\n"
              "ASN = 125\n");
    // A lot of a process: the AOQ of lots of 2,000 (R: 0.0155433 · 1875 /
    // 2000), and the inspection of rejected lots.
    const auto in_lot = run_plan_tool({"assess", "--model", "process", "--lot", "2000", "--sample", "125", "--accept", "3"});
    EXPECT_NE(in_lot.out.find("\nAOQL = 0.01457 at p = 0.02343\nATI = 756.31 at the AOQL (Pa = 0.66330)\n"), std::string::npos)
        << in_lot.out;
}

// The lot of 2,000 units with M = 20 and 100 nonconformities: R's
// pbinom(3, 20, 125 / 2000) = 0.96698, pbinom(3, 100, 125 / 2000) = 0.12214;
// by brute force over M, u95 at M = 22, the AOQL at M = 46 (0.01458).
TEST(RateCommands, NonconformitiesInALotOfUnits) {
    const auto run = run_plan_tool({"assess", "--model", "defects", "--lot", "2000", "--sample", "125", "--accept", "3",
                                    "--aql", "1%", "--ltpd", "5%"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "model: nonconformities in a lot of units (binomial M, n/N)\n"
              "plan: N = 2000, n = 125, c = 3\n"
              "producer's point: AQL u = 0.01000 per unit (M = 20), Pa = 0.96698 (Poisson: 0.96173), producer's risk = "
              "0.03302: meets alpha = 0.05000\n"
              "consumer's point: LTPD u = 0.05000 per unit (M = 100), Pa = 0.12214 (Poisson: 0.13025), consumer's risk = "
              "0.12214: does not meet beta = 0.10000\n"
              "u95 = 0.01100 per unit (M = 22)\n"
              "u50 = 0.02900 per unit (M = 58)\n"
              "u10 = 0.05250 per unit (M = 105)\n"
              "AOQL = 0.01458 per unit at u = 0.02300 per unit (M = 46)\n"
              "ATI = 732.11 at the AOQL (Pa = 0.67621)\n"
              "ASN = 125\n");
    // 0.65 per hundred of 500 units is 3.25: taken as M = 3, half up.
    const auto remark = run_plan_tool({"assess", "--model", "defects", "--lot", "500", "--sample", "50", "--accept", "1",
                                       "--aql", "0.65%"});
    EXPECT_NE(remark.out.find("\nAQL 0.65% of 500 units is 3.25 nonconformities: taken as M = 3, u = 0.00600 per unit\n"),
              std::string::npos)
        << remark.out;
    // R: the least n, then c, with pbinom(c, 100, n / 2000) <= 0.1 and
    // pbinom(c, 20, n / 2000) >= 0.95 is n = 132, c = 3.
    const auto design = run_plan_tool({"design", "--model", "defects", "--lot", "2000", "--aql", "1%", "--ltpd", "5%"});
    EXPECT_NE(design.out.find("\n3 132 0.96077 0.09731 meets both\nplan: n = 132, c = 3\n"), std::string::npos) << design.out;
}

// From R: the least n, then c, with pbinom(c, n, 0.05) <= 0.1 and
// pbinom(c, n, 0.01) >= 0.95 is n = 132, c = 3; with ppois, n = 134, c = 3.
TEST(RateCommands, DesignsUnderEachModel) {
    const auto process = run_plan_tool({"design", "--model", "process", "--aql", "0.01", "--ltpd", "0.05"});
    EXPECT_EQ(process.status, 0);
    EXPECT_EQ(process.out,
              "model: lots from a process (binomial)\n"
              "producer's point: AQL p = 0.01000, Pa at least 0.95000\n"
              "consumer's point: LTPD p = 0.05000, Pa at most 0.10000\n"
              "c n Pa(AQL) Pa(LTPD)\n"
              "0 45 0.63619 0.09944\n"
              "1 77 0.81995 0.09733\n"
              "2 105 0.91120 0.09919\n"
              "3 132 0.95575 0.09923 meets both\n"
              "plan: n = 132, c = 3\n");
    const auto defects = run_plan_tool({"design", "--model", "defects", "--aql", "1%", "--ltpd", "5%"});
    EXPECT_NE(defects.out.find("\nplan: n = 134, c = 3\n"), std::string::npos) << defects.out;
    // Many nonconformities per unit: acceptance numbers above the sample (R:
    // ppois(10, 4 * 1.5) = 0.95738, ppois(10, 16) = 0.07740).
    const auto many = run_plan_tool({"design", "--model", "defects", "--aql", "1.5", "--ltpd", "4"});
    EXPECT_NE(many.out.find("\n10 4 0.95738 0.07740 meets both\nplan: n = 4, c = 10\n"), std::string::npos) << many.out;
}

TEST(RateCommands, CurveOfAProcess) {
    const auto run = run_plan_tool({"curve", "--model", "process", "--sample", "125", "--accept", "3", "--to", "0.04",
                                    "--points", "3"});
    // R: pbinom(3, 125, 0.02) = 0.7586698, pbinom(3, 125, 0.04) = 0.2593037.
    EXPECT_EQ(run.out,
              "model: lots from a process (binomial)\n"
              "p Pa AOQ\n"
              "0.00000 1.00000 0.00000\n"
              "0.02000 0.75867 0.01517\n"
              "0.04000 0.25930 0.01037\n");
    // Beside it the Poisson law at the same mean: R's ppois(3, 2.5) =
    // 0.7575761, ppois(3, 5) = 0.2650259.
    const auto approx = run_plan_tool({"curve", "--model", "process", "--sample", "125", "--accept", "3", "--to", "0.04",
                                       "--points", "3", "--approx"});
    EXPECT_EQ(approx.out,
              "model: lots from a process (binomial)\n"
              "p Pa Pa(Poisson) AOQ\n"
              "0.00000 1.00000 1.00000 0.00000\n"
              "0.02000 0.75867 0.75758 0.01517\n"
              "0.04000 0.25930 0.26503 0.01037\n");
}

TEST(RateCommands, UsageErrors) {
    struct usage_case {
        std::vector<std::string> arguments;
        std::string first_line;
    } const cases[] = {
        {{"design", "--model", "batch", "--aql", "0.01", "--ltpd", "0.05"}, "tamrel-plan: --model batch: one of lot, process, defects"},
        {{"design", "--model", "process", "--aql", "1.5", "--ltpd", "3"},
         "tamrel-plan: --aql 1.5: must lie between 0 and 1 (both excluded)"},
        {{"design", "--lot", "2000", "--aql", "0.01", "--ltpd", "2"},
         "tamrel-plan: --ltpd 2: must lie between 0 and 1 (both excluded)"},
        {{"design", "--model", "defects", "--aql", "1", "--ltpd", "1001"},
         "tamrel-plan: --ltpd 1001: must lie between 0 and 1 (both excluded)"},
        {{"assess", "--model", "process", "--sample", "20"}, "tamrel-plan: --accept: required"},
        {{"assess", "--model", "process", "--sample", "20", "--accept", "20"},
         "tamrel-plan: --accept 20: must be from 0 to n - 1 = 19"},
        {{"curve", "--model", "defects", "--sample", "20", "--accept", "3", "--approx"},
         "tamrel-plan: --approx: the Poisson model is itself the approximation (--model defects)"},
        {{"curve", "--model", "process", "--plan", "1000,20/1/3,20/4", "--approx"},
         "tamrel-plan: --approx: the Poisson column is for single plans (--model process)"},
        // More nonconformities than one lot may hold were cut to that many
        // (u = 1.07374 shown for 10 per unit).
        {{"assess", "--model", "defects", "--lot", "2000000000", "--sample", "100", "--accept", "3", "--aql", "10"},
         "tamrel-plan: --aql 10: in 2,000,000,000 units that is 20,000,000,000 nonconformities, more than one lot may "
         "hold (2,147,483,647)"},
        {{"standard", "--lot", "2000000000", "--aql", "1000"},
         "tamrel-plan: --aql 1000: in 2,000,000,000 units that is 20,000,000,000 nonconformities, more than one lot may "
         "hold (2,147,483,647)"},
    };
    for (const usage_case& c : cases) {
        const auto run = run_plan_tool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
        EXPECT_EQ(run.out, "");
    }
}

// Through the real program: the worked example's figures and status.
TEST(RateProgram, AProcessAssessedByTheProgram) {
    testing::scratch_directory dir;
    testing::program_options options;
    options.arguments = {"design", "--model", "process", "--aql", "0.01", "--ltpd", "0.05"};
    const auto run = testing::run_program(TAMREL_PLAN_BINARY, dir.path, testing::program_input{""}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("plan: n = 132, c = 3\n"), std::string::npos) << run.output;
}

// The standard at AQL 40 (nonconformities per hundred units) for a lot of
// 2,000: letter K, an arrow up to G, n = 32, Ac = 21. By hand: M = 40 · 2000 /
// 100 = 800 nonconformities, each in the sample with chance 32 / 2000 = 2 /
// 125, so Pa = sum over k <= 21 of C(800, k) (2/125)^k (123/125)^(800 - k),
// summed below in exact fractions; the Poisson value at the mean 12.8 is R's
// ppois(21, 12.8) = 0.9879739; the levels and the AOQL by brute force over M
// in R (pbinom(21, M, 0.016)): u95 at M = 933, the AOQL at M = 1046.
TEST(RateStandard, AnAqlAboveTenInNonconformitiesPerHundredUnits) {
    mpq_class Pa = 0;
    for (long k = 0; k <= 21; ++k) {
        mpz_class up, down;
        mpz_ui_pow_ui(up.get_mpz_t(), 2, static_cast<unsigned long>(k));
        mpz_ui_pow_ui(down.get_mpz_t(), 123, static_cast<unsigned long>(800 - k));
        Pa += mpq_class(tamrel::testing::choose(800, k) * up * down, 1);
    }
    mpz_class all;
    mpz_ui_pow_ui(all.get_mpz_t(), 125, 800);
    Pa /= all;
    EXPECT_NEAR(Pa.get_d(), 0.98860, 5e-6);
    const auto run = testing::run_plan_tool({"standard", "--lot", "2000", "--aql", "40", "--inspection", "normal"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "model: nonconformities in a lot of units (binomial M, n/N)\n"
              "AQL 40 per 100 units (the table's column)\n"
              "code letter: K (lot 1201 to 3200, level II)\n"
              "normal: n = 32, Ac = 21, Re = 22\n"
              "  AQL 40 at K is an arrow up: use G, n = 32, Ac = 21, Re = 22\n"
              "  Pa at the AQL (M = 800) = 0.98860 (Poisson at 40 per 100 units: 0.98797)\n"
              "  u95 = 46.65 per 100 units, u50 = 67.65 per 100 units, u10 = 87.85 per 100 units, AOQL = 45.164 per 100 "
              "units at 52.3 per 100 units\n"
              "plan: n = 32, c = 21\n");
    // An AQL of items under the process model: R's pbinom(3, 125, 0.01).
    const auto process = testing::run_plan_tool({"standard", "--lot", "2000", "--aql", "1.0", "--model", "process",
                                                 "--inspection", "normal"});
    EXPECT_NE(process.out.find("\n  Pa at the AQL (p = 0.01000) = 0.96255\n"), std::string::npos) << process.out;
    const auto refused = testing::run_plan_tool({"scheme", "--lot", "2000", "--aql", "40", "--model", "lot"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
              "tamrel-plan: --aql 40: an AQL above 10 is in nonconformities per hundred units, which only --model "
              "defects evaluates");
}

// The scheme at AQL 40 runs on nonconformities: each plan's Pa at M = 714
// is R's pbinom(c, 714, n / 2000): 0.99677 (normal, c = 21), 0.97627
// (tightened, c = 18), 0.99899 (reduced, n = 13, accepted below Re = 13).
// No nonconformity keeps the scheme on reduced for ever.
TEST(RateStandard, TheSchemeOnNonconformities) {
    const auto run = testing::run_plan_tool({"scheme", "--lot", "2000", "--aql", "40", "--points", "3", "--to", "0.357"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "model: nonconformities in a lot of units (binomial M, n/N)");
    EXPECT_NE(run.out.find("\nu% M Pa(normal) "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n0 0 1.00000 1.00000 1.00000 1.00000 13.00 0.0 0.0 100.0 never\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n35.7 714 0.99677 0.97627 0.99899 "), std::string::npos) << run.out;
    const auto simulated = testing::run_plan_tool({"scheme", "--lot", "2000", "--aql", "40", "--simulate", "5", "--p", "0.4"});
    EXPECT_NE(simulated.out.find("; the chain's Pa(scheme) = 0.99587 at u = 40 per 100 units (M = 800)\n"), std::string::npos)
        << simulated.out;
}

// Plans of several stages under the models. By hand in R, for n1 = n2 = 66,
// a1 = 1, r1 = 3, a2 = 3: Pa = pbinom(1, 66, p) + dbinom(2, 66, p) pbinom(1,
// 66, p) = 0.95536 at p = 0.01 and 0.10073 at 0.06, ASN = 66 + 66 dbinom(2,
// 66, 0.01) = 73.44; in a lot of 2,000 units with M = 20 nonconformities,
// pbinom(1, 20, 66/2000) + dbinom(2, 20, 66/2000) pbinom(1, 18, 66/1934) =
// 0.95902. An exhaustive search in R over the family (n2 = n1, a2 up to 8)
// gives the double plan of least ASN at the AQL for 1 % / 6 %: n1 = 67,
// a1 = 1, r1 = 3, a2 = 3, ASN 74.71.
TEST(RateStages, DoublePlansUnderEachModel) {
    const auto process = testing::run_plan_tool({"assess", "--model", "process", "--plan", "2000,66/1/3,66/3", "--aql",
                                                 "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(process.status, 0);
    EXPECT_NE(process.out.find("producer's point: AQL p = 0.01000, Pa = 0.95536, producer's risk = 0.04464: meets alpha"),
              std::string::npos)
        << process.out;
    EXPECT_NE(process.out.find("consumer's point: LTPD p = 0.06000, Pa = 0.10073, "), std::string::npos);
    EXPECT_NE(process.out.find("\nASN = 73.44 at the AQL, "), std::string::npos);
    const auto units = testing::run_plan_tool({"assess", "--model", "defects", "--plan", "2000,66/1/3,66/3", "--aql", "1%"});
    EXPECT_NE(units.out.find("producer's point: AQL u = 0.01000 per unit (M = 20), Pa = 0.95902, "), std::string::npos)
        << units.out;
    const auto design = testing::run_plan_tool({"design", "--model", "process", "--double", "--aql", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(design.status, 0);
    EXPECT_NE(design.out.find("\n67 1 3 67 3 74.71 0.95351 0.09546 best\n"), std::string::npos) << design.out;
    EXPECT_TRUE(design.out.ends_with("plan: n1 = 67, a1 = 1, r1 = 3, n2 = 67, a2 = 3\n")) << design.out;
    // A plan of one stage written as two gives the single plan's Pa.
    const multiple_plan two{2000, {{125, 3, 4}, {1, 3, 4}}};
    EXPECT_EQ(multiple_oc_under(two, process_stage_law(0.01L)).Pa, binomial_tails(125, 0.01L, 3).accept);
}

// Least inspection at the process average for lots of 2,000 from a process,
// by R: for each c the least n with pbinom(c, n, 0.05) <= 0.1 and its ATI
// n + (1 - pbinom(c, n, 0.01)) (2000 - n): c = 4, n = 158, ATI 198.43 the
// least; by the AOQL (the largest over p of p pbinom(c, n, p) (2000 - n) /
// 2000 by optimize, at most 0.02): c = 3, n = 93, ATI 120.55.
TEST(RateInspection, LeastInspectionAtTheProcessAverage) {
    const auto ltpd = testing::run_plan_tool({"design", "--min-ati", "--model", "process", "--lot", "2000", "--average",
                                              "0.01", "--ltpd", "0.05"});
    EXPECT_EQ(ltpd.status, 0);
    EXPECT_NE(ltpd.out.find("\n3 132 214.66 0.95575 "), std::string::npos) << ltpd.out;
    EXPECT_NE(ltpd.out.find("\n4 158 198.43 0.97805 0.01484 0.04995 best\n"), std::string::npos) << ltpd.out;
    EXPECT_TRUE(ltpd.out.ends_with("plan: n = 158, c = 4\n"));
    const auto aoql = testing::run_plan_tool({"design", "--min-ati", "--model", "process", "--lot", "2000", "--average",
                                              "0.01", "--aoql", "0.02"});
    EXPECT_NE(aoql.out.find("\n3 93 120.55 0.98555 0.01992 0.07042 best\n"), std::string::npos) << aoql.out;
    const auto units = testing::run_plan_tool({"design", "--min-ati", "--model", "defects", "--lot", "2000", "--average",
                                               "1%", "--ltpd", "5%"});
    EXPECT_TRUE(units.out.ends_with("plan: n = 157, c = 4\n")) << units.out;
    const auto refused = testing::run_plan_tool({"design", "--min-ati", "--model", "process", "--average", "0.01", "--ltpd", "0.05"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "tamrel-plan: --lot: required");
    // The double plan of the family of least ATI at p = 0.01 that meets the
    // LTPD 0.06, by an R search over every (a1, r1, a2) with a2 up to 9 at its
    // least n1: n1 = 80, a1 = 1, r1 = 6, a2 = 5, ATI 104.84.
    const auto twice = testing::run_plan_tool({"design", "--min-ati", "--double", "--model", "process", "--lot", "2000",
                                               "--average", "0.01", "--ltpd", "0.06"});
    EXPECT_EQ(twice.status, 0);
    EXPECT_NE(twice.out.find("\n80 1 6 80 5 104.84 0.99480 95.25 best\n"), std::string::npos) << twice.out;
    EXPECT_TRUE(twice.out.ends_with("plan: n1 = 80, a1 = 1, r1 = 6, n2 = 80, a2 = 5\n"));
}

// --explain under the models: a sentence under each figure, in the model's
// words (units and nonconformities for the defects model).
TEST(RateCommands, AssessExplainsEachFigureInTheModelsWords) {
    const auto process = testing::run_plan_tool({"assess", "--model", "process", "--sample", "125", "--accept", "3",
                                                 "--ltpd", "0.05", "--explain"});
    EXPECT_EQ(process.status, 0);
    EXPECT_NE(process.out.find("plan: n = 125, c = 3\n  A sample of 125 items is taken from each lot of the process; the "
                               "lot is accepted if the sample holds at most 3 nonconforming items, else rejected.\n"),
              std::string::npos)
        << process.out;
    EXPECT_NE(process.out.find("the LTPD (p = 0.05000) is accepted all the same; the plan lets it exceed beta.\n"),
              std::string::npos);
    const auto units = testing::run_plan_tool({"assess", "--model", "defects", "--lot", "2000", "--sample", "125",
                                               "--accept", "0", "--aql", "1%", "--explain"});
    EXPECT_NE(units.out.find("the sample holds no nonconformity, else rejected.\n"), std::string::npos) << units.out;
    EXPECT_NE(units.out.find("u95 = none\n  Not even a lot with a single nonconformity is accepted 95 times in 100.\n"),
              std::string::npos);
    EXPECT_NE(units.out.find("and its nonconformities removed, the outgoing quality"), std::string::npos);
    const auto stages = testing::run_plan_tool({"assess", "--model", "process", "--plan", "2000,66/1/3,66/3", "--explain"});
    EXPECT_NE(stages.out.find("\n  Samples are taken one after another, up to 2, from each lot of 2000; "), std::string::npos)
        << stages.out;
}

}  // namespace
}  // namespace tamrel
