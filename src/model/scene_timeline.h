// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QImage;

namespace sc {

class TKAudioClip;
class TKBase;
class TKCursors;
class TKFMFile;
class TKKeyStrokeEx;
class TKTimelineMarks;
class TKTransformationPoints;

// Kind codes the timeline gives the items that are not slide objects.
inline constexpr uint8_t kTimelineKindKeystroke = 13;
inline constexpr uint8_t kTimelineKindSceneClip = 14;
inline constexpr uint8_t kTimelineKindEventClip = 16;

// What the timeline exchanges with the bound scene about one timed item: the
// scene fills it on request and takes back the times, row and flags the
// timeline changed.
struct TObjectData {
    std::string name;
    int32_t startFrame = 0;
    int32_t endFrame = 0; // inclusive
    int32_t row = 1;      // 1 is the top row
    uint8_t selected = 0;
    uint8_t shownInEditor = 0;
    uint8_t locked = 0;
    uint8_t attached = 0;
    // The bar's edges can be dragged.
    uint8_t resizable = 0;
    // A slide object: item is a TKBase.
    uint8_t isObject = 0;
    uint8_t backgroundLayer = 0;
    // A key stroke: item is a TKKeyStrokeEx, which stays inside its change.
    uint8_t isKeystroke = 0;
    // Object kind, or 13 key stroke, 14 scene clip, 16 event clip (item is
    // then a TKAudioClip).
    uint8_t kind = 0;
    uint8_t hasTransitions = 0;
    std::string inTransition;
    std::string outTransition;
    // No item behind this index; every loop over the items passes it by.
    uint8_t skip = 1;
    void* item = nullptr;

    bool operator==(const TObjectData&) const = default;
};

// The item of a record as what it is; null when it is something else.
TKBase* timelineObject(const TObjectData& data);
TKAudioClip* timelineClip(const TObjectData& data);
TKKeyStrokeEx* timelineKeystroke(const TObjectData& data);

// What the timeline asks of a scene's 3-D character: the four tracks (eyes,
// head, speech, animations) as a whole. The character code implements it
// beside its scene interface.
class TKTimelineCharacter {
public:
    virtual ~TKTimelineCharacter() = default;
    // Enabled, and the scene is not showing an event.
    virtual bool isShown() const = 0;
    virtual int32_t getLastFrame() const = 0;
    virtual void selectAllItems() = 0;
    virtual void deselectAllItems() = 0;
    virtual bool hasMultipleSelection() const = 0;
    // Moves the selected items without passing unselected neighbours or
    // frame 1.
    virtual void moveSelectedItems(int32_t delta) = 0;
    // Moves every item that starts at or after the frame.
    virtual void shiftItemsFrom(int32_t frame, int32_t delta) = 0;
    // Deletes the items overlapping the range and pulls later ones back.
    virtual void deleteFrameRange(int32_t first, int32_t last) = 0;
    // The one-step snapshot of every item's range.
    virtual void storeItemRanges() = 0;
    virtual void restoreItemRanges() = 0;
    // Moves every item as a whole so that it starts at map(start).
    virtual void mapItemStarts(const std::function<int32_t(int32_t)>& map) = 0;
    // Every item of every track ends before the next item of its track.
    virtual bool itemsInOrder() const = 0;
    // Start and end frames of the unselected items, for the magnet.
    virtual std::vector<int32_t> unselectedItemEdges() const = 0;

    // One item of a track as the timeline draws it. Tracks: 0 eyes, 1 head,
    // 2 speech, 3 animations.
    struct Bar {
        int32_t start = 0;
        int32_t end = 0;
        bool selected = false;
        bool effective = true;
        // The item's last pose is held until the next item.
        bool holds = false;
        // Animation kind (1 turn ... 6 idle); walks tell their direction.
        uint8_t kind = 0;
        bool walksLeft = false;
        // Shown on the bar (animations: adjusted for the model).
        std::string caption;
    };
    virtual std::vector<Bar> trackBars(int track) const {
        (void)track;
        return {};
    }
    // The length a direction tab would insert at the playhead (0 none) and
    // whether its replace question is open.
    virtual int32_t pendingSpan(int track) const {
        (void)track;
        return 0;
    }
    virtual bool replaceWarning(int track) const {
        (void)track;
        return false;
    }
    // Selects one item alone; false when there is no such item.
    virtual bool selectTrackItem(int track, int index) {
        (void)track;
        (void)index;
        return false;
    }
    // Deletes the items first..last of a track (speech clips with their
    // files) or every selected item of the character.
    virtual void deleteTrackItems(int track, int first, int last) {
        (void)track;
        (void)first;
        (void)last;
    }
    virtual void deleteSelectedTrackItems() {}
    // The waveform strip of a speech clip at a zoom; null when none.
    virtual const QImage* speechWave(int index, int zoom, bool overlap) const {
        (void)index;
        (void)zoom;
        (void)overlap;
        return nullptr;
    }

