// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_writer.h"

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace sc::chargen {

namespace {

// Writes the 16 values row by row, separated by commas. The closing ";;" ends first the array of
// numbers and then the matrix that holds it, so callers add no separator of their own.
void matrix(std::ostream& o, const TMatrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            char b[32];
            std::snprintf(b, sizeof b, "%.6f", double(m.m[r][c]));
            o << b << (r == 3 && c == 3 ? ";;" : ",");
        }
}

// Fixed notation with six decimals, so 0.5 gives "0.500000" and small values don't turn into
// exponent form, as default stream formatting could make them.
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", double(v));
    return b;
}

// Positions, normals and uvs are read with the same index, so normals and uvs need at least as
// many entries as positions; so does the skin unless it is empty. boneNames and boneOffsets must
// reach the highest joint that carries weight.
void mesh(std::ostream& o, const XMesh& x, const std::string& pad) {
    const MeshData& m = x.mesh;
    const size_t n = m.positions.size(), f = m.triangles.size();
    o << pad << "Mesh " << x.name << " {\n" << pad << " " << n << ";\n";
    // A semicolon closes each component, then a comma separates vertices and a second semicolon
    // ends the list: two vertices end in ";," and ";;". The lists below follow the same scheme.
    for (size_t i = 0; i < n; ++i)
        o << pad << " " << num(m.positions[i].x) << ";" << num(m.positions[i].y) << ";"
          << num(m.positions[i].z) << ";" << (i + 1 < n ? "," : ";") << "\n";
    o << pad << " " << f << ";\n";
    // The leading 3 is the corner count of the face, so triangle 0, 1, 2 is written as "3;0,1,2;"
    // plus its separator.
    for (size_t i = 0; i < f; ++i)
        o << pad << " 3;" << m.triangles[i][0] << "," << m.triangles[i][1] << ","
          << m.triangles[i][2] << ";" << (i + 1 < f ? "," : ";") << "\n";
    o << pad << " MeshNormals {\n" << pad << "  " << n << ";\n";
    for (size_t i = 0; i < n; ++i)
        o << pad << "  " << num(m.normals[i].x) << ";" << num(m.normals[i].y) << ";"
          << num(m.normals[i].z) << ";" << (i + 1 < n ? "," : ";") << "\n";
    // Normals are stored per vertex, so their face list repeats the triangle indices unchanged.
    o << pad << "  " << f << ";\n";
    for (size_t i = 0; i < f; ++i)
        o << pad << "  3;" << m.triangles[i][0] << "," << m.triangles[i][1] << ","
          << m.triangles[i][2] << ";" << (i + 1 < f ? "," : ";") << "\n";
    o << pad << " }\n";
    o << pad << " MeshTextureCoords {\n" << pad << "  " << n << ";\n";
    for (size_t i = 0; i < n; ++i)
        o << pad << "  " << num(m.uvs[i][0]) << ";" << num(m.uvs[i][1]) << ";"
          << (i + 1 < n ? "," : ";") << "\n";
    o << pad << " }\n";
    // One material serves the whole mesh: the count 1, the number of faces, then material index 0
    // for each face.
    o << pad << " MeshMaterialList {\n" << pad << "  1;\n" << pad << "  " << f << ";\n";
    for (size_t i = 0; i < f; ++i)
        o << pad << "  0" << (i + 1 < f ? "," : ";") << "\n";
    // The values are, in order, the face colour with its alpha, the specular power, the specular
    // colour and the emissive colour.
    o << pad << "  Material {\n"
      << pad << "   1.000000;1.000000;1.000000;" << num(m.alpha) << ";;\n"
      << pad << "   0.000000;\n"
      << pad << "   0.000000;0.000000;0.000000;;\n"
      << pad << "   0.920000;0.920000;0.920000;;\n";
    if (!m.texture.empty())
        o << pad << "   TextureFilename {\n"
          << pad << "    \"" << m.texture << "\";\n"
          << pad << "   }\n";
    o << pad << "  }\n" << pad << " }\n";
    if (!m.skin.empty()) {
        // Vertices per bone.
        std::map<int, std::vector<std::pair<int, float>>> perBone;
        int maxPerVertex = 0;
        // Turns the influences round from per vertex to per bone. If vertex 5 has joint 2 at 0.7
        // and joint 4 at 0.3, perBone[2] gets (5, 0.7), perBone[4] gets (5, 0.3) and `used` is 2.
        // Negative joints and zero weights are neither written nor counted.
        for (size_t i = 0; i < n; ++i) {
            int used = 0;
            for (const Influence& in : m.skin[i])
                if (in.joint >= 0 && in.weight > 0.0f) {
                    perBone[in.joint].push_back({int(i), in.weight});
                    ++used;
                }
            maxPerVertex = std::max(maxPerVertex, used);
        }
        // The second number is the limit of bones per face. Three corners may share no bone, so it
        // is three times the vertex limit: 2 per vertex gives 6.
        o << pad << " XSkinMeshHeader {\n"
          << pad << "  " << maxPerVertex << ";\n"
          << pad << "  " << maxPerVertex * 3 << ";\n"
          << pad << "  " << perBone.size() << ";\n"
          << pad << " }\n";
        // The map yields joints in ascending order, and bones without weights have no entry.
        // Vertex indices and weights go out as two separate lists that must keep the same order,
        // as they are matched by position.
        for (const auto& [joint, list] : perBone) {
            o << pad << " SkinWeights {\n"
              << pad << "  \"" << x.boneNames[size_t(joint)] << "\";\n"
              << pad << "  " << list.size() << ";\n";
            for (size_t i = 0; i < list.size(); ++i)
                o << pad << "  " << list[i].first << (i + 1 < list.size() ? "," : ";") << "\n";
            for (size_t i = 0; i < list.size(); ++i)
                o << pad << "  " << num(list[i].second) << (i + 1 < list.size() ? "," : ";")
                  << "\n";
            o << pad << "  ";
            matrix(o, x.boneOffsets[size_t(joint)]);
            o << "\n" << pad << " }\n";
        }
    }
    o << pad << "}\n";
}

// Writes a frame with its meshes and then, by recursion, its children one space deeper. The
// closing brace comes last because the nesting of the blocks is what records the hierarchy.
void frame(std::ostream& o, const XFrame& fr, const std::string& pad) {
    o << pad << "Frame " << fr.name << " {\n" << pad << " FrameTransformMatrix {\n" << pad << "  ";
    matrix(o, fr.transform);
    o << "\n" << pad << " }\n";
    for (const XMesh& m : fr.meshes)
        mesh(o, m, pad + " ");
    for (const XFrame& c : fr.children)
        frame(o, c, pad + " ");
    o << pad << "}\n";
}

} // namespace

bool writeXFile(const std::filesystem::path& file, const std::vector<XFrame>& roots,
                std::string& error) {
    // The whole text is built in memory first, so the target file is opened only when its content
    // is complete.
    std::ostringstream o;
    o << "xof 0303txt 0032\n";
    for (const XFrame& r : roots)
        frame(o, r, "");
    const std::string text = o.str();
    // Binary mode keeps the line ends as written on every platform. The pointer closes the file on
    // both return paths and skips fclose when fopen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

} // namespace sc::chargen
