// The binomial and Poisson tails against independent values: exact rationals
// for small samples (GMP, p being a binary fraction exactly), and MPFR sums at
// 256 bits (tests/support/mpfr_reference) on random cases up to n = 2e9 and
// means up to 1e9. Each tail must be within 1e-13 of the reference where it is
// above 1e-300, and within its own error bound everywhere.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/accurate/rate_decision.h"
#include "support/exact_counts.h"
#include "support/mpfr_reference.h"

using namespace tamrel;

namespace {

// |got - want| against the bound and 1e-13 of want (where want > 1e-300);
// gives the relative error there (else 0).
long double expect_close(double got, double bound, long double want, const std::string& what) {
    const long double gap = std::fabs(static_cast<long double>(got) - want);
    EXPECT_LE(gap, static_cast<long double>(bound) + want * 0x1p-63L + 0x1p-1074L) << what << " beyond its bound";
    if (want > 1e-300L) {
        EXPECT_LE(gap / want, 1e-13L) << what << " = " << got << ", want " << static_cast<double>(want);
        return gap / want;
    }
    return 0;
}

mpq_class exact_binomial_accept(long n, double p, long c) {
    const mpq_class P(p), Q = 1 - P;
    mpq_class sum = 0;
    for (long k = 0; k <= c && k <= n; ++k) {  // c < 0: an empty sum
        mpq_class term(tamrel::testing::choose(n, k));
        mpq_class power;
        mpz_class num, den;
        mpz_pow_ui(num.get_mpz_t(), P.get_num_mpz_t(), static_cast<unsigned long>(k));
        mpz_pow_ui(den.get_mpz_t(), P.get_den_mpz_t(), static_cast<unsigned long>(k));
        term *= mpq_class(num, den);
        mpz_pow_ui(num.get_mpz_t(), Q.get_num_mpz_t(), static_cast<unsigned long>(n - k));
        mpz_pow_ui(den.get_mpz_t(), Q.get_den_mpz_t(), static_cast<unsigned long>(n - k));
        term *= mpq_class(num, den);
        sum += term;
    }
    sum.canonicalize();
    return sum;
}

}  // namespace

// The exact distance of a double from a rational, against its bound and 1e-13.
void expect_exactly_close(double got, double bound, const mpq_class& want, const std::string& what) {
    const mpq_class gap = abs(mpq_class(got) - want);
    EXPECT_LE(cmp(gap, mpq_class(bound)), 0) << what << " beyond its bound " << bound;
    if (want > 1e-300) {
        EXPECT_LE(mpq_class(gap / want).get_d(), 1e-13) << what << " = " << got;
    }
}

TEST(BinomialTails, EveryCountOfSmallSamplesAgainstExactRationals) {
    for (const double p : {0.5, 0.1, 0.013, 0.97, 1.0 / 3, 1e-9, 0.999999}) {
        for (long n = 1; n <= 40; n += 3) {
            for (long c = -1; c <= n; ++c) {
                const mpq_class accept = exact_binomial_accept(n, p, c);
                const tail_pair got = binomial_tails(n, p, c);
                const std::string what = "n = " + std::to_string(n) + ", p = " + std::to_string(p) + ", c = " + std::to_string(c);
                expect_exactly_close(got.accept, got.accept_error, accept, "accept, " + what);
                expect_exactly_close(got.reject, got.reject_error, 1 - accept, "reject, " + what);
                const point_probability point = binomial_point(n, p, c);
                expect_exactly_close(point.value, point.error, accept - exact_binomial_accept(n, p, c - 1), "point, " + what);
            }
        }
    }
}

