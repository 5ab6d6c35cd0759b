// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/mp3_frames.h"

#include "common/byte_order.h"

#include <cstring>
#include <fstream>
#include <system_error>

namespace sc {

namespace {

// kbit/s by bitrate index (0 = free format, 15 = invalid).
constexpr int kBitratesV1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1}, // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},    // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},     // Layer III
};
// Both MPEG-2 and MPEG-2.5 use this table. As in the MPEG-1 table, the row is the layer minus 1,
// and the -1 in column 15 stays unread because decodeMp3FrameHeader rejects that index first.
constexpr int kBitratesV2[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1}, // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},      // Layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},      // Layer III
};
// Rows are indexed by the numeric value of MpegVersion, so the order of its enumerators and of
// these rows must stay the same.
constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000}, // MPEG-1
    {22050, 24000, 16000}, // MPEG-2
    {11025, 12000, 8000},  // MPEG-2.5
};

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bitrate, padding and channel mode are left out on purpose of the comparison: they may change
// from frame to frame, as in a variable-bitrate file.
bool sameStream(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

} // namespace

// Example: 0xFFFB9064 has version bits 3 (MPEG-1), layer bits 1 (Layer III), bitrate index 9 (128
// kbit/s) and rate index 0 (44,100 Hz). Without padding its length is 144 * 128000 / 44100, cut
// down to 417 bytes.
std::optional<Mp3FrameHeader> decodeMp3FrameHeader(uint32_t h) {
    if ((h >> 21) != 0x7FF)
        return std::nullopt;
    uint32_t versionBits = (h >> 19) & 3;
    uint32_t layerBits = (h >> 17) & 3;
    uint32_t bitrateIndex = (h >> 12) & 15;
    uint32_t rateIndex = (h >> 10) & 3;
    uint32_t emphasis = h & 3;
    // These checks must come before the table lookups: layer bits 0 would give layer 4 and rate
    // index 3 a fourth column, both outside the tables.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || emphasis == 2)
        return std::nullopt;

    Mp3FrameHeader r;
    r.version = versionBits == 3   ? MpegVersion::Mpeg1
                : versionBits == 2 ? MpegVersion::Mpeg2
                                   : MpegVersion::Mpeg25;
    // The layer bits count backwards: 3 is Layer I, 2 is Layer II and 1 is Layer III.
    r.layer = 4 - int(layerBits);
    // The protection bit is inverted: a clear bit means that a CRC is present.
    r.crc = ((h >> 16) & 1) == 0;
    r.padding = ((h >> 9) & 1) != 0;
    r.channelMode = MpegChannelMode((h >> 6) & 3);
    bool v1 = r.version == MpegVersion::Mpeg1;
    r.bitrate = (v1 ? kBitratesV1 : kBitratesV2)[r.layer - 1][bitrateIndex];
    r.sampleRate = kSampleRates[int(r.version)][rateIndex];
    int64_t bps = int64_t(r.bitrate) * 1000;
    int pad = r.padding ? 1 : 0;
    switch (r.layer) {
    case 1:
        r.samplesPerFrame = 384;
        r.frameLength = int((12 * bps / r.sampleRate + pad) * 4);
        break;
    case 2:
        r.samplesPerFrame = 1152;
        r.frameLength = int(144 * bps / r.sampleRate + pad);
        break;
    default:
        r.samplesPerFrame = v1 ? 1152 : 576;
        // Layer III of MPEG-2 and 2.5 holds half the samples per frame, hence the factor 72
        // instead of 144.
        r.frameLength = int((v1 ? 144 : 72) * bps / r.sampleRate + pad);
        break;
    }
    // The walker advances by frameLength, so a length that does not even cover the header must not
    // get through.
    if (r.frameLength < 4)
        return std::nullopt;
    return r;
}

int swfSoundRateCode(int sampleRate) {
    switch (sampleRate) {
    case 22050:
        return 2;
    case 44100:
        return 3;
    default:
        return 1;
    }
}

