// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_undo_list.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/typed_stream.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Under the default rounding mode halves go to the even number, so 0.5 counts as no change while
// 0.6 does not.
bool roundsToZero(float delta) {
    return std::nearbyint(delta) == 0.0f;
}

// A restore creates objects topmost; this puts each back at the layer index
// it had. Placing them from the lowest former index up rebuilds the old order
// exactly when the other objects are as they were.
void restoreLayerOrder(TKLayersCollection& layers, const std::vector<TKUndoPlace>& places,
                       const std::map<int32_t, TKBase*>& restored) {
    // Pointers are sorted so that the entry keeps its own order, in which the first place is the
    // object itself.
    std::vector<const TKUndoPlace*> sorted;
    for (const TKUndoPlace& place : places)
        sorted.push_back(&place);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->layerIndex < b->layerIndex; });
    for (const TKUndoPlace* place : sorted) {
        auto it = restored.find(place->id);
        if (it == restored.end())
            continue;
        // The index is looked up afresh because each move shifts the others. If B and D of A B C D
        // come back as A C D B, moving B to 1 gives A B C D, and D is already at 3.
        const int from = layers.indexOf(it->second);
        // The scene may hold fewer objects now than it did: a former index of 9 among 5 objects
        // becomes 4.
        const int to = std::clamp(place->layerIndex, 0, layers.count() - 1);
        if (from >= 0 && from != to)
            layers.move(from, to);
    }
}

// Deletes an object together with the children of its events, which its
// snapshot holds in full.
void deleteWithChildren(TKBase& object) {
    for (int e = 1; e <= kEventCount; ++e) {
        // This is a reference to the live list, and removeEventObject is what shortens it; without
        // that call the loop would not end. Each child leaves its event before it leaves the
        // slide.
        auto& children = object.event(e).children;
        while (!children.empty()) {
            TKBase* child = children.back();
            object.removeEventObject(child, e);
            child->deleteFromSlide();
        }
    }
    // The owner must drop its pointer before the object is deleted.
    if (TKBase* owner = object.eventOwner())
        owner->removeEventObject(&object, object.eventNumber());
    object.deleteFromSlide();
}

} // namespace

