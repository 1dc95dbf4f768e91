// Sequential plans (sequential_plan.h).
//
// The exact OC. After m items, the chance of each count d not yet decided is
// the sum over every path that leads there of the product of its items'
// chances; one more item moves d to d or d + 1, and the numbers at m take the
// mass at or below the acceptance number and at or above the rejection
// number out. The counts not yet decided always lie between the two numbers,
// a band about h1 + h2 + 1 wide (plus the group), so that a plan of T items
// costs T times the band.
#include "models/sequential_plan.h"

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "math/search.h"
#include "models/standard_scheme.h"

namespace tamrel {

namespace {

constexpr mpfr_prec_t wide = 256;

mpq_class fraction_of(const probability_level& level) {
    mpq_class q{mpz_class(level.numerator, 10), mpz_class(level.denominator, 10)};
    q.canonicalize();
    return q;
}

// The lines at 256 bits: h1, h2, s, g1, g2 into the five values given.
void wide_lines(const sequential_points& points, mpfr_t h1, mpfr_t h2, mpfr_t s, mpfr_t g1, mpfr_t g2) {
    const mpq_class p1 = fraction_of(points.p1), p2 = fraction_of(points.p2);
    const mpq_class alpha = fraction_of(points.alpha), beta = fraction_of(points.beta);
    auto log_of = [](mpfr_t into, const mpq_class& q) {
        mpfr_set_q(into, q.get_mpq_t(), MPFR_RNDN);
        mpfr_log(into, into, MPFR_RNDN);
    };
    mpfr_t sum;
    mpfr_init2(sum, wide);
    log_of(g1, mpq_class(p2 / p1));
    log_of(g2, mpq_class((1 - p1) / (1 - p2)));
    mpfr_add(sum, g1, g2, MPFR_RNDN);
    log_of(h1, mpq_class((1 - alpha) / beta));
    log_of(h2, mpq_class((1 - beta) / alpha));
    mpfr_div(h1, h1, sum, MPFR_RNDN);
    mpfr_div(h2, h2, sum, MPFR_RNDN);
    mpfr_div(s, g2, sum, MPFR_RNDN);
    mpfr_clear(sum);
}

// Which number: floor(s m - h1), ceil(s m + h2), or floor(s m) at the
// truncation.
enum class line_of { accept, reject, truncation };

// The number at 256 bits, a value within 2^-200 of a whole number counting
// as that number.
std::int64_t wide_number(const sequential_points& points, std::int64_t m, line_of line) {
    mpfr_t h1, h2, s, g1, g2, x, nearest;
    for (mpfr_ptr v : {h1, h2, s, g1, g2, x, nearest}) mpfr_init2(v, wide);
    wide_lines(points, h1, h2, s, g1, g2);
    mpfr_mul_si(x, s, m, MPFR_RNDN);
    if (line == line_of::accept) mpfr_sub(x, x, h1, MPFR_RNDN);
    if (line == line_of::reject) mpfr_add(x, x, h2, MPFR_RNDN);
    mpfr_round(nearest, x);
    mpfr_sub(g1, x, nearest, MPFR_RNDN);
    const bool whole = mpfr_zero_p(g1) || mpfr_get_exp(g1) < -200;
    if (whole) {
        mpfr_set(x, nearest, MPFR_RNDN);
    } else if (line == line_of::reject) {
        mpfr_ceil(x, x);
    } else {
        mpfr_floor(x, x);
    }
    const auto result = static_cast<std::int64_t>(mpfr_get_si(x, MPFR_RNDN));
    for (mpfr_ptr v : {h1, h2, s, g1, g2, x, nearest}) mpfr_clear(v);
    return result;
}

// floor and ceil of a value well inside the 64-bit range, by the cast's
// truncation (floorl and ceill cost far more, and the numbers are taken at
// every item).
std::int64_t floor_of(extended x) {
    const auto t = static_cast<std::int64_t>(x);
    return static_cast<extended>(t) > x ? t - 1 : t;
}
std::int64_t ceil_of(extended x) {
    const auto t = static_cast<std::int64_t>(x);
    return static_cast<extended>(t) < x ? t + 1 : t;
}

// The number from the line's value x within error: settled at 256 bits only
// where a whole number lies that close.
std::int64_t settled(extended x, extended error, const sequential_points& points, std::int64_t m, line_of line) {
    const auto below = static_cast<extended>(floor_of(x));
    if (x - below > error && below + 1 - x > error) {
        return static_cast<std::int64_t>(line == line_of::reject ? below + 1 : below);
    }
    return wide_number(points, m, line);
}

}  // namespace

sequential_lines wald_lines(const sequential_points& points) {
    mpfr_t h1, h2, s, g1, g2;
    for (mpfr_ptr v : {h1, h2, s, g1, g2}) mpfr_init2(v, wide);
    wide_lines(points, h1, h2, s, g1, g2);
    const sequential_lines lines{mpfr_get_ld(h1, MPFR_RNDN), mpfr_get_ld(h2, MPFR_RNDN), mpfr_get_ld(s, MPFR_RNDN),
                                 mpfr_get_ld(g1, MPFR_RNDN), mpfr_get_ld(g2, MPFR_RNDN)};
    for (mpfr_ptr v : {h1, h2, s, g1, g2}) mpfr_clear(v);
    return lines;
}

sequential_plan plan_of(const sequential_points& points, std::int64_t truncate, std::int64_t group) {
    return {points, wald_lines(points), truncate, group};
}

sequential_numbers numbers_at(const sequential_plan& plan, std::int64_t m) {
    const sequential_lines& L = plan.lines;
    const auto M = static_cast<extended>(m);
    if (!plan.walds) {
        if (m == plan.truncate) {
            const std::int64_t a = floor_of(L.s * M);
            return {a, a + 1};
        }
        if (m % plan.group != 0) return {-1, m + 1};
        return {std::max<std::int64_t>(floor_of(L.s * M - L.h1), -1), ceil_of(L.s * M + L.h2)};
    }
    // Each line's value within 4 roundings of its parts.
    const extended error = 8 * extended_unit * (L.s * M + L.h1 + L.h2 + 1);
    if (m == plan.truncate) {
        const std::int64_t a = settled(L.s * M, error, plan.points, m, line_of::truncation);
        return {a, a + 1};
    }
    if (m % plan.group != 0) return {-1, m + 1};
    const std::int64_t a = settled(L.s * M - L.h1, error, plan.points, m, line_of::accept);
    const std::int64_t r = settled(L.s * M + L.h2, error, plan.points, m, line_of::reject);
    return {std::max<std::int64_t>(a, -1), r};
}

sequential_oc sequential_oc_of(const sequential_plan& plan, const item_law& law, bool by_item) {
    sequential_oc out{};
    if (by_item) {
        out.accept_at.assign(static_cast<std::size_t>(plan.truncate), 0.0);
        out.reject_at.assign(static_cast<std::size_t>(plan.truncate), 0.0);
    }
    // chance[i] for d = low + i, the counts not yet decided.
    std::vector<extended> chance{1}, next;
    std::int64_t low = 0;
    // outgoing: the sum of P(accept at m) (N - m); accepted_items of m P(accept at m).
    extended Pa = 0, Reject = 0, ASN = 0, outgoing = 0, accepted_items = 0;
    for (std::int64_t m = 1; m <= plan.truncate && !chance.empty(); ++m) {
        // The m-th item, after d nonconforming in m - 1.
        next.assign(chance.size() + 1, 0);
        for (std::size_t i = 0; i < chance.size(); ++i) {
            const std::int64_t d = low + static_cast<std::int64_t>(i);
            const extended bad =
                law.process ? law.p : static_cast<extended>(law.D - d) / static_cast<extended>(law.N - m + 1);
            next[i] += chance[i] * (1 - bad);
            next[i + 1] += chance[i] * bad;
        }
        const sequential_numbers numbers = numbers_at(plan, m);
        extended accepted = 0, rejected = 0;
        std::int64_t first = -1, last = -1;  // the counts kept
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::int64_t d = low + static_cast<std::int64_t>(i);
            if (d <= numbers.accept) {
                accepted += next[i];
            } else if (d >= numbers.reject) {
                rejected += next[i];
            } else if (next[i] > 0) {
                if (first < 0) first = static_cast<std::int64_t>(i);
                last = static_cast<std::int64_t>(i);
            }
        }
        Pa += accepted;
        Reject += rejected;
        ASN += static_cast<extended>(m) * (accepted + rejected);
        accepted_items += static_cast<extended>(m) * accepted;
        if (!law.process) outgoing += accepted * static_cast<extended>(law.N - m);
        if (by_item) {
            out.accept_at[static_cast<std::size_t>(m - 1)] = static_cast<double>(accepted);
            out.reject_at[static_cast<std::size_t>(m - 1)] = static_cast<double>(rejected);
        }
        chance.clear();
        if (first >= 0) {
            chance.assign(next.begin() + first, next.begin() + last + 1);
            low += first;
        }
    }
    // Every chance is a sum of products of at most T factors, each within 3
    // roundings, and each sum one more: all positive, so that the relative
    // error of every total is within (6 T + 8) roundings.
    const extended relative = (6 * static_cast<extended>(plan.truncate) + 8) * extended_unit;
    out.Pa = static_cast<double>(Pa);
    out.reject = static_cast<double>(Reject);
    out.Pa_error = static_cast<double>(Pa * relative + std::fabs(static_cast<extended>(out.Pa) - Pa));
    out.ASN = static_cast<double>(ASN);
    out.ASN_error = static_cast<double>(ASN * relative + std::fabs(static_cast<extended>(out.ASN) - ASN));
    if (law.process) {
        out.AOQ = static_cast<double>(law.p * Pa);
    } else {
        // Rejected lots are inspected in full: N items, and no nonconforming
        // item leaves; an accepted lot keeps those of its N - m uninspected.
        const auto N = static_cast<extended>(law.N);
        out.AOQ = static_cast<double>(static_cast<extended>(law.D) / N * outgoing / N);
        out.ATI = static_cast<double>(accepted_items + N * Reject);
    }
    return out;
}

