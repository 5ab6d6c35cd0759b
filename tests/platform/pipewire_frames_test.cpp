// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and pointer data of a screen stream, as the stream hands them
// over: every byte order, parts that reach off the picture, and malformed
// pointer metadata.
#include "platform/pipewire_frames.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace sc {
namespace {

// A 3 x 2 picture of distinct colours in a byte order, rows padded to a
// stride of 16 bytes.
std::vector<uint8_t> picture(StreamPixelFormat f) {
    const QRgb colours[6] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x0A0B0C};
    // A row needs 12 of its 16 bytes; the other 4 keep this filler, so a copy that ignores the
    // stride picks up wrong pixels.
    std::vector<uint8_t> bytes(32, 0xEE);
    for (int i = 0; i < 6; ++i) {
        // Row, then column: i = 5 is row 1, column 2, at byte 16 + 8 = 24.
        uint8_t* p = bytes.data() + (i / 3) * 16 + (i % 3) * 4;
        const uint8_t r = qRed(colours[i]), g = qGreen(colours[i]), b = qBlue(colours[i]);
        const uint8_t a = 0x7F; // must never show: the copy is opaque
        switch (f) {
        case StreamPixelFormat::BGRx:
        case StreamPixelFormat::BGRA:
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
            break;
        case StreamPixelFormat::RGBx:
        case StreamPixelFormat::RGBA:
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            break;
        case StreamPixelFormat::xRGB:
        case StreamPixelFormat::ARGB:
            p[0] = a, p[1] = r, p[2] = g, p[3] = b;
            break;
        case StreamPixelFormat::xBGR:
        case StreamPixelFormat::ABGR:
            p[0] = a, p[1] = b, p[2] = g, p[3] = r;
            break;
        case StreamPixelFormat::Unknown:
            break;
        }
    }
    return bytes;
}

TEST(StreamPicture, EveryByteOrderGivesTheSameOpaquePixels) {
    const struct {
        uint32_t spa;
        StreamPixelFormat format;
    } cases[] = {
        {SPA_VIDEO_FORMAT_BGRx, StreamPixelFormat::BGRx},
        {SPA_VIDEO_FORMAT_BGRA, StreamPixelFormat::BGRA},
        {SPA_VIDEO_FORMAT_RGBx, StreamPixelFormat::RGBx},
        {SPA_VIDEO_FORMAT_RGBA, StreamPixelFormat::RGBA},
        {SPA_VIDEO_FORMAT_xRGB, StreamPixelFormat::xRGB},
        {SPA_VIDEO_FORMAT_ARGB, StreamPixelFormat::ARGB},
        {SPA_VIDEO_FORMAT_xBGR, StreamPixelFormat::xBGR},
        {SPA_VIDEO_FORMAT_ABGR, StreamPixelFormat::ABGR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        EXPECT_EQ(streamPixelFormatOf(c.spa), c.format);
        const std::vector<uint8_t> bytes = picture(c.format);
        // The last field is the number of bytes really there, 32 here, against which the copy must
        // check stride and size.
        StreamPicture pic{bytes.data(), 16, QSize(3, 2), c.format, bytes.size()};
        QImage image;
        ASSERT_TRUE(copyStreamPicture(pic, QRect(0, 0, 3, 2), image));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        // The source alpha was 0x7F, so 0xFF here shows that it is replaced, in the formats with
        // alpha as well as in those with a padding byte.
        EXPECT_EQ(image.pixel(0, 0), 0xFF102030u);
        EXPECT_EQ(image.pixel(2, 0), 0xFF708090u);
        EXPECT_EQ(image.pixel(0, 1), 0xFFA0B0C0u);
        EXPECT_EQ(image.pixel(2, 1), 0xFF0A0B0Cu);
    }
    // I420 keeps brightness and colour in separate planes, so none of the packed 32-bit orders can
    // stand for it.
    EXPECT_EQ(streamPixelFormatOf(SPA_VIDEO_FORMAT_I420), StreamPixelFormat::Unknown);
}

TEST(StreamPicture, PartsOffThePictureAreBlackAndBadInputIsRefused) {
    const std::vector<uint8_t> bytes = picture(StreamPixelFormat::BGRx);
    StreamPicture pic{bytes.data(), 16, QSize(3, 2), StreamPixelFormat::BGRx, bytes.size()};
    QImage image;
    // Output pixel (0, 0) is picture pixel (2, 1), the last one. Columns 3 and 4 and row 2 lie
    // outside, so the rest of the output is black.
    ASSERT_TRUE(copyStreamPicture(pic, QRect(2, 1, 3, 2), image));
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), 0xFF0A0B0Cu);
    EXPECT_EQ(image.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(0, 1), 0xFF000000u);
    // The other way round: output pixel (2, 1) is picture pixel (0, 0). The image was filled by
    // the copy before, so the black at (0, 0) must be written anew, not just left alone.
    ASSERT_TRUE(copyStreamPicture(pic, QRect(-2, -1, 3, 2), image));
    EXPECT_EQ(image.pixel(2, 1), 0xFF102030u);
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    // An image of the right size is reused.
    const uchar* before = image.constBits();
    ASSERT_TRUE(copyStreamPicture(pic, QRect(0, 0, 3, 2), image));
    // constBits doesn't detach the image, so an unchanged address means the copy reused the memory
    // instead of allocating.
    EXPECT_EQ(image.constBits(), before);

    EXPECT_FALSE(copyStreamPicture(pic, QRect(), image));
    // A part may reach off the picture, but its size is limited, and this width is over the limit.
    EXPECT_FALSE(copyStreamPicture(pic, QRect(0, 0, 20000, 10), image));
    StreamPicture shortRows = pic;
    // Three pixels of 4 bytes need 12.
    shortRows.stride = 8; // less than a row
    EXPECT_FALSE(copyStreamPicture(shortRows, QRect(0, 0, 3, 2), image));
    StreamPicture truncated = pic;
    // The second row's pixels end at byte 28, so 27 bytes are one short.
    truncated.bytes = 16 + 11; // the last pixel is missing
    EXPECT_FALSE(copyStreamPicture(truncated, QRect(0, 0, 3, 2), image));
    StreamPicture unknown = pic;
    unknown.format = StreamPixelFormat::Unknown;
    EXPECT_FALSE(copyStreamPicture(unknown, QRect(0, 0, 3, 2), image));
}

