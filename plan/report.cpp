/*
 * Turns typed fractions, model choices and decisions into the lines that the tool's reports share,
 * and settles a fraction of a lot as a whole number of items. The settling and the remark on it
 * start from the same typed text, so the remark can set the exact product beside the D that was
 * taken. Where there is nothing to say, several of these functions give an empty text that a
 * caller can stream without a test.
 */
#include "plan/report.h"

#include <optional>

#include "math/classic/oc_math.h"
#include "models/unit_lot.h"
#include "results/command_line.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

int fail(std::ostream& err, const std::string& why) { return failure(err, program, why); }

risk_point settle(std::int32_t N, std::string_view typed) {
    // The typed text must already be known to parse as a level, since the result is dereferenced
    // at once.
    return settle_level(N, *decimal_level(percent_as_decimal(typed)));
}

std::string whole_items_remark(std::string_view name, const std::string& typed, std::int32_t N, const risk_point& point) {
    const std::optional<probability_level> level = decimal_level(percent_as_decimal(typed));
    if (!level) return "";
    const exact_count items = times_level(*level, N);
    // 2% of 500 is exactly 10, so D = 10 needs no remark. The whole test comes first so that a
    // fractional text is not parsed as an integer.
    if (items.whole && std::stoll(items.text) == point.D) return "";
    // A half is rounded up; say so, as it is the one case two rules differ on.
    const bool half = items.text.size() > 2 && items.text.ends_with(".5") && point.D == nearest_whole(*level, N);
    return std::string(name) + " " + typed + " of " + count_text(N) + " items is " + items.text +
           (items.text == "1" ? " item" : " items") + ": taken as D = " + count_text(point.D) +
           (half ? " (a half rounded up)" : "") + ", p = " + measure_text(point.p) + "\n";
}

std::string count_beyond_text(std::string_view named, const probability_level& rate, std::int32_t N) {
    const exact_count count = times_level(rate, N);
    return std::string(named) + ": in " + grouped_count_text(N) + " units that is " +
           (count.whole ? grouped_count_text(std::stoll(count.text)) : count.text) +
           " nonconformities, more than one lot may hold (" + grouped_count_text(largest_unit_lot_count) + ")";
}

std::string_view model_line(quality_model model, bool in_lot) {
    switch (model) {
        case quality_model::lot: return "";
        case quality_model::process: return "model: lots from a process (binomial)\n";
        // Leaves the switch because the defects model has two wordings, chosen by in_lot; the
        // other models ignore that flag.
        case quality_model::defects: break;
    }
    return in_lot ? "model: nonconformities in a lot of units (binomial M, n/N)\n"
                  : "model: nonconformities per unit (Poisson)\n";
}

std::string point_text(std::string_view name, const risk_point& point) {
    return std::string(name) + " p = " + measure_text(point.p) + " (D = " + count_text(point.D) + ")";
}

std::string within_text(const exactness& how) {
    if (how.settled) return "";
    return " to within " + margin_text(how.within);
}

}  // namespace tamrel::plan_tool
