// The standard's scheme: the compiled tables against the data files cell by
// cell, the arrows of every cell, the worked cases, and the chain of the
// switching rules against hand-solved cases and a long simulation.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "models/standard_scheme.h"
#include "support/exact_counts.h"

namespace tamrel {
namespace {

// The rows of a CSV file of the standard's data (no quoted commas in them).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& name) {
    std::ifstream in(std::filesystem::path(TAMREL_SOURCE_DIR) / "standard" / name);
    std::vector<std::map<std::string, std::string>> rows;
    std::string line;
    std::vector<std::string> header;
    auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::stringstream stream(text);
        for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
        if (!text.empty() && text.back() == ',') fields.emplace_back();
        return fields;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header.empty()) {
            header = split(line);
            continue;
        }
        const std::vector<std::string> fields = split(line);
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size(); ++i) row[header[i]] = i < fields.size() ? fields[i] : "";
        rows.push_back(row);
    }
    return rows;
}

int number(const std::string& text) { return text.empty() ? 0 : std::stoi(text); }

// Plan: every cell of Table I and of II-A, II-B and II-C as compiled is the
// cell of the data files.
TEST(StandardTables, CompiledCellByCellFromTheData) {
    const auto table_I = csv_rows("table_I.csv");
    const std::span<const lot_range> code_letters = code_letter_rows();
    ASSERT_EQ(table_I.size(), code_letters.size());
    // The code letter's lookup rests on this: contiguous rows from 2 items,
    // the last open-ended.
    EXPECT_EQ(code_letters.front().lot_min, 2);
    EXPECT_EQ(code_letters.back().lot_max, 0);
    for (std::size_t i = 1; i < code_letters.size(); ++i) {
        EXPECT_EQ(code_letters[i].lot_min, code_letters[i - 1].lot_max + 1) << i;
    }
    for (std::size_t i = 0; i < table_I.size(); ++i) {
        EXPECT_EQ(code_letters[i].lot_min, std::stoll(table_I[i].at("lot_min")));
        EXPECT_EQ(code_letters[i].lot_max, table_I[i].at("lot_max").empty() ? 0 : std::stoll(table_I[i].at("lot_max")));
        for (int level = 0; level < 7; ++level) {
            EXPECT_EQ(code_letters[i].letters[level], table_I[i].at(std::string(level_names[level]))[0]);
        }
    }
    int cells = 0;
    for (const auto& [name, which] : {std::pair{"table_IIA.csv", inspection::normal}, {"table_IIB.csv", inspection::tightened},
                                      {"table_IIC.csv", inspection::reduced}}) {
        for (const auto& row : csv_rows(name)) {
            const char letter = row.at("code_letter")[0];
            const std::optional<int> column = aql_column(row.at("aql"));
            ASSERT_TRUE(column.has_value()) << row.at("aql");
            const table_cell& cell = standard_cell(which, letter, *column);
            const std::string kind = row.at("raw_kind");
            const std::string where = std::string(name) + " " + letter + " " + row.at("aql");
            ++cells;
            if (kind == "none") {
                EXPECT_EQ(cell.kind, cell_kind::none) << where;
                continue;
            }
            EXPECT_EQ(cell.kind, kind == "plan" ? cell_kind::plan : kind == "down" ? cell_kind::down : cell_kind::up) << where;
            EXPECT_EQ(cell.n, number(row.at("sample_size"))) << where;
            EXPECT_EQ(cell.ac, number(row.at("raw_ac"))) << where;
            EXPECT_EQ(cell.re, number(row.at("raw_re"))) << where;
            EXPECT_EQ(cell.resolved_letter, row.at("resolved_letter")[0]) << where;
            EXPECT_EQ(cell.resolved_n, number(row.at("resolved_n"))) << where;
            EXPECT_EQ(cell.resolved_ac, number(row.at("resolved_ac"))) << where;
            EXPECT_EQ(cell.resolved_re, number(row.at("resolved_re"))) << where;
        }
    }
    EXPECT_EQ(cells, 416 + 442 + 416);
}

