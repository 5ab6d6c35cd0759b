// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <cstdint>
#include <functional>

namespace sc {

class TKCursorGroup;
class TKPoint;
class TKProject;

// A point's highlight as the highlight page edits it.
struct TKHighlight {
    bool on = false;
    TColor colour;
    int32_t radius = 0;
    // 0..255
    int32_t alpha = 0;
};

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
