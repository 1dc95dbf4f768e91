// Plans of least total inspection: against every (n, c) of small lots in exact
// integers, against a walk over every c without the stop on larger lots, the
// plans of no protection, and the double plans against their family.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "models/least_inspection.h"
#include "results/plan_notation.h"
#include "support/exact_counts.h"

namespace tamrel {
namespace {

using testing::choose;

struct exact_plan {
    long n = 0, c = -1;
    mpq_class ATI;
};

// The best plan by exhaustive search in exact arithmetic: for every n, the
// whole numbers A(D, c) = sum over x <= c of C(D, x) C(N - D, n - x), so that
// Pa = A / C(N, n); protection by Pa(D_ltpd) <= beta, or by the largest
// D A(D, c) (N - n) / (N^2 C(N, n)) over every D at most the limit; the least
// ATI = n + (1 - Pa(D_average)) (N - n), then the smaller n, then the smaller c.
exact_plan exhaustive(long N, long D_average, std::optional<long> D_ltpd, const mpq_class& beta,
                      const std::optional<mpq_class>& limit) {
    exact_plan best;
    for (long n = 1; n <= N - 1; ++n) {
        const mpz_class total = choose(N, n);
        // cumulative[D][c]
        std::vector<std::vector<mpz_class>> cumulative(static_cast<std::size_t>(N + 1));
        for (long D = 0; D <= N; ++D) {
            if (!limit && D != D_average && D != *D_ltpd) continue;
            auto& row = cumulative[static_cast<std::size_t>(D)];
            row.resize(static_cast<std::size_t>(n));
            mpz_class sum = 0;
            for (long x = 0; x < n; ++x) {
                sum += choose(D, x) * choose(N - D, n - x);
                row[static_cast<std::size_t>(x)] = sum;
            }
        }
        for (long c = 0; c < n; ++c) {
            bool protects;
            if (D_ltpd) {
                protects = mpq_class(cumulative[static_cast<std::size_t>(*D_ltpd)][static_cast<std::size_t>(c)], total) <= beta;
            } else {
                mpz_class most = 0;
                for (long D = 1; D <= N - 1; ++D) {
                    const mpz_class weighted = cumulative[static_cast<std::size_t>(D)][static_cast<std::size_t>(c)] * D;
                    if (weighted > most) most = weighted;
                }
                mpq_class aoql(most * (N - n), total * N * N);
                aoql.canonicalize();
                protects = aoql <= *limit;
            }
            if (!protects) continue;
            mpq_class pa(cumulative[static_cast<std::size_t>(D_average)][static_cast<std::size_t>(c)], total);
            pa.canonicalize();
            const mpq_class ATI = n + (1 - pa) * (N - n);
            if (best.c < 0 || ATI < best.ATI || (ATI == best.ATI && n < best.n)) best = {n, c, ATI};
        }
    }
    return best;
}

mpq_class decimal(const probability_level& level) {
    mpq_class q(mpz_class(level.numerator), mpz_class(level.denominator));
    q.canonicalize();
    return q;
}

// Plan: every (n, c) of lots up to 120 items, several process averages,
// LTPDs, betas and AOQL limits: the same plan as the exact search.
TEST(LeastInspection, EveryPlanOfSmallLotsInExactArithmetic) {
    struct ltpd_case {
        std::int32_t N, D_average, D_ltpd, beta_percent;
    } const ltpd_cases[] = {{10, 1, 4, 10}, {12, 1, 5, 25}, {30, 1, 6, 10}, {57, 2, 11, 10}, {57, 1, 9, 5},
                            {90, 2, 12, 10}, {120, 1, 6, 10}, {120, 3, 18, 20}, {120, 6, 24, 10},
                            // a process average of many items: the walk along the path ends before c reaches it
                            {120, 20, 45, 10}, {100, 30, 60, 20}, {150, 25, 40, 10}};
    for (const auto& c : ltpd_cases) {
        const probability_level beta = fraction_level(c.beta_percent, 100);
        const protection asked{c.D_ltpd, beta, std::nullopt};
        const inspection_design found = least_inspection(c.N, c.D_average, asked);
        const exact_plan best = exhaustive(c.N, c.D_average, c.D_ltpd, decimal(beta), std::nullopt);
        const std::string where = std::to_string(c.N) + " " + std::to_string(c.D_average) + " " + std::to_string(c.D_ltpd);
        ASSERT_EQ(found.outcome == inspection_outcome::found, best.c >= 0) << where;
        if (best.c < 0) continue;
        EXPECT_EQ(found.plan.n, best.n) << where;
        EXPECT_EQ(found.plan.c, best.c) << where;
    }
    struct aoql_case {
        std::int32_t N, D_average;
        const char* limit;
    } const aoql_cases[] = {{10, 1, "0.05"}, {30, 1, "0.02"}, {57, 2, "0.03"}, {90, 1, "0.015"}, {120, 2, "0.02"},
                            {120, 4, "0.04"}};
    for (const auto& c : aoql_cases) {
        const probability_level limit = *decimal_level(c.limit);
        const protection asked{std::nullopt, fraction_level(1, 10), limit};
        const inspection_design found = least_inspection(c.N, c.D_average, asked);
        const exact_plan best = exhaustive(c.N, c.D_average, std::nullopt, 0, decimal(limit));
        const std::string where = std::to_string(c.N) + " " + std::to_string(c.D_average) + " " + c.limit;
        ASSERT_EQ(found.outcome == inspection_outcome::found, best.c >= 0) << where;
        if (best.c < 0) continue;
        EXPECT_EQ(found.plan.n, best.n) << where;
        EXPECT_EQ(found.plan.c, best.c) << where;
    }
}

// Plan: on larger lots, a walk over every c up to 40 without the stop, each
// c's smallest protecting n by plain bisection: the same plan.
TEST(LeastInspection, LargerLotsAgainstAWalkWithoutTheStop) {
    struct larger_case {
        std::int32_t N;
        double average;
        std::optional<double> ltpd;
        const char* limit;
    } const cases[] = {{5000, 0.005, 0.03, nullptr}, {100000, 0.002, 0.008, nullptr}, {5000, 0.005, std::nullopt, "0.01"},
                       {20000, 0.004, std::nullopt, "0.008"}};
    const probability_level beta = fraction_level(1, 10);
    for (const auto& c : cases) {
        const std::int32_t D_average = settle_fraction(c.N, c.average).D;
        protection asked{std::nullopt, beta, std::nullopt};
        if (c.ltpd) asked.D_ltpd = settle_fraction(c.N, *c.ltpd).D;
        if (c.limit) asked.aoql_limit = *decimal_level(c.limit);
        const inspection_design found = least_inspection(c.N, D_average, asked);
        ASSERT_EQ(found.outcome, inspection_outcome::found) << c.N;
        std::optional<sampling_plan> best;
        tail_pair best_tails{};
        for (std::int32_t acceptance = 0; acceptance <= 40; ++acceptance) {
            auto protects = [&](std::int32_t n) {
                const sampling_plan plan{c.N, n, acceptance};
                return asked.D_ltpd ? meets_at_most(compare_accept(c.N, *asked.D_ltpd, n, acceptance, plan_tails(plan, *asked.D_ltpd), beta))
                                    : meets_at_most(compare_aoql(plan, *asked.aoql_limit));
            };
            if (!protects(c.N - 1)) break;
            std::int32_t fails = acceptance, meets = c.N - 1;
            while (meets - fails > 1) {
                const std::int32_t middle = fails + (meets - fails) / 2;
                (protects(middle) ? meets : fails) = middle;
            }
            const sampling_plan plan{c.N, meets, acceptance};
            const tail_pair tails = plan_tails(plan, D_average);
            if (!best || below(compare_inspection(c.N, D_average, meets, acceptance, tails, best->n, best->c, best_tails))) {
                best = plan;
                best_tails = tails;
            }
        }
        ASSERT_TRUE(best.has_value());
        EXPECT_EQ(found.plan.n, best->n) << c.N;
        EXPECT_EQ(found.plan.c, best->c) << c.N;
    }
}

// Plan: with protection at the LTPD, the walk carried along the path of n_c
// against the walk that searches each n_c with the accurate tails, on random
// lots of a thousand to five million items: the same plan, rows and ATI.
TEST(LeastInspection, AlongThePathAsTheWalkWithTheAccurateTails) {
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(1000.0) + unit(random) * std::log(5000.0)));
        const double average = std::exp(std::log(0.005) + unit(random) * std::log(40.0));
        const double ltpd = std::min(0.9, average * (1.1 + 3 * unit(random)));
        const std::int32_t D_average = settle_fraction(N, average).D;
        const protection asked{settle_fraction(N, ltpd).D, fraction_level(trial % 2 ? 10 : 5, 100), std::nullopt};
        if (*asked.D_ltpd == D_average) continue;
        const inspection_design want = least_inspection(lot_inspection_law(N, D_average, asked));
        const inspection_design got = least_inspection(N, D_average, asked);
        const std::string what = std::to_string(N) + " " + std::to_string(D_average) + " " + std::to_string(*asked.D_ltpd);
        ASSERT_EQ(got.outcome, want.outcome) << what;
        if (got.outcome != inspection_outcome::found) continue;
        ++compared;
        EXPECT_EQ(got.plan.n, want.plan.n) << what;
        EXPECT_EQ(got.plan.c, want.plan.c) << what;
        EXPECT_EQ(got.how.settled, want.how.settled) << what;
        ASSERT_EQ(got.rows.size(), want.rows.size()) << what;
        for (std::size_t i = 0; i < got.rows.size(); ++i) {
            EXPECT_EQ(got.rows[i].c, want.rows[i].c) << what;
            EXPECT_EQ(got.rows[i].n, want.rows[i].n) << what;
            EXPECT_EQ(got.rows[i].ATI, want.rows[i].ATI) << what;
        }
    }
    EXPECT_GT(compared, 40);
}

