// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"
#include "model/object_scene.h"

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
// position where it was and reports through lastError().
class TKUndoObjectList : public TKEventUndo {
public:
    TKUndoObjectList(TKSlide& slide, int eventNumber, TKBase* owner);
    // Frees the entries; snapshot files stay on disk.
    ~TKUndoObjectList() override;
    TKUndoObjectList(const TKUndoObjectList&) = delete;
    TKUndoObjectList& operator=(const TKUndoObjectList&) = delete;

    TKSlide& slide() const { return m_slide; }
    TKBase* owner() const { return m_owner; }
    int eventNumber() const { return m_eventNumber; }
    int position() const { return m_position; }
    int count() const { return int(m_items.size()); }
    const TUndoRec& item(int index) const { return m_items[size_t(index)]; }
    int32_t group() const { return m_group; }

    // Nothing when every side moved by less than what rounds to a pixel.
    void addMove(TKBase& item, const TFloatRect& oldRect, bool join, const TFloatRect& newRect);
    // Writes the snapshot now, before the caller deletes the object. False
    // when part of the object could not be kept (the entry is recorded all
    // the same; lastError() says what).
    bool addDelete(TKBase& item, bool join);
    // Insert, Paste or Duplicate; other kinds are ignored.
    void add(TKBase& item, TKUndoKind kind, bool join);
    void newGroup() { ++m_group; }

    bool canUndo(std::string* caption = nullptr) const;
    bool canRedo(std::string* caption = nullptr) const;
    // False when nothing was to be done or a step failed (see lastError()).
    bool undo();
    bool redo();
    // Frees every entry and deletes their snapshot files.
    void clear();
    // Frees the entries after the position and deletes their snapshot files.
    void truncateRedo();

    // "Resize" for a move that kept one corner, "Move" for other moves, else
    // the kind's caption.
    static std::string getCaption(const TUndoRec& entry);

    // Entries naming oldId name newId instead.
    void replaceObjectRefs(int32_t oldId, int32_t newId);

    const std::string& lastError() const { return m_lastError; }

private:
    void append(TUndoRec entry);
    TKBase* find(int32_t id) const;
    std::filesystem::path snapshotPath(const std::string& name) const;
    bool saveObjectSnapshot(TKBase& item, TUndoRec& entry);
    bool loadSnapshot(const TUndoRec& entry, TKStream& stream);
    bool restoreObject(TUndoRec& entry, TKStream& stream);
    bool removeObject(TUndoRec& entry);
    // Undoes (backward) or redoes one entry; false with m_lastError set.
    bool applyStep(int index, bool forward, TKStream* preloaded, bool& structural);
    bool runGroup(bool forward);
    void refresh(bool structural);

    TKSlide& m_slide;
    TKBase* m_owner;
    int m_eventNumber;
    int m_position = -1;
    std::vector<TUndoRec> m_items;
    int32_t m_group = 1;
    std::string m_lastError;
};

} // namespace sc
