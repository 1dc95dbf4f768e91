#include "models/stage_measures.h"

#include <algorithm>
#include <cmath>

#include "math/search.h"
#include "models/unit_lot.h"

namespace tamrel {

// The quality of one lot under the model: a process's fraction, or a whole
// number of nonconformities in the lot (with its u = M / N); the stage law
// there.

stage_law law_at(quality_model model, std::int32_t N, const stage_quality& q) {
    if (model == quality_model::defects) return N != 0 ? unit_lot_stage_law(N, q.M) : poisson_stage_law(q.rate);
    return process_stage_law(q.rate);
}

multiple_oc oc_at(quality_model model, const multiple_plan& plan, const stage_quality& q) {
    return multiple_oc_under(plan, law_at(model, plan.N, q));
}

stage_quality quality_of_count(std::int32_t N, std::int32_t M) { return {per_unit(N, M), M}; }

// The largest quality whose Pa is at least the level (Pa falls as the
// quality grows: a plan's counts only grow with it).
std::optional<stage_quality> largest_with_pa(quality_model model, const multiple_plan& plan, double level) {
    auto holds = [&](const stage_quality& q) { return oc_at(model, plan, q).Pa >= level; };
    if (model == quality_model::defects) {
        if (!holds(quality_of_count(plan.N, 1))) return std::nullopt;
        const auto below = gallop_to_first(1, largest_unit_lot_count,
                                           [&](std::int32_t M) { return !holds(quality_of_count(plan.N, M)); });
        return quality_of_count(plan.N, below ? *below - 1 : largest_unit_lot_count);
    }
    return stage_quality{largest_rate_where([&](double p) { return holds({p, 0}); }, 1.0), 0};
}

// The qualities of a curve or a scan: from 0 to the end, count of them.
std::vector<stage_quality> spread_to(const multiple_plan& plan, bool whole, const stage_quality& end, std::int32_t count) {
    std::vector<stage_quality> qualities{{0, 0}};
    for (std::int32_t i = 1; i < count; ++i) {
        if (whole) {
            const auto M = static_cast<std::int32_t>(std::int64_t{end.M} * i / (count - 1));
            if (M != qualities.back().M) qualities.push_back(quality_of_count(plan.N, M));
        } else {
            qualities.push_back({i == count - 1 ? end.rate : end.rate * i / (count - 1), 0});
        }
    }
    return qualities;
}

stage_quality curve_end(quality_model model, const multiple_plan& plan) {
    const auto last = largest_with_pa(model, plan, curve_end_level().value);
    if (model == quality_model::defects) return quality_of_count(plan.N, last ? std::min(last->M, largest_unit_lot_count - 1) + 1 : 1);
    return {std::nextafter(last ? last->rate : 0.0, 2.0), 0};
}

// The largest value of figure over the qualities up to where Pa is below
// 1e-4: a scan of 512 and the neighbourhood of its best point scanned again
// at 64 times the resolution.
located largest_of(quality_model model, const multiple_plan& plan,
                   const std::function<double(const multiple_oc&)>& figure) {
    const auto far = largest_with_pa(model, plan, 1e-4);
    stage_quality end = far ? *far : stage_quality{0, 0};
    const bool counts = model == quality_model::defects;
    if (counts) end = quality_of_count(plan.N, std::max(end.M, 2));
    if (!counts && end.rate == 0) end.rate = 1e-300;
    const bool whole = counts && plan.N != 0;
    located best{{0, 0}, oc_at(model, plan, {0, 0})};
    auto scan = [&](const std::vector<stage_quality>& qualities) {
        for (const stage_quality& q : qualities) {
            const multiple_oc at = oc_at(model, plan, q);
            if (figure(at) > figure(best.oc)) best = {q, at};
        }
    };
    const std::vector<stage_quality> coarse = spread_to(plan, whole, end, 513);
    scan(coarse);
    // Around the best of the coarse scan, one step of it either side.
    const double step = whole ? end.M / 512.0 : end.rate / 512;
    std::vector<stage_quality> fine;
    for (int k = -64; k <= 64; ++k) {
        if (whole) {
            const auto M = static_cast<std::int32_t>(std::llround(best.at.M + k * step / 64));
            if (M >= 0) fine.push_back(quality_of_count(plan.N, M));
        } else {
            const double rate = best.at.rate + k * step / 64;
            if (rate >= 0) fine.push_back({rate, 0});
        }
    }
    scan(fine);
    return best;
}

}  // namespace tamrel
