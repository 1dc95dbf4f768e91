// The fast sum against the literal one, bit for bit: every term of the literal
// sum is computed there, so any shortcut that changed a single rounding shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "math/classic/log_term.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"

namespace tamrel {
namespace {

struct plan {
    std::int32_t N, D, n, c;
};

std::ostream& operator<<(std::ostream& out, const plan& p) {
    return out << "(N, D, n, c) = (" << p.N << ", " << p.D << ", " << p.n << ", " << p.c << ")";
}

// The literal sum, with one liberty: stretches of x where hypergeometric_term
// is exactly 0.0 (x > D, or x < n - (N - D)) are stepped over instead of being
// added one by one, which adds nothing; both ends of each stretch are checked.
// Plans with c near 2e9 would otherwise take many seconds of adding zeros.
double literal_sum(const plan& p) {
    const std::int32_t low = std::max<std::int32_t>(0, p.n - (p.N - p.D));
    const std::int32_t high = std::min(p.c, p.D);
    if (low > 0) {
        EXPECT_EQ(hypergeometric_term(p.N, p.D, p.n, 0), 0.0) << p;
        EXPECT_EQ(hypergeometric_term(p.N, p.D, p.n, low - 1), 0.0) << p;
    }
    if (high < p.c) {
        EXPECT_EQ(hypergeometric_term(p.N, p.D, p.n, high + 1), 0.0) << p;
        EXPECT_EQ(hypergeometric_term(p.N, p.D, p.n, p.c), 0.0) << p;
    }
    if (low == 0 && high == p.c) return acceptance_probability_literal(p.N, p.D, p.n, p.c);
    double Pa = 0.0;
    for (std::int32_t x = low; x <= high; ++x) {
        double t = hypergeometric_term(p.N, p.D, p.n, x);
        if (t > 1.0) t = 1.0;
        Pa = static_cast<double>(static_cast<long double>(t) + static_cast<long double>(Pa));
    }
    return std::min(Pa, 1.0);
}

void expect_same_bits(const plan& p) {
    const double fast = acceptance_probability(p.N, p.D, p.n, p.c);
    const double literal = literal_sum(p);
    EXPECT_EQ(std::signbit(fast), std::signbit(literal)) << p;
    EXPECT_EQ(fast, literal) << p << ": " << std::hexfloat << fast << " vs " << literal;
}

// A seeded spread of plans whose literal sum stays short (at most budget
// terms), from tiny to the largest populations, with c and D at both ends and
// around the middle.
std::vector<plan> random_plans(std::uint64_t seed, int count, std::int64_t budget) {
    std::mt19937_64 random(seed);
    auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    auto log_uniform = [&](std::int64_t low, std::int64_t high) {
        const double u =
            std::uniform_real_distribution<double>(std::log(double(low)), std::log(double(high) + 1))(random);
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::exp(u)), low, high);
    };
    std::vector<plan> plans;
    while (static_cast<int>(plans.size()) < count) {
        std::int64_t N = 0;
        switch (uniform(0, 3)) {
            case 0:
                N = uniform(2, 1000);
                break;
            case 1:
                N = uniform(1000, 1000000);
                break;
            case 2:
                N = log_uniform(1000000, 2000000000);
                break;
            default:
                N = 2000000000 - uniform(0, 1000);
                break;
        }
        const std::int64_t n = log_uniform(1, N - 1);
        std::int64_t D = 0;
        switch (uniform(0, 2)) {
            case 0:
                D = uniform(1, std::min<std::int64_t>(N - 1, 50));
                break;
            case 1:
                D = N - uniform(1, std::min<std::int64_t>(N - 1, 50));
                break;
            default:
                D = log_uniform(1, N - 1);
                break;
        }
        const std::int64_t mode = (n + 1) * (D + 1) / (N + 2);
        std::int64_t c = 0;
        switch (uniform(0, 2)) {
            case 0:
                c = uniform(0, std::min<std::int64_t>(n - 1, 100));
                break;
            case 1:
                c = n - 1 - uniform(0, std::min<std::int64_t>(n - 1, 100));
                break;
            default: {
                const std::int64_t spread = static_cast<std::int64_t>(4 * std::sqrt(double(mode) + 1)) + 2;
                c = std::clamp<std::int64_t>(mode + uniform(-spread, spread), 0, n - 1);
            }
        }
        if (c + 1 > budget) continue;
        plans.push_back({static_cast<std::int32_t>(N), static_cast<std::int32_t>(D), static_cast<std::int32_t>(n),
                         static_cast<std::int32_t>(c)});
    }
    return plans;
}

