// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/clipboard.h"
#include "editor/scene_editor.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sc {
namespace {

using test::TestInteractive;
using test::TestShape;

// Exercises the editor's clipboard on scenes of a throwaway project. Objects or scenes get in
// directly, through the editor's copy or cut, or through an object's own menu, and a paste then
// places them at the scene's current frame. The tests share one project and one editor, so each
// test reads the clipboard that the editor itself fills and empties. A cut only marks objects,
// which stay in their scene until the paste moves them, whereas a copy can be pasted repeatedly.
// Much of the checking concerns what remains after a scene or object named by the clipboard has
// been deleted.
class EditorClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        test::registerTestKinds();
        project = test::makeProject(dir / "work");
    }
    TKSlide* scene() {
        TKSlide* s = project->addScene();
        editor.watch(*s);
        return s;
    }
    // New objects go to the end of the slide's layers, which the index checks in the tests rely
    // on. They are selected by default because copyObjects takes only the selection.
    static TestShape* shape(TKSlide& slide, int32_t start, int32_t end, bool selected = true) {
        auto* o = TKBase::construct<TestShape>(slide);
        o->setStartFrame(start);
        o->setEndFrame(end);
        o->setSelected(selected);
        return o;
    }
    TKClipboard& clipboard() { return editor.clipboard(); }

    // Members are destroyed in reverse order, so the editor goes first, then its host, then the
    // project, and the folder the project lives in goes last. The editor keeps to this order too
    // when built, as it is given the host.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSceneEditorHost host;
    TKSceneEditor editor{host};
};

TEST_F(EditorClipboard, Queries) {
    TKSlide* s = scene();
    // The slide owns the adopted object; the returned pointer is only for looking at it, and is
    // dead after deleteFromSlide() below.
    auto* button = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindButton));
    TestShape* plain = shape(*s, 1, 10);
    EXPECT_FALSE(clipboard().hasObjects(false));
    EXPECT_FALSE(clipboard().hasScenes());

    // The first object decides a paste inside an event.
    clipboard().putObjects(*s, {button, plain}, false);
    EXPECT_TRUE(clipboard().hasObjects(false));
    // With true the question is about pasting inside an event, and the button, being first, rules
    // that out. Once the button is freed the plain shape is the first live object and the answer
    // turns to true.
    EXPECT_FALSE(clipboard().hasObjects(true));
    EXPECT_FALSE(clipboard().hasScenes());
    EXPECT_EQ(clipboard().sourceScene(), s);

    // A freed object leaves its entry in place, empty, and is skipped.
    button->deleteFromSlide();
    // count() counts entries, emptied ones included, while objects() lists only those that still
    // name an object.
    EXPECT_EQ(clipboard().count(), 2u);
    EXPECT_EQ(clipboard().objects(), std::vector<TKBase*>{plain});
    EXPECT_TRUE(clipboard().hasObjects(true));

    // Only the first entry naming an object is emptied.
    clipboard().putObjects(*s, {plain, plain}, false);
    clipboard().forget(*plain);
    EXPECT_EQ(clipboard().objects(), std::vector<TKBase*>{plain});

    // Scenes replace objects; a freed scene empties its entry.
    TKSlide* other = project->addScene();
    // This scene was added to the project without going through scene(), yet deleting it must
    // still empty its entry. The last argument marks the scenes as cut.
    clipboard().putScenes(*project, {s, other}, true);
    EXPECT_FALSE(clipboard().hasObjects(false));
    EXPECT_TRUE(clipboard().hasScenes());
    EXPECT_TRUE(clipboard().cut());
    EXPECT_EQ(clipboard().sourceProject(), project.get());
    project->slides().deleteAt(project->slides().indexOf(other));
    EXPECT_EQ(clipboard().scenes(), std::vector<TKSlide*>{s});
    clipboard().clear();
    EXPECT_EQ(clipboard().count(), 0u);
    EXPECT_FALSE(clipboard().cut());
}

