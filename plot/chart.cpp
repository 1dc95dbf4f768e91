#include "plot/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "plot/svg.h"

namespace tamrel::plot {

axis_scale nice_scale(double largest) {
    if (!(largest > 0)) largest = 1;
    const double raw = largest / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw * (1 - 1e-12)) {
            step = factor * magnitude;
            break;
        }
    }
    const double count = std::ceil(largest / step - 1e-9);
    axis_scale scale{count * step, step, {}};
    for (int i = 0; i <= static_cast<int>(count); ++i) scale.ticks.push_back(i * step);
    return scale;
}

double average_outgoing_quality(const plan_curve& plan, const oc_point& point) {
    return point.p * point.Pa * static_cast<double>(plan.N - plan.n) / static_cast<double>(plan.N);
}

const oc_point& aoql_point(const plan_curve& plan) {
    return *std::max_element(plan.points.begin(), plan.points.end(), [&](const oc_point& a, const oc_point& b) {
        return average_outgoing_quality(plan, a) < average_outgoing_quality(plan, b);
    });
}

std::string_view plan_colour(std::size_t i) {
    static constexpr std::string_view palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                                   "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
    return palette[i % std::size(palette)];
}

namespace {

std::string number_text(double value, int decimals) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

int decimals_for(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

std::string count_text(std::int64_t value) {
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

struct panel {
    area where;
    axis_scale x, y;
    double px(double value) const { return where.x + value / x.max * where.width; }
    double py(double value) const { return where.y + where.height - value / y.max * where.height; }
};

// Frame, grid, ticks and labels of one panel, and a clip path for its data.
void draw_axes(svg_document& svg, const panel& p, std::string_view id, std::string_view x_label,
               std::string_view y_label) {
    const area& a = p.where;
    add_rect(svg, a.x, a.y, a.width, a.height, "white", "none",
             "id=\"" + std::string(id) + "\" data-x-max=\"" + number_text(p.x.max, 6) + "\" data-y-max=\"" +
                 number_text(p.y.max, 6) + "\"");
    svg.body += "<clipPath id=\"" + std::string(id) + "-clip\"><rect x=\"" + coordinate(a.x) + "\" y=\"" +
                coordinate(a.y) + "\" width=\"" + coordinate(a.width) + "\" height=\"" + coordinate(a.height) +
                "\"/></clipPath>\n";
    for (const double t : p.x.ticks) {
        add_line(svg, p.px(t), a.y, p.px(t), a.y + a.height, "#e4e4e4");
        add_line(svg, p.px(t), a.y + a.height, p.px(t), a.y + a.height + 6, "black");
        add_text(svg, p.px(t), a.y + a.height + 22, number_text(t, decimals_for(p.x.step)), 12, "middle");
    }
    for (const double t : p.y.ticks) {
        add_line(svg, a.x, p.py(t), a.x + a.width, p.py(t), "#e4e4e4");
        add_line(svg, a.x - 6, p.py(t), a.x, p.py(t), "black");
        add_text(svg, a.x - 10, p.py(t) + 4, number_text(t, decimals_for(p.y.step)), 12, "end");
    }
    add_rect(svg, a.x, a.y, a.width, a.height, "none", "black");
    add_text(svg, a.x + a.width / 2, a.y + a.height + 48, x_label, 14, "middle");
    add_text(svg, a.x - 62, a.y + a.height / 2, y_label, 14, "middle", -90);
}

std::vector<oc_point> by_fraction(const plan_curve& plan) {
    std::vector<oc_point> points = plan.points;
    std::stable_sort(points.begin(), points.end(), [](const oc_point& a, const oc_point& b) { return a.p < b.p; });
    return points;
}

}  // namespace

std::string render_chart(const std::vector<plan_curve>& plans, std::string_view title) {
    double largest_p = 0, largest_aoq = 0;
    for (const plan_curve& plan : plans) {
        for (const oc_point& point : plan.points) {
            largest_p = std::max(largest_p, point.p);
            largest_aoq = std::max(largest_aoq, average_outgoing_quality(plan, point));
        }
    }
    const axis_scale p_axis = nice_scale(largest_p);
    const panel oc{oc_area, p_axis, nice_scale(1.0)};
    // Headroom above the largest AOQ, so that its mark and label stay inside.
    const panel aoq{aoq_area, p_axis, nice_scale(largest_aoq * 1.1)};

    svg_document svg{chart_width, chart_height, ""};
    add_rect(svg, 0, 0, chart_width, chart_height, "white");
    add_text(svg, chart_width / 2, 40, "OC curves of " + std::string(title), 20, "middle");
    draw_axes(svg, oc, "oc-area", "Fraction nonconforming p", "Probability of acceptance Pa");
    draw_axes(svg, aoq, "aoq-area", "Fraction nonconforming p", "Average outgoing quality AOQ");
    add_text(svg, aoq_area.x, aoq_area.y - 14, "Average outgoing quality AOQ = p \u00b7 Pa \u00b7 (N - n) / N", 14);

    add_rect(svg, legend_area.x, legend_area.y, legend_area.width, 34.0 + 24.0 * static_cast<double>(plans.size()),
             "white", "#999999", "id=\"legend\"");
    add_text(svg, legend_area.x + 12, legend_area.y + 22, "Plans", 14);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const plan_curve& plan = plans[i];
        const std::string_view colour = plan_colour(i);
        const double y = legend_area.y + 44 + 24.0 * static_cast<double>(i);
        add_line(svg, legend_area.x + 12, y - 4, legend_area.x + 40, y - 4, colour, 3);
        add_text(svg, legend_area.x + 48, y,
                 "N = " + count_text(plan.N) + ", n = " + count_text(plan.n) + ", c = " + count_text(plan.c), 13);
        if (plan.points.empty()) continue;

        const std::vector<oc_point> points = by_fraction(plan);
        std::vector<std::pair<double, double>> oc_line, aoq_line;
        for (const oc_point& point : points) {
            oc_line.emplace_back(oc.px(point.p), oc.py(point.Pa));
            aoq_line.emplace_back(aoq.px(point.p), aoq.py(average_outgoing_quality(plan, point)));
        }
        open_group(svg, "clip-path=\"url(#oc-area-clip)\" class=\"plan-" + std::to_string(i) + "\"");
        add_polyline(svg, oc_line, colour, 2);
        for (const auto& [x, y_point] : oc_line) add_circle(svg, x, y_point, 3.5, colour);
        close_group(svg);
        open_group(svg, "clip-path=\"url(#aoq-area-clip)\" class=\"plan-" + std::to_string(i) + "\"");
        add_polyline(svg, aoq_line, colour, 2);
        for (const auto& [x, y_point] : aoq_line) add_circle(svg, x, y_point, 3.5, colour);
        const oc_point& peak = aoql_point(plan);
        const double peak_x = aoq.px(peak.p), peak_y = aoq.py(average_outgoing_quality(plan, peak));
        svg.body += "<circle cx=\"" + coordinate(peak_x) + "\" cy=\"" + coordinate(peak_y) +
                    "\" r=\"7\" fill=\"none\" stroke=\"" + std::string(colour) +
                    "\" stroke-width=\"2\" class=\"aoql\"/>\n";
        close_group(svg);
        // The label stays inside the panel: to the left of the mark on the right half.
        const bool right_half = peak_x > aoq_area.x + aoq_area.width / 2;
        add_text(svg, peak_x + (right_half ? -10 : 10), std::max(peak_y - 10, aoq_area.y + 16),
                 "AOQL = " + number_text(average_outgoing_quality(plan, peak), 5) + " at p = " + number_text(peak.p, 5),
                 12, right_half ? "end" : "start");
    }
    return finish(svg, "OC curves of " + std::string(title));
}

}  // namespace tamrel::plot
