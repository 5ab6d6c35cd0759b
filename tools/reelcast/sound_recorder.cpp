// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/sound_recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <system_error>

namespace sc::reelcast {

namespace {

// Captures a movie's sound as raw PCM and lays it out as a WAV file; it also checks the headers of
// existing WAV files. addBlock appends samples to the raw file and notes in m_segments where each
// unbroken run starts, on the time line and in the raw file. stop flushes that file and has
// writeWave copy the runs into place with silence between them. start comes first: without an open
// raw file addBlock does nothing and stop makes no WAV.
constexpr size_t kWaveHeaderBytes = 46;
constexpr size_t kSilenceBlock = 8192;

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The 46-byte header: RIFF, WAVE, an 18-byte "fmt " chunk, the data chunk.
std::array<uint8_t, kWaveHeaderBytes> waveHeader(const WaveFormat& f, uint32_t dataBytes) {
    std::array<uint8_t, kWaveHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is 38 + dataBytes. The 46 bytes are 12
    // for RIFF and WAVE, 8 + 18 for the "fmt " chunk and 8 for the head of the data chunk.
    put32(h.data() + 4, uint32_t(kWaveHeaderBytes - 8 + dataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 18);
    put16(h.data() + 20, f.formatTag);
    put16(h.data() + 22, f.channels);
    put32(h.data() + 24, f.sampleRate);
    put32(h.data() + 28, f.bytesPerSecond());
    put16(h.data() + 32, f.blockAlign());
    put16(h.data() + 34, f.bitsPerSample);
    put16(h.data() + 36, 0); // no extra bytes
    std::memcpy(h.data() + 38, "data", 4);
    put32(h.data() + 42, dataBytes);
    return h;
}

// Zero bytes are silence in signed 16-bit PCM. 20000 bytes go out as 8192, 8192 and 3616; a count
// of zero or less writes nothing and succeeds.
bool writeSilence(std::FILE* out, int64_t bytes) {
    static const std::array<uint8_t, kSilenceBlock> zeros{};
    while (bytes > 0) {
        const size_t n = size_t(std::min<int64_t>(bytes, kSilenceBlock));
        if (std::fwrite(zeros.data(), 1, n, out) != n)
            return false;
        bytes -= int64_t(n);
    }
    return true;
}

} // namespace

bool readWaveInfo(const std::filesystem::path& file, WaveInfo& info, std::string* error) {
    auto no = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                       &std::fclose);
    if (!in)
        return no("The sound file cannot be opened.");
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, in.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return no("The sound file is not a WAV file.");
    std::error_code ec;
    // When the size cannot be read it becomes -1 here, so the loop does not run and the file is
    // refused as having no samples.
    const int64_t fileSize = int64_t(std::filesystem::file_size(file, ec));
    bool haveFormat = false;
    int64_t at = 12;
    for (int chunks = 0; chunks < 64 && at + 8 <= fileSize; ++chunks) {
        uint8_t head[8];
        if (std::fseek(in.get(), long(at), SEEK_SET) != 0 || std::fread(head, 1, 8, in.get()) != 8)
            break;
        // Widened to 64 bits so that adding a chunk size near 4 GB to the position cannot
        // overflow.
        const int64_t size = get32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, in.get()) != 16)
                return no("The sound file's format is damaged.");
            info.format.formatTag = get16(fmt);
            info.format.channels = get16(fmt + 2);
            info.format.sampleRate = get32(fmt + 4);
            info.format.bitsPerSample = get16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat)
                return no("The sound file has no format before its samples.");
            const WaveFormat& f = info.format;
            // Must come before the blockAlign() division below: one or two 16-bit channels make it
            // 2 or 4, never 0.
            if (f.formatTag != 1 || f.bitsPerSample != 16 || f.channels < 1 || f.channels > 2 ||
                f.sampleRate < 8000 || f.sampleRate > 192000)
                return no("The sound file is not 16-bit PCM.");
            info.dataOffset = at + 8;
            // A header may claim more than the file holds, so the file's end is the limit.
            info.dataBytes = std::min<int64_t>(size, fileSize - info.dataOffset);
            // Whole sample frames only: 1003 bytes of stereo become 1000.
            info.dataBytes -= info.dataBytes % f.blockAlign();
            return true;
        }
        // Chunks start at even offsets, so an odd size has a pad byte after it: a chunk of 5 bytes
        // moves the position by 14.
        at += 8 + size + (size & 1);
    }
    return no("The sound file has no samples.");
}

SoundRecorder::SoundRecorder() = default;
SoundRecorder::~SoundRecorder() {
    // An open raw file means that stop() was not reached; its capture is thrown away.
    if (m_raw) {
        m_raw.reset();
        std::error_code ec;
        std::filesystem::remove(m_rawFile, ec);
    }
}

