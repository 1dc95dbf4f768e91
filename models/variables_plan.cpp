#include "models/variables_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "math/accurate/normal_tails.h"

namespace tamrel {

namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// Pa as the normal quantile it is at: Phi^-1(Pa), from the smaller tail,
// nearly linear in k and in z_p, so that the secant steps below converge in
// a few steps.
extended probit(double accept, double reject) {
    return reject <= 0.5 ? upper_quantile(reject) : -upper_quantile(accept);
}
extended probit_of_level(double level) { return level >= 0.5 ? upper_quantile(1 - level) : -upper_quantile(level); }

// The x where g, increasing, changes sign: from x0 out by steps of dx,
// doubling, to a bracket, then the Illinois form of regula falsi until the
// bracket is within a few units in the last place of x.
double solve_increasing(const std::function<extended(double)>& g, double x0, double dx) {
    double lo = x0, hi = x0;
    extended g_lo = g(x0), g_hi = g_lo;
    if (g_lo == 0) return x0;
    if (g_lo < 0) {
        for (int i = 0; i < 200 && g_hi < 0; ++i, dx *= 2) {
            lo = hi;
            g_lo = g_hi;
            hi = lo + dx;
            g_hi = g(hi);
        }
    } else {
        for (int i = 0; i < 200 && g_lo > 0; ++i, dx *= 2) {
            hi = lo;
            g_hi = g_lo;
            lo = hi - dx;
            g_lo = g(lo);
        }
    }
    int side = 0;
    for (int i = 0; i < 200; ++i) {
        if (hi - lo <= 4 * epsilon * std::max({1.0, std::fabs(lo), std::fabs(hi)})) break;
        double x = static_cast<double>(lo - g_lo * (hi - lo) / (g_hi - g_lo));
        if (!(x > lo && x < hi)) x = lo + (hi - lo) / 2;
        const extended gx = g(x);
        if (gx == 0) return x;
        if (gx < 0) {
            lo = x;
            g_lo = gx;
            if (side == -1) g_hi /= 2;
            side = -1;
        } else {
            hi = x;
            g_hi = gx;
            if (side == 1) g_lo /= 2;
            side = 1;
        }
    }
    return lo + (hi - lo) / 2;
}

}  // namespace

variables_pa variables_pa_at(const variables_plan& plan, double p) {
    const extended z = upper_quantile(p), root_n = std::sqrt(static_cast<extended>(plan.n));
    if (plan.sigma == sigma_kind::known) {
        const extended argument = root_n * (z - plan.k);
        const normal_pair tails = normal_tails(argument);
        // The argument within a few roundings of root_n (|z| + |k|), which
        // moves each tail by the ratio of the density to it (at most |arg| + 1).
        const extended moved = (std::fabs(argument) + 1) * 8 * std::numeric_limits<extended>::epsilon() * root_n *
                               (std::fabs(z) + std::fabs(plan.k));
        const auto accept = static_cast<double>(tails.lower), reject = static_cast<double>(tails.upper);
        return {accept, reject, accept * static_cast<double>(moved) + 16 * epsilon * accept,
                reject * static_cast<double>(moved) + 16 * epsilon * reject};
    }
    const t_tails t = noncentral_t_tails(plan.n - 1, root_n * z, plan.k * root_n);
    return {t.upper, t.lower, t.upper_error, t.lower_error};
}

double variables_p_at(const variables_plan& plan, double level) {
    // Pa rises with z_p; solved in z_p, then p = P(Z > z_p).
    const extended target = probit_of_level(level);
    const double root_n = std::sqrt(static_cast<double>(plan.n));
    auto g = [&](double z) {
        const variables_pa pa = variables_pa_at(plan, static_cast<double>(normal_tails(z).upper));
        return probit(pa.accept, pa.reject) - target;
    };
    const double start = plan.k - static_cast<double>(target) * std::sqrt(1 + plan.k * plan.k / 2) / root_n;
    const double z = solve_increasing(g, start, 0.01 * (1 + std::fabs(start)));
    return static_cast<double>(normal_tails(z).upper);
}

