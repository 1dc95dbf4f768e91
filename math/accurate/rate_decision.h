// The decisions of the process and defects models, as exact as the lot's:
// P(X <= c) against a level, for X binomial(n, p) with p the exact fraction
// typed (or n / N), and for X Poisson with mean m u. Where the accurate tails
// lie within their bounds of the level, the binomial is settled in exact
// rational arithmetic (GMP) and the Poisson law in interval arithmetic at a
// precision doubled until it decides (MPFR: its value is never a rational
// level, e^(m u) being irrational); where even that would take too long, the
// comparison says so.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>

#include "math/accurate/exact_decision.h"
#include "math/classic/oc_math.h"

namespace tamrel {

// A rate exactly (the fraction nonconforming of a process, or nonconformities
// per unit), and the extended value nearest it, at which the tails are
// computed; exact when the two are the same number.
struct exact_rate {
    probability_level fraction;  // numerator / denominator, either above 1 for a rate per unit
    extended value;
    bool value_is_exact;
};
exact_rate rate_of(const probability_level& fraction);

// P(X <= c) for X binomial(n, p), whose accurate tails at p.value are given,
// against the level.
comparison compare_binomial_accept(std::int64_t n, std::int64_t c, const exact_rate& p, const tail_pair& tails,
                                   const probability_level& level);

// w1 P(X1 <= c) against w2 P(X2 <= c) for X1 binomial(n1, p) and X2
// binomial(n2, p), whose accurate tails at p.value are given: the order of
// two average outgoing qualities.
comparison compare_binomial_weighted(std::int64_t n1, std::int64_t w1, const tail_pair& tails1, std::int64_t n2,
                                     std::int64_t w2, const tail_pair& tails2, std::int64_t c, const exact_rate& p);

// P(X <= c) for X Poisson with mean m u, whose accurate tails at m u.value are
// given, against the level.
comparison compare_poisson_accept(std::int64_t m, std::int64_t c, const exact_rate& u, const tail_pair& tails,
                                  const probability_level& level);

}  // namespace tamrel
