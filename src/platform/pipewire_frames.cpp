// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pipewire_frames.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

// The largest picture side handled (as for every other picture).
constexpr int kMaxSide = 16384;
// Pointer images are small; anything larger is not a cursor.
constexpr int kMaxCursorSide = 1024;

// Where red, green and blue sit in a 4-byte pixel, and whether its fourth
// byte is alpha (else it is padding and the pixel is opaque).
struct Layout {
    // Byte offsets from the start of the pixel, 0 to 3. An a of -1 marks padding, so test it
    // before using it as an index.
    int r, g, b, a;
};

// Fills l and answers true for a known format. For Unknown it answers false and leaves l unset, so
// l must not be read then.
bool layoutOf(StreamPixelFormat f, Layout& l) {
    switch (f) {
    case StreamPixelFormat::BGRx:
        l = {2, 1, 0, -1};
        return true;
    case StreamPixelFormat::BGRA:
        l = {2, 1, 0, 3};
        return true;
    case StreamPixelFormat::RGBx:
        l = {0, 1, 2, -1};
        return true;
    case StreamPixelFormat::RGBA:
        l = {0, 1, 2, 3};
        return true;
    case StreamPixelFormat::xRGB:
        l = {1, 2, 3, -1};
        return true;
    case StreamPixelFormat::ARGB:
        l = {1, 2, 3, 0};
        return true;
    case StreamPixelFormat::xBGR:
        l = {3, 2, 1, -1};
        return true;
    case StreamPixelFormat::ABGR:
        l = {3, 2, 1, 0};
        return true;
    case StreamPixelFormat::Unknown:
        break;
    }
    return false;
}

using Pixels4 = uint32_t __attribute__((vector_size(16)));

// One row of pixels as opaque 0xAARRGGBB. BGRx and BGRA are that layout
// already on a little-endian machine and only get their alpha set, four
// pixels at a time.
void convertRow(const uint8_t* in, QRgb* out, int count, StreamPixelFormat f, const Layout& l) {
    if (f == StreamPixelFormat::BGRx || f == StreamPixelFormat::BGRA) {
        constexpr Pixels4 alpha = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
        int x = 0;
        for (; x + 4 <= count; x += 4) {
            Pixels4 v;
            // The vector is loaded and stored with memcpy, so neither the stream's row nor the
            // output has to be aligned to 16 bytes.
            std::memcpy(&v, in + size_t(x) * 4, sizeof v);
            v |= alpha;
            std::memcpy(out + x, &v, sizeof v);
        }
        // The one to three pixels the vector loop leaves over: with a count of 10, it does 0 to 7
        // and this loop does 8 and 9.
        for (; x < count; ++x) {
            uint32_t p;
            std::memcpy(&p, in + size_t(x) * 4, 4);
            out[x] = p | 0xFF000000u;
        }
        return;
    }
    // The other byte orders are picked apart byte by byte. qRgb sets alpha to 255, so a source
    // alpha is dropped here too.
    for (int x = 0; x < count; ++x, in += 4)
        out[x] = qRgb(in[l.r], in[l.g], in[l.b]);
}

} // namespace

// Formats not listed become Unknown, which layoutOf() refuses, so StreamPicture::valid() turns
// such a picture down.
StreamPixelFormat streamPixelFormatOf(uint32_t spaVideoFormat) {
    switch (spaVideoFormat) {
    case SPA_VIDEO_FORMAT_BGRx:
        return StreamPixelFormat::BGRx;
    case SPA_VIDEO_FORMAT_BGRA:
        return StreamPixelFormat::BGRA;
    case SPA_VIDEO_FORMAT_RGBx:
        return StreamPixelFormat::RGBx;
    case SPA_VIDEO_FORMAT_RGBA:
        return StreamPixelFormat::RGBA;
    case SPA_VIDEO_FORMAT_xRGB:
        return StreamPixelFormat::xRGB;
    case SPA_VIDEO_FORMAT_ARGB:
        return StreamPixelFormat::ARGB;
    case SPA_VIDEO_FORMAT_xBGR:
        return StreamPixelFormat::xBGR;
    case SPA_VIDEO_FORMAT_ABGR:
        return StreamPixelFormat::ABGR;
    default:
        return StreamPixelFormat::Unknown;
    }
}

bool StreamPicture::valid() const {
    Layout l;
    // The sides are bounded before they are multiplied, so width x 4 stays at or below 65536. The
    // stride test also refuses negative strides, which the casts to size_t below depend on.
    if (!data || !layoutOf(format, l) || size.width() <= 0 || size.height() <= 0 ||
        size.width() > kMaxSide || size.height() > kMaxSide || stride < size.width() * 4)
        return false;
    // The last row needs just its pixels, not a full stride: 100 x 50 pixels with a stride of 512
    // need 512 x 49 + 400 = 25488 bytes.
    return bytes >= size_t(stride) * size_t(size.height() - 1) + size_t(size.width()) * 4;
}

