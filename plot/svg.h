// A few SVG elements as text: just what the OC chart draws. Every text and
// attribute value given to these functions is escaped; the extra attributes of
// add_rect and open_group are markup that the caller has escaped itself.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrel::plot {

// Text with &, <, >, " and ' written as entities, safe in content and attributes.
std::string escape(std::string_view text);

// A number as SVG coordinates need it: fixed point, at most two decimals, no locale.
std::string coordinate(double value);

struct svg_document {
    double width, height;
    std::string body;
};

// Each appends one element; attributes are extra "name=\"value\"" text, already escaped.
void add_line(svg_document& svg, double x1, double y1, double x2, double y2, std::string_view stroke,
              double stroke_width = 1);
void add_rect(svg_document& svg, double x, double y, double w, double h, std::string_view fill,
              std::string_view stroke = "none", std::string_view attributes = "");
void add_circle(svg_document& svg, double cx, double cy, double r, std::string_view fill);
void add_polyline(svg_document& svg, const std::vector<std::pair<double, double>>& points, std::string_view stroke,
                  double stroke_width);
// anchor: start, middle or end; rotate: degrees about (x, y).
void add_text(svg_document& svg, double x, double y, std::string_view text, double size = 13,
              std::string_view anchor = "start", double rotate = 0);
void open_group(svg_document& svg, std::string_view attributes);
void close_group(svg_document& svg);

// The standalone document, with its XML declaration.
std::string finish(const svg_document& svg, std::string_view title);

}  // namespace tamrel::plot
