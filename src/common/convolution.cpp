// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/convolution.h"

#include "common/bitmap.h"

#include <algorithm>

namespace sc {

namespace {

int channel(int64_t sum, int64_t divisor) {
    // With a divisor of 9 a sum of 2600 gives 288 and is stored as 255, while -5 gives 0.
    return int(std::clamp<int64_t>(sum / divisor, 0, 255));
}

} // namespace

void convolve3x3(const Kernel3x3& kernel, uint16_t divisor, QImage& bitmap) {
    if (divisor == 0 || bitmap.isNull() || bitmap.width() < 3 || bitmap.height() < 3)
        return;
    if (bitmap.format() != kBitmapFormat)
        bitmap = bitmap.convertToFormat(kBitmapFormat);
    // A deep copy, since rows are written in place: without it the next row would be computed from
    // neighbours already filtered.
    const QImage src = bitmap.copy();
    const int w = src.width();
    const int h = src.height();
    for (int y = 1; y < h - 1; ++y) {
        const QRgb* rows[3] = {reinterpret_cast<const QRgb*>(src.constScanLine(y - 1)),
                               reinterpret_cast<const QRgb*>(src.constScanLine(y)),
                               reinterpret_cast<const QRgb*>(src.constScanLine(y + 1))};
        QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 1; x < w - 1; ++x) {
            // The sums are 64 bits wide because a 32-bit kernel value times 255 can exceed 32
            // bits.
            int64_t r = 0;
            int64_t g = 0;
            int64_t b = 0;
            for (int k = 0; k < 9; ++k) {
                // k runs through the kernel in row order: k = 5 gives row 1 and column x + 1, the
                // right neighbour.
                const QRgb p = rows[k / 3][x - 1 + k % 3];
                r += int64_t(kernel[k]) * qRed(p);
                g += int64_t(kernel[k]) * qGreen(p);
                b += int64_t(kernel[k]) * qBlue(p);
            }
            out[x] = qRgba(channel(r, divisor), channel(g, divisor), channel(b, divisor),
                           qAlpha(rows[1][x]));
        }
    }
}

} // namespace sc
