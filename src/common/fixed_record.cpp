// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fixed_record.h"

#include "common/code_page.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace sc {

// Gives access by offset to a buffer whose length is set at construction. Taking over stored bytes
// requires the same length, so offsets valid once stay valid. The accessors check offsets by
// assert alone, which vanishes under NDEBUG, so callers must keep them in range.
bool FixedRecord::setBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != m_bytes.size())
        return false;
    m_bytes = bytes;
    return true;
}

void FixedRecord::clear() {
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
}

uint8_t FixedRecord::byteAt(size_t offset) const {
    assert(offset < m_bytes.size());
    return m_bytes[offset];
}

void FixedRecord::setByteAt(size_t offset, uint8_t value) {
    assert(offset < m_bytes.size());
    m_bytes[offset] = value;
}

int32_t FixedRecord::intAt(size_t offset) const {
    assert(offset + 4 <= m_bytes.size());
    uint32_t v = 0;
    // Built by shifts, so the host's byte order does not matter: bytes 01 02 00 00 give 513.
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(m_bytes[offset + i]) << (8 * i);
    return int32_t(v);
}

void FixedRecord::setIntAt(size_t offset, int32_t value) {
    assert(offset + 4 <= m_bytes.size());
    for (size_t i = 0; i < 4; ++i)
        m_bytes[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

std::string FixedRecord::textAt(size_t offset) const {
    assert(offset + 1 + kTextMax <= m_bytes.size());
    const char* chars = reinterpret_cast<const char*>(m_bytes.data() + offset + 1);
    // The length byte cannot exceed 255, so the view stays inside the asserted field.
    return fromStoredText(std::string_view(chars, m_bytes[offset]));
}

bool FixedRecord::setTextAt(size_t offset, std::string_view utf8) {
    assert(offset + 1 + kTextMax <= m_bytes.size());
    bool lossy = false;
    const std::string stored = toStoredText(utf8, &lossy);
    // The limit counts stored bytes, not UTF-8 bytes. A text of 300 keeps its first 255 and the
    // answer is false.
    const size_t length = std::min(stored.size(), kTextMax);
    m_bytes[offset] = uint8_t(length);
    std::memcpy(m_bytes.data() + offset + 1, stored.data(), length);
    std::memset(m_bytes.data() + offset + 1 + length, 0, kTextMax - length);
    return !lossy && stored.size() <= kTextMax;
}

} // namespace sc
