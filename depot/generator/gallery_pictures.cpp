// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery_pictures.h"

#include "depot_writer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <system_error>

namespace sc::depot {

namespace fs = std::filesystem;

namespace {

constexpr int kWallpaperCount = 8;
constexpr int kPreloaderCount = 3;

QString numbered(const char* stem, int n, const char* ext) {
    return QStringLiteral("%1 %2.%3").arg(QLatin1String(stem)).arg(n, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(ext));
}

// A loading picture: a ring of dots with one accent colour.
QImage paintPreloader(int number) {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromHsv((number * 97 + 200) % 360, 200, 230);
    for (int k = 0; k < 12; ++k) {
        const double a = k * 2 * M_PI / 12;
        QColor c = accent;
        c.setAlpha(60 + k * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(48 + 34 * std::cos(a), 48 + 34 * std::sin(a)), 6, 6);
    }
    return image;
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
        const double cx = width * (0.15 + 0.7 * std::fmod(0.37 * (number + k * 1.7), 1.0));
        const double cy = height * (0.15 + 0.7 * std::fmod(0.53 * (number * 1.3 + k), 1.0));
        const double r = std::min(width, height) * (0.15 + 0.06 * k);
        QRadialGradient glow(cx, cy, r);
        glow.setColorAt(0, QColor(255, 255, 255, 50));
        glow.setColorAt(0.7, QColor(255, 255, 255, 14));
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
    const fs::path preloaders = depot / "Gallery" / "Preloaders";
    for (int n = 1; n <= kPreloaderCount; ++n)
        if (!writePicture(paintPreloader(n), "png",
                          preloaders / numbered("Preloader", n, "png").toStdString(), error, 90))
            return false;
    return true;
}

} // namespace sc::depot
