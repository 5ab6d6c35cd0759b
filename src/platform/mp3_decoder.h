// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace sc {

// Decoder of MPEG audio (Layer I, II and III: ".mp3", ".mp2", ".mp1", ".mpg"
// sound) over libmpg123, one frame at a time, to signed 16-bit samples at the
// file's own rate and channel count. Independent objects may decode different
// files at the same time, also on different threads.
//
// Damaged frames inside a file are skipped, as players do, and so are frames
// whose rate or channel count differs from the first frame's; a file in which
// no frame can be found fails to open.
class Mp3Decoder {
public:
    // Samples per channel of the largest frame (Layer II and III of MPEG-1).
    static constexpr int kMaxFrameSamples = 1152;

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens a file or bytes in memory (the decoder keeps its own reference).
    // Closes what was open before. An error when the data holds no MPEG
    // audio frame or cannot be read.
    Status openFile(const std::filesystem::path& file);
    Status openMemory(std::shared_ptr<const std::vector<uint8_t>> data);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    // The failure of the last open or read (ok when none).
    const Status& status() const { return m_status; }

    // Format of the open stream: 1 or 2 channels, rate in Hz.
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }

    // Decodes the next frame into buffer (2 × kMaxFrameSamples values): the
    // first channel from index 0, the second from index kMaxFrameSamples.
    // Returns the samples per channel delivered (0 .. kMaxFrameSamples). `end`
    // becomes true once the input is exhausted, or after a read error (then
    // status() says so and failed() is true); a call may deliver samples and
    // set `end` together.
    int readFrame(int16_t* buffer, bool& end);
    bool failed() const { return m_failed; }

    // How far decoding has come, in bytes of input: done of total.
    void progress(int64_t& done, int64_t& total) const;

    // Length of the stream in samples per channel (exact: the file's frames
    // are counted when it is opened) and the position of the next sample
    // readFrame() delivers. seekSample() moves there; false when it cannot.
    int64_t lengthSamples() const { return m_length; }
    int64_t positionSamples() const;
    bool seekSample(int64_t sample);

private:
    Status openHandle(bool (*attach)(mpg123_handle_struct*, Mp3Decoder*));
    Status fail(ErrorKind kind, const std::string& text);

    mpg123_handle_struct* m_handle = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> m_memory;
    size_t m_memoryPos = 0;
    int m_fd = -1;
    int m_channels = 0;
    int m_sampleRate = 0;
    int64_t m_length = 0;
    int64_t m_inputSize = 0;
    bool m_failed = false;
    bool m_ended = false;
    bool m_foreign = false; // inside frames of another format
    Status m_status;

    friend struct Mp3DecoderIo;
};

} // namespace sc
