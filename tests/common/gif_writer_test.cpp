// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gif_writer.h"

#include "common/bitmap.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// Reads the bytes back through Qt's own GIF reader, so the tests check the output against a
// separate decoder. The QBuffer only points at data, which therefore has to outlive the read.
QImage decode(const std::vector<uint8_t>& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return toBitmapFormat(reader.read());
}

} // namespace

// Enough pixels and colours to grow the codes to 12 bits and restart the
// table many times; with fewer than 256 colours the palette is exact.
TEST(GifWriter, RoundTripsThroughADecoder) {
    std::vector<QRgb> colours;
    // 37 is odd, so i * 37 mod 256 differs for each i below 256 and the 200 colours are all
    // distinct.
    for (int i = 0; i < 200; ++i)
        colours.push_back(qRgb((i * 37) % 256, (i * 91) % 256, (i * 53 + 7) % 256));
    struct Case {
        // A width of 257 needs both bytes of GIF's 16-bit size field.
        int w, h;
        int colourCount;
    } cases[] = {{257, 131, 200}, {1, 1, 1}, {3, 2, 2}, {64, 64, 16}};
    for (const Case& c : cases) {
        QImage img = newBitmap(c.w, c.h);
        uint32_t seed = 12345;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // The unsigned product wraps, and the fixed seed gives the same pixels on each
                // run.
                seed = seed * 1103515245 + 12345;
                // Runs of equal pixels as well as noise.
                const int index = int((x / 2 + y + (seed >> 16) % 3) % uint32_t(c.colourCount));
                img.setPixel(x, y, colours[size_t(index)]);
            }
        std::vector<uint8_t> gif;
        ASSERT_TRUE(encodeGif(img, gif));
        const QImage back = decode(gif);
        // Stops here on a size mismatch, before the loops read pixels outside the decoded image.
        ASSERT_EQ(back.size(), img.size()) << c.w << "x" << c.h;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(back.pixel(x, y) | 0xFF000000u, img.pixel(x, y))
                    << c.w << "x" << c.h << " at " << x << "," << y;
        if (c.w == 257)
            sc::test::keepArtifact(gif, "gif_writer_noise.gif");
    }
}

TEST(GifWriter, ManyColoursAreReduced) {
    QImage img = newBitmap(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 2, (x + y) % 256));
    std::vector<uint8_t> gif;
    ASSERT_TRUE(encodeGif(img, gif));
    const QImage back = decode(gif);
    ASSERT_EQ(back.size(), img.size());
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7) {
            // Reduction shifts colours, so a channel may differ by up to 24.
            EXPECT_NEAR(qRed(back.pixel(x, y)), qRed(img.pixel(x, y)), 24);
            EXPECT_NEAR(qGreen(back.pixel(x, y)), qGreen(img.pixel(x, y)), 24);
        }
    std::vector<uint8_t> none;
    // A null image must be refused.
    EXPECT_FALSE(encodeGif(QImage(), none));
}
