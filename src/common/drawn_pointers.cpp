// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/drawn_pointers.h"

#include "common/bitmap.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace sc {

// Draws a pointer picture in code for every shape in this table, on a 32 x 32 image. drawPointer
// picks a case by shape; the case calls the helpers, which paint through the shared painter and
// leave their pen and brush set on it, and may move the hot spot from its default near the centre.
// The caller's picture and hot spot are written only after a case has drawn. A shape added here
// also needs a case in that switch, or drawPointer returns false for it.
const std::array<DrawnPointer, 20> kDrawnPointers = {{
    {StandardCursor::Arrow, "arrow"},          {StandardCursor::Cross, "cross"},
    {StandardCursor::IBeam, "ibeam"},          {StandardCursor::SizeNESW, "size nesw"},
    {StandardCursor::SizeNS, "size ns"},       {StandardCursor::SizeNWSE, "size nwse"},
    {StandardCursor::SizeWE, "size we"},       {StandardCursor::UpArrow, "up arrow"},
    {StandardCursor::HourGlass, "hourglass"},  {StandardCursor::Drag, "drag"},
    {StandardCursor::NoDrop, "no drop"},       {StandardCursor::HSplit, "hsplit"},
    {StandardCursor::VSplit, "vsplit"},        {StandardCursor::MultiDrag, "multi drag"},
    {StandardCursor::SQLWait, "sql wait"},     {StandardCursor::No, "no"},
    {StandardCursor::AppStart, "app start"},   {StandardCursor::Help, "help"},
    {StandardCursor::HandPoint, "hand point"}, {StandardCursor::SizeAll, "size all"},
}};

namespace {

// One pixel wide and centred on the path, so an upright or level edge at a half coordinate fills
// whole pixels: x = 14.5 covers 14 to 15. Edges at whole coordinates blur over two pixels under
// antialiasing.
const QPen kOutline(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);

void fillShape(QPainter& p, const QPainterPath& path, const QColor& fill = Qt::white) {
    p.setPen(kOutline);
    p.setBrush(fill);
    p.drawPath(path);
}

// The classic arrow with its tip at (x, y), scaled by s.
void drawArrow(QPainter& p, qreal x, qreal y, qreal s = 1.0) {
    const QPolygonF arrow({{0, 0}, {0, 21}, {5, 16}, {9, 25}, {12, 24}, {8, 15}, {15, 15}});
    QPainterPath path;
    // Points are scaled first and then moved, so the tip stays at (x, y) for any s. Mapping the
    // points instead of the painter keeps the outline one pixel wide at every scale.
    path.addPolygon(QTransform().translate(x, y).scale(s, s).map(arrow));
    // addPolygon leaves the path open; without this the edge from the last point back to the tip
    // would get no outline.
    path.closeSubpath();
    fillShape(p, path);
}

// A two-headed arrow through the centre at an angle (0 along x).
void drawDoubleArrow(QPainter& p, qreal angle) {
    const QPolygonF shape({{-13, 0},
                           {-7, -6},
                           {-7, -2},
                           {7, -2},
                           {7, -6},
                           {13, 0},
                           {7, 6},
                           {7, 2},
                           {-7, 2},
                           {-7, 6}});
    QPainterPath path;
    // The shape turns about its own middle before it moves to the picture's centre. Positive
    // angles turn clockwise on screen: at 90 the head (13, 0) becomes (0, 13) and lands at (15.5,
    // 28.5), while -45 sends it to the upper right.
    path.addPolygon(QTransform().translate(15.5, 15.5).rotate(angle).map(shape));
    path.closeSubpath();
    fillShape(p, path);
}

void drawHourGlass(QPainter& p, qreal x, qreal y, qreal s) {
    const QPolygonF glass(
        {{0, 0}, {12, 0}, {12, 2}, {7, 9}, {12, 16}, {12, 18}, {0, 18}, {0, 16}, {5, 9}, {0, 2}});
    QPainterPath path;
    path.addPolygon(QTransform().translate(x, y).scale(s, s).map(glass));
    path.closeSubpath();
    fillShape(p, path);
    // The sand in the lower half keeps the outline pen that fillShape left set; only the brush
    // changes.
    p.setBrush(Qt::black);
    p.drawPolygon(
        QTransform().translate(x, y).scale(s, s).map(QPolygonF({{3, 15}, {9, 15}, {6, 11}})));
}

void drawNoSign(QPainter& p, const QRectF& box) {
    // The wide black ring goes first; the 2.5 red one over it leaves a black rim of 0.75 on either
    // side.
    p.setPen(QPen(Qt::black, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    p.setPen(QPen(Qt::red, 2.5));
    p.drawEllipse(box);
    // The slash's half length is 0.35 * sqrt(2), about 0.495 of the width, so its ends meet the
    // ring of radius 0.5. This holds for square boxes.
    const qreal d = box.width() * 0.35;
    p.drawLine(box.center() + QPointF(-d, -d), box.center() + QPointF(d, d));
}

// Draws two upright bars with a level double arrow over them. For the other direction the whole
// painter is turned a quarter about the centre, which turns the arrow too; save and restore keep
// that turn from later drawing.
void drawSplit(QPainter& p, bool horizontal) {
    p.save();
    if (!horizontal) {
        p.translate(15.5, 15.5);
        p.rotate(90);
        p.translate(-15.5, -15.5);
    }
    p.setPen(kOutline);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(13, 4, 2, 23));
    p.drawRect(QRectF(17, 4, 2, 23));
    drawDoubleArrow(p, 0);
    p.restore();
}

void drawHand(QPainter& p) {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9, 1, 5, 17), 2.5, 2.5);
    hand.addRoundedRect(QRectF(14, 9, 4, 10), 2, 2);
    hand.addRoundedRect(QRectF(18, 10, 4, 10), 2, 2);
    hand.addRoundedRect(QRectF(22, 11, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(4, 13, 6, 4), 2, 2);
    hand.addRoundedRect(QRectF(8, 15, 18, 13), 4, 4);
    // Merges the overlapping fingers, thumb and palm into one outline; otherwise their borders
    // would show inside the hand.
    fillShape(p, hand.simplified());
}

} // namespace

