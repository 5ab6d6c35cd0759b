// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_sound.h"

#include "common/byte_order.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "mp3_fixture.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::hexDump;

namespace {

// Tests the sound tags: DefineSound with an MP3 file, the stream head and the stream blocks. Each
// tag is written to a stream of its own and compared with exact bytes, and a final movie combines
// them for an outside parser. With `error` given, this helper hands the status message back and
// lets the stream fail; without it, a failure fails the test. MP3 data can come from a file, read
// at write time unless loaded earlier, or from buffers in memory.
std::vector<uint8_t> tagBytes(FObj& tag, std::string* error = nullptr) {
    FSWFStream s;
    tag.writeToStream(s);
    if (error)
        *error = s.status().message();
    else
        EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

} // namespace

TEST(SwfSound, DefineSoundOfAFile) {
    test::TempDir dir;
    auto file = dir / "click.mp3";
    auto clip = test::mp3Clip(39); // about 1 s
    test::writeFile(file, clip);
    FObjCollection movie;
    FDTDefineSoundMP3 sound(movie, 2, false, 22050, file);
    // The byte is built as format 2 << 4, rate code 2 << 2, 16-bit 1 << 1 and stereo 0: 32 + 8 + 2
    // = 42. Rate code 3 with stereo gives 32 + 12 + 2 + 1 = 47, or 2F.
    EXPECT_EQ(sound.formatByte(), 0x2A); // MP3, 22,050 Hz, 16-bit, mono
    auto bytes = tagBytes(sound);
    // The header takes 6 bytes; ID, format byte, sample count and SeekSamples take 2 + 1 + 4 + 2 =
    // 9. The size is asserted because the checks below index up to byte 15 and beyond.
    ASSERT_EQ(bytes.size(), 6u + 9 + clip.size());
    // Long header (code 14, length), ID, 2A, 22,050 samples, SeekSamples 0.
    EXPECT_EQ(hexDump({bytes.begin(), bytes.begin() + 15}),
              "BF 03 " +
                  hexDump({uint8_t(9 + clip.size()), uint8_t((9 + clip.size()) >> 8), 0, 0}) +
                  " 01 00 2A 22 56 00 00 00 00");
    EXPECT_TRUE(std::equal(clip.begin(), clip.end(), bytes.begin() + 15));

    FDTDefineSoundMP3 stereo(movie, 3, true, 1, file);
    EXPECT_EQ(stereo.formatByte(), 0x2F);
}

TEST(SwfSound, DefineSoundFileStates) {
    test::TempDir dir;
    FObjCollection movie;
    // Missing at write time: the tag leaves no trace.
    FDTDefineSoundMP3 missing(movie, 2, false, 100, dir / "gone.mp3");
    // Without an error argument tagBytes also expects the stream not to fail, so a missing file is
    // skipped quietly. The reason is available only from fileState and load.
    EXPECT_TRUE(tagBytes(missing).empty());
    EXPECT_EQ(missing.fileState(), FDTDefineSoundMP3::FileState::Missing);
    const Status gone = missing.load();
    EXPECT_EQ(gone.kind(), ErrorKind::Missing);
    EXPECT_NE(gone.message().find("gone.mp3"), std::string::npos);

    // Read before the file goes away: the bytes read are written.
    auto file = dir / "a.mp3";
    test::writeFile(file, test::mp3Clip(2));
    FDTDefineSoundMP3 early(movie, 2, false, 1152, file);
    ASSERT_TRUE(early.load());
    std::filesystem::remove(file);
    // 416 is two frames of 208 bytes, all taken from memory since the file is gone.
    EXPECT_EQ(tagBytes(early).size(), 6u + 9 + 416);

    // A folder is no sound file either.
    std::filesystem::create_directory(dir / "dir.mp3");
    FDTDefineSoundMP3 folder(movie, 2, false, 1, dir / "dir.mp3");
    EXPECT_TRUE(tagBytes(folder).empty());
    EXPECT_EQ(folder.fileState(), FDTDefineSoundMP3::FileState::Missing);
}

TEST(SwfSound, StreamHeadBytes) {
    struct Case {
        uint8_t compression;
        int rate;
        bool size16, stereo;
        uint16_t samples;
        const char* hex;
    };
    // The tag's first byte holds the rate code and the size and stereo bits, the second repeats
    // them with the compression in its high half: 2 << 2 | 1 << 1 is 0A, then 2A. MP3 adds a
    // 16-bit word, so the length is 6 instead of 4.
    const Case cases[] = {
        {2, 2, true, false, 735, "46 0B 0A 2A DF 02 00 00"}, // 22,050 Hz mono MP3
        {2, 3, true, true, 1470, "46 0B 0F 2F BE 05 00 00"}, // 44,100 Hz stereo MP3
        {0, 1, false, false, 368, "44 0B 04 04 70 01"},      // no latency word without MP3
    };
    for (const Case& c : cases) {
        FDTSoundStreamHead2 head(c.compression, c.rate, c.size16, c.stereo, c.samples);
        EXPECT_EQ(hexDump(tagBytes(head)), c.hex);
    }
}

TEST(SwfSound, StreamBlockBytes) {
    FDTSoundStreamBlock block(576, 159);
    // Two frames are slices of one shared buffer and the third brings its own vector; the block
    // has to write all of them back to back.
    auto data = std::make_shared<const std::vector<uint8_t>>(test::mp3Clip(2));
    block.addFrame(data, data->data(), 208);
    block.addFrame(data, data->data() + 208, 208);
    block.addFrame(test::mp3Frame(test::kMp3Header22kMono, 208, 9));
    EXPECT_EQ(block.frameCount(), 3u);
    EXPECT_EQ(block.sampleCount(), 1728u);
    auto bytes = tagBytes(block);
    ASSERT_EQ(bytes.size(), 6u + 4 + 3 * 208);
    // The length 0x274 is 4 + 3 * 208 = 628. Then come the sample count, 3 * 576 = 1728 or C0 06,
    // and the seek value 159 or 9F 00.
    EXPECT_EQ(hexDump({bytes.begin(), bytes.begin() + 10}), "FF 04 74 02 00 00 C0 06 9F 00");
    EXPECT_TRUE(std::equal(data->begin(), data->end(), bytes.begin() + 10));

    // More samples than the 16-bit field holds fail the movie.
    FDTSoundStreamBlock big(1152, 0);
    for (int i = 0; i < 60; ++i)
        big.addFrame(test::mp3Frame(test::kMp3Header44kStereo, 417, i));
    std::string error;
    tagBytes(big, &error);
    EXPECT_NE(error.find("SampleCount"), std::string::npos) << error;
}

TEST(SwfSound, MovieWithSoundsPassesTheOutsideParser) {
    test::TempDir dir;
    auto file = dir / "clip.mp3";
    test::writeFile(file, test::mp3Clip(20));
    FObjCollection movie;
    movie.setVersion(10);
    auto* sound =
        movie.addObject(std::make_unique<FDTDefineSoundMP3>(movie, 2, false, 11520, file));
    // The start tag refers to the sound by ID, so the definition has to be in the movie first.
    movie.addObject(std::make_unique<FCTStartSound>(sound->characterId(), FSoundInfo()));
    auto sprite = std::make_unique<FDTSprite>(movie);
    // 735 is 22,050 samples per second over the 30 frames per second given to the save below. The
    // head goes before the block it describes.
    sprite->addObject(std::make_unique<FDTSoundStreamHead2>(2, 2, true, false, 735));
    auto data = std::make_shared<const std::vector<uint8_t>>(test::mp3Clip(2));
    auto block = std::make_unique<FDTSoundStreamBlock>(576, 0);
    block->addFrame(data, data->data(), data->size());
    sprite->addObject(std::move(block));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    movie.addObject(std::move(sprite));
    movie.addObject(std::make_unique<FCTShowFrame>());
    auto out = dir / "sounds.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(out, Twips(2000), Twips(2000), 30, false)));
    test::expectOutsideParserAccepts(out);
}
