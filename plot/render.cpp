#include "plot/render.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plot/layout.h"
#include "plot/legend.h"
#include "plot/sequential_chart.h"
#include "plot/svg.h"
#include "results/number_text.h"

namespace tamrel::plot {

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
void draw_axes(svg_document& svg, const panel& p, std::string_view y_label, bool last, std::string_view x_label,
               std::string_view named = "", double k = 1) {
    const area& a = p.where;
    const std::string id(named.empty() ? id_of(p.kind) : named);
    add_rect(svg, a.x, a.y, a.width, a.height, "white", "none", id,
             {{"x-max", chars_text(p.x.max)}, {"y-max", chars_text(p.y.max)}});
    for (const double t : p.x.ticks) {
        add_line(svg, p.px(t), a.y, p.px(t), a.y + a.height, {"#e4e4e4"});
        add_line(svg, p.px(t), a.y + a.height, p.px(t), a.y + a.height + 6 * k, {"black"});
        add_text(svg, p.px(t), a.y + a.height + 21 * k, tick_text(t, p.x.step), 12 * k, "middle");
    }
    for (const double t : p.y.ticks) {
        add_line(svg, a.x, p.py(t), a.x + a.width, p.py(t), {"#e4e4e4"});
        add_line(svg, a.x - 6 * k, p.py(t), a.x, p.py(t), {"black"});
        add_text(svg, a.x - 10 * k, p.py(t) + 4 * k, tick_text(t, p.y.step), 12 * k, "end", 0, "black", "tick");
    }
    add_rect(svg, a.x, a.y, a.width, a.height, "none", "black");
    add_text(svg, a.x - 78 * k, a.y + a.height / 2, y_label, 14 * k, "middle", -90);
    if (last) add_text(svg, a.x + a.width / 2, a.y + a.height + 46 * k, x_label, 14 * k, "middle");
}

void draw_legend(svg_document& svg, double top, const std::vector<legend_line>& lines, const legend_frame& frame) {
    const double k = frame.size / 13, column = (frame.text_x - frame.left) + frame.room + 20 * k;
    const std::size_t split = second_column_from(lines, frame);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const legend_line& line = lines[i];
        const double shift = i < split ? 0 : column;
        const double y = top + frame.row * static_cast<double>(i < split ? i : i - split);
        if (line.square) {
            add_rect(svg, frame.left + shift + 11 * k, y - 8 * k, 8 * k, 8 * k, line.colour);
        } else if (line.width > 0) {
            add_line(svg, frame.left + shift, y - 4 * k, frame.left + shift + 30 * k, y - 4 * k,
                     {line.colour, line.width * k, line.dashes});
        }
        add_text(svg, frame.text_x + shift + line.indent, y, line.text, frame.size, "start", 0,
                 line.square ? risk_colour : "black", "legend");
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
    std::size_t plan = no_plan;  // the plan whose AOQL it names, or the risk point
    static constexpr std::size_t no_plan = static_cast<std::size_t>(-1);
    static constexpr std::size_t aql_point = no_plan - 1, ltpd_point = no_plan - 2;
};

label_request request_of(const label_at& label) {
    return {label.text, label.size, label.x, label.y, label.radius, label.in->frame()};
}

// Every curve of one plan as the picture's points, panel by panel.
struct plan_lines {
    std::vector<std::pair<double, double>> oc, binomial, poisson, aoq, aoq_binomial, aoq_poisson, ati, asn;
};

plan_lines lines_of(const chart_data::plan_data& plan, const panel* oc, const panel* aoq, const panel* ati,
                    const panel* asn) {
    plan_lines lines;
    for (const curve_point& point : plan.curve) {
        if (oc) {
            lines.oc.emplace_back(oc->px(point.p), oc->py(point.Pa));
            if (plan.approximated) {
                if (plan.binomial_approximation) lines.binomial.emplace_back(oc->px(point.p), oc->py(point.binomial));
                lines.poisson.emplace_back(oc->px(point.p), oc->py(point.Poisson));
            }
        }
        if (aoq && !plan.oc_only) {
            lines.aoq.emplace_back(aoq->px(point.p), aoq->py(point.AOQ));
            if (plan.approximated) {
                if (plan.binomial_approximation) {
                    lines.aoq_binomial.emplace_back(aoq->px(point.p), aoq->py(point.AOQ_binomial));
                }
                lines.aoq_poisson.emplace_back(aoq->px(point.p), aoq->py(point.AOQ_Poisson));
            }
        }
        if (ati && !plan.oc_only) lines.ati.emplace_back(ati->px(point.p), ati->py(point.ATI));
        if (asn) lines.asn.emplace_back(asn->px(point.p), asn->py(point.ASN));
    }
    return lines;
}

// The picture's marks as boxes that no label may cover.
box around(double x, double y, double r) { return {x - r, y - r, x + r, y + r}; }

constexpr double ring_radius = 7, dot_radius = 3.5, square_half = 4;


// Down to the legend's last row, and a margin; a slide is 1,080 high at least.
double height_with(double legend_top, const std::vector<legend_line>& legend, const legend_frame& frame, bool slide) {
    const double k = frame.size / 13;
    const double height = legend_top + frame.row * static_cast<double>(legend_rows(legend, frame)) + 14 * k;
    return slide ? std::max(height, slide_height) : height;
}

// The panels of the picture, with their scales, and which is which.
struct panels_drawn {
    std::vector<panel> all;
    const panel *oc = nullptr, *aoq = nullptr, *ati = nullptr, *asn = nullptr;
};

panels_drawn panels_of(const chart_data& data) {
    panels_drawn drawn;
    drawn.all.reserve(data.panels.size());
    for (const chart_data::panel_place& place : data.panels) drawn.all.push_back({place.kind, place.where, data.p_axis, place.y});
    for (const panel& p : drawn.all) {
        (p.kind == panel_kind::oc    ? drawn.oc
         : p.kind == panel_kind::aoq ? drawn.aoq
         : p.kind == panel_kind::ati ? drawn.ati
                                     : drawn.asn) = &p;
    }
    return drawn;
}

// The panels, each with its heading: the formula of what it draws, in its
// general form when a plan has several stages (m_i the items sampled up to
// stage i).
void draw_panels(svg_document& svg, const panels_drawn& panels, const chart_data& data) {
    const bool several_stages = data.several_stages;
    struct panel_text {
        std::string_view y_label, single, general, slide_label;
    };
    static constexpr panel_text texts[] = {
        {"Probability of acceptance Pa", "Pa = P(at most c nonconforming in the sample)",
         "Pa = P(the lot is accepted at one of its stages)", "Pa"},
        {"Average outgoing quality AOQ", "AOQ = p \u00b7 Pa \u00b7 (N - n) / N",
         "AOQ = p \u00b7 \u03a3 P(accepted at stage i) \u00b7 (N - m_i) / N", "AOQ"},
        {"Average total inspection ATI", "ATI = n + (1 - Pa) \u00b7 (N - n)",
         "ATI = ASN + \u03a3 P(rejected at stage i) \u00b7 (N - m_i)", "ATI, items per lot"},
        {"Average sample number ASN", "ASN = n", "ASN = \u03a3 n_i \u00b7 P(stage i is reached)", "ASN"},
    };
    for (const panel& p : panels.all) {
        const panel_text& text = texts[static_cast<std::size_t>(p.kind)];
        // The x axis is named under the last panel, and on a slide under each
        // of the bottom row.
        const area& last = panels.all.back().where;
        const bool named = &p == &panels.all.back() || (data.slide && p.where.y + p.where.height == last.y + last.height);
        // A slide's panels are low: their y axes take the symbol alone (the
        // heading gives the formula), at the tick labels' size.
        const bool units = data.ati_label.starts_with("Units");
        const std::string_view y_label = !data.slide ? (p.kind == panel_kind::ati ? data.ati_label : text.y_label)
                                         : p.kind == panel_kind::ati && units ? "ATI, units per lot"
                                                                             : text.slide_label;
        draw_axes(svg, p, y_label, named, data.x_label, "", data.k);
        // The model's own forms of the single plan's Pa and AOQ.
        const std::string_view single = p.kind == panel_kind::oc    ? data.pa_heading
                                        : p.kind == panel_kind::aoq ? data.aoq_heading
                                                                    : text.single;
        add_text(svg, p.where.x, p.where.y - 12 * data.k, several_stages ? text.general : single, 13 * data.k);
    }
}

// One panel's curves of one plan, cut where they leave the panel.
void draw_plan_curves(svg_document& svg, const panel& p, const plan_lines& l, std::string_view colour,
                      std::string_view dashes_of_plan) {
    const box clip = grown(p.frame(), 3);
    auto draw = [&](const std::vector<std::pair<double, double>>& points, double width, std::string_view dashes,
                    std::string_view kind) {
        for (const auto& piece : clipped(points, clip)) add_polyline(svg, piece, {colour, width, dashes}, kind);
    };
    switch (p.kind) {
        case panel_kind::oc:
            draw(l.binomial, 1.5, binomial_dashes, "binomial");
            draw(l.poisson, 2, poisson_dashes, "Poisson");
            draw(l.oc, 2, dashes_of_plan, "oc");
            break;
        case panel_kind::aoq:
            draw(l.aoq_binomial, 1.5, binomial_dashes, "binomial");
            draw(l.aoq_poisson, 2, poisson_dashes, "Poisson");
            draw(l.aoq, 2, dashes_of_plan, "aoq");
            break;
        case panel_kind::ati: draw(l.ati, 2, dashes_of_plan, "ati"); break;
        case panel_kind::asn: draw(l.asn, 2, dashes_of_plan, "asn"); break;
    }
}

// The curves, and what labels must keep clear of: every curve, risk line and
// mark of the panels that carry labels. Each panel's curves in one group, a
// group of each plan's in it, cut where they leave the panel: here rather
// than by a clip path, which a renderer draws through a mask the size of the
// picture. The cut reaches a line's width past the frame, so that a curve
// along an edge (Pa = 0, say) shows whole.
void draw_curves(svg_document& svg, obstacles& taken, const chart_data& data, const panels_drawn& panels) {
    std::vector<plan_lines> lines;
    for (const chart_data::plan_data& plan : data.plans) {
        lines.push_back(lines_of(plan, panels.oc, panels.aoq, panels.ati, panels.asn));
        const plan_lines& l = lines.back();
        for (const auto* line : {&l.oc, &l.binomial, &l.poisson, &l.aoq, &l.aoq_binomial, &l.aoq_poisson}) {
            taken.add_polyline(*line);
        }
    }
    std::vector<std::pair<double, double>> scheme_line;
    for (const auto& [p, Pa] : data.scheme_curve) {
        if (panels.oc) scheme_line.emplace_back(panels.oc->px(p), panels.oc->py(Pa));
    }
    taken.add_polyline(scheme_line);
    for (const panel& p : panels.all) {
        open_group(svg, "curves", std::string(id_of(p.kind)) + "-curves");
        for (std::size_t i = 0; i < data.plans.size(); ++i) {
            open_group(svg, "plan-" + std::to_string(i));
            draw_plan_curves(svg, p, lines[i], plan_colour(i), plan_dashes(i));
            close_group(svg);
        }
        if (p.kind == panel_kind::oc && !scheme_line.empty()) {
            open_group(svg, "scheme");
            for (const auto& piece : clipped(scheme_line, grown(p.frame(), 3))) add_polyline(svg, piece, {"black", 4}, "scheme");
            close_group(svg);
        }
        close_group(svg);
    }
}

// The risk points: the line Pa = level across the OC panel, up to each
// settled fraction inside the axis, its square and its name.
void draw_risk_points(svg_document& svg, obstacles& taken, std::vector<label_at>& labels, const chart_data& data,
                      const panel& oc) {
    const double right = oc.where.x + oc.where.width, bottom = oc.where.y + oc.where.height;
    for (const auto& [ps, level, name, risk, in_legend, which] :
         {std::tuple{&data.aql, data.aql_level, "AQL", "AQL, \u03b1 = " + data.alpha_text, data.aql_label_in_legend,
                     label_at::aql_point},
          {&data.ltpd, data.ltpd_level, "LTPD", "LTPD, \u03b2 = " + data.beta_text, data.ltpd_label_in_legend,
           label_at::ltpd_point}}) {
        const double y = oc.py(level);
        if (!ps->empty()) {
            add_line(svg, oc.where.x, y, right, y, {risk_colour, 1, "5 4"}, "risk-line");
            taken.add_segment(oc.where.x, y, right, y);
        }
        for (std::size_t i = 0; i < ps->size(); ++i) {
            const double x = oc.px((*ps)[i]);
            if (x > right + 1e-9) continue;  // beyond the axis --to set
            add_line(svg, x, bottom, x, y, {risk_colour, 1, "5 4"}, "risk-line");
            taken.add_segment(x, bottom, x, y);
            std::string id = std::string("risk-") + name;
            if (i > 0) id.append("-").append(std::to_string(i + 1));
            add_rect(svg, x - square_half, y - square_half, 2 * square_half, 2 * square_half, risk_colour, "none", id);
            taken.add_box(around(x, y, square_half + 1));
            if (!in_legend) {
                labels.push_back({i == 0 ? risk : std::string(name), 13 * data.k, risk_colour, x, y, square_half, &oc,
                                  "risk-label", which});
            }
        }
    }
}

// The ASN panel: each plan of several stages' largest ASN, ringed and named,
// and the risk points' fractions as lines across it, so that the ASN at each
// reads off.
void draw_asn_marks(svg_document& svg, obstacles& taken, std::vector<label_at>& labels, const chart_data& data,
                    const panel& asn) {
    const double top = asn.where.y, bottom = asn.where.y + asn.where.height, right = asn.where.x + asn.where.width;
    for (const auto& [ps, name] : {std::pair{&data.aql, "AQL"}, {&data.ltpd, "LTPD"}}) {
        for (const double p : *ps) {
            const double x = asn.px(p);
            if (x > right + 1e-9) continue;
            add_line(svg, x, bottom, x, top, {risk_colour, 1, "5 4"}, "risk-line");
            taken.add_segment(x, bottom, x, top);
            labels.push_back({name, 13 * data.k, risk_colour, x, top + 14 * data.k, 0, &asn, "risk-label"});
        }
    }
    for (std::size_t i = 0; i < data.plans.size(); ++i) {
        const chart_data::plan_data& plan = data.plans[i];
        const auto largest = std::max_element(plan.curve.begin(), plan.curve.end(),
                                              [](const curve_point& a, const curve_point& b) { return a.ASN < b.ASN; });
        if (largest == plan.curve.end() || largest->ASN <= plan.curve.front().ASN) continue;  // a single plan's ASN is n
        const double x = asn.px(largest->p), y = asn.py(largest->ASN);
        open_group(svg, "plan-" + std::to_string(i));
        add_ring(svg, x, y, ring_radius, {plan_colour(i), 2}, "asn-largest");
        close_group(svg);
        taken.add_box(around(x, y, ring_radius + 1.5));
        labels.push_back({"largest ASN = " + items_text(largest->ASN), 12 * data.k, plan_colour(i), x, y, ring_radius, &asn,
                          "asn-label"});
    }
}

// The files' points, where their D and N put them, unclipped so that a point
// on the frame shows whole; then each AOQL's ring, or where the axis ends
// before it, its label at the panel's edge.
void draw_marks(svg_document& svg, obstacles& taken, std::vector<label_at>& labels, const chart_data& data,
                const panels_drawn& panels) {
    for (std::size_t i = 0; i < data.plans.size(); ++i) {
        const chart_data::plan_data& plan = data.plans[i];
        const std::string_view colour = plan_colour(i);
        open_group(svg, "plan-" + std::to_string(i));
        for (const mark& point : plan.marks) {
            for (const auto& [in, y_value] : {std::pair{panels.oc, point.Pa}, {panels.aoq, point.AOQ}}) {
                if (!in) continue;
                add_circle(svg, in->px(point.p), in->py(y_value), dot_radius, colour, "point");
                taken.add_box(around(in->px(point.p), in->py(y_value), dot_radius + 0.5));
            }
        }
        if (const panel* aoq = plan.oc_only || plan.inspects_all ? nullptr : panels.aoq) {
            const double y = aoq->py(plan.aoql.AOQ);
            const std::string value = "AOQL = " + measure_text(plan.aoql.AOQ);
            if (plan.aoql.p <= data.p_axis.max) {
                const double x = aoq->px(plan.aoql.p);
                add_ring(svg, x, y, ring_radius, {colour, 2}, "aoql");
                taken.add_box(around(x, y, ring_radius + 1.5));
                if (!plan.aoql_in_legend) labels.push_back({value + " at " + std::string(data.rate_symbol) + " = " + measure_text(plan.aoql.p), 12 * data.k, colour, x, y, ring_radius, aoq,
                                  "aoql-label", i});
            } else if (!plan.aoql_in_legend) {
                labels.push_back({value + " beyond " + std::string(data.rate_symbol) + " = " + measure_text(data.p_axis.max), 12 * data.k, colour,
                                  aoq->where.x + aoq->where.width, y, 0, aoq, "aoql-label"});
            }
        }
        close_group(svg);
    }
}

// Each label where nothing is yet. Where one finds no clear place, it is
// placed first and all again, a few times at most (once for more labels than
// eight plans have: a crowd that no order clears); the placing with the
// fewest labels not clear is kept, and its count of those.
std::pair<std::vector<placed_label>, std::size_t> place_in_turn(const obstacles& taken, const std::vector<label_at>& labels) {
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
    return {std::move(best), best_unclear};
}

// A crowd of AOQL rings: their labels in one column beside the crowd, the
// others placed one by one as before; kept when fewer are not clear.
void place_in_column(const obstacles& taken, const std::vector<label_at>& labels, std::vector<placed_label>& best,
                     std::size_t best_unclear) {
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
    const auto stacked = place_column(trial, column);
    if (!stacked) return;
    for (std::size_t i = 0; i < in_column.size(); ++i) placed[in_column[i]] = (*stacked)[i];
    std::size_t unclear = 0;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (std::find(in_column.begin(), in_column.end(), k) != in_column.end()) continue;
        placed[k] = place_label(trial, request_of(labels[k]));
        if (!placed[k].clear) ++unclear;
    }
    if (unclear < best_unclear) best = std::move(placed);
}

