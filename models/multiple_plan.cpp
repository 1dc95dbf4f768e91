// Multiple plans by the law of the path: the count d_1 + ... + d_i found so
// far is the state, and only the states between a_i and r_i go on. From state
// s before stage i, with m items sampled, stage i's count X is hypergeometric
// (N - m, D - s, n_i): the stage accepts with P(X <= a_i - s), rejects with
// P(X >= r_i - s), both tails computed as themselves, and passes each count in
// between on with its point probability. Each value carries a bound on its
// error, from the accurate tails' own bounds and every rounding after them.
//
// Pa falls as D grows, and as n_1 grows with the numbers fixed and n_2 = k n_1:
// draw the sample as the first items of one random order of the lot. Then each
// count found so far is at least as large with more nonconforming items or
// with larger samples, and acceptance only ever needs smaller counts (if a
// path of counts is accepted, so is every path below it: it passes the stages
// where the first stopped no later, or accepts at one of them). The same
// argument orders whole plans: a plan whose acceptances contain another's has
// the larger Pa at every n_1 and D.
#include "models/multiple_plan.h"

#include <gmpxx.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <queue>
#include <unordered_map>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/accurate/exact_integers.h"
#include "math/accurate/hypergeometric_tails.h"
#include "math/classic/oc_math.h"
#include "math/search.h"
#include "models/lot_path.h"

