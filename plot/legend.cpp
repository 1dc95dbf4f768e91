#include "plot/legend.h"

#include <algorithm>

#include "plot/svg.h"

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

}  // namespace tamrel::plot
