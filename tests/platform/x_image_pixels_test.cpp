// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x_image_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// After GoogleTest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace sc;

namespace {

// An X image over caller-owned bytes, set up without a display.
struct TestXImage {
    std::vector<char> bytes;
    XImage image{};

    TestXImage(int width, int height, int bitsPerPixel, int byteOrder, unsigned long red,
               unsigned long green, unsigned long blue, int stridePadding) {
        image.width = width;
        image.height = height;
        image.format = ZPixmap;
        image.byte_order = byteOrder;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = byteOrder;
        image.bitmap_pad = 32;
        image.depth = bitsPerPixel == 32 ? 24 : bitsPerPixel;
        image.bits_per_pixel = bitsPerPixel;
        image.bytes_per_line = (width * bitsPerPixel / 8 + 3) / 4 * 4 + stridePadding;
        image.red_mask = red;
        image.green_mask = green;
        image.blue_mask = blue;
        // Stray bytes everywhere, so unused bits and padding show up if read.
        bytes.resize(size_t(image.bytes_per_line) * size_t(height));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(0xA5 ^ (i * 7));
        image.data = bytes.data();
        XInitImage(&image);
    }
};

// Every pixel different, channels 0 and 255 included.
uint32_t rgbAt(int x, int y) {
    return uint32_t((x * 37 + y) & 0xFF) << 16 | uint32_t((y * 53 + 255) & 0xFF) << 8 |
           uint32_t((x * y * 11) & 0xFF);
}

constexpr uint32_t kUntouched = 0x12345678u;

QImage targetFor(int width, int height) {
    QImage target(width + 5, height + 3, QImage::Format_ARGB32);
    target.fill(kUntouched);
    return target;
}

// Target pixel (x, y) of an image written at `offset`.
uint32_t pixelAt(const QImage& target, QPoint offset, int x, int y) {
    return reinterpret_cast<const uint32_t*>(target.constScanLine(offset.y() + y))[offset.x() + x];
}

void expectOnlyImageWritten(const QImage& target, QPoint offset, int width, int height) {
    const QRect area(offset, QSize(width, height));
    int stray = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            if (!area.contains(x, y) &&
                reinterpret_cast<const uint32_t*>(target.constScanLine(y))[x] != kUntouched)
                ++stray;
    EXPECT_EQ(stray, 0) << "pixels written outside the image's place";
}

} // namespace

// The row copy of the usual 32-bit visual and the per-pixel path agree on the
// same image, whatever the width (vector steps and the rest), the padding at
// the end of each row and the unused fourth byte.
TEST(ScreenGrabberPixels, DirectCopyMatchesThePerPixelPath) {
    const QPoint offset(3, 2);
    for (int width : {1, 3, 4, 5, 13, 64, 67}) {
        for (int padding : {0, 12}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", padding " << padding);
            const int height = 4;
            TestXImage x(width, height, 32, LSBFirst, 0xFF0000, 0xFF00, 0xFF, padding);
            for (int py = 0; py < height; ++py)
                for (int px = 0; px < width; ++px) {
                    // The fourth byte keeps its stray value: it must not reach alpha.
                    const uint32_t v = rgbAt(px, py);
                    char* p = x.bytes.data() + size_t(py) * size_t(x.image.bytes_per_line) +
                              size_t(px) * 4;
                    p[0] = char(v & 0xFF);
                    p[1] = char((v >> 8) & 0xFF);
                    p[2] = char((v >> 16) & 0xFF);
                }
            QImage direct = targetFor(width, height);
            QImage generic = targetFor(width, height);
            copyXImagePixels(&x.image, direct, offset);
            copyXImagePixels(&x.image, generic, offset, true);
            int wrong = 0;
            for (int py = 0; py < height; ++py)
                for (int px = 0; px < width; ++px) {
                    const uint32_t want = 0xFF000000u | rgbAt(px, py);
                    if ((pixelAt(direct, offset, px, py) != want ||
                         pixelAt(generic, offset, px, py) != want) &&
                        ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << px << "," << py << ": direct " << std::hex
                                      << pixelAt(direct, offset, px, py) << ", per pixel "
                                      << pixelAt(generic, offset, px, py) << ", wanted " << want;
                }
            EXPECT_EQ(wrong, 0);
            expectOnlyImageWritten(direct, offset, width, height);
            expectOnlyImageWritten(generic, offset, width, height);
        }
    }
}

// Layouts other than the usual one are read through their masks and scaled to
// 8 bits per channel.
TEST(ScreenGrabberPixels, OtherLayoutsGoThroughTheirMasks) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        int byteOrder;
        unsigned long red, green, blue;
        unsigned long pixel;
        uint32_t want;
    };
    const Case cases[] = {
        {"32-bit most significant byte first", 32, MSBFirst, 0xFF0000, 0xFF00, 0xFF, 0x00336699,
         0xFF336699},
        {"32-bit red and blue exchanged", 32, LSBFirst, 0xFF, 0xFF00, 0xFF0000, 0x00336699,
         0xFF996633},
        {"16-bit 5-6-5, full channels", 16, LSBFirst, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFFFFFF},
        {"16-bit 5-6-5, red only", 16, LSBFirst, 0xF800, 0x07E0, 0x001F, 0xF800, 0xFFFF0000},
        {"16-bit 5-6-5, middle values", 16, MSBFirst, 0xF800, 0x07E0, 0x001F,
         (16ul << 11) | (32ul << 5) | 8ul, 0xFF000000u | 132u << 16 | 130u << 8 | 66u},
        {"24-bit packed", 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 0x00ABCDEF, 0xFFABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 5, height = 2;
        TestXImage x(width, height, c.bitsPerPixel, c.byteOrder, c.red, c.green, c.blue, 0);
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                XPutPixel(&x.image, px, py, c.pixel);
        const QPoint offset(1, 1);
        QImage target = targetFor(width, height);
        copyXImagePixels(&x.image, target, offset);
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                EXPECT_EQ(pixelAt(target, offset, px, py), c.want) << px << "," << py;
        expectOnlyImageWritten(target, offset, width, height);
    }
}
