// standard and scheme: the standard's plans for the lot, each evaluated
// exactly, and the scheme under its switching rules, as a Markov chain or as
// a simulated run.
#include <algorithm>
#include <random>
#include <vector>

#include "math/accurate/approximations.h"
#include "math/accurate/binomial_poisson_tails.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/plan_measures.h"
#include "models/rate_plans.h"
#include "models/standard_scheme.h"
#include "models/unit_lot.h"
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

// The line under a plan: Pa at the AQL, exact and binomial at the same
// p = D / N, then p95, p50, p10 and the AOQL.
void plan_figures(std::ostream& out, std::int32_t N, const table_cell& cell, inspection which, const risk_point& at_aql) {
    const sampling_plan plan{N, cell.resolved_n, accepting_count(cell, which)};
    out << "  Pa at the AQL (D = " << count_text(at_aql.D) << ") = " << measure_text(plan_tails(plan, at_aql.D).accept)
        << " (binomial at p = " << measure_text(at_aql.p) << ": "
        << measure_text(binomial_acceptance(plan.n, plan.c, at_aql.p)) << ")";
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

// A rate per unit as the standard writes it: per hundred units.
std::string hundred_units_text(double u) { return chars_text(100 * u, std::chars_format::general, 5) + " per 100 units"; }

// The same for nonconformities in the lot: M = AQL · N / 100 of them spread
// over the N units, with the Poisson value beside the lot's own.
void unit_lot_figures(std::ostream& out, std::int32_t N, const table_cell& cell, inspection which,
                      const probability_level& aql) {
    const unit_lot_plan plan{N, cell.resolved_n, accepting_count(cell, which)};
    const settled_count at_aql = settle_count(aql, N);
    out << "  Pa at the AQL (M = " << count_text(at_aql.M) << ") = " << measure_text(unit_lot_tails(plan, at_aql.M).accept)
        << " (Poisson at " << hundred_units_text(aql.value) << ": "
        << measure_text(poisson_tails(plan.n, static_cast<extended>(at_aql.M) / N, plan.c).accept) << ")";
    if (which == inspection::reduced) {
        out << ", staying on reduced (d \u2264 Ac) = "
            << measure_text(unit_lot_tails({N, cell.resolved_n, cell.resolved_ac}, at_aql.M).accept);
    }
    out << "\n  ";
    for (const auto& [name, level_value] :
         {std::pair{"u95", fraction_level(95, 100)}, {"u50", fraction_level(1, 2)}, {"u10", fraction_level(1, 10)}}) {
        const count_level found = largest_M_with_pa_at_least(plan, level_value);
        out << name << " = " << (found.M ? hundred_units_text(per_unit(N, *found.M)) : std::string("none"))
            << within_text(found.how) << ", ";
    }
    const unit_lot_aoql limit = unit_lot_aoql_of(plan);
    out << "AOQL = " << hundred_units_text(limit.AOQ) << " at " << hundred_units_text(limit.u) << within_text(limit.how)
        << "\n";
}

// And for lots from a process, at the AQL as a fraction of it.
void process_figures(std::ostream& out, std::int32_t N, const table_cell& cell, inspection which,
                     const probability_level& aql) {
    const rate_plan plan{quality_model::process, N, cell.resolved_n, accepting_count(cell, which)};
    const extended p = rate_of(aql).value;
    out << "  Pa at the AQL (p = " << measure_text(aql.value) << ") = " << measure_text(rate_tails(plan, p).accept);
    if (which == inspection::reduced) {
        out << ", staying on reduced (d \u2264 Ac) = "
            << measure_text(rate_tails({quality_model::process, N, cell.resolved_n, cell.resolved_ac}, p).accept);
    }
    out << "\n  p95 = " << measure_text(rate_with_pa_at_least(plan, 0.95))
        << ", p50 = " << measure_text(rate_with_pa_at_least(plan, 0.5))
        << ", p10 = " << measure_text(rate_with_pa_at_least(plan, 0.1));
    const rate_aoql limit = rate_aoql_of(plan);
    out << ", AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.rate) << "\n";
}

// One inspection's plan, the path to it through an arrow, and its figures
// under the model of the column (or the one asked for).
void inspection_lines(std::ostream& out, std::int32_t N, const code_letter& letter, int column, inspection which,
                      quality_model model) {
    const table_cell& cell = standard_cell(which, letter.letter, column);
    out << name_of(which) << ": " << cell_plan_text(cell) << "\n";
    if (cell.kind == cell_kind::down || cell.kind == cell_kind::up) {
        out << "  AQL " << aql_texts[column] << " at " << letter.letter << " is an arrow "
            << (cell.kind == cell_kind::down ? "down" : "up") << ": use " << cell.resolved_letter << ", "
            << cell_plan_text(cell) << "\n";
    }
    if (cell.resolved_n >= N) {
        out << (model == quality_model::defects ? "  n \u2265 N: inspect every unit\n" : "  n \u2265 N: inspect every item\n");
        return;
    }
    // The column's AQL in percent, or per hundred units: per item or unit.
    const probability_level aql = scaled_level(*decimal_level(aql_texts[column]), 1, 100);
    switch (model) {
        case quality_model::lot: plan_figures(out, N, cell, which, settle_level(N, aql)); break;
        case quality_model::process: process_figures(out, N, cell, which, aql); break;
        case quality_model::defects: unit_lot_figures(out, N, cell, which, aql); break;
    }
}

// A share as a percentage with one decimal.
std::string percent_text(double share) { return chars_text(100 * share, std::chars_format::fixed, 1); }

// The quality's first columns: "p D", "u% M" (per hundred units) or "p".
std::string quality_text(quality_model model, const scheme_quality& q) {
    switch (model) {
        case quality_model::lot: return measure_text(q.rate) + " " + count_text(q.count);
        case quality_model::defects: return chars_text(100 * q.rate, std::chars_format::general, 5) + " " + count_text(q.count);
        case quality_model::process: break;
    }
    return measure_text(q.rate);
}
std::string_view quality_header(quality_model model) {
    return model == quality_model::lot ? "p D" : model == quality_model::defects ? "u% M" : "p";
}
// "p = 0.01000 (D = 20)", "u = 40 per 100 units (M = 800)", "p = 0.01000"
std::string quality_point_text(quality_model model, const scheme_quality& q) {
    switch (model) {
        case quality_model::lot: return "p = " + measure_text(q.rate) + " (D = " + count_text(q.count) + ")";
        case quality_model::defects: return "u = " + hundred_units_text(q.rate) + " (M = " + count_text(q.count) + ")";
        case quality_model::process: break;
    }
    return "p = " + measure_text(q.rate);
}

// The quality of a typed fraction (or rate per unit) under the model.
scheme_quality quality_of(quality_model model, std::int32_t N, double value, const std::string& typed) {
    switch (model) {
        case quality_model::lot: {
            const risk_point point = settle(N, typed);
            return {point.D, point.p};
        }
        case quality_model::defects: {
            const settled_count point = settle_count(*decimal_level(percent_as_decimal(typed)), N);
            return {point.M, point.u};
        }
        case quality_model::process: break;
    }
    return {0, value};
}

// A run of lots, each drawn from its own lot by the seeded generator, beside
// the chain's long-run share accepted.
void simulate_scheme(const plan_options& o, std::ostream& out, const scheme_plans& plans, quality_model model) {
    const std::int32_t N = *o.lot;
    const scheme_quality q = quality_of(model, N, *o.lot_fraction, o.p_typed);
    std::mt19937_64 random(static_cast<std::uint64_t>(o.seed.value_or(1)));
    out << "lot inspection n d decision switch\n";
    scheme_state state;
    std::int64_t accepted = 0;
    for (std::int32_t lot = 1; lot <= *o.simulate; ++lot) {
        const std::int32_t n = std::min(plan_on(plans, state.on).resolved_n, N);
        const std::int32_t d = model == quality_model::lot       ? draw_sample(random, N, q.count, n)
                               : model == quality_model::defects ? draw_nonconformities(random, N, q.count, n)
                                                                 : draw_from_process(random, q.rate, n);
        const scheme_step step = scheme_decision(plans, state, d, !o.no_reduced);
        accepted += step.accepted ? 1 : 0;
        out << count_text(lot) << " " << name_of(state.on) << " " << count_text(n) << " " << count_text(d) << " "
            << (step.accepted ? "accepted" : "rejected") << (step.change.empty() ? "" : " ") << step.change << "\n";
        state = step.next;
    }
    const scheme_point expected = scheme_with(plans, chances_under(model, plans, q), !o.no_reduced);
    out << "accepted " << count_text(accepted) << " of " << count_text(*o.simulate) << " lots ("
        << measure_text(static_cast<double>(accepted) / *o.simulate) << "); the chain's Pa(scheme) = "
        << measure_text(expected.Pa) << " at " << quality_point_text(model, q) << "\n";
}

// The qualities of the table: from 0 to --to, or to where the normal plan's
// curve ends (its Pa first below 0.01).
std::vector<scheme_quality> scheme_qualities(const plan_options& o, const scheme_plans& plans, quality_model model) {
    const std::int32_t N = *o.lot;
    const std::int32_t normal_n = std::min(plans.normal.resolved_n, N - 1), c = plans.normal.resolved_ac;
    const std::int32_t count = o.points.value_or(default_points);
    std::vector<scheme_quality> qualities{{0, 0.0}};
    if (model == quality_model::process) {
        const rate_plan normal{model, N, normal_n, c};
        const double end =
            o.to ? *o.to : std::nextafter(rate_with_pa_at_least(normal, curve_end_level().value), 2.0);
        for (std::int32_t i = 1; i < count; ++i) qualities.push_back({0, i == count - 1 ? end : end * i / (count - 1)});
        return qualities;
    }
    std::int32_t last = 0;
    if (o.to) {
        last = quality_of(model, N, *o.to, o.to_typed).count;
    } else if (model == quality_model::lot) {
        last = first_D_below_or_last({N, normal_n, c}, curve_end_level());
    } else {
        const count_level end = largest_M_with_pa_at_least({N, normal_n, c}, curve_end_level());
        last = end.M ? std::min(*end.M, largest_unit_lot_count - 1) + 1 : 1;
    }
    for (const std::int32_t k : curve_items(last, count - 1)) {
        qualities.push_back({k, model == quality_model::lot ? corrected_fraction(N, k) : per_unit(N, k)});
    }
    return qualities;
}

// The mean lots to the first discontinuation, with as many significant digits
// as its bound supports, at most 6; where it supports none, "more than 1e12"
// if the figure is surely that large (or beyond the doubles' range), else
// "unresolved".
std::string lots_to_stop_text(const scheme_point& point) {
    if (!point.lots_to_stop) return "never";
    const double lots = *point.lots_to_stop, error = point.lots_to_stop_error;
    if (std::isfinite(lots) && error < 0.05) {
        const int digits = std::clamp(static_cast<int>(std::floor(-std::log10(2 * error))), 1, 6);
        return chars_text(lots, std::chars_format::general, digits);
    }
    if (!std::isfinite(lots) || lots * (1 - std::min(error, 1.0)) > 1e12) return "more than 1e12";
    return "unresolved";
}

// The chain's figures at each quality of the table.
void scheme_table(const plan_options& o, std::ostream& out, std::ostream& err, const scheme_plans& plans,
                  quality_model model) {
    const std::vector<scheme_quality> qualities = scheme_qualities(o, plans, model);
    std::vector<scheme_point> points(qualities.size());
    // The rows on all cores, a block at a time between reports of progress;
    // each is its own chain, so the bits are the same.
    progress_line progress{err, o.terminal, program};
    constexpr std::size_t block = 256;
    for (std::size_t from = 0; from < qualities.size(); from += block) {
        parallel_for(std::min(block, qualities.size() - from), [&](std::size_t k) {
            const scheme_quality& q = qualities[from + k];
            points[from + k] = model == quality_model::lot
                                   ? scheme_at(plans, q.count, !o.no_reduced)
                                   : scheme_with(plans, chances_under(model, plans, q), !o.no_reduced);
        });
        if (progress_due(progress)) {
            show_progress(progress, "scheme: " + grouped_count_text(static_cast<std::int64_t>(from + block)) + " of " +
                                        grouped_count_text(static_cast<std::int64_t>(qualities.size())) + " rows");
        }
    }
    end_progress(progress);
    out << quality_header(model)
        << " Pa(normal) Pa(tightened) Pa(reduced) Pa(scheme) ASN(scheme) normal% tightened% reduced% lots-to-stop\n";
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        const scheme_point& point = points[i];
        out << quality_text(model, qualities[i]) << " " << measure_text(point.chances.normal_accept) << " "
            << measure_text(point.chances.tightened_accept) << " " << measure_text(point.chances.reduced_accept) << " "
            << measure_text(point.Pa) << " " << items_text(point.ASN) << " " << percent_text(point.normal_share) << " "
            << percent_text(point.tightened_share) << " " << percent_text(point.reduced_share) << " "
            << lots_to_stop_text(point) << "\n";
    }
}

