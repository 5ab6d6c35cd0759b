// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "platform/accessibility.h"
#include "recording/recorded_cursor.h"
#include "recording/recorded_marks.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>
#include <string>

namespace sc {

// Input codes the full-motion recorder takes (the hook's codes).
inline constexpr int kHookPress = 0;
inline constexpr int kHookRelease = 1;
inline constexpr int kHookSecondRelease = 4;
inline constexpr int kHookMove = 6;

// Cursor events of the state machine.
inline constexpr int kCursorMove = 0;
inline constexpr int kCursorPress = 1;
inline constexpr int kCursorRelease = 2;
inline constexpr int kCursorSecondRelease = 6;

// Name of the mark of a drag and drop.
inline constexpr const char* kDragAndDropMarkName = "Drag and drop";
// The hint of the capture window's tray icon: a click on it stops the take,
// and its mark is not kept.
inline constexpr const char* kTrayIconHint = "Morvek Show Crafter - Click here to stop recording";

// A rectangle in screen coordinates as the cursor stores it: intersected
// with the capture area and made relative to it; all zero when it is empty
// or covers the whole area.
PixelRect clipToCaptureRect(const QRect& rect, const QRect& capture);

// The role of a clicked element as it is stored: a linked text is a link,
// an element without a role counts as a push button.
int normaliseRecordedRole(int role, int state);

// What the cursor recorder asks of the desktop.
struct CursorRecorderDesktop {
    // The pointer's picture now and its hot spot; false to keep the last one.
    std::function<bool(QImage& picture, int& hotX, int& hotY)> pointerImage;
    // The element under a screen point.
    std::function<bool(QPoint point, AccessibleElement& element)> elementAt;
    // The frame of the foreground window; nullopt when there is none.
    std::function<std::optional<QRect>()> foregroundWindow;
};

// The cursor state machine of a full-motion take: turns moves, presses and
// releases into cursor motions with clicks and drags, asks which element
// was clicked, and makes the marks of described clicks and of drags.
// Single-threaded: the mouse thread owns it.
class TCursorRecorder {
public:
    struct Options {
        QRect captureRect;
        bool autoMark = false;
        // Whether the action text templates have an action for a role
        // group (role - 1); without it every role counts as having one.
        std::function<bool(int group)> hasTemplateActions;
    };

    TCursorRecorder(Options options, CursorRecorderDesktop desktop);

    RecordedCursor& cursor() { return m_cursor; }
    const RecordedCursor& cursor() const { return m_cursor; }
    RecordedMarks& marks() { return m_marks; }
    const RecordedMarks& marks() const { return m_marks; }
    // Called after each change of the marks.
    void setOnMarksChanged(std::function<void()> f) { m_onMarksChanged = std::move(f); }

    // A hook event (0 press, 1 release, 4 second-button release, 6 move) at
    // a screen point and a take time; points outside the capture area are
    // moved to its nearest edge; other codes are ignored.
    void handleEvent(int code, int x, int y, double time);
    // One cursor event (kinds 0, 1, 2, 6) at a point relative to the area.
    void addCursorEvent(int x, int y, int kind, double time);
    // The end of the take: short motions removed, clicks made single, and
    // the mark of a click on the own tray icon dropped.
    void finish();

private:
    void newGroup(double time);
    void addPoint(int x, int y, double time);
    void updatePointerImage();
    void recordClickedElement(int x, int y, double time);

    Options m_options;
    CursorRecorderDesktop m_desktop;
    RecordedCursor m_cursor;
    RecordedMarks m_marks;
    std::function<void()> m_onMarksChanged;
    double m_lastEventTime = -1000.0;
    bool m_afterClick = false;
    QImage m_pointer;
    int m_hotX = 0;
    int m_hotY = 0;
};

} // namespace sc