// Plan: following the arrows of every cell of II-A (down to the first plan
// below in its column, up to the first above) reaches the plan that the data
// gives as its resolution, with that row's sample size.
TEST(StandardTables, EveryArrowOfTheNormalTableLeadsToItsPlan) {
    auto normal_table = [](std::size_t row, int column) -> const table_cell& {
        return table_entry(inspection::normal, row, static_cast<std::size_t>(column));
    };
    for (std::size_t row = 0; row < 16; ++row) {
        for (int column = 0; column < aql_count; ++column) {
            const table_cell& cell = normal_table(row, column);
            std::size_t at = row;
            while (normal_table(at, column).kind != cell_kind::plan) {
                ASSERT_NE(normal_table(at, column).kind, cell_kind::none);
                at = normal_table(at, column).kind == cell_kind::down ? at + 1 : at - 1;
                ASSERT_LT(at, 16u);
            }
            const table_cell& reached = normal_table(at, column);
            EXPECT_EQ(table_letters[at], cell.resolved_letter) << table_letters[row] << " " << aql_texts[column];
            EXPECT_EQ(reached.n, cell.resolved_n);
            EXPECT_EQ(reached.ac, cell.resolved_ac);
            EXPECT_EQ(reached.re, cell.resolved_re);
        }
    }
}

// Plan: the worked cases of the slide rule and the course: J at 1.5 is
// n = 80, Ac 3, Re 4; B at 1.5 is an arrow to D, n = 8, Ac 0, Re 1; A at 10 to
// C; a lot of 1,000 at AQL 0.10, level II, is n = 125, Ac 0, Re 1 (not 200).
TEST(StandardTables, WorkedCases) {
    const table_cell& J = standard_cell(inspection::normal, 'J', *aql_column("1.5"));
    EXPECT_EQ(J.kind, cell_kind::plan);
    EXPECT_EQ(std::vector<int>({J.resolved_n, J.resolved_ac, J.resolved_re}), std::vector<int>({80, 3, 4}));
    const table_cell& B = standard_cell(inspection::normal, 'B', *aql_column("1.5"));
    EXPECT_EQ(B.kind, cell_kind::down);
    EXPECT_EQ(B.resolved_letter, 'D');
    EXPECT_EQ(std::vector<int>({B.resolved_n, B.resolved_ac, B.resolved_re}), std::vector<int>({8, 0, 1}));
    EXPECT_EQ(standard_cell(inspection::normal, 'A', *aql_column("10")).resolved_letter, 'C');
    const code_letter letter = code_letter_for(1000, *level_index("II"));
    EXPECT_EQ(letter.letter, 'J');
    const table_cell& course = standard_cell(inspection::normal, letter.letter, *aql_column("0.10"));
    EXPECT_EQ(std::vector<int>({course.resolved_n, course.resolved_ac, course.resolved_re}), std::vector<int>({125, 0, 1}));
    // AQLs as typed: 1, 1.0 and 1.00 are the column 1.0; 0.1 is 0.10.
    EXPECT_EQ(aql_column("1"), aql_column("1.0"));
    EXPECT_EQ(aql_column("1.00"), aql_column("1.0"));
    EXPECT_EQ(aql_column("0.1"), aql_column("0.10"));
    EXPECT_FALSE(aql_column("0.2").has_value());
    EXPECT_FALSE(aql_column("-1").has_value());
    // A trailing % says again that the column is a percent, as everywhere else
    // in the companions (it was refused); only one, and only at the end.
    EXPECT_EQ(aql_column("1%"), aql_column("1.0"));
    EXPECT_EQ(aql_column("0.65%"), aql_column("0.65"));
    EXPECT_FALSE(aql_column("1%%").has_value());
    EXPECT_FALSE(aql_column("%1").has_value());
    EXPECT_FALSE(aql_column("%").has_value());
}

// The lot of 2,000 at AQL 1.0, level II: K, normal 125/3/4, tightened 125/2/3,
// reduced 50/1/4.
scheme_plans lot_2000() { return scheme_plans_for(2000, 'K', *aql_column("1.0")); }

