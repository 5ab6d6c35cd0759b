// SPDX-License-Identifier: GPL-3.0-or-later
// The scene's time edits: its length, timeline rows, deleting a range,
// inserting time and splitting.
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/program_context.h"
#include "common/text_utils.h"
#include "model/audio_clip.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_undo_list.h"
#include "model/pasting_guard.h"
#include "model/project.h"
#include "model/scene_operations.h"
#include "model/scene_timeline.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "recording/text_templates.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sc {

// ---- Records ------------------------------------------------------------------------

TKBase* timelineObject(const TObjectData& data) {
    // The flags decide whether item may be read as a TKBase at all, so they are tested before the
    // cast; a skipped record gives null even when its item is set.
    return data.isObject && !data.skip ? static_cast<TKBase*>(data.item) : nullptr;
}

// The kind selects the clip base that item is read as, and only then does the dynamic_cast ask
// whether it is an audio clip. Null therefore covers a skipped or empty record, another kind, and
// a clip that is not a TKAudioClip.
TKAudioClip* timelineClip(const TObjectData& data) {
    if (data.skip || !data.item)
        return nullptr;
    if (data.kind == kTimelineKindSceneClip)
        return dynamic_cast<TKAudioClip*>(static_cast<TKSceneClip*>(data.item));
    if (data.kind == kTimelineKindEventClip)
        return dynamic_cast<TKAudioClip*>(static_cast<TKEventClip*>(data.item));
    return nullptr;
}

TKKeyStrokeEx* timelineKeystroke(const TObjectData& data) {
    return data.isKeystroke && !data.skip ? static_cast<TKKeyStrokeEx*>(data.item) : nullptr;
}

