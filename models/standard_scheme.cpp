// The scheme as a Markov chain over the switching states, one step a lot:
// - normal (k, h): k consecutive lots accepted since normal began or since its
//   last rejection (0 ... 9; 10 switch to reduced), h whether that last
//   rejection is within the four lots before (k <= 3 after a rejection). A
//   rejection with h switches to tightened (2 of at most 5 lots rejected);
// - tightened (a, j): a consecutive lots accepted (5 switch back to normal),
//   j lots rejected since tightened began (the fifth discontinues; inspection
//   then resumes as a fresh tightened, so for the lots submitted the
//   discontinuation is a step to tightened (0, 0));
// - reduced: a lot with d <= Ac stays; Ac < d < Re (accepted) and d >= Re
//   (rejected) return to normal, a rejection counting as the last one.
// The chain is finite. Where some lot can be rejected it has one closed class
// (every state leads to tightened and from it to normal (0, no rejection)),
// and where none can, every path ends in reduced (or in normal (9) without
// reduced); either way the stationary distribution exists and is unique, and
// the linear system below, with one balance equation replaced by the sum of
// the shares, has exactly that solution.
#include "models/standard_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "math/accurate/hypergeometric_tails.h"
#include "models/unit_lot.h"
#include "math/accurate/exact_decision.h"

namespace tamrel {

std::optional<int> aql_column(std::string_view typed) {
    // The table's AQLs are percents: a trailing % says so again.
    if (!typed.empty() && typed.back() == '%') typed.remove_suffix(1);
    const std::optional<probability_level> value = decimal_level(typed);
    if (!value || typed.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    for (int i = 0; i < aql_count; ++i) {
        if (decimal_level(aql_texts[i])->value == value->value) return i;
    }
    return std::nullopt;
}

std::optional<int> level_index(std::string_view typed) {
    for (int i = 0; i < 7; ++i) {
        if (level_names[i] == typed) return i;
    }
    return std::nullopt;
}

code_letter code_letter_for(std::int64_t N, int level) {
    // The rows are contiguous from 2 and the last is open-ended (a test reads
    // them from the data), so the last row that starts at or below N holds it.
    const std::span<const lot_range> rows = code_letter_rows();
    const lot_range* holding = &rows.front();
    for (const lot_range& range : rows) {
        if (range.lot_min <= N) holding = &range;
    }
    return {holding->letters[level], holding};
}

const table_cell& standard_cell(inspection which, char letter, int column) {
    return table_entry(which, table_letters.find(letter), static_cast<std::size_t>(column));
}

scheme_plans scheme_plans_for(std::int32_t N, char letter, int column) {
    return {N, standard_cell(inspection::normal, letter, column), standard_cell(inspection::tightened, letter, column),
            standard_cell(inspection::reduced, letter, column)};
}

const table_cell& plan_on(const scheme_plans& plans, inspection on) {
    switch (on) {
        case inspection::normal: return plans.normal;
        case inspection::tightened: return plans.tightened;
        case inspection::reduced: break;
    }
    return plans.reduced;
}

std::int32_t accepting_count(const table_cell& plan, inspection on) {
    return on == inspection::reduced ? plan.resolved_re - 1 : plan.resolved_ac;
}

namespace {

// A chance's relative error from its bound (none for a zero, which is exact).
double relative(double value, double error) { return value > 0 ? error / value : 0; }

// The chances from each plan's two tails at its acceptance numbers: the
// tails at Ac on normal and tightened, at Ac and Re - 1 on reduced (the same
// count, so that no lot is between them, where between is false).
lot_chances chances_from(const tail_pair& normal, const tail_pair& tightened, const tail_pair& stay,
                         const tail_pair& below_re, bool between) {
    lot_chances c{};
    c.normal_accept = normal.accept;
    c.normal_reject = normal.reject;
    c.tightened_accept = tightened.accept;
    c.tightened_reject = tightened.reject;
    c.reduced_stay = stay.accept;
    c.reduced_accept = below_re.accept;
    c.reduced_reject = below_re.reject;
    // P(Ac < d < Re) from the pair of tails that are the smaller.
    const bool upper = stay.reject < below_re.accept;
    const double back = !between ? 0 : upper ? stay.reject - below_re.reject : below_re.accept - stay.accept;
    c.reduced_back = std::max(0.0, back);
    const double back_error = !between ? 0
                              : upper  ? stay.reject_error + below_re.reject_error + std::fabs(back) * 0x1p-53
                                       : stay.accept_error + below_re.accept_error + std::fabs(back) * 0x1p-53;
    c.relative_error = std::max({relative(normal.accept, normal.accept_error), relative(normal.reject, normal.reject_error),
                                 relative(tightened.accept, tightened.accept_error),
                                 relative(tightened.reject, tightened.reject_error), relative(stay.accept, stay.accept_error),
                                 relative(below_re.reject, below_re.reject_error),
                                 c.reduced_back > 0 ? back_error / c.reduced_back : (back_error > 0 ? 1.0 : 0.0)});
    return c;
}

// The states, numbered: normal (k, h) as 2k + h for k <= 3 and 8 + k for
// k >= 4 (h no longer matters there), tightened (a, j) after them, reduced last.
constexpr int normal_states = 8 + 6;
constexpr int tightened_states = 25;
constexpr int reduced_state = normal_states + tightened_states;
constexpr int state_count = reduced_state + 1;

int normal_index(int k, bool h) { return k <= 3 ? 2 * k + (h ? 1 : 0) : 8 + (k - 4); }
int tightened_index(int a, int j) { return normal_states + 5 * a + j; }

scheme_state state_of(int index) {
    scheme_state s;
    if (index == reduced_state) {
        s.on = inspection::reduced;
    } else if (index >= normal_states) {
        s.on = inspection::tightened;
        s.accepted = (index - normal_states) / 5;
        s.rejections = (index - normal_states) % 5;
    } else if (index < 8) {
        s.accepted = index / 2;
        s.rejected_lately = index % 2 == 1;
    } else {
        s.accepted = index - 8 + 4;
    }
    return s;
}

int index_of(const scheme_state& s) {
    if (s.on == inspection::reduced) return reduced_state;
    if (s.on == inspection::tightened) return tightened_index(s.accepted, s.rejections);
    return normal_index(s.accepted, s.rejected_lately);
}

// Solves A x = b by Gaussian elimination with partial pivoting (n small).
std::vector<long double> solve(std::vector<std::vector<long double>> A, std::vector<long double> b) {
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row) {
            if (std::fabs(A[row][col]) > std::fabs(A[pivot][col])) pivot = row;
        }
        std::swap(A[col], A[pivot]);
        std::swap(b[col], b[pivot]);
        if (A[col][col] == 0) continue;
        for (std::size_t row = 0; row < n; ++row) {
            if (row == col || A[row][col] == 0) continue;
            const long double factor = A[row][col] / A[col][col];
            for (std::size_t k = col; k < n; ++k) A[row][k] -= factor * A[col][k];
            b[row] -= factor * b[col];
        }
    }
    std::vector<long double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = A[i][i] == 0 ? 0 : b[i] / A[i][i];
    return x;
}

}  // namespace

