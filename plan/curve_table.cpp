/*
 * Picks the rows of an OC curve, computes them and turns them into text or a file. Qualities given
 * by --at or --step come before even spacing; row_rates keeps them as rates and row_counts settles
 * them to whole counts. curve_of chooses its D through curve_items and hands them to curve_at,
 * whose rows row_text and write_curve_file then format. The functions share no state, but
 * step_problem has to pass before --step is expanded, because the expansion has no row limit of
 * its own.
 */
#include "plan/curve_table.h"

#include <algorithm>

#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"
#include "results/result_file.h"

namespace tamrel::plan_tool {

std::vector<probability_level> asked_qualities(const plan_options& o, double end) {
    if (!o.step) return o.at;
    std::vector<probability_level> qualities;
    for (std::int64_t k = 0;; ++k) {
        // k P as an exact decimal, so that its value is the double nearest it.
        const probability_level q = *decimal_level(times_level(*o.step, k).text);
        qualities.push_back(q);
        // Tested after the push, so the row at or past end is kept: a step of 0.3 up to 1 gives 0,
        // 0.3, 0.6, 0.9 and 1.2. An end of 0 still gives the row at 0.
        if (!(q.value < end)) break;
    }
    return qualities;
}

std::string step_problem(const plan_options& o, double end) {
    // The row at 0 takes one of the places, hence the 1 subtracted: a ratio of 99,999 gives k = 0
    // to 99,999, exactly 100,000 rows, and still passes.
    if (!o.step || !(end / o.step->value > most_points - 1)) return "";
    return "--step: a step of " + o.step_typed + " gives more than " + grouped_count_text(most_points) +
           " rows up to " + measure_text(end) + " (give a larger one, or a nearer --to)";
}

std::vector<double> row_rates(const plan_options& o, double end, std::int32_t count) {
    std::vector<double> rates;
    if (o.step || !o.at.empty()) {
        for (const probability_level& q : asked_qualities(o, end)) rates.push_back(q.value);
        return rates;
    }
    // The last row takes end itself, free of rounding, and with a count of 1 this also avoids
    // dividing by zero.
    for (std::int32_t i = 0; i < count; ++i) rates.push_back(i == count - 1 ? end : end * i / (count - 1));
    return rates;
}

std::vector<std::int32_t> row_counts(const plan_options& o, std::int32_t N, std::int32_t most, std::int32_t last,
                                       std::int32_t count) {
    std::vector<std::int32_t> counts;
    if (o.step || !o.at.empty()) {
        for (const probability_level& q : asked_qualities(o, static_cast<double>(last) / N)) {
            // Clamped in 64 bits before narrowing, as the last step may lie past the end.
            // Qualities that settle to the same count keep their separate rows, since asked_column
            // finds a row's quality by its index.
            counts.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(nearest_whole(q, N), 0, most)));
        }
        return counts;
    }
    counts.push_back(0);
    for (const std::int32_t k : curve_items(last, count - 1)) counts.push_back(k);
    return counts;
}

// Empty under the same condition as asked_column, so that header and rows keep equal numbers of
// fields; the text carries its own separator.
std::string asked_header(const plan_options& o, char separator) {
    return o.step || !o.at.empty() ? "at" + std::string(1, separator) : "";
}

std::string asked_column(const plan_options& o, std::size_t row, char separator) {
    if (!o.step && o.at.empty()) return "";
    // Row k is rebuilt as k P just as asked_qualities made it, so rows must be passed in that
    // order, counted from 0; with --at, row must be below the size of the list.
    const double value =
        o.step ? decimal_level(times_level(*o.step, static_cast<std::int64_t>(row)).text)->value : o.at[row].value;
    return measure_text(value) + std::string(1, separator);
}

std::vector<std::int32_t> curve_items(std::int32_t last, std::int32_t count) {
    std::vector<std::int32_t> items;
    // Has to come before the spreading below, which divides by count - 1.
    if (count == 1) return {last};
    // True when last is at most count: every D then fits, and none is skipped.
    if (last - 1 < count) {
        for (std::int32_t D = 1; D <= last; ++D) items.push_back(D);
        return items;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // The product is taken in 64 bits, since a large last times i can exceed 32. Division
        // rounds down, yet both ends are exact: last = 11 and count = 4 give 1, 4, 7 and 11.
        const auto D = static_cast<std::int32_t>(1 + (std::int64_t{last} - 1) * i / (count - 1));
        if (items.empty() || D != items.back()) items.push_back(D);
    }
    return items;
}

