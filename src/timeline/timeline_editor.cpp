// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/timeline_editor.h"

#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <cstdlib>

namespace sc {

namespace {

constexpr int32_t kRulerHeight = 28;
// A row takes 21 pixels and getBarRect fills 18 of them, so bars in neighbouring rows keep a gap
// of 3 pixels.
constexpr int32_t kRowPitch = 21;
// Bars keep at least this many frames between start and end.
constexpr int32_t kMinBarSpan = 20;
constexpr int kZoomAreaKind = 18;

// The right and bottom edges lie outside, so two rectangles that share an edge cannot both claim a
// pixel.
bool contains(const PixelRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Rectangles that only touch do not meet: a band ending at 40 leaves out a bar that starts at 40.
bool meets(const PixelRect& a, const PixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool isEmpty(const PixelRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool isAudioKind(uint8_t kind) {
    return kind == kTimelineKindSceneClip || kind == kTimelineKindEventClip;
}

} // namespace

// ---- Geometry ---------------------------------------------------------------------------

int32_t TKTimelineEditor::frameX(int32_t frame) const {
    // The left edge of the frame's column. Frames count from 1, hence the - 1: at zoom 2 and
    // scroll position 10, frame 11 is at 0 and frame 15 at 8. A frame scrolled off to the left
    // gives a negative x. The way back from a pixel is x / z + scrollPos() + 1.
    return (frame - m_timeline.scrollPos() - 1) * m_timeline.zoom();
}

// Both end frames belong to the bar, so its right edge is endFrame * z: at zoom 2 a bar over
// frames 1 to 30 spans x from 0 to 60. Row 1 starts one pixel below objectAreaBase(). With
// scrolled false the result ignores both scroll positions; snap asks for that form and takes off
// the vertical scroll itself.
PixelRect TKTimelineEditor::getBarRect(const TObjectData& data, bool scrolled) const {
    const int32_t z = m_timeline.zoom();
    const int32_t base = m_timeline.objectAreaBase();
    PixelRect r{(data.startFrame - 1) * z, base + kRowPitch * data.row - 20, data.endFrame * z,
                base + kRowPitch * data.row - 2};
    if (scrolled) {
        const int32_t dx = m_timeline.scrollPos() * z;
        const int32_t dy = m_timeline.vertScrollPos();
        r = PixelRect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
    }
    return r;
}

PixelRect TKTimelineEditor::getItemRect(int index, bool scrolled) const {
    TObjectData data;
    m_timeline.doGetObject(index, data);
    return getBarRect(data, scrolled);
}

PixelRect TKTimelineEditor::getPlayheadHandleRect() const {
    const int32_t x = frameX(m_timeline.getPlayhead());
    return {x - 4, 0, x + 5, kRulerHeight};
}

PixelRect TKTimelineEditor::getInsertTagRect() const {
    const int32_t x = frameX(m_timeline.getPlayhead());
    return {x + 7, 3, x + 23, 10};
}

// The left edge lies 7 pixels before the frame's column; the press stores the pointer's offset
// from that edge, and dragMark adds the 7 back. The top at 21 reaches into the ruler's 28 pixels,
// which is why hitTest asks the marks before the ruler. The vertical scroll is left out, so marks
// stay with the ruler.
PixelRect TKTimelineEditor::getMarkRect(int index) const {
    const TKTimelineMarks* marks = m_timeline.marks();
    const TKTimelineMark* mark = marks ? marks->getMark(index) : nullptr;
    if (!mark)
        return {};
    const int32_t x = frameX(mark->getFrame());
    return {x - 7, 21, x + 8, 36};
}

PixelRect TKTimelineEditor::getTransformationPointRect(int index) const {
    const TKTransformationPoints* points = m_timeline.transformationPoints();
    const TKTransformationPoint* point = points ? points->getItem(index) : nullptr;
    if (!point)
        return {};
    const int32_t x = frameX(point->getFrame());
    const int32_t dy = m_timeline.vertScrollPos();
    return {x - 5, 59 - dy, x + 6, 70 - dy};
}

// Covers the columns from the start of the move to the point's frame. The extra pixel on the right
// keeps the rectangle one pixel wide when the duration is 0, and pressLeft takes it off again for
// the grab offset.
PixelRect TKTimelineEditor::getTransformationMoveRect(int index) const {
    const TKTransformationPoints* points = m_timeline.transformationPoints();
    const TKTransformationPoint* point = points ? points->getItem(index) : nullptr;
    if (!point)
        return {};
    const int32_t dy = m_timeline.vertScrollPos();
    return {frameX(point->getFrame() - point->moveDuration()), 54 - dy,
            frameX(point->getFrame()) + 1, 75 - dy};
}

PixelRect TKTimelineEditor::getRubberBandRect() const {
    // A corner at 0, 0 means not set: pressLeft zeroes the moving corner, mouseRelease both
    // corners. Until the first move there is therefore no band, and selectInRubberBand leaves the
    // selection alone.
    if ((m_bandStartX == 0 && m_bandStartY == 0) || (m_bandX == 0 && m_bandY == 0))
        return {};
    PixelRect r{std::min(m_bandStartX, m_bandX), std::min(m_bandStartY, m_bandY),
                std::max(m_bandStartX, m_bandX), std::max(m_bandStartY, m_bandY)};
    const int32_t z = m_timeline.zoom();
    const int32_t s = m_timeline.scrollPos();
    const int32_t length = m_timeline.sceneLength();
    r.left = std::max(r.left, 0);
    int32_t right = m_timeline.bodyWidth() - 1;
    // With the scene's end in view the band stops at the right edge of the last frame. For length
    // 100, scroll position 40 and zoom 2 that is x = 120.
    if (length > 1 && m_timeline.isFrameVisible(length))
        right = std::min(right, (length - s) * z);
    r.right = std::min(r.right, right);
    const int32_t track = m_timeline.hasTransformationPoints() ? 21 : 0;
    // The tracks above the objects end at 54, or at 75 with key points. They scroll with the body,
    // so the upper limit sinks with the scroll position until it reaches 0.
    r.top = std::max(r.top, std::max(0, 54 + track - m_timeline.vertScrollPos()));
    r.bottom = std::min(r.bottom, m_timeline.bodyHeight() - 1);
    return isEmpty(r) ? PixelRect{} : r;
}

// ---- Hit test ---------------------------------------------------------------------------

TKHitResult TKTimelineEditor::hitTest(int32_t x, int32_t y) const {
    // Targets overlap, so the order of the tests is their priority and the first match wins. Marks
    // come before the ruler they reach into, and the scene's end comes before cursor motions,
    // points and bars. The code found here becomes the drag state of a left press, and hover asks
    // this same method, so pointer shape and press agree on the target.
    const TKTimeline& t = m_timeline;
    if (!t.active() || t.playing())
        return {};
    const int32_t z = t.zoom();
    const int32_t dy = t.vertScrollPos();

    // Runs from the last mark to the first, so of two that overlap the one with the higher index
    // is hit.
    if (const TKTimelineMarks* marks = t.marks(); marks && y > 20 && y < 36)
        for (int i = marks->getCount() - 1; i >= 0; --i)
            if (t.isFrameVisible(marks->getMark(i)->getFrame()) && contains(getMarkRect(i), x, y))
                return {kHitMark, i};

    if (y < kRulerHeight) {
        // The hit area is larger than the tag's rectangle, by 2 pixels on the left and 3 at the
        // bottom.
        PixelRect tag = getInsertTagRect();
        tag.left -= 2;
        tag.bottom += 3;
        if (contains(tag, x, y))
            return {kHitInsertTag, 0};
        return {kHitRuler, 0};
    }

    const int32_t selStart = t.getSelStart();
    const int32_t selEnd = t.getSelEnd();
    // The selection must cover more than one frame to have a handle at its end, which reaches 5
    // pixels to either side.
    if (y < t.bodyHeight() - 1 && selStart >= 0 && selEnd - selStart > 1 &&
        std::abs(x - (selEnd - t.scrollPos()) * z) <= 5)
        return {kHitSelectionEnd, 0};

    const int32_t length = t.sceneLength();
    if (y > 28 - dy && y < 36 - dy) {
        // The inverse of frameX: integer division maps the whole column to its frame. At zoom 4
        // and scroll position 0, x from 8 to 11 gives frame 3.
        const int32_t frame = x / z + t.scrollPos() + 1;
        if (frame <= length) {
            const int change = t.changeAt(frame);
            const TKFMFile* file = t.frameFile();
            // The last change has no next change to share a boundary with, so dragging it means
            // dragging the scene's end; index 1 tells pressSceneEnd to select that change as well.
            // While the changes are locked it stays a plain change, and pressChange refuses it.
            if (file && change == file->count() - 1 && !t.getChangesLocked())
                return {kHitSceneEnd, 1};
            return {kHitChange, change};
        }
    }
    // A strip of 11 pixels to the right of the last frame, at whatever height the tests above have
    // left open.
    const int32_t endColumn = (length - t.scrollPos()) * z;
    if (x >= endColumn && x <= endColumn + 10)
        return {kHitSceneEnd, 0};

    if (const TKCursors* cursors = t.cursors(); cursors && y > 37 - dy && y < 53 - dy) {
        for (int g = 0; g < cursors->groupCount(); ++g) {
            const TKCursorGroup* group = cursors->getGroup(g);
            if (!group->firstPoint())
                continue;
            const int32_t c1 = frameX(group->firstPoint()->getFrame());
            const int32_t c2 = frameX(group->lastPoint()->getFrame());
            // The body is tested first and stops one pixel before c2, so the end handle is left
            // with c2 to c2 + 3.
            if (x >= c1 + 1 && x <= c2 - 1)
                return {kHitCursorMotion, g};
            if (!cursors->locked() && group->pointCount() > 1 && x >= c2 - 1 && x <= c2 + 3)
                return {kHitCursorEnd, g};
        }
        return {};
    }

    if (t.hasTransformationPoints() && y > 54 - dy && y < 74 - dy) {
        const TKTransformationPoints* points = t.transformationPoints();
        for (int i = points->count() - 1; i >= 0; --i)
            if (t.isFrameVisible(points->getItem(i)->getFrame()) &&
                contains(getTransformationPointRect(i), x, y))
                return {kHitPoint, i};
        // A second loop, so that the marker of a visible point wins over the moves, even over a
        // move with a higher index.
        for (int i = points->count() - 1; i >= 0; --i) {
            const PixelRect move = getTransformationMoveRect(i);
            if (std::abs(x - move.left) <= 2)
                return {kHitPointMoveStart, i};
            if (x >= move.left && x < move.right)
                return {kHitPointMove, i};
        }
        return {};
    }

    if (y >= t.objectAreaBase() - dy && y < t.bodyHeight() - 1) {
        const int n = t.doGetObjectCount();
        for (int i = 0; i < n; ++i) {
            TObjectData data;
            t.doGetObject(i, data);
            if (data.skip)
                continue;
            const PixelRect bar = getBarRect(data, true);
            if (y < bar.top || y >= bar.bottom)
                continue;
            // The right edge is asked before the left one, so on a very narrow bar the right
            // handle wins. Both handles also reach 3 pixels outside the bar.
            if (data.resizable && std::abs(x - bar.right) <= 3)
                return {kHitBarRight, i};
            if (data.resizable && std::abs(x - bar.left) <= 3)
                return {kHitBarLeft, i};
            if (x >= bar.left && x < bar.right)
                return {kHitBar, i};
        }
    }
    return {};
}

// ---- Magnet ---------------------------------------------------------------------------

bool TKTimelineEditor::snap(int32_t& frame) {
    TKTimeline& t = m_timeline;
    // Moves frame onto the first candidate that is close enough and records the place in m_magnet;
    // otherwise frame stays as it was and the record stays empty. The first match counts, not the
    // nearest, in this order: items, cursor motions, character items, changes, key points.
    m_magnet = {};
    const int32_t dy = t.vertScrollPos();
    auto take = [&](int32_t candidate, int32_t y, int kind) {
        // One frame is the largest distance that attracts: for frame 100 the candidates 99 and 101
        // do, 98 does not.
        if (std::abs(frame - candidate) >= 2)
            return false;
        frame = candidate;
        m_magnet = {frameX(candidate), y - dy, kind};
        return true;
    };
    const int n = t.doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        t.doGetObject(i, data);
        // In a bar drag the selected items are the ones that move; a bar would otherwise catch on
        // its own edge and could not go by small steps.
        if (data.skip || data.selected)
            continue;
        const int32_t below = getBarRect(data, false).bottom + 1;
        if (take(data.startFrame, below, 1) || take(data.endFrame, below, 1))
            return true;
    }
    if (const TKCursors* cursors = t.cursors())
        for (int g = 0; g < cursors->groupCount(); ++g) {
            const TKCursorGroup* group = cursors->getGroup(g);
            if (!group->firstPoint())
                continue;
            if (take(group->firstPoint()->getFrame(), 53, 1) ||
                take(group->lastPoint()->getFrame(), 53, 1))
                return true;
        }
    if (t.characterShown())
        for (int32_t edge : t.character()->unselectedItemEdges())
            if (take(edge, t.objectAreaBase(), 1))
                return true;
    if (t.showAllChanges() && t.frameFile()) {
        // Tries the start of the change that holds the frame, and does so only while all changes
        // are shown.
        const int change = t.changeAt(frame);
        if (take(t.frameFile()->getFrameStart(change), 37, 1))
            return true;
    }
    if (const TKTransformationPoints* points = t.transformationPoints()) {
        const int state = t.dragState();
        for (int i = 0; i < points->count(); ++i) {
            // The dragged point must not catch on itself. The range test needs the codes of the
            // three point parts to stay next to one another in their enumeration.
            if (state >= kHitPoint && state <= kHitPointMoveStart && i == m_dragIndex)
                continue;
            const TKTransformationPoint* p = points->getItem(i);
            if (take(p->getFrame(), 75, 1) || take(p->getFrame() - p->moveDuration(), 75, 1))
                return true;
        }
    }
    return false;
}

// ---- Press ------------------------------------------------------------------------------

void TKTimelineEditor::projectModified() {
    m_timeline.host().projectModified();
}

// The clear has to come first, because it would take the new flag away again. The whole record is
// written back, so data must have been read from this index before the call.
void TKTimelineEditor::selectAlone(int index, TObjectData& data) {
    m_timeline.clearSelection();
    data.selected = 1;
    m_timeline.doSetObject(index, data);
}

// A press first ends whatever drag state was left. Only a left press can then start a drag, and
// only a right press can answer a menu; m_menuIndex keeps which item, motion, mark or point that
// menu is for.
TKTimelineMenu TKTimelineEditor::mousePress(int32_t x, int32_t y, bool right, bool ctrl,
                                            bool doubleClick) {
    (void)doubleClick;
    TKTimeline& t = m_timeline;
    t.setDragState(0);
    m_menuIndex = -1;
    const TKHitResult hit = hitTest(x, y);
    if (right)
        return pressRight(hit, x, y);
    pressLeft(hit, x, y, ctrl);
    return TKTimelineMenu::None;
}

// Selects what was hit or moves the playhead to it before the menu is answered, so that the menu's
// commands find the right target.
TKTimelineMenu TKTimelineEditor::pressRight(const TKHitResult& hit, int32_t x, int32_t y) {
    TKTimeline& t = m_timeline;
    const auto& events = t.events();
    m_menuIndex = hit.index;
    switch (hit.code) {
    case kHitRuler:
        if (contains(getPlayheadHandleRect(), x, y) && t.canSplitScene())
            return TKTimelineMenu::Split;
        return TKTimelineMenu::None;
    case kHitBar:
    case kHitBarLeft:
    case kHitBarRight: {
        TObjectData data;
        t.doGetObject(hit.index, data);
        if (isAudioKind(data.kind)) {
            selectAlone(hit.index, data);
            t.refresh();
            t.setPlayhead(data.startFrame);
            return TKTimelineMenu::Audio;
        }
        // A right press on one of several selected items keeps them all selected for the group
        // menu. A locked item, or one outside the selection, gets selected alone instead.
        if (!data.locked && data.selected && hasMultipleSelectedItems())
            return TKTimelineMenu::ObjectSelection;
        selectAlone(hit.index, data);
        t.refresh();
        t.setPlayhead(data.startFrame);
        if (events.onSelectionChange)
            events.onSelectionChange();
        return TKTimelineMenu::Object;
    }
    case kHitCursorMotion:
    case kHitCursorEnd:
        t.cursors()->setSelectedGroup(hit.index);
        t.refresh();
        return TKTimelineMenu::Cursor;
    case kHitMark:
        t.setPlayhead(t.marks()->getMark(hit.index)->getFrame());
        return TKTimelineMenu::Mark;
    case kHitPoint:
    case kHitPointMove:
    case kHitPointMoveStart:
        t.setPlayhead(t.transformationPoints()->getItem(hit.index)->getFrame());
        return TKTimelineMenu::Transformation;
    default:
        break;
    }
    // The scene menu belongs to the empty area under the tracks, which begins at 54, or at 75 with
    // key points, less the vertical scroll.
    const int32_t below = 54 + (t.hasTransformationPoints() ? 21 : 0) - t.vertScrollPos();
    if (hit.code == kHitNone && y >= below)
        return TKTimelineMenu::Scene;
    return TKTimelineMenu::None;
}

// Turns the hit into a drag state and stores what the moves need: the pressed position, a grab
// offset or a limit. Where a drag uses a snapshot, it is saved after selection and playhead have
// been set, because the moves restore it and must find that state again.
void TKTimelineEditor::pressLeft(const TKHitResult& hit, int32_t x, int32_t y, bool ctrl) {
    TKTimeline& t = m_timeline;
    const auto& events = t.events();
    const int32_t z = t.zoom();
    switch (hit.code) {
    case kHitNone:
        t.setDragState(kHitRubberBand);
        m_bandActive = true;
        m_bandStartX = x;
        m_bandStartY = y;
        m_bandX = m_bandY = 0;
        t.clearSelection();
        t.saveSnapshot();
        t.refresh();
        if (events.onSelectionChange)
            events.onSelectionChange();
        break;
    case kHitRuler: {
        t.setDragState(kHitRuler);
        // A press on the handle leaves the playhead where it is; elsewhere on the ruler the
        // playhead jumps to the pressed column.
        const bool onHandle = contains(getPlayheadHandleRect(), x, y);
        if (!onHandle)
            t.setPlayhead(x / z + t.scrollPos() + 1);
        const int32_t p = t.getPlayhead();
        // dragPlayhead turns this round: for an unmoved pointer (x - m_grabOffset) / z +
        // scrollPos() gives p again, so the playhead does not jump at the first move.
        m_grabOffset = x - (p - t.scrollPos()) * z;
        // With Ctrl on the handle an existing selection is extended from its fixed end, selFrom;
        // otherwise a new one starts at the playhead.
        if (ctrl) {
            if (onHandle && t.selFrom() >= 0)
                t.setSelection(t.selFrom(), p);
            else
                t.setSelection(p, p);
            t.updateToolbar();
        }
        if (events.onPreviewBegin)
            events.onPreviewBegin();
        break;
    }
    case kHitInsertTag:
        t.setDragState(kHitInsertTag);
        m_pressX = x;
        m_grabOffset = x - (t.getPlayhead() - t.scrollPos()) * z;
        // Fixes the frame where time goes in. The count starts at 0, so a press without a move
        // inserts nothing, not even silence at the release.
        t.setInsertTime(t.getPlayhead(), 0);
        t.clearSelection();
        if (events.onSelectionChange)
            events.onSelectionChange();
        t.saveSnapshot();
        break;
    case kHitSceneEnd:
        if (!pressSceneEnd(hit.index, x))
            return;
        break;
    case kHitChange:
        if (!pressChange(hit.index, x))
            return;
        break;
    case kHitCursorMotion:
    case kHitCursorEnd:
        if (!pressMotion(hit, x, ctrl))
            return;
        break;
    case kHitSelectionEnd: {
        t.setDragState(kHitSelectionEnd);
        m_pressX = x;
        const int32_t start = t.getSelStart();
        const int32_t end = t.getSelEnd();
        // Written back before the snapshot is saved, so that selFrom is the start of the range
        // after each restore.
        t.setSelection(start, end);
        m_lengthAtPress = end - start;
        t.saveSnapshot();
        break;
    }
    case kHitBar: {
        TObjectData data;
        t.doGetObject(hit.index, data);
        if (data.locked) {
            selectAlone(hit.index, data);
            t.setPlayhead(data.startFrame);
            if (events.onSelectionChange)
                events.onSelectionChange();
            t.refresh();
            return; // a locked bar only gets selected
        }
        t.setDragState(kHitBar);
        m_dragIndex = hit.index;
        m_pressX = x;
        m_pressY = y;
        m_grabOffset = x - getBarRect(data, true).left;
        if (TKCursors* cursors = t.cursors())
            cursors->setSelectedGroup(-1);
        // Ctrl toggles this bar alone. A plain press on a selected bar keeps the whole selection,
        // so that the bars can be dragged together.
        if (ctrl) {
            data.selected = data.selected ? 0 : 1;
        } else if (!data.selected) {
            t.clearSelection();
            data.selected = 1;
        }
        t.doSetObject(hit.index, data);
        if (events.onSelectionChange)
            events.onSelectionChange();
        t.setPlayhead(data.startFrame);
        // Looked up again by the item pointer, in case the callbacks above changed the order of
        // the items. The index has to match the snapshot saved next, from which dragBars reads
        // where the bar came from.
        m_dragIndex = std::max(t.findItem(data.item), 0);
        t.saveSnapshot();
        if (t.view())
            t.view()->sidePanelChanged();
        break;
    }
    case kHitBarLeft:
    case kHitBarRight: {
        TObjectData data;
        t.doGetObject(hit.index, data);
        if (data.locked)
            return;
        t.clearSelection();
        t.setDragState(hit.code);
        m_dragIndex = hit.index;
        m_pressX = x;
        // A keystroke item may not leave the recorded change in which it ends at the press; -1
        // means that no change limits the drag.
        m_keystrokeChange = data.isKeystroke ? t.changeAt(data.endFrame) : -1;
        data.selected = 1;
        t.doSetObject(hit.index, data);
        if (events.onSelectionChange)
            events.onSelectionChange();
        t.setPlayhead(hit.code == kHitBarLeft ? data.startFrame : data.endFrame);
        m_dragIndex = std::max(t.findItem(data.item), 0);
        t.saveSnapshot();
        if (t.view())
            t.view()->sidePanelChanged();
        break;
    }
    case kHitMark:
        t.setDragState(kHitMark);
        m_dragIndex = hit.index;
        m_grabOffset = x - getMarkRect(hit.index).left;
        t.clearSelection();
        if (events.onSelectionChange)
            events.onSelectionChange();
        t.setPlayhead(t.marks()->getMark(hit.index)->getFrame());
        break;
    case kHitPoint:
    case kHitPointMove:
    case kHitPointMoveStart: {
        const TKTransformationPoint* point = t.transformationPoints()->getItem(hit.index);
        t.setDragState(hit.code);
        m_dragIndex = hit.index;
        const PixelRect move = getTransformationMoveRect(hit.index);
        // The offsets differ in sign: dragPoint adds its offset, dragMoveStart subtracts it. A
        // grab of the move is measured from the point's own column, because that drag shifts the
        // point too.
        if (hit.code == kHitPoint)
            m_grabOffset = frameX(point->getFrame()) - x;
        else if (hit.code == kHitPointMove)
            m_grabOffset = move.right - 1 - x;
        else
            m_grabOffset = x - move.left;
        t.clearSelection();
        if (events.onSelectionChange)
            events.onSelectionChange();
        t.setPlayhead(hit.code == kHitPointMoveStart ? point->getFrame() - point->moveDuration()
                                                     : point->getFrame());
        // The drag of a point or its move can be undone.
        t.saveSnapshot();
        break;
    }
    default:
        return;
    }
    // Reached by the cases that end in break; a refused press and a press on a locked bar return
    // before it.
    projectModified();
}

// ---- Move -------------------------------------------------------------------------------

void TKTimelineEditor::mouseMove(int32_t x, int32_t y, bool ctrl) {
    // The drag state alone picks the handler, so the pointer may leave the part it pressed.
    // Handlers that restore the snapshot apply the whole distance since the press, so rounding and
    // clamping do not add up from move to move.
    TKTimeline& t = m_timeline;
    switch (t.dragState()) {
    case kHitRuler:
        dragPlayhead(x, ctrl);
        break;
    case kHitRubberBand:
        m_bandX = x;
        m_bandY = y;
        selectInRubberBand();
        t.refresh();
        if (t.events().onSelectionChange)
            t.events().onSelectionChange();
        break;
    case kHitSelectionEnd: {
        t.beginUpdate();
        t.restoreSnapshot();
        const int32_t from = t.selFrom();
        // With 40 frames at the press, zoom 2 and the pointer 30 pixels further right, 55 frames
        // are asked for.
        const int32_t length = (x - m_pressX) / t.zoom() + m_lengthAtPress;
        const int32_t used = t.stretchTimeRange(length, false, from, t.selTo());
        // The stretch may use more frames than were asked for, so selection and playhead follow
        // its answer.
        t.setSelection(from, from + used);
        t.setPlayhead(from + used);
        t.endUpdate();
        t.updateToolbar();
        break;
    }
    case kHitBar:
        dragBars(x, y);
        break;
    case kHitBarLeft:
    case kHitBarRight:
        dragBarEdge(x, t.dragState() == kHitBarRight);
        break;
    case kHitMark:
        dragMark(x);
        break;
    case kHitPoint:
    case kHitPointMove:
        dragPoint(x);
        break;
    case kHitPointMoveStart:
        dragMoveStart(x);
        break;
    case kHitInsertTag:
        dragInsertTime(x);
        break;
    case kHitSceneEnd:
        dragSceneEnd(x);
        break;
    case kHitChange:
        dragChangeBoundary(x);
        break;
    case kHitCursorMotion:
        dragMotion(x);
        break;
    case kHitCursorEnd:
        stretchMotion(x);
        break;
    default:
        break;
    }
}

// Sets the playhead from the pointer and arms autoScrollStep when the pointer is within one second
// of an edge, which is 60 pixels at zoom 2. Scrolling right needs a scene that goes on past the
// body, scrolling left needs something scrolled off.
void TKTimelineEditor::dragPlayhead(int32_t x, bool ctrl) {
    TKTimeline& t = m_timeline;
    const int32_t z = t.zoom();
    const int32_t width = t.bodyWidth();
    const int32_t second = z * 30;
    const bool endRight = (t.sceneLength() - t.scrollPos()) * z > width;
    if (x > width - second && endRight)
        m_autoScrollTag = 1;
    else if (x < second && t.scrollPos() > 0)
        m_autoScrollTag = -1;
    else
        m_autoScrollTag = 0;
    // The pointer may be outside the body by now; the clamp keeps the playhead in view while the
    // scroll steps carry it on. The inner max keeps the bounds in order for a body narrower than
    // 11 pixels.
    if (m_autoScrollTag != 0)
        x = std::clamp(x, 6, std::max(6, width - 5));
    t.setPlayhead((x - m_grabOffset) / z + t.scrollPos());
    if (ctrl) {
        const int32_t p = t.getPlayhead();
        if (t.selFrom() < 0)
            t.setSelection(p, p);
        else
            t.setSelection(t.selFrom(), p);
        t.updateToolbar();
    }
}

// Moves the selected items by the distance that the pressed bar goes. Each move starts from the
// snapshot, works out frames and rows from the pressed bar's saved record, applies them to the
// whole selection and then lets the scene grow to hold the result.
void TKTimelineEditor::dragBars(int32_t x, int32_t y) {
    TKTimeline& t = m_timeline;
    if (m_autoScrollTag != 0)
        return;
    t.beginUpdate();
    t.restoreSnapshot();
    const TObjectData origin = t.getSnapshotItem(m_dragIndex);
    int32_t df = (x - m_pressX) / t.zoom();
    if (t.magnet()) {
        int32_t frame = origin.startFrame + df;
        // The start edge has the first choice. A snap changes df and not the bar itself, so the
        // whole selection shifts by the same amount.
        if (snap(frame)) {
            df = frame - origin.startFrame;
        } else {
            frame = origin.endFrame + df - 1;
            if (snap(frame))
                df = frame - origin.endFrame - 1;
        }
    }
    // Rows are as tall as they are drawn (21 px), so a drop lands on the row
    // under the pointer.
    const int32_t top = t.objectAreaBase() - t.vertScrollPos();
    // With the pointer 25 pixels below the top of row 1, 25 / 21 + 1 = 2, so a bar that came from
    // row 1 is asked to move by one row.
    const int32_t rows = (y - top) / kRowPitch + 1 - origin.row;
    moveSelectedObjects(df, rows);
    if (t.characterShown())
        t.character()->moveSelectedItems(df);
    t.extendSceneToObjects();
    TObjectData moved;
    // Read back because a limit may have stopped the bar short of df; the playhead takes the start
    // it really got.
    t.doGetObject(m_dragIndex, moved);
    t.setPlayhead(moved.startFrame);
    t.endUpdate();
    if (t.view())
        t.view()->sidePanelChanged();
}

// Replaces one edge in the saved record and writes that record back. Unlike dragBars it follows
// the pointer's column, not the distance from the press. The limits come after the magnet: first
// the minimum span, then the keystroke's change and, for the left edge, frame 1.
void TKTimelineEditor::dragBarEdge(int32_t x, bool right) {
    TKTimeline& t = m_timeline;
    t.beginUpdate();
    t.restoreSnapshot();
    TObjectData data = t.getSnapshotItem(m_dragIndex);
    const TKFMFile* file = t.frameFile();
    const int32_t z = t.zoom();
    if (!right) {
        // The frame whose column holds the pointer.
        int32_t start = x / z + t.scrollPos() + 1;
        if (t.magnet()) {
            int32_t c = start;
            if (snap(c)) {
                // A candidate that would make the bar too short is dropped together with the
                // magnet record, so no snap shows that was not taken.
                if (c + kMinBarSpan < data.endFrame)
                    start = c;
                else
                    clearMagnet();
            }
        }
        start = std::min(start, data.endFrame - kMinBarSpan);
        if (data.isKeystroke && file && m_keystrokeChange >= 0)
            start = std::max(start, file->getFrameStart(m_keystrokeChange));
        start = std::max(start, 1);
        data.startFrame = start;
    } else {
        // No + 1 here: the right edge is drawn at endFrame * z, so a pointer exactly on it gives
        // endFrame back.
        int32_t end = x / z + t.scrollPos();
        if (t.magnet()) {
            int32_t c = end;
            if (snap(c)) {
                // A snap that is taken ends the bar one frame before the candidate: next to a bar
                // that starts at 101 it ends at 100, and the two share no frame.
                if (data.startFrame + kMinBarSpan < c)
                    end = c - 1;
                else
                    clearMagnet();
            }
        }
        end = std::max(end, data.startFrame + kMinBarSpan);
        // Ends a keystroke item before the next change begins: with that change starting at 91,
        // end is at most 90. The last change sets no upper limit.
        if (data.isKeystroke && file && m_keystrokeChange >= 0 &&
            m_keystrokeChange + 1 < file->count())
            end = std::min(end, file->getFrameStart(m_keystrokeChange + 1) - 1);
        if (end > t.sceneLength() && t.frameFile()) {
            TKFMFile* frames = t.frameFile();
            // Extra frames count from the start of the last change: end 120 with that change
            // starting at 91 gives 29. Without a change there is no such start, and the length is
            // set directly.
            if (frames->count() > 0)
                frames->setExtraFrames(end - frames->getFrameStart(frames->count() - 1));
            else
                frames->setLength(end);
            frames->clearFrameTable();
        }
        data.endFrame = end;
    }
    t.doSetObject(m_dragIndex, data);
    t.resolveRowOverlaps(true);
    // For the right edge the playhead goes to the first frame after the bar, whose column begins
    // at the drawn edge.
    t.setPlayhead(right ? data.endFrame + 1 : data.startFrame);
    t.endUpdate();
}

// Works on the mark selected in the list, not on m_dragIndex, and does nothing without one. No
// snapshot is needed, as the position is worked out anew from the pointer at each move.
void TKTimelineEditor::dragMark(int32_t x) {
    TKTimeline& t = m_timeline;
    TKTimelineMarks* marks = t.marks();
    if (!marks || marks->selected() < 0)
        return;
    const int m = marks->selected();
    // The pointer's offset into the mark's rectangle stays, so the mark
    // does not jump at the first move.
    int32_t position = (x - m_grabOffset + 7) / t.zoom() + t.scrollPos() + 1;
    // Keeps 5 frames to either neighbour, so the marks cannot change order: between marks at 100
    // and 130 this one stays within 105 to 125. The scene's limits come last and win.
    if (const TKTimelineMark* previous = marks->getMark(m - 1))
        position = std::max(position, previous->getFrame() + 5);
    if (const TKTimelineMark* next = marks->getMark(m + 1))
        position = std::min(position, next->getFrame() - 5);
    position = std::max(position, 1);
    position = std::min(position, t.sceneLength());
    marks->getMark(m)->setPosition(position);
    t.setPlayhead(position);
    t.refresh();
}

// Serves the point and its move alike: both shift the point and keep the duration. The magnet
// tries the point's frame first and then the start of its move.
void TKTimelineEditor::dragPoint(int32_t x) {
    TKTimeline& t = m_timeline;
    TKTransformationPoints* points = t.transformationPoints();
    TKTransformationPoint* point = points ? points->getItem(m_dragIndex) : nullptr;
    if (!point)
        return;
    const int32_t duration = point->moveDuration();
    int32_t frame = (x + m_grabOffset) / t.zoom() + t.scrollPos() + 1;
    bool snapped = false;
    if (t.magnet()) {
        int32_t f = frame;
        if (snap(f)) {
            frame = f;
            snapped = true;
        } else {
            int32_t start = frame - duration;
            if (snap(start)) {
                frame = start + duration;
                snapped = true;
            }
        }
    }
    const int32_t wanted = frame;
    frame = std::max(frame, 2);
    const TKTransformationPoint* previous = points->getItem(m_dragIndex - 1);
    // The move may not start before the previous point: with that one at 50 and a duration of 20,
    // the frame is at least 70. On the other side the start of the next point's move is the limit,
    // or one frame past the scene's end.
    frame = std::max(frame, (previous ? previous->getFrame() : 1) + duration);
    const TKTransformationPoint* next = points->getItem(m_dragIndex + 1);
    frame = std::min(frame, next ? next->getFrame() - next->moveDuration() : t.sceneLength() + 1);
    // A limit has pulled the point away from the place it snapped to, so the magnet record no
    // longer fits.
    if (snapped && frame != wanted)
        clearMagnet();
    point->setFrame(frame);
    t.setPlayhead(frame);
    t.refresh();
}

// The point itself stays; the new start is stored as a duration before it. A pointer to the right
// of the point gives 0, not a negative duration.
void TKTimelineEditor::dragMoveStart(int32_t x) {
    TKTimeline& t = m_timeline;
    TKTransformationPoints* points = t.transformationPoints();
    TKTransformationPoint* point = points ? points->getItem(m_dragIndex) : nullptr;
    if (!point)
        return;
    const int32_t frame = point->getFrame();
    int32_t start = (x - m_grabOffset) / t.zoom() + t.scrollPos() + 1;
    if (t.magnet())
        snap(start);
    int32_t duration = std::max(frame - start, 0);
    const TKTransformationPoint* previous = points->getItem(m_dragIndex - 1);
    // The move may not reach back past the previous point: with this point at 100 and the previous
    // at 70, the duration is at most 30.
    duration = std::min(duration, frame - (previous ? previous->getFrame() : 1));
    duration = std::max(duration, 0);
    point->setMoveDuration(duration);
    t.setPlayhead(frame - duration);
    t.refresh();
}

// Adds to the frames and rows the items have now, so the caller must restore the snapshot first.
// Each item is limited by itself and keeps its length; one that meets a limit stops there while
// the others go on, and the old distances return when the drag goes back.
void TKTimelineEditor::moveSelectedObjects(int32_t frames, int32_t rows) {
    TKTimeline& t = m_timeline;
    const int n = t.doGetObjectCount();
    const int32_t maxRow = t.maxRow();
    const TKFMFile* file = t.frameFile();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        t.doGetObject(i, data);
        if (data.skip || data.locked || !data.selected)
            continue;
        const int32_t span = data.endFrame - data.startFrame;
        // Taken before the shift, because the change that held the item at the press is the one
        // that bounds it.
        const int change = data.isKeystroke ? t.changeAt(data.startFrame) : -1;
        data.startFrame += frames;
        data.endFrame += frames;
        data.row += rows;
        if (data.isKeystroke && file) {
            int first = 1;
            int last = 1;
            file->getFrameRange(change, first, last);
            // For a change over frames 50 to 90 and a span of 10, a start of 45 becomes 50 to 60,
            // and an end of 95 becomes 80 to 90.
            if (data.startFrame < first) {
                data.startFrame = first;
                data.endFrame = first + span;
            } else if (data.endFrame > last) {
                data.endFrame = last;
                data.startFrame = last - span;
            }
        }
        if (data.startFrame < 1) {
            data.startFrame = 1;
            data.endFrame = 1 + span;
        }
        // One row past the last used one is allowed, so a drop can open a new row. maxRow was read
        // before the loop, which gives the whole selection the same limit.
        data.row = std::clamp(data.row, 1, maxRow + 1);
        t.doSetObject(i, data);
        if (data.kind == kZoomAreaKind && data.isObject && t.events().onZoomAreaMoved)
            if (TKBase* zoom = timelineObject(data))
                t.events().onZoomAreaMoved(*zoom);
    }
    // Waits until the whole selection is in place, as items may overlap for a moment while the
    // loop moves them one by one.
    t.resolveRowOverlaps(true);
}

// Writes the flag of the items in view at each move, so a bar that the band has left is deselected
// again. Items outside the visible frames keep their state.
void TKTimelineEditor::selectInRubberBand() {
    TKTimeline& t = m_timeline;
    const PixelRect band = getRubberBandRect();
    if (isEmpty(band))
        return;
    const int32_t s = t.scrollPos();
    const int32_t visible = t.getVisibleFrameCount();
    const int n = t.doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        t.doGetObject(i, data);
        if (data.skip || data.startFrame > s + visible || data.endFrame < s)
            continue;
        data.selected = meets(getBarRect(data, true), band) ? 1 : 0;
        t.doSetObject(i, data);
    }
}

// ---- Recorded time ----------------------------------------------------------------------

bool TKTimelineEditor::pressSceneEnd(int index, int32_t x) {
    // Index 0 is the strip after the last frame, 1 the last change itself; the changes lock
    // refuses the latter. False means that no drag has begun, so pressLeft does not report the
    // project as modified.
    TKTimeline& t = m_timeline;
    TKFMFile* file = t.frameFile();
    if (!file)
        return false;
    if (index > 0 && t.getChangesLocked()) {
        t.host().refusedBeep();
        return false;
    }
    t.clearSelection();
    t.setDragState(kHitSceneEnd);
    m_pressX = x;
    m_sceneEndIndex = index;
    // dragSceneEnd needs its limit as extra frames, not as a scene length. With 40 extra frames,
    // length 200 and minimum length 180, the limit is 40 - 20 = 20.
    m_extraAtPress = file->extraFrames();
    // The extra frames that give the shortest length allowed.
    m_minLimit = m_extraAtPress - (t.sceneLength() - t.minimumSceneLength());
    if (index == 1)
        t.setSelection(t.changeStart(t.changeCount() - 1), t.sceneLength() + 1);
    t.refresh();
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    t.saveSnapshot();
    return true;
}

// Prepares the drag of the change's end, which is the start of the change after it. m_dragIndex
// keeps the change in front of that boundary, and the selection shows how long it is.
bool TKTimelineEditor::pressChange(int change, int32_t x) {
    TKTimeline& t = m_timeline;
    if (t.getChangesLocked()) {
        t.host().refusedBeep();
        return false;
    }
    t.clearSelection();
    t.setDragState(kHitChange);
    // The last change has no boundary after it: its end is the scene end.
    m_dragIndex = change + 1 < t.changeCount() ? change : -1;
    // Still an accepted press: the drag state is set, but dragChangeBoundary and mouseRelease see
    // the negative index and leave the boundary work out.
    if (m_dragIndex < 0)
        return true;
    m_boundaryAtPress = t.changeStart(change + 1);
    m_grabOffset = (m_boundaryAtPress - t.scrollPos()) * t.zoom() - x;
    m_minLimit = t.changeBoundaryLimit(change);
    t.setSelection(t.changeStart(change), m_boundaryAtPress);
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    t.setPlayhead(t.changeStart(change));
    t.updateToolbar();
    t.saveSnapshot();
    return true;
}

// Inserts the frames of the whole drag anew at each move, into the restored state. The silence for
// audio clips waits for mouseRelease, because the snapshot holds no audio and each move would add
// more of it.
void TKTimelineEditor::dragInsertTime(int32_t x) {
    TKTimeline& t = m_timeline;
    // A pointer to the left of the press counts as no distance, so this drag adds time but takes
    // none out.
    x = std::max(x, m_pressX);
    const int32_t count = (x - m_grabOffset) / t.zoom() + t.scrollPos() - t.insertFrame();
    t.beginUpdate();
    t.restoreSnapshot();
    t.setInsertTime(t.insertFrame(), count);
    t.insertTimeAt(t.insertFrame(), count);
    t.endUpdate();
    t.updateHorzScrollBar();
    t.updateToolbar();
    if (t.view())
        t.view()->sidePanelChanged();
}

// Needs no restore, as the extra frames are worked out from their number at the press. With 40
// then, zoom 2 and the pointer 50 pixels to the left, 15 are asked for, which a limit of 20 raises
// to 20.
void TKTimelineEditor::dragSceneEnd(int32_t x) {
    TKTimeline& t = m_timeline;
    TKFMFile* file = t.frameFile();
    if (!file)
        return;
    const int32_t extra = std::max(m_extraAtPress + (x - m_pressX) / t.zoom(), m_minLimit);
    file->setExtraFrames(extra);
    file->clearFrameTable();
    if (m_sceneEndIndex == 1)
        t.setSelection(t.selFrom(), t.sceneLength() + 1);
    t.updateHorzScrollBar();
    t.refresh();
}

void TKTimelineEditor::dragChangeBoundary(int32_t x) {
    TKTimeline& t = m_timeline;
    if (m_dragIndex < 0 || t.getChangesLocked())
        return;
    int32_t b = (x + m_grabOffset) / t.zoom() + t.scrollPos();
    b = std::max(b, m_minLimit);
    // Measured from the press, because the restore below puts the boundary back there before each
    // step. With the boundary at 91 and b = 100, delta is 9.
    const int32_t delta = b - m_boundaryAtPress;
    t.beginUpdate();
    t.restoreSnapshot();
    // Set after the restore, which would otherwise bring back the selection of the press.
    t.setSelection(t.changeStart(m_dragIndex), m_boundaryAtPress + delta);
    t.moveChangeBoundary(m_dragIndex + 1, delta, true);
    t.resolveRowOverlaps(false);
    t.endUpdate();
    t.updateHorzScrollBar();
    t.updateToolbar();
    if (t.view())
        t.view()->sidePanelChanged();
}

// Motions move alone between their neighbours and stretch up to the next
// one; the drag with later changes and time is not offered.
bool TKTimelineEditor::pressMotion(const TKHitResult& hit, int32_t x, bool ctrl) {
    TKTimeline& t = m_timeline;
    TKCursors* cursors = t.cursors();
    if (!cursors || hit.index < 0 || hit.index >= cursors->groupCount())
        return false;
    if (t.getCursorsLocked()) {
        t.host().refusedBeep();
        return false;
    }
    t.clearSelection();
    int index = hit.index;
    const TKCursorGroup* group = cursors->getGroup(index);
    const int32_t p = t.getPlayhead();
    // Ctrl right of the playhead inside the motion drags its second part.
    if (hit.code == kHitCursorMotion && ctrl && p > group->firstPoint()->getFrame() &&
        p < group->lastPoint()->getFrame() && x > frameX(p)) {
        // The second part follows the first in the list, so index goes up and the group is fetched
        // again. The split happens before the snapshot is saved, hence the moves that restore it
        // keep both parts.
        cursors->splitGroup(index, p);
        ++index;
        group = cursors->getGroup(index);
        t.host().repaintCanvas();
    }
    t.setDragState(hit.code);
    m_dragIndex = index;
    cursors->setSelectedGroup(index);
    const int32_t first = group->firstPoint()->getFrame();
    m_grabOffset = x - (first - t.scrollPos()) * t.zoom();
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    t.setPlayhead(first);
    t.saveSnapshot();
    return true;
}

namespace {

// The frames a motion may span: from the previous motion's last frame (or
// frame 1) to the next motion's first frame (or the scene end + 1).
void motionRoom(const TKCursors& cursors, int index, int32_t length, int32_t& low, int32_t& high) {
    low = 1;
    high = length + 1;
    if (const TKCursorGroup* previous = index > 0 ? cursors.getGroup(index - 1) : nullptr)
        if (previous->lastPoint())
            low = previous->lastPoint()->getFrame();
    if (const TKCursorGroup* next = cursors.getGroup(index + 1))
        if (next->firstPoint())
            high = next->firstPoint()->getFrame();
}

} // namespace

// Shifts the motion's points by one common amount, so it keeps its shape and length. At the press
// the wanted shift is 0, because m_grabOffset was measured from the first frame.
void TKTimelineEditor::dragMotion(int32_t x) {
    editMotion([&](TKCursorGroup& group, int32_t low, int32_t high) {
        TKTimeline& t = m_timeline;
        const int32_t first = group.firstPoint()->getFrame();
        const int32_t last = group.lastPoint()->getFrame();
        const int32_t wanted = (t.scrollPos() * t.zoom() + x - m_grabOffset) / t.zoom() - first;
        // A motion over frames 50 to 80, between one that ends at 40 and one that starts at 100,
        // may shift by -10 to 20. The inner max keeps the upper bound from falling below the lower
        // one when there is too little room, which std::clamp does not allow.
        const int32_t shift = std::clamp(wanted, low - first, std::max(high - last, low - first));
        for (int k = 0; k < group.pointCount(); ++k)
            group.getPoint(k)->setTime(group.getPoint(k)->time() + shift);
        t.setPlayhead(first + shift);
    });
}

// Holds the first point in place and scales the times of the others about it, so their relative
// spacing stays the same.
void TKTimelineEditor::stretchMotion(int32_t x) {
    editMotion([&](TKCursorGroup& group, int32_t, int32_t high) {
        const TKTimeline& t = m_timeline;
        const double first = group.firstPoint()->time();
        const double last = group.lastPoint()->time();
        // The end stays a frame after the start and before the next motion.
        const int32_t end = std::clamp(x / t.zoom() + t.scrollPos(), int32_t(first) + 1,
                                       std::max(high, int32_t(first) + 1));
        // A motion without any duration cannot be scaled: the divisor below would be 0.
        if (last <= first)
            return;
        // A motion over 10 to 30 whose end is pulled to 50 gives scale 2, and a point at 20 goes
        // to 10 + 10 * 2 = 30.
        const double scale = (end - first) / (last - first);
        for (int k = 0; k < group.pointCount(); ++k) {
            TKPoint* point = group.getPoint(k);
            point->setTime(first + (point->time() - first) * scale);
        }
    });
}

// The frame around both motion drags: goes back to the state of the press, finds the free room
// between the neighbours, runs edit on the motion and then renews its selection and the cursor
// cache. The motion is fetched after the restore, since that puts the cursor data back.
void TKTimelineEditor::editMotion(
    const std::function<void(TKCursorGroup& group, int32_t low, int32_t high)>& edit) {
    TKTimeline& t = m_timeline;
    TKCursors* cursors = t.cursors();
    if (!cursors || t.getCursorsLocked())
        return;
    t.beginUpdate();
    t.restoreSnapshot();
    if (TKCursorGroup* group = cursors->getGroup(m_dragIndex); group && group->firstPoint()) {
        int32_t low = 1;
        int32_t high = 1;
        motionRoom(*cursors, m_dragIndex, t.sceneLength(), low, high);
        edit(*group, low, high);
        cursors->setSelectedGroup(m_dragIndex);
        cursors->invalidateCache();
    }
    t.endUpdate();
    t.host().repaintCanvas();
}

// ---- Release ----------------------------------------------------------------------------

void TKTimelineEditor::mouseRelease() {
    // Does what the moves leave out, such as merging motions that now touch and bringing row
    // count, scroll range and total duration up to date. The drag state is reset after the switch,
    // which still needs it.
    TKTimeline& t = m_timeline;
    switch (t.dragState()) {
    case kHitRuler:
        if (t.events().onPreviewEnd)
            t.events().onPreviewEnd();
        break;
    case kHitRubberBand:
        m_bandActive = false;
        m_bandStartX = m_bandStartY = m_bandX = m_bandY = 0;
        break;
    case kHitSelectionEnd:
        t.updateObjectRowCount();
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    case kHitInsertTag:
        if (TKCursors* cursors = t.cursors(); cursors && cursors->mergeAdjacentGroups()) {
            cursors->setCurrentFrame(t.getPlayhead());
            t.host().repaintCanvas();
        }
        // Runs once for the whole drag, with the frame and count that the last move stored.
        t.insertSilenceInClips(t.insertFrame(), t.insertCount());
        if (t.events().onPreviewEnd)
            t.events().onPreviewEnd();
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    case kHitSceneEnd:
        if (m_sceneEndIndex == 1)
            t.setSelection(-1, -1);
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    case kHitChange:
        if (m_dragIndex >= 0) {
            // The selection showed the dragged change and goes with the end of the drag.
            t.setSelection(-1, -1);
            if (TKCursors* cursors = t.cursors(); cursors && cursors->mergeAdjacentGroups())
                t.host().repaintCanvas();
        }
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    case kHitCursorMotion:
    case kHitCursorEnd:
        if (TKCursors* cursors = t.cursors(); cursors && cursors->mergeAdjacentGroups()) {
            // Merging changes the indexes of the motions, so the one to select is found again by
            // the playhead; when the playhead is inside none, the selection is cleared.
            const TKGroupLocation at = cursors->findGroupAt(t.getPlayhead());
            cursors->setSelectedGroup(at.inside ? at.index : -1);
            t.host().repaintCanvas();
        }
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    case kHitBar:
    case kHitBarLeft:
    case kHitBarRight:
        t.updateObjectRowCount();
        if (t.events().onTimingChanged)
            t.events().onTimingChanged();
        t.updateHorzScrollBar();
        t.host().updateStatusText();
        break;
    default:
        break;
    }
    m_magnet = {};
    m_autoScrollTag = 0;
    t.setDragState(0);
    t.refresh();
    t.updateToolbar();
}

// Each step scrolls by one frame and takes the playhead along, so it keeps its place in the view
// while the pointer rests near an edge. It needs a playhead drag for which dragPlayhead has set
// the direction.
void TKTimelineEditor::autoScrollStep(bool ctrl) {
    TKTimeline& t = m_timeline;
    if (t.dragState() != kHitRuler || m_autoScrollTag == 0)
        return;
    t.beginUpdate();
    t.setScrollPos(t.scrollPos() + m_autoScrollTag);
    t.setPlayhead(t.getPlayhead() + m_autoScrollTag);
    if (ctrl && t.selFrom() >= 0)
        t.setSelection(t.selFrom(), t.getPlayhead());
    t.endUpdate();
    // Stops at either end of the scene; a later pointer move near an edge can set the direction
    // again.
    if (t.scrollPos() <= 0 || t.getPlayhead() <= 1 || t.getPlayhead() >= t.sceneLength())
        m_autoScrollTag = 0;
}

// ---- Hover ------------------------------------------------------------------------------

TKHoverInfo TKTimelineEditor::hover(int32_t x, int32_t y) const {
    const TKTimeline& t = m_timeline;
    const TKHitResult hit = hitTest(x, y);
    TKHoverInfo info;
    switch (hit.code) {
    case kHitRuler:
        if (contains(getPlayheadHandleRect(), x, y))
            info.hint = "CTRL+Drag to select";
        break;
    case kHitInsertTag:
        info.hint = "Add extra time";
        info.pointer = TKTimelinePointer::Move;
        break;
    case kHitSceneEnd:
        info.pointer =
            hit.index == 1 ? TKTimelinePointer::Move : TKTimelinePointer::HorizontalResize;
        break;
    case kHitChange:
        if (!t.getChangesLocked())
            info.pointer = TKTimelinePointer::Move;
        break;
    case kHitSelectionEnd:
    case kHitPointMoveStart:
    case kHitBarLeft:
    case kHitBarRight:
        info.pointer = TKTimelinePointer::HorizontalResize;
        break;
    case kHitBar:
    case kHitMark:
    case kHitPoint:
    case kHitPointMove:
        info.pointer = TKTimelinePointer::Move;
        break;
    case kHitCursorMotion: {
        // hitTest reports only motions that have points, so the first and last point need no check
        // here.
        const TKCursorGroup* group = t.cursors()->getGroup(hit.index);
        const int32_t p = t.getPlayhead();
        const int32_t first = group->firstPoint()->getFrame();
        const int32_t last = group->lastPoint()->getFrame();
        // The same conditions under which pressMotion splits the motion.
        if (p > first && p < last && x > frameX(p))
            info.hint = "CTRL+Drag to split cursor motion";
        else if (p == first && t.frameFile() && t.frameFile()->count() > 1)
            info.hint = "CTRL+Drag to freely move";
        if (!t.getCursorsLocked())
            info.pointer = TKTimelinePointer::Move;
        break;
    }
    case kHitCursorEnd: {
        const TKCursorGroup* group = t.cursors()->getGroup(hit.index);
        const int32_t p = t.getPlayhead();
        if (p > group->firstPoint()->getFrame() && p < group->lastPoint()->getFrame())
            info.hint = "CTRL+Drag to span multiple frames";
        info.pointer = TKTimelinePointer::HorizontalResize;
        break;
    }
    default:
        break;
    }
    return info;
}

// ---- Toolbar helpers --------------------------------------------------------------------

bool TKTimelineEditor::hasMultipleSelectedItems() const {
    int count = 0;
    // Stops at the second selected item. Skipped records do not count, even when they are flagged
    // as selected.
    for (const TObjectData& data : m_timeline.readItems())
        if (!data.skip && data.selected && ++count > 1)
            return true;
    return false;
}

// Goes to the start of the time selection, or to frame 1 without one. The target is worked out
// first, because clearSelection drops the time selection along with the items' flags; setSelection
// then puts it back, so in the end only the items are deselected.
void TKTimelineEditor::goToFirst() {
    TKTimeline& t = m_timeline;
    const int32_t from = t.selFrom();
    const int32_t to = t.selTo();
    const int32_t target = t.getSelStart() >= 0 ? t.getSelStart() : 1;
    t.clearSelection();
    t.setSelection(from, to);
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    t.setPlayhead(target);
    // The target lands 210 frames into the view. Near the scene's start the position is negative,
    // and setScrollPos raises it to 0.
    if (!t.isPlayheadVisible())
        t.setScrollPos(target - 210);
}

// The counterpart of goToFirst. Without a time selection the target is one frame past the scene's
// last.
void TKTimelineEditor::goToLast() {
    TKTimeline& t = m_timeline;
    const int32_t from = t.selFrom();
    const int32_t to = t.selTo();
    const int32_t target = t.getSelEnd() >= 0 ? t.getSelEnd() : t.sceneLength() + 1;
    t.clearSelection();
    t.setSelection(from, to);
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    t.setPlayhead(target);
    // With 300 frames visible and target 1000 the view starts at 910, which leaves 210 frames
    // after the target.
    if (!t.isPlayheadVisible())
        t.setScrollPos(target - t.getVisibleFrameCount() + 210);
}

// Changes the zoom about an anchor frame that keeps its pixel position: the playhead when it is in
// view, else the middle of the view, though not past the last frame. Positions 1 and 2 are the
// zooms themselves, and any other gives 4.
void TKTimelineEditor::zoomBarChanged(int position) {
    TKTimeline& t = m_timeline;
    const int32_t z = t.zoom();
    const int32_t zoom = position == 1 ? 1 : position == 2 ? 2 : 4;
    const int32_t s = t.scrollPos();
    const int32_t p = t.getPlayhead();
    int32_t anchor;
    if (p >= s && p <= s + t.getVisibleFrameCount())
        anchor = p;
    else
        anchor = std::min(s + (t.bodyWidth() / 2) / z, t.sceneLength());
    t.beginUpdate();
    // Has to come before setScrollPos, because the number of visible frames, and with it the limit
    // of the scroll position, depends on the zoom.
    t.setZoom(zoom);
    // From zoom 2 to 4 with scroll position 100 and anchor 140 this gives 140 - 40 * 2 / 4 = 120.
    // The anchor was 40 frames or 80 pixels from the left edge and is now 20 frames from it, still
    // 80 pixels.
    t.setScrollPos(anchor - (anchor - s) * z / zoom);
    t.endUpdate();
}

} // namespace sc
