// The measures of a plan, each on the dialogue's own Pa. The searches rest on
// two monotone facts about the exact probabilities, each stated where it is
// used; the computed Pa follows them up to its rounding noise (a few parts in
// 1e5 at the largest lots), and every search keeps its answer consistent with
// the computed values it looked at.
#include "math/plan_measures.h"

#include <algorithm>
#include <map>

#include "math/oc_math.h"

namespace tamrel {

double corrected_fraction(std::int32_t N, std::int32_t D) {
    return static_cast<double>(extended(D) / extended(N));
}

double plan_pa(const sampling_plan& plan, std::int32_t D) { return acceptance_probability(plan.N, D, plan.n, plan.c); }

double average_outgoing_quality(const sampling_plan& plan, std::int32_t D, double Pa) {
    // p is the dialogue's corrected fraction; the product is formed in extended
    // and rounded once.
    const double p = corrected_fraction(plan.N, D);
    return static_cast<double>(extended{p} * extended{Pa} * extended(plan.N - plan.n) / extended(plan.N));
}

double average_total_inspection(const sampling_plan& plan, double Pa) {
    return static_cast<double>(extended(plan.n) + (1 - extended{Pa}) * extended(plan.N - plan.n));
}

namespace {

// Lots this small are searched over every D.
constexpr std::int32_t every_D_below = 64;
// After the search has narrowed the peak, every D this close to it is looked
// at too, so that rounding noise between nearly equal neighbours cannot hide
// the largest computed value.
constexpr std::int32_t peak_window = 8;

}  // namespace

// The exact AOQ is unimodal in D, so a golden-section search finds its peak:
// AOQ(D) is proportional to D · Pa(D), and Pa(D) = P(X <= c) is, by the
// symmetry of the hypergeometric law in D and n, the chance that fewer than c + 1
// of the n "sampled" marks fall among D draws, i.e. P(T > D) for the draw T at
// which the (c + 1)-th mark appears. T is negative hypergeometric, its law
// P(T = t) ∝ C(t - 1, c) C(N - t, n - c - 1) is log-concave in t, and so is its
// survival function: Pa(D + 1) / Pa(D) never rises with D. Nor does
// (D + 1) / D, so the ratio AOQ(D + 1) / AOQ(D) falls, and the AOQ rises to one
// peak (or two equal neighbours) and then falls, down to the exact zeros where
// the sample must hold more than c nonconforming items. The tests compare the search
// with every D on all small lots and on samples of larger ones.
aoql_point average_outgoing_quality_limit(const sampling_plan& plan) {
    std::map<std::int32_t, double> seen;  // D -> AOQ, so that no Pa is computed twice
    auto aoq = [&](std::int32_t D) {
        const auto [at, fresh] = seen.try_emplace(D, 0.0);
        if (fresh) at->second = average_outgoing_quality(plan, D, plan_pa(plan, D));
        return at->second;
    };
    std::int32_t a = 1, b = plan.N - 1;
    if (b - a >= every_D_below) {
        constexpr double inner = 0.3819660112501051;  // 1 - 1/φ
        auto cut = [&](std::int32_t low, std::int32_t high) {
            return static_cast<std::int32_t>(inner * static_cast<double>(high - low) + 0.5);
        };
        std::int32_t x1 = a + cut(a, b), x2 = b - cut(a, b);
        while (b - a > 4 * peak_window) {
            if (x1 >= x2) x2 = x1 + 1;
            const double f1 = aoq(x1), f2 = aoq(x2);
            if (f1 < f2) {  // the peak lies right of x1
                a = x1;
                x1 = x2;
                x2 = b - cut(a, b);
            } else if (f1 > f2) {  // the peak lies left of x2
                b = x2;
                x2 = x1;
                x1 = a + cut(a, b);
            } else if (f1 == 0) {
                // Both in the tail where Pa is exactly 0 (more than c of the
                // sample must be nonconforming); the AOQ is positive from D = 1.
                b = x1;
                x2 = a + cut(a, b);
                x1 = b - cut(a, b);
                if (x1 > x2) std::swap(x1, x2);
            } else {  // between them: the AOQ rises strictly before its peak and falls strictly after it
                a = x1;
                b = x2;
                x1 = a + cut(a, b);
                x2 = b - cut(a, b);
            }
        }
        a = std::max(1, a - peak_window);
        b = std::min(plan.N - 1, b + peak_window);
    }
    std::int32_t best = a;
    for (std::int32_t D = a; D <= b; ++D) {
        if (aoq(D) > aoq(best)) best = D;  // the smallest D of equals
    }
    // The golden points outside the window count too.
    for (const auto& [D, value] : seen) {
        if (value > aoq(best) || (value == aoq(best) && D < best)) best = D;
    }
    const double Pa = plan_pa(plan, best);
    return {best, corrected_fraction(plan.N, best), Pa, aoq(best),
            average_total_inspection(plan, Pa)};
}

namespace {

// Pa falls as D grows (the exact law; see above), so bisection finds where it
// crosses the level: the D returned satisfies Pa(D) >= level > Pa(D + 1) by the
// values computed (or is N - 1), and is 0 when even Pa(1) is below the level.
std::int32_t last_D_with_pa_at_least(const sampling_plan& plan, double level) {
    std::int32_t at_least = 1, below = plan.N - 1;  // Pa(at_least) >= level > Pa(below)
    if (plan_pa(plan, at_least) < level) return 0;
    if (plan_pa(plan, below) >= level) return plan.N - 1;
    while (below - at_least > 1) {
        const std::int32_t middle = at_least + (below - at_least) / 2;
        (plan_pa(plan, middle) >= level ? at_least : below) = middle;
    }
    return at_least;
}

}  // namespace

std::optional<std::int32_t> largest_D_with_pa_at_least(const sampling_plan& plan, double level) {
    const std::int32_t D = last_D_with_pa_at_least(plan, level);
    if (D == 0) return std::nullopt;
    return D;
}

std::int32_t first_D_with_pa_below(const sampling_plan& plan, double level) {
    return std::min(last_D_with_pa_at_least(plan, level) + 1, plan.N - 1);
}

namespace {

// Pa never rises with n for fixed D and c (a larger sample holds at least as
// many nonconforming items), so bisection over n finds the smallest sample
// that meets beta. low and high are hints: a sample believed to be too small
// and one believed to suffice; each is checked before it is used.
std::optional<std::int32_t> smallest_sample_within(std::int32_t N, std::int32_t D, std::int32_t c, double beta,
                                                   std::int32_t low, std::int32_t high) {
    auto pa = [&](std::int32_t n) { return acceptance_probability(N, D, n, c); };
    const std::int32_t least = c + 1, most = N - 1;
    if (least > most) return std::nullopt;
    low = std::clamp(low, least, most);
    if (pa(least) <= beta) return least;
    if (low > least && !(pa(low) > beta)) low = least;
    // Gallop up from low for a sample that suffices, unless the hint does.
    high = std::clamp(high, low, most);
    if (!(pa(high) <= beta)) {
        std::int64_t step = std::max<std::int64_t>(1, std::int64_t{high} - low);
        for (;;) {
            if (high == most) return std::nullopt;  // pa(most) > beta
            low = high;
            high = static_cast<std::int32_t>(std::min<std::int64_t>(most, std::int64_t{high} + step));
            if (pa(high) <= beta) break;
            step *= 2;
        }
    }
    // pa(low) > beta >= pa(high)
    while (high - low > 1) {
        const std::int32_t middle = low + (high - low) / 2;
        (pa(middle) <= beta ? high : low) = middle;
    }
    return high;
}

}  // namespace

std::optional<std::int32_t> smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, double beta) {
    return smallest_sample_within(N, D, c, beta, c + 1, N - 1);
}

