// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/palette_bmp.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "status_assert.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// A picture with `colours` distinct colours (at most 256 here) and varying alpha.
QImage fewColours(int w, int h, int colours) {
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Pixels are numbered in reading order and wrap at `colours`. Multiplying by an odd
            // number keeps the values distinct within 24 bits: 5 gives 0x050A0F.
            const uint32_t c = uint32_t((x + y * w) % colours);
            row[x] = (uint32_t((x * 37) & 0xFF) << 24) | (c * 0x010203u & 0xFFFFFFu);
        }
    }
    return img;
}

uint32_t rgb(const QImage& img, int x, int y) {
    // Alpha is masked off because the format does not carry it, while the test pictures vary it.
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x] & 0xFFFFFFu;
}

// Stores v with its lowest byte first, as BMP headers do. The four bytes from `at` on must already
// exist, since the vector is not grown.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(PaletteBmp, FewColoursRoundTripExactlyAndOpaque) {
    // 37 * 11 = 407 pixels are enough to use all 200 colours, and 200 fit a 256-entry palette, so
    // no colour may change. The odd width also forces row padding.
    const QImage src = fewColours(37, 11, 200);
    const std::vector<uint8_t> bmp = writePaletteBmp(src);
    ASSERT_FALSE(bmp.empty());
    test::keepArtifact(bmp, "palette_bmp_few_colours.bmp");
    QImage back;
    ASSERT_TRUE(test::isOk(readPaletteBmp(bmp.data(), bmp.size(), back)));
    ASSERT_EQ(back.size(), src.size());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            ASSERT_EQ(rgb(back, x, y), rgb(src, x, y)) << x << "," << y;
            ASSERT_EQ(back.pixel(x, y) >> 24, 0xFFu);
        }
}