namespace tamrel {

namespace {


// The items sampled up to and including each stage.
std::vector<std::int64_t> sampled_up_to(const multiple_plan& plan) {
    std::vector<std::int64_t> m;
    std::int64_t total = 0;
    for (const plan_stage& stage : plan.stages) m.push_back(total += stage.n);
    return m;
}

struct state {
    extended p, error;
};

}  // namespace

multiple_plan single_stage(const sampling_plan& plan) { return {plan.N, {{plan.n, plan.c, plan.c + 1}}}; }

std::optional<sampling_plan> as_single(const multiple_plan& plan) {
    if (plan.stages.size() != 1) return std::nullopt;
    return sampling_plan{plan.N, plan.stages[0].n, plan.stages[0].accept};
}

namespace {

// A plan whose first stage decides every lot is the single plan: its
// numbers, bit for bit.
multiple_oc single_stage_oc(const multiple_plan& plan, std::int32_t D) {
    multiple_oc oc{};
    oc.stages.assign(plan.stages.size(), {0, 0, 0});
    const plan_stage& first = plan.stages.front();
    const sampling_plan single{plan.N, first.n, first.accept};
    const tail_pair tails = plan_tails(single, D);
    oc.Pa = tails.accept;
    oc.Pa_error = tails.accept_error;
    oc.reject = tails.reject;
    oc.reject_error = tails.reject_error;
    oc.stages[0] = {1.0, tails.accept, tails.reject};
    oc.ASN = first.n;
    oc.AOQ = average_outgoing_quality(single, D, tails.accept);
    oc.ATI = average_total_inspection(single, tails);
    // A bound of 0 is an exact value; else a double below the normal range
    // has lost digits or all of them.
    if (tails.accept < DBL_MIN && tails.accept_error > 0) {
        if (const auto ln = hypergeometric_log_tail(plan.N, D, first.n, first.accept, true)) {
            oc.ln_Pa = ln->value;
            // AOQ = (D / N) Pa (N - n) / N.
            oc.ln_AOQ = ln->value + std::log(static_cast<long double>(D) * (plan.N - first.n)) -
                        2 * std::log(static_cast<long double>(plan.N));
        }
    }
    if (tails.reject < DBL_MIN && tails.reject_error > 0) {
        if (const auto ln = hypergeometric_log_tail(plan.N, D, first.n, first.accept, false)) oc.ln_reject = ln->value;
    }
    return oc;
}

// What one stage does to the lots that reach it: the chance of reaching it,
// of accepting and of rejecting there, and the counts that go on to the next
// stage. The error bounds of acceptance and rejection add up over every stage
// in one running sum each, in the order of the states.
struct stage_outcome {
    extended reach = 0, accept = 0, reject = 0;
    std::map<std::int64_t, state> next;
};
stage_outcome take_stage(const plan_stage& stage, std::int64_t before, const stage_law& law,
                         const std::map<std::int64_t, state>& states, extended& accept_error, extended& reject_error) {
    stage_outcome out;
    for (const auto& [s, here] : states) {
        out.reach += here.p;
        // Accepted: X <= a_i - s; rejected: X >= r_i - s.
        const tail_pair at_accept = law.tails(before, s, stage.n, stage.accept - s);
        const tail_pair at_reject = law.tails(before, s, stage.n, stage.reject - s - 1);
        const extended a = here.p * at_accept.accept, r = here.p * at_reject.reject;
        out.accept += a;
        out.reject += r;
        accept_error += here.p * at_accept.accept_error + here.error * at_accept.accept + 2 * extended_unit * a;
        reject_error += here.p * at_reject.reject_error + here.error * at_reject.reject + 2 * extended_unit * r;
        // The counts the lot can go on with: above a_i, below r_i, and no more
        // than the sample adds or the lot holds (beyond them the chance is
        // exactly 0: a gap of a billion between a_i and r_i costs nothing).
        const std::int64_t most = std::min<std::int64_t>({stage.reject - 1, law.most, s + stage.n});
        for (std::int64_t to = std::max<std::int64_t>(s, stage.accept + 1); to <= most; ++to) {
            const point_probability t = law.point(before, s, stage.n, to - s);
            if (t.value == 0 && t.error == 0) continue;
            state& onward = out.next[to];
            const extended p = here.p * t.value;
            onward.p += p;
            onward.error += here.p * t.error + here.error * t.value + 2 * extended_unit * p;
        }
    }
    return out;
}

}  // namespace

stage_law lot_stage_law(std::int32_t N, std::int32_t D) {
    return {[=](std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t c) {
                return hypergeometric_tails(N - before, D - s, n, c);
            },
            [=](std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t x) {
                return hypergeometric_point(N - before, D - s, n, x);
            },
            D, corrected_fraction(N, D)};
}

stage_law process_stage_law(extended p) {
    return {[=](std::int64_t, std::int64_t, std::int64_t n, std::int64_t c) { return binomial_tails(n, p, c); },
            [=](std::int64_t, std::int64_t, std::int64_t n, std::int64_t x) { return binomial_point(n, p, x); },
            INT64_MAX, static_cast<double>(p)};
}

stage_law poisson_stage_law(extended u) {
    return {[=](std::int64_t, std::int64_t, std::int64_t n, std::int64_t c) { return poisson_tails(n, u, c); },
            [=](std::int64_t, std::int64_t, std::int64_t n, std::int64_t x) { return poisson_point(n, u, x); },
            INT64_MAX, static_cast<double>(u)};
}

stage_law unit_lot_stage_law(std::int32_t N, std::int32_t M) {
    // Each nonconformity not yet found lies in any of the units not yet
    // sampled with equal chance.
    auto share = [=](std::int64_t before, std::int64_t n) {
        return static_cast<extended>(n) / static_cast<extended>(N - before);
    };
    return {[=](std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t c) {
                return binomial_tails(M - s, share(before, n), c);
            },
            [=](std::int64_t before, std::int64_t s, std::int64_t n, std::int64_t x) {
                return binomial_point(M - s, share(before, n), x);
            },
            M, static_cast<double>(static_cast<extended>(M) / N)};
}

multiple_oc multiple_plan_oc(const multiple_plan& plan, std::int32_t D) {
    const plan_stage& first = plan.stages.front();
    if (plan.stages.size() == 1 || first.reject == first.accept + 1) return single_stage_oc(plan, D);
    return multiple_oc_under(plan, lot_stage_law(plan.N, D));
}

multiple_oc multiple_oc_under(const multiple_plan& plan, const stage_law& law) {
    multiple_oc oc{};
    oc.stages.assign(plan.stages.size(), {0, 0, 0});
    const std::int64_t N = plan.N;
    const std::vector<std::int64_t> m = sampled_up_to(plan);
    std::map<std::int64_t, state> states{{0, {1, 0}}};
    extended accept = 0, accept_error = 0, reject = 0, reject_error = 0, asn = 0, kept = 0, inspected_after_reject = 0;
    for (std::size_t i = 0; i < plan.stages.size() && !states.empty(); ++i) {
        const plan_stage& stage = plan.stages[i];
        const std::int64_t before = i == 0 ? 0 : m[i - 1];
        stage_outcome at = take_stage(stage, before, law, states, accept_error, reject_error);
        oc.stages[i] = {static_cast<double>(at.reach), static_cast<double>(at.accept), static_cast<double>(at.reject)};
        accept += at.accept;
        reject += at.reject;
        asn += at.reach * stage.n;
        kept += at.accept * static_cast<extended>(N - m[i]);
        inspected_after_reject += at.reject * static_cast<extended>(N - m[i]);
        states = std::move(at.next);
    }
    // The sums of at most a few hundred terms: a rounding each.
    const extended sums = 16 * extended_unit;
    // Each rounded to double, and that rounding added to its bound.
    auto rounded = [&](extended value, extended error, double& out, double& out_error) {
        out = static_cast<double>(std::min<extended>(value, 1));
        out_error = static_cast<double>((error + sums * value + std::fabs(static_cast<extended>(out) - value)) *
                                        (1 + 8 * extended_unit)) +
                    0x1p-1074;
    };
    rounded(accept, accept_error, oc.Pa, oc.Pa_error);
    rounded(reject, reject_error, oc.reject, oc.reject_error);
    oc.ASN = static_cast<double>(asn);
    if (N == 0) {  // no lot: the sample a vanishing part of it
        oc.AOQ = static_cast<double>(extended{law.rate} * accept);
        oc.ATI = 0;
        return oc;
    }
    oc.AOQ = static_cast<double>(extended{law.rate} * kept / static_cast<extended>(N));
    oc.ATI = static_cast<double>(asn + inspected_after_reject);
    return oc;
}

namespace {

// The exact Pa, over every path of counts, where the lot is small enough that
// this costs little (N <= exact_multiple_lot).
constexpr std::int32_t exact_multiple_lot = 20000;

mpq_class exact_multiple_pa(const multiple_plan& plan, std::int32_t D) {
    const std::vector<std::int64_t> m = sampled_up_to(plan);
    std::map<std::int64_t, mpq_class> states{{0, mpq_class(1)}};
    mpq_class accept = 0;
    for (std::size_t i = 0; i < plan.stages.size() && !states.empty(); ++i) {
        const plan_stage& stage = plan.stages[i];
        const std::int64_t left = plan.N - (i == 0 ? 0 : m[i - 1]);
        const mpz_class all = exact_binomial(left, stage.n);
        std::map<std::int64_t, mpq_class> next;
        for (const auto& [s, p] : states) {
            const std::int64_t bad = D - s;
            for (std::int64_t x = 0; s + x < stage.reject && x <= stage.n; ++x) {
                const mpz_class ways = exact_binomial(bad, x) * exact_binomial(left - bad, stage.n - x);
                if (ways == 0) continue;
                mpq_class t(ways, all);
                t.canonicalize();
                if (s + x <= stage.accept) {
                    accept += p * t;
                } else {
                    next[s + x] += p * t;
                }
            }
        }
        states = std::move(next);
    }
    return accept;
}

mpq_class level_fraction(const probability_level& level) {
    mpq_class q(mpz_class(level.numerator, 10), mpz_class(level.denominator, 10));
    q.canonicalize();
    return q;
}

}  // namespace

comparison compare_multiple_accept(const multiple_plan& plan, std::int32_t D, const multiple_oc& at,
                                   const probability_level& level) {
    if (const auto single = as_single(plan)) {
        return compare_accept(plan.N, D, single->n, single->c, plan_tails(*single, D), level);
    }
    const double margin = (at.Pa_error + level.value_error) * (1 + 0x1p-50) + 0x1p-1074;
    if (at.Pa - level.value > margin) return {order::above, true, 0};
    if (level.value - at.Pa > margin) return {order::below, true, 0};
    if (plan.N > exact_multiple_lot) return {order::too_close, false, std::fabs(at.Pa - level.value) + margin};
    return {order_of_sign(cmp(exact_multiple_pa(plan, D), level_fraction(level))), true, 0};
}

level_point largest_D_with_multiple_pa_at_least(const multiple_plan& plan, const probability_level& level) {
    if (const auto single = as_single(plan)) return largest_D_with_pa_at_least(*single, level);
    // Pa falls as D grows: bisect for the last D that meets the level.
    level_point found{};
    auto meets = [&](std::int32_t D) {
        const comparison made = compare_multiple_accept(plan, D, multiple_plan_oc(plan, D), level);
        found.how.note(made);
        return meets_at_least(made);
    };
    if (!meets(1)) return found;
    if (meets(plan.N - 1)) {
        found.D = plan.N - 1;
        return found;
    }
    found.D = bisect(1, plan.N - 1, meets).first;
    return found;
}

std::int32_t first_D_below_or_last_multiple(const multiple_plan& plan, const probability_level& level) {
    if (const auto single = as_single(plan)) return first_D_below_or_last(*single, level);
    const level_point last = largest_D_with_multiple_pa_at_least(plan, level);
    return last.D ? std::min(*last.D + 1, plan.N - 1) : 1;
}

namespace {

// The largest value(D) over 1 ... N - 1, at the smallest D that gives it, by
// branch and bound: bound(lo, hi) is at least every value on [lo, hi] (the
// exact ones, so their accurate doubles too, within the slack), and a piece
// whose bound is below the best value found cannot hold a larger one. Pieces
// of a few D are searched whole.
template <typename Value, typename Bound>
std::int32_t largest_over_every_D(std::int32_t N, const Value& value, const Bound& bound) {
    std::int32_t best_D = 1;
    double best = value(1);
    auto consider = [&](std::int32_t D) {
        const double here = value(D);
        if (here > best || (here == best && D < best_D)) {
            best = here;
            best_D = D;
        }
    };
    struct piece {
        std::int32_t lo, hi;
    };
    std::vector<piece> pending{{1, N - 1}};
    while (!pending.empty()) {
        const piece p = pending.back();
        pending.pop_back();
        if (bound(p.lo, p.hi) * (1 + 64 * extended_unit) < best) continue;
        if (p.hi - p.lo < 8) {
            for (std::int32_t D = p.lo; D <= p.hi; ++D) consider(D);
            continue;
        }
        const std::int32_t middle = p.lo + (p.hi - p.lo) / 2;
        consider(middle);
        pending.push_back({middle, p.hi});
        pending.push_back({p.lo, middle});
    }
    return best_D;
}

}  // namespace

multiple_extremes multiple_plan_extremes(const multiple_plan& plan,
                                         const std::function<void(std::int64_t evaluated)>& walked) {
    multiple_extremes out{};
    if (const auto single = as_single(plan)) {
        const aoql_point limit = average_outgoing_quality_limit(*single);
        out.how = limit.how;
        out.aoql_D = limit.D;
        out.at_aoql = multiple_plan_oc(plan, limit.D);
        out.asn_D = 1;
        out.largest_ASN = single->n;
        return out;
    }
    const std::int32_t N = plan.N;
    const std::vector<std::int64_t> m = sampled_up_to(plan);
    // The figures the searches ask for, kept for the D asked again (a piece's
    // low end is often a value's D too); the store is emptied when it holds a
    // few tens of thousands, so that memory does not grow with the lot. The
    // values are the same whether kept or computed again.
    struct figures {
        double Pa, Pa_error, AOQ, ASN;
    };
    constexpr std::size_t most_kept = 1 << 15;
    std::map<std::int32_t, figures> seen;
    std::int64_t evaluated = 0;
    auto at = [&](std::int32_t D) -> figures {
        auto found = seen.find(D);
        if (found != seen.end()) return found->second;
        if (seen.size() >= most_kept) seen.clear();
        const multiple_oc oc = multiple_plan_oc(plan, D);
        if (walked) walked(++evaluated);
        return seen.emplace(D, figures{oc.Pa, oc.Pa_error, oc.AOQ, oc.ASN}).first->second;
    };
    // AOQ on [lo, hi] is at most (hi / N) Pa(lo) (N - n_1) / N: Pa falls as D
    // grows, and an accepted lot keeps at most N - n_1 items unsampled.
    const extended kept_share = static_cast<extended>(N - plan.stages.front().n) / N;
    out.aoql_D = largest_over_every_D(
        N, [&](std::int32_t D) { return at(D).AOQ; },
        [&](std::int32_t lo, std::int32_t hi) {
            return static_cast<extended>(hi) / N * (at(lo).Pa + at(lo).Pa_error) * kept_share;
        });
    out.at_aoql = multiple_plan_oc(plan, out.aoql_D);
    // Stage i > 1 is reached only when stage 1 did not accept (the count s_1
    // above a_1, more likely with more nonconforming items: at most its
    // chance at hi) and stage i - 1 did not reject (s_(i-1) below r_(i-1),
    // at most its chance at lo); each is one hypergeometric tail of the lot.
    auto below = [&](std::int32_t D, std::size_t stage, std::int64_t count) {
        const tail_pair t = hypergeometric_tails(N, D, m[stage], count - 1);
        return static_cast<extended>(t.accept) + t.accept_error;
    };
    auto above = [&](std::int32_t D, std::size_t stage, std::int64_t count) {
        const tail_pair t = hypergeometric_tails(N, D, m[stage], count);
        return static_cast<extended>(t.reject) + t.reject_error;
    };
    out.asn_D = largest_over_every_D(
        N, [&](std::int32_t D) { return at(D).ASN; },
        [&](std::int32_t lo, std::int32_t hi) {
            const extended past_first = above(hi, 0, plan.stages[0].accept);
            extended most = plan.stages[0].n;
            for (std::size_t i = 1; i < plan.stages.size(); ++i) {
                const extended reach = std::min(past_first, below(lo, i - 1, plan.stages[i - 1].reject));
                most += plan.stages[i].n * std::min<extended>(reach, 1);
            }
            return most;
        });
    out.largest_ASN = at(out.asn_D).ASN;
    return out;
}

multiple_plan double_plan(std::int32_t N, std::int32_t ratio, std::int32_t n1, std::int32_t a1, std::int32_t r1,
                          std::int32_t a2) {
    return {N, {{n1, a1, r1}, {ratio * n1, a2, a2 + 1}}};
}

std::int32_t distinct_double_n1(std::int32_t ratio, std::int32_t r1, std::int32_t a2) {
    return std::max<std::int32_t>(r1 - 1, (a2 + ratio) / (1 + ratio));
}

std::int32_t least_double_n1(std::int32_t N, std::int32_t ratio, std::int32_t a1, std::int32_t r1, std::int32_t a2,
                             std::int32_t cap, const std::function<bool(const multiple_plan&)>& protects,
                             std::int32_t from) {
    from = std::max(from, 1);
    auto meets = [&](std::int32_t n1) { return protects(double_plan(N, ratio, n1, a1, r1, a2)); };
    if (cap < from || !meets(cap)) return 0;
    if (from == cap || meets(from)) return from;
    return *gallop_to_first(from, cap, meets);
}

void walk_double_triples(std::int32_t N, std::int32_t most_n1, std::int32_t ratio,
                         const std::function<bool(const multiple_plan&)>& protects,
                         const std::function<double()>& best,
                         const std::function<void(std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t lo)>& visit,
                         const double_pruning* pruning) {
    if (most_n1 < 1) return;
    // No plan whose objective is at least n1 can beat the best with n1 above
    // it (one at it can, on a tie).
    // From a least n1 of a triple that accepts no more lots (below it this
    // one protects no better).
    auto least_n1 = [&](std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t from) {
        const double bound = best();
        const std::int32_t cap = bound < most_n1 ? static_cast<std::int32_t>(std::floor(bound)) : most_n1;
        return least_double_n1(N, ratio, a1, r1, a2, cap, protects, from);
    };
    for (std::int32_t a2 = 1;; ++a2) {
        const std::int32_t distinct = distinct_double_n1(ratio, 2, a2);
        if (distinct > most_n1 || distinct > best()) break;
        // Every r1 from first_out on is out below the best.
        std::int32_t first_out = a2 + 2;
        if (pruning) {
            std::int32_t r1 = 2;
            while (r1 <= a2 + 1 && !pruning->out_below_best(r1, a2)) ++r1;
            first_out = r1;
            bool every_smaller_out = true;
            for (std::int32_t smaller = 2; smaller < first_out && every_smaller_out; ++smaller) {
                every_smaller_out = pruning->out_from_a2(smaller, a2);
            }
            if (first_out <= a2 + 1 && every_smaller_out) break;
        }
        const std::int32_t floor_a2 = least_n1(0, 2, a2, 1);
        if (floor_a2 == 0) break;
        auto out = [&](std::int32_t a1, std::int32_t r1) { return pruning && pruning->out_for_triple(a1, r1, a2); };
        std::int32_t last_floor = floor_a2;  // of (a1, a1 + 2, a2) for the last a1 that had one
        for (std::int32_t a1 = 0; a1 < a2 && a1 + 2 < first_out; ++a1) {
            // Where (a1, a1 + 2, a2) is out, its least n1 is not needed, nor its stop.
            std::optional<std::int32_t> floor_a1;
            if (!out(a1, a1 + 2)) {
                floor_a1 = a1 == 0 ? floor_a2 : least_n1(a1, a1 + 2, a2, last_floor);
                if (*floor_a1 == 0) break;
                last_floor = *floor_a1;
            }
            std::int32_t last_lo = last_floor;  // of the last r1 that had one
            for (std::int32_t r1 = a1 + 2; r1 <= a2 + 1 && r1 < first_out; ++r1) {
                if (pruning && pruning->out_from_a2(r1, a2)) continue;
                if (r1 == a1 + 2 ? !floor_a1 : out(a1, r1)) continue;
                const std::int32_t lo = r1 == a1 + 2 ? *floor_a1 : least_n1(a1, r1, a2, last_lo);
                if (lo == 0) break;
                last_lo = lo;
                visit(a1, r1, a2, lo);
            }
        }
    }
}

// The double plans of the family (n1, a1, r1, ratio n1, a2), for each triple
// (a1, r1, a2) the n1 from the least that meets the LTPD upwards: Pa falls as
// n1 grows, so the least n1 meeting the LTPD is found by bisection, and the
// AQL, once failed, stays failed for every larger n1. Each candidate's ASN at
// the AQL is at least n1, so a triple's scan ends where n1 passes the best
// ASN found. Over the triples, a plan that accepts more lots needs a larger
// n1 to meet the LTPD (the same ordering), and:
// - with a2 fixed, (0, 2, a2) accepts no lot that another triple rejects;
// - with a2 fixed, (a1, a1 + 2, a2) accepts fewer than (a1 + 1, a1 + 3, a2);
// - with a1 and a2 fixed, (a1, r1, a2) fewer than (a1, r1 + 1, a2);
// - (0, 2, a2) fewer than (0, 2, a2 + 1).
// So the walk over a2 stops where the least n1 of (0, 2, a2) passes the best
// ASN or no n1 meets the LTPD; the walk over a1 where that of (a1, a1 + 2,
// a2) does; the walk over r1 where that of the triple does: nothing beyond
// can have a smaller ASN. And a plan whose second stage accepts every lot it
// sees (a2 >= (1 + ratio) n1) or whose first rejects none (r1 > n1 + 1) is
// the same plan as the one with that number lowered to the bound, which wins
// the tie: n1 starts at the larger of r1 - 1 and a2 / (1 + ratio), and the
// walk over a2 ends where that passes the best ASN.
double_design design_double(std::int32_t N, std::int32_t D_aql, std::int32_t D_ltpd, const probability_level& at_least,
                            const probability_level& beta, std::int32_t ratio, const search_walked& walked) {
    if (D_aql == D_ltpd) return {};
    const double_law law{[=](const multiple_plan& plan, bool ltpd) { return multiple_plan_oc(plan, ltpd ? D_ltpd : D_aql); },
                         [=](const multiple_plan& plan, bool ltpd, const multiple_oc& at, const probability_level& level) {
                             return compare_multiple_accept(plan, ltpd ? D_ltpd : D_aql, at, level);
                         },
                         N, (N - 1) / (1 + ratio),
                         largest_sample_without_a_plan(N, D_aql, D_ltpd, at_least, beta)};
    return design_double(law, at_least, beta, ratio, walked);
}

namespace {

// The search of design_double: the design so far, the best ASN, and the
// single plans its bounds ask.
//
// Two bounds on Pa leave most pairs (r1, a2) out before any plan of theirs is
// asked. Let X1 be the count of the first sample and Y that of both samples
// together (the next ratio n1 items, drawn or not), as single plans of n1 and
// of (1 + ratio) n1 items count. A lot is accepted only with X1 < r1, so Pa
// <= P(X1 <= r1 - 1); and it is accepted whenever X1 < r1 and Y <= a2, so Pa
// >= P(X1 <= r1 - 1) - P(Y > a2). Both tails fall as the samples grow.
// - The producer's point needs P(X1 <= r1 - 1) >= at_least at the AQL, so n1
//   <= m_r, the largest n1 where that single plan is not surely below it; at
//   the LTPD then Pa >= P(X1 <= r1 - 1; m_r) - P(Y > a2; (1 + ratio) m_r),
//   and where that is surely above beta no n1 serves. P(Y > a2) falls as a2
//   grows: out for every larger a2 too.
// - A plan that can win has n1 <= the best ASN (ASN >= n1), so at the LTPD Pa
//   >= P(Y <= a2; (1 + ratio) n) - P(X1 >= r1; n) with n that bound; where
//   that is surely above beta, out. Larger r1, larger a2 and a smaller best
//   only raise it.
// Only the rows_kept triples of least ASN are shown: a triple whose every plan
// has a larger ASN than the rows_kept-th best triple found so far (the rows'
// bar) cannot be among them, since later triples only lower that bar.
struct single_tails {
    double Pa, Pa_error, reject, reject_error;
};
struct double_search {
    const double_law& law;
    probability_level at_least, beta;
    std::int32_t ratio;
    bool bounded;
    double room;  // beyond beta, for a bound to be surely above it
    double_design design{};
    double best = INFINITY;
    std::priority_queue<double> least_rows{};  // the rows_kept least triple ASNs so far
    // The single plans the bounds ask, kept: the same ones come back for every
    // r1 and a2 (at most single_kept of them, then forgotten).
    std::unordered_map<std::uint64_t, single_tails> singles{};
    std::map<std::int32_t, std::int32_t> producer_most{};  // m_r by r1 - 1
    struct {
        std::int32_t a1 = -1, r1 = -1, a2 = -1, l = 1;
    } last_l{};  // the last triple_out's least n1
};
constexpr std::size_t single_kept = 1 << 20;

double rows_bar(const double_search& s) {
    return s.least_rows.size() < rows_kept ? INFINITY : s.least_rows.top();
}

// n1 up to the best ASN and the largest sample.
std::int32_t best_n1(const double_search& s) {
    return static_cast<std::int32_t>(std::min<double>(s.law.most_n1, std::floor(s.best)));
}

single_tails single(double_search& s, std::int32_t n, std::int32_t c, bool ltpd) {
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(n)} << 33) |
                              (std::uint64_t{static_cast<std::uint32_t>(c)} << 1) | (ltpd ? 1 : 0);
    if (auto found = s.singles.find(key); found != s.singles.end()) return found->second;
    if (s.singles.size() >= single_kept) s.singles.clear();
    const multiple_oc oc = s.law.oc(single_stage({s.law.N, n, c}), ltpd);
    return s.singles.emplace(key, single_tails{oc.Pa, oc.Pa_error, oc.reject, oc.reject_error}).first->second;
}

