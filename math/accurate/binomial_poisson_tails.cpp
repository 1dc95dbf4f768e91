// Both tails of the binomial and Poisson laws, each summed as itself, by the
// sum that the lot's law uses (tail_sum.h): from the tail's inner end away from
// the mode, with one anchor computed on its own for each run of terms. Where
// that sum would be long, at counts of a hundred and more within a quarter of
// the mean, the uniform expansion (uniform_expansion.h) gives both tails in a
// time that does not grow with the mean; beyond a quarter the terms fall by a
// fifth at each step and the sum is short.
//
// The anchor. Loader's saddle-point form, as for the lot:
// ln b(x; n, p) = s(n) - s(x) - s(n - x) - bd0(x, np) - bd0(n - x, nq)
// + 1/2 ln(n / (2 pi x (n - x))) for 0 < x < n, and -bd0(x, np) - bd0(n - x, nq)
// at x = 0 and x = n; ln P(X = x) = -s(x) - bd0(x, mu) - 1/2 ln(2 pi x) for the
// Poisson law with mean mu (-mu at x = 0). The deviance bd0 needs x - mu with
// few roundings: near the mean it is the small difference of two large
// numbers. So mu = n p is kept as two exact products, n times the upper and
// the lower half of p's significand (n < 2^31: 63 bits each), and
// x - mu = (x - n p_hi) - n p_lo has one rounding, the first difference being
// exact where the series is used (x within 22 % of mu: Sterbenz). The gap of
// the binomial's other side, (n - x) - nq, is the same gap negated, exactly.
//
// The chain. t(x + 1) / t(x) is (n - x) / (x + 1) times p / q for the binomial
// and mu / (x + 1) for the Poisson law: the ratio p / q or the mean carries
// two roundings, and each step three more (the product, the quotient, the
// running term), one for the sum: so a chain of k terms is within (6k + 8)
// roundings, and each chain is at most one segment of 16,384 terms from its
// anchor. Both laws are log-concave, so the ratios fall away from the mode
// and the rest after a term t is at most t r / (1 - r).
#include "math/accurate/binomial_poisson_tails.h"

#include <cmath>

#include "math/accurate/tail_sum.h"
#include "math/accurate/uniform_expansion.h"

namespace tamrel {

namespace {

using namespace tail_sums;

// k v exactly, as two parts: k < 2^31, v split into two parts of at most 32
// significant bits each.
struct exact_product {
    extended hi, lo;
    extended value() const { return hi + lo; }
    extended gap(std::int64_t x) const { return (static_cast<extended>(x) - hi) - lo; }
};
exact_product times(std::int64_t k, extended v) {
    // Veltkamp's split: upper has the leading 32 bits, lower = v - upper
    // (exact) the rest, in at most 32 bits with its sign.
    const extended spread = v * 0x1.00000001p32L;  // 2^32 + 1
    const extended upper = spread - (spread - v);
    const extended lower = v - upper;
    const auto K = static_cast<extended>(k);
    return {K * upper, K * lower};
}

// The error bound of a term's logarithm: as for the lot, with room for the
// two roundings of each mean.
log_value bounded(extended prefactor, extended stirling, extended deviances) {
    return {prefactor + stirling - deviances, 128 * extended_unit * (deviances + std::fabs(prefactor) + 1)};
}

extended chain_bound(std::int64_t terms) { return (6 * static_cast<extended>(terms) + 8) * extended_unit; }

// The first count terms from x0 along step, t(x + step) = t(x) ratio(x),
// relative to t(x0); fewer when cut is set and the rest is provably below
// cut_fraction of the sum.
template <typename Ratio>
chain chain_of(std::int64_t x0, int step, std::int64_t count, bool cut, const Ratio& ratio) {
    extended sum = 1, t = 1;
    std::int64_t x = x0;
    for (std::int64_t taken = 1; taken < count; ++taken) {
        t *= ratio(x);
        sum += t;
        x += step;
        // The rest is checked after 2, 4, 8, 16 and 32 terms, then every 64.
        const bool check = (taken & 63) == 0 || (taken < 64 && (taken & (taken - 1)) == 0 && taken > 1);
        if (cut && check && rest_is_below(ratio(x) * (1 + 8 * extended_unit), t, sum)) {
            return {sum, t, x, taken + 1};
        }
    }
    return {sum, t, x, count};
}

struct binomial_law {
    std::int64_t n;
    extended p, q, odds, inverse_odds;  // q = 1 - p, odds = p / q
    exact_product mean;                 // n p
    extended other_mean;                // n q