lot_chances lot_chances_at(const scheme_plans& plans, std::int32_t D) {
    return chances_under(quality_model::lot, plans, {D, 0});
}

lot_chances chances_under(quality_model model, const scheme_plans& plans, const scheme_quality& q) {
    const std::int32_t N = plans.N;
    auto tails = [&](const table_cell& plan, std::int32_t c) {
        const std::int32_t n = std::min(plan.resolved_n, N);
        switch (model) {
            case quality_model::lot: return hypergeometric_tails(N, q.count, n, c);
            case quality_model::defects: return unit_lot_tails({N, n, c}, q.count);
            case quality_model::process: break;
        }
        return rate_tails({quality_model::process, N, n, c}, q.rate);
    };
    const std::int32_t below_re = accepting_count(plans.reduced, inspection::reduced);
    return chances_from(tails(plans.normal, plans.normal.resolved_ac), tails(plans.tightened, plans.tightened.resolved_ac),
                        tails(plans.reduced, plans.reduced.resolved_ac), tails(plans.reduced, below_re),
                        below_re > plans.reduced.resolved_ac);
}

scheme_step scheme_decision(const scheme_plans& plans, const scheme_state& now, std::int32_t d, bool reduced_allowed) {
    scheme_step step{false, now, ""};
    scheme_state& next = step.next;
    switch (now.on) {
        case inspection::normal:
            step.accepted = d <= plans.normal.resolved_ac;
            if (step.accepted) {
                next.accepted = now.accepted + 1;
                next.rejected_lately = now.rejected_lately && next.accepted <= 3;
                if (next.accepted == 10 && reduced_allowed) {
                    next = {inspection::reduced, 0, false, 0};
                    step.change = "to reduced";
                } else {
                    next.accepted = std::min(next.accepted, 9);
                }
            } else if (now.rejected_lately) {
                next = {inspection::tightened, 0, false, 0};
                step.change = "to tightened";
            } else {
                next = {inspection::normal, 0, true, 0};
            }
            return step;
        case inspection::tightened:
            step.accepted = d <= plans.tightened.resolved_ac;
            if (step.accepted) {
                next.accepted = now.accepted + 1;
                if (next.accepted == 5) {
                    next = {inspection::normal, 0, false, 0};
                    step.change = "to normal";
                }
            } else {
                next.accepted = 0;
                next.rejections = now.rejections + 1;
                if (next.rejections == 5) {
                    next = {inspection::tightened, 0, false, 0};
                    step.change = "discontinued, then tightened anew";
                }
            }
            return step;
        case inspection::reduced:
            step.accepted = d <= accepting_count(plans.reduced, inspection::reduced);
            if (d <= plans.reduced.resolved_ac) return step;
            next = {inspection::normal, 0, !step.accepted, 0};
            step.change = "to normal";
            return step;
    }
    return step;
}

