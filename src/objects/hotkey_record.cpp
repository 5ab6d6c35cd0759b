// SPDX-License-Identifier: GPL-3.0-or-later
// The hotkey record of scene files and undo snapshots, and the hotkey in the
// movie: its picture as a bitmap in the turning sprite.
#include "objects/hotkey.h"

#include "common/rounding.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "objects/kind_record.h"

namespace sc {

bool TKHotkey::saveToStream(TKStream& stream, bool snapshot) {
    const bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeInteger(int32_t(m_shortcut));
    stream.writeString(m_style);
    stream.writeInteger(m_fontSize);
    return whole;
}

bool TKHotkey::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "hotkey");
    // A record that ends early stops the load: what follows would be read
    // out of place.
    const bool read = reader.run([&](TKKindRecordReader& r) {
        TKStream& s = r.stream();
        const int32_t shortcut = s.readInteger();
        std::string style = s.readString();
        const int32_t size = s.readInteger();
        if (!r.intact())
            return false;
        setShortcut(uint16_t(shortcut));
        m_style = std::move(style);
        m_fontSize = size;
        loadStyle();
        return true;
    });
    if (!read)
        return loadFailed(reader.error());
    return true;
}

bool TKHotkey::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                   FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    if (image().isNull())
        return true;
    const int w = image().width(), h = image().height();
    setSwfCharacterId(
        movie.addBitmap32(image(), -roundToInt(w / 2.0), -roundToInt(h / 2.0), false));
    defineBaseSprite(movie, 1.0, 1.0);
    return true;
}

} // namespace sc
