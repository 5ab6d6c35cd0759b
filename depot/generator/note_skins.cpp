// SPDX-License-Identifier: GPL-3.0-or-later
#include "note_skins.h"

#include "common/colour_utils.h"
#include "depot_writer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// Paints the note backgrounds, the corner overlays and the badge glyphs, and writes them into a
// folder tree by kind, style and colour. writeNoteSkins runs the nested loops and stops at the
// first file that fails, leaving those already written. Kinds are passed around as an index, so
// the tables of names, badge colours and signs must keep the same order. In total 36 files result,
// 12 for each kind.
constexpr int kWidth = 160;
constexpr int kHeight = 90;
// Text margins: inside the border and the rounded corners.
constexpr int kMarginX = 14;
constexpr int kMarginY = 12;
constexpr int kGlyphSize = 32;

constexpr const char* kKinds[] = {"Normal", "Success", "Error"};
// White, green and red: the kinds' default colours, each available to all.
constexpr TColor kColours[] = {TColor(0xFFFFFF), TColor(0x008000), TColor(0x0000FF)};

// TColor holds red in its low byte, unlike the usual RGB order, so 0x0000FF becomes QColor(255, 0,
// 0).
QColor qColourOf(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

QImage transparentPicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0x00FFFFFFu);
    return image;
}

// A rounded box in the colour, with a darker border and a lighter band at
// the top; the Paper style has square corners and a thin border.
QImage paintSkin(TColor colour, bool paper) {
    QImage image = transparentPicture(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = qColourOf(colour);
    // A higher factor gives a darker border: a white body has brightness 255, which 180 lowers to
    // about 141 and 140 only to about 182.
    const QColor border = body.darker(paper ? 140 : 180);
    const QRectF r(1.5, 1.5, kWidth - 3, kHeight - 3);
    QPainterPath path;
    const double radius = paper ? 2 : 10;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, body);
    // The shine fades out at half the height, y = 45; below that the gradient repeats its last
    // colour, which is fully transparent. For Paper both ends have alpha 0, so this fill changes
    // nothing.
    QLinearGradient shine(0, 0, 0, kHeight / 2.0);
    shine.setColorAt(0, QColor(255, 255, 255, paper ? 0 : 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(path, shine);
    p.setPen(QPen(border, paper ? 1.0 : 2.0));
    p.drawPath(path);
    p.end();
    // Set directly once painting has ended, so that no smoothing or later stroke alters the
    // magenta. The markers sit at (14, 12) and (146, 78), the same distance from opposite corners.
    image.setPixel(kMarginX, kMarginY, 0xFFFF00FFu);
    image.setPixel(kWidth - kMarginX, kHeight - kMarginY, 0xFFFF00FFu);
    return image;
}

// A turned-up corner for the bottom-left of Paper notes.
QImage paintCorner(TColor colour) {
    const int s = 18;
    QImage image = transparentPicture(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fold;
    // The triangle covers the lower left half of the square; its diagonal is the crease, stroked
    // afterwards with translucent black.
    fold.moveTo(0, 0);
    fold.lineTo(s, s);
    fold.lineTo(0, s);
    fold.closeSubpath();
    p.fillPath(fold, qColourOf(colour).darker(130));
    p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
    p.drawLine(QPointF(0.5, 0.5), QPointF(s - 0.5, s - 0.5));
    return image;
}

// A round badge with the kind's sign: an "i" for Normal, a tick for
// Success, a cross for Error.
QImage paintGlyph(int kind) {
    // The kind indexes the badge colours directly, so it must be 0, 1 or 2.
    QImage image = transparentPicture(kGlyphSize, kGlyphSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor badges[] = {QColor(40, 110, 200), QColor(30, 150, 60), QColor(200, 40, 40)};
    p.setBrush(badges[kind]);
    p.setPen(QPen(Qt::white, 2.0));
    p.drawEllipse(QRectF(2, 2, kGlyphSize - 4, kGlyphSize - 4));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double c = kGlyphSize / 2.0;
    if (kind == 0) {
        p.drawLine(QPointF(c, c - 2), QPointF(c, c + 8));
        // A point takes the shape of the pen's cap; the round cap makes it a dot 3.5 pixels wide
        // above the stem.
        p.drawPoint(QPointF(c, c - 8));
    } else if (kind == 1) {
        const QPointF tick[] = {{c - 8, c}, {c - 2, c + 6}, {c + 8, c - 6}};
        p.drawPolyline(tick, 3);
    } else {
        p.drawLine(QPointF(c - 6, c - 6), QPointF(c + 6, c + 6));
        p.drawLine(QPointF(c + 6, c - 6), QPointF(c - 6, c + 6));
    }
    return image;
}

} // namespace

bool writeNoteSkins(const fs::path& depot, std::string& error) {
    static const char* const signs[] = {"info", "check", "cross"};
    for (int k = 0; k < 3; ++k) {
        // The colour loop runs for each kind, so a Success note gets white and red folders besides
        // its green one.
        const fs::path kindFolder = depot / "Objects" / "Notes" / kKinds[k];
        for (const bool paper : {false, true}) {
            const std::string style = paper ? "Paper" : "Classic";
            for (const TColor colour : kColours) {
                const fs::path folder = kindFolder / style / colorToText(colour);
                if (!writePng(paintSkin(colour, paper), folder / (style + ".png"), error))
                    return false;
                if (paper && !writePng(paintCorner(colour), folder / (style + "-top.png"), error))
                    return false;
            }
        }
        // One glyph is painted per kind and saved unchanged under three names, one for each side.
        const QImage glyph = paintGlyph(k);
        for (const char* side : {"left", "right", "top"}) {
            const std::string name = std::string(signs[k]) + " glyph " + side + ".png";
            if (!writePng(glyph, kindFolder / "Glyphs" / name, error))
                return false;
        }
    }
    return true;
}

} // namespace sc::depot
