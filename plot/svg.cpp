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
std::string attribute(std::string_view name, double value) {
    return " " + std::string(name) + "=\"" + coordinate(value) + "\"";
}
}  // namespace

void add_line(svg_document& svg, double x1, double y1, double x2, double y2, std::string_view stroke,
              double stroke_width) {
    svg.body += "<line" + attribute("x1", x1) + attribute("y1", y1) + attribute("x2", x2) + attribute("y2", y2) +
                " stroke=\"" + escape(stroke) + "\"" + attribute("stroke-width", stroke_width) + "/>\n";
}

void add_rect(svg_document& svg, double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
              std::string_view attributes) {
    svg.body += "<rect" + attribute("x", x) + attribute("y", y) + attribute("width", w) + attribute("height", h) +
                " fill=\"" + escape(fill) + "\" stroke=\"" + escape(stroke) + "\"" +
                (attributes.empty() ? "" : " " + std::string(attributes)) + "/>\n";
}

void add_circle(svg_document& svg, double cx, double cy, double r, std::string_view fill) {
    svg.body += "<circle" + attribute("cx", cx) + attribute("cy", cy) + attribute("r", r) + " fill=\"" + escape(fill) +
                "\"/>\n";
}

void add_polyline(svg_document& svg, const std::vector<std::pair<double, double>>& points, std::string_view stroke,
                  double stroke_width) {
    svg.body += "<polyline fill=\"none\" stroke=\"" + escape(stroke) + "\"" + attribute("stroke-width", stroke_width) +
                " points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) svg.body += ' ';
        svg.body += coordinate(points[i].first) + "," + coordinate(points[i].second);
    }
    svg.body += "\"/>\n";
}

void add_text(svg_document& svg, double x, double y, std::string_view text, double size, std::string_view anchor,
              double rotate) {
    svg.body += "<text" + attribute("x", x) + attribute("y", y) + attribute("font-size", size) +
                " font-family=\"sans-serif\" text-anchor=\"" + escape(anchor) + "\"";
    if (rotate != 0) {
        svg.body += " transform=\"rotate(" + coordinate(rotate) + " " + coordinate(x) + " " + coordinate(y) + ")\"";
    }
    svg.body += ">" + escape(text) + "</text>\n";
}

void open_group(svg_document& svg, std::string_view attributes) { svg.body += "<g " + std::string(attributes) + ">\n"; }

void close_group(svg_document& svg) { svg.body += "</g>\n"; }

std::string finish(const svg_document& svg, std::string_view title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           coordinate(svg.width) + "\" height=\"" + coordinate(svg.height) + "\" viewBox=\"0 0 " +
           coordinate(svg.width) + " " + coordinate(svg.height) + "\">\n<title>" + escape(title) + "</title>\n" +
           svg.body + "</svg>\n";
}

}  // namespace tamrel::plot
