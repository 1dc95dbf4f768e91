#include "plot/layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "plot/svg.h"

namespace tamrel::plot {

namespace {

constexpr double cell_size = 20;
// Room kept between a label's ink and anything else: a curve's stroke is 2
// wide, so its edge is a pixel from the line through its points.
constexpr double margin = 2.5;
// Room kept between a label's ink and its panel's frame.
constexpr double inset = 3;

// Whether the segment from (x1, y1) to (x2, y2) meets the box: clipped to it
// one side at a time, as Liang and Barsky do.
bool segment_meets(double x1, double y1, double x2, double y2, const box& b) {
    double from = 0, to = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > to) return false;
            from = std::max(from, t);
        } else {
            if (t < from) return false;
            to = std::min(to, t);
        }
        return true;
    };
    return clip(-dx, x1 - b.left) && clip(dx, b.right - x1) && clip(-dy, y1 - b.top) && clip(dy, b.bottom - y1) &&
           from <= to;
}

// Whether two segments cross or touch.
bool segments_meet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        const double cross = (qx - px) * (ry - py) - (qy - py) * (rx - px);
        return (cross > 0) - (cross < 0);
    };
    const int s1 = side(ax, ay, bx, by, cx, cy), s2 = side(ax, ay, bx, by, dx, dy);
    const int s3 = side(cx, cy, dx, dy, ax, ay), s4 = side(cx, cy, dx, dy, bx, by);
    if (s1 * s2 > 0 || s3 * s4 > 0) return false;
    if (s1 == 0 && s2 == 0) {  // on one line: do they overlap?
        return std::max(std::min(ax, bx), std::min(cx, dx)) <= std::min(std::max(ax, bx), std::max(cx, dx)) &&
               std::max(std::min(ay, by), std::min(cy, dy)) <= std::min(std::max(ay, by), std::max(cy, dy));
    }
    return true;
}

// The part of the segment inside b, as the fractions of its length where it
// enters and leaves; nothing when it misses b.
std::optional<std::pair<double, double>> segment_inside(double x1, double y1, double x2, double y2, const box& b) {
    double from = 0, to = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    for (const auto& [p, q] :
         {std::pair{-dx, x1 - b.left}, {dx, b.right - x1}, {-dy, y1 - b.top}, {dy, b.bottom - y1}}) {
        if (p == 0) {
            if (q < 0) return std::nullopt;
            continue;
        }
        const double t = q / p;
        if (p < 0) {
            from = std::max(from, t);
        } else {
            to = std::min(to, t);
        }
    }
    if (from > to) return std::nullopt;
    return std::pair{from, to};
}

bool inside(const box& b, const box& panel) {
    return b.left >= panel.left + inset && b.right <= panel.right - inset && b.top >= panel.top + inset &&
           b.bottom <= panel.bottom - inset;
}

// The point of b nearest (x, y).
std::pair<double, double> nearest_on(const box& b, double x, double y) {
    return {std::clamp(x, b.left, b.right), std::clamp(y, b.top, b.bottom)};
}

double distance_to(const box& b, double x, double y) {
    const auto [nx, ny] = nearest_on(b, x, y);
    return std::hypot(nx - x, ny - y);
}

}  // namespace

