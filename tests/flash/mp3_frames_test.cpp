// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/mp3_frames.h"

#include "mp3_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using namespace sc::test;

namespace {

// Checks MP3 header decoding, the walk from frame to frame and the probing of a whole file. The
// clips come from fixtures with frames of 208 bytes, so expected offsets are multiples of 208 plus
// whatever a test puts in between. walkerOf() hands the bytes over in a shared pointer, so a
// walker does not depend on the test's own vector. frameOffsets() uses up the walker it is given,
// so skippedBytes() and atEnd() read after it describe the finished walk.
Mp3FrameWalker walkerOf(std::vector<uint8_t> bytes) {
    return Mp3FrameWalker(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

std::vector<size_t> frameOffsets(Mp3FrameWalker& w) {
    std::vector<size_t> out;
    while (auto f = w.next())
        out.push_back(f->offset);
    return out;
}

} // namespace

TEST(Mp3Frames, HeaderDecoding) {
    struct Case {
        uint32_t header;
        MpegVersion version;
        int layer, bitrate, sampleRate, length, samples;
        bool stereo;
    };
    const Case cases[] = {
        {0xFFF380C0, MpegVersion::Mpeg2, 3, 64, 22050, 208, 576, false},
        {0xFFF382C0, MpegVersion::Mpeg2, 3, 64, 22050, 209, 576, false}, // padded
        {0xFFFB9000, MpegVersion::Mpeg1, 3, 128, 44100, 417, 1152, true},
        {0xFFFB9200, MpegVersion::Mpeg1, 3, 128, 44100, 418, 1152, true},
        {0xFFFFD000, MpegVersion::Mpeg1, 1, 416, 44100, 452, 384, true}, // Layer I
        {0xFFFDA4C0, MpegVersion::Mpeg1, 2, 192, 48000, 576, 1152, false},
        {0xFFE340C0, MpegVersion::Mpeg25, 3, 32, 11025, 208, 576, false},
        {0xFFF2A840, MpegVersion::Mpeg2, 3, 96, 16000, 432, 576, true}, // with CRC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header));
        auto h = decodeMp3FrameHeader(c.header);
        // The fields are read through h next, so a header that fails to decode has to end the test
        // here.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->layer, c.layer);
        EXPECT_EQ(h->bitrate, c.bitrate);
        EXPECT_EQ(h->sampleRate, c.sampleRate);
        EXPECT_EQ(h->frameLength, c.length);
        EXPECT_EQ(h->samplesPerFrame, c.samples);
        EXPECT_EQ(h->stereo(), c.stereo);
    }
    // The bit is inverted: the lowest bit of the second byte is clear when a CRC is present, 0xF2
    // here against 0xF3 in the first case.
    EXPECT_TRUE(decodeMp3FrameHeader(0xFFF2A840)->crc);
    // No sync, reserved version, reserved layer, free format, bad bitrate,
    // reserved rate, reserved emphasis.
    for (uint32_t bad : {0xFF7380C0u, 0xFFEB80C0u, 0xFFF180C0u, 0xFFF300C0u, 0xFFF3F0C0u,
                         0xFFF38CC0u, 0xFFF380C2u, 0u})
        EXPECT_FALSE(decodeMp3FrameHeader(bad)) << bad;
}

TEST(Mp3Frames, SoundRateCodes) {
    EXPECT_EQ(swfSoundRateCode(11025), 1);
    EXPECT_EQ(swfSoundRateCode(22050), 2);
    EXPECT_EQ(swfSoundRateCode(44100), 3);
    // 48000 and 8000 have no code of their own and are expected to share code 1 with 11025.
    EXPECT_EQ(swfSoundRateCode(48000), 1);
    EXPECT_EQ(swfSoundRateCode(8000), 1);
}

// Tags at either end never turn into frames.
TEST(Mp3Frames, TagsAreNotFrames) {
    struct Case {
        const char* what;
        bool id3v2, ape, id3v1;
    };
    const Case cases[] = {{"plain", false, false, false},
                          {"ID3v2", true, false, false},
                          {"ID3v1", false, false, true},
                          {"APE", false, true, false},
                          {"all tags", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file;
        size_t lead = 0;
        if (c.id3v2) {
            file = id3v2Tag(300);
            // Taken before the clip is appended, so it is the tag's size and the offset of the
            // first frame.
            lead = file.size();
        }
        append(file, mp3Clip(12));
        if (c.ape)
            append(file, apeTag());
        if (c.id3v1)
            append(file, id3v1Tag());
        auto w = walkerOf(file);
        EXPECT_EQ(w.audioBegin(), lead);
        EXPECT_EQ(w.audioEnd(), lead + 12 * 208);
        auto offsets = frameOffsets(w);
        ASSERT_EQ(offsets.size(), 12u);
        EXPECT_EQ(offsets.front(), lead);
        // Tag bytes lie outside the audio range and do not count as skipped.
        EXPECT_EQ(w.skippedBytes(), 0u);
        EXPECT_TRUE(w.atEnd());
    }
}

// After a damaged header the walk goes on at the next frame instead of
// turning the rest of the file into silence.
TEST(Mp3Frames, ResyncsAfterDamage) {
    auto clip = mp3Clip(10);
    // Frame 3's header damaged, and 37 junk bytes (with a false frame start
    // that no frame follows) inserted before frame 7.
    clip[3 * 208 + 1] = 0x00;
    std::vector<uint8_t> junk(37, 0x11);
    // These four bytes form the header 0xFFF380C0, which announces 208 bytes. The next header
    // would have to be at 1456 + 5 + 208 = 1669, but the real frames start at 1493 and 1701.
    junk[5] = 0xFF;
    junk[6] = 0xF3;
    junk[7] = 0x80;
    junk[8] = 0xC0;
    clip.insert(clip.begin() + 7 * 208, junk.begin(), junk.end());
    auto w = walkerOf(clip);
    auto offsets = frameOffsets(w);
    // Frame 3 at 624 is absent, and frames 7 to 9 start later by the 37 inserted bytes.
    std::vector<size_t> expected = {0, 208, 416, 832, 1040, 1248, 1456 + 37, 1664 + 37, 1872 + 37};
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(w.skippedBytes(), 208u + 37u);
}

TEST(Mp3Frames, EndsCleanly) {
    // A truncated last frame and trailing junk give no frame.
    auto clip = mp3Clip(4);
    auto last = mp3Frame(kMp3Header22kMono, 208);
    clip.insert(clip.end(), last.begin(), last.begin() + 100);
    auto w = walkerOf(clip);
    EXPECT_EQ(frameOffsets(w).size(), 4u);
    EXPECT_TRUE(w.atEnd());

    // A frame of another stream in the middle is skipped, not taken.
    auto mixed = mp3Clip(2);
    append(mixed, mp3Frame(kMp3Header44kStereo, 417));
    append(mixed, mp3Clip(2));
    auto w2 = walkerOf(mixed);
    EXPECT_EQ(frameOffsets(w2).size(), 4u);
    // The first header still describes the stream the walk began with, not the 44100 Hz frame in
    // between.
    EXPECT_EQ(w2.firstHeader()->sampleRate, 22050);

    // No frame at all.
    auto w3 = walkerOf(std::vector<uint8_t>(1000, 0x42));
    // No next() is needed first: a walker over bytes without a frame is at its end from the start.
    EXPECT_TRUE(w3.atEnd());
    EXPECT_FALSE(w3.firstHeader());
    auto w4 = walkerOf({});
    EXPECT_FALSE(w4.next());
}

TEST(Mp3Frames, ProbeFile) {
    TempDir dir;
    auto file = dir / "clip.mp3";
    auto bytes = id3v2Tag(50);
    append(bytes, mp3Clip(100));
    append(bytes, id3v1Tag());
    writeFile(file, bytes);
    auto info = probeMp3File(file);
    ASSERT_TRUE(info) << info.message();
    EXPECT_EQ(info->frameCount, 100);
    EXPECT_EQ(info->sampleCount, 57600);
    // 57600 samples are 100 frames of 576; at 22050 Hz they last 2612.2 ms, cut to whole
    // milliseconds.
    EXPECT_EQ(info->durationMs(), 2612);
    EXPECT_EQ(info->first.sampleRate, 22050);

    const Result<Mp3StreamInfo> missing = probeMp3File(dir / "missing.mp3");
    EXPECT_EQ(missing.error().kind, ErrorKind::Missing);
    EXPECT_NE(missing.message().find("not found"), std::string::npos);
    writeFile(dir / "text.mp3", std::vector<uint8_t>(500, 'x'));
    const Result<Mp3StreamInfo> text = probeMp3File(dir / "text.mp3");
    EXPECT_EQ(text.error().kind, ErrorKind::Malformed);
    EXPECT_NE(text.message().find("no MPEG audio frame"), std::string::npos);
}
