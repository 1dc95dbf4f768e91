/*
 * Turns a tamrel-plot command line into one picture of sampling plans, or of one sequential plan.
 * Options are read one at a time into a plot_options, then judged together, so that a wrong
 * combination ends as a usage error before anything is drawn. Plans from the files come first,
 * then those of --plan, then those of --standard; they share one list, which the panels, the title
 * and the axis check are worked out from before the chart is computed, rendered and written. A
 * sequential plan branches off after the checks and builds its own chart. Helpers report trouble
 * as text, where an empty string means success, and the caller turns that text into an exit
 * status.
 */
#include "plot/plot_tool.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "plot/chart.h"
#include "plot/render.h"
#include "plot/sequential_chart.h"
#include "plot/picture_format.h"
#include "plot/svg.h"
#include "math/classic/oc_math.h"
#include "models/plan_measures.h"
#include "models/rate_plans.h"
#include "models/sequential_plan.h"
#include "models/standard_scheme.h"
#include "models/unit_lot.h"
#include "models/variables_plan.h"
#include "math/accurate/exact_decision.h"
#include "math/accurate/rate_decision.h"
#include "results/command_line.h"
#include "results/number_text.h"
#include "results/output_file.h"
#include "results/plan_notation.h"
#include "results/progress_line.h"
#include "results/result_file.h"

namespace tamrel::plot_tool {

namespace {

constexpr std::string_view program = "tamrel-plot";

constexpr std::string_view usage =
    "usage: tamrel-plot [FILE.csv ...] [--plan N,n,c ...] [--aql P] [--ltpd P] [--alpha A] [--beta B]\n"
    "                   [--approx] [--to P] [--standard N,A[,L]] [--panels LIST] [--model M]\n"
    "                   [--title TEXT] [--percent] [--slide]\n"
    "                   [--variables n,k[,known] ...] [--lot N] [-o OUT.svg|OUT.png|OUT.pdf] [--dpi D]\n"
    "       tamrel-plot --sequential AQL,LTPD[,ALPHA,BETA] (--lot N | --model process)\n"
    "                   [--truncate T] [--group G] [--simulate LOTS --p P [--seed S]] [--to P]\n"
    "                   -o OUT [--dpi D]\n"
    "       tamrel-plot --help | --version\n";

// The defaults and limits are literal text here, such as risks of 0.05 and 0.10, 30 to 600 dpi and
// 1 to 9 lots. Changing a constant or a default in the code means changing this text with it.
constexpr std::string_view help =
    "\n"
    "tamrel-plot, of Tamrel, a suite for training in acceptance sampling, draws, for\n"
    "every plan in the Tamrel result files and every plan given with --plan,\n"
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
    "  --title TEXT   the picture's title (default: what it draws, and the files)\n"
    "  --percent      the fractions on the axes in percent\n"
    "  --slide        lay the picture out for a 16:9 slide: 1920 x 1080, the panels\n"
    "                 side by side or two by two, texts twice their size (its PNG\n"
    "                 1920 x 1080 pixels at the default --dpi, 96 for a slide)\n"
    "  -o OUT         the picture, in the format its extension names: .svg, .png\n"
    "                 or .pdf (SVG without one); default: the first file with .svg;\n"
    "                 needed without a file\n"
    "  --dpi D        the PNG's resolution in dots per inch, 30 to 600 (default 150)\n"
    "  --model M      lot (default: N items, D nonconforming, hypergeometric),\n"
    "                 process (each item nonconforming with chance p, binomial) or\n"
    "                 defects (M nonconformities spread over the N units,\n"
    "                 binomial(M, n/N)); the standard's columns above AQL 10 are\n"
    "                 drawn under defects\n"
    "\n"
    "  --variables n,k[,known]  a variables plan's OC beside the others: n measured,\n"
    "                 accepted when (U - mean) / s >= k (sigma unknown, or known);\n"
    "                 with --lot N its AOQ and ATI for lots of N items too\n"
    "  --sequential AQL,LTPD[,ALPHA,BETA]  instead, the sequential plan of Wald's\n"
    "                 lines for the two points (risks 0.05 and 0.10 by default): the\n"
    "                 chart of nonconforming items d against items inspected m with\n"
    "                 the plan's acceptance and rejection numbers, and its OC and ASN,\n"
    "                 exact, with Wald's approximations dashed\n"
    "  --lot N        the lot the items come from (or --model process)\n"
    "  --truncate T   decide at T items at the latest (default: three times the\n"
    "                 single plan's sample for the same points)\n"
    "  --group G      decide after every G items only\n"
    "  --simulate LOTS  draw the paths of LOTS lots (1 to 9) inspected item by item,\n"
    "                 from a lot at --p P (D = N P) or a process at P; --seed S sets\n"
    "                 the stream, the same as tamrel-plan sequential's\n"
    "\n"
    "Fractions may be written in percent: --aql 0.65% is 0.0065.\n"
    "\n"
    "Exit status: 0 drawn, 1 a file not read or the picture not written, 2 a usage error.\n";

constexpr program_texts texts{program, usage, help};

// Gives the default picture its name when -o is absent: runs/a.csv becomes runs/a.svg, beside the
// file it was drawn from.
std::string with_svg_extension(const std::string& path) { return path.substr(0, plot::extension_dot(path)) + ".svg"; }

// A line of a result file is some 60 characters; a longer one than this is
// not one, and is not held.
constexpr std::size_t longest_line = 4096;

// Reads the file named path into reader, a chunk at a time, thinning the
// points of each plan kept as they come: memory stays bounded however long the
// file (or the pipe) is. False with the reason in error.
bool read_file(const std::string& path, results::result_reader& reader, std::string& error) {
    // Opening a directory as a stream can succeed and fail only at the first read, so it is ruled
    // out by name first. When stat itself fails, the open below fails or succeeds on its own and
    // gives the reason.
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
    // The chunk is 64 KiB; line carries the beginning of a line whose end has not been read yet,
    // from one chunk to the next.
    std::string chunk(1 << 16, '\0'), line;
    // Thinning runs after each line handed over, on the last plan kept, so its points are cut back
    // while they arrive and not once the whole file is in memory.
    auto take = [&](std::string_view piece) {
        results::read_result_line(reader, piece);
        if (!reader.plans.empty()) plot::thin_marked(reader.plans.back().points, reader.plans.back().N);
    };
    // The last read usually comes up short, which ends the stream's good state, but its bytes are
    // still counted by gcount and handled in this round.
    while (reader.error.empty() && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
        // One chunk may hold many lines. The reader's error is tested before each search, so the
        // first bad line stops the reading and its message is the one reported.
        for (std::size_t end; reader.error.empty() && (end = got.find('\n')) != std::string_view::npos;) {
            // A line that lies wholly in the chunk goes to the reader without a copy. With a
            // carried beginning, the two pieces are joined first and the carry is emptied for the
            // next line.
            if (line.empty()) {
                take(got.substr(0, end));
            } else {
                line.append(got.substr(0, end));
                take(line);
                line.clear();
            }
            got.remove_prefix(end + 1);
        }
        // Leaves before the rest of the chunk is carried over; otherwise the length test could
        // replace the reader's own message.
        if (!reader.error.empty()) break;
        // What follows the last newline waits for the next chunk. The test after it bounds the
        // carry: at most 4,096 characters stay from one round to the next, plus one chunk of
        // 65,536 while it is being appended.
        line.append(got);
        if (line.size() > longest_line) {
            error = path + ":" + std::to_string(reader.lines + 1) + ": a line of more than " +
                    grouped_count_text(longest_line) + " characters: not a Tamrel result file";
            return false;
        }
    }
    // bad() tells a failed read from the ordinary end of the file, which sets only the eof and
    // fail bits.
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // The last line may lack its newline and is still in the carry. When the file ends in a
    // newline, the reader gets an empty line here.
    if (reader.error.empty()) take(line);
    // Runs after an error too, so reader.error is copied out only once the reader has been
    // finished.
    results::finish_result_file(reader);
    error = reader.error;
    return error.empty();
}

// --panels: a comma-separated list of panel names, each once, drawn in the
// order oc, aoq, ati, asn whatever order they are typed in.
std::string read_panels(std::string_view text, std::vector<plot::panel_kind>& into) {
    // The order of this table is the order in which the panels are drawn, because the chosen ones
    // are collected by walking it.
    static constexpr std::pair<std::string_view, plot::panel_kind> names[] = {
        {"oc", plot::panel_kind::oc}, {"aoq", plot::panel_kind::aoq}, {"ati", plot::panel_kind::ati},
        {"asn", plot::panel_kind::asn}};
    const std::string typed(text);
    std::vector<bool> chosen(std::size(names), false);
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // Without another comma the count stays npos, which takes the rest of the text.
        const std::string_view name = text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        const auto at = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.first == name; });
        // An empty name matches nothing, so "oc," and "oc,,ati" are refused here as well.
        if (at == std::end(names)) return "--panels " + typed + ": each panel is one of oc, aoq, ati, asn";
        const auto index = static_cast<std::size_t>(at - std::begin(names));
        if (chosen[index]) return "--panels " + typed + ": " + std::string(name) + " named twice";
        chosen[index] = true;
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    // Runs after the whole list has been accepted, so a refused list adds no panel. "asn,oc" marks
    // entries 3 and 0, and gives oc, then asn.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (chosen[i]) into.push_back(names[i].second);
    }
    return "";
}

