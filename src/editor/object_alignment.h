// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

namespace sc {

class TKBase;
class TKSlide;

// The six alignments of the position page and the alignment toolbar.
enum class TKAlign { Left = 1, HorzCentre = 2, Right = 3, Top = 4, VertCentre = 5, Bottom = 6 };

// The size positions of the object are shown against: the recording for an
// object attached to it, else the project.
void referenceSize(const TKBase& object, int& width, int& height);
// Where an object of the bounds goes when aligned to a width x height area
// centred on the origin; its size stays.
TFloatRect alignInArea(const TFloatRect& bounds, int width, int height, TKAlign align);
// Aligns the selected, unlocked objects of the scene to the project's edges
// (toScene) or to the selection's own extremes, each move one undo step of
// the scene's object list. False when nothing moved.
bool alignSelection(TKSlide& slide, TKAlign align, bool toScene);

} // namespace sc
