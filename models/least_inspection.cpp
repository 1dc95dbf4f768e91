// The walk over c. For each c, Pa at every D falls as n grows (a larger sample
// holds at least as many nonconforming items), so:
// - the samples that meet the LTPD's beta are all those from the smallest on,
//   and so are those whose AOQL is at most the limit (every AOQ term,
//   (D / N) Pa(D) (N - n) / N, falls as n grows);
// - ATI = N - Pa (N - n) rises with n (both factors of the product fall), so
//   the smallest protecting n is the best plan for that c.
// That smallest n never falls as c grows (a larger c accepts more, at every
// D), and ATI >= n: once the smallest n for c reaches the best ATI found, no
// larger c can do better, and the walk stops. Where no n protects for some c,
// none does for a larger one.
#include "models/least_inspection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <queue>
#include <tuple>

#include "math/accurate/hypergeometric_tails.h"
#include "models/lot_path.h"

namespace tamrel {

comparison compare_aoql(const sampling_plan& plan, const probability_level& limit) {
    return compare_aoql_at(plan, limit, average_outgoing_quality_limit(plan));
}

namespace {

using tails_by_D = std::map<std::int32_t, tail_pair>;

// The plan's tails at D, kept in seen for the D asked again.
const tail_pair& tails_at(const sampling_plan& plan, std::int32_t D, tails_by_D& seen) {
    auto found = seen.find(D);
    if (found == seen.end()) found = seen.emplace(D, plan_tails(plan, D)).first;
    return found->second;
}

// The sign of AOQ(D + 1) - AOQ(D) where the bounds tell it, else 0.
int aoq_slope(const sampling_plan& plan, std::int32_t D, tails_by_D& seen) {
    const tail_pair& a = tails_at(plan, D + 1, seen);
    const tail_pair& b = tails_at(plan, D, seen);
    const long double w1 = static_cast<long double>(D + 1) * a.accept, w2 = static_cast<long double>(D) * b.accept;
    const long double within = (static_cast<long double>(D + 1) * a.accept_error +
                                static_cast<long double>(D) * b.accept_error + (w1 + w2) * 0x1p-60L) *
                                   (1 + 0x1p-50L) +
                               0x1p-1074L;
    return w1 - w2 > within ? 1 : w2 - w1 > within ? -1 : 0;
}

// D_a below: the first D that does not surely rise, found from near.
std::int32_t first_not_rising(const sampling_plan& plan, std::int32_t near, tails_by_D& seen) {
    const std::int32_t N = plan.N;
    near = std::clamp(near, 1, N - 2);
    if (aoq_slope(plan, near, seen) > 0) {
        return *gallop_to_first(near, N - 1, [&](std::int32_t D) { return D == N - 1 || aoq_slope(plan, D, seen) <= 0; });
    }
    const auto back = gallop_to_first(0, near - 1, [&](std::int32_t k) { return aoq_slope(plan, near - k, seen) > 0; });
    return back ? near - *back + 1 : 1;
}

}  // namespace

// From a D near the peak. The AOQ rises strictly to its peak and falls after
// it (see average_outgoing_quality_limit), so every D before the first that
// does not surely rise, D_a, lies below it; every D after the first from D_a
// on that surely falls, D_b, lies below D_b; and the largest AOQ is one of
// D_a ... D_b. The limit is met when each of them meets it, each comparison
// with the limit being compare_aoql's, so that the decision is the same.
comparison compare_aoql(const sampling_plan& plan, const probability_level& limit, std::int32_t near,
                        std::int32_t& seen_peak) {
    const std::int32_t N = plan.N;
    tails_by_D seen;
    auto tails = [&](std::int32_t D) -> const tail_pair& { return tails_at(plan, D, seen); };
    auto slope = [&](std::int32_t D) { return aoq_slope(plan, D, seen); };
    const std::int32_t first = first_not_rising(plan, near, seen);  // D_a
    std::int32_t last = first;  // D_b
    while (last < N - 1 && slope(last) >= 0) ++last;
    if (last - first > 64) {  // a flat run: the full search
        const aoql_point peak = average_outgoing_quality_limit(plan);
        seen_peak = peak.D;
        return compare_aoql_at(plan, limit, peak);
    }
    comparison worst{order::below, true, 0};
    for (std::int32_t D = first; D <= last; ++D) {
        const aoql_point at{D, 0, tails(D).accept, 0, 0, {}};
        const comparison made = compare_aoql_at(plan, limit, at);
        if (D == first || made.outcome == order::above ||
            (made.outcome != order::below && worst.outcome == order::below)) {
            worst = made;
            seen_peak = D;
        }
        if (worst.outcome == order::above) break;
    }
    return worst;
}

comparison compare_aoql_at(const sampling_plan& plan, const probability_level& limit, const aoql_point& peak) {
    // AOQ = D Pa (N - n) / N^2 <= L exactly when Pa <= L N^2 / (D (N - n)).
    const std::int64_t N = plan.N;
    const probability_level level = scaled_level(limit, N * N, std::int64_t{peak.D} * (N - plan.n));
    const comparison made = compare_accept(N, peak.D, plan.n, plan.c, plan_tails(plan, peak.D), level);
    if (!peak.how.settled) return {made.outcome, false, std::max(made.within, peak.how.within)};
    return made;
}

namespace {

// A row's ATI from the path at the process average, and a bound on its error.
struct ati_on_path {
    double ATI, error;
};
ati_on_path ati_from_path(const law_on_path& average) {
    const hypergeometric_path& p = average.path;
    const double rest = static_cast<double>(p.N - p.n);
    const double reject = (1 - p.accept) - p.accept_low;  // 1 - accept is exact near 1
    const double ATI = static_cast<double>(p.n) + reject * rest;
    return {ATI, (path_accept_error(p) + std::fabs(reject) * 0x1p-52) * rest * (1 + 0x1p-50) + ATI * 0x1p-51};
}

// The order of two rows' ATI by their bounds, with room for the accurate
// tails' own (2^-40 of the ATI), or nothing.
std::optional<order> ati_side(const ati_on_path& a, const ati_on_path& b) {
    const double room = a.error + b.error + (a.ATI + b.ATI) * 0x1p-40;
    if (a.ATI - b.ATI > room) return order::above;
    if (a.ATI - b.ATI < -room) return order::below;
    return std::nullopt;
}

// The walk over c of least_inspection with protection at the LTPD, carried
// along the path of (n_c, c) as the two-point design's is: the consumer's law
// decides n_c step by step, the process average's gives ATI with its bound,
// and the accurate tails decide where the bounds do not. The same rows and
// plan as the walk with the accurate tails; nothing where the path cannot go
// on (c reaches a count, the sample the lot's last items), for that walk to
// take over.
std::optional<inspection_design> least_inspection_along_path(
    std::int32_t N, std::int32_t D_average, std::int32_t D_ltpd, const probability_level& beta,
    const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    std::int32_t c = 0, n = 1;
    law_on_path consumer = law_on_path_at(N, D_ltpd, n, c), average = law_on_path_at(N, D_average, n, c);
    struct walked_c {
        std::int32_t c, n;
        exactness search;
        ati_on_path ati;
    };
    std::vector<walked_c> kept;  // the last rows_kept c walked
    std::optional<walked_c> best;
    exactness chosen;  // the comparisons of ATI that chose the plan
    auto accurate_row = [&](const walked_c& w) {
        const tail_pair tails = hypergeometric_tails(N, D_average, w.n, w.c);
        return inspection_row{w.c, w.n, tails, average_total_inspection({N, w.n, w.c}, tails), w.search};
    };
    for (;;) {
        if (!consumer.ok || !average.ok) return std::nullopt;
        exactness search;
        bool stepped = true;
        while (!meets_at_most(compare_on_path(consumer, beta, search))) {
            if (n + 1 > N - 1) {
                stepped = false;  // no sample protects at this c, nor at any larger
                break;
            }
            if (!next_item(consumer.path) || !next_item(average.path)) return std::nullopt;
            ++n;
        }
        if (!stepped) break;
        if (!consumer.ok) return std::nullopt;
        if (walked && c % 4096 == 0) walked(c, n);
        // ATI >= n: no larger c can do better (on the accurate ATI, where
        // the bound does not tell).
        if (best && n >= best->ati.ATI - best->ati.error &&
            (n > best->ati.ATI + best->ati.error || n >= accurate_row(*best).ATI)) {
            break;
        }
        const walked_c row{c, n, search, ati_from_path(average)};
        kept.push_back(row);
        if (kept.size() > rows_kept) kept.erase(kept.begin());
        bool better = !best;
        if (best) {
            std::optional<order> side = ati_side(row.ati, best->ati);
            if (!side) {
                const tail_pair now = tails_on_path(average);
                const tail_pair then = hypergeometric_tails(N, D_average, best->n, best->c);
                const comparison made = compare_inspection(N, D_average, n, c, now, best->n, best->c, then);
                chosen.note(made);
                side = made.outcome;
            }
            // Too close to tell counts as a tie: the smaller sample is taken.
            better = *side == order::below || (*side != order::above && row.n < best->n);
        }
        if (better) best = row;
        if (!consumer.ok || !average.ok) return std::nullopt;
        if (!next_acceptance(consumer.path) || !next_acceptance(average.path)) return std::nullopt;
        ++c;
    }
    inspection_design design{inspection_outcome::unprotectable, {}, {}, chosen};
    if (!best) return design;
    design.outcome = inspection_outcome::found;
    design.plan = {N, best->n, best->c};
    for (const walked_c& w : kept) design.rows.push_back(accurate_row(w));
    if (std::none_of(kept.begin(), kept.end(), [&](const walked_c& w) { return w.c == best->c; })) {
        design.rows.insert(design.rows.begin(), accurate_row(*best));
    }
    return design;
}

// The walk over c of least_inspection with protection by the AOQL, where
// each n_c takes a search over n and over the D near the peak of every plan
// it asks: most c are shown unable to win without that search.
//
// For one D, AOQ(D) = (D / N) Pa(D) (N - n) / N falls as n grows, so the
// plans of one c whose AOQ at D is at most the limit are those from some
// m_c(D) on, and n_c, the least n whose AOQ is at most the limit at every D,
// is the largest m_c(D): every m_c(D) is a lower bound on n_c. A path at one D
// near the peaks (hypergeometric_path, with its bound) steps n while the AOQ
// there is surely above the limit, so it stands at such a bound m_c, and c +
// 1 starts where c ended (n_c never falls as c grows); the peak moves slowly
// along the path, and the path is put on the peak of its plan again every
// peak_every c. A second path at the process average gives Pa there, and
// ATI(n_c, c) >= N - Pa(m_c, c) (N - m_c) (ATI rises with n).
//
// A first walk takes the c of least bound on ATI, and the search gives its
// plan's ATI, B. A second walk searches n_c only for the c whose bound is not
// surely above B, in order, and keeps the best as the plain walk does (of
// equal ATI the first c, whose n is the smaller): every other c has a larger
// ATI than a plan that was searched. It ends at the first c whose bound m_c
// reaches B or the best, beyond which every plan inspects more (ATI >= n).
// The plain walk ends at the first c after the plan's whose n_c reaches the
// best ATI; that c is found by searching down from the second walk's end, and
// the rows_kept c before it are searched for the rows. Nothing where a path
// cannot go on, for the plain walk to take over.
constexpr std::int32_t peak_every = 64;

struct aoql_walk {
    std::int32_t N, D_average;
    probability_level limit;
    law_on_path at_peak, at_average;
    std::int32_t D_peak;
};

// Whether the AOQ at the path's D is surely above the limit at its (n, c).
bool surely_above_limit(aoql_walk& w) {
    law_on_path& law = w.at_peak;
    if (path_wants_tails(law.path)) tails_on_path(law);
    if (!law.ok) return false;  // the caller leaves the walk
    const double N = w.N, n = static_cast<double>(law.path.n), D = static_cast<double>(law.D);
    // Pa above L N^2 / (D (N - n)): four roundings, and the limit's own error.
    const double t = w.limit.value * (N * N) / (D * (N - n));
    const probability_level level{t, t * (0x1p-50 + w.limit.value_error / w.limit.value), {}, {}};
    const std::optional<order> side = side_by_bound(path_accept(law.path), path_accept_error(law.path), level);
    return side == order::above;
}

// Both paths one item on; false where they cannot go.
bool walk_item(aoql_walk& w) {
    return w.at_peak.ok && w.at_average.ok && next_item(w.at_peak.path) && next_item(w.at_average.path);
}

// The paths at c = 0 and the first bound m_0.
std::optional<aoql_walk> start_aoql_walk(std::int32_t N, std::int32_t D_average, const probability_level& limit) {
    tails_by_D seen;
    const std::int32_t peak = first_not_rising({N, 1, 0}, N / 2, seen);
    aoql_walk w{N, D_average, limit, law_on_path_at(N, peak, 1, 0), law_on_path_at(N, D_average, 1, 0), peak};
    if (!w.at_peak.ok || !w.at_average.ok) return std::nullopt;
    return w;
}

// Both paths on to c + 1, with at least c + 2 items (n_c > c); false where
// they cannot go.
bool next_aoql_bound(aoql_walk& w) {
    const std::int64_t c = w.at_peak.path.c + 1;
    while (w.at_peak.path.n < c + 1) {
        if (!walk_item(w)) return false;
    }
    if (!next_acceptance(w.at_peak.path) || !next_acceptance(w.at_average.path)) return false;
    return true;
}

// The bound m_c at the walk's c: the path put on the peak of its plan again
// (every c up to peak_every, then every peak_every c), then n on while the
// AOQ there is surely above the limit; false where the paths cannot go on.
bool settle_aoql_bound(aoql_walk& w) {
    const hypergeometric_path& p = w.at_peak.path;
    if (p.c < peak_every || p.c % peak_every == 0) {
        const sampling_plan plan{w.N, static_cast<std::int32_t>(p.n), static_cast<std::int32_t>(p.c)};
        tails_by_D seen;
        const std::int32_t peak = first_not_rising(plan, w.D_peak, seen);
        if (peak != w.D_peak) {
            w.D_peak = peak;
            w.at_peak = law_on_path_at(w.N, peak, p.n, p.c);
            if (!w.at_peak.ok) return false;
        }
    }
    while (surely_above_limit(w)) {
        if (!walk_item(w)) return false;
    }
    return w.at_peak.ok && w.at_average.ok;
}

// The walk at its c: the bound m_c and the lower bound on ATI.
struct aoql_bound {
    std::int32_t c, m;
    ati_on_path ati;
};
aoql_bound bound_now(const aoql_walk& w) {
    return {static_cast<std::int32_t>(w.at_peak.path.c), static_cast<std::int32_t>(w.at_peak.path.n),
            ati_from_path(w.at_average)};
}

// Whether a row's ATI is surely above that of b, with the accurate tails'
// room as in ati_side.
bool surely_more_inspection(const ati_on_path& a, const inspection_row& b, std::int32_t N) {
    const double b_error = b.at_average.reject_error * static_cast<double>(N - b.n) * (1 + 0x1p-50) + b.ATI * 0x1p-51;
    return a.ATI - a.error - b.ATI > b_error + (a.ATI + b.ATI) * 0x1p-40;
}

// The search for n_c from a lower bound m and a guess, as the plain walk's,
// each AOQL from a D near the peak; its row.
std::optional<inspection_row> searched_row(std::int32_t N, std::int32_t D_average, const probability_level& limit,
                                           std::int32_t c, std::int32_t m, std::int32_t guess, std::int32_t near) {
    exactness search;
    const std::optional<std::int32_t> n = first_meeting(std::max(m, c + 1), N - 1, guess, [&](std::int32_t k) {
        std::int32_t seen = 0;
        const comparison made = compare_aoql({N, k, c}, limit, near, seen);
        if (seen > 0) near = seen;
        search.note(made);
        return meets_at_most(made);
    });
    if (!n) return std::nullopt;
    const tail_pair tails = hypergeometric_tails(N, D_average, *n, c);
    return inspection_row{c, *n, tails, average_total_inspection({N, *n, c}, tails), search};
}

// The first walk: the c of least bound on ATI and the peak the walk stood on
// there, up to where the bound m_c passes that least bound.
std::optional<std::pair<aoql_bound, std::int32_t>> least_bound(std::int32_t N, std::int32_t D_average,
                                                               const probability_level& limit) {
    std::optional<aoql_walk> w = start_aoql_walk(N, D_average, limit);
    if (!w || !settle_aoql_bound(*w)) return std::nullopt;
    aoql_bound least = bound_now(*w);
    std::int32_t least_peak = w->D_peak;
    for (;;) {
        if (!next_aoql_bound(*w) || !settle_aoql_bound(*w)) return std::nullopt;
        const aoql_bound now = bound_now(*w);
        if (now.m >= least.ati.ATI) return std::pair{least, least_peak};
        if (now.ati.ATI < least.ati.ATI) {
            least = now;
            least_peak = w->D_peak;
        }
    }
}

// The plain walk's end: the first c after the plan's whose n_c reaches its
// ATI, at or before end_c (whose bound does); and the design with the
// rows_kept c before it, each searched from the n of the nearest c below that
// was searched and from the n of c + 1 where that is known (n_c never falls
// as c grows).
std::optional<inspection_design> rows_to_the_end(std::int32_t N, std::int32_t D_average, const probability_level& limit,
                                                 const inspection_row& best, std::int32_t end_c, std::int32_t near,
                                                 std::map<std::int32_t, inspection_row>& rows, const exactness& chosen) {
    auto row_at = [&](std::int32_t c) -> std::optional<inspection_row> {
        const auto at_or_above = rows.lower_bound(c);
        if (at_or_above != rows.end() && at_or_above->first == c) return at_or_above->second;
        const std::int32_t least_n = at_or_above == rows.begin() ? c + 1 : std::prev(at_or_above)->second.n;
        const std::int32_t guess = at_or_above != rows.end() && at_or_above->first == c + 1 ? at_or_above->second.n : least_n;
        const std::optional<inspection_row> row = searched_row(N, D_average, limit, c, least_n, guess, near);
        if (row) rows.emplace(c, *row);
        return row;
    };
    std::int32_t stop = end_c;
    while (stop - 1 > best.c) {
        const std::optional<inspection_row> row = row_at(stop - 1);
        if (!row) return std::nullopt;
        if (row->n < best.ATI) break;
        --stop;
    }
    inspection_design design{inspection_outcome::found, {N, best.n, best.c}, {}, chosen};
    for (std::int32_t c = std::max<std::int32_t>(0, stop - static_cast<std::int32_t>(rows_kept)); c < stop; ++c) {
        const std::optional<inspection_row> row = row_at(c);
        if (!row) return std::nullopt;
        design.rows.push_back(*row);
    }
    if (std::none_of(design.rows.begin(), design.rows.end(), [&](const inspection_row& r) { return r.c == best.c; })) {
        design.rows.insert(design.rows.begin(), best);
    }
    return design;
}

std::optional<inspection_design> least_inspection_by_aoql_bound(
    std::int32_t N, std::int32_t D_average, const probability_level& limit,
    const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    if (D_average < 1 || D_average > N - 2) return std::nullopt;
    auto searched = [&](std::int32_t c, std::int32_t m, std::int32_t guess, std::int32_t near) {
        return searched_row(N, D_average, limit, c, m, guess, near);
    };
    const auto least = least_bound(N, D_average, limit);
    if (!least) return std::nullopt;
    const std::optional<inspection_row> first_best = searched(least->first.c, least->first.m, least->first.m, least->second);
    if (!first_best) return std::nullopt;

    // The second walk.
    std::optional<aoql_walk> w = start_aoql_walk(N, D_average, limit);
    if (!w || !settle_aoql_bound(*w)) return std::nullopt;
    std::map<std::int32_t, inspection_row> rows;  // every c searched
    std::optional<inspection_row> best;
    exactness chosen;
    std::int32_t end_c = 0;
    for (;;) {
        const aoql_bound now = bound_now(*w);
        const inspection_row& bar = best && best->ATI < first_best->ATI ? *best : *first_best;
        if (now.m >= bar.ATI) {
            end_c = now.c;
            break;
        }
        if (walked && now.c % 4096 == 0) walked(now.c, now.m);
        if (now.c == first_best->c || !surely_more_inspection(now.ati, bar, N)) {
            const std::optional<inspection_row> row =
                now.c == first_best->c ? first_best : searched(now.c, now.m, now.m, w->D_peak);
            if (!row) return std::nullopt;
            rows.emplace(now.c, *row);
            bool better = !best;
            if (best) {
                const comparison made =
                    compare_inspection(N, D_average, row->n, row->c, row->at_average, best->n, best->c, best->at_average);
                chosen.note(made);
                // Too close to tell counts as a tie: the smaller sample is taken.
                better = below(made) || (!above(made) && row->n < best->n);
            }
            if (better) best = *row;
        }
        if (!next_aoql_bound(*w) || !settle_aoql_bound(*w)) return std::nullopt;
    }
    if (!best) return std::nullopt;
    return rows_to_the_end(N, D_average, limit, *best, end_c, w->D_peak, rows, chosen);
}

}  // namespace

inspection_design least_inspection(std::int32_t N, std::int32_t D_average, const protection& asked,
                                   const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    if (asked.D_ltpd) {
        if (auto found = least_inspection_along_path(N, D_average, *asked.D_ltpd, asked.beta, walked)) return *found;
    } else if (N >= 256) {
        if (auto found = least_inspection_by_aoql_bound(N, D_average, *asked.aoql_limit, walked)) return *found;
    }
    return least_inspection(lot_inspection_law(N, D_average, asked), walked);
}

inspection_law lot_inspection_law(std::int32_t N, std::int32_t D_average, const protection& asked) {
    // The AOQL's search starts from the peak of the plan asked before it,
    // moved as the peak moves with n (its p falls as 1 / n for one c): the
    // walk asks neighbouring plans, whose peaks lie a few lots apart.
    struct last_peak {
        std::int32_t D = 0, n = 0;
    };
    auto seen = std::make_shared<last_peak>();
    return {
        [=](std::int32_t n, std::int32_t c) {
            if (asked.D_ltpd) {
                return compare_accept(N, *asked.D_ltpd, n, c, hypergeometric_tails(N, *asked.D_ltpd, n, c), asked.beta);
            }
            const sampling_plan plan{N, n, c};
            if (seen->D == 0 || N < 256) {
                const aoql_point peak = average_outgoing_quality_limit(plan);
                *seen = {peak.D, n};
                return compare_aoql_at(plan, *asked.aoql_limit, peak);
            }
            const auto near = static_cast<std::int32_t>(static_cast<double>(seen->D) * seen->n / n + 0.5);
            std::int32_t peak = 0;
            const comparison made = compare_aoql(plan, *asked.aoql_limit, near, peak);
            *seen = {peak, n};
            return made;
        },
        [=](std::int32_t n, std::int32_t c) { return hypergeometric_tails(N, D_average, n, c); },
        [=](const inspection_row& a, const inspection_row& b) {
            return compare_inspection(N, D_average, a.n, a.c, a.at_average, b.n, b.c, b.at_average);
        },
        N};
}

comparison compare_ati_by_bound(std::int32_t N, const inspection_row& a, const inspection_row& b) {
    const long double within = (static_cast<long double>(a.at_average.reject_error) * (N - a.n) +
                                static_cast<long double>(b.at_average.reject_error) * (N - b.n)) *
                                   (1 + 0x1p-50L) +
                               (a.ATI + b.ATI) * 0x1p-51L;
    const long double difference = static_cast<long double>(a.ATI) - b.ATI;
    if (difference > within) return {order::above, true, 0};
    if (difference < -within) return {order::below, true, 0};
    if (a.ATI == b.ATI && a.at_average.reject_error == 0 && b.at_average.reject_error == 0) return {order::equal, true, 0};
    return {order::too_close, false, static_cast<double>(within)};
}

inspection_design least_inspection(const inspection_law& law,
                                   const std::function<void(std::int32_t c, std::int32_t n)>& walked) {
    const std::int32_t N = law.N;
    inspection_design design{inspection_outcome::unprotectable, {}, {}, {}};
    exactness search;
    auto meets = [&](std::int32_t n, std::int32_t c) {
        const comparison made = law.protects(n, c);
        search.note(made);
        return meets_at_most(made);
    };
    std::optional<inspection_row> best;
    std::int32_t least = 1, rise = 0;
    // Nonconformities may outnumber the units: c then has no bound but the
    // walk's own stops.
    const std::int32_t last_c = law.one_per_item ? N - 2 : INT32_MAX - 1;
    for (std::int32_t c = 0; c <= last_c; ++c) {
        search = {};
        // The search starts from n_c guessed as n_(c-1) and the step before it.
        const std::int32_t from = std::max(least, law.one_per_item ? c + 1 : 1);
        const auto guess = static_cast<std::int32_t>(std::min<std::int64_t>(N - 1, std::int64_t{from} + rise));
        const std::optional<std::int32_t> n =
            first_meeting(from, N - 1, guess, [&](std::int32_t m) { return meets(m, c); });
        if (!n) break;  // and for every larger c
        if (walked) walked(c, *n);
        if (c > 0) rise = *n - least;
        least = *n;
        if (best && *n >= best->ATI) break;  // ATI >= n: no larger c can do better
        const tail_pair tails = law.at_average(*n, c);
        const inspection_row row{c, *n, tails, average_total_inspection({N, *n, c}, tails), search};
        design.rows.push_back(row);
        if (design.rows.size() > rows_kept) design.rows.erase(design.rows.begin());
        bool better = !best;
        if (best) {
            const comparison made = law.order(row, *best);
            design.how.note(made);
            // Too close to tell counts as a tie: the smaller sample is taken.
            better = below(made) || (!above(made) && row.n < best->n);
        }
        if (better) best = row;
    }
    if (!best) return design;
    design.outcome = inspection_outcome::found;
    design.plan = {N, best->n, best->c};
    // The rows end where the walk ended; the plan's row is among them unless
    // the walk went on past 12 more c, in which case it is put first.
    if (std::none_of(design.rows.begin(), design.rows.end(), [&](const inspection_row& r) { return r.c == best->c; })) {
        design.rows.insert(design.rows.begin(), *best);
    }
    return design;
}

double_inspection least_double_inspection(std::int32_t N, std::int32_t D_average, const protection& asked,
                                          std::int32_t ratio, const search_walked& walked) {
    double_inspection_law law{
        [=](const multiple_plan& plan) {
            if (asked.D_ltpd) {
                return meets_at_most(
                    compare_multiple_accept(plan, *asked.D_ltpd, multiple_plan_oc(plan, *asked.D_ltpd), asked.beta));
            }
            // The AOQL on the accurate values (its bound is some 1e-15 of it).
            const multiple_extremes extremes = multiple_plan_extremes(plan);
            return extremes.at_aoql.AOQ <= asked.aoql_limit->value;
        },
        [=](const multiple_plan& plan) { return multiple_plan_oc(plan, D_average); }, N};
    if (asked.D_ltpd) {
        law.at_ltpd = [=](const multiple_plan& plan) { return multiple_plan_oc(plan, *asked.D_ltpd); };
        law.beta = asked.beta;
    }
    return least_double_inspection(law, ratio, walked);
}

namespace {

// With protection at the LTPD, bounds from single plans leave what cannot be
// kept: the plan of least ATI, or one of the rows_kept rows of least ATI (the
// rows' bar: the rows_kept-th least ATI so far, which only falls). Let X1 be
// the count of the first sample and Y that of both samples together, as
// single plans of n1 and of (1 + ratio) n1 items count. At the LTPD a lot is
// accepted whenever X1 < r1 and Y <= a2, so Pa >= P(X1 <= r1 - 1) - P(Y >
// a2), and Pa >= P(X1 <= a1): each falls as n1 grows, so a plan that protects
// has n1 >= l, the least n1 where neither is surely above beta. At the
// process average the lots with X1 >= r1 are rejected after the first sample,
// so ATI >= n1 + P(X1 >= r1)(N - n1) = N - P(X1 <= r1 - 1)(N - n1), which
// rises with n1: ATI >= that at l.
// - l of (r1, a2) rises with a2 (P(Y > a2) falls): where the bound at l is
//   above the rows' bar, (r1, a2) is out, and so is (r1, a2 + 1).
// - A plan that can win or be shown has n1 <= the best ATI (ATI >= n1), so
//   Pa >= P(Y <= a2; (1 + ratio) n) - P(X1 >= r1; n) with n that bound; where
//   that is surely above beta, out (and for larger r1, a2, smaller best).
// - A triple is out where the bound at its l, with P(X1 <= a1) too, is
//   above the rows' bar.
struct ltpd_inspection_search {
    const double_inspection_law& law;
    std::int32_t ratio, most_n1;
    double room;  // beyond beta, for a bound to be surely above it
    double best = INFINITY;
    std::priority_queue<double> least_rows{};  // the rows_kept least ATIs so far
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> l_of_pair{};  // l by (r1, a2), 0 where none
    std::map<std::int32_t, std::int32_t> l_of_a1{};  // by a1
    std::map<std::tuple<std::int32_t, std::int32_t, bool>, multiple_oc> singles{};  // (n, c, at the LTPD)
};
constexpr std::size_t inspection_singles_kept = 1 << 20;

const multiple_oc& single_oc(ltpd_inspection_search& s, std::int32_t n, std::int32_t c, bool at_ltpd) {
    const auto key = std::tuple{n, c, at_ltpd};
    if (auto found = s.singles.find(key); found != s.singles.end()) return found->second;
    if (s.singles.size() >= inspection_singles_kept) s.singles.clear();
    const multiple_plan plan = single_stage({s.law.N, n, c});
    return s.singles.emplace(key, at_ltpd ? s.law.at_ltpd(plan) : s.law.at_average(plan)).first->second;
}

bool surely_above_beta(const ltpd_inspection_search& s, double low) { return low > s.law.beta->value + s.room; }

// The least n1 from `from` up to most_n1 where surely_above is false; 0 where
// it is true even there.
template <typename SurelyAbove>
std::int32_t least_not_above(std::int32_t from, std::int32_t most, const SurelyAbove& surely_above) {
    if (surely_above(most)) return 0;
    from = std::clamp(from, 1, most);
    if (!surely_above(from)) return from;
    return *gallop_to_first(from, most, [&](std::int32_t n) { return !surely_above(n); });
}

std::int32_t l_for_pair(ltpd_inspection_search& s, std::int32_t r1, std::int32_t a2) {
    if (auto found = s.l_of_pair.find({r1, a2}); found != s.l_of_pair.end()) return found->second;
    // l rises with r1 and with a2: from a neighbour's where it is known.
    std::int32_t from = 1;
    for (const auto& near : {std::pair{r1 - 1, a2}, std::pair{r1, a2 - 1}}) {
        if (auto found = s.l_of_pair.find(near); found != s.l_of_pair.end() && found->second > 0) {
            from = std::max(from, found->second);
        }
    }
    const std::int32_t l = least_not_above(from, s.most_n1, [&](std::int32_t n) {
        const multiple_oc& first = single_oc(s, n, r1 - 1, true);
        const multiple_oc& both = single_oc(s, (1 + s.ratio) * n, a2, true);
        return surely_above_beta(s, (first.Pa - first.Pa_error) - (both.reject + both.reject_error));
    });
    return s.l_of_pair.emplace(std::pair{r1, a2}, l).first->second;
}

std::int32_t l_for_a1(ltpd_inspection_search& s, std::int32_t a1) {
    if (auto found = s.l_of_a1.find(a1); found != s.l_of_a1.end()) return found->second;
    const std::int32_t l = least_not_above(1, s.most_n1, [&](std::int32_t n) {
        const multiple_oc& first = single_oc(s, n, a1, true);
        return surely_above_beta(s, first.Pa - first.Pa_error);
    });
    return s.l_of_a1.emplace(a1, l).first->second;
}

// Whether every plan with n1 >= l and rejection number r1 has an ATI above the
// rows' bar; with a1 too (a1 >= 0), on n1 from l to the best ATI b, the
// second sample's share of the ATI, ratio n1 P(a1 < X1 < r1) >= ratio l
// (P(X1 <= r1 - 1; b) - P(X1 <= a1; l)), is added.
bool inspects_more_than_rows(ltpd_inspection_search& s, std::int32_t l, std::int32_t r1, std::int32_t a1 = -1) {
    const double bar = s.least_rows.size() < rows_kept ? INFINITY : s.least_rows.top();
    if (!std::isfinite(bar)) return false;
    const multiple_oc& first = single_oc(s, l, r1 - 1, false);
    const double rest = static_cast<double>(s.law.N - l);
    double least = l + (first.reject - first.reject_error) * rest;
    if (a1 >= 0 && std::isfinite(s.best)) {
        const auto b = static_cast<std::int32_t>(std::min<double>(std::floor(s.best), s.most_n1));
        if (l > b) return true;  // no n1 up to the best protects
        const multiple_oc &to_r1 = single_oc(s, b, r1 - 1, false), &to_a1 = single_oc(s, l, a1, false);
        const double going_on = (to_r1.Pa - to_r1.Pa_error) - (to_a1.Pa + to_a1.Pa_error);
        least += s.ratio * l * std::max(0.0, going_on);
    }
    return least * (1 - 0x1p-40) > bar;
}

double_pruning ltpd_inspection_pruning(ltpd_inspection_search& s) {
    return {[&s](std::int32_t r1, std::int32_t a2) {
                const std::int32_t l = l_for_pair(s, r1, a2);
                return l == 0 || inspects_more_than_rows(s, l, r1);
            },
            [&s](std::int32_t r1, std::int32_t a2) {
                if (!std::isfinite(s.best)) return false;
                const auto n = static_cast<std::int32_t>(std::min<double>(std::floor(s.best), s.most_n1));
                if (n < 1) return true;
                const multiple_oc& first = single_oc(s, n, r1 - 1, true);
                const multiple_oc& both = single_oc(s, (1 + s.ratio) * n, a2, true);
                return surely_above_beta(s, (both.Pa - both.Pa_error) - (first.reject + first.reject_error));
            },
            [&s](std::int32_t a1, std::int32_t r1, std::int32_t a2) {
                const std::int32_t l_pair = l_for_pair(s, r1, a2), l_a1 = l_for_a1(s, a1);
                if (l_pair == 0 || l_a1 == 0) return true;
                return inspects_more_than_rows(s, std::max(l_pair, l_a1), r1, a1);
            }};
}

}  // namespace

double_inspection least_double_inspection(const double_inspection_law& law, std::int32_t ratio,
                                          const search_walked& walked) {
    const std::int32_t N = law.N;
    // The double plans by the same facts as design_double: Pa falls as n1
    // grows and is larger for a plan that accepts more, at every D; so does
    // every AOQ term, hence the AOQL; and ATI = N - sum P(accepted at i)(N -
    // m_i) rises with n1 (an accepted path is accepted no later with the
    // smaller samples). So the least protecting n1 is the best of a triple,
    // and the walks stop where the least n1 of the plan that accepts fewest
    // lots passes the best ATI (ATI >= ASN >= n1).
    double_inspection found{};
    const std::int32_t most_n1 = (N - 1) / (1 + ratio);
    if (most_n1 < 1) return found;
    const std::optional<probability_level>& beta = law.beta;
    ltpd_inspection_search s{law, ratio, most_n1, beta ? beta->value_error + beta->value * 0x1p-40 + 0x1p-50 : 0};
    const double_pruning pruning = ltpd_inspection_pruning(s);
    walk_double_triples(N, most_n1, ratio, law.protects, [&] { return s.best; },
                        [&](std::int32_t a1, std::int32_t r1, std::int32_t a2, std::int32_t lo) {
                            // A smaller n1 than the triple's own bound is the same plan as one
                            // with a smaller a2 or r1; the least one of its own protects too.
                            const std::int32_t n1 = std::max(lo, distinct_double_n1(ratio, r1, a2));
                            if (walked) walked(static_cast<std::int64_t>(found.by_ati.size()), s.best);
                            if (n1 > most_n1 || n1 > s.best) return;
                            const multiple_plan plan = double_plan(N, ratio, n1, a1, r1, a2);
                            const multiple_oc at = law.at_average(plan);
                            found.by_ati.emplace_back(plan, at);
                            s.least_rows.push(at.ATI);
                            if (s.least_rows.size() > rows_kept) s.least_rows.pop();
                            if (at.ATI < s.best) {
                                s.best = at.ATI;
                                found.best = plan;
                                found.at_average = at;
                                found.found = true;
                            }
                        },
                        law.at_ltpd && law.beta ? &pruning : nullptr);
    std::stable_sort(found.by_ati.begin(), found.by_ati.end(),
                     [](const auto& x, const auto& y) { return x.second.ATI < y.second.ATI; });
    return found;
}

}  // namespace tamrel
