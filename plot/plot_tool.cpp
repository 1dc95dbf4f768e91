#include "plot/plot_tool.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "plot/chart.h"
#include "plot/picture_format.h"
#include "plot/svg.h"
#include "results/command_line.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"
#include "models/standard_scheme.h"
#include "results/result_file.h"

#ifndef TAMREL_VERSION
#define TAMREL_VERSION "unknown"
#endif

namespace tamrel::plot_tool {

namespace {

constexpr std::string_view program = "tamrel-plot";

constexpr std::string_view usage =
    "usage: tamrel-plot [FILE.csv ...] [--plan N,n,c ...] [--aql P] [--ltpd P] [--alpha A] [--beta B]\n"
    "                   [--approx] [--to P] [--standard N,A[,L]] [--panels LIST]\n"
    "                   [-o OUT.svg|OUT.png|OUT.pdf] [--dpi D]\n"
    "       tamrel-plot --help | --version\n";

constexpr std::string_view help =
    "\n"
    "Draws, for every plan in the Tamrel result files and every plan given with --plan,\n"
    "its OC curve (probability of acceptance against fraction nonconforming) from\n"
    "p = 0, its average outgoing quality with the AOQL marked, and its average total\n"
    "inspection, as one picture (SVG, PNG or PDF); the points of the files are\n"
    "marked on their curves.\n"
    "\n"
    "  --plan N,n,c   a plan to draw: lot size, sample size, acceptance number\n"
    "                 (or N,n1/a1/r1,n2/a2,... for a plan of several stages)\n"
    "  --standard N,A[,L]  the standard's normal, tightened and reduced plans for\n"
    "                 a lot of N at AQL A (in percent) and level L (default II),\n"
    "                 and the scheme's OC under its switching rules\n"
    "  --aql P        draw the producer's point: p = P, Pa = 1 - alpha\n"
    "  --ltpd P       draw the consumer's point: p = P, Pa = beta\n"
    "  --alpha A      producer's risk (default 0.05)\n"
    "  --beta B       consumer's risk (default 0.10)\n"
    "  --approx       also draw each plan's binomial and Poisson approximations\n"
    "  --to P         end the p axis at P (default: where every curve is below 0.01)\n"
    "  --panels LIST  the panels to draw, of oc, aoq, ati and asn, comma-separated\n"
    "                 (default: oc,aoq,ati, and asn for a plan of several stages)\n"
    "  -o OUT         the picture, in the format its extension names: .svg, .png\n"
    "                 or .pdf (SVG without one); default: the first file with .svg;\n"
    "                 needed without a file\n"
    "  --dpi D        the PNG's resolution in dots per inch, 30 to 600 (default 150)\n"
    "\n"
    "Fractions may be written in percent: --aql 0.65% is 0.0065.\n"
    "\n"
    "Exit status: 0 drawn, 1 a file not read or the picture not written, 2 a usage error.\n";

int usage_error(std::ostream& err, const std::string& what) {
    err << program << ": " << what << "\n" << usage;
    return 2;
}

int failure(std::ostream& err, const std::string& what) {
    err << program << ": " << what << "\n";
    return 1;
}

std::string with_svg_extension(const std::string& path) { return path.substr(0, plot::extension_dot(path)) + ".svg"; }

// A line of a result file is some 60 characters; a longer one than this is
// not one, and is not held.
constexpr std::size_t longest_line = 4096;

// Reads the file named path into reader, a chunk at a time, thinning the
// points of each plan kept as they come: memory stays bounded however long the
// file (or the pipe) is. False with the reason in error.
bool read_file(const std::string& path, results::result_reader& reader, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string chunk(1 << 16, '\0'), line;
    auto take = [&](std::string_view piece) {
        results::read_result_line(reader, piece);
        if (!reader.plans.empty()) plot::thin_marked(reader.plans.back().points, reader.plans.back().N);
    };
    while (reader.error.empty() && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
        for (std::size_t end; reader.error.empty() && (end = got.find('\n')) != std::string_view::npos;) {
            if (line.empty()) {
                take(got.substr(0, end));
            } else {
                line.append(got.substr(0, end));
                take(line);
                line.clear();
            }
            got.remove_prefix(end + 1);
        }
        if (!reader.error.empty()) break;
        line.append(got);
        if (line.size() > longest_line) {
            error = path + ":" + std::to_string(reader.lines + 1) + ": a line of more than " +
                    grouped_count_text(longest_line) + " characters: not a Tamrel result file";
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (reader.error.empty()) take(line);
    results::finish_result_file(reader);
    error = reader.error;
    return error.empty();
}

// --panels: a comma-separated list of panel names, each once, drawn in the
// order oc, aoq, ati, asn whatever order they are typed in.
std::string read_panels(std::string_view text, std::vector<plot::panel_kind>& into) {
    static constexpr std::pair<std::string_view, plot::panel_kind> names[] = {
        {"oc", plot::panel_kind::oc}, {"aoq", plot::panel_kind::aoq}, {"ati", plot::panel_kind::ati},
        {"asn", plot::panel_kind::asn}};
    const std::string typed(text);
    std::vector<bool> chosen(std::size(names), false);
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        const std::string_view name = text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        const auto at = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.first == name; });
        if (at == std::end(names)) return "--panels " + typed + ": each panel is one of oc, aoq, ati, asn";
        const auto index = static_cast<std::size_t>(at - std::begin(names));
        if (chosen[index]) return "--panels " + typed + ": " + std::string(name) + " named twice";
        chosen[index] = true;
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (chosen[i]) into.push_back(names[i].second);
    }
    return "";
}

// What the title says is drawn: "OC, AOQ and ATI curves".
std::string curves_drawn(const std::vector<plot::panel_kind>& kinds) {
    static constexpr std::string_view names[] = {"OC", "AOQ", "ATI", "ASN"};
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ");
        text += names[static_cast<std::size_t>(kinds[i])];
    }
    return text + (kinds.size() == 1 ? " curve" : " curves");
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    enum { plan_option = 1000, aql, ltpd, alpha, beta, approx, to, help_option, version, standard, panels, dpi_option };
    static const option long_options[] = {
        {"plan", required_argument, nullptr, plan_option}, {"aql", required_argument, nullptr, aql},
        {"ltpd", required_argument, nullptr, ltpd},        {"alpha", required_argument, nullptr, alpha},
        {"beta", required_argument, nullptr, beta},        {"approx", no_argument, nullptr, approx},
        {"to", required_argument, nullptr, to},            {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, help_option},       {"version", no_argument, nullptr, version},
        {"standard", required_argument, nullptr, standard}, {"panels", required_argument, nullptr, panels},
        {"dpi", required_argument, nullptr, dpi_option},    {nullptr, 0, nullptr, 0},
    };
    std::vector<multiple_plan> given;
    char standard_letter = 0;
    plot::chart_options options;
    std::string output;
    std::optional<double> dpi;
    optind = 0;  // a fresh scan, also when run more than once in a process
    opterr = 0;
    auto fraction = [&](const char* name, std::optional<double>& into) { return read_open_fraction(name, optarg, into); };
    std::set<std::string> given_once;
    int option_index = 0;
    for (;;) {
        const int got = getopt_long(argc, argv, ":o:h", long_options, &option_index);
        if (got == -1) break;
        if (got == '?' || got == ':') return usage_error(err, option_problem(got, argv, long_options));
        std::string problem;
        // Every option but --plan stands once.
        if (got == 'o') {
            problem = once(given_once, "-o");
        } else if (got != plan_option && got != 'h') {
            problem = once(given_once, std::string("--") + long_options[option_index].name);
        }
        if (!problem.empty()) return usage_error(err, problem);
        std::optional<double> risk;
        switch (got) {
            case plan_option: {
                multiple_plan plan{};
                if (const std::string why = read_plan_text(optarg, plan); !why.empty()) {
                    problem = std::string("--plan ") + optarg + ": " + why;
                } else {
                    given.push_back(plan);
                }
                break;
            }
            case standard: {
                // N,A[,L]: the lot, the AQL column as typed, the level.
                const std::string_view text = optarg;
                const std::size_t first = text.find(','), second = text.find(',', first + 1);
                const auto lot = strict_whole_number(text.substr(0, first));
                const std::string_view typed_aql =
                    first == std::string_view::npos ? "" : text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
                const std::string_view level = second == std::string_view::npos ? "II" : text.substr(second + 1);
                if (!lot || *lot < 2 || *lot > 2'000'000'000) {
                    problem = std::string("--standard ") + optarg + ": N must be from 2 to 2,000,000,000";
                } else if (!aql_column(typed_aql)) {
                    problem = std::string("--standard ") + optarg + ": not one of the table's AQL values";
                } else if (!level_index(level)) {
                    problem = std::string("--standard ") + optarg + ": the level is one of S-1, S-2, S-3, S-4, I, II, III";
                } else {
                    const auto N = static_cast<std::int32_t>(*lot);
                    const int column = *aql_column(typed_aql);
                    const char letter = code_letter_for(N, *level_index(level)).letter;
                    options.scheme = scheme_plans_for(N, letter, column);
                    standard_letter = letter;
                }
                break;
            }
            case aql: problem = fraction("--aql", options.aql); break;
            case ltpd: problem = fraction("--ltpd", options.ltpd); break;
            case to: problem = fraction("--to", options.to); break;
            case alpha:
                problem = fraction("--alpha", risk);
                // The reader takes plain decimals only, each an exact level.
                if (const auto level = decimal_level(percent_as_decimal(optarg)); problem.empty() && level) {
                    options.alpha = *level;
                }
                break;
            case beta:
                problem = fraction("--beta", risk);
                // The reader takes plain decimals only, each an exact level.
                if (const auto level = decimal_level(percent_as_decimal(optarg)); problem.empty() && level) {
                    options.beta = *level;
                }
                break;
            case approx: options.approximations = true; break;
            case panels: problem = read_panels(optarg, options.panels); break;
            case dpi_option: {
                const auto value = strict_whole_number(optarg);
                if (!value || *value < plot::least_dpi || *value > plot::most_dpi) {
                    problem = std::string("--dpi ") + optarg + ": must be a whole number from 30 to 600";
                } else {
                    dpi = static_cast<double>(*value);
                }
                break;
            }
            case 'o':
                if (*optarg == '\0') problem = "-o: needs a file name";
                output = optarg;
                break;
            case 'h':
            case help_option: out << usage << help; return 0;
            case version: out << program << " " << TAMREL_VERSION << "\n"; return 0;
        }
        if (!problem.empty()) return usage_error(err, problem);
    }
    const std::vector<std::string> files(argv + optind, argv + argc);
    if (files.empty() && given.empty() && !options.scheme) return usage_error(err, "no result file and no --plan given");
    if (files.empty() && output.empty()) return usage_error(err, "-o OUT.svg is needed when no file is given");
    // The format by the extension (the default picture, beside the first file, is SVG).
    const std::optional<plot::picture_format> named = plot::format_of(output);
    if (!named) return usage_error(err, "-o " + output + ": the picture is .svg, .png or .pdf");
    const plot::picture_format format = *named;
    if (dpi && format != plot::picture_format::png) return usage_error(err, "--dpi: has no effect without a .png picture");
    if (options.aql && options.ltpd && !(*options.aql < *options.ltpd)) return usage_error(err, "--aql: must lie below --ltpd");
    if (given_once.count("--alpha") && !options.aql) return usage_error(err, "--alpha: has no effect without --aql");
    if (given_once.count("--beta") && !options.ltpd) return usage_error(err, "--beta: has no effect without --ltpd");
    if (output.empty()) output = with_svg_extension(files.front());

