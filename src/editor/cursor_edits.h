// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <cstdint>
#include <functional>

namespace sc {

class TKCursorGroup;
class TKPoint;
class TKProject;
class TKSlide;

// A point's highlight as the highlight page edits it.
struct TKHighlight {
    bool on = false;
    TColor colour;
    int32_t radius = 0;
    // 0..255
    int32_t alpha = 0;
};

// Which neighbour a motion of the scene can be aligned to: the cursor's end
// in the nearest earlier scene (for the first motion) and the cursor of the
// next scene (for the last motion).
struct TKAlignChoices {
    bool previous = false;
    bool next = false;
};
TKAlignChoices motionAlignChoices(const TKProject& project, const TKSlide& slide);
// Moves the selected motion's first point to the earlier scene's cursor end
// (previous) or its last point to the next scene's cursor point, and makes
// its path straight; false (nothing changed) when there is no such place or
// the motion may not be aligned that way.
bool alignMotionToNeighbour(TKProject& project, TKSlide& slide, bool previous);

// The point and every later point of its motion take the scale.
void applyScaleFrom(TKPoint& point, float scale);
// The point and every later point of its motion take the highlight.
void applyHighlightFrom(TKPoint& point, const TKHighlight& highlight);
// The point takes the picture, and so do the later points of its motion
// that had the point's old picture, up to the first with another.
void applyPointerFrom(TKPoint& point, int32_t pointerIndex);

// Answers whether to go on after each scene, with the percentage done.
using TKCursorProgress = std::function<bool(int percent)>;

// Every motion or point of every scene of the project takes the value; a
// scene whose cursor changed is marked thumbnail-changed (not for the click
// effect). False when progress stopped the walk.
bool applyPathTypeToAll(TKProject& project, uint8_t pathType, const TKCursorProgress& progress);
bool applyScaleToAll(TKProject& project, float scale, const TKCursorProgress& progress);
bool applyHighlightToAll(TKProject& project, const TKHighlight& highlight,
                         const TKCursorProgress& progress);
// Motions of the same click kind take the colour, size and mute.
bool applyClickEffectToAll(TKProject& project, const TKCursorGroup& source,
                           const TKCursorProgress& progress);

} // namespace sc
