// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom area record of scene files and undo snapshots.
#include "objects/zoom_area.h"

#include "common/typed_stream.h"

namespace sc {

// Writes the zoom area's fields after the base record and reads them back in the same order, so
// both methods must change together. Loading collects the values in locals and stores them once
// all reads succeeded, then rebuilds the picture from them.
bool TKZoomArea::saveToStream(TKStream& stream, bool snapshot) {
    const bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeInteger(m_sourceRect.left);
    stream.writeInteger(m_sourceRect.top);
    stream.writeInteger(m_sourceRect.right);
    stream.writeInteger(m_sourceRect.bottom);
    stream.writeInteger(int32_t(m_style.borderColor));
    stream.writeInteger(m_style.borderWidth);
    stream.writeInteger(int32_t(m_style.outerColor));
    stream.writeInteger(m_style.outerOpacity);
    stream.writeBoolean(m_style.glow);
    stream.writeInteger(int32_t(m_style.glowColor));
    stream.writeBoolean(m_cover);
    stream.writeInteger(int32_t(m_coverColor));
    stream.writeBoolean(m_live);
    return whole;
}

bool TKZoomArea::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    PixelRect source;
    source.left = stream.readInteger();
    source.top = stream.readInteger();
    source.right = stream.readInteger();
    source.bottom = stream.readInteger();
    TKZoomStyle style;
    // Colours were written as signed integers and come back unsigned with the same bits, so
    // -16777216 is 0xFF000000 again.
    style.borderColor = stream.readCardinal();
    style.borderWidth = stream.readInteger();
    style.outerColor = stream.readCardinal();
    style.outerOpacity = stream.readInteger();
    style.glow = stream.readBoolean();
    style.glowColor = stream.readCardinal();
    const bool cover = stream.readBoolean();
    const uint32_t coverColor = stream.readCardinal();
    const bool live = stream.readBoolean();
    // One test after the last read covers them all; a short record leaves the zoom fields
    // unchanged, though the base part is already loaded.
    if (stream.failed())
        return loadFailed("the zoom area record ends early");
    m_sourceRect = source;
    // setStyle brings a stored width of 40 down to 10. The source rectangle is kept as read, and
    // rebuildBitmap limits the picture size.
    setStyle(style);
    m_cover = cover;
    m_coverColor = coverColor;
    m_live = live;
    rebuildBitmap();
    uploadImage();
    return true;
}

} // namespace sc
