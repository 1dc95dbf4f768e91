#include "math/accurate/normal_tails.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamrel {

namespace {

constexpr extended sqrt_half = 0.707106781186547524400844362104849039L;
constexpr extended ln_sqrt_2pi = 0.918938533204672741780329736405617640L;
constexpr extended u_ext = std::numeric_limits<extended>::epsilon() / 2;

// Below this the lower tail is taken from its asymptotic series, where erfcl
// would leave the extended range (erfc(140 / sqrt 2) is about 1e-4258).
constexpr extended series_below = -140;

// The asymptotic series of the lower tail far below the mean: P(Z <= z) =
// phi(z) / |z| (1 - 1/z^2 + 3/z^4 - 15/z^6 + ...), to eight terms: at
// |z| >= 30 the ninth is below 1e-20, at |z| >= 140 below 1e-30.
template <typename T>
T tail_series(T z) {
    const T w = 1 / (z * z);
    T term = 1, sum = 1;
    for (int k = 1; k <= 8; ++k) {
        term *= -(2 * k - 1) * w;
        sum += term;
    }
    return sum;
}

}  // namespace

normal_pair normal_tails(extended z) {
    // erfc(z / sqrt 2) / 2 is P(Z > z) with its relative error, whichever
    // the sign: the tail that is small is computed as itself.
    return {std::erfc(z * sqrt_half) / 2, std::erfc(-z * sqrt_half) / 2};
}

log_normal log_normal_lower(extended z) {
    if (z < series_below) {
        // P(Z <= z) = phi(z) / |z| times the series.
        const extended sum = tail_series(z);
        return {-z * z / 2 - std::log(-z) - ln_sqrt_2pi + std::log(sum), -z / sum};
    }
    // The small tail as itself: erfc of a positive argument.
    const extended small = std::erfc(std::fabs(z) * sqrt_half) / 2;
    const extended lower = z > 0 ? 1 - small : small;
    const extended log_lower = z > 0 ? std::log1p(-small) : std::log(small);
    const extended density = std::exp(-z * z / 2 - ln_sqrt_2pi);
    return {log_lower, density / lower};
}

extended upper_quantile(extended p) {
    if (p > 0.5L) return -upper_quantile(1 - p);  // 1 - p is exact for p in (1/2, 1)
    if (p == 0.5L) return 0;
    // A start within 4.5e-4 (Abramowitz and Stegun 26.2.23), then Newton's
    // steps on ln P(Z > z) = ln p, whose left side is concave in z: from the
    // first step on they approach the root from one side.
    const extended t = std::sqrt(-2 * std::log(p));
    extended z = t - (2.515517L + 0.802853L * t + 0.010328L * t * t) /
                         (1 + 1.432788L * t + 0.189269L * t * t + 0.001308L * t * t * t);
    const extended log_p = std::log(p);
    for (int i = 0; i < 60; ++i) {
        const log_normal upper = log_normal_lower(-z);  // P(Z > z) = P(Z <= -z)
        const extended step = (upper.log_lower - log_p) / upper.ratio;
        z += step;
        if (std::fabs(step) <= 4 * u_ext * std::max<extended>(1, std::fabs(z))) break;
    }
    return z;
}

