// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/math3d.h"
#include "common/path_kind.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sc {

// The arithmetic of the slide canvas that needs no display: camera and
// render size, zoom of the background view, grids of dots, the cursor path's
// curve and arrow, the margin bands and the background drags.

// ---- Camera -------------------------------------------------------------------

struct TCanvasViewInput {
    int controlWidth = 400;
    int controlHeight = 400;
    int frameWidth = 256;
    int frameHeight = 256;
    float displayScale = 1.0f;
    bool offScreen = false;
};

struct TCanvasMatrices {
    bool usesRenderTarget = false;
    int renderWidth = 0;
    int renderHeight = 0;
    TMatrix4 view;
    TMatrix4 projection;
};

// The render area and the camera that shows the frame at the display scale:
// one render pixel per frame pixel at scale 1, the frame centre in the middle.
TCanvasMatrices canvasMatrices(const TCanvasViewInput& in);

// Left-handed orthographic projection of a w x h area centred on the origin.
TMatrix4 matrixOrthoLH(float w, float h, float zNear, float zFar);

// ---- Background view ------------------------------------------------------------

// Zoom of the view rectangle in percent of the background width; 100 without
// a background.
float transformZoom(const TFloatRect& view, int backgroundWidth, bool hasBackground);
// The view rectangle kept inside a background: larger than the background it
// first shrinks to it, then it moves back inside, keeping its size.
TFloatRect clampViewRect(const TFloatRect& view, int backgroundWidth, int backgroundHeight);
// The view rectangle for a zoom (30 to 100 percent) around its centre.
TFloatRect zoomViewRect(const TFloatRect& view, float percent, int backgroundWidth,
                        int backgroundHeight);

// A background point into the shown part of the background and then into the
// background matrix (pixels around the background centre, y upward).
TFloatPoint backgroundToLocal(float x, float y, const TFloatRect& view, int backgroundWidth,
                              int backgroundHeight);
// Zoom factor of the view: background width / view width (1 when either is 0).
float viewZoomFactor(const TFloatRect& view, int backgroundWidth);

// Background offset after a move drag: snapped to the grid when asked, then
// back to its start value within 20 pixels of it, then to 0 within 20
// pixels of 0.
float draggedOffset(float start, float moved, bool snap, int gridSize);
// Background turn after a right drag, within -45..45 degrees.
float clampBackgroundTurn(float degrees);

// ---- Grids ------------------------------------------------------------------------

struct TGridLayout {
    int cols = 0;
    int rows = 0;
};
// Dots of a w x h area every gridSize pixels from the centre; empty for an
// area without extent or a grid size below 1.
TGridLayout gridLayout(int width, int height, int gridSize);
// The dots in pixels (y upward, origin at the centre), row by row from the
// lowest.
std::vector<TFloatPoint> gridDots(int width, int height, int gridSize);

// ---- Margins ------------------------------------------------------------------------

// A band of the orthographic margin pass: centre and size in render pixels
// (origin at the render centre, y upward).
struct TMarginBand {
    float cx = 0.0f;
    float cy = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
// The bands that cover the render area outside the frame whose top-left
// corner projects to (fx, fy).
std::vector<TMarginBand> marginBands(float fx, float fy, int renderWidth, int renderHeight);

// ---- Cursor path ----------------------------------------------------------------------

// The flattened curve from first to last of a concave or convex path; the
// two points for a straight one.
std::vector<TIntPoint> buildPathCurve(TIntPoint first, TIntPoint last, int kind);

struct TPathArrow {
    TIntPoint tip;
    TIntPoint barb1;
    TIntPoint barb2;
};
// Barbs 15 pixels back from the tip, turned by +-20 degrees from the
// direction from -> tip.
TPathArrow arrowFrom(TFloatPoint from, TIntPoint tip);
// The arrow of a straight path longer than 32 pixels: its tip 32 pixels
// along the path.
std::optional<TPathArrow> straightPathArrow(TIntPoint first, TIntPoint last);
// The arrow of a flattened curve with more than 7 points.
std::optional<TPathArrow> curvePathArrow(const std::vector<TIntPoint>& curve);

// A segment clipped to a rectangle (inclusive edges); nothing when no part
// of it lies inside.
std::optional<std::pair<TFloatPoint, TFloatPoint>> clipSegment(TFloatPoint a, TFloatPoint b,
                                                               const TFloatRect& rect);
bool pointInRect(TFloatPoint p, const TFloatRect& rect);
// The view rectangle rounded to whole pixels, optionally enlarged.
TFloatRect roundedView(const TFloatRect& view, float grow = 0.0f);

} // namespace sc
