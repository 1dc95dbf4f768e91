/*
 * Reads the command line into plan_options from one table of rows, each giving an option's name,
 * the commands that take it and how its value is stored. read_options passes the names to
 * scan_options, which calls back with a row's index and the value; the row then sets a flag or
 * runs its reader. Readers and checks alike return an empty string for success and otherwise the
 * message to show. Some readers look at o.which, so the command must be set before reading starts.
 * Rules that join several options wait for the check functions at the end, because options may
 * come in any order.
 */
#include "plan/options.h"

#include <array>
#include <cmath>
#include <span>

#include "models/standard_scheme.h"
#include "models/standard_variables.h"
#include "models/unit_lot.h"
#include "plan/report.h"
#include "results/number_text.h"
#include "results/plan_notation.h"

namespace tamrel::plan_tool {

namespace {

// Gives each command its own bit, so that a row can hold a set of commands in one unsigned.
constexpr unsigned bit(command which) { return 1u << static_cast<unsigned>(which); }
constexpr unsigned design = bit(command::design), assess = bit(command::assess), curve = bit(command::curve),
                   standard = bit(command::standard), scheme = bit(command::scheme),
                   sequential = bit(command::sequential), decide = bit(command::decide),
                   compare = bit(command::compare);
// Leaves out decide and compare, so a row that applies to them has to add them, as --help and
// --version do.
constexpr unsigned every = design | assess | curve | standard | scheme | sequential;

std::string option_text(std::string_view name, std::string_view value) {
    return std::string(name) + " " + std::string(value);
}

// Both bounds are included. The range is checked before the cast to 32 bits, so callers must pass
// bounds that fit in std::int32_t. On failure into keeps its former value.
std::string take_count(std::string_view name, const char* text, std::int64_t least, std::int64_t most,
                       std::optional<std::int32_t>& into) {
    const auto value = strict_whole_number(text);
    if (!value) return option_text(name, text) + ": not a whole number";
    if (*value < least || *value > most) {
        return option_text(name, text) + ": must be from " + grouped_count_text(least) + " to " +
               grouped_count_text(most);
    }
    into = static_cast<std::int32_t>(*value);
    return "";
}

// An AQL or LTPD: a fraction between 0 and 1, or for nonconformities per
// unit any positive rate (held until the model is known).
std::string take_rate(std::string_view name, const char* text, std::string& typed, std::optional<double>& into,
                      plan_options& o) {
    // The text is kept even when the value is refused; unit_lot_count_problem later reads it again
    // as an exact decimal.
    typed = text;
    const std::string problem = read_open_fraction(name, text, into);
    if (problem.empty()) return "";
    const auto rate = strict_decimal_number(percent_as_decimal(text));
    // Only a number from 1 up to the largest rate gets a second chance; for anything else the
    // fraction's own message stands. The negated comparisons would refuse a NaN as well.
    if (!rate || !(*rate >= 1) || !(*rate <= largest_rate_per_unit)) return problem;
    into = *rate;
    // With --aql 2.5 the value is stored and the refusal held back, since --model may still
    // follow. model_problem returns it unless the model turns out to be defects. Only the first
    // such refusal is kept.
    if (o.rate_problem.empty()) o.rate_problem = problem;
    return "";
}

// A decimal number of either sign (a limit, k), strictly read.
std::string take_real(std::string_view name, const char* text, std::optional<double>& into) {
    std::string_view typed = text;
    // The sign is taken off here and put back at the end: "-1.5" is read as 1.5 with minus set,
    // giving -1.5. The empty test comes first because front() on an empty view is undefined.
    const bool minus = !typed.empty() && typed.front() == '-';
    if (!typed.empty() && (typed.front() == '-' || typed.front() == '+')) typed.remove_prefix(1);
    const auto value = strict_decimal_number(typed);
    if (!value || !std::isfinite(*value)) return option_text(name, text) + ": not a decimal number";
    into = minus ? -*value : *value;
    return "";
}

// --sigma: known or unknown; for decide, sigma itself, a positive number.
std::string take_sigma(std::string_view name, const char* text, plan_options& o) {
    // The two words are accepted for every command that takes --sigma, decide included; a number
    // is accepted for decide alone.
    const std::string_view typed = text;
    if (typed == "known" || typed == "unknown") {
        o.sigma = typed == "known" ? sigma_kind::known : sigma_kind::unknown;
        return "";
    }
    const auto value = strict_decimal_number(typed);
    // Tested before the number is judged, so that the other commands get the message naming the
    // two words, even when the value is a valid number.
    if (o.which != command::decide) return option_text(name, text) + ": one of known, unknown";
    if (!value || !(*value > 0) || !std::isfinite(*value)) {
        return option_text(name, text) + ": sigma must be a positive number";
    }
    // A number for sigma implies that it is known, so the kind is set along with the value.
    o.sigma = sigma_kind::known;
    o.sigma_value = *value;
    return "";
}

// Depends on o.which being set already. For standard and scheme the text is stored unchecked and
// the empty return does not mean it is valid; standard_table_problem has to be run afterwards.
std::string take_aql(std::string_view name, const char* text, plan_options& o) {
    // The standard's AQL is a column of its table, typed in percent; the
    // designs' is a fraction.
    if (o.which == command::standard || o.which == command::scheme) {
        // Checked against the table once --variables is known.
        o.standard_aql = text;
        return "";
    }
    return take_rate(name, text, o.aql_typed, o.aql, o);
}

// A quality of a curve's row: a fraction from 0 to 1 (either included), or
// under the defects model a rate per unit up to the largest; in percent with %.
// The reason is said of the part (one of --at's list) in the option as typed.
std::string take_quality(std::string_view named, std::string_view part, probability_level& into) {
    const std::optional<probability_level> level = decimal_level(percent_as_decimal(part));
    // Appended piece by piece: GCC 12 warns falsely of "literal" + string.
    const std::string quoted = std::string(1, '"').append(part).append(1, '"');
    // named already holds the option with its whole value, and quoted is the one part at fault:
    // for --at 0.01,x the message is --at 0.01,x: "x" is not a decimal number.
    if (!level || !std::isfinite(level->value)) return std::string(named) + ": " + quoted + " is not a decimal number";
    // The bound is the one for rates, whatever the model, so a value such as 3 passes here even
    // when the model in use counts items.
    if (!(level->value <= largest_rate_per_unit)) {
        return std::string(named) + ": " + quoted + " is above " + chars_text(largest_rate_per_unit);
    }
    into = *level;
    return "";
}

std::string take_at(std::string_view name, const char* text, plan_options& o) {
    // A repeated --at replaces the earlier list rather than adding to it.
    o.at.clear();
    std::string_view rest = text;
    // Takes one part per round. For "0.01,0.02" the comma is at 4, so 0.01 is stored and five
    // characters are dropped; the next round finds no comma, stores 0.02 and returns.
    while (true) {
        const std::size_t comma = rest.find(',');
        // Tested before a further part is read, so exactly most_points qualities are accepted and
        // one more is refused. The message shows "..." in place of the long list.
        if (o.at.size() == static_cast<std::size_t>(most_points)) {
            return option_text(name, "...") + ": at most " + count_text(most_points) + " qualities";
        }
        probability_level level;
        // Without a comma, npos makes substr take all that is left. A bad part ends the reading
        // with the earlier parts still in o.at, so the list must not be used after a problem.
        if (const std::string why = take_quality(option_text(name, text), rest.substr(0, comma), level); !why.empty()) {
            return why;
        }
        o.at.push_back(level);
        if (comma == std::string_view::npos) return "";
        rest.remove_prefix(comma + 1);
    }
}

std::string take_step(std::string_view name, const char* text, plan_options& o) {
    probability_level level;
    if (const std::string why = take_quality(option_text(name, text), text, level); !why.empty()) return why;
    // take_quality lets 0 through because it is a proper quality for --at, but a step has to be
    // more than nothing.
    if (!(level.value > 0)) return option_text(name, text) + ": must be above 0";
    o.step = level;
    o.step_typed = text;
    return "";
}

std::string take_model(std::string_view name, const char* text, plan_options& o) {
    // Recorded separately because o.model alone cannot tell a model that was typed from the
    // default.
    o.model_given = true;
    return read_quality_model(name, text, o.model);
}

std::string take_inspection(std::string_view name, const char* text, plan_options& o) {
    const std::string_view typed = text;
    if (typed != "normal" && typed != "tightened" && typed != "reduced") {
        return option_text(name, text) + ": one of normal, tightened, reduced";
    }
    o.inspection_name = text;
    return "";
}

std::string take_plan(std::string_view name, const char* text, plan_options& o) {
    // Only compare takes several plans.
    if (o.plan && o.which != command::compare) return std::string(name) + ": given twice";
    multiple_plan read;
    if (const std::string why = read_plan_text(text, read); !why.empty()) return option_text(name, text) + ": " + why;
    // plans collects every plan in the order typed, while plan holds the last one. The copy must
    // come before the move on the next line, which gives up the contents of read.
    o.plans.push_back(read);
    o.plan = std::move(read);
    return "";
}

std::string take_seed(std::string_view name, const char* text, plan_options& o) {
    const auto value = strict_whole_number(text);
    // Zero is a valid seed; only negative numbers and text that is not a whole number are refused.
    if (!value || *value < 0) return option_text(name, text) + ": not a whole number from 0";
    o.seed = *value;
    return "";
}

// One row of the table: getopt_long's entry, the commands that take the
// option, and how its value is read into the options (for a flag, its value
// is null).
struct option_row {
    option_name name;
    // The set of commands as bits, tested by option_not_taken after reading, not while the option
    // is read.
    unsigned commands;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes through the arguments. A new row that stores something needs either take or flag,
    // since read_options calls take whenever flag is null.
    std::string (*take)(std::string_view name, const char* value, plan_options& o);
    bool plan_options::*flag = nullptr;  // instead of take, for an option without a value
};

// In this order an ambiguous prefix lists the options.
const option_row rows[] = {
    {{"lot", true}, every,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 2, largest_lot, o.lot); }},
    {{"aql", true}, design | assess | curve | standard | scheme | sequential | compare, take_aql},
    {{"ltpd", true}, design | assess | curve | sequential | compare,
     [](std::string_view n, const char* v, plan_options& o) { return take_rate(n, v, o.ltpd_typed, o.ltpd, o); }},
    {{"alpha", true}, design | assess | curve | sequential,
     [](std::string_view n, const char* v, plan_options& o) { return read_fraction_level(n, v, o.alpha, o.alpha_level); }},
    {{"beta", true}, design | assess | curve | sequential,
     [](std::string_view n, const char* v, plan_options& o) { return read_fraction_level(n, v, o.beta, o.beta_level); }},
    {{"accept", true}, design | assess | curve,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 0, largest_lot - 2, o.accept); }},
    {{"sample", true}, assess | curve,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, largest_lot - 1, o.sample); }},
    {{"to", true}, curve | scheme,
     [](std::string_view n, const char* v, plan_options& o) {
         // The text is kept beside the number, and is set even if the reading then fails.
         o.to_typed = v;
         return read_open_fraction(n, v, o.to);
     }},
    {{"points", true}, curve | scheme,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 2, most_points, o.points); }},
    {{"output", true, 'o'}, design | curve | compare,
     [](std::string_view, const char* v, plan_options& o) {
         o.output = v;
         // An empty file name, as from -o "", is refused here rather than when the file is opened.
         return std::string(*v == '\0' ? "-o: needs a file name" : "");
     }},
    {{"help", false}, every | decide | compare, nullptr},
    {{"version", false}, every | decide | compare, nullptr},
    {{"plan", true, 0, true}, assess | curve | compare, take_plan},
    {{"double", false}, design, nullptr, &plan_options::double_plan},
    {{"ratio", true}, design,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, 2, o.ratio); }},
    {{"min-ati", false}, design, nullptr, &plan_options::min_ati},
    {{"average", true}, design,
     [](std::string_view n, const char* v, plan_options& o) {
         o.average_typed = v;
         return read_open_fraction(n, v, o.average);
     }},
    {{"aoql", true}, design,
     [](std::string_view n, const char* v, plan_options& o) { return read_fraction_level(n, v, o.aoql, o.aoql_level); }},
    {{"level", true}, standard | scheme,
     [](std::string_view n, const char* v, plan_options& o) {
         // The variables tables' levels IV and V are checked with --variables.
         if (!level_index(v) && !variables_level_index(v)) {
             // Reading accepts a level known to either set of tables. Whether it belongs to the
             // one in use is settled in standard_table_problem.
             return option_text(n, v) + ": one of S-1, S-2, S-3, S-4, I, II, III";
         }
         o.level = v;
         return std::string();
     }},
    {{"inspection", true}, standard, take_inspection},
    {{"no-reduced", false}, scheme, nullptr, &plan_options::no_reduced},
    {{"simulate", true}, scheme | sequential,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, 10'000'000, o.simulate); }},
    {{"p", true}, scheme | sequential,
     [](std::string_view n, const char* v, plan_options& o) {
         o.p_typed = v;
         return read_open_fraction(n, v, o.lot_fraction);
     }},
    {{"seed", true}, scheme | sequential, take_seed},
    {{"approx", false}, curve, nullptr, &plan_options::approximations},
    {{"explain", false}, assess, nullptr, &plan_options::explain},
    {{"model", true}, every | compare, take_model},
    {{"sequential", false}, design | curve, nullptr, &plan_options::sequential},
    {{"curtail", true}, assess | curve,
     [](std::string_view n, const char* v, plan_options& o) {
         // As a view, the value is compared by its characters; == between two char pointers would
         // compare addresses.
         const std::string_view typed = v;
         if (typed == "semi") {
             o.curtail = curtailment::semi;
         } else if (typed == "full") {
             o.curtail = curtailment::full;
         } else {
             return option_text(n, v) + ": one of semi, full";
         }
         return std::string();
     }},
    {{"variables", false}, design | assess | curve | decide | standard, nullptr, &plan_options::variables},
    {{"sigma", true}, design | assess | curve | decide, take_sigma},
    {{"k", true}, assess | curve | decide,
     [](std::string_view n, const char* v, plan_options& o) { return take_real(n, v, o.k); }},
    {{"M", true}, assess | curve | decide,
     [](std::string_view n, const char* v, plan_options& o) { return read_open_fraction(n, v, o.M); }},
    {{"limits", true}, assess | curve,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, 2, o.limits); }},
    {{"upper", true}, decide,
     [](std::string_view n, const char* v, plan_options& o) { return take_real(n, v, o.upper); }},
    {{"lower", true}, decide,
     [](std::string_view n, const char* v, plan_options& o) { return take_real(n, v, o.lower); }},
    {{"truncate", true}, design | curve | sequential,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, largest_lot, o.truncate); }},
    {{"group", true}, design | curve | sequential,
     [](std::string_view n, const char* v, plan_options& o) { return take_count(n, v, 1, largest_lot, o.group); }},
    {{"at", true}, curve | compare, take_at},
    {{"step", true}, curve, take_step},
};

