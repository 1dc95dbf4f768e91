#include "results/result_file.h"

#include <charconv>
#include <cmath>

#include "results/number_text.h"

namespace tamrel::results {

std::string population_record(std::int64_t N) { return joined("\n\n", population_label, count_text(N), ",,"); }

std::string sample_record(std::int64_t n) { return joined("\n", sample_label, count_text(n), ",,"); }

std::string acceptance_record(std::int64_t c) {
    return joined("\n", acceptance_label, count_text(c), ",,\n\n", column_header);
}

std::string point_record(double p, double Pa, std::int64_t D, std::int64_t N) {
    return joined("\n", fraction_text(p), ",", fraction_text(Pa), ",", count_text(D), ",", count_text(N));
}

std::string result_file_text(const std::vector<plan_curve>& plans) {
    std::string text;
    for (const plan_curve& plan : plans) {
        text += population_record(plan.N) + sample_record(plan.n) + acceptance_record(plan.c);
        for (const oc_point& point : plan.points) text += point_record(point.p, point.Pa, point.D, plan.N);
    }
    return text;
}

namespace {

constexpr std::string_view header = column_header;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// The dialogue's largest lot.
constexpr std::int64_t largest_lot = 2'000'000'000;

bool whole_number(std::string_view text, std::int64_t& value) {
    const std::optional<std::int64_t> read = strict_whole_number(text);
    if (read) value = *read;
    return read.has_value();
}

// A fraction as Tamrel writes it: digits, a point, five decimals, padded on the
// left with blanks to seven characters.
bool fraction(std::string_view text, double& value) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    text.remove_prefix(first);
    const std::size_t point = text.find('.');
    if (point == 0 || point == std::string_view::npos || text.size() - point - 1 != 5) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != point && (text[i] < '0' || text[i] > '9')) return false;
    }
    // from_chars, not strtod: a decimal comma locale would stop strtod at the point.
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// A plan record: "label<whole number>,,".
bool plan_value(std::string_view line, std::string_view label, std::int64_t& value) {
    if (line.size() < label.size() + 3 || line.substr(0, label.size()) != label) return false;
    if (line.substr(line.size() - 2) != ",,") return false;
    return whole_number(line.substr(label.size(), line.size() - label.size() - 2), value);
}

// A point row of the plan, or what is wrong with it.
std::string point_row(std::string_view row, const plan_curve& plan, oc_point& point) {
    std::size_t comma[3];
    comma[0] = row.find(',');
    comma[1] = comma[0] == std::string_view::npos ? comma[0] : row.find(',', comma[0] + 1);
    comma[2] = comma[1] == std::string_view::npos ? comma[1] : row.find(',', comma[1] + 1);
    if (comma[2] == std::string_view::npos || row.find(',', comma[2] + 1) != std::string_view::npos) {
        return "expected a point row of four comma-separated fields";
    }
    std::int64_t N = 0;
    if (!fraction(row.substr(0, comma[0]), point.p) || point.p > 1) {
        return "a fraction nonconforming that is not a number from 0 to 1 with five decimals";
    }
    if (!fraction(row.substr(comma[0] + 1, comma[1] - comma[0] - 1), point.Pa) || point.Pa > 1) {
        return "a probability of acceptance that is not a number from 0 to 1 with five decimals";
    }
    if (!whole_number(row.substr(comma[1] + 1, comma[2] - comma[1] - 1), point.D) || point.D < 1 ||
        point.D >= plan.N) {
        return "a number of nonconforming items outside 1 ... N - 1";
    }
    if (!whole_number(row.substr(comma[2] + 1), N) || N != plan.N) return "a point's population size is not its plan's N";
    // The row's p is D / N written to five decimals: at most half a unit of
    // the fifth decimal away (with room for the binary forms).
    const double exact_p = static_cast<double>(point.D) / static_cast<double>(plan.N);
    if (!(std::fabs(point.p - exact_p) <= 0.5e-5 * (1 + 1e-9))) {
        return "a fraction nonconforming that is not D / N = " + count_text(point.D) + " / " + count_text(plan.N) +
               " to five decimals";
    }
    return "";
}

}  // namespace

