// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/scene_undo_list.h"

#include "common/common_unit.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "status_assert.h"
#include "stored_edit_state.h"
#include "test_support.h"
#include "undo_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace sc {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A project of four filled scenes, numbered 1 to 4 in that order.
struct SceneWorld {
    // The index i gets number i + 1, so the tests' indexes and numbers differ by one: scene(2) is
    // the scene numbered 3.
    SceneWorld() : project(makeUndoProject(dir / "work", &host)) {
        for (int i = 0; i < 4; ++i)
            insertFilledScene(*project, i, i + 1);
    }

    // The tests and deleteScenes record through this one list, which belongs to the project, so it
    // sees project changes only when someone reports them to it.
    TKUndoSlideList& list() { return sceneUndo(*project); }
    TKSlide* scene(int index) const { return project->slides().getItem(index); }
    // Gives the scene numbers in list order, so a single comparison shows both which scenes exist
    // and where they stand.
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (int i = 0; i < project->slides().count(); ++i)
            out.push_back(scene(i)->number());
        return out;
    }
    // Deletes the scenes at the indexes (highest first) as one command.
    void deleteScenes(std::vector<int> indexes) {
        // Going from the highest index down keeps the remaining indexes valid, because a removal
        // shifts only the scenes behind it. {0, 2, 3} is worked off as 3, 2, 0.
        std::sort(indexes.rbegin(), indexes.rend());
        // Starts a new command, so the entries added below are undone together by one undo() and
        // do not join the previous command.
        list().newGroup();
        for (int index : indexes) {
            TKSlide* slide = scene(index);
            // The entry has to be recorded while the scene still exists, since the record is
            // written from it. Deleting first would leave nothing to save.
            EXPECT_TRUE(test::isOk(list().addDelete(*slide, index, true)));
            deleteSlideFromProject(*project, *slide);
        }
    }
    void expectConsistent() {
        std::string why;
        EXPECT_TRUE(projectConsistent(*project, &why)) << why;
    }
    fs::path work() const { return dir / "work"; }

    // The folder and the host are declared before the project, so they are built first and
    // destroyed last. The project holds the address of the host and works inside the folder.
    TempDir dir;
    RecordingHost host;
    std::unique_ptr<UndoProject> project;
};

class SceneUndo : public ::testing::Test, protected SceneWorld {};

// The list does not move anything when a drag is recorded. The test moves the scene itself and
// then reports the old and new index; from there on undo() and redo() do the moving.
TEST_F(SceneUndo, DraggingASceneRecordsAMoveUnlessItStaysInPlace) {
    // Old and new index are both 1, so nothing is recorded and the list stays empty.
    list().addMove(*scene(1), 1, false, 1);
    EXPECT_EQ(list().count(), 0);

    // Scene 1 goes from index 0 to index 2, which turns 1, 2, 3, 4 into 2, 3, 1, 4. It is then
    // passed to addMove from its new place.
    project->slides().move(0, 2);
    list().addMove(*scene(2), 0, false, 2);
    ASSERT_EQ(numbers(), (std::vector<int>{2, 3, 1, 4}));
    std::string caption;
    EXPECT_TRUE(list().canUndo(&caption));
    EXPECT_EQ(caption, "Move");

    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(project->modified());
    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_EQ(numbers(), (std::vector<int>{2, 3, 1, 4}));
}

TEST_F(SceneUndo, ScenesDeletedInOneCommandComeBackAtTheirIndexesWithTheirFiles) {
    const ProjectState before = captureState(*project);
    // Both paths are read before the deletion, because afterwards there is no scene left to ask
    // for them.
    const fs::path frames = scene(2)->frames().dataFilePath();
    const fs::path sound = scene(2)->audioItems().front()->getFileName();
    deleteScenes({0, 2, 3});
    ASSERT_EQ(numbers(), (std::vector<int>{2}));
    // The files live on under snapshot names.
    EXPECT_FALSE(fs::exists(frames));
    EXPECT_FALSE(fs::exists(sound));
    // Each deleted scene has an entry of its own, yet the single undo below brings back all three,
    // as they share a group.
    EXPECT_EQ(list().count(), 3);
    const ProjectState after = captureState(*project);

    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(captureState(*project), before) << stateDiff(captureState(*project), before);
    EXPECT_TRUE(fs::exists(frames));
    // The host is told once for each scene that came back.
    EXPECT_EQ(host.refreshed.size(), 3u);
    expectConsistent();

    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_EQ(captureState(*project), after);
    expectConsistent();
}