// The option as messages name it: -o by its letter.
std::string shown_name(const option_name& name) {
    return name.letter != 0 ? std::string("-") + name.letter : std::string("--") + name.name;
}

}  // namespace

scan_result read_options(int argc, char** argv, plan_options& o) {
    // names has the same length and order as rows, so the index that scan_options hands back is
    // valid for both.
    std::array<option_name, std::size(rows)> names{};
    for (std::size_t i = 0; i < std::size(rows); ++i) names[i] = rows[i].name;
    scan_result scanned = scan_options(argc, argv, names, [&](std::size_t i, const char* value) {
        // A flag is only ever switched on, so giving it twice changes nothing. Its value is null
        // and is not looked at.
        if (rows[i].flag != nullptr) {
            o.*rows[i].flag = true;
            return std::string();
        }
        return rows[i].take(shown_name(rows[i].name), value, o);
    });
    // decide reads one file of measurements, named after its options.
    if (scanned.end == scan_end::options_read && o.which == command::decide && scanned.operands_from == argc - 1) {
        // Moving operands_from past the file keeps the next check from refusing it. With two files
        // the count does not match, nothing is taken as input, and the first of them is reported
        // as unexpected.
        o.input = argv[scanned.operands_from++];
    }
    // Applies only if the options themselves were read without a problem, so an earlier message or
    // another kind of ending is not overwritten.
    if (scanned.end == scan_end::options_read && scanned.operands_from < argc) {
        scanned.end = scan_end::problem;
        scanned.problem = "unexpected argument " + std::string(argv[scanned.operands_from]);
    }
    // Holds one entry per row of the table, in table order; option_not_taken relies on this.
    o.given = scanned.given;
    return scanned;
}