// The first line: the column, in percent of items or nonconformities per
// hundred units; then, in a lot, how its D was taken where N AQL / 100 is not
// a whole number of items.
void column_lines(std::ostream& out, std::int32_t N, int column, quality_model model) {
    const std::string_view typed = aql_texts[column];
    if (model == quality_model::defects) {
        out << "AQL " << typed << " per 100 units (the table's column)\n";
        return;
    }
    out << "AQL " << typed << " % (the table's column)\n";
    if (model != quality_model::lot) return;
    const probability_level aql = scaled_level(*decimal_level(typed), 1, 100);
    const risk_point point = settle_level(N, aql);
    if (nearest_whole(aql, N) < 1) {
        out << "D = " << count_text(point.D) << " is p = " << measure_text(point.p) << ": the lot has no room for "
            << typed << " %\n";
    } else {
        out << whole_items_remark("AQL", std::string(typed) + "%", N, point);
    }
}

int level_of(const plan_options& o) { return *level_index(o.level.empty() ? "II" : o.level); }

// The model a column is evaluated under: the one asked for, else the
// column's own (nonconforming items in the lot up to AQL 10, nonconformities
// per hundred units above it).
quality_model model_of_column(const plan_options& o, int column) {
    if (o.model_given) return o.model;
    return column > last_fraction_column ? quality_model::defects : quality_model::lot;
}


