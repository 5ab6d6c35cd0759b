// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/scene_timeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKCursors;
class TKPreviewPlayback;
class TKSlide;

// What the controller asks of the widget that shows it. Every call only
// tells the view that something changed; the view reads the state back.
class TKTimelineView {
public:
    virtual ~TKTimelineView() = default;
    // Repaint the body.
    virtual void repaintBody() {}
    // Scroll ranges, windows or positions changed.
    virtual void scrollBarsChanged() {}
    // Playhead time, selection panel, mark button or undo button changed.
    virtual void toolbarChanged() {}
    // Which track headers show (transformations, character, locks) changed.
    virtual void trackPanelsChanged() {}
    // The expanded state or height changed.
    virtual void expandedChanged() {}
    // The side panel should follow the playhead, marks or points.
    virtual void sidePanelChanged() {}
};

// What the controller asks of the window around it. Neutral defaults let the
// controller live in tests.
class TKTimelineHost {
public:
    virtual ~TKTimelineHost() = default;
    // The current project changed (presses on the timeline, edits).
    virtual void projectModified() {}
    // Scenes in the current project (Equalize needs two).
    virtual int projectSceneCount() const { return 1; }
    // The preferences' automatic keyframing option.
    virtual bool automaticKeyframing() const { return true; }
    // The preferences' hear-audio option of preview playback.
    virtual bool hearAudio() const { return m_hearAudio; }
    virtual void setHearAudio(bool on) { m_hearAudio = on; }
    // The canvas's cursors-locked and automatic-keyframing flags, and the
    // main window's automatic-keyframing panel.
    virtual void setCanvasCursorsLocked(bool locked) { (void)locked; }
    virtual void setCanvasAutoKeyframing(bool on) { (void)on; }
    virtual void showAutoKeyframingPanel(bool visible) { (void)visible; }
    // Alpha of the canvas's grey overlay (255 while playing, 200 after).
    virtual void setCanvasOverlayAlpha(int alpha) { (void)alpha; }
    virtual void repaintCanvas() {}
    // The playhead moved (the open-projects panel moves its progress line).
    virtual void playheadMoved() {}
    // A drag changed timing: the status line shows the new total duration.
    virtual void updateStatusText() {}
    // A press that the lock refuses: a short low tone.
    virtual void refusedBeep() {}
    // Where a scene lies from the shown one: -1 before it, 1 after it, 0 it
    // is the shown scene, kSceneUnknown when the project has no such scene.
    static constexpr int kSceneUnknown = 2;
    virtual int sceneOrder(int sceneNumber) const {
        (void)sceneNumber;
        return kSceneUnknown;
    }

    // The scene bound to the timeline (null for none or an event's
    // timeline): the mark action page lists its project's scenes.
    virtual TKSlide* shownScene() const { return nullptr; }
    // --- the canvas's view of the recording (transformation page) ---
    // The canvas shows the scene's transformation at the playhead again.
    virtual void applyTransformationToCanvas() {}
    // The canvas's pan mode: a drag with Ctrl moves the view.
    virtual bool canvasPanMode() const { return false; }
    virtual void setCanvasPanMode(bool on) { (void)on; }
    // The canvas lets the author drag the transformation.
    virtual void setCanvasTransformEditable(bool on) { (void)on; }
    // The canvas zooms its view of the recording to percent about its
    // centre and stores the view in the selected key point; false when
    // there is no canvas to do it.
    virtual bool setCanvasTransformZoom(int percent) {
        (void)percent;
        return false;
    }
    // The scale at which the recording fits the movie frame (at most 1);
    // 0 without a recorded picture.
    virtual double backgroundFitScale() const { return 0.0; }

    // The scene bound to the timeline, also while the timeline shows one of
    // its events (null for none): narration adds its clip there.
    virtual TKSlide* boundScene() const { return shownScene(); }
    // The object menu's Delete: the scene deletes its current object, or its
    // selected ones, after its own confirmation and with an undo step.
    virtual void deleteCurrentObjects() {}
    // Every other scene of the project takes the shown scene's length.
    virtual void equalizeScenes() {}
    // The shown scene makes a balloon from the recorded click of the mark
    // at the playhead; false when it made none.
    virtual bool addBalloonAtCurrentMark() { return false; }

private:
    bool m_hearAudio = true;
};

