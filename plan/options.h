// tamrel-plan's options: one table (name, value, the commands that take it,
// how its value is read), the values they set, and the checks that the table
// alone decides. Each command's own relations between its options are checked
// in the command's file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "models/multiple_plan.h"
#include "models/rate_plans.h"
#include "models/sequential_plan.h"
#include "models/variables_plan.h"
#include "results/command_line.h"

namespace tamrel::plan_tool {

enum class command { design, assess, curve, standard, scheme, sequential, decide, compare };

// Everything a command line sets.
struct plan_options {
    command which = command::design;
    std::string command_name;  // as typed: design, assess, ...
    bool terminal = false;  // standard error is a terminal: long work shows its progress
    std::optional<std::int32_t> lot, sample, accept, points, ratio;
    std::optional<std::int32_t> truncate, group;  // sequential: the truncation, the group
    std::optional<multiple_plan> plan;  // --plan
    std::vector<multiple_plan> plans;   // every --plan, in order (compare takes several)
    bool double_plan = false;           // --double
    bool sequential = false;            // --sequential: curve of a sequential plan
    std::optional<curtailment> curtail;  // --curtail semi|full: assess's curtailed ASN
    bool approximations = false;        // --approx: curve's binomial and Poisson columns
    bool explain = false;               // --explain: assess says what each figure means
    std::optional<double> aql, ltpd, alpha, beta, to, average, aoql;
    // As typed: a fraction of the lot is settled to whole items from its exact
    // decimal, and the remark on whole items quotes it.
    std::string aql_typed, ltpd_typed, average_typed, to_typed, p_typed;
    bool min_ati = false;                              // --min-ati
    std::string standard_aql, level, inspection_name;  // standard and scheme, as typed
    bool no_reduced = false;
    std::optional<std::int32_t> simulate;
    std::optional<double> lot_fraction;  // --p
    std::optional<std::int64_t> seed;
    std::optional<probability_level> aoql_level;  // --aoql as typed
    // The risks exactly as typed, for the decisions against them.
    std::optional<probability_level> alpha_level, beta_level;
    // --at P1,P2,...: the curve's rows at these qualities, in this order;
    // --step P: at 0, P, 2P, ... Each exactly as typed.
    std::vector<probability_level> at;
    std::optional<probability_level> step;
    std::string step_typed;
    std::string output;
    // --model: the lot (hypergeometric), a process (binomial) or
    // nonconformities per unit (Poisson).
    quality_model model = quality_model::lot;
    bool model_given = false;
    // An AQL or LTPD of 1 or more, which only a rate per unit can be: the
    // problem it is for the other models, said once the model is known.
    std::string rate_problem;
    // Variables plans: --variables, --sigma known|unknown (or decide's sigma
    // itself), the k-method's k or the M-method's M, decide's limits and file.
    bool variables = false;
    std::optional<sigma_kind> sigma;
    std::optional<double> sigma_value, k, M, upper, lower;
    std::optional<std::int32_t> limits;  // assess --variables: 1 or 2 limits of the characteristic
    std::string input;  // decide's FILE, "-" for standard input
    std::vector<bool> given;  // for each option of the table
};

inline constexpr std::int32_t largest_lot = 2'000'000'000;
// The largest AQL or LTPD in nonconformities per unit.
inline constexpr double largest_rate_per_unit = 1000;
inline constexpr std::int32_t default_points = 50;
inline constexpr std::int32_t most_points = 100'000;

// The options after the command (argv[0] the command), into o.
scan_result read_options(int argc, char** argv, plan_options& o);

// The first option of the table given that the command does not take
// ("--sample: does not apply to design"); else empty.
std::string option_not_taken(const plan_options& o);

// The values against each other, once each command's own checks have passed:
// n at most N - 1, c at most n - 1 (or N - 2 for a design), the AQL below the
// LTPD; else empty.
std::string values_problem(const plan_options& o);

// A check's outcome of several problems: the first that is one, else empty.
std::string first_problem(std::initializer_list<std::string> problems);
// "NAME: required" when not given.
std::string needed(bool given, std::string_view name);
// "NAME: does not apply with OTHER" when given.
std::string not_with(bool given, std::string_view name, std::string_view other);

// The model's problem with the command line, once every option is read: a
// rate of 1 or more for the lot or a process; else empty.
std::string model_problem(const plan_options& o);

// The standard's AQL column and level against its table: the attribute
// tables', or with --variables the variables tables'; else empty.
std::string standard_table_problem(const plan_options& o);

// Nonconformities in a lot of N units: the first of --aql, --ltpd and
// --average whose u N is more than one lot holds here; else empty.
std::string unit_lot_count_problem(const plan_options& o, std::int32_t N);

// The AQL or LTPD as typed, exactly (a % read as per hundred).
exact_rate typed_rate(const std::string& typed);

// The risks as levels: typed, or the defaults 0.05 and 0.10.
probability_level alpha_of(const plan_options& o);
probability_level beta_of(const plan_options& o);

}  // namespace tamrel::plan_tool
