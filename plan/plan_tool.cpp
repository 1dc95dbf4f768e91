#include "plan/plan_tool.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "math/classic/oc_math.h"
#include "math/parallel.h"
#include "models/least_inspection.h"
#include "models/multiple_plan.h"
#include "models/plan_measures.h"
#include "models/standard_scheme.h"
#include "math/accurate/approximations.h"
#include "results/command_line.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"
#include "results/result_file.h"

#ifndef TAMREL_VERSION
#define TAMREL_VERSION "unknown"
#endif

namespace tamrel::plan_tool {

namespace {

constexpr std::string_view program = "tamrel-plan";

constexpr std::string_view usage =
    "usage: tamrel-plan design --lot N --aql P1 --ltpd P2 [--alpha A] [--beta B] [-o FILE.csv]\n"
    "       tamrel-plan design --lot N --ltpd P2 --accept c [--beta B] [-o FILE.csv]\n"
    "       tamrel-plan assess --lot N --sample n --accept c [--aql P1] [--ltpd P2] [--alpha A] [--beta B]\n"
    "                          [--explain]\n"
    "       tamrel-plan design --double [--ratio k] --lot N --aql P1 --ltpd P2 [--alpha A] [--beta B]\n"
    "       tamrel-plan design --min-ati --average P --lot N (--ltpd P2 [--beta B] | --aoql L) [--double]\n"
    "       tamrel-plan curve  --lot N --sample n --accept c [--to P] [--points K] [--approx]\n"
    "                          [-o FILE.csv]\n"
    "       tamrel-plan standard --lot N --aql A [--level L] [--inspection normal|tightened|reduced]\n"
    "       tamrel-plan scheme --lot N --aql A [--level L] [--to P] [--points K] [--no-reduced]\n"
    "                          [--simulate LOTS --p P [--seed S]]\n"
    "       tamrel-plan assess|curve --plan N,n1/a1/r1,n2/a2[,...] ...\n"
    "       tamrel-plan --help | --version\n";

constexpr std::string_view help =
    "\n"
    "Designs and assesses single-sampling plans (lot N, sample n, acceptance number c)\n"
    "with the hypergeometric probability of acceptance Pa, accurate in both tails,\n"
    "every decision against a risk exact.\n"
    "\n"
    "  design   the plan with the smallest sample that accepts a lot at the AQL with\n"
    "           probability at least 1 - alpha and one at the LTPD with probability at\n"
    "           most beta; with --accept c instead of --aql, the smallest sample for c\n"
    "  assess   Pa and the risks at the given points, the quality levels p95, p50 and\n"
    "           p10 that the plan protects, and its average outgoing quality limit\n"
    "  curve    the plan's OC table: p, D, Pa, AOQ and ATI at whole numbers D\n"
    "  standard the plans of the standard's single-sampling scheme for the lot\n"
    "           (code letter, normal, tightened, reduced), exact for the lot\n"
    "  scheme   the scheme's OC under its switching rules, or a simulated run\n"
    "\n"
    "  --lot N        lot size, 2 ... 2,000,000,000\n"
    "  --sample n     sample size, 1 ... N - 1\n"
    "  --accept c     acceptance number, 0 ... n - 1\n"
    "  --aql P1       acceptable quality level, a fraction between 0 and 1\n"
    "  --ltpd P2      lot tolerance fraction defective, between P1 and 1\n"
    "  --alpha A      producer's risk, between 0 and 1 (default 0.05)\n"
    "  --beta B       consumer's risk, between 0 and 1 (default 0.10)\n"
    "  --to P         the curve's last fraction (default: where Pa falls below 0.01)\n"
    "  --points K     the curve's rows, 2 ... 100,000 (default 50)\n"
    "  --approx       curve: also the binomial and Poisson Pa of the same plan\n"
    "  --explain      assess: a plain sentence under each figure on what it means\n"
    "  --plan PLAN    instead of --lot, --sample and --accept: N,n,c, or a plan of\n"
    "                 up to 7 stages N,n1/a1/r1,n2/a2/r2,... (a count at most a_i\n"
    "                 accepts, at least r_i rejects, # for no acceptance; the last\n"
    "                 stage n/a); each sample comes from the items not yet sampled\n"
    "  --double       design a double plan (n1, a1, r1, n2 = k n1, a2) with the\n"
    "                 smallest average sample number (ASN) at the AQL\n"
    "  --ratio k      n2 = k n1 for --double: 1 (default) or 2\n"
    "  --min-ati      design the plan of least average total inspection at the\n"
    "                 process average that protects at the LTPD or by the AOQL\n"
    "  --average P    the process average, a fraction (with --min-ati)\n"
    "  --aoql L       the largest average outgoing quality allowed (with --min-ati)\n"
    "  --aql A        with standard and scheme: one of the table's 26 AQL values,\n"
    "                 in percent (0.010 ... 1000)\n"
    "  --level L      inspection level S-1, S-2, S-3, S-4, I, II (default), III\n"
    "  --inspection I normal (default), tightened or reduced\n"
    "  --no-reduced   the scheme never switches to reduced inspection\n"
    "  --simulate K   simulate K lots at the fraction --p (seeded by --seed)\n"
    "  -o FILE.csv    also write the plan's curve as a Tamrel result file (for a\n"
    "                 plan of several stages, its curve rows as CSV)\n"
    "\n"
    "Fractions become whole numbers of items as in tamrel: D = N * p rounded, kept\n"
    "within 1 ... N - 1. Exit status: 0 done, 1 no plan or a file not written,\n"
    "2 a usage error.\n";

constexpr std::int32_t largest_lot = 2'000'000'000;
constexpr std::int32_t default_points = 50;
constexpr std::int32_t most_points = 100'000;
// Below this margin a plan meets a risk point only barely; the report says by
// how much.
constexpr double thin_margin = 1e-5;

struct options {
    std::string command;
    bool help = false, version = false;
    bool terminal = false;  // standard error is a terminal: long work shows its progress
    std::optional<std::int32_t> lot, sample, accept, points, ratio;
    std::optional<multiple_plan> plan;  // --plan
    bool double_plan = false;           // --double
    bool approximations = false;        // --approx: curve's binomial and Poisson columns
    bool explain = false;               // --explain: assess says what each figure means
    std::optional<double> aql, ltpd, alpha, beta, to, average, aoql;
    std::string aql_typed, ltpd_typed, average_typed;  // as typed, for the remark on whole items
    bool min_ati = false;                         // --min-ati
    std::string standard_aql, level, inspection_name;  // standard and scheme, as typed
    bool no_reduced = false;
    std::optional<std::int32_t> simulate;
    std::optional<double> lot_fraction;  // --p
    std::optional<std::int64_t> seed;
    std::optional<probability_level> aoql_level;  // --aoql as typed
    // The risks exactly as typed, for the decisions against them.
    std::optional<probability_level> alpha_level, beta_level;
    std::string output;
};

struct usage_problem {
    std::string what;  // empty: none
};

std::string option_text(std::string_view name, std::string_view value) {
    return std::string(name) + " " + std::string(value);
}

usage_problem take_count(std::string_view name, const char* text, std::int64_t least, std::int64_t most,
                         std::optional<std::int32_t>& into) {
    const auto value = strict_whole_number(text);
    if (!value) return {option_text(name, text) + ": not a whole number"};
    if (*value < least || *value > most) {
        return {option_text(name, text) + ": must be from " + grouped_count_text(least) + " to " +
                grouped_count_text(most)};
    }
    into = static_cast<std::int32_t>(*value);
    return {};
}

usage_problem take_fraction(std::string_view name, const char* text, std::optional<double>& into) {
    return {read_open_fraction(name, text, into)};
}

// The options after the command; a problem names the option at fault.
usage_problem parse(int argc, char** argv, options& o) {
    enum {
        lot = 1000, aql, ltpd, alpha, beta, accept, sample, to, points, help, version, plan, double_plan, ratio,
        min_ati, average, aoql_option, level, inspection_option, no_reduced, simulate, p_option, seed, approx, explain
    };
    static const option long_options[] = {
        {"lot", required_argument, nullptr, lot},       {"aql", required_argument, nullptr, aql},
        {"ltpd", required_argument, nullptr, ltpd},     {"alpha", required_argument, nullptr, alpha},
        {"beta", required_argument, nullptr, beta},     {"accept", required_argument, nullptr, accept},
        {"sample", required_argument, nullptr, sample}, {"to", required_argument, nullptr, to},
        {"points", required_argument, nullptr, points}, {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, help},           {"version", no_argument, nullptr, version},
        {"plan", required_argument, nullptr, plan},     {"double", no_argument, nullptr, double_plan},
        {"ratio", required_argument, nullptr, ratio},   {"min-ati", no_argument, nullptr, min_ati},
        {"average", required_argument, nullptr, average}, {"aoql", required_argument, nullptr, aoql_option},
        {"level", required_argument, nullptr, level},   {"inspection", required_argument, nullptr, inspection_option},
        {"no-reduced", no_argument, nullptr, no_reduced}, {"simulate", required_argument, nullptr, simulate},
        {"p", required_argument, nullptr, p_option},    {"seed", required_argument, nullptr, seed},
        {"approx", no_argument, nullptr, approx},
        {"explain", no_argument, nullptr, explain},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // a fresh scan, also when run more than once in a process
    opterr = 0;
    int option_index = 0;
    std::set<std::string> given;
    for (;;) {
        const int got = getopt_long(argc, argv, ":o:h", long_options, &option_index);
        if (got == -1) break;
        if (got == 'h' || got == help) {
            o.help = true;
            return {};
        }
        if (got == version) {
            o.version = true;
            return {};
        }
        if (got == '?' || got == ':') return {option_problem(got, argv, long_options)};
        const std::string name = got == 'o' ? "-o" : std::string("--") + long_options[option_index].name;
        if (std::string twice = once(given, name); !twice.empty()) return {twice};
        usage_problem problem;
        switch (got) {
            case lot:
                problem = take_count("--lot", optarg, 2, largest_lot, o.lot);
                break;
            case sample:
                problem = take_count("--sample", optarg, 1, largest_lot - 1, o.sample);
                break;
            case accept:
                problem = take_count("--accept", optarg, 0, largest_lot - 2, o.accept);
                break;
            case points:
                problem = take_count("--points", optarg, 2, most_points, o.points);
                break;
            case aql:
                if (o.command == "standard" || o.command == "scheme") {
                    if (!aql_column(optarg)) {
                        return {option_text("--aql", optarg) +
                                ": not one of the table's AQL values (0.010, 0.015, ... 10, 15, ... 1000)"};
                    }
                    o.standard_aql = optarg;
                } else {
                    problem = take_fraction("--aql", optarg, o.aql);
                    o.aql_typed = optarg;
                }
                break;
            case level:
                if (!level_index(optarg)) return {option_text("--level", optarg) + ": one of S-1, S-2, S-3, S-4, I, II, III"};
                o.level = optarg;
                break;
            case inspection_option:
                if (std::string_view(optarg) != "normal" && std::string_view(optarg) != "tightened" &&
                    std::string_view(optarg) != "reduced") {
                    return {option_text("--inspection", optarg) + ": one of normal, tightened, reduced"};
                }
                o.inspection_name = optarg;
                break;
            case no_reduced:
                o.no_reduced = true;
                break;
            case approx:
                o.approximations = true;
                break;
            case explain:
                o.explain = true;
                break;
            case simulate:
                problem = take_count("--simulate", optarg, 1, 10'000'000, o.simulate);
                break;
            case p_option:
                problem = take_fraction("--p", optarg, o.lot_fraction);
                break;
            case seed: {
                const auto value = strict_whole_number(optarg);
                if (!value || *value < 0) return {option_text("--seed", optarg) + ": not a whole number from 0"};
                o.seed = *value;
                break;
            }
            case ltpd:
                problem = take_fraction("--ltpd", optarg, o.ltpd);
                o.ltpd_typed = optarg;
                break;
            case alpha:
                problem = take_fraction("--alpha", optarg, o.alpha);
                if (problem.what.empty()) o.alpha_level = decimal_level(percent_as_decimal(optarg));
                break;
            case beta:
                problem = take_fraction("--beta", optarg, o.beta);
                if (problem.what.empty()) o.beta_level = decimal_level(percent_as_decimal(optarg));
                break;
            case to:
                problem = take_fraction("--to", optarg, o.to);
                break;
            case 'o':
                if (*optarg == '\0') return {"-o: needs a file name"};
                o.output = optarg;
                break;
            case plan: {
                multiple_plan read;
                if (const std::string why = read_plan_text(optarg, read); !why.empty()) {
                    return {option_text("--plan", optarg) + ": " + why};
                }
                o.plan = std::move(read);
                break;
            }
            case double_plan:
                o.double_plan = true;
                break;
            case ratio:
                problem = take_count("--ratio", optarg, 1, 2, o.ratio);
                break;
            case min_ati:
                o.min_ati = true;
                break;
            case average:
                problem = take_fraction("--average", optarg, o.average);
                o.average_typed = optarg;
                break;
            case aoql_option:
                problem = take_fraction("--aoql", optarg, o.aoql);
                if (problem.what.empty()) o.aoql_level = decimal_level(percent_as_decimal(optarg));
                break;
        }
        if (!problem.what.empty()) return problem;
    }
    if (optind < argc) return {"unexpected argument " + std::string(argv[optind])};
    return {};
}

// What each command needs and allows, and how the values relate.
usage_problem check(const options& o) {
    auto refuse = [&](bool given, std::string_view name) -> usage_problem {
        if (given) return {std::string(name) + ": does not apply to " + o.command};
        return {};
    };
    auto need = [](bool given, std::string_view name) -> usage_problem {
        if (!given) return {std::string(name) + ": required"};
        return {};
    };
    std::vector<usage_problem> problems;
    if (o.explain && o.command != "assess") return {"--explain: does not apply to " + o.command};
    if (o.command == "standard" || o.command == "scheme") {
        problems.push_back(need(o.lot.has_value(), "--lot"));
        problems.push_back(need(!o.standard_aql.empty(), "--aql"));
        for (const auto& [given, name] :
             {std::pair{o.sample.has_value(), "--sample"}, {o.accept.has_value(), "--accept"},
              {o.ltpd.has_value(), "--ltpd"}, {o.alpha.has_value(), "--alpha"}, {o.beta.has_value(), "--beta"},
              {o.plan.has_value(), "--plan"}, {o.double_plan, "--double"}, {o.ratio.has_value(), "--ratio"},
              {o.min_ati, "--min-ati"}, {o.average.has_value(), "--average"}, {o.aoql.has_value(), "--aoql"},
              {!o.output.empty(), "-o"}}) {
            problems.push_back(refuse(given, name));
        }
        if (o.command == "standard") {
            for (const auto& [given, name] : {std::pair{o.to.has_value(), "--to"}, {o.points.has_value(), "--points"},
                                              {o.no_reduced, "--no-reduced"}, {o.simulate.has_value(), "--simulate"},
                                              {o.lot_fraction.has_value(), "--p"}, {o.seed.has_value(), "--seed"}}) {
                problems.push_back(refuse(given, name));
            }
        } else {
            problems.push_back(refuse(!o.inspection_name.empty(), "--inspection"));
            if (o.simulate && !o.lot_fraction) problems.push_back({"--p: required with --simulate"});
            if (!o.simulate && o.lot_fraction) problems.push_back({"--p: has no effect without --simulate"});
            if (!o.simulate && o.seed) problems.push_back({"--seed: has no effect without --simulate"});
            if (o.simulate && (o.to || o.points)) problems.push_back({"--to, --points: do not apply with --simulate"});
        }
        for (const auto& p : problems) {
            if (!p.what.empty()) return p;
        }
        return {};
    }
    if (o.approximations && o.command != "curve") problems.push_back({"--approx: does not apply to " + o.command});
    if (o.approximations && o.plan && !as_single(*o.plan)) {
        problems.push_back({"--approx: the binomial and Poisson values are for single plans"});
    }
    for (const auto& [given, name] : {std::pair{!o.level.empty(), "--level"}, {!o.inspection_name.empty(), "--inspection"},
                                      {o.no_reduced, "--no-reduced"}, {o.simulate.has_value(), "--simulate"},
                                      {o.lot_fraction.has_value(), "--p"}, {o.seed.has_value(), "--seed"}}) {
        if (given) problems.push_back({std::string(name) + ": does not apply to " + o.command});
    }
    if (o.plan) {
        // The plan is given whole.
        for (const auto& [given, name] : {std::pair{o.lot.has_value(), "--lot"}, {o.sample.has_value(), "--sample"},
                                          {o.accept.has_value(), "--accept"}}) {
            if (given) problems.push_back({std::string(name) + ": does not apply with --plan (it holds the whole plan)"});
        }
    } else {
        problems.push_back(need(o.lot.has_value(), "--lot"));
    }
    if (o.command == "design" && o.min_ati) {
        problems.push_back(refuse(o.plan.has_value(), "--plan"));
        problems.push_back(need(o.average.has_value(), "--average"));
        if (!o.ltpd && !o.aoql) problems.push_back({"--ltpd or --aoql: one is required with --min-ati"});
        if (o.ltpd && o.aoql) problems.push_back({"--aoql: does not apply with --ltpd (give one of them)"});
        if (o.aoql && o.beta) problems.push_back({"--beta: has no effect with --aoql (there is no consumer's point)"});
        if (!o.double_plan && o.ratio) problems.push_back({"--ratio: has no effect without --double"});
        for (const auto& [given, name] : {std::pair{o.aql.has_value(), "--aql"}, {o.accept.has_value(), "--accept"},
                                          {o.alpha.has_value(), "--alpha"}, {o.sample.has_value(), "--sample"},
                                          {o.to.has_value(), "--to"}, {o.points.has_value(), "--points"}}) {
            if (given) problems.push_back({std::string(name) + ": does not apply with --min-ati"});
        }
    } else if (o.command == "design") {
        problems.push_back(refuse(o.plan.has_value(), "--plan"));
        problems.push_back(need(o.ltpd.has_value(), "--ltpd"));
        if (o.average) problems.push_back({"--average: has no effect without --min-ati"});
        if (o.aoql) problems.push_back({"--aoql: has no effect without --min-ati"});
        if (o.double_plan) {
            problems.push_back(need(o.aql.has_value(), "--aql"));
            if (o.accept) problems.push_back({"--accept: does not apply with --double"});
        } else {
            if (o.ratio) problems.push_back({"--ratio: has no effect without --double"});
            if (!o.aql && !o.accept) problems.push_back({"--aql or --accept: one is required"});
            if (o.aql && o.accept) problems.push_back({"--accept: does not apply with --aql (give one of them)"});
        }
        if (o.accept && o.alpha) problems.push_back({"--alpha: has no effect with --accept (there is no producer's point)"});
        problems.push_back(refuse(o.sample.has_value(), "--sample"));
        problems.push_back(refuse(o.to.has_value(), "--to"));
        problems.push_back(refuse(o.points.has_value(), "--points"));
    } else if (o.command == "assess" || o.command == "curve") {
        problems.push_back(refuse(o.double_plan, "--double"));
        problems.push_back(refuse(o.ratio.has_value(), "--ratio"));
        problems.push_back(refuse(o.min_ati, "--min-ati"));
        problems.push_back(refuse(o.average.has_value(), "--average"));
        problems.push_back(refuse(o.aoql.has_value(), "--aoql"));
        if (!o.plan) {
            problems.push_back(need(o.sample.has_value(), "--sample"));
            problems.push_back(need(o.accept.has_value(), "--accept"));
        }
        if (o.command == "assess") {
            if (o.alpha && !o.aql) problems.push_back({"--alpha: has no effect without --aql"});
            if (o.beta && !o.ltpd) problems.push_back({"--beta: has no effect without --ltpd"});
            problems.push_back(refuse(o.to.has_value(), "--to"));
            problems.push_back(refuse(o.points.has_value(), "--points"));
            problems.push_back(refuse(!o.output.empty(), "-o"));
        } else {
            for (const auto& [given, name] : {std::pair{o.aql.has_value(), "--aql"}, {o.ltpd.has_value(), "--ltpd"},
                                              {o.alpha.has_value(), "--alpha"}, {o.beta.has_value(), "--beta"}}) {
                problems.push_back(refuse(given, name));
            }
        }
    }
    for (const auto& p : problems) {
        if (!p.what.empty()) return p;
    }
    if (o.lot && o.sample && *o.sample > *o.lot - 1) {
        return {"--sample " + count_text(*o.sample) + ": must be from 1 to N - 1 = " + grouped_count_text(*o.lot - 1)};
    }
    if (o.sample && o.accept && *o.accept > *o.sample - 1) {
        return {"--accept " + count_text(*o.accept) + ": must be from 0 to n - 1 = " +
                grouped_count_text(*o.sample - 1)};
    }
    if (o.command == "design" && o.lot && o.accept && *o.accept > *o.lot - 2) {
        return {"--accept " + count_text(*o.accept) + ": must be from 0 to N - 2 = " + grouped_count_text(*o.lot - 2)};
    }
    if (o.aql && o.ltpd && !(*o.aql < *o.ltpd)) return {"--aql: must lie below --ltpd"};
    return {};
}

struct risk_point {
    std::int32_t D;
    double p;  // corrected: D / N
};

risk_point settle(std::int32_t N, double p) {
    const settled_fraction s = settle_fraction(N, p);
    return {s.D, s.p};
}

// Where the typed fraction of N items is not a whole number, the line that
// says how it was taken ("AQL 0.65% of 500 items is 3.25 items: taken as D = 3,
// p = 0.00600"); else nothing.
std::string whole_items_remark(std::string_view name, const std::string& typed, std::int32_t N, const risk_point& point) {
    const std::optional<probability_level> level = decimal_level(percent_as_decimal(typed));
    if (!level) return "";
    const exact_count items = times_level(*level, N);
    if (items.whole && std::stoll(items.text) == point.D) return "";
    return std::string(name) + " " + typed + " of " + count_text(N) + " items is " + items.text +
           (items.text == "1" ? " item" : " items") + ": taken as D = " + count_text(point.D) + ", p = " +
           measure_text(point.p) + "\n";
}

std::string point_text(std::string_view name, const risk_point& point) {
    return std::string(name) + " p = " + measure_text(point.p) + " (D = " + count_text(point.D) + ")";
}

// What a long run says while it works: one line on standard error, rewritten
// in place, once the work has run for a second, and only on a terminal (a log
// or a pipe gets nothing). Cleared when the work ends.
struct progress_line {
    std::ostream& err;
    bool terminal;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), shown{};
    std::size_t width = 0;  // of the text now on the line
};

// Whether the line is to be written now: on a terminal, after the first
// second, at most ten times a second. Asked before the text is made, since
// the work asks very often.
bool progress_due(const progress_line& line) {
    if (!line.terminal) return false;
    const auto now = std::chrono::steady_clock::now();
    return now - line.started >= std::chrono::seconds(1) && now - line.shown >= std::chrono::milliseconds(100);
}

void show_progress(progress_line& line, const std::string& text) {
    line.shown = std::chrono::steady_clock::now();
    const std::string shown = std::string(program) + ": " + text;
    line.err << '\r' << shown << std::string(line.width > shown.size() ? line.width - shown.size() : 0, ' ')
             << std::flush;
    line.width = shown.size();
}

void end_progress(progress_line& line) {
    if (line.width == 0) return;
    line.err << '\r' << std::string(line.width, ' ') << '\r' << std::flush;
    line.width = 0;
}

// The D of the curve's rows: from 1 to last, at most count (>= 1) of them,
// evenly spread; one row is the last.
std::vector<std::int32_t> curve_items(std::int32_t last, std::int32_t count) {
    std::vector<std::int32_t> items;
    if (count == 1) return {last};
    if (last - 1 < count) {
        for (std::int32_t D = 1; D <= last; ++D) items.push_back(D);
        return items;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const auto D = static_cast<std::int32_t>(1 + (std::int64_t{last} - 1) * i / (count - 1));
        if (items.empty() || D != items.back()) items.push_back(D);
    }
    return items;
}

struct curve_row {
    std::int32_t D;
    double p, Pa, ASN, AOQ, ATI;
};

std::vector<curve_row> curve_of(const multiple_plan& plan, const std::optional<double>& to, std::int32_t count,
                                progress_line* progress = nullptr) {
    const std::int32_t last = to ? settle_fraction(plan.N, *to).D : first_D_with_multiple_pa_below(plan, curve_end_level());
    // From D = 0 (no nonconforming item, Pa = 1), as the picture starts.
    std::vector<std::int32_t> items{0};
    for (const std::int32_t D : curve_items(last, count - 1)) items.push_back(D);
    std::vector<curve_row> rows(items.size());
    // The rows on all cores, a block at a time between reports of progress;
    // each row is computed as alone, so the bits are the same.
    constexpr std::size_t block = 256;
    for (std::size_t from = 0; from < items.size(); from += block) {
        parallel_for(std::min(block, items.size() - from), [&](std::size_t k) {
            const std::size_t i = from + k;
            const std::int32_t D = items[i];
            const multiple_oc oc = multiple_plan_oc(plan, D);
            rows[i] = {D, corrected_fraction(plan.N, D), oc.Pa, oc.ASN, oc.AOQ, oc.ATI};
        });
        if (progress != nullptr && progress_due(*progress)) {
            show_progress(*progress, "curve: " + grouped_count_text(static_cast<std::int64_t>(from + block)) + " of " +
                                         grouped_count_text(static_cast<std::int64_t>(items.size())) + " rows");
        }
    }
    if (progress != nullptr) end_progress(*progress);
    return rows;
}

// One curve row as printed, its fields joined by separator.
std::string row_text(const curve_row& row, bool with_asn, char separator) {
    std::string text = joined(measure_text(row.p), std::string(1, separator), count_text(row.D));
    text += separator + measure_text(row.Pa);
    if (with_asn) text += separator + items_text(row.ASN);
    text += separator + measure_text(row.AOQ);
    text += separator + items_text(row.ATI);
    return text;
}

// The curve at path: for a single plan as a Tamrel result file, as the
// dialogue would have written it for these points; for a plan of several
// stages, which that format cannot hold, the rows as CSV under their header.
bool write_curve_file(const std::string& path, const multiple_plan& plan, const std::vector<curve_row>& rows,
                      std::ostream& err) {
    std::string text;
    if (const auto single = as_single(plan)) {
        // The dialogue's points have at least one nonconforming item: the
        // row of D = 0 is not one of them.
        results::plan_curve curve{plan.N, single->n, single->c, {}};
        for (const curve_row& row : rows) {
            if (row.D > 0) curve.points.push_back({row.p, row.Pa, row.D});
        }
        text = results::result_file_text({curve});
    } else {
        text = "p,D,Pa,ASN,AOQ,ATI\n";
        for (const curve_row& row : rows) text += row_text(row, true, ',') + "\n";
    }
    std::string error;
    if (results::write_output_file(path, text, error)) return true;
    err << program << ": " << error << "\n";
    return false;
}

int fail(std::ostream& err, const std::string& why) {
    err << program << ": " << why << "\n";
    return 1;
}

// The risks as levels: typed, or the defaults 0.05 and 0.10.
probability_level alpha_of(const options& o) { return o.alpha_level.value_or(fraction_level(5, 100)); }
probability_level beta_of(const options& o) { return o.beta_level.value_or(fraction_level(10, 100)); }

// What a decision that could not be settled exactly adds to its line.
std::string within_text(const exactness& how) {
    if (how.settled) return "";
    return " to within " + margin_text(how.within);
}

// The double plan of least ASN at the AQL, beside the single plan.
int design_double_plan(const options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    const risk_point producer = settle(N, *o.aql), consumer = settle(N, *o.ltpd);
    const std::int32_t ratio = o.ratio.value_or(1);
    out << "lot: N = " << count_text(N) << "\n";
    out << point_text("producer's point: AQL", producer) << ", Pa at least "
        << measure_text(complement_level(alpha).value) << "\n"
        << whole_items_remark("AQL", o.aql_typed, N, producer);
    out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(beta.value) << "\n"
        << whole_items_remark("LTPD", o.ltpd_typed, N, consumer);
    if (producer.D == consumer.D) {
        return fail(err, "with N = " + count_text(N) + " the AQL and the LTPD both mean D = " + count_text(consumer.D) +
                             ": no plan can tell them apart");
    }
    const double_design found = design_double(N, producer.D, consumer.D, complement_level(alpha), beta, ratio);
    if (!found.found) {
        return fail(err, "no double plan with n2 = " + count_text(ratio) + " n1 of the " + count_text(N) +
                             " items meets both points");
    }
    out << "n1 a1 r1 n2 a2 ASN(AQL) Pa(AQL) Pa(LTPD)\n";
    const std::size_t shown = std::min(found.by_asn.size(), rows_kept);
    for (std::size_t i = 0; i < shown; ++i) {
        const double_candidate& c = found.by_asn[i];
        const plan_stage &first = c.plan.stages[0], &second = c.plan.stages[1];
        out << count_text(first.n) << " " << count_text(first.accept) << " " << count_text(first.reject) << " "
            << count_text(second.n) << " " << count_text(second.accept) << " " << items_text(c.asn_at_aql) << " "
            << measure_text(c.at_aql.Pa) << " " << measure_text(c.at_ltpd.Pa);
        if (c.plan.stages[0].n == found.best.plan.stages[0].n && first.accept == found.best.plan.stages[0].accept &&
            first.reject == found.best.plan.stages[0].reject && second.accept == found.best.plan.stages[1].accept) {
            out << " best";
        }
        out << "\n";
    }
    const plan_design single = design_two_point(N, producer.D, consumer.D, complement_level(alpha), beta);
    if (single.outcome == design_outcome::found) {
        out << "single plan for comparison: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c)
            << "\n";
        const double fewer = 100 * (1 - found.best.asn_at_aql / single.plan.n);
        out << "ASN at the AQL: " << items_text(found.best.asn_at_aql) << " against " << count_text(single.plan.n)
            << " (" << chars_text(std::fabs(fewer), std::chars_format::fixed, 1) << " % "
            << (fewer >= 0 ? "fewer" : "more") << " items)\n";
    }
    const plan_stage &first = found.best.plan.stages[0], &second = found.best.plan.stages[1];
    out << "plan: n1 = " << count_text(first.n) << ", a1 = " << count_text(first.accept) << ", r1 = "
        << count_text(first.reject) << ", n2 = " << count_text(second.n) << ", a2 = " << count_text(second.accept)
        << "\n";
    if (!o.output.empty() && !write_curve_file(o.output, found.best.plan, curve_of(found.best.plan, {}, default_points), err)) {
        return 1;
    }
    return 0;
}

// The plan of least ATI at the process average, single or double.
int design_least_inspection(const options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const risk_point average = settle(N, *o.average);
    protection asked{std::nullopt, beta_of(o), o.aoql_level};
    out << "lot: N = " << count_text(N) << "\n";
    out << point_text("process average:", average) << "\n" << whole_items_remark("process average", o.average_typed, N, average);
    if (o.ltpd) {
        const risk_point consumer = settle(N, *o.ltpd);
        asked.D_ltpd = consumer.D;
        out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(asked.beta.value)
            << "\n" << whole_items_remark("LTPD", o.ltpd_typed, N, consumer);
        if (average.D >= consumer.D) return fail(err, "the process average is at or above the LTPD: inspect every item");
    } else {
        out << "protection: AOQL at most " << measure_text(*o.aoql) << "\n";
        if (*o.average >= *o.aoql) return fail(err, "the process average is at or above the AOQL limit: inspect every item");
    }
    const std::string unprotectable =
        "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) + " items gives the protection: inspect every item";
    const inspection_design single = least_inspection(N, average.D, asked);
    if (o.double_plan) {
        const double_inspection found = least_double_inspection(N, average.D, asked, o.ratio.value_or(1));
        if (!found.found) return fail(err, "no double plan of the family gives the protection: inspect every item");
        out << "n1 a1 r1 n2 a2 ATI(p\u0304) Pa(p\u0304) ASN(p\u0304)\n";
        for (std::size_t i = 0; i < std::min(found.by_ati.size(), rows_kept); ++i) {
            const auto& [plan, at] = found.by_ati[i];
            const plan_stage &first = plan.stages[0], &second = plan.stages[1];
            out << count_text(first.n) << " " << count_text(first.accept) << " " << count_text(first.reject) << " "
                << count_text(second.n) << " " << count_text(second.accept) << " " << items_text(at.ATI) << " "
                << measure_text(at.Pa) << " " << items_text(at.ASN) << (i == 0 ? " best" : "") << "\n";
        }
        if (single.outcome == inspection_outcome::found) {
            const inspection_row& row = *std::find_if(single.rows.begin(), single.rows.end(), [&](const inspection_row& r) {
                return r.c == single.plan.c;
            });
            out << "single plan for comparison: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c)
                << ", ATI(p\u0304) = " << items_text(row.ATI) << "\n";
        }
        const plan_stage &first = found.best.stages[0], &second = found.best.stages[1];
        out << "plan: n1 = " << count_text(first.n) << ", a1 = " << count_text(first.accept) << ", r1 = "
            << count_text(first.reject) << ", n2 = " << count_text(second.n) << ", a2 = " << count_text(second.accept)
            << "\n";
        return 0;
    }
    if (single.outcome != inspection_outcome::found) return fail(err, unprotectable);
    out << "c n ATI(p\u0304) Pa(p\u0304) AOQL p10\n";
    for (const inspection_row& row : single.rows) {
        const sampling_plan plan{N, row.n, row.c};
        const level_point p10 = largest_D_with_pa_at_least(plan, fraction_level(1, 10));
        out << count_text(row.c) << " " << count_text(row.n) << " " << items_text(row.ATI) << " "
            << measure_text(row.at_average.accept) << " " << measure_text(average_outgoing_quality_limit(plan).AOQ) << " "
            << (p10.D ? measure_text(corrected_fraction(N, *p10.D)) : std::string("none"))
            << (row.c == single.plan.c ? " best" + within_text(single.how) : std::string()) << "\n";
    }
    if (o.ltpd) {
        const aoql_point limit = average_outgoing_quality_limit(single.plan);
        out << "protection by the AOQL: AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.p)
            << " (D = " << count_text(limit.D) << ")" << within_text(limit.how) << "\n";
    } else {
        const level_point p10 = largest_D_with_pa_at_least(single.plan, fraction_level(1, 10));
        out << "protection at the LTPD: p10 = "
            << (p10.D ? measure_text(corrected_fraction(N, *p10.D)) + " (D = " + count_text(*p10.D) + ")"
                      : std::string("none"))
            << within_text(p10.how) << "\n";
    }
    out << "plan: n = " << count_text(single.plan.n) << ", c = " << count_text(single.plan.c) << "\n";
    return 0;
}

int design(const options& o, std::ostream& out, std::ostream& err) {
    if (o.min_ati) return design_least_inspection(o, out, err);
    if (o.double_plan) return design_double_plan(o, out, err);
    const std::int32_t N = *o.lot;
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    const risk_point consumer = settle(N, *o.ltpd);
    std::optional<risk_point> producer;
    if (o.aql) producer = settle(N, *o.aql);

    out << "lot: N = " << count_text(N) << "\n";
    if (producer) {
        out << point_text("producer's point: AQL", *producer) << ", Pa at least "
            << measure_text(complement_level(alpha).value) << "\n"
            << whole_items_remark("AQL", o.aql_typed, N, *producer);
    }
    out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(beta.value) << "\n"
        << whole_items_remark("LTPD", o.ltpd_typed, N, consumer);

    progress_line progress{err, o.terminal};
    const plan_design found =
        producer ? design_two_point(N, producer->D, consumer.D, complement_level(alpha), beta,
                                    [&](std::int32_t c, std::int32_t n) {
                                        if (!progress_due(progress)) return;
                                        show_progress(progress, "design: c = " + grouped_count_text(c) + ", n = " +
                                                                    grouped_count_text(n) + " so far");
                                    })
                 : design_one_point(N, consumer.D, *o.accept, beta);
    end_progress(progress);
    switch (found.outcome) {
        case design_outcome::found:
            break;
        case design_outcome::same_items:
            return fail(err, "with N = " + count_text(N) + " the AQL and the LTPD both mean D = " +
                                 count_text(consumer.D) + (consumer.D == 1 ? " nonconforming item" : " nonconforming items") +
                                 ": no plan can tell them apart");
        case design_outcome::consumer_unreachable:
            return fail(err, "not even a sample of " + count_text(N - 1) + " of the " + count_text(N) +
                                 " items meets the consumer's point" +
                                 (producer ? std::string() : " with c = " + count_text(*o.accept)) +
                                 ": inspect every item");
        case design_outcome::both_unreachable:
            return fail(err, "no sample of up to " + count_text(N - 1) + " of the " + count_text(N) +
                                 " items meets both points: inspect every item");
    }

    out << (producer ? "c n Pa(AQL) Pa(LTPD)\n" : "c n Pa(LTPD)\n");
    for (const design_row& row : found.rows) {
        out << count_text(row.c) << " " << count_text(row.n) << " ";
        if (producer) out << measure_text(row.aql.accept) << " ";
        out << measure_text(row.ltpd.accept);
        if (row.c == found.plan.c) out << (producer ? " meets both" : " meets") << within_text(row.how);
        out << "\n";
    }
    const design_row& chosen = found.rows.back();
    // The margins from the small tails: alpha - P(reject) at the AQL, beta - Pa
    // at the LTPD; an exact tie is said as such.
    auto margin = [&](std::string_view point, const comparison& check, double by) {
        if (check.settled && check.sign == 0) {
            out << "meets the " << point << " point exactly\n";
        } else if (by < thin_margin) {
            out << "meets the " << point << " point by only " << margin_text(by) << "\n";
        }
    };
    if (producer) margin("AQL", chosen.aql_check, alpha.value - chosen.aql.reject);
    margin("LTPD", chosen.ltpd_check, beta.value - chosen.ltpd.accept);
    if (2 * std::int64_t{found.plan.n} > N) {
        // A sample of most of the lot: the inspection saved may not pay for the plan.
        out << "the sample is " << count_text(std::llround(100.0 * found.plan.n / N))
            << " % of the lot: inspecting every item may cost less\n";
    }
    out << "plan: n = " << count_text(found.plan.n) << ", c = " << count_text(found.plan.c) << "\n";
    if (!o.output.empty() &&
        !write_curve_file(o.output, single_stage(found.plan), curve_of(single_stage(found.plan), {}, default_points), err)) {
        return 1;
    }
    return 0;
}

// The plan of assess and curve: --plan, or --lot, --sample and --accept.
multiple_plan plan_of(const options& o) {
    if (o.plan) return *o.plan;
    return single_stage({*o.lot, *o.sample, *o.accept});
}

// What assess --explain says under each figure: one plain sentence each.
namespace explained {

std::string plan(const multiple_plan& plan) {
    if (const auto single = as_single(plan)) {
        const std::string accepted =
            single->c == 0 ? "no nonconforming item" : "at most " + count_text(single->c) + " nonconforming items";
        return "A sample of " + count_text(single->n) + " items is drawn from each lot of " + count_text(plan.N) +
               "; the lot is accepted if the sample holds " + accepted + ", else rejected.";
    }
    return "Samples are drawn one after another, up to " + count_text(static_cast<std::int64_t>(plan.stages.size())) +
           "; after each, the lot is accepted if the nonconforming items found so far are at most the stage's "
           "acceptance number, rejected if they reach its rejection number, and otherwise the next sample is drawn.";
}

std::string producer(const risk_point& point, std::int32_t N, bool meets) {
    return "The producer's risk is the chance that a lot as good as the AQL (" + count_text(point.D) + " of " +
           count_text(N) + " items nonconforming) is rejected all the same; the plan " +
           (meets ? "keeps it within" : "lets it exceed") + " alpha.";
}

std::string consumer(const risk_point& point, std::int32_t N, bool meets) {
    return "The consumer's risk is the chance that a lot as bad as the LTPD (" + count_text(point.D) + " of " +
           count_text(N) + " items nonconforming) is accepted all the same; the plan " +
           (meets ? "keeps it within" : "lets it exceed") + " beta.";
}

std::string level(std::string_view name, bool found) {
    if (name == "p95") {
        return found ? "A lot whose fraction nonconforming is at most p95 is accepted at least 95 times in 100: the "
                       "quality a producer can count on having accepted."
                     : "Not even a lot with a single nonconforming item is accepted 95 times in 100: a producer can "
                       "count on no quality being accepted that often.";
    }
    if (name == "p50") {
        return found ? "A lot at p50 is still accepted at least half the time; with one nonconforming item more, it "
                       "is rejected more often than accepted."
                     : "Even a lot with a single nonconforming item is rejected more often than accepted.";
    }
    return found ? "A lot worse than p10 is accepted fewer than 10 times in 100: the protection a consumer gets "
                   "against bad lots."
                 : "Even a lot with a single nonconforming item is accepted fewer than 10 times in 100.";
}

constexpr std::string_view aoql =
    "If every rejected lot is inspected in full and its nonconforming items replaced, the outgoing quality is on "
    "average never worse than the AOQL, whatever the incoming quality.";
constexpr std::string_view ati =
    "The items inspected per lot on average, the sample and the whole of every rejected lot, at the incoming "
    "quality where the AOQL is reached.";
constexpr std::string_view single_asn = "Every lot has all of its one sample inspected before it is decided.";
constexpr std::string_view multiple_asn =
    "The items sampled per lot on average before it is decided: a lot clearly good or clearly bad is decided "
    "at an early stage.";

}  // namespace explained

int assess(const options& o, std::ostream& out) {
    const multiple_plan plan = plan_of(o);
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    // With --explain, the sentence under the figure.
    auto say = [&](std::string_view sentence) {
        if (o.explain) out << "  " << sentence << "\n";
    };
    out << "plan: " << plan_numbers_text(plan, false) << "\n";
    say(explained::plan(plan));
    // Each risk from the tail that is small, never as 1 minus the other.
    std::optional<multiple_oc> at_aql, at_ltpd;
    if (o.aql) {
        const risk_point point = settle(plan.N, *o.aql);
        at_aql = multiple_plan_oc(plan, point.D);
        exactness how;
        const comparison made = compare_multiple_accept(plan, point.D, *at_aql, complement_level(alpha));
        how.note(made);
        out << point_text("producer's point: AQL", point) << ", Pa = " << measure_text(at_aql->Pa)
            << ", producer's risk = " << measure_text(at_aql->reject) << ": "
            << (made.sign >= 0 ? "meets" : "does not meet") << " alpha = " << measure_text(alpha.value)
            << within_text(how) << "\n" << whole_items_remark("AQL", o.aql_typed, plan.N, point);
        say(explained::producer(point, plan.N, made.sign >= 0));
    }
    if (o.ltpd) {
        const risk_point point = settle(plan.N, *o.ltpd);
        at_ltpd = multiple_plan_oc(plan, point.D);
        exactness how;
        const comparison made = compare_multiple_accept(plan, point.D, *at_ltpd, beta);
        how.note(made);
        out << point_text("consumer's point: LTPD", point) << ", Pa = " << measure_text(at_ltpd->Pa)
            << ", consumer's risk = " << measure_text(at_ltpd->Pa) << ": "
            << (made.sign <= 0 ? "meets" : "does not meet") << " beta = " << measure_text(beta.value)
            << within_text(how) << "\n" << whole_items_remark("LTPD", o.ltpd_typed, plan.N, point);
        say(explained::consumer(point, plan.N, made.sign <= 0));
    }
    for (const auto& [name, level] :
         {std::pair{"p95", fraction_level(95, 100)}, {"p50", fraction_level(1, 2)}, {"p10", fraction_level(1, 10)}}) {
        out << name << " = ";
        const level_point found = largest_D_with_multiple_pa_at_least(plan, level);
        if (found.D) {
            out << measure_text(corrected_fraction(plan.N, *found.D)) << " (D = " << count_text(*found.D) << ")"
                << within_text(found.how) << "\n";
        } else {
            out << "none" << within_text(found.how) << "\n";
        }
        say(explained::level(name, found.D.has_value()));
    }
    const multiple_extremes extremes = multiple_plan_extremes(plan);
    out << "AOQL = " << measure_text(extremes.at_aoql.AOQ) << " at p = "
        << measure_text(corrected_fraction(plan.N, extremes.aoql_D)) << " (D = " << count_text(extremes.aoql_D) << ")"
        << within_text(extremes.how) << "\n";
    say(explained::aoql);
    out << "ATI = " << items_text(extremes.at_aoql.ATI) << " at the AOQL (Pa = " << measure_text(extremes.at_aoql.Pa)
        << ")\n";
    say(explained::ati);
    if (const auto single = as_single(plan)) {
        out << "ASN = " << count_text(single->n) << "\n";
        say(explained::single_asn);
        return 0;
    }
    std::vector<std::string> parts;
    if (at_aql) parts.push_back(items_text(at_aql->ASN) + " at the AQL");
    if (at_ltpd) parts.push_back(items_text(at_ltpd->ASN) + " at the LTPD");
    parts.push_back("largest " + items_text(extremes.largest_ASN) + " at p = " +
                    measure_text(corrected_fraction(plan.N, extremes.asn_D)) + " (D = " + count_text(extremes.asn_D) +
                    ")");
    out << "ASN = ";
    for (std::size_t i = 0; i < parts.size(); ++i) out << (i == 0 ? "" : ", ") << parts[i];
    out << "\n";
    say(explained::multiple_asn);
    return 0;
}

int curve(const options& o, std::ostream& out, std::ostream& err) {
    const multiple_plan plan = plan_of(o);
    progress_line progress{err, o.terminal};
    const std::vector<curve_row> rows = curve_of(plan, o.to, o.points.value_or(default_points), &progress);
    const bool with_asn = !as_single(plan);
    if (o.approximations) {
        // The binomial and Poisson values of the same plan at p = D / N, the
        // models that sample from an endless process.
        const sampling_plan single = *as_single(plan);
        out << "p D Pa Pa(binomial) Pa(Poisson) AOQ ATI\n";
        for (const curve_row& row : rows) {
            out << measure_text(row.p) << " " << count_text(row.D) << " " << measure_text(row.Pa) << " "
                << measure_text(binomial_acceptance(single.n, single.c, row.p)) << " "
                << measure_text(poisson_acceptance(single.n, single.c, row.p)) << " " << measure_text(row.AOQ) << " "
                << items_text(row.ATI) << "\n";
        }
    } else {
        out << (with_asn ? "p D Pa ASN AOQ ATI\n" : "p D Pa AOQ ATI\n");
        for (const curve_row& row : rows) out << row_text(row, with_asn, ' ') << "\n";
    }
    if (!o.output.empty() && !write_curve_file(o.output, plan, rows, err)) return 1;
    return 0;
}

// The standard's inspection of a name, and the name of an inspection.
inspection inspection_of(const std::string& name) {
    if (name == "tightened") return inspection::tightened;
    if (name == "reduced") return inspection::reduced;
    return inspection::normal;
}

std::string_view name_of(inspection which) {
    switch (which) {
        case inspection::normal: return "normal";
        case inspection::tightened: return "tightened";
        default: return "reduced";
    }
}

// "n = 125, Ac = 3, Re = 4"
std::string cell_plan_text(std::int32_t n, std::int32_t ac, std::int32_t re) {
    return "n = " + count_text(n) + ", Ac = " + count_text(ac) + ", Re = " + count_text(re);
}

int standard(const options& o, std::ostream& out) {
    const std::int32_t N = *o.lot;
    const int level = *level_index(o.level.empty() ? "II" : o.level);
    const int column = *aql_column(o.standard_aql);
    const code_letter letter = code_letter_for(N, level);
    const std::string lots = letter.range->lot_max == 0
                                 ? count_text(letter.range->lot_min) + " and over"
                                 : count_text(letter.range->lot_min) + " to " + count_text(letter.range->lot_max);
    out << "code letter: " << letter.letter << " (lot " << lots << ", level " << level_names[level] << ")\n";
    const bool per_hundred = column > 15;  // above 10: nonconformities per hundred units
    const double aql = decimal_level(aql_texts[column])->value / 100;
    const risk_point at_aql = settle(N, std::min(aql, 1.0));
    const std::vector<inspection> shown =
        o.inspection_name.empty() ? std::vector<inspection>{inspection::normal, inspection::tightened, inspection::reduced}
                                  : std::vector<inspection>{inspection_of(o.inspection_name)};
    for (const inspection which : shown) {
        const table_cell& cell = standard_cell(which, letter.letter, column);
        out << name_of(which) << ": " << cell_plan_text(cell.resolved_n, cell.resolved_ac, cell.resolved_re) << "\n";
        if (cell.kind == cell_kind::down || cell.kind == cell_kind::up) {
            out << "  AQL " << aql_texts[column] << " at " << letter.letter << " is an arrow "
                << (cell.kind == cell_kind::down ? "down" : "up") << ": use " << cell.resolved_letter << ", "
                << cell_plan_text(cell.resolved_n, cell.resolved_ac, cell.resolved_re) << "\n";
        }
        if (cell.resolved_n >= N) {
            out << "  n \u2265 N: inspect every item\n";
            continue;
        }
        if (per_hundred) {
            out << "  AQL " << aql_texts[column]
                << " is in nonconformities per hundred units: the exact figures for nonconforming items do not apply"
                   " (and Tamrel does not evaluate nonconformities)\n";
            continue;
        }
        // A reduced lot is accepted below Re (Ac < d < Re accepted, back to normal).
        const std::int32_t accept = which == inspection::reduced ? cell.resolved_re - 1 : cell.resolved_ac;
        const sampling_plan plan{N, cell.resolved_n, accept};
        const tail_pair tails = plan_tails(plan, at_aql.D);
        out << "  Pa at the AQL (D = " << count_text(at_aql.D) << ") = " << measure_text(tails.accept)
            << " (binomial at p = " << measure_text(aql) << ": "
            << measure_text(binomial_acceptance(cell.resolved_n, accept, aql)) << ")";
        if (which == inspection::reduced) {
            out << ", staying on reduced (d \u2264 Ac) = "
                << measure_text(plan_tails({N, cell.resolved_n, cell.resolved_ac}, at_aql.D).accept);
        }
        out << "\n  ";
        for (const auto& [name, level_value] :
             {std::pair{"p95", fraction_level(95, 100)}, {"p50", fraction_level(1, 2)}, {"p10", fraction_level(1, 10)}}) {
            const level_point found = largest_D_with_pa_at_least(plan, level_value);
            out << name << " = " << (found.D ? measure_text(corrected_fraction(N, *found.D)) : std::string("none"))
                << within_text(found.how) << ", ";
        }
        const aoql_point limit = average_outgoing_quality_limit(plan);
        out << "AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.p) << within_text(limit.how)
            << "\n";
    }
    const inspection asked = inspection_of(o.inspection_name);
    const table_cell& cell = standard_cell(asked, letter.letter, column);
    out << "plan: n = " << count_text(cell.resolved_n) << ", c = " << count_text(cell.resolved_ac) << "\n";
    return 0;
}

// A share as a percentage with one decimal.
std::string percent_text(double share) { return chars_text(100 * share, std::chars_format::fixed, 1); }

int scheme(const options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const int level = *level_index(o.level.empty() ? "II" : o.level);
    const int column = *aql_column(o.standard_aql);
    const code_letter letter = code_letter_for(N, level);
    const scheme_plans plans = scheme_plans_for(N, letter.letter, column);
    const bool reduced_allowed = !o.no_reduced;
    out << "code letter: " << letter.letter << ", normal: "
        << cell_plan_text(plans.normal.resolved_n, plans.normal.resolved_ac, plans.normal.resolved_re) << ", tightened: "
        << cell_plan_text(plans.tightened.resolved_n, plans.tightened.resolved_ac, plans.tightened.resolved_re)
        << ", reduced: " << cell_plan_text(plans.reduced.resolved_n, plans.reduced.resolved_ac, plans.reduced.resolved_re)
        << (reduced_allowed ? "" : " (not used)") << "\n";
    if (o.simulate) {
        const std::int32_t D = settle(N, *o.lot_fraction).D;
        std::mt19937_64 random(static_cast<std::uint64_t>(o.seed.value_or(1)));
        out << "lot inspection n d decision switch\n";
        scheme_state state;
        std::int64_t accepted = 0;
        for (std::int32_t lot = 1; lot <= *o.simulate; ++lot) {
            const table_cell& plan = state.on == inspection::normal      ? plans.normal
                                     : state.on == inspection::tightened ? plans.tightened
                                                                         : plans.reduced;
            const std::int32_t n = std::min(plan.resolved_n, N);
            const std::int32_t d = draw_sample(random, N, D, n);
            const scheme_step step = scheme_decision(plans, state, d, reduced_allowed);
            accepted += step.accepted ? 1 : 0;
            out << count_text(lot) << " " << name_of(state.on) << " " << count_text(n) << " " << count_text(d) << " "
                << (step.accepted ? "accepted" : "rejected") << (step.change.empty() ? "" : " ") << step.change << "\n";
            state = step.next;
        }
        const scheme_point expected = scheme_at(plans, D, reduced_allowed);
        out << "accepted " << count_text(accepted) << " of " << count_text(*o.simulate) << " lots ("
            << measure_text(static_cast<double>(accepted) / *o.simulate) << "); the chain's Pa(scheme) = "
            << measure_text(expected.Pa) << " at p = " << measure_text(corrected_fraction(N, D)) << " (D = "
            << count_text(D) << ")\n";
        return 0;
    }
    // The rows: p = 0, then D spread to --to (default where the normal plan's
    // curve ends).
    const sampling_plan normal_plan{N, std::min(plans.normal.resolved_n, N - 1), plans.normal.resolved_ac};
    const std::int32_t last = o.to ? settle(N, *o.to).D : first_D_with_pa_below(normal_plan, curve_end_level());
    std::vector<std::int32_t> items{0};
    for (const std::int32_t D : curve_items(last, o.points.value_or(default_points) - 1)) items.push_back(D);
    std::vector<scheme_point> points(items.size());
    parallel_for(items.size(), [&](std::size_t i) { points[i] = scheme_at(plans, items[i], reduced_allowed); });
    (void)err;
    out << "p D Pa(normal) Pa(tightened) Pa(reduced) Pa(scheme) ASN(scheme) normal% tightened% reduced% lots-to-stop\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const scheme_point& point = points[i];
        out << measure_text(corrected_fraction(N, items[i])) << " " << count_text(items[i]) << " "
            << measure_text(point.chances.normal_accept) << " " << measure_text(point.chances.tightened_accept) << " "
            << measure_text(point.chances.reduced_accept) << " " << measure_text(point.Pa) << " "
            << items_text(point.ASN) << " " << percent_text(point.normal_share) << " "
            << percent_text(point.tightened_share) << " " << percent_text(point.reduced_share) << " "
            << (point.lots_to_stop ? items_text(*point.lots_to_stop) : std::string("never")) << "\n";
    }
    return 0;
}

int usage_error(std::ostream& err, const std::string& what) {
    err << program << ": " << what << "\n" << usage;
    return 2;
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    if (argc < 2) return usage_error(err, "no command given");
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        out << usage << help;
        return 0;
    }
    if (first == "--version") {
        out << program << " " << TAMREL_VERSION << "\n";
        return 0;
    }
    options o;
    o.command = first;
    o.terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    if (o.command != "design" && o.command != "assess" && o.command != "curve" && o.command != "standard" &&
        o.command != "scheme") {
        return usage_error(err, first.substr(0, 1) == "-" ? "the command comes first: design, assess, curve, standard or scheme"
                                                          : "unknown command " + o.command);
    }
    // The command's options, parsed as if the command were the program's name.
    if (const usage_problem p = parse(argc - 1, argv + 1, o); !p.what.empty()) return usage_error(err, p.what);
    if (o.help) {
        out << usage << help;
        return 0;
    }
    if (o.version) {
        out << program << " " << TAMREL_VERSION << "\n";
        return 0;
    }
    if (const usage_problem p = check(o); !p.what.empty()) return usage_error(err, p.what);
    if (o.command == "design") return design(o, out, err);
    if (o.command == "assess") return assess(o, out);
    if (o.command == "standard") return standard(o, out);
    if (o.command == "scheme") return scheme(o, out, err);
    return curve(o, out, err);
}

}  // namespace tamrel::plan_tool
