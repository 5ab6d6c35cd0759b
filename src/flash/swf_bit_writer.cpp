// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_writer.h"

#include "flash/swf_tag_code.h"
#include "platform/atomic_file.h"

#include <bit>
#include <cstring>
#include <limits>

namespace sc {

namespace {

// Subtracting in unsigned arithmetic also works for the lowest int64_t, whose negation would
// overflow.
uint64_t magnitude64(int64_t v) {
    return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
}

// writeTagHeader gives these tags the long header even when their body is short.
bool isBitmapTag(uint16_t code) {
    return code == SwfTag::DefineBitsLossless || code == SwfTag::DefineBitsJPEG2 ||
           code == SwfTag::DefineBitsJPEG3 || code == SwfTag::DefineBitsLossless2;
}

constexpr uint16_t kMaxTagCode = 0x3FF; // 10 bits of the record header

} // namespace

// Larger magnitudes are clamped to the 32-bit maximum instead of losing their upper bits.
uint32_t FSWFStream::absMagnitude(int64_t v) {
    uint64_t m = magnitude64(v);
    return m > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : uint32_t(m);
}

// The parameter extra leaves room for a sign bit: magnitude 5 needs three bits, and four with
// extra = 1.
int FSWFStream::bitCount(uint32_t magnitude, int extra) {
    if (magnitude == 0)
        return extra;
    return int(std::bit_width(magnitude)) + extra;
}

// Together with bitCount this gives one width for four fields: -5, 3, 0 and 2 have the maximum 5.
uint32_t FSWFStream::maxAbs4(int64_t a, int64_t b, int64_t c, int64_t d) {
    uint32_t m = absMagnitude(a);
    for (int64_t v : {b, c, d})
        m = std::max(m, absMagnitude(v));
    return m;
}

// The first error is kept; later ones are often just its consequences.
void FSWFStream::fail(Error error) {
    if (m_status.ok())
        m_status = Status(std::move(error));
}

void FSWFStream::fieldError(std::string_view kind, int64_t value, int bits,
                            std::string_view field) {
    std::string where = field.empty() ? std::string("bit field") : std::string(field);
    fail("SWF " + where + ": value " + std::to_string(value) + " does not fit " +
         std::to_string(bits) + " bits (" + std::string(kind) + ")");
}

// Blocks are stored by whole-byte position, so they cannot start while a byte is partly filled.
bool FSWFStream::requireAligned(std::string_view what) {
    if (isAligned())
        return true;
    fail("SWF writer: " + std::string(what) + " in the middle of a byte");
    return false;
}

// m_bitsFree stays between 1 and 8, and the bits already set fill m_currentByte from the top. With
// three bits free, writing 10110 completes the byte with 101 and starts the next one with 10 in
// its two top bits.
void FSWFStream::putBits(uint64_t value, int bits) {
    while (bits > 0) {
        if (bits >= m_bitsFree) {
            // The top m_bitsFree of the remaining bits complete the byte.
            int take = m_bitsFree;
            m_currentByte |= uint8_t((value >> (bits - take)) & ((1u << take) - 1));
            m_bytes.push_back(m_currentByte);
            m_currentByte = 0;
            m_bitsFree = 8;
            bits -= take;
        } else {
            // The mask drops everything above the field, such as the sign bits of a negative
            // value, which would otherwise overwrite bits written earlier.
            m_currentByte |= uint8_t((value & ((1u << bits) - 1)) << (m_bitsFree - bits));
            m_bitsFree -= bits;
            bits = 0;
        }
    }
}

// Tests the magnitude alone, so signed and unsigned values both pass: four bits admit -15 to 15.
// Use writeUB or writeSB where the exact range matters.
void FSWFStream::writeBits(int64_t value, int bits, std::string_view field) {
    if (bits < 0 || bits > 32) {
        fieldError("bit count out of range", value, bits, field);
        return;
    }
    uint64_t limit = (uint64_t(1) << bits) - 1;
    if (magnitude64(value) > limit)
        fieldError("magnitude", value, bits, field);
    // The field is written even after a range error, so the layout that follows keeps its
    // positions; the error stays in m_status.
    putBits(uint64_t(value), bits);
}

void FSWFStream::writeUB(int64_t value, int bits, std::string_view field) {
    if (bits < 0 || bits > 32) {
        fieldError("bit count out of range", value, bits, field);
        return;
    }
    uint64_t limit = (uint64_t(1) << bits) - 1;
    if (value < 0 || uint64_t(value) > limit)
        fieldError("unsigned", value, bits, field);
    putBits(uint64_t(value), bits);
}

void FSWFStream::writeSB(int64_t value, int bits, std::string_view field) {
    if (bits < 0 || bits > 32) {
        fieldError("bit count out of range", value, bits, field);
        return;
    }
    // Four bits hold -8 to 7. Width 0 is handled apart because the shift would be by -1.
    bool fits =
        bits == 0 ? value == 0
                  : value >= -(int64_t(1) << (bits - 1)) && value <= (int64_t(1) << (bits - 1)) - 1;
    if (!fits)
        fieldError("signed", value, bits, field);
    putBits(uint64_t(value), bits);
}

// The unused low bits of the last byte go out as zeros.
void FSWFStream::flushBits() {
    if (m_bitsFree == 8)
        return;
    m_bytes.push_back(m_currentByte);
    m_currentByte = 0;
    m_bitsFree = 8;
}

// Needs no alignment: in the middle of a byte the eight bits are spread over two. Bits above the
// lowest eight are dropped, which writeWord and writeDWord rely on.
void FSWFStream::writeByte(uint32_t value) {
    if (m_bitsFree == 8)
        m_bytes.push_back(uint8_t(value));
    else
        putBits(value & 0xFF, 8);
}

void FSWFStream::writeWord(uint32_t value) {
    writeByte(value);
    writeByte(value >> 8);
}

void FSWFStream::writeDWord(uint32_t value) {
    writeByte(value);
    writeByte(value >> 8);
    writeByte(value >> 16);
    writeByte(value >> 24);
}

void FSWFStream::writeU16Checked(int64_t value, std::string_view field) {
    if (value < 0 || value > 0xFFFF)
        fieldError("unsigned", value, 16, field);
    // An oversized value is recorded as an error, but two bytes are still written.
    writeWord(uint32_t(value));
}

void FSWFStream::writeBytes(const void* data, size_t size) {
    if (size == 0 || !requireAligned("bytes"))
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

// Stores only the pointer, so the caller must keep the memory alive and unchanged until the stream
// has been written out. The chunk's position is the number of own bytes that come before it.
void FSWFStream::appendChunk(const uint8_t* data, size_t size) {
    if (size == 0 || !requireAligned("block"))
        return;
    m_chunks.push_back({m_bytes.size(), data, size});
    m_chunkBytes += size;
}

// Moves the content of other to the end of this stream and leaves other empty for reuse, though
// its error status stays. Chunks are carried over as pointers, so their memory must outlive this
// stream's output as well.
void FSWFStream::appendStream(FSWFStream& other) {
    if (&other == this)
        return;
    if (other.failed())
        fail(other.m_status.error());
    if (!other.isAligned())
        other.fail("SWF writer: tag body ends in the middle of a byte");
    if (other.failed())
        fail(other.m_status.error());
    if (requireAligned("tag body")) {
        size_t from = 0;
        for (const Chunk& c : other.m_chunks) {
            m_bytes.insert(m_bytes.end(), other.m_bytes.begin() + std::ptrdiff_t(from),
                           other.m_bytes.begin() + std::ptrdiff_t(c.position));
            from = c.position;
            // The position is rebased to this stream: with 10 bytes here and a chunk after 4 bytes
            // of other, it becomes 14.
            m_chunks.push_back({m_bytes.size(), c.data, c.size});
            m_chunkBytes += c.size;
        }
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin() + std::ptrdiff_t(from),
                       other.m_bytes.end());
    }
    other.m_bytes.clear();
    other.m_chunks.clear();
    other.m_chunkBytes = 0;
    other.m_bitsFree = 8;
    other.m_currentByte = 0;
}

// The length is written as given and not compared with the body, so the caller must pass the
// body's real size.
void FSWFStream::writeTagHeader(uint16_t code, size_t length, FSWFStream* body) {
    if (code > kMaxTagCode) {
        fail("SWF writer: tag code " + std::to_string(code) + " does not fit 10 bits");
        return;
    }
    if (length > std::numeric_limits<uint32_t>::max()) {
        fail(Error{ErrorKind::TooLarge,
                   "SWF writer: tag " + std::to_string(code) + " is larger than 4 GiB"});
        return;
    }
    if (!requireAligned("tag header"))
        return;
    // A length field of 63 marks the long form, so 62 is the longest short tag. Code 9 with length
    // 3 becomes 9 * 64 + 3 = 0x0243, stored as 43 02.
    if (length <= 62 && !isBitmapTag(code)) {
        writeWord(uint32_t(code) << 6 | uint32_t(length));
    } else {
        writeWord(uint32_t(code) << 6 | 63);
        writeDWord(uint32_t(length));
    }
    if (body)
        appendStream(*body);
}

// Differs from writeTagHeader in which short tags get the long header: here it is the scene and
// frame label tag, not the bitmap tags. The data is attached by pointer through appendChunk; with
// null only the header is written.
void FSWFStream::writeRawTag(uint16_t code, size_t length, const uint8_t* data) {
    if (code > kMaxTagCode) {
        fail("SWF writer: tag code " + std::to_string(code) + " does not fit 10 bits");
        return;
    }
    if (length > std::numeric_limits<uint32_t>::max()) {
        fail(Error{ErrorKind::TooLarge,
                   "SWF writer: tag " + std::to_string(code) + " is larger than 4 GiB"});
        return;
    }
    if (!requireAligned("tag header"))
        return;
    if (length > 62 || code == SwfTag::DefineSceneAndFrameLabelData) {
        writeWord(uint32_t(code) << 6 | 63);
        writeDWord(uint32_t(length));
    } else {
        writeWord(uint32_t(code) << 6 | uint32_t(length));
    }
    if (data)
        appendChunk(data, length);
}

// Bits still pending in m_currentByte are not counted or written out, so flushBits has to come
// first.
size_t FSWFStream::getSize() const {
    return m_bytes.size() + m_chunkBytes;
}

// The buffer at dest must hold getSize() bytes. Chunks are already in ascending order, because
// m_bytes only grows while they are added, so one pass can weave them in between the own bytes.
void FSWFStream::writeToBuffer(uint8_t* dest) const {
    size_t from = 0;
    for (const Chunk& c : m_chunks) {
        size_t own = c.position - from;
        if (own) {
            std::memcpy(dest, m_bytes.data() + from, own);
            dest += own;
        }
        std::memcpy(dest, c.data, c.size);
        dest += c.size;
        from = c.position;
    }
    if (m_bytes.size() > from)
        std::memcpy(dest, m_bytes.data() + from, m_bytes.size() - from);
}

void FSWFStream::appendTo(std::vector<uint8_t>& out) const {
    size_t start = out.size();
    out.resize(start + getSize());
    // The address is taken after the resize, which may have moved the buffer.
    writeToBuffer(out.data() + start);
}

std::vector<uint8_t> FSWFStream::toBytes() const {
    std::vector<uint8_t> out;
    appendTo(out);
    return out;
}

// Writes the same sequence as writeToBuffer without building a copy in memory. It stops at the
// first failed write, so the file may by then hold part of the data.
bool FSWFStream::writeToFile(AtomicFile& file) const {
    size_t from = 0;
    for (const Chunk& c : m_chunks) {
        if (c.position > from && !file.write(m_bytes.data() + from, c.position - from))
            return false;
        if (!file.write(c.data, c.size))
            return false;
        from = c.position;
    }
    if (m_bytes.size() > from && !file.write(m_bytes.data() + from, m_bytes.size() - from))
        return false;
    return true;
}

} // namespace sc
