// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

enum class MpegVersion : uint8_t { Mpeg1, Mpeg2, Mpeg25 };
enum class MpegChannelMode : uint8_t { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

// One decoded MPEG audio frame header (the four bytes at the start of every
// frame, read big-endian).
struct Mp3FrameHeader {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3;      // 1, 2 or 3
    int bitrate = 0;    // kbit/s
    int sampleRate = 0; // Hz
    bool padding = false;
    bool crc = false; // a 16-bit CRC follows the header
    MpegChannelMode channelMode = MpegChannelMode::Stereo;
    int frameLength = 0; // bytes, header included
    int samplesPerFrame = 0;

    bool stereo() const { return channelMode != MpegChannelMode::Mono; }
};

// Decodes a frame header: 11 sync bits, a known version, layer, bitrate and
// sample rate. Free-format frames (bitrate index 0) are not accepted: their
// length cannot be told from the header.
std::optional<Mp3FrameHeader> decodeMp3FrameHeader(uint32_t header);

// SWF sound-rate code of a sample rate: 1 for 11,025 Hz, 2 for 22,050 Hz,
// 3 for 44,100 Hz, 1 for every other rate.
int swfSoundRateCode(int sampleRate);

// Length of a leading ID3v2 tag at the start of the data (0 when none).
size_t id3v2TagLength(const uint8_t* data, size_t size);
// Length of the trailing tags (ID3v1 "TAG", an APE tag, or both) at the end
// of the data (0 when none).
size_t trailingTagLength(const uint8_t* data, size_t size);

// Largest MP3 file read in one piece; a longer file is refused.
constexpr uint64_t kMaxMp3FileSize = uint64_t(512) << 20;

// The MPEG frames of an MP3 file held in memory, in order.
//
// The frames lie between a leading ID3v2 tag and the trailing ID3v1 and APE
// tags, which never count as frames. The first frame fixes the version,
// layer and sample rate; a later header must agree with them. Bytes that do
// not start a valid frame (a damaged header, junk between frames) are
// skipped up to the next header that starts a valid frame followed by
// another valid frame or the end of the audio; skippedBytes() counts them.
class Mp3FrameWalker {
public:
    // Walks `data`, which the walker keeps alive (frames point into it).
    explicit Mp3FrameWalker(std::shared_ptr<const std::vector<uint8_t>> data);

    // Reads the whole file (up to kMaxMp3FileSize). An error when it does
    // not exist, cannot be read or is too large.
    static Result<Mp3FrameWalker> open(const std::filesystem::path& file);

    struct Frame {
        Mp3FrameHeader header;
        size_t offset = 0; // in the data
        const uint8_t* data = nullptr;
        size_t size = 0;
    };

    // The next frame, or nothing when no valid frame remains.
    std::optional<Frame> next();
    // True when no valid frame remains.
    bool atEnd();

    // Header of the first frame (nothing when the data holds no frame).
    std::optional<Mp3FrameHeader> firstHeader();
    size_t skippedBytes() const { return m_skipped; }
    // Start and end of the audio between the tags.
    size_t audioBegin() const { return m_begin; }
    size_t audioEnd() const { return m_end; }
    const std::shared_ptr<const std::vector<uint8_t>>& data() const { return m_data; }

private:
    // Header of a frame at `pos` that fits before the end and agrees with the
    // first frame.
    std::optional<Mp3FrameHeader> frameAt(size_t pos) const;
    // Positions m_pos at the next valid frame, skipping what is not one.
    void seekFrame();

    std::shared_ptr<const std::vector<uint8_t>> m_data;
    size_t m_begin = 0, m_end = 0, m_pos = 0;
    std::optional<Mp3FrameHeader> m_first;
    bool m_synced = false; // m_pos is known to start a valid frame
    size_t m_skipped = 0;
};

// What a walk over all frames tells about an MP3 file.
struct Mp3StreamInfo {
    Mp3FrameHeader first;
    int64_t frameCount = 0;
    int64_t sampleCount = 0; // per channel
    int64_t durationMs() const {
        return first.sampleRate ? sampleCount * 1000 / first.sampleRate : 0;
    }
};

// Walks the file's frames; an error when it cannot be read or holds no
// frame.
Result<Mp3StreamInfo> probeMp3File(const std::filesystem::path& file);

} // namespace sc
