// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/timeline.h"

#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/preview_playback.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sc {

namespace {

// Frames the horizontal range reaches past the scene end.
constexpr int32_t kScrollTail = 210;
// Height taken off the body before the rows get theirs: updateVertScrollBar counts only what lies
// below it as the vertical window.
constexpr int32_t kRulerHeight = 28;
constexpr int32_t kRowPitch = 21;

// Drops the fraction towards zero, so a playhead at 12.9 is on frame 12 and the inactive value
// -1.0 stays -1.
int32_t truncToFrame(double value) {
    return int32_t(std::trunc(value));
}

} // namespace

// A null host is replaced by m_defaultHost, here and in setHost, so the rest of the class calls
// m_host without a null check.
TKTimeline::TKTimeline(TKTimelineHost* host) : m_host(host ? host : &m_defaultHost) {}

// Playback goes first because it was built with a reference to this timeline and must not outlive
// the state it drives.
TKTimeline::~TKTimeline() {
    m_playback.reset();
    // The binder must not call into a timeline that is gone.
    if (m_events.onUnbind) {
        // The callback is moved out and the events emptied before the call, so anything the binder
        // calls back into finds no events and cannot trigger a second unbind.
        auto unbound = std::move(m_events.onUnbind);
        m_events = {};
        unbound();
    }
}

void TKTimeline::setHost(TKTimelineHost* host) {
    m_host = host ? host : &m_defaultHost;
}

// ---- Binding --------------------------------------------------------------------------

void TKTimeline::beginUpdate() {
    ++m_updateLock;
}

// Pairs with beginUpdate. Only the outermost call repaints, since refresh returns while the count
// is still above zero; a surplus call leaves the count at zero and just repaints.
void TKTimeline::endUpdate() {
    if (m_updateLock > 0)
        --m_updateLock;
    refresh();
}

// Going inactive puts the playhead at -1, a value setPlayhead never stores because it clamps to 1
// or more. The next real position therefore differs and is not dropped as unchanged.
void TKTimeline::setActive(bool active) {
    m_active = active;
    if (!active) {
        m_scrollPos = 0;
        m_playhead = -1.0;
    }
}

// The new events and owner are in place before the old binder hears onUnbind. If that binder
// answers with unbind under its own pointer, the owner no longer matches and the new binding
// survives. The old onUnbind also runs when the same owner binds again.
void TKTimeline::bind(const void* owner, TKTimelineEvents events) {
    TKTimelineEvents old = std::move(m_events);
    m_events = std::move(events);
    m_owner = owner;
    if (old.onUnbind)
        old.onUnbind();
}

// The owner pointer is the key: a null or a pointer that is not the current binder's changes
// nothing. The binder asked for this itself, so its onUnbind is dropped without being called.
void TKTimeline::unbind(const void* owner) {
    if (!owner || owner != m_owner)
        return;
    m_owner = nullptr;
    m_events = {};
    m_hasSnapshot = true; // so that clearSnapshot empties it
    clearSnapshot();
    m_frameFile = nullptr;
    m_cursors = nullptr;
    m_marks = nullptr;
    m_points = nullptr;
    m_character = nullptr;
    m_maxRow = 0;
    m_selFrom = m_selTo = -1;
    setActive(false);
    refresh();
}

void TKTimeline::setCharacter(TKTimelineCharacter* character) {
    m_character = character;
    changesLayout();
}

// The character counts only in scene mode, for which m_canSplit stands. Layout, scene length and
// stretching all ask here, so they agree on whether its rows exist.
bool TKTimeline::characterShown() const {
    return m_character && m_character->isShown() && m_canSplit;
}

// Forgets the cursors, marks and selection that belonged to the previous file, so setCursors and
// setMarks have to come after this call. Transformation points and the character are kept.
void TKTimeline::setFrameFile(TKFMFile* file) {
    m_frameFile = file;
    m_changesLocked = false;
    m_selFrom = m_selTo = -1;
    m_cursors = nullptr;
    m_marks = nullptr;
    changesLayout();
    updateHorzScrollBar();
}

// The canvas lock is passed on only for a real cursor set; with null the host keeps the lock state
// it last got.
void TKTimeline::setCursors(TKCursors* cursors) {
    m_cursors = cursors;
    if (cursors)
        m_host->setCanvasCursorsLocked(cursors->locked());
    changesLayout();
}

void TKTimeline::setMarks(TKTimelineMarks* marks) {
    m_marks = marks;
    if (m_view)
        m_view->sidePanelChanged();
    updateToolbar();
}

// A non-null pointer, even to an empty list, turns the keyframing panel on; canvas keyframing also
// needs the host's automatic setting. Null switches both off.
void TKTimeline::setTransformationPoints(TKTransformationPoints* points) {
    m_points = points;
    m_host->showAutoKeyframingPanel(points != nullptr);
    m_host->setCanvasAutoKeyframing(points != nullptr && m_host->automaticKeyframing());
    if (m_view)
        m_view->sidePanelChanged();
    updateToolbar();
    changesLayout();
}

