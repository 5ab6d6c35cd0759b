// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rich_text_painter.h"

#include "common/bitmap.h"
#include "common/rich_text.h"
#include "rich_text_support.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sc {
namespace {

// Colour table: 1 red, 2 yellow, 3 white, 4 black.
std::string rtfOf(const std::string& body) {
    // The lone semicolon that opens the colour table is entry 0, the automatic colour, which is
    // why red is entry 1. \fs24 counts half-points, so text is 12 points unless a body says
    // otherwise. The space after it ends that control word and is not text, so a body may start
    // with a digit or letter.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Verdana;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;"
           "\\red255\\green255\\blue255;\\red0\\green0\\blue0;}\\f0\\fs24 " +
           body + "}";
}

// With the default fill of 0 the picture starts fully transparent, so a pixel with some alpha
// afterwards was put there by the painter.
QImage picture(int w, int h, QRgb fill = 0) {
    QImage img = newBitmap(w, h);
    img.fill(fill);
    return img;
}

// A failed save ends only this helper, as ASSERT returns from the function it stands in; the
// calling test goes on to its own checks.
void keep(const QImage& img, const std::string& name) {
    test::TempDir dir;
    const auto file = dir / "picture.png";
    ASSERT_TRUE(img.save(QString::fromStdString(file.string())));
    test::keepArtifact(file, name);
}

// Both rows stay -1 when the picture holds no ink, so a blank result fails a check such as first
// >= 10.
struct InkRows {
    int first = -1;
    int last = -1;
};

// Rows holding any pixel with some alpha.
InkRows inkRows(const QImage& img) {
    InkRows r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                // Rows are scanned from the top, so the first is set once while the last is
                // overwritten by each later row with ink.
                if (r.first < 0)
                    r.first = y;
                r.last = y;
                break;
            }
    return r;
}

// The predicate is a plain function pointer, so only lambdas without captures can be passed. Each
// match adds 1.
int countPixels(const QImage& img, bool (*pred)(QRgb)) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(img.pixel(x, y));
    return n;
}

class RichTextPainter : public ::testing::Test {
protected:
    // Laying out text needs fonts, and Qt offers these only once a GUI application exists.
    void SetUp() override { test::ensureGuiApplication(); }
};

TEST_F(RichTextPainter, InkOnlyInsideTheMargins) {
    QImage img = picture(220, 120);
    // Left, top, right and bottom: in the 220 by 120 picture the text may use columns 20 to 189
    // and rows 10 to 104.
    const SkinMargins m{20, 10, 30, 15};
    drawRichTextToBitmap(rtfOf("\\cf1 Hello world, a text that wraps onto two lines"), img, m,
                         kTextAlignTop, true);
    keep(img, "rich_text_paint_margins.png");
    int inside = 0, outside = 0, reddish = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const bool in = x >= m.left && x < img.width() - m.right && y >= m.top &&
                            y < img.height() - m.bottom;
            if (qAlpha(p) == 0)
                continue;
            (in ? inside : outside)++;
            // Only opaque pixels are compared with pure red; the soft, partly transparent edges of
            // the glyphs count as ink but not for the colour.
            if (qAlpha(p) == 255)
                reddish += qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(reddish, 20) << "opaque glyph cores in the text colour";
    // One 12-point line is about 19 pixels high, so ink spanning more than 25 rows needs a second
    // line.
    const InkRows rows = inkRows(img);
    EXPECT_GE(rows.first, m.top);
    EXPECT_GT(rows.last - rows.first, 25) << "the text wrapped onto a second line";
}

TEST_F(RichTextPainter, NothingHappensWithoutTextOrRoom) {
    struct Case {
        const char* name;
        std::string rtf;
        SkinMargins margins;
    };
    // The last two cases use up the 100 by 60 picture: 50 + 50 leaves a width of 0, and 30 + 31
    // leaves a height of -1, so both zero and negative room are tried.
    const std::vector<Case> cases = {
        {"blank text", rtfOf("   \\par  \\tab \\par"), {0, 0, 0, 0}},
        {"empty text", "", {0, 0, 0, 0}},
        {"no width", rtfOf("Text"), {50, 0, 50, 0}},
        {"no height", rtfOf("Text"), {0, 30, 0, 31}},
    };
    for (const Case& c : cases) {
        QImage img = picture(100, 60, qRgba(10, 20, 30, 128));
        const QImage before = img.copy();
        // Outline and shadow are switched on. The picture's own pixels could cast a shadow even
        // without text, so equality also shows that the shadow step is skipped.
        drawRichTextToBitmap(c.rtf, img, c.margins, kTextAlignTop, true, clRed, true);
        EXPECT_EQ(img, before) << c.name;
    }
}

