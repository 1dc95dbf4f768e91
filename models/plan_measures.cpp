// The measures of a plan, on the accurate Pa with exact decisions. The
// searches rest on monotone facts about the exact probabilities, each stated
// where it is used; since every decision is exact (or reported as not
// settled), each search finds what it would find on the exact values.
#include "models/plan_measures.h"

#include <algorithm>
#include <map>

#include "math/classic/oc_math.h"

namespace tamrel {

tail_pair plan_tails(const sampling_plan& plan, std::int32_t D) {
    return hypergeometric_tails(plan.N, D, plan.n, plan.c);
}

double plan_pa(const sampling_plan& plan, std::int32_t D) { return plan_tails(plan, D).accept; }

double average_outgoing_quality(const sampling_plan& plan, std::int32_t D, double Pa) {
    // p is the dialogue's corrected fraction; the product is formed in extended
    // and rounded once.
    const double p = corrected_fraction(plan.N, D);
    return static_cast<double>(extended{p} * extended{Pa} * extended(plan.N - plan.n) / extended(plan.N));
}

double average_total_inspection(const sampling_plan& plan, const tail_pair& tails) {
    // From the rejection tail itself: 1 - Pa would lose its digits where Pa is
    // near 1, and N - n magnifies what is lost.
    return static_cast<double>(extended(plan.n) + extended{tails.reject} * extended(plan.N - plan.n));
}

void exactness::note(const comparison& made) {
    if (made.settled) return;
    settled = false;
    within = std::max(within, made.within);
}

namespace {

// Lots this small are searched over every D.
constexpr std::int32_t every_D_below = 64;

// The tails of one plan at each D asked for, each computed once.
struct tails_by_D {
    const sampling_plan& plan;
    std::map<std::int32_t, tail_pair> seen;
    const tail_pair& at(std::int32_t D) {
        auto found = seen.find(D);
        if (found == seen.end()) found = seen.emplace(D, plan_tails(plan, D)).first;
        return found->second;
    }
};

}  // namespace

namespace {

// The last D to search for the AOQ's peak, at most b.
std::int32_t past_the_peak(const sampling_plan& plan, tails_by_D& tails, std::int32_t b) {
    // The peak lies where Pa is at least the AOQ at some lot, since AOQ(D)
    // < Pa(D) and Pa falls: past the first D whose Pa is surely below the
    // AOQ where Pa falls below 1/2, no D can have the largest AOQ. Cutting
    // the search there keeps it off the far tail, where values that
    // underflow would all need exact sums to be told apart.
    const std::int32_t middle = std::max<std::int32_t>(1, first_D_below_or_last(plan, fraction_level(1, 2)));
    const double least = average_outgoing_quality(plan, middle, tails.at(middle).accept) * (1 - 0x1p-40);
    auto surely_below = [&](std::int32_t D) { return tails.at(D).accept + tails.at(D).accept_error < least; };
    if (middle < b && surely_below(b)) {
        // Surely below from one D on, since Pa falls.
        b = bisect(middle, b, [&](std::int32_t D) { return !surely_below(D); }).second;
    }
    return b;
}

// Narrows [a, b] around the AOQ's peak by golden sections down to 32 lots,
// order(D1, D2) being the sign of AOQ(D1) - AOQ(D2).
template <typename Order>
void golden_section(const Order& order, std::int32_t& a, std::int32_t& b) {
    constexpr double inner = 0.3819660112501051;  // 1 - 1/φ
    auto cut = [](std::int32_t low, std::int32_t high) {
        return static_cast<std::int32_t>(inner * static_cast<double>(high - low) + 0.5);
    };
    std::int32_t x1 = a + cut(a, b), x2 = b - cut(a, b);
    while (b - a > 32) {
        if (x1 >= x2) x2 = x1 + 1;
        const int sign = order(x1, x2);
        if (sign < 0) {  // the peak lies right of x1
            a = x1;
            x1 = x2;
            x2 = b - cut(a, b);
        } else if (sign > 0) {  // the peak lies left of x2
            b = x2;
            x2 = x1;
            x1 = a + cut(a, b);
        } else if (order(x1, 1) < 0) {
            // Equal, and below AOQ(1): past the peak, since before it the
            // AOQ only rises. So are two exact zeros, or two values too
            // small to tell apart.
            b = x1;
            x1 = a + cut(a, b);
            x2 = b - cut(a, b);
            if (x1 > x2) std::swap(x1, x2);
        } else {  // equal and not past the peak: the AOQ rises strictly before its peak and falls strictly after it
            a = x1;
            b = x2;
            x1 = a + cut(a, b);
            x2 = b - cut(a, b);
        }
    }
}

}  // namespace

// The exact AOQ is unimodal in D, so a golden-section search finds its peak:
// AOQ(D) is proportional to D · Pa(D), and Pa(D) = P(X <= c) is, by the
// symmetry of the hypergeometric law in D and n, the chance that fewer than c + 1
// of the n "sampled" marks fall among D draws, i.e. P(T > D) for the draw T at
// which the (c + 1)-th mark appears. T is negative hypergeometric, its law
// P(T = t) ∝ C(t - 1, c) C(N - t, n - c - 1) is log-concave in t, and so is its
// survival function: Pa(D + 1) / Pa(D) never rises with D. (D + 1) / D falls,
// so the ratio AOQ(D + 1) / AOQ(D) falls strictly: the AOQ rises strictly to one
// peak (or two equal neighbours) and then falls strictly, down to the exact
// zeros where the sample must hold more than c nonconforming items. Every
// comparison below is exact, so the search finds the smallest D of the largest
// exact AOQ. The tests compare it with every D on all small lots, exactly.
aoql_point average_outgoing_quality_limit(const sampling_plan& plan) {
    tails_by_D tails{plan, {}};
    exactness how;
    // The sign of AOQ(D1) - AOQ(D2).
    auto order = [&](std::int32_t D1, std::int32_t D2) {
        const comparison made = compare_weighted_accept(plan.N, plan.n, plan.c, D1, tails.at(D1), D2, tails.at(D2));
        how.note(made);
        // Too close to tell counts as equal here: the search then keeps the
        // smaller D, and how says within what bound.
        return above(made) ? 1 : below(made) ? -1 : 0;
    };
    std::int32_t a = 1, b = plan.N - 1;
    if (b - a >= every_D_below) b = past_the_peak(plan, tails, b);
    if (b - a >= every_D_below) golden_section(order, a, b);
    std::int32_t best = a;
    for (std::int32_t D = a + 1; D <= b; ++D) {
        if (order(D, best) > 0) best = D;  // the smallest D of equals
    }
    const tail_pair& at = tails.at(best);
    return {best,
            corrected_fraction(plan.N, best),
            at.accept,
            average_outgoing_quality(plan, best, at.accept),
            average_total_inspection(plan, at),
            how};
}

namespace {

// Pa falls as D grows (the exact law; see above), so bisection finds where it
// crosses the level: the D returned satisfies Pa(D) >= level > Pa(D + 1)
// (or is N - 1), and is 0 when even Pa(1) is below the level.
std::int32_t last_D_with_pa_at_least(const sampling_plan& plan, const probability_level& level, exactness& how) {
    auto at_least = [&](std::int32_t D) {
        const comparison made = compare_accept(plan.N, D, plan.n, plan.c, plan_tails(plan, D), level);
        how.note(made);
        return meets_at_least(made);
    };
    std::int32_t low = 1, high = plan.N - 1;  // Pa(low) >= level > Pa(high)
    if (!at_least(low)) return 0;
    if (at_least(high)) return plan.N - 1;
    return bisect(low, high, at_least).first;  // Pa falls as D grows
}

}  // namespace

level_point largest_D_with_pa_at_least(const sampling_plan& plan, const probability_level& level) {
    level_point found;
    const std::int32_t D = last_D_with_pa_at_least(plan, level, found.how);
    if (D != 0) found.D = D;
    return found;
}

std::int32_t first_D_below_or_last(const sampling_plan& plan, const probability_level& level) {
    exactness how;
    return std::min(last_D_with_pa_at_least(plan, level, how) + 1, plan.N - 1);
}

design_law lot_law(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd) {
    return {[=](std::int32_t n, std::int32_t c, bool ltpd) { return hypergeometric_tails(N, ltpd ? D_ltpd : D_aql, n, c); },
            [=](std::int32_t n, std::int32_t c, bool ltpd, const tail_pair& tails, const probability_level& level) {
                return compare_accept(N, ltpd ? D_ltpd : D_aql, n, c, tails, level);
            },
            N, N - 1};
}

namespace {

// Pa never rises with n for fixed quality and c (a larger sample holds at least
// as many nonconforming items, or nonconformities), so the samples that meet
// beta are all those from the smallest one on. least is a sample known to be
// no larger than it: the search gallops up from least and bisects.
sample_size smallest_sample_from(const design_law& law, std::int32_t c, const probability_level& beta,
                                 std::int32_t least) {
    sample_size found;
    // With nonconforming items a sample of at most c items accepts every lot;
    // nonconformities may outnumber the units.
    found.n = first_meeting(std::max(least, law.one_per_item ? c + 1 : 1), law.most_n, [&](std::int32_t n) {
        const comparison made = law.compare(n, c, true, law.tails(n, c, true), beta);
        found.how.note(made);
        return meets_at_most(made);
    });
    return found;
}

design_row row_for(const design_law& law, std::int32_t c, std::int32_t n, bool with_aql,
                   const probability_level* at_least, const probability_level& beta, const exactness& search) {
    design_row row{c, n, {}, law.tails(n, c, true), {order::equal, true, 0}, {}, search};
    row.ltpd_check = law.compare(n, c, true, row.ltpd, beta);
    if (with_aql) {
        row.aql = law.tails(n, c, false);
        row.aql_check = law.compare(n, c, false, row.aql, *at_least);
        row.how.note(row.aql_check);
    }
    return row;
}

}  // namespace

sample_size smallest_sample(std::int32_t N, std::int32_t D, std::int32_t c, const probability_level& beta,
                            std::int32_t least) {
    return smallest_sample_from(lot_law(N, D, D), c, beta, std::max(least, c + 1));
}

// The walk over c. n_c, the smallest sample that meets the consumer's point
// with acceptance number c, never falls as c rises (Pa rises with c for a
// fixed n), so each search starts from the n of the c before. Any plan (n, c)
// that meets both points has n >= n_c, and then (n_c, c) meets the producer's
// point too (Pa falls with n): so the first c whose n_c meets the producer's
// point gives the smallest sample of all plans that meet both, with the
// smallest c for it. Whether n_c meets the producer's point is not monotone
// in c (it can change back and forth near the answer), so no c up to the
// answer is passed over unless it is proved to fail:
//
// - n_{c+1} >= n_c + 1. One more item in the sample holds at most one more
//   nonconforming item, so Pa(n + 1, c + 1) >= Pa(n, c) at any D; the largest
//   c that a sample n allows at the consumer's point thus grows by at most 1
//   with n, and n_c allows exactly c.
// - g_c, the largest n with Pa(D_aql; n, c) >= 1 - alpha, never falls as c
//   rises, and c meets both points exactly when n_c <= g_c.
//
// So when c fails and Pa(D_aql; n_c + 1, H) < 1 - alpha, every c' in (c, H]
// fails too: n_{c'} >= n_c + 1 > g_H >= g_{c'}. The walk tries such a jump
// after each failing c, gallops to the largest H that the test allows, and
// goes on from H + 1 with n_{H+1} >= n_c + (H + 1 - c). Where the jumps do not
// pay (near the answer), it tries them ever more rarely. Where a unit may
// hold several nonconformities, n_{c+1} may equal n_c, and the walk goes c by
// c with no jumps.
plan_design design_two_point(const design_law& law, const probability_level& at_least, const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    const std::int32_t N = law.N, most = law.most_n;
    auto all_fail_up_to = [&](std::int32_t n_c, std::int32_t H) {
        const std::int32_t n = n_c + 1;
        return below(law.compare(n, H, false, law.tails(n, H, false), at_least));
    };
    std::vector<design_row> rows;  // the last rows_kept rows walked
    std::int32_t least = 1;
    std::int64_t wait = 0, backoff = 1;  // failing c to walk before the next try of a jump
    std::int64_t searched = 0;
    for (std::int32_t c = 0; c <= most - 1;) {
        const sample_size n = smallest_sample_from(law, c, beta, least);
        ++searched;
        if (!n.n) {
            return {c == 0 ? design_outcome::consumer_unreachable : design_outcome::both_unreachable, {}, {}};
        }
        if (walked) walked(c, *n.n);
        rows.push_back(row_for(law, c, *n.n, true, &at_least, beta, n.how));
        if (rows.size() > rows_kept) rows.erase(rows.begin());
        if (rows.back().meets_aql()) {
            plan_design design{design_outcome::found, {N, *n.n, c}, {}, searched};
            // The rows shown end at the plan, one for each c: those that a
            // jump passed over are searched now.
            for (std::int32_t shown = std::max(0, c - static_cast<std::int32_t>(rows_kept) + 1); shown <= c; ++shown) {
                const auto walked = std::find_if(rows.begin(), rows.end(), [&](const design_row& r) { return r.c == shown; });
                if (walked != rows.end()) {
                    design.rows.push_back(*walked);
                    continue;
                }
                const sample_size m = smallest_sample_from(law, shown, beta, 1);
                design.rows.push_back(row_for(law, shown, *m.n, true, &at_least, beta, m.how));
            }
            return design;
        }
        least = *n.n;
        std::int32_t next = c + 1;
        if (!law.one_per_item) {  // a unit may hold several nonconformities: no jumps, n_c may repeat
            c = next;
            continue;
        }
        if (--wait < 0 && *n.n + 1 <= most && next <= most - 1 && all_fail_up_to(*n.n, next)) {
            // Gallop, then bisect, for the largest H that the test allows (it
            // allows every H up to one, being a test over all c up to H; past
            // the largest sample less one there is no c to jump to).
            const std::int32_t fails =
                *gallop_to_first(next, most, [&](std::int32_t H) { return H > most - 1 || !all_fail_up_to(*n.n, H); }) - 1;
            least = static_cast<std::int32_t>(std::min<std::int64_t>(most, std::int64_t{*n.n} + (fails + 1 - c)));
            next = fails + 1;
            backoff = 1;
        } else if (wait < 0) {
            backoff *= 2;
            wait = backoff;
        }
        c = next;
    }
    return {design_outcome::both_unreachable, {}, {}};
}

plan_design design_one_point(const design_law& law, std::int32_t c, const probability_level& beta) {
    const sample_size n = smallest_sample_from(law, c, beta, 1);
    if (!n.n) return {design_outcome::consumer_unreachable, {}, {}};
    return {design_outcome::found, {law.N, *n.n, c}, {row_for(law, c, *n.n, false, nullptr, beta, n.how)}};
}

plan_design design_two_point(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const probability_level& at_least,
                             const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    if (D_aql == D_ltpd) return {design_outcome::same_items, {}, {}};
    return design_two_point(lot_law(N, D_aql, D_ltpd), at_least, beta, walked);
}

plan_design design_one_point(std::int32_t N, std::int32_t D_ltpd, std::int32_t c, const probability_level& beta) {
    return design_one_point(lot_law(N, D_ltpd, D_ltpd), c, beta);
}

}  // namespace tamrel