namespace {

// Random cases: the sample (or units) log-uniform up to 2e9, the mean n p
// log-uniform from 0.01 to 1e9 (p at most 0.999), c anywhere from 40 standard
// deviations below the mean to 40 above. TAMREL_REFERENCE_CASES sets how many
// (the closing measurement used 100,000).
struct random_case {
    std::int64_t n, c;
    long double p;
};
int reference_cases(int fallback) {
    const char* set = std::getenv("TAMREL_REFERENCE_CASES");
    return set ? std::atoi(set) : fallback;
}
// check gives the case's largest relative error; the largest of all is shown.
template <typename Check>
void for_random_cases(std::uint64_t seed, int cases, bool poisson, const Check& check) {
    long double largest = 0;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < cases; ++i) {
        const auto n = static_cast<std::int64_t>(std::exp(unit(random) * std::log(2e9))) + 1;
        const double top = std::min(1e9, 0.999 * static_cast<double>(n));
        if (top <= 0.01) continue;
        const double mean = std::exp(std::log(0.01) + unit(random) * (std::log(top) - std::log(0.01)));
        // p as a double: a value any caller could pass, exactly representable.
        const double p = mean / static_cast<double>(n);
        const double spread = std::sqrt(mean * (poisson ? 1 : 1 - p));
        const double z = -40 + 80 * unit(random);
        const auto c = static_cast<std::int64_t>(std::floor(mean + z * std::max(spread, 1.0)));
        largest = std::max(largest, check(random_case{n, std::clamp<std::int64_t>(c, 0, poisson ? std::int64_t{1} << 40 : n - 1), p}));
    }
    std::cout << "largest relative error over " << cases << " cases: " << static_cast<double>(largest) << "\n";
}

}  // namespace

namespace {

// One random case of either law against the reference: its largest
// relative error.
long double check_case(const random_case& k, bool poisson) {
    const tail_pair got = poisson ? poisson_tails(k.n, k.p, k.c) : binomial_tails(k.n, k.p, k.c);
    const reference::tails want = poisson ? reference::poisson(k.n, k.p, k.c) : reference::binomial(k.n, k.p, k.c);
    const std::string what = std::string(poisson ? "m = " : "n = ") + std::to_string(k.n) + (poisson ? ", u = " : ", p = ") +
                             std::to_string(static_cast<double>(k.p)) + ", c = " + std::to_string(k.c);
    return std::max(expect_close(got.accept, got.accept_error, want.accept, "accept, " + what),
                    expect_close(got.reject, got.reject_error, want.reject, "reject, " + what));
}

}  // namespace

TEST(BinomialTails, RandomCasesAgainstMpfrSums) {
    for_random_cases(20261225, reference_cases(1000), false, [](const random_case& k) { return check_case(k, false); });
}

// m units at u = p per unit: the mean as the binomial's.
TEST(PoissonTails, RandomCasesAgainstMpfrSums) {
    for_random_cases(20261226, reference_cases(1000), true, [](const random_case& k) { return check_case(k, true); });
}

