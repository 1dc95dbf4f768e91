// standard and scheme: the standard's plans for the lot, each evaluated
// exactly, and the scheme under its switching rules, as a Markov chain or as
// a simulated run.
#include <algorithm>
#include <random>
#include <vector>

#include "math/accurate/approximations.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/plan_measures.h"
#include "models/standard_scheme.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/report.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

namespace {

// The standard's inspection of a name, and the name of an inspection.
inspection inspection_of(const std::string& name) {
    if (name == "tightened") return inspection::tightened;
    if (name == "reduced") return inspection::reduced;
    return inspection::normal;
}

std::string_view name_of(inspection which) {
    switch (which) {
        case inspection::normal: return "normal";
        case inspection::tightened: return "tightened";
        case inspection::reduced: break;
    }
    return "reduced";
}

// "n = 125, Ac = 3, Re = 4"
std::string cell_plan_text(const table_cell& cell) {
    return "n = " + count_text(cell.resolved_n) + ", Ac = " + count_text(cell.resolved_ac) + ", Re = " +
           count_text(cell.resolved_re);
}

// The line under a plan: Pa at the AQL, exact and binomial, then p95, p50,
// p10 and the AOQL.
void plan_figures(std::ostream& out, std::int32_t N, const table_cell& cell, inspection which, double aql,
                  const risk_point& at_aql) {
    const sampling_plan plan{N, cell.resolved_n, accepting_count(cell, which)};
    out << "  Pa at the AQL (D = " << count_text(at_aql.D) << ") = " << measure_text(plan_tails(plan, at_aql.D).accept)
        << " (binomial at p = " << measure_text(aql) << ": "
        << measure_text(binomial_acceptance(plan.n, plan.c, aql)) << ")";
    if (which == inspection::reduced) {
        out << ", staying on reduced (d \u2264 Ac) = "
            << measure_text(plan_tails({N, cell.resolved_n, cell.resolved_ac}, at_aql.D).accept);
    }
    out << "\n  ";
    for (const auto& [name, level_value] :
         {std::pair{"p95", fraction_level(95, 100)}, {"p50", fraction_level(1, 2)}, {"p10", fraction_level(1, 10)}}) {
        const level_point found = largest_D_with_pa_at_least(plan, level_value);
        out << name << " = " << (found.D ? measure_text(corrected_fraction(N, *found.D)) : std::string("none"))
            << within_text(found.how) << ", ";
    }
    const aoql_point limit = average_outgoing_quality_limit(plan);
    out << "AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.p) << within_text(limit.how)
        << "\n";
}

// One inspection's plan, the path to it through an arrow, and its figures
// where they apply.
void inspection_lines(std::ostream& out, std::int32_t N, const code_letter& letter, int column, inspection which) {
    const table_cell& cell = standard_cell(which, letter.letter, column);
    out << name_of(which) << ": " << cell_plan_text(cell) << "\n";
    if (cell.kind == cell_kind::down || cell.kind == cell_kind::up) {
        out << "  AQL " << aql_texts[column] << " at " << letter.letter << " is an arrow "
            << (cell.kind == cell_kind::down ? "down" : "up") << ": use " << cell.resolved_letter << ", "
            << cell_plan_text(cell) << "\n";
    }
    if (cell.resolved_n >= N) {
        out << "  n \u2265 N: inspect every item\n";
        return;
    }
    if (column > last_fraction_column) {
        out << "  AQL " << aql_texts[column]
            << " is in nonconformities per hundred units: the exact figures for nonconforming items do not apply"
               " (and Tamrel does not evaluate nonconformities)\n";
        return;
    }
    const double aql = decimal_level(aql_texts[column])->value / 100;
    plan_figures(out, N, cell, which, aql, settle(N, std::min(aql, 1.0)));
}

// A share as a percentage with one decimal.
std::string percent_text(double share) { return chars_text(100 * share, std::chars_format::fixed, 1); }

// A run of lots, each drawn from its own lot by the seeded generator, beside
// the chain's long-run share accepted.
void simulate_scheme(const plan_options& o, std::ostream& out, const scheme_plans& plans) {
    const std::int32_t N = *o.lot;
    const std::int32_t D = settle(N, *o.lot_fraction).D;
    std::mt19937_64 random(static_cast<std::uint64_t>(o.seed.value_or(1)));
    out << "lot inspection n d decision switch\n";
    scheme_state state;
    std::int64_t accepted = 0;
    for (std::int32_t lot = 1; lot <= *o.simulate; ++lot) {
        const std::int32_t n = std::min(plan_on(plans, state.on).resolved_n, N);
        const std::int32_t d = draw_sample(random, N, D, n);
        const scheme_step step = scheme_decision(plans, state, d, !o.no_reduced);
        accepted += step.accepted ? 1 : 0;
        out << count_text(lot) << " " << name_of(state.on) << " " << count_text(n) << " " << count_text(d) << " "
            << (step.accepted ? "accepted" : "rejected") << (step.change.empty() ? "" : " ") << step.change << "\n";
        state = step.next;
    }
    const scheme_point expected = scheme_at(plans, D, !o.no_reduced);
    out << "accepted " << count_text(accepted) << " of " << count_text(*o.simulate) << " lots ("
        << measure_text(static_cast<double>(accepted) / *o.simulate) << "); the chain's Pa(scheme) = "
        << measure_text(expected.Pa) << " at p = " << measure_text(corrected_fraction(N, D)) << " (D = "
        << count_text(D) << ")\n";
}

// The chain's figures at p = 0, then at D spread to --to (default where the
// normal plan's curve ends).
void scheme_table(const plan_options& o, std::ostream& out, std::ostream& err, const scheme_plans& plans) {
    const std::int32_t N = *o.lot;
    const sampling_plan normal_plan{N, std::min(plans.normal.resolved_n, N - 1), plans.normal.resolved_ac};
    const std::int32_t last = o.to ? settle(N, *o.to).D : first_D_below_or_last(normal_plan, curve_end_level());
    std::vector<std::int32_t> items{0};
    for (const std::int32_t D : curve_items(last, o.points.value_or(default_points) - 1)) items.push_back(D);
    std::vector<scheme_point> points(items.size());
    // The rows on all cores, a block at a time between reports of progress;
    // each is its own chain, so the bits are the same.
    progress_line progress{err, o.terminal, program};
    constexpr std::size_t block = 256;
    for (std::size_t from = 0; from < items.size(); from += block) {
        parallel_for(std::min(block, items.size() - from),
                     [&](std::size_t k) { points[from + k] = scheme_at(plans, items[from + k], !o.no_reduced); });
        if (progress_due(progress)) {
            show_progress(progress, "scheme: " + grouped_count_text(static_cast<std::int64_t>(from + block)) + " of " +
                                        grouped_count_text(static_cast<std::int64_t>(items.size())) + " rows");
        }
    }
    end_progress(progress);
    out << "p D Pa(normal) Pa(tightened) Pa(reduced) Pa(scheme) ASN(scheme) normal% tightened% reduced% lots-to-stop\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const scheme_point& point = points[i];
        out << measure_text(corrected_fraction(N, items[i])) << " " << count_text(items[i]) << " "
            << measure_text(point.chances.normal_accept) << " " << measure_text(point.chances.tightened_accept) << " "
            << measure_text(point.chances.reduced_accept) << " " << measure_text(point.Pa) << " "
            << items_text(point.ASN) << " " << percent_text(point.normal_share) << " "
            << percent_text(point.tightened_share) << " " << percent_text(point.reduced_share) << " "
            << (point.lots_to_stop ? items_text(*point.lots_to_stop) : std::string("never")) << "\n";
    }
}