// Whether two segments cross (or touch).
bool segments_cross(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        const double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
        return (v > 0) - (v < 0);
    };
    const int d1 = side(b[0], b[1], b[2], b[3], a[0], a[1]), d2 = side(b[0], b[1], b[2], b[3], a[2], a[3]);
    const int d3 = side(a[0], a[1], a[2], a[3], b[0], b[1]), d4 = side(a[0], a[1], a[2], a[3], b[2], b[3]);
    return d1 * d2 <= 0 && d3 * d4 <= 0 && !(d1 == 0 && d2 == 0);
}

// The labels last, above everything, with their leaders. Gives the plans
// whose AOQL label is not clear, or stands at the end of a leader that
// crosses a curve, a mark or another leader.
std::vector<std::size_t> draw_labels(svg_document& svg, const obstacles& taken, const std::vector<label_at>& labels) {
    auto [best, unclear] = place_in_turn(taken, labels);
    if (unclear > 0) place_in_column(taken, labels, best, unclear);
    std::vector<std::size_t> crowded;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (labels[k].plan == label_at::no_plan) continue;
        bool crosses = !best[k].clear;
        if (best[k].leader && !crosses) {
            const auto [x1, y1, x2, y2] = best[k].leader_line;
            crosses = !taken.segment_clear(x1, y1, x2, y2, labels[k].x, labels[k].y, true);
            for (std::size_t j = 0; j < labels.size() && !crosses; ++j) {
                crosses = j != k && best[j].leader && segments_cross(best[k].leader_line, best[j].leader_line);
            }
        }
        if (crosses) crowded.push_back(labels[k].plan);
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const label_at& label = labels[k];
        if (best[k].leader) {
            const auto [x1, y1, x2, y2] = best[k].leader_line;
            add_line(svg, x1, y1, x2, y2, {label.colour, 1}, "leader");
        }
        add_text(svg, best[k].x, best[k].y, label.text, label.size, "start", 0, label.colour, label.css_class);
    }
    return crowded;
}

}  // namespace

