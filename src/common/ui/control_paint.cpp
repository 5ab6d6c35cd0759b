// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/control_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace sc {

// Converts colours between the model's TColor, QColor and HSL, and paints frames, embossed text
// and glyphs for controls. The functions keep no state between calls, and those that change the
// painter's settings save and restore them. tintedGlyph takes each pixel through rgbToHsl and
// hslToRgb, and its result can go to drawGlyph like any other image.
QColor toQColor(TColor colour) {
    const TColor rgb = colorToRGB(colour);
    return QColor(redOf(rgb), greenOf(rgb), blueOf(rgb));
}

TColor fromQColor(const QColor& colour) {
    return rgbColor(colour.red(), colour.green(), colour.blue());
}

QColor parentColour(const QWidget* control) {
    const QWidget* owner = control->parentWidget() ? control->parentWidget() : control;
    // The owner's own background role picks the palette entry, so a parent that uses a role other
    // than Window is matched too.
    return owner->palette().color(owner->backgroundRole());
}

QColor addToChannels(const QColor& colour, int n) {
    auto c = [n](int v) { return std::clamp(v + n, 0, 255); };
    return QColor(c(colour.red()), c(colour.green()), c(colour.blue()), colour.alpha());
}

void drawRaisedFrame(QPainter& painter, const QRect& rect, int contrast) {
    if (contrast == 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    const int strength = std::abs(contrast);
    // The strength is carried as alpha, and the light side grows twice as fast: contrast 20 gives
    // alpha 102 for light and 51 for shade.
    const QColor light(255, 255, 255, std::clamp(strength * 512 / 100, 0, 255));
    const QColor shade(0, 0, 0, std::clamp(strength * 255 / 100, 0, 255));
    const QColor& topLeft = contrast > 0 ? light : shade;
    const QColor& bottomRight = contrast > 0 ? shade : light;
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(QRect(x1, y1, rect.width(), 1), topLeft);
    // The four strips share no corner pixel, as a translucent colour blended twice would stand out
    // there. A 10 x 10 frame takes 10 + 9 + 9 + 8 = 36 pixels.
    painter.fillRect(QRect(x1, y1 + 1, 1, rect.height() - 1), topLeft);
    painter.fillRect(QRect(x1 + 1, y2, rect.width() - 1, 1), bottomRight);
    painter.fillRect(QRect(x2, y1 + 1, 1, rect.height() - 2), bottomRight);
    painter.restore();
}

void drawDisabledText(QPainter& painter, const QPoint& at, const QString& text) {
    const QFontMetrics metrics(painter.font());
    // drawText takes a baseline position, so the ascent is added to make `at` the top of the text.
    const QPoint base = at + QPoint(0, metrics.ascent());
    painter.save();
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(base + QPoint(1, 1), text);
    painter.setPen(QColor(160, 160, 160));
    painter.drawText(base, text);
    painter.restore();
}

QString cutToWidth(const QString& text, const QFontMetrics& metrics, int room) {
    QString shown = text;
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown) > room)
        shown.chop(1);
    return shown;
}

QString cutWithEllipsis(const QString& text, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    QString shown = text;
    const QString dots = QStringLiteral("...");
    // The dots are measured together with the text. If the loop runs down to nothing, the dots are
    // returned even when they are wider than `room`.
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown + dots) > room)
        shown.chop(1);
    return shown + dots;
}

Hsl rgbToHsl(int r, int g, int b) {
    const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
    const double maxC = std::max({rf, gf, bf});
    const double minC = std::min({rf, gf, bf});
    Hsl out;
    out.l = (maxC + minC) / 2;
    const double delta = maxC - minC;
    // Greys leave here with hue and saturation 0, which also avoids dividing by zero below.
    if (delta <= 0)
        return out;
    out.s = out.l <= 0.5 ? delta / (maxC + minC) : delta / (2 - maxC - minC);
    double h;
    if (maxC == rf)
        h = (gf - bf) / delta;
    else if (maxC == gf)
        h = 2 + (bf - rf) / delta;
    else
        h = 4 + (rf - gf) / delta;
    // The hue was counted in sixths of the circle from red, and can be negative: (255, 0, 128)
    // gives about -0.08, wrapped to 0.92.
    h /= 6;
    if (h < 0)
        h += 1;
    out.h = h;
    return out;
}

namespace {

double hueChannel(double m1, double m2, double h) {
    // One turn is enough, since hslToRgb shifts a hue in 0..1 by no more than a third.
    if (h < 0)
        h += 1;
    if (h > 1)
        h -= 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * h * 6;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

int toByte(double v) {
    return std::clamp(int(std::nearbyint(v * 255)), 0, 255);
}

} // namespace

void hslToRgb(const Hsl& hsl, int& r, int& g, int& b) {
    if (hsl.s <= 0) {
        r = g = b = toByte(hsl.l);
        return;
    }
    // m2 is the highest channel and m1 the lowest, with the lightness midway. Hue 0, saturation 1
    // and lightness 0.5 give 1 and 0, hence pure red.
    const double m2 = hsl.l <= 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
    const double m1 = 2 * hsl.l - m2;
    r = toByte(hueChannel(m1, m2, hsl.h + 1.0 / 3));
    g = toByte(hueChannel(m1, m2, hsl.h));
    b = toByte(hueChannel(m1, m2, hsl.h - 1.0 / 3));
}

QImage tintedGlyph(const QImage& glyph) {
    QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            Hsl hsl = rgbToHsl(qRed(p), qGreen(p), qBlue(p));
            // Mid grey (128, 128, 128) becomes the blue (52, 113, 204), while black and white stay
            // as they are because their lightness leaves no room for colour.
            hsl.h = std::min(hsl.h + 0.6, 1.0);
            hsl.s = std::min(hsl.s + 0.6, 1.0);
            int r, g, b;
            hslToRgb(hsl, r, g, b);
            line[x] = qRgba(r, g, b, qAlpha(p));
        }
    }
    return out;
}

void drawGlyph(QPainter& painter, const QPoint& at, const QImage& glyph, int alpha) {
    if (glyph.isNull())
        return;
    painter.save();
    // setOpacity replaces the painter's current opacity rather than multiplying it, until the
    // restore below.
    painter.setOpacity(std::clamp(alpha, 0, 255) / 255.0);
    painter.drawImage(at, glyph);
    painter.restore();
}

} // namespace sc
