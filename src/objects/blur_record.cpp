// SPDX-License-Identifier: GPL-3.0-or-later
// The blur record of scene files and undo snapshots, and the blur's marker
// sprite in the movie.
#include "objects/blur.h"

#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "objects/kind_record.h"
#include "objects/swf_placing.h"

namespace sc {

bool TKBlur::saveToStream(TKStream& stream, bool snapshot) {
    const bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeInteger(m_rect.left);
    stream.writeInteger(m_rect.top);
    stream.writeInteger(m_rect.right);
    stream.writeInteger(m_rect.bottom);
    stream.writeByte(uint8_t(m_radiusIndex));
    return whole;
}

bool TKBlur::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "blur");
    const bool read = reader.run([&](TKKindRecordReader& r) {
        TKStream& s = r.stream();
        PixelRect rect;
        rect.left = s.readInteger();
        rect.top = s.readInteger();
        rect.right = s.readInteger();
        rect.bottom = s.readInteger();
        const uint8_t radius = s.readByte();
        if (!r.intact())
            return false;
        m_rect = rect;
        // An index outside the table blurs with its nearest row.
        setRadiusIndex(radius);
        return true;
    });
    if (!read)
        return loadFailed(reader.error());
    return true;
}

bool TKBlur::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                 FDTSprite& backgroundSprite) {
    (void)screenSprite;
    auto sprite = std::make_unique<FDTSprite>(movie);
    sprite->addObject(std::make_unique<FCTFrameLabel>(swfLabel()));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    movie.addObject(std::move(sprite));
    movie.addObject(std::make_unique<FCTSymbolClass>(id, "scblur"));
    setSwfCharacterId(id);
    // On the sprite that follows the recorded screen, at the rectangle.
    backgroundSprite.addObject(std::make_unique<FCTPlaceObject3>(
        false, false, true, false, swfDepth(), id, pixelTranslation(m_rect.left, m_rect.top),
        std::nullopt, 0, std::string(), 0));
    return false;
}

} // namespace sc
