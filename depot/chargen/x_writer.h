// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mesh_data.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc::chargen {

// A mesh as the text .x file holds it: vertices in the space of its frame
// and, when skinned, the bones by frame name with their offset matrices.
struct XMesh {
    std::string name;
    MeshData mesh;
    std::vector<std::string> boneNames; // index = MeshData influence joint
    std::vector<TMatrix4> boneOffsets;
};

struct XFrame {
    std::string name;
    TMatrix4 transform = TMatrix4::identity();
    std::vector<XMesh> meshes;
    std::vector<XFrame> children;
};

// Writes the frames as a text .x file ("xof 0303txt 0032").
bool writeXFile(const std::filesystem::path& file, const std::vector<XFrame>& roots,
                std::string& error);

} // namespace sc::chargen
