// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of the scene's recorded time: inserting frames and moving the
// boundaries between recorded changes, with everything timed kept in step.
#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"

#include <algorithm>
#include <climits>

namespace sc {

namespace {

// Slide object kinds whose span grows when time goes in inside it (not
// clips, key strokes or video players).
bool stretchesWithInsertedTime(const TObjectData& data) {
    if (!data.isObject)
        return false;
    const int k = data.kind;
    // Kinds outside these ranges, such as 10 or 13 to 17, keep their length even when the
    // insertion frame falls inside them.
    return (k >= 2 && k <= 9) || k == 11 || k == 12 || (k >= 18 && k <= 20);
}

// The group must hold at least one point, since the point is dereferenced unchecked; callers test
// pointCount() first.
int32_t firstFrame(const TKCursorGroup& group) {
    return group.firstPoint()->getFrame();
}

int32_t lastFrame(const TKCursorGroup& group) {
    return group.lastPoint()->getFrame();
}

// All points get the same delta, so the path keeps its shape and pace. Callers invalidate the
// cursor cache once all groups are done.
void moveGroup(TKCursorGroup& group, int32_t delta) {
    for (int k = 0; k < group.pointCount(); ++k)
        group.getPoint(k)->setTime(group.getPoint(k)->time() + delta);
}

// Transformation points and marks at or after the frame move by delta.
void shiftPointsAndMarks(TKTransformationPoints* points, TKTimelineMarks* marks, int32_t frame,
                         int32_t delta) {
    // Either list may be null and is then passed over.
    if (points)
        for (int i = 0; i < points->count(); ++i)
            if (TKTransformationPoint* point = points->getItem(i); point->getFrame() >= frame)
                point->setTime(point->time() + delta);
    if (marks)
        for (int i = 0; i < marks->getCount(); ++i)
            if (TKTimelineMark* mark = marks->getMark(i); mark->getFrame() >= frame)
                mark->setPosition(mark->position() + delta);
}

} // namespace

int TKTimeline::changeCount() const {
    return m_frameFile ? m_frameFile->count() : 0;
}

// Out-of-range indices are allowed: below 0 gives frame 1, and at or past the count gives the
// scene length. So changeStart(change + 1) works for the last change too, where the boundary is
// the end of the scene.
int32_t TKTimeline::changeStart(int change) const {
    if (change < 0 || !m_frameFile)
        return 1;
    if (change >= m_frameFile->count())
        return sceneLength();
    return m_frameFile->getFrameStart(change);
}

// Opens a gap of n frames at frame a by pushing later content back. With a = 50 and n = 10, an
// object at 60..80 moves to 70..90. One at 40..60 grows to 40..70 if its kind stretches and
// otherwise stays as it is.
void TKTimeline::insertTimeAt(int32_t a, int32_t n) {
    if (n <= 0)
        return;
    if (m_frameFile) {
        const int c = m_frameFile->count();
        // When the last change starts at or before a, no later record is left to push, so the time
        // goes into the extra frames at the scene's end. Testing c == 0 first keeps
        // getFrameStart() from being asked for index -1.
        if (c == 0 || m_frameFile->getFrameStart(c - 1) <= a) {
            m_frameFile->setExtraFrames(m_frameFile->extraFrames() + n);
        } else {
            // The first record always starts the scene.
            for (int i = c - 1; i >= 1; --i)
                if (m_frameFile->getFrameStart(i) >= a)
                    m_frameFile->setFrameTime(i, m_frameFile->getFrameTime(i) + n);
        }
        m_frameFile->clearFrameTable();
    }
    bool split = false;
    if (m_cursors) {
        for (int g = 0; g < m_cursors->groupCount() && !split; ++g) {
            const TKCursorGroup* group = m_cursors->getGroup(g);
            // Only a path running strictly across a is cut, so that the next loop can move its
            // tail while its head stays. A path that merely starts or ends on a needs no cut.
            if (group->pointCount() > 0 && firstFrame(*group) < a && a < lastFrame(*group)) {
                m_cursors->splitGroup(g, a);
                split = true;
            }
        }
        // The count is read afresh because the split above may have changed the list.
        for (int g = 0; g < m_cursors->groupCount(); ++g)
            if (TKCursorGroup* group = m_cursors->getGroup(g);
                group->pointCount() > 0 && firstFrame(*group) >= a)
                moveGroup(*group, n);
        m_cursors->invalidateCache();
    }
    shiftPointsAndMarks(m_points, m_marks, a, n);
    // The edit works on copies and writes them back by position, so skipped items must be passed
    // over, never removed, or the indices would no longer match.
    const std::vector<TObjectData> items = readItems();
    for (size_t i = 0; i < items.size(); ++i) {
        TObjectData data = items[i];
        if (data.skip)
            continue;
        if (data.startFrame >= a) {
            data.startFrame += n;
            data.endFrame += n;
        } else if (data.endFrame >= a && stretchesWithInsertedTime(data)) {
            data.endFrame += n;
        } else {
            continue;
        }
        doSetObject(int(i), data);
    }
    if (m_character)
        m_character->shiftItemsFrom(a, n);
    if (split)
        m_host->repaintCanvas();
}

// Moves the boundary where change i starts, and what follows it, by n frames; n may be negative.
void TKTimeline::moveChangeBoundary(int i, int32_t n, bool splitMotions) {
    if (n == 0)
        return;
    // Both boundaries are read before any record moves. Every later comparison needs the old q,
    // which changeStart(i) would no longer give after the loop over the records.
    const int32_t p = i == 0 ? 1 : changeStart(i - 1);
    const int32_t q = changeStart(i);
    bool split = false;
    if (splitMotions && m_cursors)
        for (int g = 0; g < m_cursors->groupCount() && !split; ++g) {
            const TKCursorGroup* group = m_cursors->getGroup(g);
            // This path covers the whole change before the boundary and begins even earlier.
            // Without the cut at p, the move below would also carry along the part that lies
            // before p.
            if (group->pointCount() > 0 && firstFrame(*group) < p && lastFrame(*group) > q) {
                m_cursors->splitGroup(g, p);
                split = true;
            }
        }
    if (m_frameFile) {
        for (int r = std::max(i, 0); r < m_frameFile->count(); ++r)
            m_frameFile->setFrameTime(r, m_frameFile->getFrameTime(r) + n);
        m_frameFile->clearFrameTable();
    }
    if (m_cursors) {
        // The last frame decides here, unlike in insertTimeAt(): a path that crosses the boundary
        // moves as a whole. With q = 50 and n = 5, a path at 40..60 becomes 45..65.
        for (int g = 0; g < m_cursors->groupCount(); ++g)
            if (TKCursorGroup* group = m_cursors->getGroup(g);
                group->pointCount() > 0 && lastFrame(*group) > q)
                moveGroup(*group, n);
        m_cursors->invalidateCache();
    }
    shiftPointsAndMarks(m_points, m_marks, q, n);
    const std::vector<TObjectData> items = readItems();
    for (size_t k = 0; k < items.size(); ++k) {
        TObjectData data = items[k];
        // An object that starts before the boundary stays put, even if it runs past it.
        if (data.skip || data.startFrame < q)
            continue;
        const int32_t duration = data.endFrame - data.startFrame;
        // The start stops at frame 1 and the end is rebuilt from the duration, so the length
        // survives the clamp. For 3..10 and n = -5 the result is 1..8.
        data.startFrame = std::max(data.startFrame + n, 1);
        data.endFrame = data.startFrame + duration;
        // The scene is lengthened before the item is written, so that the item's new end lies
        // within it.
        if (m_frameFile && data.endFrame > sceneLength())
            m_frameFile->setLength(data.endFrame);
        doSetObject(int(k), data);
    }
    if (m_character)
        m_character->shiftItemsFrom(q, n);
    if (getPlayhead() >= q)
        m_playhead += n;
    if (split)
        m_host->repaintCanvas();
}

// The last frame still in use, and at least 1: a running maximum over the playhead and everything
// placed on the timeline.
int32_t TKTimeline::minimumSceneLength() const {
    int32_t used = std::max(getPlayhead(), 1);
    for (const TObjectData& data : readItems())
        if (!data.skip)
            used = std::max(used, data.endFrame);
    if (m_cursors)
        for (int g = 0; g < m_cursors->groupCount(); ++g)
            if (const TKCursorGroup* group = m_cursors->getGroup(g); group->pointCount() > 0)
                used = std::max(used, lastFrame(*group));
    // Only the last entry is looked at, here and for the marks, which relies on both lists being
    // in frame order.
    if (m_points && m_points->count() > 0)
        used = std::max(used, m_points->getItem(m_points->count() - 1)->getFrame());
    if (m_marks && m_marks->getCount() > 0)
        used = std::max(used, m_marks->getMark(m_marks->getCount() - 1)->getFrame());
    if (characterShown())
        used = std::max(used, m_character->getLastFrame());
    if (changeCount() > 1)
        used = std::max(used, changeStart(changeCount() - 1));
    return used;
}

// The lowest frame to which the end of this change, t, may be pulled back. It starts at s + 1,
// which leaves the change one frame, and each block below can only raise it.
int32_t TKTimeline::changeBoundaryLimit(int change) const {
    const int32_t s = changeStart(change);
    const int32_t t = changeStart(change + 1);
    const int32_t length = sceneLength();
    int32_t limit = s + 1;
    const auto raise = [&](int32_t value) { limit = std::max(limit, value); };

    // Items that run across the boundary must still fit into the scene,
    // and key strokes keep to their change.
    int32_t latestEnd = INT_MIN;
    for (const TObjectData& data : readItems()) {
        if (data.skip)
            continue;
        if (data.startFrame < t && data.endFrame > s)
            latestEnd = std::max(latestEnd, data.endFrame);
        if (data.isKeystroke && data.endFrame < t)
            raise(data.endFrame + 1);
    }
    // Pulling the boundary back shortens the scene by the same amount, while these items stay.
    // With t = 100, length 200 and a latest end of 180, the limit is 80, where the scene is just
    // 180 long.
    if (latestEnd != INT_MIN)
        raise(std::max(t + latestEnd - length, s + 1));

    if (m_points)
        for (int k = m_points->count() - 1; k >= 0; --k) {
            const TKTransformationPoint* point = m_points->getItem(k);
            const int32_t f = point->getFrame();
            // This point moves with the boundary, but its move begins before it and must still
            // start after the previous point. With t = 100, f = 110, a duration of 20 and the
            // previous point at 60, the limit is 71: the point lands on 81 and its move starts at
            // 61.
            if (f >= t && f - point->moveDuration() < t) {
                raise(t + point->moveDuration() - f + 1 +
                      (k > 0 ? m_points->getItem(k - 1)->getFrame() : 0));
                break;
            }
            // A point inside the change stays where it is, so the boundary must remain behind it.
            // Searching from the end finds the latest such point first.
            if (f >= s && f < t) {
                raise(f + 1);
                break;
            }
        }

    if (m_marks)
        for (int k = m_marks->getCount() - 1; k >= 0; --k)
            if (const int f = m_marks->getMark(k)->getFrame(); f >= s && f < t) {
                raise(f + 1);
                break;
            }

    if (m_cursors) {
        int32_t previousEnd = s;
        for (int g = 0; g < m_cursors->groupCount(); ++g) {
            const TKCursorGroup* group = m_cursors->getGroup(g);
            if (group->pointCount() == 0)
                continue;
            const int32_t first = firstFrame(*group);
            const int32_t last = lastFrame(*group);
            // Groups are expected in time order, so nothing after this one can matter.
            if (first >= t)
                break;
            // Three cases: a path ending inside the change holds the boundary at its last frame.
            // One starting inside and crossing moves whole, so its start may not pass s or the
            // previous path's end: t = 100, first = 90 and a previous end of 70 give 80. One
            // spanning the entire change allows no pull back at all.
            if (last > s && last <= t)
                raise(last);
            else if (first >= s && last > t)
                raise(t - first + std::max(s, previousEnd));
            else if (first < s && last > t)
                raise(t);
            previousEnd = last;
        }
    }

    if (characterShown())
        for (int track = 0; track < 4; ++track) {
            const std::vector<TKTimelineCharacter::Bar> bars = m_character->trackBars(track);
            int lastBefore = -1;
            for (int k = 0; k < int(bars.size()); ++k)
                if (bars[size_t(k)].start < t)
                    lastBefore = k;
            if (lastBefore < 0)
                continue;
            // The last bar before the boundary stays while the next one moves, and they may not
            // meet. With t = 100, an end of 90 and the next start at 120, the limit is 71, which
            // brings the next bar to 91. Without a next bar, the scene's end takes its place.
            const int32_t end = bars[size_t(lastBefore)].end;
            if (lastBefore + 1 == int(bars.size()))
                raise(std::max(t + end - length, s + 1));
            else
                raise(std::max(t + end - bars[size_t(lastBefore) + 1].start + 1, s + 1));
        }
    return limit;
}

} // namespace sc