// Cursor metadata as a stream lays it out: the cursor, then its bitmap,
// then the pixels (RGBA, straight alpha).
std::vector<uint8_t> cursorMeta(uint32_t id, int x, int y, bool withBitmap, int w = 2, int h = 2,
                                uint32_t format = SPA_VIDEO_FORMAT_RGBA) {
    const size_t bitmapAt = sizeof(spa_meta_cursor);
    const size_t pixelsAt = bitmapAt + sizeof(spa_meta_bitmap);
    // Room for the pixels is reserved with or without a bitmap, so a missing bitmap shows in the
    // offset alone and not in the length.
    std::vector<uint8_t> bytes(pixelsAt + size_t(w * h * 4), 0);
    spa_meta_cursor c{};
    c.id = id;
    c.position = {x, y};
    c.hotspot = {1, 0};
    // Offset 0 says that no bitmap follows, as in a plain move.
    c.bitmap_offset = withBitmap ? uint32_t(bitmapAt) : 0;
    // Copied bytewise, since the vector holds plain bytes and no object of the struct's type.
    std::memcpy(bytes.data(), &c, sizeof c);
    if (withBitmap) {
        spa_meta_bitmap b{};
        b.format = format;
        b.size = {uint32_t(w), uint32_t(h)};
        b.stride = w * 4;
        // Counted from the bitmap header and not from the start of the metadata.
        b.offset = uint32_t(sizeof(spa_meta_bitmap));
        std::memcpy(bytes.data() + bitmapAt, &b, sizeof b);
        for (int i = 0; i < w * h; ++i) {
            uint8_t* p = bytes.data() + pixelsAt + size_t(i) * 4;
            // All pixels share one colour; alpha is 255 for the first, 128 for the second and 0
            // for the rest, which covers the three cases of premultiplying.
            p[0] = 200, p[1] = 100, p[2] = 50, p[3] = i == 0 ? 255 : i == 1 ? 128 : 0;
        }
    }
    return bytes;
}

