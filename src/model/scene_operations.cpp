// SPDX-License-Identifier: GPL-3.0-or-later
// Operations on whole scenes (copying, appending, re-pointing links, pasting
// and merging) and the scene's paste and delete of given objects.
#include "model/scene_operations.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/program_context.h"
#include "model/audio_clip.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_undo_list.h"
#include "model/pasting_guard.h"
#include "model/project.h"
#include "model/scene_timeline.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Copies, joins, moves and deletes scenes and the objects on them. Duplicating builds a complete
// new scene and adds it to the project only at the end, while appending shifts everything in one
// scene by the length of another and adds it there. Pasting scenes rests on duplicating, and
// merging rests on appending followed by deleting the scenes that were taken in. When marks get
// new ids, a conversion table of old and new scene and mark numbers carries the links over.
// Deletions are recorded for undo before the object or scene goes, because the record is made from
// the live one.
bool sceneNameTaken(const TKProject& project, const std::string& name) {
    for (int i = 0; i < project.slides().count(); ++i)
        if (project.slides().getItem(i)->name() == name)
            return true;
    return false;
}

// Copies the key strokes into target moved by offset frames, each patch file
// under the copy's own name; a patch whose file cannot be copied is left out.
void copyKeystrokes(const TKSlide& source, TKSlide& target, int32_t offset,
                    std::vector<fs::path>* created) {
    const TKKeyStrokesCollection& from = source.keystrokes();
    TKKeyStrokesCollection& to = target.keystrokes();
    to.setMute(from.mute());
    for (int i = 0; i < from.count(); ++i) {
        const TKKeyStrokeEx* ks = from.getItem(i);
        TKKeyStrokeEx* copy = to.add();
        copy->setFrames(ks->startFrame() + offset, ks->endFrame() + offset);
        // next grows only after a successful copy, so the names have no gaps. In scene 5, key
        // stroke 3, the patches are 5k3_1, 5k3_2 and so on; if the second of three fails, the
        // third becomes 5k3_2.
        int next = 1;
        for (const TKKImageEx& image : ks->images()) {
            TKKImageEx moved = image;
            moved.name = std::to_string(target.number()) + "k" + std::to_string(copy->number()) +
                         "_" + std::to_string(next);
            const fs::path src = source.workingFolder() / (image.name + ".sc51");
            const fs::path dst = target.workingFolder() / (moved.name + ".sc51");
            std::error_code ec;
            fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
            if (ec)
                continue;
            // The caller may pass null when it does not need to know which files were made.
            if (created)
                created->push_back(dst);
            copy->images().push_back(moved);
            ++next;
        }
    }
}

// An object inside an event is undone through its owner's list for that event, any other through
// its scene's list. The answer is null when the scene is not a TKSlide, so callers must check it.
TKUndoObjectList* undoListOf(TKBase& object) {
    if (TKBase* owner = object.eventOwner())
        return dynamic_cast<TKUndoObjectList*>(owner->eventUndo(object.eventNumber()));
    if (auto* slide = dynamic_cast<TKSlide*>(&object.scene()))
        return &slide->objectUndo();
    return nullptr;
}

void markModified(TKSlide& slide) {
    slide.owner().projectModified();
}

} // namespace

// ---- Copy names -------------------------------------------------------------------------

std::string makeCopyName(const TKProject& project, const std::string& name) {
    // A name that already looks like a copy is not wrapped again; the part after the first " of "
    // is numbered instead. "Intro" gives "Copy of Intro", then "Copy (2) of Intro"; copying "Copy
    // (2) of Intro" tries the base "Intro" from 2 again and ends at "Copy (3) of Intro".
    const bool isCopy =
        name.find("Copy ") != std::string::npos && name.find(" of ") != std::string::npos;
    if (!isCopy) {
        const std::string simple = "Copy of " + name;
        if (!sceneNameTaken(project, simple))
            return simple;
    }
    const std::string base = isCopy ? name.substr(name.find(" of ") + 4) : name;
    // The loop ends because a project has a finite number of scenes, so some number is free.
    for (int n = 2;; ++n) {
        const std::string numbered = "Copy (" + std::to_string(n) + ") of " + base;
        if (!sceneNameTaken(project, numbered))
            return numbered;
    }
}

