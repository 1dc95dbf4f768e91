// Exact comparisons: P(X <= c) = A / C(N, n) (or over C(N, D), the roles of
// n and D exchanged where D is the smaller) with the whole number
// A = sum of C(D, x) C(N - D, n - x) over x <= c, or C(N, n) minus the same sum
// over x > c when that side has fewer terms. The terms come one from the next
// by t(x - 1) = t(x) x (N - D - n + x) / ((n - x + 1)(D - x + 1)) (or its upward
// form), each division exact; both factors stay below 2^64.
#include "math/accurate/exact_decision.h"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>

#include "math/accurate/exact_integers.h"

namespace tamrel {

namespace {

mpz_class whole(std::int64_t value) {
    mpz_class out;
    mpz_set_si(out.get_mpz_t(), static_cast<long>(value));
    return out;
}

mpz_class parse_whole(const std::string& digits) { return mpz_class(digits, 10); }

struct support {
    std::int64_t lo, hi;
};

support support_of(std::int64_t N, std::int64_t D, std::int64_t n) {
    return {std::max<std::int64_t>(0, n - (N - D)), std::min(n, D)};
}

// log2 C(N, n), near enough to price the work.
double bits_of_binomial(std::int64_t N, std::int64_t n) {
    return (std::lgamma(static_cast<double>(N) + 1) - std::lgamma(static_cast<double>(n) + 1) -
            std::lgamma(static_cast<double>(N - n) + 1)) /
               std::log(2.0) +
           1;
}

// A, the numerator of P(X <= c) over C(N, n), given total = C(N, n).
mpz_class accept_numerator(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c, const mpz_class& total) {
    const support s = support_of(N, D, n);
    if (c < s.lo) return 0;
    if (c >= s.hi) return total;
    const std::int64_t rest = N - D - n;
    mpz_class sum = 0, t;
    if (c - s.lo + 1 <= s.hi - c) {
        t = exact_binomial(D, c) * exact_binomial(N - D, n - c);
        for (std::int64_t x = c;; --x) {
            sum += t;
            if (x == s.lo) break;
            mpz_mul_ui(t.get_mpz_t(), t.get_mpz_t(), static_cast<unsigned long>(x * (rest + x)));
            mpz_divexact_ui(t.get_mpz_t(), t.get_mpz_t(), static_cast<unsigned long>((n - x + 1) * (D - x + 1)));
        }
        return sum;
    }
    t = exact_binomial(D, c + 1) * exact_binomial(N - D, n - c - 1);
    for (std::int64_t x = c + 1;; ++x) {
        sum += t;
        if (x == s.hi) break;
        mpz_mul_ui(t.get_mpz_t(), t.get_mpz_t(), static_cast<unsigned long>((n - x) * (D - x)));
        mpz_divexact_ui(t.get_mpz_t(), t.get_mpz_t(), static_cast<unsigned long>((x + 1) * (rest + x + 1)));
    }
    return total - sum;
}


// P(X <= c) exactly as numerator / total. The count of nonconforming items in
// a sample of n from N holding D has the same law with the roles of n and D
// exchanged (choose the D nonconforming among N, count those in the sample),
// so the sum is taken over the smaller of the two: for D = 1 in a sample of a
// billion, the total is N, not C(N, 10^9).
struct exact_fraction {
    mpz_class numerator, total;
};
exact_fraction exact_accept(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    const std::int64_t draws = std::min(n, D), marked = std::max(n, D);
    exact_fraction out{0, exact_binomial(N, draws)};
    out.numerator = accept_numerator(N, marked, draws, c, out.total);
    return out;
}

// The two doubles' difference is decided by the doubles themselves beyond this.
double band(double error_a, double error_b) { return (error_a + error_b) * (1 + 0x1p-50) + 0x1p-1074; }

}  // namespace

probability_level fraction_level(std::int64_t numerator, std::int64_t denominator) {
    const double value = static_cast<double>(static_cast<long double>(numerator) / static_cast<long double>(denominator));
    return {value, std::fabs(value) * 0x1p-52, whole(numerator).get_str(), whole(denominator).get_str()};
}

std::optional<probability_level> decimal_level(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    std::string digits;
    long scale = 0;  // the value is digits · 10^-scale
    bool any_digit = false, point = false;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch >= '0' && ch <= '9') {
            digits += ch;
            any_digit = true;
            if (point) ++scale;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return std::nullopt;
    if (at < text.size()) {
        if (text[at] != 'e' && text[at] != 'E') return std::nullopt;
        ++at;
        bool exponent_negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent_negative = text[at++] == '-';
        if (at == text.size()) return std::nullopt;
        long exponent = 0;
        for (; at < text.size(); ++at) {
            if (text[at] < '0' || text[at] > '9') return std::nullopt;
            exponent = std::min(exponent * 10 + (text[at] - '0'), 100000L);
        }
        scale -= exponent_negative ? -exponent : exponent;
    }
    mpz_class numerator(digits, 10), denominator = 1;
    if (negative) numerator = -numerator;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(scale)));
    (scale >= 0 ? denominator : numerator) *= power;
    const std::string as_text(text);
    const double value = std::strtod(as_text.c_str(), nullptr);  // correctly rounded
    return probability_level{value, std::fabs(value) * 0x1p-53, numerator.get_str(), denominator.get_str()};
}

