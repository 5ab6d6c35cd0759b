// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/frame_glyphs.h"

#include "common/ui/control_glyphs.h"
#include "common/ui/popup_button.h"

#include <QPainter>

namespace sc {

// The drop-down arrow of the popups, and its grey form for a disabled one.
void setPopupArrows(TPopupForm* popup) {
    const QImage& arrow = controlGlyph(ControlGlyph::DropDownArrow);
    // The loop below writes pixels, so it works on a copy and the picture behind the reference
    // stays unchanged.
    QImage grey = arrow.copy();
    // Only pixels that show something are recoloured, and each keeps its own alpha so soft edges
    // stay soft: a pixel with alpha 128 becomes grey 160 with alpha 128, while one with alpha 0 is
    // left alone.
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (qAlpha(grey.pixel(x, y)))
                grey.setPixel(x, y, qRgba(160, 160, 160, qAlpha(grey.pixel(x, y))));
    popup->setRightGlyph(arrow);
    popup->setDisableRightGlyph(grey);
}

QImage textButtonGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(3, 3, 12, 3);
    p.drawLine(7, 3, 7, 13);
    p.setPen(QPen(QColor(30, 120, 210), 1));
    p.drawLine(13, 8, 13, 14);
    return image;
}

QImage positionButtonGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    p.drawLine(QPointF(8, 0.5), QPointF(8, 15.5));
    p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
    return image;
}

} // namespace sc