// What the title says is drawn: "OC, AOQ and ATI curves".
std::string curves_drawn(const std::vector<plot::panel_kind>& kinds) {
    // Indexed by the value of panel_kind, so the two must stay in the same order.
    static constexpr std::string_view names[] = {"OC", "AOQ", "ATI", "ASN"};
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The last name is joined by "and", those before it by commas: two kinds give "OC and AOQ
        // curves", one gives "OC curve".
        text += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ");
        text += names[static_cast<std::size_t>(kinds[i])];
    }
    return text + (kinds.size() == 1 ? " curve" : " curves");
}

// --standard N,A[,L]: the lot, the AQL column as typed, the level; the
// scheme's plans into options and its code letter into letter.
std::string read_standard(std::string_view text, plot::chart_options& options, char& letter, int& column) {
    // Without a comma, first is npos and first + 1 wraps round to 0; the second search then finds
    // nothing either, and the whole text is taken as the lot. "1000,0.65" leaves second at npos,
    // and the level becomes II.
    const std::size_t first = text.find(','), second = text.find(',', first + 1);
    const auto lot = strict_whole_number(text.substr(0, first));
    const std::string_view typed_aql =
        first == std::string_view::npos
            ? ""
            : text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const std::string_view level = second == std::string_view::npos ? "II" : text.substr(second + 1);
    const std::string named = "--standard " + std::string(text);
    // The upper limit keeps N within 32 bits, which the cast below relies on.
    if (!lot || *lot < 2 || *lot > 2'000'000'000) return named + ": N must be from 2 to 2,000,000,000";
    if (!aql_column(typed_aql)) return named + ": not one of the table's AQL values";
    if (!level_index(level)) return named + ": the level is one of S-1, S-2, S-3, S-4, I, II, III";
    column = *aql_column(typed_aql);
    const auto N = static_cast<std::int32_t>(*lot);
    // The lot size and the level give the code letter; the letter and the AQL column give the
    // three plans. The letter is kept by the caller to label the curves.
    letter = code_letter_for(N, *level_index(level)).letter;
    options.scheme = scheme_plans_for(N, letter, *aql_column(typed_aql));
    return "";
}

// Everything the command line sets.
struct plot_options {
    std::vector<multiple_plan> given;  // --plan
    // Stays 0 until --standard has been read; it goes into the names of the scheme's curves.
    char standard_letter = 0;
    // -1 stands for no --standard, so the comparison with last_fraction_column does not take its
    // absence for a column of nonconformities.
    int standard_column = -1;  // the AQL column of --standard
    // Kept for the messages that later checks give about --standard together with other options.
    std::string standard_typed;
    // Tells a typed --model lot from the default. Only the default gives way to the defects model
    // when the standard's column calls for it.
    bool model_given = false;
    plot::chart_options chart;
    // Empty means that -o was not given; the default name is filled in after the options have been
    // checked.
    std::string output;
    // Left empty unless typed, so that --dpi can be refused without a PNG, and so that a slide can
    // have a default of its own.
    std::optional<double> dpi;
    std::vector<std::string> files;
    // The risks in chart have defaults, so their values can't show whether the options were typed;
    // these flags can.
    bool alpha_given = false, beta_given = false;
    // --sequential and what goes with it.
    std::optional<sequential_points> sequential;
    std::string sequential_aql, sequential_ltpd;  // as typed
    // The same two points as in sequential, as floating-point fractions. A process is drawn at
    // these, while a lot is settled from the exact levels.
    double aql_fraction = 0, ltpd_fraction = 0;
    // --lot also serves the variables plans, whose AOQ and ATI need a lot size; the other four go
    // with --sequential.
    std::optional<std::int64_t> lot, truncate, group, simulate, seed;
    std::optional<double> simulated_p;
    // The exact form of simulated_p, from which the number of nonconforming items in a simulated
    // lot is settled.
    std::optional<probability_level> simulated_level;  // --p as typed
    std::string title;  // --title: the picture's own title, else one made of what it draws
};

// The scan hands take_option the position of an option in option_table, so these names must follow
// that table entry for entry. An option put into one and not at the same place in the other would
// set the wrong field.
enum option_index : std::size_t { plan_option, aql, ltpd, alpha, beta, approx, to, output, help_option, version,
                                  standard, panels, dpi_option, model_option, sequential_option, lot_option,
                                  truncate_option, group_option, simulate_option, p_option, seed_option,
                                  variables_option, title_option, percent_option, slide_option };

// In this order an ambiguous prefix lists the options.
constexpr option_name option_table[] = {
    {"plan", true, 0, true}, {"aql", true},     {"ltpd", true},   {"alpha", true},    {"beta", true},
    {"approx", false},       {"to", true},      {"output", true, 'o'}, {"help", false}, {"version", false},
    {"standard", true},      {"panels", true},  {"dpi", true},     {"model", true},
    {"sequential", true},    {"lot", true},     {"truncate", true}, {"group", true}, {"simulate", true},
    {"p", true},             {"seed", true},    {"variables", true, 0, true}, {"title", true},
    {"percent", false},      {"slide", false},
};

// --variables n,k[,known]: a variables plan, sigma unknown unless "known".
std::string read_variables(std::string_view text, plot_options& o) {
    const std::string named = "--variables " + std::string(text);
    const std::size_t first = text.find(','), second = text.find(',', first + 1);
    if (first == std::string_view::npos) return named + ": give n,k or n,k,known";
    const auto n = strict_whole_number(text.substr(0, first));
    std::string_view k_text = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                        : second - first - 1);
    // A fourth part is not split off: in "50,1.9,known,x" the third part reads "known,x", and the
    // test of sigma refuses it.
    const std::string_view sigma = second == std::string_view::npos ? "unknown" : text.substr(second + 1);
    // k may be negative. The sign is taken off here and put back when the plan is stored: "-0.5"
    // is read as 0.5 and kept as -0.5.
    const bool minus = !k_text.empty() && k_text.front() == '-';
    if (minus) k_text.remove_prefix(1);
    const auto k = strict_decimal_number(k_text);
    if (!n || *n < 2 || *n > largest_variables_sample) return named + ": n must be from 2 to 100,000";
    // The test for a finite value also refuses a number too large for a double.
    if (!k || !std::isfinite(*k)) return named + ": k must be a decimal number";
    if (sigma != "known" && sigma != "unknown") return named + ": the third part is known or unknown (sigma)";
    // Appends, since several variables plans may share one picture: the option may be repeated,
    // and take_curve_source comes here too for a file that names such a plan.
    o.chart.variables.push_back({*n, minus ? -*k : *k, sigma == "known" ? sigma_kind::known : sigma_kind::unknown});
    return "";
}

