// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/pose_math.h"

#include <cmath>

namespace sc {

// Converts between quaternions and row-vector matrices, blends rotations, and splits, joins and
// inverts whole transforms. Matrices keep their axes in rows 0 to 2 and the translation in row 3,
// so the leftmost factor of a product acts first. decomposeMatrix strips the scale from the rows
// before it hands them to quaternionFromMatrix, which expects a pure rotation, while composeMatrix
// builds its rotation with matrixRotationQuaternion. Nothing is shared between calls, so the
// functions can be used in any order.
TMatrix4 matrixRotationQuaternion(const TQuaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    TMatrix4 r = TMatrix4::identity();
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy + wz);
    r.m[0][2] = 2.0f * (xz - wy);
    r.m[1][0] = 2.0f * (xy - wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz + wx);
    r.m[2][0] = 2.0f * (xz + wy);
    r.m[2][1] = 2.0f * (yz - wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

// Each branch takes a square root for one component and gets the other three by dividing by s,
// which is four times that component. The branch follows the trace or the largest diagonal entry,
// which keeps s well away from zero. A half turn about x has the diagonal 1, -1, -1: the trace is
// -1, the second branch gives s = 4, x = 1 and w = 0.
TQuaternion quaternionFromMatrix(const TMatrix4& m) {
    TQuaternion q;
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m.m[1][2] - m.m[2][1]) / s;
        q.y = (m.m[2][0] - m.m[0][2]) / s;
        q.z = (m.m[0][1] - m.m[1][0]) / s;
    } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
        q.w = (m.m[1][2] - m.m[2][1]) / s;
        q.x = 0.25f * s;
        q.y = (m.m[1][0] + m.m[0][1]) / s;
        q.z = (m.m[2][0] + m.m[0][2]) / s;
    } else if (m.m[1][1] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
        q.w = (m.m[2][0] - m.m[0][2]) / s;
        q.x = (m.m[1][0] + m.m[0][1]) / s;
        q.y = 0.25f * s;
        q.z = (m.m[2][1] + m.m[1][2]) / s;
    } else {
        const float s = std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
        q.w = (m.m[0][1] - m.m[1][0]) / s;
        q.x = (m.m[2][0] + m.m[0][2]) / s;
        q.y = (m.m[2][1] + m.m[1][2]) / s;
        q.z = 0.25f * s;
    }
    // Rounding, or rows that are not quite perpendicular, leave the length slightly off 1;
    // matrixRotationQuaternion needs a unit quaternion.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0.0f) {
        q.x /= n;
        q.y /= n;
        q.z /= n;
        q.w /= n;
    }
    return q;
}

TQuaternion quaternionSlerp(const TQuaternion& a, const TQuaternion& b0, float t) {
    TQuaternion b = b0;
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so a negative dot product means that b lies on the longer
    // way round; negating it gives the shorter arc.
    if (d < 0.0f) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    // Plain linear weights stay in use for nearly equal rotations, where sin(theta) approaches
    // zero and rounding could push d above 1, outside the domain of acos. At d = 0 and t = 0.5,
    // theta is 90 degrees and both weights become about 0.707.
    float wa = 1.0f - t, wb = t;
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    TQuaternion r{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                  wa * a.w + wb * b.w};
    // The linear weights cut across the arc and give a result shorter than 1, so the length is
    // restored here.
    const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (n > 0.0f) {
        r.x /= n;
        r.y /= n;
        r.z /= n;
        r.w /= n;
    }
    return r;
}

bool decomposeMatrix(const TMatrix4& m, TDecomposedMatrix& out) {
    out.translation = {m.m[3][0], m.m[3][1], m.m[3][2]};
    float s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    // A mirrored basis keeps its handedness in the first scale.
    const float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                      m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                      m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    if (det < 0.0f)
        s[0] = -s[0];
    out.scale = {s[0], s[1], s[2]};
    // Dividing by a zero scale is impossible, so only the rotation falls back to the identity;
    // scale and translation are already filled in although the result is false.
    if (s[0] == 0.0f || s[1] == 0.0f || s[2] == 0.0f) {
        out.rotation = {};
        return false;
    }
    // Dividing by the signed scales also removes a mirroring, which a quaternion cannot hold. The
    // diagonal 1, -2, 1 gives the scales -1, 2, 1 and the rows -1, -1, 1: the mirrored y axis
    // comes back as a negative x scale with a half turn about z.
    TMatrix4 r = TMatrix4::identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[i][j] / s[i];
    out.rotation = quaternionFromMatrix(r);
    return true;
}

// A row vector is rotated first, then scaled along the fixed axes, then moved. Exchanging rotation
// and scaling changes the result as soon as the three scales differ.
TMatrix4 composeMatrix(const TDecomposedMatrix& d) {
    return matrixRotationQuaternion(d.rotation) * matrixScaling(d.scale.x, d.scale.y, d.scale.z) *
           matrixTranslation(d.translation.x, d.translation.y, d.translation.z);
}

TMatrix4 matrixInverse(const TMatrix4& a) {
    const auto& m = a.m;
    float inv[16];
    const float s[16] = {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
                         m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
    // inv collects the adjugate, the transposed cofactors of the row-major copy s, one column
    // after another. The signs alternate like a chessboard, so each term has to keep its place.
    inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] +
             s[9] * s[7] * s[14] + s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
    inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] -
             s[8] * s[7] * s[14] - s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
    inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] +
             s[8] * s[7] * s[13] + s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
    inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] -
              s[8] * s[6] * s[13] - s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
    inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] -
             s[9] * s[3] * s[14] - s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
    inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] +
             s[8] * s[3] * s[14] + s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
    inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] -
             s[8] * s[3] * s[13] - s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
    inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] +
              s[8] * s[2] * s[13] + s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
    inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
             s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
    inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] -
             s[4] * s[3] * s[14] - s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
    inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] +
              s[4] * s[3] * s[13] + s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
    inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] -
              s[4] * s[2] * s[13] - s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
    inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] -
             s[5] * s[3] * s[10] - s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
    inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
             s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
    inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
              s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
    inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] +
              s[8] * s[1] * s[6] - s[8] * s[2] * s[5];
    // Expansion along the first row: the first column of the adjugate holds exactly the cofactors
    // of s[0] to s[3].
    const float det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
    // Only an exact zero counts as singular; a nearly singular matrix is still divided and gives
    // very large entries.
    if (det == 0.0f)
        return TMatrix4::identity();
    TMatrix4 r;
    // The flat index splits into row i / 4 and column i % 4, so inv[6] lands in r.m[1][2].
    for (int i = 0; i < 16; ++i)
        r.m[i / 4][i % 4] = inv[i] / det;
    return r;
}

// Row 3 is added because the point has an implied w of 1. The fourth column is ignored, so a
// projection needs its divide done elsewhere.
TVector3 transformPoint(const TVector3& v, const TMatrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

// Leaves out row 3, so moving the space does not change a direction. The result takes on the scale
// of the matrix and is not brought back to unit length.
TVector3 transformNormal(const TVector3& v, const TMatrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

} // namespace sc