std::vector<curve_row> curve_of(const multiple_plan& plan, std::optional<std::int32_t> last_D, std::int32_t count,
                                progress_line* progress) {
    const std::int32_t last = last_D ? *last_D : first_D_below_or_last_multiple(plan, curve_end_level());
    // From D = 0 (no nonconforming item, Pa = 1), as the picture starts.
    std::vector<std::int32_t> items{0};
    // One less than count, because D = 0 already holds a row.
    for (const std::int32_t D : curve_items(last, count - 1)) items.push_back(D);
    return curve_at(plan, items, progress);
}

std::vector<curve_row> curve_at(const multiple_plan& plan, const std::vector<std::int32_t>& items,
                                progress_line* progress) {
    // Sized beforehand so that each parallel call writes its own element and the order of items is
    // kept without a lock.
    std::vector<curve_row> rows(items.size());
    // The rows on all cores, a block at a time between reports of progress;
    // each row is computed as alone, so the bits are the same.
    constexpr std::size_t block = 256;
    for (std::size_t from = 0; from < items.size(); from += block) {
        // The minimum shortens the final block: 600 items run as 256, 256 and 88.
        parallel_for(std::min(block, items.size() - from), [&](std::size_t k) {
            const std::size_t i = from + k;
            const std::int32_t D = items[i];
            const multiple_oc oc = multiple_plan_oc(plan, D);
            rows[i] = {D, corrected_fraction(plan.N, D), oc.Pa, oc.ASN, oc.AOQ, oc.ATI, oc.ln_Pa, oc.ln_AOQ};
        });
        if (progress != nullptr && progress_due(*progress)) {
            show_progress(*progress, "curve: " + grouped_count_text(static_cast<std::int64_t>(from + block)) + " of " +
                                         grouped_count_text(static_cast<std::int64_t>(items.size())) + " rows");
        }
    }
    if (progress != nullptr) end_progress(*progress);
    return rows;
}

std::string curve_source_line(const plan_options& o, const multiple_plan& plan) {
    if (plan.N == 0) {
        return std::string(results::curve_not_drawn_prefix) + "a plan without a lot (write its curve with --lot N to draw it)\n";
    }
    std::string line = std::string(results::curve_source_prefix) + "--plan " + plan_text(plan);
    if (o.model == quality_model::process) line += " --model process";
    if (o.model == quality_model::defects) line += " --model defects";
    return line + "\n";
}

std::string variables_source_line(std::int64_t n, double k, bool sigma_known) {
    return std::string(results::curve_source_prefix) + "--variables " + count_text(n) + "," + chars_text(k) +
           (sigma_known ? ",known" : "") + "\n";
}

std::string row_text(const curve_row& row, bool with_asn, char separator) {
    std::string text = joined(measure_text(row.p), std::string(1, separator), count_text(row.D));
    // The logarithm goes along with the value so that a Pa too small for a double can still be
    // printed; AOQ is treated alike.
    text += separator + measure_text(row.Pa, row.ln_Pa);
    if (with_asn) text += separator + items_text(row.ASN);
    text += separator + measure_text(row.AOQ, row.ln_AOQ);
    text += separator + items_text(row.ATI);
    return text;
}

bool write_curve_file(const std::string& path, const multiple_plan& plan, const std::vector<curve_row>& rows,
                      std::ostream& err) {
    std::string text;
    if (const auto single = as_single(plan)) {
        // The dialogue's points have at least one nonconforming item: the
        // row of D = 0 is not one of them.
        results::plan_curve curve{plan.N, single->n, single->c, {}};
        for (const curve_row& row : rows) {
            if (row.D > 0) curve.points.push_back({row.p, row.Pa, row.D});
        }
        text = results::result_file_text({curve});
    } else {
        // Default options stand for the lot model, so the source line names no --model; the rows
        // below include ASN and use commas to match the stage header.
        text = curve_source_line({}, plan) + std::string(results::stage_curve_header) + "\n";
        for (const curve_row& row : rows) text += row_text(row, true, ',') + "\n";
    }
    std::string error;
    if (results::write_output_file(path, text, error)) return true;
    fail(err, error);
    return false;
}

}  // namespace tamrel::plan_tool
