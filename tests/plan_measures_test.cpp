// The measures of a plan against exhaustive searches in exact rational
// arithmetic: every D for the AOQL and the protected quality levels, every n
// for the smallest sample, every n and c for a design. The searches in math/
// rest on monotone facts about the exact Pa and decide against the accurate
// one; these tests look at every candidate with the exact fractions
// C(D, x) C(N - D, n - x) / C(N, n), summed here term by term from GMP's
// binomials, on all small lots and on a sample of larger ones.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <random>

#include "math/classic/oc_math.h"
#include "models/plan_measures.h"

namespace tamrel {
namespace {

std::string described(const sampling_plan& p) {
    return "(N, n, c) = (" + std::to_string(p.N) + ", " + std::to_string(p.n) + ", " + std::to_string(p.c) + ")";
}

mpz_class binomial(long m, long k) {
    mpz_class out;
    if (k < 0 || k > m) return 0;
    mpz_bin_uiui(out.get_mpz_t(), static_cast<unsigned long>(m), static_cast<unsigned long>(k));
    return out;
}

// P(X <= c), exactly.
mpq_class exact_pa(long N, long D, long n, long c) {
    mpz_class sum = 0;
    for (long x = 0; x <= c; ++x) sum += binomial(D, x) * binomial(N - D, n - x);
    mpq_class out(sum, binomial(N, n));
    out.canonicalize();
    return out;
}

mpq_class exact_pa(const sampling_plan& plan, long D) { return exact_pa(plan.N, D, plan.n, plan.c); }

mpq_class level(long numerator, long denominator) {
    mpq_class out(numerator, denominator);
    out.canonicalize();
    return out;
}

// The largest AOQ over every D, at the smallest D that gives it: D · Pa(D) is
// proportional to it.
std::int32_t brute_aoql_D(const sampling_plan& plan) {
    std::int32_t best_D = 1;
    mpq_class best = -1;
    for (std::int32_t D = 1; D <= plan.N - 1; ++D) {
        const mpq_class weighted = exact_pa(plan, D) * D;
        if (weighted > best) {
            best = weighted;
            best_D = D;
        }
    }
    return best_D;
}

std::optional<std::int32_t> brute_largest_D(const sampling_plan& plan, const mpq_class& at_least) {
    std::optional<std::int32_t> found;
    for (std::int32_t D = 1; D <= plan.N - 1 && exact_pa(plan, D) >= at_least; ++D) found = D;
    return found;
}

void expect_measures_match(const sampling_plan& plan) {
    const aoql_point limit = average_outgoing_quality_limit(plan);
    EXPECT_EQ(limit.D, brute_aoql_D(plan)) << described(plan);
    EXPECT_TRUE(limit.how.settled) << described(plan);
    for (const auto& [numerator, denominator] : {std::pair{95L, 100L}, {1L, 2L}, {1L, 10L}}) {
        const level_point found = largest_D_with_pa_at_least(plan, fraction_level(numerator, denominator));
        EXPECT_EQ(found.D, brute_largest_D(plan, level(numerator, denominator)))
            << described(plan) << " at " << numerator << "/" << denominator;
        EXPECT_TRUE(found.how.settled);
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
    for (std::int32_t N = 2; N <= 30; ++N) {
        for (std::int32_t n = 1; n <= N - 1; ++n) {
            for (std::int32_t c = 0; c <= n - 1; ++c) expect_measures_match({N, n, c});
        }
    }
}

TEST(PlanMeasures, AoqlAndQualityLevelsOnSampledPlans) {
    for (const sampling_plan& plan : random_plans(20261223, 400, 31, 200)) expect_measures_match(plan);
    for (const sampling_plan& plan : random_plans(7, 12, 201, 2000)) expect_measures_match(plan);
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

TEST(PlanMeasures, AoqlWhereItsPeakIsFlat) {
    // n = 2, c = 0: AOQ ∝ D (N - D)(N - D - 1), largest at D = N / 3 exactly when
    // 3 divides N (the cubic's derivative vanishes at (N - 1/2 ± ...) / 3; the
    // whole numbers next to it lose by 2 D - N + 1 > 0 terms). Neighbours differ
    // by parts in 1e19, far inside the accurate values' bounds: only the exact
    // comparison finds it.
    const aoql_point limit = average_outgoing_quality_limit({1823864244, 2, 0});
    EXPECT_EQ(limit.D, 607954748);
    EXPECT_TRUE(limit.how.settled);
    // Exhaustively near the peak, exactly.
    const sampling_plan plan{1823864244, 2, 0};
    for (std::int32_t D = 607954740; D <= 607954756; ++D) {
        if (D != 607954748) {
            EXPECT_GT(exact_pa(plan, 607954748) * 607954748, exact_pa(plan, D) * D) << D;
        }
    }
}

TEST(PlanMeasures, AoqlOverEveryDOfLotsOfMillions) {
    // n = 2, c = 0: AOQ = (D / N) · (N - D)(N - D - 1) / (N (N - 1)) · (N - 2) / N,
    // so the AOQL's D is the first D with the largest D (N - D)(N - D - 1),
    // found here over every D in exact 128-bit integers.
    __extension__ typedef unsigned __int128 wide;
    for (const std::int32_t N : {11074444, 9000001, 5000002}) {
        const wide lot = static_cast<unsigned>(N);
        wide best = 0;
        std::int32_t best_D = 0;
        for (std::int32_t D = 1; D < N; ++D) {
            const wide d = static_cast<unsigned>(D), value = d * (lot - d) * (lot - d - 1);
            if (value > best) {
                best = value;
                best_D = D;
            }
        }
        const aoql_point limit = average_outgoing_quality_limit({N, 2, 0});
        EXPECT_EQ(limit.D, best_D) << N;
        EXPECT_TRUE(limit.how.settled) << N;
    }
}

TEST(PlanMeasures, QualityLevelsAtTheEnds) {
    // Even D = 1 is rejected too often: nothing protects 95 %.
    EXPECT_EQ(largest_D_with_pa_at_least({500, 100, 0}, fraction_level(95, 100)).D, std::nullopt);
    // c = n - 1 with n = 1: Pa(D) = 1 - D / N stays above 0.0005 up to D = N - 1,
    // and none is below it.
    EXPECT_EQ(largest_D_with_pa_at_least({1000, 1, 0}, fraction_level(5, 10000)).D, 999);
    EXPECT_EQ(first_D_below_or_last({1000, 1, 0}, fraction_level(5, 10000)), 999);
    // Pa(3) = 0.51..., Pa(4) = 0.40...
    EXPECT_EQ(first_D_below_or_last({500, 100, 0}, fraction_level(1, 2)), 4);
    // Exact ties count as meeting: n = 1, c = 0 has Pa(D) = 1 - D / N, exactly
    // 1/2 at D = N / 2 and 1/10 at D = 9 N / 10.
    EXPECT_EQ(largest_D_with_pa_at_least({1000, 1, 0}, fraction_level(1, 2)).D, 500);
    EXPECT_EQ(largest_D_with_pa_at_least({1000, 1, 0}, fraction_level(1, 10)).D, 900);
}

// The smallest n with Pa <= beta, by walking every n.
std::optional<std::int32_t> brute_smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, const mpq_class& beta) {
    for (std::int32_t n = c + 1; n <= N - 1; ++n) {
        if (exact_pa(N, D, n, c) <= beta) return n;
    }
    return std::nullopt;
}

// The two-point design by its definition: the smallest n of every plan that
// meets both points, and for it the smallest c. For one n, Pa rises with c at
// both points, so the producer's point is met from one c on and the consumer's
// up to one c: the least c that meets the producer's point decides.
plan_design brute_design(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const mpq_class& at_least,
                         const mpq_class& beta) {
    if (D_aql == D_ltpd) return {design_outcome::same_items, {}, {}};
    bool consumer_met = false;
    for (std::int32_t n = 1; n <= N - 1; ++n) {
        if (exact_pa(N, D_ltpd, n, 0) <= beta) consumer_met = true;
        for (std::int32_t c = 0; c <= n - 1; ++c) {
            if (exact_pa(N, D_aql, n, c) < at_least) continue;
            if (exact_pa(N, D_ltpd, n, c) <= beta) return {design_outcome::found, {N, n, c}, {}};
            break;
        }
    }
    return {consumer_met ? design_outcome::both_unreachable : design_outcome::consumer_unreachable, {}, {}};
}

TEST(PlanDesign, MatchesEveryCAndEveryNOnSmallLots) {
    std::mt19937_64 random(11);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    };
    // Risks in percent; 50 % and 80 % reach exact ties on small lots.
    const long risks[] = {1, 5, 10, 20, 50, 80};
    int found = 0, unreachable = 0;
    for (std::int32_t N = 2; N <= 200; ++N) {
        for (int trial = 0; trial < 6; ++trial) {
            const std::int32_t D_aql = uniform(1, std::max(1, N / 4));
            const std::int32_t D_ltpd = uniform(D_aql, N - 1);
            const long alpha = risks[uniform(0, 5)], beta = risks[uniform(0, 5)];
            const plan_design expected = brute_design(N, D_aql, D_ltpd, level(100 - alpha, 100), level(beta, 100));
            const plan_design got =
                design_two_point(N, D_aql, D_ltpd, fraction_level(100 - alpha, 100), fraction_level(beta, 100));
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
                EXPECT_EQ(row.n, brute_smallest_sample(N, D_ltpd, row.c, level(beta, 100))) << N << " c = " << row.c;
                EXPECT_TRUE(row.how.settled);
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
    const plan_design design = design_two_point(2000, 20, 120, fraction_level(95, 100), fraction_level(10, 100));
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
        EXPECT_NEAR(design.rows[i].aql.accept, rows[i].Pa_aql, 5e-6);
        EXPECT_NEAR(design.rows[i].ltpd.accept, rows[i].Pa_ltpd, 5e-6);
    }
}

TEST(PlanDesign, NoPlan) {
    // Both points settle to D = 3 of 50.
    const probability_level at_least = fraction_level(95, 100), tenth = fraction_level(1, 10),
                            thousandth = fraction_level(1, 1000);
    EXPECT_EQ(design_two_point(50, 3, 3, at_least, tenth).outcome, design_outcome::same_items);
    // One nonconforming item in 100: a sample of 99 misses it one time in 100.
    EXPECT_EQ(design_one_point(100, 1, 0, thousandth).outcome, design_outcome::consumer_unreachable);
    EXPECT_EQ(design_two_point(100, 1, 2, at_least, thousandth).outcome, design_outcome::both_unreachable);
}

TEST(PlanDesign, AnswersWhereMeetingSwitchesBackAndForthInC) {
    // Whether n_c meets the producer's point changes more than once in c near
    // these answers (for the first: c = 2982 and 2983 meet, 2984 ... 2996 fail,
    // 2997 meets again), so a bisection over c misses them. The answers are
    // those of an exact check by another program (R's phyper to 1e-13 and
    // exact fractions, per c), as reported with the fault.
    struct large_case {
        std::int32_t N;
        long aql_thousandths, ltpd_thousandths, alpha_percent, beta_percent;
        std::int32_t n, c;
    } const cases[] = {
        {931215, 479, 500, 5, 5, 6093, 2982},
        {2119354, 481, 495, 5, 1, 19919, 9696},
        {1821438, 502, 514, 5, 10, 14749, 7503},
    };
    for (const auto& k : cases) {
        const std::int32_t D_aql = settle_fraction(k.N, k.aql_thousandths / 1000.0).D;
        const std::int32_t D_ltpd = settle_fraction(k.N, k.ltpd_thousandths / 1000.0).D;
        const plan_design design = design_two_point(k.N, D_aql, D_ltpd, fraction_level(100 - k.alpha_percent, 100),
                                                    fraction_level(k.beta_percent, 100));
        ASSERT_EQ(design.outcome, design_outcome::found) << k.N;
        EXPECT_EQ(design.plan.n, k.n) << k.N;
        EXPECT_EQ(design.plan.c, k.c) << k.N;
        EXPECT_EQ(design.rows.size(), rows_kept);
        EXPECT_TRUE(design.rows.back().how.settled);
    }
}

TEST(PlanDesign, LongWalksPassOverWhatProvablyFails) {
    // AQL 0.3 against LTPD 0.301 in 2,000,000 items: the answer has c = 284,750.
    // The same plan comes from the walk over every c (3.9 s), and from the
    // former bisection over c, whose assumption happens to hold here.
    const std::int32_t N = 2000000;
    const plan_design design = design_two_point(N, settle_fraction(N, 0.3).D, settle_fraction(N, 0.301).D,
                                                fraction_level(95, 100), fraction_level(10, 100));
    ASSERT_EQ(design.outcome, design_outcome::found);
    EXPECT_EQ(design.plan.n, 947394);
    EXPECT_EQ(design.plan.c, 284750);
    // Most c were passed over by the proof; the rows still end at the plan, one per c.
    EXPECT_LT(design.searched, 284750 / 20);
    ASSERT_EQ(design.rows.size(), rows_kept);
    for (std::size_t i = 0; i < rows_kept; ++i) EXPECT_EQ(design.rows[i].c, 284750 - 11 + static_cast<std::int32_t>(i));
    for (std::size_t i = 1; i < rows_kept; ++i) EXPECT_GT(design.rows[i].n, design.rows[i - 1].n);
}

TEST(PlanDesign, TheLotsDesignAsTheWalkOverEveryC) {
    // The lot's design (the samples shown too small for any plan, then the
    // walk along the path of n_c) against the walk over every c that searches
    // each n_c with the accurate tails, on random lots of a thousand to five
    // million items: the same outcome, plan and rows.
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(0, 1);
    const long risks[] = {1, 5, 10, 20};
    int found = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(1000.0) + unit(random) * std::log(5000.0)));
        const double p1 = std::exp(std::log(0.002) + unit(random) * std::log(200.0));
        const double p2 = std::min(0.99, p1 * (1.15 + 3 * unit(random)));
        const std::int32_t D_aql = settle_fraction(N, p1).D, D_ltpd = settle_fraction(N, p2).D;
        if (D_aql == D_ltpd) continue;
        const probability_level at_least = fraction_level(100 - risks[trial % 4], 100);
        const probability_level beta = fraction_level(risks[(trial / 4) % 4], 100);
        const plan_design want = design_two_point(lot_law(N, D_aql, D_ltpd), at_least, beta);
        const plan_design got = design_two_point(N, D_aql, D_ltpd, at_least, beta);
        const std::string what = std::to_string(N) + " " + std::to_string(D_aql) + " " + std::to_string(D_ltpd);
        ASSERT_EQ(got.outcome, want.outcome) << what;
        if (got.outcome != design_outcome::found) continue;
        ++found;
        EXPECT_EQ(got.plan.n, want.plan.n) << what;
        EXPECT_EQ(got.plan.c, want.plan.c) << what;
        ASSERT_EQ(got.rows.size(), want.rows.size()) << what;
        for (std::size_t i = 0; i < got.rows.size(); ++i) {
            EXPECT_EQ(got.rows[i].c, want.rows[i].c) << what;
            EXPECT_EQ(got.rows[i].n, want.rows[i].n) << what;
            EXPECT_EQ(got.rows[i].meets_aql(), want.rows[i].meets_aql()) << what;
            EXPECT_EQ(got.rows[i].how.settled, want.rows[i].how.settled) << what;
        }
    }
    EXPECT_GT(found, 80);
}