TEST_F(SceneUndo, UndoOfAPasteDeletesThePastedScenesAndRedoBringsThemBack) {
    const ProjectState before = captureState(*project);
    list().newGroup();
    // The second index already counts the first pasted scene: 1, 2, 3, 4 becomes 1, 11, 2, 3, 4
    // and then 1, 11, 2, 13, 3, 4.
    for (int index : {1, 3}) {
        TKSlide* pasted = insertFilledScene(*project, index, 10 + index);
        list().add(*pasted, index, TKUndoKind::Paste, true);
    }
    const std::vector<int> pastedOrder = numbers();
    const ProjectState after = captureState(*project);

    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(captureState(*project), before) << stateDiff(captureState(*project), before);
    std::string caption;
    EXPECT_TRUE(list().canRedo(&caption));
    EXPECT_EQ(caption, "Paste");

    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_EQ(numbers(), pastedOrder);
    EXPECT_EQ(captureState(*project), after) << stateDiff(captureState(*project), after);
    expectConsistent();
}

TEST_F(SceneUndo, ANewSceneIsOneInsertStepAndItsNumberIsNeverGivenAgain) {
    // addScene records its own insert entry, so nothing is added to the list here.
    TKSlide* added = project->addScene();
    const uint16_t number = added->number();
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().item(0).kind, TKUndoKind::Insert);

    ASSERT_TRUE(test::isOk(list().undo()));
    // The scene is looked up by number, because undo frees the object that the pointer refers to
    // and redo makes another one.
    EXPECT_EQ(project->slides().findByNumber(number), nullptr);
    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_NE(project->slides().findByNumber(number), nullptr);

    // With the insert taken back, no scene holds the number any more. The next scene must still
    // get a higher one, and adding it drops the entry that could have been redone, which leaves
    // one entry.
    ASSERT_TRUE(list().undo());
    TKSlide* next = project->addScene();
    EXPECT_GT(next->number(), number);
    EXPECT_FALSE(list().canRedo());
    EXPECT_EQ(list().count(), 1);
}