TEST(AcceptanceProbabilitySpeed, SameBitsAsTheLiteralSumOnRandomPlans) {
    for (const plan& p : random_plans(20261223, 3000, 50000)) expect_same_bits(p);
}

TEST(AcceptanceProbabilitySpeed, SameBitsAtTheEdges) {
    const plan plans[] = {
        {500, 25, 100, 0},
        {10, 1, 5, 2},
        {2, 1, 1, 0},
        {1999999995, 1, 1, 0},
        {1999999995, 1, 3, 2},  // a term above 1
        {2000000000, 100, 100, 99},
        {2000000000, 1000, 1000, 999},
        {1999999993, 70, 2000, 1999},
        {2000000000, 1, 1999999999, 1999999998},           // one candidate term
        {2000000000, 1999999999, 1999999999, 1999999998},  // one candidate term, at the top
        {1000, 500, 999, 998},
        {1000, 999, 500, 499},
        {1000000, 500000, 1000, 520},
        {2000000000, 1000000000, 20000, 9800},
        {2000000000, 1000000000, 20000, 19999},
        {2000000000, 2000, 1000000000, 1100},
        {2000000000, 1999998000, 1000000000, 999999999},
        {2000000000, 1000000000, 1999990000, 1000000000 - 9990},  // low > 0: x >= n - (N - D)
    };
    for (const plan& p : plans) expect_same_bits(p);
}

// Plans where the fast sum's safeguards decide the last bit. Each was found by
// running the fast sum with one safeguard weakened beside the real one on
// 280,000 random plans (the c < 30,000 among those whose bits changed, so that
// their literal sums stay short):
// - tail: the tail stop at half an ulp instead of a quarter, without the
//   2·error margin; the first skipped term lands on a double-rounding tie;
// - prefix: the prefix cut at 40 below the top term with the upper run started
//   where the lower one starts, as if the skipped prefix summed to its last term.
TEST(AcceptanceProbabilitySpeed, SameBitsWhereTheSafeguardsDecide) {
    const plan tail[] = {
        {44449, 4903, 10877, 1467},           {1249727729, 20741390, 188305, 3698},
        {271311, 24782, 50422, 5284},         {1999999103, 65312, 496071101, 17401},
        {1999999413, 11506, 238964950, 1689},
    };
    const plan prefix[] = {
        {1999999909, 5391, 109056265, 175},   {2418221, 513264, 40337, 8254},  {746161, 331795, 2377, 1287},
        {1999999285, 1864698, 9166543, 7983}, {1999999615, 26118541, 2250836, 29952},
        {1999999968, 4158, 439842409, 703},   {31279, 8130, 10245, 2474},      {1999999876, 30507744, 11232, 83},
    };
    for (const plan& p : tail) expect_same_bits(p);
    for (const plan& p : prefix) expect_same_bits(p);
}

// Plans whose two runs do not meet after the first, closer prefix cut, so that
// the second cut gives the sum (found among 200,000 random plans).
TEST(AcceptanceProbabilitySpeed, SameBitsWhereTheFirstRunsDoNotMeet) {
    const plan plans[] = {
        {2307, 1103, 781, 422},
        {1078, 353, 417, 97},
        {120893, 15847, 1278, 88},
        {45882611, 8474624, 5981, 845},
        {800001358, 5422, 225399383, 1466},
    };
    for (const plan& p : plans) {
        sum_work work;
        EXPECT_EQ(acceptance_probability(p.N, p.D, p.n, p.c, work), acceptance_probability_literal(p.N, p.D, p.n, p.c))
            << p;
        EXPECT_EQ(work.fallbacks, 1) << p;
    }
}

