#include "plan/plan_tool.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "math/exact_decision.h"
#include "math/oc_math.h"
#include "math/parallel.h"
#include "math/plan_measures.h"
#include "results/command_line.h"
#include "results/number_text.h"
#include "results/output_file.h"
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
    "       tamrel-plan curve  --lot N --sample n --accept c [--to P] [--points K] [-o FILE.csv]\n"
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
    "\n"
    "  --lot N        lot size, 2 ... 2,000,000,000\n"
    "  --sample n     sample size, 1 ... N - 1\n"
    "  --accept c     acceptance number, 0 ... n - 1\n"
    "  --aql P1       acceptable quality level, a fraction between 0 and 1\n"
    "  --ltpd P2      lot tolerance fraction defective, between P1 and 1\n"
    "  --alpha A      producer's risk, between 0 and 1 (default 0.05)\n"
    "  --beta B       consumer's risk, between 0 and 1 (default 0.10)\n"
    "  --to P         the curve's last fraction (default: where Pa falls below 0.001)\n"
    "  --points K     the curve's rows, 2 ... 100,000 (default 50)\n"
    "  -o FILE.csv    also write the plan's curve as a Tamrel result file\n"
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
    std::optional<std::int32_t> lot, sample, accept, points;
    std::optional<double> aql, ltpd, alpha, beta, to;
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
    enum { lot = 1000, aql, ltpd, alpha, beta, accept, sample, to, points, help, version };
    static const option long_options[] = {
        {"lot", required_argument, nullptr, lot},       {"aql", required_argument, nullptr, aql},
        {"ltpd", required_argument, nullptr, ltpd},     {"alpha", required_argument, nullptr, alpha},
        {"beta", required_argument, nullptr, beta},     {"accept", required_argument, nullptr, accept},
        {"sample", required_argument, nullptr, sample}, {"to", required_argument, nullptr, to},
        {"points", required_argument, nullptr, points}, {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, help},           {"version", no_argument, nullptr, version},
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
                problem = take_fraction("--aql", optarg, o.aql);
                break;
            case ltpd:
                problem = take_fraction("--ltpd", optarg, o.ltpd);
                break;
            case alpha:
                problem = take_fraction("--alpha", optarg, o.alpha);
                if (problem.what.empty()) o.alpha_level = decimal_level(optarg);
                break;
            case beta:
                problem = take_fraction("--beta", optarg, o.beta);
                if (problem.what.empty()) o.beta_level = decimal_level(optarg);
                break;
            case to:
                problem = take_fraction("--to", optarg, o.to);
                break;
            case 'o':
                if (*optarg == '\0') return {"-o: needs a file name"};
                o.output = optarg;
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
    problems.push_back(need(o.lot.has_value(), "--lot"));
    if (o.command == "design") {
        problems.push_back(need(o.ltpd.has_value(), "--ltpd"));
        if (!o.aql && !o.accept) problems.push_back({"--aql or --accept: one is required"});
        if (o.aql && o.accept) problems.push_back({"--accept: does not apply with --aql (give one of them)"});
        if (o.accept && o.alpha) problems.push_back({"--alpha: has no effect with --accept (there is no producer's point)"});
        problems.push_back(refuse(o.sample.has_value(), "--sample"));
        problems.push_back(refuse(o.to.has_value(), "--to"));
        problems.push_back(refuse(o.points.has_value(), "--points"));
    } else if (o.command == "assess" || o.command == "curve") {
        problems.push_back(need(o.sample.has_value(), "--sample"));
        problems.push_back(need(o.accept.has_value(), "--accept"));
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

// The D of the curve's rows: from 1 to last, at most count of them, evenly spread.
std::vector<std::int32_t> curve_items(std::int32_t last, std::int32_t count) {
    std::vector<std::int32_t> items;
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
    double p, Pa, AOQ, ATI;
};

std::vector<curve_row> curve_of(const sampling_plan& plan, const std::optional<double>& to, std::int32_t count,
                                progress_line* progress = nullptr) {
    const std::int32_t last = to ? settle_fraction(plan.N, *to).D : first_D_with_pa_below(plan, fraction_level(1, 1000));
    const std::vector<std::int32_t> items = curve_items(last, count);
    std::vector<curve_row> rows(items.size());
    // The rows on all cores, a block at a time between reports of progress;
    // each row is computed as alone, so the bits are the same.
    constexpr std::size_t block = 256;
    for (std::size_t from = 0; from < items.size(); from += block) {
        parallel_for(std::min(block, items.size() - from), [&](std::size_t k) {
            const std::size_t i = from + k;
            const std::int32_t D = items[i];
            const tail_pair tails = plan_tails(plan, D);
            rows[i] = {D, corrected_fraction(plan.N, D), tails.accept, average_outgoing_quality(plan, D, tails.accept),
                       average_total_inspection(plan, tails)};
        });
        if (progress != nullptr && progress_due(*progress)) {
            show_progress(*progress, "curve: " + grouped_count_text(static_cast<std::int64_t>(from + block)) + " of " +
                                         grouped_count_text(static_cast<std::int64_t>(items.size())) + " rows");
        }
    }
    if (progress != nullptr) end_progress(*progress);
    return rows;
}

// The curve as a Tamrel result file at path, as the dialogue would have
// written it for these points.
bool write_curve_file(const std::string& path, const sampling_plan& plan, const std::vector<curve_row>& rows,
                      std::ostream& err) {
    results::plan_curve curve{plan.N, plan.n, plan.c, {}};
    for (const curve_row& row : rows) curve.points.push_back({row.p, row.Pa, row.D});
    std::string error;
    if (results::write_output_file(path, results::result_file_text({curve}), error)) return true;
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

int design(const options& o, std::ostream& out, std::ostream& err) {
    const std::int32_t N = *o.lot;
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    const risk_point consumer = settle(N, *o.ltpd);
    std::optional<risk_point> producer;
    if (o.aql) producer = settle(N, *o.aql);

    out << "lot: N = " << count_text(N) << "\n";
    if (producer) {
        out << point_text("producer's point: AQL", *producer) << ", Pa at least "
            << measure_text(complement_level(alpha).value) << "\n";
    }
    out << point_text("consumer's point: LTPD", consumer) << ", Pa at most " << measure_text(beta.value) << "\n";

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
    out << "plan: n = " << count_text(found.plan.n) << ", c = " << count_text(found.plan.c) << "\n";
    if (!o.output.empty() && !write_curve_file(o.output, found.plan, curve_of(found.plan, {}, default_points), err)) {
        return 1;
    }
    return 0;
}

int assess(const options& o, std::ostream& out) {
    const sampling_plan plan{*o.lot, *o.sample, *o.accept};
    const probability_level alpha = alpha_of(o), beta = beta_of(o);
    out << "plan: N = " << count_text(plan.N) << ", n = " << count_text(plan.n) << ", c = " << count_text(plan.c)
        << "\n";
    // Each risk from the tail that is small, never as 1 minus the other.
    if (o.aql) {
        const risk_point point = settle(plan.N, *o.aql);
        const tail_pair tails = plan_tails(plan, point.D);
        exactness how;
        const comparison made = compare_accept(plan.N, point.D, plan.n, plan.c, tails, complement_level(alpha));
        how.note(made);
        out << point_text("producer's point: AQL", point) << ", Pa = " << measure_text(tails.accept)
            << ", producer's risk = " << measure_text(tails.reject) << ": "
            << (made.sign >= 0 ? "meets" : "does not meet") << " alpha = " << measure_text(alpha.value)
            << within_text(how) << "\n";
    }
    if (o.ltpd) {
        const risk_point point = settle(plan.N, *o.ltpd);
        const tail_pair tails = plan_tails(plan, point.D);
        exactness how;
        const comparison made = compare_accept(plan.N, point.D, plan.n, plan.c, tails, beta);
        how.note(made);
        out << point_text("consumer's point: LTPD", point) << ", Pa = " << measure_text(tails.accept)
            << ", consumer's risk = " << measure_text(tails.accept) << ": "
            << (made.sign <= 0 ? "meets" : "does not meet") << " beta = " << measure_text(beta.value)
            << within_text(how) << "\n";
    }
    for (const auto& [name, level] :
         {std::pair{"p95", fraction_level(95, 100)}, {"p50", fraction_level(1, 2)}, {"p10", fraction_level(1, 10)}}) {
        out << name << " = ";
        const level_point found = largest_D_with_pa_at_least(plan, level);
        if (found.D) {
            out << measure_text(corrected_fraction(plan.N, *found.D)) << " (D = " << count_text(*found.D) << ")"
                << within_text(found.how) << "\n";
        } else {
            out << "none" << within_text(found.how) << "\n";
        }
    }
    const aoql_point limit = average_outgoing_quality_limit(plan);
    out << "AOQL = " << measure_text(limit.AOQ) << " at p = " << measure_text(limit.p) << " (D = " << count_text(limit.D)
        << ")" << within_text(limit.how) << "\n";
    out << "ATI = " << items_text(limit.ATI) << " at the AOQL (Pa = " << measure_text(limit.Pa) << ")\n";
    return 0;
}

int curve(const options& o, std::ostream& out, std::ostream& err) {
    const sampling_plan plan{*o.lot, *o.sample, *o.accept};
    progress_line progress{err, o.terminal};
    const std::vector<curve_row> rows = curve_of(plan, o.to, o.points.value_or(default_points), &progress);
    out << "p D Pa AOQ ATI\n";
    for (const curve_row& row : rows) {
        out << measure_text(row.p) << " " << count_text(row.D) << " " << measure_text(row.Pa) << " "
            << measure_text(row.AOQ) << " " << items_text(row.ATI) << "\n";
    }
    if (!o.output.empty() && !write_curve_file(o.output, plan, rows, err)) return 1;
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
    if (o.command != "design" && o.command != "assess" && o.command != "curve") {
        return usage_error(err, first.substr(0, 1) == "-" ? "the command comes first: design, assess or curve"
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
    return curve(o, out, err);
}

}  // namespace tamrel::plan_tool
