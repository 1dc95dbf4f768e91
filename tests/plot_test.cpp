// tamrel-plot: the reader of result files, the chart's scales and marks, and
// the program's handling of its arguments and files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <thread>

#include "math/accurate/approximations.h"
#include "models/plan_measures.h"
#include "plot/chart.h"
#include "plot/render.h"
#include "plot/svg.h"
#include "results/plan_notation.h"
#include "results/result_file.h"
#include "support/plot_run.h"
#include "support/run_program.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::file_text;

using results::read_result_file;

const std::string one_plan_header =
    "\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,"
    "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size";

TEST(ResultFile, ReadsWhatTamrelWrites) {
    const results::result_file example = read_result_file(testing::example_file, "lot7.csv");
    ASSERT_EQ(example.error, "");
    ASSERT_EQ(example.plans.size(), 2u);
    EXPECT_EQ(example.plans[0].N, 500);
    EXPECT_EQ(example.plans[0].n, 100);
    EXPECT_EQ(example.plans[0].c, 0);
    ASSERT_EQ(example.plans[0].points.size(), 2u);
    EXPECT_EQ(example.plans[0].points[1].p, 0.1);
    EXPECT_EQ(example.plans[0].points[1].Pa, 0.00001);
    EXPECT_EQ(example.plans[0].points[1].D, 50);
    EXPECT_EQ(example.plans[1].N, 1000);
    EXPECT_EQ(example.plans[1].c, 1);
    EXPECT_EQ(example.plans[1].points[0].Pa, 0.91469);

    // The same with CR LF line ends, as a copy from another system may have.
    std::string dos;
    for (const char ch : testing::example_file) dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const results::result_file from_dos = read_result_file(dos, "lot7.csv");
    EXPECT_EQ(from_dos.error, "");
    EXPECT_EQ(from_dos.plans.size(), 2u);

    // An editor that saves the file adds one line break after the last record.
    for (const std::string& saved : {testing::example_file + "\n", dos + "\r\n"}) {
        const results::result_file edited = read_result_file(saved, "lot7.csv");
        EXPECT_EQ(edited.error, "");
        ASSERT_EQ(edited.plans.size(), 2u);
        EXPECT_EQ(edited.plans[1].points.size(), 1u);
    }

    // Some editors put a UTF-8 byte-order mark first, or end the last line
    // with a lone CR.
    for (const std::string& edited : {"\xEF\xBB\xBF" + testing::example_file, "\xEF\xBB\xBF" + dos,
                                      testing::example_file + "\r", dos + "\r"}) {
        const results::result_file read = read_result_file(edited, "lot7.csv");
        EXPECT_EQ(read.error, "");
        ASSERT_EQ(read.plans.size(), 2u);
        ASSERT_EQ(read.plans[1].points.size(), 1u);
        EXPECT_EQ(read.plans[1].points[0].D, 10);
    }
    // p is checked against D / N where the five decimals are at a tie: 1 / 16
    // = 0.0625 is written 0.06250, 3 / 800000 = 0.00000375 is written 0.00000.
    // A p that rounds either way at a tie passes: 0.00001 / 2 away.
    for (const std::string_view row : {"0.06250,0.50000,1,16", "0.00000,0.50000,3,800000", "0.00001,0.50000,7,800000",
                                   "0.00001,0.50000,4,800000"}) {
        const std::string N(row.substr(row.rfind(',') + 1));
        const std::string text = "\n\nPopulation Size, N = " + N + ",,\nSample Size, n = 2,,\nAcceptance Number, c = 0,,"
                                 "\n\nFraction Nonconforming,Probability of Acceptance,Nonconforms,Population Size\n" + std::string(row);
        EXPECT_EQ(read_result_file(text, "f.csv").error, "") << row;
    }

    // A run killed after its plan records leaves a plan without points.
    const results::result_file cut = read_result_file(one_plan_header, "cut.csv");
    EXPECT_EQ(cut.error, "");
    ASSERT_EQ(cut.plans.size(), 1u);
    EXPECT_TRUE(cut.plans[0].points.empty());
}

TEST(ResultFile, RejectsAnythingElseNamingTheLine) {
    struct bad_case {
        std::string text;
        const char* error;
    } const cases[] = {
        {"", "f.csv:1: the file is empty: not a Tamrel result file"},
        {"Population Size, N = 500,,", "f.csv:1: a Tamrel result file begins with two empty lines"},
        {"\n\nPopulation Size, N = x,,", "f.csv:3: expected \"Population Size, N = <count>,,\""},
        {"\n\nPopulation Size, N = 1,,\nSample Size, n = 1,,", "f.csv:3: a population size outside 2 ... 2,000,000,000"},
        // Lots the dialogue never writes, some of which wrap around in 32 bits.
        {"\n\nPopulation Size, N = 2000000001,,", "f.csv:3: a population size outside 2 ... 2,000,000,000"},
        {"\n\nPopulation Size, N = 3000000000,,", "f.csv:3: a population size outside 2 ... 2,000,000,000"},
        {"\n\nPopulation Size, N = 4294967796,,", "f.csv:3: a population size outside 2 ... 2,000,000,000"},
        {"\n\nPopulation Size, N = 500,,\nSample Size, n = 500,,", "f.csv:4: a sample size outside 1 ... N - 1"},
        {"\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,",
         "f.csv:5: expected \"Acceptance Number, c = <count>,,\""},
        {"\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 100,,",
         "f.csv:5: an acceptance number outside 0 ... n - 1"},
        {"\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,\nx",
         "f.csv:6: expected an empty line before the column header"},
        {"\n\nPopulation Size, N = 500,,\nSample Size, n = 100,,\nAcceptance Number, c = 0,,\n\nFraction,Pa",
         "f.csv:7: expected the column header"},
        {one_plan_header + "\n0.05000,0.00323,25", "f.csv:8: expected a point row of four comma-separated fields"},
        {one_plan_header + "\n0.05000,0.00323,25,500,", "f.csv:8: expected a point row of four comma-separated fields"},
        {one_plan_header + "\n0,05000,0.00323,25,500", "f.csv:8: expected a point row of four comma-separated fields"},
        {one_plan_header + "\n0.05,0.00323,25,500",
         "f.csv:8: a fraction nonconforming that is not a number from 0 to 1 with five decimals"},
        {one_plan_header + "\n1.50000,0.00323,25,500",
         "f.csv:8: a fraction nonconforming that is not a number from 0 to 1 with five decimals"},
        // p is D / N to five decimals: 25 / 500 = 0.05, and 0.00001 either side is not.
        {one_plan_header + "\n0.99999,0.00323,25,500",
         "f.csv:8: a fraction nonconforming that is not D / N = 25 / 500 to five decimals"},
        {one_plan_header + "\n0.05001,0.00323,25,500",
         "f.csv:8: a fraction nonconforming that is not D / N = 25 / 500 to five decimals"},
        {one_plan_header + "\n0.04999,0.00323,25,500",
         "f.csv:8: a fraction nonconforming that is not D / N = 25 / 500 to five decimals"},
        {one_plan_header + "\n0.05000,1.50000,25,500",
         "f.csv:8: a probability of acceptance that is not a number from 0 to 1 with five decimals"},
        {one_plan_header + "\n0.05000,0.00323,500,500", "f.csv:8: a number of nonconforming items outside 1 ... N - 1"},
        {one_plan_header + "\n0.05000,0.00323,25,501", "f.csv:8: a point's population size is not its plan's N"},
        {one_plan_header + "\n0.05000,0.00323,25,500\n\n",
         "f.csv:10: expected \"Population Size, N = <count>,,\""},
        {one_plan_header + "\n0.05000,0.00323,25,500\n\nnot a plan",
         "f.csv:10: expected \"Population Size, N = <count>,,\""},
        {one_plan_header + "\n0.05000,0.00323,25,500\nx\n",
         "f.csv:9: expected a point row of four comma-separated fields"},
    };
    for (const auto& c : cases) {
        const results::result_file file = read_result_file(c.text, "f.csv");
        EXPECT_EQ(file.error, c.error) << c.text;
        EXPECT_TRUE(file.plans.empty()) << c.text;
    }
}

TEST(Chart, NiceScales) {
    struct scale_case {
        double largest, max, step;
        std::size_t ticks;
    } const cases[] = {
        {1.0, 1.0, 0.2, 6},        {0.998, 1.0, 0.2, 6},  {0.05, 0.05, 0.01, 6}, {0.12, 0.15, 0.05, 4},
        {0.0059, 0.006, 0.002, 4}, {0.15, 0.15, 0.05, 4}, {0.0, 1.0, 0.2, 6},    {0.3, 0.3, 0.1, 4},
    };
    for (const auto& c : cases) {
        const plot::axis_scale scale = plot::nice_scale(c.largest);
        EXPECT_NEAR(scale.max, c.max, 1e-12) << c.largest;
        EXPECT_NEAR(scale.step, c.step, 1e-12) << c.largest;
        EXPECT_EQ(scale.ticks.size(), c.ticks) << c.largest;
        EXPECT_GE(scale.max, c.largest) << c.largest;
    }
}

