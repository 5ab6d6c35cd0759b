// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"

#include <cstdint>

namespace sc {

class FSWFStream;

// A bitmap filter record of PlaceObject3 (no tag header of its own).
class FFilter {
public:
    virtual ~FFilter() = default;
    virtual void writeToStream(FSWFStream& stream) const = 0;
};

// Blur filter (ID 1), three passes. Both radii are rounded down to even.
class FBlurFilter : public FFilter {
public:
    FBlurFilter(uint16_t blurX, uint16_t blurY);

    uint16_t blurX() const { return m_blurX; }
    uint16_t blurY() const { return m_blurY; }

    void writeToStream(FSWFStream& stream) const override;

private:
    uint16_t m_blurX, m_blurY;
};

// Drop-shadow filter (ID 0), composite source, three passes. Angle in degrees,
// strength in percent (100 = 1.0).
class FDropShadowFilter : public FFilter {
public:
    FDropShadowFilter(FColor color, uint16_t blurX, uint16_t blurY, int angle, int16_t distance,
                      uint16_t strength, bool innerShadow, bool knockout);

    const FColor& color() const { return m_color; }
    uint16_t blurX() const { return m_blurX; }
    uint16_t blurY() const { return m_blurY; }
    int angle() const { return m_angle; }
    int16_t distance() const { return m_distance; }
    uint16_t strength() const { return m_strength; }
    bool innerShadow() const { return m_innerShadow; }
    bool knockout() const { return m_knockout; }

    void writeToStream(FSWFStream& stream) const override;

private:
    FColor m_color;
    uint16_t m_blurX, m_blurY;
    int m_angle;
    int16_t m_distance;
    uint16_t m_strength;
    bool m_innerShadow, m_knockout;
};

} // namespace sc
