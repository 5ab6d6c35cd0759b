// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"
#include "model/object_scene.h"
#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKSlide;
class TKStream;

// What an undo entry records (the same codes for objects and scenes).
enum class TKUndoKind : uint8_t { Move = 0, Delete = 1, Insert = 2, Paste = 3, Duplicate = 4 };

// "Move", "Delete", "Insert", "Paste" or "Duplicate".
const char* undoKindCaption(TKUndoKind kind);

// The answer of an undo (or a redo, forward) with no step left.
Status nothingToDo(bool forward);

// Puts a snapshot into the stream: the bytes kept in memory when its file
// could not be written, else the file.
Status loadSnapshotStream(const std::optional<std::vector<uint8_t>>& pending,
                          const std::string& fileName, TKStream& stream);

// Snapshot numbers handed out while one snapshot was written: the files
// "u" + n + ".sc" for first < n < last are the media it set aside.
struct TKSnapshotRange {
    int first = 0;
    int last = 0;
};

// Deletes a snapshot stream file and the media files its range set aside;
// files already gone are no error.
void deleteSnapshotFiles(const std::filesystem::path& folder, const std::string& fileName,
                         const TKSnapshotRange& range);

// The entries of an undo list whose steps keep snapshot files: the position
// of the last step done, the groups of steps undone and redone as a whole,
// and dropping entries together with their files. `Rec` has `group`,
// `fileName` and `range`.
template <typename Rec> class TKSnapshotUndoEntries {
public:
    int position() const { return m_position; }
    int count() const { return int(m_items.size()); }
    const Rec& item(int index) const { return m_items[size_t(index)]; }
    int32_t group() const { return m_group; }
    void newGroup() { ++m_group; }

protected:
    // True when the entry exists, with its caption.
    template <typename Caption>
    bool stepAt(int index, std::string* caption, Caption captionOf) const {
        if (index < 0 || index >= count())
            return false;
        if (caption)
            *caption = captionOf(m_items[size_t(index)]);
        return true;
    }
    // The entries of the group the next redo (forward) or undo runs, in the
    // order they are carried out.
    std::vector<int> groupSteps(bool forward) const {
        std::vector<int> steps;
        const int first = forward ? m_position + 1 : m_position;
        if (first < 0 || first >= count())
            return steps;
        const int32_t g = m_items[size_t(first)].group;
        for (int i = first; i >= 0 && i < count() && m_items[size_t(i)].group == g;
             i += forward ? 1 : -1)
            steps.push_back(i);
        return steps;
    }
    // Drops the entries after the position, with their snapshot files.
    void truncateRedoIn(const std::filesystem::path& folder) {
        if (m_items.empty()) {
            m_position = -1;
            return;
        }
        if (m_position >= count())
            m_position = -1;
        while (count() > m_position + 1) {
            const Rec& last = m_items.back();
            deleteSnapshotFiles(folder, last.fileName, last.range);
            m_items.pop_back();
        }
    }
    // Drops every entry, with its snapshot files.
    void clearIn(const std::filesystem::path& folder) {
        for (const Rec& entry : m_items)
            deleteSnapshotFiles(folder, entry.fileName, entry.range);
        m_items.clear();
        m_position = -1;
    }

    int m_position = -1;
    std::vector<Rec> m_items;
    int32_t m_group = 1;
};

// Where an object stood when its snapshot was written, so that a restore puts
// it (and its event children) back in the same drawing order.
struct TKUndoPlace {
    int32_t id = 0;      // identity the object had
    int layerIndex = 0;  // index in the scene's layer list
    int eventIndex = -1; // index among its owner's event children; -1 top-level
};

// One entry of an object undo list.
struct TUndoRec {
    TKUndoKind kind = TKUndoKind::Move;
    // Identity of the object (TKBase::id); a freed object keeps it until a
    // restore re-points the entry to the re-created one.
    int32_t item = 0;
    TFloatRect oldRect;
    TFloatRect newRect;
    int32_t group = 0;
    // Snapshot stream file; empty until one is written.
    std::string fileName;
    TKSnapshotRange range;
    std::vector<TKUndoPlace> places;
    // The snapshot record when its file could not be written, so that
    // nothing is lost.
    std::optional<std::vector<uint8_t>> pending;
};

// The undo list of one timeline of a scene: the scene's own (owner null,
// event 0) or one event timeline of an interactive object. Entries are
// grouped by user action; a group is undone and redone as a whole. A deleted
// object lives on as a self-contained snapshot file in the working folder:
// scene number + "u" + n + ".sc". Entries name objects by identity, never by
// address, so an entry can never reach a freed object.
//
// A step that cannot be carried out (its snapshot missing or damaged, its
// object gone) undoes the steps of the group already done, leaves the
// position where it was and answers an error saying what.
class TKUndoObjectList : public TKEventUndo, public TKSnapshotUndoEntries<TUndoRec> {
public:
    TKUndoObjectList(TKSlide& slide, int eventNumber, TKBase* owner);
    // Frees the entries; snapshot files stay on disk.
    ~TKUndoObjectList() override;
    TKUndoObjectList(const TKUndoObjectList&) = delete;
    TKUndoObjectList& operator=(const TKUndoObjectList&) = delete;

    TKSlide& slide() const { return m_slide; }
    TKBase* owner() const { return m_owner; }
    int eventNumber() const { return m_eventNumber; }

    // Nothing when every side moved by less than what rounds to a pixel.
    void addMove(TKBase& item, const TFloatRect& oldRect, bool join, const TFloatRect& newRect);
    // Writes the snapshot now, before the caller deletes the object. An
    // error when part of the object could not be kept or its snapshot is
    // kept in memory only (the entry is recorded all the same).
    Status addDelete(TKBase& item, bool join);
    // Insert, Paste or Duplicate; other kinds are ignored.
    void add(TKBase& item, TKUndoKind kind, bool join);

    bool canUndo(std::string* caption = nullptr) const;
    bool canRedo(std::string* caption = nullptr) const;
    // An error when nothing was to be done (Missing) or a step failed.
    Status undo();
    Status redo();
    // Frees every entry and deletes their snapshot files.
    void clear();
    // Frees the entries after the position and deletes their snapshot files.
    void truncateRedo();

    // "Resize" for a move that kept one corner, "Move" for other moves, else
    // the kind's caption.
    static std::string getCaption(const TUndoRec& entry);

    // Entries naming oldId name newId instead.
    void replaceObjectRefs(int32_t oldId, int32_t newId);

private:
    void append(TUndoRec entry);
    TKBase* find(int32_t id) const;
    Status saveObjectSnapshot(TKBase& item, TUndoRec& entry);
    Status loadSnapshot(const TUndoRec& entry, TKStream& stream);
    Status restoreObject(TUndoRec& entry, TKStream& stream);
    static Status stepObjectGone(const TUndoRec& entry);
    Status removeObject(TUndoRec& entry);
    // Undoes (backward) or redoes one entry.
    Status applyStep(int index, bool forward, TKStream* preloaded, bool& structural);
    Status runGroup(bool forward);
    void refresh(bool structural);

    TKSlide& m_slide;
    TKBase* m_owner;
    int m_eventNumber;
};

} // namespace sc
