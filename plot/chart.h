// The picture's numbers: for every plan its OC curve (Pa against p), its
// average outgoing quality AOQ with the AOQL marked, and its average total
// inspection ATI, in three panels on one x axis, each from p = 0; the points
// of a result file marked on their plan's curves; optionally the producer's
// and the consumer's risk points and the binomial and Poisson approximations.
// All values come from the plan models, as tamrel-plan prints them; render.h
// draws what compute_chart makes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "models/multiple_plan.h"
#include "models/standard_scheme.h"
#include "models/variables_plan.h"
#include "plot/picture.h"
#include "results/result_file.h"

namespace tamrel::plot {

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
inline constexpr std::size_t most_points_kept = 16384;
void thin_marked(std::vector<results::oc_point>& points, std::int64_t N);

// A plan's file holds more points than this: they are drawn as its curve, not
// as dots, which would hide it.
inline constexpr std::size_t most_points_as_dots = 20;

struct chart_options {
    std::string title;
    std::optional<double> to;         // the axis' right end, as a fraction
    // The risk points as fractions, each with its exact decimal as typed
    // (given together): in a lot the decimal is settled to whole items.
    std::optional<double> aql, ltpd;
    std::optional<probability_level> aql_typed, ltpd_typed;
    // The model of every plan: the lot's (hypergeometric), a process's
    // (binomial) or nonconformities in the lot's units (binomial M, n / N);
    // the last two draw single plans only, and take the risk points exactly
    // as typed.
    quality_model model = quality_model::lot;
    // The risks as typed, for the verdicts, which are exact.
    probability_level alpha = fraction_level(5, 100), beta = fraction_level(10, 100);
    bool approximations = false;
    bool percent = false;  // the fractions on the axes in percent
    bool slide = false;    // laid out for a 16:9 slide
    // The panels to draw, in their order; empty: OC, AOQ and ATI, and the ASN
    // when a plan has several stages.
    std::vector<panel_kind> panels;
    // The standard's scheme: its long-run Pa under the switching rules, drawn
    // on the OC panel as a thick line.
    std::optional<scheme_plans> scheme;
    bool reduced_allowed = true;
    // Variables plans beside the others, their OC at the process fraction p;
    // their AOQ and ATI for lots of variables_lot items where it is given.
    std::vector<variables_plan> variables;
    std::int32_t variables_lot = 0;
    // When given, hears how far the computing has come: the step done (each
    // plan's figures, then each plan's curves) of how many.
    std::function<void(std::size_t done, std::size_t steps)> walked;
};

// Everything the picture shows, computed.
chart_data compute_chart(const std::vector<chart_plan>& plans, const chart_options& options);

}  // namespace tamrel::plot