namespace {

// Wald's OC in its parametric form: at theta, p = (1 - e^(-theta g2)) /
// (e^(theta g1) - e^(-theta g2)) and Pa = (A^theta - 1) / (A^theta - B^theta)
// with ln A = h2 (g1 + g2), ln B = -h1 (g1 + g2); theta = 0 gives p = s and
// Pa = h2 / (h1 + h2). p falls as theta grows.
extended wald_p(const sequential_lines& L, extended theta) {
    if (theta == 0) return L.s;
    const extended up = std::expm1(theta * L.g1), down = std::expm1(-theta * L.g2);
    return -down / (up - down);
}
extended wald_pa(const sequential_lines& L, extended theta) {
    if (theta == 0) return L.h2 / (L.h1 + L.h2);
    const extended sum = L.g1 + L.g2;
    const extended a = std::expm1(theta * L.h2 * sum), b = std::expm1(-theta * L.h1 * sum);
    return a / (a - b);
}

}  // namespace

wald_values wald_at(const sequential_plan& plan, double p) {
    const sequential_lines& L = plan.lines;
    const auto P = static_cast<extended>(p);
    extended Pa = 0;
    if (p <= 0) {
        Pa = 1;
    } else if (p >= 1) {
        Pa = 0;
    } else {
        // theta where wald_p is p: bracketed by doubling, then halved until the
        // bracket holds no extended value between its ends.
        extended lo = -1, hi = 1;
        while (wald_p(L, hi) > P && hi < 1e4L) hi *= 2;
        while (wald_p(L, lo) < P && lo > -1e4L) lo *= 2;
        for (int i = 0; i < 200; ++i) {
            const extended mid = (lo + hi) / 2;
            if (mid == lo || mid == hi) break;
            (wald_p(L, mid) > P ? lo : hi) = mid;
        }
        Pa = wald_pa(L, (lo + hi) / 2);
    }
    const extended gap = P - L.s;
    const extended ASN =
        std::fabs(gap) < 1e-9L * L.s ? L.h1 * L.h2 / (L.s * (1 - L.s)) : (L.h2 - (L.h1 + L.h2) * Pa) / gap;
    return {static_cast<double>(Pa), static_cast<double>(ASN)};
}

