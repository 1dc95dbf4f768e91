// assess and curve: what a given plan does at the risk points and over its
// OC curve.
#include "math/accurate/approximations.h"
#include "math/classic/oc_math.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/explained.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/plan_notation.h"

namespace tamrel::plan_tool {

namespace {


// The plan of assess and curve: --plan, or --lot, --sample and --accept.
multiple_plan plan_of(const plan_options& o) {
    // The optionals are read unchecked, so check_plan_given must have passed first, as it does
    // through check_assess and check_curve. The three numbers become a plan of one stage, and the
    // code after this handles a multiple_plan only.
    if (o.plan) return *o.plan;
    return single_stage({*o.lot, *o.sample, *o.accept});
}

}  // namespace

// An empty string means no problem. The two branches are opposites: without --plan a missing
// number is the problem, with it a number that is given. lot_needed matters in the first branch
// only; --lot beside --plan is refused either way.
std::string check_plan_given(const plan_options& o, bool lot_needed) {
    if (!o.plan) {
        return first_problem({lot_needed ? needed(o.lot.has_value(), "--lot") : "", needed(o.sample.has_value(), "--sample"),
                              needed(o.accept.has_value(), "--accept")});
    }
    auto with_plan = [](bool given, std::string_view name) {
        return given ? std::string(name) + ": does not apply with --plan (it holds the whole plan)" : "";
    };
    return first_problem({with_plan(o.lot.has_value(), "--lot"), with_plan(o.sample.has_value(), "--sample"),
                          with_plan(o.accept.has_value(), "--accept")});
}

namespace {

// What assess says and explains, a figure at a time.
struct assess_report {
    // Both are references, so a report must not outlive the options and stream of the assess call
    // that makes it.
    const plan_options& o;
    std::ostream& out;
    // Writes nothing unless --explain was given. The sentence is indented under the figure it
    // explains, so call it after that figure's line has ended.
    void say(std::string_view sentence) const {
        if (o.explain) out << "  " << sentence << "\n";
    }
};

// One risk point as assess reports it: the producer's (Pa at least 1 -
// alpha at the AQL, the risk that of rejection) or the consumer's (Pa at most
// beta at the LTPD, the risk that of acceptance).
struct risk_side {
    std::string_view heading, short_name, risk, symbol;
    // Picks the side throughout risk_point_line: which options are read, whether the risk is
    // turned into its complement, the direction of the comparison and the tail that is printed.
    bool at_least;
};
constexpr risk_side producer_side{"producer's point: AQL", "AQL", "producer's risk", "alpha", true};
constexpr risk_side consumer_side{"consumer's point: LTPD", "LTPD", "consumer's risk", "beta", false};

// The point's line, each risk from the tail that is small, never as 1 minus
// the other; the decision exact.
multiple_oc risk_point_line(const assess_report& r, const multiple_plan& plan, const risk_side& side) {
    // typed is the risk as printed, level the Pa it is held against. An alpha of 0.05 gives the
    // level 0.95, and Pa must be at least that; a beta of 0.10 stays 0.10, and Pa must be at most
    // that.
    const probability_level typed = side.at_least ? alpha_of(r.o) : beta_of(r.o);
    const probability_level level = side.at_least ? complement_level(typed) : typed;
    // The quality becomes a whole count D in the lot of N, and Pa, the comparison and the verdict
    // all use this D. whole_items_remark gets the typed quality as well as the settled point.
    const risk_point point = settle(plan.N, side.at_least ? r.o.aql_typed : r.o.ltpd_typed);
    const multiple_oc at = multiple_plan_oc(plan, point.D);
    exactness how;
    const comparison made = compare_multiple_accept(plan, point.D, at, level);
    // The comparison has to be noted before within_text(how) is printed, since that text reports
    // on what was noted.
    how.note(made);
    const bool meets = side.at_least ? meets_at_least(made) : meets_at_most(made);
    r.out << point_text(side.heading, point) << ", Pa = " << measure_text(at.Pa, at.ln_Pa) << ", " << side.risk << " = "
          << (side.at_least ? measure_text(at.reject, at.ln_reject) : measure_text(at.Pa, at.ln_Pa)) << ": "
          << (meets ? "meets" : "does not meet") << " "
          << side.symbol << " = " << measure_text(typed.value) << within_text(how) << "\n"
          << whole_items_remark(side.short_name, side.at_least ? r.o.aql_typed : r.o.ltpd_typed, plan.N, point);
    r.say(side.at_least ? explained::producer(point, plan.N, meets) : explained::consumer(point, plan.N, meets));
    // Handed back so that sample_number can print the ASN at this point without computing it
    // again.
    return at;
}

// p95, p50 and p10: the largest D still accepted that often.
void quality_levels(const assess_report& r, const multiple_plan& plan) {
    // The first element names std::pair because the list's type is deduced from it; the braced
    // ones after it convert to that type. The levels are ratios of whole numbers: 0.95 and 0.1
    // have no exact value as a double.
    for (const auto& [name, level] :
         {std::pair{"p95", fraction_level(95, 100)}, {"p50", fraction_level(1, 2)}, {"p10", fraction_level(1, 10)}}) {
        r.out << name << " = ";
        const level_point found = largest_D_with_multiple_pa_at_least(plan, level);
        // Without a D the line reads "none". How the search was settled is printed in both cases,
        // as "none" is a result of it too.
        if (found.D) {
            r.out << measure_text(corrected_fraction(plan.N, *found.D)) << " (D = " << count_text(*found.D) << ")"
                  << within_text(found.how) << "\n";
        } else {
            r.out << "none" << within_text(found.how) << "\n";
        }
        r.say(explained::level(name, found.D.has_value()));
    }
}

// The ASN at the points given and its largest value; a single plan's is n.
void sample_number(const assess_report& r, const multiple_plan& plan, const std::optional<multiple_oc>& at_aql,
                   const std::optional<multiple_oc>& at_ltpd, const multiple_extremes& extremes) {
    // A single plan always inspects its whole sample, so its ASN is n at every quality, and the
    // points and extremes passed in are not needed.
    if (const auto single = as_single(plan)) {
        r.out << "ASN = " << count_text(single->n) << "\n";
        r.say(explained::single_asn);
        return;
    }
    std::vector<std::string> parts;
    // A point that was not asked for is left out. The largest ASN is always added, so the list is
    // never empty.
    if (at_aql) parts.push_back(items_text(at_aql->ASN) + " at the AQL");
    if (at_ltpd) parts.push_back(items_text(at_ltpd->ASN) + " at the LTPD");
    parts.push_back("largest " + items_text(extremes.largest_ASN) + " at p = " +
                    measure_text(corrected_fraction(plan.N, extremes.asn_D)) + " (D = " + count_text(extremes.asn_D) +
                    ")");
    r.out << "ASN = ";
    for (std::size_t i = 0; i < parts.size(); ++i) r.out << (i == 0 ? "" : ", ") << parts[i];
    r.out << "\n";
    r.say(explained::multiple_asn);
}

}  // namespace

namespace {

// The options of a variables plan, without --variables.
std::string variables_options_problem(const plan_options& o) {
    // Reports the first of these that is given, in this order. Callers must have dealt with
    // --variables already, as the options are valid there.
    for (const auto& [given, name] : {std::pair{o.k.has_value(), "--k"}, {o.M.has_value(), "--M"},
                                      {o.sigma.has_value(), "--sigma"}}) {
        if (given) return std::string(name) + ": has no effect without --variables";
    }
    return "";
}

}  // namespace

// Branches in the order assess does, variables first, then the model, so that each family's
// options are checked by its own function before its own command reads them. A new family needs
// its branch in both. --curtail is refused before the other models' check is called.
std::string check_assess(const plan_options& o) {
    if (o.variables) return check_variables_assess(o);
    if (const std::string problem = variables_options_problem(o); !problem.empty()) return problem;
    if (o.curtail && o.model != quality_model::lot) return "--curtail: curtailed inspection is computed for the lot's model";
    if (o.model != quality_model::lot) return check_rate_assess(o);
    // All the arguments are evaluated before the call, so each must hold up by itself even when an
    // earlier one has found a problem. --curtail needs a risk point because curtailed_line prints
    // at those points only and would otherwise have nothing to list.
    return first_problem({check_plan_given(o, true), o.alpha && !o.aql ? "--alpha: has no effect without --aql" : "",
                          o.beta && !o.ltpd ? "--beta: has no effect without --ltpd" : "",
                          o.curtail && !o.aql && !o.ltpd ? "--curtail: needs --aql or --ltpd (the ASN is given there)"
                                                         : ""});
}

namespace {

// "curtailed ASN (semi) = 96.31 at the AQL, 60.12 at the LTPD": each sample
// inspected item by item and stopped once its decision is certain.
void curtailed_line(const plan_options& o, std::ostream& out, const multiple_plan& plan) {
    // Read unchecked: call this only when --curtail was given.
    const bool full = *o.curtail == curtailment::full;
    std::vector<std::string> parts;
    // As in the other lists, the first element fixes the type. The typed quality is passed by
    // pointer and followed only once its rate is known to be given; settling it again gives the
    // same D as the risk point's line.
    for (const auto& [rate, typed, name] : {std::tuple{o.aql, &o.aql_typed, "AQL"}, {o.ltpd, &o.ltpd_typed, "LTPD"}}) {
        if (!rate) continue;
        const std::int32_t D = settle(plan.N, *typed).D;
        const curtailed_asn found = curtailed_asn_of(plan, {false, plan.N, D, 0}, *o.curtail);
        // A point whose ASN was not computed still gets its entry, with words in place of the
        // number, so the other point's figure is kept.
        parts.push_back(found.computed ? items_text(found.ASN) + " at the " + name
                                       : std::string("not computed at the ") + name + " (too many items and counts)");
    }
    out << "curtailed ASN (" << (full ? "full" : "semi") << ") = ";
    for (std::size_t i = 0; i < parts.size(); ++i) out << (i == 0 ? "" : ", ") << parts[i];
    out << "\n";
}

}  // namespace

// The status is 0 even when a risk point is not met: the verdict is in the text alone. The
// extremes are found once, before the AOQL, ATI and ASN lines that read them.
int assess(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.variables) return assess_variables(o, out, err);
    if (o.model != quality_model::lot) return assess_rates(o, out, err);
    const multiple_plan plan = plan_of(o);
    const assess_report r{o, out};
    out << "plan: " << plan_numbers_text(plan, false) << "\n";
    r.say(explained::plan(plan));
    std::optional<multiple_oc> at_aql, at_ltpd;
    if (o.aql) at_aql = risk_point_line(r, plan, producer_side);
    if (o.ltpd) at_ltpd = risk_point_line(r, plan, consumer_side);
    quality_levels(r, plan);
    // Progress goes to err and the results to out. It is ended before the AOQL line is printed.
    progress_line progress{err, o.terminal, program};
    const multiple_extremes extremes = multiple_plan_extremes(plan, [&](std::int64_t evaluated) {
        // Called back during the search; leaving early here avoids building the text when no
        // update is due.
        if (!progress_due(progress)) return;
        show_progress(progress, "assess: the AOQL and the largest ASN, " + grouped_count_text(evaluated) +
                                    " lots evaluated so far");
    });
    end_progress(progress);
    out << "AOQL = " << measure_text(extremes.at_aoql.AOQ) << " at p = "
        << measure_text(corrected_fraction(plan.N, extremes.aoql_D)) << " (D = " << count_text(extremes.aoql_D) << ")"
        << within_text(extremes.how) << "\n";
    r.say(explained::aoql);
    // This is the ATI at the quality where the AOQ is largest, which need not be the largest ATI.
    out << "ATI = " << items_text(extremes.at_aoql.ATI) << " at the AOQL (Pa = " << measure_text(extremes.at_aoql.Pa)
        << ")\n";
    r.say(explained::ati);
    sample_number(r, plan, at_aql, at_ltpd, extremes);
    if (o.curtail) curtailed_line(o, out, plan);
    return 0;
}