namespace {

// Clamps to what a frame can be in 32 bits.
int32_t clampFrame(int64_t frame) {
    return int32_t(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

// Rebuilds the collection with only the key strokes `keep` accepts, keeping
// their numbers and, by number, their timeline rows: the collection can only
// be rebuilt, not edited in place.
void keepKeystrokes(TKKeyStrokesCollection& strokes,
                    const std::function<bool(const TKKeyStrokeEx&)>& keep) {
    // The kept strokes are serialized, the collection is emptied and then loaded again, so
    // pointers to its items taken before the call must not be used afterwards. Callers fetch the
    // items anew.
    TKStream stream;
    int kept = 0;
    // The records collect in a stream of their own because the count has to stand before them, and
    // it is known only when the loop has ended.
    TKStream records;
    std::map<uint16_t, TKKeystrokeView> views;
    for (int i = 0; i < strokes.count(); ++i) {
        const TKKeyStrokeEx* ks = strokes.getItem(i);
        if (!keep(*ks))
            continue;
        ks->saveToStream(records);
        // The rows travel beside the stream, keyed by number, and are put back after loading.
        views[ks->number()] = ks->timelineView();
        ++kept;
    }
    // When every stroke is kept, the collection is left untouched and no rebuild takes place.
    if (kept == strokes.count())
        return;
    // This is the layout loadFromStream is given: the mute flag, the number of strokes, then their
    // records. The position goes back to 0 so that reading starts at the flag.
    stream.writeBoolean(strokes.mute());
    stream.writeInteger(kept);
    stream.write(records.bytes());
    stream.setPosition(0);
    // Read before clear() and set again after loading, so the flag does not depend on what either
    // of them does to it.
    const bool mute = strokes.mute();
    strokes.clear();
    (void)strokes.loadFromStream(stream);
    strokes.setMute(mute);
    for (int i = 0; i < strokes.count(); ++i) {
        TKKeyStrokeEx* ks = strokes.getItem(i);
        if (auto it = views.find(ks->number()); it != views.end())
            ks->timelineView() = it->second;
    }
}

// The audio clip behind a scene clip, when the audio code made it.
TKAudioClip* audioOf(TKSceneClip* clip) {
    return dynamic_cast<TKAudioClip*>(clip);
}

TKAudioClip* audioOf(TKEventClip* clip) {
    return dynamic_cast<TKAudioClip*>(clip);
}

// Sets a clip's frames through whichever interface it has.
void setClipFrames(TKSceneClip& clip, int32_t start, int32_t end) {
    clip.setFrames(start, end);
}

// An event clip that is not a TKAudioClip keeps its frames: the call then does nothing and reports
// nothing.
void setClipFrames(TKEventClip& clip, int32_t start, int32_t end) {
    if (TKAudioClip* audio = audioOf(&clip))
        audio->setFrames(start, end);
}

int32_t clipStart(const TKSceneClip& clip) {
    return clip.startFrame();
}

// A clip that is not audio reports 0. Ranges start at 1 or later, so deleteRangeFromClip sees such
// a clip as starting before the range, never drops it, and leaves it as it is because
// setClipFrames ignores it.
int32_t clipStart(TKEventClip& clip) {
    const TKAudioClip* audio = audioOf(&clip);
    return audio ? audio->startFrame() : 0;
}

int32_t clipEnd(const TKSceneClip& clip) {
    return clip.endFrame();
}

int32_t clipEnd(TKEventClip& clip) {
    return clip.endFrame();
}

// Deletes frames a..b (length d) from one clip of a list; answers false when
// the clip lies inside the range and must go.
template <class Clip> bool deleteRangeFromClip(Clip& clip, int32_t a, int32_t b) {
    // Callers must first skip clips that end before a; such a clip would fall into the start < a
    // branch and get a - 1 as its end. With a = 10 and b = 19, d is 10: a clip at 25-30 moves to
    // 15-20, one at 12-18 is dropped, and without trimming 5-30 becomes 5-20 and 15-30 becomes
    // 10-20.
    const int32_t d = b - a + 1;
    const int32_t start = clipStart(clip);
    const int32_t end = clipEnd(clip);
    TKAudioClip* audio = audioOf(&clip);
    if (start > b) {
        setClipFrames(clip, start - d, end - d);
    } else if (start < a && end > b) {
        // The middle goes; the clip's end follows its shorter sound.
        if (!audio || !audio->trimFrames(a - start, b - start, true, false))
            setClipFrames(clip, start, end - d);
    } else if (start >= a && end <= b) {
        return false;
    } else if (start < a) {
        // The tail goes. If the sound can't be trimmed, or there is none, the clip's frames alone
        // are cut to end at a - 1.
        if (!audio || !audio->trimFrames(a - start + 1, 0, false, false))
            setClipFrames(clip, start, a - 1);
    } else {
        // Starts inside, ends after: the head goes, then the clip moves back.
        if (audio && audio->trimFrames(b - start + 1, 0, false, true))
            setClipFrames(clip, audio->startFrame() - d, audio->endFrame() - d);
        else
            setClipFrames(clip, a, end - d);
    }
    return true;
}

} // namespace

// ---- Length and rows -------------------------------------------------------------------

void TKSlide::updateLength() {
    // Inside an event the length belongs to the event of the owning object, otherwise to the
    // scene's frame store. Everything below works on whichever file is picked here.
    TKBase* const owner = isEditingEvent() ? eventOwner() : nullptr;
    TKFMFile& file = owner ? *owner->event(eventKind()).length : *m_frames;
    // Taken before the length is worked out again, since the comparison in the notification tells
    // observers whether it really changed. They are notified in either case.
    const int32_t before = file.getLength();
    if (owner)
        owner->fitEventLength(eventKind());
    else
        calcLength();
    file.clearFrameTable();
    notify(&TKSlideObserver::lengthUpdated, *this, file.getLength() != before);
    notify(&TKSlideObserver::timedItemsChanged, *this);
}

// Rows are given from the last layer to the first, so each object looks only at objects whose row
// is already settled. Event children take no part.
void TKSlide::arrangeTimelineRows(bool skip) {
    if (skip)
        return;
    std::vector<TKBase*> top;
    for (int i = 0; i < m_layers.count(); ++i)
        if (TKBase* o = m_layers.getItem(i); !o->eventOwner())
            top.push_back(o);
    auto inside = [](int32_t f, const TKBase& o) {
        return f >= o.startFrame() && f <= o.endFrame();
    };
    for (int i = int(top.size()) - 1; i >= 0; --i) {
        TKBase& a = *top[size_t(i)];
        int32_t row = 1;
        // A later match overwrites an earlier one, so the row follows the overlapping object
        // nearest in the list. For layers at 1-50, 30-70 and 60-90, the last gets row 1, the
        // middle one row 2 because its end lies in the last, and the first row 3.
        for (int j = int(top.size()) - 1; j > i; --j) {
            const TKBase& b = *top[size_t(j)];
            if (inside(a.startFrame(), b) || inside(a.endFrame(), b))
                row = b.timelineRow() + 1;
        }
        a.setTimelineRow(row);
    }
    for (const auto& clip : m_audioItems) {
        TKAudioClip* audio = audioOf(clip.get());
        if (!audio)
            continue;
        // Clips are placed against the objects only, not against each other, so two clips at the
        // same time can share a row. This must come after the object loop, whose rows it reads.
        int32_t row = 1;
        for (int j = int(top.size()) - 1; j >= 0; --j) {
            const TKBase& b = *top[size_t(j)];
            if (inside(clip->startFrame(), b) || inside(clip->endFrame(), b))
                row = b.timelineRow() + 1;
        }
        audio->setTimelineRow(row);
    }
}

void TKSlide::notifyTimelineChanged() {
    notify(&TKSlideObserver::timedItemsEdited, *this);
    notify(&TKSlideObserver::timedItemsChanged, *this);
}

// ---- Deleting a range ------------------------------------------------------------------

namespace {

// The key strokes lose frames a..b; one that spans the range ends where its
// end was, pulled back by the range, and one that starts inside it starts
// at a.
void deleteKeystrokeFrames(TKKeyStrokesCollection& strokes, int32_t a, int32_t b) {
    // Strokes wholly inside the range are removed first, so the loop below only has to move or
    // shorten. With a = 10 and b = 19, a stroke at 5-15 becomes 5-9, one at 15-25 becomes 10-15,
    // and one at 25-30 becomes 15-20.
    const int32_t d = b - a + 1;
    keepKeystrokes(strokes, [&](const TKKeyStrokeEx& ks) {
        return ks.endFrame() < a || ks.startFrame() < a || ks.endFrame() > b;
    });
    for (int i = 0; i < strokes.count(); ++i) {
        TKKeyStrokeEx* ks = strokes.getItem(i);
        const int32_t start = ks->startFrame();
        const int32_t end = ks->endFrame();
        if (end < a)
            continue;
        if (start > b)
            ks->setFrames(start - d, end - d);
        else if (start < a)
            ks->setFrames(start, end > b ? end - d : a - 1);
        else
            ks->setFrames(a, end - d);
    }
}

} // namespace

// Cuts frames from the timeline being edited: the scene with its marks, key strokes, sound and
// pictures, or a single event with its own clips and length. Returns false, with nothing changed,
// when no frame from 1 on is left in the range.
bool TKSlide::deleteTimeRange(int32_t first, int32_t last) {
    // A single frame is a range too: first = last deletes that frame.
    const int32_t a = std::max(first, 1);
    const int32_t b = last;
    if (a > b)
        return false;
    const int32_t d = b - a + 1;
    const bool eventLevel = isEditingEvent();
    TKBase* owner = eventOwner();
    const int kind = eventKind();

    // The selected object may be among those deleted below, so the selection is dropped first.
    selectObject(nullptr);
    std::vector<int32_t> ids;
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* o = m_layers.getItem(i);
        const bool level =
            eventLevel ? o->eventOwner() == owner && o->eventNumber() == kind : !o->eventOwner();
        if (level)
            ids.push_back(o->id());
    }
    // Deleting changes the layer list, so the loop walks a list of ids and looks each object up
    // again; an id that is no longer there is passed over.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        TKBase* o = nullptr;
        for (int i = 0; i < m_layers.count() && !o; ++i)
            if (m_layers.getItem(i)->id() == *id)
                o = m_layers.getItem(i);
        if (!o || o->endFrame() < a)
            continue;
        const int32_t start = o->startFrame();
        const int32_t end = o->endFrame();
        // The order of the tests matters: each branch relies on those before it having failed.
        // With a = 10 and b = 19, an object at 25-30 moves to 15-20, 5-30 becomes 5-20, 15-30
        // becomes 10-20, 12-18 is deleted, and 5-15 becomes 5-9.
        if (start > b) {
            o->offsetFrames(-d);
        } else if (start < a && end > b) {
            o->setEndFrame(end - d);
        } else if (start >= a && end > b) {
            o->setStartFrame(a);
            o->setEndFrame(end - d);
        } else if (start >= a) {
            // An event child is taken out of its owner's event before it is deleted from the
            // scene, while the pointer is still good.
            if (eventLevel)
                owner->removeEventObject(o, kind);
            o->deleteFromSlide();
        } else {
            o->setEndFrame(a - 1);
        }
    }

