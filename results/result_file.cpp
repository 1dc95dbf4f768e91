#include "results/result_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "results/number_text.h"

namespace tamrel::results {

namespace {

// Appends each piece in turn. (Chains of operator+ on temporaries also draw a
// false -Wrestrict warning from GCC 12 at -O3.)
template <typename... Pieces>
std::string joined(const Pieces&... pieces) {
    std::string out;
    (out.append(std::string_view(pieces)), ...);
    return out;
}

}  // namespace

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

// The file's lines, with a CR before each line feed, and one ending the last
// line, dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        at = end + 1;
    }
}

bool whole_number(std::string_view text, std::int64_t& value) {
    if (text.empty() || text[0] == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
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

}  // namespace

result_file read_result_file(std::string_view text, const std::string& name) {
    result_file file;
    std::vector<std::string_view> lines = split_lines(text);
    std::size_t i = 0;  // the line being read, from 0
    auto fail = [&](const std::string& what) {
        file.plans.clear();
        file.error = name + ":" + std::to_string(i + 1) + ": " + what;
        return file;
    };
    // A plan record: "label<whole number>,,".
    auto plan_value = [&](std::string_view label, std::int64_t& value) {
        if (i >= lines.size()) return false;
        const std::string_view line = lines[i];
        if (line.size() < label.size() + 3 || line.substr(0, label.size()) != label) return false;
        if (line.substr(line.size() - 2) != ",,") return false;
        return whole_number(line.substr(label.size(), line.size() - label.size() - 2), value);
    };

    if (text.empty()) return fail("the file is empty: not a Tamrel result file");
    // A UTF-8 byte-order mark is what some editors put before the first line.
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark) lines = split_lines(text.substr(byte_order_mark.size()));
    // One line break after the last record is what an editor adds on saving.
    if (lines.size() > 3 && lines.back().empty()) lines.pop_back();
    if (lines.size() < 3 || !lines[0].empty() || !lines[1].empty()) {
        return fail("a Tamrel result file begins with two empty lines");
    }
    i = 1;
    while (i < lines.size()) {
        if (!lines[i].empty()) return fail("expected an empty line before the next plan");
        ++i;
        plan_curve plan{};
        if (!plan_value(population_label, plan.N)) return fail("expected \"Population Size, N = <count>,,\"");
        if (plan.N < 2 || plan.N > largest_lot) return fail("a population size outside 2 ... 2,000,000,000");
        ++i;
        if (!plan_value(sample_label, plan.n)) return fail("expected \"Sample Size, n = <count>,,\"");
        if (plan.n < 1 || plan.n >= plan.N) return fail("a sample size outside 1 ... N - 1");
        ++i;
        if (!plan_value(acceptance_label, plan.c))
            return fail("expected \"Acceptance Number, c = <count>,,\"");
        if (plan.c < 0 || plan.c >= plan.n) return fail("an acceptance number outside 0 ... n - 1");
        ++i;
        if (i >= lines.size() || !lines[i].empty()) return fail("expected an empty line before the column header");
        ++i;
        if (i >= lines.size() || lines[i] != header) return fail("expected the column header");
        ++i;
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            const std::string_view row = lines[i];
            std::size_t comma[3];
            comma[0] = row.find(',');
            comma[1] = comma[0] == std::string_view::npos ? comma[0] : row.find(',', comma[0] + 1);
            comma[2] = comma[1] == std::string_view::npos ? comma[1] : row.find(',', comma[1] + 1);
            if (comma[2] == std::string_view::npos || row.find(',', comma[2] + 1) != std::string_view::npos) {
                return fail("expected a point row of four comma-separated fields");
            }
            oc_point point{};
            std::int64_t N = 0;
            if (!fraction(row.substr(0, comma[0]), point.p) || point.p > 1) {
                return fail("a fraction nonconforming that is not a number from 0 to 1 with five decimals");
            }
            if (!fraction(row.substr(comma[0] + 1, comma[1] - comma[0] - 1), point.Pa) || point.Pa > 1) {
                return fail("a probability of acceptance that is not a number from 0 to 1 with five decimals");
            }
            if (!whole_number(row.substr(comma[1] + 1, comma[2] - comma[1] - 1), point.D) || point.D < 1 ||
                point.D >= plan.N) {
                return fail("a number of nonconforming items outside 1 ... N - 1");
            }
            if (!whole_number(row.substr(comma[2] + 1), N) || N != plan.N) {
                return fail("a point's population size is not its plan's N");
            }
            // The row's p is D / N written to five decimals: at most half a
            // unit of the fifth decimal away (with room for the binary forms).
            const double exact_p = static_cast<double>(point.D) / static_cast<double>(plan.N);
            if (!(std::fabs(point.p - exact_p) <= 0.5e-5 * (1 + 1e-9))) {
                return fail("a fraction nonconforming that is not D / N = " + count_text(point.D) + " / " +
                            count_text(plan.N) + " to five decimals");
            }
            plan.points.push_back(point);
        }
        file.plans.push_back(std::move(plan));
    }
    return file;
}

}  // namespace tamrel::results
