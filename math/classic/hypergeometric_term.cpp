// P(X = x) = C(D, x) · C(N - D, n - x) / C(N, n) for a sample of n items drawn
// without replacement from N items, D of them nonconforming, x nonconforming in
// the sample.
//
// The binomial coefficients are never formed: the term is the exponential of a
// sum of nine ln k! values, each ln Γ(k + 1) from log_gamma. That keeps it finite
// for populations of two thousand million items. Near such N each ln k! is about
// 4e10, so the last bits of a sum are worth about 1e-5: a term that is exactly
// 1/2 comes out a few parts in 1e11 away from it, and a term just below 1 can come
// out just above it (acceptance_probability deals with that).
#include <cmath>

#include "math/classic/log_term.h"
#include "math/classic/oc_math.h"

namespace tamrel {

// ln k! for a whole number k >= 0 (the argument is k + 1 as callers write it;
// x = 0 gives k = 0, ln 0! = 0).
// The count is formed in 64 bits: for every N in range that is the 32-bit value,
// and for N = 2,147,483,647 it is still the right count instead of a wrap.
double ln_factorial_of(std::int64_t k_plus_1) { return log_gamma(static_cast<double>(k_plus_1)); }

plan_logs logs_of_plan(std::int32_t N, std::int32_t D, std::int32_t n) {
    const std::int64_t N64 = N, D64 = D, n64 = n;
    return {N64,
            D64,
            n64,
            ln_factorial_of(n64 + 1),
            ln_factorial_of(N64 + 1),
            ln_factorial_of(N64 - n64 + 1),
            ln_factorial_of(N64 - D64 + 1),
            ln_factorial_of(D64 + 1),
            N64 - D64 - n64 == 0,
            D64 == n64};
}

double log_term(const plan_logs& plan, std::int64_t x) {
    // The four x-dependent logarithms, of x + 1, ((x - n) - D) + N + 1, n - x + 1
    // and D - x + 1; where two arguments are the same count for every x, the
    // value is computed once (log_gamma is pure).
    const double ln_x = ln_factorial_of(x + 1);
    const double ln_rest = plan.pair_low ? ln_x : ln_factorial_of(((x - plan.n) - plan.D) + plan.N + 1);
    const double ln_n_x = ln_factorial_of(plan.n - x + 1);
    const double ln_D_x = plan.pair_high ? ln_n_x : ln_factorial_of(plan.D - x + 1);
    return log_term_from(plan, ln_x, ln_rest, ln_n_x, ln_D_x);
}

double hypergeometric_term(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t x) {
    // Arguments outside the model come first, before any impossibility.
    if (N < 0 || D < 0 || n < 0 || x < 0 || D > N) return -1.0;
    // Impossible outcomes.
    if (x > n) return 0.0;
    if (n > N) return 0.0;
    if (x > D) return 0.0;
    if (N - D < n - x) return 0.0;  // more conforming items needed than there are
    // Certain outcomes.
    if (n == N) return x == D ? 1.0 : 0.0;  // the whole population is sampled
    if (D == N) return x == n ? 1.0 : 0.0;  // every item is nonconforming
    if (D == 0) return x == 0 ? 1.0 : 0.0;  // no item is nonconforming

    return std::exp(log_term(logs_of_plan(N, D, n), x));
}

}  // namespace tamrel
