// The accurate probability of acceptance under the two models beside the
// lot's own: lots from a process, where each item is nonconforming with
// probability p and the count in a sample of n is binomial(n, p); and
// nonconformities per unit, where the count in m units with u per unit on
// average is Poisson with mean m u. Both tails at the acceptance number, each
// computed as itself, with a bound on its error, as for the lot.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>

#include "math/accurate/hypergeometric_tails.h"
#include "math/classic/oc_math.h"

namespace tamrel {

// X binomial(n, p): 0 <= n <= largest_binomial_trials, 0 <= p <= 1 exactly as
// given, any c. Each tail has a relative error of at most 1e-13 where it is
// above 1e-300 (measured against independent values: see the tests), and each
// error field bounds it.
tail_pair binomial_tails(std::int64_t n, extended p, std::int64_t c);
point_probability binomial_point(std::int64_t n, extended p, std::int64_t x);

// X Poisson with mean m u, the product formed exactly where the sum needs it:
// 0 <= m <= largest_binomial_trials, 0 <= u, m u <= largest_poisson_mean.
tail_pair poisson_tails(std::int64_t m, extended u, std::int64_t c);
point_probability poisson_point(std::int64_t m, extended u, std::int64_t x);

// The products n p and m u are formed exactly from two halves of the
// significand, each of 32 bits, which n and m below 2^31 allow.
inline constexpr std::int64_t largest_binomial_trials = 2'147'483'647;
inline constexpr extended largest_poisson_mean = 1e12L;

}  // namespace tamrel
