#include "plot/chart.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "math/oc_math.h"
#include "math/parallel.h"
#include "plot/svg.h"
#include "results/number_text.h"
#include "results/plan_notation.h"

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

std::string_view plan_colour(std::size_t i) {
    static constexpr std::string_view palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                                   "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
    return palette[i % std::size(palette)];
}

namespace {

constexpr std::string_view risk_colour = "#444444";
constexpr std::string_view binomial_dashes = "7 4";
constexpr std::string_view poisson_dashes = "2 3";
// Markers beyond these many are drawn where the curve's samples put them.
constexpr std::size_t most_marked_samples = 4096;

}  // namespace

void thin_marked(std::vector<results::oc_point>& points, std::int64_t N) {
    if (points.size() <= most_marked_points) return;
    std::int64_t D_max = 1;
    for (const results::oc_point& point : points) D_max = std::max(D_max, point.D);
    const double p_max = corrected_fraction(static_cast<std::int32_t>(N), static_cast<std::int32_t>(D_max));
    for (double cells = 4; points.size() > most_marked_points / 2; cells /= 2) {
        std::set<std::pair<long, long>> seen;
        std::vector<results::oc_point> kept;
        for (const results::oc_point& point : points) {
            const double p = corrected_fraction(static_cast<std::int32_t>(N), static_cast<std::int32_t>(point.D));
            const long x = std::lround(cells * p / p_max * oc_area.width);
            const long y = std::lround(cells * point.Pa * oc_area.height);
            if (seen.emplace(x, y).second) kept.push_back(point);
        }
        points = std::move(kept);
    }
}

chart_data compute_chart(const std::vector<chart_plan>& plans, const chart_options& options) {
    chart_data data{};
    // A risk point is a whole number of items of each lot: AQL 0.01 is D = 1
    // of 10 items (p = 0.1) and D = 20 of 2,000 (p = 0.01).
    auto settle_each = [&](const std::optional<double>& typed, std::vector<double>& into) {
        if (!typed) return;
        for (const chart_plan& plan : plans) {
            const double p = settle_fraction(plan.plan.N, *typed).p;
            if (std::find(into.begin(), into.end(), p) == into.end()) into.push_back(p);
        }
    };
    settle_each(options.aql, data.aql);
    settle_each(options.ltpd, data.ltpd);
    // The right end: every curve below Pa = 0.01, every point of the files and
    // both risk points inside, unless the user set it.
    double p_end = 0;
    if (options.to) {
        p_end = *options.to;
    } else {
        for (const chart_plan& plan : plans) {
            p_end = std::max(p_end, corrected_fraction(plan.plan.N,
                                                       first_D_with_multiple_pa_below(plan.plan, fraction_level(1, 100))));
            for (const results::oc_point& point : plan.marked) {
                p_end = std::max(p_end, corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D)));
            }
        }
        for (const double p : data.aql) p_end = std::max(p_end, p);
        for (const double p : data.ltpd) p_end = std::max(p_end, p);
    }
    data.p_axis = nice_scale(p_end);

    double largest_aoql = 0, largest_N = 0, largest_ASN = 0;
    for (const chart_plan& plan : plans) {
        const multiple_extremes extremes = multiple_plan_extremes(plan.plan);
        const multiple_oc& peak = extremes.at_aoql;
        chart_data::plan_data made{plan.plan,
                                   {},
                                   {},
                                   {extremes.aoql_D, corrected_fraction(plan.plan.N, extremes.aoql_D), peak.Pa, peak.AOQ,
                                    peak.ATI, extremes.how},
                                   extremes.asn_D,
                                   extremes.largest_ASN,
                                   plan.label};
        if (!as_single(plan.plan)) data.asn_panel = true;
        largest_ASN = std::max(largest_ASN, extremes.largest_ASN);
        // One marker per half pixel of the OC panel is all that can be seen;
        // a file of a million points on one curve leaves a few thousand.
        std::set<std::pair<long, long>> seen;
        for (const results::oc_point& point : plan.marked) {
            const double p = corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D));
            if (p > data.p_axis.max) continue;
            const long x = std::lround(2 * p / data.p_axis.max * oc_area.width);
            const long y = std::lround(2 * point.Pa * oc_area.height);
            if (seen.emplace(x, y).second) made.marked.push_back(point);
        }
        largest_aoql = std::max(largest_aoql, made.aoql.AOQ);
        largest_N = std::max(largest_N, static_cast<double>(plan.plan.N));
        data.plans.push_back(std::move(made));
    }
    // Room above the highest AOQL for its mark and its label.
    data.aoq_axis = nice_scale(largest_aoql * 1.15);
    data.ati_axis = nice_scale(largest_N);
    data.asn_axis = nice_scale(largest_ASN * 1.1);

    const resolution pixel{data.p_axis.max / oc_area.width, 1.0 / oc_area.height, data.aoq_axis.max / aoq_area.height,
                           data.ati_axis.max / ati_area.height, data.asn_axis.max / asn_area.height};
    for (chart_data::plan_data& plan : data.plans) {
        const std::int32_t N = plan.plan.N;
        const auto last_D = static_cast<std::int32_t>(
            std::min<double>(N - 1, std::ceil(data.p_axis.max * static_cast<double>(N))));
        // The markers' D join the samples, so that each lies on the curve drawn.
        std::vector<std::int32_t> must_have{plan.aoql.D, plan.asn_D};
        for (const results::oc_point& point : plan.marked) {
            if (must_have.size() > most_marked_samples) break;
            must_have.push_back(static_cast<std::int32_t>(point.D));
        }
        plan.curve = sample_curve(plan.plan, last_D, must_have, options.approximations, pixel);
    }
    if (options.scheme) {
        // The scheme's Pa at every D of a small lot, else at 400 even steps
        // (under a pixel each) of the axis, each a solved chain.
        const std::int32_t N = options.scheme->N;
        const auto last_D = static_cast<std::int32_t>(
            std::min<double>(N, std::ceil(data.p_axis.max * static_cast<double>(N))));
        std::vector<std::int32_t> items;
        for (std::int32_t i = 0; i <= std::min(last_D, 400); ++i) {
            items.push_back(static_cast<std::int32_t>(std::int64_t{last_D} * i / std::min(last_D, 400)));
        }
        items.erase(std::unique(items.begin(), items.end()), items.end());
        data.scheme_curve.resize(items.size());
        parallel_for(items.size(), [&](std::size_t i) {
            data.scheme_curve[i] = {corrected_fraction(N, items[i]), scheme_at(*options.scheme, items[i], options.reduced_allowed).Pa};
        });
    }
    return data;
}

