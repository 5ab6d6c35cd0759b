// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace sc {

// The wave format record in the Windows layout (18 bytes when stored).
struct TWaveFormatEx {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// Results of WaveFileReader::open.
enum WaveOpenResult : int {
    kWaveOk = 0,
    kWaveCannotOpen = -1,     // the file cannot be opened
    kWaveNotRiffWave = -2,    // no RIFF chunk of form "WAVE"
    kWaveNoFmt = -3,          // no "fmt" chunk
    kWaveFmtTooShort = -4,    // the "fmt" chunk is shorter than 16 bytes
    kWaveFmtShortRead = -5,   // the "fmt" chunk does not lie whole in the file
    kWaveUnsupported = -6,    // not PCM with 1 or 2 channels and 8 or 16 bits
    kWaveCannotLeaveFmt = -7, // kept for callers; the reader never returns it
    kWaveNoData = -8,         // no "data" chunk after "fmt", or one that passes the file's end
};

// Reader of PCM WAV files: checks the RIFF structure and gives the bytes of
// the "data" chunk. Chunks other than "fmt" and "data" are skipped, with
// their pad byte; every chunk size is checked against the file (and the RIFF
// chunk) before it is used.
class WaveFileReader {
public:
    WaveFileReader() = default;
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // 0 or one of the negative WaveOpenResult codes (the file is then closed).
    int open(const std::filesystem::path& file);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    // Channels, rate, bits and the extra-size word as stored; formatTag 1,
    // and block alignment and byte rate computed from channels and bits.
    const TWaveFormatEx& format() const { return m_format; }
    // Bytes of one sample frame (all channels).
    int frameBytes() const { return m_format.blockAlign; }
    uint32_t dataSize() const { return m_dataSize; }

    // Reads up to `size` bytes of sample data from the current position; the
    // count read (0 at the end). A short count before the end means a read
    // error: failed() then says so.
    size_t read(void* buffer, size_t size);
    bool failed() const { return m_failed; }
    // Byte offset in the sample data.
    uint32_t position() const { return m_position; }
    // Moves to a byte offset in the sample data (clamped to its size).
    bool seek(uint32_t position);

private:
    std::FILE* m_file = nullptr;
    TWaveFormatEx m_format;
    uint64_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_position = 0;
    bool m_failed = false;
};

// Converts `frames` sample frames of PCM data in `format` (1 or 2 channels,
// 8 or 16 bits) to signed 16-bit mono: 8-bit samples are centred and
// scaled, two channels are mixed.
void waveFramesToMono(const TWaveFormatEx& format, const uint8_t* data, size_t frames,
                      std::vector<int16_t>& mono);
// The mix of two 16-bit channels: the truncation of left / 2 + right / 2.
int16_t mixStereoSample(int16_t left, int16_t right);

} // namespace sc
