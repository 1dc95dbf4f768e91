// The picture as computed: every number and text it shows, in plain values,
// so that drawing it (render.h) needs nothing of the arithmetic or the plan
// models. Made by compute_chart (chart.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The panels one picture can have, in the order they are drawn from the top.
enum class panel_kind { oc, aoq, ati, asn };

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
// A slide's size: 16:9.
inline constexpr double slide_width = 1920, slide_height = 1080;
inline constexpr double slide_left = 200;  // the first column of panels, and the legend

// The colour of the i-th plan: twelve distinct ones, then again, each round
// with a dash pattern of its own (plans 1 to 12 are solid): every plan of a
// picture can be told apart. The patterns are unlike the approximations'.
std::string_view plan_colour(std::size_t i);
std::string_view plan_dashes(std::size_t i);

// One sample of a plan's curves.
struct curve_point {
    std::int32_t D;
    double p;  // D / N
    double Pa, AOQ, ATI, ASN;
    double binomial, Poisson;              // 0 unless asked for
    double AOQ_binomial = 0, AOQ_Poisson = 0;  // p · Pa · (N - n) / N with each approximate Pa
};

// A point of a file as drawn: where its D and N put it on the OC and AOQ panels.
struct mark {
    double p, Pa, AOQ;
};

// A plan's AOQL: the largest AOQ over every D, where it is.
struct aoql_mark {
    std::int32_t D;
    double p, AOQ;
};

// One line of the legend before it is fitted to the picture's width: its text,
// a verdict that goes after it (or under it where it does not fit), and its
// sample (a stroke of that width and dashes, or a square for the risk points).
struct legend_entry {
    std::string text, verdict;
    std::string_view colour;
    double width;
    std::string_view dashes;
    bool square;
};

inline constexpr std::string_view risk_colour = "#444444";
inline constexpr std::string_view binomial_dashes = "7 4";
inline constexpr std::string_view poisson_dashes = "2 3";

// Everything the picture shows, computed: the axes and each plan's curve.
struct chart_data {
    std::string title;
    // What the x axis is, and the texts that name it: "p" or "u" (literals,
    // which outlive every picture).
    std::string_view rate_symbol = "p";
    std::string_view x_label = "Fraction nonconforming p";
    std::string_view pa_heading = "Pa = P(at most c nonconforming in the sample)";
    std::string_view aoq_heading = "AOQ = p \u00b7 Pa \u00b7 (N - n) / N";
    std::string_view ati_label = "Items inspected per lot, ATI";
    // The picture's width and the scale of its texts (their sizes and the
    // room between them): a page's portrait, 1,000 wide, at 1, or a 16:9
    // slide, 1,920 by 1,080 at least, at 2, with its legend in two columns.
    double width = chart_width;
    double k = 1;
    bool slide = false;

    axis_scale p_axis, aoq_axis, ati_axis, asn_axis;
    bool asn_panel = false;       // the ASN panel is drawn
    bool several_stages = false;  // a plan of several stages is drawn
    // The panels drawn, where they are with their y axes, and where the
    // legend starts.
    struct panel_place {
        panel_kind kind;
        area where;
        axis_scale y;
    };
    std::vector<panel_place> panels;
    double legend_top;
    struct plan_data {
        std::int32_t N;
        std::vector<results::oc_point> marked;  // those that show: one per half pixel
        std::vector<mark> marks;                // the same, placed
        std::vector<curve_point> curve;
        bool approximated = false;  // the approximations are drawn
        aoql_mark aoql;
        std::int32_t asn_D;  // where the ASN is largest
        double largest_ASN;
        std::string label;
        // With risk points: whether the plan meets them, in words ("meets
        // both", "misses the LTPD point: Pa = 0.12345").
        std::string verdict;
        // Of the approximations, the binomial too (not where the model is
        // itself a binomial: then the Poisson law alone).
        bool binomial_approximation = true;
        // A variables plan without a lot: its OC alone.
        bool oc_only = false;
        // Its sample is the whole lot: every item inspected, no AOQL to mark.
        bool inspects_all = false;
        // Its AOQL written in its legend entry rather than beside its ring: on
        // a slide with more than four plans, or where no label beside the ring
        // has a leader that crosses nothing.
        bool aoql_in_legend = false;
    };
    std::vector<plan_data> plans;
    // The risk points where each plan's lot puts them: p = D / N with D settled
    // from the typed fraction in that lot; one entry for each distinct p, in
    // the plans' order. Empty when not asked for. Each at its level of Pa.
    std::vector<double> aql, ltpd;
    double aql_level = 0, ltpd_level = 0;
    // The risks as the OC panel writes them at the points ("0.05", "0.10").
    std::string alpha_text, beta_text;
    // A risk point whose label finds no place with a leader that crosses
    // nothing (a crowd of curves) is named in its legend entry instead.
    bool aql_label_in_legend = false, ltpd_label_in_legend = false;
    std::vector<std::pair<double, double>> scheme_curve;  // (p, Pa) of the scheme, when drawn
    std::vector<legend_entry> legend;
};

}  // namespace tamrel::plot
