// The picture: for every plan its OC curve (Pa against p), its average
// outgoing quality AOQ with the AOQL marked, and its average total inspection
// ATI, in three panels on one x axis, each from p = 0; the points of a result
// file marked on their plan's curves; optionally the producer's and the
// consumer's risk points and the binomial and Poisson approximations. All
// values come from the plan measures in math/, as tamrel-plan prints them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "models/standard_scheme.h"
#include "plot/curve.h"
#include "results/result_file.h"

namespace tamrel::plot {

// An axis from 0 to max with ticks at a step of 1, 2 or 5 times a power of ten,
// max the first tick at or above the largest value (1 when there is none).
struct axis_scale {
    double max;
    double step;
    std::vector<double> ticks;
};
axis_scale nice_scale(double largest);

// One plan to draw, and the points that its file holds (none for --plan).
struct chart_plan {
    multiple_plan plan;  // of one stage for the plans of result files
    std::vector<results::oc_point> marked;
    std::string label = {};  // before the plan in the legend ("normal"), if any
};

// The most plans one picture draws: more cannot be told apart.
inline constexpr std::size_t most_plans = 64;

// Past this many points of one plan, the points are thinned to one for each
// quarter pixel of the OC panel, as far as the points so far set its p axis
// (the axis only grows, so the final half pixels hold one or more of those
// cells); for points with no order in Pa, coarser still, until at most half
// this many are left. Memory stays bounded; what is drawn differs by less
// than a pixel.
inline constexpr std::size_t most_marked_points = 16384;
void thin_marked(std::vector<results::oc_point>& points, std::int64_t N);

// The panels one picture can have, in the order they are drawn from the top.
enum class panel_kind { oc, aoq, ati, asn };

// A plan's file holds more points than this: they are drawn as its curve, not
// as dots, which would hide it.
inline constexpr std::size_t most_dots = 20;

struct chart_options {
    std::string title;
    std::optional<double> to;         // the axis' right end, as a fraction
    std::optional<double> aql, ltpd;  // risk points, as fractions
    // The risks as typed, for the verdicts, which are exact.
    probability_level alpha = fraction_level(5, 100), beta = fraction_level(10, 100);
    bool approximations = false;
    // The panels to draw, in their order; empty: OC, AOQ and ATI, and the ASN
    // when a plan has several stages.
    std::vector<panel_kind> panels;
    // The standard's scheme: its long-run Pa under the switching rules, drawn
    // on the OC panel as a thick line.
    std::optional<scheme_plans> scheme;
    bool reduced_allowed = true;
};

// Where things lie in the picture, in its own units (pixels at scale 1). The
// panels stand one below the other from the top in their order, 60 apart; the
// places below are those of the three (or four) drawn by default.
struct area {
    double x, y, width, height;
};
inline constexpr double chart_width = 1000;
inline constexpr area oc_area{100, 70, 840, 320};
inline constexpr area aoq_area{100, 450, 840, 220};
inline constexpr area ati_area{100, 730, 840, 220};
inline constexpr area asn_area{100, 1010, 840, 220};
inline constexpr double legend_row = 22;

// The colour of the i-th plan: distinct for the first eight, then again.
std::string_view plan_colour(std::size_t i);

// Everything the picture shows, computed: the axes and each plan's curve.
struct chart_data {
    axis_scale p_axis, aoq_axis, ati_axis, asn_axis;
    bool asn_panel = false;  // the ASN panel is drawn
    bool several_stages = false;  // a plan of several stages is drawn
    // The panels drawn, where they are, and where the legend starts.
    std::vector<std::pair<panel_kind, area>> panels;
    double legend_top;
    struct plan_data {
        multiple_plan plan;
        std::vector<results::oc_point> marked;  // those that show: one per half pixel
        std::vector<curve_point> curve;
        aoql_point aoql;
        std::int32_t asn_D;  // where the ASN is largest
        double largest_ASN;
        std::string label;
        // With risk points: whether the plan meets them, in words ("meets
        // both", "misses the LTPD point: Pa = 0.12345").
        std::string verdict;
    };
    std::vector<plan_data> plans;
    // The risk points where each plan's lot puts them: p = D / N with D settled
    // from the typed fraction in that lot; one entry for each distinct p, in
    // the plans' order. Empty when not asked for.
    std::vector<double> aql, ltpd;
    std::vector<std::pair<double, double>> scheme_curve;  // (p, Pa) of the scheme, when drawn
};
chart_data compute_chart(const std::vector<chart_plan>& plans, const chart_options& options);

// The whole SVG document, and its height.
std::string render_chart(const chart_data& data, const chart_options& options);
double chart_height(const chart_data& data, const chart_options& options);

}  // namespace tamrel::plot