// The controller of the one timeline: the bound scene's (or event's) view
// state, playhead, time selection, one-step undo snapshot, row rules and the
// time stretch. It owns no scene data: items are read and written through
// the bound callbacks, the recorded changes, cursor, marks and points through
// the bound lists. All calls come from the UI thread.
class TKTimeline : public TKSceneTimeline {
public:
    explicit TKTimeline(TKTimelineHost* host = nullptr);
    ~TKTimeline() override;
    TKTimeline(const TKTimeline&) = delete;
    TKTimeline& operator=(const TKTimeline&) = delete;

    TKTimelineHost& host() const { return *m_host; }
    void setHost(TKTimelineHost* host);
    // Null when no view is attached.
    TKTimelineView* view() const { return m_view; }
    void setView(TKTimelineView* view) { m_view = view; }

    // --- binding (TKSceneTimeline) ---
    void beginUpdate() override;
    void endUpdate() override;
    bool updateLocked() const { return m_updateLock > 0; }
    void setActive(bool active) override;
    bool active() const override { return m_active; }
    void bind(const void* owner, TKTimelineEvents events) override;
    void unbind(const void* owner) override;
    const TKTimelineEvents& events() const { return m_events; }
    void setCharacter(TKTimelineCharacter* character) override;
    TKTimelineCharacter* character() const { return m_character; }
    // The character exists and the scene's own timeline is shown.
    bool characterShown() const;
    void setFrameFile(TKFMFile* file) override;
    TKFMFile* frameFile() const { return m_frameFile; }
    void setCursors(TKCursors* cursors) override;
    TKCursors* cursors() const { return m_cursors; }
    void setMarks(TKTimelineMarks* marks) override;
    TKTimelineMarks* marks() const { return m_marks; }
    void setTransformationPoints(TKTransformationPoints* points) override;
    TKTransformationPoints* transformationPoints() const { return m_points; }
    // Points are bound and there is at least one.
    bool hasTransformationPoints() const;
    void setSceneMode(bool scene) override;
    bool canSplit() const { return m_canSplit; }
    bool canEqualize() const { return m_canEqualize; }

