// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sc {

class FSWFStream;

// RGB or RGBA colour. The tag that writes a colour decides its form: a
// background is always RGB, shape and text colours always RGBA.
class FColor {
public:
    FColor() = default;
    // RGB colour, alpha 255.
    FColor(uint8_t red, uint8_t green, uint8_t blue) : m_red(red), m_green(green), m_blue(blue) {}
    static FColor createRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    uint8_t red() const { return m_red; }
    uint8_t green() const { return m_green; }
    uint8_t blue() const { return m_blue; }
    uint8_t alpha() const { return m_alpha; }
    bool hasAlpha() const { return m_hasAlpha; }
    void setAlphaMode(bool hasAlpha) { m_hasAlpha = hasAlpha; }

    // R, G, B, then A when hasAlpha().
    void writeToStream(FSWFStream& stream) const;

    bool operator==(const FColor&) const = default;

private:
    uint8_t m_red = 0, m_green = 0, m_blue = 0, m_alpha = 255;
    bool m_hasAlpha = false;
};

// MATRIX record built the way the movie builders think: scale factors, an
// angle in whole degrees (positive turns counter-clockwise on screen) and a
// translation in twips.
class FMatrix {
public:
    // Identity: written as the single byte 00.
    FMatrix() = default;
    static FMatrix identity() { return FMatrix(); }
    // A move alone: unit scale written, no rotation.
    static FMatrix translation(Twips x, Twips y) {
        return FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0, 0, x, y);
    }
    // `angle2` only decides, with `angle`, whether the rotate part is written.
    FMatrix(bool hasScale, Fixed16 scaleX, Fixed16 scaleY, bool hasRotate, int angle, int angle2,
            Twips translateX, Twips translateY);

    bool isIdentity() const { return m_isIdentity; }
    bool hasScale() const { return m_hasScale; }
    Fixed16 scaleX() const { return m_scaleX; }
    Fixed16 scaleY() const { return m_scaleY; }
    bool hasRotate() const { return m_hasRotate; }
    int angle() const { return m_angle; }
    int angle2() const { return m_angle2; }
    Twips translateX() const { return m_translateX; }
    Twips translateY() const { return m_translateY; }
    int translateBits() const { return m_translateBits; }

    // The fields as written: scale and rotate-skew terms after the rotation,
    // and whether the rotate part is present.
    struct Encoded {
        bool hasScale = false;
        int32_t scaleX = 0, scaleY = 0;
        bool hasRotate = false;
        int32_t rotateSkew0 = 0, rotateSkew1 = 0;
    };
    Encoded encoded() const;

    void writeToStream(FSWFStream& stream) const;

private:
    bool m_isIdentity = true;
    bool m_hasScale = false;
    Fixed16 m_scaleX = Fixed16::one(), m_scaleY = Fixed16::one();
    bool m_hasRotate = false;
    int m_angle = 0, m_angle2 = 0;
    Twips m_translateX, m_translateY;
    int m_translateBits = 0;
};

// RECT record. Note the argument order: both minima first.
class FRect {
public:
    FRect() = default;
    FRect(Twips xMin, Twips yMin, Twips xMax, Twips yMax)
        : m_xMin(xMin), m_yMin(yMin), m_xMax(xMax), m_yMax(yMax) {}

    Twips xMin() const { return m_xMin; }
    Twips yMin() const { return m_yMin; }
    Twips xMax() const { return m_xMax; }
    Twips yMax() const { return m_yMax; }

    // NBits from the largest magnitude with a sign bit, then XMin, XMax, YMin,
    // YMax, aligned.
    void writeToStream(FSWFStream& stream) const;

    bool operator==(const FRect&) const = default;

private:
    Twips m_xMin, m_yMin, m_xMax, m_yMax;
};

// A SWF string. SWF 6 and later players read strings as UTF-8, which is how
// the program holds text in memory, so the bytes go out unchanged.
class FString {
public:
    FString() = default;
    explicit FString(std::string utf8) : m_text(std::move(utf8)) {}

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    // Byte count (without a terminator).
    size_t getLength() const { return m_text.size(); }
    void writeToStream(FSWFStream& stream, bool zeroTerminated) const;

private:
    std::string m_text;
};

// CXFORMWITHALPHA record. Multiply terms are 8.8 (256 = 1.0), add terms plain
// integers. With both groups off (the default) it leaves colours unchanged and
// is the single byte 04.
class FCXFormWAlpha {
public:
    FCXFormWAlpha() = default;
    FCXFormWAlpha(bool hasAddTerms, bool hasMultTerms, Fixed8 redMult, Fixed8 greenMult,
                  Fixed8 blueMult, Fixed8 alphaMult, int32_t redAdd, int32_t greenAdd,
                  int32_t blueAdd, int32_t alphaAdd);

    bool hasAddTerms() const { return m_hasAddTerms; }
    bool hasMultTerms() const { return m_hasMultTerms; }
    Fixed8 redMult() const { return m_redMult; }
    Fixed8 greenMult() const { return m_greenMult; }
    Fixed8 blueMult() const { return m_blueMult; }
    Fixed8 alphaMult() const { return m_alphaMult; }
    int32_t redAdd() const { return m_redAdd; }
    int32_t greenAdd() const { return m_greenAdd; }
    int32_t blueAdd() const { return m_blueAdd; }
    int32_t alphaAdd() const { return m_alphaAdd; }
    // Field width from all eight terms, written or not.
    int nBits() const { return m_nBits; }

    void writeToStream(FSWFStream& stream) const;

private:
    bool m_hasAddTerms = false, m_hasMultTerms = false;
    Fixed8 m_redMult, m_greenMult, m_blueMult, m_alphaMult;
    int32_t m_redAdd = 0, m_greenAdd = 0, m_blueAdd = 0, m_alphaAdd = 0;
    int m_nBits = 1;
};

} // namespace sc