// --at and --step against each other, --to and --points, and the model.
std::string asked_problem(const plan_options& o) {
    const bool asked = o.step || !o.at.empty();
    // Comes first: once it passes, at most one of --at and --step is given, and the choice of name
    // in the --points message below relies on that.
    if (!o.at.empty() && o.step) return "--at and --step: give one (the rows' qualities, or their step)";
    if (!o.at.empty() && o.to) return "--to: does not apply with --at";
    if (asked && o.points) return std::string("--points: does not apply with ") + (o.step ? "--step" : "--at");
    // Nonconformities per unit can exceed 1, so the bound below is skipped for the defects model,
    // but not for variables or sequential plans.
    if (o.model == quality_model::defects && !o.variables && !o.sequential) return "";
    for (const probability_level& q : o.at) {
        // Written as a negated <= so that a NaN is refused too; a plain > 1 would let it through.
        if (!(q.value <= 1)) return "--at: " + chars_text(q.value) + " is above 1, the whole lot nonconforming";
    }
    if (o.step && !(o.step->value <= 1)) return "--step " + o.step_typed + ": above 1, the whole lot nonconforming";
    return "";
}

// The checks on the rows asked for come first as they concern every family. Sequential plans must
// branch off before the loop below, which refuses options that they use.
std::string check_curve(const plan_options& o) {
    if (const std::string problem = asked_problem(o); !problem.empty()) return problem;
    if (o.variables) return check_variables_curve(o);
    if (const std::string problem = variables_options_problem(o); !problem.empty()) return problem;
    if (o.sequential) return check_sequential_curve(o);
    // The risk points and the truncation are a sequential plan's only.
    for (const auto& [given, name] : {std::pair{o.aql.has_value(), "--aql"}, {o.ltpd.has_value(), "--ltpd"},
                                      {o.alpha.has_value(), "--alpha"}, {o.beta.has_value(), "--beta"},
                                      {o.truncate.has_value(), "--truncate"}, {o.group.has_value(), "--group"}}) {
        if (given) return std::string(name) + ": does not apply to curve";
    }
    if (o.curtail && o.model != quality_model::lot) return "--curtail: curtailed inspection is computed for the lot's model";
    if (o.curtail && o.approximations) return "--curtail: does not apply with --approx";
    if (o.model != quality_model::lot) return check_rate_curve(o);
    // curve reads as_single(plan) unchecked under --approx and depends on this refusal. Without
    // --plan the plan has one stage, so only --plan needs the test.
    return first_problem({o.approximations && o.plan && !as_single(*o.plan)
                              ? "--approx: the binomial and Poisson values are for single plans"
                              : "",
                          check_plan_given(o, true)});
}

