// Pa of the hypergeometric law carried along a path of plans that moves one
// item (n + 1) or one acceptance number (c + 1) at a time, each step in a few
// operations where a fresh sum would take thousands of terms: the design walk
// over every c and its sample visits hundreds of millions of such neighbours
// at the largest lots. Pa comes with a bound on its error, so that a decision
// taken from it is as sure as one from hypergeometric_tails; where the bound
// does not decide, the caller asks the accurate tails and anchors the path
// there again.
//
// Sample of n items from N, D of them nonconforming; X nonconforming in the
// sample. With h = P(X = c) and u = h (D - c) / (N - n), the chance that the
// next item takes X past c:
//   n + 1:  P(X <= c) falls by u, and
//           u' = u (n + 1)(N - D - n + c) / ((n + 1 - c)(N - n - 1));
//   c + 1:  P(X <= c) rises by h(c + 1) = u (N - n)(n - c) / ((c + 1)(N - D - n + c + 1)),
//           and u' = h(c + 1) (D - c - 1) / (N - n).
// Each product there is of two counts below 2^31, exact as a 64-bit integer
// and rounded once to double, so a step adds at most six roundings of 2^-53 to
// u. Pa is kept as an unevaluated sum of two doubles, each step's rounding
// caught exactly (Knuth's two-sum), so that a million steps lose nothing. u is
// formed afresh from P(X = c) (hypergeometric_point) every thousand steps and
// Pa from hypergeometric_tails every million, so that no chain of roundings
// grows long.
//
// Pure functions on a plain struct: no I/O, no state.
#pragma once

#include <cmath>
#include <cstdint>

#include "math/accurate/hypergeometric_tails.h"

namespace tamrel {

struct hypergeometric_path {
    std::int64_t N, D, n, c;
    double accept, accept_low;  // P(X <= c) as accept + accept_low
    double leave;               // u above
    // The bound: Pa's error at its anchor, the error passed on by the terms
    // that moved it since (u's relative error times what moved), and the
    // roundings of accept_low.
    double anchor_error, at_anchor;
    double carried = 0;            // passed on before u's last anchor
    double leave_rel = 0;          // u's relative error now
    double moved = 0;              // what Pa moved by since u's last anchor
    double moved_in_all = 0;       // and since Pa's anchor
    std::int64_t steps = 0;        // since Pa's anchor
    std::int64_t leave_steps = 0;  // since u's anchor
};

// Whether (n, c) lies where the steps' formulas hold and the path may stand:
// 0 <= c < n, c < D, n - c < N - D, n < N - 1.
inline bool path_can_stand(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    return 0 <= c && c < n && c < D && n - c < N - D && n < N - 1;
}

// The path at (n, c), anchored on the accurate tails there (given, from
// hypergeometric_tails) and on P(X = c); not usable (ok false) where the path
// cannot stand or P(X = c) is not a normal double.
struct path_start {
    bool ok;
    hypergeometric_path path;
};
path_start start_path(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c, const tail_pair& tails);

inline constexpr std::int64_t path_leave_anchor_steps = 1024;
inline constexpr double path_unit = 0x1p-53;
inline constexpr double path_bound_margin = 1 + 0x1p-30;

// u formed afresh from P(X = c), what its last chain passed on being kept;
// false where P(X = c) is not a normal double.
bool refresh_leave(hypergeometric_path& path);

// Knuth's two-sum: s + e == a + b exactly.
inline void path_add_exactly(double& sum, double& low, double b) {
    const double s = sum + b;
    const double bb = s - sum;
    const double e = (sum - (s - bb)) + (b - bb);
    sum = s;
    low += e;
}

// One step: n + 1, or c + 1. Each returns false, leaving the path as it was,
// where the step would leave the region path_can_stand describes or u could
// not be formed afresh.
inline bool next_item(hypergeometric_path& p) {
    if (!path_can_stand(p.N, p.D, p.n + 1, p.c) || !(p.leave_steps < path_leave_anchor_steps || refresh_leave(p)))
        return false;
    const double u = p.leave;
    path_add_exactly(p.accept, p.accept_low, -u);
    p.moved += u;
    p.moved_in_all += u;
    const double up = static_cast<double>((p.n + 1) * (p.N - p.D - p.n + p.c));
    const double down = static_cast<double>((p.n + 1 - p.c) * (p.N - p.n - 1));
    p.leave = u * (up / down);
    p.leave_rel += 4 * path_unit;
    ++p.n;
    ++p.steps;
    ++p.leave_steps;
    return true;
}

inline bool next_acceptance(hypergeometric_path& p) {
    if (!path_can_stand(p.N, p.D, p.n, p.c + 1) || !(p.leave_steps < path_leave_anchor_steps || refresh_leave(p)))
        return false;
    const double up = static_cast<double>((p.N - p.n) * (p.n - p.c));
    const double down = static_cast<double>((p.c + 1) * (p.N - p.D - p.n + p.c + 1));
    const double h = p.leave * (up / down);
    path_add_exactly(p.accept, p.accept_low, h);
    p.moved += h;
    p.moved_in_all += h;
    p.leave = h * (static_cast<double>(p.D - p.c - 1) / static_cast<double>(p.N - p.n));
    p.leave_rel += 6 * path_unit;
    ++p.c;
    ++p.steps;
    ++p.leave_steps;
    return true;
}

// P(X <= c) now, rounded to double, and a bound on its error.
inline double path_accept(const hypergeometric_path& path) { return path.accept + path.accept_low; }
inline double path_accept_error(const hypergeometric_path& p) {
    const double roundings = path_unit * path_unit * 2 * static_cast<double>(p.steps) * (p.at_anchor + p.moved_in_all);
    // The final rounding of accept + accept_low to one double.
    const double to_double = path_unit * std::fabs(path_accept(p));
    return (p.anchor_error + p.carried + p.leave_rel * p.moved + roundings + to_double) * path_bound_margin;
}

// Whether the path should be anchored on the accurate tails again: its chain
// of steps has grown long.
inline bool path_wants_tails(const hypergeometric_path& path) { return path.steps >= std::int64_t{1} << 20; }

}  // namespace tamrel
