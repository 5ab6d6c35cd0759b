// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bitmap.h"

#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace sc;
using sc::test::hexDump;

namespace {

// Builds bitmap definition records, writes them to a stream or a movie, and takes the result apart
// again. writtenTag splits one written tag into code, header form and body, and inflateAll unpacks
// the pixel block so that it can be compared with the input. A record built from bad input does
// not fail at once: it keeps the error text, and saving the movie that holds it reports that text,
// which saveError returns. The last test sends a movie with three bitmaps through the outside
// parser.
struct Tag {
    uint16_t code = 0;
    bool longHeader = false;
    std::vector<uint8_t> body;
};

// Reads the header back by hand: the upper ten bits of the first word are the code, the lower six
// the length, and 63 there means that a 32-bit length follows and the body starts at byte 6. The
// word 0x057F gives code 21 in long form. With fewer than two bytes an empty Tag comes back, so
// callers check the body size before slicing.
Tag writtenTag(FObj& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    auto bytes = s.toBytes();
    Tag t;
    if (bytes.size() < 2)
        return t;
    uint16_t h = getLE<uint16_t>(bytes.data());
    t.code = h >> 6;
    size_t len = h & 63, at = 2;
    if (len == 63) {
        t.longHeader = true;
        len = getLE<uint32_t>(bytes.data() + 2);
        at = 6;
    }
    // Equality catches both a declared length that is too long and stray bytes after the body.
    EXPECT_EQ(bytes.size(), at + len);
    t.body.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return t;
}

// The result has the expected size even when inflating fails, so callers can compare fixed ranges
// in it without running past the end.
std::vector<uint8_t> inflateAll(const std::vector<uint8_t>& z, size_t expected) {
    std::vector<uint8_t> out(expected);
    EXPECT_TRUE(zlibInflateExact(z.data(), z.size(), out.data(), out.size()));
    return out;
}

// Expects the save to fail and returns the message. The stage size and frame rate are plain valid
// values, so the error can only come from the objects in the movie.
std::string saveError(FObjCollection& movie) {
    std::vector<uint8_t> out;
    const Status saved = movie.saveToBuffer(out, Twips(100), Twips(100), 30, false);
    EXPECT_FALSE(saved.ok());
    return saved.message();
}

} // namespace

TEST(SwfBitmap, Lossless2OnePixel) {
    FObjCollection movie;
    const std::vector<uint8_t> argb = {0x80, 0x40, 0x20, 0x10};
    // 32-bit pixels have no colour table, hence the colour count 0 and the empty palette.
    FDTDefineBitsLossless2 bmp(movie, SwfBitmapFormat::Argb32, 1, 1, 0, {}, argb);
    Tag t = writtenTag(bmp);
    EXPECT_EQ(t.code, SwfTag::DefineBitsLossless2);
    EXPECT_TRUE(t.longHeader); // the bitmap tags always take the long form
    // Fatal, because the slices below reach 7 bytes into the body.
    ASSERT_GT(t.body.size(), 7u);
    // ID 1, format 5, width 1 and height 1, the numbers low byte first. The compressed block
    // follows directly.
    EXPECT_EQ(hexDump({t.body.begin(), t.body.begin() + 7}), "01 00 05 01 00 01 00");
    EXPECT_EQ(std::vector<uint8_t>(t.body.begin() + 7, t.body.end()), bmp.compressedData());
    EXPECT_EQ(inflateAll(bmp.compressedData(), 4), argb);
}

TEST(SwfBitmap, LosslessColourMappedLayout) {
    FObjCollection movie;
    std::vector<uint8_t> palette(256 * 3);
    // The uint8_t counter wraps after 255, so the 768 bytes run through 0..255 three times.
    std::iota(palette.begin(), palette.end(), uint8_t(0));
    // Two rows of three indices, each padded to four bytes.
    const std::vector<uint8_t> rows = {1, 2, 3, 0, 4, 5, 6, 0};
    FDTDefineBitsLossless bmp(movie, SwfBitmapFormat::ColorMapped8, 3, 2, 256, palette, rows);
    ASSERT_TRUE(bmp.buildError().empty()) << bmp.buildError();
    Tag t = writtenTag(bmp);
    EXPECT_EQ(t.code, SwfTag::DefineBitsLossless);
    EXPECT_TRUE(t.longHeader);
    // The last byte is the colour count minus one: 256 colours, the most allowed, are written as
    // FF.
    EXPECT_EQ(hexDump({t.body.begin(), t.body.begin() + 8}), "01 00 03 03 00 02 00 FF");
    // Table and rows share one compressed block, the 768 table bytes first and the 8 row bytes
    // after them.
    auto block = inflateAll(bmp.compressedData(), 768 + 8);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), block.begin()));
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), block.begin() + 768));
}

