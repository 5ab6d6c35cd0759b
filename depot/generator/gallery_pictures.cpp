// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery_pictures.h"

#include "depot_writer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>
#include <system_error>
#include <vector>

namespace sc::depot {

namespace fs = std::filesystem;

namespace {

// Draws the gallery's wallpapers, cliparts and preloader pictures from formulas and fixed
// outlines, with no source images, and saves them under the data folder. writeGalleryPictures
// drives it: it asks a paint function for one QImage at a time and hands that to writePicture with
// its path, stopping at the first failure. Wallpapers and preloaders derive their colours from
// their number, so a number gives the same picture on each run. The cliparts come from a table of
// outlines and colours that one shared painter fills and strokes.
constexpr int kWallpaperCount = 8;
constexpr int kPreloaderCount = 3;

// The number is padded with zeros to two digits, so stem "Abstract", number 1 and extension "jpg"
// give "Abstract 01.jpg"; numbers from 100 on simply take more digits.
QString numbered(const char* stem, int n, const char* ext) {
    return QStringLiteral("%1 %2.%3")
        .arg(QLatin1String(stem))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(ext));
}

// A loading picture: a ring of dots with one accent colour.
QImage paintPreloader(int number) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Picture 1 gets hue 297, picture 2 gets 394 % 360 = 34 and picture 3 gets 131; the modulo
    // keeps the hue below 360.
    const QColor accent = QColor::fromHsv((number * 97 + 200) % 360, 200, 230);
    for (int k = 0; k < 12; ++k) {
        const double a = k * 2 * M_PI / 12;
        QColor c = accent;
        // The opacity climbs from 60 at the first dot to 60 + 11 * 16 = 236 at the last, which
        // makes the ring look like a fading tail. More than 13 dots at this step would pass the
        // limit of 255.
        c.setAlpha(60 + k * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(48 + 34 * std::cos(a), 48 + 34 * std::sin(a)), 6, 6);
    }
    return image;
}

constexpr int kClipartSide = 128;

// A clipart: a shape filled with a vertical blend of its colour, outlined
// darker, on transparency.
QImage paintClipart(const QPainterPath& shape, const QColor& colour) {
    QImage image(kClipartSide, kClipartSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kClipartSide);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour.darker(115));
    p.setPen(QPen(colour.darker(170), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(shape);
    return image;
}

// addPolygon leaves the outline open; closing it makes the pen join the last corner to the first
// instead of leaving a side undrawn.
QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath arrowPath(qreal angle) {
    const QPolygonF right({{14, 50}, {70, 50}, {70, 24}, {114, 64}, {70, 104}, {70, 78}, {14, 78}});
    QPainterPath path;
    // The transform written last acts first: the centre (64, 64) moves to the origin, the arrow
    // turns, then it moves back. As y grows downwards, 90 degrees takes the tip from (114, 64) to
    // (64, 114), an arrow pointing down.
    path.addPolygon(QTransform().translate(64, 64).rotate(angle).translate(-64, -64).map(right));
    path.closeSubpath();
    return path;
}

QPainterPath starPath(int points, qreal inner) {
    QPainterPath path;
    // Outer corners at radius 56 alternate with inner ones, starting straight up at (64, 8). Five
    // points therefore give ten corners, 36 degrees apart.
    for (int k = 0; k < 2 * points; ++k) {
        const double a = -M_PI / 2 + k * M_PI / points;
        const double r = k % 2 ? inner : 56;
        const QPointF at(64 + r * std::cos(a), 64 + r * std::sin(a));
        k ? path.lineTo(at) : path.moveTo(at);
    }
    path.closeSubpath();
    return path;
}

// The category becomes the folder and the name the file name, so a name must be unique within its
// category or the later picture overwrites the earlier one.
struct Clipart {
    const char* category;
    const char* name;
    QPainterPath shape;
    QColor colour;
};

std::vector<Clipart> cliparts() {
    QPainterPath circle;
    circle.addEllipse(QPointF(64, 64), 54, 54);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(12, 28, 104, 72), 16, 16);
    QPainterPath heart;
    heart.moveTo(64, 112);
    // The first curve climbs from the bottom tip along the left side to the notch at (64, 36); the
    // second returns on the right with mirrored control points, -20 against 148 and 24 against
    // 104.
    heart.cubicTo(-20, 56, 24, -4, 64, 36);
    heart.cubicTo(104, -4, 148, 56, 64, 112);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(10, 14, 108, 76), 20, 20);
    // The tail's upper corners lie inside the box, so the union gives one outline and no line is
    // stroked between box and tail.
    bubble = bubble.united(polygonPath({{34, 84}, {30, 118}, {62, 86}}));
    QPainterPath check =
        polygonPath({{12, 66}, {30, 48}, {52, 70}, {100, 18}, {118, 36}, {52, 106}});
    QPainterPath cross = polygonPath({{30, 12},
                                      {64, 46},
                                      {98, 12},
                                      {116, 30},
                                      {82, 64},
                                      {116, 98},
                                      {98, 116},
                                      {64, 82},
                                      {30, 116},
                                      {12, 98},
                                      {46, 64},
                                      {12, 30}});
    QPainterPath exclamation;
    exclamation.addRect(QRectF(58, 44, 12, 38));
    exclamation.addEllipse(QPointF(64, 96), 7, 7);
    // Subtracting the sign cuts a real hole: the background shows through it and the dark outline
    // runs around its edge as well.
    const QPainterPath warning =
        polygonPath({{64, 10}, {120, 112}, {8, 112}}).subtracted(exclamation);
    QPainterPath info;
    info.addEllipse(QPointF(64, 64), 54, 54);
    QPainterPath mark;
    mark.addRect(QRectF(56, 54, 16, 44));
    mark.addEllipse(QPointF(64, 38), 9, 9);
    info = info.subtracted(mark);
    return {
        {"Arrows", "arrow right", arrowPath(0), QColor(40, 130, 220)},
        {"Arrows", "arrow down", arrowPath(90), QColor(40, 130, 220)},
        {"Arrows", "arrow left", arrowPath(180), QColor(40, 130, 220)},
        {"Arrows", "arrow up", arrowPath(270), QColor(40, 130, 220)},
        {"Arrows", "arrow red", arrowPath(0), QColor(210, 50, 40)},
        {"Shapes", "circle", circle, QColor(250, 170, 30)},
        {"Shapes", "rounded box", rounded, QColor(90, 180, 90)},
        {"Shapes", "star", starPath(5, 24), QColor(250, 200, 40)},
        {"Shapes", "burst", starPath(12, 40), QColor(230, 90, 40)},
        {"Shapes", "heart", heart, QColor(220, 50, 80)},
        {"Symbols", "check", check, QColor(60, 170, 70)},
        {"Symbols", "cross", cross, QColor(210, 50, 40)},
        {"Symbols", "warning", warning, QColor(245, 190, 30)},
        {"Symbols", "information", info, QColor(40, 110, 200)},
        {"Symbols", "speech bubble", bubble, QColor(235, 235, 235)},
    };
}

} // namespace