namespace {

int decimals_for(double step) { return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))); }

// A tick's label: fixed point to the step's decimals, or, for the large counts
// of an ATI axis, a power of ten as it is written by hand (1.5×10⁹), which
// fits beside the axis where grouped digits would not.
std::string tick_text(double value, double step) {
    if (step < 1e5) return chars_text(value, std::chars_format::fixed, decimals_for(step));
    if (value == 0) return "0";
    static constexpr std::string_view superscripts[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                                        "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    const int exponent = static_cast<int>(std::floor(std::log10(value) + 1e-9));
    // The mantissa to the step's digits: 1.5 of 1.5e9, 2 of 2e9.
    const double mantissa = std::round(value / std::pow(10.0, exponent) * 1e6) / 1e6;
    std::string power;
    for (const char digit : std::to_string(exponent)) power += superscripts[digit - '0'];
    return chars_text(mantissa) + "\u00d710" + power;
}

struct panel {
    area where;
    axis_scale x, y;
    double px(double value) const { return where.x + value / x.max * where.width; }
    double py(double value) const { return where.y + where.height - value / y.max * where.height; }
};

// Frame, grid, ticks and labels of one panel, and a clip path for its curves.
void draw_axes(svg_document& svg, const panel& p, std::string_view id, std::string_view y_label,
               std::string_view x_label) {
    const area& a = p.where;
    add_rect(svg, a.x, a.y, a.width, a.height, "white", "none", id,
             {{"x-max", chars_text(p.x.max)}, {"y-max", chars_text(p.y.max)}});
    // The curves' clip reaches a line's width past the frame, so that a curve
    // along an edge (Pa = 0, say) shows whole.
    add_clip_rect(svg, std::string(id) + "-clip", a.x - 3, a.y - 3, a.width + 6, a.height + 6);
    for (const double t : p.x.ticks) {
        add_line(svg, p.px(t), a.y, p.px(t), a.y + a.height, {"#e4e4e4"});
        add_line(svg, p.px(t), a.y + a.height, p.px(t), a.y + a.height + 6, {"black"});
        add_text(svg, p.px(t), a.y + a.height + 21, tick_text(t, p.x.step), 12, "middle");
    }
    for (const double t : p.y.ticks) {
        add_line(svg, a.x, p.py(t), a.x + a.width, p.py(t), {"#e4e4e4"});
        add_line(svg, a.x - 6, p.py(t), a.x, p.py(t), {"black"});
        add_text(svg, a.x - 10, p.py(t) + 4, tick_text(t, p.y.step), 12, "end", 0, "black", "tick");
    }
    add_rect(svg, a.x, a.y, a.width, a.height, "none", "black");
    add_text(svg, a.x - 78, a.y + a.height / 2, y_label, 14, "middle", -90);
    if (!x_label.empty()) add_text(svg, a.x + a.width / 2, a.y + a.height + 46, x_label, 14, "middle");
}

// The width of a text in the picture's sans-serif font, a little generously.
double text_width(std::string_view text, double size) { return 0.6 * size * static_cast<double>(text.size()); }

struct box {
    double left, top, right, bottom;
    bool overlaps(const box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// The legend's first line: below the ATI panel, or the ASN panel when drawn.
double legend_top_of(const chart_data& data) { return legend_top + (data.asn_panel ? 280 : 0); }

std::size_t legend_rows(const chart_data& data, const chart_options& options) {
    return data.plans.size() + (data.scheme_curve.empty() ? 0 : 1) + (options.approximations ? 1 : 0) + (data.aql.empty() && data.ltpd.empty() ? 0 : 1);
}

}  // namespace

double chart_height(const chart_data& data, const chart_options& options) {
    return legend_top_of(data) + legend_row * static_cast<double>(legend_rows(data, options)) + 14;
}

namespace {

struct panels {
    panel oc, aoq, ati, asn;
};

// A risk point: the line Pa = level across the OC panel, up to the settled
// fraction, its square and its name; the name's place is taken.
// The i-th mark of one risk point (several where the lots put it at several p).
void draw_risk_point(svg_document& svg, const panel& oc, double p, double level, std::string_view name, std::size_t i,
                     std::vector<box>& taken) {
    const double x = oc.px(p), y = oc.py(level);
    if (i == 0) add_line(svg, oc_area.x, y, oc_area.x + oc_area.width, y, {risk_colour, 1, "5 4"});
    add_line(svg, x, oc_area.y + oc_area.height, x, y, {risk_colour, 1, "5 4"});
    const std::string id = "risk-" + std::string(name) + (i == 0 ? "" : "-" + std::to_string(i + 1));
    add_rect(svg, x - 4, y - 4, 8, 8, risk_colour, "none", id);
    const double label_y = y > oc_area.y + 24 ? y - 8 : y + 18;
    // Right of the mark, or left of it where the panel ends first.
    const double width = text_width(name, 13);
    const bool on_the_left = x + 8 + width > oc_area.x + oc_area.width;
    const double left = on_the_left ? x - 8 - width : x + 8;
    add_text(svg, on_the_left ? x - 8 : x + 8, label_y, name, 13, on_the_left ? "end" : "start", 0, risk_colour);
    taken.push_back({left, label_y - 13, left + width, label_y + 3});
}

// The AOQL's label beside its mark, inside the panel and clear of what is taken.
void draw_aoql_label(svg_document& svg, const panel& aoq, const aoql_point& aoql, std::string_view colour,
                     std::vector<box>& taken) {
    const double peak_x = aoq.px(aoql.p), peak_y = aoq.py(aoql.AOQ);
    const std::string label = "AOQL = " + measure_text(aoql.AOQ) + " at p = " + measure_text(aoql.p);
    const double width = text_width(label, 12);
    const bool on_the_left = peak_x + 12 + width > aoq_area.x + aoq_area.width;
    const double left = on_the_left ? peak_x - 12 - width : peak_x + 12;
    double baseline = std::max(peak_y - 10, aoq_area.y + 16);
    box place{left, baseline - 12, left + width, baseline + 3};
    while (std::any_of(taken.begin(), taken.end(), [&](const box& b) { return b.overlaps(place); }) &&
           place.bottom + 16 < aoq_area.y + aoq_area.height) {
        baseline += 16;
        place = {left, baseline - 12, left + width, baseline + 3};
    }
    taken.push_back(place);
    add_text(svg, on_the_left ? place.right : place.left, baseline, label, 12, on_the_left ? "end" : "start", 0, colour,
             "aoql-label");
}

// One plan's curves in the three panels, its file's points and its AOQL mark.
void draw_plan(svg_document& svg, const panels& at, const chart_data::plan_data& plan, std::size_t i,
               const chart_data& data, const chart_options& options, std::vector<box>& taken) {
    const std::string_view colour = plan_colour(i);
    const std::string css = "plan-" + std::to_string(i);
    std::vector<std::pair<double, double>> pa_line, binomial_line, poisson_line, aoq_line, ati_line, asn_line;
    for (const curve_point& point : plan.curve) {
        pa_line.emplace_back(at.oc.px(point.p), at.oc.py(point.Pa));
        binomial_line.emplace_back(at.oc.px(point.p), at.oc.py(point.binomial));
        poisson_line.emplace_back(at.oc.px(point.p), at.oc.py(point.Poisson));
        aoq_line.emplace_back(at.aoq.px(point.p), at.aoq.py(point.AOQ));
        ati_line.emplace_back(at.ati.px(point.p), at.ati.py(point.ATI));
        asn_line.emplace_back(at.asn.px(point.p), at.asn.py(point.ASN));
    }
    if (data.asn_panel) {
        open_group(svg, "asn-area-clip", css);
        add_polyline(svg, asn_line, {colour, 2}, "asn");
        close_group(svg);
    }
    open_group(svg, "oc-area-clip", css);
    if (options.approximations && as_single(plan.plan)) {
        add_polyline(svg, binomial_line, {colour, 1.5, binomial_dashes}, "binomial");
        add_polyline(svg, poisson_line, {colour, 1.5, poisson_dashes}, "Poisson");
    }
    add_polyline(svg, pa_line, {colour, 2}, "oc");
    close_group(svg);
    open_group(svg, "aoq-area-clip", css);
    add_polyline(svg, aoq_line, {colour, 2}, "aoq");
    close_group(svg);
    open_group(svg, "ati-area-clip", css);
    add_polyline(svg, ati_line, {colour, 2}, "ati");
    close_group(svg);

    // The file's points, where their D and N put them, unclipped so that a
    // point on the frame shows whole; then the AOQL's mark.
    open_group(svg, "", css);
    for (const results::oc_point& point : plan.marked) {
        const double p = corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D));
        if (p > data.p_axis.max) continue;
        add_circle(svg, at.oc.px(p), at.oc.py(point.Pa), 3.5, colour, "point");
        // (Points come from result files, whose plans have one stage.)
        const sampling_plan single{plan.plan.N, plan.plan.stages[0].n, plan.plan.stages[0].accept};
        add_circle(svg, at.aoq.px(p),
                   at.aoq.py(average_outgoing_quality(single, static_cast<std::int32_t>(point.D), point.Pa)), 3.5,
                   colour, "point");
    }
    add_ring(svg, at.aoq.px(plan.aoql.p), at.aoq.py(plan.aoql.AOQ), 7, {colour, 2}, "aoql");
    close_group(svg);
    draw_aoql_label(svg, at.aoq, plan.aoql, colour, taken);
}

// The legend, below the panels, across their width.
void draw_legend(svg_document& svg, const chart_data& data, const chart_options& options) {
    double y = legend_top_of(data);
    for (std::size_t i = 0; i < data.plans.size(); ++i, y += legend_row) {
        add_line(svg, oc_area.x, y - 4, oc_area.x + 30, y - 4, {plan_colour(i), 3});
        const std::string& label = data.plans[i].label;
        add_text(svg, oc_area.x + 40, y, (label.empty() ? "" : label + ": ") + plan_numbers_text(data.plans[i].plan, true), 13, "start", 0,
                 "black", "legend");
    }
    if (!data.scheme_curve.empty()) {
        add_line(svg, oc_area.x, y - 4, oc_area.x + 30, y - 4, {"black", 4});
        add_text(svg, oc_area.x + 40, y, "the scheme: lots accepted in the long run under the switching rules", 13, "start",
                 0, "black", "legend");
        y += legend_row;
    }
    if (options.approximations) {
        add_line(svg, oc_area.x, y - 4, oc_area.x + 30, y - 4, {"black", 2});
        add_text(svg, oc_area.x + 40, y, "hypergeometric", 13);
        add_line(svg, oc_area.x + 190, y - 4, oc_area.x + 220, y - 4, {"black", 1.5, binomial_dashes});
        add_text(svg, oc_area.x + 230, y, "binomial", 13);
        add_line(svg, oc_area.x + 340, y - 4, oc_area.x + 370, y - 4, {"black", 1.5, poisson_dashes});
        add_text(svg, oc_area.x + 380, y, "Poisson", 13);
        y += legend_row;
    }
    if (!data.aql.empty() || !data.ltpd.empty()) {
        auto fractions = [](const std::vector<double>& ps) {
            std::string list;
            for (const double p : ps) list += (list.empty() ? "" : ", ") + measure_text(p);
            return list;
        };
        std::string text;
        if (!data.aql.empty()) text += "AQL p = " + fractions(data.aql) + ": Pa at least " + measure_text(1 - options.alpha);
        if (!data.aql.empty() && !data.ltpd.empty()) text += ";    ";
        if (!data.ltpd.empty()) {
            text += "LTPD p = " + fractions(data.ltpd) + ": Pa at most " + measure_text(options.beta);
        }
        add_rect(svg, oc_area.x + 11, y - 8, 8, 8, risk_colour);
        add_text(svg, oc_area.x + 40, y, text, 13, "start", 0, risk_colour);
    }
}

}  // namespace

