// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "model/scene_timeline.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sc {

class TKCursorGroup;
class TKTimeline;

// What lies under a point of the timeline body.
enum TKTimelineHit : int {
    kHitNone = 0,
    kHitRuler = 1,
    kHitInsertTag = 2,
    kHitRubberBand = 3, // drag state only
    kHitSceneEnd = 4,
    kHitChange = 5,
    kHitSelectionEnd = 6,
    kHitBar = 7,
    kHitBarLeft = 8,
    kHitBarRight = 9,
    kHitCursorMotion = 10,
    kHitCursorEnd = 12,
    kHitMark = 13,
    kHitPoint = 14,
    kHitPointMove = 15,
    kHitPointMoveStart = 16,
};

struct TKHitResult {
    int code = kHitNone;
    int index = 0;
};

// The magnet's marker: a triangle at (x, y); kind 0 none, 1 below a point
// pointing up, 2 above pointing down, 3 left pointing right.
struct TKMagnetIndicator {
    int32_t x = 0;
    int32_t y = 0;
    int kind = 0;
};

// The popup menu a right press asks the view to open, with the index it
// concerns.
enum class TKTimelineMenu {
    None,
    Split,
    Audio,
    Object,
    ObjectSelection,
    Cursor,
    Mark,
    Transformation,
    Scene,
};

// Pointer shapes the body asks for while hovering.
enum class TKTimelinePointer { Arrow, Move, HorizontalResize };

struct TKHoverInfo {
    std::string hint;
    TKTimelinePointer pointer = TKTimelinePointer::Arrow;
};

// Geometry of the timeline body (all in body pixels) and the mouse editing
// on it: the hit test, the press that selects and starts a drag, the moves
// that carry the drag out from the snapshot taken at the press, the release,
// the magnet and the auto-scroll. The widget forwards its mouse events here;
// nothing here needs a display.
class TKTimelineEditor {
public:
    explicit TKTimelineEditor(TKTimeline& timeline) : m_timeline(timeline) {}

    TKTimeline& timeline() const { return m_timeline; }

    // --- geometry ---
    // Left column of frame f.
    int32_t frameX(int32_t frame) const;
    // The bar of an item: x from (start - 1) x zoom to end x zoom, y the
    // 18 px inside its row band; scrolled shifts it by the scroll positions.
    PixelRect getBarRect(const TObjectData& data, bool scrolled) const;
    PixelRect getItemRect(int index, bool scrolled) const;
    PixelRect getPlayheadHandleRect() const;
    PixelRect getInsertTagRect() const;
    PixelRect getMarkRect(int index) const;
    PixelRect getTransformationPointRect(int index) const;
    PixelRect getTransformationMoveRect(int index) const;
    // The band clipped to the object and character rows; empty when none.
    PixelRect getRubberBandRect() const;

    // --- mouse ---
    TKHitResult hitTest(int32_t x, int32_t y) const;
    // A press; answers the popup menu a right press asks for (menuIndex()
    // names its item).
    TKTimelineMenu mousePress(int32_t x, int32_t y, bool right, bool ctrl,
                              bool doubleClick = false);
    void mouseMove(int32_t x, int32_t y, bool ctrl);
    void mouseRelease();
    // Hint and pointer for the point while no drag runs.
    TKHoverInfo hover(int32_t x, int32_t y) const;
    int menuIndex() const { return m_menuIndex; }

    // --- auto-scroll (the view runs a 29 ms timer while tag is not 0) ---
    int autoScrollTag() const { return m_autoScrollTag; }
    void autoScrollStep(bool ctrl);

    // --- helpers the toolbar and the drags share ---
    // The magnet: replaces frame by a neighbouring time within one frame and
    // sets the indicator; false when nothing is that near.
    bool snap(int32_t& frame);
    const TKMagnetIndicator& magnetIndicator() const { return m_magnet; }
    void clearMagnet() { m_magnet = {}; }
    // Moves the selected, unlocked bars by frames and rows.
    void moveSelectedObjects(int32_t frames, int32_t rows);
    void selectInRubberBand();
    // The First and Last buttons: to the selection's start or end, or the
    // scene's.
    void goToFirst();
    void goToLast();
    // The zoom bar moved to position 1..3: the anchor frame keeps its place.
    void zoomBarChanged(int position);
    // True when more than one item is selected.
    bool hasMultipleSelectedItems() const;

    int32_t pressX() const { return m_pressX; }
    int dragIndex() const { return m_dragIndex; }

private:
    void selectAlone(int index, TObjectData& data);
    void projectModified();
    void pressLeft(const TKHitResult& hit, int32_t x, int32_t y, bool ctrl);
    TKTimelineMenu pressRight(const TKHitResult& hit, int32_t x, int32_t y);
    void dragPlayhead(int32_t x, bool ctrl);
    void dragBars(int32_t x, int32_t y);
    void dragBarEdge(int32_t x, bool right);
    void dragMark(int32_t x);
    void dragPoint(int32_t x);
    void dragMoveStart(int32_t x);
    // The scene end (index 0) or the end of the last change (1); false when
    // refused.
    bool pressSceneEnd(int index, int32_t x);
    bool pressChange(int change, int32_t x);
    void dragInsertTime(int32_t x);
    void dragSceneEnd(int32_t x);
    void dragChangeBoundary(int32_t x);
    bool pressMotion(const TKHitResult& hit, int32_t x, bool ctrl);
    void dragMotion(int32_t x);
    void stretchMotion(int32_t x);
    // Restores the snapshot and lets edit change the dragged motion within
    // the frames low..high its neighbours leave it.
    void
    editMotion(const std::function<void(TKCursorGroup& group, int32_t low, int32_t high)>& edit);

    TKTimeline& m_timeline;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    int32_t m_grabOffset = 0;
    int m_dragIndex = -1;
    int32_t m_lengthAtPress = 0;
    int m_keystrokeChange = -1;
    // Recorded-time drags: the lowest value allowed (extra frames of the
    // scene end, frame of a change boundary), the extra frames and the
    // boundary at the press, and which end was pressed.
    int32_t m_minLimit = 0;
    int32_t m_extraAtPress = 0;
    int32_t m_boundaryAtPress = 0;
    int m_sceneEndIndex = 0;
    TKMagnetIndicator m_magnet;
    bool m_bandActive = false;
    int32_t m_bandStartX = 0;
    int32_t m_bandStartY = 0;
    int32_t m_bandX = 0;
    int32_t m_bandY = 0;
    int m_autoScrollTag = 0;
    int m_menuIndex = -1;
};

} // namespace sc