bool TKTimeline::hasTransformationPoints() const {
    return m_points && m_points->count() > 0;
}

// Splitting and equalizing are allowed together or not at all; characterShown reads the first flag
// too.
void TKTimeline::setSceneMode(bool scene) {
    m_canSplit = scene;
    m_canEqualize = scene;
}

void TKTimeline::changesLayout() {
    if (m_view)
        m_view->trackPanelsChanged();
}

// ---- View state ---------------------------------------------------------------------

void TKTimeline::setMagnet(bool on) {
    m_magnet = on;
    updateToolbar();
}

void TKTimeline::setShowAllChanges(bool on) {
    if (on == m_showAllChanges)
        return;
    m_showAllChanges = on;
    updateToolbar();
    refresh();
}

void TKTimeline::setShowCurrentChange(bool on) {
    if (on == m_showCurrentChange)
        return;
    m_showCurrentChange = on;
    updateToolbar();
    refresh();
}

void TKTimeline::setZoom(int32_t zoom) {
    if (zoom == m_zoom)
        return;
    // The lower bound of 1 also protects getVisibleFrameCount, which divides by the zoom. A
    // request of 9 becomes 4.
    m_zoom = std::clamp(zoom, 1, 4);
    if (m_zoom == 1)
        m_zoomBar = 1;
    else if (m_zoom == 2)
        m_zoomBar = 2;
    else if (m_zoom == 4)
        m_zoomBar = 3;
    if (m_frameFile) {
        updateHorzScrollBar();
        refresh();
    }
    updateToolbar();
}

void TKTimeline::setExpanded(bool expanded) {
    m_expanded = expanded;
    if (m_view)
        m_view->expandedChanged();
}

void TKTimeline::setExpandedHeight(int32_t height) {
    m_expandedHeight = std::clamp(height, 250, 700);
    if (m_expanded && m_view)
        m_view->expandedChanged();
}

// The lock flag has a meaning only while there is a frame file; setFrameFile resets it for each
// new one.
bool TKTimeline::getChangesLocked() const {
    return m_frameFile && m_changesLocked;
}

void TKTimeline::setChangesLocked(bool locked) {
    if (!m_frameFile)
        return;
    m_changesLocked = locked;
    changesLayout();
    refresh();
}

bool TKTimeline::getCursorsLocked() const {
    return m_cursors && m_cursors->locked();
}

// Without cursors there is no lock to store, so only the panels are laid out again. Otherwise the
// lock is stored first, then the body, the host and the canvas follow.
void TKTimeline::setCursorsLocked(bool locked) {
    if (!m_cursors) {
        changesLayout();
        return;
    }
    m_cursors->setLocked(locked);
    changesLayout();
    refresh();
    m_host->setCanvasCursorsLocked(locked);
    m_host->repaintCanvas();
}

bool TKTimeline::changesOptionsVisible() const {
    return m_frameFile && m_frameFile->count() > 1;
}

// The cursor lock is hidden when the file holds exactly one change; with no file at all, having
// cursors is enough.
bool TKTimeline::cursorsLockVisible() const {
    return m_cursors && !(m_frameFile && m_frameFile->count() == 1);
}

std::string TKTimeline::endLabel() const {
    return m_points ? "End of Scene" : "End";
}

// ---- Body size and scroll bars ------------------------------------------------------

void TKTimeline::setBodySize(int32_t width, int32_t height) {
    m_bodyWidth = std::max(width, 0);
    m_bodyHeight = std::max(height, 0);
    // An inactive timeline just remembers its size; the scroll bars are worked out when they are
    // next updated.
    if (!m_active)
        return;
    if (m_hRange > 0) {
        m_hWindow = getVisibleFrameCount();
        const int32_t pos = m_scrollPos;
        // The impossible position -1 gets past the early return in setScrollPos, so the old
        // position is clamped against the new window and the view is told even if the number stays
        // the same. The two scroll bar updates below use the same trick.
        m_scrollPos = -1;
        setScrollPos(pos);
    }
    if (m_vRange > 0)
        updateVertScrollBar();
}

void TKTimeline::setScrollPos(int32_t frames) {
    if (frames == m_scrollPos)
        return;
    // The last position is range minus window, or 0 when everything fits. With a range of 510 and
    // a window of 400, asking for 200 gives 110.
    m_scrollPos = std::clamp(frames, 0, std::max(0, m_hRange - m_hWindow));
    if (m_view)
        m_view->scrollBarsChanged();
    refresh();
}

void TKTimeline::setVertScrollPos(int32_t pixels) {
    if (pixels == m_vertScrollPos)
        return;
    m_vertScrollPos = std::clamp(pixels, 0, std::max(0, m_vRange - m_vWindow));
    if (m_view) {
        // The track panels are told as well as the scroll bars, unlike in setScrollPos, because
        // vertical scrolling moves the rows they stand beside.
        m_view->scrollBarsChanged();
        m_view->trackPanelsChanged();
    }
    refresh();
}

