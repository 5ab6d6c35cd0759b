// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/scene_editor.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sc {
namespace {

using test::TestInteractive;
using test::TestShape;

// What the editor showed and asked, in order.
class PanelHost : public TKSceneEditorHost {
public:
    void showSceneProperties(TKSlide&) override { shown.push_back("scene"); }
    void showObjectProperties(TKBase&) override { shown.push_back("object"); }
    void showMultiSelection(TKSlide&) override { shown.push_back("many"); }
    void showCursorProperties(TKSlide&) override { shown.push_back("cursor"); }
    // Keeps only the latest state, so a test reads the toolbar as it stands after its last step.
    void updateEventToolbar(const TKEventToolbarState& state) override { toolbar = state; }
    void refreshSidePanel() override { ++sidePanel; }
    // Counts the question whatever the answer, so a test can tell a refused delete from one that
    // never asked. The answer is yes until a test changes it.
    bool confirmDeleteObjects() override {
        ++questions;
        return answer;
    }
    void showScene(TKSlide& slide) override { shownScenes.push_back(slide.number()); }
    // Goes into the same list as the panels, so a test can check the order of both together.
    void textEditingChanged(TKBase&, bool editing) override {
        shown.push_back(editing ? "edit" : "edited");
    }

    std::vector<std::string> shown;
    std::vector<int> shownScenes;
    TKEventToolbarState toolbar;
    int sidePanel = 0;
    int questions = 0;
    bool answer = true;
};

// The editor is built from host, so host has to be declared before it. Reverse destruction then
// lets the editor go first, while its host and the project's scenes still exist.
class SceneEditor : public ::testing::Test {
protected:
    void SetUp() override { project = test::makeProject(dir / "work"); }

