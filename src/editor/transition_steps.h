// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKBase;

// Where an object is shown at one frame of a transition: the offset of its
// centre, its scale and turn, and its opacity (0..255).
struct TKTransitionStep {
    float dx = 0.0f;
    float dy = 0.0f;
    float scale = 1.0f;
    int32_t rotation = 0;
    int32_t alpha = 255;
};

// The frames of a named transition (its file in the side's folder at that
// speed) as the object would play them. The object is left exactly as it
// was: the choice is only written when the page is applied. Empty when the
// file is missing or unreadable.
std::vector<TKTransitionStep> objectTransitionSteps(TKBase& object, int side,
                                                    const std::string& name, int speed);

} // namespace sc
