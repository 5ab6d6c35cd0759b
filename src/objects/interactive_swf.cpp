// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/interactive_swf.h"

#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/object_base.h"

#include <algorithm>
#include <memory>

namespace sc {

// Builds the paired sprites through which an interactive object enters the movie. A caller labels
// its twins, fills them with the event sprites and hands them to addTwinSprites(), whose pair of
// ids placeFollowingTwin() then takes. Since addTwinSprites() takes ownership, whatever goes into
// the twins has to be added before it. Events are numbered from 1 to kEventCount, and eventInUse()
// answers false for a number outside that range.
bool eventInUse(const TKBase& object, int e) {
    if (e < 1 || e > kEventCount)
        return false;
    const TKEvent& ev = object.event(e);
    return ev.action.code != TKClickAction::kNone || !ev.children.empty() ||
           !ev.audioClips.empty() || ev.effect != "(none)";
}

void labelTwinSprites(FDTSprite& first, FDTSprite& second, const std::string& fields,
                      const std::string& separator, const std::string& ending) {
    const std::string a = std::to_string(first.characterId());
    const std::string b = std::to_string(second.characterId());
    // With ids 7 and 8, fields "a,", separator "," and ending ";", the first is labelled "a,7,8;"
    // and the second "a,8,7;".
    first.addObject(std::make_unique<FCTFrameLabel>(fields + a + separator + b + ending));
    second.addObject(std::make_unique<FCTFrameLabel>(fields + b + separator + a + ending));
}

void placeCharacter(FDTSprite& sprite, uint16_t depth, uint16_t id,
                    const std::optional<FMatrix>& matrix, const std::string& name) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id, matrix,
                                                       std::nullopt, 0, name, 0));
}

void placeEventSprites(TKBase& object, TKMovie& movie, FDTSprite& first, FDTSprite& second, int e,
                       uint16_t depth, const std::optional<FMatrix>& matrix) {
    auto a = std::make_unique<FDTSprite>(movie);
    auto b = std::make_unique<FDTSprite>(movie);
    object.defineEventSwf(movie, *a, *b, e);
    for (std::unique_ptr<FDTSprite>* sprite : {&a, &b}) {
        // The id is read before the sprite is moved into the movie, since the pointer is null
        // afterwards.
        const uint16_t id = (*sprite)->characterId();
        movie.addObject(std::move(*sprite));
        movie.addObject(std::make_unique<FCTSymbolClass>(id, "scevent"));
        placeCharacter(sprite == &a ? first : second, depth, id, matrix);
    }
}

FMatrix pixelTranslation(int64_t x, int64_t y) {
    auto twips = [](int64_t pixels) {
        // The clamp comes before the cast to 32 bits, so a far-off position stops at the limit
        // instead of wrapping to the other side.
        return Twips(int32_t(std::clamp<int64_t>(wideTwips(pixels), INT32_MIN, INT32_MAX)));
    };
    return FMatrix::translation(twips(x), twips(y));
}

std::pair<uint16_t, uint16_t> addTwinSprites(TKMovie& movie, std::unique_ptr<FDTSprite> first,
                                             std::unique_ptr<FDTSprite> second,
                                             const char* className) {
    const uint16_t id1 = first->characterId();
    const uint16_t id2 = second->characterId();
    movie.addObject(std::move(first));
    movie.addObject(std::make_unique<FCTSymbolClass>(id1, className));
    movie.addObject(std::move(second));
    movie.addObject(std::make_unique<FCTSymbolClass>(id2, className));
    return {id1, id2};
}

void placeFollowingTwin(TKBase& object, FDTSprite& screenSprite, FDTSprite& backgroundSprite,
                        std::pair<uint16_t, uint16_t> ids, const FMatrix& matrix) {
    // With ids (7, 8), an attached object places 7 in the screen sprite and keeps 8; another one
    // places 8 in the background sprite and keeps 7.
    if (object.attached()) {
        placeCharacter(screenSprite, object.swfDepth(), ids.first, matrix);
        object.setSwfCharacterId(ids.second);
    } else {
        placeCharacter(backgroundSprite, object.swfDepth(), ids.second, matrix);
        object.setSwfCharacterId(ids.first);
    }
}

} // namespace sc
