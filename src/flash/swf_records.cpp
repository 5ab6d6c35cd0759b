// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_records.h"

#include "flash/swf_bit_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

// The three-argument constructor leaves the alpha flag off, so both assignments are needed. The
// flag takes part in operator==, so an RGBA colour with alpha 255 does not equal the same colour
// built as RGB.
FColor FColor::createRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    FColor c(red, green, blue);
    c.m_alpha = alpha;
    c.m_hasAlpha = true;
    return c;
}

void FColor::writeToStream(FSWFStream& stream) const {
    stream.writeByte(m_red);
    stream.writeByte(m_green);
    stream.writeByte(m_blue);
    // With the flag off the colour takes three bytes and m_alpha stays in memory;
    // setAlphaMode(true) brings it back into the output.
    if (m_hasAlpha)
        stream.writeByte(m_alpha);
}

// Clears the identity flag even for neutral arguments. With both flags off and no move,
// writeToStream still produces the same seven zero bits as the identity.
FMatrix::FMatrix(bool hasScale, Fixed16 scaleX, Fixed16 scaleY, bool hasRotate, int angle,
                 int angle2, Twips translateX, Twips translateY)
    : m_isIdentity(false), m_hasScale(hasScale), m_scaleX(scaleX), m_scaleY(scaleY),
      m_hasRotate(hasRotate), m_angle(angle), m_angle2(angle2), m_translateX(translateX),
      m_translateY(translateY) {
    // Both moves share one width, sized for the larger magnitude plus a sign bit. Without a move
    // it stays 0, which makes writeToStream leave both values out.
    if (translateX.get() != 0 || translateY.get() != 0)
        m_translateBits =
            FSWFStream::bitCount(FSWFStream::maxAbs4(translateX.get(), translateY.get(), 0, 0), 1);
}

FMatrix::Encoded FMatrix::encoded() const {
    Encoded e;
    // The identity returns zeros throughout, scales included, so callers must look at hasScale
    // before using scaleX or scaleY.
    if (m_isIdentity)
        return e;
    // The writer turns clockwise in SWF's downward y axis, so a positive angle
    // turns counter-clockwise on screen.
    auto effective = [](int a) { return 360 - a == 360 ? 0 : 360 - a; };
    // 90 becomes 270, while 0 and 360 both become 0. Other full turns do not: 720 gives -360,
    // which still counts as a rotation below.
    int theta = effective(m_angle);
    int theta2 = effective(m_angle2);
    e.hasRotate = m_hasRotate && !(theta == 0 && theta2 == 0);
    double c = 1.0, s = 0.0;
    if (e.hasRotate) {
        // Only m_angle reaches the sine and cosine. With angle 90 and raw scales of 65536, theta
        // is 270, the scale terms round to 0, rotateSkew0 is -65536 and rotateSkew1 is 65536.
        double rad = theta * std::numbers::pi / 180.0;
        c = std::cos(rad);
        s = std::sin(rad);
    }
    e.hasScale = m_hasScale;
    // Rotation first, then the axis scales: with equal scales (every caller
    // that rotates) this is a plain rotation and scale.
    e.scaleX = int32_t(std::nearbyint(c * m_scaleX.raw));
    e.scaleY = int32_t(std::nearbyint(c * m_scaleY.raw));
    e.rotateSkew0 = int32_t(std::nearbyint(s * m_scaleY.raw));
    e.rotateSkew1 = -int32_t(std::nearbyint(s * m_scaleX.raw));
    return e;
}

void FMatrix::writeToStream(FSWFStream& stream) const {
    SwfBitWriter bits(stream);
    if (m_isIdentity) {
        bits.writeUB(0, 7); // HasScale, HasRotate, NTranslateBits
        return;
    }
    Encoded e = encoded();
    bits.writeBit(e.hasScale);
    if (e.hasScale) {
        // One width serves both factors, so it follows the larger: 65536 needs 17 bits plus the
        // sign, 18 in all.
        int n = FSWFStream::bitCount(FSWFStream::maxAbs4(e.scaleX, e.scaleY, 0, 0), 1);
        bits.writeUB(n, 5, "MATRIX.NScaleBits");
        bits.writeSB(e.scaleX, n, "MATRIX.ScaleX");
        bits.writeSB(e.scaleY, n, "MATRIX.ScaleY");
    }
    bits.writeBit(e.hasRotate);
    if (e.hasRotate) {
        int n = FSWFStream::bitCount(FSWFStream::maxAbs4(e.rotateSkew0, e.rotateSkew1, 0, 0), 1);
        bits.writeUB(n, 5, "MATRIX.NRotateBits");
        bits.writeSB(e.rotateSkew0, n, "MATRIX.RotateSkew0");
        bits.writeSB(e.rotateSkew1, n, "MATRIX.RotateSkew1");
    }
    // Unlike scale and rotation, the translation has no flag bit; a width of 0 says that no values
    // follow.
    bits.writeUB(m_translateBits, 5, "MATRIX.NTranslateBits");
    if (m_translateBits > 0) {
        bits.writeSB(m_translateX.get(), m_translateBits, "MATRIX.TranslateX");
        bits.writeSB(m_translateY.get(), m_translateBits, "MATRIX.TranslateY");
    }
}

