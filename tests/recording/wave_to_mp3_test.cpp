// SPDX-License-Identifier: GPL-3.0-or-later
#include "clip_fixtures.h"
#include "recording/wave_file.h"
#include "recording/wave_to_mp3.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Bytes of an 8-bit WAV from signed 16-bit samples (interleaved when stereo).
std::vector<uint8_t> wav8(const std::vector<int16_t>& s, int channels, int rate) {
    std::vector<uint8_t> pcm;
    // 8-bit WAV samples are unsigned with silence at 128. The shift keeps the upper byte, so
    // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    for (int16_t v : s)
        pcm.push_back(uint8_t((v >> 8) + 128));
    return test::riffWave({{"fmt ", test::fmtBody(channels, rate, 8)}, {"data", pcm}});
}

} // namespace

// Every source form the program meets becomes the canonical clip, keeping
// the tone's pitch and the sound's length.
TEST(ConvertWaveToMp3, SourceFormatsBecomeTheCanonicalClip) {
    // The rates lie below, at and above the target of 22050 Hz, so the sound is stretched, kept
    // and reduced in turn, from both sample sizes and channel counts.
    struct Case {
        const char* name;
        int channels, rate, bits;
    } cases[] = {{"16bit_stereo_44100", 2, 44100, 16},
                 {"16bit_mono_22050", 1, 22050, 16},
                 {"16bit_mono_48000", 1, 48000, 16},
                 {"8bit_mono_11025", 1, 11025, 8},
                 {"8bit_stereo_8000", 2, 8000, 8}};
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = 2.5;
        // This counts samples per channel and drops a fraction: 2.5 s at 11025 Hz is 27562.5, so
        // 27562 are made.
        const size_t frames = size_t(seconds * c.rate);
        const auto mono = test::tone(700, c.rate, frames);
        // Both channels carry the same tone, so mixing them down to mono cannot change its pitch.
        const auto samples = c.channels == 2 ? test::interleave(mono, mono) : mono;
        const auto wav = dir / (std::string(c.name) + ".wav");
        test::writeFile(wav, c.bits == 16 ? test::wav16(samples, c.channels, c.rate)
                                          : wav8(samples, c.channels, c.rate));
        const auto mp3 = dir / (std::string(c.name) + ".mp3");
        std::vector<int> percents;
        ASSERT_EQ(convertWaveToMp3(wav, mp3, 64, true, 22050,
                                   [&](int p, bool&) { percents.push_back(p); }),
                  kConvertOk);
        test::keepArtifact(mp3, std::string("recording_wav_") + c.name + ".mp3");
        test::expectCanonicalClip(mp3);
        const auto d = test::decodeMp3(mp3);
        ASSERT_TRUE(d.ok);
        // The length is expected at the output rate, 2.5 * 22050 = 55125 samples, whatever the
        // source rate was. The codec may add samples up to its slack, but none may be lost.
        const size_t expected = size_t(seconds * 22050);
        EXPECT_GE(d.first.size(), expected);
        EXPECT_LE(d.first.size(), expected + test::kCodecSlack);
        // The pitch is measured between 3000 samples from the start and 3000 before the expected
        // end, away from the codec's delay and the padding.
        EXPECT_NEAR(test::measureFrequency(d.first, 22050, 3000, expected - 3000), 700.0, 1.5);
        ASSERT_FALSE(percents.empty());
        // Progress may repeat a number but never go back, and it has to finish on 100.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_EQ(percents.back(), 100);
    }
}

TEST(ConvertWaveToMp3, WithoutResamplingTheSamplesKeepTheirCountUnderTheNewRate) {
    test::TempDir dir;
    const auto s = test::tone(441, 44100, 44100);
    test::writeFile(dir / "a.wav", test::wav16(s, 1, 44100));
    // With the flag false the samples go to the encoder unchanged, and 22050 is only the rate they
    // are labelled with.
    ASSERT_EQ(convertWaveToMp3(dir / "a.wav", dir / "a.mp3", 64, false, 22050), kConvertOk);
    const auto d = test::decodeMp3(dir / "a.mp3");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 22050);
    // 44100 samples played at 22050 Hz: two seconds, and half the pitch.
    EXPECT_GE(d.first.size(), 44100u);
    EXPECT_LE(d.first.size(), 44100u + test::kCodecSlack);
    EXPECT_NEAR(test::measureFrequency(d.first, 22050, 3000, 40000), 220.5, 1.0);
}