double chart_height(const chart_data& data) {
    const legend_frame frame = legend_frame_of(data);
    return height_with(data.legend_top, legend_lines(data.legend, frame), frame, data.slide);
}

namespace {

// Each label that found no place is written in its legend entry instead:
// a plan's AOQL, or a risk point's risk.
void take_into_legend(chart_data& data, const std::vector<std::size_t>& crowded) {
    for (const std::size_t i : crowded) {
        if (i == label_at::aql_point || i == label_at::ltpd_point) {
            // The risk point's legend entry (the squares' entries, AQL first)
            // names its risk.
            const bool aql = i == label_at::aql_point;
            (aql ? data.aql_label_in_legend : data.ltpd_label_in_legend) = true;
            std::size_t square = 0;
            for (legend_entry& entry : data.legend) {
                if (!entry.square) continue;
                if (square++ == (aql || data.aql.empty() ? 0u : 1u)) {
                    entry.text += aql ? " (\u03b1 = " + data.alpha_text + ")" : " (\u03b2 = " + data.beta_text + ")";
                    break;
                }
            }
            continue;
        }
        data.plans[i].aoql_in_legend = true;
        data.legend[i].verdict = legend_verdict(data.plans[i], data.rate_symbol);
    }
}

// The picture, and the plans whose AOQL label found no place with a leader
// that crosses nothing.
std::pair<std::string, std::vector<std::size_t>> drawn_chart(const chart_data& data) {
    const panels_drawn panels = panels_of(data);
    const legend_frame frame = legend_frame_of(data);
    const std::vector<legend_line> legend = legend_lines(data.legend, frame);
    svg_document svg{data.width, height_with(data.legend_top, legend, frame, data.slide), ""};
    add_rect(svg, 0, 0, svg.width, svg.height, "white");
    add_text(svg, data.width / 2, 40 * data.k, data.title, 20 * data.k, "middle");
    draw_panels(svg, panels, data);
    obstacles taken(svg.width, svg.height);
    draw_curves(svg, taken, data, panels);
    std::vector<label_at> labels;
    if (panels.oc) draw_risk_points(svg, taken, labels, data, *panels.oc);
    draw_marks(svg, taken, labels, data, panels);
    // An AOQ panel where every plan inspects the whole lot shows only its
    // zero line: it says why.
    if (panels.aoq && !data.plans.empty() &&
        std::all_of(data.plans.begin(), data.plans.end(), [](const chart_data::plan_data& plan) { return plan.inspects_all; })) {
        const area& a = panels.aoq->where;
        add_text(svg, a.x + a.width / 2, a.y + a.height / 2, "Every plan inspects the whole lot: no nonconforming item goes out",
                 13 * data.k, "middle", 0, "black", "empty-panel");
    }
    if (panels.asn) draw_asn_marks(svg, taken, labels, data, *panels.asn);
    std::vector<std::size_t> crowded = draw_labels(svg, taken, labels);
    draw_legend(svg, data.legend_top, legend, frame);
    return {finish(svg, data.title), std::move(crowded)};
}

}  // namespace