// A chart of plans, computed and drawn as the program does it.
struct drawn {
    plot::chart_data data;
    std::string svg;
};

drawn draw(const std::vector<plot::chart_plan>& plans, plot::chart_options options = {}) {
    drawn d{plot::compute_chart(plans, options), ""};
    d.svg = plot::render_chart(d.data);
    return d;
}

std::vector<plot::chart_plan> plans_of(const std::string& text) {
    std::vector<plot::chart_plan> plans;
    for (const results::plan_curve& plan : read_result_file(text, "f.csv").plans) {
        plans.push_back({single_stage({static_cast<std::int32_t>(plan.N), static_cast<std::int32_t>(plan.n),
                                       static_cast<std::int32_t>(plan.c)}),
                         plan.points});
    }
    return plans;
}

TEST(ChartCurve, StartsAtZeroAndPassesThroughTheFilesPoints) {
    const drawn chart = draw(plans_of(testing::example_file));
    ASSERT_EQ(chart.data.plans.size(), 2u);
    for (const auto& plan : chart.data.plans) {
        ASSERT_FALSE(plan.curve.empty());
        EXPECT_EQ(plan.curve.front().D, 0);
        EXPECT_EQ(plan.curve.front().p, 0.0);
        EXPECT_EQ(plan.curve.front().Pa, 1.0);
        // Every D of a small lot, up to the axis' end.
        for (std::size_t i = 1; i < plan.curve.size(); ++i) EXPECT_EQ(plan.curve[i].D, plan.curve[i - 1].D + 1);
        EXPECT_GE(plan.curve.back().p, chart.data.p_axis.max - 1.0 / plan.N);
        // Each point of the file is on the curve: the same D, and the file's
        // five-decimal Pa within half a unit of the computed one.
        for (const results::oc_point& point : plan.marked) {
            const auto at = std::find_if(plan.curve.begin(), plan.curve.end(),
                                         [&](const plot::curve_point& c) { return c.D == point.D; });
            ASSERT_NE(at, plan.curve.end()) << point.D;
            EXPECT_NEAR(at->Pa, point.Pa, 5e-6) << point.D;
        }
    }
    // The axis ends where both curves have fallen below 0.01: the second plan
    // (N = 1000, n = 50, c = 1) gets there past p = 0.13.
    EXPECT_NEAR(chart.data.p_axis.max, 0.15, 1e-15);
}

TEST(ChartCurve, LargeLotsAreSmoothWithoutEveryD) {
    const sampling_plan plan{2000000000, 1000000, 500};
    // The whole curve, and zoomed in on its fall by --to.
    for (const std::optional<double> to : {std::optional<double>{}, std::optional<double>{0.0006}}) {
        plot::chart_options options;
        options.to = to;
        const drawn chart = draw({{single_stage(plan), {}}}, options);
        const auto& curve = chart.data.plans[0].curve;
        EXPECT_LT(curve.size(), 2000u);
        // Between any two neighbours the true curve stays within a pixel of
        // the straight line: checked at each piece's quarter points.
        const double Pa_per_pixel = 1.0 / plot::oc_area.height;
        for (std::size_t i = 1; i < curve.size(); ++i) {
            const auto& a = curve[i - 1];
            const auto& b = curve[i];
            for (const int quarter : {1, 2, 3}) {
                const std::int32_t m = a.D + static_cast<std::int32_t>(std::int64_t{b.D - a.D} * quarter / 4);
                if (m <= a.D || m >= b.D) continue;
                const double along = (corrected_fraction(plan.N, m) - a.p) / (b.p - a.p);
                EXPECT_NEAR(plan_pa(plan, m), a.Pa + (b.Pa - a.Pa) * along, Pa_per_pixel) << a.D << " " << b.D;
            }
        }
    }
}

TEST(Chart, AoqlIsTheTrueMaximumAndIsMarkedAtItsP) {
    // lot7's first plan: the points typed (p = 0.05 and 0.10) are far from the
    // AOQ's peak; the true AOQL over every D is 0.00261 at p = 0.008 (D = 4),
    // by brute force over every D (see the plan measures' tests).
    const drawn chart = draw(plans_of(testing::example_file));
    const plot::aoql_mark& limit = chart.data.plans[0].aoql;
    EXPECT_EQ(limit.D, 4);
    double brute = 0;
    for (std::int32_t D = 1; D < 500; ++D) {
        brute = std::max(brute, average_outgoing_quality({500, 100, 0}, D, plan_pa({500, 100, 0}, D)));
    }
    EXPECT_EQ(limit.AOQ, brute);
    const double x = plot::aoq_area.x + 0.008 / chart.data.p_axis.max * plot::aoq_area.width;
    const double y = plot::aoq_area.y + plot::aoq_area.height * (1 - limit.AOQ / chart.data.aoq_axis.max);
    EXPECT_NE(chart.svg.find("<circle class=\"aoql\" cx=\"" + plot::coordinate(x) + "\" cy=\"" + plot::coordinate(y) +
                             "\" r=\"7\""),
              std::string::npos);
    EXPECT_NE(chart.svg.find(">AOQL = 0.00261 at p = 0.00800</text>"), std::string::npos);
    EXPECT_NE(chart.svg.find(">N = 1000, n = 50, c = 1</text>"), std::string::npos);
}

// Plan: a few points typed in the dialogue are dots on their curve; a file of
// more than 20 (a designed curve of 50 rows, say) is drawn as the curve alone,
// not as a cloud of dots over it.
TEST(Chart, ManyPointsAreDrawnAsTheCurve) {
    for (const std::size_t count : {std::size_t{20}, std::size_t{21}, std::size_t{50}}) {
        std::vector<results::oc_point> points;
        for (std::size_t D = 1; D <= count; ++D) {
            const auto d = static_cast<std::int32_t>(D);
            points.push_back({corrected_fraction(2000, d), plan_pa({2000, 108, 3}, d), d});
        }
        const drawn chart = draw({{single_stage({2000, 108, 3}), points}});
        const std::size_t dots = count <= plot::most_points_as_dots ? count : 0;
        EXPECT_EQ(chart.data.plans[0].marked.size(), dots) << count;
        EXPECT_EQ(testing::count_of(chart.svg, "class=\"point\""), 2 * dots) << count;  // on the OC and AOQ panels
        EXPECT_EQ(testing::count_of(chart.svg, "class=\"oc\""), 1u) << count;
        // The axis still reaches past every point of the file.
        EXPECT_GE(chart.data.p_axis.max, corrected_fraction(2000, static_cast<std::int32_t>(count)));
    }
}

TEST(Chart, PointsSitAtTheirItemsNotTheirRoundedText) {
    // N = 2e9 and D = 2000: the file's p reads 0.00000, the point lies at 1e-6.
    plot::chart_options options;
    options.to = 0.00001;
    const drawn chart = draw({{single_stage({2000000000, 1000000, 1}), {{0.0, 0.40601, 2000}}}}, options);
    const double x = plot::oc_area.x + 1e-6 / chart.data.p_axis.max * plot::oc_area.width;
    EXPECT_NE(chart.svg.find("<circle class=\"point\" cx=\"" + plot::coordinate(x) + "\""), std::string::npos);
}

// The risk points as tamrel-plot reads them: the fraction and its exact decimal.
void set_point(std::optional<double>& fraction, std::optional<probability_level>& typed, const char* text) {
    fraction = std::stod(text);
    typed = decimal_level(text);
}

