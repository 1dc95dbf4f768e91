// Variables plans: the designs, the k-method against the M-method, the
// estimates of the fraction beyond a limit, and decisions from data worked
// by hand; the commands and their usage errors.
#include "models/variables_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "math/accurate/normal_tails.h"
#include "results/number_text.h"
#include "support/plan_tool_run.h"
#include "support/run_program.h"
#include "support/text.h"

namespace tamrel {
namespace {

// The normal quantiles the closed forms below need, from mpmath 1.3.0:
// z_0.01, z_0.05 and z_0.10.
constexpr double z01 = 2.32634787404084109308, z05 = 1.64485362695147268795, z10 = 1.28155156554460043533;

// With sigma known the design is in closed form: k1 = z_p1 - z_alpha /
// sqrt(n), k2 = z_p2 + z_beta / sqrt(n), and a plan exists from
// n >= ((z_alpha + z_beta) / (z_p1 - z_p2))^2 = 18.44 on: n = 19. With sigma
// unknown the smallest is n = 55 (the course's example), k from 1.94807 to
// 1.95219; at AQL 1e-4, LTPD 3e-4 it is n = 763, where the plan n = 762,
// k = 3.558743 that another tool gives misses the producer's point
// (Pa = 0.949425, mpmath's value in normal_tails_test).
TEST(VariablesDesign, TheSmallestSampleAndItsInterval) {
    const variables_design known = design_variables(sigma_kind::known, 0.01, 0.05, 0.05, 0.10);
    ASSERT_TRUE(known.found);
    EXPECT_EQ(known.n, 19);
    EXPECT_NEAR(known.k_high, z01 - z05 / std::sqrt(19.0), 1e-13);
    EXPECT_NEAR(known.k_low, z05 + z10 / std::sqrt(19.0), 1e-13);
    EXPECT_GT(std::pow((z05 + z10) / (z01 - z05), 2), 18);

    const variables_design unknown = design_variables(sigma_kind::unknown, 0.01, 0.05, 0.05, 0.10);
    ASSERT_TRUE(unknown.found);
    EXPECT_EQ(unknown.n, 55);
    EXPECT_EQ(unknown.tried, 54);
    EXPECT_NEAR(unknown.k_low, 1.94807, 5e-6);
    EXPECT_NEAR(unknown.k_high, 1.95219, 5e-6);
    // At the ends Pa is the risk itself; one sample fewer has no plan: the
    // largest k for the producer's point fails the consumer's.
    EXPECT_NEAR(variables_pa_at({55, unknown.k_high, sigma_kind::unknown}, 0.01).accept, 0.95, 1e-12);
    EXPECT_NEAR(variables_pa_at({55, unknown.k_low, sigma_kind::unknown}, 0.05).accept, 0.10, 1e-12);
    const double k54 = k_for_pa(54, sigma_kind::unknown, 0.01, 0.95);
    EXPECT_GT(variables_pa_at({54, k54, sigma_kind::unknown}, 0.05).accept, 0.10);

    const variables_design tight = design_variables(sigma_kind::unknown, 0.0001, 0.05, 0.0003, 0.10);
    ASSERT_TRUE(tight.found);
    EXPECT_EQ(tight.n, 763);
    EXPECT_NEAR(variables_pa_at({762, 3.558743, sigma_kind::unknown}, 0.0001).accept, 0.94942513273498679, 1e-13);
}

// For one limit the M-method is the k-method with M the estimate at Q = k:
// the index back from that M is k, and the estimate falls as Q grows, so
// the two decide alike on either side of k.
TEST(VariablesForms, TheMMethodIsTheKMethodForOneLimit) {
    for (const sigma_kind sigma : {sigma_kind::known, sigma_kind::unknown}) {
        for (const auto& [n, k] : {std::pair{3, 0.5}, {5, 1.2}, {10, 1.7}, {55, 1.9501}, {763, 3.5583}, {20000, 2.5}}) {
            const double M = estimate_beyond(n, k, sigma);
            ASSERT_GT(M, 0);
            EXPECT_NEAR(index_for_estimate(n, M, sigma), k, 1e-11 * k) << n;
            for (const double step : {1e-6, 1e-3, 0.1}) {
                EXPECT_LT(estimate_beyond(n, k + step, sigma), M) << n << " " << step;
                EXPECT_GT(estimate_beyond(n, k - step, sigma), M) << n << " " << step;
            }
        }
    }
}

// The estimate with sigma unknown is I_x(b, b), b = n/2 - 1, x = 1/2 -
// Q sqrt(n) / (2 (n - 1)); for whole b it is the binomial tail
// P(Bin(2b - 1, x) >= b): x itself at n = 4, 3x^2 - 2x^3 at n = 6. With
// sigma known 1 - Phi(Q sqrt(n / (n - 1))).
double binomial_at_least(int m, int b, double x) {
    double sum = 0;
    for (int j = b; j <= m; ++j)
        sum += std::tgamma(m + 1.0) / (std::tgamma(j + 1.0) * std::tgamma(m - j + 1.0)) * std::pow(x, j) *
               std::pow(1 - x, m - j);
    return sum;
}

TEST(VariablesForms, EstimatesInClosedForm) {
    for (const double Q : {-2.0, -0.4, 0.0, 0.3, 1.0, 1.4863, 2.0}) {
        const double x4 = 0.5 - Q / 3;
        EXPECT_NEAR(estimate_beyond(4, Q, sigma_kind::unknown), std::clamp(x4, 0.0, 1.0), 1e-14) << Q;
        const double x6 = std::clamp(0.5 - Q * std::sqrt(6.0) / 10, 0.0, 1.0);
        EXPECT_NEAR(estimate_beyond(6, Q, sigma_kind::unknown), 3 * x6 * x6 - 2 * x6 * x6 * x6, 1e-14) << Q;
        const double x10 = std::clamp(0.5 - Q * std::sqrt(10.0) / 18, 0.0, 1.0);
        EXPECT_NEAR(estimate_beyond(10, Q, sigma_kind::unknown), binomial_at_least(7, 4, x10), 1e-13) << Q;
        EXPECT_NEAR(estimate_beyond(10, Q, sigma_kind::known), std::erfc(Q * std::sqrt(10.0 / 9) / std::sqrt(2.0)) / 2,
                    1e-15)
            << Q;
    }
    // Beyond the reach of the estimate's x: 0 above the limit, 1 below.
    EXPECT_EQ(estimate_beyond(10, 6, sigma_kind::unknown), 0);
    EXPECT_EQ(estimate_beyond(10, -6, sigma_kind::unknown), 1);
}

// p95, p50 and p10 of a plan are where its Pa is 0.95, 0.5 and 0.1; with
// sigma known Pa(p) = Phi(sqrt(n) (z_p - k)) puts p50 at z_p = k.
TEST(VariablesOc, QualityLevels) {
    const variables_plan known{19, 1.9439, sigma_kind::known};
    EXPECT_NEAR(variables_p_at(known, 0.5), std::erfc(1.9439 / std::sqrt(2.0)) / 2, 1e-14);
    for (const sigma_kind sigma : {sigma_kind::known, sigma_kind::unknown}) {
        const variables_plan plan{55, 1.95, sigma};
        for (const double level : {0.95, 0.5, 0.1, 0.01}) {
            EXPECT_NEAR(variables_pa_at(plan, variables_p_at(plan, level)).accept, level, 1e-12 * level);
        }
    }
}

// Ten fill weights, worked by hand: the mean 100.05 / 10 = 10.005, the
// squares of the deviations 0.00825, s = sqrt(0.00825 / 9) = 0.0302765.
const std::string weights = "# ten fill weights\n10.02 9.98, 10.05\n9.97 10.01 10.03\n9.99,10.00 10.04 9.96\n";

testing::tool_run decide_on(const std::string& data, std::vector<std::string> arguments) {
    testing::scratch_directory dir;
    const std::filesystem::path file = dir.path / "w.txt";
    std::ofstream(file) << data;
    arguments.insert(arguments.begin(), {"decide", "--variables"});
    arguments.push_back(file.string());
    return testing::run_plan_tool(arguments);
}

TEST(VariablesDecide, WorkedByHand) {
    // U = 10.05: Q_U = 0.045 / 0.0302765 = 1.48630; x = 1/2 - 1.48630
    // sqrt(10) / 18 = 0.238883 and P(Bin(7, x) >= 4) = 0.06075.
    const double x = 0.5 - (0.045 / std::sqrt(0.00825 / 9)) * std::sqrt(10.0) / 18;
    EXPECT_EQ(measure_text(binomial_at_least(7, 4, x)), "0.06075");
    const auto upper = decide_on(weights, {"--k", "1.5", "--upper", "10.05"});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(upper.out,
              "n = 10\nmean = 10.005\ns = 0.0302765\n"
              "Q_U = (U - mean) / s = 1.4863, estimate beyond U = 0.06075\n"
              "reject: Q_U = 1.4863 < k = 1.5\n");
    // The same by the M-method, and both limits: below L = 10.01 the mean
    // lies, so more than half is estimated beyond it (x = 0.529013,
    // P(Bin(7, x) >= 4) = 0.56325).
    const double xl = 0.5 + (0.005 / std::sqrt(0.00825 / 9)) * std::sqrt(10.0) / 18;
    EXPECT_EQ(measure_text(binomial_at_least(7, 4, xl)), "0.56325");
    const auto both = decide_on(weights, {"--M", "0.7", "--upper", "10.05", "--lower", "10.01"});
    EXPECT_EQ(both.out,
              "n = 10\nmean = 10.005\ns = 0.0302765\n"
              "Q_U = (U - mean) / s = 1.4863, estimate beyond U = 0.06075\n"
              "Q_L = (mean - L) / s = -0.165145, estimate beyond L = 0.56325\n"
              "estimate beyond both limits = 0.62400\n"
              "accept: estimate = 0.62400 <= M = 0.70000\n");
    // Negative measurements and a negative limit: the same sample 20 lower.
    const auto negative = decide_on("-9.98 -10.02 -9.95 -10.03 -9.99 -9.97 -10.01 -10.00 -9.96 -10.04",
                                    {"--k", "1.4", "--upper", "-9.95"});
    EXPECT_EQ(negative.out,
              "n = 10\nmean = -9.995\ns = 0.0302765\n"
              "Q_U = (U - mean) / s = 1.4863, estimate beyond U = 0.06075\n"
              "accept: Q_U = 1.4863 >= k = 1.4\n");
    // Sigma known, 0.03: Q_U = 1.5, the estimate 1 - Phi(1.5 sqrt(10 / 9)) = 0.05692.
    EXPECT_EQ(measure_text(std::erfc(1.5 * std::sqrt(10.0 / 9) / std::sqrt(2.0)) / 2), "0.05692");
    const auto known = decide_on(weights, {"--M", "0.05", "--upper", "10.05", "--sigma", "0.03"});
    EXPECT_EQ(known.out,
              "n = 10\nmean = 10.005\nsigma = 0.03 (known)\n"
              "Q_U = (U - mean) / sigma = 1.5, estimate beyond U = 0.05692\n"
              "reject: estimate = 0.05692 > M = 0.05000\n");
    // Every measurement the same: judged by the side of the limit the mean is on.
    const auto flat = decide_on("5 5 5", {"--k", "2", "--upper", "6", "--lower", "5.5"});
    EXPECT_EQ(flat.out,
              "n = 3\nmean = 5\ns = 0\n"
              "all measurements are equal (s = 0): each limit is judged by the side of it the mean lies on\n"
              "Q_U = (U - mean) / s = infinite, estimate beyond U = 0.00000\n"
              "Q_L = (mean - L) / s = minus infinite, estimate beyond L = 1.00000\n"
              "estimate beyond both limits = 1.00000\n"
              "reject: Q_L = minus infinite < k = 2\n");
}

TEST(VariablesDecide, BadDataAndUsage) {
    struct failing {
        std::string data;
        std::vector<std::string> arguments;
        int status;
        std::string first_line;
    } const cases[] = {
        {"1 2\n3 x4\n", {"--k", "2", "--upper", "6"}, 1, "tamrel-plan: FILE:2: not a number: x4"},
        {"7\n", {"--k", "2", "--upper", "6"}, 1, "tamrel-plan: FILE: 1 measurement: the decision needs at least 2"},
        {"7 8\n",
         {"--M", "0.1", "--upper", "9"},
         1,
         "tamrel-plan: FILE: 2 measurements: the decision needs at least 3 (the M-method's estimate with sigma "
         "unknown)"},
        {"7 8\n",
         {"--k", "2"},
         2,
         "tamrel-plan: --upper or --lower: required (the limit the measurements are judged against)"},
        {"7 8\n", {"--upper", "9"}, 2, "tamrel-plan: --k or --M: required"},
        {"7 8\n",
         {"--k", "2", "--M", "0.1", "--upper", "9"},
         2,
         "tamrel-plan: --k and --M: give one (the k-method's k or the M-method's M)"},
        {"7 8\n", {"--k", "2", "--upper", "5", "--lower", "6"}, 2, "tamrel-plan: --lower: must lie below --upper"},
        {"7 8\n",
         {"--k", "2", "--upper", "9", "--sigma", "-1"},
         2,
         "tamrel-plan: --sigma -1: sigma must be a positive number"},
        {"7 8\n",
         {"--k", "2", "--upper", "9", "--sigma", "unknown"},
         2,
         "tamrel-plan: --sigma: with decide, sigma itself (a positive number), when it is known"},
        {"7 8\n", {"--k", "two", "--upper", "9"}, 2, "tamrel-plan: --k two: not a decimal number"},
    };
    for (const auto& c : cases) {
        const auto run = decide_on(c.data, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.first_line;
        std::string first = run.err.substr(0, run.err.find('\n'));
        // The file's own name is the scratch directory's.
        if (const std::size_t at = first.find("w.txt"); at != std::string::npos) {
            first.replace(first.rfind(' ', at) + 1, at + 5 - first.rfind(' ', at) - 1, "FILE");
        }
        EXPECT_EQ(first, c.first_line);
    }
    const auto without = testing::run_plan_tool({"decide", "--k", "2", "--upper", "9", "x.txt"});
    EXPECT_EQ(without.status, 2);
    EXPECT_EQ(without.err.substr(0, without.err.find('\n')),
              "tamrel-plan: --variables: required (decide judges a variables plan's sample)");
}

// The commands as a user runs them, through the program.
TEST(VariablesCommands, DesignAssessAndCurve) {
    const auto design =
        testing::run_plan_tool({"design", "--variables", "--aql", "0.01", "--ltpd", "0.05", "--lot", "2000"});
    EXPECT_EQ(design.status, 0) << design.err;
    EXPECT_EQ(design.out,
              "model: variables, sigma unknown: accept when Q = (U - mean) / s >= k\n"
              "producer's point: AQL p = 0.01000, Pa at least 0.95000\n"
              "consumer's point: LTPD p = 0.05000, Pa at most 0.10000\n"
              "n = 55 (the least sample of a plan that meets both points; every n from 2 tried)\n"
              "k from 1.94807 (Pa = 0.10000 at the LTPD) to 1.95219 (Pa = 0.95000 at the AQL)\n"
              "producer's point: AQL p = 0.01000, Pa = 0.95102, producer's risk = 0.04898: meets alpha = 0.05000\n"
              "consumer's point: LTPD p = 0.05000, Pa = 0.09859, consumer's risk = 0.09859: meets beta = 0.10000\n"
              "M = 0.02403 (the M-method: accept when the estimate of the fraction beyond the limit is at most M)\n"
              "attributes plan for the lot: n = 130, c = 3\n"
              "plan: n = 55, k = 1.9501\n");
    const auto known =
        testing::run_plan_tool({"design", "--variables", "--sigma", "known", "--aql", "1%", "--ltpd", "5%"});
    EXPECT_NE(known.out.find("\nplan: n = 19, k = 1.9439\n"), std::string::npos) << known.out;
    const auto assess = testing::run_plan_tool(
        {"assess", "--variables", "--sample", "762", "--k", "3.558743", "--aql", "0.0001", "--ltpd", "0.0003"});
    EXPECT_NE(assess.out.find("producer's point: AQL p = 1.000e-04, Pa = 0.94943, producer's risk = 0.05057: does not "
                              "meet alpha = 0.05000\n"),
              std::string::npos)
        << assess.out;
    EXPECT_NE(assess.out.find("\nASN = 762\n"), std::string::npos);
    const auto curve =
        testing::run_plan_tool({"curve", "--variables", "--sample", "55", "--k", "1.95", "--points", "3"});
    EXPECT_EQ(curve.status, 0) << curve.err;
    EXPECT_EQ(curve.out.substr(0, curve.out.find('\n', curve.out.find("p Pa")) + 1),
              "model: variables, sigma unknown: accept when Q = (U - mean) / s >= k\np Pa\n");
    EXPECT_NE(curve.out.find("\n0.00000 1.00000\n"), std::string::npos);
    EXPECT_NE(curve.out.find(" 0.01000\n"), std::string::npos);  // the last row, where Pa has fallen to 0.01

    struct usage {
        std::vector<std::string> arguments;
        std::string first_line;
    } const refused[] = {
        {{"design", "--variables", "--aql", "0.01"}, "tamrel-plan: --ltpd: required"},
        {{"design", "--variables", "--aql", "0.01", "--ltpd", "0.05", "--model", "process"},
         "tamrel-plan: --model: does not apply with --variables"},
        {{"design", "--variables", "--aql", "0.01", "--ltpd", "0.05", "--sigma", "maybe"},
         "tamrel-plan: --sigma maybe: one of known, unknown"},
        {{"design", "--aql", "0.01", "--ltpd", "0.05", "--lot", "500", "--sigma", "known"},
         "tamrel-plan: --sigma: has no effect without --variables"},
        {{"assess", "--variables", "--k", "2"}, "tamrel-plan: --sample: required"},
        {{"assess", "--variables", "--sample", "1", "--k", "2"}, "tamrel-plan: --sample 1: must be from 2 to 100,000"},
        {{"assess", "--variables", "--sample", "2", "--M", "0.1"},
         "tamrel-plan: --sample 2: must be from 3 to 100,000 (the M-method's estimate with sigma unknown needs 3)"},
        {{"assess", "--variables", "--sample", "20"}, "tamrel-plan: --k or --M: required"},
        {{"assess", "--lot", "500", "--sample", "20", "--accept", "1", "--k", "2"},
         "tamrel-plan: --k: has no effect without --variables"},
        {{"curve", "--variables", "--sample", "20", "--k", "2", "--aql", "0.01"},
         "tamrel-plan: --aql: does not apply to curve"},
        {{"assess", "--variables", "--sample", "20", "--k", "2", "--accept", "1"},
         "tamrel-plan: --accept: does not apply with --variables"},
    };
    for (const auto& c : refused) {
        const auto run = testing::run_plan_tool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.first_line;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    }
}

// The example through the installed program, with its time as a whole.
TEST(VariablesCommands, TheDesignThroughTheProgram) {
    const testing::scratch_directory dir;
    testing::program_options options;
    options.arguments = {"design", "--variables", "--aql", "0.0001", "--ltpd", "0.0003"};
    const testing::program_run run = testing::run_program(TAMREL_PLAN_BINARY, dir.path, {}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("\nn = 763 (the least sample"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tamrel

#include "models/standard_variables.h"

namespace tamrel {
namespace {

// A CSV file's rows as fields, quotes honoured.
std::vector<std::vector<std::string>> csv_rows(const std::string& name) {
    std::ifstream in(std::string(TAMREL_SOURCE_DIR) + "/standard/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields{""};
        bool quoted = false;
        for (const char ch : line) {
            if (ch == '"') {
                quoted = !quoted;
            } else if (ch == ',' && !quoted) {
                fields.emplace_back();
            } else {
                fields.back() += ch;
            }
        }
        rows.push_back(fields);
    }
    return rows;
}

// The compiled tables are the files', cell by cell: A-2's letters, and each
// B-1 cell with its B-3 twin under its normal and tightened AQL, each B-2
// with its B-4 twin.
TEST(StandardVariables, TheCompiledTablesAreTheFiles) {
    const auto letters = csv_rows("table_414_A2.csv");
    ASSERT_EQ(letters.size(), variables_lot_ranges().size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const variables_lot_range& range = variables_lot_ranges()[i];
        EXPECT_EQ(std::to_string(range.lot_min), letters[i][0]);
        EXPECT_EQ(range.lot_max == 0 ? "" : std::to_string(range.lot_max), letters[i][1]);
        EXPECT_EQ(std::string(range.letters),
                  letters[i][3] + letters[i][4] + letters[i][5] + letters[i][6] + letters[i][7]);
    }
    struct source {
        inspection which;
        std::string k_file, m_file;
        std::size_t aql, kind, letter_to, n_to, k_at, m_at;
    } const sources[] = {
        {inspection::normal, "table_414_B1.csv", "table_414_B3.csv", 2, 4, 6, 7, 8, 8},
        {inspection::tightened, "table_414_B1.csv", "table_414_B3.csv", 3, 4, 6, 7, 8, 8},
        {inspection::reduced, "table_414_B2.csv", "table_414_B4.csv", 2, 3, 5, 6, 7, 7},
    };
    for (const source& s : sources) {
        const auto k_rows = csv_rows(s.k_file), m_rows = csv_rows(s.m_file);
        ASSERT_EQ(k_rows.size(), m_rows.size());
        std::size_t cells = 0;
        for (std::size_t i = 0; i < k_rows.size(); ++i) {
            const auto& r = k_rows[i];
            if (r[s.aql].empty()) continue;
            const variables_cell* cell = variables_cell_for(r[0][0], r[s.aql], s.which);
            ASSERT_NE(cell, nullptr) << s.k_file << " " << r[0] << " " << r[s.aql];
            EXPECT_EQ(cell->n, std::stoi(r[1]));
            EXPECT_EQ(cell->arrow, r[s.kind] == "down");
            EXPECT_EQ(std::string(1, cell->to_letter), r[s.letter_to]);
            EXPECT_EQ(cell->to_n, std::stoi(r[s.n_to]));
            EXPECT_EQ(std::string(cell->k), r[s.k_at]);
            EXPECT_EQ(std::string(cell->M), m_rows[i][s.m_at]) << r[0] << " " << r[s.aql];
            ++cells;
        }
        EXPECT_EQ(cells, variables_table(s.which).size());
    }
}

// Every printed M is the M-method's limit for the k beside it: the estimate
// of the fraction beyond the limit at Q = k, between its values at the ends
// of k's rounding interval (half a unit of k's last printed digit), give or
// take half a unit of M's own last digit.
TEST(StandardVariables, EachPrintedMFollowsFromItsK) {
    auto half_unit = [](const std::string& text) {
        const std::size_t point = text.find('.');
        return point == std::string::npos ? 0.5 : 0.5 * std::pow(10.0, -static_cast<double>(text.size() - point - 1));
    };
    std::size_t checked = 0;
    for (const inspection which : {inspection::normal, inspection::tightened, inspection::reduced}) {
        for (const variables_cell& cell : variables_table(which)) {
            if (cell.arrow) continue;
            const double k = std::stod(cell.k), M = std::stod(cell.M), dk = half_unit(cell.k), dM = half_unit(cell.M);
            const double low = 100 * estimate_beyond(cell.to_n, k + dk, sigma_kind::unknown),
                         high = 100 * estimate_beyond(cell.to_n, k - dk, sigma_kind::unknown);
            EXPECT_GE(M + dM, low) << cell.letter << " " << cell.aql;
            EXPECT_LE(M - dM, high) << cell.letter << " " << cell.aql;
            ++checked;
        }
    }
    // As many as the files hold plans: B-1's under each AQL it is read at, and B-2's.
    std::size_t plans = 0;
    for (const auto& r : csv_rows("table_414_B1.csv")) plans += (r[4] == "plan") * (!r[2].empty() + !r[3].empty());
    for (const auto& r : csv_rows("table_414_B2.csv")) plans += r[3] == "plan";
    EXPECT_EQ(checked, plans);
}

// The standard's own worked examples: a lot of 40 at level IV is code D;
// at AQL 1 % n = 5, k = 1.53, M = 3.32 %; at 2.5 % M = 9.80 %.
TEST(StandardVariables, TheStandardsExamplesAndItsArrows) {
    const auto one = testing::run_plan_tool({"standard", "--variables", "--lot", "40", "--aql", "1"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(
        one.out.substr(0, one.out.find("Pa at the AQL")),
        "variables plan of the standard: sigma unknown, one limit, the k-method (Form 1) and the M-method (Form 2)\n"
        "code letter: D (lot 26 to 40, level IV)\n"
        "normal inspection, AQL 1.00 %: n = 5, k = 1.53, M = 3.32 %\n");
    EXPECT_NE(one.out.find("\nplan: n = 5, k = 1.53\n"), std::string::npos);
    EXPECT_NE(
        one.out.find("\nattributes plan of the same lot and AQL (code letter D, level II, normal): n = 13, c = 0"),
        std::string::npos);
    const auto two = testing::run_plan_tool({"standard", "--variables", "--lot", "40", "--aql", "2.5%"});
    EXPECT_NE(two.out.find("normal inspection, AQL 2.50 %: n = 5, k = 1.24, M = 9.8 %\n"), std::string::npos)
        << two.out;
    // An arrow: D under tightened AQL 0.10 leads to G, whose n and k both count.
    const auto arrow = testing::run_plan_tool(
        {"standard", "--variables", "--lot", "40", "--aql", "0.10", "--inspection", "tightened"});
    EXPECT_NE(arrow.out.find("tightened inspection, AQL 0.10 %: the cell of D (n = 5) holds an arrow to G, whose plan "
                             "counts whole (n and k)\ntightened inspection, AQL 0.10 %: n = 15, k = 2.53"),
              std::string::npos)
        << arrow.out;
    struct refused {
        std::vector<std::string> arguments;
        int status;
        std::string first_line;
    } const cases[] = {
        {{"standard", "--variables", "--lot", "40", "--aql", "0.04", "--inspection", "tightened"},
         1,
         "tamrel-plan: the variables table for tightened inspection has no plan at AQL 0.04 %"},
        {{"standard", "--variables", "--lot", "40", "--aql", "0.010"},
         2,
         "tamrel-plan: --aql 0.010: not one of the variables tables' AQL values (0.04, 0.065, ... 10, 15)"},
        {{"standard", "--variables", "--lot", "2", "--aql", "1"},
         2,
         "tamrel-plan: --lot 2: the variables tables start at lots of 3"},
        {{"standard", "--variables", "--lot", "40", "--aql", "1", "--level", "S-1"},
         2,
         "tamrel-plan: --level S-1: one of I, II, III, IV, V"},
        {{"standard", "--lot", "40", "--aql", "1", "--level", "IV"},
         2,
         "tamrel-plan: --level IV: one of S-1, S-2, S-3, S-4, I, II, III"},
        {{"standard", "--lot", "40", "--aql", "0.05"},
         2,
         "tamrel-plan: --aql 0.05: not one of the table's AQL values (0.010, 0.015, ... 10, 15, ... 1000)"},
    };
    for (const auto& c : cases) {
        const auto run = testing::run_plan_tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.first_line;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    }
}

}  // namespace
}  // namespace tamrel

namespace tamrel {
namespace {

// Two limits by the M-method. Sigma unknown against a brute force at 20
// digits (tests/support/two_limits_reference.py: the mean scanned for each
// s, nothing of the model's reasoning used); sigma known against the same
// brute force here, the mean's accepted interval bisected on the decision
// itself; and with the lower limit out of reach, the one-limit k-method with
// k the index of M.
TEST(VariablesTwoLimits, AgainstABruteForce) {
    for (const auto& [n, M, lower, upper, want] :
         {std::tuple{5, 0.1, 0.01, 0.02, 0.88180487937701672487}, {10, 0.2, 0.05, 0.05, 0.88305527745571450018}}) {
        EXPECT_NEAR(two_limit_pa(n, M, lower, upper, sigma_kind::unknown), want, 5e-11 * want) << n;
    }
    for (const auto& [n, M, lower, upper] :
         {std::tuple{5, 0.1, 0.01, 0.02}, {55, 0.024, 0.001, 0.009}, {20, 0.05, 0.004, 0.004}}) {
        // The limits' quantiles from mpmath 1.3.0 would do as well; the
        // model's own quantile is tested against them in normal_tails_test.
        const double zl = static_cast<double>(upper_quantile(lower)), zu = static_cast<double>(upper_quantile(upper));
        // The decision for the mean m of a sample of the standard process, sigma = 1 known.
        auto accepted = [&](double m) {
            return estimate_beyond(n, zu - m, sigma_kind::known) + estimate_beyond(n, m + zl, sigma_kind::known) <= M;
        };
        // The accepted interval's edges, from its middle (zu - zl) / 2 outwards.
        const double middle = (zu - zl) / 2;
        double pa = 0;
        if (accepted(middle)) {
            auto edge = [&](double out) {
                double in = middle;
                for (int i = 0; i < 200; ++i) {
                    const double m = (in + out) / 2;
                    (accepted(m) ? in : out) = m;
                }
                return in;
            };
            const double root_n = std::sqrt(static_cast<double>(n));
            const double a = edge(-zl - 10), b = edge(zu + 10);
            pa = std::erfc(-root_n * b / std::sqrt(2.0)) / 2 - std::erfc(-root_n * a / std::sqrt(2.0)) / 2;
        }
        EXPECT_NEAR(two_limit_pa(n, M, lower, upper, sigma_kind::known), pa, 1e-12) << n;
    }
    for (const sigma_kind sigma : {sigma_kind::known, sigma_kind::unknown}) {
        const double k = index_for_estimate(30, 0.03, sigma);
        EXPECT_NEAR(two_limit_pa(30, 0.03, 1e-300, 0.02, sigma), variables_pa_at({30, k, sigma}, 0.02).accept, 1e-10);
    }
}

}  // namespace
}  // namespace tamrel

namespace tamrel {
namespace {

TEST(VariablesTwoLimits, TheBandThroughAssess) {
    const auto run = testing::run_plan_tool({"assess", "--variables", "--limits", "2", "--sample", "10", "--M", "0.2",
                                             "--aql", "0.1", "--sigma", "unknown"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Split evenly, Pa is the brute force's 0.88306 above; the band holds it.
    const variables_band band = two_limit_band(10, 0.2, 0.1, sigma_kind::unknown);
    EXPECT_LE(band.least, 0.88305527745571450018 + 1e-9);
    EXPECT_GE(band.greatest, 0.88305527745571450018 - 1e-9);
    EXPECT_NE(run.out.find("producer's point: AQL p = 0.10000, Pa from " + measure_text(band.least)), std::string::npos)
        << run.out;
    for (const auto& [arguments, first_line] :
         {std::pair{std::vector<std::string>{"assess", "--variables", "--limits", "2", "--sample", "10", "--k", "2",
                                             "--aql", "0.1"},
                    "tamrel-plan: --limits 2: needs --M (two limits are judged by the M-method)"},
          {{"assess", "--variables", "--limits", "2", "--sample", "10", "--M", "0.2"},
           "tamrel-plan: --limits 2: needs --aql or --ltpd (the band is given there)"},
          {{"assess", "--variables", "--limits", "3", "--sample", "10", "--M", "0.2"},
           "tamrel-plan: --limits 3: must be from 1 to 2"}}) {
        const auto refused = testing::run_plan_tool(arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), first_line);
    }
}

}  // namespace
}  // namespace tamrel
