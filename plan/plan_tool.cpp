// tamrel-plan, of Tamrel, a suite for training in acceptance sampling: the
// table of its commands, their usage, and the order of the checks every
// command line goes through (the options' own values as they are read, the
// options a command does not take, the command's relations between its
// options, the values against each other).
#include "plan/plan_tool.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "plan/commands.h"
#include "plan/options.h"
#include "plan/report.h"
#include "results/command_line.h"

namespace tamrel::plan_tool {

namespace {

// Matches the first argument against a table of commands, then takes the rest through one fixed
// chain: the options are read into a plan_options, the checks run on it, and the function in the
// command's row is called. The chain stops at the first stage that finds a problem, with a usage
// error on err, so a command's function may rely on the checks before it. Running a command line
// and only checking it share this one path and differ by a single flag.
struct command_row {
    std::string_view name;
    command which;
    // Gives the text of a problem with the command's own options, or an empty string when there is
    // none. It is called even when an earlier check has found a problem, so it must cope with any
    // set of options that could be read.
    std::string (*check)(const plan_options& o);
    // Called once the checks have passed; its return value is the status handed back. It writes to
    // the streams it is given, which in a test need not be the standard ones.
    int (*run)(const plan_options& o, std::ostream& out, std::ostream& err);
};

// A new command needs a value in the enumeration, a row here and its name in the message for a
// misplaced option, which lists the names by hand. The enumeration is scoped, so command::design
// and the function design can stand in one row. Names must differ, since the search would keep the
// last match.
constexpr command_row commands[] = {
    {"design", command::design, check_design, design},
    {"assess", command::assess, check_assess, assess},
    {"curve", command::curve, check_curve, curve},
    {"standard", command::standard, check_standard, standard},
    {"scheme", command::scheme, check_scheme, scheme},
    {"sequential", command::sequential, check_sequential, sequential},
    {"decide", command::decide, check_decide, decide},
    {"compare", command::compare, check_compare, compare},
};

// One literal in pieces, each line ending in its own newline. Nothing derives it from the tables
// of commands or options, so a changed option has to be changed here by hand too.
constexpr std::string_view usage =
    "usage: tamrel-plan design --lot N --aql P1 --ltpd P2 [--alpha A] [--beta B] [-o FILE.csv]\n"
    "       tamrel-plan design --lot N --ltpd P2 --accept c [--beta B] [-o FILE.csv]\n"
    "       tamrel-plan assess --lot N --sample n --accept c [--aql P1] [--ltpd P2] [--alpha A] [--beta B]\n"
    "                          [--explain] [--curtail semi|full]\n"
    "       tamrel-plan design --double [--ratio k] --lot N --aql P1 --ltpd P2 [--alpha A] [--beta B]\n"
    "       tamrel-plan design --min-ati --average P --lot N (--ltpd P2 [--beta B] | --aoql L) [--double]\n"
    "       tamrel-plan curve  --lot N --sample n --accept c [--to P] [--points K] [--approx]\n"
    "                          [--step P | --at P1,P2,...] [--curtail semi|full] [-o FILE.csv]\n"
    "       tamrel-plan standard --lot N --aql A [--level L] [--inspection normal|tightened|reduced]\n"
    "       tamrel-plan scheme --lot N --aql A [--level L] [--to P] [--points K] [--no-reduced]\n"
    "                          [--simulate LOTS --p P [--seed S]]\n"
    "       tamrel-plan sequential (--lot N | --model process) --aql P1 --ltpd P2 [--alpha A] [--beta B]\n"
    "                          [--truncate T] [--group g] [--simulate LOTS --p P [--seed S]]\n"
    "       tamrel-plan design --sequential (--lot N | --model process) --aql P1 --ltpd P2 ...\n"
    "       tamrel-plan curve --sequential (--lot N | --model process) --aql P1 --ltpd P2 ... [--to P]\n"
    "                          [--points K]\n"
    "       tamrel-plan design --variables [--sigma known|unknown] --aql P1 --ltpd P2 [--alpha A]\n"
    "                          [--beta B] [--lot N]\n"
    "       tamrel-plan assess|curve --variables --sample n (--k K | --M M) [--sigma known|unknown] ...\n"
    "       tamrel-plan standard --variables --lot N --aql A [--level I|II|III|IV|V] [--inspection ...]\n"
    "       tamrel-plan decide --variables (--k K | --M M) [--upper U] [--lower L] [--sigma S] FILE\n"
    "       tamrel-plan assess|curve --plan N,n1/a1/r1,n2/a2[,...] ...\n"
    "       tamrel-plan compare --plan PLAN --plan PLAN ... (--at P1,P2,... | --aql P1 --ltpd P2)\n"
    "                          [-o FILE.csv]\n"
    "       tamrel-plan COMMAND --model lot|process|defects ...\n"
    "       tamrel-plan --help | --version\n";

constexpr std::string_view help =
    "\n"
    "tamrel-plan, of Tamrel, a suite for training in acceptance sampling: designs and\n"
    "assesses sampling plans (a lot N, a sample n, an acceptance number c; plans of\n"
    "several stages) with the hypergeometric probability of acceptance Pa, accurate\n"
    "in both tails, every decision against a risk exact.\n"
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
    "  sequential  Wald's item-by-item plan for the AQL and LTPD, truncated: its\n"
    "           acceptance and rejection numbers, and its exact Pa and ASN (over\n"
    "           every path) beside Wald's approximations\n"
    "  compare  several plans side by side: Pa (and ASN) of each at the qualities\n"
    "           asked for, each plan's AOQL and its ATI at the AQL\n"
    "  decide   a variables plan's decision from a sample's measurements (FILE, or -\n"
    "           for standard input: numbers apart by white space or commas, # a\n"
    "           comment): the mean, s, the quality index Q and the estimate of the\n"
    "           fraction beyond each limit\n"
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
    "  --step P       curve: rows at p = 0, P, 2P, ... to --to (or to where Pa falls\n"
    "                 below 0.01); --at P1,P2,... rows at these p, in this order (in\n"
    "                 a lot each taken as its nearest whole number of items, shown\n"
    "                 first as asked)\n"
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
    "  --truncate T   sequential: decide at T items at the latest (default: three\n"
    "                 times the sample of the single plan for the same points)\n"
    "  --group g      sequential: inspect g items at a time, deciding after each group\n"
    "  --curtail K    assess, curve: also the ASN when each sample is inspected\n"
    "                 item by item and stopped once its decision is certain: semi\n"
    "                 (at rejection) or full (at acceptance too)\n"
    "  --variables    design, assess, curve: a variables plan (n measured, accept\n"
    "                 when Q = (U - mean) / s >= k), the process normal\n"
    "  --sigma S      known or unknown (default): whether the process's sigma is\n"
    "                 known; with decide, sigma itself when it is known\n"
    "  --k K          the k-method's k; --M M the M-method's limit on the estimate\n"
    "  --upper U      decide: the upper limit of the measurements; --lower L the lower\n"
    "  --limits 2     assess, curve --variables --M: two limits, Pa's least and\n"
    "                 greatest over how p splits between them\n"
    "  --sequential   curve: the OC, ASN, AOQ and ATI of the sequential plan, exact\n"
    "                 beside Wald's; design: the plan of Wald's slope whose\n"
    "                 intercepts give the least ASN at the AQL of those that meet\n"
    "                 both points exactly\n"
    "  -o FILE.csv    also write the plan's curve as a Tamrel result file (for a\n"
    "                 plan of several stages, its curve rows as CSV)\n"
    "  --model M      the model of the quality: lot (default: N items, D of them\n"
    "                 nonconforming, hypergeometric), process (each item\n"
    "                 nonconforming with chance p, binomial; --lot only for the\n"
    "                 AOQ and ATI) or defects (u nonconformities per unit, Poisson;\n"
    "                 with --lot, M = u N spread over the units, binomial(M, n/N));\n"
    "                 the standard's columns above AQL 10 are for defects\n"
    "\n"
    "Fractions become whole numbers of items as in tamrel: D = N * p rounded, kept\n"
    "within 1 ... N - 1. Exit status: 0 done, 1 no plan or a file not written,\n"
    "2 a usage error.\n";

constexpr program_texts texts{program, usage, help};

}  // namespace

namespace {

// The command line read and checked; with running, the command run too.
int run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err, bool running = true) {
    // Must come before argv[1] is read: with argc at 1 that entry is the null pointer that ends
    // argv, from which no string_view can be built.
    if (argc < 2) return usage_error(err, texts, "no command given");
    const std::string_view first = argv[1];
    // Help and version are recognised here only in the command's place; after a command,
    // read_options finds them.
    if (first == "--help" || first == "-h") {
        print_help(out, texts);
        return 0;
    }
    if (first == "--version") {
        print_version(out, program);
        return 0;
    }
    // Stays null when no name matches. Otherwise it points into the static table, because the loop
    // variable is a reference; a copy there would leave it dangling after the loop.
    const command_row* row = nullptr;
    for (const command_row& candidate : commands) {
        if (candidate.name == first) row = &candidate;
    }
    if (row == nullptr) {
        // An option in the command's place gets its own message: "--lot 100 design" is told that
        // the command comes first, "desing" that it is unknown. substr(0, 1) also works on an
        // empty argument, which then counts as unknown.
        return usage_error(err, texts,
                           first.substr(0, 1) == "-" ? "the command comes first: design, assess, curve, standard, scheme, sequential, decide or compare"
                                                     : "unknown command " + std::string(first));
    }
    plan_options o;
    o.which = row->which;
    o.command_name = first;
    // Both conditions matter. A caller with a stream of its own gets false even on a terminal, and
    // isatty is then not asked; with standard error redirected to a file the second condition
    // fails. Progress text so stays out of captured messages.
    o.terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    // The command's options, read as if the command were the program's name.
    const scan_result scanned = read_options(argc - 1, argv + 1, o);
    // Help or version after a command ends with 0 before any check, so "design --help" works
    // although --lot and the rest are absent. Only options_read goes on; after a problem, o may be
    // partly filled and is not used.
    switch (scanned.end) {
        case scan_end::help: print_help(out, texts); return 0;
        case scan_end::version: print_version(out, program); return 0;
        case scan_end::problem: return usage_error(err, texts, scanned.problem);
        case scan_end::options_read: break;
    }
    // The braces build all three strings before first_problem sees them, so each check runs
    // whatever the others find, and the order decides only which problem is told. With "design
    // --sample 10" and no --lot, the message is that --sample does not apply to design, not that
    // something is missing.
    if (const std::string problem = first_problem({model_problem(o), option_not_taken(o), row->check(o)});
        !problem.empty()) {
        return usage_error(err, texts, problem);
    }
    // A separate step because it compares values and needs the command's own checks to have
    // passed. "assess --lot 100 --sample 100 --accept 1" has the options it needs and stops here,
    // since n may be at most N - 1 = 99.
    if (const std::string problem = values_problem(o); !problem.empty()) return usage_error(err, texts, problem);
    // Nonconformities in a lot of units: as many as one lot may hold.
    const std::int32_t units = o.plan ? o.plan->N : o.lot.value_or(0);
    // units is 0 when neither --plan nor --lot gives a lot; a bare rate per unit has no count in a
    // lot to bound. When --plan is given, its N is the one used.
    if (o.model == quality_model::defects && units != 0) {
        if (const std::string problem = unit_lot_count_problem(o, units); !problem.empty()) {
            return usage_error(err, texts, problem);
        }
    }
    // The two entry points part only here. With running false, a command line that would run gives
    // 0 without the command being called, so no report or file is written.
    return running ? row->run(o, out, err) : 0;
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // The command line is worked through while the arguments are evaluated, so finish_output
    // starts after the command has done its writing. What it returns, not the status passed to it,
    // is the result.
    return finish_output(out, err, program, run_command_line(argc, argv, out, err));
}

int check_command_line(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // Returns the status directly, without finish_output. The same function decides for run, so
    // the two accept and refuse the same command lines.
    return run_command_line(argc, argv, out, err, false);
}

}  // namespace tamrel::plan_tool