// m_r for r1 = c + 1.
std::int32_t most_for_producer(double_search& s, std::int32_t c) {
    auto found = s.producer_most.find(c);
    if (found != s.producer_most.end()) return found->second;
    auto surely_below = [&](std::int32_t n) {
        const single_tails oc = single(s, n, c, false);
        return side_by_bound(oc.Pa, oc.Pa_error, s.at_least) == order::below;
    };
    const std::int32_t most_n1 = s.law.most_n1;
    // A single plan of c items accepts every lot.
    const std::int32_t most = c >= most_n1 || !surely_below(most_n1)
                                  ? most_n1
                                  : bisect(c, most_n1, [&](std::int32_t n) { return !surely_below(n); }).first;
    return s.producer_most.emplace(c, most).first->second;
}

// Pa at the LTPD is at least P(X1 <= c1; n) - P(Y > a2; (1 + ratio) n), or
// at least P(Y <= a2; (1 + ratio) n) - P(X1 > c1; n) (first_part false):
// whether that is surely above beta.
bool surely_above_beta(double_search& s, std::int32_t n, std::int32_t c1, std::int32_t a2, bool first_part) {
    const single_tails first = single(s, n, c1, true), both = single(s, (1 + s.ratio) * n, a2, true);
    const double low = first_part ? (first.Pa - first.Pa_error) - (both.reject + both.reject_error)
                                  : (both.Pa - both.Pa_error) - (first.reject + first.reject_error);
    return low > s.beta.value + s.room;
}