TEST(SwfBitmap, Jpeg2Layout) {
    FObjCollection movie;
    std::vector<uint8_t> jpeg(1000, 0x55);
    // FF D8 and FF D9 are the JPEG start and end markers.
    jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[998] = 0xFF, jpeg[999] = 0xD9;
    FDTDefineBitsJPEG2 bmp(movie, jpeg);
    Tag t = writtenTag(bmp);
    EXPECT_EQ(t.code, SwfTag::DefineBitsJPEG2);
    EXPECT_TRUE(t.longHeader);
    ASSERT_EQ(t.body.size(), 2u + 4 + 1000 + 2);
    // After the ID comes an end and start marker pair, then the JPEG unchanged, then one more end
    // marker. That makes 2 + 4 + 1000 + 2 bytes.
    EXPECT_EQ(hexDump({t.body.begin(), t.body.begin() + 6}), "01 00 FF D9 FF D8");
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), t.body.begin() + 6));
    EXPECT_EQ(hexDump({t.body.end() - 2, t.body.end()}), "FF D9");

    // Even a tiny JPEG keeps the long header.
    FDTDefineBitsJPEG2 tiny(movie, {0xFF, 0xD8, 0xFF, 0xD9});
    // The body is only 2 + 4 + 4 + 2 = 12 bytes, which a short header could have held.
    EXPECT_TRUE(writtenTag(tiny).longHeader);
}

TEST(SwfBitmap, CachedRecordWritesItsDataUnchanged) {
    FObjCollection movie;
    std::vector<uint8_t> palette = {255, 0, 0, 0, 0, 255};
    std::vector<uint8_t> rows = {0, 1, 0, 0};
    FDTDefineBitsLossless original(movie, SwfBitmapFormat::ColorMapped8, 2, 1, 2, palette, rows);

    // The cached record gets neither palette nor pixels. Colour count and compressed block have to
    // be set before it can be verified or written.
    FDTDefineBitsLosslessCache cached(movie, SwfBitmapFormat::ColorMapped8, 2, 1);
    cached.setColorCount(2);
    cached.setCompressedData(original.compressedData());
    EXPECT_TRUE(cached.verify());
    // Both records belong to the same movie and have different IDs, so the first two body bytes
    // are left out of the comparison.
    Tag a = writtenTag(original), b = writtenTag(cached);
    EXPECT_EQ(b.code, SwfTag::DefineBitsLossless);
    // Same bytes after the ID.
    EXPECT_EQ(std::vector<uint8_t>(a.body.begin() + 2, a.body.end()),
              std::vector<uint8_t>(b.body.begin() + 2, b.body.end()));
}

