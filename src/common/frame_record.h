// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/typed_stream.h"

#include <cstdint>
#include <vector>

namespace sc {

// One rectangle of a frame record; right and bottom are exclusive. In a
// changed-rectangle record the payload is where the rectangle's pixels lie in
// the record's inflated block; in a key record both are 0 and the rectangle
// only says where the picture differs from the one before.
struct TKFrameRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t payloadOffset = 0;
    int32_t payloadSize = 0;
    // Set while decoding: a later record paints over the whole rectangle.
    bool hidden = false;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// One record of the frame store: a picture that starts showing at `time`.
struct TKFrameRecord {
    static constexpr uint8_t kKey = 0;
    static constexpr uint8_t kChanged = 1;
    static constexpr uint8_t kFormatPalette = 0; // 8-bit palette BMP payloads
    static constexpr uint8_t kFormatRaw = 1;     // raw 32-bit pixels

    uint8_t kind = kKey;
    double time = 1.0; // frame number, 1-based, fractions allowed
    int64_t offset = 0;
    int32_t size = 0; // Z + 8; 0 when the record has no block
    uint8_t format = kFormatRaw;
    int32_t width = 0; // 0 x 0: an empty record that shows nothing
    int32_t height = 0;
    std::vector<TKFrameRect> rects;

    // Kept for the SWF export of the record.
    TKStream swfCache;
    int32_t swfPartCount = 0;
    bool swfPreviousPlaced = false;
    // What the cached parts lie on when not on the previous picture: nothing
    // (kSwfOnNothing), the scene's first picture (-1) or the picture of
    // record swfReference.
    static constexpr int32_t kSwfOnNothing = -2;
    int32_t swfReference = kSwfOnNothing;
    // Copy of `time` kept by the timing snapshot.
    double savedTime = 0.0;

    bool isEmpty() const { return width == 0 || height == 0; }
};

// The stored form of one frame record, the same in a frame index and in a
// recording's frame log: kind (byte), time (double), offset (int64, or int32
// in the oldest index format), size, format (byte), width, height and the
// rectangle count (int32 each), then per rectangle left, top, right, bottom,
// payload offset and payload size (int32 each).
inline constexpr int64_t kFrameRectBytes = 24;
// Bytes of a record without rectangles.
constexpr int64_t frameRecordHeadBytes(bool wideOffset) {
    return 1 + 8 + (wideOffset ? 8 : 4) + 4 + 1 + 4 + 4 + 4;
}

// Writes `record` with a 64-bit offset.
void writeFrameRecord(TKStream& out, const TKFrameRecord& record);
// Reads one record into `record` (replacing it). False when the stream ends
// inside it or the rectangle count is negative or larger than the bytes left;
// the fields' values are the caller's to check.
bool readFrameRecord(TKStream& in, TKFrameRecord& record, bool wideOffset = true);

} // namespace sc
