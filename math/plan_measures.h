// The measures of a single-sampling plan (N, n, c) beyond one OC point: the
// average outgoing quality and its limit, the average total inspection, the
// quality levels that the plan protects, and the design of a plan from the
// producer's and the consumer's risk points.
//
// Every probability here is acceptance_probability, the dialogue's own Pa, so
// that each number agrees with what the dialogue shows for the same plan and D.
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tamrel {

struct sampling_plan {
    std::int32_t N;  // lot size, 2 ... 2,000,000,000
    std::int32_t n;  // sample size, 1 ... N - 1
    std::int32_t c;  // acceptance number, 0 ... n - 1
};

// The fraction D / N as the dialogue corrects p: one extended quotient,
// rounded to double.
double corrected_fraction(std::int32_t N, std::int32_t D);

// Pa of the plan when D of the N items are nonconforming (1 <= D <= N - 1).
double plan_pa(const sampling_plan& plan, std::int32_t D);

// AOQ = (D / N) · Pa · (N - n) / N: the fraction nonconforming that leaves
// rectifying inspection (rejected lots are sorted, the sample is replaced).
double average_outgoing_quality(const sampling_plan& plan, std::int32_t D, double Pa);

// ATI = n + (1 - Pa)(N - n): the items inspected per lot on average.
double average_total_inspection(const sampling_plan& plan, double Pa);

// The AOQ's largest value over every D from 1 to N - 1, at the smallest D that
// gives it.
struct aoql_point {
    std::int32_t D;
    double p;    // D / N
    double Pa;   // at D
    double AOQ;  // the AOQL
    double ATI;  // at D
};
aoql_point average_outgoing_quality_limit(const sampling_plan& plan);

// The largest D whose Pa is at least level (Pa(D) >= level > Pa(D + 1), or
// D = N - 1); nothing when even D = 1 falls below it.
std::optional<std::int32_t> largest_D_with_pa_at_least(const sampling_plan& plan, double level);

// The smallest D whose Pa is below level; N - 1 when none is.
std::int32_t first_D_with_pa_below(const sampling_plan& plan, double level);

// The smallest sample n (c + 1 <= n <= N - 1) with Pa(D) <= beta for the plan
// (N, n, c), such that Pa(n) <= beta < Pa(n - 1) by acceptance_probability itself;
// nothing when not even n = N - 1 reaches it.
std::optional<std::int32_t> smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, double beta);

// One row of a design: the smallest n for acceptance number c that meets the
// consumer's point, with Pa at both points (Pa_aql is 0 without a producer's point).
struct design_row {
    std::int32_t c, n;
    double Pa_aql, Pa_ltpd;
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
};
inline constexpr std::size_t rows_kept = 12;

// Two points: for c = 0, 1, 2, ... n_c is smallest_sample(N, D_ltpd, c, beta);
// the plan is the first c whose n_c also has Pa(D_aql) >= 1 - alpha. Since Pa
// never rises with n and n_c never falls as c grows, that plan also has the
// smallest n of all plans that meet both points. 1 <= D_aql, D_ltpd <= N - 1.
plan_design design_two_point(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, double alpha, double beta);

// One point: the smallest n for the given c that meets the consumer's point.
plan_design design_one_point(std::int32_t N, std::int32_t D_ltpd, std::int32_t c, double beta);

}  // namespace tamrel