TEST_F(EditorClipboard, AFreedSourceSceneLeavesNothingToPaste) {
    TKSlide* from = scene();
    TKSlide* to = scene();
    shape(*from, 1, 10);
    editor.copyObjects(*from, true);
    ASSERT_TRUE(clipboard().hasObjects(false));
    project->slides().deleteAt(project->slides().indexOf(from));
    EXPECT_FALSE(clipboard().hasObjects(false));
    EXPECT_EQ(clipboard().sourceScene(), nullptr);
    EXPECT_FALSE(clipboard().cut());
    // The undo list belongs to the deleted scene, so the clipboard must drop its pointer to it
    // along with the cut mark.
    EXPECT_EQ(clipboard().cutUndoList(), nullptr);
    editor.pasteObjects(*to);
    EXPECT_EQ(to->layers().count(), 0);
}

TEST_F(EditorClipboard, ACopyCanBePastedAgain) {
    TKSlide* s = scene();
    shape(*s, 40, 60);
    shape(*s, 55, 80);
    shape(*s, 1, 5, false);
    editor.copyObjects(*s, false);
    EXPECT_EQ(clipboard().count(), 2u) << "only the selection";
    // The earliest start among the copied objects lands on the current frame and the rest keep
    // their distance: 40 goes to 100, a shift of 60, so 55 goes to 115.
    s->setCurrentFrame(100);
    editor.pasteObjects(*s);
    editor.pasteObjects(*s);
    // Three original shapes and two pastes of two objects make seven; the first paste takes
    // indexes 3 and 4.
    ASSERT_EQ(s->layers().count(), 7);
    EXPECT_EQ(s->layers().getItem(3)->startFrame(), 100);
    EXPECT_EQ(s->layers().getItem(4)->startFrame(), 115);
    EXPECT_EQ(clipboard().count(), 2u);
}

TEST_F(EditorClipboard, ACutPastedWhereItWasCutStaysWhereItIs) {
    TKSlide* s = scene();
    TestShape* a = shape(*s, 40, 60);
    editor.copyObjects(*s, true);
    EXPECT_TRUE(clipboard().cut());
    editor.pasteObjects(*s);
    ASSERT_EQ(s->layers().count(), 1);
    // Comparing the pointer shows that the very same object is still there, not a copy put in its
    // place.
    EXPECT_EQ(s->layers().getItem(0), a);
    EXPECT_EQ(clipboard().count(), 0u);
    EXPECT_FALSE(clipboard().cut());
}

TEST_F(EditorClipboard, ACutPastedElsewhereLeavesItsSceneOnce) {
    TKSlide* from = scene();
    TKSlide* to = scene();
    shape(*from, 40, 60);
    editor.copyObjects(*from, true);
    to->setCurrentFrame(5);
    editor.pasteObjects(*to);
    EXPECT_EQ(from->layers().count(), 0);
    ASSERT_EQ(to->layers().count(), 1);
    // The same rule as for a copy: the start moves from 40 to the target scene's current frame.
    EXPECT_EQ(to->layers().getItem(0)->startFrame(), 5);
    EXPECT_FALSE(clipboard().hasObjects(false));
    editor.pasteObjects(*to);
    EXPECT_EQ(to->layers().count(), 1) << "a cut is pasted once";
    EXPECT_TRUE(from->objectUndo().canUndo()) << "the cut can be undone where it was made";
}

TEST_F(EditorClipboard, TheObjectMenuFillsIt) {
    TKSlide* s = scene();
    auto* zone = s->adoptObject(std::make_unique<TestInteractive>(*s, kKindClickZone));
    // The command is given to the object alone, and still has to reach the clipboard of the editor
    // watching its scene.
    zone->executeMenuCommand(kMenuCut);
    EXPECT_EQ(clipboard().objects(), std::vector<TKBase*>{zone});
    EXPECT_TRUE(clipboard().cut());
    EXPECT_EQ(clipboard().cutUndoList(), &s->getUndoList());
    zone->executeMenuCommand(kMenuCopy);
    EXPECT_FALSE(clipboard().cut());
    // Only a cut remembers an undo list, so the copy that replaces it must clear the one set
    // above.
    EXPECT_EQ(clipboard().cutUndoList(), nullptr);
}

TEST_F(EditorClipboard, RemovedFramesEmptyIt) {
    TKSlide* s = scene();
    s->setLength(90);
    shape(*s, 40, 60);
    editor.copyObjects(*s, false);
    // The removed frames lie before the shape at 40 to 60, so the clipboard is emptied even though
    // the copied object is not among them.
    ASSERT_TRUE(s->deleteTimeRange(1, 10));
    EXPECT_EQ(clipboard().count(), 0u);
}

} // namespace
} // namespace sc
