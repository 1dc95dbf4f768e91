#include "plan/report.h"

#include <optional>

#include "math/classic/oc_math.h"
#include "results/command_line.h"
#include "results/number_text.h"

namespace tamrel::plan_tool {

int fail(std::ostream& err, const std::string& why) { return failure(err, program, why); }

risk_point settle(std::int32_t N, double p) {
    const settled_fraction s = settle_fraction(N, p);
    return {s.D, s.p};
}

std::string whole_items_remark(std::string_view name, const std::string& typed, std::int32_t N, const risk_point& point) {
    const std::optional<probability_level> level = decimal_level(percent_as_decimal(typed));
    if (!level) return "";
    const exact_count items = times_level(*level, N);
    if (items.whole && std::stoll(items.text) == point.D) return "";
    return std::string(name) + " " + typed + " of " + count_text(N) + " items is " + items.text +
           (items.text == "1" ? " item" : " items") + ": taken as D = " + count_text(point.D) + ", p = " +
           measure_text(point.p) + "\n";
}

std::string point_text(std::string_view name, const risk_point& point) {
    return std::string(name) + " p = " + measure_text(point.p) + " (D = " + count_text(point.D) + ")";
}

std::string within_text(const exactness& how) {
    if (how.settled) return "";
    return " to within " + margin_text(how.within);
}

bool progress_due(const progress_line& line) {
    if (!line.terminal) return false;
    const auto now = std::chrono::steady_clock::now();
    return now - line.started >= std::chrono::seconds(1) && now - line.shown >= std::chrono::milliseconds(100);
}

void show_progress(progress_line& line, const std::string& text) {
    line.shown = std::chrono::steady_clock::now();
    const std::string shown = std::string(program) + ": " + text;
    line.err << '\r' << shown << std::string(line.width > shown.size() ? line.width - shown.size() : 0, ' ')
             << std::flush;
    line.width = shown.size();
}

void end_progress(progress_line& line) {
    if (line.width == 0) return;
    line.err << '\r' << std::string(line.width, ' ') << '\r' << std::flush;
    line.width = 0;
}

}  // namespace tamrel::plan_tool
