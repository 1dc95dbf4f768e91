// Variables plans: n items of a normal process measured, the fraction p of
// the process beyond a limit of the characteristic judged from their mean and
// standard deviation. With an upper limit U (a lower one L is the mirror):
//   k-method: Q = (U - mean) / s (or / sigma where sigma is known); accept
//     when Q >= k. Pa(p) = Phi(sqrt(n) (z_p - k)) with sigma known, and
//     P(T >= k sqrt(n)) with T noncentral t of n - 1 degrees of freedom and
//     noncentrality sqrt(n) z_p when it is not; z_p the upper p-quantile.
//   M-method: accept when the estimate p^ of the fraction beyond the limit is
//     at most M; p^ = 1 - Phi(Q sqrt(n / (n - 1))) with sigma known, else the
//     minimum-variance unbiased estimate I_x(n/2 - 1, n/2 - 1), x = max(0,
//     1/2 - Q sqrt(n) / (2 (n - 1))). p^ falls as Q grows, so for one limit
//     the M-method is the k-method with M = p^(k).
// A lot's items are taken as a sample of the process.
//
// Pure functions: no I/O, no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "math/classic/oc_math.h"

namespace tamrel {

enum class sigma_kind { known, unknown };

struct variables_plan {
    std::int64_t n;  // 2 ... 100,000
    double k;
    sigma_kind sigma;
};

// Pa and 1 - Pa at the fraction p (0 < p < 1) beyond the limit, each with a
// bound on its absolute error.
struct variables_pa {
    double accept, reject;
    double accept_error, reject_error;
};
variables_pa variables_pa_at(const variables_plan& plan, double p);

// The fraction p at which Pa is level (0 < level < 1): Pa falls as p grows.
double variables_p_at(const variables_plan& plan, double level);

// The M-method's estimate of the fraction beyond a limit from the quality
// index Q of n measurements (n >= 3 with sigma unknown, n >= 2 known); and
// the Q at which the estimate is M (0 < M < 1), so that p^ <= M exactly when
// Q >= that Q.
double estimate_beyond(std::int64_t n, double Q, sigma_kind sigma);
double index_for_estimate(std::int64_t n, double M, sigma_kind sigma);

// The design for two points: the smallest n for which some k meets both
// Pa(p1) >= 1 - alpha and Pa(p2) <= beta, found by trying every n from 2
// up (the largest k that meets the producer's point, k1, and the least
// that meets the consumer's, k2, each falling with the risk it meets; the
// plan exists at n exactly when k2 <= k1), and the interval [k2, k1].
struct variables_design {
    bool found;
    std::int64_t n;
    double k_low, k_high;  // k2 and k1
    bool to_within;        // k2 and k1 so close at n that the order is not settled
    std::int64_t tried;
};
inline constexpr std::int64_t largest_variables_sample = 100'000;
variables_design design_variables(sigma_kind sigma, double p1, double alpha, double p2, double beta);

// The largest k at which Pa(p) >= level (Pa falls as k grows), for the
// sample n: the k where Pa(p) = level, to a few units in the last place;
// near, when given, a k close to it to start from.
double k_for_pa(std::int64_t n, sigma_kind sigma, double p, double level, std::optional<double> near = {});

// Two limits by the M-method: accept when the estimates beyond both add up
// to at most M (0 < M < 1/2). The process N(mu, sigma) puts p_L below the
// lower limit and p_U above the upper; the procedure is the same in every
// scale, so Pa depends on the two alone. With the standardized mean Z /
// sqrt(n) and t = s / sigma, Q_U + Q_L = (z_U + z_L) / t =: S is fixed for a
// given t, and the estimate e(Q) falls as Q grows and is convex where it is
// at most M: the sample is accepted for Q_U in [q, S - q], q the least Q_U
// with e(Q_U) + e(S - Q_U) <= M (none when 2 e(S / 2) > M). So
//   Pa = E_t [Phi(sqrt(n) (z_U - q t)) + Phi(sqrt(n) (z_L - q t)) - 1]
// over the law of t (t = 1 with sigma known), over the t with an accepted
// sample: t <= (z_U + z_L) / (2 Q_(M/2)). For one limit (z_L infinite) it is
// the k-method with k the index of M.
double two_limit_pa(std::int64_t n, double M, double p_lower, double p_upper, sigma_kind sigma);

// Pa of two limits at the fraction p beyond them in all, least and
// greatest over how p splits between the two (p_U = theta p, theta and
// 1 - theta alike): located by a scan of the split refined about each end
// (not proved).
struct variables_band {
    double least, greatest;
    double least_upper_share, greatest_upper_share;  // theta at each
};
variables_band two_limit_band(std::int64_t n, double M, double p, sigma_kind sigma);

// Measurements summed for a decision: their count, mean and standard
// deviation (divisor n - 1), each from a two-pass sum in extended.
struct sample_summary {
    std::int64_t n;
    double mean, s;
};
sample_summary summarize(const std::vector<double>& values);

}  // namespace tamrel
