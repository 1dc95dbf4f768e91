// The exact comparisons of the process and defects models.
//
// The accurate tails are computed at the extended value of the rate, which
// may differ from the exact fraction by half a unit of its last place. That
// gap moves Pa by at most |dPa / dp| times it: dPa / dp = -(n - c) / q
// P(X = c) for the binomial law and dPa / du = -m P(X = c) for the Poisson
// law, both taken at the extended value (over a gap of 2^-64 of the rate they
// change by far less than the factor 2 allowed them).
//
// Binomial, exactly: with p = a / b, P(X <= c) = A / b^n for the whole number
// A = sum over x <= c of C(n, x) a^x (b - a)^(n - x), or b^n minus the same sum
// over x > c where that side has fewer terms; each term comes from the last by
// one multiplication and one exact division.
//
// Poisson, by intervals: every operation rounded down for a lower bound and up
// for an upper one, P(X <= c) = e^-mu sum over x <= c of mu^x / x! lies between
// the two; the precision doubles until the level lies outside them.
#include "math/accurate/rate_decision.h"

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>

#include "math/accurate/binomial_poisson_tails.h"

namespace tamrel {

namespace {

mpq_class fraction_of(const probability_level& level) {
    mpq_class q{mpz_class(level.numerator, 10), mpz_class(level.denominator, 10)};
    q.canonicalize();
    return q;
}

// The comparison that the accurate values decide, the band being their bounds
// with the level's, and the gap of the rate's value times the slope of Pa.
struct first_look {
    bool decided;
    comparison made;
};
first_look look(const tail_pair& tails, const probability_level& level, double slack) {
    const comparison made = compare_by_bound(tails.accept, tails.accept_error + slack, level);
    return {made.outcome != order::too_close, made};
}
// The exact work a comparison may spend: numbers of at most exact_bits bits,
// terms times bits at most exact_budget (as for the lot).
bool affordable(double terms, double bits) { return bits <= exact_bits && terms * bits <= exact_budget; }

double bits_of(const mpz_class& v) { return static_cast<double>(mpz_sizeinbase(v.get_mpz_t(), 2)); }

// How far Pa may move, times weight, between the rate's extended value and
// the exact fraction: the slope times the gap, twice over.
double rate_slack(std::int64_t n, std::int64_t weight, std::int64_t c, const exact_rate& p) {
    if (p.value_is_exact || c < 0 || c >= n) return 0;
    const double point = binomial_point(n, p.value, c).value;
    return 2 * static_cast<double>(weight) * static_cast<double>(n - c) / static_cast<double>(1 - p.value) * point *
           static_cast<double>(p.value * 0x1p-63L);
}

// A, the numerator of P(X <= c) = A / b^n for X binomial(n, a / b):
// the sum from its first term, x = 0 up or x = n down, whichever side has
// fewer terms.
mpz_class accept_numerator(std::int64_t n, std::int64_t c, const mpz_class& a, const mpz_class& b) {
    const mpz_class rest = b - a;
    mpz_class t, sum = 0;
    if (c < 0) return sum;
    if (c >= n) {
        mpz_pow_ui(sum.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(n));
        return sum;
    }
    if (c + 1 <= n - c) {
        mpz_pow_ui(t.get_mpz_t(), rest.get_mpz_t(), static_cast<unsigned long>(n));
        for (std::int64_t x = 0; x <= c; ++x) {
            sum += t;
            t *= a * static_cast<unsigned long>(n - x);
            mpz_divexact(t.get_mpz_t(), t.get_mpz_t(), mpz_class(rest * static_cast<unsigned long>(x + 1)).get_mpz_t());
        }
        return sum;
    }
    mpz_pow_ui(t.get_mpz_t(), a.get_mpz_t(), static_cast<unsigned long>(n));
    for (std::int64_t x = n; x > c; --x) {
        sum += t;
        t *= rest * static_cast<unsigned long>(x);
        mpz_divexact(t.get_mpz_t(), t.get_mpz_t(), mpz_class(a * static_cast<unsigned long>(n - x + 1)).get_mpz_t());
    }
    mpz_class total;
    mpz_pow_ui(total.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(n));
    return total - sum;
}

}  // namespace

exact_rate rate_of(const probability_level& fraction) {
    mpfr_t v;
    mpfr_init2(v, 64);
    const int rounded = mpfr_set_q(v, fraction_of(fraction).get_mpq_t(), MPFR_RNDN);
    const extended value = mpfr_get_ld(v, MPFR_RNDN);  // exact: 64 bits
    mpfr_clear(v);
    return {fraction, value, rounded == 0};
}

comparison compare_binomial_accept(std::int64_t n, std::int64_t c, const exact_rate& p, const tail_pair& tails,
                                   const probability_level& level) {
    const mpq_class P = fraction_of(p.fraction), L = fraction_of(level);
    if (c < 0 || c >= n || P == 0 || P == 1) {  // Pa is exactly 0 or 1
        const int Pa = c >= n || (c >= 0 && P == 0) ? 1 : 0;
        return {order_of_sign(cmp(mpq_class(Pa), L)), true, 0};
    }
    const first_look first = look(tails, level, rate_slack(n, 1, c, p));
    if (first.decided) return first.made;
    const mpz_class a = P.get_num(), b = P.get_den();
    if (!affordable(static_cast<double>(std::min(c + 1, n - c)), static_cast<double>(n) * bits_of(b))) return first.made;
    mpz_class total;
    mpz_pow_ui(total.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(n));
    // accepted / total against L.
    return {order_of_sign(cmp(accept_numerator(n, c, a, b) * L.get_den(), total * L.get_num())), true, 0};
}

comparison compare_binomial_weighted(std::int64_t n1, std::int64_t w1, const tail_pair& tails1, std::int64_t n2,
                                     std::int64_t w2, const tail_pair& tails2, std::int64_t c, const exact_rate& p) {
    const long double v1 = static_cast<long double>(w1) * tails1.accept, v2 = static_cast<long double>(w2) * tails2.accept;
    const double within = (static_cast<double>(w1 * tails1.accept_error + v1 * 0x1p-63L) +
                           static_cast<double>(w2 * tails2.accept_error + v2 * 0x1p-63L) + rate_slack(n1, w1, c, p) +
                           rate_slack(n2, w2, c, p)) *
                              (1 + 0x1p-50) +
                          0x1p-1074;
    if (tails1.accept_error == 0 && tails2.accept_error == 0 && p.value_is_exact) return {order_of(v1, v2), true, 0};
    if (v1 - v2 > within) return {order::above, true, 0};
    if (v2 - v1 > within) return {order::below, true, 0};
    const mpq_class P = fraction_of(p.fraction);
    const mpz_class a = P.get_num(), b = P.get_den();
    const double bits = static_cast<double>(std::max(n1, n2)) * bits_of(b);
    if (!affordable(static_cast<double>(2 * (c + 1)), bits)) return {order::too_close, false, within};
    // w1 A1 / b^n1 against w2 A2 / b^n2: w1 A1 b^n2 against w2 A2 b^n1.
    mpz_class power1, power2;
    mpz_pow_ui(power1.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(n1));
    mpz_pow_ui(power2.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(n2));
    const mpz_class left = accept_numerator(n1, c, a, b) * w1 * power2;
    const mpz_class right = accept_numerator(n2, c, a, b) * w2 * power1;
    return {order_of_sign(cmp(left, right)), true, 0};
}

namespace {

// Whether e^-mu sum over x <= c of mu^x / x! surely lies above (+1) or below
// (-1) the level at this precision; 0 when the interval holds it.
int poisson_side(const mpq_class& mean, std::int64_t c, const mpq_class& level, mpfr_prec_t bits) {
    mpfr_t mu[2], term[2], sum[2], e[2];
    const mpfr_rnd_t way[2] = {MPFR_RNDD, MPFR_RNDU};
    for (int s = 0; s < 2; ++s) {
        mpfr_inits2(bits, mu[s], term[s], sum[s], e[s], static_cast<mpfr_ptr>(nullptr));
        mpfr_set_q(mu[s], mean.get_mpq_t(), way[s]);
        mpfr_set_ui(term[s], 1, way[s]);
        mpfr_set_ui(sum[s], 1, way[s]);
        for (std::int64_t x = 1; x <= c; ++x) {
            mpfr_mul(term[s], term[s], mu[s], way[s]);
            mpfr_div_ui(term[s], term[s], static_cast<unsigned long>(x), way[s]);
            mpfr_add(sum[s], sum[s], term[s], way[s]);
        }
    }
    // e^-mu: the lower bound from the upper mean, rounded down; and so on.
    mpfr_neg(e[0], mu[1], MPFR_RNDD);
    mpfr_exp(e[0], e[0], MPFR_RNDD);
    mpfr_neg(e[1], mu[0], MPFR_RNDU);
    mpfr_exp(e[1], e[1], MPFR_RNDU);
    mpfr_mul(sum[0], sum[0], e[0], MPFR_RNDD);
    mpfr_mul(sum[1], sum[1], e[1], MPFR_RNDU);
    const int side = mpfr_cmp_q(sum[0], level.get_mpq_t()) > 0 ? 1 : mpfr_cmp_q(sum[1], level.get_mpq_t()) < 0 ? -1 : 0;
    for (int s = 0; s < 2; ++s) mpfr_clears(mu[s], term[s], sum[s], e[s], static_cast<mpfr_ptr>(nullptr));
    return side;
}

}  // namespace

comparison compare_poisson_accept(std::int64_t m, std::int64_t c, const exact_rate& u, const tail_pair& tails,
                                  const probability_level& level) {
    const mpq_class L = fraction_of(level);
    const mpq_class mean = fraction_of(u.fraction) * m;
    if (c < 0 || mean == 0) {  // Pa is exactly 0 or 1
        return {order_of_sign(cmp(mpq_class(c < 0 ? 0 : 1), L)), true, 0};
    }
    double slack = 0;
    if (!u.value_is_exact) {
        const double point = poisson_point(m, u.value, c).value;
        slack = 2 * static_cast<double>(m) * point * static_cast<double>(u.value * 0x1p-63L);
    }
    const first_look first = look(tails, level, slack);
    if (first.decided) return first.made;
    // Never a tie unless the level is 0 or 1, which no positive mean reaches.
    if (L <= 0) return {order::above, true, 0};
    if (L >= 1) return {order::below, true, 0};
    for (mpfr_prec_t bits = 128;; bits *= 2) {
        if (!affordable(static_cast<double>(c + 1), static_cast<double>(bits))) return first.made;
        const int side = poisson_side(mean, c, L, bits);
        if (side != 0) return {side > 0 ? order::above : order::below, true, 0};
    }
}

}  // namespace tamrel
