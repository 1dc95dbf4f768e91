/*
 * Builds an SVG document as text. Each add_ function appends one complete element to svg.body,
 * open_group and close_group bracket what is added between them, and finish wraps the body in the
 * XML header, the root element and the title. Elements are painted in the order they were added,
 * so later ones cover earlier ones. Attribute values and texts given by callers pass through
 * escape() and numbers through coordinate(); text_size() decodes characters just as escape() does,
 * so that it measures what will be written.
 */
#include "plot/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "results/number_text.h"

namespace tamrel::plot {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence that starts text[at] and that
// XML 1.0 allows, or 0; its code point in code.
std::size_t xml_character(std::string_view text, std::size_t at, std::uint32_t& code) {
    // char may be signed, so bytes are made unsigned before they are compared and shifted.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    code = first;
    // Below 0x20, XML 1.0 allows only tab, line feed and carriage return.
    if (first < 0x80) return first >= 0x20 || first == '\t' || first == '\n' || first == '\r' ? 1 : 0;
    std::size_t length = 0;
    std::uint32_t least = 0;
    // The lead byte gives the length and the code's top bits. least is the smallest code point
    // that needs this length; it refuses overlong forms such as C0 80, which decodes to 0, below
    // 0x80.
    if ((first & 0xE0) == 0xC0) {
        length = 2, code = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, code = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, code = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its absent bytes would be read.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Surrogates are not valid in UTF-8, XML 1.0 excludes U+FFFE and U+FFFF, and four bytes can
    // encode values past U+10FFFF.
    const bool allowed = code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

// Measures in font units: how far the glyph moves the pen, and its ink's lowest and highest points
// from the baseline, upward positive. The struct must stand before the include, whose table is
// made of it.
struct glyph_metrics {
    std::uint32_t code;
    int advance, lowest, highest;
};
#include "plot/font_metrics.inc"

// Scans from the start because the table's last part is out of order, where a binary search could
// miss a glyph. A code without an entry gets the measures of font_other_glyph.
const glyph_metrics& metrics_of(std::uint32_t code) {
    // The table is in the order of its code points, but for its last part.
    for (const glyph_metrics& glyph : font_glyphs) {
        if (glyph.code == code) return glyph;
    }
    return font_other_glyph;
}

}  // namespace

// The width is the plain sum of the advances, without kerning. The third value is the lowest ink
// with its sign turned: positive for a descender, negative for ink wholly above the baseline.
// Empty text, or spaces alone, gives no height.
text_extent text_size(std::string_view text, double size) {
    int advance = 0, lowest = 0, highest = 0;
    bool ink = false;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = xml_character(text, at, code);
        // What escape() writes as the replacement character is measured as one.
        const glyph_metrics& glyph = metrics_of(length == 0 ? 0xFFFD : code);
        // An invalid byte is passed over singly, as in escape(), so both see the same characters.
        at += length == 0 ? 1 : length;
        advance += glyph.advance;
        if (glyph.lowest == 0 && glyph.highest == 0) continue;  // a space
        // The first glyph with ink sets both ends; starting from 0 would stretch a lone dash's ink
        // down to the baseline.
        lowest = ink ? std::min(lowest, glyph.lowest) : glyph.lowest;
        highest = ink ? std::max(highest, glyph.highest) : glyph.highest;
        ink = true;
    }
    const double scale = size / font_units_per_em;
    return {advance * scale, highest * scale, -lowest * scale};
}

// The result fits both element text and quoted attribute values. Call it once per text: a second
// pass would turn the &amp; of the first into &amp;amp;.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = xml_character(text, at, code);
        if (length == 0) {
            out += replacement;
            ++at;
            continue;
        }
        if (length == 1) {
            switch (text[at]) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                default: out += text[at];
            }
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// Rounds to hundredths, so 12.3456 becomes 12.35. A small negative such as -0.004 rounds to
// negative zero, which is replaced by 0.0 so that no minus sign is written.
std::string coordinate(double value) {
    const double rounded = std::round(value * 100) / 100;
    return chars_text(rounded == 0 ? 0.0 : rounded, std::chars_format::fixed);
}

namespace {

void put_number(std::string& out, std::string_view name, double value) {
    append_pieces(out, " ", name, "=\"", coordinate(value), "\"");
}

// An empty value leaves the attribute out, so SVG's default applies: no dashes means a solid line,
// no fill means black. The name is written as it stands and must be a valid attribute name.
void put_text(std::string& out, std::string_view name, std::string_view value) {
    if (!value.empty()) append_pieces(out, " ", name, "=\"", escape(value), "\"");
}

void put_stroke(std::string& out, const stroke_style& stroke) {
    put_text(out, "stroke", stroke.colour);
    put_number(out, "stroke-width", stroke.width);
    put_text(out, "stroke-dasharray", stroke.dashes);
}

}  // namespace

void add_line(svg_document& svg, double x1, double y1, double x2, double y2, const stroke_style& stroke,
              std::string_view css_class) {
    append_pieces(svg.body, "<line");
    put_text(svg.body, "class", css_class);
    put_number(svg.body, "x1", x1);
    put_number(svg.body, "y1", y1);
    put_number(svg.body, "x2", x2);
    put_number(svg.body, "y2", y2);
    put_stroke(svg.body, stroke);
    append_pieces(svg.body, "/>\n");
}

void add_rect(svg_document& svg, double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
              std::string_view id, const std::vector<std::pair<std::string, std::string>>& data) {
    append_pieces(svg.body, "<rect");
    put_text(svg.body, "id", id);
    put_number(svg.body, "x", x);
    put_number(svg.body, "y", y);
    put_number(svg.body, "width", w);
    put_number(svg.body, "height", h);
    put_text(svg.body, "fill", fill);
    put_text(svg.body, "stroke", stroke);
    // Here too an empty value drops its attribute.
    for (const auto& [name, value] : data) put_text(svg.body, "data-" + name, value);
    append_pieces(svg.body, "/>\n");
}

namespace {

// The start of a circle element, up to its paint.
void put_circle(std::string& out, double cx, double cy, double r, std::string_view css_class) {
    // The tag is left open; the caller adds the paint and closes it.
    append_pieces(out, "<circle");
    put_text(out, "class", css_class);
    put_number(out, "cx", cx);
    put_number(out, "cy", cy);
    put_number(out, "r", r);
}

}  // namespace

void add_circle(svg_document& svg, double cx, double cy, double r, std::string_view fill, std::string_view css_class) {
    put_circle(svg.body, cx, cy, r, css_class);
    put_text(svg.body, "fill", fill);
    append_pieces(svg.body, "/>\n");
}

void add_ring(svg_document& svg, double cx, double cy, double r, const stroke_style& stroke,
              std::string_view css_class) {
    put_circle(svg.body, cx, cy, r, css_class);
    // Without this, SVG would fill the ring black and hide what lies under it.
    append_pieces(svg.body, " fill=\"none\"");
    put_stroke(svg.body, stroke);
    append_pieces(svg.body, "/>\n");
}

void add_polyline(svg_document& svg, const std::vector<std::pair<double, double>>& points, const stroke_style& stroke,
                  std::string_view css_class) {
    append_pieces(svg.body, "<polyline fill=\"none\"");
    put_text(svg.body, "class", css_class);
    put_stroke(svg.body, stroke);
    append_pieces(svg.body, " stroke-linejoin=\"round\" points=\"");
    // Pairs are written as x,y with a space between them; an empty list gives an empty attribute,
    // which draws nothing.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) append_pieces(svg.body, " ");
        append_pieces(svg.body, coordinate(points[i].first), ",", coordinate(points[i].second));
    }
    append_pieces(svg.body, "\"/>\n");
}