TEST(Chart, RiskPointsAndApproximations) {
    plot::chart_options options;
    set_point(options.aql, options.aql_typed, "0.01");
    set_point(options.ltpd, options.ltpd_typed, "0.05");
    options.approximations = true;
    const drawn chart = draw({{single_stage({500, 100, 0}), {}}, {single_stage({500, 100, 1}), {}}}, options);
    // Each risk point named with its risk (the defaults here).
    EXPECT_NE(chart.svg.find(">AQL, \u03b1 = 0.05</text>"), std::string::npos);
    EXPECT_NE(chart.svg.find(">LTPD, \u03b2 = 0.10</text>"), std::string::npos);
    EXPECT_NE(chart.svg.find("id=\"risk-AQL\""), std::string::npos);
    // The AQL's square at its settled p and at Pa = 0.95.
    const double x = plot::oc_area.x + 0.01 / chart.data.p_axis.max * plot::oc_area.width;
    const double y = plot::oc_area.y + plot::oc_area.height * (1 - 0.95);
    EXPECT_NE(chart.svg.find("x=\"" + plot::coordinate(x - 4) + "\" y=\"" + plot::coordinate(y - 4) + "\""),
              std::string::npos);
    // Each approximation in its own dashes, on the OC and the AOQ panel, named
    // in the legend.
    EXPECT_EQ(testing::count_of(chart.svg, "class=\"binomial\""), 4u);
    EXPECT_EQ(testing::count_of(chart.svg, "class=\"Poisson\""), 4u);
    EXPECT_NE(chart.svg.find(">binomial approximation of each single plan&apos;s Pa (sampling with replacement)</text>"),
              std::string::npos);
    EXPECT_NE(chart.svg.find(">Poisson approximation of each single plan&apos;s Pa (np nonconforming on average)</text>"),
              std::string::npos);
    // The verdicts in each plan's lot, exact sums (Python fractions): c = 0
    // has Pa = 0.32603 at D = 5 and 0.00323 at D = 25; c = 1 has 0.73769 and
    // 0.02473.
    EXPECT_NE(chart.svg.find(">N = 500, n = 100, c = 0 \u2013 misses the AQL point: Pa = 0.32603</text>"),
              std::string::npos);
    EXPECT_NE(chart.svg.find(">N = 500, n = 100, c = 1 \u2013 misses the AQL point: Pa = 0.73769</text>"),
              std::string::npos);
    set_point(options.aql, options.aql_typed, "0.001");  // D = 1 of 500 items
    EXPECT_NE(draw({{single_stage({500, 100, 1}), {}}}, options).svg.find(">N = 500, n = 100, c = 1 \u2013 meets both</text>"),
              std::string::npos);
    set_point(options.aql, options.aql_typed, "0.01");
    set_point(options.ltpd, options.ltpd_typed, "0.02");  // D = 10: c = 1 accepts it with Pa 0.37 and more
    EXPECT_NE(draw({{single_stage({500, 100, 1}), {}}}, options).svg.find(">N = 500, n = 100, c = 1 \u2013 misses both: Pa = 0.73769 at the AQL, "),
              std::string::npos);
    options.aql.reset();
    options.aql_typed.reset();
    set_point(options.ltpd, options.ltpd_typed, "0.05");
    EXPECT_NE(draw({{single_stage({500, 100, 0}), {}}}, options).svg.find(">N = 500, n = 100, c = 0 \u2013 meets the LTPD point</text>"),
              std::string::npos);
}

// Every element's extent lies inside the picture: texts by their anchor and an
// estimate of their width, circles and rectangles by their geometry, lines and
// polylines by their points.
void expect_inside(const std::string& svg, double width, double height) {
    auto attribute = [](const std::string& element, const std::string& name) {
        const std::string key = " " + name + "=\"";
        const std::size_t at = element.find(key);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size();
        return element.substr(from, element.find('"', from) - from);
    };
    auto number = [&](const std::string& element, const std::string& name) {
        return std::stod(attribute(element, name));
    };
    int checked = 0;
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        const std::size_t end = svg.find('>', at);
        const std::string element = svg.substr(at, end - at + 1);
        const std::string kind = element.substr(1, element.find_first_of(" >/") - 1);
        double left = 0, right = 0, top = 0, bottom = 0;
        if (kind == "text" && attribute(element, "transform").empty()) {
            const std::size_t close = svg.find("</text>", end);
            const double size = number(element, "font-size");
            // Characters, not bytes: UTF-8 continuation bytes add none.
            const std::string shown = svg.substr(end + 1, close - end - 1);
            const auto characters = std::count_if(shown.begin(), shown.end(), [](char ch) {
                return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            });
            const double w = 0.6 * size * static_cast<double>(characters);
            const double x = number(element, "x"), y = number(element, "y");
            const std::string anchor = attribute(element, "text-anchor");
            left = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
            right = left + w;
            top = y - size;
            bottom = y + 0.3 * size;
        } else if (kind == "circle") {
            const double r = number(element, "r");
            left = number(element, "cx") - r, right = number(element, "cx") + r;
            top = number(element, "cy") - r, bottom = number(element, "cy") + r;
        } else if (kind == "rect" && svg.rfind("<clipPath", at) < svg.rfind("</clipPath>", at) + 1) {
            left = number(element, "x"), top = number(element, "y");
            right = left + number(element, "width"), bottom = top + number(element, "height");
        } else if (kind == "line") {
            left = std::min(number(element, "x1"), number(element, "x2"));
            right = std::max(number(element, "x1"), number(element, "x2"));
            top = std::min(number(element, "y1"), number(element, "y2"));
            bottom = std::max(number(element, "y1"), number(element, "y2"));
        } else {
            continue;
        }
        ++checked;
        // The y axes' tick labels keep clear of the rotated axis titles beside them.
        if (attribute(element, "class") == "tick") {
            EXPECT_GE(left, plot::oc_area.x - 70) << element;
        }
        EXPECT_GE(left, 0) << element;
        EXPECT_LE(right, width) << element;
        EXPECT_GE(top, 0) << element;
        EXPECT_LE(bottom, height) << element;
    }
    EXPECT_GT(checked, 50);
}

// Plan: the approximations are drawn for single plans only, so the legend
// names them only where a single plan is drawn (it listed curves that a
// double plan alone did not have).
TEST(Chart, TheApproximationsNamedOnlyWhereDrawn) {
    plot::chart_options options;
    options.approximations = true;
    multiple_plan double_plan;
    ASSERT_EQ(read_plan_text("2000,66/1/3,66/3", double_plan), "");
    const drawn alone = draw({{double_plan, {}}}, options);
    EXPECT_EQ(alone.svg.find("approximation of each single plan"), std::string::npos);
    EXPECT_EQ(alone.svg.find("class=\"binomial\""), std::string::npos);
    const drawn beside = draw({{double_plan, {}}, {single_stage({2000, 108, 3}), {}}}, options);
    EXPECT_NE(beside.svg.find(">binomial approximation of each single plan"), std::string::npos);
    EXPECT_NE(beside.svg.find("class=\"binomial\""), std::string::npos);
}

// Plan: every plan of a picture can be told apart: twelve colours, then each
// round of them with a dash pattern of its own, in the legend as on the
// curves (plan 9 had plan 1's blue).
TEST(Chart, EveryPlanHasItsOwnLook) {
    std::set<std::pair<std::string_view, std::string_view>> looks;
    for (std::size_t i = 0; i < plot::most_plans; ++i) looks.emplace(plot::plan_colour(i), plot::plan_dashes(i));
    EXPECT_EQ(looks.size(), plot::most_plans);
    std::set<std::string_view> first_twelve;
    for (std::size_t i = 0; i < 12; ++i) {
        first_twelve.insert(plot::plan_colour(i));
        EXPECT_EQ(plot::plan_dashes(i), "") << i;
    }
    EXPECT_EQ(first_twelve.size(), 12u);
    for (std::size_t i = 12; i < plot::most_plans; ++i) {
        EXPECT_NE(plot::plan_dashes(i), plot::binomial_dashes) << i;
        EXPECT_NE(plot::plan_dashes(i), plot::poisson_dashes) << i;
    }
    std::vector<plot::chart_plan> plans;
    for (int n = 10; n < 10 + 13; ++n) plans.push_back({single_stage({500, n, 0}), {}});
    const drawn chart = draw(plans);
    const std::string dashed = "stroke=\"" + std::string(plot::plan_colour(0)) + "\" stroke-width=\"2\" stroke-dasharray=\"" +
                               std::string(plot::plan_dashes(12)) + "\"";
    EXPECT_NE(chart.svg.find(dashed), std::string::npos) << chart.svg.substr(0, 2000);
}

TEST(Chart, NothingOutsideThePictureForTheLargestNumbers) {
    plot::chart_options options;
    set_point(options.aql, options.aql_typed, "0.0001");
    set_point(options.ltpd, options.ltpd_typed, "0.9999");
    options.approximations = true;
    // Points on the frame: p = 1/N at the left and the axis' end at the right.
    const drawn chart = draw({{single_stage({2000000000, 1999999999, 1999999998}), {{0.0, 1.0, 1}, {1.0, 0.0, 1999999999}}},
                              {single_stage({2000000000, 1000000, 500}), {}},
                              {single_stage({2, 1, 0}), {{0.5, 0.5, 1}}}},
                             options);
    EXPECT_NE(chart.svg.find(">N = 2000000000, n = 1999999999, c = 1999999998 \u2013 "), std::string::npos);
    // Large ticks as written by hand, never "2e+09".
    EXPECT_NE(chart.svg.find(">2\u00d710\u2079</text>"), std::string::npos);
    EXPECT_EQ(chart.svg.find("e+09</text>"), std::string::npos);
    expect_inside(chart.svg, plot::chart_width, plot::chart_height(chart.data));
}

