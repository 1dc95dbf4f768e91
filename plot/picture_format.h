// The picture's formats: the SVG that tamrel-plot draws, and that same SVG
// rendered as a PNG image or a PDF page by librsvg through cairo, so that
// every format shows one drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamrel::plot {

enum class picture_format { svg, png, pdf };

// Where a file name's extension starts (its dot), or npos when it has none: a
// dot in a folder's name, or the first character of a hidden file's, is not one.
std::size_t extension_dot(std::string_view path);

// The format named by a file's extension (.svg, .png, .pdf, in any case); SVG
// for a name without one (a device, a pipe); nothing for any other extension.
std::optional<picture_format> format_of(std::string_view path);

// The resolutions a PNG can have: from a thumbnail to print. A tall picture
// (many plans, four panels) at the largest runs past 200 million pixels (218
// million were measured), and a PNG is refused past most_pixels (some 256 MB
// drawn), naming the resolution that fits; three or four panels of a few
// plans are at most 55 million at 600 dpi.
inline constexpr double least_dpi = 30, most_dpi = 600;
inline constexpr double default_dpi = 150;
// A slide at 96 dots per inch: one pixel for each of its units (1920 x 1080).
inline constexpr double slide_dpi = 96;
inline constexpr std::int64_t most_pixels = 64'000'000;

// svg (width by height pixels at 96 to the inch) as a PNG at dpi, or as a
// PDF page of its size. False with the reason in error.
bool render_picture(const std::string& svg, double width, double height, picture_format format, double dpi,
                    std::string& bytes, std::string& error);

}  // namespace tamrel::plot
