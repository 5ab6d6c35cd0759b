// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_record.h"

#include <iterator>

namespace sc {

namespace {

// A rectangle's fields in their stored order.
constexpr int32_t TKFrameRect::*kRectFields[] = {
    &TKFrameRect::left,   &TKFrameRect::top,           &TKFrameRect::right,
    &TKFrameRect::bottom, &TKFrameRect::payloadOffset, &TKFrameRect::payloadSize,
};
// Six int32 fields make 24 bytes. readFrameRecord divides the bytes left by this constant, so a
// field added to the table without changing it must stop the build.
static_assert(std::size(kRectFields) * 4 == kFrameRectBytes);

} // namespace

void writeFrameRecord(TKStream& s, const TKFrameRecord& r) {
    s.writeByte(r.kind);
    s.writeDouble(r.time);
    s.writeInt64(r.offset);
    s.writeInteger(r.size);
    s.writeByte(r.format);
    s.writeInteger(r.width);
    s.writeInteger(r.height);
    s.writeInteger(int32_t(r.rects.size()));
    for (const TKFrameRect& q : r.rects)
        for (const auto field : kRectFields)
            s.writeInteger(q.*field);
}

bool readFrameRecord(TKStream& s, TKFrameRecord& r, bool wideOffset) {
    // Also resets what the stream does not hold, such as the SWF cache and the times snapshot, so
    // a reused record carries nothing over.
    r = TKFrameRecord();
    r.kind = s.readByte();
    r.time = s.readDouble();
    // A 32-bit offset is widened with its sign, so a negative one stays negative and parseIndex
    // can reject it.
    r.offset = wideOffset ? s.readInt64() : int64_t(s.readInteger());
    r.size = s.readInteger();
    r.format = s.readByte();
    r.width = s.readInteger();
    r.height = s.readInteger();
    const int32_t n = s.readInteger();
    // The count is checked against the bytes left before anything is
    // allocated for it.
    if (s.failed() || n < 0 || n > s.remaining() / kFrameRectBytes)
        return false;
    r.rects.resize(size_t(n));
    for (TKFrameRect& q : r.rects)
        for (const auto field : kRectFields)
            q.*field = s.readInteger();
    // The rectangle reads are not tested one by one; this answer covers them together.
    return !s.failed();
}

} // namespace sc
