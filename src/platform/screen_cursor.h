// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

// A pointer image as the desktop gives it: pixels 0xAARRGGBB with the colour
// premultiplied by alpha, rows top to bottom.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // Changes whenever the pointer image changes, so callers can skip
    // converting an image they already have.
    uint64_t serial = 0;
    std::vector<uint32_t> pixels;
};

// Indexes of the program's standard pointer shapes (the values stored with
// cursor pictures).
enum class StandardCursor : int {
    Arrow = -2,
    Cross = -3,
    IBeam = -4,
    SizeNESW = -6,
    SizeNS = -7,
    SizeNWSE = -8,
    SizeWE = -9,
    UpArrow = -10,
    HourGlass = -11,
    Drag = -12,
    NoDrop = -13,
    HSplit = -14,
    VSplit = -15,
    MultiDrag = -16,
    SQLWait = -17,
    No = -18,
    AppStart = -19,
    Help = -20,
    HandPoint = -21,
    SizeAll = -22,
};

// Source of pointer images. Chosen at first use: in a Wayland session the
// screen share's pointer data, else X11 (XFixes) when a display with that
// extension is present, else one that has no images.
class ScreenCursor {
public:
    virtual ~ScreenCursor() = default;
    // The image of the pointer shown on the screen now.
    virtual bool currentCursor(CursorImage& image) = 0;
    // The desktop theme's image of a standard shape.
    virtual bool standardCursor(StandardCursor shape, CursorImage& image) = 0;
};

std::unique_ptr<ScreenCursor> makeNoneScreenCursor();
// Nullptr without a display or without the XFixes extension.
std::unique_ptr<ScreenCursor> makeX11ScreenCursor();
// The pointer data of the current screen share (none without one).
std::unique_ptr<ScreenCursor> makeScreenShareCursor();

// The process-wide instance (thread-safe).
ScreenCursor& screenCursor();

} // namespace sc
