// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/scene_undo_list.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/typed_stream.h"
#include "model/object_base.h"
#include "model/slide.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Frees a scene of the project the way the scene removes itself; the sound
// files go only when asked (after a snapshot they live under its names).
void removeScene(TKProject& project, TKSlide& slide, bool deleteSoundFiles) {
    slide.selectObject(nullptr);
    // Ids are gathered before anything is deleted, because deleting changes the collection being
    // walked. Objects owned by an event are not listed.
    std::vector<int32_t> topLevel;
    const TKLayersCollection& layers = slide.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (!layers.getItem(i)->eventOwner())
            topLevel.push_back(layers.getItem(i)->id());
    // Goes from the last object to the first and looks each one up afresh by id, so an object that
    // has already gone is simply passed over.
    for (auto id = topLevel.rbegin(); id != topLevel.rend(); ++id) {
        for (int i = 0; i < layers.count(); ++i) {
            TKBase* object = layers.getItem(i);
            if (object->id() == *id) {
                object->deleteFromSlide();
                break;
            }
        }
    }
    if (deleteSoundFiles) {
        for (const auto& clip : slide.audioItems()) {
            // With an error code the removal does not throw, so a file that is missing or locked
            // does not stop the scene from being deleted.
            std::error_code ec;
            fs::remove(clip->getFileName(), ec);
        }
    }
    // The collection owns its scenes, so callers must not use the slide after this.
    project.slides().deleteAt(project.slides().indexOf(&slide));
}

// The scene number at the head of a scene record; the stream stays where it
// was.
bool peekSceneNumber(TKStream& stream, uint16_t& number) {
    const int64_t start = stream.position();
    const uint8_t tag = stream.readByte();
    stream.readString();
    number = stream.readWord();
    // The result is taken before the failure flag is cleared. A stream that is too short therefore
    // answers false, yet is left usable at its old position.
    const bool ok = !stream.failed() && tag == 0;
    stream.clearFailed();
    stream.setPosition(start);
    return ok;
}

// The drawing order a scene's objects had, from its layer plan; empty when
// the restored scene does not match it.
std::vector<TKBase*> plannedOrder(const TKSlide& slide, const std::vector<int32_t>& plan) {
    const TKLayersCollection& layers = slide.layers();
    if (int(plan.size()) != layers.count())
        return {};
    std::vector<TKBase*> topLevel;
    std::map<int32_t, TKBase*> children;
    for (int i = 0; i < layers.count(); ++i) {
        TKBase* object = layers.getItem(i);
        if (!object->eventOwner())
            topLevel.push_back(object);
        // The plan holds the ids children had when the snapshot was taken, so they are looked up
        // by former id and not by their present one.
        for (int e = 1; e <= kEventCount; ++e)
            for (const TKSnapshotChild& child : object->snapshotChildren(e))
                children[child.formerId] = child.object;
    }
    std::vector<TKBase*> order;
    std::set<TKBase*> used;
    size_t nextTop = 0;
    // A zero stands for the next top-level object and any other value for an event child. With
    // top-level objects A and B, the plan 0, 7, 0 gives A, the child formerly numbered 7, then B.
    for (int32_t id : plan) {
        TKBase* object = nullptr;
        if (id == 0) {
            if (nextTop < topLevel.size())
                object = topLevel[nextTop++];
        } else if (auto it = children.find(id); it != children.end()) {
            object = it->second;
        }
        // An unknown id, a zero too many or an object named twice rejects the whole plan, so the
        // caller never reorders by a partial one.
        if (!object || !used.insert(object).second)
            return {};
        order.push_back(object);
    }
    return order;
}

} // namespace

TKUndoSlideList::TKUndoSlideList(TKProject& project) : m_project(project) {}

TKUndoSlideList::~TKUndoSlideList() = default;

TKUndoSlideList* sceneUndoList(TKProject& project) {
    // Answers null when the project has no undo list or one of another type.
    return dynamic_cast<TKUndoSlideList*>(project.undoSlides());
}