bool out_by_producer(double_search& s, std::int32_t r1, std::int32_t a2) {
    return surely_above_beta(s, most_for_producer(s, r1 - 1), r1 - 1, a2, true);
}

bool out_below_best(double_search& s, std::int32_t r1, std::int32_t a2) {
    if (!std::isfinite(s.best)) return false;
    const std::int32_t n = best_n1(s);
    return n < 1 || surely_above_beta(s, n, r1 - 1, a2, false);
}

// ASN >= u (1 + ratio going_on), going_on a lower bound on P(a1 < X1 < r1)
// at the AQL.
double asn_bound(const double_search& s, std::int32_t u, double going_on) {
    return u * (1 + s.ratio * std::max(0.0, going_on)) * (1 - 0x1p-40);
}

// A triple is out where no plan of it can meet both points, or where every
// plan of it that could meet the LTPD with n1 up to the best ASN has a larger
// ASN than the rows' bar. At the LTPD, Pa >= P(X1 <= a1) and Pa >= P(X1 < r1)
// - P(Y > a2), both falling as n1 grows: n1 >= l, the least n1 where neither
// bound is surely above beta. At the AQL, Pa <= P(X1 <= r1 - 1) and Pa <=
// P(X1 <= a1) + P(Y <= a2) (a lot accepted at the second sample has Y <=
// a2), both falling as n1 grows: where either is surely below at_least at l,
// no plan of the triple meets it. And a plan that meets it has P(a1 < X1 <
// r1) >= at_least - P(X1 <= a1), and over n1 from l to the best b, P(a1 < X1
// < r1) >= P(X1 <= r1 - 1; b) - P(X1 <= a1; l); so ASN = n1 (1 + ratio P(a1
// < X1 < r1)) >= l (1 + ratio (the larger of the two)).
bool out_for_triple(double_search& s, std::int32_t a1, std::int32_t r1, std::int32_t a2) {
    const std::int32_t b = std::isfinite(s.best) ? best_n1(s) : s.law.most_n1;
    if (b < 1) return true;
    auto surely_above = [&](std::int32_t n) {
        const single_tails to_a1 = single(s, n, a1, true);
        return to_a1.Pa - to_a1.Pa_error > s.beta.value + s.room || surely_above_beta(s, n, r1 - 1, a2, true);
    };
    if (surely_above(b)) return true;
    // l rises with r1 (and with a1): from the last triple's where only r1 rose.
    const auto& last = s.last_l;
    const std::int32_t from = last.a1 == a1 && last.a2 == a2 && last.r1 < r1 ? std::min(last.l, b) : 1;
    std::int32_t l =
        !surely_above(from) ? from : *gallop_to_first(from, b, [&](std::int32_t n) { return !surely_above(n); });
    s.last_l = {a1, r1, a2, l};
    // Both samples together are a test of (1 + ratio) n1 items.
    const std::int64_t ratio_plus = 1 + s.ratio;
    l = static_cast<std::int32_t>(
        std::max<std::int64_t>(l, (std::int64_t{s.law.no_plan_up_to} + ratio_plus) / ratio_plus));
    if (l > b) return true;
    const single_tails to_a1 = single(s, l, a1, false), to_r1_at_l = single(s, l, r1 - 1, false),
                       both = single(s, (1 + s.ratio) * l, a2, false);
    const double a1_high = to_a1.Pa + to_a1.Pa_error;
    const double pa_high = std::min(to_r1_at_l.Pa + to_r1_at_l.Pa_error, a1_high + both.Pa + both.Pa_error);
    if (side_by_bound(pa_high, 0, s.at_least) == order::below) return true;
    const double bar = rows_bar(s);
    if (!std::isfinite(bar) || !std::isfinite(s.best)) return false;
    const single_tails to_r1 = single(s, b, r1 - 1, false);
    const double going_on = std::max((s.at_least.value - s.at_least.value_error) * (1 - 0x1p-40) - a1_high,
                                     (to_r1.Pa - to_r1.Pa_error) - a1_high);
    return asn_bound(s, l, going_on) > bar;
}