// Plan: a plan of several stages adds the ASN panel below the ATI, with the
// general AOQ and ATI forms; a single plan beside it draws its constant ASN;
// every curve within a pixel of the values at its pieces' midpoints; nothing
// outside the picture. Without such a plan there is no ASN panel.
TEST(Chart, DoublePlansGetAnAsnPanel) {
    multiple_plan designed;
    ASSERT_EQ(read_plan_text("2000,66/1/3,66/3", designed), "");
    const drawn chart = draw({{single_stage({2000, 108, 3}), {}}, {designed, {}}});
    EXPECT_TRUE(chart.data.asn_panel);
    EXPECT_NE(chart.svg.find("id=\"asn-area\""), std::string::npos);
    EXPECT_EQ(testing::count_of(chart.svg, "class=\"asn\""), 2u);
    EXPECT_NE(chart.svg.find(">N = 2000, n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3</text>"), std::string::npos);
    EXPECT_NE(chart.svg.find("ATI = ASN + \u03a3 P(rejected at stage i)"), std::string::npos);
    expect_inside(chart.svg, plot::chart_width, plot::chart_height(chart.data));
    const auto& curve = chart.data.plans[1].curve;
    const double ASN_per_pixel = chart.data.asn_axis.max / plot::asn_area.height;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto& a = curve[i - 1];
        const auto& b = curve[i];
        if (b.D - a.D < 2) continue;
        const std::int32_t m = a.D + (b.D - a.D) / 2;
        const double along = (corrected_fraction(2000, m) - a.p) / (b.p - a.p);
        const multiple_oc at = multiple_plan_oc(designed, m);
        EXPECT_NEAR(at.ASN, a.ASN + (b.ASN - a.ASN) * along, ASN_per_pixel) << m;
        EXPECT_NEAR(at.Pa, a.Pa + (b.Pa - a.Pa) * along, 1.0 / plot::oc_area.height) << m;
    }
    // The largest ASN is a sample of the curve, at its D.
    const auto peak = std::max_element(curve.begin(), curve.end(), [](const auto& x, const auto& y) { return x.ASN < y.ASN; });
    EXPECT_EQ(peak->D, chart.data.plans[1].asn_D);

    const drawn single = draw({{single_stage({2000, 108, 3}), {}}});
    EXPECT_FALSE(single.data.asn_panel);
    EXPECT_EQ(single.svg.find("asn-area"), std::string::npos);
}

