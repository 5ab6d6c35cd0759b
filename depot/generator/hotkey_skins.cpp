// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkey_skins.h"

#include "depot_writer.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// Paints the hotkey key caps, and for some styles a plus sign, and writes them as PNG files.
// writeHotkeySkins walks a small style table and saves each picture before painting the next, so a
// failure leaves the earlier files in place. The cap is painted first, and its two marker pixels
// are set last.
constexpr int kSize = 40;
constexpr int kMargin = 8;

struct Style {
    const char* name;
    QColor face;
    QColor border;
    bool plus;
};

// A rounded key cap with a lighter top face and a darker lower edge.
QImage paintKey(const Style& s) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // Alpha is 0 but the colour channels are white, so untouched pixels read as white wherever
    // alpha is dropped.
    image.fill(0x00FFFFFFu);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath base;
    base.addRoundedRect(QRectF(1.5, 1.5, kSize - 3, kSize - 3), 6, 6);
    p.fillPath(base, s.border);
    QPainterPath face;
    // The face ends at y = 33 while the base reaches 38.5, which leaves the wide lower edge that
    // gives the key its depth.
    face.addRoundedRect(QRectF(4, 3, kSize - 8, kSize - 10), 4, 4);
    QLinearGradient shade(0, 3, 0, kSize - 7);
    shade.setColorAt(0, s.face.lighter(115));
    shade.setColorAt(1, s.face);
    p.fillPath(face, shade);
    p.setPen(QPen(s.border.darker(130), 1.0));
    p.drawPath(base);
    p.end();
    // The markers are written after the painter has ended, so they are exact opaque magenta with
    // no smoothing, at (8, 5) and (32, 32).
    image.setPixel(kMargin, kMargin - 3, 0xFFFF00FFu);
    image.setPixel(kSize - kMargin, kSize - kMargin, 0xFFFF00FFu);
    return image;
}

QImage paintPlus(const QColor& colour) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(0x00FFFFFFu);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
    p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
    return image;
}

} // namespace

bool writeHotkeySkins(const fs::path& depot, std::string& error) {
    const Style styles[] = {
        {"Classic", QColor(236, 236, 236), QColor(150, 150, 150), true},
        {"Dark", QColor(60, 60, 66), QColor(20, 20, 24), true},
        {"Simple", QColor(255, 255, 255), QColor(120, 120, 120), false},
    };
    const fs::path folder = depot / "Objects" / "Hotkeys";
    for (const Style& s : styles) {
        if (!writePng(paintKey(s), folder / (std::string(s.name) + ".png"), error))
            return false;
        // The test of plus comes first, so a style without the sign neither paints nor writes a
        // second file.
        if (s.plus && !writePng(paintPlus(s.border.darker(120)),
                                folder / (std::string(s.name) + "-plus.png"), error))
            return false;
    }
    return true;
}

} // namespace sc::depot
