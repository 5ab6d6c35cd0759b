// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "common/math3d.h"

#include <array>
#include <cstdint>
#include <optional>

namespace sc {

// The interactive side of a canvas layer: its projected outline and handles,
// what lies under the mouse, and the arithmetic of moving, resizing, scaling,
// tilting and turning it with the mouse. Everything here is plain geometry
// over the layer's world matrix and the canvas camera, so it runs without a
// display.

using TQuad = std::array<TFloatPoint, 4>; // top-left, top-right, bottom-right, bottom-left

// Keyboard and button state of a mouse event.
enum TShiftFlag : uint32_t {
    kShiftKey = 1,
    kAltKey = 2,
    kCtrlKey = 4,
    kLeftButton = 8,
    kRightButton = 16,
    kMiddleButton = 32,
    kDoubleClick = 64,
};

enum class TMouseButton { Left, Right, Middle };

// Layer hit codes.
enum TLayerHit : uint8_t {
    kHitNothing = 0,
    kHitBody = 1,
    kHitTopLeft = 2,
    kHitTopRight = 3, // also the single scale handle
    kHitBottomRight = 4,
    kHitBottomLeft = 5,
    kHitLeft = 6,
    kHitRight = 7,
    kHitTop = 8,
    kHitBottom = 9,
    kHitRotate = 10,
};

// Handle numbers of the handle geometry (they differ from the hit codes).
enum TLayerHandle : int {
    kHandleTopLeft = 1,
    kHandleTopRight = 2,
    kHandleBottomRight = 3,
    kHandleBottomLeft = 4,
    kHandleTop = 5,
    kHandleRight = 6,
    kHandleBottom = 7,
    kHandleLeft = 8,
    kHandleRotate = 9,
};

// Margin of the selection frame and the handles around a layer's bounds.
constexpr float kLayerHandleMargin = 8.0f;

// What the geometry needs of the canvas camera.
struct TLayerView {
    TMatrix4 view = TMatrix4::identity();
    TMatrix4 projection = TMatrix4::identity();
    int renderWidth = 0;
    int renderHeight = 0;
    float displayScale = 1.0f;
    float backgroundScale = 1.0f;
    bool hasBackground = false;
};

// Maps a source rectangle onto a quadrilateral (a plane homography), and a
// quadrilateral point back onto the rectangle.
class TProjectiveTransform {
public:
    TProjectiveTransform() = default;
    TProjectiveTransform(const TFloatRect& source, const TQuad& dest);

