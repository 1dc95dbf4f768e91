// The measures of a plan for nonconformities in a lot of units.
//
// Pa(M) = P(X <= c) falls as M grows (one nonconformity more can only add to
// the sample), so the largest M with Pa at least a level is a bisection. The
// AOQ is unimodal in M as the lot's is in D: Pa(M) is the chance that the
// (c + 1)-th of the nonconformities to land in the sample comes after the
// M-th, P(T > M) for T negative binomial, whose law is log-concave, and so is
// its survival function; Pa(M + 1) / Pa(M) never rises, (M + 1) / M falls, so
// AOQ(M + 1) / AOQ(M) falls strictly: the AOQ rises strictly to one peak (or
// two equal neighbours) and then falls. The first M at which it stops rising,
// each step decided exactly, is the smallest M of the largest AOQ.
#include "models/unit_lot.h"

#include <gmpxx.h>

#include <algorithm>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/search.h"

namespace tamrel {

namespace {

exact_rate sampled_share(const unit_lot_plan& plan) { return rate_of(fraction_level(plan.n, plan.N)); }

}  // namespace

tail_pair unit_lot_tails(const unit_lot_plan& plan, std::int32_t M) {
    // n / N as one extended quotient: the nearest extended value, as the
    // decisions' exact rate has it, without going through GMP each time.
    return binomial_tails(M, static_cast<extended>(plan.n) / static_cast<extended>(plan.N), plan.c);
}

comparison compare_unit_lot_accept(const unit_lot_plan& plan, std::int32_t M, const tail_pair& tails,
                                   const probability_level& level) {
    return compare_binomial_accept(M, plan.c, sampled_share(plan), tails, level);
}

double per_unit(std::int32_t N, std::int32_t M) {
    return static_cast<double>(static_cast<extended>(M) / static_cast<extended>(N));
}

double unit_lot_aoq(const unit_lot_plan& plan, std::int32_t M, double Pa) {
    return static_cast<double>(static_cast<extended>(M) / static_cast<extended>(plan.N) * extended{Pa} *
                               extended(plan.N - plan.n) / extended(plan.N));
}

double unit_lot_ati(const unit_lot_plan& plan, const tail_pair& tails) {
    return static_cast<double>(extended(plan.n) + extended{tails.reject} * extended(plan.N - plan.n));
}

settled_count settle_count(const probability_level& rate, std::int32_t N) {
    mpq_class count(mpz_class(rate.numerator, 10) * N, mpz_class(rate.denominator, 10));
    count.canonicalize();
    // Half up: the floor of u N + 1/2.
    const mpz_class rounded = mpz_class((count.get_num() * 2 + count.get_den()) / (count.get_den() * 2));
    const std::int32_t M = static_cast<std::int32_t>(std::clamp<mpz_class>(rounded, 1, largest_unit_lot_count).get_si());
    return {M, per_unit(N, M), count.get_den() == 1 && rounded == M, times_level(rate, N).text};
}

bool count_fits(const probability_level& rate, std::int32_t N) {
    const mpz_class count = mpz_class(rate.numerator, 10) * N, denominator(rate.denominator, 10);
    return (count * 2 + denominator) / (denominator * 2) <= largest_unit_lot_count;
}

count_level largest_M_with_pa_at_least(const unit_lot_plan& plan, const probability_level& level) {
    count_level found;
    auto at_least = [&](std::int32_t M) {
        const comparison made = compare_unit_lot_accept(plan, M, unit_lot_tails(plan, M), level);
        found.how.note(made);
        return meets_at_least(made);
    };
    if (!at_least(1)) return found;
    // Pa falls as M grows: gallop to the first M below the level, then halve.
    const auto below = gallop_to_first(1, largest_unit_lot_count, [&](std::int32_t M) { return !at_least(M); });
    found.M = below ? *below - 1 : largest_unit_lot_count;
    return found;
}

unit_lot_aoql unit_lot_aoql_of(const unit_lot_plan& plan) {
    unit_lot_aoql limit{};
    const exact_rate share = sampled_share(plan);
    // Whether the AOQ rises from M to M + 1, exactly.
    auto rises = [&](std::int32_t M) {
        const comparison made = compare_binomial_weighted(std::int64_t{M} + 1, std::int64_t{M} + 1,
                                                          unit_lot_tails(plan, M + 1), M, M, unit_lot_tails(plan, M),
                                                          plan.c, share);
        limit.how.note(made);
        return above(made);
    };
    // It rises from M = 0 (AOQ 0) to M = 1; the first M past which it does not.
    const auto stops = gallop_to_first(0, largest_unit_lot_count - 1, [&](std::int32_t M) { return !rises(M); });
    limit.M = stops ? *stops : largest_unit_lot_count;
    const tail_pair at = unit_lot_tails(plan, limit.M);
    limit.u = per_unit(plan.N, limit.M);
    limit.Pa = at.accept;
    limit.AOQ = unit_lot_aoq(plan, limit.M, at.accept);
    limit.ATI = unit_lot_ati(plan, at);
    return limit;
}

design_law unit_lot_law(std::int32_t N, std::int32_t M_aql, std::int32_t M_ltpd) {
    return {[=](std::int32_t n, std::int32_t c, bool ltpd) { return unit_lot_tails({N, n, c}, ltpd ? M_ltpd : M_aql); },
            [=](std::int32_t n, std::int32_t c, bool ltpd, const tail_pair& tails, const probability_level& level) {
                return compare_unit_lot_accept({N, n, c}, ltpd ? M_ltpd : M_aql, tails, level);
            },
            N, N - 1, false};
}

}  // namespace tamrel
