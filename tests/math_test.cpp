// The sampling mathematics on small plans worked by hand: exact special
// results, five-decimal values as the dialogue shows them (each Pa below agrees
// with the exact rational sum of C(D, x) C(N - D, n - x) / C(N, n) to the digits
// shown), and the places where the extended arithmetic decides a whole number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "results/number_text.h"
#include "math/classic/oc_math.h"

namespace tamrel {
namespace {

TEST(LogGamma, IsLnFactorialOfWholeNumbers) {
    // ln 0! = ln 1! = 0 and ln 10! = 15.104412573075516; the series is good to
    // about 2e-10 there.
    EXPECT_NEAR(log_gamma(1.0), 0.0, 1e-9);
    EXPECT_NEAR(log_gamma(2.0), 0.0, 1e-9);
    EXPECT_NEAR(log_gamma(11.0), 15.104412573075516, 1e-8);
    EXPECT_NEAR(log_gamma(101.0), 363.73937555556347, 1e-7);  // ln 100!
}

// The series step by step as its definition reads, each named quantity
// rounded to double where it is assigned: the form that log_gamma's quicker
// steps must reproduce bit for bit.
double log_gamma_step_by_step(double z) {
    constexpr double a[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.120858003e-2, -0.536382e-5};
    double y = static_cast<double>(extended{z} - extended{1.0});
    double t = static_cast<double>(extended{y} + extended{5.5});
    const double factor = static_cast<double>(extended{y} + extended{0.5});
    t = static_cast<double>(extended{t} - extended{factor} * extended{std::log(t)});
    double sum = 1.0;
    for (const double a_j : a) {
        y = static_cast<double>(extended{y} + extended{1.0});
        sum = static_cast<double>(extended{sum} + extended{a_j} / extended{y});
    }
    const double scaled = static_cast<double>(extended{2.50662827465} * extended{sum});
    return static_cast<double>(extended{std::log(scaled)} - extended{t});
}

TEST(LogGamma, SameBitsAsTheStepByStepSeries) {
    // Bits recorded from the release of 2026-12 (before the whole-number steps),
    // which the landed dialogue was verified with.
    const struct {
        double z, bits;
    } recorded[] = {
        {1, -0x1.2c44p-35},
        {2, -0x1.57e08p-34},
        {3, 0x1.62e42feeac25p-1},
        {7, 0x1.a51273acbddfp+2},
        {11, 0x1.e357590938b15p+3},
        {101, 0x1.6bbd47b76636dp+8},
        {1000, 0x1.711386da7cab1p+12},
        {65537, 0x1.42e4fec9b009dp+19},
        {1000001, 0x1.87193cc4f1ea6p+23},
        {123456789, 0x1.037c1b9e72507p+31},
        {500000001, 0x1.1b92244590491p+33},
        {999999999, 0x1.25e649c3b1f2fp+34},
        {1000000001, 0x1.25e649ce0e86ep+34},
        {1999999999, 0x1.303a6f5279d33p+35},
        {2000000001, 0x1.303a6f57d479bp+35},
        {2147483647, 0x1.47cd0e6c3c82cp+35},
        {2147483653, 0x1.47cd0e7c5a1f7p+35},
        {2.5, 0x1.2383e807fdddp-2},  // not whole: the general steps
        {1.5, -0x1.eeb95b0d3c1p-4},
        {10.25, 0x1.abc6d99408c95p+3},
    };
    for (const auto& row : recorded) {
        EXPECT_EQ(log_gamma(row.z), row.bits) << "z = " << row.z;
        EXPECT_EQ(log_gamma_step_by_step(row.z), row.bits) << "z = " << row.z;
    }
    // Whole numbers from 2^20 on, where a result's rounding boundary lies so
    // close to the estimate of ln(scaled) that only the series can decide it
    // (found by a search over [2^20, 2^20 + 2^24]): returning either end of
    // the estimate's interval gets some of them wrong.
    for (const double z : {1213421.0, 1224753.0, 1467227.0, 1503507.0, 1672711.0, 1682811.0, 1958795.0, 1963395.0,
                           2182504.0, 2352953.0, 2364598.0, 2424601.0, 2490507.0, 2841817.0, 15497078.0}) {
        EXPECT_EQ(log_gamma(z), log_gamma_step_by_step(z)) << "z = " << z;
    }
    // Every whole number up to 2^21, across the start of the estimate at 2^20,
    // and a spread of them up to 2^31 + 8 (the largest argument a sum forms),
    // by a fixed linear congruential walk.
    int differing = 0;
    for (double z = 1; z <= 1 << 21; ++z) differing += log_gamma(z) != log_gamma_step_by_step(z);
    std::uint64_t state = 12345;
    for (int i = 0; i < 2'000'000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double z = static_cast<double>(1 + (state >> 33) % 2'147'483'656u);
        differing += log_gamma(z) != log_gamma_step_by_step(z);
    }
    EXPECT_EQ(differing, 0);

    // Many at a time, as long sums ask for them, pairs that take the estimate
    // beside ones that do not: an odd count, the arguments where only the
    // series decides, and small ones.
    std::vector<double> many;
    for (double z = 1; z < 40; ++z) many.push_back(z);
    for (double z = (1 << 20) - 20; z < (1 << 20) + 21; ++z) many.push_back(z);
    for (const double z : {1213421.0, 1224753.0, 5.0, 1467227.0, 1503507.0, 2147483653.0, 7.0}) many.push_back(z);
    std::vector<double> batch(many.size());
    log_gamma_of_whole_numbers(many.data(), many.size(), batch.data());
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(batch[i], log_gamma(many[i])) << "z = " << many[i];
}

struct term_case {
    std::int32_t N, D, n, x;
    double expected;  // exact special result
};

TEST(HypergeometricTerm, SpecialResultsAreExact) {
    // Each row trips one of the tests before the series, in their order.
    const term_case cases[] = {
        {5, 6, 10, 20, -1.0},  // D > N is invalid before any impossibility
        {-1, 0, 0, 0, -1.0},  {10, 1, -1, 0, -1.0}, {10, 1, 5, -1, -1.0}, {10, 1, 5, 6, 0.0},  // x > n
        {10, 1, 11, 0, 0.0},                                                                   // n > N
        {10, 1, 5, 2, 0.0},                                                                    // x > D
        {10, 9, 5, 0, 0.0},                                                                    // N - D = 1 < n - x = 5
        {10, 3, 10, 3, 1.0},                        // whole population sampled, x = D
        {10, 3, 10, 2, 0.0},  {10, 10, 4, 4, 1.0},  // every item nonconforming
        {10, 0, 5, 0, 1.0},                         // none nonconforming
        {10, 0, 5, 1, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hypergeometric_term(c.N, c.D, c.n, c.x), c.expected)
            << "(N, D, n, x) = (" << c.N << ", " << c.D << ", " << c.n << ", " << c.x << ")";
    }
}

TEST(HypergeometricTerm, SeriesValuesAsShown) {
    EXPECT_EQ(fraction_text(hypergeometric_term(10, 5, 5, 0)), "0.00397");  // 1/252
    EXPECT_NEAR(hypergeometric_term(10, 5, 5, 0), 1.0 / 252, 1e-12);
    EXPECT_EQ(fraction_text(hypergeometric_term(500, 25, 100, 0)), "0.00323");
    // Mathematically 1/2; the series lands a few parts in 1e11 away.
    const double half = hypergeometric_term(2, 1, 1, 0);
    EXPECT_NE(half, 0.5);
    EXPECT_NEAR(half, 0.5, 2e-11);
    EXPECT_EQ(fraction_text(half), "0.50000");
}

struct settle_case {
    std::int32_t N;
    double p;
    std::int32_t D;
    double corrected;
};

TEST(SettleFraction, WholeNumberOfItemsFromExtendedArithmetic) {
    // D = trunc(N·p + 0.5) in extended precision; the first five rows are the
    // ones where double arithmetic would give one more.
    const settle_case cases[] = {
        {10, 0.15, 1, 0.1},
        {5, 0.3, 1, 0.2},
        {10, 0.35, 3, 0.3},
        {20, 0.075, 1, 0.05},
        {50, 0.03, 1, 0.02},
        {500, 0.05, 25, 0.05},
        {10, 0.25, 3, 0.3},
        {1000, 0.01, 10, 0.01},
        {500, 0.02, 10, 0.02},
        {2, 0.3, 1, 0.5},
        // Clamps: p above 1 and below 0, D kept within 1 ... N - 1.
        {500, 1.0, 499, 0.998},
        {500, 7.5, 499, 0.998},
        {500, INFINITY, 499, 0.998},
        {500, 0.0, 1, 0.002},
        {500, -3.0, 1, 0.002},
        {500, -INFINITY, 1, 0.002},
        {8000, 0.001125, 9, 9.0 / 8000},
        {2000000000, 0.5, 1000000000, 0.5},
    };
    for (const auto& c : cases) {
        const settled_fraction s = settle_fraction(c.N, c.p);
        EXPECT_EQ(s.D, c.D) << "N = " << c.N << ", p = " << c.p;
        EXPECT_EQ(s.p, c.corrected) << "N = " << c.N << ", p = " << c.p;
    }
}

TEST(SettleFraction, CorrectedFractionGivesTheSameItemsAgain) {
    // The next prompt offers the corrected p; accepting it must not move D.
    for (std::int32_t N : {2, 3, 7, 10, 500, 8000, 1999999999, 2000000000}) {
        for (double p : {0.0, 0.001125, 0.05, 0.15, 0.3333, 0.5, 0.999, 1.0}) {
            const settled_fraction first = settle_fraction(N, p);
            const settled_fraction again = settle_fraction(N, first.p);
            EXPECT_EQ(again.D, first.D) << "N = " << N << ", p = " << p;
            EXPECT_EQ(again.p, first.p) << "N = " << N << ", p = " << p;
        }
    }
}

struct plan_case {
    std::int32_t N, n, c;
    double p;
    const char* Pa;  // as the dialogue shows it
};

TEST(AcceptanceProbability, WorkedPlans) {
    const plan_case cases[] = {
        {500, 100, 0, 0.05, "0.00323"}, {10, 5, 2, 0.15, "1.00000"},    {10, 5, 2, 0.25, "0.91667"},
        {1000, 50, 1, 0.01, "0.91469"}, {500, 100, 3, 0.02, "0.88127"}, {2, 1, 0, 0.3, "0.50000"},
        {500, 100, 0, 1.0, "0.00000"},  {500, 100, 0, 0.0, "0.80000"},  {500, 100, 0, 0.10, "0.00001"},
    };
    for (const auto& c : cases) {
        const settled_fraction s = settle_fraction(c.N, c.p);
        EXPECT_EQ(fraction_text(acceptance_probability(c.N, s.D, c.n, c.c)), c.Pa)
            << "N = " << c.N << ", n = " << c.n << ", c = " << c.c << ", p = " << c.p;
    }
}

TEST(AcceptanceProbability, NeverAboveOne) {
    // N = 10, D = 1, n = 5: the terms 1/2 and 1/2 each come out a little above
    // 1/2, and their sum past 1; a probability is shown and stored as 1 at most.
    ASSERT_GT(hypergeometric_term(10, 1, 5, 0) + hypergeometric_term(10, 1, 5, 1), 1.0);
    EXPECT_EQ(acceptance_probability(10, 1, 5, 2), 1.0);
}

TEST(AcceptanceProbability, TermAboveOneCountsAsCertain) {
    // Near N = 2e9 the logarithms' last bits are worth 1e-5, and P(X = 0) =
    // (N - 1) / N comes out above 1. Ending the sum there would report 0 for a
    // plan that is accepted all but surely.
    ASSERT_GT(hypergeometric_term(1999999995, 1, 1, 0), 1.0);
    EXPECT_EQ(acceptance_probability(1999999995, 1, 1, 0), 1.0);
    // Not only as the first term: the sum goes on past it.
    ASSERT_GT(hypergeometric_term(1999999995, 1, 3, 0), 1.0);
    EXPECT_EQ(acceptance_probability(1999999995, 1, 3, 2), 1.0);
}

TEST(AcceptanceProbability, StopsAtAnInvalidTerm) {
    // D > N makes every term -1; nothing is added.
    EXPECT_EQ(acceptance_probability(10, 11, 5, 3), 0.0);
}

}  // namespace
}  // namespace tamrel
