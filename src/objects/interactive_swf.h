// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What buttons, click zones and edit boxes share in the movie: two twin
// sprites, one in the screen sprite and one in the background sprite, each
// labelled with the kind's fields and both ids, and one pair of "scevent"
// sprites per event.

#include "flash/swf_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sc {

class FDTSprite;
class TKBase;
class TKMovie;

// Whether event e writes anything into the movie: an action, children,
// audio clips or an effect.
bool eventInUse(const TKBase& object, int e);

// Labels the twins: fields + own id + separator + other id + ending.
void labelTwinSprites(FDTSprite& first, FDTSprite& second, const std::string& fields,
                      const std::string& separator, const std::string& ending);

// Writes event e into two new sprites bound to "scevent" and places them
// unnamed at depth in first and second, moved by matrix when given.
void placeEventSprites(TKBase& object, TKMovie& movie, FDTSprite& first, FDTSprite& second, int e,
                       uint16_t depth, const std::optional<FMatrix>& matrix);

// A placement of a new character at depth, named when name is not empty.
void placeCharacter(FDTSprite& sprite, uint16_t depth, uint16_t id,
                    const std::optional<FMatrix>& matrix, const std::string& name = {});

// The translation to (x, y) pixels.
FMatrix pixelTranslation(int64_t x, int64_t y);

// Adds the finished twins to the movie, each bound to className; answers
// their ids (first, second).
std::pair<uint16_t, uint16_t> addTwinSprites(TKMovie& movie, std::unique_ptr<FDTSprite> first,
                                             std::unique_ptr<FDTSprite> second,
                                             const char* className);

// Places the twin that follows the object at its depth and at matrix: the
// first in the screen sprite for an attached object, else the second in
// the background sprite; the other one is the object's character.
void placeFollowingTwin(TKBase& object, FDTSprite& screenSprite, FDTSprite& backgroundSprite,
                        std::pair<uint16_t, uint16_t> ids, const FMatrix& matrix);

} // namespace sc
