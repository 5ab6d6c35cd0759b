// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_writer.h"

#include "swf_check.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

// Checks FSWFStream by the bytes it gives back and by its failed state. Values go in as bit
// fields, whole bytes or words, tag headers and borrowed chunks, and toBytes then joins them into
// one vector that the tests compare as hex text. Fields fill each byte from its top bit, while
// words and tag lengths are stored low byte first. A write that does not fit marks the stream as
// failed, and that state stays.
std::vector<uint8_t> bytesOf(const FSWFStream& s) {
    return s.toBytes();
}

} // namespace

TEST(SwfBitWriter, WriteBitsRangeAndPacking) {
    struct Row {
        int64_t value;
        int bits;
        bool ok;
        const char* bytes; // after flushBits
    };
    // writeBits takes a value when its magnitude is at most 2^bits - 1, whatever its sign, and
    // stores the low bits. -3 in 3 bits is 101, and the flush pads it to 1010 0000, A0. The last
    // row fails on the width alone: 32 bits is the widest field accepted.
    const Row rows[] = {
        {-3, 3, true, "A0"}, // 101
        {7, 3, true, "E0"},  // loose bound: 2^3 - 1 passes
        {8, 3, false, ""},   //
        {-8, 3, false, ""},  //
        {-7, 3, true, "20"}, // magnitude 7 passes, low bits 001
        {0, 0, true, ""},    // a zero-width field takes only 0
        {1, 0, false, ""},   //
        {0xFFFFFFFF, 32, true, "FF FF FF FF"},
        {-1, 32, true, "FF FF FF FF"},
        {1, 33, false, ""},
    };
    for (const Row& r : rows) {
        FSWFStream s;
        s.writeBits(r.value, r.bits, "test");
        s.flushBits();
        EXPECT_EQ(!s.failed(), r.ok)
            << r.value << " in " << r.bits << " bits: " << s.status().message();
        // Rejected rows carry an empty string as a placeholder, so only their failed state is
        // checked.
        if (r.ok) {
            EXPECT_EQ(hexDump(bytesOf(s)), hexDump(hexBytes(r.bytes)))
                << r.value << " in " << r.bits << " bits";
        }
    }
}

TEST(SwfBitWriter, SignedAndUnsignedFieldsAreExact) {
    struct Row {
        bool isSigned;
        int64_t value;
        int bits;
        bool ok;
    };
    // Unlike writeBits, these two hold to the exact range of the field. A signed field of n bits
    // takes -2^(n-1) to 2^(n-1) - 1, so 3 bits give -4..3 and 18 bits end at 131071. An unsigned
    // one takes 0 to 2^n - 1.
    const Row rows[] = {
        {true, -4, 3, true},       {true, 3, 3, true},          {true, 4, 3, false},
        {true, -5, 3, false},      {true, 131071, 18, true},    {true, 131072, 18, false},
        {false, 7, 3, true},       {false, 8, 3, false},        {false, -1, 3, false},
        {false, 0xFFFF, 16, true}, {false, 0x10000, 16, false},
    };
    for (const Row& r : rows) {
        FSWFStream s;
        if (r.isSigned)
            s.writeSB(r.value, r.bits, "field");
        else
            s.writeUB(r.value, r.bits, "field");
        EXPECT_EQ(!s.failed(), r.ok) << (r.isSigned ? "SB " : "UB ") << r.value << "/" << r.bits;
    }
}

TEST(SwfBitWriter, ErrorNamesFieldAndValueAndSticks) {
    FSWFStream s;
    // 17 signed bits end at 65535, so this write fails. The next one would fail as well, 99 being
    // above 3, but must not replace the first message.
    s.writeSB(70000, 17, "MATRIX.TranslateX");
    s.writeUB(99, 2, "later");
    ASSERT_TRUE(s.failed());
    const std::string& message = s.status().message();
    EXPECT_EQ(s.status().kind(), ErrorKind::Failed);
    EXPECT_NE(message.find("MATRIX.TranslateX"), std::string::npos) << message;
    EXPECT_NE(message.find("70000"), std::string::npos) << message;
    EXPECT_EQ(message.find("later"), std::string::npos);
}

