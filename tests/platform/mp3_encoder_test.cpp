// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"
#include "synth_audio.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace sc;

namespace {

// Encodes mono samples the way every caller does: whole chunks, the last one
// completed with silence, then the flush.
std::vector<uint8_t> encodeMono(const std::vector<int16_t>& samples, int rate = 22050,
                                int kbps = 64) {
    // Encodes in one pass with fresh coder state. The settings must come before initStream, which
    // fixes the chunk size and the output buffer size read below.
    TLameCoder coder;
    coder.setMode(TLameMode::MONO);
    coder.setSampleRate(rate);
    coder.setBitrate(kbps);
    EXPECT_EQ(coder.initStream(), 0);
    std::vector<uint8_t> out, buf(coder.outputBufferSize());
    const size_t chunk = coder.chunkSamples();
    std::vector<int16_t> block(chunk);
    for (size_t pos = 0; pos < samples.size(); pos += chunk) {
        // Clears what the previous chunk left behind, so a short last chunk ends in silence. With
        // 66273 samples, 115 chunks take 66240 and the last one holds 33 samples and 543 zeros.
        std::fill(block.begin(), block.end(), 0);
        std::copy(samples.begin() + pos, samples.begin() + std::min(samples.size(), pos + chunk),
                  block.begin());
        int n = 0;
        EXPECT_EQ(coder.encodeChunk(block.data(), buf.data(), int(buf.size()), n), 0);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    int n = 0;
    EXPECT_EQ(coder.deinitStream(buf.data(), int(buf.size()), n), 0);
    // The flush writes into the same buffer, so the chunk's bytes must have been copied out before
    // and these are appended after them.
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    coder.closeStream();
    return out;
}

// Runs until readFrame sets end, with no cap on the frames, so it suits streams known to be whole.
// It keeps the first channel only, which is enough for mono.
std::vector<int16_t> decodeAll(Mp3Decoder& dec) {
    std::vector<int16_t> out, frame(2 * Mp3Decoder::kMaxFrameSamples);
    bool end = false;
    while (!end) {
        const int n = dec.readFrame(frame.data(), end);
        out.insert(out.end(), frame.begin(), frame.begin() + n);
    }
    return out;
}

} // namespace

TEST(TLameCoder, CanonicalClipIsMpeg2Layer3MonoAndPassesOutsideTools) {
    test::TempDir dir;
    const auto input = test::tone(440, 22050, 22050 * 2);
    const auto mp3 = encodeMono(input);
    const auto file = dir / "tone.mp3";
    test::writeFile(file, mp3);
    test::keepArtifact(file, "recording_tone_440hz_canonical.mp3");

    // First frame header: sync, MPEG-2, Layer III, CRC on, 64 kbit/s,
    // 22050 Hz, no padding requirement, mono, not original.
    ASSERT_GE(mp3.size(), 4u);
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1], 0xF2);        // 1111 0 (MPEG-2) 01 (Layer III) 0 (CRC present)
    // The mask drops the two lowest bits, padding among them, since padding may differ from frame
    // to frame. Index 8 in the upper four bits gives 0x80.
    EXPECT_EQ(mp3[2] & 0xFC, 0x80); // bit rate index 8 (64 kbit/s), rate index 0 (22050)
    EXPECT_EQ(mp3[3] & 0xC0, 0xC0); // single channel
    EXPECT_EQ(mp3[3] & 0x04, 0x00); // not original

    EXPECT_EQ(test::probeStream(file.string()), test::kCanonicalProbe);
    // With -t mpg123 decodes without playing and -q silences its usual messages, so text on the
    // error output below means a complaint about the stream.
    const auto check = test::runTool("mpg123", {"-t", "-q", QString::fromStdString(file.string())});
    // A missing tool fails the test here instead of letting the checks below pass on empty output.
    ASSERT_TRUE(check.started);
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");
}