TEST_F(RichTextPainter, VerticalAlignment) {
    const int h = 200;
    struct Case {
        int alignment;
        // Accepted range of the first row with ink. A 19-pixel line starts near (200 - 19) / 2 =
        // 90 when centred and near 200 - 19 = 181 at the bottom; the ink begins a little below the
        // top of its line.
        int firstMin, firstMax;
    };
    // One line of about 19 pixels in a 200-pixel area.
    const std::vector<Case> cases = {
        {kTextAlignTop, 0, 8},
        {kTextAlignCenter, 88, 100},
        {kTextAlignBottom, 178, 196},
    };
    for (const Case& c : cases) {
        QImage img = picture(200, h);
        // The g reaches below the baseline, which brings the last ink close to the end of the line
        // for the bottom check.
        drawRichTextToBitmap(rtfOf("\\cf4 Hg"), img, {0, 0, 0, 0}, c.alignment, true);
        keep(img, "rich_text_paint_valign" + std::to_string(c.alignment) + ".png");
        const InkRows rows = inkRows(img);
        EXPECT_GE(rows.first, c.firstMin) << c.alignment;
        EXPECT_LE(rows.first, c.firstMax) << c.alignment;
        if (c.alignment == kTextAlignBottom) {
            EXPECT_GE(rows.last, h - 6) << "a bottom-aligned text ends at the area's bottom";
        }
    }
    // A text taller than the area starts at its top whatever the alignment.
    QImage tall = picture(60, 30);
    drawRichTextToBitmap(rtfOf("\\cf4 many words over many lines"), tall, {0, 0, 0, 0},
                         kTextAlignBottom, true);
    // The same bound as for top alignment: moving the overlong text up to meet the bottom edge
    // would cut off its first lines.
    EXPECT_LE(inkRows(tall).first, 8);
}

TEST_F(RichTextPainter, PaintsOverWhatTheAreaHolds) {
    QImage img = picture(120, 40, qRgba(0, 0, 255, 255));
    drawRichTextToBitmap(rtfOf("\\cf3 Text"), img, {2, 2, 2, 2}, kTextAlignTop, true);
    keep(img, "rich_text_paint_over.png");
    // Blending over an opaque ground leaves it opaque, so a lower alpha would mean that the area
    // was cleared or replaced.
    EXPECT_EQ(countPixels(img, [](QRgb p) { return qAlpha(p) != 255; }), 0);
    EXPECT_GT(countPixels(img, [](QRgb p) { return p == qRgba(255, 255, 255, 255); }), 10);
    // The picture has 120 * 40 = 4800 pixels, so most of the ground must keep its exact blue.
    EXPECT_GT(countPixels(img, [](QRgb p) { return p == qRgba(0, 0, 255, 255); }), 3000);
}

TEST_F(RichTextPainter, BackgroundColourBehindExactlyTheMarkedCharacters) {
    // The \line inside the group spreads the marked text over two lines, and the closing brace
    // ends the highlight before the last word.
    const std::string rtf = rtfOf("\\cf4 plain {\\highlight2 marked\\line more} plain");
    const int w = 160, h = 80;
    QImage img = picture(w, h);
    drawRichTextToBitmap(rtf, img, {0, 0, 0, 0}, kTextAlignTop, true);
    keep(img, "rich_text_paint_background.png");

    // The painter's layout: the area, then its needed rectangle.
    TRTFText text;
    text.setRTF(rtf);
    // The extent is measured for the rectangle set just before, and the boxes are read after the
    // second setRect, so these calls must keep their order.
    text.setRect({0, 0, w, h});
    text.updateExtent();
    text.setRect(text.neededRect());
    const std::string plain = text.textRange(0, text.storyLength());
    // Offsets in the string serve as character positions below, which works while each position
    // yields a single byte, as with this ASCII text.
    const size_t from = plain.find("marked");
    const size_t to = plain.find("more") + 4;
    std::vector<QRect> marked;
    for (size_t i = from; i < to; ++i) {
        const RichTextCharBox b = text.charBox(int(i));
        // A box without width, as a line break may have, shows no background and is left out. The
        // letters of the two words then give 6 + 4 = 10 boxes.
        if (b.right > b.left)
            marked.push_back(QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top).toRect());
    }
    ASSERT_GE(marked.size(), 10u);
    const auto isYellow = [](QRgb p) { return p == qRgba(255, 255, 0, 255); };
    int yellowOutside = 0;
    int inside = 0, yellowInside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Boxes are rounded to whole pixels, so their borders may be off by one. A pixel is
            // outside only beyond a box grown by 1, and inside only within a box shrunk by 1; the
            // rim between is not judged.
            bool in = false, core = false;
            for (const QRect& r : marked) {
                in |= r.adjusted(-1, -1, 1, 1).contains(x, y);
                core |= r.adjusted(1, 1, -1, -1).contains(x, y);
            }
            const QRgb p = img.pixel(x, y);
            if (!in)
                yellowOutside += isYellow(p);
            if (core) {
                ++inside;
                // Yellow, or a glyph painted over it (opaque either way).
                yellowInside += isYellow(p);
                EXPECT_EQ(qAlpha(p), 255) << x << "," << y;
            }
        }
    EXPECT_EQ(yellowOutside, 0);
    // The glyphs cover part of the background, so only more than half of the inner pixels must be
    // pure yellow.
    EXPECT_GT(yellowInside, inside / 2);
}

