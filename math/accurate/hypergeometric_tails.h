// The accurate probability of acceptance that tamrel-plan and tamrel-plot
// compute with: both tails of the hypergeometric law at the acceptance
// number, each computed as itself, with a bound on its error. (The dialogue
// keeps its own classic sum, acceptance_probability in oc_math.h.)
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>

namespace tamrel {

// For a sample of n items drawn without replacement from N items of which D
// are nonconforming, X the nonconforming items in the sample:
struct tail_pair {
    double accept;        // P(X <= c)
    double reject;        // P(X > c)
    double accept_error;  // |accept - exact P(X <= c)| is at most this
    double reject_error;  // |reject - exact P(X > c)| is at most this
    std::int64_t terms;   // terms summed, for the benchmarks and tests
};

// 0 <= D <= N, 0 <= n <= N, 1 <= N <= 2,000,000,000; any c (below the
// smallest possible count Pa is 0, at or above the largest it is 1, exactly).
// Each tail has a relative error of at most 1e-14 where it is above 1e-300
// (measured, against independent values: see the tests), and each error
// field bounds it from the roundings and the series cut.
tail_pair hypergeometric_tails(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c);

// The natural logarithm of P(X <= c) (accept) or of P(X > c), for the same
// law, where that tail may lie below the double range (down to the least
// positive value of an exact sum at the largest lots, 1 / C(2e9, 1e9), near
// e^-1.39e9), with a bound on its error; nothing where the tail is exactly 0.
struct log_tail {
    long double value;
    long double error;  // |value - ln(exact tail)| is at most this
};
std::optional<log_tail> hypergeometric_log_tail(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c,
                                                bool accept);

// P(X = x) for the same law, with a bound on its error (the same relative
// accuracy as each tail), for the same N, D, n and any x.
struct point_probability {
    double value;
    double error;  // |value - exact P(X = x)| is at most this
};
point_probability hypergeometric_point(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t x);

// The largest lot that hypergeometric_tails takes: its exact products of two
// counts and their sums stay within 64 bits.
inline constexpr std::int64_t largest_accurate_lot = 2'000'000'000;

}  // namespace tamrel