    // --- view state ---
    bool magnet() const { return m_magnet; }
    void setMagnet(bool on);
    bool showAllChanges() const { return m_showAllChanges; }
    void setShowAllChanges(bool on);
    bool showCurrentChange() const { return m_showCurrentChange; }
    void setShowCurrentChange(bool on);
    int32_t zoom() const { return m_zoom; }
    // Clamped to 1..4.
    void setZoom(int32_t zoom);
    // The zoom bar's position: 1 for zoom 1, 2 for 2, 3 for 4; zoom 3 leaves
    // it where it was.
    int zoomBarPosition() const { return m_zoomBar; }
    int32_t getPixelsPerSecond() const { return m_zoom * 30; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    int32_t getExpandedHeight() const { return m_expandedHeight; }
    // Clamped to 250..700.
    void setExpandedHeight(int32_t height);
    bool getChangesLocked() const;
    void setChangesLocked(bool locked);
    bool getCursorsLocked() const;
    void setCursorsLocked(bool locked);
    // The Changes lock and options show only with more than one change; the
    // Cursors lock with cursors, unless the frame file has exactly one
    // change.
    bool changesOptionsVisible() const;
    bool cursorsLockVisible() const;
    // "End of Scene" with transformation points, else "End".
    std::string endLabel() const;

    // --- body size and scroll bars ---
    // The view's body in pixels; the scroll windows follow from it.
    void setBodySize(int32_t width, int32_t height);
    int32_t bodyWidth() const { return m_bodyWidth; }
    int32_t bodyHeight() const { return m_bodyHeight; }
    int32_t scrollPos() const override { return m_scrollPos; }
    int32_t vertScrollPos() const override { return m_vertScrollPos; }
    // Clamped to 0..range - window of the horizontal bar.
    void setScrollPos(int32_t frames) override;
    // Clamped to 0..range - window of the vertical bar.
    void setVertScrollPos(int32_t pixels) override;
    int32_t hRange() const { return m_hRange; }
    int32_t hWindow() const { return m_hWindow; }
    int32_t vRange() const { return m_vRange; }
    int32_t vWindow() const { return m_vWindow; }
    // Window = visible frames, range = scene length + 210.
    void updateHorzScrollBar() override;
    // Window = body height - 28, range = object area top + 21 x rows + 80.
    void updateVertScrollBar();
    int32_t getVisibleFrameCount() const;
    bool isPlayheadVisible() const;
    bool isFrameVisible(int32_t frame) const;
    // Top of the first object row band: 54, +21 with points, +84 with the
    // character.
    int32_t objectAreaBase() const;

    // --- playhead and selection ---
    int32_t getPlayhead() const override;
    void setPlayhead(double frame) override;
    // Sets the playhead field without side effects (snapshot restore).
    void setPlayheadField(double frame) { m_playhead = frame; }
    int32_t selFrom() const { return m_selFrom; }
    int32_t selTo() const { return m_selTo; }
    void setSelection(int32_t from, int32_t to);
    int32_t getSelStart() const;
    int32_t getSelEnd() const;
    bool clearSelection() override;
    void selectAll();
    bool canSplitScene() const;
    bool canEqualizeScenes() const;
    // The scene length: the frame file's, 1 without one.
    int32_t sceneLength() const;
    // The change shown at a frame (0 without a frame file).
    int changeAt(int32_t frame) const;

    // --- items ---
    void doGetObject(int index, TObjectData& data) const;
    int doGetObjectCount() const;
    void doSetObject(int index, const TObjectData& data);
    std::string doGetSceneName() const;
    // Every record, filled from a fresh one.
    std::vector<TObjectData> readItems() const;
    // -1 when no item has that item pointer.
    int findItem(const void* item) const;
    int32_t maxRow() const { return m_maxRow; }

    // --- one-step undo ---
    void saveSnapshot();
    void restoreSnapshot();
    void clearSnapshot() override;
    bool hasSnapshot() const { return m_hasSnapshot; }
    // The stored record of index; a fresh (skip) record outside them.
    TObjectData getSnapshotItem(int index) const;

    // The Undo command: the snapshot's state comes back and the snapshot
    // goes; the playhead change is reported even when it did not move.
    void undo();

    // --- rows and length ---
    void compactObjectRows();
    void updateObjectRowCount() override;
    // Moves the item by delta rows and pushes what its bar then meets the
    // same way. False, nothing changed, for a skipped item or a row below 1
    // anywhere in the chain.
    bool pushObjectRow(int index, int32_t delta);
    void resolveRowOverlaps(bool selectedOnly) override;
    void extendSceneToObjects();
    // Time inserted at `frame` inserts as much silence into the audio clips
    // that play across it (strictly inside them); nothing for a single frame.
    void insertSilenceInClips(int32_t frame, int32_t count);
    // Scales frames from..to to newLength and shifts what follows; answers
    // the length used (longer when the order would break).
    int32_t stretchTimeRange(int32_t newLength, bool timesOnly, int32_t from, int32_t to);

    // --- preview playback (preview_playback.h) ---
    // From the playhead to endFrame (below 1: the scene's end), or over the
    // time selection; nothing unless active and idle.
    void play(int32_t endFrame);
    void stop();
    // A run for another panel: onDone is called at its end, and stopPreview
    // puts the playhead back where the run started.
    void playPreview(int32_t endFrame, std::function<void()> onDone);
    void stopPreview();
    void playSelectedObject();
    TKPreviewPlayback& playback();

    // --- repainting ---
    void refresh() override;
    // The toolbar follows the playhead, marks and selection.
    void updateToolbar();

    // --- interaction state shared with the view ---
    // 0 none, else the hit code of the drag in progress.
    int dragState() const { return m_dragState; }
    void setDragState(int state) { m_dragState = state; }
    bool draggingPlayhead() const override { return m_dragState == 1; }
    bool playing() const override { return m_playing; }
    void setPlaying(bool playing) { m_playing = playing; }
    bool narrating() const { return m_narrating; }
    void setNarrating(bool narrating) { m_narrating = narrating; }
    // Insert-time drag: the frame where frames go in and their count.
    int32_t insertFrame() const { return m_insertFrame; }
    int32_t insertCount() const { return m_insertCount; }
    void setInsertTime(int32_t frame, int32_t count) {
        m_insertFrame = frame;
        m_insertCount = count;
    }

    // --- commands (timeline_commands.cpp) ---
    // Deletes the time selection from the recorded frames, cursor, points,
    // marks, character and items; false without a selection.
    bool deleteSelection();
    // Drops the pictures of the time selection and keeps the timing; false
    // without a selection or when the frame store failed (error says why).
    bool eraseSelection(std::string* error = nullptr);
    // The scene splits itself at the playhead.
    void splitScene();
    // Item index visible over the entire scene (0), from its start to the
    // end (1) or from the start to its end (2); nothing for a fixed bar.
    void setItemVisibility(int index, int how);
    void deleteCursorMotion(int index);
    // A mark at the playhead with the action; a Go To Scene mark starts at
    // the beginning of firstSceneNumber. The new index, or -1 when a mark
    // lies within a frame of the playhead.
    int addMarkAtPlayhead(uint8_t action, int firstSceneNumber);
    // Deletes the mark at the playhead; false when there is none.
    bool removeSelectedMark();

    // --- view key points (timeline_transformations.cpp) ---
    // A key point can be added at the playhead: past frame 1, outside every
    // move, on a scene with a recording.
    bool canAddTransformationPoint() const;
    // The playhead lies inside a point's move (after its start, before its
    // frame).
    bool playheadInsideMove() const;
    // A point at the playhead with the values in force there, selected;
    // its index, or -1 when none can be added.
    int addTransformationPoint();
    // Deletes point index; false when there is none.
    bool deleteTransformationPoint(int index);
    // Every move becomes at most as long as the selected point's; false
    // without a selected point.
    bool equalizeTransformations();

    // --- recorded-time edits (timeline_recorded_time.cpp) ---
    // Frames inserted at a frame: later changes, motions, points, marks,
    // items and character items move; spans across it grow.
    void insertTimeAt(int32_t frame, int32_t count);
    // Change index and everything after its start move by delta.
    void moveChangeBoundary(int change, int32_t delta, bool splitMotions);
    // The scene length below which the scene end may not be dragged: the
    // latest frame used by anything, and the start of the last change.
    int32_t minimumSceneLength() const;
    // The lowest frame the start of change index + 1 may be dragged to.
    int32_t changeBoundaryLimit(int change) const;
    // The first frame of change index (1 before the first; the scene length
    // past the last).
    int32_t changeStart(int change) const;
    int changeCount() const;

    // The bars' rectangle rules see only these two facts of a record.
    static bool barsMeet(const TObjectData& a, const TObjectData& b);

private:
    struct Snapshot {
        std::vector<TObjectData> items;
        std::unique_ptr<TKCursors> cursors;
        std::vector<double> frameTimes;
        int32_t extraFrames = 0;
        std::vector<double> pointTimes;
        std::vector<int32_t> pointDurations;
        std::vector<double> markPositions;
        double playhead = 0.0;
        int32_t selStart = -1;
        int32_t selEnd = -1;
    };

    void setUndoEnabled(bool enabled);
    void syncSidePanelToPlayhead();
    void changesLayout();
    // One pass of the stretch; true when the order holds.
    bool stretchPass(int32_t r, bool timesOnly, int32_t p, int32_t q);

    TKTimelineHost m_defaultHost;
    TKTimelineHost* m_host;
    TKTimelineView* m_view = nullptr;
    const void* m_owner = nullptr;
    TKTimelineEvents m_events;

    bool m_active = false;
    bool m_playing = false;
    bool m_narrating = false;
    bool m_magnet = true;
    bool m_showAllChanges = false;
    bool m_showCurrentChange = false;
    TKFMFile* m_frameFile = nullptr;
    TKCursors* m_cursors = nullptr;
    TKTimelineMarks* m_marks = nullptr;
    TKTransformationPoints* m_points = nullptr;
    TKTimelineCharacter* m_character = nullptr;
    int32_t m_maxRow = 0;
    bool m_hasSnapshot = false;
    Snapshot m_snapshot;
    int32_t m_zoom = 2;
    int m_zoomBar = 2;
    int32_t m_scrollPos = 0;
    int32_t m_vertScrollPos = 0;
    double m_playhead = -1.0;
    int32_t m_selFrom = -1;
    int32_t m_selTo = -1;
    bool m_canSplit = true;
    bool m_canEqualize = true;
    int m_updateLock = 0;
    // The frame store keeps no lock flag of its own, so the Changes lock
    // lives here while the scene is bound.
    bool m_changesLocked = false;
    bool m_expanded = true;
    int32_t m_expandedHeight = 250;

    int32_t m_bodyWidth = 0;
    int32_t m_bodyHeight = 0;
    int32_t m_hRange = 0;
    int32_t m_hWindow = 0;
    int32_t m_vRange = 0;
    int32_t m_vWindow = 0;

    std::unique_ptr<TKPreviewPlayback> m_playback;
    int m_dragState = 0;
    int32_t m_insertFrame = 0;
    int32_t m_insertCount = 0;
};

} // namespace sc
