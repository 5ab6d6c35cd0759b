// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/bitmap_batch.h"

#include "common/bitmap.h"
#include "common/typed_stream.h"
#include "common/zlib_block.h"
#include "flash/bitmap_coding.h"
#include "flash/movie.h"
#include "flash/swf_bitmap.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace sc;

namespace {

// Flat areas with text-like strokes in a few colours, and with `noisy` a
// band of many colours at the bottom.
QImage screenPicture(int w, int h, bool noisy, uint32_t seed = 3) {
    // The rows are written as uint32_t, so newBitmap has to give 32-bit pixels. The fixed seed
    // yields the same picture for the same arguments.
    QImage img = newBitmap(w, h);
    img.fill(0xFFF0F0F0u);
    std::mt19937 rng(seed);
    const uint32_t ink[3] = {0xFF202020u, 0xFF3060A0u, 0xFFA03020u};
    for (int y = 2; y + 10 < h; y += 12)
        for (int x = 2; x + 8 < w; x += 9) {
            const uint32_t c = ink[rng() % 3];
            // Offsets of up to 7 rows and 5 columns stay inside the picture, since the loops run
            // only while y + 10 and x + 8 are below its height and width.
            for (int k = 0; k < 8; ++k)
                reinterpret_cast<uint32_t*>(img.scanLine(y + int(rng() % 8)))[x + int(rng() % 6)] =
                    c;
        }
    // At a width of 61 and a height of 37 the band has 61 x 8 = 488 pixels, each with its own
    // colour. That is more than a palette of 256 can hold, so the quantiser has to merge some.
    // Products above 255 run on into the next channel.
    if (noisy)
        for (int y = h - 8; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(img.scanLine(y))[x] =
                    0xFF000000u | uint32_t(x * 5) << 8 | uint32_t(y * 9);
    return img;
}

// The colour table and padded rows of a DefineBitsLossless of `indexed`.
std::vector<uint8_t> losslessBlock(const QImage& indexed) {
    std::vector<uint8_t> block;
    for (QRgb c : indexed.colorTable()) {
        block.push_back(uint8_t(qRed(c)));
        block.push_back(uint8_t(qGreen(c)));
        block.push_back(uint8_t(qBlue(c)));
    }
    // Rows in this tag are padded to a multiple of 4 bytes: 61 pixels take 64 bytes, so 3 zeros
    // follow them.
    const size_t stride = losslessRowStride8(size_t(indexed.width()));
    for (int y = 0; y < indexed.height(); ++y) {
        const uint8_t* row = indexed.constScanLine(y);
        block.insert(block.end(), row, row + indexed.width());
        block.resize(block.size() + stride - size_t(indexed.width()), 0);
    }
    return block;
}

std::vector<uint8_t> inflated(const std::vector<uint8_t>& z, size_t size) {
    // With the spare byte, a stream that is one byte too long comes out longer than the block and
    // fails the comparison. One that is longer still, or damaged, fails in uncompress and gives an
    // empty result.
    std::vector<uint8_t> out(size + 1);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

} // namespace

TEST(BitmapBatch, SmallPictureGivesTheOneCallStreamOfItsPaletteBlock) {
    // Few colours and many: the data is the level-9 stream of exactly the
    // block the quantiser's picture gives, byte for byte.
    for (bool noisy : {false, true})
        for (bool grey : {false, true}) {
            const QImage picture = screenPicture(61, 37, noisy);
            // Grey comes before the quantiser, so the palette is chosen from grey values.
            // encodeBitmap256 gets the coloured picture and the flag and has to arrive at the same
            // bytes.
            QImage source = grey ? greyCopy(picture) : picture;
            QImage indexed;
            ASSERT_TRUE(quantizeTo256(source, indexed));
            const std::vector<uint8_t> block = losslessBlock(indexed);
            const EncodedBitmap256 e = encodeBitmap256(picture, grey);
            ASSERT_TRUE(e.error.empty()) << e.error;
            EXPECT_EQ(e.width, 61);
            EXPECT_EQ(e.height, 37);
            EXPECT_EQ(e.colours, indexed.colorCount());
            EXPECT_EQ(e.data, zlibCompress(block.data(), block.size(), 9))
                << "noisy " << noisy << " grey " << grey;
        }
}

TEST(BitmapBatch, LargePictureIsOneStreamOfItsBlock) {
    // Compressed in pieces on several threads: still one zlib stream (the
    // check value included) of exactly the block, about as small as one run.
    const QImage picture = screenPicture(900, 500, false);
    QImage indexed;
    ASSERT_TRUE(quantizeTo256(picture, indexed));
    const std::vector<uint8_t> block = losslessBlock(indexed);
    const EncodedBitmap256 e = encodeBitmap256(picture, false);
    ASSERT_TRUE(e.error.empty()) << e.error;
    EXPECT_EQ(inflated(e.data, block.size()), block);
    // A stream made in pieces need not equal a single run byte for byte, so its size gets a limit
    // instead: a twentieth more plus 64 bytes, or 21,064 for a run of 20,000.
    const size_t oneRun = zlibCompress(block.data(), block.size(), 9).size();
    EXPECT_LT(e.data.size(), oneRun + oneRun / 20 + 64);
}

TEST(BitmapBatch, PartsComeBackInTheirOrder) {
    const QImage picture = screenPicture(320, 200, true);
    std::vector<QRect> rects;
    // The rectangles stay inside the picture: they reach at most 299 + 19 across and 179 + 21
    // down. Their changing sizes make swapped results show up.
    for (int k = 0; k < 40; ++k)
        rects.emplace_back((k * 37) % 300, (k * 23) % 180, 5 + k % 15, 3 + k % 19);
    rects.emplace_back(0, 0, 320, 200);
    rects.emplace_back(10, 10, 0, 5); // empty
    const std::vector<EncodedBitmap256> parts = encodeBitmapParts256(picture, rects, true);
    ASSERT_EQ(parts.size(), rects.size());
    // Stops before the last rectangle, which is empty and is checked on its own below.
    for (size_t k = 0; k + 1 < rects.size(); ++k) {
        const EncodedBitmap256 alone = encodeBitmap256(picture.copy(rects[k]), true);
        EXPECT_EQ(parts[k].width, rects[k].width()) << k;
        EXPECT_EQ(parts[k].height, rects[k].height()) << k;
        EXPECT_EQ(parts[k].colours, alone.colours) << k;
        EXPECT_EQ(parts[k].data, alone.data) << k;
    }
    EXPECT_TRUE(parts.back().empty);
}

TEST(BitmapBatch, AddedPartsWriteTheirCacheRecords) {
    TKMovie movie;
    TKStream cache;
    const QImage picture = screenPicture(40, 30, false);
    EncodedBitmap256 e = encodeBitmap256(picture, false);
    // Data and colour count are copied here because the call below moves `e` away.
    const std::vector<uint8_t> data = e.data;
    const int colours = e.colours;
    const uint16_t shape = addEncodedBitmap256(movie, std::move(e), 3, 4, {}, &cache);
    ASSERT_NE(shape, 0);
    // The bitmap is added before the shape, so it is the first of the two objects.
    ASSERT_EQ(movie.objects().size(), 2u);
    const auto* record = dynamic_cast<const FDTDefineBitsLossless*>(movie.objects()[0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->buildError().empty()) << record->buildError();
    EXPECT_EQ(record->colorCount(), colours);
    EXPECT_EQ(record->width(), 40);
    EXPECT_EQ(record->compressedData(), data);
    // Goes back to the start to read what the call wrote: the 3 and 4 passed in, then width,
    // height, number of colours and size of the compressed data.
    cache.setPosition(0);
    for (int32_t v : {3, 4, 40, 30, colours, int32_t(data.size())})
        EXPECT_EQ(cache.readInteger(), v);

    // Empty pictures add nothing; a failed encoding is reported.
    EncodedBitmap256 empty;
    empty.empty = true;
    EXPECT_EQ(addEncodedBitmap256(movie, empty, 0, 0, {}, nullptr), 0);
    EncodedBitmap256 bad;
    bad.error = "no picture";
    EXPECT_EQ(addEncodedBitmap256(movie, bad, 0, 0, {}, nullptr), 0);
    EXPECT_EQ(movie.objects().size(), 2u);
    ASSERT_EQ(movie.errors().size(), 1u);
    EXPECT_EQ(movie.errors()[0], "no picture");
}
