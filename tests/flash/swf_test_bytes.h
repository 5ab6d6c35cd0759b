// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hand assembly of SWF bytes for the reader and merge tests, independent of
// the library's own writer.

#include "common/zlib_block.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sc::test {

using Bytes = std::vector<uint8_t>;

// Bit fields, most significant bit first.
class BitPacker {
public:
    BitPacker& bits(int64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_current = uint8_t(m_current << 1 | ((uint64_t(value) >> i) & 1));
            if (++m_used == 8)
                flushByte();
        }
        return *this;
    }
    // Pads the partial byte with zeros.
    Bytes done() {
        if (m_used > 0) {
            m_current = uint8_t(m_current << (8 - m_used));
            flushByte();
        }
        return m_out;
    }

private:
    void flushByte() {
        m_out.push_back(m_current);
        m_current = 0;
        m_used = 0;
    }
    Bytes m_out;
    uint8_t m_current = 0;
    int m_used = 0;
};

inline Bytes& operator<<(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

inline Bytes u8(uint32_t v) {
    return {uint8_t(v)};
}
inline Bytes u16(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
inline Bytes u32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes str(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out << p;
    return out;
}

// RECT with the given field width.
inline Bytes rect(int nBits, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    return BitPacker()
        .bits(nBits, 5)
        .bits(xMin, nBits)
        .bits(xMax, nBits)
        .bits(yMin, nBits)
        .bits(yMax, nBits)
        .done();
}

// A tag record: the short header when it fits, unless `longHeader`.
inline Bytes tag(uint16_t code, const Bytes& body, bool longHeader = false) {
    Bytes out;
    if (!longHeader && body.size() < 63) {
        out << u16(uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        out << u16(uint32_t(code) << 6 | 63) << u32(uint32_t(body.size()));
    }
    out << body;
    return out;
}

// A plain movie: frame RECT (0, width, 0, height twips), frame rate as 8.8.
inline Bytes fws(const Bytes& tags, int32_t widthTwips = 11000, int32_t heightTwips = 8000,
                 uint16_t rate88 = 0x1800, uint16_t frames = 1, uint8_t version = 10) {
    Bytes body = rect(16, 0, widthTwips, 0, heightTwips);
    body << u16(rate88) << u16(frames) << tags;
    Bytes out = {'F', 'W', 'S', version};
    out << u32(uint32_t(body.size() + 8)) << body;
    return out;
}

// The compressed twin of a plain movie.
inline Bytes cws(const Bytes& plain) {
    Bytes out(plain.begin(), plain.begin() + 8);
    out[0] = 'C';
    out << zlibCompress(plain.data() + 8, plain.size() - 8);
    return out;
}

// Common bodies.
inline Bytes showFrame() {
    return tag(1, {});
}
inline Bytes endTag() {
    return tag(0, {});
}

// MATRIX with optional scale and rotate parts (16.16 values) and a translation.
inline Bytes matrix(bool hasScale, int32_t sx, int32_t sy, bool hasRotate, int32_t r0, int32_t r1,
                    int32_t tx, int32_t ty) {
    BitPacker p;
    p.bits(hasScale, 1);
    if (hasScale)
        p.bits(20, 5).bits(sx, 20).bits(sy, 20);
    p.bits(hasRotate, 1);
    if (hasRotate)
        p.bits(20, 5).bits(r0, 20).bits(r1, 20);
    p.bits(16, 5).bits(tx, 16).bits(ty, 16);
    return p.done();
}

// CXFORMWITHALPHA with multiply terms only (8.8).
inline Bytes cxformMult(int32_t r, int32_t g, int32_t b, int32_t a) {
    return BitPacker()
        .bits(0, 1)
        .bits(1, 1)
        .bits(10, 4)
        .bits(r, 10)
        .bits(g, 10)
        .bits(b, 10)
        .bits(a, 10)
        .done();
}

// PlaceObject2 body with a character, a matrix and optionally a colour transform.
inline Bytes placeObject2(uint16_t depth, uint16_t characterId, const Bytes& matrixBytes,
                          const Bytes& cxform = {}) {
    uint8_t flags = 0x02 | 0x04 | (cxform.empty() ? 0 : 0x08);
    return cat({u8(flags), u16(depth), u16(characterId), matrixBytes, cxform});
}

// FILLSTYLEARRAY and LINESTYLEARRAY from complete style records.
inline Bytes styleArrays(const std::vector<Bytes>& fills, const std::vector<Bytes>& lines) {
    Bytes b = u8(uint32_t(fills.size()));
    for (const Bytes& f : fills)
        b << f;
    b << u8(uint32_t(lines.size()));
    for (const Bytes& l : lines)
        b << l;
    return b;
}

// DefineShape (version 1..4) body: the styles given, a style change picking
// fill 1 and line 1, two straight edges, then optionally a style change with
// new styles (`newStyles` from styleArrays), then the end record.
inline Bytes defineShape(int version, uint16_t id, const std::vector<Bytes>& fills,
                         const std::vector<Bytes>& lines, const Bytes& newStyles = {}) {
    Bytes b = u16(id);
    b << rect(12, 0, 2000, 0, 2000);
    if (version == 4)
        b << rect(12, 0, 2000, 0, 2000) << u8(0);
    b << styleArrays(fills, lines);
    int flags = 0x01 | (fills.empty() ? 0 : 0x02) | (lines.empty() ? 0 : 0x08);
    BitPacker p;
    p.bits(2, 4).bits(2, 4); // NumFillBits, NumLineBits
    p.bits(0, 1).bits(flags, 5).bits(1, 5).bits(0, 1).bits(0, 1);
    if (!fills.empty())
        p.bits(1, 2);
    if (!lines.empty())
        p.bits(1, 2);
    // straight edge, general line, NumBits 12 - 2
    p.bits(1, 1).bits(1, 1).bits(10, 4).bits(1, 1).bits(2000, 12).bits(0, 12);
    // straight edge, vertical
    p.bits(1, 1).bits(1, 1).bits(10, 4).bits(0, 1).bits(1, 1).bits(2000, 12);
    if (!newStyles.empty()) {
        p.bits(0, 1).bits(0x10, 5);
        b << p.done() << newStyles;
        BitPacker q;
        q.bits(2, 4).bits(2, 4);
        // curved edge, NumBits 12 - 2
        q.bits(1, 1).bits(0, 1).bits(10, 4).bits(100, 12).bits(100, 12).bits(-100, 12).bits(-100,
                                                                                            12);
        q.bits(0, 1).bits(0, 5);
        b << q.done();
        return b;
    }
    p.bits(0, 1).bits(0, 5); // end
    b << p.done();
    return b;
}

} // namespace sc::test
