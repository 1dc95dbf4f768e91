// The measures of a plan against exhaustive searches: every D for the AOQL and
// the protected quality levels, every n for the smallest sample, every c and n
// for a design. The searches in math/ rest on monotone facts about Pa; these
// tests look at every candidate instead, on all small lots and on a sample of
// larger ones.
#include <gtest/gtest.h>

#include <random>

#include "math/oc_math.h"
#include "math/plan_measures.h"

namespace tamrel {
namespace {

std::string described(const sampling_plan& p) {
    return "(N, n, c) = (" + std::to_string(p.N) + ", " + std::to_string(p.n) + ", " + std::to_string(p.c) + ")";
}

// The largest AOQ over every D, at the smallest D that gives it.
std::pair<std::int32_t, double> brute_aoql(const sampling_plan& plan) {
    std::int32_t best_D = 1;
    double best = -1;
    for (std::int32_t D = 1; D <= plan.N - 1; ++D) {
        const double aoq = average_outgoing_quality(plan, D, plan_pa(plan, D));
        if (aoq > best) {
            best = aoq;
            best_D = D;
        }
    }
    return {best_D, best};
}

std::optional<std::int32_t> brute_largest_D(const sampling_plan& plan, double level) {
    std::optional<std::int32_t> found;
    for (std::int32_t D = 1; D <= plan.N - 1 && plan_pa(plan, D) >= level; ++D) found = D;
    return found;
}

void expect_measures_match(const sampling_plan& plan) {
    const auto [D, aoq] = brute_aoql(plan);
    const aoql_point limit = average_outgoing_quality_limit(plan);
    EXPECT_EQ(limit.D, D) << described(plan);
    EXPECT_EQ(limit.AOQ, aoq) << described(plan);
    for (const double level : {0.95, 0.5, 0.1}) {
        EXPECT_EQ(largest_D_with_pa_at_least(plan, level), brute_largest_D(plan, level)) << described(plan) << " at " << level;
    }
}

std::vector<sampling_plan> random_plans(std::uint64_t seed, int count, std::int32_t smallest_N, std::int32_t largest_N) {
    std::mt19937_64 random(seed);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    };
    std::vector<sampling_plan> plans;
    for (int i = 0; i < count; ++i) {
        const std::int32_t N = uniform(smallest_N, largest_N);
        const std::int32_t n = uniform(1, std::min(N - 1, uniform(1, 400)));
        const std::int32_t c = uniform(0, std::min(n - 1, uniform(0, 12)));
        plans.push_back({N, n, c});
    }
    return plans;
}

TEST(PlanMeasures, AoqlAndQualityLevelsOnEverySmallPlan) {
    for (std::int32_t N = 2; N <= 40; ++N) {
        for (std::int32_t n = 1; n <= N - 1; ++n) {
            for (std::int32_t c = 0; c <= n - 1; ++c) expect_measures_match({N, n, c});
        }
    }
}

TEST(PlanMeasures, AoqlAndQualityLevelsOnSampledPlans) {
    for (const sampling_plan& plan : random_plans(20261223, 400, 41, 200)) expect_measures_match(plan);
    for (const sampling_plan& plan : random_plans(7, 60, 201, 20000)) expect_measures_match(plan);
}

TEST(PlanMeasures, AoqlOfTheReadmeExample) {
    // N = 500, n = 100, c = 0: the largest of (D / 500) · Pa · 400 / 500 over
    // every D, from exact rational sums, is 0.0026135460603882 at D = 4.
    const aoql_point limit = average_outgoing_quality_limit({500, 100, 0});
    EXPECT_EQ(limit.D, 4);
    EXPECT_EQ(limit.p, 0.008);
    EXPECT_NEAR(limit.AOQ, 0.0026135460603882122, 1e-12);
    EXPECT_NEAR(limit.ATI, 100 + (1 - limit.Pa) * 400, 1e-9);
}

TEST(PlanMeasures, QualityLevelsAtTheEnds) {
    // Even D = 1 is rejected too often: nothing protects 95 %.
    EXPECT_EQ(largest_D_with_pa_at_least({500, 100, 0}, 0.95), std::nullopt);
    // c = n - 1 with n = 1: Pa(D) = 1 - D / N stays above 0.0005 up to D = N - 1,
    // and none is below it.
    EXPECT_EQ(largest_D_with_pa_at_least({1000, 1, 0}, 0.0005), 999);
    EXPECT_EQ(first_D_with_pa_below({1000, 1, 0}, 0.0005), 999);
    EXPECT_EQ(first_D_with_pa_below({500, 100, 0}, 0.5), 4);  // Pa(3) = 0.51..., Pa(4) = 0.40...
}

// The smallest n with Pa <= beta, by walking every n.
std::optional<std::int32_t> brute_smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, double beta) {
    for (std::int32_t n = c + 1; n <= N - 1; ++n) {
        if (acceptance_probability(N, D, n, c) <= beta) return n;
    }
    return std::nullopt;
}

// The two-point design by its definition, over every c and every n.
plan_design brute_design(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, double alpha, double beta) {
    if (D_aql == D_ltpd) return {design_outcome::same_items, {}, {}};
    for (std::int32_t c = 0; c <= N - 2; ++c) {
        const auto n = brute_smallest_sample(N, D_ltpd, c, beta);
        if (!n) return {c == 0 ? design_outcome::consumer_unreachable : design_outcome::both_unreachable, {}, {}};
        if (acceptance_probability(N, D_aql, *n, c) >= 1 - alpha) return {design_outcome::found, {N, *n, c}, {}};
    }
    return {design_outcome::both_unreachable, {}, {}};
}