// Plan: cases solved by hand. With no nonconforming item every lot is accepted
// and the scheme settles on reduced (on normal without it); where no lot can
// be accepted (D = 1,879: a sample of 125 finds at least 4), two lots on normal
// and five on tightened end in discontinuation: 7 lots, and tightened for good.
TEST(StandardScheme, HandSolvedCases) {
    const scheme_plans plans = lot_2000();
    const scheme_point none = scheme_at(plans, 0, true);
    EXPECT_EQ(none.Pa, 1.0);
    EXPECT_NEAR(none.reduced_share, 1.0, 1e-15);
    EXPECT_NEAR(none.ASN, 50, 1e-12);
    EXPECT_FALSE(none.lots_to_stop.has_value());
    const scheme_point normal_only = scheme_at(plans, 0, false);
    EXPECT_NEAR(normal_only.normal_share, 1.0, 1e-15);
    EXPECT_NEAR(normal_only.ASN, 125, 1e-12);

    // At AQL 0.010 tightened inspection takes all 2,000 items with Ac = 0:
    // from D = 1 on it rejects every lot, and the scheme stays there for
    // good. The long run accepts nothing, exactly (it was noise: 6.3e-22).
    const scheme_plans strict = scheme_plans_for(2000, 'K', *aql_column("0.010"));
    for (const std::int32_t D : {1, 3, 5}) {
        const scheme_point stuck = scheme_at(strict, D, true);
        EXPECT_EQ(stuck.Pa, 0.0) << D;
        EXPECT_EQ(stuck.tightened_share, 1.0) << D;
        EXPECT_EQ(stuck.normal_share, 0.0) << D;
    }
    const scheme_point all_rejected = scheme_at(plans, 1879, true);
    EXPECT_EQ(all_rejected.chances.normal_accept, 0.0);
    EXPECT_EQ(all_rejected.Pa, 0.0);
    EXPECT_NEAR(all_rejected.tightened_share, 1.0, 1e-15);
    ASSERT_TRUE(all_rejected.lots_to_stop.has_value());
    EXPECT_NEAR(*all_rejected.lots_to_stop, 7.0, 1e-12);
}