    // False when the rectangle or the quadrilateral has no area: then both
    // directions answer the rectangle's top-left corner.
    bool valid() const { return m_valid; }
    const TFloatRect& source() const { return m_source; }
    TFloatPoint forward(float x, float y) const;
    TFloatPoint reverse(float x, float y) const;

private:
    TFloatRect m_source;
    bool m_valid = false;
    double m_m[3][3] = {}; // unit square -> quad
    double m_inv[3][3] = {};
};

// a / b, or 0 when b is 0 or the result is not finite.
float safeDivide(float a, float b);

// Window-constant sizes in the layer's local pixels: the handle half-size
// (3 window pixels) and the distance of the rotation handle above the top
// edge (30 window pixels).
float layerHandleHalfSize(const T3DBitmapLayer& layer, const TLayerView& view);
float layerRotationDistance(const T3DBitmapLayer& layer, const TLayerView& view);

// Local centre of a handle (pixels around the layer centre, y upward) for a
// w x h layer; an unknown handle gives the origin.
TFloatPoint layerHandleCentre(int handle, float w, float h, float margin, float rotationDistance);

// Local point through the layer's world matrix (as last built) to window
// pixels.
TFloatPoint projectLayerPoint(const T3DBitmapLayer& layer, const TLayerView& view, float x,
                              float y);
TQuad layerCornerQuad(const T3DBitmapLayer& layer, const TLayerView& view, float margin);
TQuad layerHandleQuad(const T3DBitmapLayer& layer, const TLayerView& view, int handle,
                      float margin);
// The layer's flat rectangle (w x h centred in the render area) onto its
// projected corners.
TProjectiveTransform layerTransformation(const T3DBitmapLayer& layer, const TLayerView& view);

// Hit code at a window point, from the layer's current world matrix. An
// attached layer is not hit while the canvas shows no background.
int layerHitTest(const T3DBitmapLayer& layer, const TLayerView& view, int x, int y);

// ---- Drag arithmetic --------------------------------------------------------

// New bounds for a resize handle (hit codes 2 to 9). dx, dy are flat pixels
// (y downward) from the press point; symmetric moves the opposite side by
// the opposite amount. The size never falls below the minimum.
TFloatRect resizeLayerBounds(int code, const TFloatRect& start, const TFloatRect& current, int dx,
                             int dy, bool symmetric, int minWidth, int minHeight);

// Scale from a drag of a corner scale handle: the drag projected on the
// diagonal towards the top-right, relative to the half-diagonal of a
// halfWidth x halfHeight rectangle at the start scale. Answers nothing when
// dx or dy is 0, or when the rectangle has no extent.
std::optional<float> scaleFromHandleDrag(float halfWidth, float halfHeight, float startScale,
                                         float dx, float dy, float displayScale, float minScale,
                                         float maxScale);

// Turn in degrees from dragging the rotation handle about centre c from the
// press point q to p (flat pixels, y downward), added to the start turn and
// snapped to the quarter turns.
int rotationFromDrag(TFloatPoint c, TFloatPoint q, TFloatPoint p, int startRotation);
int snapRotation(int degrees);
int clampTilt(int degrees);

// Start bounds moved by (dx, dy), with left and top snapped to the grid
// (truncated toward zero) when snapping.
TFloatRect movedLayerBounds(const TFloatRect& start, float dx, float dy, bool snap, int gridSize);

// ---- Mouse editing ----------------------------------------------------------

// What a layer drag needs of the canvas.
class TLayerEditHost {
public:
    virtual ~TLayerEditHost() = default;
    virtual TLayerView layerView() const = 0;
    // A window point on the flat background, truncated (attached layers).
    virtual TIntPoint mapToBackground(int x, int y) = 0;
    virtual bool snapToGrid() const { return false; }
    virtual int gridSize() const { return 8; }
    // The layers that move together with a selected one.
    virtual T3DLayerList* editLayers() const { return nullptr; }
    // The projective transformation of the tracked layer, refreshed at each
    // press and used for the rest of the drag.
    virtual TProjectiveTransform& trackTransformation() = 0;
    // Layer-local mouse events while the layer's text is edited in place.
    virtual void layerMouseDown(T3DBitmapLayer&, TMouseButton, uint32_t /*shift*/, int /*x*/,
                                int /*y*/) {}
    virtual void layerMouseMove(T3DBitmapLayer&, uint32_t /*shift*/, int /*x*/, int /*y*/) {}
    virtual void layerMouseUp(T3DBitmapLayer&, TMouseButton, uint32_t /*shift*/, int /*x*/,
                              int /*y*/) {}
    // A drag ended with changed bounds.
    virtual void layerChanged() {}
    // A right drag tilts the layer, so the menu its press armed must not open.
    virtual void cancelObjectMenu() {}
};

void layerMouseDown(T3DBitmapLayer& layer, TLayerEditHost& host, TMouseButton button,
                    uint32_t shift, int x, int y);
void layerMouseMove(T3DBitmapLayer& layer, TLayerEditHost& host, uint32_t shift, int x, int y);
void layerMouseUp(T3DBitmapLayer& layer, TLayerEditHost& host, TMouseButton button, uint32_t shift,
                  int x, int y);
bool layerIsTracking(const T3DBitmapLayer& layer);

} // namespace sc
