// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/sound_recorder.h"

#include "test_support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace sc::reelcast {
namespace {

// Feeds SoundRecorder blocks of constant 16-bit sound at chosen frame positions and reads back the
// wave file that stop writes. Blocks go through a temporary file that is gone after stop, whether
// or not a wave was made. Positions and lengths are counted in frames, one sample per channel,
// while addBlock takes the data size in bytes and stop takes the end in milliseconds. The sample
// value 1000 has a nonzero low byte, which lets the tests tell sound from silence by one byte.
std::vector<uint8_t> tone(int frames, int channels, int16_t value = 1000) {
    std::vector<uint8_t> pcm(size_t(frames) * channels * 2);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        pcm[i] = uint8_t(value);
        pcm[i + 1] = uint8_t(value >> 8);
    }
    return pcm;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before the shift, as 0x80 or more would not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(SoundRecorder, SoundThatStartsLateGetsSilenceOfItsOwnFormat) {
    struct Case {
        int rate, channels;
        // Two seconds of 16-bit samples: 2 * 44100 * 2 channels * 2 bytes = 352800.
        size_t silenceBytes; // of 2 s
    };
    for (const Case c : {Case{44100, 2, 352800}, Case{48000, 2, 384000}, Case{22050, 1, 88200}}) {
        test::TempDir dir;
        SoundRecorder rec;
        ASSERT_TRUE(rec.start(dir / "_temp"));
        const auto pcm = tone(c.rate, c.channels); // one second
        rec.addBlock(2 * c.rate, c.rate, c.channels, pcm.data(), pcm.size());
        // The block covers seconds 2 to 3, so an end at 3000 ms adds no padding.
        ASSERT_TRUE(rec.stop(dir / "_audio.wav", 3000));
        EXPECT_FALSE(std::filesystem::exists(dir / "_temp"));
        const std::vector<uint8_t> wav = test::readFile(dir / "_audio.wav");
        // The header takes 46 bytes: 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 for the
        // data chunk's head.
        ASSERT_EQ(wav.size(), 46 + c.silenceBytes + pcm.size());
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(wav, 16), 18u);
        EXPECT_EQ(wav[20], 1);          // PCM
        EXPECT_EQ(wav[22], c.channels); // channels
        EXPECT_EQ(le32(wav, 24), uint32_t(c.rate));
        EXPECT_EQ(le32(wav, 28), uint32_t(c.rate * c.channels * 2));
        EXPECT_EQ(wav[32], c.channels * 2); // block align
        EXPECT_EQ(wav[34], 16);
        EXPECT_EQ(std::string(wav.begin() + 38, wav.begin() + 42), "data");
        EXPECT_EQ(le32(wav, 42), wav.size() - 46);
        const auto head = std::vector<uint8_t>(wav.begin() + 46, wav.begin() + 46 + c.silenceBytes);
        EXPECT_EQ(head, std::vector<uint8_t>(c.silenceBytes, 0));
        // The low byte of the first sample, so the sound starts right where the silence ends.
        EXPECT_EQ(wav[46 + c.silenceBytes], uint8_t(1000 & 0xFF));
        WaveInfo info;
        ASSERT_TRUE(readWaveInfo(dir / "_audio.wav", info));
        EXPECT_EQ(info.dataOffset, 46);
        EXPECT_EQ(info.format.sampleRate, uint32_t(c.rate));
    }
}

TEST(SoundRecorder, AGapBetweenBlocksBecomesSilenceAndTheEndIsPadded) {
    test::TempDir dir;
    SoundRecorder rec;
    ASSERT_TRUE(rec.start(dir / "_temp"));
    const auto block = tone(1000, 2);
    rec.addBlock(0, 48000, 2, block.data(), block.size());
    rec.addBlock(1000, 48000, 2, block.data(), block.size()); // continues
    rec.addBlock(5000, 48000, 2, block.data(), block.size()); // after a gap of 3000
    rec.addBlock(5500, 48000, 2, block.data(), block.size()); // overlaps by 500
    // Touching or overlapping blocks extend a segment: 0 to 2000, then 5000 to 6500. The last
    // block loses its frames 5500 to 5999, which were already there.
    ASSERT_EQ(rec.segments().size(), 2u);
    EXPECT_EQ(rec.framesLeftOut(), 500);
    const auto other = tone(100, 1);
    rec.addBlock(9000, 22050, 1, other.data(), other.size()); // another format
    // All 100 frames in the other format are dropped and added to the 500 of the overlap.
    EXPECT_EQ(rec.framesLeftOut(), 600);
    // The time of frame 10000 at 48000 Hz, about 208.3 ms; silence fills 6500 to 10000.
    ASSERT_TRUE(rec.stop(dir / "_audio.wav", 1000.0 * 10000 / 48000));
    const std::vector<uint8_t> wav = test::readFile(dir / "_audio.wav");
    ASSERT_EQ(wav.size(), 46u + 10000 * 4);
    auto frameAt = [&](int frame) { return wav[46 + size_t(frame) * 4]; };
    EXPECT_NE(frameAt(1999), 0);
    EXPECT_EQ(frameAt(2000), 0);
    EXPECT_EQ(frameAt(4999), 0);
    EXPECT_NE(frameAt(5000), 0);
    EXPECT_NE(frameAt(6499), 0);
    EXPECT_EQ(frameAt(6500), 0);
}

TEST(SoundRecorder, SoundBeforeTheStartIsLeftOut) {
    test::TempDir dir;
    SoundRecorder rec;
    ASSERT_TRUE(rec.start(dir / "_temp"));
    const auto block = tone(1000, 2);
    // 400 of the 1000 frames lie before the start and 600 remain. The end time of 0 does not cut
    // them.
    rec.addBlock(-400, 44100, 2, block.data(), block.size());
    ASSERT_TRUE(rec.stop(dir / "_audio.wav", 0));
    EXPECT_EQ(test::readFile(dir / "_audio.wav").size(), 46u + 600 * 4);
}

TEST(SoundRecorder, AMovieWithoutSoundMakesNoWave) {
    test::TempDir dir;
    // A file left at the target must not pass for this movie's sound, so stop has to remove it
    // even when it returns false.
    test::writeFile(dir / "_audio.wav", {1, 2, 3});
    SoundRecorder rec;
    ASSERT_TRUE(rec.start(dir / "_temp"));
    EXPECT_FALSE(rec.stop(dir / "_audio.wav", 5000));
    EXPECT_FALSE(std::filesystem::exists(dir / "_audio.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "_temp"));
}

} // namespace
} // namespace sc::reelcast
