// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_movie.h"

#include "common/byte_order.h"
#include "common/zlib_block.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace sc;
using sc::test::expectOutsideParserAccepts;
using sc::test::hexBytes;
using sc::test::hexDump;
using sc::test::readFile;

namespace {

const Twips kWidth = Twips::fromPixels(640);
const Twips kHeight = Twips::fromPixels(480);

// A binary-data character whose payload travels by reference.
class BlobTag : public FDT {
public:
    BlobTag(FObjCollection& movie, const std::vector<uint8_t>& data) : FDT(movie), m_data(data) {}
    void writeToStream(FSWFStream& stream) override {
        FSWFStream body = stream.subStream();
        body.writeWord(m_id);
        body.writeDWord(0);
        body.appendChunk(m_data.data(), m_data.size());
        stream.writeTag(SwfTag::DefineBinaryData, body);
    }

private:
    // Only a reference is held, so the vector passed in must outlive every save of the movie that
    // owns this tag. The large-block test meets this by declaring its payload before the loop that
    // creates the movies.
    const std::vector<uint8_t>& m_data;
};

// A tag whose field cannot be written.
class BrokenTag : public FCT {
public:
    void writeToStream(FSWFStream& stream) override {
        // The body is built in its own sub-stream because the tag header, which comes first in the
        // output, has to carry the body's length.
        FSWFStream body = stream.subStream();
        // 300 needs nine bits and the field has eight, whose largest unsigned value is 255. The
        // field name goes along so that the error message can say which value failed.
        body.writeUB(300, 8, "BrokenTag.Value");
        stream.writeTag(SwfTag::DoAction, body);
    }
};

// Returns the number of matches and stores the offset of the first one. `firstAt` may be null, and
// it keeps its old value when nothing matches.
size_t countOccurrences(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle,
                        size_t* firstAt) {
    size_t n = 0;
    auto it = hay.begin();
    while ((it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end()) {
        if (n == 0 && firstAt)
            *firstAt = size_t(it - hay.begin());
        ++n;
        // Stepping one byte rather than a whole needle means overlapping copies are counted too.
        ++it;
    }
    return n;
}

} // namespace

TEST(SwfMovie, EmptyMoviePlain) {
    FObjCollection movie;
    EXPECT_EQ(movie.version(), 6);
    movie.setVersion(10);
    test::TempDir dir;
    auto file = dir / "empty.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(file, kWidth, kHeight, 30, false)));
    auto bytes = readFile(file);
    // The length covers the whole file: 8 bytes of file header, 14 of frame header (10 RECT, 2
    // rate, 2 frame count) and 2 for the End tag make 24, or 0x18. The rate is 8.8 fixed point
    // with the low byte first, so 30 appears as 00 1E.
    EXPECT_EQ(hexDump(bytes), "46 57 53 0A 18 00 00 00 "       // FWS, 10, length 24
                              "90 00 00 19 00 00 00 01 2C 00 " // RECT with NBits 18
                              "00 1E 00 00 "                   // 30 fps, 0 frames
                              "00 00");                        // End
    expectOutsideParserAccepts(file);

    // The buffer starts with stale bytes to show that a save replaces the contents instead of
    // appending to them.
    std::vector<uint8_t> buffer{1, 2, 3};
    ASSERT_TRUE(movie.saveToBuffer(buffer, kWidth, kHeight, 30, false));
    EXPECT_TRUE(buffer == bytes);
}

TEST(SwfMovie, EmptyMovieCompressedInflatesToThePlainBody) {
    FObjCollection movie;
    movie.setVersion(10);
    test::TempDir dir;
    auto file = dir / "empty_cws.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(file, kWidth, kHeight, 30, true)));
    auto bytes = readFile(file);
    ASSERT_GT(bytes.size(), 8u);
    // The length field still says 24, the uncompressed size, although the file on disk has a
    // different form after these eight bytes.
    EXPECT_EQ(hexDump({bytes.begin(), bytes.begin() + 8}), "43 57 53 0A 18 00 00 00");
    std::vector<uint8_t> body(16);
    ASSERT_TRUE(zlibInflateExact(bytes.data() + 8, bytes.size() - 8, body.data(), body.size()));
    EXPECT_EQ(hexDump(body), "90 00 00 19 00 00 00 01 2C 00 00 1E 00 00 00 00");
    // Level 9: the stream header announces maximum compression.
    EXPECT_EQ(bytes[8], 0x78);
    // The top two bits of 0xDA are 11, the mark zlib gives levels 7 to 9, so this byte rules out
    // the default level but not 7 or 8.
    EXPECT_EQ(bytes[9], 0xDA);
    expectOutsideParserAccepts(file);
}

TEST(SwfMovie, FrameCountCountsShowFrames) {
    FObjCollection movie;
    for (int i = 0; i < 3; ++i) {
        movie.addObject(std::make_unique<FCTRemoveObject2>(1));
        movie.addObject(std::make_unique<FCTShowFrame>());
    }
    // This label follows the last ShowFrame and so adds an object but no frame: 3 x 2 + 1 = 7
    // objects, 3 frames.
    movie.addObject(std::make_unique<FCTFrameLabel>("end"));
    EXPECT_EQ(movie.frameCount(), 3);
    EXPECT_EQ(movie.objects().size(), 7u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(movie.saveToBuffer(bytes, kWidth, kHeight, 30, false));
    // The frame count sits after 8 bytes of file header, 10 of RECT and 2 of frame rate. That
    // offset holds only while the RECT uses 18-bit fields.
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 3);
    expectOutsideParserAccepts(bytes, "frames.swf");
}

TEST(SwfMovie, EachMovieNumbersItsOwnCharacters) {
    FObjCollection a;
    EXPECT_EQ(a.nextCharacterId(), 1);
    EXPECT_EQ(a.nextCharacterId(), 2);
    FObjCollection b; // a second movie built at the same time
    EXPECT_EQ(b.nextCharacterId(), 1);
    EXPECT_EQ(a.nextCharacterId(), 3);
    // Constructing the sprite already takes an id from the movie it is given, before any addObject
    // call.
    FDTSprite sprite(b);
    EXPECT_EQ(sprite.characterId(), 2);
    EXPECT_EQ(a.lastCharacterId(), 3);
}

TEST(SwfMovie, CharacterIdsPast65535FailTheBuild) {
    FObjCollection movie;
    for (int i = 1; i <= 65535; ++i)
        ASSERT_EQ(movie.nextCharacterId(), i);
    EXPECT_FALSE(movie.failed());
    // Ids are 16-bit, so 0 is the answer once 65,535 has been handed out, and the movie is marked
    // as failed from then on.
    EXPECT_EQ(movie.nextCharacterId(), 0);
    ASSERT_TRUE(movie.failed());
    EXPECT_EQ(movie.status().kind(), ErrorKind::TooLarge);
    EXPECT_NE(movie.status().message().find("65,535"), std::string::npos)
        << movie.status().message();

    // Every save answers the build's failure and writes nothing.
    test::TempDir dir;
    auto file = dir / "too_many.swf";
    EXPECT_EQ(movie.saveToFile(file, kWidth, kHeight, 30, false), movie.status());
    EXPECT_FALSE(std::filesystem::exists(file));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(movie.saveToBuffer(bytes, kWidth, kHeight, 30, false), movie.status());
    EXPECT_TRUE(bytes.empty());
}

TEST(SwfMovie, FieldThatDoesNotFitAbandonsTheMovie) {
    test::TempDir dir;
    auto file = dir / "movie.swf";
    test::writeFile(file, {1, 2, 3});

    FObjCollection movie;
    movie.addObject(std::make_unique<FCTShowFrame>());
    // Adding the tag does no harm yet; the bad field is met only when the save calls
    // writeToStream.
    movie.addObject(std::make_unique<BrokenTag>());
    const Status saved = movie.saveToFile(file, kWidth, kHeight, 30, false);
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(movie.failed());
    EXPECT_EQ(saved, movie.status());
    EXPECT_EQ(saved.kind(), ErrorKind::Failed);
    EXPECT_NE(saved.message().find("BrokenTag.Value"), std::string::npos) << saved.message();
    EXPECT_NE(saved.message().find("300"), std::string::npos) << saved.message();
    // The file that was there stays as it was.
    EXPECT_EQ(readFile(file), (std::vector<uint8_t>{1, 2, 3}));
    // A later failure does not replace the first: the next save still answers it.
    movie.fail("A later failure.");
    std::vector<uint8_t> none;
    EXPECT_EQ(movie.saveToBuffer(none, kWidth, kHeight, 30, true), saved);
    EXPECT_TRUE(none.empty());

    // The frame RECT has signed 18-bit fields: 131,072 twips would read back negative.
    FObjCollection wide;
    std::vector<uint8_t> bytes;
    // 131,071 is 2^17 - 1, the largest value a signed 18-bit field holds.
    EXPECT_TRUE(test::isOk(wide.saveToBuffer(bytes, Twips(131071), kHeight, 30, false)));
    const Status tooWide = wide.saveToBuffer(bytes, Twips(131072), kHeight, 30, false);
    EXPECT_NE(tooWide.message().find("movie width"), std::string::npos) << tooWide.message();
}

TEST(SwfMovie, FileThatCannotBeCreatedIsReported) {
    test::TempDir dir;
    FObjCollection movie;
    auto file = dir / "missing-folder" / "movie.swf";
    for (bool compressed : {false, true}) {
        const Status saved = movie.saveToFile(file, kWidth, kHeight, 30, compressed);
        EXPECT_EQ(saved.kind(), ErrorKind::Io);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that leaves the rest of the message free.
        EXPECT_EQ(saved.message().rfind("Movie file cannot be written: " + file.string(), 0), 0u)
            << saved.message();
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Not a build failure: the same movie can still be saved elsewhere.
    EXPECT_FALSE(movie.failed());
    EXPECT_TRUE(movie.status().ok());
    EXPECT_TRUE(test::isOk(movie.saveToFile(dir / "movie.swf", kWidth, kHeight, 30, false)));
}

TEST(SwfMovie, LargeBlockStandsOnceAtItsPlace) {
    std::vector<uint8_t> jpeg(100000);
    // Varied bytes keep a shifted match from passing as the real one; index 1, for example, gives
    // 7919 >> 3 = 989, stored as 0xDD.
    for (size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = uint8_t((i * 7919) >> 3);
    for (bool compressed : {false, true}) {
        // A new movie on each pass restarts the numbering, which the check for character id 1
        // relies on.
        FObjCollection movie;
        movie.setVersion(10);
        auto* blob = movie.addObject(std::make_unique<BlobTag>(movie, jpeg));
        movie.addObject(std::make_unique<FCTShowFrame>());
        EXPECT_EQ(blob->characterId(), 1);
        test::TempDir dir;
        auto file = dir / (compressed ? "blob_cws.swf" : "blob.swf");
        ASSERT_TRUE(test::isOk(movie.saveToFile(file, kWidth, kHeight, 30, compressed)));
        auto bytes = readFile(file);
        std::vector<uint8_t> plain;
        if (compressed) {
            uint32_t length = getLE<uint32_t>(bytes.data() + 4);
            // The first eight bytes are never compressed. Copying them ahead of the inflated body
            // gives both passes the same offsets to check.
            plain.assign(bytes.begin(), bytes.begin() + 8);
            plain.resize(length);
            ASSERT_TRUE(
                zlibInflateExact(bytes.data() + 8, bytes.size() - 8, plain.data() + 8, length - 8));
        } else {
            plain = bytes;
        }
        // 8 file header + 14 frame header + 6 tag header + 2 id + 4 reserved
        size_t at = 0;
        EXPECT_EQ(countOccurrences(plain, jpeg, &at), 1u);
        EXPECT_EQ(at, 8u + 14 + 6 + 6);
        // The tag code and length share one 16-bit word: 87 << 6 | 63 = 0x15FF, where 63 says that
        // a 32-bit length follows. That length is 100,006, the payload plus 6 bytes for the id and
        // reserved field.
        EXPECT_EQ(hexDump({plain.begin() + 22, plain.begin() + 28}), "FF 15 A6 86 01 00");
        // ShowFrame is code 1 with no body, 1 << 6 = 0x0040, and the End tag is two zero bytes.
        EXPECT_EQ(hexDump({plain.end() - 4, plain.end()}), "40 00 00 00");
        expectOutsideParserAccepts(file);
    }
}