// Whether two designs found the same plan and the same rows, c for c (and
// whether each row's search was settled); 1 when both found a plan, else 0.
int same_design(const inspection_design& got, const inspection_design& want, const std::string& what) {
    EXPECT_EQ(got.outcome, want.outcome) << what;
    if (got.outcome != inspection_outcome::found || want.outcome != inspection_outcome::found) return 0;
    EXPECT_EQ(got.plan.n, want.plan.n) << what;
    EXPECT_EQ(got.plan.c, want.plan.c) << what;
    EXPECT_EQ(got.rows.size(), want.rows.size()) << what;
    for (std::size_t i = 0; i < std::min(got.rows.size(), want.rows.size()); ++i) {
        EXPECT_EQ(got.rows[i].c, want.rows[i].c) << what;
        EXPECT_EQ(got.rows[i].n, want.rows[i].n) << what;
        EXPECT_EQ(got.rows[i].ATI, want.rows[i].ATI) << what;
        EXPECT_EQ(got.rows[i].how.settled, want.rows[i].how.settled) << what;
    }
    return 1;
}

// Plan: with protection by the AOQL, the walk whose AOQL starts from the last
// plan's peak and does not settle which neighbour is the peak, against the
// walk with the full search of the AOQL (exact between neighbours), on random
// lots of a thousand to a million items: the same plan and rows.
TEST(LeastInspection, AoqlFromTheLastPeakAsTheFullSearch) {
    std::mt19937_64 random(37);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(1000.0) + unit(random) * std::log(1000.0)));
        const double average = std::exp(std::log(0.005) + unit(random) * std::log(20.0));
        const std::int32_t D_average = settle_fraction(N, average).D;
        const std::string limit_text = std::to_string(average * (1.2 + 2 * unit(random)));
        const protection asked{std::nullopt, fraction_level(1, 10), *decimal_level(limit_text)};
        inspection_law full = lot_inspection_law(N, D_average, asked);
        full.protects = [&](std::int32_t n, std::int32_t c) { return compare_aoql({N, n, c}, *asked.aoql_limit); };
        const std::string what = std::to_string(N) + " " + std::to_string(D_average) + " " + limit_text;
        compared += same_design(least_inspection(N, D_average, asked), least_inspection(full), what);
    }
    EXPECT_GT(compared, 15);
}