double estimate_beyond(std::int64_t n, double Q, sigma_kind sigma) {
    const auto N = static_cast<extended>(n);
    if (sigma == sigma_kind::known) return static_cast<double>(normal_tails(Q * std::sqrt(N / (N - 1))).upper);
    // The symmetric beta law of b = n/2 - 1 below x is Student's t law of
    // 2b = n - 2 degrees of freedom below sqrt(2b) (x - 1/2) / sqrt(x (1 - x));
    // with x = 1/2 - Q sqrt(n) / (2 (n - 1)) that is P(T > q) below.
    const extended edge = (N - 1) / std::sqrt(N);
    if (Q >= edge) return 0;
    if (Q <= -edge) return 1;
    const extended ratio = Q / edge;
    const extended q = Q * std::sqrt(N) * std::sqrt(N - 2) / ((N - 1) * std::sqrt((1 - ratio) * (1 + ratio)));
    return noncentral_t_tails(n - 2, 0, q).upper;
}

double index_for_estimate(std::int64_t n, double M, sigma_kind sigma) {
    const auto N = static_cast<extended>(n);
    if (sigma == sigma_kind::known) return static_cast<double>(upper_quantile(M) * std::sqrt((N - 1) / N));
    // P(T > q) = M for Student's t of n - 2 degrees of freedom, then Q from
    // q^2 (1 - Q^2 n / (n - 1)^2) = Q^2 n (n - 2) / (n - 1)^2.
    const extended target = probit_of_level(1 - M);
    auto g = [&](double q) {
        const t_tails t = noncentral_t_tails(n - 2, 0, q);
        return probit(t.lower, t.upper) - target;  // P(T <= q) rises with q
    };
    const auto start = static_cast<double>(upper_quantile(M));
    const extended q = solve_increasing(g, start, 0.01 * (1 + std::fabs(start)));
    return static_cast<double>(q * (N - 1) / (std::sqrt(N) * std::sqrt(q * q + N - 2)));
}

double k_for_pa(std::int64_t n, sigma_kind sigma, double p, double level, std::optional<double> near) {
    const extended z = upper_quantile(p), target = probit_of_level(level);
    const extended root_n = std::sqrt(static_cast<extended>(n));
    // Pa(p) = Phi(sqrt(n) (z_p - k)) = level where k = z_p - Phi^-1(level) / sqrt(n).
    const extended known = z - target / root_n;
    if (sigma == sigma_kind::known) return static_cast<double>(known);
    // The same with the spread of s: about sqrt(1 + k^2 / 2) wider.
    const double start = near ? *near : static_cast<double>(z - target * std::sqrt(1 + z * z / 2) / root_n);
    auto g = [&](double k) {
        const variables_pa pa = variables_pa_at({n, k, sigma}, p);
        return target - probit(pa.accept, pa.reject);  // Pa falls as k grows
    };
    return solve_increasing(g, start, (near ? 1e-4 : 1e-2) * (1 + std::fabs(start)));
}

variables_design design_variables(sigma_kind sigma, double p1, double alpha, double p2, double beta) {
    variables_design found{false, 0, 0, 0, false, 0};
    std::optional<double> near;
    for (std::int64_t n = 2; n <= largest_variables_sample; ++n) {
        ++found.tried;
        // k2 <= k1 exactly when Pa(p2) <= beta at k1, as Pa falls with k.
        const double k_high = k_for_pa(n, sigma, p1, 1 - alpha, near);
        near = k_high;  // the next sample's k1 is near
        const variables_pa at_ltpd = variables_pa_at({n, k_high, sigma}, p2);
        if (at_ltpd.accept - at_ltpd.accept_error > beta) continue;
        const double k_low = k_for_pa(n, sigma, p2, beta, k_high);
        // Each end to a few units in its last place, its Pa within its
        // bound: closer than this the order is not settled.
        const double close = 1e-11 * std::max(1.0, std::fabs(k_high));
        return {true,       n, k_low, k_high, at_ltpd.accept + at_ltpd.accept_error > beta || k_high - k_low <= close,
                found.tried};
    }
    return found;
}

sample_summary summarize(const std::vector<double>& values) {
    extended sum = 0;
    for (const double x : values) sum += x;
    const auto n = static_cast<extended>(values.size());
    const extended mean = sum / n;
    extended squares = 0, deviations = 0;
    for (const double x : values) {
        squares += (x - mean) * (x - mean);
        deviations += x - mean;
    }
    // The second pass's correction for the mean's rounding.
    const extended variance = (squares - deviations * deviations / n) / (n - 1);
    return {static_cast<std::int64_t>(values.size()), static_cast<double>(mean),
            static_cast<double>(std::sqrt(std::max<extended>(0, variance)))};
}

}  // namespace tamrel