// An undo that fails halfway has to take back what it already restored, stay at its position and
// keep the snapshots usable, so that the same undo works once the damage is mended.
TEST_F(SceneUndo, BrokenSnapshotLeavesTheProjectAsItWas) {
    struct Case {
        const char* name;
        // Breaks what the entry of scene 4 needs; answers how to mend it.
        std::function<std::function<void()>(SceneWorld&, const TUndoSRec&)> breakIt;
    };
    // The returned function holds copies of the path and of the good bytes, so it can still mend
    // the file after this call has ended.
    auto breakFile = [](const fs::path& file, auto damage) {
        const std::vector<uint8_t> good = readFile(file);
        damage(file);
        return std::function<void()>([file, good] { writeFile(file, good); });
    };
    const std::vector<Case> cases = {
        {"missing",
         [&](SceneWorld&, const TUndoSRec& e) {
             return breakFile(e.fileName, [](const fs::path& f) { fs::remove(f); });
         }},
        {"foreign",
         [&](SceneWorld&, const TUndoSRec& e) {
             return breakFile(e.fileName, [](const fs::path& f) {
                 writeFile(f, std::vector<uint8_t>(64, 0x20));
             });
         }},
        {"record cut short",
         [&](SceneWorld&, const TUndoSRec& e) {
             return breakFile(e.fileName, [](const fs::path& f) {
                 std::vector<uint8_t> bytes = readFile(f);
                 bytes.resize(bytes.size() / 2);
                 writeFile(f, bytes);
             });
         }},
        {"frame data gone",
         [&](SceneWorld& t, const TUndoSRec& e) {
             // Searches the numbers strictly between the two ends of the entry's range and takes
             // the first file above 1000 bytes as the frame data.
             for (int n = e.range.first + 1; n < e.range.last; ++n) {
                 const fs::path aside = t.work() / ("u" + std::to_string(n) + ".sc");
                 if (fs::exists(aside) && fs::file_size(aside) > 1000)
                     return breakFile(aside, [](const fs::path& f) { fs::remove(f); });
             }
             // Without this failure the case would go on with nothing broken. The empty function
             // is still needed, because the loop calls whatever it gets back.
             ADD_FAILURE() << "no frame data set aside";
             return std::function<void()>([] {});
         }},
        {"number taken",
         [&](SceneWorld& t, const TUndoSRec& e) {
             // An extra scene takes the number that the deleted one needs. Mending looks up its
             // index at that moment, since the failed undo may have moved scenes around.
             TKSlide* other = t.project->slides().append(std::make_unique<TKSlide>(*t.project));
             other->setNumber(e.slide);
             return std::function<void()>(
                 [&t, other] { t.project->slides().take(t.project->slides().indexOf(other)); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own project and folder, so damage from one case cannot reach the
        // next.
        SceneWorld t;
        const ProjectState before = captureState(*t.project);
        // Scene 2 is restored first, so a broken scene 4 needs that undone.
        t.deleteScenes({1, 3});
        // Deletion runs from the highest index down, so entry 0 belongs to index 3, which is scene
        // 4.
        const TUndoSRec& broken = t.list().item(0);
        ASSERT_EQ(broken.slide, 4);
        const std::function<void()> mend = c.breakIt(t, broken);
        // Taken after the damage, because the case with the taken number adds a scene that belongs
        // to the state the failed undo must keep.
        const ProjectState after = captureState(*t.project);

        const Status undone = t.list().undo();
        EXPECT_FALSE(undone);
        EXPECT_FALSE(undone.message().empty());
        // Two entries were recorded, so 1 is still the position of the last one: the command
        // counts as not undone.
        EXPECT_EQ(t.list().position(), 1);
        EXPECT_EQ(captureState(*t.project), after) << stateDiff(captureState(*t.project), after);
        t.expectConsistent();

        mend();
        ASSERT_TRUE(test::isOk(t.list().undo()));
        EXPECT_EQ(captureState(*t.project), before) << stateDiff(captureState(*t.project), before);
        t.expectConsistent();
    }
}

TEST_F(SceneUndo, UndoLeavesNoFreedSceneOrObjectOnTheClipboard) {
    // What the editor hears: every object freed on its own, then the scene.
    struct Gone : TKSlideObserver {
        void slideDestroyed(TKSlide&) override { ++scenes; }
        int scenes = 0;
    } gone;
    TKSlide* added = project->addScene();
    added->addObserver(gone);
    // Plain: the undo frees the scene it is installed on.
    test::StoredEditState edit;
    added->setEditState(&edit);
    TKBase* shape = addShape(*added, {1.0f, 1.0f, 5.0f, 5.0f});
    // The clipboard holds a plain pointer to the shape, which would dangle once the undo frees the
    // scene with its objects.
    edit.putOnClipboard({shape}, false);
    ASSERT_TRUE(test::isOk(list().undo()));
    // The slot stays in the clipboard and is set to null; it is not removed.
    EXPECT_EQ(edit.clipboard, std::vector<TKBase*>{nullptr});
    EXPECT_EQ(gone.scenes, 1);
}

TEST_F(SceneUndo, DiscardedEntriesAndSavingRemoveTheSnapshotFiles) {
    project->addScene();
    insertFilledScene(*project, 0, 9);
    list().add(*scene(0), 0, TKUndoKind::Duplicate, true);
    // No new group was started between the two entries, so this one undo takes back the duplicate
    // and the added scene.
    ASSERT_TRUE(test::isOk(list().undo()));
    // The removed scenes' records, frame data and sounds.
    EXPECT_GE(snapshotFiles(work()).size(), 4u);
    project->slides().move(0, 1);
    // Recording a new entry discards the two undone ones together with their files, so the move is
    // the only entry left.
    list().addMove(*scene(1), 0, false, 1);
    EXPECT_EQ(list().count(), 1);
    EXPECT_TRUE(snapshotFiles(work()).empty());

    deleteScenes({2});
    // Deleting an object goes to the scene's own undo list, so both kinds of list have something
    // to lose when the project is saved.
    scene(0)->layers().getItem(0)->executeMenuCommand(kMenuDelete);
    EXPECT_FALSE(snapshotFiles(work()).empty());
    // The project is saved outside its working folder, whose snapshot files are checked
    // afterwards.
    project->setFolder(dir.path().string());
    project->setFileName("movie.psc");
    ASSERT_TRUE(test::isOk(project->saveToFile()));
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(scene(0)->objectUndo().count(), 0);
    EXPECT_TRUE(snapshotFiles(work()).empty());
}

} // namespace
} // namespace sc