    if (!eventLevel) {
        // The highest id has to be read before the marks go: releaseMarkIds compares it with the
        // highest one left to find the ids that became free.
        const int32_t maxMarkId = m_marks->getMaxId();
        m_marks->deleteRange(a, b, true);
        releaseMarkIds(maxMarkId);
        deleteKeystrokeFrames(*m_keystrokes, a, b);
        // Counting down keeps the remaining indexes valid when deleteAudioClip removes an entry.
        for (int i = int(m_audioItems.size()) - 1; i >= 0; --i) {
            TKSceneClip& clip = *m_audioItems[size_t(i)];
            if (clip.endFrame() < a)
                continue;
            if (!deleteRangeFromClip(clip, a, b))
                deleteAudioClip(i);
        }
        (void)m_frames->deleteTimeRange(a, b, true);
        m_frames->clearFrameTable();
    } else {
        TKEvent& ev = owner->event(kind);
        for (int i = int(ev.audioClips.size()) - 1; i >= 0; --i) {
            TKEventClip& clip = *ev.audioClips[size_t(i)];
            if (clip.endFrame() < a)
                continue;
            if (!deleteRangeFromClip(clip, a, b))
                ev.audioClips.erase(ev.audioClips.begin() + i);
        }
        (void)ev.length->deleteTimeRange(a, b, true);
    }