// The last partial chunk is encoded, completed with silence: a burst in the
// final 100 samples must be heard.
TEST(ConvertWaveToMp3, KeepsTheLastPartialChunk) {
    test::TempDir dir;
    for (bool resample : {false, true}) {
        // The source is at the target rate when nothing is resampled and at twice that rate
        // otherwise, so both ways of feeding the encoder meet a partial chunk.
        const int rate = resample ? 44100 : 22050;
        // One second of silence comes first, so any loud sample in the decoded clip must stem from
        // the burst behind it.
        std::vector<int16_t> s(size_t(rate), 0);
        const auto burst = test::tone(2000, rate, 100, 0.9);
        s.insert(s.end(), burst.begin(), burst.end());
        test::writeFile(dir / "b.wav", test::wav16(s, 1, rate));
        ASSERT_EQ(convertWaveToMp3(dir / "b.wav", dir / "b.mp3", 64, resample, 22050), kConvertOk);
        const auto d = test::decodeMp3(dir / "b.mp3");
        ASSERT_TRUE(d.ok);
        // The silence ends at output sample 22050 in both cases. Searching from 20000 to the end
        // finds the burst wherever the codec delay has moved it.
        EXPECT_GT(test::peakOf(d.first, 20000, d.first.size()), 8000) << resample;
    }
}

TEST(ConvertWaveToMp3, ReportsEveryUnusableWave) {
    const auto pcm = test::pcm16(test::tone(440, 22050, 2000));
    auto fmt14 = test::fmtBody(1, 22050, 16, 1, false);
    // Cut to 14 bytes, the format chunk loses its last field, the bits per sample.
    fmt14.resize(14);
    auto dataTooLong = test::wav16(test::tone(440, 22050, 2000), 1, 22050);
    // The header still promises all 4000 bytes of samples, but the file now ends 10 bytes sooner.
    dataTooLong.resize(dataTooLong.size() - 10);
    auto fmtPastEnd = test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)}});
    // The format chunk keeps its stated length while its last four bytes are gone, which must give
    // another code than a chunk that states too short a length.
    fmtPastEnd.resize(fmtPastEnd.size() - 4);
    // Chunk order matters: samples placed ahead of the format chunk count as no data. Float,
    // 24-bit and three-channel waves are well formed, but they are refused as unsupported.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"not riff", std::vector<uint8_t>(100, 'x'), kWaveNotRiffWave},
        {"riff but avi", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, kWaveNotRiffWave},
        {"short", {'R', 'I', 'F'}, kWaveNotRiffWave},
        {"no fmt", test::riffWave({{"data", pcm}}), kWaveNoFmt},
        {"fmt of 14 bytes", test::riffWave({{"fmt ", fmt14}, {"data", pcm}}), kWaveFmtTooShort},
        {"fmt past the end", fmtPastEnd, kWaveFmtShortRead},
        {"24 bit", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 24)}, {"data", pcm}}),
         kWaveUnsupported},
        {"float", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 32, 3)}, {"data", pcm}}),
         kWaveUnsupported},
        {"3 channels", test::riffWave({{"fmt ", test::fmtBody(3, 22050, 16)}, {"data", pcm}}),
         kWaveUnsupported},
        {"rate 0", test::riffWave({{"fmt ", test::fmtBody(1, 0, 16)}, {"data", pcm}}),
         kWaveUnsupported},
        {"no data", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)}}), kWaveNoData},
        {"data before fmt", test::riffWave({{"data", pcm}, {"fmt ", test::fmtBody(1, 22050, 16)}}),
         kWaveNoData},
        {"data past the end", dataTooLong, kWaveNoData},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        // Every case overwrites the same wave and names the same target, so a clip left by one
        // refusal would also fail the cases after it.
        test::writeFile(dir / "x.wav", c.bytes);
        EXPECT_EQ(convertWaveToMp3(dir / "x.wav", dir / "x.mp3", 64, true, 22050), c.code)
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.mp3")) << c.name;
    }
    EXPECT_EQ(convertWaveToMp3(dir / "missing.wav", dir / "x.mp3", 64, true, 22050),
              kWaveCannotOpen);
    // The encoder's refusal comes back as its own number, above 0.
    test::writeFile(dir / "ok.wav", test::wav16(test::tone(440, 22050, 2000), 1, 22050));
    // The wave is good and only the 64 is replaced by 7, so the refusal must come from that value.
    EXPECT_GT(convertWaveToMp3(dir / "ok.wav", dir / "x.mp3", 7, true, 22050), 0);
    // The folder "no" does not exist, so here the output is what fails, not the wave.
    EXPECT_EQ(convertWaveToMp3(dir / "ok.wav", dir / "no" / "x.mp3", 64, true, 22050),
              kConvertCannotCreate);
}

TEST(ConvertWaveToMp3, SkipsUnknownChunksWithTheirPadByte) {
    test::TempDir dir;
    const auto s = test::tone(440, 22050, 22050);
    // LIST holds 3 bytes and fact 5, and RIFF fills chunks of odd length up to an even offset. A
    // reader that ignored the pad byte would look for the next header one byte early and miss fmt
    // or data.
    test::writeFile(dir / "a.wav", test::riffWave({{"LIST", {1, 2, 3}},
                                                   {"fmt ", test::fmtBody(1, 22050, 16)},
                                                   {"fact", {9, 9, 9, 9, 9}},
                                                   {"data", test::pcm16(s)}}));
    ASSERT_EQ(convertWaveToMp3(dir / "a.wav", dir / "a.mp3", 64, true, 22050), kConvertOk);
    EXPECT_NEAR(test::measureFrequency(test::decodeMp3(dir / "a.mp3").first, 22050, 2000, 20000),
                440.0, 1.0);
}

