// tamrel-plot: the reader of result files, the chart's scales and marks, and
// the program's handling of its arguments and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plot/chart.h"
#include "results/result_file.h"
#include "plot/svg.h"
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
        {"\n\nPopulation Size, N = 1,,\nSample Size, n = 1,,", "f.csv:3: a population size below 2"},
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

TEST(Chart, AoqlIsTheLargestAverageOutgoingQuality) {
    const results::result_file file = read_result_file(file_text(TAMREL_SOURCE_DIR "/tests/data/two_plans.csv"), "t");
    ASSERT_EQ(file.error, "");
    // AOQ = p · Pa · (N - n) / N: the first plan peaks at p = 0.01 with
    // 0.01 · 0.32603 · 400 / 500.
    const plot::oc_point& peak = plot::aoql_point(file.plans[0]);
    EXPECT_EQ(peak.p, 0.01);
    EXPECT_NEAR(plot::average_outgoing_quality(file.plans[0], peak), 0.01 * 0.32603 * 0.8, 1e-15);

    // The mark sits where the AOQ panel's scales put it, and is labelled.
    const std::string svg = plot::render_chart(file.plans, "t");
    const double aoq_max = plot::nice_scale(0.01 * 0.73769 * 0.8 * 1.1).max;
    const double x = plot::aoq_area.x + 0.01 / 0.15 * plot::aoq_area.width;
    const double y = plot::aoq_area.y + plot::aoq_area.height * (1 - 0.01 * 0.32603 * 0.8 / aoq_max);
    EXPECT_NE(svg.find("<circle cx=\"" + plot::coordinate(x) + "\" cy=\"" + plot::coordinate(y) + "\" r=\"7\""),
              std::string::npos);
    EXPECT_NE(svg.find(">AOQL = 0.00261 at p = 0.01000</text>"), std::string::npos);
    EXPECT_NE(svg.find(">N = 500, n = 100, c = 1</text>"), std::string::npos);
}

TEST(Chart, TextIsEscaped) {
    EXPECT_EQ(plot::escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    const std::string svg = plot::render_chart({}, "<script>&\"'");
    EXPECT_NE(svg.find("OC curves of &lt;script&gt;&amp;&quot;&apos;"), std::string::npos);
    EXPECT_EQ(svg.find("<script>"), std::string::npos);
}

// The program itself.
testing::program_run plot_program(const std::filesystem::path& dir, std::vector<std::string> arguments) {
    testing::program_options options;
    options.arguments = std::move(arguments);
    options.capture_stderr = true;
    return testing::run_program(TAMREL_PLOT_BINARY, dir, testing::program_input{}, options);
}

TEST(PlotProgram, UsageAndHelp) {
    testing::scratch_directory dir;
    const auto help = plot_program(dir.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: tamrel-plot RESULT.csv [-o OUT.svg]\n", 0), 0u);
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                  {"-x", "a.csv"},
                                                  {"a.csv", "b.csv"},
                                                  {"a.csv", "-o"},
                                                  {"a.csv", "-o", "x", "-o", "y"}}) {
        const auto run = plot_program(dir.path, wrong);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("usage: tamrel-plot RESULT.csv [-o OUT.svg]"), std::string::npos);
    }
}

TEST(PlotProgram, WritesThePictureBesideTheFile) {
    testing::scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    const auto run = plot_program(dir.path, {"lot7.csv"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::string svg = file_text(dir.path / "lot7.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<title>OC curves of lot7.csv</title>"), std::string::npos);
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
    EXPECT_EQ(missing.output.rfind("tamrel-plot: cannot read none.csv", 0), 0u);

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
    EXPECT_NE(nowhere.output.find("tamrel-plot: cannot create a file in missing/dir"), std::string::npos);
}

}  // namespace
}  // namespace tamrel
