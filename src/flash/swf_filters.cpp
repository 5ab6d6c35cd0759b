// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_filters.h"

#include "flash/swf_bit_writer.h"

#include <cmath>

namespace sc {

namespace {

constexpr uint8_t kFilterDropShadow = 0;
constexpr uint8_t kFilterBlur = 1;
constexpr uint8_t kPasses = 3;

// FIXED 16.16 with a zero fraction.
void writeWholeFixed(FSWFStream& s, uint32_t integerPart) {
    s.writeWord(0);
    s.writeWord(integerPart);
}

} // namespace

FBlurFilter::FBlurFilter(uint16_t blurX, uint16_t blurY)
    : m_blurX(uint16_t(blurX & ~1u)), m_blurY(uint16_t(blurY & ~1u)) {}

void FBlurFilter::writeToStream(FSWFStream& stream) const {
    stream.writeByte(kFilterBlur);
    writeWholeFixed(stream, m_blurX);
    writeWholeFixed(stream, m_blurY);
    stream.writeByte(kPasses << 3); // passes in the upper five bits
}

FDropShadowFilter::FDropShadowFilter(FColor color, uint16_t blurX, uint16_t blurY, int angle,
                                     int16_t distance, uint16_t strength, bool innerShadow,
                                     bool knockout)
    : m_color(color), m_blurX(blurX), m_blurY(blurY), m_angle(angle), m_distance(distance),
      m_strength(strength), m_innerShadow(innerShadow), m_knockout(knockout) {
    m_color.setAlphaMode(true);
}

void FDropShadowFilter::writeToStream(FSWFStream& stream) const {
    stream.writeByte(kFilterDropShadow);
    m_color.writeToStream(stream);
    writeWholeFixed(stream, m_blurX);
    writeWholeFixed(stream, m_blurY);
    // The angle in radians, with this value of pi and a fraction scaled by
    // 65,535, as players of these movies have always been given it.
    double r = m_angle * 3.1415926 / 180.0;
    double whole = std::trunc(r);
    stream.writeWord(uint32_t(int32_t(std::nearbyint((r - whole) * 65535.0))));
    stream.writeWord(uint32_t(int32_t(whole)));
    writeWholeFixed(stream, uint32_t(int32_t(m_distance)));
    // Strength in percent as FIXED8: 100 is 1.0.
    stream.writeByte(uint32_t(std::nearbyint((m_strength % 100) * 255.0 / 100.0)));
    stream.writeUB(m_strength / 100, 8, "DropShadow strength");
    stream.writeByte((m_innerShadow ? 0x80 : 0) | (m_knockout ? 0x40 : 0) | 0x20 | kPasses);
}

} // namespace sc