namespace {

// A plan's three lines: N, n and c, each a label with its value in range.
std::string take_plan_line(result_reader& reader, std::string_view line) {
    using step = result_reader::step;
    switch (reader.expected) {
        case step::population: {
            plan_curve plan{};
            if (!plan_value(line, population_label, plan.N)) return "expected \"Population Size, N = <count>,,\"";
            if (plan.N < 2 || plan.N > largest_lot) return "a population size outside 2 ... 2,000,000,000";
            ++reader.plans_read;
            reader.current = plan;
            reader.expected = step::sample;
            return "";
        }
        case step::sample:
            if (!plan_value(line, sample_label, reader.current.n)) return "expected \"Sample Size, n = <count>,,\"";
            if (reader.current.n < 1 || reader.current.n >= reader.current.N) return "a sample size outside 1 ... N - 1";
            reader.expected = step::acceptance;
            return "";
        default:
            if (!plan_value(line, acceptance_label, reader.current.c)) {
                return "expected \"Acceptance Number, c = <count>,,\"";
            }
            if (reader.current.c < 0 || reader.current.c >= reader.current.n) {
                return "an acceptance number outside 0 ... n - 1";
            }
            reader.expected = step::empty_before_header;
            return "";
    }
}

// One line in the file's order; what is wrong with it, else empty.
std::string take_line(result_reader& reader, std::string_view line) {
    using step = result_reader::step;
    const bool empty = line.empty();
    switch (reader.expected) {
        case step::first_empty:
        case step::second_empty:
            if (reader.expected == step::first_empty && line == stage_curve_header) {
                return "the curve of a plan of several stages, as tamrel-plan curve -o writes it, which does not "
                       "name its plan: draw the plan itself with --plan";
            }
            // A curve that names its plan is read from its first line ahead,
            // which a pipe cannot give twice.
            if (reader.expected == step::first_empty &&
                (line.starts_with(curve_source_prefix) || line.starts_with(curve_not_drawn_prefix))) {
                return "a curve that tamrel-plan wrote as CSV, which is read from a file, not a pipe";
            }
            if (!empty) return "a Tamrel result file begins with two empty lines";
            reader.expected = reader.expected == step::first_empty ? step::second_empty : step::population;
            return "";
        case step::population:
        case step::sample:
        case step::acceptance: return take_plan_line(reader, line);
        case step::empty_before_header:
            if (!empty) return "expected an empty line before the column header";
            reader.expected = step::header;
            return "";
        case step::header:
            if (line != header) return "expected the column header";
            if (reader.plans_read <= reader.plans_kept) reader.plans.push_back(reader.current);
            reader.expected = step::points;
            return "";
        case step::points: {
            if (empty) {
                reader.expected = step::population;  // this empty line parts the plans
                return "";
            }
            oc_point point{};
            if (std::string wrong = point_row(line, reader.current, point); !wrong.empty()) return wrong;
            if (reader.plans_read <= reader.plans_kept) reader.plans.back().points.push_back(point);
            return "";
        }
    }
    return "";
}

}  // namespace

void read_result_line(result_reader& reader, std::string_view line) {
    if (!reader.error.empty()) return;
    ++reader.lines;
    // Line breaks are LF or CR LF; some editors end the last line with a lone
    // CR, or put a UTF-8 byte-order mark before the first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (reader.lines == 1 && line.substr(0, byte_order_mark.size()) == byte_order_mark) {
        line.remove_prefix(byte_order_mark.size());
    }
    reader.last_line_empty = line.empty();
    const bool at_start = reader.expected == result_reader::step::first_empty ||
                          reader.expected == result_reader::step::second_empty;
    if (const std::string wrong = take_line(reader, line); !wrong.empty()) {
        // The file's start is told at its first line, whichever of the two
        // empty ones it missed.
        reader.error = reader.name + ":" + std::to_string(at_start ? 1 : reader.lines) + ": " + wrong;
        reader.plans.clear();
    }
}

void finish_result_file(result_reader& reader) {
    if (!reader.error.empty()) return;
    using step = result_reader::step;
    auto fail = [&](const std::string& what, std::size_t at) {
        reader.error = reader.name + ":" + std::to_string(at) + ": " + what;
        reader.plans.clear();
    };
    if (reader.lines == 0 || (reader.lines == 1 && reader.last_line_empty)) {
        return fail("the file is empty: not a Tamrel result file", 1);
    }
    if (reader.lines < 3) return fail("a Tamrel result file begins with two empty lines", 1);
    switch (reader.expected) {
        case step::points:
            return;
        case step::population:
            // After a plan, this state comes from an empty line: with nothing
            // after it, the one line break that an editor adds on saving.
            if (reader.plans_read > 0) return;
            return fail("expected \"Population Size, N = <count>,,\"", reader.lines + 1);
        case step::sample: return fail("expected \"Sample Size, n = <count>,,\"", reader.lines + 1);
        case step::acceptance: return fail("expected \"Acceptance Number, c = <count>,,\"", reader.lines + 1);
        case step::empty_before_header:
            return fail("expected an empty line before the column header", reader.lines + 1);
        case step::header: return fail("expected the column header", reader.lines + 1);
        default: return fail("a Tamrel result file begins with two empty lines", 1);
    }
}

result_file read_result_file(std::string_view text, const std::string& name) {
    result_reader reader;
    reader.name = name;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        read_result_line(reader, text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos || !reader.error.empty()) break;
        at = end + 1;
    }
    finish_result_file(reader);
    return {std::move(reader.plans), std::move(reader.error)};
}

}  // namespace tamrel::results