// A whole number from least to most into into; else the usage message.
std::string read_count(std::string_view name, const char* value, std::int64_t least, std::int64_t most,
                       std::optional<std::int64_t>& into) {
    // Both limits are allowed values. The result is written only when the test passes, so a
    // refused value leaves the option as if not given.
    const auto count = strict_whole_number(value);
    if (!count || *count < least || *count > most) {
        return std::string(name) + " " + value + ": must be a whole number from " + grouped_count_text(least) +
               " to " + grouped_count_text(most);
    }
    into = *count;
    return "";
}

// --sequential AQL,LTPD[,ALPHA,BETA]: the points exactly as typed (fractions
// or percent; the risks plain decimals), the fractions as typed too.
std::string read_sequential(std::string_view text, plot_options& o) {
    // Empty pieces are kept as parts, so "0.01,,0.05" counts as three and is refused by the count.
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    const std::string named = "--sequential " + std::string(text);
    // The two risks come together or not at all; with two parts both keep their defaults.
    if (parts.size() != 2 && parts.size() != 4) return named + ": give AQL,LTPD or AQL,LTPD,ALPHA,BETA";
    std::optional<double> aql, ltpd, alpha, beta;
    // The default risks are built from whole numbers, 5/100 and 10/100, so they are as exact as
    // typed ones.
    std::optional<probability_level> alpha_level = fraction_level(5, 100), beta_level = fraction_level(10, 100);
    // Each point is read twice, as a double and as an exact level. The second reading is tested
    // here because the levels are dereferenced without a test when the plan's points are put
    // together below.
    for (const auto& [part, into, name] : {std::tuple{parts[0], &aql, "the AQL"}, {parts[1], &ltpd, "the LTPD"}}) {
        if (!read_open_fraction(named, part, *into).empty() || !decimal_level(percent_as_decimal(std::string(part)))) {
            return named + ": " + name + " must be a fraction between 0 and 1 (or a percent)";
        }
    }
    if (parts.size() == 4) {
        // The readers write through the pointers in the tuple, so a typed risk replaces its
        // default level in place.
        for (const auto& [part, value, level, name] : {std::tuple{parts[2], &alpha, &alpha_level, "alpha"},
                                                       {parts[3], &beta, &beta_level, "beta"}}) {
            if (!read_fraction_level(named, part, *value, *level).empty() || !*level) {
                return named + ": " + name + " must be a fraction between 0 and 1";
            }
        }
    }
    // Equal points are refused as well: there must be a gap between them for the plan to tell good
    // from bad.
    if (!(*aql < *ltpd)) return named + ": the AQL must lie below the LTPD";
    // With a sum below 1, (1 - beta) / alpha is above 1 and beta / (1 - alpha) below 1, so Wald's
    // rejection line lies above his acceptance line. For 0.05 and 0.10 the two ratios are 18 and
    // about 0.105.
    if (!(alpha_level->value + beta_level->value < 1)) return named + ": alpha and beta must add up to less than 1";
    // The parts are views into the option's text; assigning them to strings makes copies, which
    // the picture's title is later made from.
    o.sequential_aql = parts[0];
    o.sequential_ltpd = parts[1];
    o.aql_fraction = *aql;
    o.ltpd_fraction = *ltpd;
    o.sequential = sequential_points{*decimal_level(percent_as_decimal(o.sequential_aql)), *alpha_level,
                                     *decimal_level(percent_as_decimal(o.sequential_ltpd)), *beta_level};
    return "";
}