std::string render_chart(const chart_data& data) { return drawn_chart(data).first; }

chart_data with_aoqls_placed(chart_data data) {
    // A slide's panels change with its legend, and its labels' places with
    // them: a second round takes what the first left crowded.
    for (int round = 0; round < (data.slide ? 2 : 1); ++round) {
        const std::vector<std::size_t> crowded = drawn_chart(data).second;
        if (crowded.empty()) break;
        take_into_legend(data, crowded);
        if (data.slide) place_slide_panels(data);
    }
    return data;
}

namespace {

// A line of values in a panel as the picture's points, cut where it leaves
// the panel (a line's width past the frame).
void draw_value_line(svg_document& svg, obstacles* taken, const panel& p, const value_line& values,
                     const stroke_style& stroke, std::string_view css_class) {
    std::vector<std::pair<double, double>> points;
    points.reserve(values.size());
    for (const auto& [x, y] : values) points.emplace_back(p.px(x), p.py(y));
    if (taken) taken->add_polyline(points);
    for (const auto& piece : clipped(points, grown(p.frame(), 3))) add_polyline(svg, piece, stroke, css_class);
}

// The chart of d against m: Wald's lines, the plan's steps, the truncation,
// the regions named, and each simulated lot's path to its decision.
void draw_steps(svg_document& svg, const panel& chart, const sequential_chart_data& data) {
    draw_axes(svg, chart, "Nonconforming items d", true, "Items inspected m", "steps-area");
    add_text(svg, chart.where.x, chart.where.y - 12, data.lines_heading, 13);
    open_group(svg, "curves", "steps-curves");
    draw_value_line(svg, nullptr, chart, data.accept_line, {line_colour, 1, wald_line_dashes}, "wald-line");
    draw_value_line(svg, nullptr, chart, data.reject_line, {line_colour, 1, wald_line_dashes}, "wald-line");
    draw_value_line(svg, nullptr, chart, data.accept_steps, {accept_colour, 2}, "accept-steps");
    draw_value_line(svg, nullptr, chart, data.reject_steps, {reject_colour, 2}, "reject-steps");
    const double x = chart.px(static_cast<double>(data.truncate)), top = chart.where.y,
                 bottom = chart.where.y + chart.where.height;
    add_line(svg, x, top, x, bottom, {risk_colour, 1, "5 4"}, "truncation");
    // Its name beside it, in the room past T where nothing is drawn if it fits.
    const std::string truncated = "truncated at m = " + grouped_count_text(data.truncate);
    const bool right = x + 6 + text_size(truncated, 12).width <= chart.where.x + chart.where.width - 4;
    add_text(svg, right ? x + 6 : x - 6, top + 18, truncated, 12, right ? "start" : "end", 0, risk_colour,
             "truncation-label");
    add_text(svg, chart.where.x + 10, top + 18, "reject", 13, "start", 0, reject_colour, "region");
    add_text(svg, x - 6, bottom - 10, "accept", 13, "end", 0, accept_colour, "region");
    for (std::size_t i = 0; i < data.walks.size(); ++i) {
        const sequential_chart_data::walk& walk = data.walks[i];
        draw_value_line(svg, nullptr, chart, walk.path, {walk_colour(i), 1.5}, "walk");
        const auto [m, d] = walk.path.back();
        add_circle(svg, chart.px(m), chart.py(d), dot_radius, walk_colour(i), walk.accepted ? "accepted" : "rejected");
    }
    close_group(svg);
}

}  // namespace