namespace {

// The rows of a two-point design, computed once each, with n_c for nearby c as
// the hints of each new search.
struct design_search {
    std::int32_t N, D_aql, D_ltpd;
    double alpha, beta;
    std::map<std::int32_t, std::optional<design_row>> rows;  // c -> row, or nothing beyond the lot

    const std::optional<design_row>& row(std::int32_t c) {
        if (const auto found = rows.find(c); found != rows.end()) return found->second;
        // n_c lies between the n of the nearest smaller and larger c seen.
        std::int32_t low = c + 1, high = N - 1;
        if (auto below = rows.lower_bound(c); below != rows.begin() && (--below)->second) {
            // n_c grows about in proportion to c + 1.
            const std::int64_t n = below->second->n;
            low = std::max<std::int32_t>(low, static_cast<std::int32_t>(n - 1));
            high = static_cast<std::int32_t>(std::min<std::int64_t>(N - 1, n * (c + 1) / (below->first + 1) + 1));
        }
        if (auto above = rows.upper_bound(c); above != rows.end() && above->second) high = above->second->n;
        std::optional<design_row> made;
        if (const auto n = smallest_sample_within(N, D_ltpd, c, beta, low, high)) {
            made = design_row{c, *n, acceptance_probability(N, D_aql, *n, c), acceptance_probability(N, D_ltpd, *n, c)};
        }
        return rows.emplace(c, made).first->second;
    }
    bool meets(std::int32_t c) {
        const auto& r = row(c);
        return r && r->Pa_aql >= 1 - alpha;
    }
};

// Small answers are walked c by c; beyond, the search doubles c and bisects.
constexpr std::int32_t walk_up_to = 64;

// A c that meets both points, from fails (a c that does not) upward: c doubles
// until one meets or lies beyond the lot, then bisection; nothing when every c
// up to the lot's end fails.
std::optional<std::int32_t> meeting_above(design_search& search, std::int32_t fails, std::int32_t largest_c) {
    std::int32_t top = fails + 1;
    for (;;) {
        if (!search.row(top) || search.meets(top)) break;
        fails = top;
        if (top == largest_c) return std::nullopt;
        top = static_cast<std::int32_t>(std::min<std::int64_t>(largest_c, 2 * std::int64_t{top}));
    }
    // fails < answer <= top: bisect, keeping top a c that meets or lies beyond.
    while (top - fails > 1) {
        const std::int32_t middle = fails + (top - fails) / 2;
        (search.meets(middle) || !search.row(middle) ? top : fails) = middle;
    }
    if (search.meets(top)) return top;
    // Beyond the lot at top: one of the c just below it may still meet.
    for (std::int32_t below = std::max(0, top - static_cast<std::int32_t>(rows_kept)); below < top; ++below) {
        if (search.meets(below)) return below;
    }
    return std::nullopt;
}

}  // namespace

