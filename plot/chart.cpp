#include "plot/chart.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "plot/layout.h"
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

namespace {

// Whether a plan meets the risk points in its own lot, exactly, in words.
std::string verdict_of(const multiple_plan& plan, const chart_options& options) {
    struct check {
        std::string_view name;
        bool met;
        double Pa;
    };
    std::vector<check> checks;
    if (options.aql) {
        const std::int32_t D = settle_fraction(plan.N, *options.aql).D;
        const multiple_oc at = multiple_plan_oc(plan, D);
        // A tie the exact sums cannot settle counts as meeting, as in tamrel-plan.
        checks.push_back({"AQL", compare_multiple_accept(plan, D, at, complement_level(options.alpha)).sign >= 0, at.Pa});
    }
    if (options.ltpd) {
        const std::int32_t D = settle_fraction(plan.N, *options.ltpd).D;
        const multiple_oc at = multiple_plan_oc(plan, D);
        checks.push_back({"LTPD", compare_multiple_accept(plan, D, at, options.beta).sign <= 0, at.Pa});
    }
    if (checks.empty()) return "";
    const bool all_met = std::all_of(checks.begin(), checks.end(), [](const check& c) { return c.met; });
    const bool none_met = std::none_of(checks.begin(), checks.end(), [](const check& c) { return c.met; });
    if (checks.size() == 2 && all_met) return "meets both";
    if (checks.size() == 2 && none_met) {
        return "misses both: Pa = " + measure_text(checks[0].Pa) + " at the AQL, " + measure_text(checks[1].Pa) +
               " at the LTPD";
    }
    for (const check& c : checks) {
        if (!c.met) return "misses the " + std::string(c.name) + " point: Pa = " + measure_text(c.Pa);
    }
    return "meets the " + std::string(checks[0].name) + " point";
}

constexpr double panel_gap = 60;
constexpr double first_panel_top = 70;

double panel_height(panel_kind kind) { return kind == panel_kind::oc ? oc_area.height : aoq_area.height; }

}  // namespace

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
    // The right end: every curve below the curves' end level, every point of
    // the files and both risk points inside (a risk point's mark and label
    // clear of the frame), unless the user set it.
    double p_end = 0;
    if (options.to) {
        p_end = *options.to;
    } else {
        for (const chart_plan& plan : plans) {
            p_end = std::max(p_end, corrected_fraction(plan.plan.N,
                                                       first_D_with_multiple_pa_below(plan.plan, curve_end_level())));
            for (const results::oc_point& point : plan.marked) {
                p_end = std::max(p_end, corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D)));
            }
        }
        for (const double p : data.aql) p_end = std::max(p_end, p * 1.04);
        for (const double p : data.ltpd) p_end = std::max(p_end, p * 1.04);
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
                                   plan.label,
                                   verdict_of(plan.plan, options)};
        if (!as_single(plan.plan)) data.several_stages = true;
        largest_ASN = std::max(largest_ASN, extremes.largest_ASN);
        // A few points typed in the dialogue are dots on the curve; a file of
        // many (a designed curve, a scan) is the curve itself, drawn from the
        // plan. Of the dots, one per half pixel of the OC panel is all that
        // can be seen.
        std::set<std::pair<long, long>> seen;
        for (const results::oc_point& point : plan.marked) {
            if (plan.marked.size() > most_dots) break;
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

    std::vector<panel_kind> kinds = options.panels;
    if (kinds.empty()) {
        kinds = {panel_kind::oc, panel_kind::aoq, panel_kind::ati};
        if (data.several_stages) kinds.push_back(panel_kind::asn);
    }
    double top = first_panel_top;
    for (const panel_kind kind : kinds) {
        data.panels.push_back({kind, {oc_area.x, top, oc_area.width, panel_height(kind)}});
        top += panel_height(kind) + panel_gap;
        if (kind == panel_kind::asn) data.asn_panel = true;
    }
    // Below the last panel: its p label, then the legend.
    data.legend_top = top - panel_gap + 70;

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

// One panel: where it is, its kind and its scales.
struct panel {
    panel_kind kind;
    area where;
    axis_scale x, y;
    double px(double value) const { return where.x + value / x.max * where.width; }
    double py(double value) const { return where.y + where.height - value / y.max * where.height; }
    box frame() const { return {where.x, where.y, where.x + where.width, where.y + where.height}; }
};

std::string_view id_of(panel_kind kind) {
    switch (kind) {
        case panel_kind::oc: return "oc-area";
        case panel_kind::aoq: return "aoq-area";
        case panel_kind::ati: return "ati-area";
        case panel_kind::asn: return "asn-area";
    }
    return "";
}

// Frame, grid, ticks and labels of one panel.
void draw_axes(svg_document& svg, const panel& p, std::string_view y_label, bool last) {
    const area& a = p.where;
    const std::string id(id_of(p.kind));
    add_rect(svg, a.x, a.y, a.width, a.height, "white", "none", id,
             {{"x-max", chars_text(p.x.max)}, {"y-max", chars_text(p.y.max)}});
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
    if (last) add_text(svg, a.x + a.width / 2, a.y + a.height + 46, "Fraction nonconforming p", 14, "middle");
}

// One line of the legend: its sample (a stroke, or a square for the risk
// points), and its text.
struct legend_line {
    std::string text;
    std::string_view colour;
    double width;
    std::string_view dashes;
    bool square;
    double indent;  // a verdict that did not fit stands under its plan
};

constexpr double legend_text_x = oc_area.x + 40;

// A text cut at its commas into lines that each fit the room, the first
// sample's, the others under it.
std::vector<std::string> wrapped(const std::string& text, double room) {
    std::vector<std::string> lines{""};
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t comma = text.find(", ", from);
        const std::size_t end = comma == std::string::npos ? text.size() : comma + 1;
        const std::string piece = text.substr(from, end - from);
        if (!lines.back().empty() && text_size(lines.back() + piece, 13).width > room) {
            lines.push_back("");
        }
        lines.back() += lines.back().empty() ? piece.substr(piece.front() == ' ' ? 1 : 0) : piece;
        from = end;
    }
    return lines;
}