// The work the shortcuts save, so that one that stops working shows even while
// the bits stay right (a prefix cut too close to the top makes the two runs
// never meet: every sum then runs to its end a second time). The counts are
// those of today's sum with room for a block of terms computed ahead on many
// cores and thrown away; each is below what the sum took with the prefix cut
// only e^-60 below the top term, given in the comments. The fallback must not
// be taken.
TEST(AcceptanceProbabilitySpeed, ShortcutsDoTheirWork) {
    struct work_case {
        plan p;
        std::int64_t most_log_terms;
    } const cases[] = {
        // The worst plan: 147,489 on one core (171,854), 204,957 without the
        // stop at a sum of 1.
        {{2000000000, 1000000000, 1000000000, 999999999}, 165000},
        {{2000000000, 1000000000, 1000000000, 500000000}, 115000},  // 97,322 (122,508)
        {{2000000000, 1000000000, 1000000, 500000}, 5000},          // 4,374 (5,499)
        {{2000000000, 200000000, 5000000, 499000}, 5600},           // 5,009 (6,415)
        {{500, 25, 100, 0}, 1},
    };
    for (const auto& c : cases) {
        sum_work work;
        acceptance_probability(c.p.N, c.p.D, c.p.n, c.p.c, work);
        EXPECT_LE(work.log_terms, c.most_log_terms) << c.p;
        EXPECT_EQ(work.fallbacks, 0) << c.p;
    }
    // A long sum computes each ln k! that two of its argument families share
    // once. On the worst plan the two families, x + 1 and n - x + 1, overlap,
    // and 194,577 values serve 147,489 terms that would take two each. With
    // D = 0.4 N there are four families in two pairs, x + 1 with D - x + 1
    // near 4e8 and n - x + 1 with ((x - n) - D) + N + 1 near 6e8: 381,290
    // values serve 147,489 terms that would take four each.
    const struct {
        plan p;
        std::int64_t most_ln_factorials;
    } shared[] = {
        {{2000000000, 1000000000, 1000000000, 999999999}, 200000},
        {{2000000000, 800000000, 1000000000, 500000000}, 400000},
    };
    for (const auto& c : shared) {
        sum_work work;
        acceptance_probability(c.p.N, c.p.D, c.p.n, c.p.c, work);
        EXPECT_LE(work.ln_factorials, c.most_ln_factorials) << c.p;
    }
}

// Long sums compute their terms in blocks on all cores; the bits may not
// depend on how many there are.
TEST(AcceptanceProbabilitySpeed, SameBitsOnAnyNumberOfCores) {
    const plan plans[] = {
        {2000000000, 1000000000, 1000000000, 999999999},  // the worst plan
        {2000000000, 1000000000, 1000000000, 500000000},
        {2000000000, 999905861, 1000000000, 500000000},
        {2000000000, 1000000000, 1000000, 500000},
        {100000000, 30000000, 5000000, 1500500},
    };
    struct restore_cores {
        ~restore_cores() { limit_cores(0); }
    } restore;
    for (const plan& p : plans) {
        limit_cores(1);
        const double one = acceptance_probability(p.N, p.D, p.n, p.c);
        for (const unsigned cores : {2u, 3u, 0u}) {
            limit_cores(cores);
            EXPECT_EQ(acceptance_probability(p.N, p.D, p.n, p.c), one) << p << " on " << cores_in_use() << " cores";
        }
    }
}

TEST(AcceptanceProbabilitySpeed, SameBitsOnLargePlans) {
    // Plans whose literal sum runs for a second or so each.
    const plan plans[] = {
        {2000000000, 1000000000, 1000000, 500000},
        {2000000000, 1000000000, 1000000, 999999},
        {2000000000, 200000000, 5000000, 499000},
        {1999999999, 1999000000, 1000000, 999000},
        // Long sums whose argument families share ln k!: in two pairs, and all
        // four together across 2^20, where ln k! changes its way.
        {2000000, 800000, 1000000, 500000},
        {4200000, 2097000, 2100000, 1500000},
    };
    for (const plan& p : plans) expect_same_bits(p);
}

TEST(AcceptanceProbabilitySpeed, LogTermErrorIsWellWithinItsBound) {
    // Against ln P(X = x) from lgammal (relative error near 1e-19, so within
    // about 1e-8 of the truth at 4e10): the shortcuts assume less than 1e-3.
    double worst = 0;
    for (const plan& p : random_plans(7, 300, 2000000000)) {
        const plan_logs logs = logs_of_plan(p.N, p.D, p.n);
        const std::int64_t low = std::max<std::int64_t>(0, std::int64_t{p.n} - (std::int64_t{p.N} - p.D));
        const std::int64_t high = std::min<std::int64_t>(p.n, p.D);
        for (std::int64_t x : {low, (low + high) / 2, high, std::clamp<std::int64_t>(p.c, low, high)}) {
            auto lnf = [](std::int64_t k) { return std::lgamma(static_cast<long double>(k) + 1); };
            const long double exact = lnf(p.n) - lnf(p.N - std::int64_t{p.D} - p.n + x) - lnf(x) - lnf(p.n - x) -
                                      lnf(p.D - x) - lnf(p.N) + lnf(std::int64_t{p.N} - p.n) +
                                      lnf(std::int64_t{p.N} - p.D) + lnf(p.D);
            worst = std::max(worst, static_cast<double>(std::fabs(log_term(logs, x) - exact)));
        }
    }
    EXPECT_LT(worst, 1e-4);
    RecordProperty("worst_log_term_error", std::to_string(worst));
}

}  // namespace
}  // namespace tamrel