// Whether n_c meets the producer's point is, for the exact Pa, false up to the
// answer and true from it on in all but rare cases where the whole number n_c
// overshoots the consumer's point by much less for c + 1 than for c. The walk
// settles every c up to walk_up_to exactly; beyond it the bisection assumes
// the order, and the rows_kept rows below the answer are checked anyway (any of
// them that meets becomes the answer), which covers where such a swap can lie.
plan_design design_two_point(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, double alpha, double beta) {
    if (D_aql == D_ltpd) return {design_outcome::same_items, {}, {}};
    design_search search{N, D_aql, D_ltpd, alpha, beta, {}};
    const std::int32_t largest_c = N - 2;  // c <= n - 1 <= N - 2
    std::optional<std::int32_t> answer;
    std::int32_t c = 0;
    for (; c <= std::min(walk_up_to, largest_c); ++c) {
        if (!search.row(c)) {
            return {c == 0 ? design_outcome::consumer_unreachable : design_outcome::both_unreachable, {}, {}};
        }
        if (search.meets(c)) {
            answer = c;
            break;
        }
    }
    if (!answer && c <= largest_c) answer = meeting_above(search, c - 1, largest_c);
    if (!answer) return {design_outcome::both_unreachable, {}, {}};
    // The rows shown end at the answer; one of them that meets moves it down.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::int32_t below = std::max(0, *answer - static_cast<std::int32_t>(rows_kept) + 1); below < *answer;
             ++below) {
            if (search.meets(below)) {
                answer = below;
                moved = true;
                break;
            }
        }
    }
    plan_design design{design_outcome::found, {N, search.row(*answer)->n, *answer}, {}};
    for (std::int32_t row = std::max(0, *answer - static_cast<std::int32_t>(rows_kept) + 1); row <= *answer; ++row) {
        design.rows.push_back(*search.row(row));
    }
    return design;
}

plan_design design_one_point(std::int32_t N, std::int32_t D_ltpd, std::int32_t c, double beta) {
    const auto n = smallest_sample(N, D_ltpd, c, beta);
    if (!n) return {design_outcome::consumer_unreachable, {}, {}};
    return {design_outcome::found, {N, *n, c}, {{c, *n, 0.0, acceptance_probability(N, D_ltpd, *n, c)}}};
}

}  // namespace tamrel
