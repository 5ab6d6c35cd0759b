// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace sc {

namespace {

// The drawings use fixed pixel coordinates made for a 20 or a 16 pixel square. Changing this value
// enlarges or crops the canvas but does not scale the shapes.
constexpr int kSize = 20;
const QColor kInk(0x2E, 0x2E, 0x2E);
const QColor kAccent(0x1E, 0x7E, 0xD8);

// Draws one picture on a canvas of its own. The callback starts with a thin dark pen with round
// ends and no fill, and may change both freely: the next picture gets a new painter, so nothing
// carries over.
QImage glyph(const std::function<void(QPainter&)>& draw, int size = kSize) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return image;
}

// A filled triangle pointing right, as large as the rectangle. QRectF(8, 6.5, 6, 7) gives the
// corners (8, 6.5), (14, 10) and (8, 13.5). Save and restore give the caller its pen and brush
// back.
void playTriangle(QPainter& p, QRectF r, const QColor& colour) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

// Draws the shaft and two head strokes that end 4 pixels back from the tip and 3 to either side.
// From (4, 10) to (16, 10), u is (1, 0) and n is (0, 1), so the strokes end at (12, 13) and (12,
// 7). The current pen is used, so callers set the colour beforehand.
void arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    // The lower bound of 1 avoids dividing by zero when both points are the same.
    const qreal len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    p.drawLine(to, to - u * 4 + n * 3);
    p.drawLine(to, to - u * 4 - n * 3);
}

// Centres the text in the rectangle with the current pen. The size is in pixels, so it does not
// depend on the screen's resolution. The font stays set on the painter afterwards.
void letter(QPainter& p, const QString& text, const QRectF& r, int pixelSize, bool bold = true) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

// The pictures carry no names: a caller can tell them apart only by position, so the order is part
// of the contract.
std::vector<QImage> movieTaskGlyphs() {
    return {
        glyph([](QPainter& p) {
            p.drawRoundedRect(QRectF(2, 3, 16, 14), 2, 2);
            playTriangle(p, QRectF(8, 6.5, 6, 7), kAccent);
        }),
        glyph([](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                const qreal y = 5 + i * 5;
                p.drawLine(QPointF(3, y), QPointF(17, y));
                // The white fill hides the line behind the knob. The lines lie at y 5, 10 and 15,
                // and the middle knob sits further right than the other two.
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(i == 1 ? 12 : 7, y), 2, 2);
                p.setBrush(Qt::NoBrush);
            }
        }),
        glyph([](QPainter& p) {
            p.drawRect(QRectF(3, 10, 14, 7));
            p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap));
            // The shaft starts 2 pixels below the box's upper edge, so the arrow seems to come out
            // of the box.
            arrow(p, QPointF(10, 12), QPointF(10, 2.5));
        }),
        glyph([](QPainter& p) {
            p.setBrush(kInk);
            p.drawEllipse(QPointF(5, 10), 2.2, 2.2);
            p.drawEllipse(QPointF(15, 4.5), 2.2, 2.2);
            p.drawEllipse(QPointF(15, 15.5), 2.2, 2.2);
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(5, 10), QPointF(15, 4.5));
            p.drawLine(QPointF(5, 10), QPointF(15, 15.5));
        }),
        glyph([](QPainter& p) {
            p.drawRect(QRectF(2, 5, 9, 11));
            p.drawRect(QRectF(9, 2, 9, 11));
            p.setPen(QPen(kAccent, 2));
            // The two strokes cross at (13.5, 16.5), and each is 5 pixels long.
            p.drawLine(QPointF(13.5, 14), QPointF(13.5, 19));
            p.drawLine(QPointF(11, 16.5), QPointF(16, 16.5));
        }),
    };
}

std::vector<QImage> sceneTaskGlyphs() {
    return {
        glyph([](QPainter& p) {
            // The squares start at 3 and 11 in both directions and are 6 wide, which leaves a gap
            // of 2.
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    p.drawRect(QRectF(3 + c * 8, 3 + r * 8, 6, 6));
        }),
        glyph([](QPainter& p) { arrow(p, QPointF(16, 10), QPointF(4, 10)); }),
        glyph([](QPainter& p) { arrow(p, QPointF(4, 10), QPointF(16, 10)); }),
        glyph([](QPainter& p) {
            p.drawRect(QRectF(2, 4, 16, 12));
            playTriangle(p, QRectF(8, 7, 5, 6), kAccent);
        }),
    };
}

