#include "results/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "results/descriptor_stream.h"
#include "results/number_text.h"

#ifndef TAMREL_VERSION
#define TAMREL_VERSION "unknown"
#endif

namespace tamrel {

int usage_error(std::ostream& err, const program_texts& program, const std::string& what) {
    err << program.name << ": " << what << "\n" << program.usage;
    return 2;
}

int finish_output(std::ostream& out, std::ostream& err, std::string_view program, int status) {
    out.flush();
    if (out) return status;
    const auto* descriptor = dynamic_cast<const descriptor_buffer*>(out.rdbuf());
    const int why = descriptor != nullptr ? descriptor->error() : 0;
    err << program << ": cannot write the output" << (why != 0 ? std::string(": ") + std::strerror(why) : std::string())
        << "\n";
    return status == 0 ? 1 : status;
}

int companion_main(int argc, char** argv, std::string_view program,
                   int (*run)(int argc, char** argv, std::ostream& out, std::ostream& err)) {
    // Past a file size limit (ulimit -f) a write fails with EFBIG and is
    // reported like a full disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A terminal gets each line as it ends; a file or a pipe, through a buffer
    // that keeps why a write failed. Standard error is tied to it, as to
    // std::cout: what was reported is out before any message.
    descriptor_buffer buffer(STDOUT_FILENO);
    std::ostream piped(&buffer);
    std::ostream& out = ::isatty(STDOUT_FILENO) == 1 ? std::cout : piped;
    std::cerr.tie(&out);
    int status = 1;
    try {
        status = run(argc, argv, out, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << program << ": out of memory\n";
    }
    // Untied before the buffer goes, which the exit's flush of standard error
    // would otherwise reach.
    std::cerr.tie(nullptr);
    return status;
}

int failure(std::ostream& err, std::string_view program, const std::string& what) {
    err << program << ": " << what << "\n";
    return 1;
}

void print_help(std::ostream& out, const program_texts& program) { out << program.usage << program.help; }

void print_version(std::ostream& out, std::string_view program) { out << program << " " << TAMREL_VERSION << "\n"; }

scan_result scan_options(int argc, char** argv, std::span<const option_name> table,
                         const std::function<std::string(std::size_t, const char*)>& take) {
    // getopt_long's table: an option with a letter returns it, one without
    // returns 256 + its index (option_problem tells the two apart by that).
    std::vector<option> long_options;
    std::string letters = ":h";  // -h is --help
    for (std::size_t i = 0; i < table.size(); ++i) {
        const option_name& row = table[i];
        const int value = row.letter != 0 ? row.letter : 256 + static_cast<int>(i);
        long_options.push_back({row.name, row.takes_value ? required_argument : no_argument, nullptr, value});
        if (row.letter != 0) letters += std::string(1, row.letter) + (row.takes_value ? ":" : "");
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
    scan_result result{scan_end::options_read, "", 0, std::vector<bool>(table.size(), false)};
    optind = 0;  // a fresh scan, also when run more than once in a process
    opterr = 0;
    std::set<std::string> given;
    for (;;) {
        int option_index = -1;
        const int got = getopt_long(argc, argv, letters.c_str(), long_options.data(), &option_index);
        if (got == -1) break;
        if (got == '?' || got == ':') {
            result.end = scan_end::problem;
            result.problem = option_problem(got, argv, long_options.data());
            return result;
        }
        if (got == 'h') {
            result.end = scan_end::help;
            return result;
        }
        std::size_t index = 0;
        if (got >= 256) {
            index = static_cast<std::size_t>(got - 256);
        } else {
            while (table[index].letter != got) ++index;
        }
        const option_name& row = table[index];
        const std::string_view name = row.name;
        if (name == "help") {
            result.end = scan_end::help;
            return result;
        }
        if (name == "version") {
            result.end = scan_end::version;
            return result;
        }
        const std::string shown = row.letter != 0 ? std::string("-") + row.letter : "--" + std::string(name);
        std::string problem = row.repeats ? "" : once(given, shown);
        if (problem.empty()) problem = take(index, row.takes_value ? optarg : nullptr);
        if (!problem.empty()) {
            result.end = scan_end::problem;
            result.problem = problem;
            return result;
        }
        result.given[index] = true;
    }
    result.operands_from = optind;
    return result;
}

std::string option_problem(int got, char** argv, const option* long_options) {
    // Where getopt_long leaves optind: past the word at fault, except after a
    // bad letter with more letters in its word (-xy), which is told by optopt
    // alone. A long option's problem leaves optopt at its value (at least 256
    // for every option without a letter), an unknown or ambiguous one at 0.
    const std::string word = argv[optind - 1];
    const std::string typed = word.substr(0, word.find('='));
    if (got == ':') return typed + ": needs a value";
    if (optopt > 0 && optopt < 256) return std::string("unknown option -") + static_cast<char>(optopt);
    if (optopt >= 256) return typed + ": takes no value";
    if (typed.size() > 2) {
        const std::string_view prefix = std::string_view(typed).substr(2);
        std::vector<std::string> matches;
        for (const option* o = long_options; o->name != nullptr; ++o) {
            if (std::string_view(o->name).substr(0, prefix.size()) == prefix) matches.push_back(std::string("--") + o->name);
        }
        if (matches.size() > 1) {
            std::string list;
            for (const std::string& m : matches) list += (list.empty() ? "" : ", ") + m;
            return "option " + typed + " is ambiguous: " + list;
        }
    }
    return "unknown option " + typed;
}

std::string once(std::set<std::string>& given, const std::string& name) {
    if (!given.insert(name).second) return name + ": given twice";
    return "";
}

std::string read_fraction_level(std::string_view option, std::string_view text, std::optional<double>& value,
                                std::optional<probability_level>& level) {
    std::string problem = read_open_fraction(option, text, value);
    if (problem.empty()) level = decimal_level(percent_as_decimal(text));
    return problem;
}

std::string read_quality_model(std::string_view option, std::string_view text, quality_model& into) {
    if (text == "lot") {
        into = quality_model::lot;
    } else if (text == "process") {
        into = quality_model::process;
    } else if (text == "defects") {
        into = quality_model::defects;
    } else {
        return std::string(option) + " " + std::string(text) + ": one of lot, process, defects";
    }
    return "";
}

}  // namespace tamrel