QImage paintAbstractWallpaper(int number, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = (number * 47 + 190) % 360;
    const QColor a = QColor::fromHsv(hue, 170, 150);
    const QColor b = QColor::fromHsv((hue + 40) % 360, 200, 60);
    QLinearGradient base(0, 0, width, height);
    base.setColorAt(0, a);
    base.setColorAt(1, b);
    p.fillRect(image.rect(), base);
    // Soft rings whose places follow the number.
    for (int k = 0; k < 5; ++k) {
        // fmod keeps the fraction below 1, so centres stay between 15 % and 85 % of the width. For
        // number 1 and ring 0 that is 0.15 + 0.7 * 0.37 = 0.409, or x = 327 in a picture 800 wide.
        const double cx = width * (0.15 + 0.7 * std::fmod(0.37 * (number + k * 1.7), 1.0));
        const double cy = height * (0.15 + 0.7 * std::fmod(0.53 * (number * 1.3 + k), 1.0));
        const double r = std::min(width, height) * (0.15 + 0.06 * k);
        QRadialGradient glow(cx, cy, r);
        glow.setColorAt(0, QColor(255, 255, 255, 50));
        glow.setColorAt(0.7, QColor(255, 255, 255, 14));
        // The glow reaches full transparency exactly at the ellipse's radius, so no hard edge
        // shows.
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(cx, cy), r, r);
    }
    // Two bands waving across.
    for (int band = 0; band < 2; ++band) {
        QPainterPath path;
        const double y0 = height * (0.45 + 0.2 * band);
        path.moveTo(0, y0);
        // At 800 pixels the steps of 8 end exactly on the right edge. The path then closes along
        // the bottom, so each band darkens everything below its wave and the two overlap in the
        // lower part.
        for (int x = 0; x <= width; x += 8)
            path.lineTo(x, y0 + height * 0.08 * std::sin(x * 0.006 * (1 + band) + number));
        path.lineTo(width, height);
        path.lineTo(0, height);
        path.closeSubpath();
        p.setBrush(QColor(0, 0, 0, 28 + 10 * band));
        p.drawPath(path);
    }
    return image;
}

bool writeGalleryPictures(const fs::path& depot, std::string& error) {
    const fs::path wallpapers = depot / "Gallery" / "Wallpapers" / "Abstract";
    for (int n = 1; n <= kWallpaperCount; ++n)
        if (!writePicture(paintAbstractWallpaper(n, 800, 600), "jpeg",
                          wallpapers / numbered("Abstract", n, "jpg").toStdString(), error, 90))
            return false;
    for (const Clipart& clipart : cliparts())
        if (!writePicture(paintClipart(clipart.shape, clipart.colour), "png",
                          depot / "Gallery" / "Cliparts" / clipart.category /
                              (std::string(clipart.name) + ".png"),
                          error, 90))
            return false;
    const fs::path preloaders = depot / "Gallery" / "Preloaders";
    for (int n = 1; n <= kPreloaderCount; ++n)
        if (!writePicture(paintPreloader(n), "png",
                          preloaders / numbered("Preloader", n, "png").toStdString(), error, 90))
            return false;
    return true;
}

} // namespace sc::depot