double sequential_chart_height(const sequential_chart_data& data) {
    return height_with(data.legend_top, legend_lines(data.legend, portrait_frame()), portrait_frame(), false);
}

std::string render_sequential_chart(const sequential_chart_data& data) {
    const std::vector<legend_line> legend = legend_lines(data.legend, portrait_frame());
    svg_document svg{chart_width, height_with(data.legend_top, legend, portrait_frame(), false), ""};
    add_rect(svg, 0, 0, svg.width, svg.height, "white");
    add_text(svg, chart_width / 2, 40, data.title, 20, "middle");
    const panel chart{panel_kind::oc, steps_area, data.m_axis, data.d_axis};
    const panel oc{panel_kind::oc, sequential_oc_area, data.p_axis, data.pa_axis};
    const panel asn{panel_kind::asn, sequential_asn_area, data.p_axis, data.asn_axis};
    draw_steps(svg, chart, data);

    draw_axes(svg, oc, "Probability of acceptance Pa", false, "");
    add_text(svg, oc.where.x, oc.where.y - 12, "Pa = P(the lot is accepted at one of the items)", 13);
    draw_axes(svg, asn, "Average sample number ASN", true, "Fraction nonconforming p");
    add_text(svg, asn.where.x, asn.where.y - 12, "ASN = \u03a3 m \u00b7 P(the decision falls at item m)", 13);
    obstacles taken(svg.width, svg.height);
    const std::string_view colour = plan_colour(0);
    for (const auto& [in, exact, wald, name] :
         {std::tuple{&oc, &data.oc, &data.oc_wald, "oc"}, {&asn, &data.asn, &data.asn_wald, "asn"}}) {
        open_group(svg, "curves", std::string(name) + "-curves");
        draw_value_line(svg, &taken, *in, *wald, {colour, 2, binomial_dashes}, "wald");
        draw_value_line(svg, &taken, *in, *exact, {colour, 2}, name);
        close_group(svg);
    }
    // The risk points on the OC, as a picture of plans draws them.
    chart_data points;
    points.aql = {data.aql_p};
    points.ltpd = {data.ltpd_p};
    points.aql_level = data.aql_level;
    points.ltpd_level = data.ltpd_level;
    points.alpha_text = data.alpha_text;
    points.beta_text = data.beta_text;
    std::vector<label_at> labels;
    draw_risk_points(svg, taken, labels, points, oc);
    draw_labels(svg, taken, labels);
    draw_legend(svg, data.legend_top, legend, portrait_frame());
    return finish(svg, data.title);
}

}  // namespace tamrel::plot
