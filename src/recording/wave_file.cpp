// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/wave_file.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace sc {

namespace {

// Walks the RIFF chunks of a WAV file to find its format and sample bytes, then serves those bytes
// and turns them into 16-bit mono. WaveFileReader::open gathers everything in locals and fills the
// members only after the checks pass, so read and seek give nothing until it succeeds. These two
// share the stdio file position, and m_position follows it relative to the start of the data.
// waveFramesToMono keeps no state: it works on bytes already read and the format that describes
// them.
bool readAt(std::FILE* f, uint64_t offset, void* buf, size_t size) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(buf, 1, size, f) == size;
}

struct ChunkHeader {
    char id[4];
    uint32_t size;
    uint64_t body; // offset of the chunk's data
};

// Looks for a chunk with the given id among the chunks from `offset` up to
// `end`. A header that does not fit ends the search.
bool findChunk(std::FILE* f, uint64_t offset, uint64_t end, const char* id, ChunkHeader& out) {
    while (offset + 8 <= end) {
        uint8_t h[8];
        if (!readAt(f, offset, h, 8))
            return false;
        std::memcpy(out.id, h, 4);
        out.size = getLE<uint32_t>(h + 4);
        out.body = offset + 8;
        if (std::memcmp(out.id, id, 4) == 0)
            return true;
        // Chunks start on even offsets: a body at 20 with size 5 puts the next header at 26. The
        // sum is 64-bit, so a huge size cannot wrap it back, and a size of 0 still moves past the
        // header.
        offset = out.body + out.size + (out.size & 1);
    }
    return false;
}

} // namespace

WaveFileReader::~WaveFileReader() {
    close();
}

void WaveFileReader::close() {
    // Works without an open file too, so open and the destructor can call it unconditionally.
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_format = {};
    m_dataOffset = 0;
    m_dataSize = 0;
    m_position = 0;
    m_failed = false;
}

int WaveFileReader::open(const std::filesystem::path& file) {
    close();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return kWaveCannotOpen;
    struct stat st {};
    // On Linux fopen also succeeds on a directory. The chunk checks below rely on st_size, which
    // bounds the contents only for a regular file.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return kWaveCannotOpen;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    auto failWith = [&](int code) {
        std::fclose(f);
        return code;
    };

    uint8_t riff[12];
    if (!readAt(f, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return failWith(kWaveNotRiffWave);
    // The RIFF size leaves out its own 8-byte header: a stored 1036 ends at 1044. The smaller
    // bound wins, so a cut-off file is not searched past its real end.
    const uint64_t end = std::min<uint64_t>(fileSize, 8 + uint64_t(getLE<uint32_t>(riff + 4)));

    ChunkHeader fmt{};
    if (!findChunk(f, 12, end, "fmt ", fmt))
        return failWith(kWaveNoFmt);
    if (fmt.size < 16)
        return failWith(kWaveFmtTooShort);
    if (fmt.body + fmt.size > end)
        return failWith(kWaveFmtShortRead);
    uint8_t rec[18] = {};
    // The extra-size word exists only from 18 bytes on; a chunk of 16 or 17 bytes leaves it 0.
    const size_t recSize = fmt.size >= 18 ? 18 : 16;
    if (!readAt(f, fmt.body, rec, recSize))
        return failWith(kWaveFmtShortRead);
    TWaveFormatEx wf;
    wf.formatTag = getLE<uint16_t>(rec);
    wf.channels = getLE<uint16_t>(rec + 2);
    wf.samplesPerSec = getLE<uint32_t>(rec + 4);
    wf.bitsPerSample = getLE<uint16_t>(rec + 14);
    wf.extraSize = recSize == 18 ? getLE<uint16_t>(rec + 16) : 0;
    // A rate of 0 cannot be played or converted.
    if (wf.formatTag != 1 || wf.channels < 1 || wf.channels > 2 ||
        (wf.bitsPerSample != 8 && wf.bitsPerSample != 16) || wf.samplesPerSec == 0)
        return failWith(kWaveUnsupported);
    // The checks above keep this between 1 and 4, so callers can divide by it; stereo at 16 bits
    // gives 4.
    wf.blockAlign = static_cast<uint16_t>(wf.channels * wf.bitsPerSample / 8);
    wf.avgBytesPerSec = wf.samplesPerSec * wf.blockAlign;

    ChunkHeader data{};
    const uint64_t afterFmt = fmt.body + fmt.size + (fmt.size & 1);
    if (!findChunk(f, afterFmt, end, "data", data) || data.body + data.size > end)
        return failWith(kWaveNoData);

    // From here the reader owns the file, so a later failure goes through close() instead of
    // failWith.
    m_file = f;
    m_format = wf;
    m_dataOffset = data.body;
    m_dataSize = data.size;
    m_position = 0;
    if (fseeko(f, static_cast<off_t>(m_dataOffset), SEEK_SET) != 0) {
        close();
        return kWaveNoData;
    }
    return kWaveOk;
}

size_t WaveFileReader::read(void* buffer, size_t size) {
    if (!m_file)
        return 0;
    // m_position never passes m_dataSize, so the difference cannot wrap, and chunks after the data
    // are never read as sound.
    const size_t want = std::min<size_t>(size, m_dataSize - m_position);
    if (want == 0)
        return 0;
    const size_t got = std::fread(buffer, 1, want, m_file);
    if (got < want)
        m_failed = true;
    m_position += static_cast<uint32_t>(got);
    return got;
}

bool WaveFileReader::seek(uint32_t position) {
    if (!m_file)
        return false;
    position = std::min(position, m_dataSize);
    // A failed move leaves m_position as it was. m_failed is not cleared by seeking, only by
    // close.
    if (fseeko(m_file, static_cast<off_t>(m_dataOffset + position), SEEK_SET) != 0)
        return false;
    m_position = position;
    return true;
}

void waveFramesToMono(const TWaveFormatEx& format, const uint8_t* data, size_t frames,
                      std::vector<int16_t>& mono) {
    mono.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        // 8-bit samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
        // For stereo the sum of both is scaled by 128 instead of 256, which halves it to the same
        // range.
        if (format.bitsPerSample == 8) {
            if (format.channels == 1)
                mono[i] = static_cast<int16_t>((data[i] - 128) * 256);
            else
                mono[i] = static_cast<int16_t>(((data[2 * i] - 128) + (data[2 * i + 1] - 128)) * 128);
        } else if (format.channels == 1) {
            mono[i] = getLE<int16_t>(data + 2 * i);
        } else {
            mono[i] = mixStereoSample(getLE<int16_t>(data + 4 * i), getLE<int16_t>(data + 4 * i + 2));
        }
    }
}

int16_t mixStereoSample(int16_t left, int16_t right) {
    // Halving before adding keeps the result in range: 32767 with 32767 stays 32767. Truncation
    // goes towards zero, so 3 and 4 give 3, and -3 and -4 give -3.
    return static_cast<int16_t>(std::trunc(left / 2.0 + right / 2.0));
}

} // namespace sc
