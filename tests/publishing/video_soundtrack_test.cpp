// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_soundtrack.h"

#include "../recording/clip_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sc {
namespace {

using test::tone;
using test::writeMp3;

constexpr int kF = kSoundtrackFrameSamples;

// The samples of a written soundtrack, after checking its header.
std::vector<int16_t> readSoundtrack(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = test::readFile(file);
    EXPECT_GE(bytes.size(), size_t(kSoundtrackHeaderSize));
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(u32(16), 18u);    // format chunk size
    EXPECT_EQ(u32(24), 22050u); // rate
    EXPECT_EQ(u32(28), 44100u); // bytes per second
    EXPECT_EQ(u32(42), bytes.size() - kSoundtrackHeaderSize);
    std::vector<int16_t> samples((bytes.size() - kSoundtrackHeaderSize) / 2);
    std::memcpy(samples.data(), bytes.data() + kSoundtrackHeaderSize, samples.size() * 2);
    return samples;
}

// Mean absolute level of frames [first, last) (0-based frame positions).
double level(const std::vector<int16_t>& s, int first, int last) {
    double sum = 0;
    for (size_t i = size_t(first) * kF; i < size_t(last) * kF && i < s.size(); ++i)
        sum += std::abs(s[i]);
    return sum / std::max(1, (last - first) * kF);
}

class Soundtrack : public ::testing::Test {
protected:
    void narration(const std::string& name, double seconds, int rate = kSoundtrackRate) {
        writeMp3(dir / name, tone(440, rate, size_t(seconds * rate), 0.5), rate, 1);
    }
    test::TempDir dir;
};

TEST_F(Soundtrack, PlacesNarrationBetweenSilences) {
    narration("n.mp3", 2.0);
    TKAudioExporter sounds;
    sounds.addSound("n.mp3", 30, 0, 89);
    sounds.setTotalFrames(150);
    TKSoundtrack track(dir.path());
    ASSERT_TRUE(track.write(sounds));
    const auto s = readSoundtrack(dir / kSoundtrackFileName);
    // 29 silent frames, 60 of narration, 61 silent: 150 frames.
    EXPECT_EQ(s.size() * 2, 220500u);
    EXPECT_EQ(level(s, 0, 29), 0.0);
    EXPECT_GT(level(s, 32, 87), 5000.0);
    EXPECT_EQ(level(s, 89, 150), 0.0);
}

TEST_F(Soundtrack, WritesTailRightAfterTheSoundsEnd) {
    // 41 frames of sound for frames 10..40 with 10 tail frames: the last 10
    // frames follow frame 40, and the file grows by the tail.
    narration("n.mp3", 41.0 / 30);
    TKAudioExporter sounds;
    sounds.addSound("n.mp3", 10, 10, 40);
    sounds.setTotalFrames(60);
    TKSoundtrack track(dir.path());
    ASSERT_TRUE(track.write(sounds));
    const auto s = readSoundtrack(dir / kSoundtrackFileName);
    EXPECT_EQ(s.size(), size_t(70) * kF);
    EXPECT_EQ(level(s, 0, 9), 0.0);
    EXPECT_GT(level(s, 12, 48), 5000.0);
    EXPECT_EQ(level(s, 52, 70), 0.0);
}

TEST_F(Soundtrack, GroupsOverlappingSounds) {
    std::vector<TKAudioRecordEx> sounds = {{"c", 31, 40, 0}, {"a", 10, 20, 0}, {"b", 15, 30, 0}};
    const auto groups = TKSoundtrack::groupSounds(sounds);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].startFrame, 10);
    EXPECT_EQ(groups[0].endFrame, 30);
    ASSERT_EQ(groups[0].members.size(), 2u);
    EXPECT_EQ(groups[0].members[0].name, "a"); // by end frame
    EXPECT_EQ(groups[1].startFrame, 31);
}

TEST_F(Soundtrack, ResamplesClipsOfOtherRates) {
    // One second at 44.1 kHz stays one second (and its pitch) at 22,050 Hz.
    writeMp3(dir / "hi.mp3", tone(440, 44100, 44100, 0.5), 44100, 1, 128);
    const std::vector<int16_t> s = decodeSoundtrackClip(dir / "hi.mp3", true);
    EXPECT_NEAR(double(s.size()), 22050 + 1105, 1300); // plus the codec's delay and padding
    EXPECT_NEAR(test::measureFrequency(s, kSoundtrackRate, 4000, 16000), 440, 5);
}

TEST_F(Soundtrack, LowersBackgroundUnderSoundsAndLoopsIt) {
    // A 10-frame background under a 100-frame movie with a sound at 50..59.
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        writeMp3(dir / "bg.mp3", tone(300, kSoundtrackRate, 10 * kF, 0.5), kSoundtrackRate, 1);
        narration("n.mp3", 10.0 / 30);
        TKSoundtrack track(dir.path());
        ASSERT_TRUE(track.setBackgroundSound(dir / "bg.mp3", 20, loop));
        TKAudioExporter sounds;
        sounds.addSound("n.mp3", 50, 0, 59);
        sounds.setTotalFrames(100);
        ASSERT_TRUE(track.write(sounds));
        const auto s = readSoundtrack(dir / kSoundtrackFileName);
        EXPECT_GT(level(s, 2, 8), 3000.0);
        if (loop) {
            EXPECT_GT(level(s, 22, 28), 3000.0);
            EXPECT_GT(level(s, 72, 78), 3000.0);
        } else {
            EXPECT_EQ(level(s, 22, 49), 0.0);
            EXPECT_EQ(level(s, 70, 100), 0.0);
        }
    }
}

} // namespace
} // namespace sc