// A column of nonconformities per hundred units under a model of items.
std::string column_model_problem(const plan_options& o) {
    if (o.standard_aql.empty() || !o.model_given || o.model == quality_model::defects) return "";
    if (*aql_column(o.standard_aql) <= last_fraction_column) return "";
    return "--aql " + o.standard_aql + ": an AQL above 10 is in nonconformities per hundred units, which only --model " +
           "defects evaluates";
}

}  // namespace

// Nonconformities in the lot: the column's AQL of N units must be a count
// one lot may hold.
std::string column_count_problem(const plan_options& o) {
    if (o.standard_aql.empty() || !o.lot) return "";
    const int column = *aql_column(o.standard_aql);
    if (model_of_column(o, column) != quality_model::defects) return "";
    const probability_level aql = scaled_level(*decimal_level(aql_texts[column]), 1, 100);
    if (count_fits(aql, *o.lot)) return "";
    return count_beyond_text("--aql " + o.standard_aql, aql, *o.lot);
}

std::string check_standard(const plan_options& o) {
    if (const std::string problem = standard_table_problem(o); !problem.empty()) return problem;
    if (o.variables) return check_standard_variables(o);
    return first_problem({needed(o.lot.has_value(), "--lot"), needed(!o.standard_aql.empty(), "--aql"),
                          column_model_problem(o), column_count_problem(o)});
}