    log_value ln_term(std::int64_t x) const {
        const extended gap = mean.gap(x);
        const extended deviances = deviance_of_gap(x, mean.value(), gap) + deviance_of_gap(n - x, other_mean, -gap);
        if (x == 0 || x == n) return bounded(0, 0, deviances);
        const extended stirling = stirling_remainder(n) - stirling_remainder(x) - stirling_remainder(n - x);
        const extended factor = static_cast<extended>(n) / (static_cast<extended>(x) * static_cast<extended>(n - x));
        return bounded(0.5L * std::log(factor) - half_ln_2pi, stirling, deviances);
    }
    extended ratio(std::int64_t x, int step) const {
        if (step > 0) return static_cast<extended>(n - x) * odds / static_cast<extended>(x + 1);
        return static_cast<extended>(x) * inverse_odds / static_cast<extended>(n - x + 1);
    }
    chain chain_sum(std::int64_t x0, int step, std::int64_t count, bool cut) const {
        return chain_of(x0, step, count, cut, [&](std::int64_t x) { return ratio(x, step); });
    }
    bool rest_is_negligible(std::int64_t x, int step, extended t, extended total) const {
        if (x == 0 || x == n) return true;
        return rest_is_below(ratio(x, step) * (1 + 8 * extended_unit), t, total);
    }
    double spread() const { return std::sqrt(static_cast<double>(n) * static_cast<double>(p * q)); }
    extended chain_error(std::int64_t terms) const { return chain_bound(terms); }
};

binomial_law binomial_of(std::int64_t n, extended p) {
    const extended q = 1 - p;
    const exact_product mean = times(n, p);
    return {n, p, q, p / q, q / p, mean, (static_cast<extended>(n) - mean.hi) - mean.lo};
}

struct poisson_law {
    exact_product mean;
    extended mu;

    log_value ln_term(std::int64_t x) const {
        const extended deviances = deviance_of_gap(x, mu, mean.gap(x));
        if (x == 0) return bounded(0, 0, deviances);
        return bounded(-0.5L * std::log(static_cast<extended>(x)) - half_ln_2pi, -stirling_remainder(x), deviances);
    }
    extended ratio(std::int64_t x, int step) const {
        if (step > 0) return mu / static_cast<extended>(x + 1);
        return static_cast<extended>(x) / mu;
    }
    chain chain_sum(std::int64_t x0, int step, std::int64_t count, bool cut) const {
        return chain_of(x0, step, count, cut, [&](std::int64_t x) { return ratio(x, step); });
    }
    bool rest_is_negligible(std::int64_t x, int step, extended t, extended total) const {
        if (x == 0) return true;
        return rest_is_below(ratio(x, step) * (1 + 8 * extended_unit), t, total);
    }
    double spread() const { return std::sqrt(static_cast<double>(mu)); }
    extended chain_error(std::int64_t terms) const { return chain_bound(terms); }
};

poisson_law poisson_of(std::int64_t m, extended u) {
    const exact_product mean = times(m, u);
    return {mean, mean.value()};
}

// Far enough above any Poisson count that matters: the sums stop long before.
constexpr std::int64_t poisson_end = std::int64_t{1} << 62;

std::int64_t mode_of(extended mean, std::int64_t hi) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(mean)), 0, hi);
}

// Small counts near a small mean: every term from x = 0, the first q^n =
// exp(n ln(1 - p)) or e^-mu on its own, the rest by ratios up to c. The
// terms rise to the mode, so that the sum to c loses no digits (6 roundings a
// term, as any chain); the upper tail is 1 minus it where it is at most 1/2,
// else the same chain goes on past c, its terms falling from there (c is then
// at or above the median, so at or above the mode less one).
constexpr extended small_mean = 50;
constexpr std::int64_t small_count = 64;

template <typename Law>
tail_pair from_zero(const Law& law, extended first, extended first_error, std::int64_t c, std::int64_t hi) {
    extended t = first, accept = first;
    for (std::int64_t x = 0; x < c; ++x) {
        t *= law.ratio(x, +1);
        accept += t;
    }
    const extended accept_error = accept * (first_error + chain_bound(c + 1));
    tail_pair result{};
    round_to(accept, accept_error, result.accept, result.accept_error);
    result.terms = c + 1;
    if (accept <= 0.5L) {
        round_to(1 - accept, accept_error + extended_unit, result.reject, result.reject_error);
        return result;
    }
    std::int64_t x = c + 1;
    t *= law.ratio(c, +1);
    extended reject = t;
    for (; x < hi && !law.rest_is_negligible(x, +1, t, reject); ++x) {
        t *= law.ratio(x, +1);
        reject += t;
    }
    const std::int64_t terms = x + 1;  // from x = 0
    extended reject_error = reject * (first_error + chain_bound(terms)) + (x < hi ? cut_fraction * reject * 1.01L : 0);
    if (reject == 0) reject_error = 0x1p-1074L;  // below the extended range
    round_to(reject, reject_error, result.reject, result.reject_error);
    result.terms = terms;
    return result;
}

