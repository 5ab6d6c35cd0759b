// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/sample_file.h"

#include "clip_fixtures.h"
#include "recording/wave_file.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

using namespace sc;

namespace {

// Each value tells which sample it was: ramp(1000) holds 1 to 1000, so index i holds i + 1, and
// ramp(500, 5000) holds 5000 to 5499. Moved samples can thus be traced by value.
std::vector<int16_t> ramp(size_t n, int16_t from = 1) {
    std::vector<int16_t> s(n);
    std::iota(s.begin(), s.end(), from);
    return s;
}

// The count is kept beside the vector because the routines under test take both; a result of 0
// means success.
struct Loaded {
    int result = 0;
    std::vector<int16_t> samples;
    int32_t count = 0;
    uint16_t rate = 0;
};

template <typename Loader>
Loaded load(Loader loader, const std::filesystem::path& file, TSampleLoad how = {},
            std::vector<int16_t> start = {}) {
    Loaded l;
    l.samples = std::move(start);
    // The loader reads the count as well as changing it, so it must match the starting samples
    // before the call.
    l.count = int32_t(l.samples.size());
    l.result = loader(file, l.samples, l.count, l.rate, how);
    return l;
}

} // namespace

TEST(SampleFile, WaveFormatsBecomeMonoAndResampleOnRequest) {
    test::TempDir dir;
    // 8-bit stereo: each frame is ((L - 128) + (R - 128)) x 128.
    const std::vector<uint8_t> pcm{200, 100, 0, 255, 128, 128};
    test::writeFile(dir / "s8.wav", test::riffWave({{"fmt ", test::fmtBody(2, 8000, 8)},
                                                    {"data", pcm}}));
    TSampleLoad plain;
    plain.resample = false;
    const Loaded s8 = load(loadWaveSamples, dir / "s8.wav", plain);
    ASSERT_EQ(s8.result, 0);
    // In the first frame 200 and 100 become 72 and -28, giving 44 x 128 = 5632. The factor 128
    // averages the two channels and widens to 16 bits at once; even two bytes of 0 give -256 x 128
    // = -32768, which still fits.
    EXPECT_EQ(s8.samples, (std::vector<int16_t>{(72 - 28) * 128, (-128 + 127) * 128, 0}));
    EXPECT_EQ(s8.rate, 8000);

    // 44.1 kHz to 22.05 kHz: about half the samples; the rate said is the file's.
    test::writeFile(dir / "t.wav", test::wav16(test::tone(440, 44100, 44100), 1, 44100));
    const Loaded half = load(loadWaveSamples, dir / "t.wav");
    ASSERT_EQ(half.result, 0);
    EXPECT_NEAR(half.count, 22050, 2);
    EXPECT_EQ(half.rate, 44100);
    EXPECT_EQ(load(loadWaveSamples, dir / "absent.wav").result, kWaveCannotOpen);
}

TEST(SampleFile, Mp3SaysTheRateOfTheSamplesItDelivers) {
    test::TempDir dir;
    test::writeMp3(dir / "a.mp3", test::tone(440, 44100, 44100), 44100, 1, 128);
    const Loaded resampled = load(loadMp3Samples, dir / "a.mp3");
    ASSERT_EQ(resampled.result, 0);
    // Unlike the WAV loader, which reports the file's 44100 even after resampling, this one
    // reports the rate of what it delivers.
    EXPECT_EQ(resampled.rate, 22050);
    // MP3 sound comes in whole frames of 1152 samples with some padding, so the count is loose:
    // 1200 here and 2400 at the full rate both allow about two frames.
    EXPECT_NEAR(resampled.count, 22050, 1200);
    TSampleLoad plain;
    plain.resample = false;
    const Loaded kept = load(loadMp3Samples, dir / "a.mp3", plain);
    ASSERT_EQ(kept.result, 0);
    EXPECT_EQ(kept.rate, 44100) << "the samples keep the file's rate";
    EXPECT_NEAR(kept.count, 44100, 2400);
}

TEST(SampleFile, InsertKeepsTheTailAndOverwriteKeepsWhatLiesBeyond) {
    test::TempDir dir;
    ASSERT_EQ(saveRawSamples(ramp(500, 5000), 500, dir / "five", 22050, false), 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "five.raw")) << "a name without '.' gets .raw";
    TSampleLoad insert;
    insert.insert = true;
    // With no position set the new samples go in at the front: 500 + 1000 = 1500, and the old
    // first sample moves to index 500.
    const Loaded front = load(loadRawSamples, dir / "five.raw", insert, ramp(1000));
    ASSERT_EQ(front.result, 0);
    ASSERT_EQ(front.count, 1500);
    EXPECT_EQ(front.samples[0], 5000);
    EXPECT_EQ(front.samples[499], 5499);
    EXPECT_EQ(front.samples[500], 1) << "the old samples follow the new ones";
    EXPECT_EQ(front.samples[1499], 1000);

    TSampleLoad over;
    over.position = 100;
    const Loaded middle = load(loadRawSamples, dir / "five.raw", over, ramp(1000));
    // Overwriting 500 samples from 100 replaces indices 100 to 599. Index 99 keeps 100, index 600
    // keeps 601, and the count stays 1000 because the new samples end inside the old ones.
    EXPECT_EQ(middle.count, 1000);
    EXPECT_EQ(middle.samples[99], 100);
    EXPECT_EQ(middle.samples[100], 5000);
    EXPECT_EQ(middle.samples[600], 601);

    test::writeFile(dir / "bad.raw", {'R', 'I', 'F', 'F', 0, 0, 1, 2});
    EXPECT_EQ(load(loadRawSamples, dir / "bad.raw").result, kSamplesNotRaw);
}

