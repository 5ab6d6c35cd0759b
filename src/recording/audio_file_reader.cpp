// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_file_reader.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace sc {

// --- MP3 ---

Status KMp3LameAudioFile::open(const std::filesystem::path& file) {
    // Drops the carried bytes and position of an earlier file, which read() would otherwise
    // deliver first.
    close();
    m_code = 0;
    if (!m_decoder.openFile(file))
        return refuse(-1, m_decoder.status().kind(), m_decoder.status().message());
    m_format = {};
    m_format.channels = 1;
    m_format.samplesPerSec = static_cast<uint32_t>(m_decoder.sampleRate());
    m_format.bitsPerSample = 16;
    m_blockSize = 4608;
    m_dataSize = m_decoder.lengthSamples() * 2;
    // Room for two channels: the left one starts at 0, the right one at kMaxFrameSamples, whatever
    // number of samples a frame really holds.
    m_frame.assign(2 * Mp3Decoder::kMaxFrameSamples, 0);
    return {};
}

void KMp3LameAudioFile::close() {
    m_decoder.close();
    m_carry.clear();
    m_carryPos = 0;
    m_position = 0;
}

// Decodes one frame at a time into m_carry and copies from there, so a request may end inside a
// frame and the next call goes on with the rest. An odd size is rounded down to whole 16-bit
// samples. Fewer bytes than asked for come back when the decoder ends first.
bool KMp3LameAudioFile::read(uint8_t* buffer, size_t& size) {
    size_t want = size & ~size_t(1);
    size_t delivered = 0;
    while (delivered < want) {
        if (m_carryPos == m_carry.size()) {
            if (!m_decoder.isOpen())
                break;
            // A call may deliver no samples without being at the end.
            bool end = false;
            int n = 0;
            while (n == 0 && !end)
                n = m_decoder.readFrame(m_frame.data(), end);
            if (n == 0)
                break;
            m_carry.resize(static_cast<size_t>(n) * 2);
            m_carryPos = 0;
            const bool stereo = m_decoder.channels() == 2;
            for (int i = 0; i < n; ++i) {
                int16_t s = m_frame[i];
                // Halving each channel before adding keeps the mean within 16 bits, and trunc
                // rounds toward zero: 3 and 4 give 3, -3 and -4 give -3.
                if (stereo)
                    s = static_cast<int16_t>(
                        std::trunc(s / 2.0 + m_frame[Mp3Decoder::kMaxFrameSamples + i] / 2.0));
                m_carry[2 * i] = static_cast<uint8_t>(s);
                m_carry[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
            }
        }
        const size_t take = std::min(want - delivered, m_carry.size() - m_carryPos);
        std::memcpy(buffer + delivered, m_carry.data() + m_carryPos, take);
        m_carryPos += take;
        delivered += take;
    }
    // Counts delivered bytes, not decoded ones, so the position does not run ahead by what still
    // waits in m_carry.
    m_position += static_cast<int64_t>(delivered);
    size = delivered;
    return delivered > 0;
}

void KMp3LameAudioFile::seek(int64_t position) {
    if (!m_decoder.isOpen() || position < 0)
        return;
    // Two bytes make one mono sample, so an odd offset falls back to its sample's start: 7 becomes
    // sample 3, position 6.
    const int64_t sample = position / 2;
    if (!m_decoder.seekSample(sample))
        return;
    // The carried bytes belong to the old place. They are dropped only after the decoder has
    // moved, so a failed seek leaves reading where it was.
    m_carry.clear();
    m_carryPos = 0;
    m_position = sample * 2;
}

// --- WAV ---

namespace {

// Sorts the reader's codes into error kinds. A short "fmt " read counts as truncated here,
// although waveOpenText() gives it the same text as a malformed file.
ErrorKind waveOpenKind(int code) {
    switch (code) {
    case kWaveCannotOpen:
        return ErrorKind::Io;
    case kWaveUnsupported:
        return ErrorKind::Unsupported;
    case kWaveFmtShortRead:
        return ErrorKind::Truncated;
    default:
        return ErrorKind::Malformed;
    }
}

std::string waveOpenText(int code) {
    switch (code) {
    case kWaveCannotOpen:
        return "The sound file cannot be opened.";
    case kWaveUnsupported:
        return "The sound file is not PCM of 1 or 2 channels and 8 or 16 bits.";
    default:
        return "Corrupted file or wrong file format";
    }
}

} // namespace

Status KWavPcmAudioFile::open(const std::filesystem::path& file) {
    m_code = 0;
    if (const int r = m_wav.open(file); r != 0)
        return refuse(r, waveOpenKind(r), waveOpenText(r));
    m_format = {};
    m_format.channels = m_wav.format().channels;
    m_format.samplesPerSec = m_wav.format().samplesPerSec;
    m_format.bitsPerSample = m_wav.format().bitsPerSample;
    m_format.extraSize = m_wav.format().extraSize;
    m_blockSize = 0;
    m_dataSize = m_wav.dataSize();
    return {};
}

bool KWavPcmAudioFile::read(uint8_t* buffer, size_t& size) {
    // The floor of 1 prevents a division by zero when no frame size is known. With 4-byte frames a
    // request for 511 bytes becomes 508.
    const size_t frame = static_cast<size_t>(std::max(m_wav.frameBytes(), 1));
    size = m_wav.read(buffer, size / frame * frame);
    return size > 0;
}

void KWavPcmAudioFile::seek(int64_t position) {
    if (position < 0 || position > m_dataSize)
        return;
    // Rounding down keeps channels and sample bytes aligned: with 4-byte frames, 1003 becomes
    // 1000.
    const int64_t frame = std::max(m_wav.frameBytes(), 1);
    m_wav.seek(static_cast<uint32_t>(position / frame * frame));
}

// --- raw ---

Status KRawAudioFile::open(const std::filesystem::path& file) {
    close();
    m_code = 0;
    m_file = std::fopen(file.c_str(), "rb");
    struct stat st {};
    if (!m_file || fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The error is taken before close(), which could change errno. An open handle at this
        // point means something other than a regular file, such as a directory, which fopen can
        // open for reading on Linux; it is reported as EISDIR.
        const int error = m_file ? EISDIR : errno;
        close();
        return refuse(-1, error == ENOENT ? ErrorKind::Missing : ErrorKind::Io,
                      std::strerror(error));
    }
    uint8_t header[6];
    // The six header bytes are the marker and, from byte 4, the rate. A shorter file leaves the
    // rate 0 and is refused like a wrong marker.
    const bool whole = std::fread(header, 1, 6, m_file) == 6;
    const uint16_t rate = whole ? getLE<uint16_t>(header + 4) : 0;
    if (!whole || std::memcmp(header, "AERF", 4) != 0 || rate == 0) {
        close();
        return refuse(-2, ErrorKind::Malformed, "Corrupted file or wrong file format");
    }
    m_format = {};
    m_format.channels = 1;
    m_format.samplesPerSec = rate;
    m_format.bitsPerSample = 16;
    m_blockSize = 8192;
    // A trailing odd byte is not a sample.
    m_dataSize = (static_cast<int64_t>(st.st_size) - 6) & ~int64_t(1);
    // Reading the header left the file at byte 6, which is sample position 0. Every later file
    // offset is 6 + m_position.
    m_position = 0;
    return {};
}

void KRawAudioFile::close() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_position = 0;
}

bool KRawAudioFile::read(uint8_t* buffer, size_t& size) {
    if (!m_file) {
        size = 0;
        return false;
    }
    // Limited to the data that remains and to an even count, so a trailing odd byte is never
    // delivered. The subtraction cannot go negative, because seek() refuses positions beyond
    // m_dataSize.
    const size_t want =
        std::min<size_t>(size, static_cast<size_t>(m_dataSize - m_position)) & ~size_t(1);
    const size_t got = want ? std::fread(buffer, 1, want, m_file) : 0;
    size = got & ~size_t(1);
    m_position += static_cast<int64_t>(size);
    if (got != size) // a short read ended inside a sample
        fseeko(m_file, static_cast<off_t>(6 + m_position), SEEK_SET);
    return size > 0;
}

void KRawAudioFile::seek(int64_t position) {
    if (!m_file || position < 0 || position > m_dataSize)
        return;
    position &= ~int64_t(1);
    // The position changes only when the file really moved, which keeps the two in step.
    if (fseeko(m_file, static_cast<off_t>(6 + position), SEEK_SET) == 0)
        m_position = position;
}

} // namespace sc