// On n1 from u to v, P(a1 < X1 < r1) >= P(X1 <= r1 - 1; v) - P(X1 <= a1; u).
double least_asn_on(double_search& s, std::int32_t a1, std::int32_t r1, std::int32_t u, std::int32_t v) {
    const single_tails to_r1 = single(s, v, r1 - 1, false), to_a1 = single(s, u, a1, false);
    return asn_bound(s, u, (to_r1.Pa - to_r1.Pa_error) - (to_a1.Pa + to_a1.Pa_error));
}

// The order of the design: ASN, then n1, a2, r1, a1.
bool better_double(const double_design& design, const double_candidate& c) {
    if (!design.found) return true;
    const double_candidate& b = design.best;
    if (c.asn_at_aql != b.asn_at_aql) return c.asn_at_aql < b.asn_at_aql;
    const plan_stage &cs = c.plan.stages[0], &bs = b.plan.stages[0];
    if (cs.n != bs.n) return cs.n < bs.n;
    if (c.plan.stages[1].accept != b.plan.stages[1].accept) return c.plan.stages[1].accept < b.plan.stages[1].accept;
    if (cs.reject != bs.reject) return cs.reject < bs.reject;
    return cs.accept < bs.accept;
}

// The plans of a triple from its least n1 up to the best ASN (ASN >= n1), in
// order of n1 as a walk over each would take them, in spans: a span whose
// bound on ASN is above the triple's best so far, or above the rows' bar,
// holds no plan that would be kept. The AQL, once failed, stays failed for
// every larger n1.
void take_triple(double_search& s, std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t lo) {
    const double_law& law = s.law;
    std::optional<double_candidate> triple_best;
    bool failed = false;
    auto take = [&](std::int32_t n1) {
        double_candidate c{double_plan(law.N, s.ratio, n1, a1, r1, a2), 0, {}, {}};
        ++s.design.plans_tried;
        c.at_aql = law.oc(c.plan, false);
        if (below(law.decide(c.plan, false, c.at_aql, s.at_least))) {
            failed = true;
            return;
        }
        c.asn_at_aql = c.at_aql.ASN;
        const bool kept = !triple_best || c.asn_at_aql < triple_best->asn_at_aql;
        const bool wins = better_double(s.design, c);
        if (!kept && !wins) return;
        c.at_ltpd = law.oc(c.plan, true);
        if (kept) triple_best = c;
        if (wins) {
            s.design.best = c;
            s.design.found = true;
            s.best = c.asn_at_aql;
        }
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> spans{{std::max(lo, distinct_double_n1(s.ratio, r1, a2)), best_n1(s)}};
    while (!spans.empty() && !failed) {
        auto [u, v] = spans.back();
        spans.pop_back();
        v = std::min(v, best_n1(s));
        if (u > v) continue;
        const double bar = std::min(rows_bar(s), triple_best ? triple_best->asn_at_aql : INFINITY);
        if (s.bounded && std::isfinite(bar) && least_asn_on(s, a1, r1, u, v) > bar) continue;
        if (v - u < 8) {
            for (std::int32_t n1 = u; n1 <= std::min(v, best_n1(s)) && !failed; ++n1) take(n1);
            continue;
        }
        const std::int32_t middle = u + (v - u) / 2;
        spans.emplace_back(middle + 1, v);
        spans.emplace_back(u, middle);
    }
    if (triple_best) {
        s.design.by_asn.push_back(*triple_best);
        s.least_rows.push(triple_best->asn_at_aql);
        if (s.least_rows.size() > rows_kept) s.least_rows.pop();
    }
}

}  // namespace

