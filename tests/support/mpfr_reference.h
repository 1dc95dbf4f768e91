// An independent reference for the binomial and Poisson tails: MPFR at 256
// bits, every term from ln-gamma (mpfr_lngamma) and the logarithms of p, 1 - p
// or the mean, summed outward from the tail's largest term by ratios in the
// same precision until the rest is below 2^-200 of the sum. It shares nothing
// with math/accurate but the definition of the laws.
#pragma once

#include <cstdint>

namespace tamrel::reference {

struct tails {
    long double accept, reject;  // P(X <= c) and P(X > c), rounded from 256 bits
};

// X binomial(n, p), p exactly as given.
tails binomial(std::int64_t n, long double p, std::int64_t c);
// X Poisson with mean m u, formed exactly.
tails poisson(std::int64_t m, long double u, std::int64_t c);

}  // namespace tamrel::reference
