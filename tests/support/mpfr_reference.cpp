/*
 * Computes both tails of the binomial and Poisson laws by direct summation in 256-bit arithmetic.
 * Each law settles its degenerate parameters first, then hands both the logarithm of a term, the
 * ratio between neighbouring terms and the mode. The range is split at c and sum_range adds each
 * side separately, so a tiny tail keeps its own relative precision instead of losing it in 1 minus
 * the other.
 */
#include "support/mpfr_reference.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tamrel::reference {

namespace {

constexpr mpfr_prec_t bits = 256;

// Owns one MPFR value. Copying is deleted because two copies would share the same limbs and clear
// them twice. mpfr_t is an array type, so passing v lets the callee write into it.
struct number {
    mpfr_t v;
    number() { mpfr_init2(v, bits); mpfr_set_zero(v, 1); }
    ~number() { mpfr_clear(v); }
    number(const number&) = delete;
    number& operator=(const number&) = delete;
};

// The sum of the terms from first to last (first <= last) whose logarithm
// ln_term gives, from the largest of them (at peak, clamped) outward: ratio(k,
// step, r) sets r to t(k + step) / t(k).
void sum_range(std::int64_t first, std::int64_t last, std::int64_t peak,
               const std::function<void(std::int64_t, mpfr_t)>& ln_term,
               const std::function<void(std::int64_t, int, mpfr_t)>& ratio, mpfr_t out) {
    // With terms 0 to 10, mode 5 and c = 3, the accept range 0..3 starts at 3 and only descends,
    // while the reject range 4..10 starts at 5 and goes both ways.
    const std::int64_t start = std::clamp(peak, first, last);
    number t0, t, r, limit;
    ln_term(start, t0.v);
    mpfr_exp(t0.v, t0.v, MPFR_RNDN);
    mpfr_set(out, t0.v, MPFR_RNDN);
    for (int step : {-1, +1}) {
        // Each direction restarts from the starting term, which is already in out and so is
        // counted once.
        mpfr_set(t.v, t0.v, MPFR_RNDN);
        for (std::int64_t k = start; step < 0 ? k > first : k < last; k += step) {
            ratio(k, step, r.v);
            mpfr_mul(t.v, t.v, r.v, MPFR_RNDN);
            mpfr_add(out, out, t.v, MPFR_RNDN);
            // The terms fall away from the peak (log-concave laws).
            mpfr_mul_2si(limit.v, out, -200, MPFR_RNDN);
            if (mpfr_cmp(t.v, limit.v) < 0) break;
        }
    }
}

tails both(std::int64_t lo, std::int64_t hi, std::int64_t c, std::int64_t mode,
           const std::function<void(std::int64_t, mpfr_t)>& ln_term,
           const std::function<void(std::int64_t, int, mpfr_t)>& ratio) {
    // These two returns leave both ranges below non-empty, as std::clamp in sum_range requires,
    // and keep c + 1 from overflowing.
    if (c < lo) return {0, 1};
    if (c >= hi) return {1, 0};
    number accept, reject;
    sum_range(lo, c, mode, ln_term, ratio, accept.v);
    sum_range(c + 1, hi, mode, ln_term, ratio, reject.v);
    return {mpfr_get_ld(accept.v, MPFR_RNDN), mpfr_get_ld(reject.v, MPFR_RNDN)};
}

}  // namespace

