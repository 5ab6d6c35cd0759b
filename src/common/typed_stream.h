// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// Version written by this program: major 11, minor 0, number 110.
constexpr uint8_t kStreamMajorVersion = 11;
constexpr uint8_t kStreamMinorVersion = 0;
constexpr int kStreamVersion = kStreamMajorVersion * 10 + kStreamMinorVersion;

// Longest string a stream can hold (its length field is 16 bits).
constexpr size_t kMaxStreamStringBytes = 65535;

// A real as stored: value x 1000 rounded half to even, clamped to int32.
int32_t realToStored(float value);
// A stored real back to the value (integer / 1000 as a float).
float storedToReal(int32_t stored);

// The file header's magic for a path: the extension without its dot in the
// stored code page, ASCII letters upper-cased ("project.sc" -> "SC").
std::string streamFileMagic(const std::filesystem::path& path);

// The serialisation primitive of the model: a growable memory stream of
// little-endian typed values with no framing, plus the version of the data
// (major x 10 + minor) that readers branch on.
//
// Reads past the end never fail loudly: they return 0, false or an empty
// value and set the sticky failed() flag, which record readers check once
// they are done. Writes that cannot store a value exactly (an over-long
// string, text the code page lacks) store the readable form and set the
// sticky lossy() flag, so a save can say what was lost.
class TKStream {
public:
    TKStream() = default;

    // --- version of the data ---
    uint8_t majorVersion() const { return m_majorVersion; }
    uint8_t minorVersion() const { return m_minorVersion; }
    void setVersion(uint8_t major, uint8_t minor) {
        m_majorVersion = major;
        m_minorVersion = minor;
    }
    int getVersion() const { return m_majorVersion * 10 + m_minorVersion; }

    // --- memory-stream operations ---
    int64_t position() const { return m_position; }
    // Moves the position; negative values become 0. A position beyond the end
    // is allowed: reading there fails, writing there zero-fills the gap.
    void setPosition(int64_t pos) { m_position = pos < 0 ? 0 : pos; }
    void seek(int64_t pos) { setPosition(pos); }
    int64_t size() const { return int64_t(m_data.size()); }
    // Bytes between the position and the end (0 when past it).
    int64_t remaining() const { return m_position < size() ? size() - m_position : 0; }
    // Truncates or zero-extends; the position is kept (clamped to the size).
    void setSize(int64_t newSize);
    // Empties the stream, rewinds it and clears both flags; the version stays.
    void clear();

    // Copies up to `count` bytes to `dst`; returns how many were copied.
    // A short read is not an error here (use readBytes for that).
    size_t read(void* dst, size_t count);
    // Copies exactly `count` bytes; on a short read fills `dst` with zeros,
    // consumes nothing, sets failed() and returns false.
    bool readBytes(void* dst, size_t count);
    // Appends or overwrites at the position and advances it.
    void write(const void* src, size_t count);
    void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
    // Copies `count` bytes from `src` at its position (advancing it); a count
    // of 0 copies the whole of `src` from its start. False (and `src` failed)
    // when `src` has fewer bytes.
    bool copyFrom(TKStream& src, int64_t count = 0);

    const std::vector<uint8_t>& bytes() const { return m_data; }
    const uint8_t* data() const { return m_data.data(); }
    uint8_t* data() { return m_data.data(); }
    // Replaces the content and rewinds; the version and flags stay.
    void setBytes(std::vector<uint8_t> bytes);
    // Hands the content out and leaves the stream empty.
    std::vector<uint8_t> takeBytes();

    // --- sticky state ---
    bool failed() const { return m_failed; }
    void setFailed() { m_failed = true; }
    void clearFailed() { m_failed = false; }
    bool lossy() const { return m_lossy; }
    void clearLossy() { m_lossy = false; }

    // --- typed values ---
    uint8_t readByte();
    bool readBoolean();
    uint16_t readWord();
    int16_t readSmallInt();
    int32_t readInteger();
    uint32_t readCardinal();
    int64_t readInt64();
    float readReal();
    // An 8-byte IEEE double, for the records that keep one.
    double readDouble();
    // Stored 8-bit text converted to UTF-8.
    std::string readString();
    // The stored bytes as they are (for callers that keep bytes, not text).
    std::string readRawString();
    // Resizes `bmp` to the stored size and fills it (a null image when a side
    // is 0, as nothing follows then).
    // False on a truncated, oversized or corrupt picture: `bmp` is then null
    // and failed() is set.
    bool readBitmap(QImage& bmp);

    void writeByte(uint8_t v);
    void writeBoolean(bool v);
    void writeWord(uint16_t v);
    void writeSmallInt(int16_t v);
    void writeInteger(int32_t v);
    void writeCardinal(uint32_t v);
    void writeInt64(int64_t v);
    void writeReal(float v);
    void writeDouble(double v);
    // UTF-8 text stored in the code page. False (and lossy() set) when a
    // character had no stored form or the stored text exceeded 65,535 bytes;
    // the stream stays readable either way.
    bool writeString(std::string_view utf8);
    // Bytes stored as they are. False (and lossy() set) beyond 65,535 bytes:
    // the length field then holds the length modulo 65,536 and only that many
    // leading bytes follow.
    bool writeRawString(std::string_view bytes);
    // Width, height and, unless empty, a zlib block of the BGRA pixels.
    void writeBitmap(const QImage& bmp);

    // True when a byte remains and it is an object kind (1..20). Never moves.
    bool isObjectTagNext() const;

    // --- stream files ---
    // The bytes of the stream file `name` (its extension gives the magic):
    // the header (magic, 11, 0, flag) and every byte of the stream.
    std::vector<uint8_t> fileBytes(const std::filesystem::path& name, uint8_t flag = 0) const;
    // Writes the header (magic, 11, 0, flag) and every byte of the stream,
    // atomically: on failure the old file stays. Not durable: without
    // waiting for the disk (see AtomicFile::commit).
    Status saveToFile(const std::filesystem::path& path, uint8_t flag = 0,
                      bool durable = true) const;
    // Replaces the content with the body of a stream file and takes its
    // version; position 0. A missing, unreadable or short file, or one whose
    // magic does not name its extension, gives an error and an empty
    // stream. A non-zero flag loads an empty stream with the header's version.
    Status loadFromFile(const std::filesystem::path& path);

private:
    // Reads exactly n bytes into out, or zeros and the failed flag.
    bool take(uint8_t* out, size_t n);

    std::vector<uint8_t> m_data;
    int64_t m_position = 0;
    uint8_t m_majorVersion = kStreamMajorVersion;
    uint8_t m_minorVersion = kStreamMinorVersion;
    bool m_failed = false;
    bool m_lossy = false;
};

} // namespace sc
