// Plans of least total inspection at the process average: of the single
// plans (n, c) that protect the consumer, either by Pa at most beta at the
// LTPD or by an AOQL at most a limit, the one with the smallest average total
// inspection ATI(p) = n + P(reject)(N - n) at the process average p, rejected
// lots being inspected in full.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"

namespace tamrel {

// The protection asked for: at the LTPD (D_ltpd and beta), or by the AOQL
// (the limit as typed).
struct protection {
    std::optional<std::int32_t> D_ltpd;
    probability_level beta;         // with D_ltpd
    std::optional<probability_level> aoql_limit;
};

// The best plan for one c, as the walk found it.
struct inspection_row {
    std::int32_t c, n;
    tail_pair at_average;  // the tails at the process average
    double ATI;            // there
    exactness how;         // of the decisions that chose n
};

enum class inspection_outcome {
    found,
    unprotectable,  // not even n = N - 1 gives the protection
};

struct inspection_design {
    inspection_outcome outcome;
    sampling_plan plan;                // when found
    std::vector<inspection_row> rows;  // the last rows_kept c walked, the plan's among them
    exactness how;                     // of the comparisons of ATI that chose the plan
};

// The single plan of least ATI at D_average nonconforming items with the
// protection; of equal ATI, the smaller n. With protection at the LTPD the
// walk over c is carried along the path of n_c (lot_path.h), one item at a
// time; it gives the same plan and rows as the walk below on
// lot_inspection_law.
inspection_design least_inspection(std::int32_t N, std::int32_t D_average, const protection& asked,
                                   const std::function<void(std::int32_t c, std::int32_t n)>& walked = {});

// The same for any model: whether (n, c) gives the protection (its decision,
// met when at most), both tails at the process average, the order of two
// rows' ATI, the lot, and whether one item more adds at most one to the
// count (nonconforming items, not nonconformities).
struct inspection_law {
    std::function<comparison(std::int32_t n, std::int32_t c)> protects;
    std::function<tail_pair(std::int32_t n, std::int32_t c)> at_average;
    std::function<comparison(const inspection_row& a, const inspection_row& b)> order;
    std::int32_t N;
    bool one_per_item = true;
};
inspection_design least_inspection(const inspection_law& law,
                                   const std::function<void(std::int32_t c, std::int32_t n)>& walked = {});
// The lot's law for that walk, each n_c searched with the accurate tails.
inspection_law lot_inspection_law(std::int32_t N, std::int32_t D_average, const protection& asked);

// The ATI of two rows of a lot of N against each other, from the rejection
// tails and their bounds: settled outside them, else too close.
comparison compare_ati_by_bound(std::int32_t N, const inspection_row& a, const inspection_row& b);

// Whether the plan's AOQL is at most the limit, exactly where it can be said
// (the AOQL's D is exact; its AOQ against the limit is compare_accept's).
comparison compare_aoql(const sampling_plan& plan, const probability_level& limit);
// The same decision from a D near the AOQL's (the last plan's, in a walk),
// without settling which of two neighbours too close to tell apart is the
// peak: every candidate is held against the limit. seen_peak is set to one
// of the largest, for the next search.
comparison compare_aoql(const sampling_plan& plan, const probability_level& limit, std::int32_t near,
                        std::int32_t& seen_peak);
// The same with the AOQL found.
comparison compare_aoql_at(const sampling_plan& plan, const probability_level& limit, const aoql_point& peak);

// The same over the double plans of design_double's family (n2 = ratio n1),
// ATI(p) of the double plan; the best plan of each triple tried, by ATI.
struct double_inspection {
    bool found = false;
    multiple_plan best;
    multiple_oc at_average;  // of the best
    std::vector<std::pair<multiple_plan, multiple_oc>> by_ati;
};
double_inspection least_double_inspection(std::int32_t N, std::int32_t D_average, const protection& asked,
                                          std::int32_t ratio, const search_walked& walked = {});

// The same for any model: whether a double plan gives the protection, and
// its figures at the process average, in a lot of N.
struct double_inspection_law {
    std::function<bool(const multiple_plan& plan)> protects;
    std::function<multiple_oc(const multiple_plan& plan)> at_average;
    std::int32_t N;
    // With protection at the LTPD: Pa there, and beta (protects is Pa there
    // at most beta, within Pa's bound). The walk then leaves the triples
    // that bounds from single plans show cannot be kept.
    std::function<multiple_oc(const multiple_plan& plan)> at_ltpd{};
    std::optional<probability_level> beta{};
};
double_inspection least_double_inspection(const double_inspection_law& law, std::int32_t ratio,
                                          const search_walked& walked = {});

}  // namespace tamrel