TEST(PlanDesign, TheLargestLotsInAFractionOfASecond) {
    // The designs whose walk over every c took minutes, at N = 2e9: the plans
    // that walk gave (118 s, 294 s and 8.6 s on one core); the first is also
    // the answer of an independent audit with MPFR and GMP. Each now walks a
    // few thousand c.
    struct large_case {
        long aql_per_10000, ltpd_per_10000, alpha_percent, beta_percent;
        std::int32_t n, c;
    } const cases[] = {
        {3000, 3001, 5, 10, 165017892, 49514642},
        {4900, 4901, 1, 1, 425801303, 208663928},
        {3000, 3005, 5, 10, 7171115, 2153349},
    };
    const std::int32_t N = 2000000000;
    for (const large_case& k : cases) {
        const std::int32_t D_aql = static_cast<std::int32_t>(N / 10000 * k.aql_per_10000);
        const std::int32_t D_ltpd = static_cast<std::int32_t>(N / 10000 * k.ltpd_per_10000);
        const plan_design design = design_two_point(N, D_aql, D_ltpd, fraction_level(100 - k.alpha_percent, 100),
                                                    fraction_level(k.beta_percent, 100));
        ASSERT_EQ(design.outcome, design_outcome::found) << k.aql_per_10000;
        EXPECT_EQ(design.plan.n, k.n) << k.aql_per_10000;
        EXPECT_EQ(design.plan.c, k.c) << k.aql_per_10000;
        EXPECT_LT(design.searched, 20000) << k.aql_per_10000;
        ASSERT_EQ(design.rows.size(), rows_kept);
        EXPECT_EQ(design.rows.back().c, k.c);
    }
}