// Plan: the rules lot by lot: two rejections within five lots switch normal to
// tightened, five acceptances in a row switch back, ten switch normal to
// reduced, the fifth rejection on tightened discontinues, and on reduced a lot
// with Ac < d < Re is accepted and returns to normal.
TEST(StandardScheme, TheSwitchingRules) {
    const scheme_plans plans = lot_2000();
    auto run = [&](scheme_state state, const std::vector<int>& counts) {
        std::string changes;
        for (const int d : counts) {
            const scheme_step step = scheme_decision(plans, state, d, true);
            changes += std::string(step.accepted ? "a" : "r") + (step.change.empty() ? "" : "(" + std::string(step.change) + ")");
            state = step.next;
        }
        return changes;
    };
    // 2 of 5: rejections 4 lots apart switch, 5 apart do not.
    EXPECT_EQ(run({}, {4, 0, 0, 0, 4}), "raaar(to tightened)");
    EXPECT_EQ(run({}, {4, 0, 0, 0, 0, 4}), "raaaar");
    EXPECT_EQ(run({inspection::tightened}, {0, 0, 0, 0, 0}), "aaaaa(to normal)");
    EXPECT_EQ(run({}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "aaaaaaaaaa(to reduced)");
    EXPECT_EQ(run({inspection::tightened}, {3, 0, 3, 3, 0, 3, 3}), "rarrarr(discontinued, then tightened anew)");
    const scheme_state reduced{inspection::reduced};
    EXPECT_EQ(run(reduced, {1, 2}), "aa(to normal)");   // Ac = 1 < 2 < Re = 4: accepted, back to normal
    EXPECT_EQ(run(reduced, {4}), "r(to normal)");
    EXPECT_EQ(run(reduced, {0, 1, 0}), "aaa");
}

// Plan: the chain's long-run share of lots accepted against a simulation of
// 400,000 lots by the same rules, at three qualities (the simulation's error
// is some 0.003 there, its lots being correlated).
TEST(StandardScheme, TheChainAgainstALongSimulation) {
    const scheme_plans plans = lot_2000();
    for (const std::int32_t D : {30, 40, 60}) {
        std::mt19937_64 random(static_cast<std::uint64_t>(D));
        scheme_state state;
        long accepted = 0, sampled = 0;
        const long lots = 400000;
        for (long lot = 0; lot < lots; ++lot) {
            const table_cell& plan = state.on == inspection::normal      ? plans.normal
                                     : state.on == inspection::tightened ? plans.tightened
                                                                         : plans.reduced;
            const scheme_step step = scheme_decision(plans, state, draw_sample(random, 2000, D, plan.resolved_n), true);
            accepted += step.accepted;
            sampled += plan.resolved_n;
            state = step.next;
        }
        const scheme_point chain = scheme_at(plans, D, true);
        EXPECT_NEAR(static_cast<double>(accepted) / lots, chain.Pa, 0.01) << D;
        EXPECT_NEAR(static_cast<double>(sampled) / lots, chain.ASN, 1.5) << D;
    }
}

// The switching rules written again, independently of scheme_decision and of
// the chain's compressed states: a normal state keeps the results of its last
// four lots since normal began, as bits, and the lots accepted in a row; the
// lot chances come from exact binomials. Its stationary shares, solved by
// plain Gaussian elimination in long double, give the long-run Pa.
double independent_scheme_pa(const scheme_plans& plans, std::int32_t D) {
    auto at_most = [&](std::int32_t n, std::int32_t c) {
        mpz_class below = 0;
        for (std::int32_t x = 0; x <= c; ++x) below += testing::choose(D, x) * testing::choose(2000 - D, n - x);
        return mpq_class(below, testing::choose(2000, n)).get_d();
    };
    const double normal_accept = at_most(plans.normal.resolved_n, plans.normal.resolved_ac);
    const double tightened_accept = at_most(plans.tightened.resolved_n, plans.tightened.resolved_ac);
    const double reduced_stay = at_most(plans.reduced.resolved_n, plans.reduced.resolved_ac);
    const double reduced_accept = at_most(plans.reduced.resolved_n, plans.reduced.resolved_re - 1);
    // States: normal (window of 4 bits, 1 = rejected; accepted in a row 0 ... 9),
    // tightened (accepted in a row 0 ... 4, rejections 0 ... 4), reduced.
    const int normal_count = 16 * 10, tightened_count = 25, count = normal_count + tightened_count + 1;
    auto normal = [](int window, int run) { return window * 10 + run; };
    auto tightened = [&](int run, int rejections) { return normal_count + run * 5 + rejections; };
    const int reduced = count - 1;
    std::vector<std::vector<long double>> P(count, std::vector<long double>(count, 0));
    for (int window = 0; window < 16; ++window) {
        for (int run = 0; run < 10; ++run) {
            const int from = normal(window, run);
            // Accepted: the window shifts in a 0; the tenth in a row goes to reduced.
            const int accepted_window = (window << 1) & 15;
            P[from][run + 1 == 10 ? reduced : normal(accepted_window, run + 1)] += normal_accept;
            // Rejected: with a rejection among the last four lots, two in five:
            // tightened; else normal goes on with this rejection in its window.
            P[from][window != 0 ? tightened(0, 0) : normal(((window << 1) | 1) & 15, 0)] += 1 - normal_accept;
        }
    }
    for (int run = 0; run < 5; ++run) {
        for (int rejections = 0; rejections < 5; ++rejections) {
            const int from = tightened(run, rejections);
            P[from][run + 1 == 5 ? normal(0, 0) : tightened(run + 1, rejections)] += tightened_accept;
            // The fifth rejection discontinues; inspection resumes on tightened anew.
            P[from][rejections + 1 == 5 ? tightened(0, 0) : tightened(0, rejections + 1)] += 1 - tightened_accept;
        }
    }
    P[reduced][reduced] += reduced_stay;
    P[reduced][normal(0, 0)] += reduced_accept - reduced_stay;  // accepted, back to normal afresh
    P[reduced][normal(1, 0)] += 1 - reduced_accept;             // rejected: it counts in normal's window
    // pi P = pi with sum pi = 1, the first equation replaced by the sum.
    std::vector<std::vector<long double>> A(count, std::vector<long double>(count + 1, 0));
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) A[j][i] = P[i][j] - (i == j ? 1 : 0);
    }
    for (int j = 0; j <= count; ++j) A[0][j] = 1;
    for (int col = 0; col < count; ++col) {
        int pivot = col;
        for (int row = col + 1; row < count; ++row) {
            if (std::fabs(A[row][col]) > std::fabs(A[pivot][col])) pivot = row;
        }
        std::swap(A[col], A[pivot]);
        if (A[col][col] == 0) continue;
        for (int row = 0; row < count; ++row) {
            if (row == col || A[row][col] == 0) continue;
            const long double factor = A[row][col] / A[col][col];
            for (int k = col; k <= count; ++k) A[row][k] -= factor * A[col][k];
        }
    }
    long double Pa = 0;
    for (int s = 0; s < count; ++s) {
        const long double share = A[s][s] == 0 ? 0 : A[s][count] / A[s][s];
        Pa += share * (s == reduced ? reduced_accept : s >= normal_count ? tightened_accept : normal_accept);
    }
    return static_cast<double>(Pa);
}

