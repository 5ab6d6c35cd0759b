// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

namespace sc {

// Width of the coloured frame round the capture area, and the height of the
// status bar that shows below (or above) it while a take runs.
inline constexpr int kCaptureFrameWidth = 2;
inline constexpr int kCaptureStatusHeight = 27;
inline constexpr int kCaptureGripSize = 10;

// Where the status bar of a running take sits.
enum class StatusPlace { Hidden, Top, Bottom };

// The area a capture window of these bounds records: the bounds shrunk by
// the frame; the status bar's height taken off the bottom when it shows, and
// the rest moved down by it when it sits on top.
QRect captureRectFor(const QRect& bounds, StatusPlace status);

// Where the status bar goes for a frame of these bounds on the desktop: below
// when it fits, else above, else nowhere.
StatusPlace statusPlaceFor(const QRect& bounds, const QRect& desktop);

// The window's shape: its whole rectangle without the inner area, plus the
// panel and the status bar when shown, plus three resize grips.
QRegion captureRegion(QSize size, StatusPlace status, const QRect& panel, bool panelVisible,
                      bool grips);

// How a point of the frame acts, as the window system's hit codes.
enum class FrameHit {
    Client,
    Caption,
    Left,
    Top,
    TopLeft,
    Right,
    Bottom,
    BottomRight,
    TopRight,
    BottomLeft
};
// The edge or corner at client point (x, y) of a w x h frame (caption
// elsewhere). Later tests replace earlier ones, so the corners win.
FrameHit captureHitTest(int x, int y, int w, int h);

// A typed side raised to the panel's side and lowered to the desktop's.
int clampTypedSide(int typed, int panelSide, int desktopSide);

// The frame's bounds for a capture area, intersected with the desktop so
// that the area never leaves the screen.
QRect boundsForCaptureArea(const QRect& area, const QRect& desktop);

// The frame of a window clipped to the desktop (empty when it misses it).
// A maximised window ends above the task bar of taskbarHeight pixels.
QRect snapAreaFor(const QRect& frame, const QRect& desktop, bool maximized, int taskbarHeight);

// ---- Screenshot region picker -------------------------------------------------

// Drag modes of the region picker.
enum PickMode {
    kPickNone = 0,
    kPickMove = 1,
    kPickLeft = 2,
    kPickTop = 3,
    kPickRight = 4,
    kPickBottom = 5,
    kPickTopLeft = 6,
    kPickTopRight = 7,
    kPickBottomRight = 8,
    kPickBottomLeft = 9,
};

// The mode at point (x, y) of a selection with edges l, t, r, b (right and
// bottom exclusive): edges and corners within 5 pixels when resizable, else
// move inside and none outside.
int pickHitTest(int x, int y, const QRect& selection, bool resizable);

// The selection after dragging from the press point by (dx, dy) in a mode,
// starting from the rectangle kept at the press; stays inside the picture
// of size `picture`, and an edge stays at least 5 pixels from its opposite.
QRect pickDrag(const QRect& start, int mode, int dx, int dy, QSize picture);

// The rectangle of the first drag from start to pointer, normalised; a
// pointer coordinate below the start's counts one more.
QRect pickSpan(QPoint start, QPoint pointer);

// A fixed-size selection centred in the picture and kept inside it; empty
// when the size does not fit the picture.
QRect pickFixedSelection(QSize fixed, QSize picture);

// OK is offered from 10 x 10.
bool pickSelectionAcceptable(const QRect& selection);

} // namespace sc
