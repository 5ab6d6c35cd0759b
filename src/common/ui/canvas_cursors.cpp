// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/canvas_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace sc {

namespace {

// A 32 x 32 cursor: the shape stroked in black over a white halo.
QCursor drawnCursor(int hotX, int hotY, const std::function<void(QPainterPath&)>& shape) {
    // The pixmap must be made transparent first, because a new QPixmap holds undefined pixels and
    // the shape covers only part of it.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainterPath path;
    shape(path);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The order matters: the 1.6 black line over the 4.0 white one leaves about 1.2 pixels of halo
    // on each side, while white drawn last would hide the black.
    p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.end();
    return QCursor(pixmap, hotX, hotY);
}

// Adds an open head as a subpath of its own, so it never joins the shaft. It leaves the path's
// current position at back2.
void arrowHead(QPainterPath& path, QPointF tip, QPointF back1, QPointF back2) {
    path.moveTo(back1);
    path.lineTo(tip);
    path.lineTo(back2);
}

} // namespace

TCanvasCursors::TCanvasCursors() {
    // Hot spots are in pixmap pixels and match the drawing: here the crossing of the two shafts.
    m_pan = drawnCursor(16, 16, [](QPainterPath& p) {
        p.moveTo(16, 4);
        p.lineTo(16, 28);
        p.moveTo(4, 16);
        p.lineTo(28, 16);
        arrowHead(p, {16, 4}, {12, 8}, {20, 8});
        arrowHead(p, {16, 28}, {12, 24}, {20, 24});
        arrowHead(p, {4, 16}, {8, 12}, {8, 20});
        arrowHead(p, {28, 16}, {24, 12}, {24, 20});
    });
    m_point = drawnCursor(16, 16, [](QPainterPath& p) {
        p.addRect(11, 11, 10, 10);
        p.moveTo(16, 2);
        p.lineTo(16, 9);
        p.moveTo(16, 23);
        p.lineTo(16, 30);
        p.moveTo(2, 16);
        p.lineTo(9, 16);
        p.moveTo(23, 16);
        p.lineTo(30, 16);
    });
    // The hot spot (2, 2) is the arrow's tip, its first point.
    m_path = drawnCursor(2, 2, [](QPainterPath& p) {
        p.moveTo(2, 2);
        p.lineTo(2, 16);
        p.lineTo(6, 12);
        p.lineTo(10, 19);
        p.lineTo(12, 18);
        p.lineTo(8, 11);
        p.lineTo(13, 11);
        p.closeSubpath();
        p.moveTo(14, 28);
        p.cubicTo(18, 18, 24, 30, 29, 20);
    });
    m_objAdd = drawnCursor(10, 10, [](QPainterPath& p) {
        p.moveTo(10, 1);
        p.lineTo(10, 19);
        p.moveTo(1, 10);
        p.lineTo(19, 10);
        p.moveTo(24, 18);
        p.lineTo(24, 28);
        p.moveTo(19, 23);
        p.lineTo(29, 23);
    });
    m_rotate = drawnCursor(16, 16, [](QPainterPath& p) {
        // Qt counts angles counter-clockwise from three o'clock, so 120 + 270 ends at 30 degrees,
        // near (24.7, 11), and leaves a quarter gap at the top.
        p.arcMoveTo(6, 6, 20, 20, 120);
        p.arcTo(6, 6, 20, 20, 120, 270);
        const QPointF end = p.currentPosition();
        arrowHead(p, end, end + QPointF(-5, -2), end + QPointF(1, -6));
    });
}

} // namespace sc
