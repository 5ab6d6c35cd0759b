// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_reader.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "status_assert.h"
#include "swf_test_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::Bytes;
using test::cat;
using test::operator<<;
using test::str;
using test::tag;
using test::u16;
using test::u32;
using test::u8;

// Checks the SWF bit reader and tag parser against byte buffers built by hand or by the test
// helpers. The reader tests take several values in turn from one reader, so a read that consumes
// the wrong number of bits upsets the reads after it. The parser tests load a buffer or a file,
// then look at the returned status, the stored error code and the list of tag codes, which codesOf
// gathers in the parser's own order. Several failing loads also check which tags remain, because a
// failed load does not have to leave the list empty.
std::vector<uint16_t> codesOf(const TKP_Parser& parser) {
    std::vector<uint16_t> codes;
    for (const auto& t : parser.tags())
        codes.push_back(t->code());
    return codes;
}

// --- bit reader ---

TEST(SwfBitReader, BitFieldsMostSignificantFirstAndSignExtended) {
    // 1011 0011 1111 0000 1000 0000
    const Bytes data = {0xB3, 0xF0, 0x80};
    struct Case {
        int bits;
        bool isSigned;
        int64_t expected;
    };
    // Split by these widths, the 24 bits are 1, 011, 0011, 11110, 000 and 10000000. The signed
    // 11110 has its top bit set, so it reads as 30 - 32 = -2, while 011 stays 3. The five-bit and
    // the following three-bit field together fill the second byte.
    const Case cases[] = {
        {1, false, 1}, {3, true, 3}, {4, true, 3}, {5, true, -2}, {3, false, 0}, {8, false, 128},
    };
    // The fields are read one after another from the same reader.
    TKP_Reader r(data.data(), data.size());
    for (const Case& c : cases) {
        int64_t v = c.isSigned ? int64_t(r.readSB(c.bits)) : int64_t(r.readUB(c.bits));
        EXPECT_EQ(v, c.expected) << c.bits << " bits";
    }
    EXPECT_TRUE(r.ok());
    // The widths add up to 24, so the three bytes are used up exactly. Reaching the end this way
    // is not an overrun, and ok() stays true.
    EXPECT_TRUE(r.atEnd());
}

TEST(SwfBitReader, WideFieldsAndZeroWidth) {
    const Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
    TKP_Reader r(data.data(), data.size());
    // A zero-width read gives 0 and must not consume a bit, or the 32-bit read after it would no
    // longer line up with the four 0xFF bytes.
    EXPECT_EQ(r.readUB(0), 0u);
    EXPECT_EQ(r.readUB(32), 0xFFFFFFFFu);
    // The bits are 0x80000000: with only the sign bit set, this is the lowest 32-bit value, which
    // catches sign extension that breaks at full width.
    EXPECT_EQ(r.readSB(32), INT32_MIN);
    EXPECT_TRUE(r.ok());
}

