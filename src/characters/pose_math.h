// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

namespace sc {

// Rotations of the character code are unit quaternions (x, y, z, w) in the
// convention of the row-vector matrices of math3d.h: the matrix of a
// quaternion turns row vectors as the matrix rotations there do.
struct TQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// The rotation matrix of a unit quaternion.
TMatrix4 matrixRotationQuaternion(const TQuaternion& q);
// The quaternion of a pure rotation matrix (upper 3 x 3).
TQuaternion quaternionFromMatrix(const TMatrix4& m);
// Spherical interpolation a + t (b - a) along the shorter arc.
TQuaternion quaternionSlerp(const TQuaternion& a, const TQuaternion& b, float t);

// A matrix split into scale, rotation and translation: M = S x R x T, the
// scale being the lengths of the first three rows.
struct TDecomposedMatrix {
    TVector3 scale{1.0f, 1.0f, 1.0f};
    TQuaternion rotation;
    TVector3 translation;
};
// False when a scale is zero (the rotation is then the identity).
bool decomposeMatrix(const TMatrix4& m, TDecomposedMatrix& out);
// Rotation x Scaling x Translation of the parts.
TMatrix4 composeMatrix(const TDecomposedMatrix& d);

// The inverse of a general 4 x 4 matrix; the identity when it is singular.
TMatrix4 matrixInverse(const TMatrix4& m);

// Row vector (x, y, z, 1) times m, without the divide.
TVector3 transformPoint(const TVector3& v, const TMatrix4& m);
// Row vector (x, y, z, 0) times m.
TVector3 transformNormal(const TVector3& v, const TMatrix4& m);

} // namespace sc
