// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/convolution.h"

#include "common/bitmap.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks convolve3x3, which filters a picture in place. For each pixel that has neighbours on all
// sides it adds up the 3 x 3 area weighted by the kernel, divides by the divisor, drops the
// fraction and clamps red, green and blue to 0..255. Alpha and the outermost pixels keep their
// values, and a side below 3 or a divisor of 0 leaves the picture as it was. Kernels are listed
// row by row, so index 4 is the centre.
const Kernel3x3 kIdentity = {0, 0, 0, 0, 1, 0, 0, 0, 0};
// The weights add up to 16 - 8 = 8, so with divisor 8 an even area keeps its colour.
const Kernel3x3 kSharpen = {-1, -1, -1, -1, 16, -1, -1, -1, -1};

QImage pattern(int w, int h) {
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, 50 + x * 10));
    return img;
}

} // namespace

TEST(Convolution, IdentityKeepsEveryPixelIncludingAlpha) {
    QImage img = pattern(5, 4);
    const QImage before = img.copy();
    convolve3x3(kIdentity, 1, img);
    EXPECT_EQ(img, before);
}

TEST(Convolution, NothingHappensForTinyPicturesOrDivisorZero) {
    for (QSize size : {QSize(2, 5), QSize(5, 2), QSize(1, 1)}) {
        QImage img = pattern(size.width(), size.height());
        const QImage before = img.copy();
        convolve3x3(kSharpen, 8, img);
        EXPECT_EQ(img, before);
    }
    QImage img = pattern(4, 4);
    const QImage before = img.copy();
    convolve3x3(kSharpen, 0, img);
    EXPECT_EQ(img, before);
    QImage null;
    convolve3x3(kSharpen, 8, null);
    EXPECT_TRUE(null.isNull());
}

TEST(Convolution, SharpenReadsTheOriginalAndClampsAndTruncates) {
    // 3 x 3 with a bright centre: only the centre is interior.
    QImage img = newBitmap(3, 3);
    img.fill(qRgba(10, 100, 200, 77));
    img.setPixel(1, 1, qRgba(20, 101, 0, 33));
    convolve3x3(kSharpen, 8, img);
    // red: (16*20 - 8*10) / 8 = 30; green: (1616 - 800) / 8 = 102;
    // blue: (0 - 1600) / 8 < 0 -> 0.
    EXPECT_EQ(img.pixel(1, 1), qRgba(30, 102, 0, 33));
    EXPECT_EQ(img.pixel(0, 0), qRgba(10, 100, 200, 77)); // border kept

    // Truncation toward zero and the upper clamp.
    QImage t = newBitmap(3, 3);
    t.fill(qRgba(0, 0, 0, 255));
    t.setPixel(1, 1, qRgba(7, 255, 1, 255));
    convolve3x3({0, 0, 0, 0, 1, 0, 0, 0, 0}, 2, t); // 7/2 = 3, 1/2 = 0
    EXPECT_EQ(t.pixel(1, 1), qRgba(3, 127, 0, 255));
    // Works on the result of the call before: red 3 * 3 = 9, green 3 * 127 = 381, clamped to 255.
    convolve3x3({0, 0, 0, 0, 3, 0, 0, 0, 0}, 1, t);
    EXPECT_EQ(t.pixel(1, 1), qRgba(9, 255, 0, 255));

    // Each output pixel uses the unmodified neighbours: a row of ramps.
    QImage r = newBitmap(4, 3);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y)
            r.setPixel(x, y, qRgba(x * 10, 0, 0, 255));
    convolve3x3({0, 0, 0, 1, 0, 0, 0, 0, 0}, 1, r); // takes the left neighbour
    EXPECT_EQ(qRed(r.pixel(1, 1)), 0);
    // Had the filter read its own output, pixel 1 would already be 0 and this would be 0 too.
    EXPECT_EQ(qRed(r.pixel(2, 1)), 10);
}

TEST(Convolution, OtherFormatsEndInTheStoredFormat) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(50, 60, 70));
    convolve3x3(kSharpen, 8, img);
    EXPECT_EQ(img.format(), kBitmapFormat);
    EXPECT_EQ(img.pixel(1, 1), qRgba(50, 60, 70, 255)); // a flat picture stays flat
}
