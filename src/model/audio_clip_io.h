// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound-file work behind the clip edits: decoding a clip to mono samples
// at the clip rate, encoding samples in the clip format, and copying MPEG
// frames one by one.

#include "platform/mp3_decoder.h"
#include "platform/mp3_encoder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class KResampler;

// Decodes a sound file block by block into 16-bit mono samples at 22,050 Hz:
// two channels become (left + right) / 2, another rate is converted.
class ClipSampleReader {
public:
    ClipSampleReader();
    ~ClipSampleReader();
    ClipSampleReader(const ClipSampleReader&) = delete;
    ClipSampleReader& operator=(const ClipSampleReader&) = delete;

    // An error when the file holds no MPEG audio.
    Status open(const std::filesystem::path& file);
    void close();
    // The next block into `block`; `decoded` is the number of samples the
    // decoder delivered for it (per channel, before any rate conversion).
    // False at the end of the sound.
    bool next(std::vector<int16_t>& block, int& decoded);
    // A read error ended the sound early; status() says what.
    bool failed() const { return m_decoder.failed(); }
    const Status& status() const { return m_decoder.status(); }
    // Share of the input read, 0..100.
    int percent() const;

private:
    Mp3Decoder m_decoder;
    std::unique_ptr<KResampler> m_resampler;
    std::vector<int16_t> m_frame;
    std::vector<int16_t> m_mono;
    bool m_end = false;
    bool m_flushed = false;
};

// Encodes 16-bit mono samples at 22,050 Hz as MP3 in the clip format, into
// memory. Samples come in any amounts; the last partial chunk is completed
// with silence so that no sound is lost.
class ClipEncoder {
public:
    // An error when the encoder cannot start.
    Status start();
    void add(const int16_t* samples, size_t count);
    // The MP3 bytes of everything added, or the error that stopped the
    // encoding. Empty when nothing was added.
    Result<std::vector<uint8_t>> finish();

private:
    void encodeChunk();

    TLameCoder m_coder;
    std::vector<int16_t> m_chunk;
    size_t m_fill = 0;
    int64_t m_samples = 0;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_out;
    int m_failure = 0;
};

// Walks the MPEG frames of a sound file from its first audio frame and copies
// or skips them by a budget of samples.
class Mp3FrameCopier {
public:
    // An error when the file cannot be read or holds no MPEG frame.
    Status open(const std::filesystem::path& file);
    // Samples of the first frame (1,152; 384 for Layer I; 576 for Layer III
    // of MPEG-2 and 2.5).
    int samplesPerFrame() const { return m_samplesPerFrame; }

    // While the budget is at least 1: appends the next frame to `out` (or
    // passes it with skip) and takes samplesPerFrame samples off the budget.
    // Nothing happens at the end of the audio. A header that does not start a
    // valid frame ends the copying: nothing after it is taken, by this or any
    // later call.
    void take(int64_t budget, bool skip, int samplesPerFrame, std::vector<uint8_t>& out);
    bool broken() const { return m_broken; }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_data;
    size_t m_pos = 0;
    size_t m_end = 0;
    int m_samplesPerFrame = 0;
    bool m_broken = false;
};

} // namespace sc