// Call after anything that changes the scene length or the zoom. A scene of 300 frames gives a
// range of 510, and the current position is clamped into it.
void TKTimeline::updateHorzScrollBar() {
    m_hWindow = getVisibleFrameCount();
    m_hRange = sceneLength() + kScrollTail;
    const int32_t pos = std::clamp(m_scrollPos, 0, std::max(0, m_hRange - m_hWindow));
    m_scrollPos = -1;
    setScrollPos(pos);
}

// Depends on m_maxRow and objectAreaBase. With 5 rows and a base of 54 the range is 54 + 105 + 80
// = 239; a body 200 high leaves a window of 172, so the furthest scroll is 67.
void TKTimeline::updateVertScrollBar() {
    m_vWindow = std::max(m_bodyHeight - kRulerHeight, 0);
    // Every row takes its full pitch, so the deepest row can be scrolled to.
    m_vRange = objectAreaBase() + kRowPitch * m_maxRow + 80;
    const int32_t pos = std::clamp(m_vertScrollPos, 0, std::max(0, m_vRange - m_vWindow));
    m_vertScrollPos = -1;
    setVertScrollPos(pos);
}

// The zoom is pixels per frame, and a partly visible last frame is not counted: 803 pixels at zoom
// 4 hold 200 frames.
int32_t TKTimeline::getVisibleFrameCount() const {
    return m_bodyWidth / m_zoom;
}

// The window includes its first frame and excludes its end: scrolled to 100 with 200 frames
// visible, it covers 100 to 299.
bool TKTimeline::isFrameVisible(int32_t frame) const {
    return m_scrollPos <= frame && frame < m_scrollPos + getVisibleFrameCount();
}

bool TKTimeline::isPlayheadVisible() const {
    return isFrameVisible(getPlayhead());
}

// Height above the first object row. Transformation points and a shown character each add their
// own band, so with both the base is 54 + 21 + 84 = 159.
int32_t TKTimeline::objectAreaBase() const {
    int32_t base = 54;
    if (hasTransformationPoints())
        base += 21;
    if (characterShown())
        base += 84;
    return base;
}

// ---- Playhead and selection ---------------------------------------------------------

int32_t TKTimeline::getPlayhead() const {
    return truncToFrame(m_playhead);
}

// Without a file the scene counts as one frame long, so ranges and clamps built on it never see
// zero.
int32_t TKTimeline::sceneLength() const {
    return m_frameFile ? m_frameFile->getLength() : 1;
}

int TKTimeline::changeAt(int32_t frame) const {
    return m_frameFile ? m_frameFile->findFrameAt(frame) : 0;
}

// Moves the playhead and tells everyone in a fixed order: cursors, side panel, toolbar, binder,
// then the repaint, then the host. The fraction stays in m_playhead while listeners get the
// truncated frame.
void TKTimeline::setPlayhead(double frame) {
    if (frame == m_playhead)
        return;
    beginUpdate();
    // The playhead may stand one frame past the end: a scene of 100 frames allows 1 to 101.
    const double last = double(sceneLength()) + 1;
    m_playhead = std::clamp(frame, 1.0, std::max(last, 1.0));
    const int32_t playhead = getPlayhead();
    const int change = changeAt(playhead);
    if (m_cursors)
        m_cursors->setCurrentFrame(playhead);
    syncSidePanelToPlayhead();
    updateToolbar();
    // Called under the update lock, with m_playhead already set, so the binder reads the new
    // position and its own refreshes merge into the single repaint of endUpdate.
    if (m_events.onPlayheadChange)
        m_events.onPlayheadChange(change, playhead, false);
    endUpdate();
    m_host->playheadMoved();
}

// Finds the entry exactly at the playhead (selected) and the first one at or after it (current).
// If all lie before the playhead, the last is current; an empty list gives -1 for both. With marks
// at 10, 20 and 30, frame 15 makes the second current and none selected. Both lists must be in
// ascending order, as the loops stop early.
void TKTimeline::syncSidePanelToPlayhead() {
    const int32_t p = getPlayhead();
    if (m_marks) {
        int selected = -1;
        int current = -1;
        for (int i = 0; i < m_marks->getCount(); ++i) {
            const int f = m_marks->getMark(i)->getFrame();
            current = i;
            if (f == p) {
                selected = i;
                break;
            }
            if (p < f)
                break;
        }
        m_marks->setSelected(selected);
        m_marks->setCurrent(current);
    }
    if (m_points) {
        int selected = -1;
        int current = -1;
        for (int i = 0; i < m_points->count(); ++i) {
            const TKTransformationPoint* point = m_points->getItem(i);
            const int f = point->getFrame();
            current = i;
            if (f == p) {
                selected = i;
                break;
            }
            // Inside the move that leads to this point: with the point at 50 and a move of 10
            // frames, 40 to 49 make it current without selecting it.
            if (f - point->moveDuration() <= p && p < f)
                break;
            if (p > f)
                continue;
            break;
        }
        m_points->setSelected(selected);
        m_points->setCurrent(current);
    }
    if (m_view)
        m_view->sidePanelChanged();
}

