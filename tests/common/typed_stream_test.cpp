// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/typed_stream.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sc;
using sc::test::readFile;
using sc::test::TempDir;
using sc::test::writeFile;

namespace {

// Taking ints lets one braced list mix numbers such as 0xAB with character literals and avoids
// narrowing errors. The cast keeps the low eight bits of each value.
std::vector<uint8_t> bytesOf(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// Reads start at the first byte without a setPosition call, so the tests using this rely on
// setBytes leaving the position at 0. The version is set separately because the bytes carry none.
TKStream streamOf(std::vector<uint8_t> bytes, uint8_t major = 11, uint8_t minor = 0) {
    TKStream s;
    s.setBytes(std::move(bytes));
    s.setVersion(major, minor);
    return s;
}

} // namespace

TEST(TypedStream, NewStreamIsVersion110AndVersionFollowsBytes) {
    TKStream s;
    EXPECT_EQ(s.getVersion(), 110);
    EXPECT_EQ(s.size(), 0);
    // The version is one number, major times ten plus minor: 8 and 2 give 82, and a new stream's
    // 110 stands for 11.0.
    s.setVersion(8, 2);
    EXPECT_EQ(s.getVersion(), 82);
}

// The fields lie one after another without padding or type marks, 30 bytes in all, so a reader
// must ask for the same types in the same order. Negative numbers are two's complement, low byte
// first: -2 is 0xFFFE and is stored as FE FF, and -0x01020304 is 0xFEFDFCFC and is stored as FC FC
// FD FE.
TEST(TypedStream, ScalarsAreLittleEndianAndRoundTrip) {
    TKStream s;
    s.writeByte(0xAB);
    s.writeBoolean(true);
    s.writeWord(0x1234);
    s.writeSmallInt(-2);
    s.writeInteger(-0x01020304);
    s.writeCardinal(0xCAFEBABE);
    s.writeInt64(-0x0102030405060708LL);
    s.writeDouble(1.25);
    EXPECT_EQ(s.bytes(), bytesOf({0xAB, 0x01, 0x34, 0x12, 0xFE, 0xFF, 0xFC, 0xFC, 0xFD, 0xFE,
                                  0xBE, 0xBA, 0xFE, 0xCA, 0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC,
                                  0xFD, 0xFE, 0,    0,    0,    0,    0,    0,    0xF4, 0x3F}));
    s.setPosition(0);
    EXPECT_EQ(s.readByte(), 0xAB);
    EXPECT_TRUE(s.readBoolean());
    EXPECT_EQ(s.readWord(), 0x1234);
    EXPECT_EQ(s.readSmallInt(), -2);
    EXPECT_EQ(s.readInteger(), -0x01020304);
    EXPECT_EQ(s.readCardinal(), 0xCAFEBABEu);
    EXPECT_EQ(s.readInt64(), -0x0102030405060708LL);
    EXPECT_EQ(s.readDouble(), 1.25);
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(s.remaining(), 0);
}

TEST(TypedStream, AnyNonZeroByteReadsAsTrue) {
    TKStream s = streamOf(bytesOf({0, 1, 2, 0xFF}));
    EXPECT_FALSE(s.readBoolean());
    EXPECT_TRUE(s.readBoolean());
    EXPECT_TRUE(s.readBoolean());
    EXPECT_TRUE(s.readBoolean());
}

TEST(TypedStream, RealsRoundHalfToEvenFromTheFloatsExactValue) {
    const float big = 3e9f;
    const struct {
        float value;
        int32_t stored;
    } cases[] = {
        {1.5f, 1500},
        {0.1f, 100},
        {0.0005f, 1},
        {-0.0005f, -1},
        {0.0015f, 2},
        {-0.0025f, -2},
        {0.0f, 0},
        {-2147483.5f, -2147483500},
        {big, INT32_MAX},
        {-big, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The conversion is checked both directly and through the stream, so writeReal cannot
        // drift away from realToStored.
        EXPECT_EQ(realToStored(c.value), c.stored);
        TKStream s;
        s.writeReal(c.value);
        s.setPosition(0);
        EXPECT_EQ(s.readInteger(), c.stored);
    }
    // NaN has no place in the integer range and is stored as 0. It stands outside the table, apart
    // from the values that are scaled or clamped.
    EXPECT_EQ(realToStored(std::nanf("")), 0);
    TKStream s;
    // Writing the plain integer 333 fixes the reading side on its own: readReal must divide by
    // 1000 and return the float nearest to 0.333.
    s.writeInteger(333);
    s.setPosition(0);
    EXPECT_EQ(s.readReal(), 0.333f);
}

// A string is a 16-bit length followed by that many bytes. The length counts stored bytes, not
// UTF-8 bytes: the five bytes of the accented word become four, since its last letter shrinks from
// C3 A9 to E9. Raw strings share the length prefix but skip the conversion.
TEST(TypedStream, StringsUseTheCodePageAndRawStringsKeepBytes) {
    TKStream s;
    EXPECT_TRUE(s.writeString(""));
    EXPECT_TRUE(s.writeString("caf\xC3\xA9")); // "café" in UTF-8
    // The explicit length 2 is needed because the text begins with a zero byte, which would
    // otherwise end the literal and leave an empty string.
    EXPECT_TRUE(s.writeRawString(std::string("\x00\xFF", 2)));
    EXPECT_EQ(s.bytes(), bytesOf({0, 0, 4, 0, 'c', 'a', 'f', 0xE9, 2, 0, 0x00, 0xFF}));
    EXPECT_FALSE(s.lossy());
    s.setPosition(0);
    EXPECT_EQ(s.readString(), "");
    EXPECT_EQ(s.readString(), "caf\xC3\xA9");
    EXPECT_EQ(s.readRawString(), std::string("\x00\xFF", 2));
    EXPECT_FALSE(s.failed());
}

TEST(TypedStream, UnrepresentableTextIsReportedAsLossy) {
    TKStream s;
    // The three UTF-8 bytes are one character, so one question mark is stored, not three. The
    // false result concerns this call, while lossy() stays set on the stream until clearLossy.
    EXPECT_FALSE(s.writeString("\xE6\x97\xA5")); // a CJK character CP1252 lacks
    EXPECT_TRUE(s.lossy());
    s.setPosition(0);
    EXPECT_EQ(s.readString(), "?");
    s.clearLossy();
    EXPECT_FALSE(s.lossy());
}

// The length field has 16 bits, so it holds the text length modulo 65536, and just that many bytes
// may follow it. 65536 wraps to 0 and 65537 to 1. Writing the full text behind a wrapped length
// would make a reader take the leftover text for the next values.
TEST(TypedStream, LongStringsKeepTheStreamReadableAndReportTheLoss) {
    const struct {
        size_t length;
        uint16_t stored;
        bool ok;
    } cases[] = {{65535, 65535, true}, {65536, 0, false}, {65537, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // A different first letter shows which part of the text survives: for 65537 characters the
        // one stored byte must be the leading 'a', not an 'x' from further on.
        text[0] = 'a';
        TKStream s;
        EXPECT_EQ(s.writeString(text), c.ok);
        EXPECT_EQ(s.lossy(), !c.ok);
        s.writeByte(0x5A);
        // Two length bytes, the stored text and the marker byte: 65538, 3 and 4 bytes for the
        // three cases.
        EXPECT_EQ(s.size(), int64_t(2 + c.stored + 1));
        s.setPosition(0);
        EXPECT_EQ(s.readString(), text.substr(0, c.stored));
        EXPECT_EQ(s.readByte(), 0x5A); // the next value is still where it belongs
        EXPECT_FALSE(s.failed());
    }
}

TEST(TypedStream, ReadsPastTheEndGiveZeroAndStickyFailure) {
    TKStream s = streamOf(bytesOf({1, 2}));
    // Four bytes are wanted and two are there. The read gives 0 and leaves the position alone,
    // which is why readWord can still fetch both bytes afterwards.
    EXPECT_EQ(s.readInteger(), 0);
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.position(), 0); // a short value consumes nothing
    EXPECT_EQ(s.readWord(), 0x0201);
    EXPECT_TRUE(s.failed()); // stays set after a good read
    // Clearing the flag first proves that the next failure is newly raised, since the old one
    // would otherwise still be set.
    s.clearFailed();
    EXPECT_EQ(s.readByte(), 0);
    EXPECT_TRUE(s.failed());

    // A string whose length runs past the end.
    TKStream t = streamOf(bytesOf({5, 0, 'a', 'b'}));
    // The length says 5 but two characters follow. The result is empty instead of the partial
    // "ab", so callers never see a cut string as if it were whole.
    EXPECT_EQ(t.readString(), "");
    EXPECT_TRUE(t.failed());
}

// The bytes 0, 1, 20 and 21 pin the accepted range to 1 through 20. 0x81 shows that the high bit
// is not masked off, as that would turn it into 1. At the end of the stream the answer is false.
TEST(TypedStream, ObjectTagIsPeekedWithoutMoving) {
    const struct {
        int byte;
        bool tag;
    } cases[] = {{0, false}, {1, true}, {13, true}, {20, true}, {21, false}, {0x81, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        TKStream s = streamOf(bytesOf({c.byte}));
        EXPECT_EQ(s.isObjectTagNext(), c.tag);
        EXPECT_EQ(s.position(), 0);
        EXPECT_EQ(s.readByte(), c.byte);
        EXPECT_FALSE(s.isObjectTagNext()); // at the end
    }
}

TEST(TypedStream, EmptyBitmapIsTwoZeros) {
    TKStream s;
    // A null image is written as width 0 and height 0, four bytes each, with no block size or
    // pixel data after them.
    s.writeBitmap(QImage());
    EXPECT_EQ(s.bytes(), std::vector<uint8_t>(8, 0));
    s.setPosition(0);
    // Starting from a real 3 x 3 image shows that reading an empty bitmap succeeds and also
    // replaces what the caller passed in.
    QImage img = newBitmap(3, 3);
    EXPECT_TRUE(s.readBitmap(img));
    EXPECT_TRUE(img.isNull());
    EXPECT_EQ(s.remaining(), 0);
}

TEST(TypedStream, BitmapRoundTripsPixelsAndAlpha) {
    QImage img = newBitmap(2, 1);
    img.setPixel(0, 0, qRgba(10, 20, 30, 40));
    // A transparent pixel with strong colours shows that colour is not multiplied by alpha: 250,
    // 0, 128 with alpha 0 must come back as it was, where premultiplying would turn it to zeros.
    img.setPixel(1, 0, qRgba(250, 0, 128, 0));
    TKStream s;
    s.writeBitmap(img);
    // Stored form: width, height, block size, one zlib stream of B,G,R,A.
    ASSERT_GE(s.size(), 12);
    EXPECT_EQ(getLE<int32_t>(s.data()), 2);
    EXPECT_EQ(getLE<int32_t>(s.data() + 4), 1);
    // The block size counts the compressed bytes alone, without the 12 bytes of header before
    // them.
    EXPECT_EQ(getLE<int32_t>(s.data() + 8), s.size() - 12);
    uint8_t raw[8];
    // Two pixels of four bytes must inflate to exactly 8 bytes.
    ASSERT_TRUE(zlibInflateExact(s.data() + 12, size_t(s.size() - 12), raw, 8));
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 8), bytesOf({30, 20, 10, 40, 128, 0, 250, 0}));

    s.setPosition(0);
    QImage back;
    ASSERT_TRUE(s.readBitmap(back));
    EXPECT_EQ(back.format(), kBitmapFormat);
    EXPECT_EQ(back.size(), QSize(2, 1));
    EXPECT_EQ(back.pixel(0, 0), img.pixel(0, 0));
    EXPECT_EQ(back.pixel(1, 0), img.pixel(1, 0));
    EXPECT_FALSE(s.failed());
}

// At version 5.0 there is no block size field: width times height times four raw bytes follow the
// dimensions directly. The record is put together by hand and the version is changed before
// reading, because the version decides how readBitmap takes the bytes.
TEST(TypedStream, OldVersionsReadRawPixels) {
    TKStream s;
    s.writeInteger(1);
    s.writeInteger(1);
    s.write(bytesOf({1, 2, 3, 4}));
    s.writeByte(0x77);
    s.setVersion(5, 0);
    s.setPosition(0);
    QImage img;
    ASSERT_TRUE(s.readBitmap(img));
    EXPECT_EQ(img.pixel(0, 0), qRgba(3, 2, 1, 4));
    // The marker shows that exactly four pixel bytes were consumed, so a value stored after the
    // bitmap is still found.
    EXPECT_EQ(s.readByte(), 0x77);
}

TEST(TypedStream, DamagedBitmapsFailWithoutCrashing) {
    // Eight bytes of pixels, just right for a 2 x 1 bitmap. The cases below reuse this block with
    // wrong sizes around it.
    const std::vector<uint8_t> block = zlibCompress("\1\2\3\4\5\6\7\x08", 8);
    auto record = [&](int32_t w, int32_t h, int32_t c, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> out;
        putLE(out, w);
        putLE(out, h);
        putLE(out, c);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    // The first four bytes are a genuine beginning of the block, so the size field is right and it
    // is the inflating that must notice the missing end.
    std::vector<uint8_t> truncated(block.begin(), block.begin() + 4);
    // Most cases spoil one thing in an otherwise plausible record. A 2 x 2 bitmap needs 16 bytes
    // while the block yields 8, and 16384 x 16384 pixels would need 1 GiB for a block of a few
    // bytes. In the version 50 case the zero size field is read as pixel data, which gives four of
    // the eight bytes needed.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int version;
    } cases[] = {
        {"width too large", record(int32_t(kMaxBitmapSide + 1), 1, 0, {}), 110},
        {"negative height", record(1, -1, 0, {}), 110},
        {"huge area", record(16384, 16384, int32_t(block.size()), block), 110},
        {"size beyond the stream", record(2, 1, int32_t(block.size()) + 1, block), 110},
        {"negative size", record(2, 1, -1, block), 110},
        {"block inflates short", record(2, 2, int32_t(block.size()), block), 110},
        {"block cut short", record(2, 1, int32_t(truncated.size()), truncated), 110},
        {"not zlib", record(2, 1, 4, bytesOf({1, 2, 3, 4})), 110},
        {"missing size field", bytesOf({2, 0, 0, 0, 1, 0, 0, 0}), 110},
        {"raw pixels short", record(2, 1, 0, {}), 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TKStream s = streamOf(c.bytes, uint8_t(c.version / 10), uint8_t(c.version % 10));
        // The image starts out valid, so isNull below proves that a failed read clears it and
        // leaves no old picture behind.
        QImage img = newBitmap(1, 1);
        EXPECT_FALSE(s.readBitmap(img));
        EXPECT_TRUE(img.isNull());
        EXPECT_TRUE(s.failed());
    }
    // The intact record reads.
    TKStream ok = streamOf(record(2, 1, int32_t(block.size()), block));
    QImage img;
    EXPECT_TRUE(ok.readBitmap(img));
}

TEST(TypedStream, MemoryStreamOperations) {
    TKStream s;
    s.writeInteger(0x11111111);
    s.writeInteger(0x22222222);
    s.seek(2);
    s.writeWord(0xABCD); // overwrites in the middle, size unchanged
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(s.position(), 4);
    // The position may lie beyond the end without changing the size. The write then fills bytes 8
    // and 9 with zeros, puts 9 at index 10 and makes the size 11.
    s.seek(10);
    s.writeByte(9); // writing past the end zero-fills the gap
    EXPECT_EQ(s.bytes(), bytesOf({0x11, 0x11, 0xCD, 0xAB, 0x22, 0x22, 0x22, 0x22, 0, 0, 9}));

    s.seek(9);
    uint8_t buf[4] = {7, 7, 7, 7};
    // Bytes 9 and 10 are left, so two of the four come back and this does not count as a failure.
    EXPECT_EQ(s.read(buf, 4), 2u); // a plain read may be short
    EXPECT_FALSE(s.failed());
    s.seek(9);
    EXPECT_FALSE(s.readBytes(buf, 4)); // an exact read may not
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.position(), 9);

    TKStream copy;
    copy.writeByte(0xEE);
    // The source stands at position 9 here, yet all 11 bytes are copied, so a count of 0 ignores
    // the source position. They land after the one byte already written, giving 12.
    EXPECT_TRUE(copy.copyFrom(s)); // count 0 copies all of s
    EXPECT_EQ(copy.size(), 12);
    s.seek(4);
    TKStream part;
    // With a count, copying starts at the source's position and moves it from 4 to 8. Three bytes
    // then remain, so asking for four more fails.
    EXPECT_TRUE(part.copyFrom(s, 4));
    EXPECT_EQ(part.bytes(), bytesOf({0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(s.position(), 8);
    EXPECT_FALSE(part.copyFrom(s, 4));

    // Shrinking below the position pulls it back to the new end. takeBytes then hands over the
    // content and leaves the stream empty.
    s.setSize(3);
    EXPECT_EQ(s.position(), 3);
    EXPECT_EQ(s.takeBytes(), bytesOf({0x11, 0x11, 0xCD}));
    EXPECT_EQ(s.size(), 0);
}

// The magic is the text after the last dot, in the code page used for strings, with ASCII letters
// upper-cased. The accented letters become E9 and stay lower case. Having no extension or ending
// in a dot gives an empty magic.
TEST(StreamFile, MagicFollowsTheExtension) {
    EXPECT_EQ(streamFileMagic("dir/project.sc"), "SC");
    EXPECT_EQ(streamFileMagic("rec.fmc"), "FMC");
    EXPECT_EQ(streamFileMagic("a.b.Sc60"), "SC60");
    EXPECT_EQ(streamFileMagic("noext"), "");
    EXPECT_EQ(streamFileMagic("dot."), "");
    EXPECT_EQ(streamFileMagic("x.\xC3\xA9t\xC3\xA9"),
              "\xE9T\xE9"); // stored bytes, ASCII upper-cased
}

TEST(StreamFile, SaveWritesHeaderAndWholeStreamAndLoadReadsItBack) {
    TempDir dir;
    TKStream s;
    s.writeInteger(42);
    s.writeString("hi");
    s.setVersion(8, 2); // a stream read from an old file is saved as 11.0
    s.setPosition(1);   // the position does not matter
    ASSERT_TRUE(s.saveToFile(dir / "project.sc"));
    const auto file = readFile(dir / "project.sc");
    // The magic is followed by major version, minor version and a zero flag, then the stream from
    // its first byte: 2 + 3 + 8 = 13 bytes.
    EXPECT_EQ(file, bytesOf({'S', 'C', 11, 0, 0, 42, 0, 0, 0, 2, 0, 'h', 'i'}));
    sc::test::keepArtifact(dir / "project.sc", "stream_file_project.sc");

    TKStream back;
    // Old content and an odd version are put in first, to show that loading replaces bytes,
    // version and position together.
    back.writeByte(1);
    back.setVersion(1, 1);
    ASSERT_TRUE(back.loadFromFile(dir / "project.sc"));
    EXPECT_EQ(back.getVersion(), 110);
    EXPECT_EQ(back.position(), 0);
    EXPECT_EQ(back.readInteger(), 42);
    EXPECT_EQ(back.readString(), "hi");
    EXPECT_FALSE(back.failed());

    // No extension: an empty magic.
    ASSERT_TRUE(s.saveToFile(dir / "plain"));
    EXPECT_EQ(readFile(dir / "plain").size(), file.size() - 2);
    EXPECT_TRUE(back.loadFromFile(dir / "plain"));
    EXPECT_EQ(back.readInteger(), 42);
}

// After the magic come major, minor and a flag byte, and the rest of the file becomes the stream.
// One stream object serves all three loads, so each must also clear what the load before it left.
// The lower-case magic in the second file shows that letter case is ignored.
TEST(StreamFile, LoadTakesTheVersionOfTheHeader) {
    TempDir dir;
    writeFile(dir / "rec.fmc", bytesOf({'F', 'M', 'C', 8, 2, 0, 7}));
    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / "rec.fmc"));
    EXPECT_EQ(s.getVersion(), 82);
    EXPECT_EQ(s.bytes(), bytesOf({7}));

    // Header only: an empty stream of that version.
    writeFile(dir / "empty.fmc", bytesOf({'f', 'm', 'c', 9, 0, 0}));
    ASSERT_TRUE(s.loadFromFile(dir / "empty.fmc"));
    EXPECT_EQ(s.getVersion(), 90);
    EXPECT_EQ(s.size(), 0);

    // A non-zero flag: the header's version and nothing after it.
    writeFile(dir / "packed.fmc", bytesOf({'F', 'M', 'C', 10, 5, 1, 7, 7}));
    ASSERT_TRUE(s.loadFromFile(dir / "packed.fmc"));
    EXPECT_EQ(s.getVersion(), 105);
    EXPECT_EQ(s.size(), 0);
}

// Each file fails at a different point: it is absent, it has four of the five header bytes, its
// extension asks for the longer magic SCXX, or its magic is plainly different.
TEST(StreamFile, BadFilesFailWithAnEmptyStream) {
    TempDir dir;
    writeFile(dir / "short.sc", bytesOf({'S', 'C', 11, 0}));
    writeFile(dir / "other.scxx", bytesOf({'S', 'C', 11, 0, 0, 1, 2, 3, 4}));
    writeFile(dir / "wrong.sc", bytesOf({'X', 'Y', 11, 0, 0, 1}));
    for (const char* name : {"missing.sc", "short.sc", "other.scxx", "wrong.sc"}) {
        SCOPED_TRACE(name);
        TKStream s;
        // The stream holds data beforehand, so the size check shows that a failed load drops old
        // content and does not keep it.
        s.writeInteger(5);
        const Status loaded = s.loadFromFile(dir / name);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.message().empty());
        EXPECT_EQ(s.size(), 0);
        EXPECT_EQ(s.position(), 0);
    }
}

TEST(StreamFile, FailedSaveReportsAndKeepsTheOldFile) {
    TempDir dir;
    TKStream s;
    s.writeByte(1);
    // The parent folders do not exist and are not created by saving, so this must come back as an
    // Io error.
    const Status saved = s.saveToFile(dir / "no" / "such" / "folder.sc", 0);
    EXPECT_EQ(saved.kind(), ErrorKind::Io);
    EXPECT_FALSE(saved.message().empty());

    // A target that is a folder cannot be replaced; nothing else is touched.
    std::filesystem::create_directory(dir / "taken.sc");
    // The inner file keeps the folder from being empty, so simply removing the target fails as
    // well, and its content shows afterwards that nothing was disturbed.
    writeFile(dir / "taken.sc" / "inside", bytesOf({1}));
    EXPECT_FALSE(s.saveToFile(dir / "taken.sc"));
    EXPECT_EQ(readFile(dir / "taken.sc" / "inside"), bytesOf({1}));
}