TEST(SwfBitReader, WholeValuesDropPendingBits) {
    const Bytes data = {0xC0, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
    TKP_Reader r(data.data(), data.size());
    // Takes the top two bits of 0xC0. The six left over are thrown away by the next whole-value
    // read, which starts at the following byte.
    EXPECT_EQ(r.readUB(2), 3u);
    // Whole values are little-endian, unlike bit fields: the bytes 34 12 give 0x1234.
    EXPECT_EQ(r.readU16(), 0x1234);
    EXPECT_EQ(r.readU32(), 0x12345678u);
    EXPECT_EQ(r.readU8(), 0xAA);
    EXPECT_TRUE(r.ok());
}

TEST(SwfBitReader, OverrunIsStickyAndYieldsZero) {
    const Bytes data = {0x01, 0x02, 0x03};
    TKP_Reader r(data.data(), data.size());
    EXPECT_EQ(r.readU16(), 0x0201);
    EXPECT_EQ(r.readU16(), 0); // one byte left
    EXPECT_FALSE(r.ok());
    // The failed read moves the position to the end, so the leftover 0x03 can't be picked up by a
    // later, smaller read.
    EXPECT_EQ(r.position(), data.size());
    EXPECT_EQ(r.readU8(), 0); // stays failed
    EXPECT_FALSE(r.ok());

    TKP_Reader s(data.data(), data.size());
    // Skipping past the end fails just as reading does: four bytes are asked for and three exist.
    s.skip(4);
    EXPECT_FALSE(s.ok());

    const Bytes text = {'a', 'b'};
    TKP_Reader t(text.data(), text.size());
    EXPECT_EQ(t.readString(), "");
    EXPECT_FALSE(t.ok()) << "an unterminated string runs past the end";

    // An empty tag body has no data at all.
    TKP_Reader none(nullptr, 0);
    EXPECT_EQ(none.readString(), "");
    EXPECT_FALSE(none.ok());
}

TEST(SwfBitReader, ReadsRectIntoMinMaxOrderAndSkipsRecords) {
    // The record stores x min, x max, y min, y max, while FRect is checked by its min and max
    // corners. Fifteen signed bits hold up to 16383, enough for 11000.
    Bytes data = test::rect(15, -20, 11000, 40, 8000);
    data << test::matrix(true, 65536, 65536, true, 100, -100, 220, -440)
         << test::cxformMult(256, 256, 256, 128) << Bytes{0x02, 0x00, 1, 2, 3, 0xFF, 4, 5, 6}
         << u8(0x7E);
    TKP_Reader r(data.data(), data.size());
    FRect rc = r.readRect();
    EXPECT_EQ(rc.xMin().get(), -20);
    EXPECT_EQ(rc.yMin().get(), 40);
    EXPECT_EQ(rc.xMax().get(), 11000);
    EXPECT_EQ(rc.yMax().get(), 8000);
    r.skipMatrix();
    r.skipCXFormWithAlpha();
    r.skipGradient(1); // two records of ratio + RGB
    // The marker byte comes out right only if the rectangle and the three skips each stopped where
    // their record ends. One byte too many or too few in a skip would show here.
    EXPECT_EQ(r.readU8(), 0x7E);
    EXPECT_TRUE(r.ok());
}

// --- parser ---

Bytes defineShape3Tag(uint16_t id) {
    // Shape version 3 colours carry alpha, hence four colour bytes in both the fill style and the
    // line style.
    return tag(32, test::defineShape(3, id, {cat({u8(0), Bytes{1, 2, 3, 4}})},
                                     {cat({u16(20), Bytes{9, 9, 9, 255}})}));
}

TEST(SwfParser, ReadsPlainHeaderSizeAndFrameRate) {
    Bytes file = test::fws(cat({defineShape3Tag(1), test::showFrame(), test::endTag()}), 11000,
                           8000, 0x1880, 7);
    TKP_Parser p;
    ASSERT_TRUE(test::isOk(p.loadFromBytes(file.data(), file.size())));
    // The header rectangle is in twips, 20 to a pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
    EXPECT_EQ(p.getWidth(), 550);
    EXPECT_EQ(p.getHeight(), 400);
    // The rate is 8.8 fixed point: 0x18 is 24 and 0x80 is half, and the fraction is dropped.
    EXPECT_EQ(p.frameRate(), 24) << "integer part of 24.5";
    // This is the count stated in the header, not a count of ShowFrame tags; the file holds just
    // one.
    EXPECT_EQ(p.frameCount(), 7);
    EXPECT_EQ(p.version(), 10);
    // The End tag is read but not kept in the list.
    EXPECT_EQ(codesOf(p), (std::vector<uint16_t>{32, 1}));
}

TEST(SwfParser, CompressedFileGivesTheSameTagsAsItsPlainTwin) {
    Bytes plain = test::fws(cat(
        {defineShape3Tag(1), tag(12, {0}), test::showFrame(), test::showFrame(), test::endTag()}));
    Bytes packed = test::cws(plain);
    TKP_Parser a, b;
    ASSERT_TRUE(test::isOk(a.loadFromBytes(plain.data(), plain.size())));
    ASSERT_TRUE(test::isOk(b.loadFromBytes(packed.data(), packed.size())));
    // Has to be an ASSERT, since the loop below indexes both lists by the size of the first.
    ASSERT_EQ(codesOf(a), codesOf(b));
    for (size_t i = 0; i < a.tags().size(); ++i)
        EXPECT_EQ(a.tags()[i]->data(), b.tags()[i]->data());
    EXPECT_EQ(a.getWidth(), b.getWidth());
    EXPECT_EQ(b.showFrameCount(), 2);
}

TEST(SwfParser, HeaderlessTagFileOnlyWhereTagFilesAreExpected) {
    Bytes file = {'K', 'V', 'B'};
    file << u16(11) << u16(22) << u16(33) << u16(44) << test::showFrame() << tag(43, str("f"));
    TKP_Parser p;
    ASSERT_TRUE(test::isOk(p.loadFromBytes(file.data(), file.size(), TKP_Form::TagFile)));
    // For a tag file the frame count comes from the second of the four words after the signature.
    EXPECT_EQ(p.frameCount(), 22);
    EXPECT_EQ(p.headerWords(), (std::array<uint16_t, 4>{11, 22, 33, 44}));
    EXPECT_EQ(codesOf(p), (std::vector<uint16_t>{1, 43}));

    TKP_Parser q;
    // Without the TagFile argument the same bytes are refused by their signature, before any tag
    // is stored.
    EXPECT_FALSE(q.loadFromBytes(file.data(), file.size()));
    EXPECT_EQ(q.errorCode(), TKP_Error::NotSwf);
    EXPECT_TRUE(q.tags().empty());
}

TEST(SwfParser, LongRecordHeaderReadsLikeItsShortTwin) {
    Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes shortFile = test::fws(tag(12, body));
    // The third argument forces the long record form, with a separate 32-bit length, though ten
    // bytes would fit the short one.
    Bytes longFile = test::fws(tag(12, body, true));
    TKP_Parser a, b;
    ASSERT_TRUE(a.loadFromBytes(shortFile.data(), shortFile.size()));
    ASSERT_TRUE(b.loadFromBytes(longFile.data(), longFile.size()));
    ASSERT_EQ(b.tags().size(), 1u);
    EXPECT_EQ(b.tags()[0]->code(), 12);
    EXPECT_EQ(b.tags()[0]->data(), a.tags()[0]->data());
}

TEST(SwfParser, KeepsTheTableCodesAndDropsTheRest) {
    // Bodies long enough for the tags that read an ID from them.
    const Bytes body = {1, 0, 0, 0};
    const std::vector<uint16_t> kept = {1,  2,  5,  6,  8,  12, 14, 20, 21, 22, 26, 28,
                                        32, 34, 35, 36, 37, 39, 43, 46, 48, 56, 57, 59,
                                        60, 70, 73, 74, 75, 76, 82, 83, 84, 87};
    const std::vector<uint16_t> dropped = {0,  4,  7,  9,  10, 11, 13, 15, 17, 18, 19, 23, 24,
                                           33, 45, 62, 64, 65, 69, 71, 77, 78, 86, 88, 90, 91};
    Bytes tags;
    // The dropped codes go first, starting with 0, the End code. The kept tags after it must still
    // be found, so an End record at the top level does not stop the parsing.
    for (uint16_t c : dropped)
        tags << tag(c, body);
    for (uint16_t c : kept)
        tags << tag(c, body);
    Bytes file = test::fws(tags);
    TKP_Parser p;
    ASSERT_TRUE(test::isOk(p.loadFromBytes(file.data(), file.size())));
    EXPECT_EQ(codesOf(p), kept);
    EXPECT_EQ(p.showFrameCount(), 1);
    for (const auto& t : p.tags())
        EXPECT_TRUE(t->used()) << t->code();
    // Definitions are not control tags; placements and actions are.
    EXPECT_FALSE(p.tags()[1]->isControl()); // DefineShape
    EXPECT_TRUE(p.tags()[10]->isControl()); // PlaceObject2
    EXPECT_TRUE(p.tags()[0]->isFrame());
}

TEST(SwfParser, MissingFileIsAnErrorAndLeavesTheParserAsItWas) {
    test::TempDir dir;
    Bytes file = test::fws(cat({test::showFrame(), test::endTag()}));
    test::writeFile(dir / "a.swf", file);
    TKP_Parser p;
    ASSERT_TRUE(p.loadFromFile(dir / "a.swf"));
    // The same parser is used again on purpose: the failed load must set the error code but keep
    // the one ShowFrame from the earlier load.
    const Status missing = p.loadFromFile(dir / "missing.swf");
    EXPECT_FALSE(missing);
    EXPECT_EQ(p.errorCode(), TKP_Error::FileMissing);
    EXPECT_EQ(missing.kind(), ErrorKind::Missing);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(missing.message().rfind("File does not exist.", 0), 0u) << missing.message();
    EXPECT_NE(missing.message().find("missing.swf"), std::string::npos);
    EXPECT_EQ(p.tags().size(), 1u);

    TKP_Parser fresh;
    EXPECT_FALSE(fresh.loadFromFile(dir / "missing.swf"));
    EXPECT_TRUE(fresh.tags().empty());
}

TEST(SwfParser, DataEndingEarlyKeepsTheTagsBeforeIt) {
    Bytes good = cat({tag(12, {0}), test::showFrame()});
    // The last tag has a 40-byte body, so cutting five bytes off the end breaks that tag and
    // leaves the two before it whole.
    Bytes whole = test::fws(cat({good, tag(32, Bytes(40, 0))}));
    struct Case {
        const char* name;
        Bytes file;
        TKP_Error error;
        size_t tagsKept;
    };
    // Truncated means the data ran out; Malformed means a complete record has a body that makes no
    // sense, as with a one-byte definition that can't hold its two-byte ID. In the long header
    // case, FF 00 is the word 0x00FF, whose low six bits are all set, so a four-byte length should
    // follow, but one byte is there.
    const Case cases[] = {
        {"shorter than the header", Bytes{'F', 'W', 'S', 10, 30, 0}, TKP_Error::Truncated, 0},
        {"frame header cut", Bytes(whole.begin(), whole.begin() + 12), TKP_Error::Truncated, 0},
        {"tag longer than the data", Bytes(whole.begin(), whole.end() - 5), TKP_Error::Truncated,
         2},
        {"half a record header", cat({test::fws(good), u8(0x40)}), TKP_Error::Truncated, 2},
        {"long header cut", cat({test::fws(good), Bytes{0xFF, 0x00, 0x10}}), TKP_Error::Truncated,
         2},
        {"definition without an ID", test::fws(cat({good, tag(2, {7})})), TKP_Error::Malformed, 2},
    };
    for (const Case& c : cases) {
        TKP_Parser p;
        const Status loaded = p.loadFromBytes(c.file.data(), c.file.size());
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(p.errorCode(), c.error) << c.name << ": " << loaded.message();
        EXPECT_EQ(p.tags().size(), c.tagsKept) << c.name;
    }
    TKP_Parser p;
    Bytes cut(whole.begin(), whole.end() - 5);
    const Status loaded = p.loadFromBytes(cut.data(), cut.size());
    EXPECT_NE(loaded.message().find("tag 32"), std::string::npos) << loaded.message();
}

TEST(SwfParser, CompressedSizeIsCappedByTheLimitAndTheHeader) {
    Bytes plain = test::fws(cat({tag(12, {0}), test::showFrame(), test::endTag()}));

    // A header claiming 4 GiB is refused before anything is inflated.
    Bytes bomb = test::cws(plain);
    // Bytes 4 to 7 hold the uncompressed file length, little-endian.
    bomb[4] = bomb[5] = bomb[6] = bomb[7] = 0xFF;
    TKP_Parser p;
    EXPECT_FALSE(p.loadFromBytes(bomb.data(), bomb.size()));
    EXPECT_EQ(p.errorCode(), TKP_Error::TooLarge);

    // A header claiming less than the stream holds: only that much is read.
    Bytes shortClaim = test::cws(plain);
    // ShowFrame and End have no body and take two bytes each, hence the 4. The cut falls exactly
    // between two records, so the load succeeds instead of reporting truncated data.
    uint32_t upToFirstTag = uint32_t(plain.size() - 4); // without ShowFrame and End
    shortClaim[4] = uint8_t(upToFirstTag);
    shortClaim[5] = uint8_t(upToFirstTag >> 8);
    shortClaim[6] = shortClaim[7] = 0;
    TKP_Parser q;
    EXPECT_TRUE(test::isOk(q.loadFromBytes(shortClaim.data(), shortClaim.size())));
    EXPECT_EQ(codesOf(q), (std::vector<uint16_t>{12}));
}

TEST(SwfParser, BrokenCompressedStreamKeepsWhatInflatedBeforeTheBreak) {
    Bytes tags;
    // Each tag gets its own fill byte, so the compressed data keeps growing from tag to tag. Half
    // of the stream then holds some of the 200 tags but not all of them.
    for (int i = 0; i < 200; ++i)
        tags << tag(12, Bytes(30, uint8_t(i)));
    Bytes packed = test::cws(test::fws(tags));
    packed.resize(packed.size() / 2);
    TKP_Parser p;
    EXPECT_FALSE(p.loadFromBytes(packed.data(), packed.size()));
    EXPECT_EQ(p.errorCode(), TKP_Error::BadCompression);
    EXPECT_GT(p.tags().size(), 0u);
    EXPECT_LT(p.tags().size(), 200u);

    // The header is complete, but 1, 2, 3, 4 is no valid start of a zlib stream, so inflating
    // fails at once.
    Bytes garbage = {'C', 'W', 'S', 10, 100, 0, 0, 0, 1, 2, 3, 4};
    TKP_Parser q;
    EXPECT_FALSE(q.loadFromBytes(garbage.data(), garbage.size()));
    EXPECT_EQ(q.errorCode(), TKP_Error::BadCompression);
}

TEST(SwfParser, NestedSpriteIsParsedAndDeepNestingEnds) {
    Bytes inner =
        cat({tag(26, test::placeObject2(1, 5, test::matrix(false, 0, 0, false, 0, 0, 20, 40))),
             test::showFrame(), test::showFrame(), test::endTag()});
    // A sprite body is its ID, its frame count and then a tag list of its own, which a nested
    // parser reads.
    Bytes sprite = tag(39, cat({u16(9), u16(2), inner}));
    Bytes file = test::fws(cat({sprite, test::showFrame()}));
    TKP_Parser p;
    ASSERT_TRUE(test::isOk(p.loadFromBytes(file.data(), file.size())));
    ASSERT_EQ(p.tags().size(), 2u);
    // The pointer is only borrowed; the tag still belongs to p.
    auto* s = dynamic_cast<TKP_TagDefineSprite*>(p.tags()[0].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->oldId(), 9);
    EXPECT_FALSE(s->fromFile());
    ASSERT_NE(s->parser(), nullptr);
    EXPECT_EQ(codesOf(*s->parser()), (std::vector<uint16_t>{26, 1, 1}));
    EXPECT_EQ(s->parser()->showFrameCount(), 2);
    EXPECT_EQ(p.showFrameCount(), 1) << "only top-level ShowFrames count";

    Bytes deep = test::showFrame();
    // Wraps from the inside out. The loop includes the limit itself, so it builds one level more
    // than kMaxSpriteNesting.
    for (int i = 0; i <= kMaxSpriteNesting; ++i)
        deep = tag(39, cat({u16(uint16_t(i + 1)), u16(1), deep}));
    Bytes deepFile = test::fws(cat({tag(12, {0}), deep}));
    TKP_Parser q;
    EXPECT_FALSE(q.loadFromBytes(deepFile.data(), deepFile.size()));
    EXPECT_EQ(q.errorCode(), TKP_Error::Malformed);
    // The error deep inside rejects the whole outermost sprite, not just its innermost level,
    // while the tag before it stays.
    EXPECT_EQ(codesOf(q), (std::vector<uint16_t>{12}));
}

TEST(SwfParser, WritesItsKeptTagsBackWithoutAHeader) {
    Bytes kept = cat({tag(12, {1, 2, 0}), defineShape3Tag(3), test::showFrame()});
    Bytes file = test::fws(cat({tag(9, {1, 2, 3}), kept, test::endTag()}));
    TKP_Parser p;
    ASSERT_TRUE(p.loadFromBytes(file.data(), file.size()));
    FSWFStream out;
    p.writeToStream(out);
    // Tag 9 and End were dropped while loading, so the output is byte for byte the three kept
    // records, with no file header or closing End.
    EXPECT_EQ(out.toBytes(), kept);
    EXPECT_FALSE(out.failed());
}

TEST(SwfParser, TakeTagsLeavesTheParserEmpty) {
    Bytes file = test::fws(cat({test::showFrame(), test::showFrame()}));
    TKP_Parser p;
    ASSERT_TRUE(p.loadFromBytes(file.data(), file.size()));
    // The tags are handed over to the caller, and the parser's own list must be empty afterwards.
    auto tags = p.takeTags();
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_TRUE(p.tags().empty());
}

} // namespace
} // namespace sc
