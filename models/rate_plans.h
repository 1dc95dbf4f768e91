// A single-sampling plan under the two models beside the lot's own: lots
// from a process, each item nonconforming with probability p, the count in a
// sample of n binomial(n, p); and nonconformities per unit, u on average, the
// count in a sample of n units Poisson(n u). The quality is a rate, any
// fraction rather than a whole number of items. A lot size, when given, is
// only for the average outgoing quality and the inspection of rejected lots.
//
// Every decision against a typed level is exact (rate_decision.h). The
// quality levels and the AOQL's rate are roots of a falling function, found
// to the neighbouring double by bisection on the accurate values.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <functional>

#include "math/accurate/rate_decision.h"
#include "models/plan_measures.h"

namespace tamrel {

enum class quality_model { lot, process, defects };

struct rate_plan {
    quality_model model;  // process or defects
    std::int32_t N;       // the lot, 0 when none is given
    std::int32_t n, c;    // 1 <= n (at most N - 1 with a lot), 0 <= c < n
};

tail_pair rate_tails(const rate_plan& plan, extended rate);
comparison compare_rate_accept(const rate_plan& plan, const exact_rate& rate, const tail_pair& tails,
                               const probability_level& level);

// AOQ = rate Pa (N - n) / N with a lot; rate Pa without one (rejected lots
// sorted, the sample a vanishing part of the lot).
double rate_aoq(const rate_plan& plan, extended rate, double Pa);
// ATI = n + P(reject) (N - n), with a lot.
double rate_ati(const rate_plan& plan, const tail_pair& tails);

// The largest double rate whose Pa is at least the level (0 < level < 1):
// Pa there is at least it and at the next double above below it, on the
// accurate values.
double rate_with_pa_at_least(const rate_plan& plan, double level);

// The AOQ's largest value over every rate, at the rate that gives it: where
// its slope, Pa + rate dPa/drate, changes sign.
struct rate_aoql {
    double rate, Pa, AOQ;
    double ATI;  // with a lot; else 0
};
rate_aoql rate_aoql_of(const rate_plan& plan);

// The largest double rate in [0, high] at which holds is true, holds being
// true at 0 and, from one rate on, false; with high 0 there is no end (rates
// per unit): high is doubled from 1 until holds fails.
double largest_rate_where(const std::function<bool(double)>& holds, double high);

// The designs' law of the model at the two points (rates exactly as typed):
// samples up to N - 1 with a lot, else up to largest_rate_sample.
design_law rate_law(quality_model model, std::int32_t N, const exact_rate& aql, const exact_rate& ltpd);
inline constexpr std::int32_t largest_rate_sample = 2'000'000'000;

}  // namespace tamrel
