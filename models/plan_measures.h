// The measures of a single-sampling plan (N, n, c) beyond one OC point: the
// average outgoing quality and its limit, the average total inspection, the
// quality levels that the plan protects, and the design of a plan from the
// producer's and the consumer's risk points.
//
// Every probability here is the accurate one (hypergeometric_tails), and every
// decision against a level, or between two lots' AOQ, is exact
// (exact_decision.h): a tie counts as meeting the level. Where a decision lay
// within the error bound and the exact arithmetic was too large to do, the
// result says so (settled false) with the bound it was decided within.
// Pure functions: no I/O, no state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "math/accurate/hypergeometric_tails.h"
#include "math/search.h"
#include "math/classic/oc_math.h"

namespace tamrel {

struct sampling_plan {
    std::int32_t N;  // lot size, 2 ... 2,000,000,000
    std::int32_t n;  // sample size, 1 ... N - 1
    std::int32_t c;  // acceptance number, 0 ... n - 1
};

// Both tails of the plan when D of the N items are nonconforming
// (0 <= D <= N): accept is Pa, reject is 1 - Pa computed as itself.
tail_pair plan_tails(const sampling_plan& plan, std::int32_t D);
double plan_pa(const sampling_plan& plan, std::int32_t D);

// AOQ = (D / N) · Pa · (N - n) / N: the fraction nonconforming that leaves
// rectifying inspection (rejected lots are sorted, the sample is replaced).
double average_outgoing_quality(const sampling_plan& plan, std::int32_t D, double Pa);

// ATI = n + P(reject) · (N - n): the items inspected per lot on average.
double average_total_inspection(const sampling_plan& plan, const tail_pair& tails);

// Whether every decision behind a result was exact, and if not, the largest
// bound that an unsettled one was decided within.
struct exactness {
    bool settled = true;
    double within = 0;
    void note(const comparison& made);
};

// The AOQ's largest value over every D from 1 to N - 1, at the smallest D that
// gives it.
struct aoql_point {
    std::int32_t D;
    double p;    // D / N
    double Pa;   // at D
    double AOQ;  // the AOQL
    double ATI;  // at D
    exactness how;
};
aoql_point average_outgoing_quality_limit(const sampling_plan& plan);
// The same from a D near the peak (the AOQL's D of a neighbouring plan, say):
// a walk from there to the peak, in a few sums where the search from nothing
// takes some hundred.
aoql_point average_outgoing_quality_limit(const sampling_plan& plan, std::int32_t near);

// The largest D whose Pa is at least level (Pa(D) >= level > Pa(D + 1), or
// D = N - 1); nothing when even D = 1 falls below it.
struct level_point {
    std::optional<std::int32_t> D;
    exactness how;
};
level_point largest_D_with_pa_at_least(const sampling_plan& plan, const probability_level& level);

// The smallest D whose Pa is below level, or the last D of the lot, N - 1,
// when none is: where a curve that stops below the level ends.
std::int32_t first_D_below_or_last(const sampling_plan& plan, const probability_level& level);

// Where the companions' curves end by default, in a table and in a picture
// alike: at the first D with Pa below 0.01, past which the OC curve is all but
// the axis.
inline probability_level curve_end_level() { return fraction_level(1, 100); }

// The smallest sample n (c + 1 <= n <= N - 1) with Pa(D) <= beta for the plan
// (N, n, c); nothing when not even n = N - 1 reaches it.
struct sample_size {
    std::optional<std::int32_t> n;
    exactness how;
};
// The smallest n from least to most for which meets(n) holds, meets being
// false below it and true from it on (a monotone fact of the caller's);
// nothing when not even most does. Gallops up from least, then bisects.
template <typename Meets>
std::optional<std::int32_t> first_meeting(std::int32_t least, std::int32_t most, const Meets& meets) {
    if (least > most) return std::nullopt;
    if (meets(least)) return least;
    return gallop_to_first(least, most, meets);
}
// The same from a guess of the answer: galloping away from the guess, down
// when it meets and up when it does not, then bisecting; a few questions when
// the guess is near.
template <typename Meets>
std::optional<std::int32_t> first_meeting(std::int32_t least, std::int32_t most, std::int32_t guess,
                                          const Meets& meets) {
    if (guess <= least || guess > most) return first_meeting(least, most, meets);
    if (!meets(guess)) return gallop_to_first(guess, most, meets);
    // The first below guess that fails, counted back from it.
    const auto back = gallop_to_first(0, guess - least, [&](std::int32_t k) { return !meets(guess - k); });
    return back ? guess - *back + 1 : least;
}

// least, when given, is a sample known to be no larger than the answer (the
// answer for a smaller c, say): the search starts there.
sample_size smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, const probability_level& beta,
                            std::int32_t least = 0);

