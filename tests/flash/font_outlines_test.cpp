// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/font_outlines.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks that font names lead to installed faces, that glyph outlines and metrics come out in the
// expected units, and that cubic curves turn into quadratics closely enough. The font tests run on
// the fonts of the machine: they need Liberation Sans, which also has to answer for Arial, and
// DejaVu Sans. The curve tests need no font; they compute points of both kinds of curve with two
// helpers and compare them.
std::string fileName(const FontMatch& m) {
    return m.file.filename().string();
}

} // namespace

TEST(FontOutlines, DefaultFaceNamesResolveToInstalledFaces) {
    struct Case {
        const char* name;
        bool bold, italic;
        const char* fileContains;
    };
    // The dash and the dot in the patterns tell the styles apart: neither "-Bold." nor "-Italic."
    // matches a name that ends in "-BoldItalic.ttf".
    const Case cases[] = {
        {"Verdana", false, false, ""},      {"Tahoma", false, false, ""},
        {"Arial", false, false, "Regular"}, {"Arial", true, false, "-Bold."},
        {"Arial", false, true, "-Italic."}, {"Arial", true, true, "BoldItalic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FontMatch> m = matchFont(c.name, c.bold, c.italic, 0);
        ASSERT_TRUE(m);
        EXPECT_TRUE(std::filesystem::is_regular_file(m->file)) << m->file;
        EXPECT_NE(fileName(*m).find(c.fileContains), std::string::npos) << fileName(*m);
        EXPECT_FALSE(m->family.empty());
        auto face = FontOutlines::open(c.name, c.bold, c.italic, 0);
        ASSERT_TRUE(face) << face.message();
        Result<GlyphOutline> a = (*face)->glyph(u'A');
        ASSERT_TRUE(a) << a.message();
        EXPECT_FALSE(a->contours.empty());
        EXPECT_GT(a->metrics.advance, 0);
    }
    // The metric-compatible substitute stands in for the face the defaults
    // name.
    EXPECT_EQ(matchFont("Arial", false, false, 0)->family, "Liberation Sans");
}

TEST(FontOutlines, MetricsAtTheEmSize) {
    // Liberation Sans has the metrics of the face it stands in for: 2,048
    // units per em, Windows ascent 1,854 and descent 434; 'A' advances 1,366
    // units, the space 569.
    auto face = FontOutlines::open("Liberation Sans", false, false, 0);
    ASSERT_TRUE(face);
    // The figures are for an em of 1,024, half the face's own units: 1,854 / 2 = 927, 434 / 2 =
    // 217 and 1,366 / 2 = 683. The internal leading is what ascent and descent have beyond the em:
    // 927 + 217 - 1,024 = 120.
    FontTextMetrics tm = (*face)->textMetrics();
    EXPECT_EQ(tm.ascent, 927);
    EXPECT_EQ(tm.descent, 217);
    EXPECT_EQ(tm.internalLeading, 120);
    auto a = (*face)->glyph(u'A');
    ASSERT_TRUE(a) << a.message();
    EXPECT_EQ(a->metrics.advance, 683);
    // y grows downward: the letter stands on the baseline and rises above it.
    EXPECT_LT(a->metrics.origin.y, -600);
    // The origin is the top of the box, so adding the height gives its lower edge, which has to be
    // the baseline at 0.
    EXPECT_EQ(a->metrics.origin.y + a->metrics.blackBoxY, 0);
    for (const auto& contour : a->contours)
        EXPECT_LE(contour.start.y, 0);

    auto space = (*face)->glyph(u' ');
    ASSERT_TRUE(space) << space.message();
    EXPECT_TRUE(space->contours.empty());
    EXPECT_EQ(space->metrics.advance, 285); // 284.5, halves up
}

TEST(FontOutlines, QuadraticOutlinesKeepTheirContours) {
    auto face = FontOutlines::open("DejaVu Sans", false, false, 0);
    ASSERT_TRUE(face);
    auto o = (*face)->glyph(u'o');
    ASSERT_TRUE(o) << o.message();
    // One contour is the outer edge of the letter, the other its hole.
    ASSERT_EQ(o->contours.size(), 2u);
    bool hasSpline = false;
    for (const auto& contour : o->contours) {
        for (const auto& r : contour.records) {
            EXPECT_NE(r.kind, OutlineRecord::Kind::Unsupported);
            hasSpline = hasSpline || r.kind == OutlineRecord::Kind::QSpline;
        }
        // Contours are closed: the last point is the start point.
        ASSERT_FALSE(contour.records.empty());
        EXPECT_EQ(contour.records.back().points.back(), contour.start);
    }
    EXPECT_TRUE(hasSpline);

    // A character the face lacks gives its missing-glyph shape.
    auto missing = (*face)->glyph(u'\uE123');
    ASSERT_TRUE(missing) << missing.message();
}

namespace {

OutlinePointF cubicAt(OutlinePointF p0, OutlinePointF c1, OutlinePointF c2, OutlinePointF p3,
                      double t) {
    double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
}

// For (0,0) (300,-600) (600,0) and t = 0.5 the weights 1/4, 1/2 and 1/4 give (300,-300).
OutlinePointF quadAt(OutlinePointF p0, OutlinePointF c, OutlinePointF p1, double t) {
    double u = 1 - t;
    return {u * u * p0.x + 2 * u * t * c.x + t * t * p1.x,
            u * u * p0.y + 2 * u * t * c.y + t * t * p1.y};
}

} // namespace

TEST(CubicToQuadratics, StaysWithinTolerance) {
    // An S-curve and a quarter circle of radius 1,000.
    struct Case {
        OutlinePointF p0, c1, c2, p3;
    };
    const Case cases[] = {
        {{0, 0}, {1000, -800}, {-200, -1200}, {900, -1500}},
        {{1000, 0}, {1000, -552.28}, {552.28, -1000}, {0, -1000}},
    };
    for (const Case& c : cases) {
        auto pieces = cubicToQuadratics(c.p0, c.c1, c.c2, c.p3);
        // Neither curve can be matched by one quadratic, so a single piece would mean that the
        // tolerance was ignored.
        ASSERT_GT(pieces.size(), 1u);
        // The end has to be exact, not just near: the next segment of an outline starts there, and
        // a difference would leave a gap.
        EXPECT_EQ(pieces.back().end.x, c.p3.x);
        EXPECT_EQ(pieces.back().end.y, c.p3.y);
        // Every point of the cubic lies near the chain of quadratics.
        std::vector<OutlinePointF> chain;
        // A piece holds its control point and its end; it starts at the end of the piece before,
        // the first one at p0.
        OutlinePointF start = c.p0;
        for (const auto& q : pieces) {
            for (int k = 0; k <= 1024; ++k)
                chain.push_back(quadAt(start, q.control, q.end, k / 1024.0));
            start = q.end;
        }
        for (int k = 0; k <= 200; ++k) {
            OutlinePointF p = cubicAt(c.p0, c.c1, c.c2, c.p3, k / 200.0);
            double best = 1e9;
            for (const auto& q : chain)
                best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
            // Distances are taken to 1,025 sampled points per piece and not to the curve itself,
            // so they can come out slightly too long; the 0.05 covers that.
            EXPECT_LE(best, kCubicTolerance + 0.05) << "t = " << k / 200.0;
        }
    }
}

TEST(CubicToQuadratics, ARaisedQuadraticComesBackWhole) {
    // The cubic form of the quadratic (0,0) (300,-600) (600,0).
    OutlinePointF p0{0, 0}, q{300, -600}, p3{600, 0};
    // Each cubic control point lies two thirds of the way from an end to the quadratic one, here
    // at (200,-400) and (400,-400). Going back, (3 x 200 - 0) / 2 = 300 and (3 x -400 - 0) / 2 =
    // -600, so one piece is enough, and 1e-9 covers the rounding of 2/3.
    OutlinePointF c1{p0.x + 2.0 / 3 * (q.x - p0.x), p0.y + 2.0 / 3 * (q.y - p0.y)};
    OutlinePointF c2{p3.x + 2.0 / 3 * (q.x - p3.x), p3.y + 2.0 / 3 * (q.y - p3.y)};
    auto pieces = cubicToQuadratics(p0, c1, c2, p3);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces[0].control.x, 300, 1e-9);
    EXPECT_NEAR(pieces[0].control.y, -600, 1e-9);
}