TEST(StreamCursor, APositionAndABitmapMakeThePointer) {
    StreamCursorState state;
    std::vector<uint8_t> meta = cursorMeta(7, 300, 200, true);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    EXPECT_TRUE(state.known);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.position, QPoint(300, 200));
    ASSERT_EQ(state.image.width, 2);
    EXPECT_EQ(state.image.hotX, 1);
    EXPECT_EQ(state.image.hotY, 0);
    // Premultiplied: opaque unchanged, half alpha halves the colour.
    EXPECT_EQ(state.image.pixels[0], 0xFFC86432u);
    // 200 * 128 / 255 is about 100 (0x64), 100 gives 50 (0x32) and 50 gives 25 (0x19).
    EXPECT_EQ(state.image.pixels[1], 0x80643219u);
    EXPECT_EQ(state.image.pixels[2], 0x00000000u);
    // The serial names the picture, so a user of the state can tell whether the image changed
    // without comparing pixels.
    const uint64_t serial = state.image.serial;

    // A move without a bitmap keeps the picture; id 0 changes nothing.
    meta = cursorMeta(7, 310, 205, false);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    EXPECT_EQ(state.position, QPoint(310, 205));
    EXPECT_EQ(state.image.serial, serial);
    // The data is well formed, so the call succeeds, yet neither its position nor its bitmap may
    // reach the state.
    meta = cursorMeta(0, 999, 999, true);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    EXPECT_EQ(state.position, QPoint(310, 205));
    // A new bitmap is a new picture.
    meta = cursorMeta(7, 310, 205, true, 3, 1, SPA_VIDEO_FORMAT_BGRA);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    EXPECT_EQ(state.image.width, 3);
    EXPECT_NE(state.image.serial, serial);
}

TEST(StreamCursor, AnEmptyBitmapHidesThePointerAndMalformedDataIsIgnored) {
    StreamCursorState state;
    std::vector<uint8_t> meta = cursorMeta(3, 10, 10, true);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    // A header with no size and no pixel offset, laid over the earlier one. The cursor's bitmap
    // offset still points at it, which makes this an empty bitmap and not a move without one.
    spa_meta_bitmap hidden{};
    hidden.format = SPA_VIDEO_FORMAT_RGBA;
    hidden.offset = 0;
    std::memcpy(meta.data() + sizeof(spa_meta_cursor), &hidden, sizeof hidden);
    ASSERT_TRUE(takeStreamCursor(meta.data(), meta.size(), state));
    EXPECT_FALSE(state.visible);

    const StreamCursorState before = state;
    // Too short, a bitmap offset beyond the bytes, pixels beyond the bytes,
    // a huge bitmap.
    EXPECT_FALSE(takeStreamCursor(meta.data(), 8, state));
    std::vector<uint8_t> bad = cursorMeta(3, 1, 1, true);
    spa_meta_cursor c;
    std::memcpy(&c, bad.data(), sizeof c);
    // The bitmap header would begin exactly where the bytes end, the first offset with nothing
    // behind it.
    c.bitmap_offset = uint32_t(bad.size());
    std::memcpy(bad.data(), &c, sizeof c);
    EXPECT_FALSE(takeStreamCursor(bad.data(), bad.size(), state));
    bad = cursorMeta(3, 1, 1, true);
    // One byte less cuts the last pixel while both headers stay whole.
    EXPECT_FALSE(takeStreamCursor(bad.data(), bad.size() - 1, state));
    bad = cursorMeta(3, 1, 1, true);
    spa_meta_bitmap huge{};
    huge.format = SPA_VIDEO_FORMAT_RGBA;
    huge.size = {5000, 5000};
    // The stride fits 5000 pixels of 4 bytes, so the header agrees with itself. It announces
    // 100,000,000 bytes where 16 are present.
    huge.stride = 20000;
    huge.offset = uint32_t(sizeof(spa_meta_bitmap));
    std::memcpy(bad.data() + sizeof(spa_meta_cursor), &huge, sizeof huge);
    EXPECT_FALSE(takeStreamCursor(bad.data(), bad.size(), state));
    // The refused data carried position (1, 1) and the state holds (10, 10), so a call that stored
    // the position before checking the bitmap would be caught.
    EXPECT_EQ(state.position, before.position);
    EXPECT_EQ(state.visible, before.visible);
}

} // namespace
} // namespace sc
