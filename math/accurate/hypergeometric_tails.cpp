// Both tails of the hypergeometric law, each summed as itself.
//
// Method. Each tail is summed from its inner end outward, away from the mode,
// so that its terms fall all the way: for the lower tail P(X <= c) from c down
// when c lies below the mode, else the upper tail P(X > c) from c + 1 up. The
// other tail is 1 minus it when the sum is at most 1/2 (no digits are lost:
// the difference is at least 1/2); otherwise both sides of the mode are summed
// too. The tail needs one term computed accurately on its own, the anchor; the
// rest come from the ratios of neighbouring terms, which are quotients of two
// exact products of counts.
//
// The anchor. ln t(x) is formed as Loader's saddle-point form: with p = n / N,
// t(x) = b(x; D, p) b(n - x; N - D, p) / b(n; N, p) for the binomial terms b,
// and each ln b(k; M, p) = s(M) - s(k) - s(M - k) - bd0(k, Mp) - bd0(M - k, Mq)
// + 1/2 ln(M / (2 pi k (M - k))), where s is the remainder of Stirling's series
// and bd0(x, mu) = x ln(x / mu) + mu - x >= 0 is computed without cancelling its
// terms. All deviances enter with one sign and the s values are below 0.09, so
// the error of ln t(x) is a few roundings of the deviances' total, which is at
// most about 750 for any term above the least double: about 1e-16, where
// differences of ln-gamma values near 4e10 would lose 1e-5. Every mean
// M p = M n / N is kept as the exact product M n over N, so that x - mu and
// (x - mu) / (x + mu) come from exact 64-bit integers with one rounding each.
//
// The sum. A step of two terms costs one division in extended precision:
// t(x + 1) / t(x) = a1 / b1 and t(x + 2) / t(x + 1) = a2 / b2 give the pair's
// sum t (a1 (b2 + a2)) / (b1 b2) and the next t = t a1 a2 / (b1 b2). Each a, b
// and b + a is an exact integer below 2^63, so a pair adds at most five
// roundings of 2^-64 to the running term and one to the sum. The sum ends where
// the rest is provably below 2^-58 of it: the hypergeometric law is log-concave,
// so the ratios only fall along the run and the rest after a term t is at most
// t r / (1 - r) for the next ratio r. A long sum is cut into segments of at most
// 16,384 terms, each with an anchor of its own, computed on all cores and added
// in their order, so that a chain of products never grows long and the bits do
// not depend on the number of cores.
//
// Error. Every part carries a bound: the anchor's from its deviances, the
// chain's from its length, the cut's from the rule above, and the last rounding
// to double as the difference itself. Measured against exact fractions and
// high-precision sums (tests/hypergeometric_tails_test.cpp): a few parts in
// 1e16 for the largest lots; the bound itself stays below 1e-14 relative.
#include "math/accurate/hypergeometric_tails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "math/accurate/tail_sum.h"
#include "math/classic/oc_math.h"