// Plan: with protection by the AOQL, the walk that searches n_c only where
// its bound on ATI does not rule c out, against the plain walk that searches
// every c, on random lots of 256 to five million items and process averages
// up to 0.3 (the plan far from the walk's end, or among its last rows): the
// same plan and the same rows, c for c.
TEST(LeastInspection, AoqlByTheBoundAsThePlainWalk) {
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 80; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(256.0) + unit(random) * std::log(20000.0)));
        const double average = std::exp(std::log(0.001) + unit(random) * std::log(300.0));
        const std::int32_t D_average = settle_fraction(N, average).D;
        const std::string limit_text = std::to_string(average * (1.02 + 1.5 * unit(random)));
        const protection asked{std::nullopt, fraction_level(1, 10), *decimal_level(limit_text)};
        const std::string what = std::to_string(N) + " " + std::to_string(D_average) + " " + limit_text;
        compared += same_design(least_inspection(N, D_average, asked),
                                least_inspection(lot_inspection_law(N, D_average, asked)), what);
    }
    EXPECT_GT(compared, 60);
}

// Plan: the AOQL's decision from a D near the peak against the full search,
// at limits that fall between the peak's AOQ and its neighbours' (where a
// search that held the wrong D against the limit would decide the other way),
// and at the peak's value itself, from guesses on both sides of it.
TEST(LeastInspection, AoqlDecisionFromANearbyD) {
    std::mt19937_64 random(41);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    };
    int decided = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const std::int32_t N = uniform(300, 20000);
        const std::int32_t n = uniform(5, N / 5), c = uniform(0, std::max(0, n / 20));
        const sampling_plan plan{N, n, c};
        const aoql_point peak = average_outgoing_quality_limit(plan);
        auto aoq = [&](std::int32_t D) { return average_outgoing_quality(plan, D, plan_tails(plan, D).accept); };
        const double top = aoq(peak.D);
        const double side = std::max(aoq(std::max(1, peak.D - 1)), aoq(std::min(N - 1, peak.D + 1)));
        char text[64];
        for (const double limit : {(top + side) / 2, top, side}) {
            std::snprintf(text, sizeof text, "%.17g", limit);
            const probability_level level = *decimal_level(text);
            const comparison want = compare_aoql(plan, level);
            for (const std::int32_t offset : {-400, -7, -1, 0, 1, 7, 400}) {
                std::int32_t seen = 0;
                const comparison got = compare_aoql(plan, level, std::clamp(peak.D + offset, 1, N - 2), seen);
                EXPECT_EQ(got.outcome, want.outcome) << N << " " << n << " " << c << " " << text << " " << offset;
                if (got.outcome == want.outcome) ++decided;
            }
        }
    }
    EXPECT_GT(decided, 800);
}