    std::vector<plot::chart_plan> plans;
    std::vector<std::string> names;  // of the files, for the title
    std::size_t plans_given = 0;  // in the files and with --plan, drawn or not
    for (const std::string& file : files) {
        if (output == file || results::same_file(output, file)) {
            return failure(err, "the picture would overwrite " + file + "; name another with -o");
        }
        results::result_reader reader;
        reader.name = file;
        reader.plans_kept = plot::most_plans - plans.size();
        std::string error;
        if (!read_file(file, reader, error)) return failure(err, error);
        if (reader.plans_read == 0) return failure(err, file + ": no plan in the file");
        plans_given += reader.plans_read;
        // The reader checked every count against the dialogue's 32-bit ranges.
        for (results::plan_curve& plan : reader.plans) {
            plans.push_back({single_stage({static_cast<std::int32_t>(plan.N), static_cast<std::int32_t>(plan.n),
                                           static_cast<std::int32_t>(plan.c)}),
                             std::move(plan.points)});
        }
        names.push_back(results::base_name(file));
    }
    for (const multiple_plan& plan : given) {
        if (plans.size() < plot::most_plans) plans.push_back({plan, {}});
    }
    plans_given += given.size();
    if (options.scheme) {
        // The three plans of the scheme; the reduced one accepts below Re. A
        // plan whose sample is the whole lot (or more) has no curve to draw.
        const scheme_plans& s = *options.scheme;
        const std::string code = std::string(1, standard_letter);
        for (const auto& [name, cell, accept] :
             {std::tuple{"normal", s.normal, s.normal.resolved_ac}, {"tightened", s.tightened, s.tightened.resolved_ac},
              {"reduced (accepted below Re)", s.reduced, s.reduced.resolved_re - 1}}) {
            if (cell.resolved_n >= s.N) continue;
            plans.push_back({single_stage({s.N, cell.resolved_n, accept}), {}, code + ", " + name});
        }
    }
    if (plans_given > plot::most_plans) {
        err << program << ": " << grouped_count_text(static_cast<std::int64_t>(plans_given))
            << " plans are more than one picture can tell apart: it shows the first " << plot::most_plans << "\n";
    }
    if (options.to) {
        // The axis must hold one item of at least one lot: p = 1 / N.
        std::int32_t largest_N = 0;
        for (const plot::chart_plan& plan : plans) largest_N = std::max(largest_N, plan.plan.N);
        const double one_item = corrected_fraction(largest_N, 1);
        if (*options.to < one_item) {
            return usage_error(err, "--to " + chars_text(*options.to) + ": below one item of the largest lot (1/" +
                                        count_text(largest_N) + " = " + measure_text(one_item) + ")");
        }
    }
    // The title names what is drawn.
    const bool several_stages = std::any_of(plans.begin(), plans.end(), [](const plot::chart_plan& plan) {
        return !as_single(plan.plan);
    });
    if (options.panels.empty()) {
        options.panels = {plot::panel_kind::oc, plot::panel_kind::aoq, plot::panel_kind::ati};
        if (several_stages) options.panels.push_back(plot::panel_kind::asn);
    }
    const std::string drawn = curves_drawn(options.panels);
    // The files' names, as many as the picture's width holds.
    options.title = drawn;
    for (std::size_t shown = names.size(); shown > 0; --shown) {
        std::string title = drawn + " of ";
        for (std::size_t i = 0; i < shown; ++i) title += (i == 0 ? "" : ", ") + names[i];
        if (shown < names.size()) title += " and " + std::to_string(names.size() - shown) + " more";
        options.title = title;
        if (plot::text_size(title, 20).width <= plot::chart_width - 40) break;
    }

    const plot::chart_data data = plot::compute_chart(plans, options);
    std::string picture, error;
    if (!plot::render_picture(plot::render_chart(data, options), plot::chart_width, plot::chart_height(data, options),
                              format, dpi.value_or(plot::default_dpi), picture, error) ||
        !results::write_output_file(output, picture, error)) {
        return failure(err, error);
    }
    return 0;
}

}  // namespace tamrel::plot_tool