// Keeps the ends as given, in either order, with -1 for an unset end. getSelStart and getSelEnd
// put them in order, so 40 to 25 reads as 25 to 40.
void TKTimeline::setSelection(int32_t from, int32_t to) {
    m_selFrom = from;
    m_selTo = to;
}

int32_t TKTimeline::getSelStart() const {
    if (m_selFrom == -1)
        return -1;
    return m_selTo >= 0 ? std::min(m_selFrom, m_selTo) : m_selFrom;
}

int32_t TKTimeline::getSelEnd() const {
    if (m_selTo == -1)
        return -1;
    return std::max(m_selFrom, m_selTo);
}

// Returns whether something was selected. The character's items are deselected too but do not
// count in the result, and no repaint happens here, so the caller has to refresh.
bool TKTimeline::clearSelection() {
    bool any = m_selFrom != -1 || m_selTo != -1;
    m_selFrom = m_selTo = -1;
    const int n = doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        doGetObject(i, data);
        if (data.skip || !data.selected)
            continue;
        // Records are copies, so the change takes effect only when it is written back through
        // doSetObject.
        data.selected = 0;
        doSetObject(i, data);
        any = true;
    }
    if (m_cursors && m_cursors->selectedGroup() >= 0) {
        m_cursors->setSelectedGroup(-1);
        any = true;
    }
    if (m_character)
        m_character->deselectAllItems();
    return any;
}

void TKTimeline::selectAll() {
    const int n = doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        doGetObject(i, data);
        if (data.skip)
            continue;
        data.selected = 1;
        doSetObject(i, data);
    }
    if (m_character)
        m_character->selectAllItems();
    refresh();
}

// The playhead must be strictly inside the scene so that both halves get frames: for a length of
// 100, frames 2 to 99.
bool TKTimeline::canSplitScene() const {
    const int32_t p = getPlayhead();
    return m_canSplit && p > 1 && p < sceneLength();
}

bool TKTimeline::canEqualizeScenes() const {
    return m_canEqualize && m_host->projectSceneCount() > 1;
}

// ---- Items --------------------------------------------------------------------------

void TKTimeline::doGetObject(int index, TObjectData& data) const {
    // With no binder the record keeps the values the caller gave it.
    if (m_events.onGetObject)
        m_events.onGetObject(index, data);
}

// Zero without a binder and never negative, which readItems relies on when it sizes its vector.
int TKTimeline::doGetObjectCount() const {
    return m_events.onGetObjectCount ? std::max(m_events.onGetObjectCount(), 0) : 0;
}

void TKTimeline::doSetObject(int index, const TObjectData& data) {
    if (m_events.onSetObject)
        m_events.onSetObject(index, data);
}

std::string TKTimeline::doGetSceneName() const {
    std::string name;
    if (m_events.onGetSceneName)
        m_events.onGetSceneName(name);
    return name;
}

// Takes a copy of every record, skipped ones included, so positions in the vector equal the
// binder's item indices.
std::vector<TObjectData> TKTimeline::readItems() const {
    const int n = doGetObjectCount();
    std::vector<TObjectData> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        doGetObject(i, items[size_t(i)]);
    return items;
}

int TKTimeline::findItem(const void* item) const {
    if (!item)
        return -1;
    const int n = doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData data;
        doGetObject(i, data);
        if (!data.skip && data.item == item)
            return i;
    }
    return -1;
}

// ---- One-step undo --------------------------------------------------------------------

void TKTimeline::setUndoEnabled(bool enabled) {
    // One flag serves both as the toolbar's undo state and as the guard that clearSnapshot,
    // restoreSnapshot and undo check first.
    m_hasSnapshot = enabled;
    updateToolbar();
}

// Replaces the single undo step. The old lists are emptied first because the times below are
// appended, and the flag is raised last, once everything is stored.
void TKTimeline::saveSnapshot() {
    clearSnapshot();
    m_snapshot.items = readItems();
    if (m_cursors) {
        if (!m_snapshot.cursors)
            m_snapshot.cursors = std::make_unique<TKCursors>();
        m_snapshot.cursors->assign(m_cursors);
    }
    if (m_frameFile) {
        for (int i = 0; i < m_frameFile->count(); ++i)
            m_snapshot.frameTimes.push_back(m_frameFile->getFrameTime(i));
        m_snapshot.extraFrames = m_frameFile->extraFrames();
    }
    if (m_points)
        for (int i = 0; i < m_points->count(); ++i) {
            m_snapshot.pointTimes.push_back(m_points->getItem(i)->time());
            m_snapshot.pointDurations.push_back(m_points->getItem(i)->moveDuration());
        }
    if (m_marks)
        for (int i = 0; i < m_marks->getCount(); ++i)
            m_snapshot.markPositions.push_back(m_marks->getMark(i)->position());
    m_snapshot.playhead = m_playhead;
    // Stored in order, so a selection made from 40 back to 25 is restored as 25 to 40.
    m_snapshot.selStart = getSelStart();
    m_snapshot.selEnd = getSelEnd();
    if (m_character)
        m_character->storeItemRanges();
    setUndoEnabled(true);
}