// Must run after read_options, which fills o.given. If several options do not apply, the first in
// the table is named, not the first typed.
std::string option_not_taken(const plan_options& o) {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // No bit in common means the command does not take the option: --double is marked for
        // design alone, so with curve the result is 0 and it is refused.
        if (o.given[i] && (rows[i].commands & bit(o.which)) == 0) {
            return shown_name(rows[i].name) + ": does not apply to " + o.command_name;
        }
    }
    return "";
}

// Compares options with each other, each pair only if both were given; the single ranges were
// checked while reading.
std::string values_problem(const plan_options& o) {
    // At least one item must stay outside the sample: a lot of 50 allows a sample of at most 49.
    if (o.lot && o.sample && *o.sample > *o.lot - 1) {
        return "--sample " + count_text(*o.sample) + ": must be from 1 to N - 1 = " + grouped_count_text(*o.lot - 1);
    }
    // Nonconformities may outnumber the units in the sample.
    if (o.sample && o.accept && *o.accept > *o.sample - 1 && o.model != quality_model::defects) {
        // The acceptance number must leave room for rejection: with n = 20, c may be at most 19,
        // since c = 20 would accept every sample of items.
        return "--accept " + count_text(*o.accept) + ": must be from 0 to n - 1 = " + grouped_count_text(*o.sample - 1);
    }
    // design is given no sample size, so c is held against the lot. With N = 50 the sample is at
    // most 49 and c at most one less, which gives N - 2 = 48.
    if (o.which == command::design && o.lot && o.accept && *o.accept > *o.lot - 2) {
        return "--accept " + count_text(*o.accept) + ": must be from 0 to N - 2 = " + grouped_count_text(*o.lot - 2);
    }
    // Equal values are refused too, as the two risk points must be different qualities.
    if (o.aql && o.ltpd && !(*o.aql < *o.ltpd)) return "--aql: must lie below --ltpd";
    return "";
}