// One row of a design: the smallest n for acceptance number c that meets the
// consumer's point, with both tails at both points (aql is empty without a
// producer's point), and whether it meets the producer's point too.
struct design_row {
    std::int32_t c, n;
    tail_pair aql, ltpd;
    comparison aql_check;   // Pa(AQL) against the producer's level (equal without one)
    comparison ltpd_check;  // Pa(LTPD) against beta
    exactness how;          // of the search for n and both checks
    bool meets_aql() const { return meets_at_least(aql_check); }
};

enum class design_outcome {
    found,
    same_items,            // both points settle to the same D: no plan can tell them apart
    consumer_unreachable,  // not even n = N - 1 meets the consumer's point
    both_unreachable,      // no sample of at most N - 1 items meets both points
};

struct plan_design {
    design_outcome outcome;
    sampling_plan plan;            // when found
    std::vector<design_row> rows;  // n_c for the last rows_kept values of c up to the plan's
    std::int64_t searched = 0;     // the c whose n_c was found (the rest were proved to fail)
};
inline constexpr std::size_t rows_kept = 12;

// How a design sees its model: both tails of a sample of n with acceptance
// number c at the consumer's point (ltpd true) or the producer's, the exact
// decision of Pa there against a level, the lot (0 for none) and the largest
// sample. Pa must fall as n grows and rise with c. Where one item more in the
// sample adds at most one to the count (nonconforming items, not
// nonconformities), the walk over c may also jump.
struct design_law {
    std::function<tail_pair(std::int32_t n, std::int32_t c, bool ltpd)> tails;
    std::function<comparison(std::int32_t n, std::int32_t c, bool ltpd, const tail_pair& tails,
                             const probability_level& level)>
        compare;
    std::int32_t N;
    std::int32_t most_n;
    bool one_per_item = true;
};
// The lot of N items with D_aql or D_ltpd nonconforming.
design_law lot_law(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd);

// The largest m for which no test of m items of the lot, of one stage or more,
// randomised or not, meets both points (the most powerful tests' bound, see
// plan_measures.cpp); 0 where none is shown.
std::int32_t largest_sample_without_a_plan(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd,
                                           const probability_level& at_least, const probability_level& beta);

// The designs below for any such law, by the walk over every c that
// searches each n_c with the law's tails; the points must differ.
plan_design design_two_point(const design_law& law, const probability_level& at_least, const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked = {});
plan_design design_one_point(const design_law& law, std::int32_t c, const probability_level& beta);

// Two points: the plan (n, c) with the smallest n such that Pa(D_aql) >= at_least
// and Pa(D_ltpd) <= beta, and of those the smallest c. 1 <= D_aql, D_ltpd <= N - 1.
// walked, when given, hears of some c searched and their n_c, as the walk
// goes. The same plan and rows as the walk above on lot_law, in a time that
// grows with the distance between the answer and the samples that are shown
// too small for any plan, not with the answer itself.
plan_design design_two_point(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const probability_level& at_least,
                             const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked = {});

// One point: the smallest n for the given c that meets the consumer's point.
plan_design design_one_point(std::int32_t N, std::int32_t D_ltpd, std::int32_t c, const probability_level& beta);

}  // namespace tamrel
