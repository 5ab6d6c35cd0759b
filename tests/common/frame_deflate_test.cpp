// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_deflate.h"

#include "common/bitmap.h"
#include "common/byte_order.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace sc;

namespace {

// The content of a block, checked against its header and by zlib itself
// (which checks the Adler-32 as well); empty with a failure when it does not
// hold up.
std::vector<uint8_t> inflateBlock(const std::vector<uint8_t>& block, int64_t blockSize) {
    EXPECT_GE(blockSize, kFrameBlockHeaderBytes);
    if (blockSize < kFrameBlockHeaderBytes || size_t(blockSize) > block.size())
        return {};
    const int32_t r = getLE<int32_t>(block.data());
    const int32_t z = getLE<int32_t>(block.data() + 4);
    EXPECT_EQ(int64_t(z) + kFrameBlockHeaderBytes, blockSize);
    std::vector<uint8_t> out(size_t(r) + 1);
    uLongf outSize = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &outSize, block.data() + kFrameBlockHeaderBytes, uLong(z)),
              Z_OK);
    EXPECT_EQ(outSize, uLongf(r));
    out.resize(outSize);
    return out;
}

std::vector<uint8_t> pixels(const QImage& img) {
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height(); ++y)
        out.insert(out.end(), img.constScanLine(y), img.constScanLine(y) + img.width() * 4);
    return out;
}

// A screen-like picture: rows of text-like texture on a flat ground.
QImage screen(int w, int h) {
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = (y % 16 < 10 && (x * 7 + y * 3) % 11 < 4) ? 0xFF202020u : 0xFFF0F0F0u;
    }
    return img;
}

void paint(QImage& img, const QRect& r, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = 0xFF000000u | (rng() & 0xFFFFFF);
}

} // namespace

TEST(FrameBlockDeflater, BlocksInflateToTheirContentAtEveryLevel) {
    std::mt19937 rng(7);
    FrameBlockDeflater deflater;
    std::vector<uint8_t> out;
    for (size_t size : {size_t(0), size_t(1), size_t(4099), size_t(300000)})
        for (int level : {1, 6, 9, 1}) {
            std::vector<uint8_t> content(size);
            for (size_t i = 0; i < size; ++i)
                content[i] = uint8_t(i % 97 < 50 ? rng() : i / 13);
            const int64_t n = deflater.compress(content.data(), content.size(), out, level);
            EXPECT_EQ(inflateBlock(out, n), content) << size << " bytes at level " << level;
        }
}

TEST(KeyBlockDeflater, EveryPictureOfATakeInflatesExactly) {
    // A window that keeps changing in a narrow column, then stops, a change
    // beside the one before, the picture growing and a whole new picture:
    // pieces are cut, copied, deflated again and joined.
    const int w = 200, h = 1500; // several bands of rows
    KeyBlockDeflater deflater;
    std::vector<uint8_t> block;
    QImage picture = screen(w, h);
    std::vector<QImage> take;
    take.push_back(picture.copy());
    for (int i = 0; i < 4; ++i) {
        paint(picture, QRect(60, 100 + 40 * i, 20, 300), uint32_t(i));
        take.push_back(picture.copy());
    }
    for (int i = 0; i < 5; ++i)
        take.push_back(picture.copy());
    paint(picture, QRect(82, 120, 3, 5), 40); // just beside the column
    take.push_back(picture.copy());
    paint(picture, QRect(0, 1400, w, 100), 41); // a whole band of rows
    take.push_back(picture.copy());
    take.push_back(screen(w + 1, h / 2));
    take.push_back(screen(1, 1));
    QImage last = screen(w, h);
    paint(last, QRect(0, 0, w, h), 42);
    take.push_back(last);
    for (size_t i = 0; i < take.size(); ++i) {
        const int64_t n = deflater.encode(take[i], block);
        ASSERT_GT(n, 0) << "picture " << i;
        EXPECT_EQ(inflateBlock(block, n), pixels(take[i])) << "picture " << i;
    }
}

TEST(KeyBlockDeflater, AnUnchangedPictureCopiesTheBlockBefore) {
    KeyBlockDeflater deflater;
    const QImage picture = screen(640, 480);
    std::vector<uint8_t> first, second, block;
    const int64_t n1 = deflater.encode(picture, block);
    first.assign(block.begin(), block.begin() + n1);
    const int64_t n2 = deflater.encode(picture, block);
    second.assign(block.begin(), block.begin() + n2);
    EXPECT_EQ(first, second);
    // Bands that stay unchanged are remade once at the best level, one a
    // picture: the blocks shrink (or stay) and still inflate exactly.
    int64_t previous = n2;
    for (int i = 0; i < 8; ++i) {
        const int64_t n = deflater.encode(picture, block);
        EXPECT_LE(n, previous);
        EXPECT_EQ(inflateBlock(block, n), pixels(picture));
        previous = n;
    }
}