void add_text(svg_document& svg, double x, double y, std::string_view text, double size, std::string_view anchor,
              double rotate, std::string_view fill, std::string_view css_class) {
    append_pieces(svg.body, "<text");
    put_text(svg.body, "class", css_class);
    put_number(svg.body, "x", x);
    put_number(svg.body, "y", y);
    put_number(svg.body, "font-size", size);
    append_pieces(svg.body, " font-family=\"DejaVu Sans, sans-serif\"");
    put_text(svg.body, "text-anchor", anchor);
    put_text(svg.body, "fill", fill);
    // The turn is in degrees about the text's own anchor point, so x and y still place it: -90 at
    // (40, 230) writes rotate(-90 40 230).
    if (rotate != 0) {
        append_pieces(svg.body, " transform=\"rotate(", coordinate(rotate), " ", coordinate(x), " ", coordinate(y), ")\"");
    }
    append_pieces(svg.body, ">", escape(text), "</text>\n");
}

// Each group opened needs its close_group before finish; nothing here counts them.
void open_group(svg_document& svg, std::string_view css_class, std::string_view id) {
    append_pieces(svg.body, "<g");
    put_text(svg.body, "id", id);
    put_text(svg.body, "class", css_class);
    append_pieces(svg.body, ">\n");
}

void close_group(svg_document& svg) { append_pieces(svg.body, "</g>\n"); }

// The title is escaped here, but the body goes in as it is, since its texts were escaped when
// added. The viewBox repeats the width and height, so one unit of the coordinates is one pixel at
// natural size.
std::string finish(const svg_document& svg, std::string_view title) {
    std::string out;
    const std::string width = coordinate(svg.width), height = coordinate(svg.height);
    append_pieces(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", width,
        "\" height=\"", height, "\" viewBox=\"0 0 ", width, " ", height, "\">\n<title>", escape(title), "</title>\n",
        svg.body, "</svg>\n");
    return out;
}

}  // namespace tamrel::plot
