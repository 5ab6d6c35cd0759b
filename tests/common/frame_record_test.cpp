// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_record.h"

#include "common/byte_order.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace sc;

namespace {

// Checks the codec for a single frame record: records are written to a memory stream with
// writeFrameRecord, read back with readFrameRecord and compared field by field. record builds a
// test record from plain values, and expectSame compares two of them. One test compares the
// written bytes with a layout built by hand instead; others give the reader the older form with a
// 32-bit offset, cut records and wrong rectangle counts. The stream has one position for writing
// and reading, so it goes back to 0 in between.
TKFrameRecord record(uint8_t kind, double time, int64_t offset, int32_t size, uint8_t format,
                     int32_t width, int32_t height, std::vector<TKFrameRect> rects) {
    TKFrameRecord r;
    r.kind = kind;
    r.time = time;
    r.offset = offset;
    r.size = size;
    r.format = format;
    r.width = width;
    r.height = height;
    r.rects = std::move(rects);
    return r;
}

void expectSame(const TKFrameRecord& a, const TKFrameRecord& b) {
    EXPECT_EQ(a.kind, b.kind);
    // Bit for bit, so that NaN and -0.0 count too.
    EXPECT_EQ(std::memcmp(&a.time, &b.time, sizeof(double)), 0) << a.time << " " << b.time;
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Guards the indexing of b.rects below. In a helper a failed ASSERT only leaves the helper, so
    // the calling test runs on.
    ASSERT_EQ(a.rects.size(), b.rects.size());
    for (size_t i = 0; i < a.rects.size(); ++i) {
        const TKFrameRect& p = a.rects[i];
        const TKFrameRect& q = b.rects[i];
        EXPECT_EQ(std::vector<int32_t>(
                      {p.left, p.top, p.right, p.bottom, p.payloadOffset, p.payloadSize}),
                  std::vector<int32_t>(
                      {q.left, q.top, q.right, q.bottom, q.payloadOffset, q.payloadSize}))
            << "rectangle " << i;
    }
}

} // namespace

TEST(FrameRecordCodec, RoundTripsEveryFieldAtItsEdges) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The codec passes unusual values through unchanged: negative sizes and rectangles with left
    // past right survive here, though the index reader refuses them. The 300 rectangles make a
    // record of 34 + 300 * 24 = 7,234 bytes.
    const TKFrameRecord cases[] = {
        record(0, 1.0, 0, 0, 0, 0, 0, {}),
        record(1, 1.5, 8, 9, 1, 1, 1, {{0, 0, 1, 1, 0, 4}}),
        record(255, -0.0, INT64_MAX, hi, 255, hi, hi, {{lo, lo, hi, hi, lo, hi}}),
        record(7, nan, INT64_MIN, lo, 2, lo, lo, {{hi, hi, lo, lo, hi, lo}, {1, 2, 3, 4, 5, 6}}),
        record(1, std::numeric_limits<double>::infinity(), int64_t(1) << 40, -1, 1, 1920, 1080,
               std::vector<TKFrameRect>(300, TKFrameRect{10, 20, 30, 40, 50, 60})),
        record(0, std::numeric_limits<double>::denorm_min(), 1, 1, 0, 640, 480, {}),
    };
    for (const TKFrameRecord& c : cases) {
        TKStream s;
        writeFrameRecord(s, c);
        EXPECT_EQ(s.size(), frameRecordHeadBytes(true) + int64_t(c.rects.size()) * kFrameRectBytes);
        s.setPosition(0);
        TKFrameRecord back;
        back.rects.push_back({}); // replaced, not appended to
        ASSERT_TRUE(readFrameRecord(s, back));
        EXPECT_EQ(s.remaining(), 0);
        expectSame(c, back);
    }
}

TEST(FrameRecordCodec, WritesTheStoredLayout) {
    TKStream s;
    // The bytes within the offset and within the size all differ, so a wrong byte order shows up:
    // the offset has to come out as 08 07 and so on down to 01.
    writeFrameRecord(
        s, record(1, 2.5, 0x0102030405060708, 0x11223344, 1, 640, 480, {{1, 2, 3, 4, 5, 6}}));
    std::vector<uint8_t> want{1};
    uint64_t time;
    const double t = 2.5;
    std::memcpy(&time, &t, 8);
    putLE<uint64_t>(want, time);
    putLE<int64_t>(want, 0x0102030405060708);
    putLE<int32_t>(want, 0x11223344);
    want.push_back(1);
    for (int32_t v : {640, 480, 1, 1, 2, 3, 4, 5, 6})
        putLE<int32_t>(want, v);
    EXPECT_EQ(s.bytes(), want);
}

TEST(FrameRecordCodec, ReadsTheNarrowOffsetOfTheOldIndex) {
    TKStream s;
    s.writeByte(0);
    s.writeDouble(3.0);
    s.writeInteger(-5); // offset
    s.writeInteger(100);
    s.writeByte(1);
    for (int32_t v : {8, 6, 0})
        s.writeInteger(v);
    // 1 + 8 + 4 + 4 + 1 + 3 * 4 = 30 bytes, four fewer than the wide form.
    EXPECT_EQ(s.size(), frameRecordHeadBytes(false));
    s.setPosition(0);
    TKFrameRecord r;
    // The 32-bit -5 has to be sign-extended into the 64-bit offset.
    ASSERT_TRUE(readFrameRecord(s, r, false));
    expectSame(r, record(0, 3.0, -5, 100, 1, 8, 6, {}));
}

TEST(FrameRecordCodec, RefusesCutAndImpossibleCounts) {
    TKStream full;
    writeFrameRecord(full,
                     record(1, 1.0, 0, 20, 1, 4, 4, {{0, 0, 2, 2, 0, 16}, {2, 2, 4, 4, 16, 16}}));
    // Every cut inside the record, the rectangles' bytes included.
    for (int64_t cut = 0; cut < full.size(); ++cut) {
        std::vector<uint8_t> bytes(full.bytes().begin(), full.bytes().begin() + cut);
        TKStream s;
        s.setBytes(bytes);
        TKFrameRecord r;
        EXPECT_FALSE(readFrameRecord(s, r)) << "cut at " << cut;
    }
    for (int32_t count : {-1, INT32_MIN, 3, INT32_MAX}) {
        TKStream s;
        s.setBytes(full.bytes());
        // The count is the last four bytes of the 34-byte head, at byte 30. A count of 3 needs 72
        // bytes of rectangles where 48 follow.
        s.setPosition(frameRecordHeadBytes(true) - 4);
        s.writeInteger(count);
        s.setPosition(0);
        TKFrameRecord r;
        EXPECT_FALSE(readFrameRecord(s, r)) << "count " << count;
        // A refused count must not have sized the vector: INT32_MAX rectangles of 24 bytes would
        // ask for about 51 GB.
        EXPECT_LE(r.rects.size(), 2u);
    }
}
