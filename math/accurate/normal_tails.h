// The normal law's tails and quantiles, and the noncentral t law's tails,
// for plans that measure: with n measurements of a normal process, the
// k-method accepts when (U - mean) / s >= k, and (U - mean) / s times sqrt(n)
// is noncentral t with n - 1 degrees of freedom.
//
// The t law's tails are integrals over the law of s / sigma: with
// T = (Z + delta) / t, Z standard normal and nu t^2 chi-square with nu
// degrees of freedom, P(T > x) = E Phi(delta - x t) and P(T <= x) =
// E Phi(x t - delta). Each tail's integrand is log-concave in t (Phi of a
// linear function times the chi law), so with u = ln t it has one peak; the
// integral in u is the trapezoid rule about that peak, which converges
// exponentially for a smooth integrand that falls off fast on both sides,
// halved until two steps agree. The smaller tail is computed so; the other is
// 1 minus it. Both hold for nu >= 1, any delta and x, in every tail down to
// the extended range.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>

#include "math/classic/oc_math.h"

namespace tamrel {

// P(Z > z) and P(Z <= z) of a standard normal Z, each within 16 roundings of
// extended relative to itself, beside the argument's own rounding (z^2 of them).
struct normal_pair {
    extended upper, lower;
};
normal_pair normal_tails(extended z);

// ln P(Z <= z) and the ratio phi(z) / P(Z <= z), for any z; below the
// extended range of P(Z <= z) too.
struct log_normal {
    extended log_lower, ratio;
};
log_normal log_normal_lower(extended z);

// The upper p-quantile: the z with P(Z > z) = p, 0 < p < 1, to within a
// few roundings of extended (absolute near 0, relative elsewhere).
extended upper_quantile(extended p);

// The law of t = s / sigma for nu degrees of freedom (nu t^2 chi-square) in
// u = ln t is C exp(-a (e^(2u) - 1 - 2u)), a = nu / 2: ln C, with Gamma(a) in
// Stirling's form so that nothing of size a ln a cancels.
extended ln_chi_constant(std::int64_t nu);

// P(T > x) and P(T <= x) for T noncentral t with nu degrees of freedom and
// noncentrality delta, each with a bound on its absolute error. The bound is
// measured, not proved: the trapezoid rule's error is taken as the distance
// of the last two halvings, with every rounding (see the tests for the
// measured accuracy against independent values).
struct t_tails {
    double upper, lower;
    double upper_error, lower_error;
    int nodes;  // integrand values computed, for the benchmarks and tests
};
t_tails noncentral_t_tails(std::int64_t nu, extended delta, extended x);

}  // namespace tamrel