// Plan: the chain's long-run Pa at interior D against the switching rules
// written again independently (above): a rule dropped or changed in either,
// such as a rejection on reduced not counted in normal's window (at D = 39,
// 0.61031 became 0.61052), shows.
TEST(StandardScheme, TheChainAgainstTheRulesWrittenAgain) {
    const scheme_plans plans = lot_2000();
    for (const std::int32_t D : {5, 20, 27, 39, 53, 80}) {
        EXPECT_NEAR(scheme_at(plans, D, true).Pa, independent_scheme_pa(plans, D), 1e-12) << D;
    }
}

// Plan: the mean lots to the first discontinuation against the switching
// rules written again at 60 digits (tests/support/scheme_reference.py: exact
// hypergeometric chances, mpmath's LU solution), from hundreds of lots to
// 1e29, where one minus an acceptance chance loses the small rejection
// chances (the former solution gave 5486716161.38 and 832528883847629 for
// the second and third). Each within its stated bound, and the bound small.
TEST(StandardScheme, LotsToStopAgainstSixtyDigits) {
    const struct {
        std::int32_t N;
        const char* aql;
        std::int32_t D;
        double expected;
    } cases[] = {
        {2000, "1.0", 27, 371.4692639671531737},
        {1000, "0.65", 2, 5486716161.2623121636},
        {500000, "0.015", 1, 832528902829837.36386},
        {2000, "1.5", 6, 1.0526967276937423944e+29},
    };
    for (const auto& c : cases) {
        const scheme_plans plans = scheme_plans_for(c.N, code_letter_for(c.N, *level_index("II")).letter, *aql_column(c.aql));
        const scheme_point point = scheme_at(plans, c.D, true);
        ASSERT_TRUE(point.lots_to_stop.has_value()) << c.N;
        const double relative = std::fabs(*point.lots_to_stop - c.expected) / c.expected;
        EXPECT_LE(relative, point.lots_to_stop_error) << c.N << " " << c.aql;
        EXPECT_LT(point.lots_to_stop_error, 1e-12) << c.N << " " << c.aql;
    }
}

// Plan: the samples drawn without replacement have the hypergeometric mean
// and the same values for a seed on every machine (no library distribution).
TEST(StandardScheme, SamplesDrawnWithoutReplacement) {
    std::mt19937_64 random(1);
    long total = 0;
    for (int i = 0; i < 20000; ++i) total += draw_sample(random, 2000, 100, 125);
    EXPECT_NEAR(static_cast<double>(total) / 20000, 125.0 * 100 / 2000, 0.05);
    std::mt19937_64 first(42), second(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(draw_sample(first, 500, 37, 50), draw_sample(second, 500, 37, 50));
    EXPECT_EQ(draw_sample(first, 10, 10, 20), 10);  // a sample of the whole lot finds every item
}

}  // namespace
}  // namespace tamrel
