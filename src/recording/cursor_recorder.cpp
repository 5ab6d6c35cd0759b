// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/cursor_recorder.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// A new motion starts after a pause of more than this many frames.
constexpr double kGroupGapFrames = 15.0;
// A release at least this long after the last move, or this far from the
// press, ends a drag rather than a click.
constexpr double kDragHeldFrames = 5.0;
constexpr int64_t kDragDistance = 15;

} // namespace

PixelRect clipToCaptureRect(const QRect& rect, const QRect& capture) {
    // An all-zero result stands for "no particular rectangle"; a rectangle covering the whole area
    // gives the same.
    if (rect.isEmpty())
        return {};
    const QRect clipped = rect.intersected(capture);
    if (clipped.isEmpty() || clipped == capture)
        return {};
    // Right and bottom are exclusive, hence left + width, as QRect::right() is one less. With the
    // area at (100, 50), a 200 × 100 rectangle at (50, 100) gives 0, 50, 150, 150.
    return {clipped.left() - capture.left(), clipped.top() - capture.top(),
            clipped.left() + clipped.width() - capture.left(),
            clipped.top() + clipped.height() - capture.top()};
}

int normaliseRecordedRole(int role, int state) {
    // A state of -1 means unknown and has every bit set, so without the check it would pass as
    // linked.
    if (role == role::Text && state != -1 && (state & state::Linked))
        role = role::Link;
    // The two steps chain: no role becomes a split button, which the next step turns into a push
    // button.
    if (role == role::NoRole)
        role = role::SplitButton;
    if (role == role::SplitButton)
        role = role::PushButton;
    return role;
}

TCursorRecorder::TCursorRecorder(Options options, CursorRecorderDesktop desktop)
    : m_options(std::move(options)), m_desktop(std::move(desktop)) {
    // The default refuses negative groups, so an element that was not found (role -1, group -2)
    // gets no mark.
    if (!m_options.hasTemplateActions)
        m_options.hasTemplateActions = [](int group) { return group >= 0; };
}

void TCursorRecorder::handleEvent(int code, int x, int y, double time) {
    const QRect& r = m_options.captureRect;
    // The area's right and bottom edges (exclusive ones) count as inside.
    x = std::clamp(x, r.left(), r.left() + r.width());
    y = std::clamp(y, r.top(), r.top() + r.height());
    int kind;
    switch (code) {
    case kHookPress:
        kind = kCursorPress;
        break;
    case kHookRelease:
        kind = kCursorRelease;
        break;
    case kHookSecondRelease:
        kind = kCursorSecondRelease;
        break;
    case kHookMove:
        kind = kCursorMove;
        break;
    default:
        // Leaves before the time is noted, so an ignored code does not shorten the next gap.
        return;
    }
    addCursorEvent(x - r.left(), y - r.top(), kind, time);
}

void TCursorRecorder::addCursorEvent(int x, int y, int kind, double time) {
    // A negative time means no event yet. The first event, whatever its kind, opens the first
    // motion with its point.
    if (m_lastEventTime < 0) {
        m_lastEventTime = time;
        newGroup(time);
        addPoint(x, y, time);
        return;
    }
    const double gap = time - m_lastEventTime;
    m_lastEventTime = time;

    if (kind == kCursorMove || kind == kCursorPress || kind == kCursorSecondRelease) {
        if (gap > kGroupGapFrames) {
            newGroup(time);
        } else if (m_afterClick) {
            // The first move or press after a click opens a new motion, which leaves the click at
            // the end of the one before.
            newGroup(time);
            m_afterClick = false;
        }
        if (kind == kCursorPress) {
            if (m_cursor.groupCount() > 0) {
                // The click belongs to the motion that led to it; the press point added below
                // becomes its last point.
                m_cursor.setClickKind(kRecClickSingle);
                recordClickedElement(x, y, time);
            }
            m_afterClick = true;
        } else if (kind == kCursorSecondRelease) {
            if (m_cursor.groupCount() > 0)
                m_cursor.setClickKind(kRecClickSingle);
            m_afterClick = true;
        }
        addPoint(x, y, time);
        return;
    }
    if (kind != kCursorRelease)
        return;

    // The flag is still set because no move has cleared it. It stays set, so the next move starts
    // a new motion.
    if (m_afterClick) {
        // No movement since the press.
        addPoint(x, y, time);
        return;
    }
    const int n = m_cursor.groupCount();
    if (n < 2)
        return;
    // The press ended the motion before the last; the last one holds the
    // movement since.
    const RecordedGroup& pressed = m_cursor.groups()[size_t(n) - 2];
    const RecordedGroup& moved = m_cursor.groups()[size_t(n) - 1];
    if (pressed.points.empty() || moved.points.empty())
        return;
    // The press point is the last one of its motion, so the distance runs from press to release,
    // whatever the path between.
    const RecordedPoint& p = pressed.points.back();
    const double dx = double(x) - p.x, dy = double(y) - p.y;
    const auto distance = int64_t(std::nearbyint(std::sqrt(dx * dx + dy * dy)));
    const double held = time - moved.points.back().time;
    // The distance is rounded first: an offset of (9, 12) gives 15 and is a drag. The time counts
    // from the last move, not from the press, so a short drag held still for 5 frames before the
    // release counts too.
    if (held >= kDragHeldFrames || distance >= kDragDistance) {
        // The mark goes to the whole frame in which the movement began: a first point at 42.7
        // gives 42.
        const double firstFrame = std::trunc(moved.points.front().time);
        m_cursor.setClickKind(kRecClickDrag);
        addPoint(x, y, time);
        // A negative result means that no mark was added, so nobody is notified.
        if (m_marks.addMark(kDragAndDropMarkName, firstFrame) >= 0 && m_onMarksChanged)
            m_onMarksChanged();
    } else {
        // A small slip during a click is no motion of its own: it joins the pressed one again,
        // which ends as a single click.
        m_cursor.mergeWithNext(n - 2);
        m_cursor.setClickKind(kRecClickSingle);
        addPoint(x, y, time);
    }
    m_afterClick = true;
}