double_design design_double(const double_law& law, const probability_level& at_least, const probability_level& beta,
                            std::int32_t ratio, const search_walked& walked, bool bounded) {
    double_search s{law, at_least, beta, ratio, bounded, beta.value_error + beta.value * 0x1p-40 + 0x1p-50};
    if (law.most_n1 < 1) return s.design;
    auto meets_ltpd = [&](const multiple_plan& plan) {
        ++s.design.plans_tried;
        return meets_at_most(law.decide(plan, true, law.oc(plan, true), beta));
    };
    const double_pruning pruning{[&](std::int32_t r1, std::int32_t a2) { return out_by_producer(s, r1, a2); },
                                 [&](std::int32_t r1, std::int32_t a2) { return out_below_best(s, r1, a2); },
                                 [&](std::int32_t a1, std::int32_t r1, std::int32_t a2) {
                                     return out_for_triple(s, a1, r1, a2);
                                 }};
    walk_double_triples(law.N, law.most_n1, ratio, meets_ltpd, [&] { return s.best; },
                        [&](std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t lo) {
                            take_triple(s, a1, r1, a2, lo);
                            if (walked) walked(s.design.plans_tried, s.best);
                        },
                        bounded ? &pruning : nullptr);
    std::stable_sort(s.design.by_asn.begin(), s.design.by_asn.end(),
                     [](const double_candidate& x, const double_candidate& y) { return x.asn_at_aql < y.asn_at_aql; });
    return s.design;
}

}  // namespace tamrel
