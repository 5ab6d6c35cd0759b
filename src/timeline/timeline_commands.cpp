// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline's commands on the time selection, items, cursor motions and
// marks.
#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"

#include <algorithm>

namespace sc {

// Cuts the time selection out and closes the gap. getSelEnd() is one past the last selected frame,
// so a selection from 10 to 20 gives a = 10, b = 19 and d = 10. Cursor, key points and character
// are cut here, while onDeleteRange has to take the range out of the rest. The snapshot is
// dropped, so Undo cannot bring the range back.
bool TKTimeline::deleteSelection() {
    const int32_t a = getSelStart();
    const int32_t b = getSelEnd() - 1;
    if (a < 1 || b < a)
        return false;
    const int32_t d = b - a + 1;
    clearSnapshot();
    beginUpdate();
    clearSelection();
    if (m_cursors && m_cursors->groupCount() > 0) {
        m_cursors->setSelectedGroup(-1);
        m_cursors->invalidateCache();
        m_cursors->deleteFrameRange(a, b, true);
        if (m_cursors->mergeAdjacentGroups())
            m_host->repaintCanvas();
    }
    if (m_points) {
        // Runs backwards because a deletion shifts the indexes of the later points. With the range
        // above, a point at 15 goes and one at 25 moves to 15.
        for (int i = m_points->count() - 1; i >= 0; --i) {
            TKTransformationPoint* point = m_points->getItem(i);
            const int f = point->getFrame();
            if (f >= a && f <= b)
                m_points->deleteAt(i);
            else if (f > b)
                point->setTime(point->time() - d);
        }
        m_points->setSelected(-1);
    }
    // The scene takes the marks with the range, so that it can re-point
    // the links to marks that go.
    if (m_character)
        m_character->deleteFrameRange(a, b);
    if (m_events.onDeleteRange)
        m_events.onDeleteRange(a, b);
    if (m_marks)
        m_marks->setSelected(-1);
    resolveRowOverlaps(false);
    endUpdate();
    updateHorzScrollBar();
    // The scroll range has just shrunk; setting the same position again clamps it to the new
    // limit.
    setScrollPos(m_scrollPos);
    syncSidePanelToPlayhead();
    updateToolbar();
    m_host->repaintCanvas();
    m_host->projectModified();
    m_host->updateStatusText();
    return true;
}

// A failure does not stop the method: the playhead still goes to the start of the range, the
// selection is cleared and the project counts as modified. The return value and error tell the
// caller.
bool TKTimeline::eraseSelection(std::string* error) {
    const int32_t a = getSelStart();
    const int32_t b = getSelEnd() - 1;
    if (a < 1 || b < a)
        return false;
    clearSnapshot();
    beginUpdate();
    std::string why;
    bool done = true;
    if (m_events.onEraseRange)
        done = m_events.onEraseRange(a, b, why);
    else if (m_frameFile)
        done = m_frameFile->deleteTimeRange(a, b, false).ok();
    // Dropping the last pictures may shorten the store: the timing stays.
    if (m_frameFile && m_frameFile->getLength() < b)
        m_frameFile->setLength(b);
    setPlayhead(a);
    clearSelection();
    endUpdate();
    updateToolbar();
    m_host->repaintCanvas();
    m_host->projectModified();
    if (!done && error)
        *error = why;
    return done;
}

void TKTimeline::splitScene() {
    clearSnapshot();
    beginUpdate();
    clearSelection();
    endUpdate();
    // Called after endUpdate, so that what the scene does to the timeline runs outside this
    // method's update lock.
    if (m_events.onSplitScene)
        m_events.onSplitScene();
}

void TKTimeline::setItemVisibility(int index, int how) {
    TObjectData data;
    doGetObject(index, data);
    if (data.skip || !data.resizable)
        return;
    // Saved once the item is known to be resizable, so a refused call keeps the earlier undo step.
    saveSnapshot();
    if (how == 0 || how == 2)
        data.startFrame = 1;
    if (how == 0 || how == 1)
        data.endFrame = sceneLength();
    doSetObject(index, data);
    resolveRowOverlaps(true);
    refresh();
    m_host->projectModified();
}

void TKTimeline::deleteCursorMotion(int index) {
    if (!m_cursors || index < 0 || index >= m_cursors->groupCount())
        return;
    clearSnapshot();
    m_cursors->deleteGroup(index);
    // The motions after the deleted one change index, so no selection is kept.
    m_cursors->setSelectedGroup(-1);
    m_cursors->markChanged();
    m_cursors->invalidateCache();
    m_cursors->setCurrentFrame(getPlayhead());
    refresh();
    if (m_events.onSelectionChange)
        m_events.onSelectionChange();
    m_host->repaintCanvas();
    m_host->projectModified();
}

int TKTimeline::addMarkAtPlayhead(uint8_t action, int firstSceneNumber) {
    // A selected mark stands for a mark at the playhead, so a second one is refused there.
    if (!m_marks || m_marks->selected() >= 0)
        return -1;
    clearSnapshot();
    beginUpdate();
    const int index = m_marks->addMark(std::string(), getPlayhead());
    if (index >= 0) {
        TKTimelineMark* mark = m_marks->getMark(index);
        mark->setAction(action);
        if (action == TKTimelineMark::kGoToScene)
            mark->setParams(std::to_string(firstSceneNumber), "10000");
        m_marks->setSelected(index);
        m_host->projectModified();
    }
    endUpdate();
    syncSidePanelToPlayhead();
    updateToolbar();
    return index;
}

bool TKTimeline::removeSelectedMark() {
    if (!m_marks || m_marks->selected() < 0 || m_marks->selected() >= m_marks->getCount())
        return false;
    clearSnapshot();
    beginUpdate();
    // The callback gets the index while the mark still exists; the direct delete serves a timeline
    // without that callback.
    if (m_events.onDeleteMark)
        m_events.onDeleteMark(m_marks->selected());
    else
        m_marks->deleteMark(m_marks->selected());
    m_marks->setSelected(-1);
    endUpdate();
    syncSidePanelToPlayhead();
    updateToolbar();
    m_host->projectModified();
    return true;
}

} // namespace sc
