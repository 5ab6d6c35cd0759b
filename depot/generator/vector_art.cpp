// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector_art.h"

#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_shape.h"
#include "flash/swf_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace sc::depot {

// Records figures in pixel coordinates and turns them into one SWF shape. Each drawing call stores
// a path in twips together with the fill and line in force at that moment, so later style changes
// leave it alone. define() then goes over the stored paths for the bounds, for the style table and
// for the edge records, in that order. The functions at the end wrap the resulting character IDs
// in placements and one-frame sprites.
FColor rgba(uint32_t c) {
    return FColor::createRGBA(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

// A pixel has 20 twips, so 0.5 becomes 10. Absolute positions are rounded, not distances, so
// errors do not add up along a path.
int32_t VectorArt::tw(double pixels) {
    return int32_t(std::nearbyint(pixels * 20.0));
}

VectorArt& VectorArt::fill(uint32_t c) {
    m_fill = rgba(c);
    return *this;
}

VectorArt& VectorArt::noFill() {
    m_fill.reset();
    return *this;
}

VectorArt& VectorArt::outline(double width, uint32_t c) {
    m_lineWidth = width;
    m_line = rgba(c);
    return *this;
}

VectorArt& VectorArt::noOutline() {
    m_line.reset();
    return *this;
}

// Copies the current style into the path. The returned reference is valid only until the next path
// is added, because the vector may move its elements.
VectorArt::Path& VectorArt::begin(double x, double y) {
    m_paths.push_back(Path{m_fill, m_lineWidth, m_line, tw(x), tw(y), {}});
    return m_paths.back();
}

VectorArt& VectorArt::rect(double x, double y, double w, double h) {
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

VectorArt& VectorArt::polygon(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2)
        return *this;
    Path& p = begin(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        p.segments.push_back({false, 0, 0, tw(points[i].first), tw(points[i].second)});
    // Closes on the stored start in twips, so no gap can come from rounding.
    p.segments.push_back({false, 0, 0, p.startX, p.startY});
    return *this;
}

VectorArt& VectorArt::polyline(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 2)
        return *this;
    // An open line must not be filled, so the fill is put aside while begin() copies the style and
    // is restored for the next figure.
    const std::optional<FColor> fill = m_fill;
    m_fill.reset();
    Path& p = begin(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        p.segments.push_back({false, 0, 0, tw(points[i].first), tw(points[i].second)});
    m_fill = fill;
    return *this;
}

VectorArt& VectorArt::roundRect(double x, double y, double w, double h, double r) {
    // A radius over half a side would make the corners overlap. At exactly half, as for 200 by 14
    // with radius 7, the vertical sides have no length and define() leaves them out.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0)
        return rect(x, y, w, h);
    Path& p = begin(x + r, y);
    auto line = [&](double px, double py) { p.segments.push_back({false, 0, 0, tw(px), tw(py)}); };
    // Each corner is one quadratic curve with its control point on the rectangle's own corner,
    // which is close to a quarter circle.
    auto curve = [&](double cx, double cy, double px, double py) {
        p.segments.push_back({true, tw(cx), tw(cy), tw(px), tw(py)});
    };
    line(x + w - r, y);
    curve(x + w, y, x + w, y + r);
    line(x + w, y + h - r);
    curve(x + w, y + h, x + w - r, y + h);
    line(x + r, y + h);
    curve(x, y + h, x, y + h - r);
    line(x, y + r);
    curve(x, y, x + r, y);
    return *this;
}

VectorArt& VectorArt::arc(double cx, double cy, double r, double fromDeg, double toDeg) {
    const std::optional<FColor> fill = m_fill;
    m_fill.reset();
    // A quadratic curve follows a circle well only over a short angle, so no piece spans more than
    // 45 degrees. A sweep of 100 gives 3 pieces, and an empty one still gives 1.
    const int pieces = std::max(1, int(std::ceil(std::abs(toDeg - fromDeg) / 45.0)));
    const double step = (toDeg - fromDeg) / pieces * std::numbers::pi / 180.0;
    double a = fromDeg * std::numbers::pi / 180.0;
    Path& p = begin(cx + r * std::cos(a), cy + r * std::sin(a));
    for (int i = 0; i < pieces; ++i) {
        const double mid = a + step / 2, end = a + step;
        // The control point lies where the tangents at both ends of the piece meet, outside the
        // circle. For 45 degrees that is r / cos(22.5°), about 1.08 r.
        const double k = r / std::cos(step / 2);
        p.segments.push_back({true, tw(cx + k * std::cos(mid)), tw(cy + k * std::sin(mid)),
                              tw(cx + r * std::cos(end)), tw(cy + r * std::sin(end))});
        a = end;
    }
    m_fill = fill;
    return *this;
}

VectorArt& VectorArt::circle(double cx, double cy, double r) {
    const std::optional<FColor> line = m_line;
    arc(cx, cy, r, 0, 360);
    // arc() stores its path without a fill, so the fill is added to the finished path here.
    m_paths.back().fill = m_fill;
    m_paths.back().line = line;
    // Closed exactly where it started.
    m_paths.back().segments.back().x = m_paths.back().startX;
    m_paths.back().segments.back().y = m_paths.back().startY;
    return *this;
}

uint16_t VectorArt::define(FObjCollection& movie) const {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Path& p : m_paths) {
        // Lines reach half their width beyond the path. A 1-pixel line adds 10 twips on each side.
        const int32_t pad = p.line ? tw(p.lineWidth / 2) : 0;
        auto extend = [&](int32_t x, int32_t y) {
            x0 = std::min(x0, x - pad);
            y0 = std::min(y0, y - pad);
            x1 = std::max(x1, x + pad);
            y1 = std::max(y1, y + pad);
        };
        extend(p.startX, p.startY);
        for (const Segment& s : p.segments) {
            // A quadratic curve stays within the hull of its three points, so including the
            // control point may enlarge the bounds but never cuts the curve off.
            if (s.curve)
                extend(s.cx, s.cy);
            extend(s.x, s.y);
        }
    }
    // Without paths the limits still hold their inverted starting values, so the bounds become an
    // empty rectangle.
    if (m_paths.empty())
        x0 = y0 = x1 = y1 = 0;
    auto shape =
        std::make_unique<FDTDefineShape3>(movie, FRect(Twips(x0), Twips(y0), Twips(x1), Twips(y1)));
    // One style per distinct colour (and width), in order of first use.
    std::vector<FColor> fills;
    std::vector<std::pair<int32_t, FColor>> lines;
    std::vector<std::pair<int, int>> styleOf;
    for (const Path& p : m_paths) {
        // Index 0 means no fill or no line, so real styles count from 1. That is why a position
        // found in the list is raised by one.
        int f = 0, l = 0;
        if (p.fill) {
            auto it = std::find(fills.begin(), fills.end(), *p.fill);
            if (it == fills.end()) {
                fills.push_back(*p.fill);
                f = shape->addSolidFill(*p.fill);
            } else {
                f = int(it - fills.begin()) + 1;
            }
        }
        if (p.line) {
            // Widths are compared in twips, so two that round to the same value share a style.
            const std::pair<int32_t, FColor> key(tw(p.lineWidth), *p.line);
            auto it = std::find(lines.begin(), lines.end(), key);
            if (it == lines.end()) {
                lines.push_back(key);
                l = shape->addLineStyle(Twips(key.first), key.second);
            } else {
                l = int(it - lines.begin()) + 1;
            }
        }
        styleOf.emplace_back(f, l);
    }
    // The style table precedes the edges in a shape, so all styles are collected before the first
    // record is added.
    shape->finishStyles();
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const Path& p = m_paths[i];
        // Each path sets its start and all its styles again, so nothing leaks in from the path
        // before. Only one side of the edges gets a fill and the other gets 0, which is why
        // figures have to run clockwise.
        shape->addShapeRecord(std::make_unique<FShapeRecChange>(
            true, true, true, true, Twips(p.startX), Twips(p.startY), 0, styleOf[i].first,
            styleOf[i].second));
        int32_t x = p.startX, y = p.startY;
        for (const Segment& s : p.segments) {
            if (s.curve) {
                // The control point is relative to the current position and the end point to the
                // control point. From 0, 0 over 10, 0 to 10, 10 this stores 10, 0 and 0, 10.
                shape->addShapeRecord(std::make_unique<FShapeRecEdgeCurved>(
                    Twips(s.cx - x), Twips(s.cy - y), Twips(s.x - s.cx), Twips(s.y - s.cy)));
            } else if (s.x != x || s.y != y) {
                shape->addShapeRecord(
                    std::make_unique<FShapeRecEdgeStraight>(Twips(s.x - x), Twips(s.y - y)));
            }
            x = s.x;
            y = s.y;
        }
    }
    shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
    return movie.addObject(std::move(shape))->characterId();
}

std::unique_ptr<FCTPlaceObject2> placeAt(uint16_t depth, uint16_t characterId, double x, double y,
                                         const std::string& name) {
    std::optional<FMatrix> matrix;
    if (x != 0 || y != 0)
        matrix =
            FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                    Twips(int32_t(std::nearbyint(x * 20))), Twips(int32_t(std::nearbyint(y * 20))));
    else
        matrix = FMatrix::identity();
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, characterId,
                                             std::move(matrix), std::nullopt, 0, name, 0);
}

uint16_t defineSprite(FObjCollection& movie, const std::vector<Placed>& parts) {
    auto sprite = std::make_unique<FDTSprite>(movie);
    uint16_t depth = 1;
    // Depths follow the order of the list, so later parts lie in front. The listed characters must
    // already be defined in the movie.
    for (const Placed& p : parts)
        sprite->addObject(placeAt(depth++, p.characterId, p.x, p.y, p.name));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    return movie.addObject(std::move(sprite))->characterId();
}

} // namespace sc::depot