TEST(PlanDesign, LargeLotsKeepTheirInvariant) {
    // Where Pa carries rounding noise the sample still sits exactly where Pa
    // crosses beta by the tool's own values.
    struct large_case {
        std::int32_t N, D_aql, D_ltpd;
        std::int32_t n, c;  // the answer
    } const cases[] = {
        // 1,237,707 as an exact check by another program found (the dialogue's
        // own Pa gives 1,237,708).
        {2000000000, 20000, 40000, 1237707, 18},
        {100000000, 1000000, 1100000, 88746, 936},
    };
    for (const auto& c : cases) {
        const probability_level at_least = fraction_level(95, 100), beta = fraction_level(10, 100);
        const plan_design design = design_two_point(c.N, c.D_aql, c.D_ltpd, at_least, beta);
        ASSERT_EQ(design.outcome, design_outcome::found);
        EXPECT_EQ(design.plan.n, c.n);
        EXPECT_EQ(design.plan.c, c.c);
        auto pa = [&](std::int32_t D, std::int32_t n, std::int32_t acceptance) {
            return hypergeometric_tails(c.N, D, n, acceptance).accept;
        };
        EXPECT_LE(pa(c.D_ltpd, design.plan.n, design.plan.c), 0.10);
        EXPECT_GT(pa(c.D_ltpd, design.plan.n - 1, design.plan.c), 0.10);
        EXPECT_GE(pa(c.D_aql, design.plan.n, design.plan.c), 0.95);
        // The c before it does not meet the producer's point.
        const sample_size before = smallest_sample(c.N, c.D_ltpd, c.c - 1, beta);
        ASSERT_TRUE(before.n);
        EXPECT_LT(pa(c.D_aql, *before.n, c.c - 1), 0.95);
        EXPECT_EQ(design.rows.size(), rows_kept);
    }
}

}  // namespace
}  // namespace tamrel
