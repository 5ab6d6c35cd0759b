// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/mp3_decoder.h"
#include "recording/wave_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// Block-wise reader of one sound file for playback. Positions are byte
// offsets into the sample data, 0 .. dataSize(); every reader delivers whole
// sample frames only.
class KBaseAudioFile {
public:
    virtual ~KBaseAudioFile() = default;

    virtual int64_t getPosition() = 0;
    virtual void seek(int64_t position) = 0;
    // Ok, or why the file cannot be played; code() then holds the reader's
    // negative code.
    virtual Status open(const std::filesystem::path& file) = 0;
    virtual void close() = 0;
    const TWaveFormatEx& getFormat() const { return m_format; }
    // Fills up to `size` bytes of buffer and sets `size` to the bytes
    // delivered; false when nothing was delivered (the end of the data).
    virtual bool read(uint8_t* buffer, size_t& size) = 0;

    // Preferred transfer size in bytes (0 when the reader has none).
    int blockSize() const { return m_blockSize; }
    // Bytes of sample data: the end position.
    int64_t dataSize() const { return m_dataSize; }
    // 0, or the reader's negative code of the last failed open().
    int code() const { return m_code; }

protected:
    // The failure of open(): keeps the code and answers the error.
    Status refuse(int code, ErrorKind kind, std::string message) {
        m_code = code;
        return {kind, std::move(message)};
    }

    int m_blockSize = 0;
    int64_t m_dataSize = 0;
    int m_code = 0;
    // Channels, rate and bits per sample; the other fields stay 0.
    TWaveFormatEx m_format;
};

// MP3, MP2, MP1 and MPG audio, decoded and mixed to mono 16-bit at the file's
// rate. open() fails with code -1 and the decoder's text when the file
// cannot be read or holds no MPEG audio.
class KMp3LameAudioFile final : public KBaseAudioFile {
public:
    int64_t getPosition() override { return m_position; }
    void seek(int64_t position) override;
    Status open(const std::filesystem::path& file) override;
    void close() override;
    bool read(uint8_t* buffer, size_t& size) override;

private:
    Mp3Decoder m_decoder;
    std::vector<int16_t> m_frame;
    std::vector<uint8_t> m_carry; // decoded bytes not yet delivered
    size_t m_carryPos = 0;
    int64_t m_position = 0;
};

// PCM WAV: the raw bytes of the "data" chunk in the file's own format.
// open() fails with the codes -1 .. -8 of WaveOpenResult.
class KWavPcmAudioFile final : public KBaseAudioFile {
public:
    int64_t getPosition() override { return m_wav.position(); }
    // Rounded down to a whole sample frame.
    void seek(int64_t position) override;
    Status open(const std::filesystem::path& file) override;
    void close() override { m_wav.close(); }
    bool read(uint8_t* buffer, size_t& size) override;

private:
    WaveFileReader m_wav;
};

// The raw sample file: "AERF", a 16-bit little-endian rate, then mono 16-bit
// samples. open() fails with code -1 when the file cannot be opened (the
// system's message) and -2 for another marker or a rate of 0 ("Corrupted
// file or wrong file format").
class KRawAudioFile final : public KBaseAudioFile {
public:
    ~KRawAudioFile() override { close(); }
    int64_t getPosition() override { return m_position; }
    // Kept even.
    void seek(int64_t position) override;
    Status open(const std::filesystem::path& file) override;
    void close() override;
    bool read(uint8_t* buffer, size_t& size) override;

private:
    std::FILE* m_file = nullptr;
    int64_t m_position = 0;
};

} // namespace sc
