// sequential: Wald's plan for two risk points, item by item (or a group at a
// time) and truncated, with its table of acceptance and rejection numbers and
// what it does exactly at both points beside Wald's approximations.
#include <cmath>
#include <optional>
#include <random>

#include "models/plan_measures.h"
#include "models/rate_plans.h"
#include "models/sequential_plan.h"
#include "models/standard_scheme.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/report.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

std::string check_sequential(const plan_options& o) {
    const bool process = o.model == quality_model::process;
    // These defaults serve the check of the sum. Wald's h1 grows with the logarithm of (1 - alpha)
    // / beta, which is 0.95 / 0.10 = 9.5 here; at a sum of 1 or more the ratio is at most 1 and
    // the acceptance line loses its meaning.
    const double alpha = o.alpha.value_or(0.05), beta = o.beta.value_or(0.10);
    return first_problem({
        o.model == quality_model::defects
            ? "--model defects: a sequential plan counts nonconforming items (lot or process)"
            : "",
        needed(o.aql.has_value(), "--aql"),
        needed(o.ltpd.has_value(), "--ltpd"),
        !process ? needed(o.lot.has_value(), "--lot") : "",
        process && o.lot ? "--lot: does not apply with --model process (the items come from the process)" : "",
        !(alpha + beta < 1) ? "--alpha and --beta: their sum must be below 1" : "",
        o.lot && o.truncate && *o.truncate > *o.lot
            ? "--truncate " + count_text(*o.truncate) + ": must be at most N = " + grouped_count_text(*o.lot)
            : "",
        o.truncate && o.group && *o.group > *o.truncate
            ? "--group " + count_text(*o.group) + ": must be at most the truncation, " + grouped_count_text(*o.truncate)
            : "",
        o.simulate && !o.lot_fraction ? "--p: required with --simulate" : "",
        !o.simulate && o.lot_fraction ? "--p: has no effect without --simulate" : "",
        !o.simulate && o.seed ? "--seed: has no effect without --simulate" : "",
    });
}