std::vector<QImage> toolGlyphs() {
    // The slots are filled by index, so a further tool needs a larger size here as well as its own
    // entry.
    std::vector<QImage> list(16);
    list[0] = glyph([](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(QRectF(2, 3, 16, 10), 4, 4);
        QPainterPath tail;
        tail.moveTo(6, 12);
        tail.lineTo(5, 18);
        tail.lineTo(10, 12.5);
        // Uniting the two shapes removes the border between them, so bubble and tail share one
        // outline.
        p.drawPath(path.united(tail));
    });
    list[1] = glyph([](QPainter& p) {
        QPainterPath path;
        path.moveTo(3, 2);
        path.lineTo(17, 2);
        path.lineTo(17, 13);
        path.lineTo(12, 18);
        path.lineTo(3, 18);
        path.closeSubpath();
        p.drawPath(path);
        // These two lines meet at (12, 13) and close the cut corner into a folded one.
        p.drawLine(QPointF(12, 18), QPointF(12, 13));
        p.drawLine(QPointF(12, 13), QPointF(17, 13));
    });
    list[2] = glyph([](QPainter& p) { letter(p, QStringLiteral("T"), QRectF(0, 0, 20, 20), 16); });
    list[3] = glyph([](QPainter& p) {
        // The letter's box is moved 2 pixels left to make room for the arc.
        letter(p, QStringLiteral("T"), QRectF(-2, 0, 20, 20), 15);
        p.setPen(QPen(kAccent, 1.5));
        // Qt counts angles in sixteenths of a degree, so 270 * 16 is three quarters of a circle,
        // counter-clockwise from the right.
        p.drawArc(QRectF(11, 2, 7, 7), 0, 270 * 16);
    });
    list[4] = glyph([](QPainter& p) { p.drawRect(QRectF(2.5, 4.5, 15, 11)); });
    list[5] = glyph([](QPainter& p) { p.drawEllipse(QRectF(2.5, 4.5, 15, 11)); });
    list[6] = glyph([](QPainter& p) {
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        QPainterPath hill;
        hill.moveTo(3, 16);
        hill.lineTo(8, 10);
        hill.lineTo(11, 13);
        hill.lineTo(14, 9);
        hill.lineTo(17, 16);
        p.drawPath(hill);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(7, 7.5), 1.6, 1.6);
    });
    list[7] = glyph([](QPainter& p) {
        QPainterPath pointer;
        pointer.moveTo(5, 2);
        pointer.lineTo(5, 16);
        pointer.lineTo(8.5, 12.5);
        pointer.lineTo(11.5, 18);
        pointer.lineTo(13.5, 17);
        pointer.lineTo(10.5, 11.5);
        pointer.lineTo(15, 11.5);
        pointer.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(pointer);
    });
    list[8] = glyph([](QPainter& p) {
        p.drawRect(QRectF(2.5, 6.5, 15, 7));
        p.drawLine(QPointF(6, 8.5), QPointF(6, 11.5));
    });
    list[9] = glyph([](QPainter& p) {
        p.setBrush(QColor(0xD8, 0xD8, 0xD8));
        p.drawRoundedRect(QRectF(2.5, 5.5, 15, 9), 3, 3);
        letter(p, QStringLiteral("ok"), QRectF(2.5, 5.5, 15, 9), 7);
    });
    list[10] = glyph([](QPainter& p) {
        p.setPen(QPen(kInk, 1.4, Qt::DashLine));
        p.drawRect(QRectF(2.5, 4.5, 15, 11));
        p.setPen(QPen(kAccent, 1.6));
        p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
    });
    list[11] = glyph([](QPainter& p) {
        p.setPen(QPen(QColor(0xD8, 0x30, 0x30), 1.8));
        p.drawEllipse(QRectF(3, 4, 14, 12));
        // The arrow takes the red pen set for the ellipse.
        arrow(p, QPointF(17, 2), QPointF(13, 6));
    });
    list[12] = glyph([](QPainter& p) {
        p.drawRect(QRectF(2.5, 4.5, 15, 11));
        for (int i = 0; i < 4; ++i) {
            // A point is drawn as a dot as wide as the pen. The four columns lie at x 4.5, 8.3,
            // 12.1 and 15.9.
            p.drawPoint(QPointF(4.5 + i * 3.8, 6.5));
            p.drawPoint(QPointF(4.5 + i * 3.8, 13.5));
        }
        playTriangle(p, QRectF(8.5, 8, 4, 4), kAccent);
    });
    list[13] = glyph([](QPainter& p) {
        p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
        p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
    });
    list[14] = glyph([](QPainter& p) {
        p.setPen(Qt::NoPen);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Row plus column is even for dark squares and odd for light ones, starting dark
                // at the top left. Four squares of 3.5 pixels span 3 to 17 without gaps.
                p.setBrush((r + c) % 2 ? QColor(0x90, 0x90, 0x90) : QColor(0x50, 0x50, 0x50));
                p.drawRect(QRectF(3 + c * 3.5, 3 + r * 3.5, 3.5, 3.5));
            }
    });
    list[15] = glyph([](QPainter& p) {
        p.drawRoundedRect(QRectF(2.5, 5.5, 15, 9), 2, 2);
        letter(p, QStringLiteral("K"), QRectF(2.5, 5.5, 15, 9), 8);
    });
    return list;
}

std::vector<QImage> automaticKeyPictures() {
    // The pictures differ in their fill alone. The diamond is centred on (8, 8), the middle of the
    // 16 pixel canvas asked for below.
    auto key = [](const QColor& fill) {
        return glyph(
            [fill](QPainter& p) {
                QPainterPath diamond;
                diamond.moveTo(8, 2);
                diamond.lineTo(14, 8);
                diamond.lineTo(8, 14);
                diamond.lineTo(2, 8);
                diamond.closeSubpath();
                p.setBrush(fill);
                p.drawPath(diamond);
            },
            16);
    };
    return {key(QColor(0xC8, 0xC8, 0xC8)), key(QColor(0xF0, 0xB0, 0x20)),
            key(QColor(0xE0, 0x20, 0x20))};
}

QImage helpGlyph() {
    return glyph(
        [](QPainter& p) {
            // White replaces the default dark ink for both the circle and the letter, so the
            // picture needs a darker background to be visible.
            p.setPen(QPen(Qt::white, 1.4));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            letter(p, QStringLiteral("?"), QRectF(1.5, 1.5, 13, 13), 10);
        },
        16);
}

QImage closeGlyph() {
    return glyph(
        [](QPainter& p) {
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            // Both strokes keep 4 pixels from the edges of the 16 pixel canvas, so they cross in
            // its centre.
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        },
        16);
}

} // namespace sc
