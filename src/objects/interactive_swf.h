// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What buttons, click zones and edit boxes share in the movie: two twin
// sprites, one in the screen sprite and one in the background sprite, each
// labelled with the kind's fields and both ids, and one pair of "scevent"
// sprites per event.

#include "flash/swf_records.h"

#include <cstdint>
#include <optional>
#include <string>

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

} // namespace sc
