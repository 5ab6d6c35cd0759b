// SPDX-License-Identifier: GPL-3.0-or-later
// The shape record of scene files and undo snapshots.
#include "objects/shape.h"

#include "common/typed_stream.h"

namespace sc {

namespace {

// Record version (major x 10 + minor) that added the outer-area flag.
constexpr int kVersionFillOuterArea = 60;

} // namespace

bool TKShape::saveToStream(TKStream& stream, bool snapshot) {
    const bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeByte(m_shapeType);
    stream.writeBoolean(m_style.fillOuterArea);
    stream.writeInteger(int32_t(m_style.borderColor));
    stream.writeByte(uint8_t(m_style.lineSize));
    stream.writeInteger(int32_t(m_style.fillColor));
    stream.writeInteger(m_style.opacity);
    return whole;
}

bool TKShape::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    const uint8_t type = stream.readByte();
    const bool outer = stream.getVersion() >= kVersionFillOuterArea && stream.readBoolean();
    const uint32_t border = stream.readCardinal();
    const uint8_t line = stream.readByte();
    const uint32_t fill = stream.readCardinal();
    const int32_t opacity = stream.readInteger();
    if (stream.failed())
        return loadFailed("the shape record ends early");
    // An unknown type is kept and draws as a rectangle.
    m_shapeType = type;
    m_style.fillOuterArea = outer;
    m_style.borderColor = border;
    m_style.lineSize = line;
    m_style.fillColor = fill;
    invalidateOpacity();
    setOpacity(opacity);
    applyRotationRule();
    return true;
}

} // namespace sc