tails binomial(std::int64_t n, long double p, std::int64_t c) {
    // At p = 0 or p = 1 all the probability sits on 0 or n, and one of the logarithms below would
    // be infinite.
    if (p == 0) return c >= 0 ? tails{1, 0} : tails{0, 1};
    if (p == 1) return c >= n ? tails{1, 0} : tails{0, 1};
    number P, lnp, lnq, odds, lnn;
    mpfr_set_ld(P.v, p, MPFR_RNDN);  // exact: 64 bits
    mpfr_log(lnp.v, P.v, MPFR_RNDN);
    mpfr_neg(lnq.v, P.v, MPFR_RNDN);
    mpfr_log1p(lnq.v, lnq.v, MPFR_RNDN);
    mpfr_ui_sub(odds.v, 1, P.v, MPFR_RNDN);
    mpfr_div(odds.v, P.v, odds.v, MPFR_RNDN);  // p / q
    mpfr_set_si(lnn.v, static_cast<long>(n + 1), MPFR_RNDN);
    mpfr_lngamma(lnn.v, lnn.v, MPFR_RNDN);
    // ln C(n, k) + k ln p + (n - k) ln(1 - p), with ln x! taken as ln gamma(x + 1). For n = 4 and
    // k = 2 the first part is ln 24 - ln 2 - ln 2 = ln 6.
    auto ln_term = [&](std::int64_t k, mpfr_t out) {
        number a, b;
        mpfr_set_si(a.v, static_cast<long>(k + 1), MPFR_RNDN);
        mpfr_lngamma(a.v, a.v, MPFR_RNDN);
        mpfr_set_si(b.v, static_cast<long>(n - k + 1), MPFR_RNDN);
        mpfr_lngamma(b.v, b.v, MPFR_RNDN);
        mpfr_sub(out, lnn.v, a.v, MPFR_RNDN);
        mpfr_sub(out, out, b.v, MPFR_RNDN);
        mpfr_mul_si(a.v, lnp.v, static_cast<long>(k), MPFR_RNDN);
        mpfr_add(out, out, a.v, MPFR_RNDN);
        mpfr_mul_si(b.v, lnq.v, static_cast<long>(n - k), MPFR_RNDN);
        mpfr_add(out, out, b.v, MPFR_RNDN);
    };
    auto ratio = [&](std::int64_t k, int step, mpfr_t out) {
        if (step > 0) {  // (n - k) / (k + 1) p / q
            mpfr_mul_si(out, odds.v, static_cast<long>(n - k), MPFR_RNDN);
            mpfr_div_si(out, out, static_cast<long>(k + 1), MPFR_RNDN);
        } else {  // k / (n - k + 1) q / p
            mpfr_si_div(out, static_cast<long>(k), odds.v, MPFR_RNDN);
            mpfr_div_si(out, out, static_cast<long>(n - k + 1), MPFR_RNDN);
        }
    };
    // For n = 10 and p = 0.3, 11 * 0.3 = 3.3 gives mode 3.
    const auto mode = static_cast<std::int64_t>(std::floor(static_cast<long double>(n + 1) * p));
    return both(0, n, c, std::min(mode, n), ln_term, ratio);
}

tails poisson(std::int64_t m, long double u, std::int64_t c) {
    if (m == 0 || u == 0) return c >= 0 ? tails{1, 0} : tails{0, 1};
    number mean, lnmean;
    mpfr_set_ld(mean.v, u, MPFR_RNDN);
    mpfr_mul_si(mean.v, mean.v, static_cast<long>(m), MPFR_RNDN);  // exact: 95 bits
    mpfr_log(lnmean.v, mean.v, MPFR_RNDN);
    // k ln(mean) - mean - ln k!, which needs the mean above 0; the early return has dealt with 0.
    auto ln_term = [&](std::int64_t k, mpfr_t out) {
        number a;
        mpfr_set_si(a.v, static_cast<long>(k + 1), MPFR_RNDN);
        mpfr_lngamma(a.v, a.v, MPFR_RNDN);
        mpfr_mul_si(out, lnmean.v, static_cast<long>(k), MPFR_RNDN);
        mpfr_sub(out, out, mean.v, MPFR_RNDN);
        mpfr_sub(out, out, a.v, MPFR_RNDN);
    };
    auto ratio = [&](std::int64_t k, int step, mpfr_t out) {
        if (step > 0) {
            mpfr_div_si(out, mean.v, static_cast<long>(k + 1), MPFR_RNDN);
        } else {
            mpfr_si_div(out, static_cast<long>(k), mean.v, MPFR_RNDN);
        }
    };
    const auto mode = static_cast<std::int64_t>(std::floor(static_cast<long double>(m) * u));
    // The law has no upper end, so 2^62 serves as one: k + 1 still fits in 64 bits, and the cutoff
    // in sum_range is what normally ends the upward sum.
    return both(0, std::int64_t{1} << 62, c, mode, ln_term, ratio);
}

}  // namespace tamrel::reference
