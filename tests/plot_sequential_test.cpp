// tamrel-plot --sequential: the chart of a sequential plan's steps, its exact
// OC and ASN beside Wald's, the simulated lots' paths, and the program's
// handling of the options that go with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "plot/render.h"
#include "plot/chart.h"
#include "plot/sequential_chart.h"
#include "models/variables_plan.h"
#include "support/plot_run.h"
#include "support/run_program.h"
#include "support/text.h"

namespace tamrel {
namespace {

// The handbook's example: AQL 0.01 at alpha 0.05, LTPD 0.10 at beta 0.10,
// items from a process, truncated at 156.
plot::sequential_chart_options handbook(std::int32_t lots = 0) {
    plot::sequential_chart_options o;
    const sequential_points points{*decimal_level("0.01"), fraction_level(5, 100), *decimal_level("0.10"),
                                   fraction_level(10, 100)};
    o.plan = plan_of(points, 156, 1);
    o.aql = {true, 0, 0, 0.01L};
    o.ltpd = {true, 0, 0, 0.10L};
    o.aql_p = 0.01;
    o.ltpd_p = 0.10;
    o.lots = lots;
    o.simulated = {true, 0, 0, 0.05L};
    o.simulated_p = 0.05;
    o.seed = 3;
    return o;
}

// A staircase's value after m items: the last point at or before m.
double step_at(const plot::value_line& steps, double m) {
    double value = NAN;
    for (const auto& [x, d] : steps) {
        if (x > m) break;
        value = d;
    }
    return value;
}

// The steps are the plan's numbers after every item, as worked by hand here
// from the lines' formulas in double: acceptance from m = 24 (h1 / s =
// 23.6), the truncation's pair floor(s T) and floor(s T) + 1 at T.
TEST(SequentialChart, TheStepsAreThePlansNumbers) {
    const plot::sequential_chart_data data = plot::compute_sequential_chart(handbook());
    const double g1 = std::log(0.10 / 0.01), g2 = std::log(0.99 / 0.90);
    const double h1 = std::log(0.95 / 0.10) / (g1 + g2), h2 = std::log(0.90 / 0.05) / (g1 + g2), s = g2 / (g1 + g2);
    ASSERT_FALSE(data.accept_steps.empty());
    EXPECT_EQ(data.accept_steps.front(), std::make_pair(24.0, 0.0));
    EXPECT_EQ(data.reject_steps.front(), std::make_pair(1.0, 2.0));
    for (int m = 1; m < 156; ++m) {
        const double accept = std::floor(s * m - h1), reject = std::ceil(s * m + h2);
        if (accept >= 0) {
            EXPECT_EQ(step_at(data.accept_steps, m), accept) << m;
        }
        EXPECT_EQ(step_at(data.reject_steps, m), reject) << m;
    }
    EXPECT_EQ(step_at(data.accept_steps, 156), std::floor(s * 156));
    EXPECT_EQ(step_at(data.reject_steps, 156), std::floor(s * 156) + 1);
    EXPECT_EQ(data.m_axis.max, 200);
    EXPECT_EQ(data.d_axis.max, 8);  // the highest rejection number, 8 (s m + h2 = 7.4 at m = 155)
}

// The exact figures at the handbook's points, which its exact table gives
// (Pa 0.978 and 0.0996; ASN 30.2, 36.9 and 22.4 at p = 0.01, 0.05, 0.10),
// beside Wald's (0.95 and 0.10; 28.0, 27.5, 16.4).
TEST(SequentialChart, ExactBesideWaldAtTheHandbooksPoints) {
    const plot::sequential_chart_data data = plot::compute_sequential_chart(handbook());
    std::vector<std::string> texts;
    for (const plot::legend_entry& entry : data.legend) texts.push_back(entry.text + " - " + entry.verdict);
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "AQL p = 0.01000 at Pa = 0.95000 - exact Pa = 0.97794, Wald: 0.95000"),
        texts.end());
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "LTPD p = 0.10000 at Pa = 0.10000 - exact Pa = 0.09964, Wald: 0.10000"),
        texts.end());
    // The curves near each point: the samples are finer than a pixel.
    auto near = [](const plot::value_line& line, double p) {
        const plot::value_line::value_type* best = &line.front();
        for (const auto& point : line) {
            if (std::fabs(point.first - p) < std::fabs(best->first - p)) best = &point;
        }
        EXPECT_LT(std::fabs(best->first - p), 0.001);
        return best->second;
    };
    for (const auto& [p, Pa, ASN, Wald_Pa, Wald_ASN] : {std::tuple{0.01, 0.978, 30.2, 0.95, 28.0},
                                                        {0.05, 0.470, 36.9, 0.431, 27.5},
                                                        {0.10, 0.0996, 22.4, 0.10, 16.4}}) {
        // Within the step of the samples around the point, and the table's digits.
        EXPECT_NEAR(near(data.oc, p), Pa, 0.01) << p;
        EXPECT_NEAR(near(data.asn, p), ASN, 0.5) << p;
        EXPECT_NEAR(near(data.oc_wald, p), Wald_Pa, 0.005) << p;
        EXPECT_NEAR(near(data.asn_wald, p), Wald_ASN, 0.3) << p;
    }
    // The OC from p = 0, where every lot is accepted at m = 24 (h1 / s = 23.6).
    EXPECT_EQ(data.oc.front(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(data.asn.front(), std::make_pair(0.0, 24.0));
    EXPECT_EQ(data.p_axis.max, 0.2);
}

// Each simulated lot's path moves one item at a time, stays between the
// steps until its last item, and ends at the decision it is named with.
TEST(SequentialChart, SimulatedPathsEndAtTheirDecisions) {
    const plot::sequential_chart_data data = plot::compute_sequential_chart(handbook(5));
    ASSERT_EQ(data.walks.size(), 5u);
    for (const auto& walk : data.walks) {
        ASSERT_GE(walk.path.size(), 2u);
        EXPECT_EQ(walk.path.front(), std::make_pair(0.0, 0.0));
        for (std::size_t k = 1; k < walk.path.size(); ++k) {
            const auto [m0, d0] = walk.path[k - 1];
            const auto [m1, d1] = walk.path[k];
            EXPECT_TRUE((m1 == m0 + 1 && d1 == d0) || (m1 == m0 && d1 == d0 + 1)) << m1;
            // The count after item m1, before the last item: no decision yet
            // (no acceptance at all before m = 24).
            const bool after_item = k + 1 == walk.path.size() || walk.path[k + 1].first != m1;
            if (after_item && m1 != walk.path.back().first) {
                const double accept = step_at(data.accept_steps, m1);
                EXPECT_TRUE(std::isnan(accept) || d1 > accept) << m1;
                EXPECT_LT(d1, step_at(data.reject_steps, m1));
            }
        }
        const auto [m, d] = walk.path.back();
        if (walk.accepted) {
            EXPECT_LE(d, step_at(data.accept_steps, m));
        } else {
            EXPECT_GE(d, step_at(data.reject_steps, m));
        }
        const std::string end = (walk.accepted ? "accepted at m = " : "rejected at m = ") +
                                std::to_string(static_cast<int>(m)) +
                                " with d = " + std::to_string(static_cast<int>(d));
        EXPECT_NE(walk.text.find(end), std::string::npos) << walk.text;
    }
}

// Past most_step_points decision points the steps are drawn through that
// many, each still one of the plan's numbers.
TEST(SequentialChart, LongTruncationsAreThinnedToThePixels) {
    plot::sequential_chart_options o = handbook();
    o.plan = plan_of(o.plan.points, 20'000, 1);
    const plot::sequential_chart_data data = plot::compute_sequential_chart(o);
    EXPECT_LE(data.reject_steps.size(), 2 * static_cast<std::size_t>(plot::most_step_points));
    EXPECT_EQ(data.reject_steps.back().first, 20'000);
    for (std::size_t k = 0; k < data.reject_steps.size(); k += 97) {
        const auto [m, d] = data.reject_steps[k];
        if (k + 1 < data.reject_steps.size() && data.reject_steps[k + 1].first == m)
            continue;  // the step before a rise
        EXPECT_EQ(d, static_cast<double>(numbers_at(o.plan, static_cast<std::int64_t>(m)).reject)) << m;
    }
}

using testing::plot_program;

// The lot of 500 with 25 nonconforming, truncated at 156: Pa = 0.4567 and
// ASN = 37.5 by the exact table; the picture's panels and their parts.
TEST(PlotProgram, TheSequentialPlansPicture) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--sequential", "0.01,0.10", "--lot", "500", "--truncate", "156",
                                             "--simulate", "2", "--p", "0.05", "-o", "s.svg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = testing::file_text(dir.path / "s.svg");
    for (const std::string part :
         {"id=\"steps-area\"", "id=\"oc-area\"", "id=\"asn-area\"", "class=\"accept-steps\"", "class=\"reject-steps\"",
          "class=\"wald-line\"", "class=\"walk\"", ">truncated at m = 156</text>",
          ">Sequential plan for AQL 0.01 and LTPD 0.10 (alpha 0.05, beta 0.1), lot of 500</text>",
          ">AQL p = 0.01000 (D = 5) at Pa = 0.95000 \u2013 exact Pa = ",
          ">lot 2 simulated at p = 0.05000 (D = 25): "}) {
        EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
    plot::sequential_chart_options o = handbook();
    o.aql = {false, 500, 5, 0};
    o.ltpd = {false, 500, 50, 0};
    const plot::sequential_chart_data data = plot::compute_sequential_chart(o);
    bool found = false;
    for (std::size_t k = 0; k < data.oc.size(); ++k) {
        if (data.oc[k].first != 0.05) continue;
        found = true;
        EXPECT_NEAR(data.oc[k].second, 0.4567, 0.00005);
        EXPECT_NEAR(data.asn[k].second, 37.5, 0.05);
    }
    EXPECT_TRUE(found);
    // A PNG of it too, and the process's picture with the default truncation.
    EXPECT_EQ(plot_program(dir.path, {"--sequential", "1%,10%,0.05,0.10", "--model", "process", "-o", "s.png"}).status,
              0);
    EXPECT_EQ(testing::file_text(dir.path / "s.png").substr(1, 3), "PNG");
}

TEST(PlotProgram, SequentialUsageErrors) {
    testing::scratch_directory dir;
    const std::vector<std::string> base{"--sequential", "0.01,0.10", "--lot", "500", "-o", "x.svg"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct wrong_case {
        std::vector<std::string> arguments;
        std::string first_line;
    } const cases[] = {
        {{"--sequential", "0.01", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.01: give AQL,LTPD or AQL,LTPD,ALPHA,BETA"},
        {{"--sequential", "0.01,0.1,0.05", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.01,0.1,0.05: give AQL,LTPD or AQL,LTPD,ALPHA,BETA"},
        {{"--sequential", "0.1,0.01", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.1,0.01: the AQL must lie below the LTPD"},
        {{"--sequential", "0.01,x", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.01,x: the LTPD must be a fraction between 0 and 1 (or a percent)"},
        {{"--sequential", "0.01,0.1,0.5,0.6", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.01,0.1,0.5,0.6: alpha and beta must add up to less than 1"},
        {{"--sequential", "0.01,0.1,1,0.1", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --sequential 0.01,0.1,1,0.1: alpha must be a fraction between 0 and 1"},
        {{"--sequential", "0.01,0.10", "-o", "x.svg"},
         "tamrel-plot: --lot: required with --sequential (or --model process)"},
        {{"--sequential", "0.01,0.10", "--lot", "500"}, "tamrel-plot: -o OUT.svg is needed with --sequential"},
        {with({"--model", "process"}),
         "tamrel-plot: --lot: does not apply with --model process (the items come from the process)"},
        {with({"--model", "defects"}),
         "tamrel-plot: --model defects: a sequential plan counts nonconforming items (lot or process)"},
        {with({"--plan", "500,50,1"}), "tamrel-plot: --plan: does not apply with --sequential"},
        {with({"--aql", "0.01"}), "tamrel-plot: --aql: does not apply with --sequential"},
        {with({"--approx"}), "tamrel-plot: --approx: does not apply with --sequential"},
        {with({"--panels", "oc"}), "tamrel-plot: --panels: does not apply with --sequential"},
        {with({"a.csv"}), "tamrel-plot: a.csv: a result file does not apply with --sequential"},
        {with({"--truncate", "501"}), "tamrel-plot: --truncate 501: must be at most N = 500"},
        {with({"--truncate", "50", "--group", "51"}), "tamrel-plot: --group 51: must be at most the truncation, 50"},
        {with({"--simulate", "2"}), "tamrel-plot: --p: required with --simulate"},
        {with({"--simulate", "10", "--p", "0.05"}), "tamrel-plot: --simulate 10: must be a whole number from 1 to 9"},
        {with({"--p", "0.05"}), "tamrel-plot: --p: has no effect without --simulate"},
        {with({"--seed", "4"}), "tamrel-plot: --seed: has no effect without --simulate"},
        {with({"--to", "0.001"}), "tamrel-plot: --to 0.001: below one item of the lot (1/500)"},
        {with({"--dpi", "100"}), "tamrel-plot: --dpi: has no effect without a .png picture"},
        {{"--plan", "500,50,1", "--lot", "500", "-o", "x.svg"},
         "tamrel-plot: --lot: has no effect without --sequential or --variables"},
        {{"--plan", "500,50,1", "--truncate", "5", "-o", "x.svg"},
         "tamrel-plot: --truncate: has no effect without --sequential"},
    };
    for (const auto& c : cases) {
        const auto run = plot_program(dir.path, c.arguments);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.first_line);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.svg"));
}

}  // namespace
}  // namespace tamrel

namespace tamrel {
namespace {

// Variables plans beside an attributes plan: the course's 1 %/5 % example,
// n = 132, c = 3 for a process against the variables plans of 55 (sigma
// unknown) and 19 (known), each meeting both points (Pa at the AQL 0.95102
// and 0.95225 as tamrel-plan's design prints them); the curves' values are
// the model's Pa, which its own tests check against independent values.
TEST(PlotProgram, VariablesPlansBesideAttributes) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--model", "process", "--plan", "2000,132,3", "--variables", "55,1.9501",
                                             "--variables", "19,1.9439,known", "--aql", "0.01", "--ltpd", "0.05", "-o",
                                             "v.svg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = testing::file_text(dir.path / "v.svg");
    for (const std::string part : {">variables: n = 55, k = 1.9501, sigma unknown \u2013 meets both</text>",
                                   ">variables: n = 19, k = 1.9439, sigma known \u2013 meets both</text>",
                                   ">N = 2000, n = 132, c = 3 \u2013 meets both</text>"}) {
        EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
    // Without a lot a variables plan has no AOQ: one AOQL ring, the attribute plan's.
    EXPECT_EQ(testing::count_of(svg, "class=\"aoql\""), 1u);
    const plot::chart_data alone = [] {
        plot::chart_options o;
        o.variables = {{55, 1.9501, sigma_kind::unknown}};
        o.aql = 0.01;
        o.ltpd = 0.05;
        o.panels = {plot::panel_kind::oc};
        return plot::compute_chart({}, o);
    }();
    ASSERT_EQ(alone.plans.size(), 1u);
    const auto& curve = alone.plans[0].curve;
    EXPECT_EQ(curve.front().Pa, 1);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_LE(curve[i].Pa, curve[i - 1].Pa);
        EXPECT_EQ(curve[i].Pa, variables_pa_at({55, 1.9501, sigma_kind::unknown}, curve[i].p).accept);
    }
    // With a lot, its AOQ and ATI: the AOQL is the largest AOQ drawn.
    const auto with_lot = plot_program(dir.path, {"--variables", "55,1.9501", "--lot", "2000", "-o", "l.svg"});
    ASSERT_EQ(with_lot.status, 0) << with_lot.output;
    EXPECT_EQ(testing::count_of(testing::file_text(dir.path / "l.svg"), "class=\"aoql\""), 1u);
    for (const auto& [arguments, first_line] :
         {std::pair{std::vector<std::string>{"--variables", "55", "-o", "x.svg"},
                    "tamrel-plot: --variables 55: give n,k or n,k,known"},
          {{"--variables", "1,2", "-o", "x.svg"}, "tamrel-plot: --variables 1,2: n must be from 2 to 100,000"},
          {{"--variables", "55,x", "-o", "x.svg"}, "tamrel-plot: --variables 55,x: k must be a decimal number"},
          {{"--variables", "55,2,maybe", "-o", "x.svg"},
           "tamrel-plot: --variables 55,2,maybe: the third part is known or unknown (sigma)"},
          {{"--variables", "55,2", "--lot", "50", "-o", "x.svg"},
           "tamrel-plot: --lot 50: must be above each variables plan's sample (55)"},
          {{"--variables", "55,2", "--model", "defects", "-o", "x.svg"},
           "tamrel-plot: --variables: a variables plan judges the fraction nonconforming (--model lot or process)"},
          {{"--sequential", "0.01,0.1", "--lot", "500", "--variables", "55,2", "-o", "x.svg"},
           "tamrel-plot: --variables: does not apply with --sequential"}}) {
        const auto refused = plot_program(dir.path, arguments);
        EXPECT_EQ(refused.status, 2) << first_line;
        EXPECT_EQ(refused.output.substr(0, refused.output.find('\n')), first_line);
    }
}

}  // namespace
}  // namespace tamrel
