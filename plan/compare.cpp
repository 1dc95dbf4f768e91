// compare: several plans side by side at the qualities a trainer chooses, a
// row for each quality and a column of Pa (and ASN, for plans of several
// stages) for each plan, each plan's AOQL and its ATI at the AQL underneath.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "math/classic/oc_math.h"
#include "models/multiple_plan.h"
#include "models/rate_plans.h"
#include "models/stage_measures.h"
#include "models/unit_lot.h"
#include "plan/commands.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"

namespace tamrel::plan_tool {

namespace {

// The rows' qualities: --at, else 0, the AQL, four evenly between it and the
// LTPD, the LTPD and twice the LTPD (where that is at most the whole lot).
std::vector<probability_level> compared_qualities(const plan_options& o) {
    if (!o.at.empty()) return o.at;
    const probability_level aql = *decimal_level(percent_as_decimal(o.aql_typed));
    const probability_level ltpd = *decimal_level(percent_as_decimal(o.ltpd_typed));
    std::vector<probability_level> qualities{fraction_level(0, 1)};
    for (int k = 0; k <= 5; ++k) qualities.push_back(level_between(aql, ltpd, k, 5));
    const probability_level twice = scaled_level(ltpd, 2, 1);
    if (o.model == quality_model::defects || twice.value <= 1) qualities.push_back(twice);
    return qualities;
}

// The whole count of a quality in a plan's lot: items (D) or nonconformities
// (M), the nearest, a half up.
std::int32_t count_in_lot(const plan_options& o, const multiple_plan& plan, const probability_level& q) {
    const std::int64_t most = o.model == quality_model::lot ? plan.N : largest_unit_lot_count;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nearest_whole(q, plan.N), 0, most));
}

// The plan's figures at the quality under the model: the lot's D, a process's
// p, or the lot's M nonconformities.
multiple_oc figures_at(const plan_options& o, const multiple_plan& plan, const probability_level& q) {
    switch (o.model) {
        case quality_model::lot:
            return multiple_plan_oc(plan, count_in_lot(o, plan, q));
        case quality_model::process:
            return oc_at(quality_model::process, plan, {q.value, 0});
        case quality_model::defects:
            break;
    }
    return oc_at(quality_model::defects, plan, quality_of_count(plan.N, count_in_lot(o, plan, q)));
}

// "AOQL = 0.01459 at p = 0.02300 (D = 46)" under the plan's model.
std::string aoql_text(const plan_options& o, const multiple_plan& plan) {
    const auto single = as_single(plan);
    switch (o.model) {
        case quality_model::lot: {
            const multiple_extremes found = multiple_plan_extremes(plan);
            return "AOQL = " + measure_text(found.at_aoql.AOQ) +
                   " at p = " + measure_text(corrected_fraction(plan.N, found.aoql_D)) +
                   " (D = " + count_text(found.aoql_D) + ")" + within_text(found.how);
        }
        case quality_model::process:
            if (single) {
                const rate_aoql limit = rate_aoql_of({quality_model::process, plan.N, single->n, single->c});
                return "AOQL = " + measure_text(limit.AOQ) + " at p = " + measure_text(limit.rate);
            }
            break;
        case quality_model::defects:
            if (single) {
                const unit_lot_aoql limit = unit_lot_aoql_of({plan.N, single->n, single->c});
                return "AOQL = " + measure_text(limit.AOQ) + " per unit at u = " + measure_text(limit.u) +
                       " (M = " + count_text(limit.M) + ")" + within_text(limit.how);
            }
            break;
    }
    // Plans of several stages under a rate: located by a scan, not proved.
    const located found = largest_of(o.model, plan, [](const multiple_oc& oc) { return oc.AOQ; });
    return "AOQL = " + measure_text(found.oc.AOQ) +
           (o.model == quality_model::defects
                ? " per unit at u = " + measure_text(found.at.rate) + " (M = " + count_text(found.at.M) + ")"
                : " at p = " + measure_text(found.at.rate));
}

// Whether every plan has the same lot, so that one count column serves all.
bool one_lot(const std::vector<multiple_plan>& plans) {
    return std::all_of(plans.begin(), plans.end(), [&](const multiple_plan& plan) { return plan.N == plans[0].N; });
}

}  // namespace

std::string check_compare(const plan_options& o) {
    return first_problem({
        o.plans.size() < 2 ? "--plan: give two plans or more to compare (--plan N,n,c --plan N,n1/a1/r1,n2/a2 ...)"
                           : "",
        o.at.empty() && !(o.aql && o.ltpd) ? "--at, or --aql and --ltpd: required (the qualities of the rows)" : "",
        !o.at.empty() && o.ltpd ? "--ltpd: has no effect with --at (the rows are at --at's qualities)" : "",
        o.model == quality_model::defects ||
                std::all_of(o.at.begin(), o.at.end(), [](const probability_level& q) { return q.value <= 1; })
            ? ""
            : "--at: a fraction above 1, the whole lot nonconforming",
    });
}

int compare(const plan_options& o, std::ostream& out, std::ostream& err) {
    const std::vector<multiple_plan>& plans = o.plans;
    const std::vector<probability_level> qualities = compared_qualities(o);
    const bool counted = o.model != quality_model::process, shared = one_lot(plans);
    const std::string quality = o.model == quality_model::defects ? "u" : "p";
    const std::string count = o.model == quality_model::defects ? "M" : "D";
    // The header: the quality, a count where the lot makes the quality whole
    // (one for all when the plans share their lot), then each plan's columns.
    std::vector<std::string> header{quality};
    if (counted && shared) header.push_back(count);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // Appended piece by piece: GCC 12 warns falsely of "literal" + string.
        const std::string k = std::string(1, '(').append(std::to_string(i + 1)).append(")");
        if (counted && !shared) header.push_back(count + k);
        header.push_back(std::string("Pa").append(k));
        if (!as_single(plans[i])) header.push_back(std::string("ASN").append(k));
    }
    std::vector<std::vector<std::string>> rows;
    for (const probability_level& q : qualities) {
        std::vector<std::string> row{measure_text(q.value)};
        if (counted && shared) row.push_back(count_text(count_in_lot(o, plans[0], q)));
        for (const multiple_plan& plan : plans) {
            if (counted && !shared) row.push_back(count_text(count_in_lot(o, plan, q)));
            const multiple_oc at = figures_at(o, plan, q);
            row.push_back(measure_text(at.Pa, at.ln_Pa));
            if (!as_single(plan)) row.push_back(items_text(at.ASN));
        }
        rows.push_back(row);
    }
    auto joined_by = [](const std::vector<std::string>& fields, char separator) {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : std::string(1, separator)) + fields[i];
        return line + "\n";
    };
    out << model_line(o.model, true) << joined_by(header, ' ');
    for (const auto& row : rows) out << joined_by(row, ' ');
    for (std::size_t i = 0; i < plans.size(); ++i) {
        out << "plan " << i + 1 << ": " << plan_numbers_text(plans[i], false) << "; " << aoql_text(o, plans[i]);
        if (o.aql) {
            const probability_level aql = *decimal_level(percent_as_decimal(o.aql_typed));
            out << "; ATI = " << items_text(figures_at(o, plans[i], aql).ATI) << " at the AQL";
        }
        out << "\n";
    }
    if (o.output.empty()) return 0;
    std::string text = joined_by(header, ',');
    for (const auto& row : rows) text += joined_by(row, ',');
    std::string error;
    if (results::write_output_file(o.output, text, error)) return 0;
    return fail(err, error);
}

}  // namespace tamrel::plan_tool
