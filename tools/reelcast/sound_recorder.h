// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc::reelcast {

// The format of 16-bit PCM sound as a WAVEFORMATEX holds it.
struct WaveFormat {
    uint16_t formatTag = 1; // PCM
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;

    uint16_t blockAlign() const { return uint16_t(channels * (bitsPerSample / 8)); }
    uint32_t bytesPerSecond() const { return sampleRate * blockAlign(); }
    bool operator==(const WaveFormat&) const = default;
};

// A WAV file's format and where its samples lie.
struct WaveInfo {
    WaveFormat format;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
};

// Reads the header of a 16-bit PCM WAV file (mono or stereo, 8 to 192 kHz).
// False, with a reason, for anything else.
bool readWaveInfo(const std::filesystem::path& file, WaveInfo& info, std::string* error = nullptr);

// Records the sound a movie plays: blocks of PCM arrive with their place on
// the recording's time line (sample frames since the recording started) and
// go to a raw file, one segment per run of blocks that follow each other.
// At the end they are laid out on the time line with silence where nothing
// came, as a WAV file of 46-byte header ("fmt " chunk of 18 bytes) in the
// format of the first block. Silence is measured in that format's own frames.
// Not thread-safe: blocks come on the thread that starts and stops.
class SoundRecorder {
public:
    SoundRecorder();
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Starts a capture into the raw file (replaced); false when it cannot be
    // created.
    bool start(const std::filesystem::path& rawFile);
    bool capturing() const { return bool(m_raw); }
    // A block of interleaved 16-bit samples. Blocks of a format other than
    // the first one's, and samples before the end of the block before, are
    // left out and counted.
    void addBlock(int64_t atFrame, int sampleRate, int channels, const uint8_t* pcm, size_t bytes);
    // Ends the capture and writes wavFile, `lengthMs` of the recording long
    // at least: true when it was made. Without any sound no WAV is made (and
    // an old one is deleted). The raw file is deleted either way.
    bool stop(const std::filesystem::path& wavFile, double lengthMs);

    struct Segment {
        int64_t startFrame = 0; // on the time line
        int64_t rawPosition = 0;
    };
    const std::vector<Segment>& segments() const { return m_segments; }
    // Sample frames left out (another format, overlap).
    int64_t framesLeftOut() const { return m_leftOut; }
    bool hasFormat() const { return m_hasFormat; }
    const WaveFormat& format() const { return m_format; }
    const std::string& error() const { return m_error; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool writeWave(const std::filesystem::path& wavFile, double lengthMs);

    std::filesystem::path m_rawFile;
    std::unique_ptr<std::FILE, FileCloser> m_raw;
    std::vector<Segment> m_segments;
    WaveFormat m_format;
    bool m_hasFormat = false;
    int64_t m_bytes = 0;
    int64_t m_nextFrame = 0; // where the next block continues the segment
    int64_t m_leftOut = 0;
    std::string m_error;
};

} // namespace sc::reelcast