// Where the sum of terms hands over to the uniform expansion and back: counts
// c + 1 from 99 to 1e9, on both sides of a quarter of the way from the mean
// (relative to the smaller of t0 and 1 - t0), and t0 from 2e-6 to 0.9995, the
// last where n - c is the smaller parameter. The two ways must agree with the
// reference to the same accuracy, and each bound must be within 1e-14 of the
// tail (the accuracy is not bought with a loose bound; deep in a tail most of
// it is the deviance's allowance, 128 roundings of a deviance of up to 700, in
// the exponent and again in erfc's argument).
TEST(BinomialPoissonTails, BothSidesOfTheUniformExpansionsReach) {
    long double largest = 0;
    int cases = 0;
    for (const double smaller : {99.0, 100.0, 101.0, 1000.0, 1e5, 1e9}) {
        for (const double t0 : {2e-6, 0.01, 0.3, 0.5, 0.9995}) {
            for (const double reach : {-0.26, -0.25, -0.1, -0.003, 0.0, 0.003, 0.1, 0.25, 0.26}) {
                // c + 1 = t0 (n + 1) with the smaller of c + 1 and n - c as asked.
                const double n1 = smaller / std::min(t0, 1 - t0);
                if (n1 > 2e9) continue;
                const auto n = static_cast<std::int64_t>(std::llround(n1)) - 1;
                const auto c = static_cast<std::int64_t>(std::llround(t0 * n1)) - 1;
                const double t = static_cast<double>(c + 1) / static_cast<double>(n + 1);
                const double p = t + reach * std::min(t, 1 - t);
                const std::string what = "n = " + std::to_string(n) + ", p = " + std::to_string(p) + ", c = " +
                                         std::to_string(c);
                auto check = [&](const tail_pair& got, const reference::tails& want, const std::string& law) {
                    largest = std::max({largest,
                                        expect_close(got.accept, got.accept_error, want.accept, law + " accept, " + what),
                                        expect_close(got.reject, got.reject_error, want.reject, law + " reject, " + what)});
                    if (want.accept > 1e-300L) {
                        EXPECT_LE(got.accept_error / want.accept, 1e-14L) << law << " bound, " << what;
                    }
                };
                check(binomial_tails(n, p, c), reference::binomial(n, p, c), "binomial");
                // The Poisson law at the same count, mean (c + 1)(1 + reach).
                const std::int64_t m = c + 1;
                const long double u = 1 + static_cast<long double>(reach);
                check(poisson_tails(m, u, c), reference::poisson(m, u, c), "Poisson");
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 200);
    std::cout << "largest relative error over " << cases << " pairs of cases: " << static_cast<double>(largest) << "\n";
}

// Small means and counts, summed from x = 0, and just beyond where that
// stops (a mean of 50, a count of 64), for samples of 100 to 2e9 and p up to
// 0.9999: against the reference, each bound within 4e-15 of its tail (past
// the hand-over the anchor's bound grows with the deviance, as above).
TEST(BinomialPoissonTails, BothSidesOfTheSumFromZero) {
    long double largest = 0;
    for (const double mean : {1e-6, 0.01, 1.25, 17.0, 49.9, 50.1}) {
        for (const std::int64_t n : {std::int64_t{100}, std::int64_t{1'000'000}, std::int64_t{2'000'000'000}}) {
            const double p = mean / static_cast<double>(n);
            if (p > 0.9999) continue;
            for (const std::int64_t c : {0, 1, 12, 40, 63, 64, 65}) {
                if (c >= n) continue;
                const std::string what = "mean = " + std::to_string(mean) + ", n = " + std::to_string(n) +
                                         ", c = " + std::to_string(c);
                const tail_pair b = binomial_tails(n, p, c);
                const reference::tails bw = reference::binomial(n, p, c);
                const tail_pair q = poisson_tails(n, p, c);
                const reference::tails qw = reference::poisson(n, p, c);
                largest = std::max({largest, expect_close(b.accept, b.accept_error, bw.accept, "binomial accept, " + what),
                                    expect_close(b.reject, b.reject_error, bw.reject, "binomial reject, " + what),
                                    expect_close(q.accept, q.accept_error, qw.accept, "Poisson accept, " + what),
                                    expect_close(q.reject, q.reject_error, qw.reject, "Poisson reject, " + what)});
                for (const auto& [got, want] : {std::pair{b.accept_error, bw.accept}, std::pair{b.reject_error, bw.reject},
                                                std::pair{q.accept_error, qw.accept}, std::pair{q.reject_error, qw.reject}}) {
                    if (want > 1e-300L) {
                        EXPECT_LE(got / want, 4e-15L) << "bound, " << what;
                    }
                }
            }
        }
    }
    std::cout << "largest relative error: " << static_cast<double>(largest) << "\n";
}

// Values from mpmath at 50 digits (betainc and gammainc, regularized), at
// cases where a widely used double implementation is off in its last digits
// (the upper tail of n = 125, p = 0.01, c = 3 there: 0.037449062163364133).
TEST(BinomialPoissonTails, WorkedValuesFromAnotherHighPrecisionLibrary) {
    struct row {
        tail_pair got;
        long double accept, reject;
    };
    const row rows[] = {
        {binomial_tails(125, 0.01, 3), 0.962550937836635952634L, 0.03744906216336404736596L},
        {poisson_tails(125, 0.01, 3), 0.9617309457103777041325L, 0.03826905428962229586747L},
        {poisson_tails(5000, 0.02, 70), 0.0009714440282773875437961L, 0.9990285559717226124562L},
    };
    for (const row& r : rows) {
        EXPECT_LE(std::fabs(r.got.accept - r.accept) / r.accept, 2e-16L) << r.got.accept;
        EXPECT_LE(std::fabs(r.got.reject - r.reject) / r.reject, 2e-16L) << r.got.reject;
    }
}

TEST(BinomialPoissonTails, EndsOfTheRangeExactly) {
    struct row {
        tail_pair got;
        double accept, reject;
    };
    const row rows[] = {
        {binomial_tails(10, 0.3L, -1), 0, 1},  {binomial_tails(10, 0.3L, 10), 1, 0}, {binomial_tails(10, 0, 0), 1, 0},
        {binomial_tails(10, 1, 9), 0, 1},      {binomial_tails(10, 1, 10), 1, 0},    {binomial_tails(0, 0.5L, 0), 1, 0},
        {poisson_tails(10, 0, 0), 1, 0},       {poisson_tails(0, 2, 0), 1, 0},       {poisson_tails(10, 2, -1), 0, 1},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.got.accept, r.accept);
        EXPECT_EQ(r.got.reject, r.reject);
        EXPECT_EQ(r.got.accept_error, 0);
        EXPECT_EQ(r.got.reject_error, 0);
    }
}

namespace {

probability_level typed(const char* text) { return *decimal_level(text); }

}  // namespace

// Exact ties and levels a hair from Pa: Pa by hand (binomial: 1/2 for n = 3,
// c = 1, p = 1/2; 0.81 = 0.9^2 for n = 2, c = 0, p = 0.1, which no double
// holds) and from mpmath at 40 digits (Poisson: 0.961730945710377706559...
// at the mean 1.25 exactly; the double nearest 0.01 would give ...70413).
TEST(RateDecision, TiesAndNearLevelsSettledExactly) {
    struct row {
        std::int64_t n, c;
        const char *rate, *level;
        bool poisson;
        order want;
    };
    const row rows[] = {
        {3, 1, "0.5", "0.5", false, order::equal},
        {3, 1, "0.5", "0.500000000000000000000000000001", false, order::below},
        {3, 1, "0.5", "0.499999999999999999999999999999", false, order::above},
        {2, 0, "0.1", "0.81", false, order::equal},
        {2, 0, "0.1", "0.8100000000000000000001", false, order::below},
        {2, 0, "0.1", "0.8099999999999999999999", false, order::above},
        {125, 3, "0.01", "0.96173094571037770655", true, order::above},
        {125, 3, "0.01", "0.96173094571037770656", true, order::below},
        {10, 0, "0.1", "0.36787944117144232159", true, order::above},  // e^-1 = 0.367879441171442321595...
        {10, 0, "0.1", "0.36787944117144232160", true, order::below},
    };
    for (const row& r : rows) {
        const exact_rate rate = rate_of(typed(r.rate));
        const comparison made =
            r.poisson ? compare_poisson_accept(r.n, r.c, rate, poisson_tails(r.n, rate.value, r.c), typed(r.level))
                      : compare_binomial_accept(r.n, r.c, rate, binomial_tails(r.n, rate.value, r.c), typed(r.level));
        EXPECT_EQ(made.outcome, r.want) << r.n << " " << r.c << " " << r.rate << " " << r.level;
        EXPECT_TRUE(made.settled);
    }
}

// A rate that no extended value holds (0.1) against one that one does (0.5).
TEST(RateDecision, ExtendedValueOfTheTypedRate) {
    EXPECT_TRUE(rate_of(typed("0.5")).value_is_exact);
    EXPECT_TRUE(rate_of(typed("40")).value_is_exact);
    const exact_rate tenth = rate_of(typed("0.1"));
    EXPECT_FALSE(tenth.value_is_exact);
    EXPECT_EQ(tenth.value, 0.1L);
}