TEST_F(RichTextPainter, OutlineColour) {
    // The limits are loose because the outline blends with the white fill and with the transparent
    // ground.
    const auto isRed = [](QRgb p) { return qAlpha(p) > 128 && qRed(p) > 200 && qGreen(p) < 90; };
    const auto isWhite = [](QRgb p) { return p == qRgba(255, 255, 255, 255); };
    QImage outlined = picture(200, 60);
    // \fs48 replaces the 12 points from the head with 24, giving strokes wide enough to keep pure
    // white inside the outline.
    drawRichTextToBitmap(rtfOf("\\fs48\\cf3 Outline"), outlined, {0, 0, 0, 0}, kTextAlignTop, true,
                         clRed);
    keep(outlined, "rich_text_paint_outline.png");
    QImage plain = picture(200, 60);
    drawRichTextToBitmap(rtfOf("\\fs48\\cf3 Outline"), plain, {0, 0, 0, 0}, kTextAlignTop, true,
                         clNone);
    EXPECT_GT(countPixels(outlined, isRed), 100);
    EXPECT_GT(countPixels(outlined, isWhite), 50) << "the glyphs are filled in their colour";
    EXPECT_EQ(countPixels(plain, isRed), 0) << "no outline for the none colour";
    EXPECT_GT(countPixels(plain, isWhite), 100);
}

TEST_F(RichTextPainter, ShadowIsCastByEveryOpaquePixel) {
    QImage img = picture(120, 60);
    // An opaque square that is no text, away from the text.
    for (int y = 30; y < 50; ++y)
        for (int x = 80; x < 100; ++x)
            img.setPixel(x, y, qRgba(0, 0, 255, 255));
    // Copied after the square is drawn and before any text, so the two pictures differ only by the
    // shadow.
    QImage noShadow = img.copy();
    // The margins leave columns 0 to 59 and rows 0 to 29 for the text, clear of the square at
    // columns 80 to 99 and rows 30 to 49.
    drawRichTextToBitmap(rtfOf("\\cf3 Hi"), img, {0, 0, 60, 30}, kTextAlignTop, true, clNone, true);
    drawRichTextToBitmap(rtfOf("\\cf3 Hi"), noShadow, {0, 0, 60, 30}, kTextAlignTop, true);
    keep(img, "rich_text_paint_shadow.png");
    // Two pixels left of the square's edge at 80, about halfway down its side.
    const QRgb halo = img.pixel(78, 40);
    EXPECT_GT(qAlpha(halo), 0) << "halo beside the square";
    EXPECT_LT(qRed(halo) + qGreen(halo) + qBlue(halo), 30) << "and dark";
    EXPECT_EQ(qAlpha(noShadow.pixel(78, 40)), 0);
    EXPECT_EQ(img.pixel(90, 40), qRgba(0, 0, 255, 255)) << "the square itself stays on top";
    EXPECT_EQ(qAlpha(img.pixel(40, 55)), 0) << "far from everything stays clear";
    // The text casts one too: more pixels carry alpha around it.
    const auto hasAlpha = [](QRgb p) { return qAlpha(p) > 0; };
    EXPECT_GT(countPixels(img.copy(0, 0, 60, 30), hasAlpha),
              countPixels(noShadow.copy(0, 0, 60, 30), hasAlpha));
}

TEST_F(RichTextPainter, UnderlineSpansTheWord) {
    const auto longestRun = [](const QImage& img) {
        int best = 0;
        for (int y = 0; y < img.height(); ++y) {
            int run = 0;
            for (int x = 0; x < img.width(); ++x) {
                // A pixel with alpha of 200 or less ends the run. An underline goes on below the
                // gaps between letters, while glyph strokes alone give short runs.
                run = qAlpha(img.pixel(x, y)) > 200 ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    };
    QImage under = picture(200, 40);
    drawRichTextToBitmap(rtfOf("\\cf4\\ul underlined\\ulnone"), under, {0, 0, 0, 0}, kTextAlignTop,
                         true);
    keep(under, "rich_text_paint_underline.png");
    QImage plain = picture(200, 40);
    drawRichTextToBitmap(rtfOf("\\cf4 underlined"), plain, {0, 0, 0, 0}, kTextAlignTop, true);
    EXPECT_GT(longestRun(under), 70);
    EXPECT_LT(longestRun(plain), 20);
}

TEST_F(RichTextPainter, RightToLeftTextIsLaidOutByTheEngine) {
    // Arabic, right-aligned: shaped and placed at the right edge.
    QImage img = picture(200, 40);
    drawRichTextToBitmap(rtfOf("\\pard\\qr\\cf4 \\u1605?\\u1585?\\u1581?\\u1576?\\u1575?"), img,
                         {0, 0, 0, 0}, kTextAlignTop, true);
    keep(img, "rich_text_paint_arabic.png");
    // Starting at the width makes a picture without ink fail the first check below. The second
    // check then wants the whole left half empty.
    int minX = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                minX = std::min(minX, x);
    EXPECT_LT(minX, img.width());
    EXPECT_GT(minX, 100);
}

} // namespace
} // namespace sc
