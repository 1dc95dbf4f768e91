// The measures of a plan, on the accurate Pa with exact decisions. The
// searches rest on monotone facts about the exact probabilities, each stated
// where it is used; since every decision is exact (or reported as not
// settled), each search finds what it would find on the exact values.
#include "models/plan_measures.h"

#include <algorithm>
#include <map>

#include "math/classic/oc_math.h"
#include "models/lot_path.h"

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

aoql_point average_outgoing_quality_limit(const sampling_plan& plan, std::int32_t near) {
    const std::int32_t N = plan.N;
    if (N - 2 < every_D_below || near < 1 || near > N - 2) return average_outgoing_quality_limit(plan);
    tails_by_D tails{plan, {}};
    exactness how;
    auto order = [&](std::int32_t D1, std::int32_t D2) {
        const comparison made = compare_weighted_accept(N, plan.n, plan.c, D1, tails.at(D1), D2, tails.at(D2));
        how.note(made);
        return above(made) ? 1 : below(made) ? -1 : 0;
    };
    // The AOQ rises strictly to its peak and falls after it (see above): it
    // rises from D to D + 1 before the peak, and not from the peak on.
    auto rises = [&](std::int32_t D) { return order(D + 1, D) > 0; };
    std::int32_t peak;
    if (rises(near)) {
        peak = *gallop_to_first(near, N - 1, [&](std::int32_t D) { return D == N - 1 || !rises(D); });
    } else {
        const auto back = gallop_to_first(0, near - 1, [&](std::int32_t k) { return rises(near - k); });
        peak = back ? near - *back + 1 : 1;
    }
    // The full search's last scan, about the peak.
    const std::int32_t a = std::max(1, peak - 16), b = std::min(N - 1, peak + 16);
    std::int32_t best = a;
    for (std::int32_t D = a + 1; D <= b; ++D) {
        if (order(D, best) > 0) best = D;
    }
    const tail_pair& at = tails.at(best);
    return {best,
            corrected_fraction(N, best),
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
namespace {

// The plan found at c with sample n: the rows shown end at it, one for each
// c; those that the walk kept are taken as they are, the rest (passed over
// by a jump) are searched now.
plan_design found_design(const design_law& law, const probability_level& at_least, const probability_level& beta,
                         std::int32_t c, std::int32_t n, const std::vector<design_row>& kept, std::int64_t searched) {
    plan_design design{design_outcome::found, {law.N, n, c}, {}, searched};
    for (std::int32_t shown = std::max(0, c - static_cast<std::int32_t>(rows_kept) + 1); shown <= c; ++shown) {
        const auto walked = std::find_if(kept.begin(), kept.end(), [&](const design_row& r) { return r.c == shown; });
        if (walked != kept.end()) {
            design.rows.push_back(*walked);
            continue;
        }
        const sample_size m = smallest_sample_from(law, shown, beta, 1);
        design.rows.push_back(row_for(law, shown, *m.n, true, &at_least, beta, m.how));
    }
    return design;
}

// The walk over c from c0, every c below it known to fail and least no
// larger than n_(c0).
plan_design walk_every_c(const design_law& law, const probability_level& at_least, const probability_level& beta,
                         const std::function<void(std::int32_t c, std::int32_t n)>& walked, std::int32_t c0,
                         std::int32_t least) {
    const std::int32_t most = law.most_n;
    auto all_fail_up_to = [&](std::int32_t n_c, std::int32_t H) {
        const std::int32_t n = n_c + 1;
        return below(law.compare(n, H, false, law.tails(n, H, false), at_least));
    };
    std::vector<design_row> rows;  // the last rows_kept rows walked
    std::int64_t wait = 0, backoff = 1;  // failing c to walk before the next try of a jump
    std::int64_t searched = 0;
    for (std::int32_t c = c0; c <= most - 1;) {
        const sample_size n = smallest_sample_from(law, c, beta, least);
        ++searched;
        if (!n.n) {
            return {c == 0 ? design_outcome::consumer_unreachable : design_outcome::both_unreachable, {}, {}};
        }
        if (walked) walked(c, *n.n);
        rows.push_back(row_for(law, c, *n.n, true, &at_least, beta, n.how));
        if (rows.size() > rows_kept) rows.erase(rows.begin());
        if (rows.back().meets_aql()) return found_design(law, at_least, beta, c, *n.n, rows, searched);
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

}  // namespace

plan_design design_two_point(const design_law& law, const probability_level& at_least, const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    return walk_every_c(law, at_least, beta, walked, 0, 1);
}

plan_design design_one_point(const design_law& law, std::int32_t c, const probability_level& beta) {
    const sample_size n = smallest_sample_from(law, c, beta, 1);
    if (!n.n) return {design_outcome::consumer_unreachable, {}, {}};
    return {design_outcome::found, {law.N, *n.n, c}, {row_for(law, c, *n.n, false, nullptr, beta, n.how)}};
}

namespace {

// Samples too small for any plan, found without a walk. For a sample of n,
// the tests "accept when X <= c" are the most powerful tests of D_aql against
// D_ltpd (the law's likelihood ratio falls with X), so the best chance of
// acceptance at D_aql that any test of the sample, randomised or not, has
// with chance at most beta at D_ltpd, R_n(beta), is found on the polygon
// through the points (Pa(D_ltpd), Pa(D_aql)) of c = -1, 0, 1, ... (Neyman and
// Pearson). A sample of n + 1 can do all that one of n can (leave an item
// out), so R_n(beta) never falls as n grows. A plan (n, c) that meets both
// points is such a test, so R_n(beta) >= 1 - alpha: once R_m(beta) is shown to
// be below 1 - alpha, no sample up to m has a plan. R_m(beta) is at most
// Pa(D_aql) at the first c' whose Pa(D_ltpd) is above beta (the polygon
// rises); where that is c' = 0, no c meets the consumer's point at all.
struct no_plan_below {
    std::int32_t n;  // every sample up to n fails (0: nothing shown)
    std::int32_t c;  // and every c whose n_c > n is at least this
};

// Whether R_m(beta) < 1 - alpha is shown, and the c' above.
std::optional<std::int32_t> first_c_too_small_a_sample(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd,
                                                       const probability_level& at_least,
                                                       const probability_level& beta, std::int32_t m) {
    auto above_beta = [&](std::int32_t c) {
        return above(compare_accept(N, D_ltpd, m, c, hypergeometric_tails(N, D_ltpd, m, c), beta));
    };
    const std::int32_t top = std::min(m, D_ltpd);  // Pa(D_ltpd) is 1 there
    if (!above_beta(top)) return std::nullopt;
    // Even c = 0 accepts too much at D_ltpd, and more so with fewer items.
    if (above_beta(0)) return 0;
    const std::int32_t c = bisect(0, top, [&](std::int32_t c) { return !above_beta(c); }).second;
    if (below(compare_accept(N, D_aql, m, c, hypergeometric_tails(N, D_aql, m, c), at_least))) return c;
    return std::nullopt;
}

no_plan_below samples_without_a_plan(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd,
                                     const probability_level& at_least, const probability_level& beta) {
    // Any m that is shown will do, every sample up to it failing whatever the
    // others show: the bisection keeps one that is shown as its low end.
    no_plan_below found{0, 0};
    bisect(0, N - 1, [&](std::int32_t m) {
        const std::optional<std::int32_t> c = first_c_too_small_a_sample(N, D_aql, D_ltpd, at_least, beta, m);
        if (c && m > found.n) found = {m, *c};
        return c.has_value();
    });
    return found;
}

// The walk over every c, as walk_every_c takes it, with both laws carried
// along the path of (n_c, c): each c costs the steps from n_(c-1) to n_c and
// one to c + 1, not a search of sums. Where the path cannot go on (a step
// would leave where it may stand, or P(X = c) leaves the normal doubles), the
// walk over every c takes over from there, with what is known.
plan_design design_along_path(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd,
                              const probability_level& at_least, const probability_level& beta,
                              const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    const design_law law = lot_law(N, D_aql, D_ltpd);
    // Every c with n_c up to the samples without a plan fails; the others
    // have n_c above them and c from where the consumer's point needs more.
    const no_plan_below none = samples_without_a_plan(N, D_aql, D_ltpd, at_least, beta);
    std::int32_t c = none.c, n = none.n + 1;
    law_on_path producer = law_on_path_at(N, D_aql, n, c), consumer = law_on_path_at(N, D_ltpd, n, c);
    struct walked_c {
        std::int32_t c, n;
        exactness how;
    };
    walked_c last[rows_kept];  // the last rows_kept c walked, c at c % rows_kept
    while (producer.ok && consumer.ok) {
        exactness how;
        // n_c: the first n from n_(c-1) on that meets the consumer's point.
        bool stepped = true;
        while (consumer.ok && !meets_at_most(compare_on_path(consumer, beta, how))) {
            if (n + 1 > law.most_n) {
                return {c == 0 ? design_outcome::consumer_unreachable : design_outcome::both_unreachable, {}, {}};
            }
            stepped = next_item(producer.path) && next_item(consumer.path);
            if (!stepped) break;
            ++n;
        }
        if (!stepped || !consumer.ok) break;
        if (walked && c % 4096 == 0) walked(c, n);
        if (meets_at_least(compare_on_path(producer, at_least, how))) {
            last[c % rows_kept] = {c, n, how};
            std::vector<design_row> rows;
            for (std::int32_t shown = std::max(none.c, c - static_cast<std::int32_t>(rows_kept) + 1); shown <= c; ++shown) {
                const walked_c& w = last[shown % rows_kept];
                rows.push_back(row_for(law, w.c, w.n, true, &at_least, beta, w.how));
            }
            return found_design(law, at_least, beta, c, n, rows, std::int64_t{c} - none.c + 1);
        }
        last[c % rows_kept] = {c, n, how};
        if (c + 1 > law.most_n - 1) return {design_outcome::both_unreachable, {}, {}};
        if (!producer.ok || !next_acceptance(producer.path) || !next_acceptance(consumer.path)) break;
        ++c;
    }
    // Every c below this one fails, and its n_c is at least n.
    return walk_every_c(law, at_least, beta, walked, c, n);
}

}  // namespace

std::int32_t largest_sample_without_a_plan(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd,
                                           const probability_level& at_least, const probability_level& beta) {
    return samples_without_a_plan(N, D_aql, D_ltpd, at_least, beta).n;
}

plan_design design_two_point(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const probability_level& at_least,
                             const probability_level& beta,
                             const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    if (D_aql == D_ltpd) return {design_outcome::same_items, {}, {}};
    return design_along_path(N, D_aql, D_ltpd, at_least, beta, walked);
}

plan_design design_one_point(std::int32_t N, std::int32_t D_ltpd, std::int32_t c, const probability_level& beta) {
    return design_one_point(lot_law(N, D_ltpd, D_ltpd), c, beta);
}

}  // namespace tamrel
