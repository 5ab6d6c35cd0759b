// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/control_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <map>

namespace sc {

namespace {

// Paints small control pictures with QPainter rather than loading them from image files.
// controlGlyph looks a glyph up in a static map and, on a miss, has draw paint it on a transparent
// canvas from blank, so later requests for the same value return the stored image. pickerCursor
// and colourPalette sit outside that cache and paint a new picture on each call. The map has no
// lock, so calls to controlGlyph must not overlap on different threads.
QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    // A QImage made from a size starts with uninitialised pixels, so without this fill the
    // unpainted parts of a glyph would show garbage.
    image.fill(Qt::transparent);
    return image;
}

// The caller turns antialiasing on and leaves room round `r`, since half of the 1.5 pixel outline
// falls outside it. The painter's pen, brush and font stay changed afterwards. An empty mark gives
// a plain disc.
void roundBadge(QPainter& p, const QRectF& r, const QColor& fill, const QString& mark) {
    p.setPen(QPen(fill.darker(140), 1.5));
    p.setBrush(fill);
    p.drawEllipse(r);
    QFont font = p.font();
    font.setBold(true);
    // The size is in pixels, so the mark keeps its proportion to the disc whatever the screen's
    // DPI: a 36 pixel badge gets 22, a 28 pixel one 17.
    font.setPixelSize(int(r.height() * 0.62));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, mark);
}

QImage draw(ControlGlyph glyph) {
    switch (glyph) {
    case ControlGlyph::DropDownArrow: {
        QImage image = blank(9, 5);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(8.5, 0.5), QPointF(4.5, 4.5)}));
        return image;
    }
    case ControlGlyph::StyleFill: {
        QImage image = blank(12, 12);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(QColor(235, 235, 235));
        p.drawPolygon(
            QPolygonF({QPointF(1, 5), QPointF(5.5, 0.5), QPointF(10, 5), QPointF(5.5, 9.5)}));
        // The dark one-pixel pen from the diamond still applies here, so the outline takes this
        // ellipse from x = 11.5 to the canvas edge at 12.
        p.setBrush(QColor(50, 50, 50));
        p.drawEllipse(QRectF(9, 7, 2.5, 4));
        return image;
    }
    case ControlGlyph::StylePen: {
        QImage image = blank(12, 12);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(50, 50, 50), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 9.5), QPointF(9.5, 2.5));
        // The thin line starts where the thick stroke ended, at (2.5, 9.5), and runs on towards
        // the corner as a fine tip.
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.drawLine(QPointF(1, 11), QPointF(2.5, 9.5));
        return image;
    }
    case ControlGlyph::StyleText: {
        QImage image = blank(12, 12);
        QPainter p(&image);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(QColor(50, 50, 50));
        p.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QStringLiteral("A"));
        return image;
    }
    case ControlGlyph::CheckOn:
    case ControlGlyph::CheckOff: {
        QImage image = blank(13, 13);
        QPainter p(&image);
        p.setPen(QColor(112, 112, 112));
        p.setBrush(Qt::white);
        // With a one-pixel pen this rectangle covers pixels 0 to 12, the full 13. It is drawn
        // before antialiasing goes on, because smoothing would spread a border on whole
        // coordinates over two pixels.
        p.drawRect(0, 0, 12, 12);
        if (glyph == ControlGlyph::CheckOn) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(30, 30, 30), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(5.5, 9), QPointF(10, 3.5)}));
        }
        return image;
    }
    case ControlGlyph::RadioOn:
    case ControlGlyph::RadioOff: {
        QImage image = blank(13, 13);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(112, 112, 112));
        p.setBrush(Qt::white);
        // The half-pixel offset makes the smoothed one-pixel outline end exactly at the canvas
        // edges, 0 and 13. The dot of RadioOn shares the centre, 6.5.
        p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
        if (glyph == ControlGlyph::RadioOn) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 30, 30));
            p.drawEllipse(QRectF(3.5, 3.5, 6, 6));
        }
        return image;
    }
    case ControlGlyph::TaskRunning: {
        QImage image = blank(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 120, 200));
        p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)}));
        return image;
    }
    case ControlGlyph::TaskDone: {
        QImage image = blank(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 150, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        return image;
    }
    case ControlGlyph::TaskFailed: {
        QImage image = blank(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(210, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        return image;
    }
    case ControlGlyph::PinOut:
    case ControlGlyph::PinIn: {
        QImage image = blank(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(70, 70, 70);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(200, 200, 200));
        // Both pictures use the same three parts, a 5 x 7 body, a plate 9 long and a needle 5
        // long. PinOut has them turned a quarter, with the needle pointing left.
        if (glyph == ControlGlyph::PinIn) {
            // Seen from above: pushed in.
            p.drawRect(QRectF(5.5, 2.5, 5, 7));
            p.drawLine(QPointF(3.5, 9.5), QPointF(12.5, 9.5));
            p.drawLine(QPointF(8, 9.5), QPointF(8, 14.5));
        } else {
            // Lying on its side: not pinned.
            p.drawRect(QRectF(6.5, 5.5, 7, 5));
            p.drawLine(QPointF(6.5, 3.5), QPointF(6.5, 12.5));
            p.drawLine(QPointF(1.5, 8), QPointF(6.5, 8));
        }
        return image;
    }
    case ControlGlyph::MessageInformation: {
        QImage image = blank(40, 40);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        roundBadge(p, QRectF(2, 2, 36, 36), QColor(40, 110, 200), QStringLiteral("i"));
        return image;
    }
    case ControlGlyph::MessageQuestion: {
        QImage image = blank(40, 40);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        roundBadge(p, QRectF(2, 2, 36, 36), QColor(40, 110, 200), QStringLiteral("?"));
        return image;
    }
    case ControlGlyph::MessageError: {
        QImage image = blank(40, 40);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The mark is left empty because the cross is drawn as two lines, centred on the badge's
        // own centre at (20, 20). They need a new pen, as roundBadge leaves a thin one behind.
        roundBadge(p, QRectF(2, 2, 36, 36), QColor(200, 40, 40), QString());
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 13), QPointF(27, 27));
        p.drawLine(QPointF(27, 13), QPointF(13, 27));
        return image;
    }
    case ControlGlyph::MessageWarning: {
        QImage image = blank(40, 40);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(170, 120, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 200, 30));
        p.drawPolygon(QPolygonF({QPointF(20, 3), QPointF(37, 35), QPointF(3, 35)}));
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(22);
        p.setFont(font);
        p.setPen(QColor(40, 40, 40));
        // The text box spans y = 11 to 35, which centres the mark at 23, below the triangle's
        // mid-height of 19, where the shape is wide enough to hold it.
        p.drawText(QRectF(3, 11, 34, 24), Qt::AlignCenter, QStringLiteral("!"));
        return image;
    }
    case ControlGlyph::Information: {
        QImage image = blank(30, 30);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        roundBadge(p, QRectF(1, 1, 28, 28), QColor(40, 110, 200), QStringLiteral("i"));
        return image;
    }
    case ControlGlyph::GaugeHandle: {
        QImage image = blank(9, 8);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(230, 230, 230));
        p.drawPolygon(QPolygonF({QPointF(4.5, 0.5), QPointF(8.5, 7.5), QPointF(0.5, 7.5)}));
        return image;
    }
    case ControlGlyph::TrackBarThumb: {
        QImage image = blank(11, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(QColor(240, 240, 240));
        QPainterPath path;
        path.moveTo(0.5, 0.5);
        path.lineTo(10.5, 0.5);
        path.lineTo(10.5, 12.5);
        path.lineTo(5.5, 17.5);
        path.lineTo(0.5, 12.5);
        // Closing the path adds the left edge from (0.5, 12.5) back to the start. Without it the
        // shape would still be filled but that side would have no outline.
        path.closeSubpath();
        p.drawPath(path);
        return image;
    }
    }
    // Each enumerator has a case above that returns, so only a value outside the enumeration gets
    // here. With no default label, compilers can warn when a new enumerator lacks its case.
    return QImage();
}

} // namespace

