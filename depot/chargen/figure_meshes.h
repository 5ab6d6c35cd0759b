// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mesh_data.h"
#include "model_design.h"

#include <filesystem>
#include <string>

namespace sc::chargen {

// The controls of the face from which the head's morph targets are made;
// all 0 is the face at rest.
struct FaceParams {
    float blink = 0.0f;    // 1 closes the upper lids
    float open = 0.0f;     // lips apart, 1 wide open
    float wide = 0.0f;     // mouth corners out (negative: in)
    float round = 0.0f;    // lips pursed forward
    float press = 0.0f;    // lips pressed together
    float lipTeeth = 0.0f; // lower lip under the upper teeth
    float smile = 0.0f;    // corners up (negative: down)
    float browUp = 0.0f;
    float browIn = 0.0f;  // inner ends down (angry)
    float browSad = 0.0f; // inner ends up
};

// The lip shape of each of the 22 mouth shapes.
FaceParams visemeFace(int viseme);
// The expressions shipped with every model, by file name.
struct Expression {
    const char* name;
    FaceParams face;
};
const std::vector<Expression>& expressions();

// Meshes in model space at rest; the skinned ones carry their weights.
MeshData bodyMesh(const ModelDesign& design);
MeshData headMesh(const ModelDesign& design, const FaceParams& face);
MeshData lashesMesh(const ModelDesign& design, float blink);
MeshData eyeMesh(const ModelDesign& design, float side);
MeshData hairMesh(const ModelDesign& design);
MeshData gumMesh(const ModelDesign& design);
MeshData tongueMesh(const ModelDesign& design);

// Paints the model's textures into the folder.
bool writeTextures(const ModelDesign& design, const std::filesystem::path& folder,
                   std::string& error);

} // namespace sc::chargen
