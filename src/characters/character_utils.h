// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKCharacterAnimationData;

// Folder name of a facing: 0 "A", 1 "L45", 2 "R45"; other values leave
// `name` as it was.
void getFacingName(uint8_t facing, std::string& name);
std::string facingName(uint8_t facing);

// Bone matrices of frame k of a clip into out[0 .. n-1]; with the root
// travel removed, out[1]'s x translation is 0. Nothing for a frame outside
// the clip.
void copyClipFrame(int n, const TKCharacterAnimationData& clip, TMatrix4* out,
                   bool removeRootTravel, int32_t frame);

// Mixes two poses bone by bone: scale and translation linearly, rotation
// along the shorter arc; x = 0 gives A, 1 gives B. A and B advance by their
// steps (1 for a pose block, the frame count for a clip column).
void blendBoneMatrices(int n, const TMatrix4* a, const TMatrix4* b, float x, bool removeRootTravel,
                       int stepB, int stepA, TMatrix4* out);

// The loop range of a clip in "States/guide.txt" of the animations folder;
// both -1 when the guide has none (or no guide exists).
void readGuideLoopRange(const std::filesystem::path& animationsFolder,
                        const std::string& clipFileName, int32_t& first, int32_t& last);
// The "stepspercycle" value of a walk style's guide; 2 when there is none.
int readStepsPerCycle(const std::filesystem::path& guideFile);

// The caption a model gives an animation ("look at nails" is "Look At
// Watch" for Joey).
void adjustAnimationCaption(const std::string& modelName, std::string& caption);

// Lower-case ASCII.
std::string lowerCase(std::string s);

} // namespace sc
