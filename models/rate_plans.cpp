// The measures of a single plan under the process and defects models.
//
// The roots. Pa falls strictly as the rate grows (for c < n), so the largest
// rate with Pa at least a level is a bisection. The AOQ, rate times Pa, is
// log-concave in the rate: Pa(p) = P(X <= c) is the survival function at p of
// the beta law B(c + 1, n - c) for the binomial, and at n u of the gamma law of
// shape c + 1 for the Poisson; both densities are log-concave, so are their
// survival functions, and so is the product with the rate. Its slope, Pa +
// rate dPa/drate, with dPa/dp = -(n - c) / q P(X = c) and dPa/du = -n P(X = c),
// is positive before the one peak and negative after it: bisection again.
// Both bisections run over the doubles themselves, ordered as their bits.
#include "models/rate_plans.h"

#include <bit>
#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/search.h"

namespace tamrel {

namespace {

bool binomial_model(const rate_plan& plan) { return plan.model == quality_model::process; }

// The largest rate in [low, high] (doubles from 0 on) for which holds(rate)
// is true, holds being true at low and false at high, and true then false.
template <typename Holds>
double last_rate_holding(double low, double high, const Holds& holds) {
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto found = bisect(bits(low), bits(high), [&](std::uint64_t b) { return holds(std::bit_cast<double>(b)); });
    return std::bit_cast<double>(found.first);
}

// A rate past which the plan's Pa is below the level, for the defects model,
// whose rates have no end: doubled until it is.
template <typename Holds>
double rate_past(const Holds& holds) {
    double high = 1;
    while (holds(high) && high < 1e300) high *= 2;
    return high;
}

}  // namespace

double largest_rate_where(const std::function<bool(double)>& holds, double high) {
    return last_rate_holding(0.0, high > 0 ? high : rate_past(holds), holds);
}

tail_pair rate_tails(const rate_plan& plan, extended rate) {
    return binomial_model(plan) ? binomial_tails(plan.n, rate, plan.c) : poisson_tails(plan.n, rate, plan.c);
}

comparison compare_rate_accept(const rate_plan& plan, const exact_rate& rate, const tail_pair& tails,
                               const probability_level& level) {
    return binomial_model(plan) ? compare_binomial_accept(plan.n, plan.c, rate, tails, level)
                                : compare_poisson_accept(plan.n, plan.c, rate, tails, level);
}

double rate_aoq(const rate_plan& plan, extended rate, double Pa) {
    if (plan.N == 0) return static_cast<double>(rate * extended{Pa});
    return static_cast<double>(rate * extended{Pa} * extended(plan.N - plan.n) / extended(plan.N));
}

double rate_ati(const rate_plan& plan, const tail_pair& tails) {
    // From the rejection tail itself, as for the lot.
    return static_cast<double>(extended(plan.n) + extended{tails.reject} * extended(plan.N - plan.n));
}

double rate_with_pa_at_least(const rate_plan& plan, double level) {
    auto holds = [&](double rate) { return rate_tails(plan, rate).accept >= level; };
    const double high = binomial_model(plan) ? 1.0 : rate_past(holds);
    return last_rate_holding(0.0, high, holds);
}

rate_aoql rate_aoql_of(const rate_plan& plan) {
    // The slope's sign, from the tail and the point probability at c.
    auto rising = [&](double rate) {
        const extended r = rate;
        const double Pa = rate_tails(plan, r).accept;
        if (binomial_model(plan)) {
            const double point = binomial_point(plan.n, r, plan.c).value;
            return static_cast<extended>(Pa) * (1 - r) > r * static_cast<extended>(plan.n - plan.c) * point;
        }
        const double point = poisson_point(plan.n, r, plan.c).value;
        return static_cast<extended>(Pa) > r * static_cast<extended>(plan.n) * point;
    };
    const double high = binomial_model(plan) ? 1.0 : rate_past(rising);
    const double rate = last_rate_holding(0.0, high, rising);
    // The peak lies between rate and the next double: the larger AOQ of the two.
    const double next = std::nextafter(rate, 2.0);
    const tail_pair at = rate_tails(plan, rate), after = rate_tails(plan, next);
    const bool later = rate_aoq(plan, next, after.accept) > rate_aoq(plan, rate, at.accept);
    const double peak = later ? next : rate;
    const tail_pair& tails = later ? after : at;
    return {peak, tails.accept, rate_aoq(plan, peak, tails.accept), plan.N == 0 ? 0.0 : rate_ati(plan, tails)};
}

design_law rate_law(quality_model model, std::int32_t N, const exact_rate& aql, const exact_rate& ltpd) {
    auto plan = [=](std::int32_t n, std::int32_t c) { return rate_plan{model, N, n, c}; };
    return {[=](std::int32_t n, std::int32_t c, bool at_ltpd) { return rate_tails(plan(n, c), (at_ltpd ? ltpd : aql).value); },
            [=](std::int32_t n, std::int32_t c, bool at_ltpd, const tail_pair& tails, const probability_level& level) {
                return compare_rate_accept(plan(n, c), at_ltpd ? ltpd : aql, tails, level);
            },
            N, N == 0 ? largest_rate_sample : N - 1, model == quality_model::process};
}

}  // namespace tamrel
