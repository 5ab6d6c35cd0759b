// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_transitions.h"

#include "common/bitmap.h"
#include "common/colour_utils.h"
#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "model/project.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sc {

namespace {

// Draws the single pictures of scene transitions and the project's background. A transition
// picture depends only on its name, its step and the pictures passed in, so nothing is remembered
// between steps. The plain cross fade works on the pixels directly; the other effects paint the
// backdrop first, then the old and the new picture, moved, scaled or clipped by the share of the
// transition done. At the last step that share is 1 and the new picture covers the frame.
QRgb opaque(TColor colour) {
    return qRgb(redOf(colour), greenOf(colour), blueOf(colour));
}

// 0 .. count-1 in the runtime's fixed pseudo-random order.
std::vector<int> shuffledCells(int count) {
    std::vector<int> out(size_t(std::max(count, 0)));
    std::iota(out.begin(), out.end(), 0);
    // The fixed seed gives the same order at each step, so a cell once uncovered stays uncovered.
    // The products stay below 2^53, so the arithmetic in doubles is exact.
    double seed = 12345;
    for (int i = count - 1; i > 0; --i) {
        seed = std::fmod(seed * 16807, 2147483647.0);
        const int j = int(std::fmod(seed, double(i + 1)));
        std::swap(out[size_t(i)], out[size_t(j)]);
    }
    return out;
}

// `to` weighted by step / length over `from`, each channel rounded.
void crossFade(const QImage& to, const QImage& from, int step, int length, QImage& out) {
    // Reads both pictures as 32-bit rows over the size of the output, so the caller must pass
    // equal sizes in RGB32.
    for (int y = 0; y < out.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(to.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(from.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            auto mix = [&](int ca, int cb) {
                // Adding half the length rounds to nearest: 10 over 0 at step 2 of 3 gives (20 + 0
                // + 1) / 3 = 7. The weights add up to the length, so the result stays within
                // 0..255.
                return (ca * step + cb * (length - step) + length / 2) / length;
            };
            o[x] = qRgb(mix(qRed(a[x]), qRed(b[x])), mix(qGreen(a[x]), qGreen(b[x])),
                        mix(qBlue(a[x]), qBlue(b[x])));
        }
    }
}

// The picture stretched by sx about the vertical line at `pivot` and moved
// by dx.
QTransform moved(double dx, double sx, double pivot) {
    // Qt applies these to a point in reverse order: away from the pivot, scaled, then back. With
    // pivot 100 and sx 0.5, x 0 lands on 50 and x 200 on 150.
    QTransform t;
    t.translate(pivot + dx, 0);
    // A scale of 0 would make a transform that cannot be inverted.
    t.scale(std::max(sx, 0.001), 1);
    t.translate(-pivot, 0);
    return t;
}

} // namespace

void renderTransitionFrame(const std::string& name, int length, int step, const QImage& to,
                           const QImage& from, const QImage& backdrop, QImage& destination) {
    // A length of at least 1 avoids a division by zero, and the clamped step keeps p within 0..1.
    length = std::max(length, 1);
    step = std::clamp(step, 0, length);
    const int w = to.width();
    const int h = to.height();
    const double p = double(step) / length;
    const QImage toPicture = to.convertToFormat(QImage::Format_RGB32);
    const QImage fromPicture =
        from.isNull() ? QImage() : from.convertToFormat(QImage::Format_RGB32);
    if (destination.size() != to.size() || destination.format() != QImage::Format_RGB32)
        destination = QImage(w, h, QImage::Format_RGB32);

    // Has to list the same names as the branches below: an effect left out here would become a
    // cross fade whenever there is an old picture of equal size.
    const bool known = name == "dissolve" || name == "circular open" || name == "rectangular" ||
                       name == "open" || name == "inset" || name == "blinds" || name == "push" ||
                       name == "stretch" || name == "flip" || name == "newsflash";
    if (!known && !fromPicture.isNull() && fromPicture.size() == toPicture.size()) {
        crossFade(toPicture, fromPicture, step, length, destination);
        return;
    }

    QPainter painter(&destination);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!backdrop.isNull())
        painter.drawImage(QRectF(0, 0, w, h), backdrop);
    else
        painter.fillRect(0, 0, w, h, Qt::black);

    auto drawFrom = [&](const QTransform& t) {
        if (fromPicture.isNull())
            return;
        painter.save();
        painter.setTransform(t);
        painter.drawImage(0, 0, fromPicture);
        painter.restore();
    };
    auto drawTo = [&](const QTransform& t, const QPainterPath* mask) {
        painter.save();
        // The clip is set before the transform, so the mask stays in the coordinates of the output
        // picture.
        if (mask)
            painter.setClipPath(*mask);
        painter.setTransform(t, mask != nullptr);
        painter.drawImage(0, 0, toPicture);
        painter.restore();
    };
    // Effects that uncover the new picture share this: the old one is drawn whole, the new one
    // over it inside the shape only.
    auto maskOf = [&](auto&& shape) {
        QPainterPath path;
        shape(path);
        drawFrom(QTransform());
        drawTo(QTransform(), &path);
    };

