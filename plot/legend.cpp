#include "plot/legend.h"

#include <algorithm>

#include "plot/svg.h"
#include "results/number_text.h"

namespace tamrel::plot {

namespace {

// A line wider than the room (a text without a comma where it should be
// cut) cut again at its spaces.
void cut_at_spaces(std::vector<std::string>& lines, double room, double size) {
    std::vector<std::string> cut;
    for (const std::string& line : lines) {
        if (text_size(line, size).width <= room) {
            cut.push_back(line);
            continue;
        }
        std::string current;
        std::size_t from = 0;
        while (from <= line.size()) {
            const std::size_t space = std::min(line.find(' ', from), line.size());
            const std::string word = line.substr(from, space - from);
            const std::string longer = current.empty() ? word : current + " " + word;
            if (!current.empty() && text_size(longer, size).width > room) {
                cut.push_back(current);
                current = word;
            } else {
                current = longer;
            }
            from = space + 1;
        }
        if (!current.empty()) cut.push_back(current);
    }
    lines = std::move(cut);
}

// A text cut at its commas into lines that each fit the room, the first
// sample's, the others under it.
std::vector<std::string> wrapped(const std::string& text, double room, double size) {
    std::vector<std::string> lines{""};
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t comma = text.find(", ", from);
        const std::size_t end = comma == std::string::npos ? text.size() : comma + 1;
        const std::string piece = text.substr(from, end - from);
        if (!lines.back().empty() && text_size(lines.back() + piece, size).width > room) {
            lines.push_back("");
        }
        lines.back() += lines.back().empty() ? piece.substr(piece.front() == ' ' ? 1 : 0) : piece;
        from = end;
    }
    cut_at_spaces(lines, room, size);
    return lines;
}

}  // namespace

legend_frame legend_frame_of(const chart_data& data) {
    const double k = data.k, left = data.slide ? slide_left : oc_area.x;
    const int columns = data.slide ? 2 : 1;
    const double column = (data.width - left) / columns;
    return {left, left + 40 * k, column - 40 * k - 20 * k, 13 * k, legend_row * k, columns};
}

// The legend's entries fitted to the picture's width: long ones cut at their
// commas, a verdict after its plan or, where it does not fit, under it.
std::vector<legend_line> legend_lines(const std::vector<legend_entry>& entries, const legend_frame& frame) {
    std::vector<legend_line> lines;
    const double room = frame.room, indent = 16 * frame.size / 13;
    auto add = [&](const std::string& text, const legend_entry& entry) {
        bool first = true;
        for (const std::string& line : wrapped(text, room - indent, frame.size)) {
            lines.push_back(first ? legend_line{line, entry.colour, entry.width, entry.dashes, entry.square, 0}
                                  : legend_line{line, "", 0, "", false, indent});
            first = false;
        }
    };
    for (const legend_entry& entry : entries) {
        const std::string with_verdict = entry.text + " \u2013 " + entry.verdict;
        if (entry.verdict.empty()) {
            add(entry.text, entry);
        } else if (text_size(with_verdict, frame.size).width <= room) {
            add(with_verdict, entry);
        } else {
            add(entry.text, entry);
            for (const std::string& line : wrapped(entry.verdict, room - indent, frame.size)) {
                lines.push_back({line, "", 0, "", false, indent});
            }
        }
    }
    return lines;
}

// Where the second column begins: at the first entry of the later half.
std::size_t second_column_from(const std::vector<legend_line>& lines, const legend_frame& frame) {
    if (frame.columns == 1) return lines.size();
    std::size_t at = (lines.size() + 1) / 2;
    while (at < lines.size() && lines[at].indent > 0) ++at;
    return at;
}

// The legend's rows: those of its longer column.
std::size_t legend_rows(const std::vector<legend_line>& lines, const legend_frame& frame) {
    const std::size_t split = second_column_from(lines, frame);
    return std::max(split, lines.size() - split);
}

legend_frame portrait_frame() {
    return {oc_area.x, oc_area.x + 40, chart_width - 20 - (oc_area.x + 40), 13, legend_row, 1};
}

std::string legend_verdict(const chart_data::plan_data& plan, std::string_view rate_symbol) {
    if (!plan.aoql_in_legend) return plan.verdict;
    return plan.verdict + (plan.verdict.empty() ? "" : ", ") + "AOQL = " + measure_text(plan.aoql.AOQ) + " at " +
           std::string(rate_symbol) + " = " + measure_text(plan.aoql.p);
}

// On a 16:9 slide, texts twice their size: two panels side by side, three or
// four two by two, the legend in two columns under them, the panels as high
// as the slide leaves them (at least 180; the slide taller where the legend
// is long).
void place_slide_panels(chart_data& data) {
    data.width = slide_width;
    data.k = 2;
    data.slide = true;
    const std::size_t rows_of_legend = legend_rows(legend_lines(data.legend, legend_frame_of(data)), legend_frame_of(data));
    std::vector<chart_data::panel_place> placed = data.panels;
    const std::size_t count = placed.size(), columns = count == 1 ? 1 : 2, rows = count <= 2 ? 1 : 2;
    constexpr double left = slide_left, right_margin = 60, column_gap = 200, top = 150, row_gap = 120;
    constexpr double below_last = 140;  // the x axis' ticks and name, to the legend's first baseline
    const double legend = data.k * legend_row * static_cast<double>(rows_of_legend) + 28;
    const double width = (slide_width - left - right_margin - column_gap * static_cast<double>(columns - 1)) /
                         static_cast<double>(columns);
    const double height = std::max(180.0, (slide_height - top - below_last - legend -
                                           row_gap * static_cast<double>(rows - 1)) / static_cast<double>(rows));
    for (std::size_t i = 0; i < count; ++i) {
        const double x = left + static_cast<double>(i % columns) * (width + column_gap);
        const double y = top + static_cast<double>(i / columns) * (height + row_gap);
        placed[i].where = {x, y, width, height};
    }
    data.panels = placed;
    data.legend_top = top + static_cast<double>(rows) * height + row_gap * static_cast<double>(rows - 1) + below_last;
}

}  // namespace tamrel::plot