namespace {

// A risk point in the two forms the report needs: p as a double for Wald's formulas and the law
// for the exact calculation. Both must describe the same quality, or the two results printed side
// by side would not be comparable.
struct point_of_plan {
    double p;  // the fraction the OC is computed at: D / N in the lot
    item_law law;
    std::string text;  // "AQL p = 0.01000 (D = 20)" or "AQL p = 0.01000"
};

point_of_plan point_at(const plan_options& o, bool producer) {
    const double typed = producer ? *o.aql : *o.ltpd;
    const std::string name = producer ? "AQL" : "LTPD";
    // A process has no whole number of items, so the typed fraction stands as it is and the law's
    // lot fields stay 0.
    if (o.model == quality_model::process) {
        return {typed,
                {true, 0, 0, typed_rate(producer ? o.aql_typed : o.ltpd_typed).value},
                name + " p = " + measure_text(typed)};
    }
    // In a lot the quality is settled first, and p becomes D / N, not the typed value: 0.65% of
    // 500 items gives D = 3 and p = 0.006. Wald's values and the exact ones are then both taken at
    // 0.006.
    const risk_point point = settle(*o.lot, producer ? o.aql_typed : o.ltpd_typed);
    return {point.p, {false, *o.lot, point.D, 0}, point_text(name, point)};
}

// The default truncation for the points under the model.
std::int64_t default_truncation(const plan_options& o, const point_of_plan& aql, const point_of_plan& ltpd) {
    // The default rests on the single plan for the same two points, so the law is built from the
    // settled D values in a lot and from the typed rates in a process. The levels are again Pa at
    // least 1 - alpha and at most beta. A result of 0 means there is no such plan, which setup_of
    // reports.
    const design_law law =
        o.model == quality_model::process
            ? rate_law(quality_model::process, 0, typed_rate(o.aql_typed), typed_rate(o.ltpd_typed))
            : lot_law(*o.lot, static_cast<std::int32_t>(aql.law.D), static_cast<std::int32_t>(ltpd.law.D));
    return tamrel::default_truncation(law, complement_level(alpha_of(o)), beta_of(o));
}

// A negative acceptance number means that no count, not even 0, allows acceptance yet. With h1 =
// 0.939 and s = 0.03975, s m - h1 is about -0.025 at m = 23, shown as "#", and about 0.015 at m =
// 24, where d = 0 is enough.
std::string number_cell(std::int64_t accept) { return accept < 0 ? "#" : count_text(accept); }

// One row for each m where a decision is possible and either number changes.
void numbers_table(std::ostream& out, const sequential_plan& plan) {
    out << "m accept-at-most reject-at-least\n";
    // A rejection number is a count and cannot be -2, so the first decision point differs from
    // this start and is printed.
    sequential_numbers shown{-2, -2};
    for (std::int64_t m = 1; m <= plan.truncate; ++m) {
        // Decisions fall at the end of each group and at the truncation, even when that cuts a
        // group short: groups of 5 truncated at 12 decide at m = 5, 10 and 12.
        if (m % plan.group != 0 && m != plan.truncate) continue;
        const sequential_numbers now = numbers_at(plan, m);
        // A row that repeats both numbers is left out, so a printed row holds for later decision
        // points until the next row.
        if (now.accept == shown.accept && now.reject == shown.reject) continue;
        out << count_text(m) << " " << number_cell(now.accept) << " " << count_text(now.reject) << "\n";
        shown = now;
    }
}

void point_line(const plan_options& o, std::ostream& out, const sequential_plan& plan, const point_of_plan& at,
                bool producer, const sequential_oc& oc) {
    const probability_level typed = producer ? alpha_of(o) : beta_of(o);
    const probability_level level = producer ? complement_level(typed) : typed;
    // Pa comes here with a bound on its error, so the decision is made against that bound and not
    // on the bare double. If the bound leaves it unsettled, how carries the margin to the end of
    // the line.
    const comparison made = compare_by_bound(oc.Pa, oc.Pa_error, level);
    exactness how;
    how.note(made);
    const bool meets = producer ? meets_at_least(made) : meets_at_most(made);
    // The producer's risk is the computed rejection probability, not 1 - Pa, which would lose its
    // digits when Pa is close to 1.
    const double risk = producer ? oc.reject : oc.Pa;
    out << (producer ? "producer's point: " : "consumer's point: ") << at.text << ", Pa = " << measure_text(oc.Pa)
        << " (Wald: " << measure_text(wald_at(plan, at.p).Pa) << "), "
        << (producer ? "producer's risk" : "consumer's risk") << " = " << measure_text(risk) << ": "
        << (meets ? "meets" : "does not meet") << " " << (producer ? "alpha" : "beta") << " = "
        << measure_text(typed.value) << within_text(how) << "\n";
}

std::string asn_text(double asn) { return chars_text(asn, std::chars_format::fixed, 1); }

// Lots inspected item by item as a trainer shows it, a line for each item:
// from a lot of N with D = N p nonconforming (each item drawn from those
// left, as the scheme's simulation draws) or from a process. The same stream
// on every machine for a seed.
void simulate(const plan_options& o, std::ostream& out, const sequential_plan& plan) {
    // check_sequential demands --p whenever --simulate is given, so the fraction is present here.
    const double p = *o.lot_fraction;
    // The lot's D is settled from the typed text in the same way as the risk points. A process has
    // no D and draws by p.
    const std::int64_t D = o.lot ? settle(*o.lot, o.p_typed).D : 0;
    // One generator runs through all the lots, so each lot starts where the one before left the
    // stream. Adding a draw or changing the order of the lots changes the lots that follow, even
    // for the same seed. Without --seed the seed is 1.
    std::mt19937_64 random(static_cast<std::uint64_t>(o.seed.value_or(1)));
    out << "simulation at p = " << measure_text(o.lot ? static_cast<double>(D) / *o.lot : p)
        << (o.lot ? " (D = " + count_text(D) + ")" : "") << "\n";
    // The first field says whether the items come from a process. With a lot, D and N set the
    // quality; without one, p does.
    const item_law law{!o.lot, o.lot.value_or(0), D, p};
    std::int64_t accepted = 0;
    for (std::int32_t lot = 1; lot <= *o.simulate; ++lot) {
        out << "lot " << count_text(lot) << ": m d decision\n";
        const sequential_walk walk = walk_one_lot(plan, law, random);
        // Each entry of d is the count so far after one more item. The walk ends with its
        // decision, so just the last line reads accept or reject, and items inside a group read
        // "go on".
        for (std::size_t i = 0; i < walk.d.size(); ++i) {
            const bool last = i + 1 == walk.d.size();
            out << count_text(static_cast<std::int64_t>(i + 1)) << " " << count_text(walk.d[i]) << " "
                << (!last ? "go on" : walk.accepted ? "accept" : "reject") << "\n";
        }
        if (walk.accepted) ++accepted;
    }
    out << "accepted " << count_text(accepted) << " of " << count_text(*o.simulate) << " lots\n";
}

}  // namespace