const char* undoKindCaption(TKUndoKind kind) {
    switch (kind) {
    case TKUndoKind::Move:
        return "Move";
    case TKUndoKind::Delete:
        return "Delete";
    case TKUndoKind::Insert:
        return "Insert";
    case TKUndoKind::Paste:
        return "Paste";
    case TKUndoKind::Duplicate:
        return "Duplicate";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

Status loadSnapshotStream(const std::optional<std::vector<uint8_t>>& pending,
                          const std::string& fileName, TKStream& stream) {
    // Bytes held in memory win over the file, because they are kept only when writing the file
    // failed. They are bare stream content from this run, so version and position are set by hand.
    if (pending) {
        stream.setBytes(*pending);
        stream.setVersion(kStreamMajorVersion, kStreamMinorVersion);
        stream.setPosition(0);
        return {};
    }
    // Stands as the reason when the entry has no file name, since no load is tried then.
    Status loaded(ErrorKind::Missing, "it was never written");
    if (!fileName.empty())
        loaded = stream.loadFromFile(fileName);
    if (loaded)
        return {};
    return loaded.error().prefixed("The undo snapshot " + fileName + " cannot be read: ");
}

Status nothingToDo(bool forward) {
    return {ErrorKind::Missing,
            forward ? "There is nothing to redo." : "There is nothing to undo."};
}

// Failures are ignored, so files already gone do not matter. The entry's own file goes even when
// no folder is known.
void deleteSnapshotFiles(const fs::path& folder, const std::string& fileName,
                         const TKSnapshotRange& range) {
    std::error_code ec;
    if (!fileName.empty())
        fs::remove(fileName, ec);
    if (folder.empty())
        return;
    // Both ends are left out because the snapshot itself took those two numbers: the range 5 to 8
    // removes u6.sc and u7.sc.
    for (int n = range.first + 1; n < range.last; ++n)
        fs::remove(folder / ("u" + std::to_string(n) + ".sc"), ec);
}

// A null owner makes this the list of the slide's own objects; otherwise it serves one event of
// that owner. The slide is held by reference and must outlive the list.
TKUndoObjectList::TKUndoObjectList(TKSlide& slide, int eventNumber, TKBase* owner)
    : m_slide(slide), m_owner(owner), m_eventNumber(eventNumber) {}

TKUndoObjectList::~TKUndoObjectList() = default;

// ---- Recording -------------------------------------------------------------------

void TKUndoObjectList::append(TUndoRec entry) {
    m_items.push_back(std::move(entry));
    // The position is the index of the last step done, so it must already be at the end of the
    // list. The callers ensure this by cutting off the redo steps first.
    ++m_position;
}

void TKUndoObjectList::addMove(TKBase& item, const TFloatRect& oldRect, bool join,
                               const TFloatRect& newRect) {
    // This return comes before truncateRedo, so a click that shifts an object by less than half a
    // pixel neither adds a step nor costs the user the redo steps.
    if (roundsToZero(newRect.left - oldRect.left) && roundsToZero(newRect.top - oldRect.top) &&
        roundsToZero(newRect.right - oldRect.right) &&
        roundsToZero(newRect.bottom - oldRect.bottom))
        return;
    truncateRedo();
    // A joined entry keeps the current group number and is undone together with the one before it.
    // The new group must be started before m_group is read below.
    if (!join)
        newGroup();
    TUndoRec entry;
    entry.kind = TKUndoKind::Move;
    entry.item = item.id();
    entry.oldRect = oldRect;
    entry.newRect = newRect;
    entry.group = m_group;
    append(std::move(entry));
}

// Must be called while the object and its children are still on the scene, because the snapshot is
// taken from them.
Status TKUndoObjectList::addDelete(TKBase& item, bool join) {
    truncateRedo();
    if (!join)
        newGroup();
    TUndoRec entry;
    entry.kind = TKUndoKind::Delete;
    entry.item = item.id();
    entry.group = m_group;
    Status kept = saveObjectSnapshot(item, entry);
    // The step is recorded even when its snapshot failed; the returned status tells the caller.
    append(std::move(entry));
    return kept;
}

// Covers the steps that bring objects in, and ignores other kinds. No snapshot is needed yet:
// removeObject takes one when the step is undone.
void TKUndoObjectList::add(TKBase& item, TKUndoKind kind, bool join) {
    if (kind != TKUndoKind::Insert && kind != TKUndoKind::Paste && kind != TKUndoKind::Duplicate)
        return;
    truncateRedo();
    if (!join)
        newGroup();
    TUndoRec entry;
    entry.kind = kind;
    entry.item = item.id();
    entry.group = m_group;
    append(std::move(entry));
}

void TKUndoObjectList::truncateRedo() {
    truncateRedoIn(m_slide.workingFolder());
}

void TKUndoObjectList::clear() {
    clearIn(m_slide.workingFolder());
}

// ---- Queries ---------------------------------------------------------------------

bool TKUndoObjectList::canUndo(std::string* caption) const {
    // With steps 0 to 2 and the position at 1, undo offers step 1 and redo, one further on, step
    // 2.
    return stepAt(m_position, caption, getCaption);
}

bool TKUndoObjectList::canRedo(std::string* caption) const {
    return stepAt(m_position + 1, caption, getCaption);
}

std::string TKUndoObjectList::getCaption(const TUndoRec& entry) {
    if (entry.kind != TKUndoKind::Move)
        return undoKindCaption(entry.kind);
    const TFloatRect& o = entry.oldRect;
    const TFloatRect& n = entry.newRect;
    const bool left = o.left == n.left;
    const bool top = o.top == n.top;
    const bool right = o.right == n.right;
    const bool bottom = o.bottom == n.bottom;
    // Two adjoining sides that stay put mean a corner was held, which is a resize: from
    // 10,10,50,50 to 10,10,80,50 left and top agree. A size change that shifts all four sides is
    // still called a move.
    if ((left && top) || (right && top) || (right && bottom) || (left && bottom))
        return "Resize";
    return "Move";
}

// A restored object has a new id, so every step that names the old one must follow it, or later
// undo and redo would not find the object.
void TKUndoObjectList::replaceObjectRefs(int32_t oldId, int32_t newId) {
    for (TUndoRec& entry : m_items)
        if (entry.item == oldId)
            entry.item = newId;
}

// Steps hold ids and not pointers, because objects are deleted and created again between them.
// Null means the object has left the slide.
TKBase* TKUndoObjectList::find(int32_t id) const {
    const TKLayersCollection& layers = m_slide.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (TKBase* object = layers.getItem(i); object && object->id() == id)
            return object;
    return nullptr;
}

// ---- Snapshots -------------------------------------------------------------------

Status TKUndoObjectList::saveObjectSnapshot(TKBase& item, TUndoRec& entry) {
    const TKLayersCollection& layers = m_slide.layers();
    entry.places.clear();
    // Stays -1 for an object outside an event, which tells restoreObject to leave the owner's
    // child order alone.
    int eventIndex = -1;
    if (TKBase* owner = item.eventOwner()) {
        const auto& siblings = owner->event(item.eventNumber()).children;
        const auto it = std::find(siblings.begin(), siblings.end(), &item);
        if (it != siblings.end())
            eventIndex = int(it - siblings.begin());
    }
    // The object itself must come first: restoreObject reads its event index from the front. Its
    // children follow with their index within their event.
    entry.places.push_back({item.id(), layers.indexOf(&item), eventIndex});
    for (int e = 1; e <= kEventCount; ++e) {
        const auto& children = item.event(e).children;
        for (size_t i = 0; i < children.size(); ++i)
            entry.places.push_back({children[i]->id(), layers.indexOf(children[i]), int(i)});
    }

    // The numbers taken around the record bracket those its media took.
    TKStream stream;
    // The order of these three lines matters, since files named while saving get the numbers in
    // between. deleteSnapshotFiles relies on that range.
    const int first = m_slide.nextSnapshotNumber();
    const bool whole = item.saveToStream(stream, true);
    const int last = m_slide.nextSnapshotNumber();
    entry.range = {first, last};

    const fs::path folder = m_slide.workingFolder();
    bool written = false;
    std::string why = "the project has no working folder";
    if (!folder.empty()) {
        // A name once given is kept, so taking the snapshot again overwrites the same file. Slide
        // 3 with last number 8 gives "3u8.sc".
        if (entry.fileName.empty())
            entry.fileName =
                (folder / (std::to_string(m_slide.number()) + "u" + std::to_string(last) + ".sc"))
                    .string();
        const Status saved = stream.saveToFile(entry.fileName, 0);
        written = saved.ok();
        why = saved.message();
    }
    // Tested after the write, so the parts that could be saved are in the file even though the
    // step reports a failure.
    if (!whole)
        return {ErrorKind::Failed,
                "The object \"" + item.name() + "\" was not kept whole for undo."};
    if (written) {
        // Older bytes in memory would otherwise be preferred to the new file.
        entry.pending.reset();
        return {};
    }
    entry.pending = stream.bytes();
    return {ErrorKind::Io, "The undo snapshot of \"" + item.name() +
                               "\" is kept in memory: its file cannot be written: " + why};
}

Status TKUndoObjectList::loadSnapshot(const TUndoRec& entry, TKStream& stream) {
    return loadSnapshotStream(entry.pending, entry.fileName, stream);
}

Status TKUndoObjectList::restoreObject(TUndoRec& entry, TKStream& stream) {
    TKLayersCollection& layers = m_slide.layers();
    const TKObjectRegistry& registry = m_slide.objectRegistry();
    // New objects are added on top, so everything from this index up belongs to this restore and
    // can be taken back.
    const int before = layers.count();
    std::vector<TKBase*> created;
    std::string error;
    while (stream.isObjectTagNext()) {
        TKObjectReadResult read = registry.readObject(stream, m_slide, true);
        // A record without data is passed over and does not count as damage.
        if (read.status == TKObjectReadStatus::NoData)
            continue;
        if (read.status != TKObjectReadStatus::Object) {
            error = read.error.empty() ? "it holds a record that is not an object" : read.error;
            break;
        }
        created.push_back(read.object);
    }
    if (error.empty() && created.empty())
        error = "it holds no object";
    if (!error.empty()) {
        // Nothing of a damaged snapshot stays on the scene.
        std::vector<TKBase*> added;
        for (int i = before; i < layers.count(); ++i)
            added.push_back(layers.getItem(i));
        // Removed from the top down. The lookup skips an object that has already left the slide
        // along with an earlier one.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if (layers.indexOf(*it) >= 0)
                (*it)->deleteFromSlide();
        return {ErrorKind::Malformed,
                "The undo snapshot " + entry.fileName + " is damaged: " + error};
    }

    std::map<int32_t, TKBase*> restored;
    TKBase* object = created.front();
    // The map is keyed by former ids, as the saved places are. This line must precede
    // replaceObjectRefs, which changes entry.item itself when the entry is in the list.
    restored[entry.item] = object;
    replaceObjectRefs(entry.item, object->id());
    for (TKBase* o : created) {
        o->setSelected(false);
        for (int e = 1; e <= kEventCount; ++e)
            for (const TKSnapshotChild& child : o->snapshotChildren(e)) {
                restored[child.formerId] = child.object;
                replaceObjectRefs(child.formerId, child.object->id());
            }
    }
    if (m_owner) {
        // Each object joins at the end of the event's children; the snapshot's first object is
        // then moved to its former index.
        for (TKBase* o : created)
            m_owner->addEventObject(o, m_eventNumber);
        // Back to its place among the owner's children.
        if (!entry.places.empty() && entry.places.front().eventIndex >= 0 && m_eventNumber >= 1 &&
            m_eventNumber <= kEventCount) {
            auto& children = m_owner->event(m_eventNumber).children;
            auto it = std::find(children.begin(), children.end(), object);
            // Taken while the object is still in the list, so after the erase it is at most the
            // end position. With 4 children and a former index of 6 it becomes 3, which puts the
            // object last.
            const int to = std::min(entry.places.front().eventIndex, int(children.size()) - 1);
            if (it != children.end() && to >= 0) {
                children.erase(it);
                children.insert(children.begin() + to, object);
            }
        }
    }
    // Comes last, when all restored objects and children are on the slide and in the map.
    restoreLayerOrder(layers, entry.places, restored);
    return {};
}

Status TKUndoObjectList::stepObjectGone(const TUndoRec& entry) {
    return {ErrorKind::Missing,
            "The object of the step \"" + getCaption(entry) + "\" is no longer on the scene."};
}

// Used to undo an insertion and to redo a deletion. The snapshot is taken now, before the
// deletion, so that going the other way brings back the object's latest state.
Status TKUndoObjectList::removeObject(TUndoRec& entry) {
    TKBase* object = find(entry.item);
    if (!object)
        return stepObjectGone(entry);
    // A snapshot that is not whole still holds what could be kept; the
    // object goes as the step says.
    (void)saveObjectSnapshot(*object, entry);
    deleteWithChildren(*object);
    return {};
}

// ---- Undo and redo ---------------------------------------------------------------

Status TKUndoObjectList::applyStep(int index, bool forward, TKStream* preloaded, bool& structural) {
    TUndoRec& entry = m_items[size_t(index)];
    if (entry.kind == TKUndoKind::Move) {
        TKBase* object = find(entry.item);
        if (!object)
            return stepObjectGone(entry);
        object->setBounds(forward ? entry.newRect : entry.oldRect);
        return {};
    }
    // Set but never cleared here, so one such step marks the whole group.
    structural = true;
    // Undoing a deletion and redoing an insertion restore; the other two pairs remove. For an
    // undone deletion this reads true != false, which is true.
    const bool restore = (entry.kind == TKUndoKind::Delete) != forward;
    if (!restore)
        return removeObject(entry);
    TKStream loaded;
    TKStream* stream = preloaded;
    if (!stream) {
        if (Status read = loadSnapshot(entry, loaded); !read)
            return read;
        stream = &loaded;
    }
    return restoreObject(entry, *stream);
}

Status TKUndoObjectList::runGroup(bool forward) {
    if (forward ? !canRedo() : !canUndo())
        return nothingToDo(forward);
    const std::vector<int> steps = groupSteps(forward);

    // Every snapshot the group restores is read before anything changes.
    std::vector<std::unique_ptr<TKStream>> streams(steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        const TUndoRec& entry = m_items[size_t(steps[k])];
        // Moves need no snapshot, and neither do steps that remove: a deletion going forward or an
        // insertion going back. Their stream stays null.
        if (entry.kind == TKUndoKind::Move || (entry.kind == TKUndoKind::Delete) == forward)
            continue;
        streams[k] = std::make_unique<TKStream>();
        if (Status read = loadSnapshot(entry, *streams[k]); !read)
            return read;
    }

    bool structural = false;
    size_t done = 0;
    Status failed;
    // The first step that fails ends the loop with its status in failed, and done counts the steps
    // before it.
    while (done < steps.size() &&
           (failed = applyStep(steps[done], forward, streams[done].get(), structural)))
        ++done;
    if (done < steps.size()) {
        std::string rollback;
        // The finished steps are taken back in reverse order. They get no preloaded stream,
        // because a removal has just written a new snapshot that must be read now. The first
        // rollback error is added to the message, and the position stays where it was.
        for (size_t k = done; k-- > 0;) {
            bool ignored = false;
            if (Status back = applyStep(steps[k], !forward, nullptr, ignored);
                !back && rollback.empty())
                rollback = " Undoing the rest of the group failed too: " + back.message();
        }
        refresh(structural);
        return {failed.kind(), failed.message() + rollback};
    }
    // Redo ends on the group's last step, undo just before its first. Undoing steps 4 and 3 leaves
    // the position at 2.
    m_position = forward ? steps.back() : steps.back() - 1;
    refresh(structural);
    return {};
}

Status TKUndoObjectList::undo() {
    return runGroup(false);
}

Status TKUndoObjectList::redo() {
    return runGroup(true);
}

void TKUndoObjectList::refresh(bool structural) {
    // Removed objects may have been selected, so the selection goes back to the event's owner if
    // it is still on the slide, or else to nothing. A group of moves keeps the selection.
    if (structural)
        m_slide.selectObject(m_owner && m_slide.layers().indexOf(m_owner) >= 0 ? m_owner : nullptr);
    m_slide.calcLength();
    m_slide.owner().projectModified();
}

} // namespace sc
