// Why the bound holds. Pa changes at a step by one term, Delta (u at n + 1,
// h(c + 1) at c + 1), computed with the relative error that u carries then;
// the two-sum adds it to accept exactly, leaving the rounding in accept_low,
// whose own addition is rounded. So after the steps since Pa's anchor it is
// off by at most
//   its anchor's bound
//   + the sum over the steps of |Delta| times u's relative error then
//   + one rounding of 2^-53 of accept_low per step, accept_low being below
//     2^-53 of accept's size, which is at most its anchor plus all that moved.
// u's relative error only grows between its anchors (by six roundings a step
// at most), so the middle sum is bounded segment by segment by what moved in
// it times the error at its end. The first-order sums of relative errors
// below 1e-12 hold to 1 part in 2^30 of themselves, which the final factor
// covers, and so does the rounding of the sums of what moved (at most 2^21
// additions of 2^-53 each).
#include "math/accurate/hypergeometric_path.h"

#include <cfloat>
#include <cmath>

namespace tamrel {

namespace {

// u from P(X = c) at the path's (n, c), with its relative error; false where
// the point is not a normal double (its relative error unbounded).
bool anchor_leave(hypergeometric_path& p) {
    const point_probability h = hypergeometric_point(p.N, p.D, p.n, p.c);
    if (!(h.value >= DBL_MIN) || !std::isfinite(h.error)) return false;
    p.leave = h.value * (static_cast<double>(p.D - p.c) / static_cast<double>(p.N - p.n));
    p.leave_rel = h.error / h.value * path_bound_margin + 3 * path_unit;
    p.leave_steps = 0;
    return true;
}

}  // namespace

bool refresh_leave(hypergeometric_path& p) {
    hypergeometric_path fresh = p;
    fresh.carried += fresh.leave_rel * fresh.moved;
    fresh.moved = 0;
    if (!anchor_leave(fresh)) return false;
    p = fresh;
    return true;
}

path_start start_path(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c, const tail_pair& tails) {
    path_start made{false, {N, D, n, c, tails.accept, 0, 0, tails.accept_error, tails.accept}};
    if (!path_can_stand(N, D, n, c)) return made;
    made.ok = anchor_leave(made.path);
    return made;
}

}  // namespace tamrel