namespace {

// The plan's lines are built from the fractions as typed, while point_at settles them to whole
// items for the exact calculation. In a lot the lines and the points checked may therefore differ
// slightly: 0.0065 for the lines against 3 / 500 = 0.006 for the point.
sequential_points points_of(const plan_options& o) {
    return {*decimal_level(percent_as_decimal(o.aql_typed)), alpha_of(o),
            *decimal_level(percent_as_decimal(o.ltpd_typed)), beta_of(o)};
}

// The model, the lot, and how a typed fraction of it was taken as whole items.
void head_lines(const plan_options& o, std::ostream& out) {
    out << model_line(o.model, false);
    // The remarks on whole items need a lot, and a process has none, as check_sequential refuses
    // --lot there.
    if (!o.lot) return;
    out << "lot: N = " << count_text(*o.lot) << "\n"
        << whole_items_remark("AQL", o.aql_typed, *o.lot, settle(*o.lot, o.aql_typed))
        << whole_items_remark("LTPD", o.ltpd_typed, *o.lot, settle(*o.lot, o.ltpd_typed));
}

// "h1 = 0.939, h2 = 1.205, s = 0.03975"
std::string lines_text(const sequential_lines& L) {
    // The slope gets four significant digits and not three decimals, because it lies among small
    // fractions: 0.03975 would shrink to 0.040.
    return "h1 = " + chars_text(static_cast<double>(L.h1), std::chars_format::fixed, 3) +
           ", h2 = " + chars_text(static_cast<double>(L.h2), std::chars_format::fixed, 3) +
           ", s = " + chars_text(static_cast<double>(L.s), std::chars_format::general, 4);
}

std::string intercept_text(extended h) { return chars_text(static_cast<double>(h), std::chars_format::fixed, 6); }

// The points as the plan is computed at them, and the truncation: nothing,
// with the reason on err, where no single plan gives a default.
struct sequential_setup {
    point_of_plan aql, ltpd;
    // The truncation, where 0 means that none could be found; setup_of does not hand out a setup
    // with 0.
    std::int64_t T;
};
// Shared by the report, the design and the curve, so all three use the same points and the same
// truncation for the same options. When it gives nothing the reason is already on err, and the
// caller has just to return 1.
std::optional<sequential_setup> setup_of(const plan_options& o, std::ostream& err) {
    sequential_setup out{point_at(o, true), point_at(o, false), 0};
    out.T = o.truncate ? *o.truncate : default_truncation(o, out.aql, out.ltpd);
    if (out.T != 0) return out;
    fail(err, "no single plan meets both points here, so there is no default truncation: give --truncate");
    return std::nullopt;
}

// The plan's report from its truncation on: the table, both points and the ASN.
int plan_report(const plan_options& o, std::ostream& out, const sequential_plan& plan, const point_of_plan& aql,
                const point_of_plan& ltpd);

}  // namespace

int sequential(const plan_options& o, std::ostream& out, std::ostream& err) {
    // The setup comes before the first line of output, so a missing default truncation leaves out
    // empty.
    const std::optional<sequential_setup> setup = setup_of(o, err);
    if (!setup) return 1;
    const sequential_plan plan = plan_of(points_of(o), setup->T, o.group.value_or(1));
    head_lines(o, out);
    out << "lines: " << lines_text(plan.lines) << ": accept when d <= s m - h1, reject when d >= s m + h2\n";
    return plan_report(o, out, plan, setup->aql, setup->ltpd);
}