// ---- Scene links ------------------------------------------------------------------------

void TKSlide::remapSceneReferences(const TKConvertArray& convert) {
    if (convert.empty())
        return;
    if (m_endAction.code == TKClickAction::kGoToScene) {
        // Both the scene and the mark must match. The search stops at the first match, so a link
        // that was just changed is not converted a second time by a later entry.
        for (const TKConvertEntry& entry : convert)
            if (entry.oldScene == m_endAction.sceneNumber && entry.oldMark == m_endAction.value) {
                m_endAction.sceneNumber = entry.newScene;
                m_endAction.value = entry.newMark;
                break;
            }
    }
    // Serves as the fallback for parameters that do not parse; a mark with such a parameter keeps
    // its link unchanged.
    constexpr int32_t kNotANumber = INT32_MIN;
    for (int i = 0; i < m_marks->getCount(); ++i) {
        TKTimelineMark* mark = m_marks->getMark(i);
        if (mark->action() != TKTimelineMark::kGoToScene)
            continue;
        const int32_t scene = parseStoredInt(mark->param1(), kNotANumber);
        const int32_t target = parseStoredInt(mark->param2(), kNotANumber);
        if (scene == kNotANumber || target == kNotANumber)
            continue;
        for (const TKConvertEntry& entry : convert)
            if (entry.oldScene == scene && entry.oldMark == target) {
                mark->setParams(std::to_string(entry.newScene), std::to_string(entry.newMark));
                break;
            }
    }
    // Objects with events hold links of their own and convert them with the same table.
    for (int i = 0; i < m_layers.count(); ++i)
        if (TKBase* o = m_layers.getItem(i); o->hasEvents())
            o->remapSceneLinks(convert);
}

void remapSceneReferences(TKProject& project, const TKConvertArray& convert) {
    if (convert.empty())
        return;
    // Visits each scene of the project, since a link to the converted marks can sit in any of
    // them.
    for (int i = 0; i < project.slides().count(); ++i)
        project.slides().getItem(i)->remapSceneReferences(convert);
}

// ---- Duplicating ------------------------------------------------------------------------