int curve(const plan_options& o, std::ostream& out, std::ostream& err) {
    if (o.variables) return curve_variables(o, out, err);
    if (o.sequential) return curve_sequential(o, out, err);
    if (o.model != quality_model::lot) return curve_rates(o, out, err);
    const multiple_plan plan = plan_of(o);
    progress_line progress{err, o.terminal, program};
    // The last D of the rows: the one --to settles to, else one found from the plan and
    // curve_end_level. The step can be checked only against this end, so that check is made here
    // and not in check_curve, still before any row is computed.
    const std::int32_t last = o.to ? settle(plan.N, o.to_typed).D : first_D_below_or_last_multiple(plan, curve_end_level());
    if (const std::string why = step_problem(o, corrected_fraction(plan.N, last)); !why.empty()) return fail(err, why);
    const std::vector<curve_row> rows =
        curve_at(plan, row_counts(o, plan.N, plan.N, last, o.points.value_or(default_points)), &progress);
    // A single plan has no ASN column, as the value would be n in every row.
    const bool with_asn = !as_single(plan);
    if (o.approximations) {
        // The binomial and Poisson values of the same plan at p = D / N, the
        // models that sample from an endless process.
        const sampling_plan single = *as_single(plan);
        out << asked_header(o, ' ') << "p D Pa Pa(binomial) Pa(Poisson) AOQ ATI\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const curve_row& row = rows[i];
            // asked_column gets the same index as rows, so the rows must keep the order of the
            // qualities asked for. Both approximations use row.p, the fraction of the row's whole
            // count D.
            out << asked_column(o, i, ' ') << measure_text(row.p) << " " << count_text(row.D) << " " << measure_text(row.Pa) << " "
                << measure_text(binomial_acceptance(single.n, single.c, row.p)) << " "
                << measure_text(poisson_acceptance(single.n, single.c, row.p)) << " " << measure_text(row.AOQ) << " "
                << items_text(row.ATI) << "\n";
        }
    } else if (o.curtail) {
        // The curtailed ASN as the last column.
        const bool full = *o.curtail == curtailment::full;
        out << asked_header(o, ' ') << (with_asn ? "p D Pa ASN AOQ ATI" : "p D Pa AOQ ATI")
            << (full ? " ASN(full)\n" : " ASN(semi)\n");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const curve_row& row = rows[i];
            // Computed anew for each row at its D. Where it was not computed a "-" stands in, so
            // that every line keeps the same number of columns.
            const curtailed_asn c = curtailed_asn_of(plan, {false, plan.N, row.D, 0}, *o.curtail);
            out << asked_column(o, i, ' ') << row_text(row, with_asn, ' ') << " " << (c.computed ? items_text(c.ASN) : std::string("-")) << "\n";
        }
    } else {
        out << asked_header(o, ' ') << (with_asn ? "p D Pa ASN AOQ ATI\n" : "p D Pa AOQ ATI\n");
        for (std::size_t i = 0; i < rows.size(); ++i) out << asked_column(o, i, ' ') << row_text(rows[i], with_asn, ' ') << "\n";
    }
    // The file comes after the table, so a failed write gives status 1 with the table already
    // printed. Only the plan and rows are passed on, not the approximations or curtailed ASN
    // computed above.
    if (!o.output.empty() && !write_curve_file(o.output, plan, rows, err)) return 1;
    return 0;
}

}  // namespace tamrel::plan_tool
