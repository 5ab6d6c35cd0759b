// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/math3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

// Row-vector matrix arithmetic that carries canvas points from pixels to window positions, with a
// few rectangle and hit tests. World matrices are products of scaling, rotation and translation,
// applied left to right. A camera sized to the canvas supplies view and projection, and the
// project functions chain all three, divide by w and map the result into the viewport. Pixel
// inputs lie around the canvas centre with y upward and are divided by kPixelsPerWorldUnit on the
// way in, while window results start at the top-left with y downward. The functions share no
// mutable state.
TIntRect roundRect(const TFloatRect& r) {
    auto rnd = [](float v) { return int32_t(std::nearbyint(v)); };
    return {rnd(r.left), rnd(r.top), rnd(r.right), rnd(r.bottom)};
}

// Compares the overlap's edges strictly, so rectangles that only touch, or one with no width or
// height, do not intersect: right 10 against left 10 gives false.
bool rectsIntersect(const TIntRect& a, const TIntRect& b) {
    const int32_t l = std::max(a.left, b.left);
    const int32_t r = std::min(a.right, b.right);
    const int32_t t = std::max(a.top, b.top);
    const int32_t btm = std::min(a.bottom, b.bottom);
    return l < r && t < btm;
}

// Writes only the diagonal and relies on a default TMatrix4 being all zero, as
// matrixPerspectiveFovLH does too.
TMatrix4 TMatrix4::identity() {
    TMatrix4 r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

// With row vectors the left factor acts first: a * b applies a, then b. Swapping factors changes
// the result.
TMatrix4 TMatrix4::operator*(const TMatrix4& b) const {
    TMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

float degToRad(float degrees) {
    return degrees * float(std::numbers::pi / 180.0);
}

TMatrix4 matrixScaling(float sx, float sy, float sz) {
    TMatrix4 r = TMatrix4::identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

// The offset sits in row 3, where transformCoord adds it unweighted.
TMatrix4 matrixTranslation(float tx, float ty, float tz) {
    TMatrix4 r = TMatrix4::identity();
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

// A positive angle turns +y towards +z.
TMatrix4 matrixRotationX(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    TMatrix4 r = TMatrix4::identity();
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

// A positive angle turns +z towards +x.
TMatrix4 matrixRotationY(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    TMatrix4 r = TMatrix4::identity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

// A positive angle turns +x towards +y, counterclockwise on screen while y points up.
TMatrix4 matrixRotationZ(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    TMatrix4 r = TMatrix4::identity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

namespace {

TVector3 sub(const TVector3& a, const TVector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

TVector3 cross(const TVector3& a, const TVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const TVector3& a, const TVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TVector3 normalized(const TVector3& v) {
    const float len = std::sqrt(dot(v, v));
    // A zero vector is returned as is, which avoids a division by zero.
    if (len == 0.0f)
        return v;
    return {v.x / len, v.y / len, v.z / len};
}

} // namespace

TMatrix4 matrixLookAtLH(const TVector3& eye, const TVector3& at, const TVector3& up) {
    const TVector3 zAxis = normalized(sub(at, eye));
    const TVector3 xAxis = normalized(cross(up, zAxis));
    // Already unit length, being the cross product of two perpendicular unit vectors.
    const TVector3 yAxis = cross(zAxis, xAxis);
    TMatrix4 r = TMatrix4::identity();
    r.m[0][0] = xAxis.x;
    r.m[1][0] = xAxis.y;
    r.m[2][0] = xAxis.z;
    r.m[0][1] = yAxis.x;
    r.m[1][1] = yAxis.y;
    r.m[2][1] = yAxis.z;
    r.m[0][2] = zAxis.x;
    r.m[1][2] = zAxis.y;
    r.m[2][2] = zAxis.z;
    // Moves the eye to the origin, measured along the camera's own axes.
    r.m[3][0] = -dot(xAxis, eye);
    r.m[3][1] = -dot(yAxis, eye);
    r.m[3][2] = -dot(zAxis, eye);
    return r;
}

TMatrix4 matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    TMatrix4 r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // Depth after the divide runs from 0 at zNear to 1 at zFar.
    r.m[2][2] = zFar / (zFar - zNear);
    // Copies view depth into w, so the divide in transformCoord shrinks distant points.
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

TVector3 transformCoord(const TVector3& v, const TMatrix4& m) {
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
    // A point with w of 0 has no finite projection; its undivided coordinates are returned
    // instead.
    if (out[3] != 0.0f)
        return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    return {out[0], out[1], out[2]};
}

TVector3 projectToViewport(const TVector3& v, const TViewport& viewport, const TMatrix4& projection,
                           const TMatrix4& view, const TMatrix4& world) {
    const TVector3 p = transformCoord(v, world * view * projection);
    // Maps -1..1 to the viewport and flips y: in an 800 x 600 viewport at the origin, (0, 1) lands
    // at (400, 0).
    return {viewport.x + (1.0f + p.x) * viewport.width / 2.0f,
            viewport.y + (1.0f - p.y) * viewport.height / 2.0f,
            viewport.minZ + p.z * (viewport.maxZ - viewport.minZ)};
}

TCanvasCamera canvasCamera(int width, int height) {
    TCanvasCamera cam;
    const double halfFov = double(kCanvasFieldOfView) / 2.0 * std::numbers::pi / 180.0;
    // At this distance the canvas width exactly fills the horizontal field of view, so an
    // unrotated, unscaled layer pixel at z = 0 covers one window pixel. On an 800 x 600 canvas,
    // pixel (100, 100) projects to (500, 200).
    const double d = (width * 0.5) / std::tan(halfFov);
    const double fovY = height > 0 && d > 0 ? 2.0 * std::atan((height / 2.0) / d) : 0.0;
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    cam.distance = float(d);
    cam.view = matrixLookAtLH({0.0f, 0.0f, float(-d / kPixelsPerWorldUnit)}, {0.0f, 0.0f, 0.0f},
                              {0.0f, 1.0f, 0.0f});
    cam.projection = matrixPerspectiveFovLH(float(fovY), aspect, kCanvasNearPlane, kCanvasFarPlane);
    return cam;
}

void projectVector(int width, int height, const TMatrix4& projection, float x, float y, float z,
                   const TMatrix4& view, const TMatrix4& world, float& outX, float& outY) {
    const TViewport vp{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    const TVector3 p = projectToViewport({x, y, z}, vp, projection, view, world);
    outX = p.x;
    outY = p.y;
}

void projectPixel(const TMatrix4& projection, const TMatrix4& view, const TMatrix4& world, float x,
                  float y, int width, int height, float& outX, float& outY) {
    projectVector(width, height, projection, x / kPixelsPerWorldUnit, y / kPixelsPerWorldUnit, 0.0f,
                  view, world, outX, outY);
}

TFloatPoint projectPixelPoint(const TMatrix4& projection, const TMatrix4& view,
                              const TMatrix4& world, float x, float y, int width, int height) {
    TFloatPoint p;
    projectPixel(projection, view, world, x, y, width, height, p.x, p.y);
    return p;
}

// Counts how often the outline winds around the pixel's centre, so either corner order works and a
// quad seen from behind is still hit.
bool pointInQuad(const TIntPoint& point, const std::array<TFloatPoint, 4>& quad) {
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        // Whole-number corners can never share a row with a pixel centre at .5. For corners 0 and
        // 10.9, pixels 0 to 9 are inside and 10 is outside.
        xs[i] = std::trunc(double(quad[i].x));
        ys[i] = std::trunc(double(quad[i].y));
    }
    double area2 = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        area2 += xs[i] * ys[j] - xs[j] * ys[i];
    }
    // Twice the signed area; zero means the truncated quad has collapsed, for example when seen
    // edge-on.
    if (area2 == 0.0)
        return false;

    // Winding number of the pixel centre.
    const double px = point.x + 0.5, py = point.y + 0.5;
    int winding = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double cross = (xs[j] - xs[i]) * (py - ys[i]) - (px - xs[i]) * (ys[j] - ys[i]);
        // Only edges to the right of the centre count: +1 going down the window, -1 going up.
        // Inside a clockwise square just the right edge counts, giving 1.
        if (ys[i] <= py) {
            if (ys[j] > py && cross > 0)
                ++winding;
        } else if (ys[j] <= py && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// x and y enter as pixels around the canvas centre, y upward, and leave as window pixels. On an
// 800 x 600 canvas, (100, 50) at scale 2 without turn or offset becomes (600, 200).
void projectScenePoint(int width, int height, int& x, float translateX, float translateY,
                       float rotationX, float rotationY, float rotationZ, float scale, int& y) {
    const TCanvasCamera cam = canvasCamera(width, height);
    // Scales and turns about the point's own origin before translating; translating earlier would
    // scale and swing the offset too. The negated Z angle makes positive turns clockwise on
    // screen.
    const TMatrix4 world =
        matrixScaling(scale, scale, 1.0f) * matrixRotationX(degToRad(-rotationX)) *
        matrixRotationY(degToRad(rotationY)) * matrixRotationZ(degToRad(-rotationZ)) *
        matrixTranslation(translateX / kPixelsPerWorldUnit, translateY / kPixelsPerWorldUnit, 0.0f);
    float ox = 0.0f, oy = 0.0f;
    projectVector(width, height, cam.projection, float(x) / kPixelsPerWorldUnit,
                  float(y) / kPixelsPerWorldUnit, 0.0f, cam.view, world, ox, oy);
    x = int(std::nearbyint(ox));
    y = int(std::nearbyint(oy));
}

} // namespace sc