// Plan: a protection that not even n = N - 1 gives is said so.
TEST(LeastInspection, NoPlanProtects) {
    // Lot of 10 with 1 nonconforming: a sample of 9 misses it with chance 1/10.
    const protection strict{1, fraction_level(5, 100), std::nullopt};
    EXPECT_EQ(least_inspection(10, 1, strict).outcome, inspection_outcome::unprotectable);
    // An AOQL of 0.0001 on 20 items: D = 1 and n = 19 leave AOQ = (1/20)(1/20)(1/20).
    const protection tight{std::nullopt, fraction_level(1, 10), *decimal_level("0.0001")};
    EXPECT_EQ(least_inspection(20, 1, tight).outcome, inspection_outcome::unprotectable);
}

// Plan: with protection at the LTPD, the double walk that leaves what the
// single plans' bounds show cannot be kept, against the plain walk over every
// triple, on random lots of 100 to 3,000 items: the same plan and the same
// rows, plan for plan.
TEST(LeastInspection, DoublePlansByTheBoundsAsThePlainWalk) {
    std::mt19937_64 random(47);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const auto N = static_cast<std::int32_t>(std::exp(std::log(100.0) + unit(random) * std::log(30.0)));
        const double average = std::exp(std::log(0.003) + unit(random) * std::log(30.0));
        const std::int32_t D_average = settle_fraction(N, average).D;
        const std::int32_t D_ltpd = settle_fraction(N, std::min(0.9, average * (2 + 4 * unit(random)))).D;
        if (D_ltpd <= D_average) continue;
        const probability_level beta = fraction_level(trial % 3 ? 10 : 5, 100);
        const std::int32_t ratio = 1 + trial % 2;
        double_inspection_law law{
            [=](const multiple_plan& plan) {
                return meets_at_most(compare_multiple_accept(plan, D_ltpd, multiple_plan_oc(plan, D_ltpd), beta));
            },
            [=](const multiple_plan& plan) { return multiple_plan_oc(plan, D_average); }, N};
        const double_inspection want = least_double_inspection(law, ratio);
        law.at_ltpd = [=](const multiple_plan& plan) { return multiple_plan_oc(plan, D_ltpd); };
        law.beta = beta;
        const double_inspection got = least_double_inspection(law, ratio);
        const std::string what = std::to_string(N) + " " + std::to_string(D_average) + " " + std::to_string(D_ltpd);
        ASSERT_EQ(got.found, want.found) << what;
        if (!got.found) continue;
        ++compared;
        EXPECT_EQ(plan_text(got.best), plan_text(want.best)) << what;
        EXPECT_EQ(got.at_average.ATI, want.at_average.ATI) << what;
        ASSERT_GE(got.by_ati.size(), std::min(want.by_ati.size(), rows_kept)) << what;
        for (std::size_t i = 0; i < std::min(want.by_ati.size(), rows_kept); ++i) {
            EXPECT_EQ(plan_text(got.by_ati[i].first), plan_text(want.by_ati[i].first)) << what << " row " << i;
            EXPECT_EQ(got.by_ati[i].second.ATI, want.by_ati[i].second.ATI) << what << " row " << i;
        }
    }
    EXPECT_GT(compared, 20);
}

