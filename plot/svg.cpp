#include "plot/svg.h"

#include <charconv>
#include <cmath>

namespace tamrel::plot {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string coordinate(double value) {
    char text[40];
    const double rounded = std::round(value * 100) / 100;
    const auto end =
        std::to_chars(text, text + sizeof text, rounded == 0 ? 0.0 : rounded, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

namespace {

// Appends each piece in turn. (Chains of operator+ on temporaries also draw a
// false -Wrestrict warning from GCC 12 at -O3.)
template <typename... Pieces>
void put(std::string& out, const Pieces&... pieces) {
    (out.append(std::string_view(pieces)), ...);
}

void put_number(std::string& out, std::string_view name, double value) {
    put(out, " ", name, "=\"", coordinate(value), "\"");
}

void put_text(std::string& out, std::string_view name, std::string_view value) {
    put(out, " ", name, "=\"", escape(value), "\"");
}

}  // namespace

void add_line(svg_document& svg, double x1, double y1, double x2, double y2, std::string_view stroke,
              double stroke_width) {
    put(svg.body, "<line");
    put_number(svg.body, "x1", x1);
    put_number(svg.body, "y1", y1);
    put_number(svg.body, "x2", x2);
    put_number(svg.body, "y2", y2);
    put_text(svg.body, "stroke", stroke);
    put_number(svg.body, "stroke-width", stroke_width);
    put(svg.body, "/>\n");
}

void add_rect(svg_document& svg, double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
              std::string_view attributes) {
    put(svg.body, "<rect");
    put_number(svg.body, "x", x);
    put_number(svg.body, "y", y);
    put_number(svg.body, "width", w);
    put_number(svg.body, "height", h);
    put_text(svg.body, "fill", fill);
    put_text(svg.body, "stroke", stroke);
    if (!attributes.empty()) put(svg.body, " ", attributes);
    put(svg.body, "/>\n");
}

void add_circle(svg_document& svg, double cx, double cy, double r, std::string_view fill) {
    put(svg.body, "<circle");
    put_number(svg.body, "cx", cx);
    put_number(svg.body, "cy", cy);
    put_number(svg.body, "r", r);
    put_text(svg.body, "fill", fill);
    put(svg.body, "/>\n");
}

void add_polyline(svg_document& svg, const std::vector<std::pair<double, double>>& points, std::string_view stroke,
                  double stroke_width) {
    put(svg.body, "<polyline fill=\"none\"");
    put_text(svg.body, "stroke", stroke);
    put_number(svg.body, "stroke-width", stroke_width);
    put(svg.body, " points=\"");
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) put(svg.body, " ");
        put(svg.body, coordinate(points[i].first), ",", coordinate(points[i].second));
    }
    put(svg.body, "\"/>\n");
}

void add_text(svg_document& svg, double x, double y, std::string_view text, double size, std::string_view anchor,
              double rotate) {
    put(svg.body, "<text");
    put_number(svg.body, "x", x);
    put_number(svg.body, "y", y);
    put_number(svg.body, "font-size", size);
    put(svg.body, " font-family=\"sans-serif\"");
    put_text(svg.body, "text-anchor", anchor);
    if (rotate != 0) {
        put(svg.body, " transform=\"rotate(", coordinate(rotate), " ", coordinate(x), " ", coordinate(y), ")\"");
    }
    put(svg.body, ">", escape(text), "</text>\n");
}

void open_group(svg_document& svg, std::string_view attributes) { put(svg.body, "<g ", attributes, ">\n"); }

void close_group(svg_document& svg) { put(svg.body, "</g>\n"); }

std::string finish(const svg_document& svg, std::string_view title) {
    std::string out;
    const std::string width = coordinate(svg.width), height = coordinate(svg.height);
    put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", width,
        "\" height=\"", height, "\" viewBox=\"0 0 ", width, " ", height, "\">\n<title>", escape(title), "</title>\n",
        svg.body, "</svg>\n");
    return out;
}

}  // namespace tamrel::plot
