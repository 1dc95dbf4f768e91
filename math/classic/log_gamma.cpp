// ln Γ(z) by the six-term Lanczos series (γ = 5, the classic coefficients):
//
//   ln Γ(z) = ln(√(2π) · (1 + Σ_j a_j / (z - 1 + j))) - (z - 1 + 5.5)
//             + (z - 1 + 0.5) · ln(z - 1 + 5.5),      j = 1 ... 6
//
// Each step runs with a 64-bit significand and each named quantity (y, t, sum,
// the result) is rounded to double when it is assigned, as is the argument of
// each ln. The series is good to about 2e-10 relative; what matters to Tamrel is
// that it is the same bits every time, so no step may be fused or reordered.
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <limits>

#include "math/classic/oc_math.h"

namespace tamrel {

namespace {

// Doubles, converted exactly to extended where a step uses them.
constexpr double lanczos[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.120858003e-2, -0.536382e-5};
constexpr double sqrt_two_pi = 2.50662827465;
constexpr double shift = 5.5;
constexpr double half = 0.5;
constexpr double one = 1.0;

// Below this a whole number z gives whole or half-whole y, t and factor that a
// double holds exactly.
constexpr double exact_below = 0x1p52;

// From this z on, the last step's ln of scaled is decided without the series.
constexpr double decided_from = 0x1p20;
// ln √(2π) of the double √(2π) above, to the nearest double.
constexpr double ln_sqrt_two_pi = 0x1.d67f1c865c965p-1;
// Σ_j a_j j^m for m = 0, 1, 2 (j = 1 ... 6).
constexpr double lanczos_moment(int m) {
    double sum = 0.0;
    for (int j = 1; j <= 6; ++j) {
        double power = 1.0;
        for (int i = 0; i < m; ++i) power *= j;
        sum += lanczos[j - 1] * power;
    }
    return sum;
}
constexpr double moment[3] = {lanczos_moment(0), lanczos_moment(1), lanczos_moment(2)};

// The t of the last step for the whole number z = y + 1, ln(scaled) - ln Γ(z),
// with the series' own roundings.
double whole_t(double y) {
    const double t = y + shift;
    const double factor = y + half;
    const double ln_t = std::log(t);
    // The product and the difference stay extended until t is assigned.
    return static_cast<double>(extended{t} - extended{factor} * extended{ln_t});
}

// The last step: ln(scaled) - t, formed with a 64-bit significand and
// rounded to double.
double last_step(double ln_scaled, double t) { return static_cast<double>(extended{ln_scaled} - extended{t}); }

// Whether decided_last_step may be asked for z, a whole number >= 1.
bool decidable(double z) { return z >= decided_from && z < exact_below; }

// The result for a whole z >= decided_from without the series, or NaN where
// only the series can decide it.
//
// For large z the result, about z ln z, is so coarse (its ulp is at
// least 2^-29 here) that ln(scaled), about 0.919, rarely matters beyond
// its first dozen digits. The last step is monotone in ln(scaled), so if
// both ends of an interval that surely holds ln(scaled) give one result,
// that is the result, and neither the series nor its ln is needed.
// ln(scaled) = ln √(2π) + ln(sum), and sum = 1 + u with
// u = Σ a_j / (y + j) = w Σ_m (-w)^m Σ_j a_j j^m for w = 1 / y, below
// 2^-16; the computed ln(scaled) differs from
// ln √(2π) + u - u²/2 + u³/3 by the series' roundings (six of sum, at
// most 2^-53 each, two of scaled, one of ln: below 9 · 2^-53 together),
// the truncations (u after w³, below 50 w^4 < 2^-74; ln after u³,
// below u^4 / 4 < 2^-66) and this estimate's own roundings (below
// 4 · 2^-53): under 2^-49, and the interval is 2^-46 each way. Only
// where a rounding boundary of the result falls inside it (for one z in
// 2^16 at 2^20, fewer above) is the series formed.
double decided_last_step(double z) {
    const double y = z - one;
    const double t = whole_t(y);
    const double w = one / y;
    const double u = w * (moment[0] - w * (moment[1] - w * moment[2]));
    const double ln_scaled = ln_sqrt_two_pi + (u - u * u / 2 + u * u * u / 3);
    const double low = last_step(ln_scaled - 0x1p-46, t), high = last_step(ln_scaled + 0x1p-46, t);
    return low == high ? low : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void log_gamma_of_whole_numbers(const double* z, std::size_t count, double* out) {
    std::size_t i = 0;
    // Two at a time where both take the estimate: their chains of roundings
    // then wait side by side instead of one after the other.
    for (; i + 1 < count; i += 2) {
        if (decidable(z[i]) && decidable(z[i + 1])) {
            const double a = decided_last_step(z[i]), b = decided_last_step(z[i + 1]);
            out[i] = std::isnan(a) ? log_gamma(z[i]) : a;
            out[i + 1] = std::isnan(b) ? log_gamma(z[i + 1]) : b;
        } else {
            out[i] = log_gamma(z[i]);
            out[i + 1] = log_gamma(z[i + 1]);
        }
    }
    for (; i < count; ++i) out[i] = log_gamma(z[i]);
}

double log_gamma(double z) {
    // Every ln k! of a sum is this function, so its speed is the sum's. For a
    // whole number z the steps y = z - 1, t = y + 5.5, y + 0.5 and y + 1 are
    // exact in any precision, so a double addition gives their bits; that lets
    // the six quotients be formed without waiting on a chain of roundings
    // through memory, and keeps no extended value alive across a call of ln
    // (which would be spilled at 80 bits).
    const bool whole = z >= 1.0 && z < exact_below && z == static_cast<double>(static_cast<std::int64_t>(z));
    if (whole && decidable(z)) {
        const double decided = decided_last_step(z);
        if (!std::isnan(decided)) return decided;
    }
    double y, t;
    if (whole) {
        y = z - one;
        t = whole_t(y);
    } else {
        y = static_cast<double>(extended{z} - extended{one});
        t = static_cast<double>(extended{y} + extended{shift});
        // The factor y + 0.5 is a stored double before it multiplies ln t.
        const double factor = static_cast<double>(extended{y} + extended{half});
        const double ln_t = std::log(t);
        t = static_cast<double>(extended{t} - extended{factor} * extended{ln_t});
    }

    double sum = one;
    if (whole) {
        for (int j = 0; j < 6; ++j) {
            // Quotient and sum each rounded to extended, then the sum to double.
            sum = static_cast<double>(extended{sum} + extended{lanczos[j]} / extended{y + (j + 1)});
        }
    } else {
        for (const double a : lanczos) {
            y = static_cast<double>(extended{y} + extended{one});
            sum = static_cast<double>(extended{sum} + extended{a} / extended{y});
        }
    }
    // The argument of ln is rounded to double (after an extended product).
    const double scaled = static_cast<double>(extended{sqrt_two_pi} * extended{sum});
    return last_step(std::log(scaled), t);
}

}  // namespace tamrel
