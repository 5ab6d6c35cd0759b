// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <string>
#include <vector>

namespace sc::chargen {

// One frame of a model's hierarchy at rest, in model units (y up, the
// figure looking towards -z): where it sits and how its axes lie.
struct Joint {
    std::string name;
    int parent = -1; // index into the joint list
    TVector3 position;
    TMatrix4 orientation = TMatrix4::identity(); // rows: the frame's axes in model space
    // A frame whose transform relative to its parent is given instead.
    bool fixedLocal = false;
    TMatrix4 local = TMatrix4::identity();
};

// Measures of a figure in model units; feet on y = 0.
struct Figure {
    float hipY, kneeY, ankleY, hipX;
    float waistY, chestY, shoulderY, shoulderX, elbowY, wristY, handX;
    float neckY, headY, headCenterY, headRx, headRy, headRz;
    float eyeX, eyeY, eyeZ, eyeRadius;
    float mouthY, mouthHalfWidth;
    float torsoRx, torsoRz, hipRx;
    float stepLength; // root travel of one step
};

// What the program's tables fix for a model, and the frames that give them.
struct ModelDesign {
    std::string name;   // folder name
    std::string prefix; // frame name prefix ("tgrl1_")
    int boneCount = 0, headBone = 0, neckBone = 0, eyeBone1 = 0, eyeBone2 = 0;
    bool eyeAxisSwap = false;
    bool hasLashes = false;
    bool longHair = false;
    float scale = 0.05f;
    // Jaw offset at rest and per jaw percent, the fixed T x R of the gum
    // frames (translation of T without the jaw offset, then R).
    float jawRest = 0.0f, jawPerPercent = 0.0f;
    TVector3 gumT;
    TMatrix4 gumR;
    Figure fig;
    std::vector<Joint> joints;

    int find(const std::string& name) const;
    // Model-space rest matrix (orientation then translation).
    TMatrix4 restModel(int joint) const;
    // Rest transform relative to the parent frame.
    TMatrix4 restLocal(int joint) const;
    // The frames numbered the loader's way: a frame, its later siblings,
    // then the children, each sibling list depth first from its last member.
    std::vector<int> numbering() const;
    std::vector<int> children(int joint) const;
};

ModelDesign amySpec();
ModelDesign joeySpec();

} // namespace sc::chargen
