// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small reader of DefineShape3 tags for tests: it turns the written bytes
// back into styles and records, so geometry can be checked as numbers.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sc::test {

// Reads a DefineShape3 tag back from its bytes into plain structs. decodeDefineShape3() takes the
// header, bounds, styles and shape records in the order they are stored, all through one BitSource
// that carries the position along. Bit fields start at the highest bit of a byte, while u8(),
// u16() and u32() first move to a byte boundary and read the low byte first. Reading past the end,
// new styles among the records or a wrong body length throws. The source keeps a reference to the
// bytes, so they must outlive it.
class BitSource {
public:
    BitSource(const std::vector<uint8_t>& bytes, size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}

    // The first bit read ends up highest: the byte 0x68 gives ub(5) = 13. Zero bits read nothing
    // and give 0. The result has room for 32 bits.
    uint32_t ub(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos >= m_bytes.size())
                throw std::runtime_error("read past the end");
            int bit = (m_bytes[m_pos] >> (7 - m_bit)) & 1;
            v = v << 1 | uint32_t(bit);
            if (++m_bit == 8) {
                m_bit = 0;
                ++m_pos;
            }
        }
        return v;
    }
    int32_t sb(int bits) {
        // Without this the shift by bits - 1 below would be negative, which is undefined.
        if (bits == 0)
            return 0;
        uint32_t v = ub(bits);
        // A set top bit means a negative number: the 5 bits 11101 read as 29 and become 29 - 32 =
        // -3.
        if (v & (1u << (bits - 1)))
            return int32_t(int64_t(v) - (int64_t(1) << bits));
        return int32_t(v);
    }
    void align() {
        if (m_bit) {
            m_bit = 0;
            ++m_pos;
        }
    }
    uint8_t u8() {
        align();
        return uint8_t(ub(8));
    }
    uint16_t u16() {
        // Read in a statement of its own because C++ does not fix which operand of an or is
        // evaluated first; the bytes 0x34 0x12 give 0x1234.
        uint16_t lo = u8();
        return uint16_t(lo | u8() << 8);
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    size_t pos() const { return m_pos; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos;
    // Bits already taken from the byte at m_pos, 0 to 7; pos() therefore names a partly read byte
    // until align().
    int m_bit = 0;
};

// Numbers as stored. When hasScale or hasRotate is false, the matching fields stay 0 because
// nothing was read, which does not mean a scale of zero.
struct DecodedMatrix {
    bool hasScale = false;
    int32_t scaleX = 0, scaleY = 0;
    bool hasRotate = false;
    int32_t rotate0 = 0, rotate1 = 0;
    int translateBits = 0;
    int32_t tx = 0, ty = 0;
};

inline DecodedMatrix readMatrix(BitSource& s) {
    DecodedMatrix m;
    m.hasScale = s.ub(1);
    if (m.hasScale) {
        int n = int(s.ub(5));
        m.scaleX = s.sb(n);
        m.scaleY = s.sb(n);
    }
    m.hasRotate = s.ub(1);
    if (m.hasRotate) {
        int n = int(s.ub(5));
        m.rotate0 = s.sb(n);
        m.rotate1 = s.sb(n);
    }
    m.translateBits = int(s.ub(5));
    m.tx = s.sb(m.translateBits);
    m.ty = s.sb(m.translateBits);
    s.align();
    return m;
}

struct DecodedRect {
    int nbits = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The five-bit width applies to all four values, and x comes before y. With nbits = 11 that is 49
// bits, padded to 7 bytes.
inline DecodedRect readRect(BitSource& s) {
    DecodedRect r;
    r.nbits = int(s.ub(5));
    r.xMin = s.sb(r.nbits);
    r.xMax = s.sb(r.nbits);
    r.yMin = s.sb(r.nbits);
    r.yMax = s.sb(r.nbits);
    s.align();
    return r;
}

// The type decides what is set: 0 fills in the colour, another value the bitmap id and matrix.
struct DecodedFill {
    uint8_t type = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    uint16_t bitmapId = 0;
    DecodedMatrix matrix;
};

struct DecodedLine {
    uint16_t width = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

enum class RecKind { Change, Straight, Curved, End };

struct DecodedRecord {
    RecKind kind = RecKind::End;
    // Change
    bool stateLine = false, stateFill1 = false, stateFill0 = false, stateMove = false;
    int moveBits = 0;
    int32_t moveX = 0, moveY = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // Edges
    int numBits = 0;
    bool general = false, vertical = false;
    int32_t dx = 0, dy = 0;           // straight; curved: control
    int32_t anchorX = 0, anchorY = 0; // curved
};

// Reads until the end record, which is kept as the last element. fillBits and lineBits hold for
// all records, since a change that brings new styles throws.
inline std::vector<DecodedRecord> readShapeRecords(BitSource& s, int fillBits, int lineBits) {
    std::vector<DecodedRecord> out;
    for (;;) {
        DecodedRecord r;
        if (s.ub(1) == 0) {
            uint32_t flags = s.ub(5);
            if (flags == 0) {
                r.kind = RecKind::End;
                out.push_back(r);
                s.align();
                return out;
            }
            r.kind = RecKind::Change;
            if (flags & 0x10)
                throw std::runtime_error("StateNewStyles set");
            r.stateLine = flags & 0x08;
            r.stateFill1 = flags & 0x04;
            r.stateFill0 = flags & 0x02;
            r.stateMove = flags & 0x01;
            if (r.stateMove) {
                r.moveBits = int(s.ub(5));
                r.moveX = s.sb(r.moveBits);
                r.moveY = s.sb(r.moveBits);
            }
            // The fields come as move, fill0, fill1, line, the reverse of their flags from high to
            // low.
            if (r.stateFill0)
                r.fill0 = s.ub(fillBits);
            if (r.stateFill1)
                r.fill1 = s.ub(fillBits);
            if (r.stateLine)
                r.line = s.ub(lineBits);
        } else if (s.ub(1) == 1) {
            r.kind = RecKind::Straight;
            // Stored as the width less two, so four bits cover widths from 2 to 17.
            r.numBits = int(s.ub(4)) + 2;
            r.general = s.ub(1);
            if (r.general) {
                r.dx = s.sb(r.numBits);
                r.dy = s.sb(r.numBits);
            } else {
                r.vertical = s.ub(1);
                if (r.vertical)
                    r.dy = s.sb(r.numBits);
                else
                    r.dx = s.sb(r.numBits);
            }
        } else {
            r.kind = RecKind::Curved;
            r.numBits = int(s.ub(4)) + 2;
            r.dx = s.sb(r.numBits);
            r.dy = s.sb(r.numBits);
            // Counted from the control point, not from the start of the curve.
            r.anchorX = s.sb(r.numBits);
            r.anchorY = s.sb(r.numBits);
        }
        out.push_back(r);
    }
}

struct DecodedShape {
    uint16_t code = 0;
    uint32_t length = 0;
    uint16_t id = 0;
    DecodedRect bounds;
    std::vector<DecodedFill> fills;
    std::vector<DecodedLine> lines;
    int fillBits = 0, lineBits = 0;
    std::vector<DecodedRecord> records;
    size_t end = 0; // offset after the tag
};

inline uint16_t readStyleCount(BitSource& s) {
    uint16_t n = s.u8();
    // 0xFF announces a 16-bit count: the bytes FF 2C 01 mean 300.
    if (n == 0xFF)
        n = s.u16();
    return n;
}

// Reads one DefineShape3 tag (header included) starting at `pos`.
inline DecodedShape decodeDefineShape3(const std::vector<uint8_t>& bytes, size_t pos = 0) {
    BitSource s(bytes, pos);
    DecodedShape d;
    uint16_t header = s.u16();
    d.code = header >> 6;
    d.length = header & 63;
    // 63 in the short form means that a 32-bit length follows. The header 0x083F is code 32 with
    // such a long length.
    if (d.length == 63)
        d.length = s.u32();
    size_t bodyStart = s.pos();
    d.id = s.u16();
    d.bounds = readRect(s);
    uint16_t fills = readStyleCount(s);
    for (uint16_t i = 0; i < fills; ++i) {
        DecodedFill f;
        f.type = s.u8();
        if (f.type == 0) {
            f.r = s.u8();
            f.g = s.u8();
            f.b = s.u8();
            f.a = s.u8();
        } else {
            f.bitmapId = s.u16();
            f.matrix = readMatrix(s);
        }
        d.fills.push_back(f);
    }
    uint16_t lines = readStyleCount(s);
    for (uint16_t i = 0; i < lines; ++i) {
        DecodedLine l;
        l.width = s.u16();
        l.r = s.u8();
        l.g = s.u8();
        l.b = s.u8();
        l.a = s.u8();
        d.lines.push_back(l);
    }
    // Both widths share one byte, and the records go on from the byte after it.
    d.fillBits = int(s.ub(4));
    d.lineBits = int(s.ub(4));
    d.records = readShapeRecords(s, d.fillBits, d.lineBits);
    d.end = s.pos();
    if (d.end - bodyStart != d.length)
        throw std::runtime_error("shape body of " + std::to_string(d.end - bodyStart) +
                                 " bytes, header says " + std::to_string(d.length));
    return d;
}

} // namespace sc::test