std::string render_chart(const chart_data& data, const chart_options& options) {
    const panels at{{oc_area, data.p_axis, nice_scale(1.0)},
                    {aoq_area, data.p_axis, data.aoq_axis},
                    {ati_area, data.p_axis, data.ati_axis},
                    {asn_area, data.p_axis, data.asn_axis}};
    svg_document svg{chart_width, chart_height(data, options), ""};
    add_rect(svg, 0, 0, svg.width, svg.height, "white");
    add_text(svg, chart_width / 2, 40, options.title, 20, "middle");
    draw_axes(svg, at.oc, "oc-area", "Probability of acceptance Pa", "");
    add_text(svg, oc_area.x, oc_area.y - 12,
             data.asn_panel ? "Pa = P(the lot is accepted at one of its stages)"
                            : "Pa = P(at most c nonconforming in the sample)",
             13);
    draw_axes(svg, at.aoq, "aoq-area", "Average outgoing quality AOQ", "");
    draw_axes(svg, at.ati, "ati-area", "Average total inspection ATI", data.asn_panel ? "" : "Fraction nonconforming p");
    if (data.asn_panel) {
        // Plans of several stages: the general forms, m_i the items sampled up to stage i.
        draw_axes(svg, at.asn, "asn-area", "Average sample number ASN", "Fraction nonconforming p");
        add_text(svg, aoq_area.x, aoq_area.y - 12,
                 "AOQ = p \u00b7 \u03a3 P(accepted at stage i) \u00b7 (N - m_i) / N", 13);
        add_text(svg, ati_area.x, ati_area.y - 12, "ATI = ASN + \u03a3 P(rejected at stage i) \u00b7 (N - m_i)", 13);
        add_text(svg, asn_area.x, asn_area.y - 12, "ASN = \u03a3 n_i \u00b7 P(stage i is reached)", 13);
    } else {
        add_text(svg, aoq_area.x, aoq_area.y - 12, "AOQ = p \u00b7 Pa \u00b7 (N - n) / N", 13);
        add_text(svg, ati_area.x, ati_area.y - 12, "ATI = n + (1 - Pa) \u00b7 (N - n)", 13);
    }

    std::vector<box> taken;  // where labels are, and the AOQL marks that no label may cover
    for (std::size_t i = 0; i < data.aql.size(); ++i) {
        draw_risk_point(svg, at.oc, data.aql[i], 1 - options.alpha, "AQL", i, taken);
    }
    for (std::size_t i = 0; i < data.ltpd.size(); ++i) {
        draw_risk_point(svg, at.oc, data.ltpd[i], options.beta, "LTPD", i, taken);
    }
    for (const chart_data::plan_data& plan : data.plans) {
        const double x = at.aoq.px(plan.aoql.p), y = at.aoq.py(plan.aoql.AOQ);
        taken.push_back({x - 9, y - 9, x + 9, y + 9});
    }
    for (std::size_t i = 0; i < data.plans.size(); ++i) draw_plan(svg, at, data.plans[i], i, data, options, taken);
    if (!data.scheme_curve.empty()) {
        std::vector<std::pair<double, double>> line;
        for (const auto& [p, Pa] : data.scheme_curve) line.emplace_back(at.oc.px(p), at.oc.py(Pa));
        open_group(svg, "oc-area-clip", "scheme");
        add_polyline(svg, line, {"black", 4}, "scheme");
        close_group(svg);
    }
    draw_legend(svg, data, options);
    return finish(svg, options.title);
}

}  // namespace tamrel::plot
