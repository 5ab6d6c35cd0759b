// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recorded terminal for pixel tests of the canvas: text of fine strokes one
// pixel wide typed line by line, and the exact area average that a picture
// shown smaller should come out as.

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sc::test {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;

// A glyph of fine strokes one pixel wide, like a terminal's fixed font: each
// character gets its own mix of vertical and horizontal strokes and dots.
inline void drawGlyph(QImage& picture, int left, int top, char c) {
    const auto bits = uint32_t(uint8_t(c)) * 2654435761u;
    auto set = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
            reinterpret_cast<uint32_t*>(picture.scanLine(y))[x] = 0xFF000000u;
    };
    for (int stroke = 0; stroke < 4; ++stroke) {
        const uint32_t b = bits >> (stroke * 8);
        if (b & 1) // a vertical stroke
            for (int y = 2 + int((b >> 1) & 3); y < 11 - int((b >> 3) & 1); ++y)
                set(left + 1 + int((b >> 4) % 4), top + y);
        else // a horizontal stroke
            for (int x = 1 + int((b >> 1) & 1); x < 5; ++x)
                set(left + x, top + 3 + int((b >> 2) % 7));
        if (b & 0x80)
            set(left + 2 + int(b & 1), top + 11);
    }
}

// The terminal of a take: white, with the text typed so far.
struct Terminal {
    int width;
    int height;
    QPoint at; // top-left of the first line
    std::vector<std::string> lines;

    QImage picture(size_t typed) const {
        QImage p(width, height, QImage::Format_ARGB32);
        p.fill(0xFFFFFFFFu);
        size_t n = 0;
        for (size_t row = 0; row < lines.size(); ++row)
            for (size_t col = 0; col < lines[row].size(); ++col, ++n)
                if (n < typed)
                    drawGlyph(p, at.x() + int(col) * kCellWidth, at.y() + int(row) * kCellHeight,
                              lines[row][col]);
        return p;
    }
    size_t characters() const {
        size_t n = 0;
        for (const std::string& l : lines)
            n += l.size();
        return n;
    }
    QRect textArea() const {
        size_t longest = 0;
        for (const std::string& l : lines)
            longest = std::max(longest, l.size());
        return QRect(at, QSize(int(longest) * kCellWidth, int(lines.size()) * kCellHeight));
    }
};

// The picture as shown at scale s with its top-left at (ex, ey) of a
// canvas of `size`: every canvas pixel the exact area average of the
// picture pixels it covers.
inline QImage boxResample(const QImage& picture, double s, double ex, double ey, QSize size) {
    QImage out(size, QImage::Format_ARGB32);
    out.fill(0);
    const int w = picture.width(), h = picture.height();
    for (int y = 0; y < size.height(); ++y) {
        const double v0 = (y - ey) / s, v1 = (y + 1 - ey) / s;
        if (v0 < 0 || v1 > h)
            continue;
        for (int x = 0; x < size.width(); ++x) {
            const double u0 = (x - ex) / s, u1 = (x + 1 - ex) / s;
            if (u0 < 0 || u1 > w)
                continue;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = int(std::floor(v0)); sy < int(std::ceil(v1)); ++sy) {
                const double wy = std::min(v1, sy + 1.0) - std::max(v0, double(sy));
                for (int sx = int(std::floor(u0)); sx < int(std::ceil(u1)); ++sx) {
                    const double wx = std::min(u1, sx + 1.0) - std::max(u0, double(sx));
                    const QRgb c = picture.pixel(sx, sy);
                    sum[0] += wx * wy * qRed(c);
                    sum[1] += wx * wy * qGreen(c);
                    sum[2] += wx * wy * qBlue(c);
                    area += wx * wy;
                }
            }
            out.setPixel(x, y,
                         qRgb(int(std::lround(sum[0] / area)), int(std::lround(sum[1] / area)),
                              int(std::lround(sum[2] / area))));
        }
    }
    return out;
}

inline int grey(QRgb c) {
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

// How far a shown picture is from the expected one over an area, in grey
// levels: the mean and the largest difference of a pixel.
struct PictureError {
    double mean = 0.0;
    int worst = 0;
};
inline PictureError pictureError(const QImage& got, const QImage& want, const QRect& area) {
    int64_t sum = 0;
    PictureError e;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = std::abs(grey(got.pixel(x, y)) - grey(want.pixel(x, y)));
            sum += d;
            e.worst = std::max(e.worst, d);
        }
    const int64_t n = int64_t(area.width()) * area.height();
    e.mean = n > 0 ? double(sum) / double(n) : 0.0;
    return e;
}

// What a canvas of window `size` shows of `recorded` at display scale s,
// the frame centred in a render area of renderWidth x renderHeight whose
// top-left corner is the window's, and where `text` (recorded pixels)
// lands, whole pixels inside it.
struct ExpectedView {
    QImage picture;
    QRect text;
};
inline ExpectedView expectedView(const QImage& recorded, const QRect& text, double s,
                                 int renderWidth, int renderHeight, QSize size) {
    const double ex = renderWidth / 2.0 - recorded.width() * s / 2.0;
    const double ey = renderHeight / 2.0 - recorded.height() * s / 2.0;
    ExpectedView v;
    v.picture = boxResample(recorded, s, ex, ey, size);
    v.text = QRect(int(std::ceil(ex + text.left() * s)), int(std::ceil(ey + text.top() * s)),
                   int(text.width() * s) - 1, int(text.height() * s) - 1);
    return v;
}

} // namespace sc::test
