// Both sums are computed the same way: the terms relative to the one at the
// mode, by the exact ratio of neighbours (binomial (n - x) p / ((x + 1)(1 - p)),
// Poisson λ / (x + 1)), walked outward from the mode in extended precision
// until a term falls below 1e-40 of the sum so far, and Pa is the part at or
// below c divided by the whole. No factorial is formed, so nothing overflows
// for n up to 2e9, and the quotient is good to about 1e-13 relative (each of at
// most a few million steps rounds once with a 64-bit significand); what is
// dropped is below 1e-40. A test compares both with exact rational and 50-digit
// values.
#include "math/accurate/approximations.h"

#include <algorithm>
#include <cmath>

#include "math/classic/oc_math.h"

namespace tamrel {

namespace {

constexpr extended negligible = 1e-40L;

// Sum of the relative terms of a unimodal law with its mode at mode, over
// [low, high], given the ratio of neighbours; the part at or below c and the whole.
template <typename Ratio>
double relative_sum(std::int64_t low, std::int64_t high, std::int64_t mode, std::int64_t c, Ratio ratio) {
    extended below = 0, whole = 0;
    auto take = [&](std::int64_t x, extended term) {
        whole += term;
        if (x <= c) below += term;
    };
    take(mode, 1);
    extended term = 1;
    for (std::int64_t x = mode; x > low; --x) {  // T(x - 1) = T(x) / ratio(x - 1)
        term /= ratio(x - 1);
        take(x - 1, term);
        if (term < negligible * whole) break;
    }
    term = 1;
    for (std::int64_t x = mode; x < high; ++x) {  // T(x + 1) = T(x) · ratio(x)
        term *= ratio(x);
        take(x + 1, term);
        if (term < negligible * whole) break;
    }
    return static_cast<double>(below / whole);
}

}  // namespace

double binomial_acceptance(std::int64_t n, std::int64_t c, double p) {
    if (c >= n || p <= 0) return 1.0;
    if (p >= 1) return 0.0;
    const extended odds = extended{p} / (1 - extended{p});
    const std::int64_t mode = std::clamp<std::int64_t>(static_cast<std::int64_t>((n + 1) * extended{p}), 0, n);
    return relative_sum(0, n, mode, c, [&](std::int64_t x) { return extended(n - x) / extended(x + 1) * odds; });
}

double poisson_acceptance(std::int64_t n, std::int64_t c, double p) {
    const extended mean = extended(n) * extended{p};
    if (mean <= 0) return 1.0;
    const auto mode = static_cast<std::int64_t>(mean);
    // The terms past the mode fall faster than geometrically; the walk ends
    // long before this.
    const std::int64_t high = mode + 100 + 100 * static_cast<std::int64_t>(std::sqrt(static_cast<double>(mean)));
    return relative_sum(0, high, mode, c, [&](std::int64_t x) { return mean / extended(x + 1); });
}

}  // namespace tamrel