largest_asn largest_asn_of(const sequential_plan& plan, const item_law& law) {
    // A grid of 64 qualities over the whole range, then again around the
    // best, until the grid's step is one item (or 1e-7 of a fraction).
    auto asn_at = [&](extended q) {
        item_law at = law;
        if (law.process) {
            at.p = q;
        } else {
            at.D = static_cast<std::int64_t>(q);
        }
        return sequential_oc_of(plan, at).ASN;
    };
    const extended top = law.process ? 1 : static_cast<extended>(law.N);
    extended lo = 0, hi = top, best_q = 0;
    double best = -1;
    for (;;) {
        const extended step = (hi - lo) / 64;
        for (int i = 0; i <= 64; ++i) {
            extended q = lo + step * i;
            if (!law.process) q = std::round(q);
            const double value = asn_at(q);
            if (value > best) {
                best = value;
                best_q = q;
            }
        }
        if (law.process ? step < 1e-7L : step <= 1) break;
        lo = std::max<extended>(0, best_q - step);
        hi = std::min(top, best_q + step);
    }
    if (law.process) return {best, 0, static_cast<double>(best_q)};
    const auto D = static_cast<std::int64_t>(best_q);
    return {best, D, static_cast<double>(static_cast<extended>(D) / static_cast<extended>(law.N))};
}