void FRect::writeToStream(FSWFStream& stream) const {
    // The width must cover all four coordinates. For 0, 0, 11000, 8000 the largest needs 14 bits
    // plus the sign, so NBits is 15 and the record holds 5 + 4 * 15 = 65 bits.
    int n = FSWFStream::bitCount(
        FSWFStream::maxAbs4(m_xMin.get(), m_yMin.get(), m_xMax.get(), m_yMax.get()), 1);
    SwfBitWriter bits(stream);
    bits.writeUB(n, 5, "RECT.NBits");
    bits.writeSB(m_xMin.get(), n, "RECT.XMin");
    bits.writeSB(m_xMax.get(), n, "RECT.XMax");
    bits.writeSB(m_yMin.get(), n, "RECT.YMin");
    bits.writeSB(m_yMax.get(), n, "RECT.YMax");
}

void FString::writeToStream(FSWFStream& stream, bool zeroTerminated) const {
    stream.writeBytes(m_text.data(), m_text.size());
    // Without the terminator a reader cannot find the end by itself, so the caller has to convey
    // the length, which getLength() gives in bytes.
    if (zeroTerminated)
        stream.writeByte(0);
}

FCXFormWAlpha::FCXFormWAlpha(bool hasAddTerms, bool hasMultTerms, Fixed8 redMult, Fixed8 greenMult,
                             Fixed8 blueMult, Fixed8 alphaMult, int32_t redAdd, int32_t greenAdd,
                             int32_t blueAdd, int32_t alphaAdd)
    : m_hasAddTerms(hasAddTerms), m_hasMultTerms(hasMultTerms), m_redMult(redMult),
      m_greenMult(greenMult), m_blueMult(blueMult), m_alphaMult(alphaMult), m_redAdd(redAdd),
      m_greenAdd(greenAdd), m_blueAdd(blueAdd), m_alphaAdd(alphaAdd) {
    // Terms of a group that is switched off still widen the field. A multiplier of 256 needs 9
    // bits plus the sign, so NBits is 10 even when every add term is 0.
    uint32_t m =
        std::max(FSWFStream::maxAbs4(redMult.raw, greenMult.raw, blueMult.raw, alphaMult.raw),
                 FSWFStream::maxAbs4(redAdd, greenAdd, blueAdd, alphaAdd));
    m_nBits = FSWFStream::bitCount(m, 1);
}

void FCXFormWAlpha::writeToStream(FSWFStream& stream) const {
    SwfBitWriter bits(stream);
    bits.writeBit(m_hasAddTerms);
    bits.writeBit(m_hasMultTerms);
    // A term needing more than 15 bits fails here: NBits has four bits.
    bits.writeUB(m_nBits, 4, "CXFORMWITHALPHA.NBits");
    // The groups follow in the opposite order to their flags: multiply terms come before add
    // terms.
    if (m_hasMultTerms) {
        bits.writeSB(m_redMult.raw, m_nBits, "CXFORMWITHALPHA.RedMultTerm");
        bits.writeSB(m_greenMult.raw, m_nBits, "CXFORMWITHALPHA.GreenMultTerm");
        bits.writeSB(m_blueMult.raw, m_nBits, "CXFORMWITHALPHA.BlueMultTerm");
        bits.writeSB(m_alphaMult.raw, m_nBits, "CXFORMWITHALPHA.AlphaMultTerm");
    }
    if (m_hasAddTerms) {
        bits.writeSB(m_redAdd, m_nBits, "CXFORMWITHALPHA.RedAddTerm");
        bits.writeSB(m_greenAdd, m_nBits, "CXFORMWITHALPHA.GreenAddTerm");
        bits.writeSB(m_blueAdd, m_nBits, "CXFORMWITHALPHA.BlueAddTerm");
        bits.writeSB(m_alphaAdd, m_nBits, "CXFORMWITHALPHA.AlphaAddTerm");
    }
}

} // namespace sc