// One option's value into o; the usage message when it is not one.
std::string take_option(std::size_t index, const char* value, plot_options& o) {
    // Scratch for the risk reader, which gives a double and an exact level; for alpha and beta the
    // level is the one stored.
    std::optional<double> risk;
    std::optional<probability_level> level;
    switch (index) {
        case plan_option: {
            multiple_plan plan{};
            // The plan joins the list only if its text could be read; otherwise the reason is put
            // behind the option as typed.
            if (const std::string why = read_plan_text(value, plan); !why.empty()) {
                return std::string("--plan ") + value + ": " + why;
            }
            o.given.push_back(plan);
            return "";
        }
        case standard:
            o.standard_typed = value;
            return read_standard(value, o.chart, o.standard_letter, o.standard_column);
        case aql:
        case ltpd: {
            // The fraction, and exactly as typed for the models that take it so.
            const bool producer = index == aql;
            const std::string problem = read_open_fraction(producer ? "--aql" : "--ltpd", value, producer ? o.chart.aql : o.chart.ltpd);
            // The exact form is stored only beside a fraction that was accepted, so the two
            // describe the same point. model_problem works with the exact one.
            if (problem.empty()) (producer ? o.chart.aql_typed : o.chart.ltpd_typed) = decimal_level(percent_as_decimal(value));
            return problem;
        }
        case model_option:
            o.model_given = true;
            return read_quality_model("--model", value, o.chart.model);
        case to: return read_open_fraction("--to", value, o.chart.to);
        case alpha:
        case beta: {
            // The reader takes plain decimals only, each an exact level.
            const std::string problem = read_fraction_level(index == alpha ? "--alpha" : "--beta", value, risk, level);
            if (problem.empty() && level) (index == alpha ? o.chart.alpha : o.chart.beta) = *level;
            (index == alpha ? o.alpha_given : o.beta_given) = true;
            return problem;
        }
        case approx: o.chart.approximations = true; return "";
        case panels: return read_panels(value, o.chart.panels);
        case dpi_option: {
            const auto dots = strict_whole_number(value);
            // The message spells the limits out, so it must be changed together with least_dpi and
            // most_dpi.
            if (!dots || *dots < plot::least_dpi || *dots > plot::most_dpi) {
                return std::string("--dpi ") + value + ": must be a whole number from 30 to 600";
            }
            o.dpi = static_cast<double>(*dots);
            return "";
        }
        case output:
            o.output = value;
            // An empty name is refused because later code takes an empty output to mean that -o
            // was not given.
            return *value == '\0' ? "-o: needs a file name" : "";
        case sequential_option: return read_sequential(value, o);
        // Two thousand million fits in 32 bits, which draw_sequential and run_command_line rely on
        // when they narrow the lot size.
        case lot_option: return read_count("--lot", value, 2, 2'000'000'000, o.lot);
        case truncate_option: return read_count("--truncate", value, 1, 2'000'000'000, o.truncate);
        case group_option: return read_count("--group", value, 1, 2'000'000'000, o.group);
        case simulate_option: return read_count("--simulate", value, 1, plot::most_walks, o.simulate);
        // Zero is a seed like others. Negative ones are refused, so the later conversion to an
        // unsigned number keeps the value.
        case seed_option: return read_count("--seed", value, 0, std::numeric_limits<std::int64_t>::max(), o.seed);
        case p_option: return read_fraction_level("--p", value, o.simulated_p, o.simulated_level);
        case variables_option: return read_variables(value, o);
        case title_option: {
            const std::string_view title = value;
            // A title of spaces counts as none. An empty o.title later means that a title is to be
            // made up.
            if (title.empty() || title.find_first_not_of(' ') == std::string_view::npos) return "--title: needs a text";
            // Measured at the size and against the width that title_of uses, chart_width less 40.
            // A typed title is refused where a made-up one is shortened.
            if (plot::text_size(title, 20).width > plot::chart_width - 40) {
                return "--title " + std::string(title) + ": wider than the picture at its size; shorten it";
            }
            // Stored twice: the sequential picture takes the first, the chart of plans the second.
            o.title = title;
            o.chart.title = title;
            return "";
        }
        case percent_option: o.chart.percent = true; return "";
        case slide_option: o.chart.slide = true; return "";
    }
    // Reached for --help and --version, which have no case here: they show up as the way the scan
    // ended.
    return "";
}

// Only a regular file is looked into ahead: a pipe's lines are read once.
bool regular_file(const std::string& file) {
    struct stat status {};
    // A name that can't be looked up counts as not regular, so the later open reports the trouble.
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the file begins as a curve that tamrel-plan wrote as CSV, which
// names its plan (or why tamrel-plot does not draw it).
bool names_its_plan(const std::string& file) {
    // A pipe answers false without being opened, since bytes read here would be gone for
    // read_file. It is therefore taken for a result file.
    if (!regular_file(file)) return false;
    std::ifstream in(file, std::ios::binary);
    // The prefixes of tamrel-plan's first line must fit in these 32 bytes; a longer one could not
    // match. A shorter file gives a shorter view, by gcount.
    char start[32] = {};
    in.read(start, sizeof start);
    const std::string_view begun(start, static_cast<std::size_t>(in.gcount()));
    return begun.starts_with(results::curve_source_prefix) || begun.starts_with(results::curve_not_drawn_prefix);
}

// The model's name as the messages give it.
std::string_view model_name(quality_model model) {
    // Whatever is neither lot nor process is named defects, so a further model needs its own
    // branch.
    return model == quality_model::lot ? "lot" : model == quality_model::process ? "process" : "defects";
}

// What the model allows: a standard's column of nonconformities only under
// the defects model, and under the process and defects models the plans of
// --plan and --standard, the Poisson approximation beside single ones.
std::string model_problem(const plot_options& o) {
    const quality_model model = o.chart.model;
    const std::string with = " (--model " + std::string(model_name(model)) + ")";
    // Without a typed --model, run_command_line has already switched such a column to defects, so
    // this concerns a model that was asked for.
    if (o.standard_column > last_fraction_column && o.model_given && model != quality_model::defects) {
        return "--standard " + o.standard_typed +
               ": an AQL above 10 is in nonconformities per hundred units, which only --model defects evaluates";
    }
    // The checks that follow are for the process and defects models.
    if (model == quality_model::lot) return "";
    if (model == quality_model::defects) {
        // Nonconformities in each lot: as many as one lot may hold.
        std::vector<std::pair<std::string, probability_level>> rates;
        if (o.chart.aql_typed) rates.emplace_back("--aql", *o.chart.aql_typed);
        if (o.chart.ltpd_typed) rates.emplace_back("--ltpd", *o.chart.ltpd_typed);
        // Each rate is tried on each lot size, because a rate that fits a small lot may give too
        // many nonconformities in a large one.
        std::vector<std::int32_t> lots;
        for (const multiple_plan& plan : o.given) lots.push_back(plan.N);
        if (o.chart.scheme) {
            lots.push_back(o.chart.scheme->N);
            // The column is in nonconformities per hundred units, so it is scaled by 1/100 to a
            // rate per unit: column 15 is 0.15 per unit, or 150 in a lot of 1,000.
            rates.emplace_back("--standard " + o.standard_typed,
                               scaled_level(*decimal_level(aql_texts[static_cast<std::size_t>(o.standard_column)]), 1, 100));
        }
        for (const auto& [name, rate] : rates) {
            for (const std::int32_t N : lots) {
                if (!count_fits(rate, N)) {
                    return name + ": in " + grouped_count_text(N) + " units that is more nonconformities than one lot "
                           "may hold (" + grouped_count_text(largest_unit_lot_count) + ")";
                }
            }
        }
    }
    // A curve that tamrel-plan wrote names its model; a result file is the lot's.
    for (const std::string& file : o.files) {
        // This looks only at how the file begins. Whether the curve's own model agrees with the
        // picture's is tested later, in take_curve_source.
        if (!names_its_plan(file)) return file + ": a result file holds lots of whole items, for the lot's model" + with;
    }
    // The Poisson law beside a single plan's binomial.
    if (o.chart.approximations) {
        for (const multiple_plan& plan : o.given) {
            if (!as_single(plan)) return "--approx: the Poisson curve is for single plans" + with;
        }
    }
    return "";
}

// The format by the extension (the default picture, beside the first file,
// is SVG), and the resolution only for PNG.
std::string format_problem(const plot_options& o) {
    const std::optional<plot::picture_format> named = plot::format_of(o.output);
    if (!named) return "-o " + o.output + ": the picture is .svg, .png or .pdf";
    // The default picture is an SVG, so --dpi without -o is refused too.
    if (o.dpi && *named != plot::picture_format::png) return "--dpi: has no effect without a .png picture";
    return "";
}

// What --sequential allows: its points in its value, a lot or the process,
// and the options of a sequential plan only with it.
std::string sequential_problem(const plot_options& o) {
    using given = std::pair<bool, std::string_view>;
    if (!o.sequential) {
        // The lot of variables plans, for their AOQ and ATI.
        if (o.lot && !o.chart.variables.empty()) {
            for (const variables_plan& plan : o.chart.variables) {
                // A sample equal to the lot is refused as well: with --lot 50, a plan may measure
                // at most 49 items.
                if (plan.n >= *o.lot) {
                    return "--lot " + count_text(*o.lot) + ": must be above each variables plan's sample (" +
                           count_text(plan.n) + ")";
                }
            }
        } else if (o.lot) {
            return "--lot: has no effect without --sequential or --variables";
        }
        // Pairs each option with whether it was given; the first one found is named, so the order
        // here decides which message is shown when several apply.
        for (const auto& [is, name] : {given{o.truncate.has_value(), "--truncate"},
                                       {o.group.has_value(), "--group"}, {o.simulate.has_value(), "--simulate"},
                                       {o.simulated_p.has_value(), "--p"}, {o.seed.has_value(), "--seed"}}) {
            if (is) return std::string(name) + ": has no effect without --sequential";
        }
        return "";
    }
    if (!o.files.empty()) return o.files.front() + ": a result file does not apply with --sequential";
    // Lists what belongs to the other kind of picture. Ignoring such an option would leave the
    // user with a picture that lacks what was asked for.
    for (const auto& [is, name] :
         {given{!o.given.empty(), "--plan"}, {o.chart.scheme.has_value(), "--standard"},
          {!o.chart.variables.empty(), "--variables"},
          {o.chart.aql.has_value(), "--aql"}, {o.chart.ltpd.has_value(), "--ltpd"}, {o.alpha_given, "--alpha"},
          {o.beta_given, "--beta"}, {o.chart.approximations, "--approx"}, {!o.chart.panels.empty(), "--panels"},
          {o.chart.percent, "--percent"}, {o.chart.slide, "--slide"}}) {
        if (is) return std::string(name) + ": does not apply with --sequential";
    }
    // The items come from a lot or from a process, and the two tests on --lot below make sure that
    // exactly one of them is given.
    const bool process = o.chart.model == quality_model::process;
    if (o.chart.model == quality_model::defects) {
        return "--model defects: a sequential plan counts nonconforming items (lot or process)";
    }
    if (process && o.lot) return "--lot: does not apply with --model process (the items come from the process)";
    if (!process && !o.lot) return "--lot: required with --sequential (or --model process)";
    // A lot of N items offers no more than N to inspect. A process has no such limit.
    if (o.lot && o.truncate && *o.truncate > *o.lot) {
        return "--truncate " + count_text(*o.truncate) + ": must be at most N = " + grouped_count_text(*o.lot);
    }
    // Compared only when both are typed; a group may equal the truncation, and the plan then
    // decides once.
    if (o.truncate && o.group && *o.group > *o.truncate) {
        return "--group " + count_text(*o.group) + ": must be at most the truncation, " + grouped_count_text(*o.truncate);
    }
    // --simulate and --p need each other; a seed may be left out and then defaults to 1 in
    // draw_sequential.
    if (o.simulate && !o.simulated_p) return "--p: required with --simulate";
    if (!o.simulate && o.simulated_p) return "--p: has no effect without --simulate";
    if (!o.simulate && o.seed) return "--seed: has no effect without --simulate";
    // Result files are refused here, so there is no file name to make a default one from.
    if (o.output.empty()) return "-o OUT.svg is needed with --sequential";
    // With N = 500 the smallest fraction above zero is 1/500 = 0.002, so --to 0.001 would end the
    // axis before the first possible lot.
    if (o.lot && o.chart.to && *o.chart.to < 1.0 / static_cast<double>(*o.lot)) {
        return "--to " + chars_text(*o.chart.to) + ": below one item of the lot (1/" + count_text(*o.lot) + ")";
    }
    return "";
}

// What the options say together; the usage message when they do not fit.
std::string options_problem(const plot_options& o) {
    // A sequential plan is settled here, by its own problem or by that of the format, and skips
    // the checks below, which are about pictures of several plans. Without --sequential and
    // without a problem the checks go on.
    if (const std::string problem = sequential_problem(o); !problem.empty() || o.sequential) {
        return problem.empty() ? format_problem(o) : problem;
    }
    if (o.files.empty() && o.given.empty() && !o.chart.scheme && o.chart.variables.empty()) {
        return "no result file and no --plan given";
    }
    if (!o.chart.variables.empty() && o.chart.model == quality_model::defects) {
        return "--variables: a variables plan judges the fraction nonconforming (--model lot or process)";
    }
    // The default name is made from the first file, so without a file there is nothing to make it
    // from.
    if (o.files.empty() && o.output.empty()) return "-o OUT.svg is needed when no file is given";
    if (const std::string problem = format_problem(o); !problem.empty()) return problem;
    // The standard's AQL is its column in percent; a risk point is a fraction
    // of the lot: one picture does not take both meanings.
    if (o.chart.scheme && (o.chart.aql || o.chart.ltpd)) {
        return std::string(o.chart.aql ? "--aql" : "--ltpd") + ": a fraction of the lot, while --standard " +
               o.standard_typed + " takes the table's AQL column in percent: one picture does not take both (leave out " +
               "--aql and --ltpd)";
    }
    // Written as "not below", so equal points are refused as well.
    if (o.chart.aql && o.chart.ltpd && !(*o.chart.aql < *o.chart.ltpd)) return "--aql: must lie below --ltpd";
    if (o.chart.percent && o.chart.model == quality_model::defects) {
        return "--percent: nonconformities are drawn per 100 units already";
    }
    // The risk is the height of a point whose place on the p axis comes from --aql or --ltpd;
    // without that place there is no point to draw.
    if (o.alpha_given && !o.chart.aql) return "--alpha: has no effect without --aql";
    if (o.beta_given && !o.chart.ltpd) return "--beta: has no effect without --ltpd";
    return model_problem(o);
}

// A curve that tamrel-plan wrote as CSV, from its first line: the plan it
// names (or the variables plan), under the picture's model. Nothing when the
// file does not begin so; else what was taken, or why not.
std::optional<std::string> take_curve_source(const std::string& file, plot_options& o,
                                             std::vector<plot::chart_plan>& plans) {
    if (!names_its_plan(file)) return std::nullopt;
    // The first line, read within a bound: a file of one endless line takes
    // no more than that.
    constexpr std::size_t longest = 4096;
    std::ifstream in(file, std::ios::binary);
    // One byte more than the limit is read: a full buffer without a newline then proves the line
    // too long, while a file of exactly 4,096 bytes still passes.
    std::string line(longest + 1, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = line.find('\n');
    if (end == std::string::npos && line.size() > longest) return file + ":1: longer than a curve's first line";
    // Without a newline end is npos, the largest value there is, so the minimum keeps the whole
    // line.
    line.resize(std::min(end, line.size()));
    // A file with Windows line ends would otherwise leave a carriage return on the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view first = line;
    if (first.starts_with(results::curve_not_drawn_prefix)) {
        return file + ": a curve that tamrel-plot does not draw: " +
               std::string(first.substr(results::curve_not_drawn_prefix.size()));
    }
    // The file was opened anew since names_its_plan looked at it, so the prefix is tested on the
    // line that is actually used.
    if (!first.starts_with(results::curve_source_prefix)) return std::nullopt;
    std::vector<std::string> words;
    std::istringstream split{std::string(first.substr(results::curve_source_prefix.size()))};
    for (std::string word; split >> word;) words.push_back(word);
    const std::string named = file + ":1: ";
    // A line that names no model is taken as the lot's.
    quality_model model = quality_model::lot;
    std::optional<multiple_plan> plan;
    // The words come in pairs of option and value. The loop stops before a last word without a
    // partner, and the test for an odd count after it refuses the line.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == "--plan") {
            multiple_plan read{};
            if (const std::string why = read_plan_text(words[i + 1], read); !why.empty()) return named + why;
            plan = read;
        } else if (words[i] == "--model") {
            if (const std::string why = read_quality_model("--model", words[i + 1], model); !why.empty()) {
                return named + why;
            }
        } else if (words[i] == "--variables") {
            // A variables plan goes straight into the chart's own list, not into plans, so neither
            // the comparison of models nor the limit on plans below applies to it.
            if (const std::string why = read_variables(words[i + 1], o); !why.empty()) return named + why;
        } else {
            return named + "not a curve's first line that tamrel-plot reads";
        }
    }
    if (words.size() % 2 != 0) return named + "not a curve's first line that tamrel-plot reads";
    if (plan) {
        if (model != o.chart.model) {
            return file + ": the curve of a plan under --model " + std::string(model_name(model)) +
                   ": draw it with --model " + std::string(model_name(model));
        }
        // Past the limit the plan is dropped without an error; the caller still counts it, and
        // that count brings up the notice that not everything is shown.
        if (plans.size() < plot::most_plans) plans.push_back({*plan, {}});
    }
    return "";
}

// The plans of the files, in order, as many as one picture holds; their
// names for the title; and how many plans they hold in all.
std::string read_files(plot_options& o, std::vector<plot::chart_plan>& plans, std::vector<std::string>& names,
                       std::size_t& plans_given) {
    for (const std::string& file : o.files) {
        // Tested before the file is read, by name and then by what the names refer to. It also
        // covers the default name: a first file called x.svg would be its own picture.
        if (o.output == file || results::same_file(o.output, file)) {
            return "the picture would overwrite " + file + "; name another with -o";
        }
        // A curve that tamrel-plan wrote as CSV names its plan on its first line.
        if (const std::optional<std::string> taken = take_curve_source(file, o, plans)) {
            // An empty text means that the plan was taken, anything else is the reason it was not.
            // No value at all falls through to reading a result file.
            if (!taken->empty()) return *taken;
            ++plans_given;
            names.push_back(results::base_name(file));
            continue;
        }
        results::result_reader reader;
        reader.name = file;
        // The room left in the picture. plans must not have grown past most_plans here, because
        // the unsigned subtraction would wrap to a huge number; hence the test of the size before
        // each push in take_curve_source.
        reader.plans_kept = plot::most_plans - plans.size();
        std::string error;
        if (!read_file(file, reader, error)) return error;
        if (reader.plans_read == 0) return file + ": no plan in the file";
        // Adds the plans read, not those kept, so that the notice can give the full number.
        plans_given += reader.plans_read;
        // The reader checked every count against the dialogue's 32-bit ranges.
        for (results::plan_curve& plan : reader.plans) {
            // The points are moved out of the reader, which is dropped at the end of this round.
            plans.push_back({single_stage({static_cast<std::int32_t>(plan.N), static_cast<std::int32_t>(plan.n),
                                           static_cast<std::int32_t>(plan.c)}),
                             std::move(plan.points)});
        }
        names.push_back(results::base_name(file));
    }
    return "";
}

// The three plans of the scheme, the reduced one as it decides (accepted
// below Re). A plan whose sample is the whole lot (or more) has no curve to
// draw.
void add_scheme_plans(const scheme_plans& s, char letter, std::vector<plot::chart_plan>& plans) {
    // The names go into the labels after the code letter, as in "K, normal".
    for (const auto& [name, which] : {std::pair{"normal", inspection::normal}, {"tightened", inspection::tightened},
                                      {"reduced (accepted below Re)", inspection::reduced}}) {
        // The table's sample size may exceed the lot: 32 items for a lot of 20 is drawn as 20.
        const table_cell& cell = plan_on(s, which);
        // A plan that takes the whole lot inspects every item: drawn as such (Pa 1 up to
        // c nonconforming items, then 0; no outgoing nonconforming item; ATI = N).
        plans.push_back({single_stage({s.N, std::min(cell.resolved_n, s.N), accepting_count(cell, which)}), {},
                         std::string(1, letter) + ", " + name});
    }
}

// The title names what is drawn, and the files' names, as many as the
// picture's width holds.
std::string title_of(const std::vector<plot::panel_kind>& kinds, const std::vector<std::string>& names) {
    const std::string drawn = curves_drawn(kinds);
    std::string title = drawn;
    // Begins with all the names and drops one from the end until the title fits. Of three files it
    // may end as "OC curve of a.csv, b.csv and 1 more". Without files the loop does not run, and
    // the title is just what is drawn.
    for (std::size_t shown = names.size(); shown > 0; --shown) {
        title = drawn + " of ";
        for (std::size_t i = 0; i < shown; ++i) title += (i == 0 ? "" : ", ") + names[i];
        if (shown < names.size()) title += " and " + std::to_string(names.size() - shown) + " more";
        if (plot::text_size(title, 20).width <= plot::chart_width - 40) break;
    }
    return title;
}

// The panels drawn (by default OC, AOQ and ATI, and ASN for a plan of several
// stages) and the title that names them and the files.
void name_the_panels(plot::chart_options& chart, const std::vector<plot::chart_plan>& plans,
                     const std::vector<std::string>& names) {
    const bool several_stages = std::any_of(plans.begin(), plans.end(), [](const plot::chart_plan& plan) {
        return !as_single(plan.plan);
    });
    // AOQ and ATI depend on the lot size, which variables plans by themselves do not have.
    if (chart.panels.empty() && plans.empty() && chart.variables_lot == 0) {
        chart.panels = {plot::panel_kind::oc};  // variables plans without a lot: their OC alone
    } else if (chart.panels.empty()) {
        chart.panels = {plot::panel_kind::oc, plot::panel_kind::aoq, plot::panel_kind::ati};
        // A list typed with --panels is left alone; ASN is added to the default set only, where a
        // plan's sample number can vary.
        if (several_stages) chart.panels.push_back(plot::panel_kind::asn);
    }
    // Comes after the panels have been chosen, because the title names them.
    if (chart.title.empty()) chart.title = title_of(chart.panels, names);
}

// The axis must hold one item of at least one lot: p = 1 / N.
std::string axis_end_problem(const std::optional<double>& to, const std::vector<plot::chart_plan>& plans) {
    if (!to) return "";
    // 1/N is smallest for the largest lot, so comparing with that one is enough. With lots of 100
    // and 1,000, an axis that ends at 0.001 or above is accepted.
    std::int32_t largest_N = 0;
    for (const plot::chart_plan& plan : plans) largest_N = std::max(largest_N, plan.plan.N);
    if (largest_N == 0) return "";  // variables plans alone: any fraction
    const double one_item = corrected_fraction(largest_N, 1);
    if (*to >= one_item) return "";
    return "--to " + chars_text(*to) + ": below one item of the largest lot (1/" + count_text(largest_N) + " = " +
           measure_text(one_item) + ")";
}

// The sequential plan's picture: Wald's plan for the points, truncated as
// tamrel-plan sequential truncates it, at the points as it settles them.
int draw_sequential(const plot_options& o, std::ostream& err) {
    const sequential_points& points = *o.sequential;
    const bool process = o.chart.model == quality_model::process;
    plot::sequential_chart_options chart;
    // 0 under --model process, where no lot is given.
    const auto N = static_cast<std::int32_t>(o.lot.value_or(0));
    // Turns a point into the law of the items and also sets p, the fraction the point is drawn at.
    // A process keeps the typed fraction. A lot holds whole items, so the level is settled to D
    // nonconforming ones, and p is what that settling gives.
    auto law_at = [&](double fraction, const probability_level& typed, double& p) {
        if (process) {
            p = fraction;
            return item_law{true, 0, 0, rate_of(typed).value};
        }
        const settled_fraction settled = settle_level(N, typed);
        p = settled.p;
        return item_law{false, N, settled.D, 0};
    };
    chart.aql = law_at(o.aql_fraction, points.p1, chart.aql_p);
    // Both laws must be known before the default truncation is worked out, since it reads the
    // settled counts D from them.
    chart.ltpd = law_at(o.ltpd_fraction, points.p2, chart.ltpd_p);
    // The default asks for a chance of acceptance of 1 - alpha at the AQL and beta at the LTPD, so
    // with the usual risks 0.95 and 0.10, under the same kind of law as the chart.
    const std::int64_t T = o.truncate ? *o.truncate
                           : tamrel::default_truncation(
                                 process ? rate_law(quality_model::process, 0, rate_of(points.p1), rate_of(points.p2))
                                         : lot_law(N, static_cast<std::int32_t>(chart.aql.D),
                                                   static_cast<std::int32_t>(chart.ltpd.D)),
                                 complement_level(points.alpha), points.beta);
    // A typed --truncate is at least 1, so 0 can come only from the default, when no single plan
    // meets both points.
    if (T == 0) {
        return failure(err, program, "no single plan meets both points here, so there is no default truncation: "
                                     "give --truncate");
    }
    // Without --group the plan may decide after each item.
    chart.plan = plan_of(points, T, o.group.value_or(1));
    chart.to = o.chart.to;
    if (o.simulate) {
        chart.lots = static_cast<std::int32_t>(*o.simulate);
        chart.simulated_p = *o.simulated_p;
        chart.simulated = {process, N, process ? 0 : settle_level(N, *o.simulated_level).D, *o.simulated_p};
        // For a lot, the fraction shown becomes the one settled for its D items, replacing the
        // typed value set above.
        if (!process) chart.simulated_p = settle_level(N, *o.simulated_level).p;
        chart.seed = static_cast<std::uint64_t>(o.seed.value_or(1));
    }
    if (!o.title.empty()) {
        chart.title = o.title;
    } else {
        chart.title = "Sequential plan for AQL " + o.sequential_aql + " and LTPD " + o.sequential_ltpd + " (alpha " +
                  chars_text(points.alpha.value) + ", beta " + chars_text(points.beta.value) + "), " +
                      (process ? "items from a process" : "lot of " + grouped_count_text(N));
    }
    const plot::sequential_chart_data data = plot::compute_sequential_chart(chart);
    std::string picture, error;
    // The format can be dereferenced because format_problem has accepted this name. The file is
    // written only after rendering has succeeded, and whichever step fails leaves its reason in
    // error.
    if (!plot::render_picture(plot::render_sequential_chart(data), plot::chart_width, plot::sequential_chart_height(data),
                              *plot::format_of(o.output), o.dpi.value_or(plot::default_dpi), picture, error) ||
        !results::write_output_file(o.output, picture, error)) {
        return failure(err, program, error);
    }
    return 0;
}

}  // namespace

namespace {

// The command line read and checked; with drawing, the picture drawn too.
int run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err, bool drawing = true) {
    plot_options o;
    const scan_result scanned = scan_options(argc, argv, option_table,
                                             [&](std::size_t index, const char* value) { return take_option(index, value, o); });
    // Help and version end the run with status 0 before any combination of options is judged.
    switch (scanned.end) {
        case scan_end::help: print_help(out, texts); return 0;
        case scan_end::version: print_version(out, program); return 0;
        case scan_end::problem: return usage_error(err, texts, scanned.problem);
        case scan_end::options_read: break;
    }
    // What is left of the command line after the options is taken as the files, in the order
    // typed.
    o.files.assign(argv + scanned.operands_from, argv + argc);
    // A standard's column of nonconformities per hundred units is drawn under
    // the defects model unless another was asked for (which is refused).
    if (!o.model_given && o.standard_column > last_fraction_column) o.chart.model = quality_model::defects;
    if (const std::string problem = options_problem(o); !problem.empty()) return usage_error(err, texts, problem);
    // The end for check_command_line: no plan has been gathered and no picture written, though
    // names_its_plan may have looked at how the files begin.
    if (!drawing) return 0;
    if (o.sequential) return draw_sequential(o, err);
    // There is a first file here, because options_problem refuses a command line with neither a
    // file nor -o.
    if (o.output.empty()) o.output = with_svg_extension(o.files.front());

    std::vector<plot::chart_plan> plans;
    std::vector<std::string> names;  // of the files, for the title
    std::size_t plans_given = 0;     // in the files and with --plan, drawn or not
    // The files come before --plan, so when there are too many plans those of the files take the
    // places first.
    if (const std::string why = read_files(o, plans, names, plans_given); !why.empty()) return failure(err, program, why);
    for (const multiple_plan& plan : o.given) {
        if (plans.size() < plot::most_plans) plans.push_back({plan, {}});
    }
    plans_given += o.given.size();
    // The scheme's three plans are added after the limit was applied and are not in plans_given,
    // so --standard is drawn even when the other plans fill the picture.
    if (o.chart.scheme) add_scheme_plans(*o.chart.scheme, o.standard_letter, plans);
    // 0 stands for no lot; name_the_panels then draws the variables plans' OC alone if there are
    // no other plans.
    o.chart.variables_lot = static_cast<std::int32_t>(o.lot.value_or(0));
    // A notice, not a failure: the picture is drawn with the plans that were kept.
    if (plans_given > plot::most_plans) {
        err << program << ": " << grouped_count_text(static_cast<std::int64_t>(plans_given))
            << " plans are more than one picture can tell apart: it shows the first " << plot::most_plans << "\n";
    }
    // Can't be tested with the other options, because the lot sizes in the files are known only
    // after reading them.
    if (const std::string problem = axis_end_problem(o.chart.to, plans); !problem.empty()) {
        return usage_error(err, texts, problem);
    }
    name_the_panels(o.chart, plans, names);

    // Long work says how far it has come on a terminal.
    progress_line progress{err, &err == &std::cerr && ::isatty(STDERR_FILENO) == 1, program};
    // The steps are counted as two passes over the plans, first figures, then curves. With 4 plans
    // there are 8 steps: step 3 reads "the figures of plan 3 of 4", step 6 "the curves of plan 2
    // of 4". The function refers to progress, so it must not be called after that object is gone.
    o.chart.walked = [&](std::size_t done, std::size_t steps) {
        if (!progress_due(progress)) return;
        const std::size_t count = steps / 2;
        show_progress(progress, (done <= count ? "the figures of plan " + std::to_string(done)
                                               : "the curves of plan " + std::to_string(done - count)) +
                                    " of " + std::to_string(count));
    };
    const plot::chart_data data = plot::with_aoqls_placed(plot::compute_chart(plans, o.chart));
    // Ends the progress line before an error message may be written to the same stream.
    end_progress(progress);
    std::string picture, error;
    // A slide's PNG is its own size in pixels unless --dpi says otherwise.
    const double dpi = o.dpi.value_or(data.slide ? plot::slide_dpi : plot::default_dpi);
    // The default name ends in .svg and a typed one has passed format_problem, so the format is
    // there to be dereferenced.
    if (!plot::render_picture(plot::render_chart(data), data.width, plot::chart_height(data), *plot::format_of(o.output),
                              dpi, picture, error) ||
        !results::write_output_file(o.output, picture, error)) {
        return failure(err, program, error);
    }
    return 0;
}

}  // namespace

int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // The arguments are evaluated before finish_output begins, so it sees the streams with
    // everything written, together with the status to return or change.
    return finish_output(out, err, program, run_command_line(argc, argv, out, err));
}

// Returns 0 for a command line that would go on to draw, and 2 with the message for one that
// doesn't fit; help and version are printed as usual.
int check_command_line(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return run_command_line(argc, argv, out, err, false);
}

}  // namespace tamrel::plot_tool
