// SPDX-License-Identifier: GPL-3.0-or-later
#include "edit_skins.h"

#include "common/colour_utils.h"
#include "depot_writer.h"

#include <QImage>
#include <QPainter>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 24;
// Text margins: left and right, top and bottom.
constexpr int kMarginX = 6;
constexpr int kMarginY = 5;
// The focus picture's stand-in for transparent.
constexpr QRgb kFocusKey = 0xFFFEFEFEu;

struct Style {
    const char* name;
    bool rounded;
};
constexpr Style kStyles[] = {{"Classic", false}, {"Rounded", true}};

constexpr TColor kColours[] = {TColor(0x808080) /* Gray */, TColor(0xFF0000) /* Blue */,
                               TColor(0x008000) /* Green */};

QColor qColour(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// A white field in a frame of the colour, a light shadow under its top edge.
QImage skin(const Style& style, TColor colour) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor frame = qColour(colour);
    if (style.rounded) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(frame, 1.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), 6, 6);
    } else {
        p.fillRect(0, 0, kWidth, kHeight, frame);
        p.fillRect(1, 1, kWidth - 2, kHeight - 2, Qt::white);
        p.fillRect(2, 2, kWidth - 4, 1, QColor(225, 225, 225));
    }
    p.end();
    image.setPixel(kMarginX, kMarginY, 0xFFFF00FFu);
    image.setPixel(kWidth - kMarginX, kHeight - kMarginY, 0xFFFF00FFu);
    return image;
}

// A two-pixel ring one pixel inside the edge in a lighter tone of the
// colour; everything else is the key colour.
QImage focus(TColor colour) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(kFocusKey);
    QColor ring = qColour(colour).lighter(160);
    if (ring.rgb() == kFocusKey)
        ring = QColor(255, 160, 0);
    QPainter p(&image);
    // The outermost pixels keep the key: the first one names it.
    p.fillRect(1, 1, kWidth - 2, 2, ring);
    p.fillRect(1, kHeight - 3, kWidth - 2, 2, ring);
    p.fillRect(1, 1, 2, kHeight - 2, ring);
    p.fillRect(kWidth - 3, 1, 2, kHeight - 2, ring);
    return image;
}

} // namespace

bool writeEditSkins(const fs::path& depot, std::string& error) {
    const fs::path root = depot / "Objects" / "Edits";
    for (const Style& style : kStyles)
        for (const TColor colour : kColours) {
            const fs::path folder = root / style.name / colorToText(colour);
            if (!writePng(skin(style, colour), folder / (std::string(style.name) + ".png"),
                          error) ||
                !writePng(focus(colour), folder / (std::string(style.name) + " focus.png"), error))
                return false;
        }
    std::error_code ec;
    fs::create_directories(root / "transparent", ec);
    if (ec) {
        error = "cannot make " + (root / "transparent").string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace sc::depot