void TCursorRecorder::newGroup(double time) {
    m_cursor.addGroup();
    const int n = m_cursor.groupCount();
    if (n >= 2) {
        const RecordedGroup& before = m_cursor.groups()[size_t(n) - 2];
        if (!before.points.empty()) {
            // The new motion starts where the last one ended, but at the new time, so the path has
            // no jump. It is a copy because addPoint() changes the recording it comes from.
            const RecordedPoint from = before.points.back();
            m_cursor.addPoint(from.x, from.y, from.pointer, time);
        }
    }
}

void TCursorRecorder::addPoint(int x, int y, double time) {
    if (m_cursor.groupCount() == 0)
        return;
    // Refreshed for each point, so that a point refers to the picture shown at that moment.
    updatePointerImage();
    const int pointer = m_cursor.findOrAddPointer(m_pointer, m_hotX, m_hotY);
    m_cursor.addPoint(x, y, pointer, time);
}

void TCursorRecorder::updatePointerImage() {
    if (!m_desktop.pointerImage)
        return;
    QImage picture;
    int hx = 0, hy = 0;
    // The call fills locals, so a failed one leaves the last picture and hot spot in place.
    if (m_desktop.pointerImage(picture, hx, hy)) {
        m_pointer = picture;
        m_hotX = hx;
        m_hotY = hy;
    }
}

void TCursorRecorder::recordClickedElement(int x, int y, double time) {
    const QRect& capture = m_options.captureRect;
    PixelRect window;
    if (m_desktop.foregroundWindow)
        if (const std::optional<QRect> frame = m_desktop.foregroundWindow())
            window = clipToCaptureRect(*frame, capture);

    std::string name;
    int role = -1, state = -1;
    PixelRect element;
    AccessibleElement found;
    // The point is relative to the area, so its origin is added back for the lookup on the screen.
    // If nothing is found, the role and state stay -1 and the rectangle zero.
    if (m_desktop.elementAt &&
        m_desktop.elementAt(QPoint(x + capture.left(), y + capture.top()), found)) {
        name = found.name;
        state = found.state;
        role = normaliseRecordedRole(found.role, found.state);
        element = clipToCaptureRect(found.location, capture);
    }
    m_cursor.setElement(window, element, name, role, state);

    const RecordedGroup* g = m_cursor.lastGroup();
    // A mark needs automatic marking, a named element and a template for its role; the click
    // itself is stored either way.
    if (m_options.autoMark && g && !g->elementName.empty() &&
        m_options.hasTemplateActions(role - 1)) {
        RecordedAction action{x, y, g->elementName, role, state};
        if (m_marks.addRecordedMark(action, time) >= 0 && m_onMarksChanged)
            m_onMarksChanged();
    }
}

void TCursorRecorder::finish() {
    m_cursor.removeShortMotions();
    const int n = m_marks.count();
    if (n > 0) {
        // Only the last mark is examined, since the click that stops the take comes at its end; an
        // earlier mark with this name stays.
        const RecordedMark& last = m_marks.mark(n - 1);
        if (last.hasAction && last.action.controlName == kTrayIconHint) {
            m_marks.deleteMark(n - 1);
            if (m_onMarksChanged)
                m_onMarksChanged();
        }
    }
}

} // namespace sc