TEST(SwfBitWriter, BitCount) {
    struct Row {
        uint32_t magnitude;
        int extra, expected;
    };
    // The expected count is the bits of the magnitude plus extra: 256 needs 9, and 1 more for a
    // sign makes 10. Zero needs none of its own, so it gives just extra. The result is not capped
    // at 32, as the last row shows.
    const Row rows[] = {{0, 1, 1}, {1, 1, 2}, {255, 0, 8},    {256, 1, 10},
                        {0, 0, 0}, {3, 0, 2}, {65536, 1, 18}, {0xFFFFFFFF, 1, 33}};
    for (const Row& r : rows)
        EXPECT_EQ(FSWFStream::bitCount(r.magnitude, r.extra), r.expected)
            << r.magnitude << ", " << r.extra;
    EXPECT_EQ(FSWFStream::maxAbs4(3, -12800, 9600, 0), 12800u);
    // The magnitude of INT32_MIN is 2^31, one more than int32_t can hold, so the result has to be
    // unsigned.
    EXPECT_EQ(FSWFStream::maxAbs4(INT32_MIN, 0, 0, 0), 2147483648u);
}

TEST(SwfBitWriter, WholeValuesContinueAtBitPosition) {
    FSWFStream s;
    s.writeUB(1, 1);
    // The single 1 bit and the eight of 0xFF make nine ones in a row, which the flush pads to FF
    // 80.
    s.writeByte(0xFF); // not aligned first
    s.flushBits();
    s.writeWord(0x1234);
    s.writeDWord(uint32_t(-2));
    s.writeByte(0x1FF); // higher bits are dropped, never rejected
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(hexDump(bytesOf(s)), "FF 80 34 12 FE FF FF FF FF");
}

TEST(SwfBitWriter, ScopedWriterFlushes) {
    FSWFStream s;
    {
        // The end of this scope flushes the three bits 101 to A0. Without that flush the 0xAA
        // below would continue at bit 3 and the output would be B5 40.
        SwfBitWriter bits(s);
        bits.writeUB(5, 3);
    }
    s.writeByte(0xAA);
    EXPECT_EQ(hexDump(bytesOf(s)), "A0 AA");
}

TEST(SwfBitWriter, TagHeaders) {
    struct Row {
        uint16_t code;
        size_t length;
        const char* header;
    };
    // A header is code * 64 + length as a 16-bit word. For code 26 and length 62 that is 0x06BE,
    // written BE 06. A length part of 63 announces a 32-bit length after the word, so 62 is the
    // longest short form.
    const Row rows[] = {
        {0, 0, "00 00"},                  // End
        {1, 0, "40 00"},                  // ShowFrame
        {26, 62, "BE 06"},                // 62 bytes: short form
        {26, 63, "BF 06 3F 00 00 00"},    // 63 bytes: long form
        {21, 10, "7F 05 0A 00 00 00"},    // bitmap tags always long
        {20, 0, "3F 05 00 00 00 00"},     //
        {35, 1, "FF 08 01 00 00 00"},     //
        {36, 5, "3F 09 05 00 00 00"},     //
        {39, 70000, "FF 09 70 11 01 00"}, //
    };
    for (const Row& r : rows) {
        FSWFStream s;
        s.writeTagHeader(r.code, r.length);
        EXPECT_EQ(hexDump(bytesOf(s)), hexDump(hexBytes(r.header)))
            << "code " << r.code << " length " << r.length;
    }
    FSWFStream bad;
    // The code has the upper ten bits of the word, so 1023 is the highest that fits.
    bad.writeTagHeader(1024, 0);
    EXPECT_TRUE(bad.failed());
}

