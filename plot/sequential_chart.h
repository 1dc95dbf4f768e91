// The picture of a sequential plan, computed: the chart of nonconforming
// items d against items inspected m, with the plan's acceptance and
// rejection numbers as steps beside Wald's two lines and the paths of
// simulated lots; below it the OC and the ASN, exact for the lot (or the
// process) with Wald's approximations dashed beside them. All values come
// from the sequential plan model, as tamrel-plan prints them;
// render_sequential_chart (render.h) draws what compute_sequential_chart
// makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/sequential_plan.h"
#include "plot/picture.h"

namespace tamrel::plot {

struct sequential_chart_options {
    std::string title;
    sequential_plan plan;
    // The model and the lot, and each risk point as the plan is computed at
    // it: the lot's D (at p = D / N) or the process's p.
    item_law aql, ltpd;
    double aql_p, ltpd_p;
    std::optional<double> to;  // the p axis' right end, as a fraction
    // Lots inspected item by item and drawn as paths: how many, from a lot
    // with D = N p nonconforming (or a process at p), the generator's seed.
    std::int32_t lots = 0;
    item_law simulated;
    double simulated_p = 0;
    std::uint64_t seed = 1;
};

// Where the three panels lie: the chart has an x axis of its own.
inline constexpr area steps_area{100, 70, 840, 320};
inline constexpr area sequential_oc_area{100, 490, 840, 220};
inline constexpr area sequential_asn_area{100, 770, 840, 220};

// The steps' colours, and Wald's lines' and their dashes; each simulated
// lot's path in a colour of its own, unlike those and the curves'.
inline constexpr std::string_view accept_colour = "#2ca02c", reject_colour = "#d62728", line_colour = "#777777";
inline constexpr std::string_view wald_line_dashes = "2 3";
inline constexpr std::int32_t most_walks = 9;
inline std::string_view walk_colour(std::size_t i) { return plan_colour(3 + i); }

// A polyline in the values of its panel: (m, d) or (p, Pa) or (p, ASN).
using value_line = std::vector<std::pair<double, double>>;

// Past this many decision points the steps are drawn through this many of
// them, evenly spread: each piece is then far below a pixel wide.
inline constexpr std::int64_t most_step_points = 4096;

struct sequential_chart_data {
    std::string title;
    std::string lines_heading;  // the rule and Wald's lines, over the chart
    axis_scale m_axis, d_axis, p_axis, pa_axis, asn_axis;
    std::int64_t truncate;
    // The steps: after m items, accept when d is at most the first's value,
    // reject when d is at least the second's; Wald's lines d = s m - h1 and
    // d = s m + h2 as segments, from where each enters the chart to T.
    value_line accept_steps, reject_steps, accept_line, reject_line;
    struct walk {
        value_line path;  // (m, d), a step for each item
        bool accepted;
        std::string text;  // its legend line
    };
    std::vector<walk> walks;
    value_line oc, oc_wald, asn, asn_wald;
    double aql_p, ltpd_p, aql_level, ltpd_level;
    std::string alpha_text, beta_text;  // the risks as the OC panel writes them
    std::vector<legend_entry> legend;
    double legend_top;
};

sequential_chart_data compute_sequential_chart(const sequential_chart_options& options);

}  // namespace tamrel::plot
