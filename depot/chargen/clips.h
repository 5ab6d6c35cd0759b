// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model_design.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sc::chargen {

// One frame of a clip as authored: turns of joints (degrees about the model's
// x, y and z axes as they lie at rest, applied in that order), the body's
// turn about the vertical and the body root's offset (x is the travel).
struct Pose {
    std::map<std::string, TVector3> turns; // joint name without the prefix
    float yaw = 0.0f;
    TVector3 root;
    void turn(const std::string& joint, float x, float y, float z) {
        TVector3& t = turns[joint];
        t.x += x;
        t.y += y;
        t.z += z;
    }
};

using Clip = std::vector<Pose>;

// The bone matrices of a pose in bone order (relative to the parents).
std::vector<TMatrix4> poseBones(const ModelDesign& design, const std::vector<int>& order,
                                const Pose& pose);

// Writes every clip of the model below its Animations folder and the guide
// files; returns the clip files written (relative paths, "/" separated,
// without the extension).
bool writeClips(const ModelDesign& design, const std::filesystem::path& animations,
                std::vector<std::string>& written, std::string& error);

} // namespace sc::chargen
