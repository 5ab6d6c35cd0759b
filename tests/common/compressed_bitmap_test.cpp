// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/compressed_bitmap.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sc;
using sc::test::readFile;
using sc::test::TempDir;
using sc::test::writeFile;

namespace {

// A picture whose every pixel, alpha included, differs from its neighbours.
QImage pattern(int w, int h) {
    // Pixel (1,0), for example, gets red 9, green 0, blue 5 and alpha 31. The layout test below
    // relies on these values, so a change here has to be carried over to it.
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 9, y * 17, (x + y) * 5, (x * 31 + y * 7) & 0xFF));
    return img;
}

// Copies the picture's memory as it lies, B, G, R, A for each pixel. With 4 bytes per pixel the
// rows need no padding, so the result can be compared directly with the pixel data of a file.
std::vector<uint8_t> pixelBytes(const QImage& img) {
    return std::vector<uint8_t>(img.constBits(), img.constBits() + img.sizeInBytes());
}

// Both file forms begin with these 8 bytes: width, then height, each a little-endian 32-bit
// number.
std::vector<uint8_t> header(int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    putLE<int32_t>(out, w);
    putLE<int32_t>(out, h);
    return out;
}

} // namespace

TEST(CompressedBitmap, FileLayoutAndRoundTrip) {
    TempDir dir;
    QImage src = pattern(7, 5);
    ASSERT_TRUE(test::isOk(saveCompressedBitmap(src, dir / "p.sc51")));
    auto bytes = readFile(dir / "p.sc51");
    // Twelve bytes come before the stream: width, height and the stream's length N.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(getLE<int32_t>(bytes.data()), 7);
    EXPECT_EQ(getLE<int32_t>(bytes.data() + 4), 5);
    int32_t n = getLE<int32_t>(bytes.data() + 8);
    EXPECT_EQ(size_t(n), bytes.size() - 12);
    // the block is one zlib stream of the B, G, R, A bytes
    std::vector<uint8_t> raw(7 * 5 * 4);
    // The output size is passed in and must be met exactly, so this also proves that the stream
    // holds no more and no fewer than 140 bytes.
    ASSERT_TRUE(zlibInflateExact(bytes.data() + 12, size_t(n), raw.data(), raw.size()));
    EXPECT_EQ(raw, pixelBytes(src));
    EXPECT_EQ(raw[0], 0);         // blue of (0,0)
    // Pixel 1 starts at byte 4 and red is the third of its bytes; the pattern gives it 1 * 9 = 9.
    EXPECT_EQ(raw[4 * 1 + 2], 9); // red of (1,0)
    sc::test::keepArtifact(dir / "p.sc51", "compressed_bitmap.sc51");

    QImage back;
    ASSERT_TRUE(test::isOk(loadCompressedBitmap(back, dir / "p.sc51")));
    EXPECT_EQ(back.size(), src.size());
    EXPECT_EQ(back.format(), kBitmapFormat);
    EXPECT_EQ(pixelBytes(back), pixelBytes(src));

    int w = 0, h = 0;
    // The size comes from the leading 8 bytes, so the same function serves the raw form too.
    EXPECT_TRUE(readBitmapFileSize(dir / "p.sc51", w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
}

TEST(CompressedBitmap, BlockIsFileFromOffsetEight) {
    TempDir dir;
    QImage src = pattern(12, 3);
    ASSERT_TRUE(saveCompressedBitmap(src, dir / "p.cap"));
    auto file = readFile(dir / "p.cap");
    auto block = encodeCompressedBlock(src);
    // A block is the length N followed by the zlib stream. It lacks the width and height, which is
    // why decodeCompressedBlock has to be given them.
    EXPECT_EQ(block, std::vector<uint8_t>(file.begin() + 8, file.end()));
    EXPECT_EQ(encodeCompressedBitmap(src), file);

    int w = 0, h = 0;
    std::vector<uint8_t> read;
    ASSERT_TRUE(readCompressedBitmapBlock(dir / "p.cap", w, h, read));
    EXPECT_EQ(read, block);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 3);

    QImage back;
    ASSERT_TRUE(decodeCompressedBlock(block.data(), block.size(), 12, 3, back));
    EXPECT_EQ(pixelBytes(back), pixelBytes(src));
    // the same block with a size that needs more pixels than it holds fails
    EXPECT_FALSE(decodeCompressedBlock(block.data(), block.size(), 12, 4, back));
}

TEST(CompressedBitmap, EmptyPicture) {
    TempDir dir;
    ASSERT_TRUE(saveCompressedBitmap(QImage(), dir / "e.sc51"));
    auto bytes = readFile(dir / "e.sc51");
    // No pixels still means a valid zlib stream of zero bytes, not an absent one, so N is above 0
    // even for an empty picture.
    auto empty = zlibCompress(nullptr, 0);
    EXPECT_EQ(bytes.size(), 12 + empty.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), empty);
    // Starts with a real picture to show that loading an empty one replaces it with a null
    // picture.
    QImage back = pattern(2, 2);
    ASSERT_TRUE(loadCompressedBitmap(back, dir / "e.sc51"));
    EXPECT_TRUE(back.isNull());
}