namespace {

// The classes of an intercept: crossings at whole numbers minus (h2) or plus
// (h1) s m for each decision point m below T, the same in every unit
// interval; the class i of unit j lies between crossings j + f[i - 1] and
// j + f[i] (f sorted, f[-1] = f[last] - 1), represented by its middle.
struct intercept_classes {
    std::vector<extended> fractions;  // sorted, in [0, 1), without near repeats
    extended first_unit;              // j of index 0
    std::int64_t count;               // classes over the whole range
    extended value(std::int64_t index) const {
        const auto per = static_cast<std::int64_t>(fractions.size());
        const std::int64_t unit = index / per, i = index % per;
        const extended high = first_unit + static_cast<extended>(unit) + fractions[static_cast<std::size_t>(i)];
        const extended low = i > 0
                                 ? first_unit + static_cast<extended>(unit) + fractions[static_cast<std::size_t>(i - 1)]
                                 : first_unit + static_cast<extended>(unit) - 1 + fractions.back();
        return (low + high) / 2;
    }
};
intercept_classes classes_of(extended s, std::int64_t truncate, std::int64_t group, int sign, extended low,
                             extended high) {
    intercept_classes out;
    for (std::int64_t m = group; m < truncate; m += group) {
        const extended f = sign * s * static_cast<extended>(m);
        out.fractions.push_back(f - std::floor(f));
    }
    if (out.fractions.empty()) out.fractions.push_back(0);
    std::sort(out.fractions.begin(), out.fractions.end());
    // Crossings closer than 1e-12 are one: no class lies between them.
    std::vector<extended> kept;
    for (const extended f : out.fractions) {
        if (kept.empty() || f - kept.back() > 1e-12L) kept.push_back(f);
    }
    if (kept.size() > 1 && kept.back() - (kept.front() + 1) > -1e-12L) kept.pop_back();
    out.fractions = kept;
    out.first_unit = std::floor(low);
    out.count = static_cast<std::int64_t>(std::ceil(high) - out.first_unit) * static_cast<std::int64_t>(kept.size());
    return out;
}

}  // namespace

std::int64_t default_truncation(const design_law& single, const probability_level& at_least,
                                const probability_level& beta) {
    const plan_design found = design_two_point(single, at_least, beta);
    if (found.outcome != design_outcome::found) return 0;
    const std::int64_t T = 3 * static_cast<std::int64_t>(found.plan.n);
    return single.N > 0 ? std::min<std::int64_t>(T, single.N) : T;
}