TKSlide* TKSlide::duplicate(TKProject& target) {
    // Within one project the copy needs a new name; in another project it keeps the old one.
    const bool sameProject = &m_owner == static_cast<TKSlideOwner*>(&target);
    std::unique_ptr<TKSlide> copy =
        target.newSlide(sameProject ? makeCopyName(target, m_name) : m_name);
    // Files made for the copy, removed again when the copy fails.
    std::vector<fs::path> created;
    // Gives up on the copy: the scene object goes first, then the files listed in created. Errors
    // while removing are ignored, and the caller gets null.
    auto fail = [&] {
        copy.reset();
        for (const fs::path& file : created) {
            std::error_code ec;
            fs::remove(file, ec);
        }
        return nullptr;
    };

    copy->setIncluded(included());
    copy->setNote(m_note);
    copy->setTransition(m_transition, m_transitionOption, m_transitionDuration);
    for (const auto& clip : m_audioItems) {
        const auto* audio = dynamic_cast<const TKAudio*>(clip.get());
        if (!audio)
            continue;
        Result<std::unique_ptr<TKAudio>> cloned = audio->clone(*copy);
        // One clip that cannot be cloned ends the whole duplication, unlike in appendTo, which
        // leaves out just that clip.
        if (!cloned)
            return fail();
        std::unique_ptr<TKAudio> twin = std::move(*cloned);
        // The file names are noted before the clip moves into the copy, as twin is empty
        // afterwards.
        created.push_back(twin->getFileName());
        created.push_back(twin->getSpectrumFileName());
        copy->addAudioClip(std::move(twin));
    }
    copy->setEndAction(m_endAction);

    // The recording: the compacted index, and the data file beside it. A
    // copy without its pictures is no copy.
    (void)m_frames->compact();
    // The index travels through a stream: written here, rewound to 0, then read into a record list
    // that was emptied first. Without the rewind the reading would start behind the data.
    TKStream index;
    m_frames->writeIndex(index);
    index.setPosition(0);
    copy->frames().records().clear();
    if (!copy->frames().readIndex(index))
        return fail();
    copy->frames().setExtraFrames(m_frames->extraFrames());
    const fs::path data = m_frames->dataFilePath();
    std::error_code ec;
    if (fs::exists(data, ec)) {
        // The data file is closed before it is copied, so the copy is made from a file this
        // recording no longer holds open.
        m_frames->closeDataFile();
        const fs::path to = copy->frames().dataFilePath();
        // A file must not be copied onto itself. The comparison can leave an error in ec, for
        // example when the destination does not exist yet, so ec is cleared before the copy.
        if (!fs::equivalent(data, to, ec)) {
            ec.clear();
            fs::copy_file(data, to, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return fail();
            created.push_back(to);
        }
    }

    copy->cursors().assign(m_cursors.get());
    copy->marks().assign(m_marks.get());
    copy->setCurrentFrame(m_currentFrame);
    // Transformation points and the view rectangle are taken over only when both scenes have the
    // same scene rectangle; otherwise the copy keeps what newSlide gave it.
    if (copy->transformationSceneRect() == transformationSceneRect()) {
        copy->transformation().assign(m_transformation.get());
        copy->setViewRect(m_viewRect);
    }
    copy->setViewLocked(m_viewLocked);
    copy->setRotation(m_rotationX, m_rotationY, m_rotationZ);
    copy->setScale(m_scale);
    copy->setOpacity(m_opacity);
    copy->setOffset(m_offsetX, m_offsetY);
    copy->setBorder(m_border);
    copy->setBorderWidth(m_borderWidth);
    copy->setBorderColor(m_borderColor);
    copy->setBorderPadding(m_borderPadding);
    copy->setReflection(m_reflection);
    copy->setDropShadow(m_dropShadow);
    copyKeystrokes(*this, *copy, 0, &created);
    copy->setLength(calcLength());

    // Objects that belong to an event are passed over here; only those directly on the scene are
    // cloned.
    for (int i = 0; i < m_layers.count(); ++i)
        if (TKBase* o = m_layers.getItem(i); !o->eventOwner())
            o->clone(*copy);
    if (m_character && copy->character())
        m_character->copyToScene(*copy->character());
    copy->setThumbnailDirty(true);
    // The copy joins the project as the last step, so a failed duplication never shows up among
    // the scenes.
    return target.slides().append(std::move(copy));
}

// ---- Appending --------------------------------------------------------------------------

bool TKSlide::appendTo(TKSlide& target) {
    TKFMFile& to = target.frames();
    // The target's length before anything is added is the shift for all that follows, so it must
    // be read before the first picture goes in. With a = 100, something at frame 20 of this scene
    // lands at frame 120.
    const int32_t a = to.getLength();

    // Pictures.
    if (m_frames->count() == 1 && !m_frames->records()[0].isEmpty()) {
        QImage picture;
        const int before = to.count();
        if (m_frames->getFrame(picture, 0) && !picture.isNull())
            (void)to.addFrame(picture, m_frames->records()[0].format, a + 1);
        // When no picture was added, this scene's length is put on the target's extra frames: 10
        // extra frames and a length of 50 give 60. When one was added, it is the new last picture
        // and takes this scene's extra frames.
        if (to.count() == before)
            to.setExtraFrames(calcLength() + to.extraFrames());
        else
            to.setExtraFrames(m_frames->extraFrames());
    } else if (m_frames->count() > 1) {
        for (int i = 0; i < m_frames->count(); ++i) {
            QImage picture;
            if (!m_frames->getFrame(picture, i) || picture.isNull())
                continue;
            // The first picture starts right after the target's old end, at a + 1, whatever start
            // it had here; later ones keep their start plus a.
            const double time = i == 0 ? double(a + 1) : double(m_frames->getFrameStart(i) + a);
            (void)to.addFrame(picture, m_frames->records()[size_t(i)].format, time);
        }
        to.setExtraFrames(m_frames->extraFrames());
    } else {
        // No usable picture here. A blank last frame in the target is simply held longer;
        // otherwise an empty frame is added so that the old last picture does not stay on screen.
        if (to.isLastFrameBlank()) {
            to.setExtraFrames(calcLength() + to.extraFrames());
        } else {
            to.addEmptyFrame();
            to.setExtraFrames(m_frames->extraFrames());
        }
    }
    // The frame table and the cached images describe the recording before the append, so they are
    // dropped once the pictures are in.
    to.clearFrameTable();
    releaseImageCache();
    target.clearExportCache();

    copyKeystrokes(*this, target, a, nullptr);

    for (const auto& clip : m_audioItems) {
        const auto* audio = dynamic_cast<const TKAudio*>(clip.get());
        if (!audio)
            continue;
        Result<std::unique_ptr<TKAudio>> cloned = audio->clone(target);
        // A clip that cannot be cloned is left out and the append goes on.
        if (!cloned)
            continue;
        std::unique_ptr<TKAudio> twin = std::move(*cloned);
        twin->setFrames(audio->startFrame() + a, audio->endFrame() + a);
        target.addAudioClip(std::move(twin));
    }

    // The scene itself stays as it was: the lists that take over their
    // source work on copies.
    TKCursors cursors;
    cursors.assign(m_cursors.get());
    target.cursors().appendFrom(a, cursors);

    TKConvertArray convert;
    // Must be read before appendShifted adds marks to the target. The table maps each mark to its
    // old id plus this base: with a highest id of 7 in the target, mark 3 becomes 10.
    const int32_t base = target.marks().getMaxId();
    for (int i = 0; i < m_marks->getCount(); ++i) {
        const int32_t id = m_marks->getMark(i)->id();
        convert.push_back(
            {int16_t(m_number), int16_t(id), int16_t(target.number()), int16_t(id + base)});
    }
    // This scene's end is the end of the merged scene.
    convert.push_back({int16_t(m_number), int16_t(TKClickAction::kSceneEndMark),
                       int16_t(target.number()), int16_t(TKClickAction::kSceneEndMark)});
    // Runs before the marks, objects and end action are copied below, so the copies already carry
    // the converted links. The sc:: is needed because the member function of the same name hides
    // the free one.
    if (auto* project = dynamic_cast<TKProject*>(&m_owner))
        sc::remapSceneReferences(*project, convert);
    TKTimelineMarks marks;
    marks.assign(m_marks.get());
    target.marks().appendShifted(a, marks);

    TKTransformationPoints points;
    points.assign(m_transformation.get());
    target.transformation().appendFrom(a, points);

    for (int i = 0; i < m_layers.count(); ++i)
        if (TKBase* o = m_layers.getItem(i); !o->eventOwner())
            if (TKBase* twin = o->clone(target)) {
                // The clone gets the source's exact frames first and is then shifted, so the
                // result does not depend on the frames clone gave it. An object at 10 to 40 with a
                // = 100 ends up at 110 to 140.
                twin->setStartFrame(o->startFrame());
                twin->setEndFrame(o->endFrame());
                twin->offsetFrames(a);
            }
    // The merged scene now ends where this one ends, so this scene's end action replaces the
    // target's.
    target.setEndAction(m_endAction);
    target.calcLength();
    return true;
}

// ---- Pasting and merging scenes ------------------------------------------------------

int pasteScenes(TKProject& target, TKProject& source, const std::vector<TKSlide*>& scenes,
                bool cut) {
    // Cutting and pasting within the same project does nothing and answers 0; copying within it is
    // allowed.
    if (scenes.empty() || (cut && &target == &source))
        return 0;
    PastingGuard pasting(target.context(), true, false);
    TKUndoSlideList* undo = sceneUndoList(target);
    if (undo)
        undo->newGroup();
    // Remembers per scene whether its copy was made; null entries and failed copies stay false.
    std::vector<bool> copied(scenes.size(), false);
    int count = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (!scenes[i])
            continue;
        TKSlide* copy = scenes[i]->duplicate(target);
        if (!copy)
            continue;
        copied[i] = true;
        ++count;
        // Recorded after duplicate has appended the copy, so its index in the target is known.
        if (undo)
            undo->add(*copy, target.slides().indexOf(copy), TKUndoKind::Paste, true);
    }
    if (cut) {
        // Only a scene that now lives on in the target leaves the source.
        TKUndoSlideList* sourceUndo = sceneUndoList(source);
        if (sourceUndo)
            sourceUndo->newGroup();
        for (size_t i = scenes.size(); i-- > 0;) {
            if (!copied[i])
                continue;
            // The index is looked up anew for each scene because earlier deletions move the
            // others.
            const int index = source.slides().indexOf(scenes[i]);
            if (index < 0)
                continue;
            // The undo record needs the scene and its index, so it comes before the deletion.
            if (sourceUndo)
                (void)sourceUndo->addDelete(*scenes[i], index, true);
            deleteSlideFromProject(source, *scenes[i]);
        }
        source.setModified(true);
    }
    // Observers are told once, after the whole paste, not once per scene.
    target.notify(&TKProjectObserver::timingChanged, target);
    target.setModified(true);
    return count;
}

