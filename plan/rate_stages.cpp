// assess, curve and the double design for plans of several stages under the
// process and defects models: a process's stages independent binomial
// samples, nonconformities in a lot's units each left for the units not yet
// sampled. Every figure comes from the stage law's accurate tails; a
// decision is settled where the level lies outside Pa's bound, else said to
// be within it.
#include <algorithm>
#include <cmath>

#include "models/multiple_plan.h"
#include "models/rate_plans.h"
#include "models/stage_measures.h"
#include "models/unit_lot.h"
#include "plan/commands.h"
#include "plan/curve_table.h"
#include "plan/explained.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"

namespace tamrel::plan_tool {

namespace {

// Carries each quality as a pair, the rate and the count M in the lot, from the typed text through
// the stage law to the printed line. An option's text is first settled to such a pair, oc_at then
// gives Pa, ASN, AOQ and ATI there, and decisions compare Pa with a level using the error bound
// that comes with it. One function builds a curve both as printed and as a CSV file, so the curve
// command and the designs write the same rows.
bool counts(const plan_options& o) { return o.model == quality_model::defects; }

multiple_oc oc_at(const plan_options& o, const multiple_plan& plan, const stage_quality& q) {
    // The first argument's type picks the models' function of the same name, so this is no
    // recursion.
    return oc_at(o.model, plan, q);
}

stage_quality typed_quality(const plan_options& o, std::int32_t N, const std::string& typed) {
    // With a lot, a rate per unit stands for a whole number of nonconformities, and the rate
    // returned is the one settled on, which can differ from the typed one. With N = 2000, 0.01
    // gives M = 20. Without a lot, or for a process, the typed rate is kept and M is 0. The text
    // must already be known to read as a decimal.
    if (counts(o) && N != 0) {
        const settled_count point = settle_count(*decimal_level(percent_as_decimal(typed)), N);
        return {point.u, point.M};
    }
    return {static_cast<double>(typed_rate(typed).value), 0};
}

// "p = 0.01000", "u = 0.01000 per unit (M = 20)"
std::string quality_text(const plan_options& o, std::int32_t N, const stage_quality& q) {
    if (!counts(o)) return "p = " + measure_text(q.rate);
    return "u = " + measure_text(q.rate) + " per unit" + (N != 0 ? " (M = " + count_text(q.M) + ")" : "");
}

void point_line(const plan_options& o, std::ostream& out, const multiple_plan& plan, bool producer,
                std::optional<multiple_oc>& at) {
    const probability_level typed = producer ? alpha_of(o) : beta_of(o);
    const probability_level level = producer ? complement_level(typed) : typed;
    const stage_quality q = typed_quality(o, plan.N, producer ? o.aql_typed : o.ltpd_typed);
    at = oc_at(o, plan, q);
    exactness how;
    const comparison made = compare_by_bound(at->Pa, at->Pa_error, level);
    how.note(made);
    const bool meets = producer ? meets_at_least(made) : meets_at_most(made);
    out << (producer ? "producer's point: AQL " : "consumer's point: LTPD ") << quality_text(o, plan.N, q)
        << ", Pa = " << measure_text(at->Pa) << ", " << (producer ? "producer's risk" : "consumer's risk") << " = "
        << measure_text(producer ? at->reject : at->Pa) << ": " << (meets ? "meets" : "does not meet") << " "
        << (producer ? "alpha" : "beta") << " = " << measure_text(typed.value) << within_text(how) << "\n";
    const std::string shown = quality_text(o, plan.N, q);
    explained::say(out, o.explain, producer ? explained::rate_producer(shown, meets) : explained::rate_consumer(shown, meets));
}


}  // namespace

int assess_rate_stages(const plan_options& o, std::ostream& out) {
    const multiple_plan& plan = *o.plan;
    const explained::model_words words = explained::words_of(o.model);
    out << model_line(o.model, plan.N != 0) << "plan: " << plan_numbers_text(plan, false) << "\n";
    explained::say(out, o.explain, explained::rate_plan_text(words, plan, true));
    // Filled only for the points given; the ASN line further down reads them, so the points must
    // be judged first.
    std::optional<multiple_oc> at_aql, at_ltpd;
    if (o.aql) point_line(o, out, plan, true, at_aql);
    if (o.ltpd) point_line(o, out, plan, false, at_ltpd);
    const std::string symbol = counts(o) ? "u" : "p";
    for (const auto& [name, level] : {std::pair{"95", 0.95}, {"50", 0.5}, {"10", 0.1}}) {
        const auto found = largest_with_pa(o.model, plan, level);
        // substr(4) drops the leading "p = " or "u = ", both four characters long, so that the
        // symbol and name can take its place: "u = 0.01000 per unit (M = 20)" becomes "u95 =
        // 0.01000 per unit (M = 20)". A change to quality_text's start must keep that length.
        out << symbol << name << " = " << (found ? quality_text(o, plan.N, *found).substr(4) : "none") << "\n";
        explained::say(out, o.explain, explained::rate_level(words, symbol + name, found.has_value()));
    }
    const located aoql = largest_of(o.model, plan, [](const multiple_oc& oc) { return oc.AOQ; });
    out << "AOQL = " << measure_text(aoql.oc.AOQ) << (counts(o) ? " per unit" : "") << " at "
        << quality_text(o, plan.N, aoql.at) << "\n";
    explained::say(out, o.explain, explained::rate_aoql(words));
    // The ATI at the quality where the AOQ peaks, not the largest ATI.
    out << "ATI = " << items_text(aoql.oc.ATI) << " at the AOQL (Pa = " << measure_text(aoql.oc.Pa) << ")\n";
    explained::say(out, o.explain, explained::ati);
    const located asn = largest_of(o.model, plan, [](const multiple_oc& oc) { return oc.ASN; });
    out << "ASN = ";
    if (at_aql) out << items_text(at_aql->ASN) << " at the AQL, ";
    if (at_ltpd) out << items_text(at_ltpd->ASN) << " at the LTPD, ";
    out << "largest " << items_text(asn.oc.ASN) << " at " << quality_text(o, plan.N, asn.at) << "\n";
    explained::say(out, o.explain, explained::multiple_asn);
    return 0;
}

namespace {

// The rows of a plan's curve under the model: the qualities asked for, else
// evenly from 0 to --to or to where Pa falls below the curves' end level; as
// printed (text) and as the CSV file, which names its plan first.
struct stage_curve_text {
    // When problem is not empty, the other two are empty and it says why no rows were made.
    std::string text, file, problem;
};
stage_curve_text stage_curve_of(const plan_options& o, const multiple_plan& plan) {
    const bool whole = counts(o);
    stage_quality end = curve_end(o.model, plan);
    if (o.to) end = typed_quality(o, plan.N, o.to_typed);
    // Needs the final end, so --to must have replaced the default by now, and it comes before any
    // rows are made.
    if (const std::string why = step_problem(o, end.rate); !why.empty()) return {"", "", why};
    std::vector<stage_quality> qualities;
    if (o.step || !o.at.empty()) {
        if (whole) {
            for (const std::int32_t M : row_counts(o, plan.N, largest_unit_lot_count, end.M, 0)) {
                qualities.push_back(quality_of_count(plan.N, M));
            }
        } else {
            for (const double rate : row_rates(o, end.rate, 0)) qualities.push_back({rate, 0});
        }
    } else {
        qualities = spread_to(plan, whole, end, o.points.value_or(default_points));
    }
    const std::string header = whole ? "u M Pa ASN AOQ ATI" : "p Pa ASN AOQ ATI";
    stage_curve_text made{(whole ? asked_header(o, ' ') : "") + header + "\n", header + "\n", ""};
    std::replace(made.file.begin(), made.file.end(), ' ', ',');
    // Added after the header's spaces have become commas; put in front earlier, the line naming
    // the plan would have its own spaces replaced too.
    made.file = curve_source_line(o, plan) + made.file;
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        const stage_quality& q = qualities[i];
        const multiple_oc at = oc_at(o, plan, q);
        // Goes into the printed text only. The index ties a row to the quality asked for, so the
        // rows must keep the order in which they were made.
        if (whole) made.text += asked_column(o, i, ' ');
        std::string row = measure_text(q.rate);
        if (whole) row.append(" ").append(count_text(q.M));
        row.append(" ").append(measure_text(at.Pa)).append(" ").append(items_text(at.ASN));
        row.append(" ").append(measure_text(at.AOQ)).append(" ").append(items_text(at.ATI));
        made.text += row + "\n";
        // The same row serves both forms: the spaced one has already been added to text. A space
        // inside a figure would become an extra column in the file.
        std::replace(row.begin(), row.end(), ' ', ',');
        made.file += row + "\n";
    }
    return made;
}

}  // namespace