// Every sample is written, also the last partial block.
TEST(SampleFile, WritersKeepEverySample) {
    test::TempDir dir;
    const std::vector<int16_t> samples = test::tone(300, 22050, 1000);
    ASSERT_EQ(saveWaveSamples(samples, 1000, dir / "w", 22050, false), 0);
    TSampleLoad plain;
    plain.resample = false;
    // The writer adds ".Wav" with this capital, which matters where file names are case-sensitive.
    const Loaded wav = load(loadWaveSamples, dir / "w.Wav", plain);
    ASSERT_EQ(wav.result, 0);
    EXPECT_EQ(wav.samples, samples);
    EXPECT_EQ(wav.rate, 22050);

    // Resampled to 22050 Hz on the way out, and said so.
    ASSERT_EQ(saveRawSamples(test::tone(300, 44100, 4410), 4410, dir / "r.raw", 44100, true), 0);
    const Loaded raw = load(loadRawSamples, dir / "r.raw", plain);
    EXPECT_EQ(raw.rate, 22050);
    // 4410 samples at 44100 Hz are a tenth of a second, or 2205 at 22050 Hz.
    EXPECT_NEAR(raw.count, 2205, 2);

    ASSERT_EQ(saveMp3Samples(samples, 1000, dir / "m", 22050, 64), 0);
    const test::Decoded mp3 = test::decodeMp3(dir / "m.mp3");
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.channels, 1);
    // The encoder fills whole frames, so the clip may be longer than the 1000 samples given but
    // not shorter.
    EXPECT_GE(mp3.first.size(), 1000u);
    test::expectCanonicalClip(dir / "m.mp3");
}

TEST(SampleFile, EditingRoutines) {
    std::vector<int16_t> s = ramp(10);
    int32_t count = 10;
    // The end is exclusive: indices 2, 3 and 4 go, which hold 3, 4 and 5. Only the first count
    // samples are compared afterwards.
    deleteSamples(s, count, 2, 5);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 7),
              (std::vector<int16_t>{1, 2, 6, 7, 8, 9, 10}));

    // 1000 ms at 22050 Hz are 22050 zeros, filling indices 1 to 22050, so the old second sample
    // lands at 22051.
    ASSERT_EQ(insertSilentSamples(s, count, 1, 1000, 22050), 0);
    EXPECT_EQ(count, 7 + 22050);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[22050], 0);
    EXPECT_EQ(s[22051], 2);

    std::vector<int16_t> z = ramp(6);
    zeroSamples(z, 1, 3);
    EXPECT_EQ(z, (std::vector<int16_t>{1, 0, 0, 4, 5, 6}));

    std::string bytes;
    // The stream holds bare samples, low byte first: -7 is F9 FF and 300 is 2C 01.
    for (int16_t v : {int16_t(-7), int16_t(300)}) {
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char((v >> 8) & 0xFF));
    }
    std::istringstream stream(bytes);
    std::vector<int16_t> t = ramp(3);
    int32_t tcount = 3;
    ASSERT_EQ(insertSamplesFromStream(t, tcount, stream, 1), 0);
    EXPECT_EQ(tcount, 5);
    EXPECT_EQ(std::vector<int16_t>(t.begin(), t.begin() + 5),
              (std::vector<int16_t>{1, -7, 300, 2, 3}));
}

TEST(SampleFile, PeakRoutines) {
    // 500 % on a peak of 10000 scales by 3.27, not 5.
    std::vector<int16_t> v{10000, -5000, 100};
    // 500 % would take the peak to 50000, so the gain becomes 32700 / 10000 = 3.27 for the whole
    // range, which keeps the samples in proportion.
    changeSamplesVolume(v, 0, 3, 500);
    EXPECT_EQ(v, (std::vector<int16_t>{32700, -16350, 327}));
    std::vector<int16_t> n{1000, -2000};
    // The peak is the largest absolute value, here 2000, so the gain is 32700 / 2000 = 16.35.
    normalizeSamples(n, 0, 2);
    EXPECT_EQ(n, (std::vector<int16_t>{16350, -32700}));
    std::vector<int16_t> silent{0, 0};
    // Silence has a peak of 0, which gives no usable gain; the samples must stay as they are.
    normalizeSamples(silent, 0, 2);
    EXPECT_EQ(silent, (std::vector<int16_t>{0, 0}));

    // 0 to 100 % over 101 samples: 0 at the first, 0.5 in the middle, 1 at the last.
    std::vector<int16_t> f(101, 10000);
    // The gain at index i is i / 100, since the last of 101 samples must reach the full end value.
    fadeSamples(f, 0, 101, 0, 100);
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[50], 5000);
    EXPECT_EQ(f[100], 10000);
    // One sample takes the starting gain.
    std::vector<int16_t> one{10000};
    // A single sample has no distance to spread the fade over, so 50 % applies and 10000 becomes
    // 5000.
    fadeSamples(one, 0, 1, 50, 100);
    EXPECT_EQ(one[0], 5000);
    // A gain above one stops at the limit.
    std::vector<int16_t> loud{30000, -30000};
    // Doubling 30000 gives 60000, beyond 16 bits; the result stops at 32700 on both sides and does
    // not wrap.
    fadeSamples(loud, 0, 2, 200, 200);
    EXPECT_EQ(loud, (std::vector<int16_t>{32700, -32700}));
}