// Where sequential takes Wald's intercepts as they are, this searches plans of the same slope for
// one that meets both points exactly. The head and Wald's lines are printed before the outcome is
// tested, so they stand as a reference even when the search fails and the command returns 1.
int design_sequential_plan(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::optional<sequential_setup> setup = setup_of(o, err);
    if (!setup) return 1;
    const std::int64_t T = setup->T;
    // The search gets the settled laws of both points with the levels of Pa they must meet, the
    // same pairing that point_line checks afterwards. T stays fixed during the search, which is
    // why the failure message points to a later truncation.
    const sequential_design found = design_sequential(points_of(o), T, o.group.value_or(1), setup->aql.law,
                                                      setup->ltpd.law, complement_level(alpha_of(o)), beta_of(o));
    const sequential_plan walds = plan_of(points_of(o), T, o.group.value_or(1));
    head_lines(o, out);
    out << "Wald's lines: " << lines_text(walds.lines) << "\n";
    if (!found.found) {
        return fail(err, "no plan of slope s truncated at " + count_text(T) + " meets both points (" +
                             count_text(found.tried) + " plans tried): a later truncation may");
    }
    const sequential_plan& plan = found.plan;
    out << "plan: h1 = " << intercept_text(plan.lines.h1) << ", h2 = " << intercept_text(plan.lines.h2)
        << ", s = " << chars_text(static_cast<double>(plan.lines.s), std::chars_format::general, 4) << ", truncated at "
        << count_text(T) << " (the least ASN at the AQL of the plans of slope s that meet both points, of "
        << count_text(found.tried) << " tried)\n";
    return plan_report(o, out, plan, setup->aql, setup->ltpd);
}

namespace {

int plan_report(const plan_options& o, std::ostream& out, const sequential_plan& plan, const point_of_plan& aql,
                const point_of_plan& ltpd) {
    const std::int64_t T = plan.truncate;
    if (plan.group > 1) out << "groups: " << count_text(plan.group) << " items at a time, decisions after each group\n";
    // At the truncation there is no third choice: a count up to the acceptance number accepts and
    // any larger one rejects, so every lot is decided by m = T.
    const sequential_numbers last = numbers_at(plan, T);
    out << "truncated at m = " << count_text(T) << (o.truncate ? "" : " (three times the single plan's sample)")
        << ": there accept when d <= " << count_text(last.accept) << ", else reject\n";
    numbers_table(out, plan);

    // Each exact result is computed once and used twice, for the point's own line and for its ASN
    // below.
    const sequential_oc at_aql = sequential_oc_of(plan, aql.law), at_ltpd = sequential_oc_of(plan, ltpd.law);
    point_line(o, out, plan, aql, true, at_aql);
    point_line(o, out, plan, ltpd, false, at_ltpd);
    item_law range = aql.law;
    // The ASN of a sequential plan usually peaks at a quality between the AQL and the LTPD, near
    // the slope s, where the count stays longest between the lines. The two ASNs alone would then
    // understate the inspection to expect.
    const largest_asn largest = largest_asn_of(plan, range);
    out << "ASN = " << asn_text(at_aql.ASN) << " at the AQL (Wald: " << asn_text(wald_at(plan, aql.p).ASN) << "), "
        << asn_text(at_ltpd.ASN) << " at the LTPD (Wald: " << asn_text(wald_at(plan, ltpd.p).ASN) << "), largest "
        << asn_text(largest.ASN) << " at p = " << measure_text(largest.p)
        << (o.lot ? " (D = " + count_text(largest.D) + ")" : "") << "\n";
    if (o.simulate) simulate(o, out, plan);
    return 0;
}

}  // namespace

