// Both tails of the hypergeometric law, each summed as itself.
//
// Method. Each tail is summed from its inner end outward, away from the mode,
// so that its terms fall all the way: for the lower tail P(X <= c) from c down
// when c lies below the mode, else the upper tail P(X > c) from c + 1 up. The
// other tail is 1 minus it when the sum is at most 1/2 (no digits are lost:
// the difference is at least 1/2); otherwise both sides of the mode are summed
// too. The tail needs one term computed accurately on its own, the anchor; the
// rest come from the ratios of neighbouring terms, which are quotients of two
// exact products of counts.
//
// The anchor. ln t(x) is formed as Loader's saddle-point form: with p = n / N,
// t(x) = b(x; D, p) b(n - x; N - D, p) / b(n; N, p) for the binomial terms b,
// and each ln b(k; M, p) = s(M) - s(k) - s(M - k) - bd0(k, Mp) - bd0(M - k, Mq)
// + 1/2 ln(M / (2 pi k (M - k))), where s is the remainder of Stirling's series
// and bd0(x, mu) = x ln(x / mu) + mu - x >= 0 is computed without cancelling its
// terms. All deviances enter with one sign and the s values are below 0.09, so
// the error of ln t(x) is a few roundings of the deviances' total, which is at
// most about 750 for any term above the least double: about 1e-16, where
// differences of ln-gamma values near 4e10 would lose 1e-5. Every mean
// M p = M n / N is kept as the exact product M n over N, so that x - mu and
// (x - mu) / (x + mu) come from exact 64-bit integers with one rounding each.
//
// The sum. A step of two terms costs one division in extended precision:
// t(x + 1) / t(x) = a1 / b1 and t(x + 2) / t(x + 1) = a2 / b2 give the pair's
// sum t (a1 (b2 + a2)) / (b1 b2) and the next t = t a1 a2 / (b1 b2). Each a, b
// and b + a is an exact integer below 2^63, so a pair adds at most five
// roundings of 2^-64 to the running term and one to the sum. The sum ends where
// the rest is provably below 2^-58 of it: the hypergeometric law is log-concave,
// so the ratios only fall along the run and the rest after a term t is at most
// t r / (1 - r) for the next ratio r. A long sum is cut into segments of at most
// 16,384 terms, each with an anchor of its own, computed on all cores and added
// in their order, so that a chain of products never grows long and the bits do
// not depend on the number of cores.
//
// Error. Every part carries a bound: the anchor's from its deviances, the
// chain's from its length, the cut's from the rule above, and the last rounding
// to double as the difference itself. Measured against exact fractions and
// high-precision sums (tests/hypergeometric_tails_test.cpp): a few parts in
// 1e16 for the largest lots; the bound itself stays below 1e-14 relative.
#include "math/accurate/hypergeometric_tails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "math/search.h"