namespace {

// The chain's one-lot steps: P[s][t], the chance of going from state s to t,
// and for each state whether its rejection discontinues inspection.
struct scheme_chain {
    std::vector<std::array<long double, state_count>> P;
    std::vector<bool> discontinues;
    bool edge(int from, int to) const { return P[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)] > 0; }
};

// The transitions, from the same rules as the simulation: each state's
// decision for "accepted" and for "rejected" (and, on reduced, for the three
// outcomes), weighted by their chances.
scheme_chain chain_of(const scheme_plans& plans, const lot_chances& c, bool reduced_allowed) {
    scheme_chain chain{std::vector<std::array<long double, state_count>>(state_count), std::vector<bool>(state_count, false)};
    for (auto& row : chain.P) row.fill(0);
    for (int s = 0; s < state_count; ++s) {
        const scheme_state now = state_of(s);
        auto add = [&](std::int32_t d, long double chance) {
            if (chance <= 0) return;
            const scheme_step step = scheme_decision(plans, now, d, reduced_allowed);
            if (step.change == "discontinued, then tightened anew") chain.discontinues[static_cast<std::size_t>(s)] = true;
            chain.P[static_cast<std::size_t>(s)][static_cast<std::size_t>(index_of(step.next))] += chance;
        };
        if (now.on == inspection::normal) {
            add(plans.normal.resolved_ac, c.normal_accept);
            add(plans.normal.resolved_ac + 1, c.normal_reject);
        } else if (now.on == inspection::tightened) {
            add(plans.tightened.resolved_ac, c.tightened_accept);
            add(plans.tightened.resolved_ac + 1, c.tightened_reject);
        } else {
            add(plans.reduced.resolved_ac, c.reduced_stay);
            add(plans.reduced.resolved_ac + 1, c.reduced_back);
            add(plans.reduced.resolved_re, c.reduced_reject);
        }
    }
    return chain;
}

