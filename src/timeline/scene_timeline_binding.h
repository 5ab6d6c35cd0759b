// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project_observer.h"
#include "model/scene_timeline.h"

#include <cstdint>

namespace sc {

class TKSlide;

// The scene's side of a timeline: binds a timeline to the scene, or to the
// event the scene is editing, answers its callbacks, shows the frame its
// playhead reaches on the canvas and keeps the scroll positions the scene
// had. It hears the scene's facts: a recomputed length or an edit of the
// timed items refreshes the timeline, a playhead moved by an edit moves the
// timeline's, and a scene that goes unbinds it.
class TKSceneTimelineBinding : public TKSlideObserver {
public:
    explicit TKSceneTimelineBinding(TKSlide& slide);
    ~TKSceneTimelineBinding() override;
    TKSceneTimelineBinding(const TKSceneTimelineBinding&) = delete;
    TKSceneTimelineBinding& operator=(const TKSceneTimelineBinding&) = delete;

    // Null once the scene is gone.
    TKSlide* slide() const { return m_slide; }
    // The bound timeline; null when none (another binder took it over, or
    // it went away).
    TKSceneTimeline* timeline() const { return m_timeline; }

    // Binds the timeline to the level the scene shows (the scene, or the
    // event being edited) until another binder takes it over; binding again
    // re-reads the level. Nothing once the scene is gone.
    void attach(TKSceneTimeline& timeline);
    // Releases the bound timeline, which then shows nothing.
    void detach();

    // The timeline's items: objects, key strokes, clips (or, while an event
    // is edited, its children and clips).
    int itemCount() const;
    void getItem(int index, TObjectData& data) const;
    // Ignored when the record's item is not the item at that index.
    void setItem(int index, const TObjectData& data);
    // Shows the frame: playhead, recorded change, canvas.
    void goToFrame(int changeIndex, int32_t frame, bool render);
    void beginPreview();
    void endPreview();
    // The scene's timeline scroll, as kept at its last frame shown.
    int32_t scrollPos() const { return m_scrollPos; }
    int32_t vertScrollPos() const { return m_vertScrollPos; }

    // --- TKSlideObserver ---
    void slideDestroyed(TKSlide& slide) override;
    void lengthUpdated(TKSlide& slide, bool lengthChanged) override;
    void timedItemsEdited(TKSlide& slide) override;
    void playheadMoved(TKSlide& slide, int32_t frame) override;

private:
    TKSlide* m_slide;
    TKSceneTimeline* m_timeline = nullptr;
    int32_t m_scrollPos = 0;
    int32_t m_vertScrollPos = 0;
    // The scene frame the canvas shows, to tell whether the view moved.
    int32_t m_shownFrame;
};

} // namespace sc
