// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_bit_reader.h"

#include <cstring>

namespace sc {

// Moving to exactly the end is allowed. A later valid move does not clear an earlier overrun, so
// reads keep returning 0.
void TKP_Reader::setPosition(size_t position) {
    m_bitsLeft = 0;
    if (position > m_size) {
        m_overrun = true;
        m_position = m_size;
        return;
    }
    m_position = position;
}

// Only checks that the bytes are there; the caller advances m_position. Since m_position never
// exceeds m_size, the subtraction cannot wrap.
bool TKP_Reader::take(size_t count) {
    if (m_overrun || count > m_size - m_position) {
        m_overrun = true;
        m_position = m_size;
        return false;
    }
    return true;
}

// Collects the field from as many bytes as it spans. With 0xB4 (10110100) next, five bits give
// 10110 = 22 and the three bits 100 stay for the next read.
uint32_t TKP_Reader::readUB(int bits) {
    if (bits <= 0)
        return 0;
    if (bits > 32) {
        m_overrun = true;
        return 0;
    }
    uint64_t value = 0;
    int needed = bits;
    while (needed > 0) {
        if (m_bitsLeft == 0) {
            // A field cut off by the end yields 0, not the bits gathered so far.
            if (!take(1))
                return 0;
            m_currentByte = m_data[m_position++];
            m_bitsLeft = 8;
        }
        int n = needed < m_bitsLeft ? needed : m_bitsLeft;
        uint32_t part = (m_currentByte >> (m_bitsLeft - n)) & ((1u << n) - 1);
        value = (value << n) | part;
        m_bitsLeft -= n;
        needed -= n;
    }
    return uint32_t(value);
}

// Example: four bits 1110 read as 14; bit 3 is set, so the upper 28 bits are filled and the result
// is -2. A 32-bit field needs no filling, and a shift by 32 would be undefined.
int32_t TKP_Reader::readSB(int bits) {
    uint32_t raw = readUB(bits);
    if (bits <= 0 || bits > 32)
        return 0;
    if (bits < 32 && (raw & (1u << (bits - 1))))
        raw |= ~uint32_t(0) << bits;
    return int32_t(raw);
}

uint8_t TKP_Reader::readU8() {
    m_bitsLeft = 0;
    if (!take(1))
        return 0;
    return m_data[m_position++];
}

uint16_t TKP_Reader::readU16() {
    m_bitsLeft = 0;
    if (!take(2))
        return 0;
    uint16_t v = uint16_t(m_data[m_position] | (m_data[m_position + 1] << 8));
    m_position += 2;
    return v;
}

uint32_t TKP_Reader::readU32() {
    m_bitsLeft = 0;
    if (!take(4))
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | m_data[m_position + size_t(i)];
    m_position += 4;
    return v;
}

std::string TKP_Reader::readString() {
    m_bitsLeft = 0;
    if (m_overrun)
        return {};
    // An empty body has no data pointer at all; memchr must not see it.
    const void* end =
        m_position < m_size ? std::memchr(m_data + m_position, 0, m_size - m_position) : nullptr;
    if (!end) {
        // Asking for one byte more than remains is bound to fail, which sets the flag and moves to
        // the end.
        take(m_size - m_position + 1); // marks the overrun
        return {};
    }
    size_t length = size_t(static_cast<const uint8_t*>(end) - (m_data + m_position));
    std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length + 1;
    return text;
}

void TKP_Reader::skip(size_t count) {
    m_bitsLeft = 0;
    if (take(count))
        m_position += count;
}

// The record stores both x values before the y values, while FRect takes the two minimums first.
// Separate statements also fix the order of the reads, which function arguments would not.
FRect TKP_Reader::readRect() {
    m_bitsLeft = 0;
    int nBits = int(readUB(5));
    int32_t xMin = readSB(nBits);
    int32_t xMax = readSB(nBits);
    int32_t yMin = readSB(nBits);
    int32_t yMax = readSB(nBits);
    m_bitsLeft = 0;
    return FRect(Twips(xMin), Twips(yMin), Twips(xMax), Twips(yMax));
}

// Scale and rotation are optional, each with a width of its own; the translation is read in every
// case. A width of 0 makes its values 0.
SwfMatrixFields readMatrixFields(TKP_Reader& reader) {
    SwfMatrixFields m;
    reader.resetBits();
    m.hasScale = reader.readBit();
    if (m.hasScale) {
        int n = int(reader.readUB(5));
        m.scaleX = reader.readFB(n);
        m.scaleY = reader.readFB(n);
    }
    m.hasRotate = reader.readBit();
    if (m.hasRotate) {
        int n = int(reader.readUB(5));
        m.rotateSkew0 = reader.readFB(n);
        m.rotateSkew1 = reader.readFB(n);
    }
    int n = int(reader.readUB(5));
    m.translateX = reader.readSB(n);
    m.translateY = reader.readSB(n);
    reader.resetBits();
    return m;
}

// The add flag comes before the multiply flag, yet the multiply terms are stored first. One width
// serves both groups, and a missing group keeps its defaults.
SwfCXFormFields readCXFormFields(TKP_Reader& reader) {
    SwfCXFormFields c;
    reader.resetBits();
    c.hasAddTerms = reader.readBit();
    c.hasMultTerms = reader.readBit();
    int n = int(reader.readUB(4));
    if (c.hasMultTerms) {
        c.redMult = reader.readSB(n);
        c.greenMult = reader.readSB(n);
        c.blueMult = reader.readSB(n);
        c.alphaMult = reader.readSB(n);
    }
    if (c.hasAddTerms) {
        c.redAdd = reader.readSB(n);
        c.greenAdd = reader.readSB(n);
        c.blueAdd = reader.readSB(n);
        c.alphaAdd = reader.readSB(n);
    }
    reader.resetBits();
    return c;
}

// Parsing and dropping the result keeps skipping in step with readMatrixFields.
void TKP_Reader::skipMatrix() {
    readMatrixFields(*this);
}

void TKP_Reader::skipCXFormWithAlpha() {
    readCXFormFields(*this);
}

void TKP_Reader::skipGradient(int shapeVersion) {
    int count = readU8() & 0x0F;
    // Three records take 12 bytes below shape version 3 and 15 from there on.
    skip(size_t(count) * (shapeVersion < 3 ? 4 : 5));
}

} // namespace sc
