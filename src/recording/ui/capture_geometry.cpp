// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_geometry.h"

#include <algorithm>

namespace sc {

namespace {

// Rectangles from their edges, right and bottom exclusive.
QRect fromEdges(int l, int t, int r, int b) {
    // Crossed edges give a negative width or height, which captureRegion detects with isValid().
    return QRect(l, t, r - l, b - t);
}
int rightOf(const QRect& r) {
    // QRect::right() and bottom() return the last pixel inside, one less than the exclusive edges
    // used in this geometry.
    return r.x() + r.width();
}
int bottomOf(const QRect& r) {
    return r.y() + r.height();
}

} // namespace

QRect captureRectFor(const QRect& bounds, StatusPlace status) {
    const int f = kCaptureFrameWidth;
    // Bounds of 800 x 600 at the origin give 796 x 596 at (2, 2). A status bar cuts the height to
    // 569, and a bar on top also moves the area down to y 29.
    QRect r = fromEdges(bounds.x() + f, bounds.y() + f, rightOf(bounds) - f, bottomOf(bounds) - f);
    if (status != StatusPlace::Hidden) {
        r.setHeight(r.height() - kCaptureStatusHeight);
        if (status == StatusPlace::Top)
            r.translate(0, kCaptureStatusHeight);
    }
    return r;
}

StatusPlace statusPlaceFor(const QRect& bounds, const QRect& desktop) {
    // The comparison is strict, so a bar that would just touch the desktop's edge does not fit. On
    // a desktop ending at 1080, a frame ending at 1052 has room below and one ending at 1053 does
    // not.
    if (bottomOf(bounds) + kCaptureStatusHeight < bottomOf(desktop))
        return StatusPlace::Bottom;
    if (bounds.y() - kCaptureStatusHeight > desktop.y())
        return StatusPlace::Top;
    return StatusPlace::Hidden;
}

QRegion captureRegion(QSize size, StatusPlace status, const QRect& panel, bool panelVisible,
                      bool grips) {
    const int w = size.width(), h = size.height(), f = kCaptureFrameWidth;
    const int s = kCaptureStatusHeight;
    // Works in window coordinates by starting solid, cutting the hole and then adding parts back.
    // The order matters: a panel or grip added before the cut would lose whatever overlaps the
    // hole.
    QRegion region(0, 0, w, h);
    QRect inner;
    switch (status) {
    case StatusPlace::Hidden:
        inner = fromEdges(f, f, w - f, h - f);
        break;
    case StatusPlace::Top:
        // For a 200 x 150 window this hole runs from (2, 29) to (198, 148), leaving the bar and
        // the frame solid.
        inner = fromEdges(f, s + f, w - f, h - f);
        break;
    case StatusPlace::Bottom:
        inner = fromEdges(f, f, w - f, h - s - f);
        break;
    }
    // A window too small for its borders gives crossed edges; nothing is cut then and the window
    // stays solid.
    if (inner.isValid())
        region -= QRegion(inner);
    if (panelVisible)
        region += QRegion(panel);
    if (status == StatusPlace::Top)
        region += QRegion(0, 0, w, s + f);
    else if (status == StatusPlace::Bottom)
        region += QRegion(0, h - s - f, w, s + f);
    // The grips fill 10 pixel squares at the bottom right, top right and bottom left corners,
    // covering more than the thin frame.
    if (panelVisible && grips) {
        const int g = kCaptureGripSize;
        region += QRegion(w - g, h - g, g, g);
        region += QRegion(w - g, 0, g, g);
        region += QRegion(0, h - g, g, g);
    }
    return region;
}

FrameHit captureHitTest(int x, int y, int w, int h) {
    // In a 200 x 150 frame, point (1, 5) is first Left and then TopLeft, as corner zones reach 10
    // pixels along each side. Where zones overlap in a tiny frame, the last matching test decides.
    FrameHit hit = FrameHit::Caption;
    if (x <= 2)
        hit = FrameHit::Left;
    if (y <= 2)
        hit = FrameHit::Top;
    if (x <= 10 && y <= 10)
        hit = FrameHit::TopLeft;
    if (x >= w - 2)
        hit = FrameHit::Right;
    if (y >= h - 2)
        hit = FrameHit::Bottom;
    if (x >= w - 10 && y >= h - 10)
        hit = FrameHit::BottomRight;
    if (x >= w - 10 && y <= 10)
        hit = FrameHit::TopRight;
    if (x <= 10 && y >= h - 10)
        hit = FrameHit::BottomLeft;
    return hit;
}

int clampTypedSide(int typed, int panelSide, int desktopSide) {
    // The panel's side wins over a smaller desktop. With a panel of 300 and a desktop of 1920,
    // typing 100 gives 300 and 5000 gives 1920.
    return std::min(std::max(typed, panelSide), std::max(desktopSide, panelSide));
}

QRect boundsForCaptureArea(const QRect& area, const QRect& desktop) {
    QRect a = area;
    // An empty desktop rectangle means no limits are applied.
    if (!desktop.isEmpty()) {
        // Keep the size where it fits and move the area onto the desktop;
        // cut only what is larger than the desktop.
        a.setWidth(std::min(a.width(), desktop.width()));
        a.setHeight(std::min(a.height(), desktop.height()));
        // The sizes were cut first, so the upper bound cannot fall below the lower one, as
        // std::clamp requires. An area 400 wide at x 1800 on a 1920 wide desktop moves to 1520.
        a.moveLeft(std::clamp(a.x(), desktop.x(), rightOf(desktop) - a.width()));
        a.moveTop(std::clamp(a.y(), desktop.y(), bottomOf(desktop) - a.height()));
    }
    const int f = kCaptureFrameWidth;
    // Growing by the frame width undoes captureRectFor with a hidden status bar. An area at x 0
    // therefore gets bounds starting at -2, with the frame itself off the desktop.
    return a.adjusted(-f, -f, f, f);
}

QRect snapAreaFor(const QRect& frame, const QRect& desktop, bool maximized, int taskbarHeight) {
    if (!frame.intersects(desktop))
        return {};
    int l = std::max(frame.x(), desktop.x());
    int t = std::max(frame.y(), desktop.y());
    int r = std::min(rightOf(frame), rightOf(desktop));
    int b = std::min(bottomOf(frame), bottomOf(desktop));
    // The bottom is replaced, not merely limited: a desktop ending at 1080 with a task bar of 40
    // gives 1040 wherever the window ended.
    if (maximized)
        b = bottomOf(desktop) - taskbarHeight;
    // Checked after the replacement, since a tall task bar can lift the bottom above the top.
    if (r <= l || b <= t)
        return {};
    return fromEdges(l, t, r, b);
}

// ---- Screenshot region picker -------------------------------------------------

int pickHitTest(int x, int y, const QRect& sel, bool resizable) {
    const int l = sel.x(), t = sel.y(), r = rightOf(sel), b = bottomOf(sel);
    if (resizable) {
        // Distances of 0 to 4 pixels count, on either side of the edge.
        auto near = [](int a, int e) { return std::abs(a - e) < 5; };
        {
            const bool nl = near(x, l), nt = near(y, t), nr = near(x, r), nb = near(y, b);
            // Corners are tested before edges because a point near a corner is also near both of
            // its edges.
            if (nt && nl)
                return kPickTopLeft;
            if (nr && nt)
                return kPickTopRight;
            if (nr && nb)
                return kPickBottomRight;
            if (nb && nl)
                return kPickBottomLeft;
            if (nl)
                return kPickLeft;
            if (nt)
                return kPickTop;
            if (nr)
                return kPickRight;
            if (nb)
                return kPickBottom;
        }
    }
    return x >= l && x < r && y >= t && y < b ? kPickMove : kPickNone;
}

QRect pickDrag(const QRect& start, int mode, int dx, int dy, QSize picture) {
    const int W = picture.width(), H = picture.height();
    int l = start.x(), t = start.y(), r = rightOf(start), b = bottomOf(start);
    if (mode == kPickMove) {
        const int w = r - l, h = b - t;
        // The size is kept while moving. The inner max keeps the clamp bounds in order for a
        // selection wider than the picture, which is then held at 0.
        l = std::clamp(l + dx, 0, std::max(0, W - w));
        t = std::clamp(t + dy, 0, std::max(0, H - h));
        return QRect(l, t, w, h);
    }
    // A corner mode sets one horizontal and one vertical flag, so the four edge steps cover all
    // eight handles while the opposite edges stay put.
    const bool left = mode == kPickLeft || mode == kPickTopLeft || mode == kPickBottomLeft;
    const bool right = mode == kPickRight || mode == kPickTopRight || mode == kPickBottomRight;
    const bool top = mode == kPickTop || mode == kPickTopLeft || mode == kPickTopRight;
    const bool bottom = mode == kPickBottom || mode == kPickBottomLeft || mode == kPickBottomRight;
    // The distance to the opposite edge is limited first, then the picture's border. With edges
    // 100 and 200, dragging the left one by 150 stops at 195 instead of crossing.
    if (left)
        l = std::max(0, std::min(l + dx, r - 5));
    if (right)
        r = std::min(W, std::max(r + dx, l + 5));
    if (top)
        t = std::max(0, std::min(t + dy, b - 5));
    if (bottom)
        b = std::min(H, std::max(b + dy, t + 5));
    return fromEdges(l, t, r, b);
}

QRect pickSpan(QPoint start, QPoint pointer) {
    // From start 10, a pointer at 15 spans 10 to 15, while a pointer at 5 spans 6 to 10. A pointer
    // still on the start gives an empty rectangle.
    int x = pointer.x() < start.x() ? pointer.x() + 1 : pointer.x();
    int y = pointer.y() < start.y() ? pointer.y() + 1 : pointer.y();
    return fromEdges(std::min(start.x(), x), std::min(start.y(), y), std::max(start.x(), x),
                     std::max(start.y(), y));
}

QRect pickFixedSelection(QSize fixed, QSize picture) {
    if (fixed.width() <= 0 || fixed.height() <= 0 || fixed.width() > picture.width() ||
        fixed.height() > picture.height())
        return {};
    // Each half is rounded down separately, yet the result still fits: 99 in 100 starts at 1 and
    // ends at 100.
    return QRect(picture.width() / 2 - fixed.width() / 2, picture.height() / 2 - fixed.height() / 2,
                 fixed.width(), fixed.height());
}

bool pickSelectionAcceptable(const QRect& selection) {
    // The empty rectangle from pickFixedSelection fails this test too.
    return selection.width() >= 10 && selection.height() >= 10;
}

} // namespace sc