std::vector<legend_line> legend_lines(const chart_data& data, const chart_options& options) {
    std::vector<legend_line> lines;
    const double room = chart_width - 20 - legend_text_x;
    auto add = [&](const std::string& text, std::string_view colour, double width, std::string_view dashes,
                   bool square) {
        bool first = true;
        for (const std::string& line : wrapped(text, room - 16)) {
            lines.push_back(first ? legend_line{line, colour, width, dashes, square, 0} : legend_line{line, "", 0, "", false, 16});
            first = false;
        }
    };
    for (std::size_t i = 0; i < data.plans.size(); ++i) {
        const chart_data::plan_data& plan = data.plans[i];
        const std::string text = (plan.label.empty() ? "" : plan.label + ": ") + plan_numbers_text(plan.plan, false);
        const std::string with_verdict = text + " \u2013 " + plan.verdict;
        if (plan.verdict.empty()) {
            add(text, plan_colour(i), 3, "", false);
        } else if (text_size(with_verdict, 13).width <= room) {
            add(with_verdict, plan_colour(i), 3, "", false);
        } else {
            // A verdict that does not fit stands under its plan.
            add(text, plan_colour(i), 3, "", false);
            for (const std::string& line : wrapped(plan.verdict, room - 16)) lines.push_back({line, "", 0, "", false, 16});
        }
    }
    if (!data.scheme_curve.empty()) {
        add("the scheme: lots accepted in the long run under the switching rules", "black", 4, "", false);
    }
    if (options.approximations) {
        add("binomial approximation of each single plan's Pa (sampling with replacement)", "black", 1.5,
            binomial_dashes, false);
        add("Poisson approximation of each single plan's Pa (np nonconforming on average)", "black", 2, poisson_dashes,
            false);
    }
    if (!data.aql.empty() || !data.ltpd.empty()) {
        auto fractions = [](const std::vector<double>& ps) {
            std::string list;
            for (const double p : ps) list += (list.empty() ? "" : ", ") + measure_text(p);
            return list;
        };
        if (!data.aql.empty()) {
            add("AQL p = " + fractions(data.aql) + ": Pa at least " + measure_text(complement_level(options.alpha).value),
                risk_colour, 0, "", true);
        }
        if (!data.ltpd.empty()) {
            add("LTPD p = " + fractions(data.ltpd) + ": Pa at most " + measure_text(options.beta.value), risk_colour, 0,
                "", true);
        }
    }
    return lines;
}

void draw_legend(svg_document& svg, const chart_data& data, const std::vector<legend_line>& lines) {
    double y = data.legend_top;
    for (const legend_line& line : lines) {
        if (line.square) {
            add_rect(svg, oc_area.x + 11, y - 8, 8, 8, line.colour);
        } else if (line.width > 0) {
            add_line(svg, oc_area.x, y - 4, oc_area.x + 30, y - 4, {line.colour, line.width, line.dashes});
        }
        add_text(svg, legend_text_x + line.indent, y, line.text, 13, "start", 0, line.square ? risk_colour : "black",
                 "legend");
        y += legend_row;
    }
}

