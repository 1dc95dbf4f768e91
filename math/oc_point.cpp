// One point of the OC curve: D and the corrected p from the user's p, then
// Pa = P(X <= c) as the sum of the hypergeometric terms for x = 0 ... c.
#include "math/oc_math.h"

#include <algorithm>

namespace tamrel {

settled_fraction settle_fraction(std::int32_t N, double p) {
    if (p > 1.0) p = 1.0;
    if (!(p >= 0.0)) p = 0.0;  // below zero; a NaN, which no answer yields, also lands here
    // N·p + 0.5 stays extended until it is cut to a whole number. A double sum
    // would decide some ties the other way: N = 10, p = 0.15 (a double a little
    // below 0.15) gives 1.4999999999999999445 + 0.5, just below 2, so D = 1; in
    // double arithmetic the product rounds to 1.5 and D would be 2.
    std::int32_t D = static_cast<std::int32_t>(extended{static_cast<double>(N)} * extended{p} + extended{0.5});
    if (D < 1) D = 1;
    if (D == N) D = N - 1;
    // The quotient of the two counts, rounded once to extended, then to double.
    const double corrected = static_cast<double>(extended{static_cast<double>(D)} / extended{static_cast<double>(N)});
    return {D, corrected};
}

double acceptance_probability(std::int32_t N, std::int32_t D, std::int32_t n, std::int32_t c) {
    double Pa = 0.0;
    for (std::int32_t x = 0; x <= c; ++x) {
        double t = hypergeometric_term(N, D, n, x);
        if (t < 0.0) break;  // invalid arguments: nothing more to add
        // Near N = 2e9 a term that is just below 1 can come out just above it
        // from the last bits of the logarithms. Stopping there would show
        // Pa = 0.00000 for a plan that is almost surely accepted; the term is
        // a probability, so it counts as 1.
        if (t > 1.0) t = 1.0;
        Pa = static_cast<double>(extended{t} + extended{Pa});
    }
    // The series can carry a sum a few parts in 1e11 past 1; a probability never is.
    return std::min(Pa, 1.0);
}

}  // namespace tamrel
