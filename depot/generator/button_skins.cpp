// SPDX-License-Identifier: GPL-3.0-or-later
#include "button_skins.h"

#include "common/colour_utils.h"
#include "depot_writer.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 28;
constexpr int kRadius = 6;
// Text margins: left and right, top and bottom.
constexpr int kMarginX = 8;
constexpr int kMarginY = 5;

// An outlined style keeps the full colour and gets a dark border; the other starts from a lighter
// tone and has no border.
struct Style {
    const char* name;
    bool outlined;
};
constexpr Style kStyles[] = {{"Outlined", true}, {"Soft", false}};

constexpr TColor kColours[] = {TColor(0x0000FF) /* Red */, TColor(0xFF0000) /* Blue */,
                               TColor(0x008000) /* Green */, TColor(0x808080) /* Gray */};

// TColor has blue in its high byte, so 0xFF0000 becomes QColor(0, 0, 255).
QColor qColour(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// State 0 up, 1 over (lighter), 2 down (darker, the light at the bottom).
QImage face(const Style& style, TColor colour, int state) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing them keeps the area outside the rounded
    // corners transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = qColour(colour);
    // The factors are percentages that build on one another. For the soft green 0x008000 the
    // brightness of 128 goes to 192 here and to about 230 in the over state.
    if (!style.outlined)
        base = base.lighter(150);
    if (state == 1)
        base = base.lighter(120);
    if (state == 2)
        base = base.darker(120);
    QLinearGradient shade(0, 0, 0, kHeight);
    const QColor light = base.lighter(140);
    shade.setColorAt(0, state == 2 ? base : light);
    shade.setColorAt(1, state == 2 ? light : base);
    QPainterPath outline;
    // The path lies one pixel inside the image because the pen is two pixels wide and centred on
    // it, so the outline reaches the edge without being cut off.
    outline.addRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), kRadius, kRadius);
    p.fillPath(outline, shade);
    if (style.outlined) {
        p.setPen(QPen(base.darker(170), 2));
        p.drawPath(outline);
    }
    // Painting ends before the markers are set, so nothing can cover them or blend with them.
    p.end();
    // These mark the corners of the text area, (8, 5) and (56, 23).
    image.setPixel(kMarginX, kMarginY, 0xFFFF00FFu);
    image.setPixel(kWidth - kMarginX, kHeight - kMarginY, 0xFFFF00FFu);
    return image;
}

// A white arrow or tick with a dark edge, pointing the way its name says.
QImage glyph(int direction) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(Qt::white);
    // The tick is drawn in plain image coordinates and returns before the shift and turn that the
    // arrows use.
    if (direction == 4) {
        QPainterPath tick;
        tick.moveTo(2, 8);
        tick.lineTo(6, 12);
        tick.lineTo(14, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3));
        p.drawPath(tick);
        return image;
    }
    // Moving the origin to the centre first makes the arrow turn about the middle of the 16 by 16
    // picture.
    p.translate(8, 8);
    // With y pointing down, positive angles turn clockwise: for direction 1 the tip at (-6, 0)
    // goes to (0, -6), which is pixel (8, 2), so the arrow points up.
    p.rotate(90.0 * direction); // 0 left, 1 top, 2 right, 3 bottom
    QPainterPath arrow;
    // The outline is that of a left arrow, with a head 12 high and a shaft 5 high; the other three
    // directions come from the rotation alone.
    arrow.moveTo(-6, 0);
    arrow.lineTo(0, -6);
    arrow.lineTo(0, -2.5);
    arrow.lineTo(6, -2.5);
    arrow.lineTo(6, 2.5);
    arrow.lineTo(0, 2.5);
    arrow.lineTo(0, 6);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return image;
}

} // namespace

// Writes 24 faces, from two styles, four colours and three states, then the five glyphs, and stops
// at the first picture that fails.
bool writeButtonSkins(const fs::path& depot, std::string& error) {
    const fs::path root = depot / "Objects" / "Buttons";
    // Indexed by the state that face() takes, so the order must match. The leading space is part
    // of the file name, as in "Outlined up.png".
    static const char* const kStates[] = {" up", " over", " down"};
    for (const Style& style : kStyles)
        for (const TColor colour : kColours)
            for (int state = 0; state < 3; ++state) {
                const fs::path file = root / style.name / colorToText(colour) /
                                      (std::string(style.name) + kStates[state] + ".png");
                if (!writePng(face(style, colour, state), file, error))
                    return false;
            }
    // The position in this list is the direction given to glyph(), so reordering the names would
    // put them on the wrong pictures; index 4 is the tick.
    static const char* const kGlyphs[] = {"arrow glyph left", "arrow glyph top",
                                          "arrow glyph right", "arrow glyph bottom",
                                          "check glyph center"};
    for (int i = 0; i < 5; ++i)
        if (!writePng(glyph(i), root / "Glyphs" / (std::string(kGlyphs[i]) + ".png"), error))
            return false;
    return true;
}

} // namespace sc::depot
