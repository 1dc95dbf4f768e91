// The legend of a picture: its entries fitted to the room as lines (long
// ones cut at their commas, a verdict after its plan or under it), in one
// column under a portrait's panels or two under a slide's. Shared by the
// chart, which sizes a slide's panels by it, and the drawing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plot/picture.h"

namespace tamrel::plot {

// One line of the legend: its sample (a stroke, or a square for the risk
// points), and its text.
struct legend_line {
    std::string text;
    std::string_view colour;
    double width;
    std::string_view dashes;
    bool square;
    double indent;  // a verdict that did not fit stands under its plan
};

// Where the legend stands: its samples' left edge and its texts', the room of
// one column, the size of its texts, its row and its columns (two on a slide,
// side by side, the entries in order down the first and then the second).
struct legend_frame {
    double left, text_x, room, size, row;
    int columns;
};
legend_frame legend_frame_of(const chart_data& data);
// The legend of a portrait: one column under the panels.
legend_frame portrait_frame();

std::vector<legend_line> legend_lines(const std::vector<legend_entry>& entries, const legend_frame& frame);
// Where the second column begins: at the first entry of the later half.
std::size_t second_column_from(const std::vector<legend_line>& lines, const legend_frame& frame);
// The legend's rows: those of its longer column.
std::size_t legend_rows(const std::vector<legend_line>& lines, const legend_frame& frame);

// On a 16:9 slide, texts twice their size: two panels side by side, three or
// four two by two, the legend in two columns under them, the panels as high
// as the slide leaves them (at least 180; the slide taller where the legend
// is long). Placed again when the legend changes.
void place_slide_panels(chart_data& data);

// A plan's verdict as its legend entry gives it, with its AOQL where that is
// written there ("meets both, AOQL = 0.01459 at p = 0.02300").
std::string legend_verdict(const chart_data::plan_data& plan, std::string_view rate_symbol);

}  // namespace tamrel::plot
