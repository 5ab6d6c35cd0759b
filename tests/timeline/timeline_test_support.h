// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scene stand-in for the timeline: a list of item records behind the
// timeline's callbacks, a frame store with change times but no pictures,
// marks, points and a cursor, and a view and host that count what they hear.

#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"
#include "timeline/timeline_editor.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sc::test {

class CountingView : public TKTimelineView {
public:
    void repaintBody() override { ++repaints; }
    int repaints = 0;
};

class CountingHost : public TKTimelineHost {
public:
    void projectModified() override { ++modified; }
    int projectSceneCount() const override { return scenes; }
    int modified = 0;
    int scenes = 1;
};

// Items are bars; the frame store has records at the given start frames and
// the scene the given length.
class FakeScene {
public:
    explicit FakeScene(TKTimeline& timeline, int32_t length = 300,
                       const std::vector<double>& changes = {1.0})
        : timeline(timeline) {
        for (double t : changes) {
            TKFrameRecord rec;
            rec.time = t;
            rec.width = 8;
            rec.height = 8;
            frames.records().push_back(std::move(rec));
        }
        frames.setLength(length);
    }

    // A bar; answers its index.
    int addBar(int32_t start, int32_t end, int32_t row = 1, bool locked = false) {
        TObjectData d;
        d.name = "Bar " + std::to_string(items.size() + 1);
        d.startFrame = start;
        d.endFrame = end;
        d.row = row;
        d.locked = locked ? 1 : 0;
        d.resizable = 1;
        d.isObject = 0;
        d.kind = 2;
        d.skip = 0;
        items.push_back(d);
        reseatItems();
        return int(items.size()) - 1;
    }

    // Item pointers name tokens that outlive moves of the records.
    void reseatItems() {
        tokens.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i].item = &tokens[i];
    }

    void bind() {
        TKTimelineEvents ev;
        ev.onGetObjectCount = [this] { return int(items.size()); };
        ev.onGetObject = [this](int i, TObjectData& d) {
            if (i >= 0 && i < int(items.size()))
                d = items[size_t(i)];
            else
                d = TObjectData();
        };
        ev.onSetObject = [this](int i, const TObjectData& d) {
            if (i >= 0 && i < int(items.size()) && items[size_t(i)].item == d.item) {
                items[size_t(i)] = d;
                items[size_t(i)].startFrame = std::max(d.startFrame, 1);
            }
        };
        ev.onPlayheadChange = [this](int change, int frame, bool) {
            ++playheadChanges;
            lastChange = change;
            lastFrame = frame;
        };
        ev.onSelectionChange = [this] { ++selectionChanges; };
        ev.onUnbind = [this] { ++unbinds; };
        timeline.bind(this, std::move(ev));
        timeline.beginUpdate();
        timeline.setActive(false);
        timeline.setFrameFile(&frames);
        timeline.setCursors(&cursors);
        timeline.setMarks(&marks);
        timeline.setTransformationPoints(&points);
        timeline.setPlayhead(1);
        timeline.resolveRowOverlaps(false);
        timeline.updateObjectRowCount();
        timeline.setActive(true);
        timeline.endUpdate();
    }

    TKTimeline& timeline;
    TKFMFile frames;
    TKCursors cursors;
    TKTimelineMarks marks;
    TKTransformationPoints points;
    std::vector<TObjectData> items;
    std::deque<int> tokens;
    int playheadChanges = 0;
    int lastChange = -1;
    int lastFrame = -1;
    int selectionChanges = 0;
    int unbinds = 0;
};

// A cursor motion of two points.
inline TKCursorGroup* addMotion(TKCursors& cursors, double from, double to) {
    if (cursors.pointerCount() == 0)
        cursors.addPointer(0, 0, builtInArrowPointer());
    TKCursorGroup* g = cursors.addGroup();
    g->addPoint(10, 10, 1.0f, 0, from);
    g->addPoint(50, 50, 1.0f, 0, to);
    return g;
}

inline int addPoint(TKTransformationPoints& points, double time, int32_t duration) {
    return points.add(time, duration, TKViewTransform());
}

} // namespace sc::test