bool drawPointer(StandardCursor shape, QImage& picture, int& hotX, int& hotY) {
    QImage image = newBitmap(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hot spot for the shapes centred on the picture; the cases that point with a tip override it.
    int x = 15, y = 15;
    switch (shape) {
    case StandardCursor::Arrow:
        drawArrow(p, 0.5, 0.5);
        x = y = 0;
        break;
    case StandardCursor::Cross:
        // Both white lines are drawn before either black one, so the white edging never cuts the
        // black at the crossing.
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(15, 2, 15, 28);
        p.drawLine(2, 15, 28, 15);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(15, 2, 15, 28);
        p.drawLine(2, 15, 28, 15);
        break;
    case StandardCursor::IBeam: {
        QPainterPath beam;
        beam.addRect(QRectF(14.5, 6.5, 2, 19));
        beam.addRect(QRectF(10.5, 4.5, 10, 2));
        beam.addRect(QRectF(10.5, 25.5, 10, 2));
        fillShape(p, beam.simplified(), Qt::black);
        break;
    }
    case StandardCursor::SizeNESW:
        drawDoubleArrow(p, -45);
        break;
    case StandardCursor::SizeNS:
        drawDoubleArrow(p, 90);
        break;
    case StandardCursor::SizeNWSE:
        drawDoubleArrow(p, 45);
        break;
    case StandardCursor::SizeWE:
        drawDoubleArrow(p, 0);
        break;
    case StandardCursor::SizeAll:
        drawDoubleArrow(p, 0);
        drawDoubleArrow(p, 90);
        break;
    case StandardCursor::UpArrow: {
        QPainterPath up;
        up.addPolygon(QPolygonF(
            {{15.5, 1}, {24, 12}, {18.5, 12}, {18.5, 29}, {12.5, 29}, {12.5, 12}, {7, 12}}));
        up.closeSubpath();
        fillShape(p, up);
        x = 15;
        y = 1;
        break;
    }
    case StandardCursor::HourGlass:
        drawHourGlass(p, 8.5, 4.5, 1.25);
        break;
    case StandardCursor::Drag:
    case StandardCursor::MultiDrag:
        drawArrow(p, 0.5, 0.5);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(14.5, 20.5, 10, 8));
        // The second box sits 5 right of and 4 above the first, with the same dotted pen and no
        // fill.
        if (shape == StandardCursor::MultiDrag)
            p.drawRect(QRectF(19.5, 16.5, 10, 8));
        x = y = 0;
        break;
    case StandardCursor::NoDrop:
        drawArrow(p, 0.5, 0.5);
        // With its stroke of 4 the ring reaches from 15 to 31, just inside the picture.
        drawNoSign(p, QRectF(17, 17, 12, 12));
        x = y = 0;
        break;
    case StandardCursor::HSplit:
        drawSplit(p, true);
        break;
    case StandardCursor::VSplit:
        drawSplit(p, false);
        break;
    case StandardCursor::SQLWait:
    case StandardCursor::AppStart:
        // The two shapes differ only in the size of the arrow beside the small hourglass.
        drawArrow(p, 0.5, 0.5, shape == StandardCursor::SQLWait ? 0.8 : 1.0);
        drawHourGlass(p, 18.5, 13.5, 0.7);
        x = y = 0;
        break;
    case StandardCursor::No:
        drawNoSign(p, QRectF(5, 5, 21, 21));
        break;
    case StandardCursor::Help: {
        drawArrow(p, 0.5, 0.5);
        // A question mark stroked white under black, so it shows on any
        // background; drawn as a path so no font is needed.
        QPainterPath mark;
        mark.arcMoveTo(QRectF(18, 13, 9, 8), 180);
        // Starts at the left of the ellipse and runs 250 degrees clockwise, over the top and down
        // to the lower right; the line then leads back to the middle as the stem.
        mark.arcTo(QRectF(18, 13, 9, 8), 180, -250);
        mark.lineTo(22.5, 24);
        for (const QPen& pen : {QPen(Qt::white, 4.5), QPen(Qt::black, 2)}) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(mark);
            // The dot takes its size from the pen, so it gets the same white edging as the hook.
            p.drawPoint(QPointF(22.5, 28));
        }
        x = y = 0;
        break;
    }
    case StandardCursor::HandPoint:
        drawHand(p);
        // The tip of the raised finger, whose rectangle spans x 9 to 14 from y = 1.
        x = 11;
        y = 1;
        break;
    default:
        return false;
    }
    // Painting must be over before the image is shared with the caller's picture.
    p.end();
    picture = image;
    hotX = x;
    hotY = y;
    return true;
}

} // namespace sc