TEST(PlanDesign, MatchesEveryCAndEveryNOnSmallLots) {
    std::mt19937_64 random(11);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    };
    const double risks[] = {0.01, 0.05, 0.1, 0.2};
    int found = 0, unreachable = 0;
    for (std::int32_t N = 2; N <= 200; ++N) {
        for (int trial = 0; trial < 6; ++trial) {
            const std::int32_t D_aql = uniform(1, std::max(1, N / 4));
            const std::int32_t D_ltpd = uniform(D_aql, N - 1);
            const double alpha = risks[uniform(0, 3)], beta = risks[uniform(0, 3)];
            const plan_design expected = brute_design(N, D_aql, D_ltpd, alpha, beta);
            const plan_design got = design_two_point(N, D_aql, D_ltpd, alpha, beta);
            ASSERT_EQ(got.outcome, expected.outcome) << N << " " << D_aql << " " << D_ltpd << " " << alpha << " " << beta;
            if (got.outcome != design_outcome::found) {
                ++unreachable;
                continue;
            }
            ++found;
            EXPECT_EQ(got.plan.n, expected.plan.n) << N << " " << D_aql << " " << D_ltpd;
            EXPECT_EQ(got.plan.c, expected.plan.c) << N << " " << D_aql << " " << D_ltpd;
            // The rows end at the plan, one per c, each the smallest sample for its c.
            ASSERT_FALSE(got.rows.empty());
            EXPECT_EQ(got.rows.back().c, got.plan.c);
            EXPECT_LE(got.rows.size(), rows_kept);
            for (const design_row& row : got.rows) {
                EXPECT_EQ(row.n, brute_smallest_sample(N, D_ltpd, row.c, beta)) << N << " c = " << row.c;
            }
        }
    }
    // Both kinds of answer were exercised.
    EXPECT_GT(found, 300);
    EXPECT_GT(unreachable, 50);
}

TEST(PlanDesign, WorkedExample) {
    // N = 2000, AQL 0.01 (D = 20), LTPD 0.06 (D = 120), alpha 0.05, beta 0.10;
    // the Pa values agree with exact rational sums to the digits shown.
    const plan_design design = design_two_point(2000, 20, 120, 0.05, 0.10);
    ASSERT_EQ(design.outcome, design_outcome::found);
    EXPECT_EQ(design.plan.n, 108);
    EXPECT_EQ(design.plan.c, 3);
    struct row {
        std::int32_t c, n;
        double Pa_aql, Pa_ltpd;
    } const rows[] = {{0, 37, 0.68711, 0.09917}, {1, 63, 0.87086, 0.09815}, {2, 86, 0.94843, 0.09940},
                      {3, 108, 0.98008, 0.09946}};
    ASSERT_EQ(design.rows.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(design.rows[i].c, rows[i].c);
        EXPECT_EQ(design.rows[i].n, rows[i].n);
        EXPECT_NEAR(design.rows[i].Pa_aql, rows[i].Pa_aql, 5e-6);
        EXPECT_NEAR(design.rows[i].Pa_ltpd, rows[i].Pa_ltpd, 5e-6);
    }
}

TEST(PlanDesign, NoPlan) {
    // Both points settle to D = 3 of 50.
    EXPECT_EQ(design_two_point(50, 3, 3, 0.05, 0.1).outcome, design_outcome::same_items);
    // One nonconforming item in 100: a sample of 99 misses it one time in 100.
    EXPECT_EQ(design_one_point(100, 1, 0, 0.001).outcome, design_outcome::consumer_unreachable);
    EXPECT_EQ(design_two_point(100, 1, 2, 0.05, 0.001).outcome, design_outcome::both_unreachable);
}

TEST(PlanDesign, LargeLotsKeepTheirInvariant) {
    // Where Pa carries rounding noise the sample still sits exactly where Pa
    // crosses beta by the tool's own values.
    struct large_case {
        std::int32_t N, D_aql, D_ltpd;
        std::int32_t n, c;  // the answer
    } const cases[] = {
        {2000000000, 20000, 40000, 1237708, 18},
        {100000000, 1000000, 1100000, 88746, 936},
    };
    for (const auto& c : cases) {
        const plan_design design = design_two_point(c.N, c.D_aql, c.D_ltpd, 0.05, 0.10);
        ASSERT_EQ(design.outcome, design_outcome::found);
        EXPECT_EQ(design.plan.n, c.n);
        EXPECT_EQ(design.plan.c, c.c);
        EXPECT_LE(acceptance_probability(c.N, c.D_ltpd, design.plan.n, design.plan.c), 0.10);
        EXPECT_GT(acceptance_probability(c.N, c.D_ltpd, design.plan.n - 1, design.plan.c), 0.10);
        EXPECT_GE(acceptance_probability(c.N, c.D_aql, design.plan.n, design.plan.c), 0.95);
        // The c before it does not meet the producer's point.
        const auto n_before = smallest_sample(c.N, c.D_ltpd, c.c - 1, 0.10);
        ASSERT_TRUE(n_before);
        EXPECT_LT(acceptance_probability(c.N, c.D_aql, *n_before, c.c - 1), 0.95);
        EXPECT_EQ(design.rows.size(), rows_kept);
    }
}

}  // namespace
}  // namespace tamrel
