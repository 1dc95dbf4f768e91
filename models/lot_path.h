// The lot's laws walked along a path of plans (hypergeometric_path), for the
// walks over every c of the designs: Pa against a level at the path's (n, c),
// from the path's bound where it tells, else from the accurate tails, on
// which the path is anchored again. Either way the decision is the one that
// compare_accept takes on the accurate tails there.
#pragma once

#include <cstdint>
#include <optional>

#include "math/accurate/exact_decision.h"
#include "math/accurate/hypergeometric_path.h"
#include "models/plan_measures.h"

namespace tamrel {

// Which side of the level a value known to within error lies on, surely and
// with room to spare: 2^-40 of the level beyond both bounds, where the
// accurate tails are within 1e-14 of themselves, so that the accurate
// decision is the same. Nothing when the bound does not tell.
std::optional<order> side_by_bound(double value, double error, const probability_level& level);

struct law_on_path {
    std::int64_t N, D;
    hypergeometric_path path;
    bool ok;  // false once the path could not be anchored: the caller leaves it
};

// The law with D nonconforming items on a path anchored at (n, c).
law_on_path law_on_path_at(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c);

// Pa at the path's (n, c) against the level; how hears of a decision that
// was not settled.
comparison compare_on_path(law_on_path& law, const probability_level& level, exactness& how);

// The accurate tails at the path's (n, c), on which it is anchored again.
tail_pair tails_on_path(law_on_path& law);

}  // namespace tamrel
