// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/picture_blend.h"

#include "common/bitmap.h"

namespace sc {

// Straight-alpha "over" of the overlay onto the picture at (x, y).
void blendPictureInto(QImage& target, const QImage& overlay, int x, int y) {
    // After this check both images have pixels; with either one empty the target stays as it is.
    if (isEmptyBitmap(overlay) || isEmptyBitmap(target))
        return;
    // The overlay is brought to the bitmap format so that its rows can be read as QRgb. The target
    // is not converted, so it must already hold 32-bit pixels with straight alpha.
    const QImage src = toBitmapFormat(overlay);
    for (int sy = 0; sy < src.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= target.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int sx = 0; sx < src.width(); ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= target.width())
                continue;
            const QRgb s = in[sx];
            const int sa = qAlpha(s);
            if (sa == 255) {
                out[tx] = s;
            } else if (sa > 0) {
                const QRgb d = out[tx];
                // What the overlay lets through of the target's alpha. With sa 128 over an opaque
                // target, da is 127 and oa 255, so red 200 over red 100 gives (25600 + 12700 +
                // 127) / 255 = 150.
                const int da = qAlpha(d) * (255 - sa) / 255;
                const int oa = sa + da;
                // Adding oa / 2 rounds to the nearest value. The division is sound because this
                // branch has sa above 0, which keeps oa above 0.
                auto mix = [&](int a, int b) { return (a * sa + b * da + oa / 2) / oa; };
                out[tx] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)),
                                mix(qBlue(s), qBlue(d)), oa);
            }
        }
    }
}

// Copies the picture over the target at (x, y), clipped.
void copyPictureInto(QImage& target, const QImage& picture, int x, int y) {
    // No alpha is weighed here: transparent pixels replace the target's too. Neither image is
    // converted, so both must hold 32-bit pixels.
    for (int sy = 0; sy < picture.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= target.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int sx = 0; sx < picture.width(); ++sx) {
            const int tx = x + sx;
            if (tx >= 0 && tx < target.width())
                out[tx] = in[sx];
        }
    }
}

} // namespace sc