std::string check_sequential_curve(const plan_options& o) {
    // These options describe a fixed plan or an output that this curve does not have: the plan
    // comes from the two risk points, Wald's columns are printed anyway, and curve_sequential
    // writes to out alone.
    auto with_sequential = [](bool given, std::string_view name) { return not_with(given, name, "--sequential"); };
    return first_problem({
        with_sequential(o.sample.has_value(), "--sample"),
        with_sequential(o.accept.has_value(), "--accept"),
        with_sequential(o.plan.has_value(), "--plan"),
        with_sequential(o.approximations, "--approx"),
        with_sequential(!o.output.empty(), "-o"),
        check_sequential(o),
    });
}

namespace {

// The exact OC and Wald's at one quality: the lot's D (p = D / N) or a
// process's p.
struct sequential_row {
    // Stays 0 for a process, where p alone gives the quality.
    std::int64_t D;
    double p;
    sequential_oc oc;
    wald_values wald;
};
sequential_row row_at(const plan_options& o, const sequential_plan& plan, std::int64_t D, double p) {
    // The caller must pass p = D / N with a lot: the exact law reads the quality there from D,
    // while Wald's values are taken at p.
    item_law law{o.model == quality_model::process, o.lot.value_or(0), D, p};
    return {D, p, sequential_oc_of(plan, law), wald_at(plan, p)};
}

// Where the curve ends: the D (or p) of --to, else where Pa falls below 0.01.
double curve_end(const plan_options& o, const sequential_plan& plan) {
    // The result has two units: a count of items with a lot and a fraction without one. The caller
    // has to convert before comparing it with a fraction.
    if (o.lot) {
        if (o.to) return settle(*o.lot, o.to_typed).D;
        return static_cast<double>(tamrel::curve_end(plan, {false, *o.lot, 0, 0}).D);
    }
    if (o.to) return *o.to;
    return static_cast<double>(tamrel::curve_end(plan, {true, 0, 0, 0}).p);
}

}  // namespace

int curve_sequential(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::optional<sequential_setup> setup = setup_of(o, err);
    if (!setup) return 1;
    const sequential_plan plan = plan_of(points_of(o), setup->T, o.group.value_or(1));
    const std::int32_t count = o.points.value_or(default_points);
    const double end = curve_end(o, plan);
    // The step check works in fractions, so a lot's end is divided by N first: --to 4% with N =
    // 500 ends at D = 20 and is checked as 0.04. This precedes all output, so a refused step
    // prints no partial table.
    if (const std::string why = step_problem(o, o.lot ? end / *o.lot : end); !why.empty()) return fail(err, why);
    out << model_line(o.model, false);
    if (o.lot) {
        out << asked_header(o, ' ') << "p D Pa Pa(Wald) ASN ASN(Wald) AOQ ATI\n";
        // A lot can hold only whole numbers of nonconforming items, so the rows are chosen as
        // counts and p is derived from each D.
        const std::vector<std::int32_t> items = row_counts(o, *o.lot, *o.lot, static_cast<std::int32_t>(end), count);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::int32_t D = items[i];
            const double p = static_cast<double>(D) / *o.lot;
            const sequential_row r = row_at(o, plan, D, p);
            // asked_column must go with the asked_header above, at the front of each row, to keep
            // the figures under their headings.
            out << asked_column(o, i, ' ') << measure_text(p) << " " << count_text(D) << " " << measure_text(r.oc.Pa) << " "
                << measure_text(r.wald.Pa) << " " << asn_text(r.oc.ASN) << " " << asn_text(r.wald.ASN) << " "
                << measure_text(r.oc.AOQ) << " " << items_text(r.oc.ATI) << "\n";
        }
        return 0;
    }
    out << "p Pa Pa(Wald) ASN ASN(Wald) AOQ\n";
    // A process has no lot size, so this table has neither D nor ATI, and the D given to row_at is
    // a filler 0.
    for (const double p : row_rates(o, end, count)) {
        const sequential_row r = row_at(o, plan, 0, p);
        out << measure_text(p) << " " << measure_text(r.oc.Pa) << " " << measure_text(r.wald.Pa) << " "
            << asn_text(r.oc.ASN) << " " << asn_text(r.wald.ASN) << " " << measure_text(r.oc.AOQ) << "\n";
    }
    return 0;
}

}  // namespace tamrel::plan_tool