    // The playhead goes to the last frame before the cut, or to frame 1 when the cut began there.
    const int32_t playhead = a == 1 ? 1 : a - 1;
    if (eventLevel)
        owner->setEventPlayhead(playhead, kind);
    else
        m_currentFrame = playhead;
    notify(&TKSlideObserver::playheadMoved, *this, playhead);
    // Object undo steps from before the cut are dropped, so undo can't reach back past it.
    m_objectUndo->clear();
    editState().framesRemoved();
    m_owner.projectModified();
    if (auto* project = dynamic_cast<TKProject*>(&m_owner))
        project->notify(&TKProjectObserver::timingChanged, *project);
    releaseImageCache();
    clearExportCache();
    // Runs after objects, clips and pictures have all been cut, since the length is worked out
    // from what is left; observers of the recording are told after that.
    updateLength();
    notify(&TKSlideObserver::recordingChanged, *this);
    return true;
}

void TKSlide::deleteMark(int index) {
    if (!m_marks->getMark(index))
        return;
    // As in deleteTimeRange, the highest id is read before the mark goes.
    const int32_t maxId = m_marks->getMaxId();
    m_marks->deleteMark(index);
    releaseMarkIds(maxId);
    m_owner.projectModified();
}

// The object tool that makes a balloon.
constexpr int kBalloonTool = 0;

// Returns null, adding nothing, unless the selected mark has a recorded action, the scene belongs
// to a project, no event is being edited and both text functions are set. They are needed even
// when access.create makes the balloon.
TKBase* TKSlide::addBalloonAtCurrentMark(const BalloonText& access) {
    const TKTimelineMark* mark = m_marks->getMark(m_marks->selected());
    const TKRecordedAction* click = mark ? mark->recordedAction() : nullptr;
    auto* project = dynamic_cast<TKProject*>(&m_owner);
    if (!click || !mark->hasRecordedAction() || !project || isEditingEvent() || !access.plainText ||
        !access.setPlainText)
        return nullptr;
    std::string text;
    if (const TTextTemplate* templates = m_marks->textTemplate())
        templates->formatText(click->role - 1, "Default", text, mark->name());
    text = trimBlanks(text);
    // A balloon without words would tell nothing.
    if (text.empty())
        return nullptr;
    const int32_t frame = mark->getFrame();
    // A balloon with the same trimmed text already showing at the mark's frame stops a second one,
    // so repeating the command does not pile up copies. Event children don't count.
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* o = m_layers.getItem(i);
        if (o->kind() == kKindBalloon && !o->eventOwner() && o->startFrame() <= frame &&
            frame <= o->endFrame() && trimBlanks(access.plainText(*o)) == text)
            return nullptr;
    }
    int32_t x = click->x;
    int32_t y = click->y;
    viewToScenePoint(frame, x, y);
    TKBase* balloon = nullptr;
    if (access.create) {
        balloon = access.create(*this, x, y, frame, text);
    } else {
        // createObject is not given a frame, so the playhead stands at the mark while it runs and
        // is put back straight after, also when no object comes back.
        const int32_t playhead = m_currentFrame;
        m_currentFrame = frame;
        balloon = project->createObject(kBalloonTool, x, y, this, -1);
        m_currentFrame = playhead;
        if (balloon)
            access.setPlainText(*balloon, text);
    }
    if (!balloon)
        return nullptr;
    calcLength();
    selectObject(balloon);
    notifyTimelineChanged();
    m_owner.projectModified();
    return balloon;
}

