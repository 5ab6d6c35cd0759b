// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

namespace sc {

class TKBase;
class TKProject;
class TKSlide;

// What a project tells the views that subscribe to it (TKProject::addObserver).
// Each call states a fact after it happened; the view decides what to show.
// The project never waits for an answer, and a project without observers
// works the same. Every member ignores the fact by default.
class TKProjectObserver {
public:
    virtual ~TKProjectObserver() = default;

    // The modified flag changed.
    virtual void modifiedChanged(TKProject& project) { (void)project; }
    // A scene's length, its transition or the set of included scenes
    // changed: the total duration may differ.
    virtual void timingChanged(TKProject& project) { (void)project; }
    // Scenes were added, removed, restored or reordered.
    virtual void scenesChanged(TKProject& project) { (void)project; }
    // Another scene (or none) is about to become the current one; told while
    // this one still shows.
    virtual void currentSceneLeaving(TKProject& project, TKSlide& slide) {
        (void)project, (void)slide;
    }
    // Another scene (or none: the thumbnail view) is the current one.
    virtual void currentSceneChanged(TKProject& project) { (void)project; }
    // The scene's thumbnail no longer shows it. Told while the scene still
    // shows what the thumbnail should, so that a view can render it now.
    virtual void thumbnailStale(TKProject& project, TKSlide& slide) { (void)project, (void)slide; }
    // The canvas background (kind, colours or picture) changed.
    virtual void backgroundChanged(TKProject& project) { (void)project; }
    // The watermark settings or picture changed.
    virtual void watermarkChanged(TKProject& project) { (void)project; }
    // The scene list was emptied and the working folder deleted.
    virtual void projectCleared(TKProject& project) { (void)project; }
    // A file older than 9.0 was read: its "menu.xml" still has the old style.
    virtual void menuStyleOutdated(TKProject& project, const std::filesystem::path& menuFile) {
        (void)project, (void)menuFile;
    }
};

// What a scene tells the views that subscribe to it (TKSlide::addObserver).
// Facts of what the scene, or a timeline bound to it, did; the view decides
// what to show. Every member ignores the fact by default.
class TKSlideObserver {
public:
    virtual ~TKSlideObserver() = default;

    // The scene is being freed; its parts can still be read.
    virtual void slideDestroyed(TKSlide& slide) { (void)slide; }
    // The selection of the timeline changed, or the playhead left the
    // current object, which lost its selection.
    virtual void selectionChanged(TKSlide& slide) { (void)slide; }
    // The playhead was dragged out of the selected cursor motion, which lost
    // its selection.
    virtual void cursorMotionDeselected(TKSlide& slide) { (void)slide; }
    // The timed items, their lengths or the event being edited changed.
    virtual void timedItemsChanged(TKSlide& slide) { (void)slide; }
    // The length of the level shown (the scene, or the event being edited)
    // was recomputed; lengthChanged: it differs from before. Items may have
    // moved rows.
    virtual void lengthUpdated(TKSlide& slide, bool lengthChanged) {
        (void)slide, (void)lengthChanged;
    }
    // Timed items were edited by other means than a timeline, so a
    // timeline's snapshot of them no longer holds.
    virtual void timedItemsEdited(TKSlide& slide) { (void)slide; }
    // An edit moved the playhead of the level shown to the frame.
    virtual void playheadMoved(TKSlide& slide, int32_t frame) { (void)slide, (void)frame; }
    // The timeline's transition drop-down of side 0 (in) or 1 (out) opened
    // or closed.
    virtual void transitionDropDownOpened(TKSlide& slide, int side) { (void)slide, (void)side; }
    virtual void transitionDropDownClosed(TKSlide& slide, int side) { (void)slide, (void)side; }
    // The scene was split at its playhead; `fresh` holds the part after it.
    virtual void sceneSplit(TKSlide& slide, TKSlide& fresh) { (void)slide, (void)fresh; }
    // The recorded pictures changed (one replaced or deleted, or frames
    // cut): the picture of the current change may differ.
    virtual void recordingChanged(TKSlide& slide) { (void)slide; }
    // Objects were added to the scene (pasted or moved onto it).
    virtual void objectsAdded(TKSlide& slide) { (void)slide; }
    // Objects were deleted from the scene.
    virtual void objectsRemoved(TKSlide& slide) { (void)slide; }
    // The cursor's pointer images changed, so one shown is stale.
    virtual void pointerImagesChanged(TKSlide& slide) { (void)slide; }
    // Text editing of one of the scene's objects started or ended.
    virtual void textEditingChanged(TKSlide& slide, TKBase& object, bool editing) {
        (void)slide, (void)object, (void)editing;
    }
};

} // namespace sc