    // The scene holds the new shape: two calls give a layer count of 2 with no further step. The
    // returned pointer is only for the test to work with and must not be deleted.
    static TestShape* shape(TKSlide& slide, int32_t start, int32_t end) {
        auto* o = TKBase::construct<TestShape>(slide);
        o->setStartFrame(start);
        o->setEndFrame(end);
        return o;
    }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    PanelHost host;
    TKSceneEditor editor{host};
};

TEST_F(SceneEditor, TheSelectionPicksThePanel) {
    TKSlide* s = project->addScene();
    TestShape* a = shape(*s, 1, 30);
    TestShape* b = shape(*s, 10, 40);
    // This test never calls watch(). It reports each change by hand, so each entry in the list can
    // be traced to one call. With nothing selected the first call gives "scene".
    editor.selectionChanged(*s);
    a->setSelected(true);
    editor.selectionChanged(*s);
    EXPECT_EQ(s->currentObject(), a);
    editor.selectionChanged(*s);
    b->setSelected(true);
    editor.selectionChanged(*s);
    EXPECT_EQ(s->currentObject(), nullptr);
    EXPECT_TRUE(editor.editState(*s).hasMultipleSelection());
    // Both shapes are still selected here, yet the last entry is "cursor" and not a second "many":
    // a selected cursor group comes before selected objects.
    s->cursors().setSelectedGroup(0);
    editor.selectionChanged(*s);
    EXPECT_EQ(host.shown, (std::vector<std::string>{"scene", "object", "many", "cursor"}))
        << "the same object made current again shows no panel";
}

TEST_F(SceneEditor, TheSceneTellsTheEditorOfItsSelection) {
    TKSlide* s = project->addScene();
    TestShape* a = shape(*s, 1, 30);
    editor.watch(*s);
    a->setSelected(true);
    // The notice goes to the scene's observers. The test does not call the editor itself, so the
    // panel can only come through the connection made by watch().
    s->notify(&TKSlideObserver::selectionChanged, *s);
    EXPECT_EQ(s->currentObject(), a);
    EXPECT_EQ(host.shown, std::vector<std::string>{"object"});
}

TEST_F(SceneEditor, TheObjectsEditingSwitchReachesTheEditor) {
    TKSlide* s = project->addScene();
    TestShape* a = shape(*s, 1, 30);
    editor.watch(*s);
    a->setEditing(true);
    // Switching on what is already on is no change. If it were passed on, the list would read
    // edit, edit, edited.
    a->setEditing(true);
    a->setEditing(false);
    EXPECT_EQ(host.shown, (std::vector<std::string>{"edit", "edited"}));
}

TEST_F(SceneEditor, DeletingAsksFirstAndCanBeUndone) {
    TKSlide* s = project->addScene();
    TestShape* a = shape(*s, 1, 30);
    shape(*s, 10, 40);
    a->setSelected(true);
    host.answer = false;
    editor.deleteSelectedObjects(*s);
    // The refused delete leaves both shapes in place. The selection has to survive it too, since
    // the second attempt below deletes without selecting again.
    EXPECT_EQ(s->layers().count(), 2);
    host.answer = true;
    editor.deleteSelectedObjects(*s);
    EXPECT_EQ(s->layers().count(), 1);
    // The remaining shape was never selected, so after the delete the panel falls back to the
    // scene.
    EXPECT_EQ(host.shown.back(), "scene");
    EXPECT_EQ(host.questions, 2);
    ASSERT_TRUE(s->objectUndo().undo());
    EXPECT_EQ(s->layers().count(), 2);
}

TEST_F(SceneEditor, AnEmptySceneAsksNothing) {
    TKSlide* s = project->addScene();
    // Nothing is selected and nothing is current, so both calls have to stop before they reach the
    // question.
    editor.deleteSelectedObjects(*s);
    editor.deleteCurrentObject(*s);
    EXPECT_EQ(host.questions, 0);
}

TEST_F(SceneEditor, DeletingTheCurrentObjectInAnEventShowsItsOwner) {
    test::registerTestKinds();
    TKSlide* s = project->addScene();
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    auto* child = shape(*s, 1, 10);
    zone->addEventObject(child, 1);
    editor.watch(*s);
    s->setEventOwner(zone);
    s->setEventKind(1);
    s->selectObject(child);
    editor.deleteCurrentObject(*s);
    // The scene held two layers, the zone and its child. The one left is the owner.
    EXPECT_EQ(s->layers().count(), 1);
    EXPECT_EQ(s->currentObject(), zone);
    EXPECT_EQ(host.shown, std::vector<std::string>{"object"});
}

TEST_F(SceneEditor, TheEventToolbarShowsTheOwnersEvents) {
    TKSlide* s = project->addScene();
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    // Without an event owner the toolbar hides and the scene tools stay usable. This is the
    // starting point for the change below.
    editor.updateEventToolbar(*s);
    EXPECT_FALSE(host.toolbar.visible);
    EXPECT_TRUE(host.toolbar.sceneToolsEnabled);
    editor.watch(*s);
    s->setEventOwner(zone);
    s->setEventKind(1);
    s->notify(&TKSlideObserver::timedItemsChanged, *s);
    EXPECT_TRUE(host.toolbar.visible);
    EXPECT_FALSE(host.toolbar.sceneToolsEnabled);
    // Buttons count from 0 and event kinds from 1, so kind 1 presses buttons[0].
    EXPECT_TRUE(host.toolbar.buttons[0].down);
    EXPECT_FALSE(host.toolbar.buttons[1].down);
    EXPECT_EQ(host.sidePanel, 1);
}

TEST_F(SceneEditor, ASplitShowsTheNewScene) {
    TKSlide* s = project->addScene();
    s->setLength(60);
    // Frame 30 of 60 leaves frames on both sides of the playhead for the split.
    s->setCurrentFrame(30);
    editor.watch(*s);
    TKSlide* fresh = s->splitAtPlayhead();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(host.shownScenes, std::vector<int>{fresh->number()});
}

TEST_F(SceneEditor, APositionComesBackWithItsEvent) {
    TKSlide* s = project->addScene();
    s->setLength(90);
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    s->setCurrentFrame(40);
    editor.watch(*s);
    s->setEventOwner(zone);
    s->setEventKind(2);
    // Saving also leaves the event, which the next check shows, so the owner and kind found at the
    // end come from the restore.
    editor.savePosition(*s);
    EXPECT_FALSE(s->isEditingEvent());
    // Moves the playhead away, so that 40 can only come back from the saved position.
    s->setCurrentFrame(5);
    editor.restorePosition(*s);
    EXPECT_EQ(s->currentFrame(), 40);
    EXPECT_EQ(s->eventOwner(), zone);
    EXPECT_EQ(s->eventKind(), 2);
    EXPECT_EQ(s->currentObject(), zone);
}

TEST_F(SceneEditor, AWatchedSceneMayGoFirst) {
    // Held by pointer so the test can destroy it after the scene it watches. The fixture's own
    // editor is not involved.
    auto local = std::make_unique<TKSceneEditor>(host);
    TKSlide* s = project->addScene();
    local->watch(*s);
    project->slides().clear();
    local.reset(); // must not reach the freed scene
    SUCCEED();
}

} // namespace
} // namespace sc