// Unlike deleteTimeRange, this touches only the frame store, which gets false as its last
// argument; objects, marks, key strokes and clips keep their frames. Inside an event it does
// nothing and returns a default Status.
Status TKSlide::eraseTimeRange(int32_t first, int32_t last) {
    if (isEditingEvent())
        return {};
    Status done = m_frames->deleteTimeRange(first, last, false);
    m_frames->clearFrameTable();
    editState().framesRemoved();
    m_owner.projectModified();
    releaseImageCache();
    clearExportCache();
    notify(&TKSlideObserver::recordingChanged, *this);
    return done;
}

void TKSlide::releaseMarkIds(int32_t maxIdBefore) {
    // Ids above the highest one left are handed out again by the next marks;
    // no mark has them now, so whatever names them points nowhere.
    const int32_t maxId = m_marks->getMaxId();
    // The cap keeps the reserved ids, from kSceneStartMark up, out of the conversion. If the
    // highest id was 7 and is now 5, references to 6 and 7 are turned to the scene's start mark;
    // if the highest id did not change, the list stays empty.
    const int32_t top = std::min<int32_t>(maxIdBefore, TKClickAction::kSceneStartMark - 1);
    TKConvertArray convert;
    for (int32_t id = maxId + 1; id <= top; ++id)
        convert.push_back({int16_t(m_number), int16_t(id), int16_t(m_number),
                           int16_t(TKClickAction::kSceneStartMark)});
    if (convert.empty())
        return;
    // With a project, references are remapped across it; a scene with another owner remaps only
    // through its own method.
    if (auto* project = dynamic_cast<TKProject*>(&m_owner))
        sc::remapSceneReferences(*project, convert);
    else
        remapSceneReferences(convert);
}

// ---- Inserting time --------------------------------------------------------------------

