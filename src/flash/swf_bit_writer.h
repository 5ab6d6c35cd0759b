// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class AtomicFile;

// Latest SWF version the writer produces; tag bodies are written for it.
constexpr uint8_t kSwfVersion = 10;

// Append-only encoder of SWF bit fields and little-endian integers.
//
// Large blocks (JPEG files, MP3 frames, compressed pixels, imported tag
// bodies) are attached by reference as chunks and only copied when the output
// is produced; the tag object that attached a block keeps it alive until then.
// The output is the stream's own bytes with every chunk inserted at the byte
// count it was attached at.
//
// Errors never throw: a value that does not fit its field, or a misuse such as
// attaching a chunk in the middle of a byte, records a sticky error naming the
// field and value. The bytes written after that are meaningless and the movie
// build that owns the stream reports the failure instead of saving.
class FSWFStream {
public:
    explicit FSWFStream(uint8_t version = kSwfVersion) : m_version(version) {}
    FSWFStream(const FSWFStream&) = delete;
    FSWFStream& operator=(const FSWFStream&) = delete;
    FSWFStream(FSWFStream&&) = default;
    FSWFStream& operator=(FSWFStream&&) = default;

    // SWF version of the file being written, for version-dependent fields.
    uint8_t version() const { return m_version; }
    // An empty stream for a tag body, with the same version.
    FSWFStream subStream() const { return FSWFStream(m_version); }

    // --- bit fields (most significant bit first, at the current bit position) ---

    // The low `bits` bits of `value` (0..32 bits; 0 bits takes only 0). Passes
    // when |value| <= 2^bits - 1: exact for unsigned fields, loose for signed.
    void writeBits(int64_t value, int bits, std::string_view field = {});
    // Unsigned field: 0 <= value <= 2^bits - 1.
    void writeUB(int64_t value, int bits, std::string_view field = {});
    // Two's-complement field: -2^(bits-1) <= value <= 2^(bits-1) - 1, so a
    // value never comes back with the other sign.
    void writeSB(int64_t value, int bits, std::string_view field = {});
    // Appends a pending partial byte (unused low bits 0); nothing when aligned.
    void flushBits();
    bool isAligned() const { return m_bitsFree == 8; }

    // --- whole values; they continue at the current bit position and take the
    // bytes of the value as they are (a negative value gives its
    // two's-complement bytes, higher bits are dropped) ---
    void writeByte(uint32_t value);
    void writeWord(uint32_t value);
    void writeDWord(uint32_t value);
    // Same as writeWord, named like the reader's call.
    void writeU16(uint32_t value) { writeWord(value); }
    // A 16-bit field that must hold the value exactly (0..65535).
    void writeU16Checked(int64_t value, std::string_view field);
    // Copies bytes into the stream's own buffer (must be aligned).
    void writeBytes(const void* data, size_t size);

    // --- blocks by reference ---

    // Attaches `size` bytes at the current byte count without copying them.
    // Must be aligned.
    void appendChunk(const uint8_t* data, size_t size);
    // Appends the whole output of `other` (its bytes and its chunks, which move
    // over by reference); `other` is left empty and its error, if any, becomes
    // this stream's. Must be aligned.
    void appendStream(FSWFStream& other);

    // --- tag headers ---

    // RECORDHEADER: the short form when length <= 62, except for the four
    // bitmap tags 20, 21, 35, 36, which always take the long form; then the
    // body, if given.
    void writeTagHeader(uint16_t code, size_t length, FSWFStream* body = nullptr);
    // writeTagHeader(code, body.getSize(), &body).
    void writeTag(uint16_t code, FSWFStream& body) { writeTagHeader(code, body.getSize(), &body); }
    // Header of an imported tag kept as bytes (long form above 62 bytes or for
    // code 86), then the data by reference.
    void writeRawTag(uint16_t code, size_t length, const uint8_t* data);

    // --- output (the stream may be output any number of times) ---

    // Own bytes plus all chunks.
    size_t getSize() const;
    // The stream's own bytes only (no chunks).
    const uint8_t* getBuffer() const { return m_bytes.data(); }
    size_t ownSize() const { return m_bytes.size(); }
    size_t chunkCount() const { return m_chunks.size(); }
    // Copies the output into `dest`, which holds at least getSize() bytes.
    void writeToBuffer(uint8_t* dest) const;
    // Appends the output to `out`.
    void appendTo(std::vector<uint8_t>& out) const;
    std::vector<uint8_t> toBytes() const;
    // Writes the output to an open file; false when the file reports an error.
    bool writeToFile(AtomicFile& file) const;

    // --- errors ---
    bool failed() const { return !m_status.ok(); }
    // Ok, or the first error recorded.
    const Status& status() const { return m_status; }
    // Records an error (ErrorKind::Failed unless given); the first one stays.
    void fail(std::string message) { fail(Error{ErrorKind::Failed, std::move(message)}); }
    void fail(Error error);

    // Bits needed for `magnitude` (0 needs none) plus `extra`; signed fields
    // pass extra = 1 for the sign bit. Up to 33 for a 32-bit magnitude: such
    // a count does not fit the 5-bit count fields and fails when written.
    static int bitCount(uint32_t magnitude, int extra);
    // Largest absolute value of the four.
    static uint32_t maxAbs4(int64_t a, int64_t b, int64_t c, int64_t d);
    static uint32_t absMagnitude(int64_t v);

private:
    struct Chunk {
        size_t position; // byte count of m_bytes when attached
        const uint8_t* data;
        size_t size;
    };

    void putBits(uint64_t value, int bits);
    void fieldError(std::string_view kind, int64_t value, int bits, std::string_view field);
    bool requireAligned(std::string_view what);

    uint8_t m_version;
    std::vector<uint8_t> m_bytes;
    int m_bitsFree = 8;
    uint8_t m_currentByte = 0;
    std::vector<Chunk> m_chunks;
    size_t m_chunkBytes = 0;
    Status m_status;
};

// Writes a run of bit fields and aligns the stream when it goes out of scope,
// so a record built from bits always ends on a byte boundary.
class SwfBitWriter {
public:
    explicit SwfBitWriter(FSWFStream& stream) : m_stream(stream) {}
    ~SwfBitWriter() { m_stream.flushBits(); }
    SwfBitWriter(const SwfBitWriter&) = delete;
    SwfBitWriter& operator=(const SwfBitWriter&) = delete;

    void writeBit(bool value) { m_stream.writeUB(value ? 1 : 0, 1); }
    void writeUB(int64_t value, int bits, std::string_view field = {}) {
        m_stream.writeUB(value, bits, field);
    }
    void writeSB(int64_t value, int bits, std::string_view field = {}) {
        m_stream.writeSB(value, bits, field);
    }
    FSWFStream& stream() { return m_stream; }

private:
    FSWFStream& m_stream;
};

} // namespace sc
