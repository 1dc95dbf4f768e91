// The picture of a result file: the OC curve (Pa against p) of every plan, and
// below it the average outgoing quality AOQ = p · Pa · (N - n) / N with each
// plan's maximum, the AOQL, marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/result_file.h"

namespace tamrel::plot {

using results::oc_point;
using results::plan_curve;

// An axis from 0 to max with ticks at a step of 1, 2 or 5 times a power of ten,
// max the first tick at or above the largest value (1 when there is none).
struct axis_scale {
    double max;
    double step;
    std::vector<double> ticks;
};
axis_scale nice_scale(double largest);

double average_outgoing_quality(const plan_curve& plan, const oc_point& point);

// The point of a plan where the AOQ is largest (the first of equals); the plan
// must have a point.
const oc_point& aoql_point(const plan_curve& plan);

// Where the panels lie in the picture, in its own units (pixels at scale 1).
struct area {
    double x, y, width, height;
};
inline constexpr double chart_width = 980;
inline constexpr double chart_height = 1000;
inline constexpr area oc_area{90, 80, 560, 360};
inline constexpr area aoq_area{90, 570, 560, 340};
inline constexpr area legend_area{680, 80, 290, 360};

// The colour of the i-th plan: distinct for the first eight, then again.
std::string_view plan_colour(std::size_t i);

// The whole SVG document; title is shown at the top.
std::string render_chart(const std::vector<plan_curve>& plans, std::string_view title);

}  // namespace tamrel::plot