bool TKSlide::insertTime(int32_t at, int32_t count, bool keepCharacter) {
    // Opens count frames at frame at and moves what lies behind. It calls neither updateLength nor
    // any observer, so that is left to the caller. A position outside 0 to the length, or a
    // negative count, is refused before anything changes.
    const int32_t length = m_frames->getLength();
    if (at < 0 || at > length || count < 0)
        return false;
    const int records = m_frames->count();
    // Only when a change starts after the insertion point can moving changes make room; in the
    // last change, or with no pictures, the length itself has to grow. A change at frame 1 stays
    // put, so the scene still opens with a picture.
    if (records > 0 && at < m_frames->getFrameStart(records - 1)) {
        for (int i = 0; i < records; ++i) {
            const int start = m_frames->getFrameStart(i);
            if (start >= at && start > 1)
                m_frames->setFrameTime(i, m_frames->getFrameTime(i) + count);
        }
    } else {
        // The last change shows longer by one frame less than the count: the
        // frame at the insertion point is part of the inserted time, which
        // is what the cursor stretches count on. Zero frames change nothing.
        m_frames->setLength(clampFrame(int64_t(length) + std::max(count - 1, 0)));
    }
    m_frames->clearFrameTable();

    // Event children keep their own timelines; only the scene's objects move.
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* o = m_layers.getItem(i);
        if (!o->eventOwner() && o->startFrame() >= at)
            o->offsetFrames(count);
    }
    for (int i = 0; i < m_marks->getCount(); ++i)
        if (TKTimelineMark* mark = m_marks->getMark(i); mark->getFrame() >= at)
            mark->setPosition(mark->position() + count);
    // The comparison is strict here, unlike for marks and objects: a point exactly at the
    // insertion frame stays.
    for (int i = 0; i < m_transformation->count(); ++i)
        if (TKTransformationPoint* point = m_transformation->getItem(i); point->getFrame() > at)
            point->setTime(point->time() + count);
    // A cursor group moves as a whole or not at all, judged by its first point. A motion that
    // began before the insertion keeps its times, which lets stretchChangeForCursor insert at a
    // motion's last point without moving that motion.
    for (int g = 0; g < m_cursors->groupCount(); ++g) {
        TKCursorGroup* group = m_cursors->getGroup(g);
        const TKPoint* first = group->firstPoint();
        if (!first || first->getFrame() < at)
            continue;
        for (int k = 0; k < group->pointCount(); ++k)
            group->getPoint(k)->setTime(group->getPoint(k)->time() + count);
    }
    // Point times were changed directly above, so whatever the cursors had cached from them is out
    // of date.
    m_cursors->invalidateCache();
    // Narration and typing stay with the picture they belong to.
    for (int i = 0; i < m_keystrokes->count(); ++i)
        if (TKKeyStrokeEx* ks = m_keystrokes->getItem(i); ks->startFrame() >= at)
            ks->setFrames(ks->startFrame() + count, ks->endFrame() + count);
    for (const auto& clip : m_audioItems)
        if (clip->startFrame() >= at)
            clip->setFrames(clip->startFrame() + count, clip->endFrame() + count);
    if (!keepCharacter)
        if (auto* character = dynamic_cast<TKTimelineCharacter*>(m_character.get());
            character && character->isShown())
            character->shiftItemsFrom(at, count);
    return true;
}

namespace {

// Frames from t to the start of the record after the one shown at t, or to
// the scene end when t lies in the last record.
int32_t framesToNextChange(TKFMFile& frames, int32_t t) {
    // With changes starting at 5 and 15, t = 10 gives 5. In the last change of a scene 100 long, t
    // = 90 gives 10.
    const int index = frames.findFrameAt(t);
    if (index + 1 < frames.count())
        return frames.getFrameStart(index + 1) - t;
    return frames.getLength() - t;
}

} // namespace

// Makes the picture shown at the motion's last point stay up to endFrame, so that a longer cursor
// motion does not run into the next change. The character's items are left where they are.
void TKSlide::stretchChangeForCursor(int motion, int32_t& endFrame) {
    const TKCursorGroup* group = m_cursors->getGroup(motion);
    if (group && group->lastPoint()) {
        const int32_t t = group->lastPoint()->getFrame();
        if (m_frames->findFrameAt(t) != m_frames->findFrameAt(endFrame)) {
            const int32_t g = framesToNextChange(*m_frames, t);
            // With t = 10, the next change at 15 and endFrame = 30, g is 5 and 16 frames are
            // inserted; the next change then starts at 31, just after endFrame. A negative count
            // is refused by insertTime.
            insertTime(t, endFrame - t - g + 1, true);
        }
    }
    if (m_frames->getLength() < endFrame)
        m_frames->setLength(endFrame);
    m_frames->clearFrameTable();
}

// With exact set, endFrame is taken as it stands and startFrame is not touched. Otherwise only the
// distance between the two counts: the range is laid behind the motion's last point and both
// references are rewritten to match.
void TKSlide::stretchChangeForCursorRange(int motion, bool exact, int32_t& endFrame,
                                          int32_t& startFrame) {
    if (exact) {
        stretchChangeForCursor(motion, endFrame);
        return;
    }
    const TKCursorGroup* group = m_cursors->getGroup(motion);
    if (group && group->lastPoint()) {
        const int32_t t = group->lastPoint()->getFrame();
        // For startFrame 50 and endFrame 71, c is 20. With the last point at t = 10 and the next
        // change at 15, 16 frames go in, and the caller gets back 9 and 30.
        const int32_t c = endFrame - startFrame - 1;
        if (c > 0 && m_frames->findFrameAt(t) != m_frames->findFrameAt(t + c)) {
            const int32_t g = framesToNextChange(*m_frames, t);
            insertTime(t, c - g + 1, true);
        }
        startFrame = t - 1;
        endFrame = t + c;
    }
    if (m_frames->getLength() < endFrame)
        m_frames->setLength(endFrame);
    m_frames->clearFrameTable();
}

