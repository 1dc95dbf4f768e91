// What the accurate tails of the hypergeometric, binomial and Poisson laws
// share: Stirling's remainder and the deviance for each term's anchor, and the
// sum of a run of terms away from the mode, each part with a bound on its
// error. A law gives its terms' logarithms, its chains of ratios and the bound
// on a chain; the sum and the two tails are the same for all three.
//
// Pure functions: no I/O, no state. Internal to math/accurate.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/accurate/hypergeometric_tails.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "math/search.h"

namespace tamrel::tail_sums {

inline constexpr extended half_ln_2pi = 9.189385332046727417803297E-1L;

// s(k) = ln k! - (k + 1/2) ln k + k - 1/2 ln(2 pi), k >= 1, within a few
// roundings of extended.
extended stirling_remainder(std::int64_t k);

// bd0(x, mu) = x ln(x / mu) + mu - x for mu = P / N, P and x N exact in 64 bits.
extended deviance(std::int64_t x, std::int64_t P, std::int64_t N);

// bd0(x, mu) for a mean given as itself and the gap x - mu, which the caller
// forms with at most one rounding (x >= 0, mu > 0).
extended deviance_of_gap(std::int64_t x, extended mu, extended gap);

struct log_value {
    extended value, error;  // |value - ln t(x)| <= error
};

struct chain {
    extended sum;         // of t(x) / t(x0) over the terms taken
    extended last;        // t(x) / t(x0) at the last term taken
    std::int64_t last_x;  // that term's x
    std::int64_t terms;
};

struct tail_sum {
    extended value, error;  // |value - exact| <= error
    std::int64_t terms;
};

// The sum ends where the rest is below this fraction of it.
inline constexpr extended cut_fraction = 0x1p-58L;
// Terms summed on one core before a sum is taken to be long; where the law's
// spread says the sum will run for many segments, fewer.
inline constexpr std::int64_t short_sum = 8192;
inline constexpr std::int64_t short_start = 1024;
// The longest chain of ratios from one anchor.
inline constexpr std::int64_t segment = 16384;

// Whether the rest after a term t, whose next ratio r (rounded up) is below 1,
// is below cut_fraction of total: at most t r / (1 - r), the law being
// log-concave, so that the ratios only fall along the run.
inline bool rest_is_below(extended r, extended t, extended total) {
    return r < 1 && t * r <= cut_fraction * total * (1 - r);
}

// exp(E) for a log value, with its relative error: the error of E, and of exp.
inline extended exp_error(const log_value& E) { return E.error * (1 + E.error) + 4 * extended_unit; }

// The sum of t(x) from x0 along step up to x_end, inclusive, where the terms do
// not rise along the way, counted in units of e^unit_ln (1 unless given: a
// sum below the double range is counted in units of its first term). The law
// gives ln_term(x), chain_sum(x0, step, count, cut), rest_is_negligible(x,
// step, t, total), spread() (the standard deviation of the count) and
// chain_error(terms) (a chain's relative bound).
template <typename Law>
tail_sum sum_from(const Law& law, std::int64_t x0, int step, std::int64_t x_end, extended unit_ln = 0) {
    const std::int64_t count = (x_end - x0) * step + 1;
    // About ten standard deviations of X are summed near the mode.
    const std::int64_t first_terms = 10 * law.spread() > 4 * segment ? short_start : short_sum;
    const log_value first = law.ln_term(x0);
    // Below half the least double even with every term as large as the first
    // (the logarithm of the count only where its bit length leaves it open).
    const extended top = first.value - unit_ln + first.error;
    const int bits = std::bit_width(static_cast<std::uint64_t>(count));
    constexpr extended ln_2 = 6.931471805599453094172321E-1L;
    if (top + bits * ln_2 < -746 ||
        (top + (bits - 1) * ln_2 < -746 && top + std::log(static_cast<extended>(count)) < -746)) {
        return {0, 0x1p-1074L, 0};
    }

    const chain start = law.chain_sum(x0, step, std::min(count, first_terms), true);
    const extended anchor = std::exp(first.value - unit_ln);
    extended total = anchor * start.sum;
    extended error = total * (exp_error(first) + law.chain_error(start.terms));
    std::int64_t terms = start.terms;
    extended last = anchor * start.last;  // the last term taken
    std::int64_t last_x = start.last_x;
    const bool was_cut = start.terms < std::min(count, first_terms);
    bool done = was_cut || start.terms == count;

    while (!done) {
        // Where the terms fall below e^-12 of cut_fraction of the sum so far,
        // the rest is usually negligible; the check after the segments decides.
        const std::int64_t from = last_x + step, left = (x_end - from) * step + 1;
        const extended level = std::log(total * cut_fraction) - 12 + unit_ln;
        auto low_enough = [&](std::int64_t distance) { return law.ln_term(from + distance * step).value < level; };
        std::int64_t reach = std::min(left - 1, short_sum);
        while (reach < left - 1 && !low_enough(reach)) reach = std::min(left - 1, 2 * reach);
        if (low_enough(reach)) {  // bisect for the first distance below the level
            reach = bisect(reach / 2, reach, [&](std::int64_t distance) { return !low_enough(distance); }).second;
        }
        const std::int64_t length = reach + 1;
        const std::int64_t pieces = (length + segment - 1) / segment;
        struct piece {
            log_value E;
            chain sum;
        };
        std::vector<piece> parts(static_cast<std::size_t>(pieces));
        parallel_for(parts.size(), [&](std::size_t i) {
            const auto j = static_cast<std::int64_t>(i);
            const std::int64_t begin = length * j / pieces, end = length * (j + 1) / pieces;
            const std::int64_t x = from + begin * step;
            parts[i] = {law.ln_term(x), law.chain_sum(x, step, end - begin, false)};
        });
        for (const piece& part : parts) {
            const extended anchor_here = std::exp(part.E.value - unit_ln);
            const extended value = anchor_here * part.sum.sum;
            total += value;
            error += value * (exp_error(part.E) + law.chain_error(part.sum.terms));
            terms += part.sum.terms;
            last = anchor_here * part.sum.last;
            last_x = part.sum.last_x;
        }
        done = last_x == x_end || law.rest_is_negligible(last_x, step, last, total);
    }
    // The rest after the cut; each addition to the total one rounding more.
    if (last_x != x_end) error += cut_fraction * total * 1.01L;
    error += total * 8 * extended_unit;
    return {total, error, terms};
}

inline tail_sum plus(const tail_sum& a, const tail_sum& b) {
    const extended total = a.value + b.value;
    return {total, a.error + b.error + total * extended_unit, a.terms + b.terms};
}

// The double nearest a probability, with its error now bounding the distance
// of the double from the exact value.
inline void round_to(extended value, extended error, double& out, double& out_error) {
    out = static_cast<double>(std::clamp(value, extended{0}, extended{1}));
    out_error = static_cast<double>((error + std::fabs(static_cast<extended>(out) - value)) * (1 + 8 * extended_unit));
    if (out_error == 0 && error > 0) out_error = 0x1p-1074;  // an error bound below the least double
}

// Both tails at c of a law whose terms from lo to hi are all positive (lo <= c
// < hi) and rise to the mode, then fall. Each tail is summed from its inner
// end outward, away from the mode, so that its terms fall all the way: the
// lower tail P(X <= c) from c down when c lies below the mode, else the upper
// tail P(X > c) from c + 1 up. The other tail is 1 minus it when the sum is at
// most 1/2 (no digits are lost: the difference is at least 1/2); otherwise
// both sides of the mode are summed too.
template <typename Law>
tail_pair tails_of(const Law& law, std::int64_t lo, std::int64_t hi, std::int64_t mode, std::int64_t c) {
    const bool lower_side = c < mode;
    const tail_sum away = lower_side ? sum_from(law, c, -1, lo) : sum_from(law, c + 1, +1, hi);
    tail_sum rest;
    if (away.value <= 0.5L) {
        rest = {1 - away.value, away.error + extended_unit, 0};
    } else if (lower_side) {  // P(X > c), from the mode down to c + 1 and up to hi
        rest = sum_from(law, mode, -1, c + 1);
        if (mode < hi) rest = plus(rest, sum_from(law, mode + 1, +1, hi));
    } else {  // P(X <= c), from the mode down to lo and up to c
        rest = sum_from(law, mode, -1, lo);
        if (mode < c) rest = plus(rest, sum_from(law, mode + 1, +1, c));
    }
    const tail_sum& accept = lower_side ? away : rest;
    const tail_sum& reject = lower_side ? rest : away;
    tail_pair result{};
    round_to(accept.value, accept.error, result.accept, result.accept_error);
    round_to(reject.value, reject.error, result.reject, result.reject_error);
    result.terms = away.terms + rest.terms;
    return result;
}

// P(X = x) from the term's logarithm, with its bound.
inline point_probability point_of(const log_value& E) {
    // Below half the least double.
    if (E.value + E.error < -746) return {0.0, 0x1p-1074};
    const extended t = std::exp(E.value);
    point_probability result{};
    round_to(t, t * exp_error(E), result.value, result.error);
    return result;
}

}  // namespace tamrel::tail_sums