TEST(CompressedBitmap, LargeUniformPictureRoundTrips) {
    // Uniform pixels compress close to deflate's limit; the reader's guard
    // against short streams must still accept them.
    QImage src = newBitmap(4096, 2048);
    // The pixels take 4096 * 2048 * 4 = 33554432 bytes. At deflate's best ratio of roughly 1032 to
    // 1 they shrink to about 32 KB.
    auto file = encodeCompressedBitmap(src);
    QImage back;
    ASSERT_TRUE(test::isOk(decodeCompressedBitmap(file.data(), file.size(), back)));
    EXPECT_EQ(back.size(), src.size());
}

TEST(CompressedBitmap, RawForm) {
    TempDir dir;
    QImage src = pattern(3, 4);
    // The raw form has neither a length nor compression: the pixels follow the 8-byte header at
    // once, here 3 * 4 * 4 = 48 bytes.
    auto bytes = header(3, 4);
    auto px = pixelBytes(src);
    bytes.insert(bytes.end(), px.begin(), px.end());
    writeFile(dir / "r.sc31", bytes);
    QImage back;
    ASSERT_TRUE(loadRawBitmap(back, dir / "r.sc31"));
    EXPECT_EQ(pixelBytes(back), px);
    int w = 0, h = 0;
    EXPECT_TRUE(readBitmapFileSize(dir / "r.sc31", w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);

    // One byte fewer than width and height call for has to make the load fail.
    bytes.pop_back();
    writeFile(dir / "short.sc31", bytes);
    back = QImage();
    EXPECT_FALSE(loadRawBitmap(back, dir / "short.sc31"));
    EXPECT_TRUE(back.isNull());
}

TEST(CompressedBitmap, BadFilesFailAndLeaveThePicture) {
    auto good = encodeCompressedBitmap(pattern(4, 4));
    // Builds a file from freely chosen header fields, so that a row in the table can break one
    // field and keep the rest valid.
    auto withN = [](int32_t w, int32_t h, int32_t n, std::vector<uint8_t> tail) {
        auto b = header(w, h);
        putLE<int32_t>(b, n);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    auto stream = std::vector<uint8_t>(good.begin() + 12, good.end());
    auto corrupt = stream;
    // The length stays the same and only the content is damaged, in the middle and at index 2, the
    // first byte after the two-byte zlib header. The reader therefore gets past its length checks
    // and has to notice the fault while inflating.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[2] ^= 0xFF;
    // Two rows keep the stream intact and lie about the size: 4 x 5 needs 80 bytes where the
    // stream gives 64, and 16384 x 16384 would need 1 GiB, which a stream of this length cannot
    // hold.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"size only", header(4, 4)},
        {"truncated stream", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"negative width", withN(-4, 4, int32_t(stream.size()), stream)},
        {"width over the cap",
         withN(int32_t(kMaxBitmapSide + 1), 4, int32_t(stream.size()), stream)},
        {"negative N", withN(4, 4, -1, stream)},
        {"N past the end", withN(4, 4, int32_t(stream.size() + 1), stream)},
        {"corrupt stream", withN(4, 4, int32_t(corrupt.size()), corrupt)},
        {"fewer pixels than the size", withN(4, 5, int32_t(stream.size()), stream)},
        {"huge size, tiny stream", withN(16384, 16384, int32_t(stream.size()), stream)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "bad.sc51", c.bytes);
        QImage pic = pattern(2, 2);
        auto before = pixelBytes(pic);
        const Status loaded = loadCompressedBitmap(pic, dir / "bad.sc51");
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.message().empty());
        EXPECT_EQ(pixelBytes(pic), before);
        // The decoder that works from memory must reject the same bytes and leave the picture
        // alone as well.
        EXPECT_FALSE(decodeCompressedBitmap(c.bytes.data(), c.bytes.size(), pic));
        EXPECT_EQ(pixelBytes(pic), before);
    }
    QImage pic;
    const Status missing = loadCompressedBitmap(pic, dir / "missing.sc51");
    EXPECT_EQ(missing.kind(), ErrorKind::Io);
    EXPECT_NE(missing.message().find("missing.sc51"), std::string::npos);
    int w = 0, h = 0;
    EXPECT_FALSE(readBitmapFileSize(dir / "missing.sc51", w, h));
    // Seven bytes are one short of the width and height.
    writeFile(dir / "seven.sc51", {1, 0, 0, 0, 1, 0, 0});
    EXPECT_FALSE(readBitmapFileSize(dir / "seven.sc51", w, h));
}

TEST(CompressedBitmap, SaveFailureReportsAndKeepsOldFile) {
    TempDir dir;
    const Status unwritable =
        saveCompressedBitmap(pattern(2, 2), dir / "no-such-folder" / "p.sc51");
    EXPECT_EQ(unwritable.kind(), ErrorKind::Io);
    EXPECT_FALSE(unwritable.message().empty());
    // an over-sized picture is refused rather than written unreadable
    ASSERT_TRUE(saveCompressedBitmap(pattern(2, 2), dir / "p.sc51"));
    auto before = readFile(dir / "p.sc51");
    // Built directly as a QImage, one pixel wider than the format allows. A new QImage has
    // undefined content, hence the fill.
    QImage wide(int(kMaxBitmapSide) + 1, 1, kBitmapFormat);
    wide.fill(0);
    EXPECT_EQ(saveCompressedBitmap(wide, dir / "p.sc51").kind(), ErrorKind::TooLarge);
    // The refusal has to come before the old file is touched, or a good picture would be lost.
    EXPECT_EQ(readFile(dir / "p.sc51"), before);
}
