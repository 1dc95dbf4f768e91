#include "plot/picture_format.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "math/parallel.h"
#include "results/number_text.h"

namespace tamrel::plot {

std::size_t extension_dot(std::string_view path) {
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
    return dot == std::string_view::npos || dot <= name ? std::string_view::npos : dot;
}

std::optional<picture_format> format_of(std::string_view path) {
    const std::size_t dot = extension_dot(path);
    if (dot == std::string_view::npos) return picture_format::svg;
    std::string extension;
    for (const char ch : path.substr(dot + 1))
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (extension == "svg") return picture_format::svg;
    if (extension == "png") return picture_format::png;
    if (extension == "pdf") return picture_format::pdf;
    return std::nullopt;
}

namespace {

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// What a cairo status means, for the message.
std::string reason(cairo_status_t status) {
    return status == CAIRO_STATUS_NO_MEMORY ? "out of memory" : cairo_status_to_string(status);
}

void put_u32(std::string& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& out, const char* kind, const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(kind, 4) + data;
    out += typed;
    put_u32(out, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The SVG read back and drawn onto cr, its width by height pixels filling the
// viewport at cr's scale. False with the reason in error.
bool draw_svg(const std::string& svg, cairo_t* cr, double width, double height, std::string& error) {
    GError* problem = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &problem);
    if (handle == nullptr) {
        error = std::string("the picture could not be read back: ") + (problem ? problem->message : "unknown");
        if (problem) g_error_free(problem);
        return false;
    }
    const RsvgRectangle viewport{0, 0, width, height};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &problem) != FALSE;
    g_object_unref(handle);
    if (!drawn) {
        error = std::string("cannot draw the picture: ") + (problem ? problem->message : "unknown");
        if (problem) g_error_free(problem);
        return false;
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw the picture: " + reason(cairo_status(cr));
        return false;
    }
    return true;
}

// A picture drawn as a PNG is cut into this many bands of rows, drawn and
// compressed each by itself on all cores; always as many, so that the bytes
// are the same on any number of cores.
constexpr int png_bands = 4;

// One band's rows: deflated on their own, ending at a byte boundary with no
// reference to what comes before or after (so the bands' streams join into
// one), and the Adler-32 checksum and length of what was deflated.
struct png_band {
    std::string deflated;
    uLong adler = 0, length = 0;
    std::string error;
};

// Rows first_row .. end_row - 1 of the picture at scale: the SVG drawn onto a
// surface that also holds the row above (for the first row's filter), each row
// filtered by its difference from the row above (a picture of lines on white is
// mostly the row above) and deflated fast, run lengths only.
void draw_band(const std::string& svg, double width, double height, double scale, int pixels_wide, int first_row,
               int end_row, bool last, png_band& band) {
    const int top = std::max(0, first_row - 1);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels_wide, end_row - top);
    cairo_t* cr = cairo_create(surface);
    // White to the last whole pixel, past the picture's own background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, 0, -top);
    cairo_scale(cr, scale, scale);
    draw_svg(svg, cr, width, height, band.error);
    cairo_destroy(cr);
    z_stream stream{};
    if (band.error.empty() && deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        band.error = "cannot make the PNG image: out of memory";
    }
    if (!band.error.empty()) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t row_bytes = 1 + 3 * static_cast<std::size_t>(pixels_wide);
    std::vector<unsigned char> above(row_bytes, 0), here(row_bytes), filtered(row_bytes);
    std::vector<unsigned char> out(1 << 16);
    band.adler = adler32(0, nullptr, 0);
    auto put = [&](const unsigned char* bytes, std::size_t length, int flush) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(length);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            band.deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    for (int y = top; y < end_row; ++y) {
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y - top) * stride);
        for (int x = 0; x < pixels_wide; ++x) {
            here[1 + 3 * x] = static_cast<unsigned char>(pixels[x] >> 16);
            here[2 + 3 * x] = static_cast<unsigned char>(pixels[x] >> 8);
            here[3 + 3 * x] = static_cast<unsigned char>(pixels[x]);
        }
        if (y >= first_row) {
            filtered[0] = 2;  // "Up"
            for (std::size_t i = 1; i < row_bytes; ++i) filtered[i] = static_cast<unsigned char>(here[i] - above[i]);
            band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(row_bytes));
            band.length += row_bytes;
            put(filtered.data(), row_bytes, Z_NO_FLUSH);
        }
        std::swap(above, here);
    }
    put(nullptr, 0, last ? Z_FINISH : Z_FULL_FLUSH);
    deflateEnd(&stream);
    cairo_surface_destroy(surface);
}