// Does nothing while the flag is down. The cursor copy is emptied but kept, so the next
// saveSnapshot can fill it again.
void TKTimeline::clearSnapshot() {
    if (!m_hasSnapshot)
        return;
    setUndoEnabled(false);
    m_snapshot.items.clear();
    if (m_snapshot.cursors)
        m_snapshot.cursors->clear();
    m_snapshot.frameTimes.clear();
    m_snapshot.pointTimes.clear();
    m_snapshot.pointDurations.clear();
    m_snapshot.markPositions.clear();
    m_snapshot.selStart = -1;
    m_snapshot.selEnd = -1;
    m_snapshot.playhead = 0.0;
}

// An index outside the snapshot yields a default record instead of failing.
TObjectData TKTimeline::getSnapshotItem(int index) const {
    if (index < 0 || index >= int(m_snapshot.items.size()))
        return {};
    return m_snapshot.items[size_t(index)];
}

// Writes the stored state back but keeps the snapshot, so stretchTimeRange can return to it as
// often as it needs. Items, changes, points and marks are matched by index, so a list whose count
// has changed since the save is left alone.
void TKTimeline::restoreSnapshot() {
    if (!m_hasSnapshot)
        return;
    if (doGetObjectCount() == int(m_snapshot.items.size()))
        for (size_t i = 0; i < m_snapshot.items.size(); ++i)
            if (!m_snapshot.items[i].skip)
                doSetObject(int(i), m_snapshot.items[i]);
    if (m_cursors && m_snapshot.cursors)
        m_cursors->assign(m_snapshot.cursors.get());
    if (m_frameFile) {
        if (m_frameFile->count() == int(m_snapshot.frameTimes.size()))
            for (size_t i = 0; i < m_snapshot.frameTimes.size(); ++i)
                m_frameFile->setFrameTime(int(i), m_snapshot.frameTimes[i]);
        m_frameFile->setExtraFrames(m_snapshot.extraFrames);
        // The frame table is cleared after the times and extra frames are written, so that later
        // frame lookups do not use entries from before the restore.
        m_frameFile->clearFrameTable();
    }
    if (m_points && m_points->count() == int(m_snapshot.pointTimes.size()))
        for (size_t i = 0; i < m_snapshot.pointTimes.size(); ++i) {
            m_points->getItem(int(i))->setTime(m_snapshot.pointTimes[i]);
            m_points->getItem(int(i))->setMoveDuration(m_snapshot.pointDurations[i]);
        }
    if (m_marks && m_marks->getCount() == int(m_snapshot.markPositions.size()))
        for (size_t i = 0; i < m_snapshot.markPositions.size(); ++i)
            m_marks->getMark(int(i))->setPosition(m_snapshot.markPositions[i]);
    // Set directly, without telling the binder or the host; undo sends those notices afterwards
    // through setPlayhead.
    m_playhead = m_snapshot.playhead;
    m_selFrom = m_snapshot.selStart;
    m_selTo = m_snapshot.selEnd;
    if (m_cursors)
        m_cursors->invalidateCache();
    if (m_character)
        m_character->restoreItemRanges();
}

void TKTimeline::undo() {
    if (!m_hasSnapshot)
        return;
    // Copied now because clearSnapshot resets the stored playhead to 0 before it is used below.
    const double playhead = m_snapshot.playhead;
    restoreSnapshot();
    if (m_cursors && m_cursors->mergeAdjacentGroups()) {
        // Merging changes the group indices, so a selected index could point at another group.
        m_cursors->setSelectedGroup(-1);
        m_host->repaintCanvas();
    }
    clearSnapshot();
    refresh();
    if (m_view)
        m_view->sidePanelChanged();
    // The restore has already put the old position back, and setPlayhead would take it as
    // unchanged. Zero forces the full round of notices; the position comes back as a whole frame,
    // 12.7 as 12.
    m_playhead = 0.0;
    setPlayhead(truncToFrame(playhead));
    if (m_events.onSelectionChange)
        m_events.onSelectionChange();
}

// ---- Rows and length ----------------------------------------------------------------

bool TKTimeline::barsMeet(const TObjectData& a, const TObjectData& b) {
    // Bars of one row share their y span; frames s..e cover the pixels
    // (s - 1) x zoom to e x zoom, which overlap when the frames do.
    return a.row == b.row && a.startFrame <= b.endFrame && b.startFrame <= a.endFrame;
}

