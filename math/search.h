// The one search of Tamrel's designs and sums: halving an interval where a
// predicate changes once, and galloping up to such an interval first. Each
// caller states the monotone fact that makes its predicate change only once;
// on such a predicate the search finds the change exactly, asking each value
// at most once.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace tamrel {

// For low < high, on_low_side(low) true and on_low_side(high) false (neither
// is asked), and on_low_side true up to one place and false after it: the
// last value on the low side and the first after it, found by halving (the
// middle rounded down).
template <typename T, typename OnLowSide>
std::pair<T, T> bisect(T low, T high, const OnLowSide& on_low_side) {
    while (high - low > 1) {
        const T middle = low + (high - low) / 2;
        (on_low_side(middle) ? low : high) = middle;
    }
    return {low, high};
}

// For reached(low) false (not asked) and reached false up to one place and
// true after it: the first value from low + 1 to most where it is true, or
// nothing when not even most reaches it. Gallops up from low by steps of 1,
// 2, 4, ... (asking low + 1, low + 3, low + 7, ..., most), then bisects.
template <typename T = std::int32_t, typename Reached>
std::optional<T> gallop_to_first(T low, T most, const Reached& reached) {
    T high = low;
    for (std::int64_t step = 1;; step *= 2) {
        if (high == most) return std::nullopt;
        high = static_cast<T>(std::min<std::int64_t>(most, std::int64_t{low} + step));
        if (reached(high)) break;
        low = high;
    }
    return bisect(low, high, [&](T x) { return !reached(x); }).second;
}

}  // namespace tamrel
