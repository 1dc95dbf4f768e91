/*
 * Turns a sequential plan and its options into the numbers and texts of a picture: staircases,
 * straight lines, simulated paths, OC and ASN curves, axes and legend. compute_sequential_chart
 * fills one sequential_chart_data, which the helpers take by reference and append to. Their order
 * matters: steps and walks come first because the d axis is scaled to them, and the p axis must be
 * set before add_curves, which reads its end and sets the ASN axis. Points are kept in their
 * panels' own values, not in pixels.
 */
#include "plot/sequential_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "plot/curve.h"
#include "results/number_text.h"

namespace tamrel::plot {

namespace {

// The decision points, m = g, 2g, ... and T, or as many of them, evenly
// spread, as the steps are drawn through; ordered.
std::vector<std::int64_t> decision_points(const sequential_plan& plan) {
    // The count is T / g rounded up, so a last short group still ends at T: g = 20 and T = 50 give
    // 20, 40, 50. g must not be 0.
    const std::int64_t g = plan.group, T = plan.truncate;
    const std::int64_t count = T / g + (T % g != 0 ? 1 : 0);
    auto point = [&](std::int64_t k) { return std::min(T, (k + 1) * g); };  // the k-th, from 0
    std::vector<std::int64_t> points;
    if (count <= most_step_points) {
        for (std::int64_t k = 0; k < count; ++k) points.push_back(point(k));
    } else {
        // i = 0 picks index 0 and the last i picks count - 1, so the thinned list keeps the first
        // decision point and T. As count is larger than the number of samples here, the integer
        // division gives no index twice.
        for (std::int64_t i = 0; i < most_step_points; ++i)
            points.push_back(point(i * (count - 1) / (most_step_points - 1)));
    }
    return points;
}

// The plan's numbers as two staircases: each value holds from its decision
// point to the next, where the line steps to the next value. Acceptance
// starts where it is first possible.
void add_steps(sequential_chart_data& data, const sequential_plan& plan) {
    // -1 marks a staircase that has no corner yet.
    std::int64_t accept = -1, reject = -1;
    for (const std::int64_t m : decision_points(plan)) {
        const sequential_numbers now = numbers_at(plan, m);
        const auto x = static_cast<double>(m);
        if (now.accept >= 0) {
            // Only corners are stored: a change adds the old value and then the new one at the
            // same m, which makes the riser. Acceptance numbers 0 at m = 20, 0 at 40 and 1 at 60
            // give (20, 0), (60, 0), (60, 1).
            if (accept >= 0 && now.accept != accept) data.accept_steps.emplace_back(x, static_cast<double>(accept));
            if (accept < 0 || now.accept != accept) data.accept_steps.emplace_back(x, static_cast<double>(now.accept));
            accept = now.accept;
        }
        if (reject >= 0 && now.reject != reject) data.reject_steps.emplace_back(x, static_cast<double>(reject));
        if (reject < 0 || now.reject != reject) data.reject_steps.emplace_back(x, static_cast<double>(now.reject));
        reject = now.reject;
    }
    const auto T = static_cast<double>(plan.truncate);
    // The last value is carried on level to T when its corner lies before T. The acceptance
    // staircase is still empty if no decision point allowed acceptance; the rejection one has a
    // corner from the first decision point on, so it needs only T above 0.
    if (!data.accept_steps.empty() && data.accept_steps.back().first < T) data.accept_steps.emplace_back(T, accept);
    if (data.reject_steps.back().first < T) data.reject_steps.emplace_back(T, reject);
    // Wald's lines, from where each enters the chart (d = 0 or m = 0) to T.
    const auto s = static_cast<double>(plan.lines.s), h1 = static_cast<double>(plan.lines.h1),
               h2 = static_cast<double>(plan.lines.h2);
    // s m - h1 reaches 0 at m = h1 / s: h1 = 1.2 and s = 0.04 start the line at (30, 0). If that
    // point is at T or later, accept_line stays empty.
    const double entry = std::max(0.0, h1 / s);
    if (entry < T) data.accept_line = {{entry, s * entry - h1}, {T, s * T - h1}};
    data.reject_line = {{0, h2}, {T, s * T + h2}};
}

// Lots inspected item by item, each path a step for each item; the same
// stream as tamrel-plan's simulation of the plan for the seed.
void add_walks(sequential_chart_data& data, const sequential_chart_options& o) {
    // One generator serves the lots in turn, so each lot's draws begin where the previous lot's
    // ended. Creating it inside the loop would repeat the same lot, and drawing from it anywhere
    // else would change the paths a seed gives.
    std::mt19937_64 random(o.seed);
    const bool lot = !o.simulated.process;
    const std::string where =
        "at p = " + measure_text(o.simulated_p) + (lot ? " (D = " + count_text(o.simulated.D) + ")" : "");
    for (std::int32_t i = 1; i <= o.lots; ++i) {
        const sequential_walk walk = walk_one_lot(o.plan, o.simulated, random);
        sequential_chart_data::walk drawn{{{0, 0}}, walk.accepted, ""};
        // walk.d[k] is the count after item k + 1. The path runs level to that item and rises
        // there if the count changed, so d = {0, 1} gives (0, 0), (1, 0), (2, 0), (2, 1).
        std::int64_t before = 0;
        for (std::size_t k = 0; k < walk.d.size(); ++k) {
            const auto m = static_cast<double>(k + 1);
            drawn.path.emplace_back(m, static_cast<double>(before));
            if (walk.d[k] != before) drawn.path.emplace_back(m, static_cast<double>(walk.d[k]));
            before = walk.d[k];
        }
        drawn.text = (o.lots == 1 ? "a lot simulated " : "lot " + count_text(i) + " simulated ") + where + ": " +
                     (walk.accepted ? "accepted" : "rejected") +
                     " at m = " + count_text(static_cast<std::int64_t>(walk.d.size())) +
                     " with d = " + count_text(walk.d.empty() ? 0 : walk.d.back());
        data.walks.push_back(std::move(drawn));
    }
}

// The exact OC and ASN across the p axis, sampled finely enough for the
// panels' pixels: at whole D of the lot, or steps of a fine grid of a
// process's rates; Wald's at a point for each pixel.
void add_curves(sequential_chart_data& data, const sequential_chart_options& o) {
    const sequential_plan& plan = o.plan;
    // This law tells lot from process and gives N; at() copies it and replaces its D or p for each
    // point of the curve.
    const item_law& law = o.aql;
    const double p_max = data.p_axis.max;
    constexpr std::int32_t rate_grid = 1 << 20;
    const double step = p_max / rate_grid;
    auto at = [&](std::int32_t i) {
        item_law q = law;
        double p = 0;
        if (law.process) {
            p = i * step;
            q.p = p;
        } else {
            q.D = i;
            p = static_cast<double>(i) / static_cast<double>(law.N);
        }
        const sequential_oc oc = sequential_oc_of(plan, q);
        return curve_point{i, p, oc.Pa, oc.AOQ, oc.ATI, oc.ASN, 0, 0};
    };
    // A lot's index is D itself, up to the first D at or past the axis' end but not past N: N = 50
    // and p_max = 0.25 give 0 to 13.
    const std::int32_t last = law.process
                                  ? rate_grid
                                  : static_cast<std::int32_t>(std::min<double>(
                                        static_cast<double>(law.N), std::ceil(p_max * static_cast<double>(law.N))));
    // The peak's height helps to scale the ASN axis, and its index is handed to the sampler. It
    // may lie past the end of the p axis, so the index is held within the sampled range.
    const largest_asn peak = largest_asn_of(plan, law);
    const auto peak_index =
        static_cast<std::int32_t>(law.process ? std::clamp(std::lround(peak.p / step), 0L, long{rate_grid})
                                              : std::min<std::int64_t>(peak.D, last));

    // Wald's values are computed before the exact curves are sampled, because his ASN may be the
    // higher one, and the ASN axis must be known to say what a pixel is worth.
    constexpr int wald_points = 1000;
    double highest = peak.ASN;
    std::vector<wald_values> wald;
    for (int i = 0; i <= wald_points; ++i) {
        wald.push_back(wald_at(plan, p_max * i / wald_points));
        highest = std::max(highest, wald.back().ASN);
    }
    data.asn_axis = nice_scale(highest * 1.1);
    constexpr double unused = std::numeric_limits<double>::infinity();  // the AOQ and ATI are not drawn
    // One pixel in the units of each quantity: p_max = 0.084 over 840 pixels makes it 0.0001 in p.
    const resolution pixel{p_max / sequential_oc_area.width, 1.0 / sequential_oc_area.height, unused, unused,
                           data.asn_axis.max / sequential_asn_area.height};
    for (const curve_point& point : sample_indexed_curve(at, std::max(last, 1), {peak_index}, false, pixel)) {
        data.oc.emplace_back(point.p, point.Pa);
        data.asn.emplace_back(point.p, point.ASN);
    }
    for (int i = 0; i <= wald_points; ++i) {
        const double p = p_max * i / wald_points;
        data.oc_wald.emplace_back(p, wald[static_cast<std::size_t>(i)].Pa);
        data.asn_wald.emplace_back(p, wald[static_cast<std::size_t>(i)].ASN);
    }
}

// "AQL p = 0.01000 (D = 5)", its Pa exact and Wald's.
legend_entry point_entry(const sequential_chart_options& o, bool producer) {
    // The exact Pa is computed for the law's D or p, Wald's at the p shown. The Pa asked for is 1
    // - alpha at the AQL and beta at the LTPD, so alpha = 0.05 gives 0.95.
    const item_law& law = producer ? o.aql : o.ltpd;
    const double p = producer ? o.aql_p : o.ltpd_p;
    const sequential_oc oc = sequential_oc_of(o.plan, law);
    std::string text = std::string(producer ? "AQL" : "LTPD") + " p = " + measure_text(p) +
                       (law.process ? "" : " (D = " + count_text(law.D) + ")") +
                       " at Pa = " + measure_text(producer ? 1 - o.plan.points.alpha.value : o.plan.points.beta.value);
    return {std::move(text),
            "exact Pa = " + measure_text(oc.Pa) + ", Wald: " + measure_text(wald_at(o.plan, p).Pa),
            risk_colour,
            0,
            "",
            true};
}

}  // namespace

sequential_chart_data compute_sequential_chart(const sequential_chart_options& o) {
    const sequential_plan& plan = o.plan;
    sequential_chart_data data;
    data.title = o.title;
    data.truncate = plan.truncate;
    data.lines_heading = "Accept when d \u2264 s\u00b7m \u2212 h1, reject when d \u2265 s\u00b7m + h2: h1 = " +
                         chars_text(static_cast<double>(plan.lines.h1), std::chars_format::fixed, 3) +
                         ", h2 = " + chars_text(static_cast<double>(plan.lines.h2), std::chars_format::fixed, 3) +
                         ", s = " + chars_text(static_cast<double>(plan.lines.s), std::chars_format::general, 4);
    add_steps(data, plan);
    add_walks(data, o);
    // A walk's last point is enough here, since d counts the nonconforming items found so far and
    // cannot fall.
    double d_top = 0;
    for (const auto& [m, d] : data.reject_steps) d_top = std::max(d_top, d);
    for (const auto& walk : data.walks) d_top = std::max(d_top, walk.path.back().second);
    data.m_axis = nice_scale(static_cast<double>(plan.truncate));
    data.d_axis = nice_scale(d_top);

    // Without an end given by the caller, curve_end supplies one, as a rate or as D / N. Either
    // end is then stretched to take in the LTPD point.
    const double end = o.to            ? *o.to
                       : o.aql.process ? static_cast<double>(curve_end(plan, o.aql).p)
                                       : static_cast<double>(curve_end(plan, o.aql).D) / static_cast<double>(o.aql.N);
    data.p_axis = nice_scale(std::max(end, o.ltpd_p));
    // p is a fraction, so a scale ending past 1 is replaced by the scale for 1.
    if (data.p_axis.max > 1) data.p_axis = nice_scale(1);
    data.pa_axis = nice_scale(1);
    add_curves(data, o);
    data.aql_p = o.aql_p;
    data.ltpd_p = o.ltpd_p;
    data.aql_level = 1 - plan.points.alpha.value;
    data.alpha_text = risk_text(plan.points.alpha.value);
    data.beta_text = risk_text(plan.points.beta.value);
    data.ltpd_level = plan.points.beta.value;

    const std::string exact = o.aql.process ? "exact for a process (each item nonconforming with chance p)"
                                            : "exact for the lot of N = " + grouped_count_text(o.aql.N) +
                                                  " (D = N\u00b7p nonconforming, drawn without replacement)";
    data.legend = {
        {exact, "", plan_colour(0), 2, "", false},
        {"Wald's approximations", "", plan_colour(0), 2, binomial_dashes, false},
        {"acceptance numbers: accept when d is at most the step", "", accept_colour, 2, "", false},
        {"rejection numbers: reject when d is at least the step", "", reject_colour, 2, "", false},
        {"Wald's lines d = s\u00b7m \u2212 h1 and d = s\u00b7m + h2", "", line_colour, 1, wald_line_dashes, false},
        point_entry(o, true),
        point_entry(o, false),
    };
    // The colour goes by the walk's place in data.walks, starting at plan_colour(3), so a path
    // must be drawn with the same index to match its entry.
    for (std::size_t i = 0; i < data.walks.size(); ++i) {
        data.legend.push_back({data.walks[i].text, "", walk_colour(i), 1.5, "", false});
    }
    // 770 + 220 + 80 = 1070, so the legend follows the ASN panel if that area is moved.
    data.legend_top = sequential_asn_area.y + sequential_asn_area.height + 80;
    return data;
}

}  // namespace tamrel::plot
