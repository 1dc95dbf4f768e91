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

#include "math/oc_math.h"

namespace tamrel {

namespace {

// Doubles, converted exactly to extended where a step uses them.
constexpr double lanczos[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.120858003e-2, -0.536382e-5};
constexpr double sqrt_two_pi = 2.50662827465;
constexpr double shift = 5.5;
constexpr double half = 0.5;
constexpr double one = 1.0;

}  // namespace

double log_gamma(double z) {
    double y = static_cast<double>(extended{z} - extended{one});
    double t = static_cast<double>(extended{y} + extended{shift});
    // The factor y + 0.5 is a stored double before it multiplies ln t; the
    // product and the difference stay extended until t is assigned.
    const double factor = static_cast<double>(extended{y} + extended{half});
    t = static_cast<double>(extended{t} - extended{factor} * extended{std::log(t)});

    double sum = one;
    for (const double a : lanczos) {
        y = static_cast<double>(extended{y} + extended{one});
        // Quotient and sum each rounded to extended, then the sum to double.
        sum = static_cast<double>(extended{sum} + extended{a} / extended{y});
    }
    // The argument of ln is rounded to double (after an extended product).
    const double scaled = static_cast<double>(extended{sqrt_two_pi} * extended{sum});
    return static_cast<double>(extended{std::log(scaled)} - extended{t});
}

}  // namespace tamrel