namespace {

// Moves item `index` of `items` by delta rows and pushes every bar it then
// meets; records each item it changed. False when a row would fall below 1.
bool pushRow(std::vector<TObjectData>& items, int index, int32_t delta, std::vector<bool>& moved) {
    // The reference stays valid through the recursion because the vector is never resized. Every
    // bar in the chain moves the same way: with overlapping bars in rows 3, 2 and 1, pushing the
    // first by -1 would send the last to row 0, so the whole push fails.
    TObjectData& item = items[size_t(index)];
    if (item.skip || item.row + delta < 1)
        return false;
    item.row += delta;
    moved[size_t(index)] = true;
    for (int j = 0; j < int(items.size()); ++j) {
        if (j == index || items[size_t(j)].skip)
            continue;
        if (TKTimeline::barsMeet(items[size_t(j)], items[size_t(index)]) &&
            !pushRow(items, j, delta, moved))
            return false;
    }
    return true;
}

} // namespace

// Works on copies, so a chain that fails halfway leaves the binder's items untouched.
bool TKTimeline::pushObjectRow(int index, int32_t delta) {
    std::vector<TObjectData> items = readItems();
    if (index < 0 || index >= int(items.size()))
        return false;
    std::vector<bool> moved(items.size(), false);
    // A failed push changes nothing: the rows are written only when the
    // whole chain moved.
    if (!pushRow(items, index, delta, moved))
        return false;
    for (size_t i = 0; i < items.size(); ++i)
        if (moved[i])
            doSetObject(int(i), items[i]);
    return true;
}

// For each item, moves away the others that meet it, while the item itself keeps its row. With
// selectedOnly just the selected items do this, though unselected ones may be pushed.
void TKTimeline::resolveRowOverlaps(bool selectedOnly) {
    const int n = doGetObjectCount();
    for (int i = 0; i < n; ++i) {
        TObjectData a;
        doGetObject(i, a);
        if (a.skip || (selectedOnly && !a.selected))
            continue;
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            TObjectData b;
            doGetObject(j, b);
            // Both records are read again for each pair, since an earlier push may have rewritten
            // rows.
            doGetObject(i, a);
            if (b.skip || !barsMeet(a, b))
                continue;
            // The lower row number is tried first. Two overlapping bars in row 1 cannot go to row
            // 0, so the second ends up in row 2.
            if (!pushObjectRow(j, -1))
                pushObjectRow(j, 1);
        }
    }
    updateObjectRowCount();
}

// Drops bars one row at a time into free space, so a bar never jumps over one it meets. After each
// move the scan starts again, as the row just left may let another bar down. It ends because each
// move lowers a row and none goes below 1. m_maxRow is not updated here.
void TKTimeline::compactObjectRows() {
    std::vector<TObjectData> items = readItems();
    if (items.empty())
        return;
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t i = 0; i < items.size() && !moved; ++i) {
            TObjectData& item = items[i];
            if (item.skip || item.row <= 1)
                continue;
            TObjectData trial = item;
            --trial.row;
            bool free = true;
            for (size_t j = 0; j < items.size() && free; ++j)
                if (j != i && !items[j].skip && barsMeet(trial, items[j]))
                    free = false;
            if (free) {
                item = trial;
                doSetObject(int(i), item);
                moved = true;
            }
        }
    }
}

// Has to follow changes to item rows, since the vertical scroll range is built on m_maxRow.
// Without items the count is 0.
void TKTimeline::updateObjectRowCount() {
    int32_t highest = 0;
    for (const TObjectData& item : readItems())
        if (!item.skip)
            highest = std::max(highest, item.row);
    m_maxRow = highest;
    updateVertScrollBar();
}

// Only lengthens: a scene already as long as its last item, or its shown character, stays as it
// is.
void TKTimeline::extendSceneToObjects() {
    int32_t latest = 0;
    for (const TObjectData& item : readItems())
        if (!item.skip)
            latest = std::max(latest, item.endFrame);
    if (characterShown())
        latest = std::max(latest, m_character->getLastFrame());
    if (m_frameFile && latest > 0 && latest > m_frameFile->getLength()) {
        m_frameFile->setLength(latest);
        m_frameFile->clearFrameTable();
    }
}

// ---- Time stretch -------------------------------------------------------------------

int32_t TKTimeline::stretchTimeRange(int32_t newLength, bool timesOnly, int32_t from, int32_t to) {
    // Each retry starts again from the state before the stretch.
    if (!m_hasSnapshot)
        saveSnapshot();
    // At least 1, so the scale factor stays positive and times are never turned round.
    int32_t r = std::max(newLength, 1);
    const int32_t p = from;
    const int32_t q = to;
    // Searches upwards for the shortest length, from the requested one, that keeps everything in
    // order. Shrinking 40 frames to 5 tries 5, 6, 7 and so on. It must end, because stretchPass
    // accepts any length above the old span without a test. The caller uses the returned length,
    // which may exceed the request.
    while (!stretchPass(r, timesOnly, p, q)) {
        restoreSnapshot();
        ++r;
    }
    return r;
}

