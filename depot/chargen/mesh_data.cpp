// SPDX-License-Identifier: GPL-3.0-or-later
#include "mesh_data.h"

#include <cmath>

namespace sc::chargen {

// The vertex count is taken before anything is added, as it is the shift for the new indices:
// after 10 vertices, triangle 0 1 2 becomes 10 11 12. Normals are not carried over, so
// computeNormals has to run after the last append.
void MeshData::append(const MeshData& o) {
    const int base = vertexCount();
    positions.insert(positions.end(), o.positions.begin(), o.positions.end());
    uvs.insert(uvs.end(), o.uvs.begin(), o.uvs.end());
    // Once either side is skinned, skin needs one entry per vertex. The missing ones are filled
    // with joint -1 and weight 0: 10 plain vertices plus 4 skinned ones give 10 empty entries,
    // then the 4.
    if (!o.skin.empty() || !skin.empty()) {
        skin.resize(size_t(base));
        if (o.skin.empty())
            skin.resize(size_t(vertexCount()));
        else
            skin.insert(skin.end(), o.skin.begin(), o.skin.end());
    }
    for (const auto& t : o.triangles)
        triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    for (Part p : o.parts) {
        p.firstVertex += base;
        parts.push_back(p);
    }
}

void MeshData::dropDegenerate(const MeshData& shape) {
    std::vector<std::array<int, 3>> kept;
    for (const auto& t : shape.triangles) {
        const TVector3 a = shape.positions[size_t(t[0])], b = shape.positions[size_t(t[1])],
                       c = shape.positions[size_t(t[2])];
        const TVector3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        const TVector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        // The squared length of the cross product is tested, so a triangle goes when that length,
        // twice its area, is 1e-6 or less. Two corners in one place give exactly 0.
        if (n.x * n.x + n.y * n.y + n.z * n.z > 1e-12f)
            kept.push_back(t);
    }
    triangles = std::move(kept);
}

void MeshData::computeNormals() {
    normals.assign(positions.size(), TVector3{});
    for (const auto& t : triangles) {
        const TVector3 a = positions[size_t(t[0])], b = positions[size_t(t[1])],
                       c = positions[size_t(t[2])];
        const TVector3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        // Left unnormalized on purpose of the sum: its length is twice the area, so large
        // triangles weigh more in a vertex's normal.
        const TVector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (int i : t) {
            normals[size_t(i)].x += n.x;
            normals[size_t(i)].y += n.y;
            normals[size_t(i)].z += n.z;
        }
    }
    for (TVector3& n : normals) {
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vertex without a triangle, or whose normals cancel out, faces -z, the way the figure
        // looks.
        n = l > 0 ? TVector3{n.x / l, n.y / l, n.z / l} : TVector3{0, 0, -1};
    }
    for (size_t p = 0; p < parts.size(); ++p) {
        const int first = parts[p].firstVertex;
        // A part ends where the next begins: starts 0 and 10 in a mesh of 14 vertices give 0 to 9
        // and 10 to 13. Vertices before the first part are never turned.
        const int end = p + 1 < parts.size() ? parts[p + 1].firstVertex : vertexCount();
        float sum = 0.0f;
        for (int i = first; i < end; ++i) {
            const TVector3& n = normals[size_t(i)];
            const TVector3 d = parts[p].direction
                                   ? parts[p].reference
                                   : TVector3{positions[size_t(i)].x - parts[p].reference.x,
                                              positions[size_t(i)].y - parts[p].reference.y,
                                              positions[size_t(i)].z - parts[p].reference.z};
            sum += n.x * d.x + n.y * d.y + n.z * d.z;
        }
        // The part turns as a whole on its summed vote, so a few vertices facing inwards, as in a
        // hollow, do not break its smoothness. The triangle winding stays as it is.
        if (sum < 0.0f)
            for (int i = first; i < end; ++i)
                normals[size_t(i)] = {-normals[size_t(i)].x, -normals[size_t(i)].y,
                                      -normals[size_t(i)].z};
    }
}

} // namespace sc::chargen
