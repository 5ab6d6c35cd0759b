// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/cursor_file.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "test_support.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// Builds the bitmap of one icon entry: header, palette, colour rows and mask
// rows, bottom-up and padded to 4 bytes. colour(x, y) is a palette index for
// up to 8 bits, else 0xAARRGGBB.
std::vector<uint8_t> dibEntry(int w, int h, int bits, const std::vector<QRgb>& palette,
                              const std::function<uint32_t(int, int)>& colour,
                              const std::function<bool(int, int)>& maskSet, bool withMask = true) {
    std::vector<uint8_t> out;
    // The header begins with its own size, 40 bytes, which is also where the palette or the pixel
    // rows start.
    putLE<uint32_t>(out, 40);
    putLE<int32_t>(out, w);
    // Icon entries state twice the real height, because the colour rows and the mask rows count as
    // one stacked picture.
    putLE<int32_t>(out, h * 2);
    putLE<uint16_t>(out, 1);
    putLE<uint16_t>(out, uint16_t(bits));
    // Six zero fields complete the 40 bytes. The first is the compression, where 0 means plain
    // pixels, and the fifth is the number of colours used, where 0 means the full palette for the
    // depth.
    for (int i = 0; i < 6; ++i)
        putLE<uint32_t>(out, 0);
    // Palette entries are stored as blue, green, red and an unused byte.
    for (QRgb c : palette) {
        out.push_back(uint8_t(qBlue(c)));
        out.push_back(uint8_t(qGreen(c)));
        out.push_back(uint8_t(qRed(c)));
        out.push_back(0);
    }
    // Rounds the row up to whole 32-bit units: 16 pixels of 4 bits are 64 bits, so 8 bytes, and 8
    // pixels of 4 bits are 32 bits, so 4 bytes.
    const int stride = (w * bits + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = colour(x, y);
            if (bits == 32) {
                row[size_t(4 * x)] = uint8_t(v);
                row[size_t(4 * x + 1)] = uint8_t(v >> 8);
                row[size_t(4 * x + 2)] = uint8_t(v >> 16);
                row[size_t(4 * x + 3)] = uint8_t(v >> 24);
            } else {
                // The leftmost pixel takes the highest bits of a byte. At 4 bits there are two
                // pixels per byte: x = 0 is shifted by 4 and x = 1 by 0. This branch suits only
                // depths that divide 8.
                const int perByte = 8 / bits;
                row[size_t(x / perByte)] |= uint8_t(v << ((perByte - 1 - x % perByte) * bits));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    if (withMask) {
        // The mask has one bit per pixel whatever the colour depth, and its rows are padded to 4
        // bytes on their own.
        const int maskStride = (w + 31) / 32 * 4;
        for (int y = h - 1; y >= 0; --y) {
            std::vector<uint8_t> row(size_t(maskStride), 0);
            // Bit 7 is the leftmost pixel, so x = 9 sets 0x40 in byte 1.
            for (int x = 0; x < w; ++x)
                if (maskSet(x, y))
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

// One picture of an icon file: what its directory entry says, and the data that entry points to.
// The two are independent, so a test can make them disagree.
struct EntryLayout {
    int w, h, hotX, hotY;
    std::vector<uint8_t> bytes;
};

// Lays out the file header, then all directory entries, then the data in the same order. Type 1 is
// an icon and type 2 a cursor.
std::vector<uint8_t> iconFile(int type, const std::vector<EntryLayout>& entries) {
    std::vector<uint8_t> out;
    putLE<uint16_t>(out, 0);
    putLE<uint16_t>(out, uint16_t(type));
    putLE<uint16_t>(out, uint16_t(entries.size()));
    // The data begins after the 6-byte header and 16 bytes per entry, so at 54 for three entries.
    // Each entry then moves the offset on by its own length.
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const EntryLayout& e : entries) {
        // Width and height have one byte each, so 256 is stored as 0, which the format defines as
        // 256.
        out.push_back(uint8_t(e.w & 0xFF));
        out.push_back(uint8_t(e.h & 0xFF));
        out.push_back(0);
        out.push_back(0);
        // These two fields hold the hot spot in a cursor file. In an icon file the same bytes are
        // the plane count and the bit depth.
        putLE<uint16_t>(out, uint16_t(e.hotX));
        putLE<uint16_t>(out, uint16_t(e.hotY));
        putLE<uint32_t>(out, uint32_t(e.bytes.size()));
        putLE<uint32_t>(out, offset);
        offset += uint32_t(e.bytes.size());
    }
    for (const EntryLayout& e : entries)
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

// A 32 x 32 cursor with alpha: a half-transparent square in the middle.
std::vector<uint8_t> alphaCursor() {
    auto colour = [](int x, int y) -> uint32_t {
        if (x >= 8 && x < 24 && y >= 8 && y < 24)
            return 0x80FF8000;
        return x == 0 && y == 0 ? 0x00123456 : 0; // transparent, with stray colour bytes
    };
    return iconFile(
        2, {{32, 32, 5, 7, dibEntry(32, 32, 32, {}, colour, [](int, int) { return false; })}});
}

// The classic monochrome form: AND mask plus XOR colour.
std::vector<uint8_t> monochromeCursor() {
    // Row 0: black opaque; row 1: white opaque; row 2: transparent;
    // row 3: inverts the screen; the rest transparent.
    auto colour = [](int, int y) -> uint32_t { return y == 1 || y == 3 ? 1 : 0; };
    // A set mask bit keeps the screen pixel and a clear one replaces it. The colour is then
    // combined by XOR, so a set bit with white, as in row 3, inverts the screen.
    auto mask = [](int, int y) { return y >= 2; };
    return iconFile(2,
                    {{32, 32, 1, 2, dibEntry(32, 32, 1, {0xFF000000, 0xFFFFFFFF}, colour, mask)}});
}

bool read(const std::vector<uint8_t>& file, QImage& picture, int& hx, int& hy) {
    return readCursorData(file.data(), file.size(), picture, hx, hy);
}

} // namespace

TEST(CursorFile, AlphaCursorKeepsItsAlpha) {
    QImage picture;
    // Start values that no entry contains prove that the hot spot comes from the file.
    int hx = -1, hy = -1;
    ASSERT_TRUE(read(alphaCursor(), picture, hx, hy));
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(picture.format(), kBitmapFormat);
    EXPECT_EQ(hx, 5);
    EXPECT_EQ(hy, 7);
    EXPECT_EQ(picture.pixel(10, 10), 0x80FF8000u);
    EXPECT_EQ(picture.pixel(0, 0), 0u); // transparent pixels are all one value
    EXPECT_EQ(picture.pixel(31, 0), 0u);
}

TEST(CursorFile, MonochromeCursorUsesItsMask) {
    QImage picture;
    int hx = -1, hy = -1;
    ASSERT_TRUE(read(monochromeCursor(), picture, hx, hy));
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 2);
    EXPECT_EQ(picture.pixel(4, 0), 0xFF000000u);
    EXPECT_EQ(picture.pixel(4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(4, 2), 0u);
    EXPECT_EQ(picture.pixel(4, 3), 0xFF000000u); // inverting pixels show, inverted
    // The top-right pixel's colour is not keyed out elsewhere.
    EXPECT_EQ(picture.pixel(31, 0), 0xFF000000u);
}

TEST(CursorFile, PicksNearestEntryAndScales) {
    auto red = [](int, int) -> uint32_t { return 0xFFFF0000; };
    auto none = [](int, int) { return false; };
    auto blue4 = [](int, int) -> uint32_t { return 1; };
    // All 16 palette colours are the same blue, so the picture is blue whichever index is read.
    const std::vector<uint8_t> small =
        dibEntry(16, 16, 4, std::vector<QRgb>(16, 0xFF0000FF), blue4, none);
    // The wanted 32 x 32 entry is neither first nor last, and its hot spot of 9 differs from the
    // others, so the check below shows which entry was taken.
    const auto file = iconFile(2, {{16, 16, 3, 4, small},
                                   {32, 32, 9, 9, dibEntry(32, 32, 32, {}, red, none)},
                                   {48, 48, 1, 1, dibEntry(48, 48, 32, {}, red, none)}});
    QImage picture;
    int hx, hy;
    ASSERT_TRUE(read(file, picture, hx, hy));
    EXPECT_EQ(hx, 9);
    EXPECT_EQ(picture.pixel(3, 3), 0xFFFF0000u);

    // Only a 16 x 16 entry: scaled to 32 x 32 with its hot spot.
    ASSERT_TRUE(read(iconFile(2, {{16, 16, 3, 4, small}}), picture, hx, hy));
    EXPECT_EQ(picture.size(), QSize(32, 32));
    // The hot spot grows with the picture: 16 to 32 doubles 3 to 6 and 4 to 8.
    EXPECT_EQ(hx, 6);
    EXPECT_EQ(hy, 8);
    EXPECT_EQ(picture.pixel(16, 16), 0xFF0000FFu);
}

TEST(CursorFile, PngEntryAndIconFile) {
    // An entry may hold a complete PNG file in place of a header with pixel rows, and its alpha
    // has to come through unchanged.
    QImage png = newBitmap(32, 32);
    png.fill(0x8000FF00);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    const std::vector<uint8_t> entry(bytes.begin(), bytes.end());
    QImage picture;
    int hx = -1, hy = -1;
    // An icon file: no hot spot in its entries.
    ASSERT_TRUE(read(iconFile(1, {{32, 32, 1, 32, entry}}), picture, hx, hy));
    // The entry's 1 and 32 are plane count and bit depth here, so the hot spot must be 0, 0 and
    // not 1, 32.
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    EXPECT_EQ(picture.pixel(5, 5), 0x8000FF00u);
}

TEST(CursorFile, DamagedFilesAreRejected) {
    const std::vector<uint8_t> good = alphaCursor();
    // Overwrites bytes in a copy of the valid file without changing its length, so each case
    // differs from a readable file in one field.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + ptrdiff_t(at));
        return f;
    };
    // Start of the bitmap header in a file with one entry: 6 bytes of file header and 16 of
    // directory.
    const size_t dib = 6 + 16;
    // In the directory entry at 6, the data size is at +8 and the data offset at +12. In the
    // bitmap header, width is at +4, height at +8, depth at +14 and compression at +16. The height
    // bytes C0 FF FF FF read as -64, the negative of the stored 2 * 32.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        patched(2, {3, 0}),                         // neither icon nor cursor
        patched(4, {0, 0}),                         // no entries
        patched(4, {0xFF, 0xFF}),                   // more entries than the file holds
        patched(6 + 12, {0xF0, 0xFF, 0, 0}),        // data offset past the end
        patched(6 + 8, {0xFF, 0xFF, 0xFF, 0x7F}),   // data size past the end
        patched(dib + 4, {0, 0, 1, 0}),             // 65536 pixels wide
        patched(dib + 8, {0xC0, 0xFF, 0xFF, 0xFF}), // negative height
        patched(dib + 14, {16, 0}),                 // unsupported depth
        patched(dib + 16, {1, 0, 0, 0}),            // compressed
        patched(dib, {0xFF, 0xFF, 0, 0}),           // header larger than the entry
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // A picture and hot spot with known values show that a rejected file changes none of the
        // outputs.
        QImage picture = newBitmap(2, 2);
        int hx = 11, hy = 12;
        EXPECT_FALSE(read(bad[i], picture, hx, hy)) << i;
        EXPECT_EQ(picture.size(), QSize(2, 2)) << i;
        EXPECT_EQ(hx, 11);
    }
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
        QImage picture;
        int hx, hy;
        EXPECT_FALSE(read(cut, picture, hx, hy)) << n;
    }
    // A palette index beyond the palette.
    auto index3 = [](int, int) -> uint32_t { return 3; };
    std::vector<uint8_t> entry =
        dibEntry(8, 8, 4, {0xFF000000, 0xFFFFFFFF}, index3, [](int, int) { return false; });
    putLE<uint32_t>(entry, 0);
    // Byte 32 of the header is the colour count. Left at 0 it would mean 16 colours at this depth;
    // with 2, index 3 lies outside the palette.
    entry[32] = 2; // colours used
    QImage picture;
    int hx, hy;
    EXPECT_FALSE(read(iconFile(2, {{8, 8, 0, 0, entry}}), picture, hx, hy));
}

TEST(CursorFile, ReadsFromFile) {
    sc::test::TempDir dir;
    sc::test::writeFile(dir / "arrow.cur", monochromeCursor());
    QImage picture;
    int hx, hy;
    EXPECT_TRUE(cursorFileToBitmap32((dir / "arrow.cur").string(), picture, hx, hy));
    EXPECT_FALSE(cursorFileToBitmap32((dir / "missing.cur").string(), picture, hx, hy));
}

TEST(CursorFile, IconBitmapsToBitmap32) {
    // Both pixels have alpha 0, so the colour picture carries no transparency of its own and the
    // mask has to decide.
    QImage colour = newBitmap(2, 1);
    colour.setPixel(0, 0, 0x00FF0000);
    colour.setPixel(1, 0, 0x0000FF00);
    QImage mask = newBitmap(2, 1);
    mask.setPixel(0, 0, 0xFF000000); // clear: opaque
    mask.setPixel(1, 0, 0xFFFFFFFF); // set: transparent
    QImage out;
    ASSERT_TRUE(iconBitmapsToBitmap32(colour, mask, out));
    EXPECT_EQ(out.pixel(0, 0), 0xFFFF0000u);
    // A masked pixel becomes transparent but keeps its colour bytes.
    EXPECT_EQ(out.pixel(1, 0), 0x0000FF00u);

    colour.setPixel(1, 0, 0x4000FF00); // own alpha wins over the mask
    ASSERT_TRUE(iconBitmapsToBitmap32(colour, mask, out));
    // One pixel with alpha is enough to ignore the mask for the whole picture: this pixel stays
    // transparent although its mask bit is clear.
    EXPECT_EQ(out.pixel(0, 0), 0x00FF0000u);
    EXPECT_EQ(out.pixel(1, 0), 0x4000FF00u);

    EXPECT_FALSE(iconBitmapsToBitmap32(QImage(), mask, out));
    // A mask of another size than the colour picture is refused.
    EXPECT_FALSE(iconBitmapsToBitmap32(colour, newBitmap(1, 1), out));
}

TEST(CursorFile, DesktopCursorImage) {
    CursorImage cursor;
    cursor.width = 2;
    cursor.height = 1;
    cursor.hotX = 5; // outside: clamped
    cursor.hotY = 0;
    // The pixels are premultiplied, row by row. Red 0x80 at alpha 0x80 is full red, so undoing the
    // multiplication gives FF.
    cursor.pixels = {0x80800000, 0x00000000};
    QImage picture;
    int hx, hy;
    ASSERT_TRUE(cursorToBitmap32Alpha(cursor, picture, hx, hy));
    EXPECT_EQ(picture.pixel(0, 0), 0x80FF0000u); // premultiplied red at half alpha
    EXPECT_EQ(picture.pixel(1, 0), 0u);
    // The hot spot is held inside the picture: 5 becomes width - 1 = 1.
    EXPECT_EQ(hx, 1);
    // One pixel is now left where 2 * 1 are needed, so the image has to be refused.
    cursor.pixels.pop_back();
    EXPECT_FALSE(cursorToBitmap32Alpha(cursor, picture, hx, hy));
}
