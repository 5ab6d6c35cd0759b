// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time generator of the two characters of the data folder:
//
//   sc_chargen DEPOT     writes DEPOT/Characters/<name>/ for every model
//
// Each model gets its frame hierarchy with skinned meshes (Model.x), the
// morph targets of its face, its textures and every animation clip, then a
// self-check of the numbering, the clip sizes and the walks; last, the
// pictures of the clips the direction tabs offer, rendered off screen.

#include "clips.h"
#include "figure_meshes.h"
#include "model_design.h"
#include "self_check.h"
#include "thumbnails.h"
#include "x_writer.h"

#include "characters/pose_math.h"

#include <QGuiApplication>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace sc;
using namespace sc::chargen;

namespace {

// Passing the mesh as its own shape works because dropDegenerate builds its kept list apart and
// assigns it last. Vertices stay even when no triangle uses them any more, so vertex numbers do
// not change.
MeshData solid(MeshData m) {
    m.dropDegenerate(m);
    m.computeNormals();
    return m;
}

// A morph target keeps the triangles of the mesh at rest.
MeshData target(MeshData m, const MeshData& rest) {
    // The list comes from the rest mesh, so a triangle that closes up in the morph, as an eyelid
    // may in a blink, still stays, and one flat at rest is absent from every target. Both meshes
    // need the same vertex order, because the indices are copied as they are.
    m.dropDegenerate(rest);
    m.computeNormals();
    return m;
}

// The frame must exist: find gives -1 for an unknown name, and restModel would index the joint
// list with it. The mesh must already have its normals, since the reference points of its parts
// stay in model space and would no longer fit the moved positions.
XMesh localMesh(const ModelDesign& design, const std::string& frame, MeshData m) {
    // Unskinned meshes live in their frame's space.
    const TMatrix4 inv = matrixInverse(design.restModel(design.find(frame)));
    for (auto& p : m.positions)
        p = transformPoint(p, inv);
    // The normals turn into the frame's axes with the positions and are brought back to unit
    // length; one of zero length is left alone rather than divided by zero.
    for (auto& n : m.normals) {
        n = transformNormal(n, inv);
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (l > 0)
            n = {n.x / l, n.y / l, n.z / l};
    }
    return {frame + "_mesh", std::move(m), {}, {}};
}

// Every joint becomes a bone, in joint list order, so a bone's index here equals its joint index.
// The offset is the inverse of the rest matrix: it takes a vertex from model space into the bone's
// space, and the bone's rest matrix brings it back, so the mesh at rest stands where it was
// modelled.
XMesh skinnedMesh(const ModelDesign& design, const std::string& name, MeshData m) {
    XMesh x{name, std::move(m), {}, {}};
    for (size_t j = 0; j < design.joints.size(); ++j) {
        x.boneNames.push_back(design.joints[j].name);
        x.boneOffsets.push_back(matrixInverse(design.restModel(int(j))));
    }
    return x;
}

// Works depth first from joint j and moves each mesh out of the map into the frame whose full,
// prefixed name is its key. A key that matches no frame would simply stay in the map and not be
// written. Children keep joint list order, the same order numbering() counts by.
XFrame buildFrame(const ModelDesign& design, int j,
                  std::map<std::string, std::vector<XMesh>>& meshes) {
    XFrame f;
    f.name = design.joints[size_t(j)].name;
    f.transform = design.restLocal(j);
    if (auto it = meshes.find(f.name); it != meshes.end())
        f.meshes = std::move(it->second);
    for (int c : design.children(j))
        f.children.push_back(buildFrame(design, c, meshes));
    return f;
}

// A morph target file: the head (or lash) frame holding the mesh as the
// model does.
bool writeTarget(const ModelDesign& design, const fs::path& file, const std::string& frame,
                 const std::string& child, const MeshData& mesh, std::string& error) {
    XMesh x{"target", mesh, {}, {}};
    // The target lists no bones, so influences would have nothing to refer to.
    x.mesh.skin.clear();
    XFrame top;
    top.name = design.prefix + frame;
    // An empty child puts the mesh straight into the named frame, as for Joey's head; Amy's sits
    // one level lower, in tgrl1_headmesh under tgrl1_head.
    if (child.empty()) {
        top.meshes.push_back(std::move(x));
    } else {
        XFrame c;
        c.name = design.prefix + child;
        c.meshes.push_back(std::move(x));
        top.children.push_back(std::move(c));
    }
    return writeXFile(file, {top}, error);
}

// Stops at the first failure with the reason in error and leaves what it has written so far; the
// caller removes the folder.
bool writeModel(const ModelDesign& design, const fs::path& root, std::string& error) {
    const fs::path def = root / "Definition";
    std::error_code ec;
    fs::create_directories(def / "Expressions", ec);
    fs::create_directories(def / "Visemes", ec);
    if (!writeTextures(design, def, error))
        return false;
    const std::string& p = design.prefix;
    // The lashes flag stands for the whole frame layout: it also picks the head's mesh frame and
    // the gum and tongue frames.
    const bool amy = design.hasLashes;
    std::map<std::string, std::vector<XMesh>> meshes;
    meshes[p + "body"].push_back(skinnedMesh(design, p + "body_mesh", solid(bodyMesh(design))));
    const std::string headFrame = amy ? p + "headmesh" : p + "head";
    meshes[headFrame].push_back(skinnedMesh(design, p + "head_mesh", solid(headMesh(design, {}))));
    if (amy)
        meshes[p + "lashesmesh"].push_back(
            skinnedMesh(design, p + "lashes_mesh", solid(lashesMesh(design, 0.0f))));
    // Eyes, hair and mouth parts carry no bones and move rigidly with their one frame, so they go
    // through localMesh.
    meshes[p + "LEye"].push_back(localMesh(design, p + "LEye", solid(eyeMesh(design, 1.0f))));
    meshes[p + "REye"].push_back(localMesh(design, p + "REye", solid(eyeMesh(design, -1.0f))));
    meshes[p + "hair"].push_back(localMesh(design, p + "hair", solid(hairMesh(design))));
    if (amy) {
        meshes[p + "gum"].push_back(localMesh(design, p + "gum", solid(gumMesh(design))));
        meshes[p + "tonguemesh"].push_back(
            localMesh(design, p + "tonguemesh", solid(tongueMesh(design))));
    } else {
        meshes[p + "tgumtup01"].push_back(
            localMesh(design, p + "tgumtup01", solid(gumMesh(design))));
    }
    std::vector<XFrame> roots;
    // Parent -1 marks a root. Building the frames empties the mesh map, so all meshes must be in
    // it by now.
    for (int r : design.children(-1))
        roots.push_back(buildFrame(design, r, meshes));
    if (!writeXFile(def / "Model.x", roots, error))
        return false;

    // Morph targets of the head (and lashes).
    const std::string child = amy ? "headmesh" : "";
    // Kept as generated, flat triangles included, because target() does the dropping. The base
    // target thus ends up with the same triangles and vertex order as the head in Model.x.
    const MeshData headRest = headMesh(design, {});
    const MeshData lashesRest = amy ? lashesMesh(design, 0.0f) : MeshData{};
    if (!writeTarget(design, def / "Expressions" / "head base.x", "head", child,
                     target(headRest, headRest), error))
        return false;
    FaceParams blink;
    blink.blink = 1.0f;
    if (!writeTarget(design, def / "Expressions" / "head blink.x", "head", child,
                     target(headMesh(design, blink), headRest), error))
        return false;
    if (amy) {
        if (!writeTarget(design, def / "Expressions" / "eyelashes base.x", "Eyelashes",
                         "lashesmesh", target(lashesRest, lashesRest), error) ||
            !writeTarget(design, def / "Expressions" / "eyelashes blink.x", "Eyelashes",
                         "lashesmesh", target(lashesMesh(design, 1.0f), lashesRest), error))
            return false;
    }
    for (const Expression& e : expressions())
        if (!writeTarget(design, def / "Expressions" / (std::string(e.name) + ".x"), "head", child,
                         target(headMesh(design, e.face), headRest), error))
            return false;
    // The names have two digits: viseme 7 goes to 07.x and 21 to 21.x. There is no file for viseme
    // 0.
    for (int v = 1; v <= 21; ++v) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.x", v);
        if (!writeTarget(design, def / "Visemes" / name, "head", child,
                         target(headMesh(design, visemeFace(v)), headRest), error))
            return false;
    }
    // The effect file names the two morph techniques and their weights; the
    // program morphs on the processor and only checks that it is there.
    std::ofstream fx(def / "morph.fx");
    fx << "// Face morph: base + weights.x (blink) + weights.y (expression)\n"
          "// + weights.z (viseme A) + weights.w (viseme B), against the base stream.\n"
          "float4 weights;\n"
          "struct V { float3 p : POSITION; float3 n : NORMAL; float2 t : TEXCOORD; };\n"
          "technique FaceMorph { pass P0 { } }\n"
          "technique EyeLashesMorph { pass P0 { } }\n";
    // One test is enough for the open too, since a stream that failed to open stays failed through
    // the writes.
    if (!fx) {
        error = "cannot write morph.fx";
        return false;
    }
    std::vector<std::string> clips;
    if (!writeClips(design, root / "Animations", clips, error))
        return false;
    // Comes last because it reads the written clips back from disk, using the list of names that
    // writeClips filled.
    return selfCheck(design, root, clips, error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEPOT\n", argv[0]);
        return 2;
    }
    // QImage writes the PNG textures; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
    // The object lives to the end of main, as the thumbnails are rendered after the loop.
    QGuiApplication app(argc, argv);
    const fs::path characters = fs::path(argv[1]) / "Characters";
    std::vector<std::string> names;
    for (const ModelDesign& design : {amySpec(), joeySpec()}) {
        names.push_back(design.name);
        std::string error;
        const fs::path root = characters / design.name;
        const fs::path part = characters / (design.name + ".part");
        std::error_code ec;
        // Clears what an interrupted run may have left. The model is built beside its final place,
        // so a failed build does not touch the finished one and the rename stays within one
        // folder.
        fs::remove_all(part, ec);
        if (!writeModel(design, part, error)) {
            std::fprintf(stderr, "sc_chargen: %s: %s\n", design.name.c_str(), error.c_str());
            fs::remove_all(part, ec);
            return 1;
        }
        // The finished model replaces the old one whole.
        fs::remove_all(root, ec);
        fs::rename(part, root, ec);
        // Only the rename's result counts here, as it resets ec. If the old folder could not be
        // removed, the rename onto it fails and is reported.
        if (ec) {
            std::fprintf(stderr, "sc_chargen: cannot move %s into place: %s\n", design.name.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::string warning, error;
    if (!writeThumbnails(characters, names, warning, error)) {
        std::fprintf(stderr, "sc_chargen: %s\n", error.c_str());
        // Without their pictures the models are not finished.
        std::error_code ec;
        for (const std::string& name : names)
            fs::remove_all(characters / name, ec);
        return 1;
    }
    // A warning means the models are complete but have no pictures; the exit code is still 0.
    if (!warning.empty())
        std::fprintf(stderr, "sc_chargen: no clip pictures: %s\n", warning.c_str());
    return 0;
}
