// SPDX-License-Identifier: GPL-3.0-or-later
// MP3 files for the tests, written and read back through the codec layer.
#pragma once

#include "../platform/synth_audio.h"
#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sc::test {

// Writes samples (interleaved when stereo) as an MP3 of the given rate.
inline void writeMp3(const std::filesystem::path& file, const std::vector<int16_t>& samples,
                     int rate, int channels, int kbps = 64) {
    TLameCoder coder;
    coder.setMode(channels == 1 ? TLameMode::MONO : TLameMode::STEREO);
    coder.setSampleRate(rate);
    coder.setBitrate(kbps);
    ASSERT_EQ(coder.initStream(), 0);
    std::vector<uint8_t> out, buf(coder.outputBufferSize());
    const size_t chunk = coder.chunkSamples();
    std::vector<int16_t> block(chunk);
    for (size_t pos = 0; pos < samples.size(); pos += chunk) {
        std::fill(block.begin(), block.end(), 0);
        std::copy(samples.begin() + pos, samples.begin() + std::min(samples.size(), pos + chunk),
                  block.begin());
        int n = 0;
        ASSERT_EQ(coder.encodeChunk(block.data(), buf.data(), int(buf.size()), n), 0);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    int n = 0;
    ASSERT_EQ(coder.deinitStream(buf.data(), int(buf.size()), n), 0);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    writeFile(file, out);
}

struct Decoded {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> first; // first channel
};

inline Decoded decodeMp3(const std::filesystem::path& file) {
    Decoded d;
    Mp3Decoder dec;
    if (!dec.openFile(file))
        return d;
    d.ok = true;
    d.rate = dec.sampleRate();
    d.channels = dec.channels();
    std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
    bool end = false;
    while (!end) {
        const int n = dec.readFrame(frame.data(), end);
        d.first.insert(d.first.end(), frame.begin(), frame.begin() + n);
    }
    return d;
}

// The outside tools' verdict on a clip the program wrote.
inline void expectCanonicalClip(const std::filesystem::path& file) {
    EXPECT_EQ(probeStream(file.string()), kCanonicalProbe) << file;
    const auto check = runTool("mpg123", {"-t", "-q", QString::fromStdString(file.string())});
    ASSERT_TRUE(check.started);
    EXPECT_EQ(check.exitCode, 0) << file;
    EXPECT_EQ(check.err, "") << file;
}

// The clip's decoded length may exceed the source by the codec's delay and
// the completed last frame, never fall short of it.
constexpr size_t kCodecSlack = 4 * 576;

} // namespace sc::test
