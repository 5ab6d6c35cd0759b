// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/scene_timeline_binding.h"

#include "common/bitmap_layer.h"
#include "common/frame_store.h"
#include "model/audio_clip.h"
#include "model/canvas/slide_canvas.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_event.h"
#include "model/slide.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <utility>

namespace sc {

namespace {

// The audio clip behind a scene or event clip, when the audio code made it.
TKAudioClip* audioOf(TKSceneClip* clip) {
    // The cast gives null both for a null clip and for a clip of another type, so callers test the
    // result before they use it.
    return dynamic_cast<TKAudioClip*>(clip);
}

TKAudioClip* audioOf(TKEventClip* clip) {
    return dynamic_cast<TKAudioClip*>(clip);
}

// An event clip's frames can be set just through its audio side; a clip that is no TKAudioClip
// keeps the frames it has.
void setClipFrames(TKEventClip& clip, int32_t start, int32_t end) {
    if (TKAudioClip* audio = audioOf(&clip))
        audio->setFrames(start, end);
}

} // namespace

// ---- Binding --------------------------------------------------------------------------

TKSceneTimelineBinding::TKSceneTimelineBinding(TKSlide& slide)
    : m_slide(&slide), m_shownFrame(slide.currentFrame()) {
    // Paired with one removeObserver(): in slideDestroyed() when the slide goes first, otherwise
    // in the destructor.
    slide.addObserver(*this);
}

TKSceneTimelineBinding::~TKSceneTimelineBinding() {
    // Detaching comes first, while m_slide still points to the slide, because unbinding reads the
    // scene's items through getItem(). After slideDestroyed() both pointers are null and the
    // destructor has nothing left to do.
    detach();
    if (m_slide)
        m_slide->removeObserver(*this);
}

void TKSceneTimelineBinding::detach() {
    // m_timeline is cleared before unbind() is called, so a call that comes back into the binding
    // meanwhile finds it detached and does not unbind a second time.
    if (TKSceneTimeline* bound = std::exchange(m_timeline, nullptr))
        bound->unbind(this);
}

void TKSceneTimelineBinding::attach(TKSceneTimeline& timeline) {
    if (!m_slide)
        return;
    TKSlide& s = *m_slide;
    // A move to another timeline releases the old one first. Attaching again to the same timeline
    // skips this and sets everything up anew.
    if (m_timeline && m_timeline != &timeline)
        detach();
    m_timeline = &timeline;

    // The timeline stays inactive and inside an update while its callbacks, frame source and
    // positions are exchanged, since in between they belong to different scenes. Both states are
    // undone in reverse order at the end.
    timeline.beginUpdate();
    timeline.setActive(false);
    TKTimelineEvents events;
    // These callbacks hold a plain this pointer, so the binding must be detached before it dies;
    // the destructor sees to that.
    events.onGetObject = [this](int index, TObjectData& data) { getItem(index, data); };
    events.onGetObjectCount = [this] { return itemCount(); };
    events.onSetObject = [this](int index, const TObjectData& data) { setItem(index, data); };
    // Capturing s by reference refers to the slide itself, not to the local name, so the callback
    // stays valid after attach() returns, for as long as the slide lives. While an event is edited
    // the name is left empty.
    events.onGetSceneName = [&s](std::string& name) {
        name = s.isEditingEvent() ? std::string() : s.name();
    };
    events.onPlayheadChange = [this](int change, int frame, bool render) {
        goToFrame(change, frame, render);
    };
    events.onSelectionChange = [&s] { s.notify(&TKSlideObserver::selectionChanged, s); };
    events.onTransitionPopup = [&s](int side) {
        s.notify(&TKSlideObserver::transitionDropDownOpened, s, side);
    };
    events.onTransitionClose = [&s](int side) {
        s.notify(&TKSlideObserver::transitionDropDownClosed, s, side);
    };
    events.onSplitScene = [&s] { s.splitAtPlayhead(); };
    events.onDeleteRange = [&s](int first, int last) { s.deleteTimeRange(first, last); };
    // The message is copied on success as well as on failure; the returned flag alone tells which
    // it was.
    events.onEraseRange = [&s](int first, int last, std::string& error) {
        const Status done = s.eraseTimeRange(first, last);
        error = done.message();
        return done.ok();
    };
    events.onDeleteMark = [&s](int index) { s.deleteMark(index); };
    // An object that is no zoom picture, or whose updateZoomImage() reports false, is not
    // refreshed.
    events.onZoomAreaMoved = [](TKBase& zoom) {
        if (auto* picture = dynamic_cast<TKZoomAreaPicture*>(&zoom);
            picture && picture->updateZoomImage())
            zoom.refresh();
    };
    events.onPreviewBegin = [this] { beginPreview(); };
    events.onPreviewEnd = [this] { endPreview(); };
    events.onTimingChanged = [] {};
    // When the timeline lets go by itself, this stops the observer methods below from calling into
    // it.
    events.onUnbind = [this] { m_timeline = nullptr; };
    timeline.bind(this, std::move(events));
    // Passes null when the scene has no character or one that is not a TKTimelineCharacter.
    timeline.setCharacter(dynamic_cast<TKTimelineCharacter*>(s.character()));

    // An edited event brings its own length, scroll position and playhead, which goToFrame()
    // writes back to it. Cursors, marks and transformation points are set to null so that those of
    // the previously shown scene do not linger.
    if (s.isEditingEvent()) {
        TKEvent& ev = s.eventOwner()->event(s.eventKind());
        timeline.setFrameFile(ev.length.get());
        timeline.setCursors(nullptr);
        timeline.setMarks(nullptr);
        timeline.setTransformationPoints(nullptr);
        timeline.setScrollPos(ev.scrollPos);
        timeline.setVertScrollPos(ev.vertScrollPos);
        timeline.setPlayhead(ev.playhead);
        timeline.setSceneMode(false);
    } else {
        timeline.setFrameFile(&s.frames());
        timeline.setCursors(&s.cursors());
        timeline.setMarks(&s.marks());
        timeline.setTransformationPoints(&s.transformation());
        // A scene's scroll position is kept in the binding, saved at each goToFrame() with a bound
        // timeline, so attaching again returns to the position of the last frame change.
        timeline.setScrollPos(m_scrollPos);
        timeline.setVertScrollPos(m_vertScrollPos);
        timeline.setPlayhead(s.currentFrame());
        timeline.setSceneMode(true);
    }
    // -1 means that no cursor group is selected; goToFrame() tests for a value below 0.
    s.cursors().setSelectedGroup(-1);
    timeline.clearSnapshot();
    timeline.resolveRowOverlaps(false);
    timeline.updateObjectRowCount();
    s.cursors().setCurrentFrame(s.currentFrame());
    timeline.setActive(true);
    timeline.endUpdate();
    // Told after endUpdate(), so observers that look at the timeline find it active and fully set
    // up.
    s.notify(&TKSlideObserver::timedItemsChanged, s);
}

// ---- Items ----------------------------------------------------------------------------

int TKSceneTimelineBinding::itemCount() const {
    // The count fixes the index order that getItem() and setItem() also follow: children then
    // audio clips for an event, layers then keystrokes then audio items for a scene. A change to
    // the order must be made in all three. Entries that getItem() leaves out are still counted,
    // which keeps the indices aligned.
    if (!m_slide)
        return 0;
    const TKSlide& s = *m_slide;
    if (s.isEditingEvent()) {
        const TKEvent& ev = s.eventOwner()->event(s.eventKind());
        return int(ev.children.size() + ev.audioClips.size());
    }
    return s.layers().count() + s.keystrokes().count() + int(s.audioItems().size());
}

void TKSceneTimelineBinding::getItem(int index, TObjectData& data) const {
    // Starting from a default record matters because several paths below return without filling
    // it. Just the filled entries get skip = 0; the others keep the default.
    data = TObjectData();
    if (!m_slide)
        return;
    const TKSlide& s = *m_slide;
    auto fillObject = [&](TKBase& o) {
        data.name = o.getCaption();
        data.startFrame = o.startFrame();
        data.endFrame = o.endFrame();
        data.row = o.timelineRow();
        data.selected = o.selected();
        data.shownInEditor = o.shownInEditor();
        data.locked = o.locked();
        data.attached = o.attached();
        data.resizable = 1;
        data.isObject = 1;
        data.backgroundLayer = o.backgroundLevel();
        data.kind = o.kind();
        data.hasTransitions = o.hasTransitions();
        data.inTransition = o.transition(kTransitionIn).name;
        data.outTransition = o.transition(kTransitionOut).name;
        // This address is the item's identity: setItem() compares it before writing anything back.
        data.item = &o;
        data.skip = 0;
    };
    auto fillClip = [&](const std::string& name, int32_t start, int32_t end, TKAudioClip* audio,
                        uint8_t kind, void* item) {
        data.name = name;
        data.startFrame = start;
        data.endFrame = end;
        // Without an audio clip, row, lock and selection stay at their defaults.
        if (audio) {
            data.row = audio->timelineRow();
            data.locked = audio->locked();
            data.selected = audio->selected();
        }
        data.kind = kind;
        data.item = item;
        data.skip = 0;
    };
    if (index < 0)
        return;
    if (s.isEditingEvent()) {
        const TKEvent& ev = s.eventOwner()->event(s.eventKind());
        if (index < int(ev.children.size())) {
            // A null child or cursor data keeps its index but yields the default record.
            if (TKBase* child = ev.children[size_t(index)];
                child && child->kind() != kKindCursorData)
                fillObject(*child);
            return;
        }
        index -= int(ev.children.size());
        if (index < int(ev.audioClips.size())) {
            TKEventClip* clip = ev.audioClips[size_t(index)].get();
            TKAudioClip* audio = audioOf(clip);
            // A clip without an audio side is listed with an empty name and start frame 0, but
            // with its own end frame.
            fillClip(audio ? audio->name() : std::string(), audio ? audio->startFrame() : 0,
                     clip->endFrame(), audio, kTimelineKindEventClip, clip);
        }
        return;
    }
    if (index < s.layers().count()) {
        TKBase* o = s.layers().getItem(index);
        // Objects owned by an event are left out of the scene's rows; they are listed as children
        // while that event is edited.
        if (o && o->kind() != kKindCursorData && !o->eventOwner())
            fillObject(*o);
        return;
    }
    // The index is made relative to the next list. With 4 layers and 2 keystrokes, index 5 becomes
    // 1, the second keystroke; index 7 becomes 3, is past the keystrokes, and becomes 1 again, the
    // second audio item.
    index -= s.layers().count();
    if (index < s.keystrokes().count()) {
        TKKeyStrokeEx* ks = s.keystrokes().getItem(index);
        const TKKeystrokeView& view = ks->timelineView();
        data.name = ks->getDisplayName();
        data.startFrame = ks->startFrame();
        data.endFrame = ks->endFrame();
        data.row = view.row;
        data.locked = view.locked;
        data.selected = view.selected;
        data.resizable = 1;
        data.kind = kTimelineKindKeystroke;
        data.isKeystroke = 1;
        data.item = ks;
        data.skip = 0;
        return;
    }
    index -= s.keystrokes().count();
    if (index < int(s.audioItems().size())) {
        TKSceneClip* clip = s.audioItems()[size_t(index)].get();
        fillClip(clip->name(), clip->startFrame(), clip->endFrame(), audioOf(clip),
                 kTimelineKindSceneClip, clip);
    }
}

void TKSceneTimelineBinding::setItem(int index, const TObjectData& data) {
    if (!m_slide)
        return;
    TKSlide& s = *m_slide;
    auto writeObject = [&](TKBase& o) {
        // The lists may have changed since the record was read, so the same index can mean another
        // object. A record whose item does not match is dropped without an error.
        if (data.item != &o)
            return;
        // An object starts at frame 1 at the earliest: a start of -3 is stored as 1. The end frame
        // is passed on as given, and so are the frames of keystrokes and clips below.
        o.setStartFrame(std::max(data.startFrame, 1));
        o.setEndFrame(data.endFrame);
        o.setTimelineRow(data.row);
        o.setLocked(data.locked != 0);
        // Unlike the other setters, this one is called just on a real change, so writing back an
        // unchanged record does not trigger it.
        if (o.attached() != (data.attached != 0))
            o.setAttached(data.attached != 0);
        o.setShownInEditor(data.shownInEditor != 0);
        o.setSelected(data.selected != 0);
    };
    // Frames are not written here; the callers set them first, by different routes for event clips
    // and scene clips.
    auto writeClip = [&](TKAudioClip* audio) {
        if (!audio)
            return;
        audio->setTimelineRow(data.row);
        audio->setLocked(data.locked != 0);
        audio->setSelected(data.selected != 0);
    };
    if (index < 0)
        return;
    if (s.isEditingEvent()) {
        TKEvent& ev = s.eventOwner()->event(s.eventKind());
        if (index < int(ev.children.size())) {
            // Cursor data is not filtered out as in getItem(), but its address was never put into
            // a record there, so writeObject() rejects it.
            if (TKBase* child = ev.children[size_t(index)])
                writeObject(*child);
            return;
        }
        index -= int(ev.children.size());
        if (index < int(ev.audioClips.size())) {
            TKEventClip* clip = ev.audioClips[size_t(index)].get();
            if (data.item != clip)
                return;
            setClipFrames(*clip, data.startFrame, data.endFrame);
            writeClip(audioOf(clip));
        }
        return;
    }
    if (index < s.layers().count()) {
        if (TKBase* o = s.layers().getItem(index))
            writeObject(*o);
        return;
    }
    index -= s.layers().count();
    if (index < s.keystrokes().count()) {
        TKKeyStrokeEx* ks = s.keystrokes().getItem(index);
        if (data.item != ks)
            return;
        ks->setFrames(data.startFrame, data.endFrame);
        TKKeystrokeView& view = ks->timelineView();
        view.row = data.row;
        view.locked = data.locked != 0;
        view.selected = data.selected != 0;
        return;
    }
    index -= s.keystrokes().count();
    if (index < int(s.audioItems().size())) {
        TKSceneClip* clip = s.audioItems()[size_t(index)].get();
        if (data.item != clip)
            return;
        clip->setFrames(data.startFrame, data.endFrame);
        writeClip(audioOf(clip));
    }
}

// ---- Showing a frame -------------------------------------------------------------------

void TKSceneTimelineBinding::goToFrame(int changeIndex, int32_t frame, bool render) {
    if (!m_slide)
        return;
    TKSlide& s = *m_slide;
    (void)render;
    // Taken before m_shownFrame is overwritten, because the canvas needs both ends of the move:
    // going from 10 to 25 passes 25 and 10.
    const int32_t oldFrame = m_shownFrame;
    TKSceneTimeline* bound = m_timeline;
    if (s.isEditingEvent()) {
        // The scene's own current frame and m_shownFrame stay untouched while an event is edited,
        // so the scene is found at its old frame afterwards.
        s.eventOwner()->setEventPlayhead(frame, s.eventKind());
        if (bound)
            s.eventOwner()->setEventScroll(bound->scrollPos(), bound->vertScrollPos(),
                                           s.eventKind());
    } else {
        s.setCurrentFrame(frame);
        m_shownFrame = frame;
        if (bound) {
            m_scrollPos = bound->scrollPos();
            m_vertScrollPos = bound->vertScrollPos();
        }
    }

    if (!s.isEditingEvent())
        slideCanvas(s).showSceneFrame(changeIndex, frame, oldFrame);

    if (bound && bound->draggingPlayhead()) {
        // While the playhead is dragged, a selection it leaves behind is dropped. Both ends of an
        // object count as inside: for frames 10 to 40, a playhead at 40 keeps the selection and 41
        // clears it. In a scene with a selected cursor group, the group is tested instead and the
        // object selection is left alone.
        if (s.isEditingEvent() || s.cursors().selectedGroup() < 0) {
            const int32_t p = bound->getPlayhead();
            if (TKBase* current = s.currentObject();
                current && (p < current->startFrame() || p > current->endFrame())) {
                current->setSelected(false);
                s.selectObject(nullptr);
                s.notify(&TKSlideObserver::selectionChanged, s);
            }
        } else if (!s.cursors().findGroupAt(frame).inside) {
            s.cursors().setSelectedGroup(-1);
            s.notify(&TKSlideObserver::cursorMotionDeselected, s);
        }
    }
    // Runs after the selection has settled and before the repaint, so the picture shows the final
    // state.
    s.updateObjectVisibility();
    if (T3DLayerCanvas* shown = s.canvas())
        shown->repaint();
}

void TKSceneTimelineBinding::beginPreview() {
    if (!m_slide)
        return;
    TKSlide& s = *m_slide;
    // Set before the repaint, so that this first picture is already painted in the playing state.
    s.setPlaying(true);
    if (T3DLayerCanvas* shown = s.canvas())
        shown->repaint();
}

void TKSceneTimelineBinding::endPreview() {
    if (!m_slide)
        return;
    TKSlide& s = *m_slide;
    // The playing state ends before transformation, cursor and character are put back on the
    // canvas; one repaint then shows them together.
    s.setPlaying(false);
    slideCanvas(s).applyTransformationToCanvas();
    slideCanvas(s).updateCursorOnCanvas();
    slideCanvas(s).updateCharacterOnCanvas();
    if (T3DLayerCanvas* shown = s.canvas())
        shown->repaint();
}

// ---- What the scene tells ---------------------------------------------------------------

void TKSceneTimelineBinding::slideDestroyed(TKSlide& slide) {
    // Unbinding still reads the scene's items, which are there until the
    // fact has been told.
    detach();
    // With the observer removed and m_slide null, the destructor does not touch the dead slide,
    // and the methods that need a scene return early.
    slide.removeObserver(*this);
    m_slide = nullptr;
}

void TKSceneTimelineBinding::lengthUpdated(TKSlide& slide, bool lengthChanged) {
    (void)slide;
    if (!m_timeline)
        return;
    // The scroll bar depends on the length alone, while rows are resolved and redrawn even if the
    // length stayed the same.
    if (lengthChanged)
        m_timeline->updateHorzScrollBar();
    m_timeline->resolveRowOverlaps(false);
    m_timeline->refresh();
}

void TKSceneTimelineBinding::timedItemsEdited(TKSlide& slide) {
    (void)slide;
    if (!m_timeline)
        return;
    // The snapshot predates the edit, so it is dropped before the refresh.
    m_timeline->clearSnapshot();
    m_timeline->refresh();
}

void TKSceneTimelineBinding::playheadMoved(TKSlide& slide, int32_t frame) {
    (void)slide;
    // Moves just the timeline's playhead; m_shownFrame is left for goToFrame() to update, as it
    // records what the canvas last showed.
    if (m_timeline)
        m_timeline->setPlayhead(frame);
}

} // namespace sc