TEST(SwfBitWriter, RawTagHeaders) {
    // Must be at least as long as the longest row below, 63 bytes, because both the writer and the
    // expected vector read length bytes from it.
    const uint8_t data[70] = {1, 2, 3};
    struct Row {
        uint16_t code;
        size_t length;
        const char* header;
    };
    const Row rows[] = {
        {21, 10, "4A 05"},             // raw bitmap tags keep the short form
        {86, 3, "BF 15 03 00 00 00"},  // DefineSceneAndFrameLabelData always long
        {12, 62, "3E 03"},             //
        {12, 63, "3F 03 3F 00 00 00"}, //
    };
    for (const Row& r : rows) {
        FSWFStream s;
        s.writeRawTag(r.code, r.length, data);
        std::vector<uint8_t> expected = hexBytes(r.header);
        expected.insert(expected.end(), data, data + r.length);
        EXPECT_EQ(hexDump(bytesOf(s)), hexDump(expected)) << "code " << r.code;
        // The payload stays one borrowed chunk, and only the header is the stream's own.
        EXPECT_EQ(s.chunkCount(), 1u);
    }
}

TEST(SwfBitWriter, ChunksTravelByReferenceInOrder) {
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 31 + 7);
    const uint8_t small[] = {0xEE, 0xDD};

    FSWFStream body;
    body.writeWord(0x0102);
    // The stream keeps a pointer, not a copy, so big and small must stay alive and unresized until
    // the last toBytes call on out.
    body.appendChunk(big.data(), big.size());
    body.writeByte(0x03);
    body.appendChunk(small, sizeof small);
    ASSERT_EQ(body.getSize(), 2 + big.size() + 1 + 2);

    FSWFStream out;
    out.writeByte(0xAB);
    // Puts a long header in front and takes over the body's own bytes and chunks, keeping their
    // interleaved order.
    out.writeTag(21, body);
    out.writeByte(0xCD);
    EXPECT_EQ(body.getSize(), 0u); // moved over
    EXPECT_FALSE(out.failed());
    // Only the small own bytes were copied; the blocks still point at the source.
    EXPECT_EQ(out.ownSize(), 1u + 6 + 2 + 1 + 1);
    EXPECT_EQ(out.chunkCount(), 2u);

    std::vector<uint8_t> expected = {0xAB};
    auto header = hexBytes("7F 05");
    expected.insert(expected.end(), header.begin(), header.end());
    // 100005 bytes, 0x186A5, so the loop below appends A5 86 01 00.
    uint32_t len = uint32_t(2 + big.size() + 1 + 2);
    for (int i = 0; i < 4; ++i)
        expected.push_back(uint8_t(len >> (8 * i)));
    expected.insert(expected.end(), {0x02, 0x01});
    expected.insert(expected.end(), big.begin(), big.end());
    expected.push_back(0x03);
    expected.insert(expected.end(), small, small + 2);
    expected.push_back(0xCD);
    std::vector<uint8_t> actual = bytesOf(out);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected);
    // Output does not consume the stream.
    EXPECT_TRUE(bytesOf(out) == expected);
}

TEST(SwfBitWriter, MisuseIsAnErrorNotACrash) {
    const uint8_t data[] = {1};
    FSWFStream a;
    // One bit leaves the stream inside a byte. A chunk can only start on a byte boundary, and
    // appendChunk reports an error instead of padding.
    a.writeUB(1, 1);
    a.appendChunk(data, 1);
    EXPECT_TRUE(a.failed());

    FSWFStream body;
    body.writeUB(1, 3); // body left unaligned
    FSWFStream b;
    b.writeTag(12, body);
    EXPECT_TRUE(b.failed());

    FSWFStream failedBody;
    // 9 does not fit in 2 bits. writeTag must hand the body's error on to the outer stream with
    // the field name intact, or the cause would be lost.
    failedBody.writeUB(9, 2, "inner");
    FSWFStream c;
    c.writeTag(12, failedBody);
    ASSERT_TRUE(c.failed());
    EXPECT_NE(c.status().message().find("inner"), std::string::npos);
}