// Maps the times for one candidate length, then checks that their order survived. False leaves a
// half-valid state that the caller must restore. With timesOnly, only cursor points inside the
// range move, and only they are checked.
bool TKTimeline::stretchPass(int32_t r, bool timesOnly, int32_t p, int32_t q) {
    const int32_t span = q - p;
    const int32_t shift = r - span;
    std::vector<std::pair<int, int>> keystrokes; // item index, change index
    if (q > p && r != span) {
        // Times inside the range scale about p, later ones shift by the change in length, and
        // earlier ones stay. With p 100, q 200 and r 50, the factor is 0.5 and the shift -50: 150
        // becomes 125 and 240 becomes 190.
        const double f = double(r) / span;
        auto scaled = [&](double t) { return p + (t - p) * f; };
        auto mapStart = [&](int32_t start) {
            if (start >= p && start <= q)
                return truncToFrame(scaled(start));
            if (start > q)
                return start + shift;
            return start;
        };

        // a. Cursor points.
        if (m_cursors) {
            for (int g = 0; g < m_cursors->groupCount(); ++g) {
                TKCursorGroup* group = m_cursors->getGroup(g);
                for (int k = 0; k < group->pointCount(); ++k) {
                    TKPoint* point = group->getPoint(k);
                    if (point->time() > p && point->getFrame() <= q)
                        point->setTime(scaled(point->time()));
                    else if (!timesOnly && point->time() > q)
                        point->setTime(point->time() + shift);
                }
            }
            m_cursors->invalidateCache();
        }

        if (!timesOnly) {
            // b. Transformation points and marks.
            if (m_points)
                for (int i = 0; i < m_points->count(); ++i) {
                    // Only the time is mapped. The move duration keeps its length, so shrinking
                    // can make one move run into the point before it; the order test looks for
                    // that.
                    TKTransformationPoint* point = m_points->getItem(i);
                    const int frame = point->getFrame();
                    if (frame >= p && frame <= q)
                        point->setTime(scaled(point->time()));
                    else if (frame > q)
                        point->setTime(point->time() + shift);
                }
            if (m_marks)
                for (int i = 0; i < m_marks->getCount(); ++i) {
                    TKTimelineMark* mark = m_marks->getMark(i);
                    const int frame = mark->getFrame();
                    if (frame >= p && frame <= q)
                        mark->setPosition(scaled(mark->position()));
                    else if (frame > q)
                        mark->setPosition(mark->position() + shift);
                }

            // c. Items move as a whole by their start.
            const int n = doGetObjectCount();
            for (int i = 0; i < n; ++i) {
                TObjectData data;
                doGetObject(i, data);
                if (data.skip)
                    continue;
                // The change is looked up now, while the recorded times are still the old ones.
                // After step e the same frame could fall into a different change.
                if (data.isKeystroke)
                    keystrokes.emplace_back(i, changeAt(data.startFrame));
                const int32_t start = mapStart(data.startFrame);
                if (start != data.startFrame) {
                    // The end follows the start, so the duration is kept: with the range 100 to
                    // 200 halved, an item at 150 to 170 goes to 125 to 145.
                    data.endFrame += start - data.startFrame;
                    data.startFrame = start;
                    doSetObject(i, data);
                }
            }

            // d. The character's items.
            if (characterShown())
                m_character->mapItemStarts(mapStart);

            // e. The recorded changes.
            if (m_frameFile) {
                // Read before any time changes, because the new length needs the old tail behind
                // q.
                const int32_t oldLength = m_frameFile->getLength();
                const int count = m_frameFile->count();
                bool lastAfter = false;
                for (int i = 0; i < count; ++i) {
                    const int frame = m_frameFile->getFrameStart(i);
                    const double t = m_frameFile->getFrameTime(i);
                    if (frame >= p && frame <= q)
                        m_frameFile->setFrameTime(i, scaled(t));
                    else if (frame > q) {
                        m_frameFile->setFrameTime(i, t + shift);
                        if (i == count - 1)
                            lastAfter = true;
                    }
                }
                m_frameFile->clearFrameTable();
                // The length is set here unless the last change began after q, in which case its
                // time was shifted already. Halving 100 to 200 in a scene of 300 gives 100 + 50 +
                // 100 = 250.
                if (!lastAfter)
                    m_frameFile->setLength(truncToFrame(double(r) + p) + (oldLength - q));
                if (m_cursors && m_cursors->groupCount() > 0) {
                    const TKPoint* last =
                        m_cursors->getGroup(m_cursors->groupCount() - 1)->lastPoint();
                    // The scene must not end before its last cursor point.
                    if (last && last->getFrame() >= m_frameFile->getLength())
                        m_frameFile->setLength(last->getFrame());
                }
                m_frameFile->clearFrameTable();
            }
        }
    }

    // A longer range only spreads things apart, so the order test and the tidying are skipped.
    if (r > span)
        return true;

    // The order test.
    if (m_cursors)
        for (int g = 0; g < m_cursors->groupCount(); ++g) {
            const TKCursorGroup* group = m_cursors->getGroup(g);
            const TKPoint* first = group->firstPoint();
            const TKPoint* last = group->lastPoint();
            if (!first || !last)
                continue;
            // Start and end of a group may share a frame, and so may the end of one group and the
            // start of the next; only a reversal fails. The lookup of g + 1 on the last group
            // counts on getting null.
            if (last->getFrame() < first->getFrame())
                return false;
            if (const TKCursorGroup* next = m_cursors->getGroup(g + 1))
                if (next->firstPoint() && next->firstPoint()->getFrame() < last->getFrame())
                    return false;
        }
    if (!timesOnly) {
        if (m_points && m_points->count() > 0) {
            const TKTransformationPoint* first = m_points->getItem(0);
            // The move to the first point must begin after frame 0: a move of 15 frames fails for
            // a point at 15 and passes at 16.
            if (first->getFrame() - first->moveDuration() <= 0)
                return false;
            for (int i = 0; i + 1 < m_points->count(); ++i) {
                const TKTransformationPoint* a = m_points->getItem(i);
                const TKTransformationPoint* b = m_points->getItem(i + 1);
                // Each point must lie before the start of the next one's move. Points at 106 and
                // 118 with a second move of 15 frames fail, as that move would start at 103.
                if (a->getFrame() >= b->getFrame() - b->moveDuration())
                    return false;
            }
        }
        // Marks, like the recorded changes below, need strictly rising frames; two that land on
        // the same frame reject this length.
        if (m_marks)
            for (int i = 0; i + 1 < m_marks->getCount(); ++i)
                if (m_marks->getMark(i)->getFrame() >= m_marks->getMark(i + 1)->getFrame())
                    return false;
        if (m_frameFile)
            for (int i = 0; i + 1 < m_frameFile->count(); ++i)
                if (m_frameFile->getFrameStart(i) >= m_frameFile->getFrameStart(i + 1))
                    return false;
        for (const auto& [index, change] : keystrokes) {
            TObjectData data;
            doGetObject(index, data);
            int first = 1;
            int last = 1;
            // A key stroke keeps its duration while its change shrinks, so it may no longer fit.
            // If the change now covers 110 to 130, a key stroke at 115 to 140 rejects the length.
            m_frameFile->getFrameRange(change, first, last);
            if (data.startFrame < first || data.startFrame > last || data.endFrame < first ||
                data.endFrame > last)
                return false;
        }
        if (characterShown() && !m_character->itemsInOrder())
            return false;

        // The order holds: tidy up.
        if (m_cursors)
            m_cursors->mergeAdjacentGroups();
        // Starts have moved closer while durations stayed, so bars that were apart in one row may
        // now meet.
        resolveRowOverlaps(false);
        int32_t latest = 0;
        for (const TObjectData& item : readItems())
            if (!item.skip)
                latest = std::max(latest, item.endFrame);
        if (m_cursors && m_cursors->groupCount() > 0)
            if (const TKPoint* last = m_cursors->getGroup(m_cursors->groupCount() - 1)->lastPoint())
                latest = std::max(latest, int32_t(last->getFrame()));
        // Unscaled durations can carry an item past the shortened end, so the scene grows back to
        // the latest item or cursor point.
        if (m_frameFile && latest > m_frameFile->getLength()) {
            m_frameFile->setLength(latest);
            m_frameFile->clearFrameTable();
        }
    }
    return true;
}