int level_of(const plan_options& o) { return *level_index(o.level.empty() ? "II" : o.level); }

}  // namespace

std::string check_standard(const plan_options& o) {
    return first_problem({needed(o.lot.has_value(), "--lot"), needed(!o.standard_aql.empty(), "--aql")});
}

int standard(const plan_options& o, std::ostream& out, std::ostream&) {
    const std::int32_t N = *o.lot;
    const int level = level_of(o);
    const int column = *aql_column(o.standard_aql);
    const code_letter letter = code_letter_for(N, level);
    const std::string lots = letter.range->lot_max == 0
                                 ? count_text(letter.range->lot_min) + " and over"
                                 : count_text(letter.range->lot_min) + " to " + count_text(letter.range->lot_max);
    out << "code letter: " << letter.letter << " (lot " << lots << ", level " << level_names[level] << ")\n";
    const std::vector<inspection> shown =
        o.inspection_name.empty() ? std::vector<inspection>{inspection::normal, inspection::tightened, inspection::reduced}
                                  : std::vector<inspection>{inspection_of(o.inspection_name)};
    for (const inspection which : shown) inspection_lines(out, N, letter, column, which);
    // The plan as it decides a lot: a reduced one accepts below Re.
    const inspection asked = inspection_of(o.inspection_name);
    const table_cell& cell = standard_cell(asked, letter.letter, column);
    out << "plan: n = " << count_text(cell.resolved_n) << ", c = " << count_text(accepting_count(cell, asked)) << "\n";
    return 0;
}

std::string check_scheme(const plan_options& o) {
    // The chain follows lots of nonconforming items; the plans of the columns
    // above 10 count nonconformities.
    const bool per_hundred = !o.standard_aql.empty() && *aql_column(o.standard_aql) > last_fraction_column;
    return first_problem({
        per_hundred ? "--aql " + o.standard_aql +
                          ": an AQL in nonconformities per hundred units: the scheme for nonconforming items does not "
                          "apply"
                    : "",
        needed(o.lot.has_value(), "--lot"),
        needed(!o.standard_aql.empty(), "--aql"),
        o.simulate && !o.lot_fraction ? "--p: required with --simulate" : "",
        !o.simulate && o.lot_fraction ? "--p: has no effect without --simulate" : "",
        !o.simulate && o.seed ? "--seed: has no effect without --simulate" : "",
        o.simulate && (o.to || o.points) ? "--to, --points: do not apply with --simulate" : "",
    });
}

int scheme(const plan_options& o, std::ostream& out, std::ostream& err) {
    const code_letter letter = code_letter_for(*o.lot, level_of(o));
    const scheme_plans plans = scheme_plans_for(*o.lot, letter.letter, *aql_column(o.standard_aql));
    out << "code letter: " << letter.letter << ", normal: " << cell_plan_text(plans.normal)
        << ", tightened: " << cell_plan_text(plans.tightened) << ", reduced: " << cell_plan_text(plans.reduced)
        << (o.no_reduced ? " (not used)" : "") << "\n";
    if (o.simulate) {
        simulate_scheme(o, out, plans);
    } else {
        scheme_table(o, out, err, plans);
    }
    return 0;
}

}  // namespace tamrel::plan_tool