size_t id3v2TagLength(const uint8_t* data, size_t size) {
    size_t total = 0;
    // Several tags may follow one another; each is "ID3", version, revision,
    // flags and a 28-bit size in four 7-bit bytes.
    while (size - total >= 10) {
        const uint8_t* p = data + total;
        if (std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF ||
            ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
            break;
        // Seven bits count in each byte: 00 00 02 01 gives 2 * 128 + 1 = 257, not 513.
        size_t body = size_t(p[6]) << 21 | size_t(p[7]) << 14 | size_t(p[8]) << 7 | p[9];
        // The stored size leaves out the ten header bytes and, when flag 0x10 is set, a ten-byte
        // footer.
        size_t length = 10 + body + ((p[5] & 0x10) ? 10 : 0);
        // A tag that claims more than is left takes all the data, so no audio remains after it.
        if (length > size - total)
            return size;
        total += length;
    }
    return total;
}

// The order matters: an ID3v1 tag takes the last 128 bytes, and an APE footer is then looked for
// directly in front of it.
size_t trailingTagLength(const uint8_t* data, size_t size) {
    size_t end = size;
    if (end >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0)
        end -= 128;
    // APE tag footer: "APETAGEX", version, size of items and footer, item
    // count, flags (bit 31: a 32-byte header precedes the items).
    if (end >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
        const uint8_t* f = data + end - 32;
        uint64_t length = getLE<uint32_t>(f + 12);
        if (getLE<uint32_t>(f + 20) & 0x80000000u)
            length += 32;
        // A stored length that is under 32 or reaches before the start of the data is not used,
        // and just the footer is cut off. A length of 100 with the header flag set removes 132
        // bytes.
        end = length >= 32 && length <= end ? end - size_t(length) : end - 32;
    }
    return size - end;
}

// A null pointer becomes an empty vector, so m_data can be dereferenced everywhere. The trailing
// tags are searched only behind the leading one, which keeps m_begin <= m_end.
Mp3FrameWalker::Mp3FrameWalker(std::shared_ptr<const std::vector<uint8_t>> data)
    : m_data(data ? std::move(data) : std::make_shared<const std::vector<uint8_t>>()) {
    const uint8_t* p = m_data->data();
    size_t size = m_data->size();
    m_begin = id3v2TagLength(p, size);
    size_t tail = trailingTagLength(p + m_begin, size - m_begin);
    m_end = size - tail;
    m_pos = m_begin;
}

Result<Mp3FrameWalker> Mp3FrameWalker::open(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Error{ErrorKind::Missing, "Sound file not found: " + file.string()};
    uint64_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return Error{ErrorKind::Io, "Sound file cannot be read: " + file.string()};
    // The size is tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxMp3FileSize)
        return Error{ErrorKind::TooLarge, "Sound file is too large: " + file.string()};
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(size)))
        return Error{ErrorKind::Io, "Sound file cannot be read: " + file.string()};
    return Mp3FrameWalker(std::move(bytes));
}

std::optional<Mp3FrameHeader> Mp3FrameWalker::frameAt(size_t pos) const {
    // The first test keeps the unsigned subtraction from wrapping around.
    if (pos >= m_end || m_end - pos < 4)
        return std::nullopt;
    auto h = decodeMp3FrameHeader(bigEndian32(m_data->data() + pos));
    if (!h || size_t(h->frameLength) > m_end - pos)
        return std::nullopt;
    // Until the first frame is found m_first is empty, and a header of any version, layer and rate
    // is accepted.
    if (m_first && !sameStream(*h, *m_first))
        return std::nullopt;
    return h;
}

// Does nothing once synced, so next(), atEnd() and firstHeader() can be called in any order
// without losing a frame. Only next() moves past the frame found here.
void Mp3FrameWalker::seekFrame() {
    if (m_synced || m_pos >= m_end)
        return;
    const uint8_t* p = m_data->data();
    // Where the last frame ended a header is expected: take it as it is.
    if (frameAt(m_pos)) {
        m_synced = true;
    } else {
        // Elsewhere a header only counts when another frame (or the end of
        // the audio) follows it, so payload bytes that look like a header
        // are not taken for one.
        size_t pos = m_pos + 1;
        for (; pos + 4 <= m_end; ++pos) {
            if (p[pos] != 0xFF || (p[pos + 1] & 0xE0) != 0xE0)
                continue;
            auto h = frameAt(pos);
            if (!h)
                continue;
            // frameAt() has checked that the frame fits, so this is at most m_end. With one to
            // three bytes left behind the frame, neither test below holds and the candidate is
            // passed over.
            size_t after = pos + size_t(h->frameLength);
            if (after == m_end)
                break;
            if (after + 4 <= m_end) {
                auto h2 = decodeMp3FrameHeader(bigEndian32(p + after));
                if (h2 && sameStream(*h, *h2))
                    break;
            }
        }
        // The search ran out: the last bytes, too few for a header, count as skipped too.
        if (pos + 4 > m_end)
            pos = m_end;
        m_skipped += pos - m_pos;
        m_pos = pos;
        m_synced = pos < m_end;
    }
    if (m_synced && !m_first)
        m_first = frameAt(m_pos);
}

std::optional<Mp3FrameWalker::Frame> Mp3FrameWalker::next() {
    seekFrame();
    if (!m_synced)
        return std::nullopt;
    // This cannot be empty: m_synced is set only where frameAt() succeeded, and neither the data
    // nor the end changes afterwards.
    auto h = frameAt(m_pos);
    Frame f;
    f.header = *h;
    f.offset = m_pos;
    f.data = m_data->data() + m_pos;
    f.size = size_t(h->frameLength);
    m_pos += f.size;
    // The next call has to check the new position again.
    m_synced = false;
    return f;
}

bool Mp3FrameWalker::atEnd() {
    seekFrame();
    return !m_synced;
}

// m_first is kept once set, so this also works after the walk has passed the first frame.
std::optional<Mp3FrameHeader> Mp3FrameWalker::firstHeader() {
    seekFrame();
    return m_first;
}

Result<Mp3StreamInfo> probeMp3File(const std::filesystem::path& file) {
    auto walker = Mp3FrameWalker::open(file);
    if (!walker)
        return walker.error();
    Mp3StreamInfo info;
    // Frames are counted one by one because a variable bitrate makes the file size useless for the
    // duration.
    while (auto f = walker->next()) {
        if (info.frameCount == 0)
            info.first = f->header;
        ++info.frameCount;
        info.sampleCount += f->header.samplesPerFrame;
    }
    if (info.frameCount == 0)
        return Error{ErrorKind::Malformed,
                     "Sound file holds no MPEG audio frame: " + file.string()};
    return info;
}

} // namespace sc