int curve_rate_stages(const plan_options& o, std::ostream& out, std::ostream& err) {
    const multiple_plan& plan = *o.plan;
    const stage_curve_text curve = stage_curve_of(o, plan);
    // Checked before anything goes to out, so a refused step leaves no half report.
    if (!curve.problem.empty()) return fail(err, curve.problem);
    out << model_line(o.model, plan.N != 0) << curve.text;
    if (o.output.empty()) return 0;
    std::string error;
    if (results::write_output_file(o.output, curve.file, error)) return 0;
    return fail(err, error);
}

int write_rate_plan_curve(const plan_options& o, const multiple_plan& plan, std::ostream& err) {
    // Without -o the curve is not computed at all.
    if (o.output.empty()) return 0;
    std::string error;
    if (results::write_output_file(o.output, stage_curve_of(o, plan).file, error)) return 0;
    return fail(err, error);
}

int design_rate_double(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = o.lot.value_or(0);
    const std::int32_t ratio = o.ratio.value_or(1);
    out << model_line(o.model, N != 0) << (N != 0 ? "lot: N = " + count_text(N) + "\n" : "");
    const stage_quality producer = typed_quality(o, N, o.aql_typed), consumer = typed_quality(o, N, o.ltpd_typed);
    out << "producer's point: AQL " << quality_text(o, N, producer) << ", Pa at least "
        << measure_text(complement_level(alpha_of(o)).value) << "\n"
        << "consumer's point: LTPD " << quality_text(o, N, consumer) << ", Pa at most " << measure_text(beta_of(o).value)
        << "\n";
    // Close rates can settle to one count: with N = 100, 0.011 and 0.012 ask for 1.1 and 1.2
    // nonconformities, the same whole number. Pa would then be equal at both points, so the search
    // is not started.
    if (counts(o) && N != 0 && producer.M == consumer.M) {
        return fail(err, "with N = " + count_text(N) + " the AQL and the LTPD both mean M = " + count_text(consumer.M) +
                             ": no plan can tell them apart");
    }
    // The search asks the law for the figures at either point and for the decision there. The last
    // value caps n1 so that both samples together stay below the lot: N = 1000 and ratio 2 give
    // 999 / 3 = 333, and 333 + 666 = 999. Without a lot, largest_rate_sample takes the place of N
    // - 1.
    const double_law law{[&](const multiple_plan& plan, bool ltpd) { return oc_at(o, plan, ltpd ? consumer : producer); },
                         [](const multiple_plan&, bool, const multiple_oc& at, const probability_level& level) {
                             return compare_by_bound(at.Pa, at.Pa_error, level);
                         },
                         N, (N != 0 ? N - 1 : largest_rate_sample) / (1 + ratio)};
    progress_line progress{err, o.terminal, program};
    const double_design found = design_double(law, complement_level(alpha_of(o)), beta_of(o), ratio, searched(progress, "ASN"));
    // Ends the progress line before a failure message can go to the same stream.
    end_progress(progress);
    if (!found.found) {
        return fail(err, "no double plan with n2 = " + count_text(ratio) + " n1 meets both points");
    }
    double_design_table(out, found);
    out << double_plan_line(found.best.plan);
    return write_rate_plan_curve(o, found.best.plan, err);
}

}  // namespace tamrel::plan_tool
