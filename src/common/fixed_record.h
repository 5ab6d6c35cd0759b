// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// The bytes of a packed settings record of one fixed size, read and written
// field by field at their offsets: little-endian numbers and short strings
// (a length byte and 255 bytes of 8-bit text in the stored code page). Each
// field is read and written through the same offset, so reading and writing
// cannot drift apart. Offsets outside the record are a programming error and
// assert.
class FixedRecord {
public:
    explicit FixedRecord(size_t size) : m_bytes(size, 0) {}

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Takes stored bytes; false (nothing changed) when their size differs.
    bool setBytes(const std::vector<uint8_t>& bytes);
    void clear();

    uint8_t byteAt(size_t offset) const;
    void setByteAt(size_t offset, uint8_t value);
    int32_t intAt(size_t offset) const;
    void setIntAt(size_t offset, int32_t value);
    // A short string as UTF-8.
    std::string textAt(size_t offset) const;
    // Stores the text; false when it had to be cut to 255 stored bytes or a
    // character has no stored form. The bytes after the text are zeroed so
    // equal settings give equal records.
    bool setTextAt(size_t offset, std::string_view utf8);

    // Longest stored text of a short string.
    static constexpr size_t kTextMax = 255;

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace sc