int standard(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.variables) return standard_variables(o, out, err);
    const std::int32_t N = *o.lot;
    const int level = level_of(o);
    const int column = *aql_column(o.standard_aql);
    const code_letter letter = code_letter_for(N, level);
    const std::string lots = letter.range->lot_max == 0
                                 ? count_text(letter.range->lot_min) + " and over"
                                 : count_text(letter.range->lot_min) + " to " + count_text(letter.range->lot_max);
    const quality_model model = model_of_column(o, column);
    out << model_line(model, true);
    column_lines(out, N, column, model);
    out << "code letter: " << letter.letter << " (lot " << lots << ", level " << level_names[level] << ")\n";
    const std::vector<inspection> shown =
        o.inspection_name.empty() ? std::vector<inspection>{inspection::normal, inspection::tightened, inspection::reduced}
                                  : std::vector<inspection>{inspection_of(o.inspection_name)};
    for (const inspection which : shown) inspection_lines(out, N, letter, column, which, model);
    // The plan as it decides a lot: a reduced one accepts below Re.
    const inspection asked = inspection_of(o.inspection_name);
    const table_cell& cell = standard_cell(asked, letter.letter, column);
    out << "plan: n = " << count_text(cell.resolved_n) << ", c = " << count_text(accepting_count(cell, asked)) << "\n";
    return 0;
}

std::string check_scheme(const plan_options& o) {
    if (const std::string problem = standard_table_problem(o); !problem.empty()) return problem;
    return first_problem({
        column_model_problem(o),
        column_count_problem(o),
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
    const int column = *aql_column(o.standard_aql);
    const scheme_plans plans = scheme_plans_for(*o.lot, letter.letter, column);
    const quality_model model = model_of_column(o, column);
    out << model_line(model, true);
    column_lines(out, *o.lot, column, model);
    out << "code letter: " << letter.letter << ", normal: " << cell_plan_text(plans.normal)
        << ", tightened: " << cell_plan_text(plans.tightened) << ", reduced: " << cell_plan_text(plans.reduced)
        << (o.no_reduced ? " (not used)" : "") << "\n";
    if (o.simulate) {
        simulate_scheme(o, out, plans, model);
    } else {
        scheme_table(o, out, err, plans, model);
    }
    return 0;
}

}  // namespace tamrel::plan_tool
