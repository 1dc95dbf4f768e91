// A few SVG elements as text: just what the chart draws. Every text and every
// attribute value given to these functions is escaped here, so the document is
// well-formed XML whatever a file name holds.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrel::plot {

// Text safe in XML content and attributes: &, <, >, " and ' as entities, and
// what XML cannot hold (control characters, bytes that are not UTF-8) as the
// replacement character U+FFFD.
std::string escape(std::string_view text);

// The size of a text in the picture's font (DejaVu Sans) at a font size: its
// advance width, and how far its ink rises above and falls below the baseline.
struct text_extent {
    double width, above, below;
};
text_extent text_size(std::string_view text, double size);

// A number as SVG coordinates need it: fixed point, at most two decimals, no locale.
std::string coordinate(double value);

struct svg_document {
    double width, height;
    std::string body;
};

// How a line is drawn.
struct stroke_style {
    std::string_view colour;
    double width = 1;
    std::string_view dashes = "";  // an SVG dash array ("6 4"); empty: solid
};

void add_line(svg_document& svg, double x1, double y1, double x2, double y2, const stroke_style& stroke,
              std::string_view css_class = "");
// id and data attributes (name, value pairs) are optional.
void add_rect(svg_document& svg, double x, double y, double w, double h, std::string_view fill,
              std::string_view stroke = "none", std::string_view id = "",
              const std::vector<std::pair<std::string, std::string>>& data = {});
void add_circle(svg_document& svg, double cx, double cy, double r, std::string_view fill,
                std::string_view css_class = "");
void add_ring(svg_document& svg, double cx, double cy, double r, const stroke_style& stroke,
              std::string_view css_class = "");
void add_polyline(svg_document& svg, const std::vector<std::pair<double, double>>& points, const stroke_style& stroke,
                  std::string_view css_class = "");
// anchor: start, middle or end; rotate: degrees about (x, y).
void add_text(svg_document& svg, double x, double y, std::string_view text, double size = 13,
              std::string_view anchor = "start", double rotate = 0, std::string_view fill = "black",
              std::string_view css_class = "");
// A group of elements.
void open_group(svg_document& svg, std::string_view css_class, std::string_view id = "");
void close_group(svg_document& svg);

// The standalone document, with its XML declaration.
std::string finish(const svg_document& svg, std::string_view title);

}  // namespace tamrel::plot