namespace tamrel {

namespace {

using namespace tail_sums;

struct counts {
    std::int64_t N, D, n;
};

// ln t(x) for the x in the support, 1 <= D <= N - 1 and 1 <= n <= N - 1.
log_value ln_term(const counts& p, std::int64_t x) {
    const std::int64_t N = p.N, D = p.D, n = p.n, M = N - D, y = n - x;
    const extended deviances = deviance(x, D * n, N) + deviance(D - x, D * (N - n), N) +
                               deviance(y, M * n, N) + deviance(M - y, M * (N - n), N);
    extended stirling = stirling_remainder(n) + stirling_remainder(N - n) - stirling_remainder(N);
    extended factor = static_cast<extended>(n * (N - n)) / static_cast<extended>(N);
    int general = 0;  // binomial terms with 0 < k < M, which have a Stirling factor
    if (0 < x && x < D) {
        stirling += stirling_remainder(D) - stirling_remainder(x) - stirling_remainder(D - x);
        factor *= static_cast<extended>(D) / static_cast<extended>(x * (D - x));
        ++general;
    }
    if (0 < y && y < M) {
        stirling += stirling_remainder(M) - stirling_remainder(y) - stirling_remainder(M - y);
        factor *= static_cast<extended>(M) / static_cast<extended>(y * (M - y));
        ++general;
    }
    const extended prefactor = 0.5L * std::log(factor) + (1 - general) * half_ln_2pi;
    // Each deviance within 24 roundings of itself (the far form's two parts
    // differ by a factor of 1.1 or more), the prefactor within 16 of itself
    // plus its log, the twelve sums of the total: 64 roundings of everything.
    return {prefactor + stirling - deviances, 64 * extended_unit * (deviances + std::fabs(prefactor) + 1)};
}

// t(x + step) / t(x) = above / below, both exact products of counts.
struct ratio {
    std::int64_t above, below;
};

// The ratios along one direction, the counts held where the inner loop
// keeps them.
template <int step>
struct ratios_along {
    std::int64_t rest, n, D;  // N - D - n, n, D
    ratio at(std::int64_t x) const {
        if constexpr (step < 0) return {x * (rest + x), (n - x + 1) * (D - x + 1)};
        return {(n - x) * (D - x), (x + 1) * (rest + x + 1)};
    }
};

// Whether the rest after a term t, whose next ratio is next, is below
// cut_fraction of total.
bool rest_is_below(const ratio& next, extended t, extended total) {
    const extended r = static_cast<extended>(next.above) / static_cast<extended>(next.below) * (1 + 4 * extended_unit);
    return tail_sums::rest_is_below(r, t, total);
}

// The first count terms from x0 along step, relative to t(x0), or fewer when
// cut is set and the rest is provably below cut_fraction of the sum.
template <int step>
chain chain_sum_along(const counts& p, std::int64_t x0, std::int64_t count, bool cut) {
    const ratios_along<step> ratios{p.N - p.D - p.n, p.n, p.D};
    extended sum = 1, t = 1;
    std::int64_t x = x0, left = count - 1;
    while (left >= 2) {
        // Up to 32 pairs between the checks of the cut.
        const std::int64_t pairs = std::min<std::int64_t>(left / 2, 32);
        for (std::int64_t i = 0; i < pairs; ++i) {
            const ratio r1 = ratios.at(x), r2 = ratios.at(x + step);
            const extended inverse = 1 / (static_cast<extended>(r1.below) * static_cast<extended>(r2.below));
            const extended a1 = static_cast<extended>(r1.above);
            sum += t * (a1 * static_cast<extended>(r2.below + r2.above) * inverse);
            t *= a1 * static_cast<extended>(r2.above) * inverse;
            x += 2 * step;
        }
        left -= 2 * pairs;
        if (cut && rest_is_below(ratios.at(x), t, sum)) return {sum, t, x, count - left};
    }
    if (left == 1) {
        const ratio r = ratios.at(x);
        t *= static_cast<extended>(r.above) / static_cast<extended>(r.below);
        sum += t;
        x += step;
    }
    return {sum, t, x, count};
}

chain chain_sum(const counts& p, std::int64_t x0, int step, std::int64_t count, bool cut) {
    return step < 0 ? chain_sum_along<-1>(p, x0, count, cut) : chain_sum_along<+1>(p, x0, count, cut);
}

// The relative error bound of a chain of the given length: five roundings per
// pair in the running term, one per pair in the sum, and a few at its ends.
extended chain_error(std::int64_t terms) { return (3 * static_cast<extended>(terms) + 8) * extended_unit; }

// Whether the rest after the term t at x (along step) is below cut_fraction of total.
bool rest_is_negligible(const counts& p, std::int64_t x, int step, extended t, extended total) {
    const ratio next = step < 0 ? ratios_along<-1>{p.N - p.D - p.n, p.n, p.D}.at(x)
                                : ratios_along<+1>{p.N - p.D - p.n, p.n, p.D}.at(x);
    return rest_is_below(next, t, total);
}

// The hypergeometric law as tail_sums' sums take it.
struct hypergeometric_law {
    counts p;
    log_value ln_term(std::int64_t x) const { return tamrel::ln_term(p, x); }
    chain chain_sum(std::int64_t x0, int step, std::int64_t count, bool cut) const {
        return tamrel::chain_sum(p, x0, step, count, cut);
    }
    bool rest_is_negligible(std::int64_t x, int step, extended t, extended total) const {
        return tamrel::rest_is_negligible(p, x, step, t, total);
    }
    double spread() const {
        return std::sqrt(static_cast<double>(p.n) * static_cast<double>(p.D) / static_cast<double>(p.N) *
                         static_cast<double>(p.N - p.D) / static_cast<double>(p.N) *
                         static_cast<double>(p.N - p.n) / static_cast<double>(p.N));
    }
    extended chain_error(std::int64_t terms) const { return tamrel::chain_error(terms); }
};

}  // namespace

tail_pair hypergeometric_tails(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    const std::int64_t lo = std::max<std::int64_t>(0, n - (N - D)), hi = std::min(n, D);
    if (c < lo) return {0.0, 1.0, 0.0, 0.0, 0};
    if (c >= hi) return {1.0, 0.0, 0.0, 0.0, 0};
    // Now lo <= c < hi: 1 <= D <= N - 1, 1 <= n <= N - 1, and every term from lo
    // to hi is positive.
    const std::int64_t mode = std::clamp((n + 1) * (D + 1) / (N + 2), lo, hi);
    return tails_of(hypergeometric_law{{N, D, n}}, lo, hi, mode, c);
}

std::optional<log_tail> hypergeometric_log_tail(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c,
                                                bool accept) {
    const std::int64_t lo = std::max<std::int64_t>(0, n - (N - D)), hi = std::min(n, D);
    if (accept ? c < lo : c >= hi) return std::nullopt;  // exactly 0
    if (accept ? c >= hi : c < lo) return log_tail{0, 0};  // exactly 1
    const std::int64_t mode = std::clamp((n + 1) * (D + 1) / (N + 2), lo, hi);
    const hypergeometric_law law{{N, D, n}};
    // The tail on the far side of c from the mode is summed from its inner
    // end, in units of that term; the other is at least about 1/2.
    const std::int64_t inner = accept ? c : c + 1;
    if (accept ? c < mode : c >= mode) {
        const extended unit_ln = law.ln_term(inner).value;
        const tail_sum sum = accept ? sum_from(law, c, -1, lo, unit_ln) : sum_from(law, c + 1, +1, hi, unit_ln);
        // The unit's own error is in the sum's bound (its exponential's).
        const extended relative = sum.error / sum.value * (1 + 0x1p-50L);
        return log_tail{unit_ln + std::log(sum.value), relative + 4 * extended_unit * std::fabs(unit_ln)};
    }
    const tail_pair tails = tails_of(law, lo, hi, mode, c);
    const double value = accept ? tails.accept : tails.reject, error = accept ? tails.accept_error : tails.reject_error;
    return log_tail{std::log(static_cast<extended>(value)), error / value * 2};
}

point_probability hypergeometric_point(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t x) {
    const std::int64_t lo = std::max<std::int64_t>(0, n - (N - D)), hi = std::min(n, D);
    if (x < lo || x > hi) return {0.0, 0.0};
    if (lo == hi) return {1.0, 0.0};  // one count possible: D or n is 0 or all
    return point_of(ln_term({N, D, n}, x));
}

}  // namespace tamrel
