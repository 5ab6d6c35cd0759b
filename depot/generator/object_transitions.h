// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sc::depot {

// Named object transitions: "Transitions/Object/In/<name> <speed>.kvb" and
// ".../Out/...", speeds "short", "medium" and "long" (10, 20 and 30 frames).
// Each file is an uncompressed SWF movie of one frame per transition frame;
// its (n + 1)-th PlaceObject2 gives the object's offset (pixels from its
// centre), turn, scale and alpha multiplier (0..255) at frame n. A small
// square is placed so that the file also plays on its own.
struct ObjectTransition {
    const char* name; // lower case, as the file name has it
    bool in;
};
const std::vector<ObjectTransition>& objectTransitions();

// The placement of frame `index` of a transition `frames` long.
struct TransitionPose {
    double dx = 0, dy = 0; // pixels
    double angle = 0;      // degrees, counter-clockwise
    double scale = 1;
    double alpha = 1; // 0..1
};
TransitionPose transitionPose(const ObjectTransition& t, int index, int frames);

// The files written, relative to the data folder.
std::vector<std::filesystem::path> objectTransitionFiles();

bool writeObjectTransitions(const std::filesystem::path& depot, std::string& error);

} // namespace sc::depot
