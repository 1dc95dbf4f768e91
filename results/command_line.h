// The companions' command lines, in one home for tamrel-plan and tamrel-plot:
// each declares its options as a table and scans argv with it here; the
// wording of every problem getopt_long finds, of an option given twice, of a
// usage error, a failure, --help and --version is the same in both.
#pragma once

#include <getopt.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/accurate/exact_decision.h"
#include "models/rate_plans.h"

namespace tamrel {

// A companion's name and the texts it shows: usage after every usage error,
// usage and help for --help.
struct program_texts {
    std::string_view name;
    std::string_view usage;
    std::string_view help;
};

// "program: what" and the usage on err; gives 2, the status of a usage error.
int usage_error(std::ostream& err, const program_texts& program, const std::string& what);
// The status of a run whose reports went to out: status itself, or 1 when out
// could not be written (a full disk, a closed standard output, a file size
// limit), which is said on err; the run's output is then incomplete.
int finish_output(std::ostream& out, std::ostream& err, std::string_view program, int status);

// A companion's whole main: run (which gives the exit status) with the
// standard output and error, SIGXFSZ ignored so that a file size limit is a
// failed write, and running out of memory said as such.
int companion_main(int argc, char** argv, std::string_view program,
                   int (*run)(int argc, char** argv, std::ostream& out, std::ostream& err));

// "program: what" on err; gives 1, the status of a failure.
int failure(std::ostream& err, std::string_view program, const std::string& what);
// The usage and the help, for --help.
void print_help(std::ostream& out, const program_texts& program);
// "program VERSION", for --version.
void print_version(std::ostream& out, std::string_view program);

// One option of a companion's table: its long name, whether it takes a value,
// its letter (0 for none), and whether it may be given more than once.
struct option_name {
    const char* name;
    bool takes_value;
    char letter = 0;
    bool repeats = false;
};

// How a scan of the command line ended.
enum class scan_end { options_read, help, version, problem };
struct scan_result {
    scan_end end;
    std::string problem;        // with scan_end::problem: the usage message
    int operands_from;          // the index in argv of the first word that is not an option
    std::vector<bool> given;    // for each option of the table, whether it was given
};

// Scans argv (argv[0] the program's or the command's name) with getopt_long
// over the table, in its order (an ambiguous prefix lists the options so).
// Each option found is passed to take with its index in the table and its
// value (null when it takes none), and take's non-empty answer ends the scan
// as a problem; an option that does not repeat, given a second time, is
// "NAME: given twice" (-o by its letter). The options named "help" and
// "version", and -h, end the scan at once.
scan_result scan_options(int argc, char** argv, std::span<const option_name> table,
                         const std::function<std::string(std::size_t, const char*)>& take);

// The usage problem for what getopt_long just returned as got ('?' or ':',
// with optind and optopt as it left them): "unknown option -x", "unknown option
// --lots", "option --a is ambiguous: --aql, --alpha, --accept", "--lot: needs a
// value", "--approx: takes no value". long_options ends with a zero entry, and
// each option without a letter has a value of at least 256.
std::string option_problem(int got, char** argv, const option* long_options);

// Records that the option named name was given; "NAME: given twice" when it
// had been already, else empty.
std::string once(std::set<std::string>& given, const std::string& name);

// A risk or a limit typed as a fraction (or in percent): the value, and the
// exact decimal level the decisions compare with (none when the text is not
// a plain decimal). Empty when taken, else the usage message.
std::string read_fraction_level(std::string_view option, std::string_view text, std::optional<double>& value,
                                std::optional<probability_level>& level);

// --model's value: lot, process or defects, into into; else the message
// ("--model batch: one of lot, process, defects").
std::string read_quality_model(std::string_view option, std::string_view text, quality_model& into);

}  // namespace tamrel
