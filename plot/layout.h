// Where the picture's labels go: each beside the point it names, clear of the
// curves, the marks and every text placed before it, inside its panel; when
// nothing near is clear, farther away with a leader line back to the point.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamrel::plot {

struct box {
    double left, top, right, bottom;
    bool overlaps(const box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// b with by more on every side.
box grown(const box& b, double by);

// The pieces of a polyline that lie inside a box (each of two points or more).
std::vector<std::vector<std::pair<double, double>>> clipped(const std::vector<std::pair<double, double>>& points,
                                                            const box& inside);

// What a label may not cover: line segments (curves, risk lines, leaders) and
// boxes (texts, marks), found through a grid of cells over the picture.
struct obstacles {
    obstacles(double width, double height);
    void add_segment(double x1, double y1, double x2, double y2);
    void add_polyline(const std::vector<std::pair<double, double>>& points);
    void add_box(const box& b);
    // True if b touches no segment and no box.
    bool clear(const box& b) const;
    // How many segments and boxes b touches.
    std::size_t crossings(const box& b) const;
    // True if the segment crosses no box but those holding (own_x, own_y), the
    // mark it starts from, and if nor_segments, no segment.
    bool segment_clear(double x1, double y1, double x2, double y2, double own_x, double own_y, bool nor_segments) const;

  private:
    struct segment {
        double x1, y1, x2, y2;
    };
    std::vector<std::size_t>& cell(int column, int row);
    // visit(item) for each segment (index) and box (~index) in the cells that
    // reach touches, until it returns false; false then.
    template <class Visit>
    bool each_in_cells(const box& reach, Visit visit) const;
    // visit(item) for each that b meets, likewise.
    template <class Visit>
    bool each_near(const box& b, Visit visit) const;
    int columns_, rows_;
    std::vector<segment> segments_;
    std::vector<box> boxes_;
    // For each cell the segments (as index) and boxes (as ~index) that reach it.
    std::vector<std::vector<std::size_t>> cells_;
};

// A label to place: its text at a font size, the point it names (a mark of
// the given radius there), and the panel it must stay inside.
struct label_request {
    std::string text;
    double size;
    double x, y;
    double mark_radius;
    box panel;
};

struct placed_label {
    double x, y;                        // where the text starts, on its baseline
    box where;                          // the ink's box
    bool clear;                         // it crosses nothing, nor does its leader cross a text or mark
    bool leader;                        // a line from the point to the label is drawn:
    std::array<double, 4> leader_line;  // from (x1, y1) by the mark to (x2, y2) by the label
};

// The place nearest the point that is clear, among a short list of places
// beside it, then farther ones with a leader; where none is clear (a panel
// crowded with curves and labels), the one that crosses least. The label's
// box, and its leader, join the obstacles.
placed_label place_label(obstacles& taken, const label_request& label);

// Labels stacked in one column beside a crowd of points, right of them all
// (or left), each with a leader from its point: in the order of their points
// from the top, and each leader ending left of (right of) every label, no
// leader crosses a label. The column stands where all its labels are clear;
// nothing when there is no such place. The labels and leaders join the
// obstacles. In the order of the requests.
std::optional<std::vector<placed_label>> place_column(obstacles& taken, const std::vector<label_request>& labels);

}  // namespace tamrel::plot
