// Temme's expansion of the two tails (uniform_expansion.h), with its terms
// and its bound.
//
// The series. With s = t - t0 = a_1 eta / h, the equation for s becomes one
// for h alone whose coefficients are polynomials in b = beta / sqrt(alpha)
// (uniform_coefficients.py derives them and writes the table, exact rationals
// as pairs of doubles): for the binomial law h_j(b) has the terms b^j,
// b^(j-2), ..., all of one sign, so that no digits cancel; for the Poisson
// law h_j is the leading coefficient alone. Each g_k and h_(k+1) shift the
// series of h_k by one and two places.
//
// How many terms: g_k / r^k falls as the smaller parameter to the power -k
// (in the binomial law g_k grows as 1 / t0^k while r t0 is c + 1), from about
// 1e-4 of the tail's scale; at a hundred, nine terms leave about 1e-20,
// measured against high-precision values. The series of h needs 2K more terms
// than g_0 does, and g_0 as many as w needs: a handful near the mean, about
// twenty a quarter away.
#include "math/accurate/uniform_expansion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "math/accurate/tail_sum.h"

namespace tamrel::tail_sums {

namespace {

#include "math/accurate/uniform_coefficients.inc"

constexpr int most_terms = 9;
constexpr extended two_pi = 6.283185307179586476925286766559005768L;

// K terms, where smaller^K reaches 1e17.
int terms_for(extended smaller) {
    int K = 2;
    for (extended power = smaller * smaller; power < 1e17L && K < most_terms; power *= smaller) ++K;
    return K;
}

// The series g_k are corrections: R is below the erfc term near the mean and
// about as large in the far tails, so that doubles carry them to about 1e-16
// of the tail, in far less time than extended. G H, whose distance from 1 is
// measured against ln G, is summed in extended from h's even coefficients.
struct h_coefficients {
    std::array<double, series_terms> h;
    int length;
};

template <typename Real>
Real h_of(int j, bool binomial, Real b, Real b2) {
    const int first = series_start[j], end = series_start[j + 1];
    auto coefficient = [](int i) {
        return static_cast<Real>(series_coefficient[i][0]) + static_cast<Real>(series_coefficient[i][1]);
    };
    if (!binomial) return coefficient(end - 1);
    Real sum = 0;
    for (int i = end - 1; i >= first; --i) sum = sum * b2 + coefficient(i);
    return j % 2 == 1 ? sum * b : sum;
}

// h_0 = 1, h_1, ...: until two terms h_j w^(j-1) of g_0 in a row fall below
// 2^-60 of the largest (for b = 0 every odd one is 0), then 2K + 1 more for
// the derivatives, as far as the table reaches.
h_coefficients h_series(const expansion_case& k, int K, double w) {
    h_coefficients out;  // read only below its length
    out.h[0] = 1;
    const auto b = static_cast<double>(k.b);
    const double b2 = b * b, w_size = std::fabs(w);
    double largest = 0, power = 1, before = 0;  // |w|^(j-1), the term before
    int needed = series_terms;
    int j = 1;
    for (; j < needed; ++j) {
        out.h[j] = h_of(j, k.binomial, b, b2);
        const double term = std::fabs(out.h[j]) * power;
        largest = std::max(largest, term);
        if (needed == series_terms && j >= 3 && std::max(term, before) <= 0x1p-60 * largest) {
            needed = std::min(series_terms, j + 2 * K + 1);
        }
        before = term;
        power *= w_size;
    }
    out.length = j;
    return out;
}

struct series_sum {
    double S;        // g_0(w) + g_1(w) / r + ... + g_(K-1)(w) / r^(K-1)
    double omitted;  // the first omitted terms: g_K(w) / r^K, and each g_k's last
    double size;     // the sum of the magnitudes of every term, for the roundings
};

// M[k][j] = (j + 2)(j + 4) ... (j + 2k): h_k's coefficient of eta^(j + 1) is
// M[k][j] h_(j + 1 + 2k), so that each g_k comes from h's own coefficients.
// Whole numbers below 2^53, exact as doubles.
using multipliers = std::array<std::array<double, series_terms>, most_terms + 1>;
constexpr multipliers shift_products() {
    multipliers M{};
    for (int j = 0; j < series_terms; ++j) {
        M[0][j] = 1;
        for (int k = 1; k <= most_terms; ++k) M[k][j] = M[k - 1][j] * (j + 2 * k);
    }
    return M;
}
constexpr multipliers shift_product = shift_products();

// All the g_k in one pass over the powers of w, each g_k while the table
// lasts for it (j + 1 + 2k below the length).
series_sum summed(const h_coefficients& c, int K, double w, double r) {
    std::array<double, most_terms + 1> g{}, size{}, last{};
    double power = 1;  // w^j
    for (int j = 0; j + 1 < c.length; ++j) {
        const int top = std::min(K, (c.length - 2 - j) / 2);
        for (int k = 0; k <= top; ++k) {
            const auto K_index = static_cast<std::size_t>(k);
            const double term = shift_product[K_index][static_cast<std::size_t>(j)] *
                                c.h[static_cast<std::size_t>(j + 1 + 2 * k)] * power;
            g[K_index] += term;
            size[K_index] += std::fabs(term);
            last[K_index] = term;
        }
        power *= w;
    }
    series_sum out{0, 0, 0};
    double scale = 1;  // r^-k
    const double inverse_r = 1 / r;
    for (std::size_t k = 0; k < static_cast<std::size_t>(K); ++k) {
        out.S += g[k] * scale;
        out.omitted += std::fabs(last[k]) * scale;
        out.size += size[k] * scale;
        scale *= inverse_r;
    }
    out.omitted += std::fabs(g[static_cast<std::size_t>(K)]) * scale;
    return out;
}

// H = the sum of h_k(0) / r^k for k < K, h_k(0) = M[k - 1][1] h_2k (k >= 1).
extended H_of(const expansion_case& k, int K) {
    const extended b2 = k.b * k.b;
    extended H = 1, scale = 1;
    for (int i = 1; i < K; ++i) {
        scale /= k.r;
        H += static_cast<extended>(shift_product[static_cast<std::size_t>(i - 1)][1]) *
             h_of(2 * i, k.binomial, k.b, b2) * scale;
    }
    return H;
}

// ln x for x near 1: the series in x - 1 up to its seventh power, within
// 1e-22 for |x - 1| <= 1e-3 (H - 1 is about 1 / (12 smaller)).
extended ln_of_near_1(extended x) {
    const extended d = x - 1;
    if (std::fabs(d) > 1e-3L) return std::log(x);
    return d * (1 - d * (1.0L / 2 - d * (1.0L / 3 - d * (1.0L / 4 - d * (1.0L / 5 - d * (1.0L / 6 - d / 7))))));
}

// How the relative error of z moves erfc(x): |x erfc'(x) / erfc(x)| is at
// most 2 x^2 + 2 for x >= 0.
extended erfc_error(extended x, extended relative_z) {
    constexpr extended library = 32 * extended_unit;  // erfcl: 6.3 units measured
    return library + (2 * x * x + 2) * relative_z;
}

}  // namespace

tail_pair expanded_tails(const expansion_case& k) {
    constexpr extended u = extended_unit;
    const int K = terms_for(k.smaller);
    const extended w = k.side * std::sqrt(2 * k.deviance / k.r);
    const h_coefficients h = h_series(k, K, static_cast<double>(w));
    const series_sum series = summed(h, K, static_cast<double>(w), static_cast<double>(k.r));

    // erfc at the positive argument, the other side 1 minus it: no digits
    // lost, the difference being at least 1/2.
    const extended z = k.side * std::sqrt(k.deviance);
    const extended small = std::erfc(std::fabs(z)) / 2;
    const extended low = z >= 0 ? small : 1 - small, high = z >= 0 ? 1 - small : small;
    // G exp(-z^2) / sqrt(2 pi r): the exponent's error is the deviance's, G's
    // and two roundings; the root and the quotient two more.
    const log_value ln_prefactor{k.ln_G - k.deviance, 128 * u * k.deviance + 24 * u};
    const extended prefactor = std::exp(ln_prefactor.value) / std::sqrt(two_pi * k.r);
    const extended R = prefactor * series.S;
    constexpr extended double_unit = 0x1p-53L;

    // |G H - 1| <= 2 |ln G + ln H| while that is small.
    const extended G_H = 2 * std::fabs(k.ln_G + ln_of_near_1(H_of(k, K)));
    const extended truncation = 16 * (prefactor * series.omitted + G_H * small);
    const extended R_error = std::fabs(R) * (exp_error(ln_prefactor) + 4 * u) +
                             prefactor * series.size * 4 * h.length * double_unit + truncation;
    const extended accept = low + R, reject = high - R;
    tail_pair result{};
    const extended relative_z = 64 * u;  // half the deviance's
    // 1 - small: one rounding more on the side at least 1/2.
    const extended erfc_bound = small * erfc_error(std::fabs(z), relative_z);
    const extended low_bound = erfc_bound + (z >= 0 ? 0 : u), high_bound = erfc_bound + (z >= 0 ? u : 0);
    round_to(accept, low_bound + R_error + 4 * u * std::fabs(accept), result.accept, result.accept_error);
    round_to(reject, high_bound + R_error + 4 * u * std::fabs(reject), result.reject, result.reject_error);
    result.terms = h.length;
    return result;
}

}  // namespace tamrel::tail_sums
