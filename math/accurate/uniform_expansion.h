// Both tails of the binomial and Poisson laws where the sum of their terms
// would be long: Temme's uniform asymptotic expansion of the incomplete beta
// and gamma integrals that the two tails are, for counts of a thousand and
// more near the mean, in a time that does not grow with the mean.
//
// A tail is an integral of exp(-r phi(t)) over t, phi smooth, positive and
// zero at the integral's peak t0. With phi(t) = eta^2 / 2 (eta of the sign of
// t - t0) it becomes
//   G sqrt(r / 2 pi) times the integral of exp(-r eta^2 / 2) h(eta) up to w,
// h(0) = 1, and integrating by parts again and again,
//   P(X > c) = 1/2 erfc(-z) - R,   P(X <= c) = 1/2 erfc(z) + R,
//   R = G exp(-z^2) / sqrt(2 pi r) (g_0(w) + g_1(w) / r + g_2(w) / r^2 + ...),
// z = w sqrt(r / 2), so that z^2 is the law's deviance at the count, and
// g_k(eta) = (h_k(eta) - h_k(0)) / eta, h_0 = h, h_(k+1) = g_k'. The series
// of h comes from that of s = t - t0 in eta, which solves
// s s' = eta (alpha + beta s - gamma s^2):
//   binomial, X <= c as the beta(c + 1, n - c) law above p: r = n + 1,
//     t0 = (c + 1) / r, alpha = t0 (1 - t0), beta = 1 - 2 t0, gamma = 1;
//   Poisson, X <= c as the gamma(c + 1) law above the mean mu: r = c + 1,
//     t the gamma variable over r, t0 = 1, alpha = beta = 1, gamma = 0.
// G is the ratio of Gamma functions to their Stirling forms: Gamma*(n + 1)
// / (Gamma*(c + 1) Gamma*(n - c)) for the binomial law, 1 / Gamma*(c + 1)
// for the Poisson law. The same series with h_k(0) gives G times the sum of
// h_k(0) / r^k, exactly 1 for the whole series: the distance from 1 of the
// part summed measures the expansion's truncation, as its first omitted term
// does; the error bound is sixteen times both, with every rounding.
//
// Pure functions: no I/O, no state. Internal to math/accurate.
#pragma once

#include <cstdint>

#include "math/accurate/hypergeometric_tails.h"
#include "math/classic/oc_math.h"

namespace tamrel::tail_sums {

struct expansion_case {
    extended r;         // the large parameter
    extended deviance;  // z^2, with a relative error of at most 128 roundings
    int side;           // the sign of w: +1 where c + 1 lies below the mean
    extended ln_G;      // within 16 roundings
    bool binomial;      // gamma = 1 (else the Poisson law)
    extended b;         // beta / sqrt(alpha)
    extended smaller;   // the smaller of the two beta parameters, or c + 1
};

// Counts from here on, near enough the peak, take the expansion: the
// smaller parameter at least expansion_least, and t within expansion_reach
// of t0, relative to the smaller of t0 and 1 - t0 (of 1 for the Poisson law).
inline constexpr extended expansion_least = 100;
inline constexpr extended expansion_reach = 0.25L;

// Both tails, P(X <= c) as accept, P(X > c) as reject, with their bounds.
tail_pair expanded_tails(const expansion_case& k);

}  // namespace tamrel::tail_sums