bool SoundRecorder::start(const std::filesystem::path& rawFile) {
    m_raw.reset();
    m_rawFile = rawFile;
    m_segments.clear();
    m_hasFormat = false;
    m_bytes = 0;
    m_nextFrame = 0;
    m_leftOut = 0;
    m_error.clear();
    m_raw.reset(std::fopen(rawFile.c_str(), "wb"));
    if (!m_raw) {
        m_error = "Cannot create " + rawFile.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SoundRecorder::addBlock(int64_t atFrame, int sampleRate, int channels, const uint8_t* pcm,
                             size_t bytes) {
    if (!m_raw || sampleRate <= 0 || channels <= 0 || channels > 2 || !pcm)
        return;
    const WaveFormat format{1, uint16_t(channels), uint32_t(sampleRate), 16};
    const size_t align = format.blockAlign();
    int64_t frames = int64_t(bytes / align);
    if (!m_hasFormat) {
        m_format = format;
        m_hasFormat = true;
    } else if (!(format == m_format)) {
        m_leftOut += frames;
        return;
    }
    // With 1000 as the next frame, a block of 300 frames at 900 loses its first 100 and continues
    // the segment at 1000. A block of 50 frames at 900 is left out whole. The first block is not
    // cut here, even when it starts before frame 0; writeWave does that.
    if (!m_segments.empty() && atFrame < m_nextFrame) {
        // Overlaps what came before: only the rest is new.
        const int64_t skip = std::min(frames, m_nextFrame - atFrame);
        m_leftOut += skip;
        frames -= skip;
        pcm += skip * align;
        atFrame += skip;
    }
    if (frames <= 0)
        return;
    // The empty test matters for a first block at frame 0: it equals the initial m_nextFrame and
    // would otherwise get no segment. Later, a block beyond m_nextFrame opens a new one, and the
    // gap takes no room in the raw file.
    if (m_segments.empty() || atFrame != m_nextFrame)
        m_segments.push_back({atFrame, m_bytes});
    const size_t n = size_t(frames) * align;
    if (std::fwrite(pcm, 1, n, m_raw.get()) != n) {
        m_error = "Cannot write " + m_rawFile.string();
        return;
    }
    m_bytes += int64_t(n);
    m_nextFrame = atFrame + frames;
}

bool SoundRecorder::stop(const std::filesystem::path& wavFile, double lengthMs) {
    std::error_code ec;
    // Done first, so that a capture without sound leaves no WAV of an earlier recording behind.
    std::filesystem::remove(wavFile, ec);
    bool made = false;
    if (m_raw) {
        // writeWave reads the raw file through a second handle, so samples still buffered in this
        // one must reach the file first.
        const bool flushed = std::fflush(m_raw.get()) == 0;
        if (flushed && m_bytes > 0 && !m_segments.empty())
            made = writeWave(wavFile, lengthMs);
        m_raw.reset();
    }
    std::filesystem::remove(m_rawFile, ec);
    return made;
}

// Builds the WAV in one pass, with `covered` as the count of frames written so far. A failure sets
// m_error and deletes the partial file.
bool SoundRecorder::writeWave(const std::filesystem::path& wavFile, double lengthMs) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(m_rawFile.c_str(), "rb"));
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(wavFile.c_str(), "wb"));
    auto failed = [&](const std::string& why) {
        m_error = why;
        out.reset();
        std::error_code ec;
        std::filesystem::remove(wavFile, ec);
        return false;
    };
    if (!in || !out)
        return failed("Cannot write " + wavFile.string());
    // Holds the header's place until the length is known; the real one is written over it at the
    // end.
    const auto empty = waveHeader(m_format, 0);
    if (std::fwrite(empty.data(), 1, empty.size(), out.get()) != empty.size())
        return failed("Cannot write " + wavFile.string());
    const int64_t align = m_format.blockAlign();
    int64_t covered = 0; // frames on the time line
    std::vector<uint8_t> buffer(64 * 1024);
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& seg = m_segments[i];
        // A segment's samples end where the next one's begin, the last one's at the end of the raw
        // data.
        const int64_t end = i + 1 < m_segments.size() ? m_segments[i + 1].rawPosition : m_bytes;
        int64_t position = seg.rawPosition;
        int64_t start = seg.startFrame;
        // Sound from before the recording's start is left out.
        if (start < covered) {
            // A segment of 4410 frames that starts at -441 loses 441 frames and then starts at 0.
            // One that lies wholly before the covered part loses all its frames and is passed over
            // below.
            const int64_t skip = std::min((end - position) / align, covered - start);
            position += skip * align;
            start += skip;
        }
        if (position >= end)
            continue;
        if (covered < start && !writeSilence(out.get(), (start - covered) * align))
            return failed("Cannot write " + wavFile.string());
        covered = std::max(covered, start);
        if (std::fseek(in.get(), long(position), SEEK_SET) != 0)
            return failed("Cannot read " + m_rawFile.string());
        for (int64_t left = end - position; left > 0;) {
            const size_t n = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
            if (std::fread(buffer.data(), 1, n, in.get()) != n ||
                std::fwrite(buffer.data(), 1, n, out.get()) != n)
                return failed("Cannot write " + wavFile.string());
            left -= int64_t(n);
        }
        covered += (end - position) / align;
    }
    // The least length in frames: 2500 ms at 44100 Hz are 110250. Shorter sound is filled up with
    // silence; longer sound is not cut.
    const int64_t length = int64_t(std::nearbyint(lengthMs * m_format.sampleRate / 1000.0));
    if (covered < length && !writeSilence(out.get(), (length - covered) * align))
        return failed("Cannot write " + wavFile.string());
    covered = std::max(covered, length);
    const int64_t dataBytes = covered * align;
    // Both size fields of the header have 32 bits, and the RIFF size counts header bytes on top of
    // the samples.
    if (dataBytes > int64_t(UINT32_MAX) - int64_t(kWaveHeaderBytes))
        return failed("The sound is too long for a WAV file.");
    const auto header = waveHeader(m_format, uint32_t(dataBytes));
    if (std::fseek(out.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), out.get()) != header.size() ||
        std::fflush(out.get()) != 0)
        return failed("Cannot write " + wavFile.string());
    return true;
}

} // namespace sc::reelcast