probability_level complement_level(const probability_level& level) {
    const mpz_class numerator = parse_whole(level.numerator), denominator = parse_whole(level.denominator);
    const double value = 1 - level.value;
    // The complement of the double, rounded once, and the level's own error.
    return {value, level.value_error + 0x1p-53, mpz_class(denominator - numerator).get_str(), level.denominator};
}

bool exact_is_affordable(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    const support s = support_of(N, D, n);
    if (c < s.lo || c >= s.hi) return true;
    const double terms = static_cast<double>(std::min(c - s.lo + 1, s.hi - c));
    const double bits = bits_of_binomial(N, std::min(n, D));
    return bits <= exact_bits && terms * bits <= exact_budget;
}

comparison compare_by_bound(double Pa, double Pa_error, const probability_level& level) {
    const long double difference = static_cast<long double>(Pa) - level.value;
    const double within = band(Pa_error, level.value_error);
    if (difference > within) return {order::above, true, 0};
    if (difference < -within) return {order::below, true, 0};
    return {order::too_close, false, within};
}

comparison compare_accept(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c, const tail_pair& tails,
                          const probability_level& level) {
    if (tails.accept_error == 0) {  // exactly 0 or 1: the level's digits decide
        const mpz_class numerator = parse_whole(level.numerator), denominator = parse_whole(level.denominator);
        return {order_of_sign(tails.accept == 0 ? cmp(0, numerator) : cmp(denominator, numerator)), true, 0};
    }
    const long double difference = static_cast<long double>(tails.accept) - level.value;
    const double within = band(tails.accept_error, level.value_error);
    if (difference > within) return {order::above, true, 0};
    if (difference < -within) return {order::below, true, 0};
    if (!exact_is_affordable(N, D, n, c)) return {order::too_close, false, within};
    const exact_fraction pa = exact_accept(N, D, n, c);
    const mpz_class left = pa.numerator * parse_whole(level.denominator);
    const mpz_class right = pa.total * parse_whole(level.numerator);
    return {order_of_sign(cmp(left, right)), true, 0};
}

comparison compare_weighted_accept(std::int64_t N, std::int64_t n, std::int64_t c, std::int64_t D1,
                                   const tail_pair& tails1, std::int64_t D2, const tail_pair& tails2) {
    const long double w1 = static_cast<long double>(D1) * tails1.accept, w2 = static_cast<long double>(D2) * tails2.accept;
    const double within = band(static_cast<double>(D1 * tails1.accept_error + w1 * 0x1p-63L),
                               static_cast<double>(D2 * tails2.accept_error + w2 * 0x1p-63L));
    const long double difference = w1 - w2;
    // Both exact (each Pa 0 or 1): so are the products.
    if (tails1.accept_error == 0 && tails2.accept_error == 0) return {order_of(w1, w2), true, 0};
    if (difference > within) return {order::above, true, 0};
    if (difference < -within) return {order::below, true, 0};
    if (!exact_is_affordable(N, D1, n, c) || !exact_is_affordable(N, D2, n, c)) return {order::too_close, false, within};
    const exact_fraction pa1 = exact_accept(N, D1, n, c), pa2 = exact_accept(N, D2, n, c);
    const mpz_class left = pa1.numerator * whole(D1) * pa2.total;
    const mpz_class right = pa2.numerator * whole(D2) * pa1.total;
    return {order_of_sign(cmp(left, right)), true, 0};
}