bool copyStreamPicture(const StreamPicture& picture, const QRect& area, QImage& image) {
    if (area.isEmpty() || area.width() > kMaxSide || area.height() > kMaxSide || !picture.valid())
        return false;
    Layout l;
    // The result can be ignored, since valid() has already found a layout for this format.
    layoutOf(picture.format, l);
    if (image.size() != area.size() || image.format() != QImage::Format_ARGB32)
        image = QImage(area.size(), QImage::Format_ARGB32);
    // QImage is null when its memory could not be allocated.
    if (image.isNull())
        return false;
    const QRect inside = area.intersected(QRect(QPoint(0, 0), picture.size));
    // Black is needed just where the area sticks out of the picture; otherwise the rows below
    // overwrite every pixel of a reused image.
    if (inside != area)
        image.fill(0xFF000000u);
    if (inside.isEmpty())
        return true;
    // Where the copied part starts in the image: an area beginning at x = -10 meets the picture at
    // x = 0, so at.x() is 10 and ten columns stay black.
    const QPoint at = inside.topLeft() - area.topLeft();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uint8_t* in =
            picture.data + size_t(y) * size_t(picture.stride) + size_t(inside.x()) * 4;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(at.y() + y - inside.top())) + at.x();
        convertRow(in, out, inside.width(), picture.format, l);
    }
    return true;
}

// Every check that answers false comes before the first write to state. Keep that order, or
// malformed metadata would leave state half changed.
bool takeStreamCursor(const void* meta, size_t bytes, StreamCursorState& state) {
    if (!meta || bytes < sizeof(spa_meta_cursor))
        return false;
    spa_meta_cursor cursor;
    std::memcpy(&cursor, meta, sizeof cursor);
    if (cursor.id == 0)
        return true;
    const QPoint position(cursor.position.x, cursor.position.y);
    // The metadata carries a position alone, so the image and visible stay as they were.
    if (cursor.bitmap_offset == 0) {
        state.known = true;
        state.position = position;
        return true;
    }
    // The bitmap header must start behind the cursor header and end within the metadata, or the
    // copy below would read outside it.
    if (cursor.bitmap_offset < sizeof(spa_meta_cursor) ||
        size_t(cursor.bitmap_offset) + sizeof(spa_meta_bitmap) > bytes)
        return false;
    const auto* base = static_cast<const uint8_t*>(meta);
    spa_meta_bitmap bitmap;
    std::memcpy(&bitmap, base + cursor.bitmap_offset, sizeof bitmap);
    if (bitmap.format == 0) {
        // No new picture: the pointer keeps its image.
        state.known = true;
        state.position = position;
        return true;
    }
    // The old image and its serial stay in state; position updates alone do not show it again, but
    // a new bitmap below does.
    if (bitmap.offset == 0 || bitmap.size.width == 0 || bitmap.size.height == 0) {
        state.known = true;
        state.visible = false;
        state.position = position;
        return true;
    }
    // Capping one above the limit keeps huge unsigned sizes from turning negative as int, yet they
    // still fail the check below: 3000000000 becomes 1025.
    const int w = int(std::min<uint32_t>(bitmap.size.width, kMaxCursorSide + 1));
    const int h = int(std::min<uint32_t>(bitmap.size.height, kMaxCursorSide + 1));
    StreamPicture picture;
    picture.format = streamPixelFormatOf(bitmap.format);
    picture.size = QSize(w, h);
    picture.stride = bitmap.stride;
    const size_t pixelsAt = size_t(cursor.bitmap_offset) + size_t(bitmap.offset);
    if (w > kMaxCursorSide || h > kMaxCursorSide || bitmap.offset < sizeof(spa_meta_bitmap) ||
        pixelsAt >= bytes)
        return false;
    picture.data = base + pixelsAt;
    // valid() measures the rows against what remains of the metadata after the first pixel. The
    // check above ensures that this does not wrap below zero.
    picture.bytes = bytes - pixelsAt;
    Layout l;
    if (!picture.valid() || !layoutOf(picture.format, l))
        return false;

    CursorImage image;
    image.width = w;
    image.height = h;
    // A hotspot outside the bitmap moves to its nearest edge pixel. Both sides are at least 1
    // here, so the clamp range is never reversed.
    image.hotX = std::clamp(cursor.hotspot.x, 0, w - 1);
    image.hotY = std::clamp(cursor.hotspot.y, 0, h - 1);
    // Each accepted bitmap gets a new serial, even when its pixels equal the previous ones.
    image.serial = state.image.serial + 1;
    image.pixels.resize(size_t(w) * size_t(h));
    // The stream's bitmap has straight alpha; pointer images are kept
    // premultiplied.
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = picture.data + size_t(y) * size_t(picture.stride);
        for (int x = 0; x < w; ++x, in += 4) {
            const uint32_t a = l.a < 0 ? 255u : in[l.a];
            // Scales a colour by alpha, rounded to the nearest value: 200 at alpha 128 gives
            // (25600 + 127) / 255 = 100. Alpha 255 leaves the colour unchanged.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            image.pixels[size_t(y) * size_t(w) + size_t(x)] =
                a << 24 | pre(in[l.r]) << 16 | pre(in[l.g]) << 8 | pre(in[l.b]);
        }
    }
    state.known = true;
    state.visible = true;
    state.position = position;
    state.image = std::move(image);
    return true;
}

} // namespace sc