namespace {

// Stirling's remainder: ln Gamma(a) - ((a - 1/2) ln a - a + ln sqrt(2 pi)).
extended stirling_remainder(extended a) {
    if (a < 16) return std::lgamma(a) - ((a - 0.5L) * std::log(a) - a + ln_sqrt_2pi);
    // The asymptotic series; at a >= 16 its next term is below 1e-21.
    const extended w = 1 / (a * a);
    return (1 / 12.0L -
            w * (1 / 360.0L -
                 w * (1 / 1260.0L - w * (1 / 1680.0L - w * (1 / 1188.0L - w * (691 / 360360.0L - w / 156.0L)))))) /
           a;
}

// ln P(Z <= z) in double, for the integrand's many values: erfc's relative
// error of a few roundings is far below what the tails need, and below -30
// the asymptotic series.
double log_lower_double(double z) {
    if (z < -30) {
        const double sum = tail_series(z);
        return -z * z / 2 - std::log(-z) - static_cast<double>(ln_sqrt_2pi) + std::log(sum);
    }
    const double small = std::erfc(std::fabs(z) * static_cast<double>(sqrt_half)) / 2;
    return z > 0 ? std::log1p(-small) : std::log(small);
}

// phi(z) / P(Z <= z) in double.
double ratio_double(double z) {
    if (z < -30) {
        const double sum = tail_series(z);
        return -z / sum;
    }
    const double small = std::erfc(std::fabs(z) * static_cast<double>(sqrt_half)) / 2;
    return std::exp(-z * z / 2 - static_cast<double>(ln_sqrt_2pi)) / (z > 0 ? 1 - small : small);
}

// One tail's integral in u = ln t: the integrand is
//   Phi(A(u)) C exp(-a (e^(2u) - 1 - 2u)),  A(u) = side (delta - x e^u),
// a = nu / 2, C = 2 sqrt(a / (2 pi)) e^(-S(a)) the chi law's constant with
// Gamma(a) in Stirling's form (so that nothing of size a ln a cancels).
struct tail_integral {
    extended a, delta, x;
    int side;
    // ln of the integrand without C at u = c + w, e^c given: A is formed in
    // extended, since delta and x e^u may be near 2,000 and nearly cancel,
    // with e^w = 1 + expm1(w) (expm1 in double: an error of a rounding of
    // |w|, which is small where x is large); the rest in double.
    // With it, a bound on that ln's error: the chi part's a (e^(2u) - 1 - 2u)
    // to a few roundings of extended in a e^(2u), and the normal part's
    // argument (e^w's rounding of |w| in double, the extended difference,
    // its rounding to double) times the ratio of the density to the tail,
    // at most |A| + 1 below 0 and 1 above, and the rounding of ln Phi.
    struct logarithm {
        double value, error;
    };
    logarithm log_at(extended e_c, extended c, double w) const {
        const extended e = e_c * (1 + static_cast<extended>(std::expm1(w)));
        const auto A = static_cast<double>(side * (delta - x * e));
        const extended u = c + w;
        const double log_phi = log_lower_double(A);
        const extended chi = a * ((e * e - 1) - 2 * u);
        constexpr double unit = std::numeric_limits<double>::epsilon() / 2;
        const auto xe = static_cast<double>(std::fabs(x) * e);
        const double argument = 2 * unit * std::fabs(A) +
                                8 * static_cast<double>(u_ext) * (std::fabs(static_cast<double>(delta)) + xe) +
                                2 * unit * xe * std::fabs(w);
        const double error = 8 * static_cast<double>(u_ext * a * (e * e + 1 + 2 * std::fabs(u))) +
                             (std::max(0.0, -A) + 1) * argument + 4 * unit * std::fabs(log_phi) + 4 * unit;
        return {log_phi - static_cast<double>(chi), error};
    }
    // The same in extended, and its first two derivatives, for the peak.
    // In double: the peak is only the rule's centre, and any place near it
    // serves.
    void slopes(extended u, extended& first, extended& second) const {
        const double e = std::exp(static_cast<double>(u)), b = static_cast<double>(a);
        const auto A = static_cast<double>(side * (delta - x * e));
        const double dA = -side * static_cast<double>(x) * e, r = ratio_double(A);
        first = r * dA - 2 * b * std::expm1(2 * static_cast<double>(u));
        second = -r * (A + r) * dA * dA + r * dA - 4 * b * e * e;
    }
};

// The peak of a unimodal log-integrand, near enough to centre the rule on,
// and the integrand's width there: Newton's steps on the slope, kept inside a
// bracket of the sign change that bisection narrows where a step leaves it.
void peak_of(const tail_integral& f, extended& centre, extended& width) {
    const extended chi_width = 1 / (2 * std::sqrt(f.a));
    extended first = 0, second = 0;
    extended lo = 0, hi = 0;
    f.slopes(0, first, second);
    // The bracket: from the chi law's peak outward, doubling.
    extended step = chi_width;
    if (first > 0) {
        for (hi = step; hi < 40; hi = hi + step, step *= 2) {
            f.slopes(hi, first, second);
            if (first <= 0) break;
            lo = hi;
        }
    } else {
        for (lo = -step; lo > -200; lo = lo - step, step *= 2) {
            f.slopes(lo, first, second);
            if (first >= 0) break;
            hi = lo;
        }
    }
    extended u = (lo + hi) / 2;
    for (int i = 0; i < 100; ++i) {
        f.slopes(u, first, second);
        (first > 0 ? lo : hi) = u;
        const extended local = second < 0 ? 1 / std::sqrt(-second) : chi_width;
        extended next = second < 0 ? u - first / second : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        const bool done = std::fabs(next - u) < local / 16 || hi - lo < local / 16;
        u = next;
        if (done) break;
    }
    f.slopes(u, first, second);
    centre = u;
    width = second < 0 ? 1 / std::sqrt(-second) : chi_width;
}

struct integral_value {
    extended log_value;  // ln of the integral, C included
    extended relative_error;
    int nodes;
};

// The trapezoid rule in v, u = centre + width v for 16 degrees of freedom
// and more, where the integrand is near a normal curve; for fewer
// u = centre + width (v + 1 - e^-v) / 2: near the
// peak the steps are the width's; on the right, where the chi law's
// exp(-a e^(2u)) falls faster than any exponential, half of it; on the left,
// where the integrand falls only as e^(2au) (slowly, for a few degrees of
// freedom), they grow exponentially, so that the values needed grow with the
// logarithm of that tail's reach. (A map that stretched the right side too
// would narrow the strip where the integrand is analytic, on which the rule's
// convergence rests: sinh on both sides converges several times slower at
// n = 2.) Out on each side until a value falls below 2^-60 of the sum (past
// the peak a unimodal integrand only falls), then halved until two steps
// agree. With even steps the rule converges faster than exponentially for
// this smooth, nearly normal integrand, each halving more than squaring the
// relative error: agreement to 2^-24 is asked, and the finer sum's error
// taken as sixteen times the square of that distance. The stretched map
// converges exponentially but more slowly: agreement to 2^-40 is asked, and
// the error taken as four times the distance. (Both measured against
// independent values on 20,000 random cases: the tests.)
integral_value integrate(const tail_integral& f) {
    extended centre = 0, width = 0;
    peak_of(f, centre, width);
    const extended e_c = std::exp(centre);
    const auto w = static_cast<double>(width);
    const tail_integral::logarithm top = f.log_at(e_c, centre, 0);
    // The chi law's left tail falls by 2a per unit of u, sqrt(a) per width:
    // from a = 8 on, steep enough for even steps.
    const bool stretch = f.a < 8;
    // Each value, and beside the sum of values the sum of each times its
    // relative error (at most 1), for the rule's error from its roundings.
    double sum = 0, error_sum = 0;
    int nodes = 0;
    auto add_value_at = [&](double v) {
        const double shrink = stretch ? std::exp(-v) : 1;
        const double at = stretch ? (v + 1 - shrink) / 2 : v, slope = stretch ? (1 + shrink) / 2 : 1;
        const tail_integral::logarithm l = f.log_at(e_c, centre, w * at);
        const double value = std::exp(l.value - top.value) * slope;
        sum += value;
        error_sum += value * std::min(1.0, 2 * l.error);
        ++nodes;
        return value;
    };
    constexpr double small = 8.673617379884035e-19;  // 2^-60
    double h = 1;
    add_value_at(0);
    std::int64_t left = 0, right = 0;
    for (int direction : {1, -1}) {
        for (std::int64_t j = 1; j < 1000; ++j) {
            const double value = add_value_at(direction * j * h);
            (direction > 0 ? right : left) = j;
            if (value < small * sum) break;
        }
    }
    double coarse = sum * h, fine = coarse, distance = 1;
    for (int halving = 0; halving < 12; ++halving) {
        // The new nodes between the old, and one more on each side.
        for (std::int64_t j = -left - 1; j <= right; ++j) add_value_at((j + 0.5) * h);
        h /= 2;
        left = 2 * left + 1;
        right = 2 * right + 1;
        fine = sum * h;
        distance = std::fabs(fine - coarse) / fine;
        // Even steps: agreement to 2^-24 is enough, the error being about its
        // square. The stretched map's converges more slowly, and its first
        // two sums can agree by chance (at n = 6 to 2e-9 where both were 8e-8
        // off): two halvings at least, then agreement to 2^-40.
        if (stretch ? halving >= 1 && distance <= 9.094947017729282e-13 : distance <= 5.9604644775390625e-08) break;
        coarse = fine;
    }
    const extended log_C = ln_chi_constant(static_cast<std::int64_t>(2 * f.a));
    // The roundings: of each value's exponent (relative to the peak's, whose
    // own error moves them all), of the sum, and of the constant.
    const extended double_u = std::numeric_limits<double>::epsilon() / 2;
    const extended exponent_error =
        error_sum / sum + top.error + 16 * u_ext * (std::fabs(log_C) + std::fabs(top.value));
    const extended rule_error =
        stretch ? 4 * static_cast<extended>(distance) : 16 * static_cast<extended>(distance) * distance;
    return {log_C + top.value + std::log(static_cast<extended>(fine) * width),
            rule_error + exponent_error + 4 * nodes * double_u, nodes};
}

constexpr double double_epsilon = std::numeric_limits<double>::epsilon();

}  // namespace