TEST(TLameCoder, StreamOfCanonicalClipTakes576SampleChunks) {
    TLameCoder coder;
    EXPECT_FALSE(coder.isOpen());
    // These are the values of a coder that hasn't been configured;
    // StereoModeTakesInterleavedChunks relies on STEREO being the default.
    EXPECT_EQ(coder.sampleRate(), 44100);
    EXPECT_EQ(coder.bitrate(), 128);
    EXPECT_EQ(coder.maxBitrate(), 320);
    EXPECT_EQ(coder.mode(), TLameMode::STEREO);
    EXPECT_TRUE(coder.crc());
    EXPECT_GE(coder.lameVersion().dllMajorVersion, 3);
    coder.setMode(TLameMode::MONO);
    coder.setSampleRate(22050);
    coder.setBitrate(64);
    ASSERT_EQ(coder.initStream(), 0);
    // One frame of mono at this rate. The chunk size exists only after initStream; before a
    // successful one it is 0.
    EXPECT_EQ(coder.chunkSamples(), 576);
    // The same buffer also receives the flush, so it can't be sized by the 576 samples of a chunk
    // alone.
    EXPECT_GE(coder.outputBufferSize(), 7200);
    std::vector<uint8_t> small(16);
    std::vector<int16_t> chunk(576);
    // Starts at -1 so that the 0 checked below proves the failing call wrote it; callers may
    // append n bytes without looking at the result first.
    int n = -1;
    EXPECT_EQ(coder.encodeChunk(chunk.data(), small.data(), int(small.size()), n),
              kLameErrBufferTooSmall);
    EXPECT_EQ(n, 0);
    coder.closeStream();
    // The buffer is still too small here, so the result also shows that the closed stream is
    // noticed first.
    EXPECT_EQ(coder.encodeChunk(chunk.data(), small.data(), int(small.size()), n),
              kLameErrInvalidHandle);
}

TEST(TLameCoder, RefusesConfigurationsTheEncoderCannotKeep) {
    struct Case {
        int rate;
        // In turn: a rate MPEG audio doesn't have, a bit rate below the lowest, one above the 160
        // kbit/s that MPEG-2 Layer III allows, and a zero in each field. The coder must refuse
        // them, not move to the nearest valid value.
        int kbps;
    } cases[] = {{12345, 64}, {22050, 7}, {22050, 320}, {0, 64}, {22050, 0}};
    for (const auto& c : cases) {
        TLameCoder coder;
        coder.setMode(TLameMode::MONO);
        coder.setSampleRate(c.rate);
        coder.setBitrate(c.kbps);
        // Refusals come back as positive codes, with 0 for success.
        EXPECT_GT(coder.initStream(), 0) << c.rate << " Hz " << c.kbps << " kbit/s";
        EXPECT_FALSE(coder.isOpen());
        EXPECT_EQ(coder.chunkSamples(), 0);
    }
}

TEST(TLameCoder, SettersAndAssign) {
    TLameCoder a;
    a.setMode(3);
    // An out-of-range mode leaves the last valid one, so the 3 set above is still in force and
    // reads back as MONO.
    a.setMode(7); // ignored
    EXPECT_EQ(a.mode(), TLameMode::MONO);
    a.setEnableVBR(true);
    // Switching VBR on is enough for the header to be reported as wanted; the test sets no
    // separate option.
    EXPECT_TRUE(a.writeVBRHeader());
    a.setInputFiles({"/x/a.wav", "b.WAV"});
    // The extension is replaced whatever its case, and a directory in the name is kept.
    EXPECT_EQ(a.outputFiles(), (std::vector<std::string>{"/x/a.mp3", "b.mp3"}));
    a.setBitrate(64);
    a.setSampleRate(22050);
    // Like the mode, rates and VBR above, this differs from a new coder's value, so b can match
    // only if assign copied it.
    a.setCrc(false);
    TLameCoder b;
    b.assign(a);
    EXPECT_EQ(b.mode(), TLameMode::MONO);
    EXPECT_EQ(b.bitrate(), 64);
    EXPECT_EQ(b.sampleRate(), 22050);
    EXPECT_TRUE(b.enableVBR());
    EXPECT_FALSE(b.crc());
    EXPECT_EQ(b.inputFiles(), a.inputFiles());
}