// Stationary: pi (P - I) = 0, with the first equation replaced by sum pi = 1.
std::vector<long double> stationary(const scheme_chain& chain) {
    std::vector<std::vector<long double>> A(state_count, std::vector<long double>(state_count, 0));
    std::vector<long double> b(state_count, 0);
    for (int i = 0; i < state_count; ++i) {
        for (int j = 0; j < state_count; ++j) {
            A[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                chain.P[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] - (i == j ? 1 : 0);
        }
    }
    // The equation of a state that the start never leaves for (an unused
    // normal state) is as good as any to replace; the first is normal (0).
    for (int j = 0; j < state_count; ++j) A[0][static_cast<std::size_t>(j)] = 1;
    b[0] = 1;
    return solve(A, b);
}

// The long run's share accepted, mean sample and shares of each inspection,
// from the stationary distribution.
void long_run(const scheme_plans& plans, const std::vector<long double>& pi, scheme_point& point) {
    const lot_chances& c = point.chances;
    long double Pa = 0, ASN = 0, shares[3] = {0, 0, 0};
    for (int s = 0; s < state_count; ++s) {
        const scheme_state now = state_of(s);
        const long double share = std::max<long double>(0, pi[static_cast<std::size_t>(s)]);
        const long double accept = now.on == inspection::normal      ? c.normal_accept
                                   : now.on == inspection::tightened ? c.tightened_accept
                                                                     : c.reduced_accept;
        Pa += share * accept;
        ASN += share * std::min(plan_on(plans, now.on).resolved_n, plans.N);
        shares[static_cast<int>(now.on)] += share;
    }
    point.Pa = static_cast<double>(Pa);
    point.ASN = static_cast<double>(ASN);
    point.normal_share = static_cast<double>(shares[0]);
    point.tightened_share = static_cast<double>(shares[1]);
    point.reduced_share = static_cast<double>(shares[2]);
}

// Whether every state reachable from the start can still reach a
// discontinuing rejection: then the mean time to it is finite.
bool discontinuation_certain(const scheme_chain& chain) {
    std::vector<bool> reached(state_count, false), leads(state_count, false);
    std::vector<int> todo{normal_index(0, false)};
    reached[static_cast<std::size_t>(todo[0])] = true;
    while (!todo.empty()) {
        const int s = todo.back();
        todo.pop_back();
        for (int t = 0; t < state_count; ++t) {
            if (chain.edge(s, t) && !reached[static_cast<std::size_t>(t)]) {
                reached[static_cast<std::size_t>(t)] = true;
                todo.push_back(t);
            }
        }
    }
    for (int s = 0; s < state_count; ++s) {
        if (chain.discontinues[static_cast<std::size_t>(s)]) leads[static_cast<std::size_t>(s)] = true;
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int s = 0; s < state_count; ++s) {
            if (leads[static_cast<std::size_t>(s)]) continue;
            for (int t = 0; t < state_count; ++t) {
                if (chain.edge(s, t) && leads[static_cast<std::size_t>(t)]) {
                    leads[static_cast<std::size_t>(s)] = grew = true;
                    break;
                }
            }
        }
    }
    for (int s = 0; s < state_count; ++s) {
        if (reached[static_cast<std::size_t>(s)] && !leads[static_cast<std::size_t>(s)]) return false;
    }
    return true;
}

struct time_to_stop {
    double lots;
    double relative_error;
};

// Lots until the first discontinuation, from normal (0): the mean time t to
// absorption, where the discontinuing rejection is absorbing; none when some
// reachable state can never get there.
//
// (I - P) t = 1 is solved in the matrix's triplet form: its off-diagonal
// entries -P[s][u] and its row sums v (the chance of being absorbed from s)
// are kept, and each diagonal entry is formed as v plus the sum of its row's
// off-diagonal chances. Elimination without pivoting then adds and multiplies
// terms of one sign only, never subtracting, so each entry it makes, and t,
// carries a relative error of a few roundings per operation (about 4 n^2 in
// all for n states) whatever the chances' sizes. The chances' own relative
// error d moves t by at most (2n - 1) d to first order: every entry of the
// inverse is a ratio of two sums of products of at most n chances (the
// all-minors matrix-tree theorem).
std::optional<time_to_stop> lots_to_stop(const scheme_chain& chain, const lot_chances& c) {
    if (!discontinuation_certain(chain)) return std::nullopt;
    constexpr auto n = static_cast<std::size_t>(state_count);
    std::vector<std::array<long double, state_count>> off(n);  // off[s][u] = P[s][u] >= 0, s != u
    std::vector<long double> v(n, 0), t(n, 1);
    for (std::size_t s = 0; s < n; ++s) {
        off[s] = chain.P[s];
        off[s][s] = 0;
        // The discontinuing rejection's step to tightened (0, 0) ends the count.
        if (chain.discontinues[s]) {
            off[s][static_cast<std::size_t>(tightened_index(0, 0))] -= c.tightened_reject;
            v[s] = c.tightened_reject;
        }
    }
    auto diagonal = [&](std::size_t s, std::size_t from) {
        long double sum = v[s];
        for (std::size_t u = from; u < n; ++u) sum += off[s][u];
        return sum;
    };
    std::vector<long double> pivot(n);
    for (std::size_t k = 0; k < n; ++k) {
        pivot[k] = diagonal(k, k + 1);
        if (!(pivot[k] > 0)) return time_to_stop{std::numeric_limits<double>::infinity(), 1};
        for (std::size_t s = k + 1; s < n; ++s) {
            if (off[s][k] == 0) continue;
            const long double factor = off[s][k] / pivot[k];  // the multiplier's magnitude
            for (std::size_t u = k + 1; u < n; ++u) {
                if (u != s) off[s][u] += factor * off[k][u];
            }
            // The row's own step back to it lowers its diagonal, which is
            // formed from the rest of the row, so it is not added.
            v[s] += factor * v[k];
            t[s] += factor * t[k];
            off[s][k] = 0;
        }
    }
    for (std::size_t k = n; k-- > 0;) {
        long double sum = t[k];
        for (std::size_t u = k + 1; u < n; ++u) sum += off[k][u] * t[u];
        t[k] = sum / pivot[k];
    }
    const long double roundings = 4.0L * n * n * std::numeric_limits<long double>::epsilon();
    return time_to_stop{static_cast<double>(t[static_cast<std::size_t>(normal_index(0, false))]),
                        static_cast<double>((2 * n - 1) * c.relative_error + roundings) + 0x1p-53};
}

}  // namespace

