// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class FCTPlaceObject2;
class FDTSprite;
class FObjCollection;

namespace depot {

// An RGBA colour of the artwork (0xRRGGBBAA).
FColor rgba(uint32_t rrggbbaa);

// Builds one DefineShape3 from simple figures drawn in pixel coordinates:
// each figure takes the fill and the outline set before it. Figures are
// drawn clockwise (on screen) and never cut holes into each other.
class VectorArt {
public:
    VectorArt& fill(uint32_t rrggbbaa);
    VectorArt& noFill();
    VectorArt& outline(double width, uint32_t rrggbbaa);
    VectorArt& noOutline();

    VectorArt& rect(double x, double y, double w, double h);
    VectorArt& roundRect(double x, double y, double w, double h, double radius);
    VectorArt& circle(double cx, double cy, double r);
    // A closed polygon.
    VectorArt& polygon(const std::vector<std::pair<double, double>>& points);
    // An open polyline (drawn with the outline only).
    VectorArt& polyline(const std::vector<std::pair<double, double>>& points);
    // An open circular arc from `fromDeg` to `toDeg` (clockwise on screen, 0 = right).
    VectorArt& arc(double cx, double cy, double r, double fromDeg, double toDeg);

    bool empty() const { return m_paths.empty(); }
    // Adds the shape to the movie and returns its character ID.
    uint16_t define(FObjCollection& movie) const;

private:
    struct Segment {
        bool curve;
        int32_t cx, cy; // control point (twips) of a curve
        int32_t x, y;   // end point (twips)
    };
    struct Path {
        std::optional<FColor> fill;
        double lineWidth;
        std::optional<FColor> line;
        int32_t startX, startY;
        std::vector<Segment> segments;
    };

    Path& begin(double x, double y);
    static int32_t tw(double pixels);

    std::optional<FColor> m_fill;
    double m_lineWidth = 0;
    std::optional<FColor> m_line;
    std::vector<Path> m_paths;
};

// A sprite of one frame that places the listed characters at depths 1, 2...
// (each at its offset in pixels); returns the sprite's character ID.
struct Placed {
    uint16_t characterId;
    double x = 0, y = 0;
    std::string name;
};
uint16_t defineSprite(FObjCollection& movie, const std::vector<Placed>& parts);

// A PlaceObject2 of a new character at a depth, translated by pixels and
// optionally named.
std::unique_ptr<FCTPlaceObject2> placeAt(uint16_t depth, uint16_t characterId, double x, double y,
                                         const std::string& name = {});

} // namespace depot
} // namespace sc