// Plan: the double plans, against every plan of their family on small lots:
// the least ATI at the process average among those that meet the LTPD.
TEST(LeastInspection, DoublePlansAgainstTheirFamily) {
    const probability_level beta = fraction_level(1, 10);
    for (const auto& [N, D_average, D_ltpd, ratio] :
         {std::array<std::int32_t, 4>{30, 1, 8, 1}, {40, 1, 6, 2}, {50, 2, 12, 1}, {60, 1, 9, 1}}) {
        const protection asked{D_ltpd, beta, std::nullopt};
        const double_inspection found = least_double_inspection(N, D_average, asked, ratio);
        double best = INFINITY;
        for (std::int32_t n1 = 1; (1 + ratio) * n1 <= N - 1; ++n1) {
            for (std::int32_t a2 = 1; a2 <= (1 + ratio) * n1; ++a2) {
                for (std::int32_t a1 = 0; a1 < a2; ++a1) {
                    for (std::int32_t r1 = a1 + 2; r1 <= std::min(a2 + 1, n1 + 1); ++r1) {
                        const multiple_plan plan{N, {{n1, a1, r1}, {ratio * n1, a2, a2 + 1}}};
                        if (above(compare_multiple_accept(plan, D_ltpd, multiple_plan_oc(plan, D_ltpd), beta))) continue;
                        best = std::min(best, multiple_plan_oc(plan, D_average).ATI);
                    }
                }
            }
        }
        ASSERT_EQ(found.found, best < INFINITY) << N;
        if (found.found) {
            EXPECT_EQ(found.at_average.ATI, best) << N;
        }
    }
}

}  // namespace
}  // namespace tamrel
