// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// Size of the em square in which glyphs are taken from a face; it is also the
// em square of an embedded SWF font, so coordinates pass unchanged.
constexpr int kGlyphEmSize = 1024;

// A point of a glyph outline in whole units of the em square, y downward (the
// direction of SWF shapes).
struct OutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const OutlinePoint&) const = default;
};

// One record of a contour: a polyline through its points; a quadratic spline
// whose points are all off the curve except the last, with an on-curve point
// implied halfway between two neighbouring off-curve points; or a record of a
// kind the shape converter cannot draw.
struct OutlineRecord {
    enum class Kind { Line, QSpline, Unsupported };
    Kind kind = Kind::Line;
    std::vector<OutlinePoint> points;
};

// A closed contour: its start point and the records that follow it.
struct OutlineContour {
    OutlinePoint start;
    std::vector<OutlineRecord> records;
};

// Horizontal advance and black box of a glyph; `origin` is the black box's
// top-left corner (y downward).
struct GlyphMetrics {
    int32_t advance = 0;
    OutlinePoint origin;
    int32_t blackBoxX = 0;
    int32_t blackBoxY = 0;
};

struct GlyphOutline {
    std::vector<OutlineContour> contours;
    GlyphMetrics metrics;
};

// Line metrics of a face at the em size.
struct FontTextMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0; // ascent + descent - em
};

// Where the glyphs of an embedded font come from.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual FontTextMetrics textMetrics() const = 0;
    // Outline and metrics of one UTF-16 character; an error when the face
    // cannot give them. A character the face lacks gives the face's
    // missing-glyph shape, not a failure.
    virtual Result<GlyphOutline> glyph(char16_t code) = 0;
};

// The installed face chosen for a request.
struct FontMatch {
    std::filesystem::path file;
    int index = 0;         // face within the file
    std::string family;    // family name of the chosen face
    bool embolden = false; // bold asked for, the face is not: draw it bolder
    bool oblique = false;  // italic asked for, the face is upright: slant it
};

// The installed scalable face nearest to a face name, style and Windows
// charset. A name no installed face carries gets a similar face (the desktop's
// substitution rules, as for any other program), so a request always finds a
// face unless no scalable font is installed at all.
std::optional<FontMatch> matchFont(const std::string& family, bool bold, bool italic,
                                   uint16_t charset);

// Glyphs of an installed face, unhinted, at an em of kGlyphEmSize pixels.
// Quadratic outlines pass as they are; cubic ones are replaced by quadratic
// pieces within kCubicTolerance.
class FontOutlines : public GlyphSource {
public:
    // An error when no face matches or the chosen one cannot be read.
    static Result<std::unique_ptr<FontOutlines>> open(const std::string& family, bool bold,
                                                      bool italic, uint16_t charset);
    ~FontOutlines() override;
    FontOutlines(const FontOutlines&) = delete;
    FontOutlines& operator=(const FontOutlines&) = delete;

    const FontMatch& match() const;
    FontTextMetrics textMetrics() const override;
    Result<GlyphOutline> glyph(char16_t code) override;

private:
    struct Impl;
    explicit FontOutlines(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A point with fractional units, for curve arithmetic.
struct OutlinePointF {
    double x = 0;
    double y = 0;
};

// One quadratic piece: control point and end point.
struct QuadraticPiece {
    OutlinePointF control;
    OutlinePointF end;
};

// Largest distance, in em units, between a cubic curve and the quadratic
// pieces that replace it.
constexpr double kCubicTolerance = 0.5;

// Quadratic pieces that follow the cubic curve p0, c1, c2, p3 within
// `tolerance`; the last piece ends exactly at p3.
std::vector<QuadraticPiece> cubicToQuadratics(OutlinePointF p0, OutlinePointF c1, OutlinePointF c2,
                                              OutlinePointF p3, double tolerance = kCubicTolerance);

} // namespace sc