const QImage& controlGlyph(ControlGlyph glyph) {
    // Map nodes stay in place as others are added, so references already handed out remain valid.
    // A container that moves its elements would break callers that keep one.
    static std::map<ControlGlyph, QImage> cache;
    auto it = cache.find(glyph);
    if (it == cache.end())
        it = cache.emplace(glyph, draw(glyph)).first;
    return it->second;
}

QCursor pickerCursor() {
    QImage image = blank(16, 16);
    {
        // The painter lives in an inner block so that painting has ended before the image is
        // turned into a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // A white stroke 3 wide lies under a black one 1.4 wide, leaving a rim of about 0.8 on
        // each side that keeps the line visible over dark content.
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(1.5, 14.5), QPointF(10, 6));
        p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(1.5, 14.5), QPointF(10, 6));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(9, 1.5, 5.5, 5.5));
    }
    // The tip of the pipette is the hot spot.
    return QCursor(QPixmap::fromImage(image), 1, 14);
}

QImage colourPalette() {
    constexpr int kCell = 12;
    // Three special columns plus 18 for the cube: 18 x 12 cells hold exactly 6 x 6 x 6 = 216
    // colours. Changing either count breaks the cube arithmetic below.
    constexpr int kColumns = 21;
    constexpr int kRows = 12;
    QImage image(kColumns * kCell + 1, kRows * kCell + 1, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // One colour for each row, indexed by the row number, so the order here is the order from top
    // to bottom.
    static const std::array<QRgb, kRows> basics = {
        qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),   qRgb(255, 255, 0),
        qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(128, 0, 0),   qRgb(0, 128, 0),
        qRgb(0, 0, 128),   qRgb(128, 128, 0), qRgb(0, 128, 128), qRgb(128, 0, 128)};
    QPainter p(&image);
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            QColor colour;
            if (column == 0) {
                colour = Qt::black;
            } else if (column == 1) {
                // Dividing by kRows - 1 makes the ramp reach both ends: row 0 gives 0, row 5 gives
                // 115 after truncation and row 11 gives 255.
                const int v = row * 255 / (kRows - 1);
                colour = QColor(v, v, v);
            } else if (column == 2) {
                colour = QColor(basics[size_t(row)]);
            } else {
                // The cube in six blocks of 3 x 6 cells: red by block,
                // green by row within the half, blue by column.
                const int c = column - 3;
                // The upper six rows hold red levels 0 to 2 and the lower six 3 to 5. For column
                // 10, row 7, c is 7, so red is 4, green 1 and blue 1, which gives (204, 51, 51).
                const int red = (row / 6) * 3 + c / 6;
                const int green = row % 6;
                const int blue = c % 6;
                // Levels run from 0 to 5, and 5 x 51 = 255, so the steps are even and end at full
                // intensity.
                colour = QColor(red * 51, green * 51, blue * 51);
            }
            // Each fill is 13 pixels wide and high and overlaps the next cell by one, which the
            // later fill covers. The last column starts at 240 and so reaches pixel 252, the
            // image's extra one.
            p.fillRect(column * kCell, row * kCell, kCell + 1, kCell + 1, colour);
        }
    }
    return image;
}

} // namespace sc
