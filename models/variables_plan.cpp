#include "models/variables_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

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

namespace {

// The least Q_U of an accepted sample when Q_U + Q_L = S: the root of
// e(q) + e(S - q) = M on [Q_M, S / 2], where the sum falls (Q_M the index
// of M, at which e alone is M), found from near (the last root, as the
// spread moves on) by the steps of solve_increasing; past S / 2, where the
// sum rises again, the function is continued so that it keeps rising.
double least_upper_index(std::int64_t n, double M, double S, double Q_M, sigma_kind sigma, double near) {
    auto excess = [&](double q) { return estimate_beyond(n, q, sigma) + estimate_beyond(n, S - q, sigma) - M; };
    if (excess(Q_M) <= 0) return Q_M;
    const double top = S / 2, at_top = excess(top);
    auto rising = [&](double q) -> extended {
        if (q >= top) return -at_top + (q - top);
        if (q <= Q_M) return -excess(Q_M) - (Q_M - q);
        return -excess(q);
    };
    const double start = std::clamp(near, Q_M, top);
    return std::clamp(solve_increasing(rising, start, 1e-3 * (top - Q_M) + 1e-12), Q_M, top);
}

// Pa for a given t (s / sigma): the chance that the mean falls where the
// sample is accepted, 0 where no mean is.
double pa_given_spread(std::int64_t n, double M, double z_lower, double z_upper, double t, double Q_M,
                       double Q_half, sigma_kind sigma, double& near) {
    const double S = (z_upper + z_lower) / t;
    if (!(S / 2 > Q_half)) return 0;
    const double q = least_upper_index(n, M, S, Q_M, sigma, near);
    near = q;
    const double root_n = std::sqrt(static_cast<double>(n));
    const normal_pair upper = normal_tails(root_n * (z_upper - q * t)), lower = normal_tails(root_n * (z_lower - q * t));
    // Phi(a) + Phi(b) - 1 = Phi(a) - P(Z > b), each tail as itself.
    return std::max(0.0, static_cast<double>(upper.lower - lower.upper));
}

}  // namespace

double two_limit_pa(std::int64_t n, double M, double p_lower, double p_upper, sigma_kind sigma) {
    const double z_lower = static_cast<double>(upper_quantile(p_lower)),
                 z_upper = static_cast<double>(upper_quantile(p_upper));
    const double Q_M = index_for_estimate(n, M, sigma), Q_half = index_for_estimate(n, M / 2, sigma);
    double near = Q_M;
    if (sigma == sigma_kind::known) return pa_given_spread(n, M, z_lower, z_upper, 1, Q_M, Q_half, sigma, near);
    // Over the law of t, in u = ln t: the chi law's density exp(-a (e^(2u) -
    // 1 - 2u)) C, a = (n - 1) / 2, up to u_max = ln t_max where no sample is
    // accepted beyond. Gauss-Legendre on panels in w = sqrt(u_max - u), in
    // which Pa(t), falling to 0 as the square root of t_max - t, is smooth.
    const double a = static_cast<double>(n - 1) / 2;
    const double t_max = (z_upper + z_lower) / (2 * Q_half);
    if (!(t_max > 0)) return 0;
    const double width = 1 / (2 * std::sqrt(a));
    const double u_low = -std::max(12 * width, 30 / (2 * a)), u_high = std::min(std::log(t_max), 12 * width + 0.5);
    if (!(u_high > u_low)) return 0;
    static constexpr double nodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                        -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                        0.7966664774136267,  0.9602898564975363};
    static constexpr double weights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                          0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                          0.2223810344533745, 0.1012285362903763};
    const bool truncated = u_high < 12 * width + 0.5;
    const auto log_C = static_cast<double>(ln_chi_constant(n - 1));
    auto density = [&](double u) { return std::exp(log_C - a * (std::expm1(2 * u) - 2 * u)); };
    auto integrand = [&](double u) {
        return pa_given_spread(n, M, z_lower, z_upper, std::exp(u), Q_M, Q_half, sigma, near) * density(u);
    };
    // With sigma unknown the estimate is 0 from Q = (n - 1) / sqrt(n) on, so
    // that q is Q_M itself once S - Q_M reaches it: Pa(t) has a kink at that
    // t, where the panels are cut.
    const double edge = static_cast<double>(n - 1) / std::sqrt(static_cast<double>(n));
    const double t_kink = (z_upper + z_lower) / (Q_M + edge);
    constexpr int panels = 16;
    double sum = 0;
    auto add_panels = [&](double from, double to, const auto& at) {
        for (int i = 0; i < panels; ++i) {
            const double x0 = from + (to - from) * i / panels, x1 = from + (to - from) * (i + 1) / panels;
            for (int j = 0; j < 8; ++j) sum += weights[j] * (x1 - x0) / 2 * at((x0 + x1) / 2 + (x1 - x0) / 2 * nodes[j]);
        }
    };
    if (truncated) {
        // In w = sqrt(u_max - u).
        auto at = [&](double w) { return integrand(u_high - w * w) * 2 * w; };
        const double w_top = std::sqrt(u_high - u_low);
        const double w_kink = t_kink > 0 && std::log(t_kink) < u_high && std::log(t_kink) > u_low
                                  ? std::sqrt(u_high - std::log(t_kink))
                                  : -1;
        if (w_kink > 0) {
            add_panels(0, w_kink, at);
            add_panels(w_kink, w_top, at);
        } else {
            add_panels(0, w_top, at);
        }
    } else {
        const double u_kink = t_kink > 0 ? std::log(t_kink) : u_low - 1;
        if (u_kink > u_low && u_kink < u_high) {
            add_panels(u_low, u_kink, integrand);
            add_panels(u_kink, u_high, integrand);
        } else {
            add_panels(u_low, u_high, integrand);
        }
    }
    return sum;
}

variables_band two_limit_band(std::int64_t n, double M, double p, sigma_kind sigma) {
    auto at = [&](double theta) { return two_limit_pa(n, M, (1 - theta) * p, theta * p, sigma); };
    // theta and 1 - theta alike: a scan of (0, 1/2], then about each end.
    constexpr int steps = 16;
    variables_band band{2, -1, 0, 0};
    double least_theta = 0, greatest_theta = 0;
    for (int i = 1; i <= steps; ++i) {
        const double theta = 0.5 * i / steps, value = at(theta);
        if (value < band.least) band.least = value, least_theta = theta;
        if (value > band.greatest) band.greatest = value, greatest_theta = theta;
    }
    // The one-sided end, p all beyond one limit: the k-method's Pa.
    const double one_sided = variables_pa_at({n, index_for_estimate(n, M, sigma), sigma}, p).accept;
    if (one_sided > band.greatest) band.greatest = one_sided, greatest_theta = 0;
    if (one_sided < band.least) band.least = one_sided, least_theta = 0;
    for (auto [theta, value, is_least] : {std::tuple{&least_theta, &band.least, true}, {&greatest_theta, &band.greatest, false}}) {
        double step = 0.5 / steps;
        for (int round = 0; round < 12; ++round, step /= 2) {
            for (const double candidate : {*theta - step, *theta + step}) {
                if (!(candidate > 0 && candidate <= 0.5)) continue;
                const double v = at(candidate);
                if (is_least ? v < *value : v > *value) *value = v, *theta = candidate;
            }
        }
    }
    band.least_upper_share = least_theta;
    band.greatest_upper_share = greatest_theta;
    return band;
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