TEST(PaletteBmp, LayoutIsBottomUpWithPaddedRows) {
    QImage src = newBitmap(3, 2);
    src.fill(0xFF0000FFu);                                         // blue
    reinterpret_cast<uint32_t*>(src.scanLine(1))[0] = 0xFFFF0000u; // red, bottom-left
    const std::vector<uint8_t> bmp = writePaletteBmp(src);
    // 14 + 40 header bytes, 1024 palette bytes, two rows of 3 padded to 4
    ASSERT_EQ(bmp.size(), 1078u + 8u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(getLE<uint32_t>(&bmp[2]), 1086u);
    EXPECT_EQ(getLE<uint32_t>(&bmp[10]), 1078u);
    EXPECT_EQ(getLE<uint32_t>(&bmp[14]), 40u);
    EXPECT_EQ(getLE<int32_t>(&bmp[18]), 3);
    EXPECT_EQ(getLE<int32_t>(&bmp[22]), 2);
    EXPECT_EQ(getLE<uint16_t>(&bmp[26]), 1u);
    EXPECT_EQ(getLE<uint16_t>(&bmp[28]), 8u);
    EXPECT_EQ(getLE<uint32_t>(&bmp[30]), 0u);
    // The image size counts the padding: two rows of 4 bytes.
    EXPECT_EQ(getLE<uint32_t>(&bmp[34]), 8u);
    // the first stored row is the picture's bottom row: red first
    const uint8_t red = bmp[1078];
    const uint8_t blue = bmp[1079];
    // The order of the palette is left to the writer, so the test takes the indices from the
    // pixels and looks up their entries. The palette starts at 14 + 40 = 54, with 4 bytes per
    // entry.
    EXPECT_NE(red, blue);
    EXPECT_EQ(bmp[54 + red * 4 + 2], 0xFF); // palette entries are B, G, R, 0
    EXPECT_EQ(bmp[54 + blue * 4 + 0], 0xFF);
    EXPECT_EQ(bmp[1082], blue); // top row
}

TEST(PaletteBmp, ManyColoursAreReducedCloseToTheSource) {
    // Red and green follow x and y, so all 4096 pixels have different colours and the writer has
    // to reduce them to 256.
    QImage src = newBitmap(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            src.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    const std::vector<uint8_t> bmp = writePaletteBmp(src);
    QImage back;
    ASSERT_TRUE(readPaletteBmp(bmp.data(), bmp.size(), back));
    ASSERT_EQ(back.size(), src.size());
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = src.pixel(x, y), b = back.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    // The limit applies to the largest error of a single channel in any pixel, not to an average.
    EXPECT_LE(worst, 24);
}

TEST(PaletteBmp, AreaOfAPicture) {
    const QImage src = fewColours(20, 20, 50);
    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_TRUE(appendPaletteBmp(src, QRect(5, 6, 4, 3), out));
    EXPECT_EQ(out[0], 1); // appended after what was there
    QImage part;
    // Reading from the first appended byte shows that the offsets in the header count from the
    // bitmap's own start and not from the start of the vector.
    ASSERT_TRUE(readPaletteBmp(out.data() + 3, out.size() - 3, part));
    ASSERT_EQ(part.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(rgb(part, x, y), rgb(src, 5 + x, 6 + y));
    // areas that are empty or leave the picture append nothing
    const size_t before = out.size();
    // Columns 18 to 21 reach past the width of 20; such an area is refused, not clipped.
    EXPECT_FALSE(appendPaletteBmp(src, QRect(18, 0, 4, 4), out));
    EXPECT_FALSE(appendPaletteBmp(src, QRect(0, 0, 0, 4), out));
    EXPECT_FALSE(appendPaletteBmp(QImage(), QRect(0, 0, 1, 1), out));
    EXPECT_EQ(out.size(), before);
}

TEST(PaletteBmp, ReadsOtherLayoutsOfTheFormat) {
    // Top-down rows, a 2-entry palette and an index beyond it.
    std::vector<uint8_t> b(14 + 40 + 8 + 4 * 2, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    // The pixels begin straight after the short palette: 14 + 40 + 2 * 4 = 62.
    put32(b, 10, 14 + 40 + 8);
    put32(b, 14, 40);
    put32(b, 18, 2);
    // A negative height means that the top row is stored first.
    put32(b, 22, uint32_t(-2));
    b[26] = 1;
    b[28] = 8;
    put32(b, 46, 2);          // colours used
    put32(b, 54, 0x00112233); // entry 0: B 33, G 22, R 11
    put32(b, 58, 0x00AABBCC); // entry 1
    const size_t px = 62;
    b[px + 0] = 0, b[px + 1] = 1; // top row
    // Rows of 2 pixels are padded to 4 bytes, so the second row starts at px + 4.
    b[px + 4] = 1, b[px + 5] = 7; // bottom row, 7 has no entry
    QImage img;
    ASSERT_TRUE(test::isOk(readPaletteBmp(b.data(), b.size(), img)));
    EXPECT_EQ(img.pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(img.pixel(1, 0), 0xFFAABBCCu);
    EXPECT_EQ(img.pixel(0, 1), 0xFFAABBCCu);
    // An index without a palette entry reads as opaque black and does not make the file invalid.
    EXPECT_EQ(img.pixel(1, 1), 0xFF000000u);
}

TEST(PaletteBmp, MalformedHeadersAreRejected) {
    // Rows of 5 are padded to 8, so this file has 1078 + 4 * 8 = 1110 bytes. The sizes and offsets
    // in the cases are chosen against that: 1080 is too small for the pixels, and 32 bytes from
    // 1090 would run past the end.
    const std::vector<uint8_t> good = writePaletteBmp(fewColours(5, 4, 10));
    struct Case {
        const char* name;
        size_t at; // 4-byte field unless `word`
        uint32_t value;
        bool word;
    };
    const Case cases[] = {
        {"magic", 0, 0x4D41, true},
        {"file size beyond the data", 2, 5000, false},
        {"file size below the pixels", 2, 1080, false},
        {"pixel offset inside the palette", 10, 100, false},
        {"pixel offset beyond the data", 10, 1090, false},
        {"core header", 14, 12, false},
        {"odd header size", 14, 44, false},
        {"zero width", 18, 0, false},
        {"negative width", 18, uint32_t(-5), false},
        {"width beyond the cap", 18, 16385, false},
        {"zero height", 22, 0, false},
        {"height beyond the cap", 22, 100000, false},
        {"planes", 26, 2, true},
        {"24-bit", 28, 24, true},
        {"RLE8", 30, 1, false},
        {"image size too small", 34, 4, false},
        {"palette too large", 46, 257, false},
        {"important colours too many", 50, 300, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Two-byte fields are patched alone, because a 4-byte write would also change the next
        // field, such as the bit count behind the planes.
        if (c.word) {
            bad[c.at] = uint8_t(c.value);
            bad[c.at + 1] = uint8_t(c.value >> 8);
        } else {
            put32(bad, c.at, c.value);
        }
        // The target starts with a size other than 5 by 4, so a reader that touched it before
        // failing would be noticed.
        QImage img = newBitmap(2, 2);
        const Status read = readPaletteBmp(bad.data(), bad.size(), img);
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(read.message().empty()) << c.name;
        EXPECT_EQ(img.size(), QSize(2, 2)) << c.name << ": target changed";
    }
    // The cuts fall in nothing at all, the file header, the info header, the palette and the last
    // pixel byte.
    for (size_t cut : {size_t(0), size_t(10), size_t(40), size_t(500), good.size() - 1}) {
        QImage img;
        EXPECT_FALSE(readPaletteBmp(good.data(), cut, img)) << "cut at " << cut;
    }
}
