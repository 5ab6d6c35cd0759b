// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_undo_list.h"
#include "model/project.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class TKSlide;
class TKStream;

// One entry of the scene undo list.
struct TUndoSRec {
    TKUndoKind kind = TKUndoKind::Move;
    // The scene by its number, which stays with it through a snapshot and
    // is never given to another scene of the project.
    uint16_t slide = 0;
    // Delete and the insert kinds: the scene's index; Move: the index before.
    int32_t index = 0;
    // Move: the index after.
    int32_t toIndex = 0;
    int32_t group = 0;
    // Snapshot stream file; empty until one is written.
    std::string fileName;
    TKSnapshotRange range;
    // Drawing order of the scene's objects when the snapshot was written:
    // 0 for a top-level object (they keep their order in the record), else
    // the identity of an event child.
    std::vector<int32_t> layerPlan;
    // The snapshot record when its file could not be written.
    std::optional<std::vector<uint8_t>> pending;
};

// The undo list of a project's scenes: moving, deleting, inserting, pasting
// and duplicating scenes, grouped by user action like the object undo list.
// A removed scene lives on as a snapshot file "u" + n + ".sc" in the working
// folder, which holds its record with the frame data and character set aside
// under snapshot names.
//
// A step that cannot be carried out (its snapshot missing or damaged, its
// scene gone, its number taken) undoes the steps of the group already done,
// leaves the position where it was and answers an error saying what.
class TKUndoSlideList : public TKProjectUndo, public TKSnapshotUndoEntries<TUndoSRec> {
public:
    explicit TKUndoSlideList(TKProject& project);
    // Frees the entries; snapshot files stay on disk.
    ~TKUndoSlideList() override;
    TKUndoSlideList(const TKUndoSlideList&) = delete;
    TKUndoSlideList& operator=(const TKUndoSlideList&) = delete;

    TKProject& project() const { return m_project; }

    // Nothing when the indexes are equal.
    void addMove(TKSlide& slide, int fromIndex, bool join, int toIndex);
    // Writes the snapshot now, before the caller removes the scene. An
    // error when part of the scene could not be kept or its snapshot is kept
    // in memory only (the entry is recorded all the same).
    Status addDelete(TKSlide& slide, int index, bool join);
    // Insert, Paste or Duplicate; other kinds are ignored.
    void add(TKSlide& slide, int index, TKUndoKind kind, bool join);

    bool canUndo(std::string* caption = nullptr) const;
    bool canRedo(std::string* caption = nullptr) const;
    // An error when nothing was to be done (Missing) or a step failed.
    Status undo();
    Status redo();
    // Frees every entry and deletes their snapshot files.
    void clear() override;
    // Frees the entries after the position and deletes their snapshot files.
    void truncateRedo();

    static std::string getCaption(const TUndoSRec& entry);

    // Entries naming the old scene number name the new one instead.
    void replaceSceneRefs(uint16_t oldNumber, uint16_t newNumber);

    // --- TKProjectUndo ---
    void recordInsert(TKSlide& slide, int index) override;

private:
    void prepare(TUndoSRec& entry, bool join);
    Status saveSlideSnapshot(TKSlide& slide, TUndoSRec& entry);
    Status loadSnapshot(const TUndoSRec& entry, TKStream& stream);
    Status restoreSlide(TUndoSRec& entry, TKStream& stream);
    static Status stepSceneGone(const TUndoSRec& entry);
    Status removeSlide(TUndoSRec& entry);
    Status applyStep(int index, bool forward, TKStream* preloaded, std::vector<uint16_t>& shown);
    Status runGroup(bool forward);
    void refresh(const std::vector<uint16_t>& shown);

    TKProject& m_project;
};

// The project's scene undo list; null when another list was set in its
// place.
TKUndoSlideList* sceneUndoList(TKProject& project);

// Removes a scene from its project: no object selected, the top-level
// objects deleted from the last (each told to the edit state as it goes),
// the sound files of its clips deleted, the scene freed.
void deleteSlideFromProject(TKProject& project, TKSlide& slide);

} // namespace sc
