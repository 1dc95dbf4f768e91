// Nonconformities in a lot of units, exact for the lot: M nonconformities
// spread at random over N units (each in any unit with equal chance, each
// independently of the others), a sample of n units, and X, the
// nonconformities in the sample, binomial(M, n / N). The Poisson law with mean
// n M / N is its limit for large lots. The quality is the whole number M, as
// D is the lot's; u = M / N per unit.
//
// Every decision against a level is exact (rate_decision.h); the AOQL's M is
// the first of the largest AOQ on the accurate values, told apart exactly
// where they are not within their bounds of each other.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>

#include "math/accurate/rate_decision.h"
#include "models/plan_measures.h"

namespace tamrel {

struct unit_lot_plan {
    std::int32_t N, n, c;  // 2 <= N, 1 <= n <= N - 1, 0 <= c
};

// The most nonconformities a lot may hold: the binomial's trials.
inline constexpr std::int32_t largest_unit_lot_count = 2'147'483'647;

tail_pair unit_lot_tails(const unit_lot_plan& plan, std::int32_t M);
comparison compare_unit_lot_accept(const unit_lot_plan& plan, std::int32_t M, const tail_pair& tails,
                                   const probability_level& level);

// u = M / N, one extended quotient rounded to double.
double per_unit(std::int32_t N, std::int32_t M);
// AOQ = (M / N) Pa (N - n) / N; ATI = n + P(reject) (N - n).
double unit_lot_aoq(const unit_lot_plan& plan, std::int32_t M, double Pa);
double unit_lot_ati(const unit_lot_plan& plan, const tail_pair& tails);

// The rate typed, as a whole number of nonconformities in the lot: M = u N
// rounded half up in exact arithmetic, at least 1, at most
// largest_unit_lot_count; whole says whether u N was whole, text is u N.
struct settled_count {
    std::int32_t M;
    double u;  // M / N
    bool whole;
    std::string text;
};
settled_count settle_count(const probability_level& rate, std::int32_t N);
// Whether u N, rounded half up, is at most largest_unit_lot_count (else
// settle_count would have to cut it).
bool count_fits(const probability_level& rate, std::int32_t N);

// The largest M whose Pa is at least the level; nothing when even M = 1 is
// below it.
struct count_level {
    std::optional<std::int32_t> M;
    exactness how;
};
count_level largest_M_with_pa_at_least(const unit_lot_plan& plan, const probability_level& level);

// The AOQ's largest value over every M, at the smallest M that gives it.
struct unit_lot_aoql {
    std::int32_t M;
    double u, Pa, AOQ, ATI;
    exactness how;
};
unit_lot_aoql unit_lot_aoql_of(const unit_lot_plan& plan);

// The designs' law at the two points: samples up to N - 1.
design_law unit_lot_law(std::int32_t N, std::int32_t M_aql, std::int32_t M_ltpd);

}  // namespace tamrel
