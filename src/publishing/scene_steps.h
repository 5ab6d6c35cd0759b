// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/canvas/slide_canvas.h"
#include "model/project.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKSlide;

// A caption of a step, with the frame its object starts at.
struct TKStepCaption {
    int32_t frame = 0;
    std::string text;
};

// A moment of a scene worth a picture: a recorded change, with the captions
// of the objects that start in it (in start-frame order).
struct TKSceneStep {
    int change = 0;
    std::vector<TKStepCaption> captions;
};
using TKStepList = std::vector<TKSceneStep>;

// The object kinds with captions and the cursor bit of an option set.
inline constexpr int kOptionCursor = 10;

// The plain text an object shows (balloons, notes, texts, buttons, animated
// texts); empty for the other kinds.
std::string objectCaption(const TKBase& object);

// Adds a step at the change shown at frame, or the caption to the step of
// that change, keeping captions in frame order.
void addStep(TKStepList& steps, TKSlide& scene, int32_t frame, const std::string& caption);

// The steps of a scene for an option set: cursor motion starts (bit 10),
// starts of objects of the chosen kinds (not event children), the first
// frame; sorted by change.
void buildStepList(TKStepList& steps, TKSlide& scene, const TKByteSet& optionSet);

// The object kinds of an option set as the scene rendering takes them.
TKKindSet renderKinds(const TKByteSet& optionSet);

} // namespace sc
