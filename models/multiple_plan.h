// Double and multiple sampling plans, exact for the lot: a k-stage plan draws
// at stage i a sample of n_i items from the items not yet sampled and counts
// the nonconforming items found so far, d_1 + ... + d_i. The lot is accepted
// when that count is at most the acceptance number a_i, rejected when it is at
// least the rejection number r_i, else the next sample is drawn; at the last
// stage r_k = a_k + 1 decides. Stage i's sample comes from N - (n_1 + ... +
// n_(i-1)) items holding D minus what the earlier samples found, so every
// probability is a product of hypergeometric laws of the lot in hand.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "math/accurate/hypergeometric_tails.h"
#include "models/plan_measures.h"

namespace tamrel {

inline constexpr int most_stages = 7;
inline constexpr std::int32_t no_acceptance = -1;  // a_i written "#": no lot accepted at that stage

struct plan_stage {
    std::int32_t n;       // sample size, at least 1
    std::int32_t accept;  // a_i, or no_acceptance
    std::int32_t reject;  // r_i > a_i; at the last stage a_i + 1
};

struct multiple_plan {
    std::int32_t N;
    std::vector<plan_stage> stages;  // 1 ... most_stages of them
};

// The plan of one stage: (N, n, c) as (N, n/c/c+1).
multiple_plan single_stage(const sampling_plan& plan);

// A plan of one stage, as a single plan.
std::optional<sampling_plan> as_single(const multiple_plan& plan);

// Everything about the plan at D nonconforming items (0 <= D <= N).
struct stage_chances {
    double reach;   // P(stage i is reached)
    double accept;  // P(accepted at stage i)
    double reject;  // P(rejected at stage i)
};
struct multiple_oc {
    double Pa, Pa_error;          // P(accept), and a bound on its error
    double reject, reject_error;  // P(reject), computed as itself
    std::vector<stage_chances> stages;
    double ASN;  // sum of n_i P(reach i)
    double AOQ;  // p sum of P(accept at i) (N - m_i) / N, m_i the items sampled up to i
    double ATI;  // ASN + sum of P(reject at i) (N - m_i)
    // For a plan of one stage in a lot, the natural logarithms of Pa, of the
    // rejection chance and of the AOQ where that value is positive but below
    // the least normal double (where the double has lost its digits or is 0),
    // for the reports to print.
    std::optional<long double> ln_Pa, ln_reject, ln_AOQ;
};
// For a plan of one stage these are the single plan's numbers, bit for bit.
multiple_oc multiple_plan_oc(const multiple_plan& plan, std::int32_t D);

// How one stage's count is distributed under a model, given the count s found
// so far and the items sampled before it: both tails at c and the point
// probability at x, each with its bound. The lot's law is hypergeometric(N -
// before, D - s, n); a process's binomial(n, p) whatever came before; the
// Poisson law's Poisson(n u); nonconformities in a lot's units binomial(M - s,
// n / (N - before)).
struct stage_law {
    std::function<tail_pair(std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t c)> tails;
    std::function<point_probability(std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t x)> point;
    std::int64_t most;  // no count passes it: D, M, or the samples' total
    double rate;        // the AOQ's fraction or rate: D / N, p, u, M / N
};
stage_law lot_stage_law(std::int32_t N, std::int32_t D);
stage_law process_stage_law(extended p);
stage_law poisson_stage_law(extended u);
stage_law unit_lot_stage_law(std::int32_t N, std::int32_t M);

// Everything about the plan under the law; with plan.N = 0 (no lot) the AOQ
// is rate times Pa and the ATI 0. For the lot's law and a plan of several
// stages, multiple_plan_oc's numbers bit for bit.
multiple_oc multiple_oc_under(const multiple_plan& plan, const stage_law& law);

// Pa at D against the level: as compare_accept, exact where the accurate value
// lies within its bound of the level and the lot is small enough for the
// rational sum over every path (settled false otherwise).
comparison compare_multiple_accept(const multiple_plan& plan, std::int32_t D, const multiple_oc& at,
                                   const probability_level& level);

// The largest D with Pa at least the level, as largest_D_with_pa_at_least.
level_point largest_D_with_multiple_pa_at_least(const multiple_plan& plan, const probability_level& level);

// The smallest D whose Pa is below the level; N - 1 when none is (as
// first_D_below_or_last).
std::int32_t first_D_below_or_last_multiple(const multiple_plan& plan, const probability_level& level);

// The AOQL over every D from 1 to N - 1 and the ASN's largest value, each at
// the smallest D that gives it (of the accurate values, the first of equal
// ones; values closer than their bounds are not told apart exactly).
struct multiple_extremes {
    exactness how;  // of the AOQL's D: exact for one stage (see aoql_point)
    std::int32_t aoql_D;
    multiple_oc at_aoql;
    std::int32_t asn_D;
    double largest_ASN;
};
// walked, when given, hears how many D the searches have evaluated so far.
multiple_extremes multiple_plan_extremes(const multiple_plan& plan,
                                         const std::function<void(std::int64_t evaluated)>& walked = {});

// The double plan (n1, a1, r1, ratio n1, a2) of the family below, and the
// least n1 for which (a1, r1, a2) is a plan of its own: with a smaller one its
// second stage accepts every lot it sees (a2 >= (1 + ratio) n1) or its first
// rejects none (r1 > n1 + 1), and it is the same plan as the one with that
// number lowered.
multiple_plan double_plan(std::int32_t N, std::int32_t ratio, std::int32_t n1, std::int32_t a1, std::int32_t r1,
                          std::int32_t a2);
std::int32_t distinct_double_n1(std::int32_t ratio, std::int32_t r1, std::int32_t a2);

// The least n1 from `from` to cap for which protects(double_plan(...)) holds,
// protects being false below it (below `from` too) and true from it on,
// galloping up from `from`; 0 when not even cap protects.
std::int32_t least_double_n1(std::int32_t N, std::int32_t ratio, std::int32_t a1, std::int32_t r1, std::int32_t a2,
                             std::int32_t cap, const std::function<bool(const multiple_plan&)>& protects,
                             std::int32_t from = 1);

// Walks the triples (a1, r1, a2) of the family below, a2 outermost, then a1,
// then r1, with the stops that the orderings of design_double's comment allow
// for a protection that a plan accepting more lots meets only with a larger
// n1, and an objective that is at least n1: visit(a1, r1, a2, lo) for each
// triple whose least protecting n1 up to best() is lo (best() the objective
// of the best plan found so far, which visit may lower).
//
// Where a design can tell pairs (r1, a2) for which no plan of the family can
// win or be shown, walk leaves them: out_from_a2(r1, a2) when no plan of (r1,
// a2) can, and then none of (r1, a2 + 1) either, nor later in the walk;
// out_below_best(r1, a2) when none with n1 up to best() can (and then none of
// (r1 + 1, a2) or (r1, a2 + 1) either, nor at any smaller best()). A2 ends
// where some r1 up to a2 + 1 is out below the best and every smaller r1 is
// out from a2: every larger a2 is out too. And out_for_triple(a1, r1, a2)
// when no plan of the triple could be kept: the triple is left, its stops
// with it.
struct double_pruning {
    std::function<bool(std::int32_t r1, std::int32_t a2)> out_from_a2, out_below_best;
    std::function<bool(std::int32_t a1, std::int32_t r1, std::int32_t a2)> out_for_triple;
};
void walk_double_triples(std::int32_t N, std::int32_t most_n1, std::int32_t ratio,
                         const std::function<bool(const multiple_plan&)>& protects,
                         const std::function<double()>& best,
                         const std::function<void(std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t lo)>& visit,
                         const double_pruning* pruning = nullptr);

// Double plans with n2 = ratio n1, r2 = a2 + 1, 0 <= a1 < a2 and a1 + 2 <= r1
// <= a2 + 1 that meet both points: Pa(D_aql) >= at_least, Pa(D_ltpd) <= beta.
struct double_candidate {
    multiple_plan plan;
    double asn_at_aql;
    multiple_oc at_aql, at_ltpd;
};
struct double_design {
    bool found = false;
    double_candidate best;                  // the smallest ASN at the AQL
    std::vector<double_candidate> by_asn;   // the best plan of each (a1, r1, a2) tried, by ASN at the AQL
    std::int64_t plans_tried = 0;
};
// How far a long search has come, for its progress line: the plans it has
// tried and the best value so far (ASN or ATI; infinite while none is found).
using search_walked = std::function<void(std::int64_t tried, double best)>;

double_design design_double(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const probability_level& at_least,
                            const probability_level& beta, std::int32_t ratio, const search_walked& walked = {});

// The same for any model: oc(plan, ltpd) gives the plan's figures at the
// consumer's point (ltpd true) or the producer's, decide(plan, ltpd, oc,
// level) the decision of its Pa there; the lot (0 for none) and the largest
// n1.
struct double_law {
    std::function<multiple_oc(const multiple_plan& plan, bool ltpd)> oc;
    std::function<comparison(const multiple_plan& plan, bool ltpd, const multiple_oc& at, const probability_level& level)>
        decide;
    std::int32_t N;
    std::int32_t most_n1;
    // Both samples of a plan that meets both points hold more than this many
    // items (0 where nothing is known).
    std::int32_t no_plan_up_to = 0;
};
// bounded: with the bounds that leave out pairs (r1, a2) and spans of n1
// where no plan can be kept (see design_double); without them, the plain walk
// over every triple and n1, which gives the same design.
double_design design_double(const double_law& law, const probability_level& at_least, const probability_level& beta,
                            std::int32_t ratio, const search_walked& walked = {}, bool bounded = true);


}  // namespace tamrel