// Compares first-frame sizes and stops at the first scene that differs, naming both sizes in the
// error. With no other scenes the check passes.
Status mergeSizesMatch(TKSlide& target, const std::vector<TKSlide*>& others) {
    int tw = 0;
    int th = 0;
    target.frames().getFirstFrameSize(tw, th);
    for (TKSlide* other : others) {
        int w = 0;
        int h = 0;
        other->frames().getFirstFrameSize(w, h);
        if (w != tw || h != th)
            return {ErrorKind::Unsupported, "Cannot merge two different sized scenes.\r\n" +
                                                target.name() + " " + std::to_string(tw) + "x" +
                                                std::to_string(th) + " - " + other->name() + " " +
                                                std::to_string(w) + "x" + std::to_string(h)};
    }
    return {};
}

Status mergeScenes(TKProject& project, TKSlide& target, const std::vector<TKSlide*>& others) {
    // Sizes are checked before anything changes, so a refused merge leaves the project as it was.
    if (Status sizes = mergeSizesMatch(target, others); !sizes)
        return sizes;
    {
        // The guard lives only for this block, so it has ended before the merged scenes are
        // deleted.
        PastingGuard merging(project.context(), true, true);
        // Scenes are appended in the order of the list, which therefore sets their order on the
        // merged timeline. The target itself may be in the list and is skipped.
        for (TKSlide* other : others)
            if (other != &target)
                other->appendTo(target);
        target.frames().clearCache();
        (void)target.frames().saveIndex();
        target.objectUndo().clear();
        target.setThumbnailDirty(true);
        target.releaseImageCache();
    }
    std::vector<TKSlide*> byIndex(others.begin(), others.end());
    // Sorted by falling index, so the scenes are deleted from the back. The comparison looks up
    // live indexes, so the sort must be finished before the first deletion.
    std::sort(byIndex.begin(), byIndex.end(), [&](TKSlide* x, TKSlide* y) {
        return project.slides().indexOf(x) > project.slides().indexOf(y);
    });
    for (TKSlide* other : byIndex) {
        // Leaves the target alone, as well as any scene that is not, or no longer, in the project.
        if (other == &target || project.slides().indexOf(other) < 0)
            continue;
        deleteSlideFromProject(project, *other);
    }
    target.setThumbnailDirty(true);
    target.objectUndo().clear();
    target.frames().saveTimes();
    (void)target.cursors().saveBackup();
    // Earlier scene undo steps refer to the project before the merge, so they are discarded.
    if (TKProjectUndo* undo = project.undoSlides())
        undo->clear();
    project.setModified(true);
    return {};
}

