#include "plot/chart.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "math/accurate/binomial_poisson_tails.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/plan_measures.h"
#include "models/rate_plans.h"
#include "models/stage_measures.h"
#include "models/unit_lot.h"
#include "plot/curve.h"
#include "plot/legend.h"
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

namespace {

constexpr std::string_view palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                        "#e377c2", "#17becf", "#bcbd22", "#393b79", "#637939", "#7b4173"};
// Dash and dot patterns, long against the approximations' short dashes.
constexpr std::string_view patterns[] = {"", "12 3 3 3", "16 4", "12 3 3 3 3 3", "20 3 6 3", "8 3 1 3"};

}  // namespace

std::string_view plan_colour(std::size_t i) { return palette[i % std::size(palette)]; }

std::string_view plan_dashes(std::size_t i) { return patterns[(i / std::size(palette)) % std::size(patterns)]; }

void thin_marked(std::vector<results::oc_point>& points, std::int64_t N) {
    if (points.size() <= most_points_kept) return;
    std::int64_t D_max = 1;
    for (const results::oc_point& point : points) D_max = std::max(D_max, point.D);
    const double p_max = corrected_fraction(static_cast<std::int32_t>(N), static_cast<std::int32_t>(D_max));
    for (double cells = 4; points.size() > most_points_kept / 2; cells /= 2) {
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

// One risk point's decision for a plan, and its Pa there.
struct risk_check {
    std::string_view name;
    bool met;
    double Pa;
};

// The risk points of the process and defects models: exact for a single
// plan, on the accurate Pa and its bound for one of several stages.
std::vector<risk_check> rate_checks(const multiple_plan& plan, const chart_options& options) {
    std::vector<risk_check> checks;
    for (const auto& [typed, at_least] : {std::pair{&options.aql_typed, true}, {&options.ltpd_typed, false}}) {
        if (!*typed) continue;
        const probability_level level = at_least ? complement_level(options.alpha) : options.beta;
        comparison made{};
        double Pa = 0;
        if (!as_single(plan)) {
            const stage_quality q = options.model == quality_model::process
                                        ? stage_quality{static_cast<double>(rate_of(**typed).value), 0}
                                        : quality_of_count(plan.N, settle_count(**typed, plan.N).M);
            const multiple_oc at = oc_at(options.model, plan, q);
            made = compare_by_bound(at.Pa, at.Pa_error, level);
            Pa = at.Pa;
        } else if (const sampling_plan single = *as_single(plan); options.model == quality_model::process) {
            const exact_rate rate = rate_of(**typed);
            const rate_plan view{quality_model::process, single.N, single.n, single.c};
            const tail_pair tails = rate_tails(view, rate.value);
            made = compare_rate_accept(view, rate, tails, level);
            Pa = tails.accept;
        } else {
            const std::int32_t M = settle_count(**typed, single.N).M;
            const unit_lot_plan view{single.N, single.n, single.c};
            const tail_pair tails = unit_lot_tails(view, M);
            made = compare_unit_lot_accept(view, M, tails, level);
            Pa = tails.accept;
        }
        checks.push_back({at_least ? "AQL" : "LTPD", at_least ? meets_at_least(made) : meets_at_most(made), Pa});
    }
    return checks;
}

// The checks in words: "meets both", "misses the LTPD point: Pa = 0.12345".
std::string verdict_text(const std::vector<risk_check>& checks) {
    using check = risk_check;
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

// Whether a plan meets the risk points in its own lot, exactly, in words.
std::string verdict_of(const multiple_plan& plan, const chart_options& options) {
    using check = risk_check;
    std::vector<check> checks;
    if (options.model != quality_model::lot) checks = rate_checks(plan, options);
    if (options.model == quality_model::lot && options.aql) {
        const std::int32_t D = settle_level(plan.N, *options.aql_typed).D;
        const multiple_oc at = multiple_plan_oc(plan, D);
        checks.push_back({"AQL", meets_at_least(compare_multiple_accept(plan, D, at, complement_level(options.alpha))),
                          at.Pa});
    }
    if (options.model == quality_model::lot && options.ltpd) {
        const std::int32_t D = settle_level(plan.N, *options.ltpd_typed).D;
        const multiple_oc at = multiple_plan_oc(plan, D);
        checks.push_back({"LTPD", meets_at_most(compare_multiple_accept(plan, D, at, options.beta)), at.Pa});
    }
    return verdict_text(checks);
}

constexpr double panel_gap = 60;
constexpr double first_panel_top = 70;

double panel_height(panel_kind kind) { return kind == panel_kind::oc ? oc_area.height : aoq_area.height; }

// A risk point is a whole number of items of each lot: AQL 0.01 is D = 1 of
// 10 items (p = 0.1) and D = 20 of 2,000 (p = 0.01).
std::vector<double> settled_in_each_lot(const std::vector<chart_plan>& plans, const std::optional<double>& typed,
                                        const std::optional<probability_level>& exact, quality_model model) {
    std::vector<double> settled;
    if (!typed) return settled;
    // A process's fraction is taken as typed; nonconformities are whole in
    // each lot, as items are.
    if (model == quality_model::process) return {*typed};
    for (const chart_plan& plan : plans) {
        const double p = model == quality_model::lot ? settle_level(plan.plan.N, *exact).p
                                                     : settle_count(*exact, plan.plan.N).u;
        if (std::find(settled.begin(), settled.end(), p) == settled.end()) settled.push_back(p);
    }
    return settled;
}

// Where a single plan's curve under the process or defects model first falls
// below the curves' end level.
double rate_curve_end(const multiple_plan& plan, quality_model model) {
    if (!as_single(plan)) return curve_end(model, plan).rate;
    const sampling_plan single = *as_single(plan);
    if (model == quality_model::process) {
        const rate_plan view{model, single.N, single.n, single.c};
        return std::nextafter(rate_with_pa_at_least(view, curve_end_level().value), 2.0);
    }
    const count_level end = largest_M_with_pa_at_least({single.N, single.n, single.c}, curve_end_level());
    return per_unit(single.N, end.M ? std::min(*end.M, largest_unit_lot_count - 1) + 1 : 1);
}

// The right end: every curve below the curves' end level, every point of the
// files and both risk points inside (a risk point's mark and label clear of
// the frame), unless the user set it.
double axis_end(const std::vector<chart_plan>& plans, const chart_options& options, const chart_data& data) {
    if (options.to) return *options.to;
    double p_end = 0;
    for (const chart_plan& plan : plans) {
        if (options.model != quality_model::lot) {
            p_end = std::max(p_end, rate_curve_end(plan.plan, options.model));
            continue;
        }
        p_end = std::max(p_end, corrected_fraction(plan.plan.N, first_D_below_or_last_multiple(plan.plan, curve_end_level())));
        for (const results::oc_point& point : plan.marked) {
            p_end = std::max(p_end, corrected_fraction(plan.plan.N, static_cast<std::int32_t>(point.D)));
        }
    }
    for (const variables_plan& plan : options.variables) {
        p_end = std::max(p_end, variables_p_at(plan, curve_end_level().value));
    }
    for (const double p : data.aql) p_end = std::max(p_end, p * 1.04);
    for (const double p : data.ltpd) p_end = std::max(p_end, p * 1.04);
    return p_end;
}

// A plan's figures, and the points of its file that show: a few points typed
// in the dialogue are dots on the curve; a file of many (a designed curve, a
// scan) is the curve itself, drawn from the plan. Of the dots, one per half
// pixel of the OC panel is all that can be seen.
chart_data::plan_data plan_figures(const chart_plan& plan, const chart_options& options, const axis_scale& p_axis,
                                   const std::function<void()>& working) {
    if (options.model != quality_model::lot && !as_single(plan.plan)) {
        // A plan of several stages: its AOQL and largest ASN located by a scan.
        const located aoql = largest_of(options.model, plan.plan, [](const multiple_oc& oc) { return oc.AOQ; });
        const located asn = largest_of(options.model, plan.plan, [](const multiple_oc& oc) { return oc.ASN; });
        return {plan.plan.N, {}, {}, {}, false, {aoql.at.M, aoql.at.rate, aoql.oc.AOQ}, asn.at.M, asn.oc.ASN, plan.label,
                verdict_of(plan.plan, options)};
    }
    if (options.model != quality_model::lot) {
        // A single plan: its AOQL under the model, its ASN its sample.
        const sampling_plan single = *as_single(plan.plan);
        aoql_mark limit{};
        if (options.model == quality_model::process) {
            const rate_aoql at = rate_aoql_of({quality_model::process, single.N, single.n, single.c});
            limit = {0, at.rate, at.AOQ};
        } else {
            const unit_lot_aoql at = unit_lot_aoql_of({single.N, single.n, single.c});
            limit = {at.M, at.u, at.AOQ};
        }
        chart_data::plan_data made{single.N, {}, {}, {}, options.approximations, limit, 0, static_cast<double>(single.n),
                                   plan.label, verdict_of(plan.plan, options)};
        made.binomial_approximation = false;  // the model is the binomial; the Poisson law beside it
        return made;
    }
    const multiple_extremes extremes = multiple_plan_extremes(plan.plan, [&](std::int64_t) { working(); });
    const std::int32_t N = plan.plan.N;
    chart_data::plan_data made{N, {}, {}, {}, options.approximations && as_single(plan.plan).has_value(),
                               {extremes.aoql_D, corrected_fraction(N, extremes.aoql_D), extremes.at_aoql.AOQ},
                               extremes.asn_D, extremes.largest_ASN, plan.label, verdict_of(plan.plan, options)};
    if (plan.marked.size() > most_points_as_dots) return made;
    std::set<std::pair<long, long>> seen;
    for (const results::oc_point& point : plan.marked) {
        const double p = corrected_fraction(N, static_cast<std::int32_t>(point.D));
        if (p > p_axis.max) continue;
        const long x = std::lround(2 * p / p_axis.max * oc_area.width);
        const long y = std::lround(2 * point.Pa * oc_area.height);
        if (!seen.emplace(x, y).second) continue;
        made.marked.push_back(point);
        // (Points come from result files, whose plans have one stage.)
        const sampling_plan single{N, plan.plan.stages[0].n, plan.plan.stages[0].accept};
        made.marks.push_back({p, point.Pa, average_outgoing_quality(single, static_cast<std::int32_t>(point.D), point.Pa)});
    }
    return made;
}

// The panels one below the other, and below the last the legend.
void place_panels(chart_data& data, std::vector<panel_kind> kinds) {
    if (kinds.empty()) {
        kinds = {panel_kind::oc, panel_kind::aoq, panel_kind::ati};
        if (data.several_stages) kinds.push_back(panel_kind::asn);
    }
    double top = first_panel_top;
    for (const panel_kind kind : kinds) {
        const axis_scale& y = kind == panel_kind::oc    ? nice_scale(1.0)
                              : kind == panel_kind::aoq ? data.aoq_axis
                              : kind == panel_kind::ati ? data.ati_axis
                                                        : data.asn_axis;
        data.panels.push_back({kind, {oc_area.x, top, oc_area.width, panel_height(kind)}, y});
        top += panel_height(kind) + panel_gap;
        if (kind == panel_kind::asn) data.asn_panel = true;
    }
    // Below the last panel: its p label, then the legend.
    data.legend_top = top - panel_gap + 70;
}


// Each plan's curves, sampled finely enough for the panels' pixels, with the
// AOQ of each approximation where they are drawn.
// Points of the process's fine grid of rates across the axis: far below a
// pixel each.
constexpr std::int32_t rate_grid = 1 << 20;

// A single plan's curve under the process or defects model, at whole indices:
// steps of the fine grid of rates, or nonconformities M in the lot.
// The same for a plan of several stages, the ASN's peak among the samples.
std::vector<curve_point> stages_curve(const multiple_plan& plan, quality_model model, double p_max, double aoql_at,
                                      double asn_at, const resolution& pixel) {
    const bool whole = model == quality_model::defects;
    const double step = p_max / rate_grid;
    auto at = [&](std::int32_t i) {
        const stage_quality q = whole ? quality_of_count(plan.N, i) : stage_quality{i * step, 0};
        const multiple_oc oc = oc_at(model, plan, q);
        return curve_point{i, q.rate, oc.Pa, oc.AOQ, oc.ATI, oc.ASN, 0, 0};
    };
    auto index_of = [&](double rate) {
        return static_cast<std::int32_t>(whole ? std::lround(rate * plan.N)
                                               : std::clamp(std::lround(rate / step), 0L, long{rate_grid}));
    };
    const auto last = whole ? static_cast<std::int32_t>(std::min<double>(largest_unit_lot_count,
                                                                          std::ceil(p_max * static_cast<double>(plan.N))))
                            : rate_grid;
    return sample_indexed_curve(at, std::max(last, 1), {index_of(aoql_at), index_of(asn_at)}, false, pixel);
}

std::vector<curve_point> rate_curve(const sampling_plan& single, quality_model model, double p_max, double aoql_at,
                                    bool approximations, const resolution& pixel) {
    const double n = single.n;
    // The Poisson law at the same mean n p (or n M / N) beside the binomial,
    // and its AOQ.
    auto with_poisson = [&](curve_point point, extended mean_per_item) {
        if (!approximations) return point;
        point.Poisson = poisson_tails(single.n, mean_per_item, single.c).accept;
        point.AOQ_Poisson = point.Pa > 0 ? point.AOQ / point.Pa * point.Poisson
                                         : static_cast<double>(mean_per_item) * point.Poisson *
                                               (single.N - single.n) / single.N;
        return point;
    };
    if (model == quality_model::process) {
        const rate_plan view{model, single.N, single.n, single.c};
        const double step = p_max / rate_grid;
        auto at = [&](std::int32_t i) {
            const double p = i * step;
            const tail_pair tails = rate_tails(view, p);
            return with_poisson({i, p, tails.accept, rate_aoq(view, p, tails.accept), rate_ati(view, tails), n, 0, 0}, p);
        };
        const auto peak = static_cast<std::int32_t>(std::clamp(std::lround(aoql_at / step), 0L, long{rate_grid}));
        return sample_indexed_curve(at, rate_grid, {peak}, approximations, pixel);
    }
    const unit_lot_plan view{single.N, single.n, single.c};
    auto at = [&](std::int32_t M) {
        const tail_pair tails = unit_lot_tails(view, M);
        return with_poisson({M, per_unit(single.N, M), tails.accept, unit_lot_aoq(view, M, tails.accept),
                             unit_lot_ati(view, tails), n, 0, 0},
                            static_cast<extended>(M) / single.N);
    };
    const auto last = static_cast<std::int32_t>(
        std::min<double>(largest_unit_lot_count, std::ceil(p_max * static_cast<double>(single.N))));
    const auto peak = static_cast<std::int32_t>(std::lround(aoql_at * single.N));
    return sample_indexed_curve(at, std::max(last, 1), {peak}, approximations, pixel);
}

void sample_curves(chart_data& data, const std::vector<chart_plan>& plans, bool approximations, quality_model model,
                   const std::function<void(std::size_t done)>& walked) {
    const resolution pixel{data.p_axis.max / oc_area.width, 1.0 / oc_area.height, data.aoq_axis.max / aoq_area.height,
                           data.ati_axis.max / ati_area.height, data.asn_axis.max / asn_area.height};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        chart_data::plan_data& plan = data.plans[i];
        if (model != quality_model::lot && !as_single(plans[i].plan)) {
            const double asn_at = model == quality_model::defects ? per_unit(plan.N, plan.asn_D) : 0;
            plan.curve = stages_curve(plans[i].plan, model, data.p_axis.max, plan.aoql.p, asn_at, pixel);
            walked(i + 1);
            continue;
        }
        if (model != quality_model::lot) {
            plan.curve =
                rate_curve(*as_single(plans[i].plan), model, data.p_axis.max, plan.aoql.p, plan.approximated, pixel);
            walked(i + 1);
            continue;
        }
        const std::int32_t N = plan.N;
        const auto last_D = static_cast<std::int32_t>(
            std::min<double>(N - 1, std::ceil(data.p_axis.max * static_cast<double>(N))));
        // The markers' D join the samples, so that each lies on the curve drawn.
        std::vector<std::int32_t> must_have{plan.aoql.D, plan.asn_D};
        for (const results::oc_point& point : plan.marked) must_have.push_back(static_cast<std::int32_t>(point.D));
        plan.curve = sample_curve(plans[i].plan, last_D, must_have, approximations, pixel);
        walked(i + 1);
        if (!plan.approximated) continue;
        const double outgoing = static_cast<double>(N - plans[i].plan.stages[0].n) / N;
        for (curve_point& point : plan.curve) {
            point.AOQ_binomial = point.p * point.binomial * outgoing;
            point.AOQ_Poisson = point.p * point.Poisson * outgoing;
        }
    }
}

// The scheme's Pa at every D of a small lot, else at 400 even steps (under a
// pixel each) of the axis, each a solved chain.
std::vector<std::pair<double, double>> scheme_curve(const scheme_plans& scheme, double p_max, bool reduced_allowed,
                                                    quality_model model) {
    const std::int32_t N = scheme.N;
    if (model == quality_model::process) {
        std::vector<std::pair<double, double>> curve(401);
        parallel_for(curve.size(), [&](std::size_t i) {
            const scheme_quality q{0, p_max * static_cast<double>(i) / 400};
            curve[i] = {q.rate, scheme_with(scheme, chances_under(model, scheme, q), reduced_allowed).Pa};
        });
        return curve;
    }
    if (model == quality_model::defects) {
        const auto last_M = static_cast<std::int32_t>(
            std::min<double>(largest_unit_lot_count, std::ceil(p_max * static_cast<double>(N))));
        std::vector<std::int32_t> counts;
        for (std::int32_t i = 0; i <= std::min(last_M, 400); ++i) {
            counts.push_back(static_cast<std::int32_t>(std::int64_t{last_M} * i / std::max(1, std::min(last_M, 400))));
        }
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
        std::vector<std::pair<double, double>> curve(counts.size());
        parallel_for(counts.size(), [&](std::size_t i) {
            const scheme_quality q{counts[i], per_unit(N, counts[i])};
            curve[i] = {q.rate, scheme_with(scheme, chances_under(model, scheme, q), reduced_allowed).Pa};
        });
        return curve;
    }
    const auto last_D = static_cast<std::int32_t>(std::min<double>(N, std::ceil(p_max * static_cast<double>(N))));
    std::vector<std::int32_t> items;
    for (std::int32_t i = 0; i <= std::min(last_D, 400); ++i) {
        items.push_back(static_cast<std::int32_t>(std::int64_t{last_D} * i / std::min(last_D, 400)));
    }
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::vector<std::pair<double, double>> curve(items.size());
    parallel_for(items.size(), [&](std::size_t i) {
        curve[i] = {corrected_fraction(N, items[i]), scheme_at(scheme, items[i], reduced_allowed).Pa};
    });
    return curve;
}

// The legend's entries: each plan as tamrel-plan writes it, with its verdict;
// the scheme's line, the approximations' and the risk points'.
std::vector<legend_entry> legend_of(const std::vector<chart_plan>& plans, const chart_data& data) {
    std::vector<legend_entry> entries;
    for (std::size_t i = 0; i < data.plans.size(); ++i) {
        const chart_data::plan_data& plan = data.plans[i];
        const std::string numbers = i < plans.size() ? plan_numbers_text(plans[i].plan, false) : "";
        entries.push_back({(plan.label.empty() ? "" : plan.label + (numbers.empty() ? "" : ": ")) + numbers +
                               (plan.inspects_all ? " (the whole lot: every item inspected)" : ""),
                           legend_verdict(plan, data.rate_symbol), plan_colour(i), 3, plan_dashes(i), false});
    }
    if (!data.scheme_curve.empty()) {
        entries.push_back({"the scheme: lots accepted in the long run under the switching rules", "", "black", 4, "", false});
    }
    // The approximations are drawn for single plans only: named where one is.
    const bool approximated = std::any_of(data.plans.begin(), data.plans.end(),
                                          [](const chart_data::plan_data& plan) { return plan.approximated; });
    const bool binomial = std::any_of(data.plans.begin(), data.plans.end(), [](const chart_data::plan_data& plan) {
        return plan.approximated && plan.binomial_approximation;
    });
    if (binomial) {
        entries.push_back({"binomial approximation of each single plan's Pa (sampling with replacement)", "", "black",
                           1.5, binomial_dashes, false});
    }
    if (approximated) {
        entries.push_back({"Poisson approximation of each single plan's Pa (np nonconforming on average)", "", "black",
                           2, poisson_dashes, false});
    }
    auto fractions = [](const std::vector<double>& ps) {
        std::string list;
        for (const double p : ps) list += (list.empty() ? "" : ", ") + measure_text(p);
        return list;
    };
    const std::string symbol = std::string(data.rate_symbol) + " = ";
    if (!data.aql.empty()) {
        entries.push_back({"AQL " + symbol + fractions(data.aql) + ": Pa at least " + measure_text(data.aql_level), "",
                           risk_colour, 0, "", true});
    }
    if (!data.ltpd.empty()) {
        entries.push_back({"LTPD " + symbol + fractions(data.ltpd) + ": Pa at most " + measure_text(data.ltpd_level), "",
                           risk_colour, 0, "", true});
    }
    return entries;
}

// Nonconformities are drawn per 100 units, the standard's way, and with
// --percent fractions in percent: every rate and AOQ computed per unit, and
// the axes that show them, times 100 (a power of ten, so the axes' round
// ticks stay round).
void in_hundreds(chart_data& data, double aoq_top, bool units) {
    data.rate_symbol = units ? "u%" : "p%";
    data.x_label = units ? "Nonconformities per 100 units u%" : "Percent nonconforming p%";
    data.aoq_heading = units ? "AOQ = u% \u00b7 Pa \u00b7 (N - n) / N" : "AOQ = p% \u00b7 Pa \u00b7 (N - n) / N";
    const double top = data.p_axis.max;
    data.p_axis = nice_scale(100 * top);
    data.aoq_axis = nice_scale(100 * aoq_top);
    for (chart_data::panel_place& place : data.panels) {
        if (place.kind == panel_kind::aoq) place.y = data.aoq_axis;
    }
    for (chart_data::plan_data& plan : data.plans) {
        plan.aoql.p *= 100;
        plan.aoql.AOQ *= 100;
        for (curve_point& point : plan.curve) {
            point.p *= 100;
            point.AOQ *= 100;
        }
    }
    for (double& u : data.aql) u *= 100;
    for (double& u : data.ltpd) u *= 100;
    for (auto& point : data.scheme_curve) point.first *= 100;
}

// A variables plan's verdict at the risk points as typed (a process's
// fractions), on Pa's bound.
std::string variables_verdict(const variables_plan& plan, const chart_options& options) {
    std::vector<risk_check> checks;
    for (const auto& [typed, at_least] : {std::pair{&options.aql, true}, {&options.ltpd, false}}) {
        if (!*typed) continue;
        const variables_pa pa = variables_pa_at(plan, **typed);
        const probability_level level = at_least ? complement_level(options.alpha) : options.beta;
        const comparison made = compare_by_bound(pa.accept, pa.accept_error, level);
        checks.push_back({at_least ? "AQL" : "LTPD", at_least ? meets_at_least(made) : meets_at_most(made), pa.accept});
    }
    return verdict_text(checks);
}

// A variables plan's figures and its curve at even fractions across the
// axis, far below a pixel apart: Pa, and with a lot the AOQ p Pa (N - n) / N
// and ATI n + (1 - Pa) (N - n), the AOQL the largest of those AOQ.
chart_data::plan_data variables_figures(const variables_plan& plan, const chart_options& options, double p_max) {
    const std::int32_t N = options.variables_lot;
    chart_data::plan_data made{N, {}, {}, {}, false, {}, 0, static_cast<double>(plan.n),
                               "variables: n = " + count_text(plan.n) + ", k = " + chars_text(plan.k) +
                                   (plan.sigma == sigma_kind::known ? ", sigma known" : ", sigma unknown"),
                               variables_verdict(plan, options)};
    made.oc_only = N == 0;
    constexpr int steps = 2048;
    made.curve.resize(steps + 1);
    parallel_for(made.curve.size(), [&](std::size_t i) {
        const double p = p_max * static_cast<double>(i) / steps;
        const double Pa = i == 0 ? 1 : variables_pa_at(plan, p).accept;
        const double left = N > static_cast<double>(plan.n) ? N - static_cast<double>(plan.n) : 0;
        made.curve[i] = {0, p, Pa, N > 0 ? p * Pa * left / N : 0, N > 0 ? plan.n + (1 - Pa) * left : 0,
                         static_cast<double>(plan.n), 0, 0};
    });
    for (const curve_point& point : made.curve) {
        if (point.AOQ > made.aoql.AOQ) made.aoql = {0, point.p, point.AOQ};
    }
    return made;
}

}  // namespace


chart_data compute_chart(const std::vector<chart_plan>& plans, const chart_options& options) {
    chart_data data{};
    data.title = options.title;
    if (options.model == quality_model::process) {
        data.pa_heading = "Pa = P(at most c nonconforming in the sample), binomial";
    } else if (options.model == quality_model::defects) {
        data.pa_heading = "Pa = P(at most c nonconformities in the sample), binomial(M, n / N)";
        data.ati_label = "Units inspected per lot, ATI";
    }
    data.aql = settled_in_each_lot(plans, options.aql, options.aql_typed, options.model);
    data.ltpd = settled_in_each_lot(plans, options.ltpd, options.ltpd_typed, options.model);
    // A variables plan's points are the process's fractions as typed.
    for (auto& [points, typed] : {std::pair{&data.aql, options.aql}, {&data.ltpd, options.ltpd}}) {
        if (typed && !options.variables.empty() && std::find(points->begin(), points->end(), *typed) == points->end()) {
            points->push_back(*typed);
        }
    }
    data.aql_level = complement_level(options.alpha).value;
    data.ltpd_level = options.beta.value;
    data.alpha_text = risk_text(options.alpha.value);
    data.beta_text = risk_text(options.beta.value);
    data.p_axis = nice_scale(axis_end(plans, options, data));
    double largest_aoql = 0, largest_N = 0, largest_ASN = 0;
    const std::size_t steps = 2 * plans.size();
    for (const chart_plan& plan : plans) {
        // Working on the plan after those done: its step is theirs and one.
        const std::size_t step = data.plans.size() + 1;
        data.plans.push_back(plan_figures(plan, options, data.p_axis, [&] {
            if (options.walked) options.walked(step, steps);
        }));
        if (options.walked) options.walked(step, steps);
        if (!as_single(plan.plan)) data.several_stages = true;
        largest_ASN = std::max(largest_ASN, data.plans.back().largest_ASN);
        largest_aoql = std::max(largest_aoql, data.plans.back().aoql.AOQ);
        largest_N = std::max(largest_N, static_cast<double>(plan.plan.N));
    }
    for (const variables_plan& plan : options.variables) {
        data.plans.push_back(variables_figures(plan, options, data.p_axis.max));
        largest_aoql = std::max(largest_aoql, data.plans.back().aoql.AOQ);
        largest_N = std::max(largest_N, static_cast<double>(options.variables_lot));
        largest_ASN = std::max(largest_ASN, data.plans.back().largest_ASN);
    }
    // Room above the highest AOQL for its mark and its label.
    data.aoq_axis = nice_scale(largest_aoql * 1.15);
    data.ati_axis = nice_scale(largest_N);
    data.asn_axis = nice_scale(largest_ASN * 1.1);
    place_panels(data, options.panels);
    sample_curves(data, plans, options.approximations, options.model, [&](std::size_t done) {
        if (options.walked) options.walked(plans.size() + done, steps);
    });
    if (options.scheme) {
        data.scheme_curve = scheme_curve(*options.scheme, data.p_axis.max, options.reduced_allowed, options.model);
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const auto single = as_single(plans[i].plan);
        if (single && single->n >= single->N) data.plans[i].inspects_all = true;
    }
    if (options.model == quality_model::defects || options.percent) {
        in_hundreds(data, largest_aoql * 1.15, options.model == quality_model::defects);
    }
    if (options.slide && data.plans.size() > 4) {
        for (chart_data::plan_data& plan : data.plans) plan.aoql_in_legend = !plan.oc_only && !plan.inspects_all;
    }
    data.legend = legend_of(plans, data);
    if (options.slide) place_slide_panels(data);
    return data;
}

}  // namespace tamrel::plot