TEST(Chart, TextIsEscaped) {
    EXPECT_EQ(plot::escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    // Control characters and bytes that are not UTF-8 cannot stand in XML.
    EXPECT_EQ(plot::escape("a\x01" "b\xff" "c\xc3\xa9"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xc3\xa9");
    plot::chart_options options;
    options.title = "<script>&\"'";
    const drawn chart = draw({{single_stage({500, 100, 0}), {}}}, options);
    EXPECT_NE(chart.svg.find("&lt;script&gt;&amp;&quot;&apos;"), std::string::npos);
    EXPECT_EQ(chart.svg.find("<script>"), std::string::npos);
}

// The approximations against independent values: exact rational sums of the
// binomial terms, and Poisson sums in 50-digit decimal arithmetic (Python's
// fractions and decimal modules); at n = 1e9, p = 1/2 the binomial is
// 1/2 + C(n, n/2) / 2^(n+1), C(n, n/2) / 2^n = sqrt(2 / (π n)) (1 - 1/(4n)) to
// 1e-18, and the Poisson with mean λ = c is 1/2 + 2 / (3 sqrt(2πλ)) to O(1/λ).
TEST(Approximations, AgainstIndependentValues) {
    struct case_row {
        std::int64_t n, c;
        double p;
        double binomial, poisson;
    } const cases[] = {
        {100, 0, 1.0 / 50, 0.13261955589475318753, 0.13533528323661269189},
        {100, 3, 1.0 / 50, 0.85896156339829521838, 0.85712346049854704866},
        {1000, 20, 3.0 / 200, 0.91860654023196234394, 0.91702908996853976790},
        {2000, 10, 1.0 / 2000, 0.99999999017822627948, 0.99999998995223362431},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(binomial_acceptance(c.n, c.c, c.p), c.binomial, 1e-13 * c.binomial) << c.n << " " << c.c;
        EXPECT_NEAR(poisson_acceptance(c.n, c.c, c.p), c.poisson, 1e-13 * c.poisson) << c.n << " " << c.c;
    }
    EXPECT_NEAR(binomial_acceptance(50, 49, 0.9), 0.99484622479267988669, 1e-13);
    EXPECT_NEAR(poisson_acceptance(1000000, 1000, 1.0 / 1000), 0.50840936716850599121, 1e-12);
    const double n = 1e9;
    EXPECT_NEAR(binomial_acceptance(1000000000, 500000000, 0.5), 0.5 + std::sqrt(2 / (M_PI * n)) * (1 - 1 / (4 * n)) / 2,
                1e-12);
    EXPECT_NEAR(poisson_acceptance(1000000000, 500000000, 0.5), 0.5 + 2 / (3 * std::sqrt(2 * M_PI * 5e8)), 1e-9);
    // The ends.
    EXPECT_EQ(binomial_acceptance(100, 99, 0.3), 1.0 - std::pow(0.3, 100));
    EXPECT_EQ(binomial_acceptance(100, 5, 0.0), 1.0);
    EXPECT_EQ(poisson_acceptance(100, 5, 0.0), 1.0);
}

// The program itself.
using testing::plot_program;

TEST(PlotProgram, UsageHelpAndVersion) {
    testing::scratch_directory dir;
    const auto help = plot_program(dir.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: tamrel-plot [FILE.csv ...] [--plan N,n,c ...]", 0), 0u);
    const auto version = plot_program(dir.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tamrel-plot " TAMREL_VERSION "\n");
    struct wrong_case {
        std::vector<std::string> arguments;
        std::string first_line;
    } const cases[] = {
        {{}, "tamrel-plot: no result file and no --plan given"},
        {{"-x", "a.csv"}, "tamrel-plot: unknown option -x"},
        {{"a.csv", "-o"}, "tamrel-plot: -o: needs a value"},
        {{"a.csv", "-o", "x", "-o", "y"}, "tamrel-plot: -o: given twice"},
        {{"a.csv", "-xy"}, "tamrel-plot: unknown option -x"},
        {{"a.csv", "--a", "0.1"}, "tamrel-plot: option --a is ambiguous: --aql, --alpha, --approx"},
        {{"a.csv", "--approx=1"}, "tamrel-plot: --approx: takes no value"},
        {{"--plan", "500,100,0", "--aql", "0.01", "--aql", "0.02", "-o", "x.svg"}, "tamrel-plot: --aql: given twice"},
        {{"--plan", "500,100,0", "--approx", "--approx", "-o", "x.svg"}, "tamrel-plot: --approx: given twice"},
        {{"--plan", "500,100,0", "--alpha", "0.1", "-o", "x.svg"}, "tamrel-plot: --alpha: has no effect without --aql"},
        {{"--plan", "500,100,0", "--beta", "0.1", "--aql", "0.01", "-o", "x.svg"},
         "tamrel-plot: --beta: has no effect without --ltpd"},
        {{"--plan", "500,100,0", "--to", "1e-400", "-o", "x.svg"},
         "tamrel-plot: --to 1e-400: too small: the least fraction a double holds is about 4.9e-324"},
        {{"--plan", "500,100,0"}, "tamrel-plot: -o OUT.svg is needed when no file is given"},
        {{"--plan", "500,100", "-o", "x.svg"}, "tamrel-plot: --plan 500,100: needs N,n,c or N,n1/a1/r1,n2/a2/r2,..."},
        {{"--plan", "500,100,0,1", "-o", "x.svg"}, "tamrel-plot: --plan 500,100,0,1: needs N,n,c or N,n1/a1/r1,n2/a2/r2,..."},
        {{"--plan", "1,1,0", "-o", "x.svg"}, "tamrel-plot: --plan 1,1,0: N must be from 2 to 2,000,000,000"},
        {{"--plan", "500,500,0", "-o", "x.svg"}, "tamrel-plot: --plan 500,500,0: n must be from 1 to N - 1"},
        {{"--plan", "500,100,100", "-o", "x.svg"}, "tamrel-plot: --plan 500,100,100: c must be from 0 to n - 1"},
        {{"--plan", "5e2,100,0", "-o", "x.svg"}, "tamrel-plot: --plan 5e2,100,0: needs N,n,c or N,n1/a1/r1,n2/a2/r2,..."},
        {{"--plan", "500,100,0", "--aql", "1.5", "-o", "x.svg"},
         "tamrel-plot: --aql 1.5: must lie between 0 and 1 (both excluded)"},
        {{"--plan", "500,100,0", "--aql", "0.05", "--ltpd", "0.01", "-o", "x.svg"},
         "tamrel-plot: --aql: must lie below --ltpd"},
        {{"--plan", "500,100,0", "--to", "nan", "-o", "x.svg"}, "tamrel-plot: --to nan: not a decimal number"},
        // The picture's format is its extension's; the resolution is a PNG's.
        {{"--plan", "500,100,0", "-o", "x.jpg"}, "tamrel-plot: -o x.jpg: the picture is .svg, .png or .pdf"},
        {{"--plan", "500,100,0", "-o", "x.svg", "--dpi", "300"}, "tamrel-plot: --dpi: has no effect without a .png picture"},
        {{"--plan", "500,100,0", "-o", "x.png", "--dpi", "29"},
         "tamrel-plot: --dpi 29: must be a whole number from 30 to 600"},
        {{"--plan", "500,100,0", "-o", "x.png", "--dpi", "601"},
         "tamrel-plot: --dpi 601: must be a whole number from 30 to 600"},
        {{"--plan", "500,100,0", "-o", "x.png", "--dpi", "1e2"},
         "tamrel-plot: --dpi 1e2: must be a whole number from 30 to 600"},
        {{"--plan", "500,100,0", "-o", "x.svg", "--panels", "oc,pa"},
         "tamrel-plot: --panels oc,pa: each panel is one of oc, aoq, ati, asn"},
        {{"--plan", "500,100,0", "-o", "x.svg", "--panels", ""},
         "tamrel-plot: --panels : each panel is one of oc, aoq, ati, asn"},
        {{"--plan", "500,100,0", "-o", "x.svg", "--panels", "oc,aoq,oc"},
         "tamrel-plot: --panels oc,aoq,oc: oc named twice"},
    };
    for (const auto& c : cases) {
        const auto run = plot_program(dir.path, c.arguments);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), c.first_line);
        EXPECT_NE(run.output.find("\nusage: tamrel-plot"), std::string::npos) << c.first_line;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.svg"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.png"));
}


TEST(PlotProgram, WritesThePictureBesideTheFile) {
    testing::scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    const auto run = plot_program(dir.path, {"lot7.csv"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::string svg = file_text(dir.path / "lot7.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<title>OC, AOQ and ATI curves of lot7.csv</title>"), std::string::npos);
    // Every panel has its heading.
    EXPECT_NE(svg.find(">Pa = P(at most c nonconforming in the sample)</text>"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(dir.path / "lot7.svg").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
    // -o names it; nothing but the two pictures and the input is left behind.
    EXPECT_EQ(plot_program(dir.path, {"-o", "other.svg", "lot7.csv"}).status, 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        ++files;
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(file_text(dir.path / "other.svg"), svg);
    // Files and plans together, compared in one picture.
    EXPECT_EQ(plot_program(dir.path, {"lot7.csv", "--plan", "500,50,0", "-o", "both.svg"}).status, 0);
    EXPECT_NE(file_text(dir.path / "both.svg").find(">N = 500, n = 50, c = 0</text>"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Plan: tamrel-plot draws the curves that tamrel-plan curve -o writes as CSV,
// from the plan their first line names (PlanTool.CurveFilesNameTheirPlan
// checks those lines): the same picture as with --plan, but for the title.
// One under another model than the picture's, one it does not draw, and the
// rows of an older file that named no plan are refused with what to do.
TEST(PlotProgram, TheCurvesThatTamrelPlanWritesAreDrawn) {
    testing::scratch_directory dir;
    const std::string rows = std::string(results::stage_curve_header) + "\n0.00000,0,1.00000,20.00,0.00000,20.00\n";
    std::ofstream(dir.path / "m.csv") << "# tamrel-plot --plan 80,20/1/4,10/3\n" << rows;
    const auto drawn = plot_program(dir.path, {"m.csv", "--title", "T"});
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    const auto given = plot_program(dir.path, {"--plan", "80,20/1/4,10/3", "--title", "T", "-o", "given.svg"});
    ASSERT_EQ(given.status, 0) << given.output;
    EXPECT_EQ(file_text(dir.path / "m.svg"), file_text(dir.path / "given.svg"));
    std::ofstream(dir.path / "p.csv") << "# tamrel-plot --plan 2000,125,3 --model process\np,Pa,AOQ,ATI\n";
    EXPECT_EQ(plot_program(dir.path, {"p.csv", "--model", "process"}).status, 0);
    EXPECT_NE(file_text(dir.path / "p.svg").find(">N = 2000, n = 125, c = 3</text>"), std::string::npos);
    std::ofstream(dir.path / "v.csv") << "# tamrel-plot --variables 55,1.95\np,Pa\n";
    EXPECT_EQ(plot_program(dir.path, {"v.csv"}).status, 0);
    EXPECT_NE(file_text(dir.path / "v.svg").find(">variables: n = 55, k = 1.95, sigma unknown</text>"), std::string::npos);
    for (const auto& [file, first_line, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"q.csv", "# tamrel-plot --plan 2000,125,3 --model process",
              "tamrel-plot: q.csv: the curve of a plan under --model process: draw it with --model process\n"},
             {"b.csv", "# not drawn by tamrel-plot: a band of Pa over the split between two limits",
              "tamrel-plot: b.csv: a curve that tamrel-plot does not draw: a band of Pa over the split between two "
              "limits\n"},
             {"w.csv", "# tamrel-plot --plan 80,20/1/4", "tamrel-plot: w.csv:1: the last stage decides every lot: its rejection number must be its acceptance "
              "number + 1 = 2\n"},
             {"l.csv", "# tamrel-plot --plan " + std::string(5000, '7'),
              "tamrel-plot: l.csv:1: longer than a curve's first line\n"},
             {"o.csv", std::string(results::stage_curve_header),
              "tamrel-plot: o.csv:1: the curve of a plan of several stages, as tamrel-plan curve -o writes it, which "
              "does not name its plan: draw the plan itself with --plan\n"},
         }) {
        std::ofstream(dir.path / file) << first_line << "\n0.00000,1.00000\n";
        const auto refused = plot_program(dir.path, {file, "-o", "x.svg"});
        EXPECT_EQ(refused.status, 1) << file;
        EXPECT_EQ(refused.output, message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.svg"));
}

// Plan: a million points read in bounded memory; anything that is not a result
// file is refused from its first lines, before the rest is read.
TEST(PlotProgram, LargeFilesInBoundedMemory) {
    testing::scratch_directory dir;
    {
        std::ofstream big(dir.path / "big.csv");
        big << results::population_record(1000000) << results::sample_record(1000) << results::acceptance_record(10);
        std::vector<std::string> rows;
        for (int D = 1; D <= 30000; ++D) {
            rows.push_back(results::point_record(D / 1e6, plan_pa({1000000, 1000, 10}, D), D, 1000000));
        }
        for (int i = 0; i < 1000000; ++i) big << rows[static_cast<std::size_t>(i % 30000)];
    }
    const auto run = plot_program(dir.path, {"big.csv"});
    EXPECT_EQ(run.status, 0) << run.output;
    if (!sanitized) {
        EXPECT_LT(run.max_rss_kib, 100 * 1024);
    }
    RecordProperty("peak_kib", std::to_string(run.max_rss_kib));
    // One marker per half pixel: the picture stays small.
    EXPECT_LT(std::filesystem::file_size(dir.path / "big.svg"), 2u << 20);

    {
        std::ofstream junk(dir.path / "junk.csv");
        const std::string line(1000, 'x');
        for (int i = 0; i < 100000; ++i) junk << line << "\n";
    }
    const auto refused = plot_program(dir.path, {"junk.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "tamrel-plot: junk.csv:1: a Tamrel result file begins with two empty lines\n");
    if (!sanitized) {
        EXPECT_LT(refused.max_rss_kib, 16 * 1024);
    }
}

// Plan: lots beyond the dialogue's range are refused, not wrapped to 32 bits;
// an axis too short for one item is a usage error; the shortest axis that is
// allowed draws a well-formed picture with no NUL byte and no "nan".
TEST(PlotProgram, RefusesLotsAndAxesNoPlanCanHave) {
    testing::scratch_directory dir;
    struct file_case {
        std::string lot, sample;
    } const files[] = {{"3000000000", "100"}, {"4294967796", "100"}, {"2147483648", "2147483647"}};
    for (const file_case& c : files) {
        std::ofstream(dir.path / "big.csv") << "\n\nPopulation Size, N = " << c.lot << ",,\nSample Size, n = " << c.sample
                                            << ",,\nAcceptance Number, c = 0,,";
        const auto run = plot_program(dir.path, {"big.csv"});
        EXPECT_EQ(run.status, 1) << c.lot;
        EXPECT_EQ(run.output, "tamrel-plot: big.csv:3: a population size outside 2 ... 2,000,000,000\n") << c.lot;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "big.svg"));
    }
    std::ofstream(dir.path / "row.csv") << one_plan_header << "\n0.99999,0.00323,25,500";
    const auto row = plot_program(dir.path, {"row.csv"});
    EXPECT_EQ(row.status, 1);
    EXPECT_EQ(row.output, "tamrel-plot: row.csv:8: a fraction nonconforming that is not D / N = 25 / 500 to five decimals\n");

    for (const char* to : {"1e-300", "4.9e-324", "0.00199"}) {
        const auto run = plot_program(dir.path, {"--plan", "500,100,0", "--to", to, "-o", "g.svg"});
        EXPECT_EQ(run.status, 2) << to;
        EXPECT_NE(run.output.find("tamrel-plot: --to "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(": below one item of the largest lot (1/500 = 0.00200)\n"), std::string::npos)
            << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "g.svg"));
    }
    // One item of the larger lot is room enough, for both plans.
    const auto shortest = plot_program(dir.path, {"--plan", "500,100,0", "--plan", "2000000000,100,0", "--to", "5e-10",
                                                  "-o", "g.svg"});
    EXPECT_EQ(shortest.status, 0) << shortest.output;
    const std::string svg = file_text(dir.path / "g.svg");
    EXPECT_EQ(svg.find('\0'), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// An attribute of the first element of the picture that holds marker.
double attribute_of(const std::string& svg, const std::string& marker, const std::string& name) {
    const std::size_t at = svg.find(marker);
    if (at == std::string::npos) return NAN;
    const std::size_t start = svg.rfind('<', at), end = svg.find('>', at);
    const std::string element = svg.substr(start, end - start);
    const std::size_t key = element.find(" " + name + "=\"");
    if (key == std::string::npos) return NAN;
    return std::stod(element.substr(key + name.size() + 3));
}

// Plan: --slide lays the picture out for a 16:9 slide: 1920 x 1080 units, the
// four panels two by two, every text 24 units or more, and a PNG of 1920 x 1080
// pixels at the default resolution (read from its IHDR chunk); --title and
// --percent as asked.
TEST(PlotProgram, APictureForASlide) {
    testing::scratch_directory dir;
    const std::vector<std::string> plans = {"--plan", "2000,125,3", "--plan", "2000,66/1/3,66/3", "--aql", "0.01",
                                            "--ltpd", "0.05", "--slide", "--title", "Single against double", "--percent"};
    std::vector<std::string> svg_run = plans, png_run = plans;
    svg_run.insert(svg_run.end(), {"-o", "s.svg"});
    png_run.insert(png_run.end(), {"-o", "s.png"});
    ASSERT_EQ(plot_program(dir.path, svg_run).status, 0);
    const std::string svg = file_text(dir.path / "s.svg");
    EXPECT_NE(svg.find("width=\"1920\" height=\"1080\""), std::string::npos) << svg.substr(0, 300);
    EXPECT_NE(svg.find("<title>Single against double</title>"), std::string::npos);
    EXPECT_NE(svg.find(">Percent nonconforming p%</text>"), std::string::npos);
    // Two by two: the OC and AOQ panels side by side, the ATI under the OC.
    const double oc_x = attribute_of(svg, "id=\"oc-area\"", "x"), oc_y = attribute_of(svg, "id=\"oc-area\"", "y");
    EXPECT_GT(attribute_of(svg, "id=\"aoq-area\"", "x"), oc_x + attribute_of(svg, "id=\"oc-area\"", "width"));
    EXPECT_EQ(attribute_of(svg, "id=\"aoq-area\"", "y"), oc_y);
    EXPECT_EQ(attribute_of(svg, "id=\"ati-area\"", "x"), oc_x);
    std::size_t texts = 0;
    for (std::size_t at = svg.find("font-size=\""); at != std::string::npos; at = svg.find("font-size=\"", at + 1)) {
        EXPECT_GE(std::stod(svg.substr(at + 11)), 24.0) << svg.substr(at, 80);
        ++texts;
    }
    EXPECT_GT(texts, 40u);
    ASSERT_EQ(plot_program(dir.path, png_run).status, 0);
    const std::string png = file_text(dir.path / "s.png");
    ASSERT_GT(png.size(), 24u);
    auto big_endian = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big_endian(16), 1920);
    EXPECT_EQ(big_endian(20), 1080);
    const auto sequential = plot_program(dir.path, {"--sequential", "0.01,0.1", "--lot", "500", "--slide", "-o", "q.svg"});
    EXPECT_EQ(sequential.status, 2);
    EXPECT_EQ(sequential.output.substr(0, sequential.output.find('\n')), "tamrel-plot: --slide: does not apply with --sequential");
}


// Plan: each plan's lot settles the risk points by itself: AQL 0.01 is D = 1 of
// 10 items (p = 0.1) and D = 20 of 2,000 (p = 0.01); a mark at the axis' end
// keeps its label inside the panel.
TEST(PlotProgram, RiskPointsInEachPlansOwnLot) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--plan", "10,5,0", "--plan", "2000,100,1", "--aql", "0.01", "--ltpd", "0.04",
                                             "-o", "r.svg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = file_text(dir.path / "r.svg");
    const double left = attribute_of(svg, "id=\"oc-area\"", "x"), width = attribute_of(svg, "id=\"oc-area\"", "width");
    const double p_max = attribute_of(svg, "id=\"oc-area\"", "data-x-max");
    auto p_of_mark = [&](const std::string& id) {
        return (attribute_of(svg, "id=\"" + id + "\"", "x") + 4 - left) / width * p_max;
    };
    EXPECT_NEAR(p_of_mark("risk-AQL"), 0.1, 1e-4);
    EXPECT_NEAR(p_of_mark("risk-AQL-2"), 0.01, 1e-4);
    EXPECT_NEAR(p_of_mark("risk-LTPD"), 0.1, 1e-4);  // D = 0.4 kept at 1 of 10
    EXPECT_NEAR(p_of_mark("risk-LTPD-2"), 0.04, 1e-4);
    EXPECT_NE(svg.find(">AQL p = 0.10000, 0.01000: Pa at least 0.95000</text>"), std::string::npos);
    EXPECT_NE(svg.find(">LTPD p = 0.10000, 0.04000: Pa at most 0.10000</text>"), std::string::npos);

    const auto edge = plot_program(dir.path, {"--plan", "500,100,0", "--aql", "0.01", "--ltpd", "0.2", "-o", "e.svg"});
    ASSERT_EQ(edge.status, 0) << edge.output;
    const std::string at_edge = file_text(dir.path / "e.svg");
    const double right = attribute_of(at_edge, "id=\"oc-area\"", "x") + attribute_of(at_edge, "id=\"oc-area\"", "width");
    // The axis reaches past p = 0.2, so that the mark and its label stand
    // inside the panel; --to 0.2 puts the mark on the frame, and the label
    // still inside.
    EXPECT_LT(attribute_of(at_edge, "id=\"risk-LTPD\"", "x") + 8, right);
    const auto cut = plot_program(dir.path, {"--plan", "500,100,0", "--ltpd", "0.2", "--to", "0.2", "-o", "c.svg"});
    ASSERT_EQ(cut.status, 0) << cut.output;
    const std::string at_cut = file_text(dir.path / "c.svg");
    EXPECT_NEAR(attribute_of(at_cut, "id=\"risk-LTPD\"", "x") + 4, right, 1e-9);
    const std::size_t label = at_cut.find(">LTPD, \u03b2 = 0.10</text>");
    ASSERT_NE(label, std::string::npos);
    const std::string element = at_cut.substr(at_cut.rfind("<text", label), label - at_cut.rfind("<text", label));
    EXPECT_LT(attribute_of(element, "<text", "x") + plot::text_size("LTPD, \u03b2 = 0.10", 13).width, right);
}

// Plan: more plans than a picture can tell apart are drawn as the first 64,
// with a warning, in little time and space; rows without end from a pipe are
// read in bounded memory; a line that no result file has is refused.
TEST(PlotProgram, EndlessInputInBoundedTimeAndMemory) {
    testing::scratch_directory dir;
    {
        std::ofstream many(dir.path / "many.csv");
        for (int i = 0; i < 100000; ++i) {
            many << results::population_record(500) << results::sample_record(100) << results::acceptance_record(0)
                 << results::point_record(0.05, 0.00323, 25, 500);
        }
    }
    const auto run = plot_program(dir.path, {"many.csv", "--plan", "500,50,0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "tamrel-plot: 100,001 plans are more than one picture can tell apart: it shows the first 64\n");
    EXPECT_LT(run.seconds, sanitized ? 60 : 10);
    const std::string svg = file_text(dir.path / "many.svg");
    // Every AOQL ringed and named: beside its ring, or, in this crowd, in its
    // plan's legend entry.
    EXPECT_EQ(testing::count_of(svg, "class=\"aoql\""), 64u);
    EXPECT_EQ(testing::count_of(svg, "AOQL = "), 64u);
    EXPECT_EQ(svg.find(">N = 500, n = 50, c = 0</text>"), std::string::npos);  // the 100,001st
    EXPECT_LT(svg.size(), 2u << 20);

    // Three million rows through a FIFO, more than 80 MB.
    const std::filesystem::path fifo = dir.path / "rows.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream rows(fifo);
        rows << results::population_record(1000000) << results::sample_record(1000) << results::acceptance_record(10);
        std::string block;
        for (int D = 1; D <= 30000; ++D) block += results::point_record(D / 1e6, 0.5, D, 1000000);
        for (int i = 0; i < 100; ++i) rows << block;
    });
    const auto piped = plot_program(dir.path, {"rows.csv", "-o", "rows.svg"});
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.output;
    if (!sanitized) {
        EXPECT_LT(piped.max_rss_kib, 40 * 1024);
    }

    std::ofstream(dir.path / "long.csv") << "\n\n" << std::string(5000, '7');
    const auto long_line = plot_program(dir.path, {"long.csv"});
    EXPECT_EQ(long_line.status, 1);
    EXPECT_EQ(long_line.output, "tamrel-plot: long.csv:3: a line of more than 4,096 characters: not a Tamrel result file\n");
}

// Plan: the real program draws a double plan beside a single one, with the
// ASN panel; a malformed plan is a usage error.
TEST(PlotProgram, DoublePlansFromTheCommandLine) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--plan", "2000,108,3", "--plan", "2000,66/1/3,66/3", "-o", "d.svg"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string svg = file_text(dir.path / "d.svg");
    EXPECT_NE(svg.find("id=\"asn-area\""), std::string::npos);
    EXPECT_NE(svg.find(">N = 2000, n1 = 66, a1 = 1, r1 = 3, n2 = 66, a2 = 3</text>"), std::string::npos);
    const auto bad = plot_program(dir.path, {"--plan", "2000,66/1/3,66/3/5", "-o", "e.svg"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output.substr(0, bad.output.find('\n')),
              "tamrel-plot: --plan 2000,66/1/3,66/3/5: the last stage decides every lot: its rejection number must be "
              "its acceptance number + 1 = 4");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "e.svg"));
}

// Plan: --standard draws the scheme's three plans of the lot and, as a thick
// line, its long-run Pa under the switching rules, each point the solved chain.
TEST(PlotProgram, TheStandardsSchemeAndItsPlans) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--standard", "2000,1.0", "-o", "s.svg"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string svg = file_text(dir.path / "s.svg");
    EXPECT_NE(svg.find(">K, normal: N = 2000, n = 125, c = 3</text>"), std::string::npos);
    // The tightened plan's AOQL label found no place whose leader crosses no
    // curve (it ran through the normal plan's): it stands in the legend.
    EXPECT_NE(svg.find(">K, tightened: N = 2000, n = 125, c = 2 \u2013 AOQL = 0.01024 at p = 0.01750</text>"),
              std::string::npos);
    EXPECT_EQ(testing::count_of(svg, "class=\"aoql-label\""), 2u);
    EXPECT_NE(svg.find(">K, reduced (accepted below Re): N = 2000, n = 50, c = 3</text>"), std::string::npos);
    EXPECT_EQ(testing::count_of(svg, "class=\"scheme\""), 2u);  // its group and its line
    const auto bad = plot_program(dir.path, {"--standard", "2000,0.2", "-o", "t.svg"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output.substr(0, bad.output.find('\n')), "tamrel-plot: --standard 2000,0.2: not one of the table's AQL values");
    // A column of nonconformities per hundred units drew plans such as n = 3,
    // c = 44 as nonconforming items (an AOQL of 0.998); they count
    // nonconformities in the lot, drawn per 100 units, and no model of items
    // is taken for them. A lot that every plan inspects whole drew an empty
    // picture (with --to: "1/0 = inf").
    const auto per_hundred = plot_program(dir.path, {"--standard", "2000,1000", "-o", "w.svg"});
    EXPECT_EQ(per_hundred.status, 0) << per_hundred.output;
    const std::string drawn_per_hundred = file_text(dir.path / "w.svg");
    EXPECT_NE(drawn_per_hundred.find(">Nonconformities per 100 units u%</text>"), std::string::npos);
    EXPECT_NE(drawn_per_hundred.find(">K, normal: N = 2000, n = 3, c = 44</text>"), std::string::npos);
    const auto as_items = plot_program(dir.path, {"--standard", "2000,1000", "--model", "lot", "-o", "u.svg"});
    EXPECT_EQ(as_items.status, 2);
    EXPECT_EQ(as_items.output.substr(0, as_items.output.find('\n')),
              "tamrel-plot: --standard 2000,1000: an AQL above 10 is in nonconformities per hundred units, which only "
              "--model defects evaluates");
    // Plans that take the whole lot are drawn as such, each named so in the
    // legend (the tightened plan of 2,000 at AQL 0.010 was left out), and an
    // AOQ panel where every plan inspects the whole lot says why it is empty.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--standard", "2,1.0", "-o", "v.svg"},
                                                     {"--standard", "2,0.010", "--to", "0.5", "-o", "v.svg"}}) {
        const auto whole = plot_program(dir.path, arguments);
        EXPECT_EQ(whole.status, 0) << whole.output;
        const std::string svg = file_text(dir.path / "v.svg");
        EXPECT_NE(svg.find(">A, normal: N = 2, n = 2, c = 0 (the whole lot: every item inspected)</text>"),
                  std::string::npos);
        EXPECT_EQ(testing::count_of(svg, ">Every plan inspects the whole lot: no nonconforming item goes out</text>"), 1u);
        EXPECT_EQ(testing::count_of(svg, "class=\"aoql\""), 0u);
    }
    const auto tightened_whole = plot_program(dir.path, {"--standard", "2000,0.010", "-o", "t.svg"});
    EXPECT_EQ(tightened_whole.status, 0);
    const std::string with_tightened = file_text(dir.path / "t.svg");
    EXPECT_NE(with_tightened.find(">K, tightened: N = 2000, n = 2000, c = 0 (the whole lot: every item inspected)</text>"),
              std::string::npos);
    EXPECT_EQ(testing::count_of(with_tightened, "Every plan inspects the whole lot"), 0u);
    std::filesystem::remove(dir.path / "v.svg");
    // The standard's AQL 0.01 is the 0.010 % column; --aql 0.01 is 1 % of the
    // lot: the picture mixed the two meanings.
    for (const char* option : {"--aql", "--ltpd"}) {
        const auto mixed = plot_program(dir.path, {"--standard", "2000,0.01", option, "0.01", "-o", "u.svg"});
        EXPECT_EQ(mixed.status, 2);
        EXPECT_EQ(mixed.output.substr(0, mixed.output.find('\n')),
                  "tamrel-plot: " + std::string(option) + ": a fraction of the lot, while --standard 2000,0.01 takes "
                  "the table's AQL column in percent: one picture does not take both (leave out --aql and --ltpd)");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "u.svg"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "v.svg"));

    plot::chart_options options;
    options.scheme = scheme_plans_for(2000, 'K', *aql_column("1.0"));
    const drawn chart = draw({}, options);
    ASSERT_GT(chart.data.scheme_curve.size(), 100u);
    EXPECT_EQ(chart.data.scheme_curve.front(), std::make_pair(0.0, 1.0));
    for (std::size_t i = 0; i < chart.data.scheme_curve.size(); i += 37) {
        const auto D = static_cast<std::int32_t>(std::lround(chart.data.scheme_curve[i].first * 2000));
        EXPECT_EQ(chart.data.scheme_curve[i].second, scheme_at(*options.scheme, D, true).Pa) << D;
    }
}

TEST(PlotProgram, FailuresNameTheFile) {
    testing::scratch_directory dir;
    std::ofstream(dir.path / "bad.csv") << "\n\nPopulation Size, N = many,,";
    const auto bad = plot_program(dir.path, {"bad.csv"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "tamrel-plot: bad.csv:3: expected \"Population Size, N = <count>,,\"\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "bad.svg"));

    const auto missing = plot_program(dir.path, {"none.csv"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "tamrel-plot: cannot read none.csv: No such file or directory\n");

    std::filesystem::create_directory(dir.path / "folder.csv");
    const auto folder = plot_program(dir.path, {"folder.csv", "-o", "f.svg"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.output, "tamrel-plot: cannot read folder.csv: Is a directory\n");

    // Never over the input, whatever it is called.
    std::ofstream(dir.path / "run.svg") << testing::example_file;
    for (const std::vector<std::string>& same : {std::vector<std::string>{"run.svg"}, {"run.svg", "-o", "./run.svg"}}) {
        const auto run = plot_program(dir.path, same);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("would overwrite run.svg"), std::string::npos);
        EXPECT_EQ(file_text(dir.path / "run.svg"), testing::example_file);
    }

    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    const auto nowhere = plot_program(dir.path, {"lot7.csv", "-o", "missing/dir/x.svg"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.output.find("tamrel-plot: cannot create a file beside missing/dir/x.svg"), std::string::npos);
}

// Plan: --panels draws the panels named, in the order OC, AOQ, ATI, ASN
// whatever order they are typed in, one below the other from the top; the
// title names them; the x axis' label is under the last; the ASN panel of a
// single plan is its constant n. Upper-case extensions name formats too.
TEST(PlotProgram, PanelsChosenAndFormatsByExtension) {
    testing::scratch_directory dir;
    const auto run = plot_program(dir.path, {"--plan", "500,100,0", "--panels", "asn,oc", "-o", "two.svg"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = file_text(dir.path / "two.svg");
    EXPECT_NE(svg.find("<title>OC and ASN curves</title>"), std::string::npos);
    EXPECT_EQ(svg.find("aoq-area"), std::string::npos);
    EXPECT_EQ(svg.find("ati-area"), std::string::npos);
    EXPECT_EQ(attribute_of(svg, "id=\"oc-area\"", "y"), plot::oc_area.y);
    // The ASN panel stands where the AOQ panel stands by default.
    EXPECT_EQ(attribute_of(svg, "id=\"asn-area\"", "y"), plot::aoq_area.y);
    EXPECT_NE(svg.find(">ASN = n</text>"), std::string::npos);
    EXPECT_EQ(testing::count_of(svg, "Fraction nonconforming p"), 1u);
    const double label_y = attribute_of(svg, ">Fraction nonconforming p<", "y");
    EXPECT_GT(label_y, plot::aoq_area.y + plot::aoq_area.height);

    const auto one = plot_program(dir.path, {"--plan", "500,100,0", "--panels", "aoq", "-o", "one.SVG"});
    ASSERT_EQ(one.status, 0) << one.output;
    EXPECT_NE(file_text(dir.path / "one.SVG").find("<title>AOQ curve</title>"), std::string::npos);
    const auto png = plot_program(dir.path, {"--plan", "500,100,0", "-o", "big.PNG", "--dpi", "30"});
    ASSERT_EQ(png.status, 0) << png.output;
    EXPECT_EQ(file_text(dir.path / "big.PNG").substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A title of many files names as many as the picture's width holds.
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "a-long-file-name-" + std::to_string(i) + ".csv";
        std::ofstream(dir.path / name) << testing::example_file;
        many.push_back(name);
    }
    many.insert(many.end(), {"-o", "many.svg"});
    ASSERT_EQ(plot_program(dir.path, many).status, 0);
    const std::string titled = file_text(dir.path / "many.svg");
    const std::size_t from = titled.find("<title>") + 7;
    const std::string title = titled.substr(from, titled.find("</title>") - from);
    EXPECT_EQ(title, "OC, AOQ and ATI curves of a-long-file-name-0.csv, a-long-file-name-1.csv and 28 more");
    EXPECT_LE(plot::text_size(title, 20).width, plot::chart_width - 40) << title;
    const auto pdf = plot_program(dir.path, {"--plan", "500,100,0", "-o", "p.pdf"});
    ASSERT_EQ(pdf.status, 0) << pdf.output;
    EXPECT_EQ(file_text(dir.path / "p.pdf").substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace tamrel

namespace tamrel {
namespace {

// The process and defects models in a picture: the same plan, n = 125, c = 3
// of lots of 2,000, whose figures tamrel-plan prints (and R's pbinom checks:
// pbinom(3, 125, 0.05) = 0.12378; pbinom(3, 100, 125 / 2000) = 0.12214).
TEST(PlotProgram, LotsFromAProcessAndNonconformities) {
    testing::scratch_directory dir;
    const auto process = plot_program(dir.path, {"--model", "process", "--plan", "2000,125,3", "--aql", "0.01",
                                                             "--ltpd", "0.05", "-o", "p.svg"});
    EXPECT_EQ(process.status, 0) << process.output;
    const std::string p = file_text(dir.path / "p.svg");
    EXPECT_NE(p.find("misses the LTPD point: Pa = 0.12378"), std::string::npos);
    EXPECT_NE(p.find(">AOQL = 0.01457 at p = 0.02343</text>"), std::string::npos);
    EXPECT_NE(p.find("binomial</text>"), std::string::npos);
    // With --approx, the Poisson law beside the binomial, and no binomial
    // approximation of a binomial.
    const auto approx = plot_program(dir.path, {"--model", "process", "--plan", "2000,125,3", "--approx", "-o", "a.svg"});
    EXPECT_EQ(approx.status, 0) << approx.output;
    const std::string a = file_text(dir.path / "a.svg");
    EXPECT_NE(a.find("class=\"Poisson\""), std::string::npos);
    EXPECT_EQ(a.find("class=\"binomial\""), std::string::npos);
    EXPECT_NE(a.find(">Poisson approximation of each single plan&apos;s Pa"), std::string::npos);
    EXPECT_EQ(a.find(">binomial approximation of each single plan&apos;s Pa"), std::string::npos);
    const auto defects = plot_program(dir.path, {"--model", "defects", "--plan", "2000,125,3", "--aql", "1%",
                                                             "--ltpd", "5%", "-o", "d.svg"});
    EXPECT_EQ(defects.status, 0) << defects.output;
    const std::string d = file_text(dir.path / "d.svg");
    EXPECT_NE(d.find("misses the LTPD point: Pa = 0.12214"), std::string::npos);
    // Per 100 units: the AOQL of 0.0145808 per unit at M = 46 (u = 0.023).
    EXPECT_NE(d.find(">AOQL = 1.45808 at u% = 2.30000</text>"), std::string::npos);
    EXPECT_NE(d.find(">LTPD u% = 5.00000: Pa at most 0.10000</text>"), std::string::npos);
    // A double plan of a process, with its ASN panel: R's Pa at p = 0.06 is
    // pbinom(1, 66, 0.06) + dbinom(2, 66, 0.06) pbinom(1, 66, 0.06) = 0.10073.
    const auto stages = plot_program(dir.path, {"--model", "process", "--plan", "2000,66/1/3,66/3", "--ltpd", "0.06",
                                                "-o", "s.svg"});
    EXPECT_EQ(stages.status, 0) << stages.output;
    const std::string two = file_text(dir.path / "s.svg");
    EXPECT_NE(two.find("misses the LTPD point: Pa = 0.10073"), std::string::npos);
    EXPECT_NE(two.find(">Average sample number ASN</text>"), std::string::npos);
    for (const auto& [arguments, first_line] :
         {std::pair{std::vector<std::string>{"--model", "defects", "--plan", "2000,66/1/3,66/3", "--approx", "-o", "x.svg"},
           "tamrel-plot: --approx: the Poisson curve is for single plans (--model defects)"},
          {{"--model", "batch", "--plan", "2000,125,3", "-o", "x.svg"},
           "tamrel-plot: --model batch: one of lot, process, defects"},
          {{"--standard", "2000000000,1000", "-o", "x.svg"},
           "tamrel-plot: --standard 2000000000,1000: in 2,000,000,000 units that is more nonconformities than one lot "
           "may hold (2,147,483,647)"}}) {
        const auto refused = plot_program(dir.path, arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.output.substr(0, refused.output.find('\n')), first_line);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "x.svg"));
}

}  // namespace
}  // namespace tamrel