// ---- Splitting -------------------------------------------------------------------------

namespace {

// The end frame is saved and set again, so removing a transition can't alter when the object ends.
void clearTransition(TKBase& o, int side) {
    const int32_t end = o.endFrame();
    o.setTransition(side, kTransitionNone, 0, 0);
    o.setEndFrame(end);
}

} // namespace

// This scene keeps the frames before the playhead, and a new scene right after it takes the rest,
// counted from 1. For a scene of 100 frames split at 41, they get 40 and 60 frames. Returns the
// new scene, or null with nothing changed.
TKSlide* TKSlide::splitAtPlayhead() {
    auto* project = dynamic_cast<TKProject*>(&m_owner);
    // Kept in a local because m_currentFrame is moved near the end, while every step in between
    // counts from the split frame.
    const int32_t p = m_currentFrame;
    const int32_t length = m_frames->getLength();
    const int index = project ? project->slides().indexOf(this) : -1;
    // A split at frame 1 would leave this scene without frames, so the playhead must be at 2 or
    // later.
    if (index < 0 || isEditingEvent() || p <= 1 || p > length)
        return nullptr;

    TKSlide* fresh = project->slides().insert(index + 1, project->newSlide(m_name + "(2)"));
    // What happens at the scene's end belongs to the later half, so the action moves over and this
    // scene falls back to a default one.
    fresh->setEndAction(m_endAction);
    m_endAction = TKClickAction();
    fresh->setRotation(m_rotationX, m_rotationY, m_rotationZ);
    fresh->setScale(m_scale);
    fresh->setOpacity(m_opacity);
    fresh->setOffset(m_offsetX, m_offsetY);
    fresh->setViewRect(m_viewRect);
    fresh->setBorder(m_border);
    fresh->setBorderWidth(m_borderWidth);
    fresh->setBorderColor(m_borderColor);
    fresh->setBorderPadding(m_borderPadding);
    fresh->setReflection(m_reflection);
    fresh->setDropShadow(m_dropShadow);

    // Pictures from the change shown at the split on.
    const int firstChange = m_frames->findFrameAt(p);
    for (int i = firstChange; i >= 0 && i < m_frames->count(); ++i) {
        QImage picture;
        if (!m_frames->getFrame(picture, i) || picture.isNull())
            continue;
        // The change already showing at the split began earlier, so it is pinned to 1. One
        // starting at 50 with the split at 41 lands on 10.
        const double time = i == firstChange ? 1.0 : double(m_frames->getFrameStart(i) - p + 1);
        (void)fresh->frames().addFrame(picture, m_frames->records()[size_t(i)].format, time);
    }
    fresh->setLength(length - p + 1);

    // Key strokes after the split go with it; one spanning it starts at 1.
    for (int i = 0; i < m_keystrokes->count(); ++i) {
        const TKKeyStrokeEx* ks = m_keystrokes->getItem(i);
        if (ks->endFrame() <= p)
            continue;
        TKKeyStrokeEx* copy = fresh->keystrokes().add();
        copy->images() = ks->images();
        if (ks->startFrame() > p)
            copy->setFrames(ks->startFrame() - p, ks->endFrame() - p);
        else
            copy->setFrames(1, ks->endFrame() - p + 1);
    }
    keepKeystrokes(*m_keystrokes, [&](const TKKeyStrokeEx& ks) { return ks.endFrame() <= p; });

    {
        // The clones keep their numbers, names and places.
        PastingGuard pasting(context(), true, false);
        std::vector<TKBase*> top;
        for (int i = 0; i < m_layers.count(); ++i)
            if (TKBase* o = m_layers.getItem(i); !o->eventOwner() && o->endFrame() >= p)
                top.push_back(o);
        for (TKBase* o : top) {
            TKBase* copy = o->clone(*fresh);
            if (!copy)
                continue;
            // An object across the split lives on in both scenes: with p = 41, 30-60 becomes 30-40
            // here and 1-20 there. The transitions at the cut are removed, so it neither leaves
            // nor enters again between the scenes.
            if (o->startFrame() < p) {
                const int32_t end = o->endFrame();
                clearTransition(*copy, kTransitionIn);
                copy->setStartFrame(1);
                copy->setEndFrame(end - p + 1);
                clearTransition(*o, kTransitionOut);
                o->setEndFrame(p - 1);
            } else {
                copy->setStartFrame(o->startFrame() - (p - 1));
                copy->setEndFrame(o->endFrame() - (p - 1));
            }
        }
        for (int i = int(m_audioItems.size()) - 1; i >= 0; --i) {
            auto* clip = dynamic_cast<TKAudio*>(m_audioItems[size_t(i)].get());
            if (!clip || clip->endFrame() < p)
                continue;
            Result<std::unique_ptr<TKAudio>> copy = clip->clone(*fresh);
            if (!copy)
                continue; // the clip stays whole in this scene
            // Read before any trimming, because the original clip is itself shortened further
            // down.
            const int32_t start = clip->startFrame();
            auto* added = static_cast<TKAudio*>(fresh->addAudioClip(std::move(*copy)));
            if (start < p) {
                if (added->trimFrames(p - start + 1, 0, false, true)) {
                    // Trimming settles how long the remaining sound is; the clip is then moved to
                    // frame 1 with that span unchanged.
                    const int32_t span = added->endFrame() - added->startFrame();
                    added->setFrames(1, 1 + span);
                }
                (void)clip->trimFrames(p - start + 1, 0, false, false);
            } else {
                // The new frames are computed from the original clip, so it may be deleted only
                // after this.
                added->setFrames(start - (p - 1), clip->endFrame() - (p - 1));
                deleteAudioClip(i);
            }
        }
    }

    m_cursors->splitAtFrame(p, fresh->cursors());
    m_transformation->splitAtFrame(p, fresh->transformation());
    if (m_character && fresh->character())
        m_character->moveItemsToScene(p, *fresh->character());

    // The list is built while the later marks are still in this scene, so it has to come before
    // splitAt. They keep their ids and only the scene number in references changes; the end mark
    // goes along with the new scene.
    TKConvertArray convert;
    for (int i = 0; i < m_marks->getCount(); ++i)
        if (const TKTimelineMark* mark = m_marks->getMark(i); mark->getFrame() >= p)
            convert.push_back({int16_t(m_number), int16_t(mark->id()), int16_t(fresh->number()),
                               int16_t(mark->id())});
    convert.push_back({int16_t(m_number), int16_t(TKClickAction::kSceneEndMark),
                       int16_t(fresh->number()), int16_t(TKClickAction::kSceneEndMark)});
    sc::remapSceneReferences(*project, convert);
    m_marks->splitAt(p, fresh->marks());

    // Objects that start at or after the split have had their turn at cloning above, so the
    // originals go now. Ids are collected first because deleting changes the list being walked.
    std::vector<int32_t> later;
    for (int i = 0; i < m_layers.count(); ++i)
        if (TKBase* o = m_layers.getItem(i); !o->eventOwner() && o->startFrame() >= p)
            later.push_back(o->id());
    for (auto id = later.rbegin(); id != later.rend(); ++id)
        for (int i = 0; i < m_layers.count(); ++i)
            if (TKBase* o = m_layers.getItem(i); o->id() == *id) {
                o->deleteFromSlide();
                // The list has just changed, so the inner loop must not go on.
                break;
            }
    (void)m_frames->deleteTimeRange(p, length, true);
    m_frames->clearFrameTable();
    m_currentFrame = p - 1;
    notify(&TKSlideObserver::playheadMoved, *this, p - 1);

    m_objectUndo->clear();
    // Project-level undo is emptied along with the object undo, so neither can step back across
    // the split.
    if (TKProjectUndo* undo = project->undoSlides())
        undo->clear();
    editState().framesRemoved();
    project->setModified(true);
    project->notify(&TKProjectObserver::timingChanged, *project);
    m_frames->saveTimes();
    fresh->frames().saveTimes();
    (void)m_cursors->saveBackup();
    (void)fresh->cursors().saveBackup();
    fresh->setThumbnailDirty(true);
    m_thumbnailDirty = true;
    releaseImageCache();
    fresh->releaseImageCache();
    clearExportCache();
    updateLength();
    // Sent last, when both scenes have their final pictures, objects, marks and lengths.
    notify(&TKSlideObserver::sceneSplit, *this, *fresh);
    return fresh;
}

} // namespace sc