    if (name == "dissolve") {
        // Rounded up so that a partial cell at the edge is covered too: a width of 100 takes 7
        // columns.
        const int columns = (w + 15) / 16;
        const std::vector<int> cells = shuffledCells(columns * ((h + 15) / 16));
        const int shown = int(std::lround(p * double(cells.size())));
        maskOf([&](QPainterPath& path) {
            for (int i = 0; i < shown; ++i)
                path.addRect((cells[size_t(i)] % columns) * 16, (cells[size_t(i)] / columns) * 16,
                             16, 16);
        });
    } else if (name == "circular open") {
        // Grows to half the diagonal, so that the circle reaches the corners at the end: 400 for
        // 640x480.
        const double r = p * std::sqrt(double(w) * w + double(h) * h) / 2;
        maskOf([&](QPainterPath& path) { path.addEllipse(QPointF(w / 2.0, h / 2.0), r, r); });
    } else if (name == "rectangular") {
        maskOf([&](QPainterPath& path) {
            path.addRect(w * (1 - p) / 2, h * (1 - p) / 2, w * p, h * p);
        });
    } else if (name == "open") {
        maskOf([&](QPainterPath& path) { path.addRect(w * (1 - p) / 2, 0, w * p, h); });
    } else if (name == "inset") {
        maskOf([&](QPainterPath& path) { path.addRect(0, 0, w * p, h * p); });
    } else if (name == "blinds") {
        // Eight bands open downwards together: at a height of 480 each is 60 high and halfway
        // shows 30 rows.
        const double band = h / 8.0;
        maskOf([&](QPainterPath& path) {
            for (int i = 0; i < 8; ++i)
                path.addRect(0, i * band, w, band * p);
        });
    } else if (name == "push") {
        // Both pictures move by the same amount and meet edge to edge: at a width of 800 and p
        // 0.25, the old one ends at 600, where the new one starts.
        drawFrom(moved(-w * p, 1, 0));
        drawTo(moved(w * (1 - p), 1, 0), nullptr);
    } else if (name == "stretch") {
        drawFrom(QTransform());
        drawTo(moved(0, p, w / 2.0), nullptr);
    } else if (name == "flip") {
        // The old picture narrows to nothing by the middle, then the new one widens; p 0.25 and p
        // 0.75 both give half the width, with the backdrop at the sides.
        if (p < 0.5)
            drawFrom(moved(0, 1 - 2 * p, w / 2.0));
        else
            drawTo(moved(0, 2 * p - 1, w / 2.0), nullptr);
    } else if (name == "newsflash") {
        drawFrom(QTransform());
        QTransform t;
        t.translate(w / 2.0, h / 2.0);
        // Starts two full turns away and comes to rest upright at p 1, while the picture grows
        // from its centre.
        t.rotateRadians((1 - p) * 4 * M_PI);
        t.scale(std::max(p, 0.001), std::max(p, 0.001));
        t.translate(-w / 2.0, -h / 2.0);
        drawTo(t, nullptr);
    } else {
        // A cross fade from the backdrop (no picture left behind).
        painter.setOpacity(p);
        painter.drawImage(0, 0, toPicture);
    }
}

QImage projectBackground(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    // At least one pixel each way, so that the picture is not null for a project without a size.
    const int w = std::max(1, project.width());
    const int h = std::max(1, project.height());
    QImage out(w, h, QImage::Format_RGB32);
    switch (s.backgroundType) {
    case 1: {
        const QRgb top = opaque(s.backgroundColor2);
        const QRgb bottom = opaque(s.backgroundColor3);
        for (int y = 0; y < h; ++y) {
            // Runs from 0 in the top row to just under 256 in the last; row 240 of 480 gives 128,
            // an even mix. The multiplication is done in 64 bits so that it cannot overflow.
            const int weight = int(int64_t(y) * 256 / h);
            auto blend = [&](int b, int t) { return (b * weight + t * (256 - weight)) / 256; };
            const QRgb c = qRgb(blend(qRed(bottom), qRed(top)), blend(qGreen(bottom), qGreen(top)),
                                blend(qBlue(bottom), qBlue(top)));
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            std::fill(row, row + w, c);
        }
        break;
    }
    case 2: {
        // The colour goes down first and remains when the picture is missing or cannot be loaded.
        out.fill(opaque(s.backgroundColor1));
        const auto path = project.getBackgroundPicturePath();
        QImage picture;
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec) &&
            (s.backgroundPicture == "custom" ? loadCompressedBitmap(picture, *path).ok()
                                             : loadBitmapFile(path->string(), picture)) &&
            !picture.isNull()) {
            QPainter painter(&out);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(0, 0, w, h), picture.convertToFormat(QImage::Format_RGB32));
        }
        break;
    }
    default:
        out.fill(opaque(s.backgroundColor1));
        break;
    }
    return out;
}

} // namespace sc
