// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sc {

// Reader of SWF bit fields and little-endian integers over bytes it does not
// own; the mirror of FSWFStream.
//
// Every read is bounded by the data. A read that would run past the end
// yields 0, leaves the position at the end and sets a sticky overrun flag, so
// a caller checks ok() once after a run of reads instead of after each one.
class TKP_Reader {
public:
    TKP_Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Index of the next whole byte.
    size_t position() const { return m_position; }
    // Moves to a byte index (dropping pending bits); past the end is an overrun.
    void setPosition(size_t position);
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_position; }
    bool atEnd() const { return m_position >= m_size; }
    const uint8_t* data() const { return m_data; }
    const uint8_t* currentAddress() const { return m_data + m_position; }

    // False once any read ran past the end.
    bool ok() const { return !m_overrun; }

    // --- bit fields, most significant bit first (0..32 bits) ---
    uint32_t readUB(int bits);
    // Sign-extended from bit `bits` - 1.
    int32_t readSB(int bits);
    // 16.16 fixed-point field of `bits` bits, as a real.
    double readFB(int bits) { return readSB(bits) / 65536.0; }
    bool readBit() { return readUB(1) != 0; }
    // Drops the bits of the current byte not yet consumed.
    void resetBits() { m_bitsLeft = 0; }

    // --- whole values; each drops pending bits first ---
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    // A zero-terminated string (without the terminator); an unterminated
    // string is an overrun.
    std::string readString();
    // Advances by `count` bytes.
    void skip(size_t count);

    // --- records ---

    // RECT: NBits (5), then XMin, XMax, YMin, YMax.
    FRect readRect();
    // MATRIX, CXFORMWITHALPHA and GRADIENT skipped by their layouts.
    void skipMatrix();
    void skipCXFormWithAlpha();
    // GRADIENT: a byte whose low four bits count the records, each a ratio byte
    // and an RGB (shape versions below 3) or RGBA colour.
    void skipGradient(int shapeVersion);

private:
    bool take(size_t count);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    uint8_t m_currentByte = 0;
    int m_bitsLeft = 0;
    bool m_overrun = false;
};

// A MATRIX record as read, every field present or at its default.
struct SwfMatrixFields {
    bool hasScale = false;
    double scaleX = 1.0, scaleY = 1.0;
    bool hasRotate = false;
    double rotateSkew0 = 0.0, rotateSkew1 = 0.0;
    int32_t translateX = 0, translateY = 0;
};
SwfMatrixFields readMatrixFields(TKP_Reader& reader);

// A CXFORMWITHALPHA record as read; multiply terms 8.8 (256 = 1.0).
struct SwfCXFormFields {
    bool hasAddTerms = false, hasMultTerms = false;
    int32_t redMult = 256, greenMult = 256, blueMult = 256, alphaMult = 256;
    int32_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;
};
SwfCXFormFields readCXFormFields(TKP_Reader& reader);

} // namespace sc