    // A clip of the speech track: its frames and its MP3.
    struct SpeechClip {
        int32_t startFrame = 0;
        int32_t endFrame = 0;
        std::filesystem::path file;
    };
    // The speech track's clips, which the preview plays with the scene.
    virtual std::vector<SpeechClip> speechClips() const { return {}; }
};

// The callbacks through which the timeline reads and writes the bound
// scene's timed items and tells it what happened. Every one is optional.
struct TKTimelineEvents {
    std::function<void(int index, TObjectData& data)> onGetObject;
    std::function<int()> onGetObjectCount;
    std::function<void(int index, const TObjectData& data)> onSetObject;
    // The scene's name; empty for an event's timeline.
    std::function<void(std::string& name)> onGetSceneName;
    // At the end of every playhead move: the change shown there and the frame.
    std::function<void(int changeIndex, int frame, bool render)> onPlayheadChange;
    std::function<void()> onSelectionChange;
    // The transition drop-down of side 0 (in) or 1 (out) opens or closes.
    std::function<void(int side)> onTransitionPopup;
    std::function<void(int side)> onTransitionClose;
    std::function<void()> onSplitScene;
    std::function<void(int first, int last)> onDeleteRange;
    // Drops the pictures of frames first..last and keeps the timing; false
    // when the frame store could not (error says why).
    std::function<bool(int first, int last, std::string& error)> onEraseRange;
    // Deletes mark index of the bound list (the scene re-points what named it).
    std::function<void(int index)> onDeleteMark;
    std::function<void(TKBase& zoomArea)> onZoomAreaMoved;
    std::function<void()> onPreviewBegin;
    std::function<void()> onPreviewEnd;
    std::function<void()> onTimingChanged;
    // The timeline no longer calls these (another scene was bound, or the
    // timeline goes away).
    std::function<void()> onUnbind;
};

// The timeline as a scene sees it when it binds itself. The timeline
// controller implements it.
class TKSceneTimeline {
public:
    virtual ~TKSceneTimeline() = default;

    // Refresh does nothing from begin to end; the end repaints.
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void setActive(bool active) = 0;
    virtual bool active() const = 0;
    // Replaces the callbacks (the previous binder hears onUnbind); `owner`
    // names the binder for unbind.
    virtual void bind(const void* owner, TKTimelineEvents events) = 0;
    // When `owner` is bound: drops the callbacks and the bound lists and
    // deactivates, without calling onUnbind.
    virtual void unbind(const void* owner) = 0;
    virtual void setCharacter(TKTimelineCharacter* character) = 0;
    virtual void setFrameFile(TKFMFile* file) = 0;
    virtual void setCursors(TKCursors* cursors) = 0;
    virtual void setMarks(TKTimelineMarks* marks) = 0;
    virtual void setTransformationPoints(TKTransformationPoints* points) = 0;
    virtual void setScrollPos(int32_t frames) = 0;
    virtual void setVertScrollPos(int32_t pixels) = 0;
    virtual int32_t scrollPos() const = 0;
    virtual int32_t vertScrollPos() const = 0;
    virtual void setPlayhead(double frame) = 0;
    virtual int32_t getPlayhead() const = 0;
    // A normal scene (split and equalize allowed) or an event's timeline.
    virtual void setSceneMode(bool scene) = 0;
    virtual void clearSnapshot() = 0;
    // Clears the time selection and every item's selection.
    virtual bool clearSelection() = 0;
    virtual void resolveRowOverlaps(bool selectedOnly) = 0;
    virtual void updateObjectRowCount() = 0;
    virtual void updateHorzScrollBar() = 0;
    virtual void refresh() = 0;
    // Preview playback runs.
    virtual bool playing() const = 0;
    // The playhead is being dragged.
    virtual bool draggingPlayhead() const = 0;
};

} // namespace sc