box grown(const box& b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

std::vector<std::vector<std::pair<double, double>>> clipped(const std::vector<std::pair<double, double>>& points,
                                                            const box& inside) {
    std::vector<std::vector<std::pair<double, double>>> pieces;
    std::vector<std::pair<double, double>> piece;
    auto close_piece = [&] {
        if (piece.size() >= 2) pieces.push_back(std::move(piece));
        piece.clear();
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto [x1, y1] = points[i - 1];
        const auto [x2, y2] = points[i];
        const auto part = segment_inside(x1, y1, x2, y2, inside);
        if (!part) {
            close_piece();
            continue;
        }
        const std::pair<double, double> enter{x1 + (x2 - x1) * part->first, y1 + (y2 - y1) * part->first};
        const std::pair<double, double> leave{x1 + (x2 - x1) * part->second, y1 + (y2 - y1) * part->second};
        if (piece.empty()) piece.push_back(part->first == 0 ? points[i - 1] : enter);
        piece.push_back(part->second == 1 ? points[i] : leave);
        if (part->second < 1) close_piece();
    }
    close_piece();
    return pieces;
}

obstacles::obstacles(double width, double height)
    : columns_(static_cast<int>(std::ceil(width / cell_size)) + 1),
      rows_(static_cast<int>(std::ceil(height / cell_size)) + 1),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

std::vector<std::size_t>& obstacles::cell(int column, int row) {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

namespace {

// The cells' columns or rows that [low, high] reaches, within 0 .. count - 1.
std::pair<int, int> cell_range(double low, double high, int count) {
    const auto at = [&](double v) {
        return static_cast<int>(std::clamp(std::floor(v / cell_size), 0.0, static_cast<double>(count - 1)));
    };
    return {at(low), at(high)};
}

}  // namespace

void obstacles::add_segment(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    const std::size_t index = segments_.size();
    segments_.push_back({x1, y1, x2, y2});
    const auto [c0, c1] = cell_range(std::min(x1, x2), std::max(x1, x2), columns_);
    const auto [r0, r1] = cell_range(std::min(y1, y2), std::max(y1, y2), rows_);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            // A long segment reaches only some of its bounding box's cells.
            const box cell_box{c * cell_size, r * cell_size, (c + 1) * cell_size, (r + 1) * cell_size};
            if (segment_meets(x1, y1, x2, y2, grown(cell_box, 0.01))) cell(c, r).push_back(index);
        }
    }
}

void obstacles::add_polyline(const std::vector<std::pair<double, double>>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        add_segment(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    }
}

void obstacles::add_box(const box& b) {
    const std::size_t index = boxes_.size();
    boxes_.push_back(b);
    // In every cell that a segment passing within the margin may reach.
    const auto [c0, c1] = cell_range(b.left - margin, b.right + margin, columns_);
    const auto [r0, r1] = cell_range(b.top - margin, b.bottom + margin, rows_);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) cell(c, r).push_back(~index);
    }
}

template <class Visit>
bool obstacles::each_in_cells(const box& reach, Visit visit) const {
    const auto [c0, c1] = cell_range(reach.left, reach.right, columns_);
    const auto [r0, r1] = cell_range(reach.top, reach.bottom, rows_);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (const std::size_t item : cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                                                 static_cast<std::size_t>(c)]) {
                if (!visit(item)) return false;
            }
        }
    }
    return true;
}

template <class Visit>
bool obstacles::each_near(const box& b, Visit visit) const {
    return each_in_cells(b, [&](std::size_t item) {
        const bool met =
            item >= segments_.size() && ~item < boxes_.size()
                ? boxes_[~item].overlaps(b)
                : segment_meets(segments_[item].x1, segments_[item].y1, segments_[item].x2, segments_[item].y2, b);
        return !met || visit(item);
    });
}

bool obstacles::clear(const box& b) const {
    return each_near(b, [](std::size_t) { return false; });
}

std::size_t obstacles::crossings(const box& b) const {
    std::vector<std::size_t> met;
    each_near(b, [&](std::size_t item) {
        met.push_back(item);
        return true;
    });
    std::sort(met.begin(), met.end());
    return static_cast<std::size_t>(std::unique(met.begin(), met.end()) - met.begin());
}

