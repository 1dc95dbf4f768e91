// The two classic approximations of a plan's Pa, for comparing models: the
// binomial (sampling with replacement, or an endless lot) and the Poisson
// (the binomial for small p and large n), both with the plan's n and c and the
// fraction p = D / N. Pure functions.
#pragma once

#include <cstdint>

namespace tamrel {

// P(X <= c) for X binomial with n trials and probability p (0 <= p <= 1).
double binomial_acceptance(std::int64_t n, std::int64_t c, double p);

// P(X <= c) for X Poisson with mean n · p.
double poisson_acceptance(std::int64_t n, std::int64_t c, double p);

}  // namespace tamrel