// The first term's relative error: ln(1 - p) within 2 roundings, times n one
// more, and exp's own, each as large as the exponent (at most about the mean
// again, and the count's ln (1 - p) for p near 1).
extended exponent_error(extended exponent) { return 16 * extended_unit * (std::fabs(exponent) + 1); }

// P(X <= c) for X binomial(n, p) is the beta(c + 1, n - c) law's tail above
// p: r = n + 1 and t0 = (c + 1) / r, its deviance at p the two counts'
// deviances from the means r p and r q, whose gap c + 1 - r p is formed
// from the exact n p with two roundings.
bool binomial_expands(std::int64_t n, extended p, std::int64_t c) {
    const extended a = static_cast<extended>(c + 1), b = static_cast<extended>(n - c);
    const extended t0 = a / (a + b);
    return std::min(a, b) >= expansion_least && std::fabs(p - t0) <= expansion_reach * std::min(t0, 1 - t0);
}
tail_pair binomial_expanded(const binomial_law& law, std::int64_t c) {
    const std::int64_t a = c + 1, b = law.n - c;
    const extended r = static_cast<extended>(law.n + 1), t0 = static_cast<extended>(a) / r;
    const extended gap = law.mean.gap(a) - law.p;  // a - r p
    const extended deviance =
        deviance_of_gap(a, law.mean.value() + law.p, gap) + deviance_of_gap(b, law.other_mean + law.q, -gap);
    const extended ln_G = stirling_remainder(law.n + 1) - stirling_remainder(a) - stirling_remainder(b);
    const extended b_of_t0 = (1 - 2 * t0) / std::sqrt(t0 * (1 - t0));
    return expanded_tails({r, deviance, gap < 0 ? 1 : -1, ln_G, true, b_of_t0, static_cast<extended>(std::min(a, b))});
}

// P(X <= c) for X Poisson(mu) is the gamma(c + 1) law's tail above mu: r =
// c + 1, its deviance bd0(c + 1, mu).
bool poisson_expands(extended mu, std::int64_t c) {
    const auto a = static_cast<extended>(c + 1);
    return a >= expansion_least && std::fabs(mu / a - 1) <= expansion_reach;
}
tail_pair poisson_expanded(const poisson_law& law, std::int64_t c) {
    const std::int64_t a = c + 1;
    const extended gap = law.mean.gap(a);
    return expanded_tails({static_cast<extended>(a), deviance_of_gap(a, law.mu, gap), gap < 0 ? 1 : -1,
                           -stirling_remainder(a), false, 1, static_cast<extended>(a)});
}

}  // namespace

tail_pair binomial_tails(std::int64_t n, extended p, std::int64_t c) {
    if (c < 0) return {0.0, 1.0, 0.0, 0.0, 0};
    if (c >= n || p == 0) return {1.0, 0.0, 0.0, 0.0, 0};
    if (p == 1) return {0.0, 1.0, 0.0, 0.0, 0};
    // Now 0 <= c < n and 0 < p < 1: every term from 0 to n is positive; the
    // mode is the floor of (n + 1) p.
    const binomial_law law = binomial_of(n, p);
    if (c <= small_count && law.mean.value() <= small_mean) {
        const extended exponent = static_cast<extended>(n) * std::log1p(-p);
        return from_zero(law, std::exp(exponent), exponent_error(exponent), c, n);
    }
    if (binomial_expands(n, p, c)) return binomial_expanded(law, c);
    return tails_of(law, 0, n, mode_of(static_cast<extended>(n + 1) * p, n), c);
}

point_probability binomial_point(std::int64_t n, extended p, std::int64_t x) {
    if (x < 0 || x > n) return {0.0, 0.0};
    if (p == 0) return {x == 0 ? 1.0 : 0.0, 0.0};
    if (p == 1) return {x == n ? 1.0 : 0.0, 0.0};
    return point_of(binomial_of(n, p).ln_term(x));
}

tail_pair poisson_tails(std::int64_t m, extended u, std::int64_t c) {
    if (c < 0) return {0.0, 1.0, 0.0, 0.0, 0};
    if (m == 0 || u == 0) return {1.0, 0.0, 0.0, 0.0, 0};
    const poisson_law law = poisson_of(m, u);
    if (c <= small_count && law.mu <= small_mean) {
        return from_zero(law, std::exp(-law.mu), exponent_error(law.mu), c, poisson_end);
    }
    if (poisson_expands(law.mu, c)) return poisson_expanded(law, c);
    return tails_of(law, 0, poisson_end, mode_of(law.mu, poisson_end), c);
}

point_probability poisson_point(std::int64_t m, extended u, std::int64_t x) {
    if (x < 0) return {0.0, 0.0};
    if (m == 0 || u == 0) return {x == 0 ? 1.0 : 0.0, 0.0};
    return point_of(poisson_of(m, u).ln_term(x));
}

}  // namespace tamrel
