// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace sc {

// Canvas world convention: one world unit is 100 pixels, world x grows to the
// right and world y upward, z is 0 for every flat vertex. Matrices are 4 x 4,
// row-major, and transform row vectors (v' = v x M), so a product A x B
// applies A first. The camera is left-handed.

constexpr float kPixelsPerWorldUnit = 100.0f;
// Horizontal field of view of the canvas camera, in degrees.
constexpr float kCanvasFieldOfView = 55.0f;
constexpr float kCanvasNearPlane = 1.0f;
constexpr float kCanvasFarPlane = 100.0f;

struct TFloatPoint {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const TFloatPoint&) const = default;
};

struct TIntPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const TIntPoint&) const = default;
};

// Rectangle of whole pixels; whether right and bottom are inclusive is up to
// each user.
struct TIntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const TIntRect&) const = default;
};

// Rectangle of float pixels, right and bottom exclusive.
struct TFloatRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    float width() const { return right - left; }
    float height() const { return bottom - top; }
    TFloatRect moved(float dx, float dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    bool operator==(const TFloatRect&) const = default;
};

// Each side rounded half to even.
TIntRect roundRect(const TFloatRect& r);
// Windows rectangle intersection: true when the overlap has a positive width
// and height (right and bottom exclusive).
bool rectsIntersect(const TIntRect& a, const TIntRect& b);

struct TVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const TVector3&) const = default;
};

struct TMatrix4 {
    // m[row][column]
    std::array<std::array<float, 4>, 4> m{};

    static TMatrix4 identity();
    float operator()(int row, int col) const { return m[row][col]; }
    float& operator()(int row, int col) { return m[row][col]; }
    TMatrix4 operator*(const TMatrix4& b) const;
    bool operator==(const TMatrix4&) const = default;
};

float degToRad(float degrees);

TMatrix4 matrixScaling(float sx, float sy, float sz);
TMatrix4 matrixTranslation(float tx, float ty, float tz);
// Rotations, angles in radians: X turns y towards z, Y turns z towards x and
// Z turns x towards y.
TMatrix4 matrixRotationX(float radians);
TMatrix4 matrixRotationY(float radians);
TMatrix4 matrixRotationZ(float radians);
// Left-handed view matrix looking from eye to at.
TMatrix4 matrixLookAtLH(const TVector3& eye, const TVector3& at, const TVector3& up);
// Left-handed perspective projection; fovY is the vertical field of view in
// radians, aspect is width / height.
TMatrix4 matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// v x M with the homogeneous divide (w = 0 leaves the coordinates undivided).
TVector3 transformCoord(const TVector3& v, const TMatrix4& m);

struct TViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// v through world, view and projection, then into the viewport (window y
// grows downward).
TVector3 projectToViewport(const TVector3& v, const TViewport& viewport, const TMatrix4& projection,
                           const TMatrix4& view, const TMatrix4& world);

// The camera that shows a width x height area at z = 0 pixel for pixel: eye
// on the negative z axis at the distance where the horizontal field of view
// is 55 degrees, looking at the origin.
struct TCanvasCamera {
    float distance = 0.0f; // eye distance in pixels
    TMatrix4 view;
    TMatrix4 projection;
};
TCanvasCamera canvasCamera(int width, int height);

// World point (x, y, z) to window pixels of a width x height viewport.
void projectVector(int width, int height, const TMatrix4& projection, float x, float y, float z,
                   const TMatrix4& view, const TMatrix4& world, float& outX, float& outY);
// Pixel point (y upward, relative to the world origin) to window pixels.
void projectPixel(const TMatrix4& projection, const TMatrix4& view, const TMatrix4& world, float x,
                  float y, int width, int height, float& outX, float& outY);
TFloatPoint projectPixelPoint(const TMatrix4& projection, const TMatrix4& view,
                              const TMatrix4& world, float x, float y, int width, int height);

// Whether a window pixel lies in the quadrilateral whose corners, truncated
// to whole pixels, form a winding-filled polygon. A pixel belongs to the
// polygon when its centre does, so a rectangle from (l, t) to (r, b) holds
// the pixels l..r-1 and t..b-1. A quad without area holds nothing.
bool pointInQuad(const TIntPoint& point, const std::array<TFloatPoint, 4>& quad);

// Maps the pixel point (x, y) through a scene's 3-D view transformation with
// the canvas camera of a width x height area, replacing x and y by the window
// coordinates rounded half to even. Rotations are in degrees, translations
// in pixels.
void projectScenePoint(int width, int height, int& x, float translateX, float translateY,
                       float rotationX, float rotationY, float rotationZ, float scale, int& y);

// An offset in pixels with y upward (base of the scene's view key points).
class TKBasicOffset {
public:
    float offsetX() const { return m_offsetX; }
    float offsetY() const { return m_offsetY; }
    void setOffsetX(float v) { m_offsetX = v; }
    void setOffsetY(float v) { m_offsetY = v; }

protected:
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};

} // namespace sc