// Records no undo step, and deletes the sound files of the scene's audio clips as well. A caller
// that wants the deletion undoable has to call addDelete first, while the scene still exists.
void deleteSlideFromProject(TKProject& project, TKSlide& slide) {
    removeScene(project, slide, true);
}

// ---- Recording -------------------------------------------------------------------

void TKUndoSlideList::prepare(TUndoSRec& entry, bool join) {
    // Undone steps go first, so that the entry the caller then appends directly follows the last
    // applied step. A joined entry keeps the current group number and is undone together with the
    // step before it.
    truncateRedo();
    if (!join)
        newGroup();
    entry.group = m_group;
}

void TKUndoSlideList::addMove(TKSlide& slide, int fromIndex, bool join, int toIndex) {
    // A move to the same place leaves no step, and leaves the steps waiting for redo untouched.
    if (fromIndex == toIndex)
        return;
    TUndoSRec entry;
    entry.kind = TKUndoKind::Move;
    // Steps name their scene by number, not by pointer, because undo and redo destroy scenes and
    // build them anew.
    entry.slide = slide.number();
    entry.index = fromIndex;
    entry.toIndex = toIndex;
    prepare(entry, join);
    m_items.push_back(std::move(entry));
    ++m_position;
}

Status TKUndoSlideList::addDelete(TKSlide& slide, int index, bool join) {
    TUndoSRec entry;
    entry.kind = TKUndoKind::Delete;
    entry.slide = slide.number();
    entry.index = index;
    prepare(entry, join);
    // The step is recorded even when the snapshot reports an error, because the entry then still
    // holds whatever could be kept. The caller learns of it from the returned status.
    Status kept = saveSlideSnapshot(slide, entry);
    m_items.push_back(std::move(entry));
    ++m_position;
    return kept;
}

void TKUndoSlideList::add(TKSlide& slide, int index, TKUndoKind kind, bool join) {
    // Moves and deletions need more than an index, so they are refused here and go through addMove
    // and addDelete.
    if (kind != TKUndoKind::Insert && kind != TKUndoKind::Paste && kind != TKUndoKind::Duplicate)
        return;
    TUndoSRec entry;
    entry.kind = kind;
    entry.slide = slide.number();
    entry.index = index;
    prepare(entry, join);
    m_items.push_back(std::move(entry));
    ++m_position;
}

void TKUndoSlideList::recordInsert(TKSlide& slide, int index) {
    add(slide, index, TKUndoKind::Insert, false);
}

void TKUndoSlideList::truncateRedo() {
    truncateRedoIn(m_project.workingFolder());
}

void TKUndoSlideList::clear() {
    clearIn(m_project.workingFolder());
}

// ---- Queries ---------------------------------------------------------------------

bool TKUndoSlideList::canUndo(std::string* caption) const {
    // The position is the index of the last applied step: undo looks at that step, redo at the one
    // after it.
    return stepAt(m_position, caption, getCaption);
}

bool TKUndoSlideList::canRedo(std::string* caption) const {
    return stepAt(m_position + 1, caption, getCaption);
}

std::string TKUndoSlideList::getCaption(const TUndoSRec& entry) {
    return undoKindCaption(entry.kind);
}

// Changes every step that names the scene, so that older and newer steps still find it after it
// comes back under another number.
void TKUndoSlideList::replaceSceneRefs(uint16_t oldNumber, uint16_t newNumber) {
    for (TUndoSRec& entry : m_items)
        if (entry.slide == oldNumber)
            entry.slide = newNumber;
}

// ---- Snapshots -------------------------------------------------------------------