bool obstacles::segment_clear(double x1, double y1, double x2, double y2, double own_x, double own_y,
                              bool nor_segments) const {
    const box reach{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return each_in_cells(reach, [&](std::size_t item) {
        if (item < segments_.size()) {
            const segment& t = segments_[item];
            return !(nor_segments && segments_meet(x1, y1, x2, y2, t.x1, t.y1, t.x2, t.y2));
        }
        const box& b = boxes_[~item];
        const bool own = own_x >= b.left && own_x <= b.right && own_y >= b.top && own_y <= b.bottom;
        return own || !segment_meets(x1, y1, x2, y2, grown(b, margin));
    });
}

namespace {

// The places for a label of w by h beside the point (x, y), nearest first, by
// their ink boxes: right or left of it, above or below, then centred; then
// ever farther, all round.
std::vector<box> places_near(double x, double y, double w, double h, double gap) {
    std::vector<box> places;
    auto at = [&](double left, double top) { places.push_back({left, top, left + w, top + h}); };
    at(x + gap, y - 2 - h);
    at(x - gap - w, y - 2 - h);
    at(x + gap, y + 2);
    at(x - gap - w, y + 2);
    at(x - w / 2, y - gap - h);
    at(x - w / 2, y + gap);
    at(x + gap, y - h / 2);
    at(x - gap - w, y - h / 2);
    for (const double reach :
         {12.0, 20.0, 30.0, 44.0, 60.0, 80.0, 105.0, 135.0, 170.0, 210.0, 260.0, 320.0, 400.0, 500.0, 640.0, 820.0}) {
        for (int step = 0; step < 24; ++step) {
            const double angle = step * 3.14159265358979323846 / 12;
            const double cx = x + (gap + reach + w / 2) * std::cos(angle);
            const double cy = y - (gap + reach / 2 + h / 2) * std::sin(angle);
            at(cx - w / 2, cy - h / 2);
        }
    }
    return places;
}

// Every place of the panel, nearest the point first, after those already
// there: made only when none of those is clear.
void add_every_place(std::vector<box>& places, const label_request& label, double w, double h) {
    const std::size_t ordered = places.size();
    for (double top = label.panel.top + inset; top + h <= label.panel.bottom - inset; top += 6) {
        for (double left = label.panel.left + inset; left + w <= label.panel.right - inset; left += 6) {
            places.push_back({left, top, left + w, top + h});
        }
    }
    std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(ordered), places.end(), [&](const box& a, const box& b) {
        return distance_to(a, label.x, label.y) < distance_to(b, label.x, label.y);
    });
}

// A label's leader: from the mark's edge to just short of the label's ink;
// none closer than near.
struct leader_rule {
    const obstacles& taken;
    double x, y, mark_radius, near;
    std::array<double, 4> line_to(const box& b) const {
        const auto [ex, ey] = nearest_on(b, x, y);
        const double d = std::hypot(ex - x, ey - y);
        const double from = (mark_radius + 1) / d, to = (d - 3) / d;
        return {x + (ex - x) * from, y + (ey - y) * from, x + (ex - x) * to, y + (ey - y) * to};
    }
    // Whether the leader to b is needless or crosses nothing (with
    // nor_curves; else no text or mark).
    bool clear(const box& b, bool nor_curves) const {
        if (distance_to(b, x, y) <= near) return true;
        const auto [sx, sy, tx, ty] = line_to(b);
        return taken.segment_clear(sx, sy, tx, ty, x, y, nor_curves);
    }
};

// The place chosen, and whether it is clear: the first clear place whose
// leader crosses nothing; failing that, the first whose leader crosses curves
// only (a few hundred places on, none better is looked for); in a crowd, of
// the places near the point, the one that crosses least.
std::pair<std::size_t, bool> choose_place(std::vector<box>& places, const label_request& label, const leader_rule& leader,
                                          double w, double h) {
    const std::size_t ordered = places.size();
    std::optional<std::size_t> chosen, first_clear;
    std::size_t least_crossed = 0;
    std::size_t fewest = std::numeric_limits<std::size_t>::max(), looked_past = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i == ordered && !first_clear) add_every_place(places, label, w, h);
        const box b = places[i];
        if (first_clear && ++looked_past > 400) break;
        if (!inside(b, label.panel)) continue;
        if (leader.taken.clear(grown(b, margin)) && leader.clear(b, false)) {
            if (leader.clear(b, true)) {
                chosen = i;
                break;
            }
            if (!first_clear) first_clear = i;
            continue;
        }
        if (!first_clear && i < ordered) {
            if (const std::size_t count = leader.taken.crossings(grown(b, margin)) + (leader.clear(b, false) ? 0 : 1);
                count < fewest) {
                fewest = count;
                least_crossed = i;
            }
        }
    }
    if (!chosen) chosen = first_clear;
    if (!chosen) return {least_crossed, false};
    return {*chosen, true};
}

}  // namespace

