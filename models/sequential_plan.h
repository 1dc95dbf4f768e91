// Sequential plans: items inspected one by one (or a group at a time), and
// after each item accept, reject or go on, by two parallel lines on the chart
// of nonconforming items d against items inspected m. Wald's lines from the
// two risk points, the plan's acceptance and rejection numbers, and what the
// plan really does: its Pa, ASN and the chance of each decision at each m,
// exact for the lot (every path of draws without replacement) and for a
// process, beside Wald's approximations.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "math/classic/oc_math.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"

namespace tamrel {

// The risk points, exactly as typed: p1 with producer's risk alpha, p2 with
// consumer's risk beta, 0 < p1 < p2 < 1, 0 < alpha, beta and alpha + beta < 1.
struct sequential_points {
    probability_level p1, alpha, p2, beta;
};

// With g1 = ln(p2 / p1), g2 = ln((1 - p1) / (1 - p2)):
// h1 = ln((1 - alpha) / beta) / (g1 + g2), h2 = ln((1 - beta) / alpha) / (g1 + g2),
// s = g2 / (g1 + g2); accept after m items with d nonconforming when d <= s m - h1,
// reject when d >= s m + h2. Each within a few roundings of extended.
struct sequential_lines {
    extended h1, h2, s;
    extended g1, g2;  // for Wald's approximations
};
sequential_lines wald_lines(const sequential_points& points);

struct sequential_plan {
    sequential_points points;
    sequential_lines lines;
    std::int64_t truncate;   // T: at T, accept when d <= s T, else reject
    std::int64_t group = 1;  // decisions after every group items (and at T)
    // Wald's own lines, whose numbers are settled at 256 bits where a line
    // lies on a whole number; a designed plan's intercepts lie between the
    // whole numbers' crossings, away from them.
    bool walds = true;
};
sequential_plan plan_of(const sequential_points& points, std::int64_t truncate, std::int64_t group);

// After m items (1 <= m <= T): the largest d accepted, floor(s m - h1), or -1
// where acceptance is not possible yet; the least d rejected, ceil(s m + h2).
// At T the two meet: floor(s T) and floor(s T) + 1. Between decisions (m not
// a multiple of the group, below T) there is neither: -1 and m + 1. Where s m
// - h1 or s m + h2 lies within the roundings of a whole number, it is settled
// at 256 bits (MPFR) from the points as typed; a whole number there to 256 bits
// counts as one.
struct sequential_numbers {
    std::int64_t accept, reject;
};
sequential_numbers numbers_at(const sequential_plan& plan, std::int64_t m);

// How the items come: from a lot of N with D nonconforming, drawn without
// replacement (the m-th nonconforming with chance (D - d) / (N - m + 1) after
// d in m - 1), or from a process, each nonconforming with chance p.
struct item_law {
    bool process = false;
    std::int64_t N = 0, D = 0;  // the lot
    extended p = 0;             // the process
};

// Over every path: Pa, the ASN, and for the lot's screening the average
// outgoing quality and total inspection (rejected lots inspected in full,
// AOQ = p sum over m of P(accept at m) (N - m) / N; without a lot, for a
// process, AOQ = p Pa and no ATI). Each within its error bound: the sums are
// of products of chances, all positive, within (6 T + 8) roundings.
struct sequential_oc {
    double Pa, Pa_error;
    double reject;  // 1 - Pa, summed as itself (within the same bound)
    double ASN, ASN_error;
    double AOQ, ATI;                           // ATI 0 for a process
    std::vector<double> accept_at, reject_at;  // P(accept at m), P(reject at m), m = 1 ... T, when asked
};
sequential_oc sequential_oc_of(const sequential_plan& plan, const item_law& law, bool by_item = false);

// Wald's approximations at the fraction p: the OC through its parametric
// form (p and Pa as functions of a parameter), the ASN as
// (h2 - (h1 + h2) Pa) / (p - s), h1 h2 / (s (1 - s)) at p = s.
struct wald_values {
    double Pa, ASN;
};
wald_values wald_at(const sequential_plan& plan, double p);

// The largest exact ASN over the lot's D (or the process's p), located by a
// scan of 512 qualities refined around the best (not proved): its value and
// where (D, and p = D / N or the process's p).
struct largest_asn {
    double ASN;
    std::int64_t D;
    double p;
};
largest_asn largest_asn_of(const sequential_plan& plan, const item_law& law);

// The truncation a plan takes by default: three times the sample of the
// single plan that meets the same points under the same law (at most the
// lot's N where the law has a lot); 0 where no single plan meets both.
std::int64_t default_truncation(const design_law& single, const probability_level& at_least,
                                const probability_level& beta);

// Where an OC curve of the plan ends: the least D of the lot (or, to 2^-60,
// the least double p of a process) at which Pa falls below 0.01; Pa falls as the
// quality worsens. law gives the model and the lot.
item_law curve_end(const sequential_plan& plan, const item_law& law);

// One lot inspected item by item, as a trainer shows it: the count of
// nonconforming items after each item, up to the decision. From the lot of
// law (each item drawn from those left) or from its process; the same stream
// on every machine for a seed.
struct sequential_walk {
    std::vector<std::int64_t> d;  // after item m, m = 1 ... the decision's
    bool accepted;
};
sequential_walk walk_one_lot(const sequential_plan& plan, const item_law& law, std::mt19937_64& random);

// The sequential plan that meets both points, of least ASN at the AQL: the
// slope s kept, the intercepts moved. The plan depends on h1 and h2 only
// through the numbers, which change where s m - h1 or s m + h2 crosses a
// whole number at a decision point m, so the intercepts fall into classes
// between those crossings (each represented by its middle). Lowering h1
// widens the acceptance region and lowering h2 the rejection region, so that
// every path stops no later: Pa falls with h1 and rises with h2, and the ASN
// at any quality rises with both (h1 + h2 > 0, where the regions cannot
// meet). So for each h2 the least h1 that meets the consumer's point is the
// best, and that least h1 rises with h2: the least ASN is at the lowest h2 of
// whose best h1 also meets the producer's point. The search runs up the
// classes of h2 and bisects those of h1; each Pa is decided on its bound.
struct sequential_design {
    bool found;
    sequential_plan plan;
    sequential_oc at_aql, at_ltpd;
    std::int64_t tried;  // plans evaluated
};
sequential_design design_sequential(const sequential_points& points, std::int64_t truncate, std::int64_t group,
                                    const item_law& aql, const item_law& ltpd, const probability_level& at_least,
                                    const probability_level& beta);

// Curtailed inspection of a plan of one or more stages: each sample inspected
// item by item and stopped as soon as the stage's decision is certain. Semi-
// curtailed stops when the count reaches the stage's rejection number;
// fully curtailed also when acceptance at the stage is certain (the count
// plus the stage's items still to come at most its acceptance number). Pa is
// the plan's own; the ASN is exact over every path, within (6 m + 8)
// roundings of extended for m items in all. Not computed (computed false)
// where the items times the counts to follow would pass curtailed_budget.
enum class curtailment { semi, full };
struct curtailed_asn {
    bool computed;
    double ASN, ASN_error;
    double Pa;  // the plan's, from the same paths
};
inline constexpr double curtailed_budget = 2e8;
curtailed_asn curtailed_asn_of(const multiple_plan& plan, const item_law& law, curtailment kind);

}  // namespace tamrel