namespace tamrel {

namespace {


constexpr extended half_ln_2pi = 9.189385332046727417803297E-1L;

// s(k) = ln k! - (k + 1/2) ln k + k - 1/2 ln(2 pi) for k = 1 ... 100, computed
// with 50 decimal digits (Python's decimal module, ln k! as the sum of ln j).
constexpr extended stirling_remainders[100] = {
    8.106146679532725821967026E-2L, 4.134069595540929409382208E-2L,
    2.767792568499833914878929E-2L, 2.079067210376509311152277E-2L,
    1.664469118982119216319487E-2L, 1.387612882307074799874573E-2L,
    1.189670994589177009505572E-2L, 1.041126526197209649747857E-2L,
    9.255462182712732917728637E-3L, 8.330563433362871256469319E-3L,
    7.573675487951840794972024E-3L, 6.942840107209529865664153E-3L,
    6.408994188004207068439631E-3L, 5.951370112758847735624416E-3L,
    5.554733551962801371038690E-3L, 5.207655919609640440717997E-3L,
    4.901395948434737860716818E-3L, 4.629153749334028592427213E-3L,
    4.385560249232324268287736E-3L, 4.166319691996922457462923E-3L,
    3.967954218640859617287637E-3L, 3.787618068444434577866677E-3L,
    3.622960224683094707381198E-3L, 3.472021382978766962945115E-3L,
    3.333155636728092875807019E-3L, 3.204970228055038011184157E-3L,
    3.086278682608777063256241E-3L, 2.976063983550408826021163E-3L,
    2.873449362352466387552351E-3L, 2.777674929752693603594904E-3L,
    2.688078828531142867802099E-3L, 2.604081919251656422419193E-3L,
    2.525175249756784364002446E-3L, 2.450909735438118343141977E-3L,
    2.380887608234111985727839E-3L, 2.314755290514683866814115E-3L,
    2.252197424337523742169285E-3L, 2.192931843287834061023698E-3L,
    2.136705317752500195808380E-3L, 2.083289938302421748749125E-3L,
    2.032480028256630669288270E-3L, 1.984089497245795550019025E-3L,
    1.937949563995799461991535E-3L, 1.893906789600634536900658E-3L,
    1.851821372993179516432272E-3L, 1.811565668719630626983120E-3L,
    1.773022893912853868077303E-3L, 1.736085996876597314982286E-3L,
    1.700656664196061708191726E-3L, 1.666644446983365509949325E-3L,
    1.633965989907857695481447E-3L, 1.602544349176320672132218E-3L,
    1.572308387716159704965855E-3L, 1.543192237554763675285769E-3L,
    1.515134820843602919723965E-3L, 1.488079422197137383510052E-3L,
    1.461973306045267715378856E-3L, 1.436767373567118932068468E-3L,
    1.412415854510449022614604E-3L, 1.388876029827013264717463E-3L,
    1.366107981587896049039896E-3L, 1.344074367099040456088328E-3L,
    1.322740214528256115665122E-3L, 1.302072737691049536271145E-3L,
    1.282041167932156806185175E-3L, 1.262616601289715384777593E-3L,
    1.243771859345481473982102E-3L, 1.225481362352321033918753E-3L,
    1.207721013393527450973009E-3L, 1.190468092470846417417016E-3L,
    1.173701159542375886638442E-3L, 1.157399965640261426278584E-3L,
    1.141545371293452806932190E-3L, 1.126119271564537855340464E-3L,
    1.111104527083370403350203E-3L, 1.096484900525182775403460E-3L,
    1.082244998038253004347995E-3L, 1.068370215176956357540908E-3L,
    1.054846686941007759552698E-3L, 1.041661241561619068541631E-3L,
    1.028801357710777509444776E-3L, 1.016255124841439713759211E-3L,
    1.004011206394598916929085E-3L, 9.920588056343286411640862E-4L,
    9.803876338943896040830856E-4L, 9.689878810401172028346289E-4L,
    9.578501879673551525467463E-4L, 9.469656209764033293128540E-4L,
    9.363256478735119597724018E-4L, 9.259221156655620451306884E-4L,
    9.157472297253833377084770E-4L, 9.057935343158172002230678E-4L,
    8.960538943702565049180445E-4L, 8.865214784360980671210614E-4L,
    8.771897426954219505455294E-4L, 8.680524159843522109234754E-4L,
    8.591034857390314029509476E-4L, 8.503371848020240593922501E-4L,
    8.417479790283124464925688E-4L, 8.333305556349146833812417E-4L,
};

extended stirling_remainder(std::int64_t k) {
    if (k <= 100) return stirling_remainders[k - 1];
    // 1/(12k) - 1/(360k^3) + 1/(1260k^5) - 1/(1680k^7) + 1/(1188k^9); the
    // next term, 691/(360360 k^11), is below 2e-25 from k = 101 on.
    const extended r = 1.0L / static_cast<extended>(k), r2 = r * r;
    return r * (1.0L / 12 - r2 * (1.0L / 360 - r2 * (1.0L / 1260 - r2 * (1.0L / 1680 - r2 * (1.0L / 1188)))));
}

// bd0(x, mu) = x ln(x / mu) + mu - x for mu = P / N, P and x N exact in 64 bits.
// Near x = mu as the series (x - mu) v + 2x (v^3/3 + v^5/5 + ...) in
// v = (x - mu) / (x + mu), whose terms all have the sign of the result.
extended deviance(std::int64_t x, std::int64_t P, std::int64_t N) {
    if (x == 0) return static_cast<extended>(P) / static_cast<extended>(N);
    const std::int64_t xN = x * N;
    const std::int64_t difference = xN - P, total = xN + P;
    const extended gap = static_cast<extended>(difference) / static_cast<extended>(N);  // x - mu
    if (10 * static_cast<extended>(std::llabs(difference)) < static_cast<extended>(total)) {
        const extended v = static_cast<extended>(difference) / static_cast<extended>(total);
        const extended v2 = v * v;
        extended s = gap * v;
        extended e = 2 * static_cast<extended>(x) * v;
        for (int j = 3;; j += 2) {  // |v| < 1/10: at most a dozen terms
            e *= v2;
            const extended next = s + e / j;
            if (next == s) break;
            s = next;
        }
        return s;
    }
    // Far from mu the two parts differ by a factor of at least about 1.1.
    return static_cast<extended>(x) * std::log(static_cast<extended>(xN) / static_cast<extended>(P)) - gap;
}

struct counts {
    std::int64_t N, D, n;
};

struct log_value {
    extended value, error;  // |value - ln t(x)| <= error
};

// ln t(x) for the x in the support, 1 <= D <= N - 1 and 1 <= n <= N - 1.
log_value ln_term(const counts& p, std::int64_t x) {
    const std::int64_t N = p.N, D = p.D, n = p.n, M = N - D, y = n - x;
    const extended deviances = deviance(x, D * n, N) + deviance(D - x, D * (N - n), N) +
                               deviance(y, M * n, N) + deviance(M - y, M * (N - n), N);
    extended stirling = stirling_remainder(n) + stirling_remainder(N - n) - stirling_remainder(N);
    extended factor = static_cast<extended>(n * (N - n)) / static_cast<extended>(N);
    int general = 0;  // binomial terms with 0 < k < M, which have a Stirling factor
    if (0 < x && x < D) {
        stirling += stirling_remainder(D) - stirling_remainder(x) - stirling_remainder(D - x);
        factor *= static_cast<extended>(D) / static_cast<extended>(x * (D - x));
        ++general;
    }
    if (0 < y && y < M) {
        stirling += stirling_remainder(M) - stirling_remainder(y) - stirling_remainder(M - y);
        factor *= static_cast<extended>(M) / static_cast<extended>(y * (M - y));
        ++general;
    }
    const extended prefactor = 0.5L * std::log(factor) + (1 - general) * half_ln_2pi;
    // Each deviance within 24 roundings of itself (the far form's two parts
    // differ by a factor of 1.1 or more), the prefactor within 16 of itself
    // plus its log, the twelve sums of the total: 64 roundings of everything.
    return {prefactor + stirling - deviances, 64 * extended_unit * (deviances + std::fabs(prefactor) + 1)};
}

// t(x + step) / t(x) = above / below, both exact products of counts.
struct ratio {
    std::int64_t above, below;
};

// The ratios along one direction, the counts held where the inner loop
// keeps them.
template <int step>
struct ratios_along {
    std::int64_t rest, n, D;  // N - D - n, n, D
    ratio at(std::int64_t x) const {
        if constexpr (step < 0) return {x * (rest + x), (n - x + 1) * (D - x + 1)};
        return {(n - x) * (D - x), (x + 1) * (rest + x + 1)};
    }
};

// The sum ends where the rest is below this fraction of it.
constexpr extended cut_fraction = 0x1p-58L;
// Terms summed on one core before a sum is taken to be long; where the law's
// spread says the sum will run for many segments, fewer.
constexpr std::int64_t short_sum = 8192;
constexpr std::int64_t short_start = 1024;
// The longest chain of ratios from one anchor.
constexpr std::int64_t segment = 16384;

// Whether the rest after a term t, whose next ratio is next, is below
// cut_fraction of total: at most t r / (1 - r), r rounded up.
bool rest_is_below(const ratio& next, extended t, extended total) {
    const extended r = static_cast<extended>(next.above) / static_cast<extended>(next.below) * (1 + 4 * extended_unit);
    return r < 1 && t * r <= cut_fraction * total * (1 - r);
}

struct chain {
    extended sum;         // of t(x) / t(x0) over the terms taken
    extended last;        // t(x) / t(x0) at the last term taken
    std::int64_t last_x;  // that term's x
    std::int64_t terms;
};

// The first count terms from x0 along step, relative to t(x0), or fewer when
// cut is set and the rest is provably below cut_fraction of the sum.
template <int step>
chain chain_sum_along(const counts& p, std::int64_t x0, std::int64_t count, bool cut) {
    const ratios_along<step> ratios{p.N - p.D - p.n, p.n, p.D};
    extended sum = 1, t = 1;
    std::int64_t x = x0, left = count - 1;
    while (left >= 2) {
        // Up to 32 pairs between the checks of the cut.
        const std::int64_t pairs = std::min<std::int64_t>(left / 2, 32);
        for (std::int64_t i = 0; i < pairs; ++i) {
            const ratio r1 = ratios.at(x), r2 = ratios.at(x + step);
            const extended inverse = 1 / (static_cast<extended>(r1.below) * static_cast<extended>(r2.below));
            const extended a1 = static_cast<extended>(r1.above);
            sum += t * (a1 * static_cast<extended>(r2.below + r2.above) * inverse);
            t *= a1 * static_cast<extended>(r2.above) * inverse;
            x += 2 * step;
        }
        left -= 2 * pairs;
        if (cut && rest_is_below(ratios.at(x), t, sum)) return {sum, t, x, count - left};
    }
    if (left == 1) {
        const ratio r = ratios.at(x);
        t *= static_cast<extended>(r.above) / static_cast<extended>(r.below);
        sum += t;
        x += step;
    }
    return {sum, t, x, count};
}

chain chain_sum(const counts& p, std::int64_t x0, int step, std::int64_t count, bool cut) {
    return step < 0 ? chain_sum_along<-1>(p, x0, count, cut) : chain_sum_along<+1>(p, x0, count, cut);
}

// The relative error bound of a chain of the given length: five roundings per
// pair in the running term, one per pair in the sum, and a few at its ends.
extended chain_error(std::int64_t terms) { return (3 * static_cast<extended>(terms) + 8) * extended_unit; }

struct tail_sum {
    extended value, error;  // |value - exact| <= error
    std::int64_t terms;
};

// exp(E) for a log value, with its relative error: the error of E, and of exp.
extended exp_error(const log_value& E) { return E.error * (1 + E.error) + 4 * extended_unit; }

// Whether the rest after the term t at x (along step) is below cut_fraction of total.
bool rest_is_negligible(const counts& p, std::int64_t x, int step, extended t, extended total) {
    const ratio next = step < 0 ? ratios_along<-1>{p.N - p.D - p.n, p.n, p.D}.at(x)
                                : ratios_along<+1>{p.N - p.D - p.n, p.n, p.D}.at(x);
    return rest_is_below(next, t, total);
}

// The sum of t(x) from x0 along step up to x_end, inclusive, where the terms do
// not rise along the way.
tail_sum sum_from(const counts& p, std::int64_t x0, int step, std::int64_t x_end) {
    const std::int64_t count = (x_end - x0) * step + 1;
    // About ten standard deviations of X are summed near the mode.
    const double spread = std::sqrt(static_cast<double>(p.n) * static_cast<double>(p.D) / static_cast<double>(p.N) *
                                    static_cast<double>(p.N - p.D) / static_cast<double>(p.N) *
                                    static_cast<double>(p.N - p.n) / static_cast<double>(p.N));
    const std::int64_t first_terms = 10 * spread > 4 * segment ? short_start : short_sum;
    const log_value first = ln_term(p, x0);
    // Below half the least double even with every term as large as the first.
    if (first.value + first.error + std::log(static_cast<extended>(count)) < -746) return {0, 0x1p-1074L, 0};

    const chain start = chain_sum(p, x0, step, std::min(count, first_terms), true);
    const extended anchor = std::exp(first.value);
    extended total = anchor * start.sum;
    extended error = total * (exp_error(first) + chain_error(start.terms));
    std::int64_t terms = start.terms;
    extended last = anchor * start.last;  // the last term taken
    std::int64_t last_x = start.last_x;
    const bool was_cut = start.terms < std::min(count, first_terms);
    bool done = was_cut || start.terms == count;

    while (!done) {
        // Where the terms fall below e^-12 of cut_fraction of the sum so far,
        // the rest is usually negligible; the check after the segments decides.
        const std::int64_t from = last_x + step, left = (x_end - from) * step + 1;
        const extended level = std::log(total * cut_fraction) - 12;
        auto low_enough = [&](std::int64_t distance) { return ln_term(p, from + distance * step).value < level; };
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
            parts[i] = {ln_term(p, x), chain_sum(p, x, step, end - begin, false)};
        });
        for (const piece& part : parts) {
            const extended anchor_here = std::exp(part.E.value);
            const extended value = anchor_here * part.sum.sum;
            total += value;
            error += value * (exp_error(part.E) + chain_error(part.sum.terms));
            terms += part.sum.terms;
            last = anchor_here * part.sum.last;
            last_x = part.sum.last_x;
        }
        done = last_x == x_end || rest_is_negligible(p, last_x, step, last, total);
    }
    // The rest after the cut; each addition to the total one rounding more.
    if (last_x != x_end) error += cut_fraction * total * 1.01L;
    error += total * 8 * extended_unit;
    return {total, error, terms};
}