// A record that cannot be written as asked fails the movie instead of
// sending players a table size byte of 0xFF or pixels of the wrong size.
TEST(SwfBitmap, BadRecordsFailTheMovie) {
    struct Case {
        const char* what;
        int width, height, colours;
        size_t paletteBytes, pixelBytes;
        const char* expect;
    };
    // Each row breaks one rule and keeps the other sizes in step. 257 colours come with 257 * 3 =
    // 771 table bytes, so only the count is wrong. Four colours need 12 table bytes and get 6. A
    // row of two indices is padded to 4 bytes, and 2 are given.
    const Case cases[] = {
        {"no colours", 2, 1, 0, 0, 4, "colour count 0"},
        {"too many colours", 2, 1, 257, 771, 4, "colour count 257"},
        {"short palette", 2, 1, 4, 6, 4, "colour table"},
        {"short rows", 2, 1, 2, 6, 2, "pixel data"},
        {"zero size", 0, 1, 2, 6, 0, "size 0 x 1"},
        {"too wide", 70000, 1, 2, 6, 70000, "outside 1..65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FObjCollection movie;
        std::vector<uint8_t> palette(c.paletteBytes), pixels(c.pixelBytes);
        auto bmp = std::make_unique<FDTDefineBitsLossless>(
            movie, SwfBitmapFormat::ColorMapped8, c.width, c.height, c.colours, palette, pixels);
        // Has to be read before the move below, which leaves bmp empty.
        EXPECT_NE(bmp->buildError().find(c.expect), std::string::npos) << bmp->buildError();
        movie.addObject(std::move(bmp));
        EXPECT_NE(saveError(movie).find(c.expect), std::string::npos);
    }
    FObjCollection movie;
    auto cache =
        std::make_unique<FDTDefineBitsLosslessCache>(movie, SwfBitmapFormat::ColorMapped8, 2, 1);
    // A sound zlib stream, but the colour count stays 0 and the save must stop on that.
    cache->setCompressedData(zlibCompress("abc", 3));
    movie.addObject(std::move(cache)); // colour count never set
    EXPECT_NE(saveError(movie).find("colour count 0"), std::string::npos);
}

TEST(SwfBitmap, CachedDataIsChecked) {
    // A 3 x 2 picture of 2 colours: 6 table bytes and 2 rows of 4.
    const std::vector<uint8_t> good(14, 7);
    const auto z = zlibCompress(good.data(), good.size(), 9);
    auto truncated = z;
    truncated.resize(z.size() / 2);
    auto flipped = z;
    // Byte 2 is the first one after the two-byte zlib header, so the damage hits the packed data
    // itself.
    flipped[2] ^= 0xFF;
    // Unpacks without error, but to 10 bytes where the picture needs 14.
    const std::vector<uint8_t> tooShort = zlibCompress(good.data(), 10, 9);
    struct Case {
        const char* what;
        int width, height, colours;
        std::vector<uint8_t> data;
        bool ok;
    };
    // Three colours would need 3 * 3 + 2 * 4 = 17 bytes, and the good block holds 14. The row with
    // 4096 bytes must be refused for a picture that unpacks to 14.
    const Case cases[] = {
        {"good", 3, 2, 2, z, true},
        {"truncated", 3, 2, 2, truncated, false},
        {"damaged", 3, 2, 2, flipped, false},
        {"fewer bytes than the picture", 3, 2, 2, tooShort, false},
        {"more colours than the data holds", 3, 2, 3, z, false},
        {"no data", 3, 2, 2, {}, false},
        {"colour count 0", 3, 2, 0, z, false},
        {"colour count 300", 3, 2, 300, z, false},
        {"far more data than the size needs", 3, 2, 2, std::vector<uint8_t>(4096, 0), false},
        {"zero width", 0, 2, 2, z, false},
    };
    for (const Case& c : cases) {
        const Status valid = FDTDefineBitsLosslessCache::verifyData(
            SwfBitmapFormat::ColorMapped8, c.width, c.height, c.colours, c.data);
        EXPECT_EQ(valid.ok(), c.ok) << c.what << ": " << valid.message();
        if (!c.ok) {
            // Whichever check refuses the data, the caller sees the same kind of error and a
            // message.
            EXPECT_EQ(valid.kind(), ErrorKind::Malformed) << c.what;
            EXPECT_FALSE(valid.message().empty()) << c.what;
        }
    }
}

TEST(SwfBitmap, MovieWithBitmapsPassesTheOutsideParser) {
    FObjCollection movie;
    movie.setVersion(10);
    std::vector<uint8_t> argb(16 * 9 * 4, 0xFF);
    movie.addObject(std::make_unique<FDTDefineBitsLossless2>(movie, SwfBitmapFormat::Argb32, 16, 9,
                                                             0, std::span<const uint8_t>(), argb));
    std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255, 10, 20, 30};
    // Five indices are padded to 8 bytes per row, and each one names the last of the three
    // colours.
    std::vector<uint8_t> rows(8 * 5, 2);
    movie.addObject(std::make_unique<FDTDefineBitsLossless>(movie, SwfBitmapFormat::ColorMapped8, 5,
                                                            5, 3, palette, rows));
    // DefineBitsLossless2 has four bytes per table entry, with alpha, where DefineBitsLossless has
    // three.
    std::vector<uint8_t> rgbaPalette = {0, 0, 0, 0, 255, 255, 255, 128};
    std::vector<uint8_t> rows2(4, 1);
    movie.addObject(std::make_unique<FDTDefineBitsLossless2>(movie, SwfBitmapFormat::ColorMapped8,
                                                             1, 1, 2, rgbaPalette, rows2));
    movie.addObject(std::make_unique<FCTShowFrame>());
    test::TempDir dir;
    auto file = dir / "bitmaps.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(file, Twips(320), Twips(180), 30, true)));
    test::expectOutsideParserAccepts(file);
}
