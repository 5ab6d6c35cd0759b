// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/scene_edit_state.h"
#include "editor/scene_editor.h"
#include "model/project.h"
#include "project_test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sc {
namespace {

using test::TestInteractive;
using test::TestShape;

// Each test makes its own editor on the shared host, so the test itself decides when a scene has
// an editor and when it does not. Editors local to a test body go before the fixture's project,
// and the project goes before the folder it was made in, as members are destroyed in reverse
// order.
class SceneEditState : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerTestKinds();
        project = test::makeProject(dir / "work");
    }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSceneEditorHost host;
};

TEST_F(SceneEditState, TheEditorKeepsWhatTheSceneAlonePassesOver) {
    TKSlide* s = project->addScene();
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    // The same four calls run once without an editor and once with one, so any difference in the
    // results comes from the edit state alone.
    auto step = [&] {
        s->selectObject(zone);
        s->setEventOwner(zone);
        s->setEventKind(2);
        s->setPlaying(true);
    };
    step();
    EXPECT_EQ(s->currentObject(), nullptr) << "headless";
    EXPECT_FALSE(s->isEditingEvent());
    EXPECT_FALSE(s->playing());

    auto editor = std::make_unique<TKSceneEditor>(host);
    editor->watch(*s);
    // The addresses are compared: the scene has to use the editor's own state object, not one with
    // equal contents.
    EXPECT_EQ(&s->editState(), &editor->editState(*s));
    step();
    EXPECT_EQ(s->currentObject(), zone);
    EXPECT_TRUE(s->isEditingEvent());
    EXPECT_TRUE(s->playing());
    EXPECT_EQ(s->timelinePlayhead(), 1);
    EXPECT_TRUE(test::isOk(s->checkConsistency()));

    // The editor going leaves the scene headless, not pointing at it.
    editor.reset();
    EXPECT_EQ(&s->editState(), &headlessEditState());
    EXPECT_EQ(s->currentObject(), nullptr);
}

TEST_F(SceneEditState, AFreedObjectIsNeitherCurrentNorOwner) {
    TKSceneEditor editor(host);
    TKSlide* s = project->addScene();
    editor.watch(*s);
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    s->selectObject(zone);
    s->setEventOwner(zone);
    s->setEventKind(1);
    // Freed by the layer list, not through the scene's own delete.
    s->layers().deleteAt(s->layers().indexOf(zone));
    // The pointer zone is dead from here on, so the checks compare with null only. The event kind
    // falls back to 0 together with its owner.
    EXPECT_EQ(s->currentObject(), nullptr);
    EXPECT_EQ(s->eventOwner(), nullptr);
    EXPECT_EQ(s->eventKind(), 0);
}

TEST_F(SceneEditState, DeletingTheCurrentEventOwnerInItsEventLeavesNothingBehind) {
    TKSceneEditor editor(host);
    TKSlide* s = project->addScene();
    editor.watch(*s);
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(*s);
    zone->addEventObject(child, 1);
    s->setEventOwner(zone);
    s->setEventKind(1);
    // A restored position makes the owner current while its event shows.
    s->selectObject(zone);
    // The zone is the current object and the owner of the open event at once, so this one delete
    // has to clear both roles.
    editor.deleteCurrentObject(*s);
    EXPECT_EQ(s->layers().indexOf(zone), -1);
    EXPECT_EQ(s->currentObject(), nullptr);
    EXPECT_FALSE(s->isEditingEvent());
    EXPECT_TRUE(test::isOk(s->checkConsistency()));
}

TEST_F(SceneEditState, TheSelectionOfTheLevelShown) {
    TKSceneEditor editor(host);
    TKSlide* s = project->addScene();
    // Asking for the state is enough to connect it: watch() is not called, yet the event owner and
    // kind set on the scene below change what this state answers.
    TKSceneEditState& state = editor.editState(*s);
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(*s);
    auto* top = TKBase::construct<TestShape>(*s);
    zone->addEventObject(child, 1);
    child->setSelected(true);
    top->setSelected(true);
    // Both shapes carry the selected flag, but child belongs to event 1 and no event is open, so
    // only top is listed.
    EXPECT_EQ(state.selectedObjects(), std::vector<TKBase*>{top});
    s->setEventOwner(zone);
    s->setEventKind(1);
    // No flag has changed since the last check. Opening event 1 alone switches the answer from top
    // to child.
    EXPECT_EQ(state.selectedObjects(), std::vector<TKBase*>{child});
    EXPECT_TRUE(state.hasMultipleSelection()) << "counted over every level";
    ASSERT_TRUE(state.deleteSelectedObjects());
    EXPECT_EQ(s->layers().indexOf(child), -1);
    EXPECT_EQ(s->currentObject(), zone) << "the owner shows after a delete in its event";
    // The child has to leave two lists, the layers and the children of event 1. An entry left here
    // would refer to a deleted object.
    EXPECT_TRUE(zone->event(1).children.empty());
}

} // namespace
} // namespace sc
