// Plans of several stages under the process and defects models, at a
// quality that is a process's fraction or a whole number of nonconformities
// in the lot's units (per_unit gives its u): the figures from the stage laws'
// accurate tails, the quality levels by bisection (Pa falls as the quality
// grows: every count grows with it), and the largest AOQ or ASN located by a
// scan of 512 qualities refined around the best (not proved unimodal).
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/multiple_plan.h"
#include "models/rate_plans.h"

namespace tamrel {

struct stage_quality {
    double rate;
    std::int32_t M;  // 0 for a process
};

// The stage law at the quality: a process's binomial; for nonconformities,
// the lot's binomial(M, ...) with a lot (N != 0), else the Poisson law.
stage_law law_at(quality_model model, std::int32_t N, const stage_quality& q);
multiple_oc oc_at(quality_model model, const multiple_plan& plan, const stage_quality& q);
stage_quality quality_of_count(std::int32_t N, std::int32_t M);

// The largest quality whose Pa is at least the level; nothing when even one
// nonconformity is below it.
std::optional<stage_quality> largest_with_pa(quality_model model, const multiple_plan& plan, double level);
// From 0 to end, count of them: whole numbers M (whole) or even rates.
std::vector<stage_quality> spread_to(const multiple_plan& plan, bool whole, const stage_quality& end, std::int32_t count);
// Where the curve first falls below the curves' end level.
stage_quality curve_end(quality_model model, const multiple_plan& plan);

struct located {
    stage_quality at;
    multiple_oc oc;
};
located largest_of(quality_model model, const multiple_plan& plan,
                   const std::function<double(const multiple_oc&)>& figure);

}  // namespace tamrel