Status TKUndoSlideList::saveSlideSnapshot(TKSlide& slide, TUndoSRec& entry) {
    entry.layerPlan.clear();
    const TKLayersCollection& layers = slide.layers();
    for (int i = 0; i < layers.count(); ++i) {
        const TKBase* object = layers.getItem(i);
        // Top-level objects are noted as 0 because their order among themselves is enough to place
        // them again; event children need their id.
        entry.layerPlan.push_back(object->eventOwner() ? object->id() : 0);
    }

    // The numbers taken around the record bracket those its files took.
    TKStream stream;
    const int first = m_project.nextTempNumber();
    const Status recorded = slide.saveToStream(stream, true);
    const int last = m_project.nextTempNumber();
    entry.range = {first, last};

    const std::string& folder = m_project.workFolder();
    bool written = false;
    std::string why = "the project has no working folder";
    if (!folder.empty()) {
        // A step that is snapshotted again on a later undo or redo overwrites its own file. Only
        // the first snapshot takes a new name, such as u45.sc when the last number is 45.
        if (entry.fileName.empty())
            entry.fileName = folder + "u" + std::to_string(last) + ".sc";
        const Status saved = stream.saveToFile(entry.fileName, 0);
        written = saved.ok();
        why = saved.message();
    }
    // The bytes stay in memory only while there is no file for them; a successful write releases
    // an earlier copy.
    if (written)
        entry.pending.reset();
    else
        entry.pending = stream.bytes();
    // A recording error outranks a write error, since it means the snapshot itself may be
    // incomplete. What was recorded has been kept by now either way.
    if (!recorded)
        return recorded;
    if (written)
        return {};
    return {ErrorKind::Io, "The undo snapshot of the scene \"" + slide.name() +
                               "\" is kept in memory: its file cannot be written: " + why};
}

Status TKUndoSlideList::loadSnapshot(const TUndoSRec& entry, TKStream& stream) {
    return loadSnapshotStream(entry.pending, entry.fileName, stream);
}

Status TKUndoSlideList::restoreSlide(TUndoSRec& entry, TKStream& stream) {
    uint16_t number = 0;
    if (!peekSceneNumber(stream, number))
        return {ErrorKind::Malformed,
                "The undo snapshot " + entry.fileName + " is damaged: it holds no scene."};
    // Another scene with the number would have its files overwritten.
    if (m_project.slides().findByNumber(number))
        return {ErrorKind::Failed, "The scene of the undo snapshot " + entry.fileName +
                                       " cannot come back: scene number " + std::to_string(number) +
                                       " is in use."};
    // The scene is built outside the project and inserted only once it has been read whole, so a
    // damaged snapshot adds no half-read scene.
    auto slide = std::make_unique<TKSlide>(m_project);
    if (Status read = slide->loadFromStream(stream, true); !read)
        return read.error().prefixed("The undo snapshot " + entry.fileName + " is damaged: ");
    // Event children come back after their owners: put every object back in
    // its drawing order.
    const std::vector<TKBase*> order = plannedOrder(*slide, entry.layerPlan);
    // Everything before position i is already in place, so each object moves only towards the
    // front. Layers A, B, C with the order C, A, B need one move. An empty order leaves the layers
    // as loaded.
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = slide->layers().indexOf(order[i]);
        if (from != int(i))
            slide->layers().move(from, int(i));
    }
    slide->setThumbnailDirty(true);
    // The project may have fewer scenes than when the step was recorded. An index equal to the
    // count is allowed and appends the scene.
    const int index = std::clamp(entry.index, 0, m_project.slides().count());
    TKSlide* raw = m_project.slides().insert(index, std::move(slide));
    // This also updates the entry passed in, whose number applyStep reads afterwards.
    replaceSceneRefs(entry.slide, raw->number());
    return {};
}

Status TKUndoSlideList::stepSceneGone(const TUndoSRec& entry) {
    return {ErrorKind::Missing,
            "The scene of the step \"" + getCaption(entry) + "\" is no longer in the project."};
}

Status TKUndoSlideList::removeSlide(TUndoSRec& entry) {
    TKSlide* slide = m_project.slides().findByNumber(entry.slide);
    if (!slide)
        return stepSceneGone(entry);
    // The place is noted anew, so that restoring puts the scene back where it stood just before
    // this removal.
    entry.index = m_project.slides().indexOf(slide);
    // A snapshot that is not whole still holds what could be kept; the
    // scene goes as the step says, its sounds stay in the folder.
    (void)saveSlideSnapshot(*slide, entry);
    removeScene(m_project, *slide, false);
    return {};
}

