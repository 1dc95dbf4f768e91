// The decisions about a plan that the companions take from the accurate Pa:
// whether it is at least or at most a level, and which of two lots leaves the
// larger average outgoing quality. Where the accurate values lie within their
// error bounds of each other, the question is settled in exact rational
// arithmetic (GMP), the levels being the exact decimals that the user typed;
// where even that would take too long, the comparison says so.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/accurate/hypergeometric_tails.h"
#include "math/classic/oc_math.h"

namespace tamrel {

// A probability level, exactly: numerator / denominator (decimal digits), and
// the double nearest it within value_error.
struct probability_level {
    double value;
    double value_error;
    std::string numerator, denominator;
};

// numerator / denominator, 0 <= numerator <= denominator, denominator >= 1.
probability_level fraction_level(std::int64_t numerator, std::int64_t denominator);
// The decimal as written ("0.05", "5e-2", "0.10"), or nothing when it is not a
// plain decimal number: digits with an optional point and an optional exponent.
std::optional<probability_level> decimal_level(std::string_view text);
// 1 - level, exactly.
probability_level complement_level(const probability_level& level);

// The outcome of comparing two probabilities (or weighted ones): the first is
// below, equal to (an exact tie) or above the second; or the two lie within
// their error bounds of each other and the exact comparison is too large to
// make, so no side is known. An exact tie and "too close" are never the same
// outcome.
enum class order { below, equal, above, too_close };
struct comparison {
    order outcome;
    // False when too close, and also when what was compared is itself not
    // proven (an AOQL at a D found within a bound): the side is then the one
    // found, and the decision holds to within this much.
    bool settled;
    double within;
};
// The order of a and b: below, equal or above.
template <typename T>
order order_of(const T& a, const T& b) {
    return a < b ? order::below : b < a ? order::above : order::equal;
}
// The order of a three-way result (negative, zero, positive), as GMP's cmp gives.
inline order order_of_sign(int sign) { return sign < 0 ? order::below : sign > 0 ? order::above : order::equal; }

// The tie rules of every decision against a risk, in one home: a plan meets
// "Pa at least the level" (or "at most") when the exact comparison says so,
// an exact tie included, and also when the two are too close to settle (the
// report then says to within how much). An exact tie is only a settled one.
inline bool meets_at_least(const comparison& made) { return made.outcome != order::below; }
inline bool meets_at_most(const comparison& made) { return made.outcome != order::above; }
inline bool exact_tie(const comparison& made) { return made.settled && made.outcome == order::equal; }
// Surely below or above: settled on that side, or found there with a bound.
inline bool below(const comparison& made) { return made.outcome == order::below; }
inline bool above(const comparison& made) { return made.outcome == order::above; }

// A decision from an accurate value and its bound alone: settled where the
// level lies outside the bound (and the level's own error), else too close,
// within that band.
comparison compare_by_bound(double Pa, double Pa_error, const probability_level& level);

// P(X <= c) for the plan (N, n, c) with D nonconforming items, whose accurate
// tails are given, against the level.
comparison compare_accept(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c, const tail_pair& tails,
                          const probability_level& level);

// D1 · P(X <= c | D1) against D2 · P(X <= c | D2) for one plan (N, n, c): the
// order of the average outgoing quality at the two lots.
comparison compare_weighted_accept(std::int64_t N, std::int64_t n, std::int64_t c, std::int64_t D1,
                                   const tail_pair& tails1, std::int64_t D2, const tail_pair& tails2);

// N times a level that is a typed decimal, exactly: whether it is a whole
// number, and its decimal text (500 times 0.0065 is "3.25").
struct exact_count {
    bool whole;
    std::string text;
};
exact_count times_level(const probability_level& level, std::int64_t N);
// low + k (high - low) / parts exactly, for decimal levels and parts whose
// only prime factors are 2 and 5 (so that it is a decimal too), 0 <= k <= parts.
probability_level level_between(const probability_level& low, const probability_level& high, std::int64_t k,
                                std::int64_t parts);
// The whole number nearest to N times the level, a half rounded up (1.5 is 2,
// 2.5 is 3), exactly: the companions' one rule for a typed fraction of a lot.
std::int64_t nearest_whole(const probability_level& level, std::int64_t N);
// A typed fraction of a lot of N (2 <= N) as whole items by that rule, kept
// from 1 to N - 1, and p corrected to D / N as the dialogue corrects it.
settled_fraction settle_level(std::int32_t N, const probability_level& level);

// level times factor / divisor, exactly (factor, divisor >= 1).
probability_level scaled_level(const probability_level& level, std::int64_t factor, std::int64_t divisor);

// The average total inspection n1 + P(reject)(N - n1) of the plan (N, n1, c1)
// against that of (N, n2, c2), both at D nonconforming items, whose accurate
// tails are given.
comparison compare_inspection(std::int64_t N, std::int64_t D, std::int64_t n1, std::int64_t c1, const tail_pair& tails1,
                              std::int64_t n2, std::int64_t c2, const tail_pair& tails2);

// Whether an exact P(X <= c) for (N, D, n, c) is within what a comparison may
// spend: C(N, min(n, D)) of at most exact_bits bits, and its terms times those
// bits at most exact_budget.
bool exact_is_affordable(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c);
inline constexpr double exact_bits = 1e7;
inline constexpr double exact_budget = 4e9;

}  // namespace tamrel