// What a label goes beside: its text and colour, the point and the mark's radius there.
struct label_at {
    std::string text;
    double size;
    std::string_view colour;
    double x, y, radius;
    const panel* in;
    std::string_view css_class;
};

label_request request_of(const label_at& label) {
    return {label.text, label.size, label.x, label.y, label.radius, label.in->frame()};
}

// Every curve of one plan as the picture's points, panel by panel.
struct plan_lines {
    std::vector<std::pair<double, double>> oc, binomial, poisson, aoq, aoq_binomial, aoq_poisson, ati, asn;
};

plan_lines lines_of(const chart_data::plan_data& plan, const panel* oc, const panel* aoq, const panel* ati,
                    const panel* asn, bool approximations) {
    plan_lines lines;
    const auto single = as_single(plan.plan);
    const bool approximate = approximations && single;
    // AOQ = p · Pa · (N - n) / N with each approximate Pa.
    const double outgoing = single ? static_cast<double>(plan.plan.N - single->n) / plan.plan.N : 0;
    for (const curve_point& point : plan.curve) {
        if (oc) {
            lines.oc.emplace_back(oc->px(point.p), oc->py(point.Pa));
            if (approximate) {
                lines.binomial.emplace_back(oc->px(point.p), oc->py(point.binomial));
                lines.poisson.emplace_back(oc->px(point.p), oc->py(point.Poisson));
            }
        }
        if (aoq) {
            lines.aoq.emplace_back(aoq->px(point.p), aoq->py(point.AOQ));
            if (approximate) {
                lines.aoq_binomial.emplace_back(aoq->px(point.p), aoq->py(point.p * point.binomial * outgoing));
                lines.aoq_poisson.emplace_back(aoq->px(point.p), aoq->py(point.p * point.Poisson * outgoing));
            }
        }
        if (ati) lines.ati.emplace_back(ati->px(point.p), ati->py(point.ATI));
        if (asn) lines.asn.emplace_back(asn->px(point.p), asn->py(point.ASN));
    }
    return lines;
}

// The picture's marks as boxes that no label may cover.
box around(double x, double y, double r) { return {x - r, y - r, x + r, y + r}; }

constexpr double ring_radius = 7, dot_radius = 3.5, square_half = 4;

// Down to the legend's last line, and a margin.
double height_with(const chart_data& data, std::size_t legend_count) {
    return data.legend_top + legend_row * static_cast<double>(legend_count) + 14;
}

}  // namespace

double chart_height(const chart_data& data, const chart_options& options) {
    return height_with(data, legend_lines(data, options).size());
}