probability_level scaled_level(const probability_level& level, std::int64_t factor, std::int64_t divisor) {
    const mpz_class numerator = parse_whole(level.numerator) * whole(factor);
    const mpz_class denominator = parse_whole(level.denominator) * whole(divisor);
    const long double scale = static_cast<long double>(factor) / static_cast<long double>(divisor);
    const double value = static_cast<double>(level.value * scale);
    // The level's own error scaled, and two roundings.
    return {value, static_cast<double>(level.value_error * scale) + std::fabs(value) * 0x1p-51, numerator.get_str(),
            denominator.get_str()};
}

comparison compare_inspection(std::int64_t N, std::int64_t D, std::int64_t n1, std::int64_t c1, const tail_pair& tails1,
                              std::int64_t n2, std::int64_t c2, const tail_pair& tails2) {
    // ATI = n + R (N - n), R the rejection tail: each within R's bound times
    // N - n, and the roundings of the two products.
    const long double ati1 = n1 + static_cast<long double>(tails1.reject) * (N - n1);
    const long double ati2 = n2 + static_cast<long double>(tails2.reject) * (N - n2);
    const double within = band(static_cast<double>(tails1.reject_error * static_cast<long double>(N - n1) + ati1 * 0x1p-62L),
                               static_cast<double>(tails2.reject_error * static_cast<long double>(N - n2) + ati2 * 0x1p-62L));
    const long double difference = ati1 - ati2;
    if (difference > within) return {order::above, true, 0};
    if (difference < -within) return {order::below, true, 0};
    if (!exact_is_affordable(N, D, n1, c1) || !exact_is_affordable(N, D, n2, c2)) return {order::too_close, false, within};
    // ATI = N - (A / T)(N - n) with A / T = Pa: compare A2 (N - n2) T1 with A1 (N - n1) T2.
    const exact_fraction pa1 = exact_accept(N, D, n1, c1), pa2 = exact_accept(N, D, n2, c2);
    const mpz_class kept1 = pa1.numerator * whole(N - n1) * pa2.total;
    const mpz_class kept2 = pa2.numerator * whole(N - n2) * pa1.total;
    return {order_of_sign(cmp(kept2, kept1)), true, 0};
}

namespace {

// A rational whose denominator divides a power of ten (at most 4,000 places)
// as its decimal digits.
exact_count decimal_of(mpq_class q) {
    q.canonicalize();
    if (q.get_den() == 1) return {true, q.get_num().get_str()};
    mpz_class scaled = q.get_num(), denominator = q.get_den();
    int places = 0;
    while (scaled % denominator != 0 && places < 4000) {
        scaled *= 10;
        ++places;
    }
    std::string digits = mpz_class(scaled / denominator).get_str();
    if (static_cast<int>(digits.size()) <= places) digits.insert(0, static_cast<std::size_t>(places) - digits.size() + 1, '0');
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    return {false, digits};
}

mpq_class rational_of(const probability_level& level) {
    mpq_class q(parse_whole(level.numerator), parse_whole(level.denominator));
    q.canonicalize();
    return q;
}

}  // namespace

exact_count times_level(const probability_level& level, std::int64_t N) {
    // A typed decimal's denominator divides a power of ten: its digits end.
    return decimal_of(rational_of(level) * whole(N));
}

probability_level level_between(const probability_level& low, const probability_level& high, std::int64_t k,
                                std::int64_t parts) {
    const mpq_class low_q = rational_of(low);
    const mpq_class q = low_q + (rational_of(high) - low_q) * whole(k) / whole(parts);
    return *decimal_level(decimal_of(q).text);
}

std::int64_t nearest_whole(const probability_level& level, std::int64_t N) {
    const mpz_class numerator = parse_whole(level.numerator) * whole(N), denominator = parse_whole(level.denominator);
    // The floor of N level + 1/2; N level is at most N.
    const mpz_class rounded = (numerator * 2 + denominator) / (denominator * 2);
    return rounded.get_si();
}

settled_fraction settle_level(std::int32_t N, const probability_level& level) {
    const auto D = static_cast<std::int32_t>(std::clamp<std::int64_t>(nearest_whole(level, N), 1, N - 1));
    return {D, corrected_fraction(N, D)};
}

}  // namespace tamrel
