// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace sc::chargen {

// One bone's share of a vertex.
struct Influence {
    int joint = -1;
    float weight = 0.0f;
};

// A triangle mesh in model space with one material, optionally skinned.
struct MeshData {
    std::vector<TVector3> positions;
    std::vector<TVector3> normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<Influence, 4>> skin; // empty: not skinned
    std::string texture;
    float alpha = 1.0f;

    int vertexCount() const { return int(positions.size()); }
    // Appends another mesh (its indices shifted).
    void append(const MeshData& other);
    // Drops the triangles that have no area in `shape` (a mesh of the same
    // topology, usually this one), so that morph targets keep one list.
    void dropDegenerate(const MeshData& shape);
    // Smooth normals from the triangles, turned to face away from `inside`
    // part by part as the parts were appended.
    void computeNormals();
    // The start of each appended part and the point its normals face away
    // from (or, with `direction` set, the direction they face).
    struct Part {
        int firstVertex = 0;
        TVector3 reference;
        bool direction = false;
    };
    std::vector<Part> parts;
};

} // namespace sc::chargen
