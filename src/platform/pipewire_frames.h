// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/screen_cursor.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>

namespace sc {

// The byte orders of 32-bit pixels a screen stream may hand over (the names
// give the bytes in memory, first to last).
enum class StreamPixelFormat { Unknown, BGRx, BGRA, RGBx, RGBA, xRGB, ARGB, xBGR, ABGR };

// The pixel format of a PipeWire video format number (enum spa_video_format).
StreamPixelFormat streamPixelFormatOf(uint32_t spaVideoFormat);

// One picture of a stream as it lies in memory.
struct StreamPicture {
    const uint8_t* data = nullptr;
    // Bytes from one row to the next; at least width x 4.
    int stride = 0;
    QSize size;
    StreamPixelFormat format = StreamPixelFormat::Unknown;
    // Bytes that data may be read at.
    size_t bytes = 0;

    bool valid() const;
};

// Copies the area (picture coordinates) of a picture into image: the area's
// size, Format_ARGB32, every alpha 255, black where the area lies outside
// the picture. An image of that size and format is reused. False when the
// area is empty or larger than a picture may be, or the picture is not
// valid.
bool copyStreamPicture(const StreamPicture& picture, const QRect& area, QImage& image);

// What the stream's cursor metadata said last.
struct StreamCursorState {
    // The stream said where the pointer is (it may lie outside the picture).
    bool known = false;
    bool visible = false;
    QPoint position;
    CursorImage image;
};

// Takes the cursor metadata of one buffer (a struct spa_meta_cursor of
// `bytes` bytes, with its bitmap when it has one) into state: a cursor id
// of 0 leaves it unchanged, a new bitmap replaces the image (with a new
// serial), a bitmap without pixels hides the pointer. Malformed metadata
// (offsets or sizes beyond the bytes) changes nothing and answers false.
bool takeStreamCursor(const void* meta, size_t bytes, StreamCursorState& state);

} // namespace sc