placed_label place_label(obstacles& taken, const label_request& label) {
    const text_extent extent = text_size(label.text, label.size);
    const double w = extent.width, h = extent.above + extent.below;
    const double gap = label.mark_radius + 4;
    std::vector<box> places = places_near(label.x, label.y, w, h, gap);
    // Closer than gap + 6, a label needs no leader.
    const leader_rule leader{taken, label.x, label.y, label.mark_radius, gap + 6};
    const auto [chosen, clear] = choose_place(places, label, leader, w, h);
    // A label too large for its panel stays beside its point.
    const box where = places[chosen];
    placed_label placed{where.left, where.top + extent.above, where, clear, false, {}};
    if (distance_to(where, label.x, label.y) > leader.near) {
        placed.leader = true;
        placed.leader_line = leader.line_to(where);
        const auto [sx, sy, tx, ty] = placed.leader_line;
        taken.add_segment(sx, sy, tx, ty);
    }
    taken.add_box(where);
    return placed;
}

namespace {

// The labels in the column's boxes, each with a leader from its mark to the
// column's edge, taken into the obstacles.
std::vector<placed_label> take_column(obstacles& taken, const std::vector<label_request>& labels,
                                      const std::vector<box>& boxes, const std::vector<text_extent>& extents,
                                      bool on_the_right) {
    std::vector<placed_label> placed(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const label_request& label = labels[k];
        const box& b = boxes[k];
        const double ex = on_the_right ? b.left - 3 : b.right + 3, ey = (b.top + b.bottom) / 2;
        const double d = std::hypot(ex - label.x, ey - label.y);
        const double start = (label.mark_radius + 1) / d;
        placed[k] = {b.left, b.top + extents[k].above,
                     b,      true,
                     true,   {label.x + (ex - label.x) * start, label.y + (ey - label.y) * start, ex, ey}};
    }
    for (std::size_t k = 0; k < labels.size(); ++k) {
        taken.add_box(placed[k].where);
        const auto [x1, y1, x2, y2] = placed[k].leader_line;
        taken.add_segment(x1, y1, x2, y2);
    }
    return placed;
}

}  // namespace

std::optional<std::vector<placed_label>> place_column(obstacles& taken, const std::vector<label_request>& labels) {
    if (labels.empty()) return std::vector<placed_label>{};
    std::vector<std::size_t> order(labels.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return labels[a].y < labels[b].y; });
    std::vector<text_extent> extents;
    double widest = 0, row = 0, leftmost = labels[0].x, rightmost = labels[0].x;
    for (const label_request& label : labels) {
        extents.push_back(text_size(label.text, label.size));
        widest = std::max(widest, extents.back().width);
        row = std::max(row, extents.back().above + extents.back().below + 2 * margin + 1);
        leftmost = std::min(leftmost, label.x - label.mark_radius);
        rightmost = std::max(rightmost, label.x + label.mark_radius);
    }
    const box& panel = labels[0].panel;
    const double height = row * static_cast<double>(labels.size());
    if (height > panel.bottom - panel.top - 2 * inset) return std::nullopt;
    // The column's box for a left edge and a top, each label in it.
    auto boxes_at = [&](double left, double top, bool on_the_right) {
        std::vector<box> boxes(labels.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const text_extent& e = extents[order[i]];
            // Right of the points each label starts at the column's edge; left
            // of them, each ends there.
            const double l = on_the_right ? left : left + widest - e.width;
            const double t = top + row * static_cast<double>(i);
            boxes[order[i]] = {l, t, l + e.width, t + e.above + e.below};
        }
        return boxes;
    };
    for (const bool on_the_right : {true, false}) {
        const double from = on_the_right ? rightmost + 24 : panel.left + inset;
        const double to = on_the_right ? panel.right - inset - widest : leftmost - 24 - widest;
        // Nearest the points first, then from the panel's top down.
        for (double step = 0;; step += 8) {
            const double left = on_the_right ? from + step : to - step;
            if (on_the_right ? left > to : left < from) break;
            for (double top = panel.top + inset; top + height <= panel.bottom - inset; top += 4) {
                const std::vector<box> boxes = boxes_at(left, top, on_the_right);
                if (!std::all_of(boxes.begin(), boxes.end(),
                                 [&](const box& b) { return taken.clear(grown(b, margin)); })) {
                    continue;
                }
                return take_column(taken, labels, boxes, extents, on_the_right);
            }
        }
    }
    return std::nullopt;
}

}  // namespace tamrel::plot