std::string render_chart(const chart_data& data, const chart_options& options) {
    std::vector<panel> panels;
    const panel *oc = nullptr, *aoq = nullptr, *ati = nullptr, *asn = nullptr;
    panels.reserve(data.panels.size());
    for (const auto& [kind, where] : data.panels) {
        const axis_scale& y = kind == panel_kind::oc    ? nice_scale(1.0)
                              : kind == panel_kind::aoq ? data.aoq_axis
                              : kind == panel_kind::ati ? data.ati_axis
                                                        : data.asn_axis;
        panels.push_back({kind, where, data.p_axis, y});
    }
    for (const panel& p : panels) {
        (p.kind == panel_kind::oc ? oc : p.kind == panel_kind::aoq ? aoq : p.kind == panel_kind::ati ? ati : asn) = &p;
    }
    const std::vector<legend_line> legend = legend_lines(data, options);
    svg_document svg{chart_width, height_with(data, legend.size()), ""};
    add_rect(svg, 0, 0, svg.width, svg.height, "white");
    add_text(svg, chart_width / 2, 40, options.title, 20, "middle");

    // The panels, each with its heading: the formula of what it draws, in its
    // general form when a plan has several stages (m_i the items sampled up to
    // stage i).
    struct panel_text {
        std::string_view y_label, single, general;
    };
    static constexpr panel_text texts[] = {
        {"Probability of acceptance Pa", "Pa = P(at most c nonconforming in the sample)",
         "Pa = P(the lot is accepted at one of its stages)"},
        {"Average outgoing quality AOQ", "AOQ = p \u00b7 Pa \u00b7 (N - n) / N",
         "AOQ = p \u00b7 \u03a3 P(accepted at stage i) \u00b7 (N - m_i) / N"},
        {"Average total inspection ATI", "ATI = n + (1 - Pa) \u00b7 (N - n)",
         "ATI = ASN + \u03a3 P(rejected at stage i) \u00b7 (N - m_i)"},
        {"Average sample number ASN", "ASN = n", "ASN = \u03a3 n_i \u00b7 P(stage i is reached)"},
    };
    for (const panel& p : panels) {
        const panel_text& text = texts[static_cast<std::size_t>(p.kind)];
        draw_axes(svg, p, text.y_label, &p == &panels.back());
        add_text(svg, p.where.x, p.where.y - 12, data.several_stages ? text.general : text.single, 13);
    }

    // The curves, and what labels must keep clear of: every curve, risk line
    // and mark of the panels that carry labels.
    obstacles taken(svg.width, svg.height);
    std::vector<plan_lines> lines;
    for (const chart_data::plan_data& plan : data.plans) {
        lines.push_back(lines_of(plan, oc, aoq, ati, asn, options.approximations));
        const plan_lines& l = lines.back();
        for (const auto* line : {&l.oc, &l.binomial, &l.poisson, &l.aoq, &l.aoq_binomial, &l.aoq_poisson}) {
            taken.add_polyline(*line);
        }
    }
    std::vector<std::pair<double, double>> scheme_line;
    for (const auto& [p, Pa] : data.scheme_curve) {
        if (oc) scheme_line.emplace_back(oc->px(p), oc->py(Pa));
    }
    taken.add_polyline(scheme_line);
    // Each panel's curves in one group, a group of each plan's in it, cut
    // where they leave the panel: here rather than by a clip path, which a
    // renderer draws through a mask the size of the picture. The cut reaches
    // a line's width past the frame, so that a curve along an edge (Pa = 0,
    // say) shows whole.
    for (const panel& p : panels) {
        open_group(svg, "curves", std::string(id_of(p.kind)) + "-curves");
        const box clip = grown(p.frame(), 3);
        for (std::size_t i = 0; i < data.plans.size(); ++i) {
            const plan_lines& l = lines[i];
            const std::string_view colour = plan_colour(i);
            open_group(svg, "plan-" + std::to_string(i));
            auto draw = [&](const std::vector<std::pair<double, double>>& points, double width, std::string_view dashes,
                            std::string_view kind) {
                for (const auto& piece : clipped(points, clip)) add_polyline(svg, piece, {colour, width, dashes}, kind);
            };
            switch (p.kind) {
                case panel_kind::oc:
                    draw(l.binomial, 1.5, binomial_dashes, "binomial");
                    draw(l.poisson, 2, poisson_dashes, "Poisson");
                    draw(l.oc, 2, "", "oc");
                    break;
                case panel_kind::aoq:
                    draw(l.aoq_binomial, 1.5, binomial_dashes, "binomial");
                    draw(l.aoq_poisson, 2, poisson_dashes, "Poisson");
                    draw(l.aoq, 2, "", "aoq");
                    break;
                case panel_kind::ati: draw(l.ati, 2, "", "ati"); break;
                case panel_kind::asn: draw(l.asn, 2, "", "asn"); break;
            }
            close_group(svg);
        }
        if (p.kind == panel_kind::oc && !scheme_line.empty()) {
            open_group(svg, "scheme");
            for (const auto& piece : clipped(scheme_line, clip)) add_polyline(svg, piece, {"black", 4}, "scheme");
            close_group(svg);
        }
        close_group(svg);
    }

    std::vector<label_at> labels;
    // The risk points: the line Pa = level across the OC panel, up to each
    // settled fraction inside the axis, its square and its name.
    if (oc) {
        const double right = oc->where.x + oc->where.width, bottom = oc->where.y + oc->where.height;
        for (const auto& [ps, level, name] : {std::tuple{&data.aql, complement_level(options.alpha).value, "AQL"},
                                              {&data.ltpd, options.beta.value, "LTPD"}}) {
            const double y = oc->py(level);
            if (!ps->empty()) {
                add_line(svg, oc->where.x, y, right, y, {risk_colour, 1, "5 4"}, "risk-line");
                taken.add_segment(oc->where.x, y, right, y);
            }
            for (std::size_t i = 0; i < ps->size(); ++i) {
                const double x = oc->px((*ps)[i]);
                if (x > right + 1e-9) continue;  // beyond the axis --to set
                add_line(svg, x, bottom, x, y, {risk_colour, 1, "5 4"}, "risk-line");
                taken.add_segment(x, bottom, x, y);
                const std::string id = std::string("risk-") + name + (i == 0 ? "" : "-" + std::to_string(i + 1));
                add_rect(svg, x - square_half, y - square_half, 2 * square_half, 2 * square_half, risk_colour, "none", id);
                taken.add_box(around(x, y, square_half + 1));
                labels.push_back({name, 13, risk_colour, x, y, square_half, oc, "risk-label"});
            }
        }
    }
    // The files' points, where their D and N put them, unclipped so that a
    // point on the frame shows whole; then each AOQL's ring, or where the axis
    // ends before it, its label at the panel's edge.
    for (std::size_t i = 0; i < data.plans.size(); ++i) {
        const chart_data::plan_data& plan = data.plans[i];
        const std::string_view colour = plan_colour(i);
        open_group(svg, "plan-" + std::to_string(i));
        for (const results::oc_point& point : plan.marked) {
            const double p = corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D));
            if (oc) {
                add_circle(svg, oc->px(p), oc->py(point.Pa), dot_radius, colour, "point");
                taken.add_box(around(oc->px(p), oc->py(point.Pa), dot_radius + 0.5));
            }
            if (aoq) {
                // (Points come from result files, whose plans have one stage.)
                const sampling_plan single{plan.plan.N, plan.plan.stages[0].n, plan.plan.stages[0].accept};
                const double y = aoq->py(average_outgoing_quality(single, static_cast<std::int32_t>(point.D), point.Pa));
                add_circle(svg, aoq->px(p), y, dot_radius, colour, "point");
                taken.add_box(around(aoq->px(p), y, dot_radius + 0.5));
            }
        }
        if (aoq) {
            const double y = aoq->py(plan.aoql.AOQ);
            const std::string value = "AOQL = " + measure_text(plan.aoql.AOQ);
            if (plan.aoql.p <= data.p_axis.max) {
                const double x = aoq->px(plan.aoql.p);
                add_ring(svg, x, y, ring_radius, {colour, 2}, "aoql");
                taken.add_box(around(x, y, ring_radius + 1.5));
                labels.push_back({value + " at p = " + measure_text(plan.aoql.p), 12, colour, x, y, ring_radius, aoq,
                                  "aoql-label"});
            } else {
                labels.push_back({value + " beyond p = " + measure_text(data.p_axis.max), 12, colour,
                                  aoq->where.x + aoq->where.width, y, 0, aoq, "aoql-label"});
            }
        }
        close_group(svg);
    }
    // The labels last, above everything, each where nothing is yet. Where one
    // finds no clear place, it is placed first and all again, a few times at
    // most (once for more labels than eight plans have: a crowd that no
    // order clears); the placing with the fewest labels not clear is kept.
    std::vector<std::size_t> order(labels.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::vector<placed_label> best;
    std::size_t best_unclear = labels.size() + 1;
    const int attempts = labels.size() <= 16 ? 8 : 1;
    for (int attempt = 0; attempt < attempts && best_unclear > 0; ++attempt) {
        obstacles trial = taken;
        std::vector<placed_label> placed(labels.size());
        std::vector<std::size_t> unclear;
        for (const std::size_t k : order) {
            placed[k] = place_label(trial, request_of(labels[k]));
            if (!placed[k].clear) unclear.push_back(k);
        }
        if (unclear.size() < best_unclear) {
            best_unclear = unclear.size();
            best = std::move(placed);
        }
        if (unclear.empty()) break;
        order.erase(std::find(order.begin(), order.end(), unclear.front()));
        order.insert(order.begin(), unclear.front());
    }
    if (best_unclear > 0) {
        // A crowd of AOQL rings: their labels in one column beside the crowd,
        // the others placed one by one as before.
        obstacles trial = taken;
        std::vector<placed_label> placed(labels.size());
        std::vector<std::size_t> in_column;
        std::vector<label_request> column;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            if (labels[k].css_class == "aoql-label" && labels[k].radius > 0) {
                in_column.push_back(k);
                column.push_back(request_of(labels[k]));
            }
        }
        if (const auto stacked = place_column(trial, column)) {
            for (std::size_t i = 0; i < in_column.size(); ++i) placed[in_column[i]] = (*stacked)[i];
            std::size_t unclear = 0;
            for (std::size_t k = 0; k < labels.size(); ++k) {
                if (std::find(in_column.begin(), in_column.end(), k) != in_column.end()) continue;
                placed[k] = place_label(trial, request_of(labels[k]));
                if (!placed[k].clear) ++unclear;
            }
            if (unclear < best_unclear) best = std::move(placed);
        }
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const label_at& label = labels[k];
        if (best[k].leader) {
            const auto [x1, y1, x2, y2] = best[k].leader_line;
            add_line(svg, x1, y1, x2, y2, {label.colour, 1}, "leader");
        }
        add_text(svg, best[k].x, best[k].y, label.text, label.size, "start", 0, label.colour, label.css_class);
    }
    draw_legend(svg, data, legend);
    return finish(svg, options.title);
}

}  // namespace tamrel::plot