// ---- Undo and redo ---------------------------------------------------------------

Status TKUndoSlideList::applyStep(int index, bool forward, TKStream* preloaded,
                                  std::vector<uint16_t>& shown) {
    TUndoSRec& entry = m_items[size_t(index)];
    TKSlidesCollection& slides = m_project.slides();
    if (entry.kind == TKUndoKind::Move) {
        TKSlide* slide = slides.findByNumber(entry.slide);
        if (!slide)
            return stepSceneGone(entry);
        // The moved scene is itself in the list, so the last valid place is count - 1, one less
        // than when a scene is inserted.
        const int to = std::clamp(forward ? entry.toIndex : entry.index, 0, slides.count() - 1);
        slides.move(slides.indexOf(slide), to);
        return {};
    }
    // Undoing a delete and redoing an insert, paste or duplicate bring a scene back; redoing a
    // delete and undoing the others take it away.
    const bool restore = (entry.kind == TKUndoKind::Delete) != forward;
    if (!restore)
        return removeSlide(entry);
    TKStream loaded;
    TKStream* stream = preloaded;
    // A rollback passes no stream, so the snapshot is read here, including one written moments ago
    // by the step being reversed.
    if (!stream) {
        if (Status read = loadSnapshot(entry, loaded); !read)
            return read;
        stream = &loaded;
    }
    if (Status restored = restoreSlide(entry, *stream); !restored)
        return restored;
    shown.push_back(entry.slide);
    return {};
}

Status TKUndoSlideList::runGroup(bool forward) {
    if (forward ? !canRedo() : !canUndo())
        return nothingToDo(forward);
    const std::vector<int> steps = groupSteps(forward);

    // Every snapshot the group restores is read before anything changes.
    std::vector<std::unique_ptr<TKStream>> streams(steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        const TUndoSRec& entry = m_items[size_t(steps[k])];
        // Moves and steps that remove a scene need no snapshot; their stream stays null and
        // applyStep does not read it.
        if (entry.kind == TKUndoKind::Move || (entry.kind == TKUndoKind::Delete) == forward)
            continue;
        streams[k] = std::make_unique<TKStream>();
        if (Status read = loadSnapshot(entry, *streams[k]); !read)
            return read;
    }

    std::vector<uint16_t> shown;
    size_t done = 0;
    Status failed;
    // Stops at the first failing step, leaving its status in failed and the number of steps that
    // succeeded in done.
    while (done < steps.size() &&
           (failed = applyStep(steps[done], forward, streams[done].get(), shown)))
        ++done;
    if (done < steps.size()) {
        std::string rollback;
        // Reverses the completed steps, latest first: with two done it takes 1, then 0. It carries
        // on past a failure and reports only the first one.
        for (size_t k = done; k-- > 0;)
            if (Status back = applyStep(steps[k], !forward, nullptr, shown);
                !back && rollback.empty())
                rollback = " Undoing the rest of the group failed too: " + back.message();
        // The position is left alone, because the group counts as not run, but observers are still
        // told since scenes may have been replaced.
        refresh(shown);
        return {failed.kind(), failed.message() + rollback};
    }
    // Undoing steps 5, 4 and 3 ends at position 2, and redoing 3, 4 and 5 ends at 5.
    m_position = forward ? steps.back() : steps.back() - 1;
    refresh(shown);
    return {};
}

Status TKUndoSlideList::undo() {
    return runGroup(false);
}

Status TKUndoSlideList::redo() {
    return runGroup(true);
}

void TKUndoSlideList::refresh(const std::vector<uint16_t>& shown) {
    // Numbers are looked up again because a rollback may have removed a scene that was restored
    // earlier in the same run.
    for (uint16_t number : shown)
        if (TKSlide* slide = m_project.slides().findByNumber(number))
            m_project.notify(&TKProjectObserver::thumbnailStale, m_project, *slide);
    m_project.setModified(true);
    m_project.notify(&TKProjectObserver::timingChanged, m_project);
}

} // namespace sc