// ---- Paste and delete -------------------------------------------------------------------

std::vector<TKBase*> TKSlide::pasteObjects(const std::vector<TKBase*>& sources, bool moveSources) {
    const bool eventLevel = isEditingEvent();
    TKBase* const owner = eventOwner();
    const int kind = eventKind();
    std::vector<TKBase*> copies;
    if (sources.empty())
        return copies;
    markModified(*this);

    // b becomes the earliest start among the sources, and the paste position c stands for it. With
    // c = 100 and sources starting at 20 and 50, the copies start at 100 and 130, so their spacing
    // is kept.
    int32_t b = 10000;
    for (const TKBase* o : sources)
        b = std::min(b, o->startFrame());
    const int32_t c = eventLevel ? owner->fitEventLength(kind) : m_currentFrame;

    TKUndoObjectList& undo = getUndoList();
    undo.newGroup();
    for (TKBase* source : sources) {
        // Objects that have events of their own are not pasted into an event.
        if (eventLevel && source->hasEvents())
            continue;
        // Blur and zoom areas are left out on a blank scene and inside an event.
        if ((source->kind() == kKindBlur || source->kind() == kKindZoomArea) &&
            (isBlank() || eventLevel))
            continue;
        TKBase* copy = source->clone(*this);
        if (!copy)
            continue;
        if (eventLevel)
            owner->addEventObject(copy, kind);
        if (sources.size() > 1)
            copy->setSelected(false);
        if (isBlank() && copy->attached())
            copy->setAttached(false);
        const int32_t start = c + source->startFrame() - b;
        // The end moves by the same distance as the start, so the length is kept: 50 to 90 becomes
        // 130 to 170 when start is 130.
        copy->setEndFrame(source->endFrame() + start - source->startFrame());
        copy->setStartFrame(start);
        // Recorded once the copy has its final frames, so undo sees it where it was placed.
        undo.add(*copy, TKUndoKind::Paste, true);
        copies.push_back(copy);
    }

    if (moveSources) {
        TKSlide* cutScene = nullptr;
        bool grouped = false;
        // The originals go only after all copies are made, last one first.
        for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
            TKBase* object = *it;
            auto* scene = dynamic_cast<TKSlide*>(&object->scene());
            if (!scene)
                continue;
            if (!cutScene) {
                cutScene = scene;
                cutScene->selectObject(nullptr);
            }
            if (TKUndoObjectList* list = undoListOf(*object)) {
                // A single new undo group is opened for the cut, however many objects it takes.
                if (!grouped)
                    list->newGroup();
                grouped = true;
                (void)list->addDelete(*object, true);
            }
            // An event object is detached from its owner before it is deleted, so the owner does
            // not keep a pointer to it.
            if (TKBase* from = object->eventOwner())
                from->removeEventObject(object, object->eventNumber());
            object->deleteFromSlide();
        }
        if (cutScene) {
            cutScene->setThumbnailDirty(true);
            // When the originals lie on this scene, updateLength at the end of the method covers
            // it.
            if (cutScene != this)
                cutScene->updateLength();
        }
    }

    if (!eventLevel)
        calcLength();
    notify(&TKSlideObserver::objectsAdded, *this);
    updateBlurs();
    updateObjectVisibility();
    updateLength();
    return copies;
}

bool TKSlide::deleteObjects(const std::vector<TKBase*>& objects) {
    // Ids are collected instead of pointers, as deleting one object may take others with it. Each
    // id is then searched again in the layers, and one that is already gone is passed over. Null
    // entries and objects of other scenes are ignored.
    std::vector<int32_t> ids;
    for (const TKBase* o : objects)
        if (o && m_layers.indexOf(o) >= 0)
            ids.push_back(o->id());
    if (ids.empty())
        return false;
    TKUndoObjectList& undo = getUndoList();
    undo.newGroup();
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        for (int i = 0; i < m_layers.count(); ++i) {
            TKBase* o = m_layers.getItem(i);
            if (o->id() != *id)
                continue;
            (void)undo.addDelete(*o, true);
            if (TKBase* owner = o->eventOwner())
                owner->removeEventObject(o, o->eventNumber());
            o->deleteFromSlide();
            // The object is gone and the list has changed, so this search must stop here.
            break;
        }
    updateLength();
    notifyTimelineChanged();
    notify(&TKSlideObserver::objectsRemoved, *this);
    markModified(*this);
    return true;
}

} // namespace sc
