// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_control_tags.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace sc {

// The translation to a point in pixels; each coordinate is clamped to the
// range of the twips field.
inline FMatrix pixelTranslation(int64_t x, int64_t y) {
    auto twips = [](int64_t pixels) {
        return Twips(int32_t(std::clamp<int64_t>(wideTwips(pixels), INT32_MIN, INT32_MAX)));
    };
    return FMatrix::translation(twips(x), twips(y));
}

// Places a new character at the depth, with or without a matrix.
inline std::unique_ptr<FCTPlaceObject2> placeNewCharacter(uint16_t depth, uint16_t id,
                                                          std::optional<FMatrix> matrix) {
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id, matrix,
                                             std::nullopt, 0, std::string(), 0);
}

} // namespace sc