// A cancelled conversion says so and leaves both files as they were.
TEST(ConvertWaveToMp3, CancelIsReportedAndKeepsBothFiles) {
    test::TempDir dir;
    const auto wavBytes = test::wav16(test::tone(440, 22050, 22050 * 3), 1, 22050);
    test::writeFile(dir / "a.wav", wavBytes);
    // An old clip already stands at the target path, so the test can tell whether a cancelled
    // conversion touches it.
    test::writeFile(dir / "a.mp3", {1, 2, 3});
    int calls = 0;
    EXPECT_EQ(convertWaveToMp3(dir / "a.wav", dir / "a.mp3", 64, true, 22050,
                               [&](int, bool& cancel) {
                                   ++calls;
                                   cancel = true;
                               }),
              kConvertCancelled);
    // The cancel takes effect at once, with no further progress call after the one that asked for
    // it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(test::readFile(dir / "a.mp3"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(test::readFile(dir / "a.wav"), wavBytes);
    // Two entries are the wave and the old clip, so no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ReencodeMp3, SourcesBecomeTheCanonicalClip) {
    struct Case {
        const char* name;
        int rate, channels;
    } cases[] = {{"44100_stereo", 44100, 2}, {"22050_mono", 22050, 1}, {"48000_mono", 48000, 1}};
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two seconds at any source rate become 44100 samples at 22050 Hz, the length expected
        // below.
        const auto mono = test::tone(500, c.rate, size_t(c.rate) * 2);
        const auto src = dir / (std::string(c.name) + "_src.mp3");
        test::writeMp3(src, c.channels == 2 ? test::interleave(mono, mono) : mono, c.rate,
                       c.channels, c.channels == 2 ? 128 : 64);
        const auto mp3 = dir / (std::string(c.name) + ".mp3");
        // -1 is no percentage, so the check for 100 also proves that progress was reported.
        int last = -1;
        ASSERT_EQ(reencodeMp3(src, mp3, 64, true, 22050, [&](int p, bool&) { last = p; }),
                  kConvertOk);
        EXPECT_EQ(last, 100);
        test::keepArtifact(mp3, std::string("recording_reencoded_") + c.name + ".mp3");
        test::expectCanonicalClip(mp3);
        const auto d = test::decodeMp3(mp3);
        // Two codec passes: the delay of both.
        EXPECT_GE(d.first.size(), 44100u);
        // The source was itself written by an encoder, so its delay adds to that of the second
        // pass.
        EXPECT_LE(d.first.size(), 44100u + 2 * test::kCodecSlack);
        EXPECT_NEAR(test::measureFrequency(d.first, 22050, 4000, 40000), 500.0, 1.5);
    }
}

TEST(ReencodeMp3, ReplacesItsSourceInPlace) {
    test::TempDir dir;
    const auto mono = test::tone(500, 44100, 44100);
    // Source and target are one path, so the clip may be replaced only after it has been read.
    // Overwriting it earlier would destroy the input.
    test::writeMp3(dir / "a.mp3", test::interleave(mono, mono), 44100, 2, 128);
    ASSERT_EQ(reencodeMp3(dir / "a.mp3", dir / "a.mp3", 64, true, 22050), kConvertOk);
    test::expectCanonicalClip(dir / "a.mp3");
}

TEST(ReencodeMp3, FailuresAndCancelKeepTheTarget) {
    test::TempDir dir;
    // 3000 equal bytes hold no MP3 frame. Such a file gives the same code as one that does not
    // exist.
    test::writeFile(dir / "junk.mp3", std::vector<uint8_t>(3000, 'j'));
    // The single byte marks the old target and is compared once, after two failures and a cancel
    // have all aimed at it.
    test::writeFile(dir / "out.mp3", {7});
    EXPECT_EQ(reencodeMp3(dir / "junk.mp3", dir / "out.mp3", 64, true, 22050),
              kConvertSourceCannotOpen);
    EXPECT_EQ(reencodeMp3(dir / "none.mp3", dir / "out.mp3", 64, true, 22050),
              kConvertSourceCannotOpen);
    test::writeMp3(dir / "src.mp3", test::tone(500, 22050, 22050 * 2), 22050, 1);
    EXPECT_EQ(reencodeMp3(dir / "src.mp3", dir / "out.mp3", 64, true, 22050,
                          [](int, bool& cancel) { cancel = true; }),
              kConvertCancelled);
    EXPECT_EQ(test::readFile(dir / "out.mp3"), (std::vector<uint8_t>{7}));
    // The source can be read, so the code points to the missing target folder.
    EXPECT_EQ(reencodeMp3(dir / "src.mp3", dir / "no" / "out.mp3", 64, true, 22050),
              kConvertCannotCreate);
}
