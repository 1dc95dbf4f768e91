/*
 * Walks a result file line by line and returns a message at the first departure from the expected
 * layout, or an empty string if there is none. split_lines cuts the text into views, plan_line and
 * fraction_field check single records or fields, and check_result_file carries the index i through
 * them in file order. The limits depend on what was read before: N bounds n and D, and n bounds c.
 */
#include "support/result_file_check.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "results/result_file.h"

namespace tamrel::testing {

namespace {

// The views point into text, which must outlive them. A final newline yields one more, empty line:
// "a\n" gives "a" and "", and empty text gives a single empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return lines;
        at = end + 1;
    }
}

// from_chars takes no leading space or plus sign and reports overflow as an error; requiring end
// to be the end of the text also rejects "12x".
bool read_count(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "label<count>,," with the count in [low, high].
bool plan_line(std::string_view line, std::string_view label, std::int64_t low, std::int64_t high,
               std::int64_t& value) {
    // The two extra characters keep the closing commas from overlapping the label.
    if (line.substr(0, label.size()) != label || line.size() < label.size() + 2) return false;
    if (line.substr(line.size() - 2) != ",,") return false;
    return read_count(line.substr(label.size(), line.size() - label.size() - 2), value) && value >= low &&
           value <= high;
}

// "d.ddddd" with at least seven characters: a fraction as Tamrel writes it, in [0, 1].
bool fraction_field(std::string_view field) {
    if (field.size() != 7 || field[1] != '.') return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i != 1 && (field[i] < '0' || field[i] > '9')) return false;
    }
    // With the shape known, comparing text settles the range: 0.99999 and 1.00000 pass, 1.00001
    // does not.
    return field[0] == '0' || field == "1.00000";
}

}  // namespace

std::string check_result_file(const std::string& text) {
    const std::vector<std::string_view> lines = split_lines(text);
    constexpr std::string_view header = results::column_header;
    std::size_t i = 0;
    auto where = [&](const char* what) { return std::string(what) + " at line " + std::to_string(i + 1); };
    if (lines.size() < 2 || !lines[0].empty()) return where("no leading empty line");
    i = 1;
    while (i < lines.size()) {
        std::int64_t N = 0, n = 0, c = 0;
        if (!lines[i].empty()) return where("no empty line before a plan");
        ++i;
        // i is now at the N record and the header is four lines further on, so this one check
        // covers each lines[i++] below.
        if (i + 4 >= lines.size()) return where("a plan cut short");
        if (!plan_line(lines[i++], results::population_label, 2, 2000000000, N)) return where("bad N record");
        if (!plan_line(lines[i++], results::sample_label, 1, N - 1, n)) return where("bad n record");
        if (!plan_line(lines[i++], results::acceptance_label, 0, n - 1, c)) return where("bad c record");
        if (!lines[i++].empty()) return where("no empty line before the header");
        if (lines[i++] != header) return where("bad column header");
        // Rows run to the end or to the next empty line, which must open another plan. A plan
        // without rows passes.
        for (; i < lines.size() && !lines[i].empty(); ++i) {
            const std::string_view row = lines[i];
            const std::size_t a = row.find(','), b = row.find(',', a + 1), d = row.find(',', b + 1);
            if (a == std::string_view::npos || b == std::string_view::npos || d == std::string_view::npos) {
                return where("a point row without four fields");
            }
            std::int64_t D = 0, row_N = 0;
            if (!fraction_field(row.substr(0, a)) || !fraction_field(row.substr(a + 1, b - a - 1))) {
                return where("a fraction out of shape or range");
            }
            if (!read_count(row.substr(b + 1, d - b - 1), D) || D < 1 || D > N - 1) return where("D out of range");
            // The last field is everything after the third comma, so a fifth field makes
            // read_count fail.
            if (!read_count(row.substr(d + 1), row_N) || row_N != N) return where("a row's N is not its plan's");
        }
    }
    return "";
}

}  // namespace tamrel::testing
