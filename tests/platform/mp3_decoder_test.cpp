// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"
#include "synth_audio.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks Mp3Decoder on streams that TLameCoder makes on the spot, so no sample files are needed.
// encodeTone turns a synthetic tone into a mono MP3 held in memory, and decodeAll drains a decoder
// frame by frame into one vector. The tests compare reading from a file with reading from memory,
// seek within a stream, offer data that holds no MPEG audio, and damage a good stream.
std::vector<uint8_t> encodeTone(double hz, size_t count) {
    TLameCoder coder;
    coder.setMode(TLameMode::MONO);
    coder.setSampleRate(22050);
    coder.setBitrate(64);
    EXPECT_EQ(coder.initStream(), 0);
    const auto s = test::tone(hz, 22050, count);
    std::vector<uint8_t> out, buf(coder.outputBufferSize());
    // Whole chunks only; a remainder is dropped. For 22050 samples that is 38 chunks or 21888
    // samples, and the last 162 are left out.
    for (size_t pos = 0; pos + 576 <= s.size(); pos += 576) {
        int n = 0;
        coder.encodeChunk(s.data() + pos, buf.data(), int(buf.size()), n);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    int n = 0;
    // The encoder holds samples back between chunks; the flush hands out the frames still pending.
    coder.deinitStream(buf.data(), int(buf.size()), n);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

std::vector<int16_t> decodeAll(Mp3Decoder& dec, int maxFrames = 1 << 30) {
    // Room for two channels, the second starting at kMaxFrameSamples. Only the first n values are
    // kept, which is the whole of a mono stream.
    std::vector<int16_t> out, frame(2 * Mp3Decoder::kMaxFrameSamples);
    bool end = false;
    for (int f = 0; !end && f < maxFrames; ++f) {
        const int n = dec.readFrame(frame.data(), end);
        EXPECT_LE(n, Mp3Decoder::kMaxFrameSamples);
        // Appended before end is tested, so samples delivered together with the end mark aren't
        // lost.
        out.insert(out.end(), frame.begin(), frame.begin() + n);
    }
    return out;
}

} // namespace

TEST(Mp3Decoder, FileAndMemoryDecodeAlikeWithProgressAndLength) {
    test::TempDir dir;
    const auto bytes = encodeTone(500, 22050);
    test::writeFile(dir / "a.mp3", bytes);
    Mp3Decoder fromFile, fromMemory;
    ASSERT_TRUE(fromFile.openFile(dir / "a.mp3")) << fromFile.status().message();
    ASSERT_TRUE(fromMemory.openMemory(std::make_shared<std::vector<uint8_t>>(bytes)));
    // Starting from -1 shows that progress really writes its outputs.
    int64_t done = -1, total = -1;
    fromFile.progress(done, total);
    EXPECT_EQ(total, int64_t(bytes.size()));
    EXPECT_LT(done, total);
    const auto a = decodeAll(fromFile);
    const auto b = decodeAll(fromMemory);
    EXPECT_EQ(a, b);
    EXPECT_EQ(int64_t(a.size()), fromFile.lengthSamples());
    // The decoder delivers whole frames of 576 samples, with no trimming at the end.
    EXPECT_EQ(a.size() % 576, 0u);
    fromFile.progress(done, total);
    EXPECT_EQ(done, total);
    EXPECT_FALSE(fromFile.failed());
}

TEST(Mp3Decoder, SeeksToASample) {
    const auto bytes = encodeTone(500, 22050);
    Mp3Decoder dec;
    ASSERT_TRUE(dec.openMemory(std::make_shared<std::vector<uint8_t>>(bytes)));
    const auto all = decodeAll(dec);
    // The decoder has just run to its end, so this also shows that a seek backwards revives it.
    ASSERT_TRUE(dec.seekSample(10000));
    EXPECT_EQ(dec.positionSamples(), 10000);
    const auto rest = decodeAll(dec);
    ASSERT_EQ(rest.size(), all.size() - 10000);
    // The decoder restarts a few frames early to refill its bit reservoir;
    // the filter bank's state makes the first samples differ slightly.
    int worst = 0;
    for (size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, std::abs(rest[i] - all[10000 + i]));
    EXPECT_LT(worst, 64);
}

TEST(Mp3Decoder, RefusesDataWithoutMpegAudio) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(5000, 'a')},
        {"wav", test::wav16(test::tone(440, 22050, 4000), 1, 22050)},
    };
    for (const auto& c : cases) {
        Mp3Decoder dec;
        const Status opened = dec.openMemory(std::make_shared<std::vector<uint8_t>>(c.bytes));
        EXPECT_FALSE(opened) << c.name;
        EXPECT_FALSE(opened.message().empty()) << c.name;
        EXPECT_FALSE(dec.isOpen());
    }
    Mp3Decoder dec;
    EXPECT_EQ(dec.openFile(dir / "missing.mp3").kind(), ErrorKind::Missing);
    // A directory can be named like a file but must be refused too.
    EXPECT_FALSE(dec.openFile(dir.path()));
}

TEST(Mp3Decoder, DamagedStreamDecodesWhatItCan) {
    auto bytes = encodeTone(500, 22050);
    // A run of garbage in the middle and a cut in the last frame.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 300; ++i)
        bytes[i] = uint8_t(i * 37);
    // At 64 kbit/s and 22050 Hz a frame takes about 209 bytes, so the cut stays within the last
    // frame and the 300 garbage bytes touch two or three.
    bytes.resize(bytes.size() - 100);
    Mp3Decoder dec;
    ASSERT_TRUE(dec.openMemory(std::make_shared<std::vector<uint8_t>>(bytes)));
    // The cap keeps a decoder that never reports the end from hanging the test.
    const auto out = decodeAll(dec, 1000);
    // Most of the 21888 encoded samples must survive. The upper bound, 22050 + 2304 = 24354,
    // catches frames that are repeated or made up.
    EXPECT_GT(out.size(), 15000u);
    EXPECT_LE(out.size(), 22050u + 4 * 576);
}
