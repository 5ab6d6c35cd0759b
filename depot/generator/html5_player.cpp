// SPDX-License-Identifier: GPL-3.0-or-later
#include "html5_player.h"

#include "depot_writer.h"

#include <QPainter>
#include <QPainterPath>

namespace sc::depot {

namespace {

// Paints the player's icons side by side into one strip of 160 by 32 pixels and saves it as a
// single PNG. Each drawing function works in its own cell's coordinates, 0 to 32, and the loop in
// writeHtml5Icons moves the painter to the right cell beforehand. The order of the function table
// is thus the order of the icons in the strip.
constexpr int kCell = 32;
constexpr int kIcons = 5;

void drawPlay(QPainter& p) {
    QPainterPath path;
    path.moveTo(10, 6);
    path.lineTo(26, 16);
    path.lineTo(10, 26);
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

void drawPause(QPainter& p) {
    p.fillRect(QRectF(9, 7, 5, 18), Qt::white);
    p.fillRect(QRectF(18, 7, 5, 18), Qt::white);
}

void drawReplay(QPainter& p) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    // Angles are in sixteenths of a degree, counter-clockwise from the right. The arc runs from
    // 100 to 380 degrees, leaving a gap from 20 to 100 into which the arrow head points.
    p.drawArc(QRectF(7, 7, 18, 18), 100 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(13, 2);
    head.lineTo(20, 7);
    head.lineTo(13, 12);
    head.closeSubpath();
    p.fillPath(head, Qt::white);
}

void drawFullScreen(QPainter& p) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const int a = 7, b = 25, l = 6;
    p.drawPolyline(QPolygon({{a, a + l}, {a, a}, {a + l, a}}));
    p.drawPolyline(QPolygon({{b - l, a}, {b, a}, {b, a + l}}));
    p.drawPolyline(QPolygon({{b, b - l}, {b, b}, {b - l, b}}));
    p.drawPolyline(QPolygon({{a + l, b}, {a, b}, {a, b - l}}));
}

void drawInfo(QPainter& p) {
    p.setPen(QPen(Qt::white, 2.5));
    // The ring must be drawn before the brush is set, or it would become a solid white disc.
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14.5, 9, 3, 3));
    p.drawRect(QRectF(14.5, 14, 3, 9));
}

} // namespace

bool writeHtml5Icons(const std::filesystem::path& depot, std::string& error) {
    QImage strip(kCell * kIcons, kCell, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    void (*const icons[kIcons])(QPainter&) = {drawPlay, drawPause, drawReplay, drawFullScreen,
                                              drawInfo};
    for (int i = 0; i < kIcons; ++i) {
        // Saving and restoring keeps pens, brushes and shifts from leaking into the next cell;
        // without it the shifts would add up, putting the third icon at 96 instead of 64.
        p.save();
        p.translate(i * kCell, 0);
        p.setClipRect(0, 0, kCell, kCell);
        icons[i](p);
        p.restore();
    }
    p.end();
    return writePng(strip, depot / "HTML5" / "html5sc.png", error);
}

} // namespace sc::depot