item_law curve_end(const sequential_plan& plan, const item_law& law) {
    item_law at = law;
    auto holds = [&](const item_law& l) { return sequential_oc_of(plan, l).Pa >= 0.01; };
    if (!law.process) {
        std::int64_t lo = 0, hi = law.N;  // Pa(lo) >= 0.01 > Pa(hi)
        while (hi - lo > 1) {
            at.D = lo + (hi - lo) / 2;
            (holds(at) ? lo : hi) = at.D;
        }
        at.D = hi;
        return at;
    }
    double lo = 0, hi = 1;  // halved as doubles: the rates a curve's rows are printed at
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        at.p = mid;
        (holds(at) ? lo : hi) = mid;
    }
    at.p = hi;
    return at;
}

sequential_walk walk_one_lot(const sequential_plan& plan, const item_law& law, std::mt19937_64& random) {
    sequential_walk walk{{}, false};
    std::int64_t left = law.N, bad = law.D, d = 0;
    for (std::int64_t m = 1; m <= plan.truncate; ++m) {
        const bool nonconforming =
            law.process ? draw_from_process(random, static_cast<double>(law.p), 1) == 1
                        : draw_sample(random, static_cast<std::int32_t>(left--), static_cast<std::int32_t>(bad), 1) == 1;
        if (nonconforming) {
            ++d;
            --bad;
        }
        walk.d.push_back(d);
        const sequential_numbers numbers = numbers_at(plan, m);
        walk.accepted = d <= numbers.accept;
        if (walk.accepted || d >= numbers.reject) break;
    }
    return walk;
}

sequential_design design_sequential(const sequential_points& points, std::int64_t truncate, std::int64_t group,
                                    const item_law& aql, const item_law& ltpd, const probability_level& at_least,
                                    const probability_level& beta) {
    sequential_plan plan = plan_of(points, truncate, group);
    plan.walds = false;
    const extended s = plan.lines.s, T = static_cast<extended>(truncate);
    sequential_design out{false, plan, {}, {}, 0};
    auto meets_beta = [&](const sequential_oc& oc) {
        return meets_at_most(compare_by_bound(oc.Pa, oc.Pa_error, beta));
    };
    auto meets_alpha = [&](const sequential_oc& oc) {
        return meets_at_least(compare_by_bound(oc.Pa, oc.Pa_error, at_least));
    };
    // h2 from -1 (rejection at no count yet) to where rejection is possible
    // only at T; h1 from -h2 to where acceptance is possible only at T.
    const intercept_classes h2s = classes_of(s, truncate, group, -1, -1, (1 - s) * T + 2);
    const intercept_classes h1s = classes_of(s, truncate, group, +1, -2, s * T + 2);
    const std::int64_t top = h1s.count - 1;
    // The first class of h1 above -h2 (the regions apart): h1's classes rise
    // with their index, and the last lies above every -h2.
    auto first_h1_above = [&](extended h2) -> std::int64_t {
        if (h1s.value(0) > -h2) return 0;
        return bisect<std::int64_t>(0, top, [&](std::int64_t i) { return h1s.value(i) <= -h2; }).second;
    };
    auto oc_at = [&](std::int64_t h1, std::int64_t h2, const item_law& law) {
        plan.lines.h1 = h1s.value(h1);
        plan.lines.h2 = h2s.value(h2);
        ++out.tried;
        return sequential_oc_of(plan, law);
    };
    // Below some h2 not even the least h1 meets the producer's point: Pa at
    // the AQL there rises with h2 (h2 up and the least h1 down both raise
    // it), so the first h2 where it does is found by galloping.
    auto alpha_possible = [&](std::int64_t j) { return meets_alpha(oc_at(first_h1_above(h2s.value(j)), j, aql)); };
    std::optional<std::int64_t> j = 0;
    if (!alpha_possible(0)) j = gallop_to_first<std::int64_t>(0, h2s.count - 1, alpha_possible);
    // The least h1 that meets the consumer's point rises with h2: each search
    // starts from the last one's. Where that least h1 fails the producer's
    // point, so does every h2 up to the first where even it would meet it
    // (Pa at the AQL rises with h2 and falls with h1, which only rises): the
    // search skips there.
    std::int64_t h1_floor = 0;
    while (j) {
        auto beta_met = [&](std::int64_t h1) { return meets_beta(oc_at(h1, *j, ltpd)); };
        std::optional<std::int64_t> h1 = std::max(h1_floor, first_h1_above(h2s.value(*j)));
        if (!beta_met(*h1)) h1 = gallop_to_first<std::int64_t>(*h1, top, beta_met);
        if (!h1) return out;  // not even the highest h1: nor at any higher h2
        h1_floor = *h1;
        const sequential_oc at_aql = oc_at(*h1, *j, aql);
        if (meets_alpha(at_aql)) {
            out.found = true;
            out.at_aql = at_aql;
            out.at_ltpd = oc_at(*h1, *j, ltpd);
            out.plan = plan;
            return out;
        }
        const std::int64_t from = *j;
        auto alpha_met_here = [&](std::int64_t x) { return meets_alpha(oc_at(*h1, from + x, aql)); };
        const std::optional<std::int64_t> next = gallop_to_first<std::int64_t>(0, h2s.count - 1 - from, alpha_met_here);
        j = next ? std::optional<std::int64_t>(from + *next) : std::nullopt;
    }
    return out;
}

