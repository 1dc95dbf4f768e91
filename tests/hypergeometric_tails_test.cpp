// The accurate Pa of the companions against independent values: exact
// fractions on small lots (GMP's binomials, summed term by term here), and
// high-precision sums for large ones. Each tail must lie within its own error
// bound, the bound within 1e-14 of the value, and the value within 1e-15 of
// the exact one, relatively, where it is above 1e-300: the worst error
// measured on 120,000 random plans was 6e-16.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <cmath>
#include <new>
#include <random>
#include <vector>

#include "math/accurate/hypergeometric_path.h"
#include "math/accurate/hypergeometric_tails.h"
#include "math/parallel.h"

namespace tamrel {
namespace {

mpz_class binomial(long m, long k) {
    mpz_class out;
    if (k < 0 || k > m) return 0;
    mpz_bin_uiui(out.get_mpz_t(), static_cast<unsigned long>(m), static_cast<unsigned long>(k));
    return out;
}

struct exact_tails {
    mpq_class accept, reject;
};

exact_tails exact_of(long N, long D, long n, long c) {
    mpz_class below = 0;
    for (long x = 0; x <= std::min(c, n); ++x) below += binomial(D, x) * binomial(N - D, n - x);
    const mpz_class total = binomial(N, n);
    exact_tails out{mpq_class(below, total), mpq_class(total - below, total)};
    out.accept.canonicalize();
    out.reject.canonicalize();
    return out;
}

std::string described(long N, long D, long n, long c) {
    return "(N, D, n, c) = (" + std::to_string(N) + ", " + std::to_string(D) + ", " + std::to_string(n) + ", " +
           std::to_string(c) + ")";
}

// |value - exact| within the bound, and within 1e-15 of the exact value; the
// bound within 1e-14.
void expect_close(double value, double bound, const mpq_class& exact, const std::string& what) {
    const mpq_class off = abs(mpq_class(value) - exact);
    EXPECT_LE(off, mpq_class(bound)) << what << ": " << value << " against " << exact.get_d();
    if (exact > mpq_class(1e-300)) {
        EXPECT_LE(off / exact, mpq_class(1e-15)) << what;
        EXPECT_LE(mpq_class(bound) / exact, mpq_class(1e-14)) << what << ": the bound itself";
    }
}

void expect_exact(long N, long D, long n, long c) {
    const tail_pair got = hypergeometric_tails(N, D, n, c);
    const exact_tails want = exact_of(N, D, n, c);
    expect_close(got.accept, got.accept_error, want.accept, "P(X <= c) " + described(N, D, n, c));
    expect_close(got.reject, got.reject_error, want.reject, "P(X > c) " + described(N, D, n, c));
}

TEST(HypergeometricTails, EveryPlanOfTheSmallestLots) {
    for (long N = 1; N <= 22; ++N) {
        for (long D = 0; D <= N; ++D) {
            for (long n = 0; n <= N; ++n) {
                for (long c = -1; c <= n; ++c) expect_exact(N, D, n, c);
            }
        }
    }
}

TEST(HypergeometricTails, EdgesAndRandomPlansUpTo2000) {
    std::mt19937_64 random(20261224);
    auto uniform = [&](long low, long high) { return std::uniform_int_distribution<long>(low, high)(random); };
    for (int trial = 0; trial < 300; ++trial) {
        const long N = uniform(23, 2000), n = uniform(1, N - 1), D = uniform(1, N - 1);
        const long lo = std::max(0L, n - (N - D)), hi = std::min(n, D);
        // The edges: c = 0 and n - 1, D = 1 and N - 1, and a c anywhere in the support.
        expect_exact(N, D, n, 0);
        expect_exact(N, D, n, n - 1);
        expect_exact(N, 1, n, 0);
        expect_exact(N, N - 1, n, n - 1);
        expect_exact(N, N - 1, n, std::max(0L, n - 2));
        expect_exact(N, D, n, uniform(lo, hi));
    }
}

// Values of GNU MPFR 4.2 at 256 bits: each term from ln C(a, b) as mpfr_lngamma
// differences, the rest of the tail by the terms' exact ratios, summed until a
// term is below 2^-300 of the sum. The first four agree with R's phyper to its
// own accuracy (about 4e-13 on the fourth).
TEST(HypergeometricTails, HighPrecisionValuesOfLargeLots) {
    struct reference {
        long N, n, c, D;
        double accept, reject;
    } const cases[] = {
        {500, 100, 0, 25, 0.00323301321106012426211984, 0.9967669867889398757378802},
        {1000000, 10000, 100, 10000, 0.5265648827711677748129248, 0.4734351172288322251870752},
        {2000000000, 1000000, 500000, 1000000000, 0.5003990419536274364979934, 0.4996009580463725635020066},
        {2000000000, 1000000000, 500000000, 1000000000, 0.5000178412411548372457111, 0.4999821587588451627542889},
        {1500000000, 300000, 3000, 13500000, 0.9999999943816091435928732, 5.618390856407126834232323e-09},
        {1500000000, 300000, 3000, 16500000, 5.139918922572970330690155e-08, 0.9999999486008107742702967},
        {2000000000, 89388, 38, 79400, 1.0, 4.323881744405008483880982e-27},
        {2000000000, 23222, 257, 19650582, 0.972768846001905114024974, 0.02723115399809488597502596},
        {2000000000, 1000000, 481400, 1000000000, 2.13511675725627439041257e-303, 1.0},
        {2000000000, 1000000, 518600, 1000000000, 1.0, 1.981781286665185498551304e-303},
        {2000000000, 1, 0, 1, 0.9999999995, 5e-10},
        {2000000000, 2, 1, 1999999999, 1e-09, 0.999999999},
        {1999999999, 1000, 3, 1999000, 0.9811037616905185237772737, 0.01889623830948147622272633},
        {2000000000, 100000, 0, 17000, 0.4274043051792008292366825, 0.5725956948207991707633175},
    };
    for (const reference& r : cases) {
        const tail_pair got = hypergeometric_tails(r.N, r.D, r.n, r.c);
        const std::string what = described(r.N, r.D, r.n, r.c);
        // The references are the doubles nearest the 25-digit values: within
        // half a unit in the last place of the exact ones.
        EXPECT_NEAR(got.accept, r.accept, std::fabs(r.accept) * 1e-15) << what;
        EXPECT_NEAR(got.reject, r.reject, std::fabs(r.reject) * 1e-15) << what;
        EXPECT_LE(std::fabs(got.accept - r.accept), got.accept_error + std::fabs(r.accept) * 0x1p-53) << what;
        EXPECT_LE(std::fabs(got.reject - r.reject), got.reject_error + std::fabs(r.reject) * 0x1p-53) << what;
    }
}

// A path that stays near the middle of the law: c + 1 when Pa is below
// middle, else n + 1, as the design walk goes along n_c.
template <typename Check>
void walk_path(hypergeometric_path& path, std::int64_t steps, double middle, const Check& check) {
    for (std::int64_t i = 0; i < steps; ++i) {
        const bool moved = path_accept(path) < middle ? next_acceptance(path) : next_item(path);
        ASSERT_TRUE(moved) << "at n = " << path.n << ", c = " << path.c;
        check(path);
    }
}

TEST(HypergeometricPath, WithinItsBoundOfExactFractions) {
    // Every seventh step of a few long paths in lots of a few thousand items,
    // against the exact tail (GMP's binomials): the error within the bound,
    // and the bound itself small (it adds the worst case of six roundings a
    // step, where the error is measured at a few 1e-17).
    struct path_case {
        long N, D, n, c;
        double middle;
    } const cases[] = {{3000, 700, 20, 2, 0.5}, {3000, 60, 400, 3, 0.1}, {5000, 4000, 100, 78, 0.95}};
    for (const path_case& k : cases) {
        path_start start = start_path(k.N, k.D, k.n, k.c, hypergeometric_tails(k.N, k.D, k.n, k.c));
        ASSERT_TRUE(start.ok) << described(k.N, k.D, k.n, k.c);
        int checked = 0;
        walk_path(start.path, 1500, k.middle, [&](const hypergeometric_path& p) {
            if (++checked % 7 != 0) return;  // every seventh step: the exact sums are long
            const mpq_class exact = exact_of(p.N, p.D, p.n, p.c).accept;
            const double bound = path_accept_error(p);
            const std::string what = described(p.N, p.D, p.n, p.c);
            EXPECT_LE(abs(mpq_class(path_accept(p)) - exact), mpq_class(bound)) << what;
            EXPECT_LT(bound, 1e-10) << what;
        });
    }
}

TEST(HypergeometricPath, WithinItsBoundOfTheAccurateTailsOfTheLargestLots) {
    // Two million steps from the producer's and the consumer's points of a
    // design at N = 2e9 (past the million after which a design anchors again),
    // checked every 4,099 steps against the accurate tails, each within its
    // own bound of the exact value (HighPrecisionValuesOfLargeLots).
    struct path_case {
        long D, n, c;
        double middle;
    } const cases[] = {{600000000, 165011884, 49512839, 0.95}, {601000000, 165011884, 49512839, 0.1},
                       {20000000, 18000000, 183000, 0.999}};
    for (const path_case& k : cases) {
        const long N = 2000000000;
        path_start start = start_path(N, k.D, k.n, k.c, hypergeometric_tails(N, k.D, k.n, k.c));
        ASSERT_TRUE(start.ok);
        std::int64_t steps = 0;
        double worst = 0;
        walk_path(start.path, 2000000, k.middle, [&](const hypergeometric_path& p) {
            if (++steps % 4099 != 0) return;
            const tail_pair accurate = hypergeometric_tails(N, p.D, p.n, p.c);
            const double bound = path_accept_error(p);
            EXPECT_LE(std::fabs(path_accept(p) - accurate.accept), bound + accurate.accept_error)
                << described(N, p.D, p.n, p.c);
            worst = std::max(worst, bound);
        });
        EXPECT_LT(worst, 1e-9) << k.D;
    }
}

TEST(HypergeometricPath, StopsWhereItsStepsDoNotHold) {
    // c reaches the sample or D, the sample reaches the conforming items or
    // the lot's last item but one: the step is refused, the path unchanged.
    path_start start = start_path(10, 3, 3, 1, hypergeometric_tails(10, 3, 3, 1));
    ASSERT_TRUE(start.ok);
    hypergeometric_path p = start.path;
    EXPECT_TRUE(next_acceptance(p));  // c = 2 < n = 3, c < D
    EXPECT_FALSE(next_acceptance(p)); // c = 3 = D
    EXPECT_EQ(p.c, 2);
    EXPECT_TRUE(next_item(p));         // n = 4, 2 conforming of 7
    EXPECT_TRUE(next_item(p));
    EXPECT_TRUE(next_item(p));
    EXPECT_TRUE(next_item(p));         // n = 7, 5 conforming
    EXPECT_TRUE(next_item(p));         // n = 8 = N - 2, 6 conforming
    EXPECT_FALSE(next_item(p));        // n = 9 would be N - 1
    EXPECT_EQ(p.n, 8);
    EXPECT_FALSE(start_path(10, 3, 3, 3, hypergeometric_tails(10, 3, 3, 3)).ok);  // c = n
    EXPECT_FALSE(start_path(10, 3, 8, 0, hypergeometric_tails(10, 3, 8, 0)).ok);  // 8 conforming of 7
}

TEST(HypergeometricTails, OutsideTheSupportExactly) {
    // c below the least possible count, or at or above the largest.
    const tail_pair none = hypergeometric_tails(100, 95, 10, 4);  // at least 5 nonconforming in any 10
    EXPECT_EQ(none.accept, 0.0);
    EXPECT_EQ(none.reject, 1.0);
    EXPECT_EQ(none.accept_error, 0.0);
    const tail_pair all = hypergeometric_tails(100, 3, 10, 3);  // at most 3
    EXPECT_EQ(all.accept, 1.0);
    EXPECT_EQ(all.reject, 0.0);
    EXPECT_EQ(all.reject_error, 0.0);
    // A tail below the least double is 0, with a bound that says so.
    const tail_pair far = hypergeometric_tails(2000000000, 1000000000, 1000000000, 999999999);
    EXPECT_EQ(far.accept, 1.0);
    EXPECT_EQ(far.reject, 0.0);
    EXPECT_GT(far.reject_error, 0.0);
    EXPECT_LE(far.reject_error, 1e-323);
}

TEST(HypergeometricTails, SameBitsOnAnyNumberOfCores) {
    // The longest sums are cut into segments by their length alone.
    struct restore_cores {
        ~restore_cores() { limit_cores(0); }
    } restore;
    const long plans[][4] = {{2000000000, 1000000000, 500000000, 1000000000},
                             {2000000000, 700000000, 210000000, 600000000},
                             {1999999999, 999999999, 499990000, 1000000001}};
    for (const auto& p : plans) {
        limit_cores(1);
        const tail_pair one = hypergeometric_tails(p[0], p[3], p[1], p[2]);
        EXPECT_GT(one.terms, 50000);  // long enough to be cut into segments
        for (unsigned cores : {2u, 3u, 0u}) {
            limit_cores(cores);
            const tail_pair many = hypergeometric_tails(p[0], p[3], p[1], p[2]);
            EXPECT_EQ(many.accept, one.accept) << cores;
            EXPECT_EQ(many.reject, one.reject) << cores;
            EXPECT_EQ(many.accept_error, one.accept_error) << cores;
        }
    }
}

// Plan: what one index's work throws reaches the caller, on any number of
// cores, and the helpers serve the next call as before.
TEST(ParallelWork, WhatAWorkThrowsReachesTheCaller) {
    struct restore_cores {
        ~restore_cores() { limit_cores(0); }
    } restore;
    for (unsigned cores : {1u, 2u, 4u}) {
        limit_cores(cores);
        std::vector<int> done(1000, 0);
        bool caught = false;
        try {
            parallel_for(done.size(), [&](std::size_t i) {
                if (i == 500) throw std::bad_alloc();
                done[i] = 1;
            });
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught) << cores;
        EXPECT_EQ(done[500], 0);
        std::vector<std::size_t> squares(1000, 0);
        parallel_for(squares.size(), [&](std::size_t i) { squares[i] = i * i; });
        for (std::size_t i = 0; i < squares.size(); ++i) ASSERT_EQ(squares[i], i * i) << cores;
    }
}

}  // namespace
}  // namespace tamrel