// ---- Preview playback ---------------------------------------------------------------

TKPreviewPlayback& TKTimeline::playback() {
    // Created on first use. The stop calls below test the pointer instead, so stopping a timeline
    // that never played creates nothing.
    if (!m_playback)
        m_playback = std::make_unique<TKPreviewPlayback>(*this);
    return *m_playback;
}

void TKTimeline::play(int32_t endFrame) {
    playback().play(endFrame);
}

void TKTimeline::stop() {
    if (m_playback)
        m_playback->stop();
}

void TKTimeline::playPreview(int32_t endFrame, std::function<void()> onDone) {
    playback().playPreview(endFrame, std::move(onDone));
}

void TKTimeline::stopPreview() {
    if (m_playback)
        m_playback->stopPreview();
}

void TKTimeline::playSelectedObject() {
    playback().playSelectedObject();
}

// ---- Repainting ---------------------------------------------------------------------

void TKTimeline::refresh() {
    // Requests under the lock are dropped, not queued; the repaint in the last endUpdate stands in
    // for them. Toolbar and panel notices are not held back by the lock.
    if (m_updateLock > 0)
        return;
    if (m_view)
        m_view->repaintBody();
}

void TKTimeline::updateToolbar() {
    if (m_view)
        m_view->toolbarChanged();
}

} // namespace sc