extended ln_chi_constant(std::int64_t nu) {
    const extended a = static_cast<extended>(nu) / 2;
    return std::log(2 * std::sqrt(a)) - ln_sqrt_2pi - stirling_remainder(a);
}

t_tails noncentral_t_tails(std::int64_t nu, extended delta, extended x) {
    if (x == 0) {
        // T > 0 exactly when Z + delta > 0.
        const normal_pair z = normal_tails(-delta);
        const double upper = static_cast<double>(z.upper), lower = static_cast<double>(z.lower);
        return {upper, lower, 16 * double_epsilon * upper, 16 * double_epsilon * lower, 0};
    }
    const extended a = static_cast<extended>(nu) / 2;
    // The smaller tail first: at t = 1, the peak of the chi law, the upper
    // tail's argument delta - x is negative where it is the smaller.
    const int first = delta - x < 0 ? 1 : -1;
    const integral_value one = integrate({a, delta, x, first});
    const extended first_value = std::exp(one.log_value);
    auto rounded = [](extended value, extended relative) {
        // Below the double range the rounding to double is all the error.
        return static_cast<double>(value * relative) + double_epsilon / 2 * static_cast<double>(value) +
               std::numeric_limits<double>::denorm_min();
    };
    double value = static_cast<double>(first_value), error = rounded(first_value, one.relative_error);
    double other = 0, other_error = 0;
    int nodes = one.nodes;
    if (first_value <= 0.5L) {
        other = static_cast<double>(1 - first_value);
        other_error = error + double_epsilon / 2;
    } else {
        // The guess was wrong: the other tail is the small one, computed as itself.
        const integral_value second = integrate({a, delta, x, -first});
        const extended second_value = std::exp(second.log_value);
        other = static_cast<double>(second_value);
        other_error = rounded(second_value, second.relative_error);
        nodes += second.nodes;
    }
    return first > 0 ? t_tails{value, other, error, other_error, nodes}
                     : t_tails{other, value, other_error, error, nodes};
}

}  // namespace tamrel