// The order of the list decides which message the user sees. All the strings are built before the
// call, so every check in the list runs even when an earlier one has failed, and none may rely on
// another having passed.
std::string first_problem(std::initializer_list<std::string> problems) {
    for (const std::string& problem : problems) {
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string needed(bool given, std::string_view name) { return given ? "" : std::string(name) + ": required"; }

// Here given means that the option which does not fit was typed; the caller must already know that
// the other is in effect.
std::string not_with(bool given, std::string_view name, std::string_view other) {
    return given ? std::string(name) + ": does not apply with " + std::string(other) : "";
}

std::string standard_table_problem(const plan_options& o) {
    // Without a table AQL nothing is checked, --level included.
    if (o.standard_aql.empty()) return "";
    if (o.variables) {
        if (!variables_aql_value(o.standard_aql)) {
            return "--aql " + o.standard_aql + ": not one of the variables tables' AQL values (0.04, 0.065, ... 10, 15)";
        }
        // The level is checked again because reading allowed those of both sets of tables. An
        // empty level means that --level was not given, and passes.
        if (!o.level.empty() && !variables_level_index(o.level)) return "--level " + o.level + ": one of I, II, III, IV, V";
        return "";
    }
    if (!aql_column(o.standard_aql)) {
        return "--aql " + o.standard_aql + ": not one of the table's AQL values (0.010, 0.015, ... 10, 15, ... 1000)";
    }
    // The counterpart for the attributes table: a level that only the variables tables know got
    // through reading and is stopped here.
    if (!o.level.empty() && !level_index(o.level)) return "--level " + o.level + ": one of S-1, S-2, S-3, S-4, I, II, III";
    return "";
}

// Run it once all options are read: it releases the message take_rate held back, as a rate of 1 or
// more has a meaning only under the defects model.
std::string model_problem(const plan_options& o) {
    return o.model == quality_model::defects ? "" : o.rate_problem;
}

std::string unit_lot_count_problem(const plan_options& o, std::int32_t N) {
    // The pairs hold pointers to the typed texts, so no string is copied. The order here decides
    // which option is reported first.
    for (const auto& [name, typed] :
         {std::pair{"--aql", &o.aql_typed}, {"--ltpd", &o.ltpd_typed}, {"--average", &o.average_typed}}) {
        // An empty text means the option was not given.
        if (typed->empty()) continue;
        const auto level = decimal_level(percent_as_decimal(*typed));
        // A text that cannot be read is passed over without a message, since the option's reader
        // has the task of reporting it.
        if (!level || count_fits(*level, N)) continue;
        return count_beyond_text(std::string(name) + " " + *typed, *level, N);
    }
    return "";
}

// Call this only with text that a reader has accepted: the optional is dereferenced without a
// test, which is undefined for text that decimal_level cannot read.
exact_rate typed_rate(const std::string& typed) { return rate_of(*decimal_level(percent_as_decimal(typed))); }

// Without --alpha the risk is 5 in 100, written as two whole numbers rather than as the double
// 0.05. o.alpha itself stays empty, so code that needs the default must come through here.
probability_level alpha_of(const plan_options& o) { return o.alpha_level.value_or(fraction_level(5, 100)); }
// The same for --beta, with 10 in 100 as the default.
probability_level beta_of(const plan_options& o) { return o.beta_level.value_or(fraction_level(10, 100)); }

}  // namespace tamrel::plan_tool