curtailed_asn curtailed_asn_of(const multiple_plan& plan, const item_law& law, curtailment kind) {
    double work = 0;
    for (const plan_stage& stage : plan.stages) work += static_cast<double>(stage.n) * (stage.reject + 1);
    if (work > curtailed_budget) return {false, 0, 0, 0};
    // chance[d] for the counts d not yet decided, 0 ... the stage's r - 1.
    std::vector<extended> chance{1}, next;
    extended Pa = 0, ASN = 0;
    std::int64_t m = 0;  // items inspected so far
    for (const plan_stage& stage : plan.stages) {
        const std::int64_t stage_end = m + stage.n;
        if (kind == curtailment::full) {
            // Acceptance may be certain before the stage's first item: then
            // none of its items is drawn.
            extended stopped = 0;
            for (std::size_t d = 0; d < chance.size() && static_cast<std::int64_t>(d) + stage.n <= stage.accept; ++d) {
                Pa += chance[d];
                stopped += chance[d];
                chance[d] = 0;
            }
            ASN += static_cast<extended>(m) * stopped;
        }
        for (; m < stage_end && !chance.empty();) {
            ++m;
            next.assign(chance.size() + 1, 0);
            for (std::size_t d = 0; d < chance.size(); ++d) {
                const extended bad = law.process ? law.p
                                                 : static_cast<extended>(law.D - static_cast<std::int64_t>(d)) /
                                                       static_cast<extended>(law.N - m + 1);
                next[d] += chance[d] * (1 - bad);
                next[d + 1] += chance[d] * bad;
            }
            // Rejection is certain at r; acceptance at the stage's end below
            // a, or, fully curtailed, as soon as even every item left in the
            // stage could not pass a.
            const std::int64_t left = stage_end - m;
            extended stopped = 0;
            std::size_t keep = next.size();
            if (static_cast<std::int64_t>(keep) > stage.reject) keep = static_cast<std::size_t>(stage.reject);
            for (std::size_t d = keep; d < next.size(); ++d) stopped += next[d];
            const bool certain_accept_now = kind == curtailment::full || left == 0;
            for (std::size_t d = 0; d < keep && certain_accept_now; ++d) {
                if (static_cast<std::int64_t>(d) + (kind == curtailment::full ? left : 0) > stage.accept) break;
                Pa += next[d];
                stopped += next[d];
                next[d] = 0;
            }
            ASN += static_cast<extended>(m) * stopped;
            next.resize(keep);
            // Counts still open; the leading zeros of those accepted stay,
            // so that the index is the count.
            chance.swap(next);
            bool any = false;
            for (const extended c : chance) any = any || c > 0;
            if (!any) chance.clear();
        }
        m = stage_end;
    }
    const extended relative = (6 * static_cast<extended>(m) + 8) * extended_unit;
    const auto asn = static_cast<double>(ASN);
    return {true, asn, static_cast<double>(ASN * relative + std::fabs(static_cast<extended>(asn) - ASN)),
            static_cast<double>(Pa)};
}

}  // namespace tamrel