TEST(TLameCoder, ToneKeepsFrequencyAndLengthThroughEncoderAndDecoder) {
    // Deliberately no multiple of 576, so the stream ends in a chunk that had to be completed with
    // silence.
    const size_t count = 22050 * 3 + 123;
    const auto input = test::tone(1000, 22050, count);
    auto mp3 = std::make_shared<std::vector<uint8_t>>(encodeMono(input));
    Mp3Decoder dec;
    ASSERT_TRUE(dec.openMemory(mp3)) << dec.status().message();
    EXPECT_EQ(dec.channels(), 1);
    EXPECT_EQ(dec.sampleRate(), 22050);
    const auto out = decodeAll(dec);
    EXPECT_EQ(int64_t(out.size()), dec.lengthSamples());
    // The codec adds its delay (under two frames) and completes the last frame.
    EXPECT_GE(out.size(), count);
    // With 66273 samples the limit is 68577; more would mean extra frames beyond delay and
    // completion.
    EXPECT_LE(out.size(), count + 4 * 576);
    // Measured from sample 4000 on, well past the codec's delay, so the silence and onset at the
    // start don't bend the result.
    EXPECT_NEAR(test::measureFrequency(out, 22050, 4000, count - 4000), 1000.0, 1.0);
    // The tone peaks at half of full scale; about ten percent is allowed for lossy coding.
    EXPECT_NEAR(test::peakOf(out, 4000, count - 4000), 16384, 1600);
}

TEST(TLameCoder, StereoModeTakesInterleavedChunks) {
    TLameCoder coder;
    coder.setSampleRate(44100);
    coder.setBitrate(128);
    ASSERT_EQ(coder.initStream(), 0);
    // 1152 samples for each of two channels, counted together, so the position below advances by
    // values and not by sample pairs.
    EXPECT_EQ(coder.chunkSamples(), 2 * 1152);
    const auto l = test::tone(440, 44100, 44100), r = test::tone(660, 44100, 44100);
    const auto inter = test::interleave(l, r);
    std::vector<uint8_t> out, buf(coder.outputBufferSize());
    // Only whole chunks are sent. The rest of the tone is dropped, which doesn't matter as the
    // measurements below stay clear of the end.
    for (size_t pos = 0; pos + coder.chunkSamples() <= inter.size(); pos += coder.chunkSamples()) {
        int n = 0;
        ASSERT_EQ(coder.encodeChunk(inter.data() + pos, buf.data(), int(buf.size()), n), 0);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    int n = 0;
    ASSERT_EQ(coder.deinitStream(buf.data(), int(buf.size()), n), 0);
    out.insert(out.end(), buf.begin(), buf.begin() + n);

    Mp3Decoder dec;
    ASSERT_TRUE(dec.openMemory(std::make_shared<std::vector<uint8_t>>(out)));
    ASSERT_EQ(dec.channels(), 2);
    EXPECT_EQ(dec.sampleRate(), 44100);
    std::vector<int16_t> left, right, frame(2 * Mp3Decoder::kMaxFrameSamples);
    bool end = false;
    while (!end) {
        const int k = dec.readFrame(frame.data(), end);
        left.insert(left.end(), frame.begin(), frame.begin() + k);
        // Decoded channels aren't interleaved: the right one starts at kMaxFrameSamples however
        // few samples k the frame holds.
        right.insert(right.end(), frame.begin() + Mp3Decoder::kMaxFrameSamples,
                     frame.begin() + Mp3Decoder::kMaxFrameSamples + k);
    }
    // Different tones on the two sides reveal channels that were swapped or mixed.
    EXPECT_NEAR(test::measureFrequency(left, 44100, 5000, 40000), 440.0, 1.0);
    EXPECT_NEAR(test::measureFrequency(right, 44100, 5000, 40000), 660.0, 1.0);
}