// The PNG's pixels at dpi, wide and high.
std::pair<std::int64_t, std::int64_t> pixels_at(double width, double height, double dpi) {
    return {static_cast<std::int64_t>(std::ceil(width * dpi / 96)), static_cast<std::int64_t>(std::ceil(height * dpi / 96))};
}

// Why a PNG at dpi would be too large to draw, with the largest resolution
// that fits; empty when it fits.
std::string too_many_pixels(double width, double height, double dpi) {
    const auto [wide, high] = pixels_at(width, height, dpi);
    if (wide * high <= most_pixels) return "";
    double fits = dpi;
    while (fits >= least_dpi) {
        const auto [w, h] = pixels_at(width, height, fits);
        if (w * h <= most_pixels) break;
        --fits;
    }
    return "cannot make the PNG image: " + grouped_count_text(wide) + " \u00d7 " + grouped_count_text(high) +
           " pixels are more than " + grouped_count_text(most_pixels) +
           (fits >= least_dpi ? ": at most --dpi " + count_text(static_cast<std::int64_t>(fits)) + " for this picture"
                              : ": draw it as SVG or PDF");
}

// The picture at dpi as an 8-bit RGB PNG.
bool render_png(const std::string& svg, double width, double height, double dpi, std::string& bytes,
                std::string& error) {
    error = too_many_pixels(width, height, dpi);
    if (!error.empty()) return false;
    const double scale = dpi / 96;
    const int pixels_wide = static_cast<int>(std::ceil(width * scale));
    const int pixels_high = static_cast<int>(std::ceil(height * scale));
    const int rows = (pixels_high + png_bands - 1) / png_bands;
    std::vector<png_band> bands(png_bands);
    parallel_for(bands.size(), [&](std::size_t i) {
        const int first = static_cast<int>(i) * rows, end = std::min(pixels_high, first + rows);
        if (first < end) draw_band(svg, width, height, scale, pixels_wide, first, end, end == pixels_high, bands[i]);
    });
    std::string stream = "\x78\x01";  // zlib: deflate, 32K window, fastest
    uLong adler = adler32(0, nullptr, 0);
    for (const png_band& band : bands) {
        if (!band.error.empty()) {
            error = band.error;
            return false;
        }
        stream += band.deflated;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    put_u32(stream, static_cast<std::uint32_t>(adler));
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(pixels_wide));
    put_u32(header, static_cast<std::uint32_t>(pixels_high));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filtering, no interlace
    bytes = "\x89PNG\r\n\x1a\n";
    put_chunk(bytes, "IHDR", header);
    put_chunk(bytes, "IDAT", stream);
    put_chunk(bytes, "IEND", "");
    return true;
}

}  // namespace

bool render_picture(const std::string& svg, double width, double height, picture_format format, double dpi,
                    std::string& bytes, std::string& error) {
    bytes.clear();
    if (format == picture_format::svg) {
        bytes = svg;
        return true;
    }
    if (format == picture_format::png) return render_png(svg, width, height, dpi, bytes, error);
    // A PDF page in points, 72 to the inch, of the picture's pixels at 96.
    const double scale = 72.0 / 96;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, width * scale, height * scale);
    cairo_t* cr = cairo_create(surface);  // of a surface that failed, a context in its error
    cairo_scale(cr, scale, scale);
    bool drawn = draw_svg(svg, cr, width, height, error);
    cairo_destroy(cr);
    // A PDF is written out as its surface finishes.
    cairo_surface_finish(surface);
    if (drawn && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = "cannot make the PDF page: " + reason(cairo_surface_status(surface));
        drawn = false;
    }
    cairo_surface_destroy(surface);
    if (!drawn) bytes.clear();
    return drawn;
}

}  // namespace tamrel::plot
