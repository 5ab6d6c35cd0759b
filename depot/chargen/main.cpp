// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time generator of the two characters of the data folder:
//
//   sc_chargen DEPOT     writes DEPOT/Characters/<name>/ for every model
//
// Each model gets its frame hierarchy with skinned meshes (Model.x), the
// morph targets of its face, its textures and every animation clip, then a
// self-check of the numbering, the clip sizes and the walks.

#include "clips.h"
#include "figure_meshes.h"
#include "model_spec.h"
#include "self_check.h"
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

MeshData solid(MeshData m) {
    m.dropDegenerate(m);
    m.computeNormals();
    return m;
}

// A morph target keeps the triangles of the mesh at rest.
MeshData target(MeshData m, const MeshData& rest) {
    m.dropDegenerate(rest);
    m.computeNormals();
    return m;
}

XMesh localMesh(const ModelSpec& spec, const std::string& frame, MeshData m) {
    // Unskinned meshes live in their frame's space.
    const TMatrix4 inv = matrixInverse(spec.restModel(spec.find(frame)));
    for (auto& p : m.positions)
        p = transformPoint(p, inv);
    for (auto& n : m.normals) {
        n = transformNormal(n, inv);
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (l > 0)
            n = {n.x / l, n.y / l, n.z / l};
    }
    return {frame + "_mesh", std::move(m), {}, {}};
}

XMesh skinnedMesh(const ModelSpec& spec, const std::string& name, MeshData m) {
    XMesh x{name, std::move(m), {}, {}};
    for (size_t j = 0; j < spec.joints.size(); ++j) {
        x.boneNames.push_back(spec.joints[j].name);
        x.boneOffsets.push_back(matrixInverse(spec.restModel(int(j))));
    }
    return x;
}

XFrame buildFrame(const ModelSpec& spec, int j, std::map<std::string, std::vector<XMesh>>& meshes) {
    XFrame f;
    f.name = spec.joints[size_t(j)].name;
    f.transform = spec.restLocal(j);
    if (auto it = meshes.find(f.name); it != meshes.end())
        f.meshes = std::move(it->second);
    for (int c : spec.children(j))
        f.children.push_back(buildFrame(spec, c, meshes));
    return f;
}

// A morph target file: the head (or lash) frame holding the mesh as the
// model does.
bool writeTarget(const ModelSpec& spec, const fs::path& file, const std::string& frame,
                 const std::string& child, const MeshData& mesh, std::string& error) {
    XMesh x{"target", mesh, {}, {}};
    x.mesh.skin.clear();
    XFrame top;
    top.name = spec.prefix + frame;
    if (child.empty()) {
        top.meshes.push_back(std::move(x));
    } else {
        XFrame c;
        c.name = spec.prefix + child;
        c.meshes.push_back(std::move(x));
        top.children.push_back(std::move(c));
    }
    return writeXFile(file, {top}, error);
}

bool writeModel(const ModelSpec& spec, const fs::path& root, std::string& error) {
    const fs::path def = root / "Definition";
    std::error_code ec;
    fs::create_directories(def / "Expressions", ec);
    fs::create_directories(def / "Visemes", ec);
    if (!writeTextures(spec, def, error))
        return false;
    const std::string& p = spec.prefix;
    const bool amy = spec.hasLashes;
    std::map<std::string, std::vector<XMesh>> meshes;
    meshes[p + "body"].push_back(skinnedMesh(spec, p + "body_mesh", solid(bodyMesh(spec))));
    const std::string headFrame = amy ? p + "headmesh" : p + "head";
    meshes[headFrame].push_back(skinnedMesh(spec, p + "head_mesh", solid(headMesh(spec, {}))));
    if (amy)
        meshes[p + "lashesmesh"].push_back(
            skinnedMesh(spec, p + "lashes_mesh", solid(lashesMesh(spec, 0.0f))));
    meshes[p + "LEye"].push_back(localMesh(spec, p + "LEye", solid(eyeMesh(spec, 1.0f))));
    meshes[p + "REye"].push_back(localMesh(spec, p + "REye", solid(eyeMesh(spec, -1.0f))));
    meshes[p + "hair"].push_back(localMesh(spec, p + "hair", solid(hairMesh(spec))));
    if (amy) {
        meshes[p + "gum"].push_back(localMesh(spec, p + "gum", solid(gumMesh(spec))));
        meshes[p + "tonguemesh"].push_back(
            localMesh(spec, p + "tonguemesh", solid(tongueMesh(spec))));
    } else {
        meshes[p + "tgumtup01"].push_back(localMesh(spec, p + "tgumtup01", solid(gumMesh(spec))));
    }
    std::vector<XFrame> roots;
    for (int r : spec.children(-1))
        roots.push_back(buildFrame(spec, r, meshes));
    if (!writeXFile(def / "Model.x", roots, error))
        return false;

    // Morph targets of the head (and lashes).
    const std::string child = amy ? "headmesh" : "";
    const MeshData headRest = headMesh(spec, {});
    const MeshData lashesRest = amy ? lashesMesh(spec, 0.0f) : MeshData{};
    if (!writeTarget(spec, def / "Expressions" / "head base.x", "head", child,
                     target(headRest, headRest), error))
        return false;
    FaceParams blink;
    blink.blink = 1.0f;
    if (!writeTarget(spec, def / "Expressions" / "head blink.x", "head", child,
                     target(headMesh(spec, blink), headRest), error))
        return false;
    if (amy) {
        if (!writeTarget(spec, def / "Expressions" / "eyelashes base.x", "Eyelashes", "lashesmesh",
                         target(lashesRest, lashesRest), error) ||
            !writeTarget(spec, def / "Expressions" / "eyelashes blink.x", "Eyelashes", "lashesmesh",
                         target(lashesMesh(spec, 1.0f), lashesRest), error))
            return false;
    }
    for (const Expression& e : expressions())
        if (!writeTarget(spec, def / "Expressions" / (std::string(e.name) + ".x"), "head", child,
                         target(headMesh(spec, e.face), headRest), error))
            return false;
    for (int v = 1; v <= 21; ++v) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.x", v);
        if (!writeTarget(spec, def / "Visemes" / name, "head", child,
                         target(headMesh(spec, visemeFace(v)), headRest), error))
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
    if (!fx) {
        error = "cannot write morph.fx";
        return false;
    }
    std::vector<std::string> clips;
    if (!writeClips(spec, root / "Animations", clips, error))
        return false;
    return selfCheck(spec, root, clips, error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEPOT\n", argv[0]);
        return 2;
    }
    // QImage writes the PNG textures; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path characters = fs::path(argv[1]) / "Characters";
    for (const ModelSpec& spec : {amySpec(), joeySpec()}) {
        std::string error;
        const fs::path root = characters / spec.name;
        const fs::path part = characters / (spec.name + ".part");
        std::error_code ec;
        fs::remove_all(part, ec);
        if (!writeModel(spec, part, error)) {
            std::fprintf(stderr, "sc_chargen: %s: %s\n", spec.name.c_str(), error.c_str());
            fs::remove_all(part, ec);
            return 1;
        }
        // The finished model replaces the old one whole.
        fs::remove_all(root, ec);
        fs::rename(part, root, ec);
        if (ec) {
            std::fprintf(stderr, "sc_chargen: cannot move %s into place: %s\n", spec.name.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    return 0;
}