tail_sum plus(const tail_sum& a, const tail_sum& b) {
    const extended total = a.value + b.value;
    return {total, a.error + b.error + total * extended_unit, a.terms + b.terms};
}

// The double nearest a probability, with its error now bounding the distance
// of the double from the exact value.
void round_to(extended value, extended error, double& out, double& out_error) {
    out = static_cast<double>(std::clamp(value, extended{0}, extended{1}));
    out_error = static_cast<double>((error + std::fabs(static_cast<extended>(out) - value)) * (1 + 8 * extended_unit));
    if (out_error == 0 && error > 0) out_error = 0x1p-1074;  // an error bound below the least double
}

}  // namespace

tail_pair hypergeometric_tails(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t c) {
    const std::int64_t lo = std::max<std::int64_t>(0, n - (N - D)), hi = std::min(n, D);
    if (c < lo) return {0.0, 1.0, 0.0, 0.0, 0};
    if (c >= hi) return {1.0, 0.0, 0.0, 0.0, 0};
    // Now lo <= c < hi: 1 <= D <= N - 1, 1 <= n <= N - 1, and every term from lo
    // to hi is positive.
    const counts p{N, D, n};
    const std::int64_t mode = std::clamp((n + 1) * (D + 1) / (N + 2), lo, hi);
    const bool lower_side = c < mode;
    const tail_sum away = lower_side ? sum_from(p, c, -1, lo) : sum_from(p, c + 1, +1, hi);
    tail_sum rest;
    if (away.value <= 0.5L) {
        rest = {1 - away.value, away.error + extended_unit, 0};
    } else if (lower_side) {  // P(X > c), from the mode down to c + 1 and up to hi
        rest = sum_from(p, mode, -1, c + 1);
        if (mode < hi) rest = plus(rest, sum_from(p, mode + 1, +1, hi));
    } else {  // P(X <= c), from the mode down to lo and up to c
        rest = sum_from(p, mode, -1, lo);
        if (mode < c) rest = plus(rest, sum_from(p, mode + 1, +1, c));
    }
    const tail_sum& accept = lower_side ? away : rest;
    const tail_sum& reject = lower_side ? rest : away;
    tail_pair result{};
    round_to(accept.value, accept.error, result.accept, result.accept_error);
    round_to(reject.value, reject.error, result.reject, result.reject_error);
    result.terms = away.terms + rest.terms;
    return result;
}

point_probability hypergeometric_point(std::int64_t N, std::int64_t D, std::int64_t n, std::int64_t x) {
    const std::int64_t lo = std::max<std::int64_t>(0, n - (N - D)), hi = std::min(n, D);
    if (x < lo || x > hi) return {0.0, 0.0};
    if (lo == hi) return {1.0, 0.0};  // one count possible: D or n is 0 or all
    const log_value E = ln_term({N, D, n}, x);
    // Below half the least double.
    if (E.value + E.error < -746) return {0.0, 0x1p-1074};
    const extended t = std::exp(E.value);
    point_probability result{};
    round_to(t, t * exp_error(E), result.value, result.error);
    return result;
}

}  // namespace tamrel