namespace {

// The stationary shares with those of the transient states exactly 0, as
// they are: the elimination leaves rounding noise there (a Pa of 6e-22 where
// tightened inspection rejects every lot for good). A state is recurrent when
// every state it reaches reaches it back.
std::vector<long double> long_run_shares(const scheme_chain& chain) {
    std::vector<long double> pi = stationary(chain);
    // What each state reaches, as a bit set closed transitively (Warshall):
    // every scheme_at asks, so a few word operations rather than searches.
    static_assert(state_count <= 64, "the states fit one 64-bit set");
    std::array<std::uint64_t, state_count> reaches{};
    for (int s = 0; s < state_count; ++s) {
        reaches[static_cast<std::size_t>(s)] = std::uint64_t{1} << s;
        for (int t = 0; t < state_count; ++t) {
            if (chain.edge(s, t)) reaches[static_cast<std::size_t>(s)] |= std::uint64_t{1} << t;
        }
    }
    for (int k = 0; k < state_count; ++k) {
        for (auto& set : reaches) {
            if (set >> k & 1) set |= reaches[static_cast<std::size_t>(k)];
        }
    }
    long double total = 0;
    for (int s = 0; s < state_count; ++s) {
        bool recurrent = true;
        for (int t = 0; t < state_count && recurrent; ++t) {
            if ((reaches[static_cast<std::size_t>(s)] >> t & 1) && !(reaches[static_cast<std::size_t>(t)] >> s & 1)) {
                recurrent = false;
            }
        }
        if (!recurrent) pi[static_cast<std::size_t>(s)] = 0;
        total += std::max<long double>(0, pi[static_cast<std::size_t>(s)]);
    }
    for (long double& share : pi) share /= total;
    return pi;
}

}  // namespace

scheme_point scheme_at(const scheme_plans& plans, std::int32_t D, bool reduced_allowed) {
    return scheme_with(plans, lot_chances_at(plans, D), reduced_allowed);
}

scheme_point scheme_with(const scheme_plans& plans, const lot_chances& chances, bool reduced_allowed) {
    scheme_point point{};
    point.chances = chances;
    const scheme_chain chain = chain_of(plans, point.chances, reduced_allowed);
    long_run(plans, long_run_shares(chain), point);
    if (const std::optional<time_to_stop> stop = lots_to_stop(chain, point.chances)) {
        point.lots_to_stop = stop->lots;
        point.lots_to_stop_error = stop->relative_error;
    }
    return point;
}

namespace {

// An exact draw below bound from the raw 64-bit output, rejecting the last
// incomplete range so that every value is equally likely.
std::uint64_t draw_below(std::mt19937_64& random, std::uint64_t bound) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    for (;;) {
        const std::uint64_t x = random();
        if (x < limit) return x % bound;
    }
}

}  // namespace

std::int32_t draw_sample(std::mt19937_64& random, std::int32_t N, std::int32_t D, std::int32_t n) {
    // One item at a time: nonconforming with chance (those left) / (items
    // left).
    auto below = [&](std::uint64_t bound) { return draw_below(random, bound); };
    std::int64_t left = N, bad = D;
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < std::min(n, N); ++i, --left) {
        if (below(static_cast<std::uint64_t>(left)) < static_cast<std::uint64_t>(bad)) {
            ++found;
            --bad;
        }
    }
    return found;
}

std::int32_t draw_nonconformities(std::mt19937_64& random, std::int32_t N, std::int32_t M, std::int32_t n) {
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < M; ++i) {
        if (draw_below(random, static_cast<std::uint64_t>(N)) < static_cast<std::uint64_t>(std::min(n, N))) ++found;
    }
    return found;
}

std::int32_t draw_from_process(std::mt19937_64& random, double p, std::int32_t n) {
    // p 2^64 as a whole number: the raw output below it has chance p, to 2^-64.
    const auto threshold = static_cast<std::uint64_t>(std::ldexp(static_cast<long double>(p), 64));
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < n; ++i) found += random() < threshold ? 1 : 0;
    return found;
}

}  // namespace tamrel
