// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "common/ui/check_controls.h"
#include "common/ui/value_controls.h"
#include "editor/ui/scene_pages.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "qt_test_app.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

class ScenePages : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made, and each test below
        // builds a page.
        test::ensureWidgetsApplication();
        project = test::makeProject(dir / "work");
        for (const char* name : {"Intro", "Steps", "End"}) {
            TKSlide* s = project->addScene();
            s->setName(name);
        }
    }
    // Takes the position in the list, from 0, which is not the same as number(), the value that
    // actions store. The result is dereferenced at once, so the index has to exist.
    TKSlide& scene(int i) { return *project->slides().getItem(i); }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
};

TEST_F(ScenePages, TheNoteIsWrittenAsItIsTyped) {
    scene(0).setNote("old");
    TSlideNFrame page(scene(0));
    EXPECT_EQ(page.memo()->toPlainText(), "old");
    // Filling the memo from the scene must not count as an edit, although Qt reports a text change
    // for that as well.
    EXPECT_FALSE(page.changed());
    page.memo()->setPlainText("new note");
    EXPECT_EQ(scene(0).note(), "new note");
    EXPECT_TRUE(page.changed());
}

TEST_F(ScenePages, PlacementShowsAndWritesTheBaseValues) {
    // The values are chosen to show the rounding: 128 of 255 is 50.2 and shows as 50%, 10.4
    // degrees shows as 10, and an offset of 2.6 shows as 3.
    scene(0).setOpacity(128);
    scene(0).setScale(1.5f);
    scene(0).setRotation(10.4f, -3.0f, 0.0f);
    scene(0).setOffset(2.6f, -4.0f);
    TSlidePFrame page(scene(0));
    EXPECT_EQ(page.caption(TSlidePFrame::kOpacity)->text(), "50%");
    EXPECT_EQ(page.caption(TSlidePFrame::kScale)->text(), "150%");
    EXPECT_EQ(page.caption(TSlidePFrame::kRotationX)->text(), QString("10") + QChar(0x00B0));
    EXPECT_EQ(page.caption(TSlidePFrame::kOffset)->text(), "3,-4");
    EXPECT_FALSE(page.changed()) << "showing writes nothing";

    // The gauge works in percent while the scene keeps a factor, so 100 is stored as 1.0.
    page.setGauge(TSlidePFrame::kScale, 100);
    EXPECT_FLOAT_EQ(scene(0).scale(), 1.0f);
    page.setGauge(TSlidePFrame::kRotationY, 20);
    EXPECT_FLOAT_EQ(scene(0).rotationY(), 20.0f);
    // The neutral opacity is 255, unlike the rotation and offset, which go back to 0.
    page.reset(TSlidePFrame::kOpacity);
    EXPECT_EQ(scene(0).opacity(), 255);
    page.resetAll();
    EXPECT_FLOAT_EQ(scene(0).rotationX(), 0.0f);
    EXPECT_FLOAT_EQ(scene(0).offsetX(), 0.0f);
    EXPECT_TRUE(page.changed());
}

TEST_F(ScenePages, ApplyToAllScenesSkipsUnrecordedScenesAndStopsAtCancel) {
    // Gives both scenes recorded frames. Without them the run would pass over them, as it does
    // with the blank scene further down.
    test::fillScene(scene(1), 1);
    test::fillScene(scene(2), 2);
    scene(0).setOpacity(100);
    scene(0).setScale(2.0f);
    // The callback answers true on calls 1 and 2 and false on call 3, which ends the run. Scene 1
    // keeps what it was given by then; a cancel does not take anything back.
    int calls = 0;
    // The run stops before the third scene.
    EXPECT_FALSE(TSlidePFrame::applyToAllScenes(scene(0), [&](int) { return ++calls < 3; }));
    EXPECT_EQ(scene(1).opacity(), 100);
    EXPECT_FLOAT_EQ(scene(1).scale(), 2.0f);
    EXPECT_EQ(scene(2).opacity(), 255) << "left as it was after the cancel";

    TKSlide* blank = project->addScene();
    scene(0).setBorder(true);
    scene(0).setBorderWidth(4);
    // With an empty callback nothing can cancel, so the run goes through to the last scene and
    // returns true.
    EXPECT_TRUE(TSlideBFrame::applyToAllScenes(scene(0), {}));
    EXPECT_TRUE(scene(2).border());
    EXPECT_EQ(scene(2).borderWidth(), 4);
    EXPECT_FALSE(blank->border()) << "a scene without recorded frames";
}

TEST_F(ScenePages, GoToSceneListsTheMarksOfTheChosenScene) {
    scene(1).marks().addMark("Click", 45);
    // The action refers to a mark by its id, not by its row in the box, so the page has to look up
    // the row when it opens.
    const int32_t markId = scene(1).marks().getMark(0)->id();
    TKClickAction action;
    action.code = TKClickAction::kGoToScene;
    action.sceneNumber = int16_t(scene(1).number());
    action.value = markId;
    scene(0).setEndAction(action);

    TSAFrame page(scene(0));
    EXPECT_EQ(page.actionBox()->currentText(), "Go To Scene");
    EXPECT_EQ(page.sceneBox()->currentText(), "Steps");
    // The three rows are the beginning, the one mark and the end, which puts the mark in row 1.
    // Its label turns frame 45 into 1.500 seconds, so 30 frames make a second.
    ASSERT_EQ(page.markBox()->count(), 3);
    EXPECT_EQ(page.markBox()->itemText(1), "[1] 1.500 - Click");
    EXPECT_EQ(page.markBox()->currentIndex(), 1);
    EXPECT_FALSE(page.changed());

    // Another scene starts at its beginning.
    page.sceneBox()->setCurrentIndex(2);
    EXPECT_EQ(page.markBox()->currentText(), "Beginning");
    EXPECT_EQ(scene(0).endAction().sceneNumber, scene(2).number());
    // The first and last rows are no real marks. They are stored as two reserved values, where a
    // mark would store its id.
    EXPECT_EQ(scene(0).endAction().value, TKClickAction::kSceneStartMark);
    page.markBox()->setCurrentIndex(page.markBox()->count() - 1);
    EXPECT_EQ(scene(0).endAction().value, TKClickAction::kSceneEndMark);
}

TEST_F(ScenePages, AGoToSceneWhoseSceneWentOpensOnTheFirst) {
    TKClickAction action;
    action.code = TKClickAction::kGoToScene;
    // The project has three scenes, so 99 finds none. The page has to fall back to the first row
    // rather than show an empty box, and the mark value 3 is dropped with the scene.
    action.sceneNumber = 99;
    action.value = 3;
    scene(0).setEndAction(action);
    TSAFrame page(scene(0));
    EXPECT_EQ(page.sceneBox()->currentIndex(), 0);
    EXPECT_EQ(page.markBox()->currentText(), "Beginning");
}

TEST_F(ScenePages, SwitchingActionsKeepsTheFieldsOfTheOthers) {
    TSAFrame page(scene(0));
    EXPECT_EQ(page.actionBox()->currentText(), "Continue");
    // The tests pick actions by row: 0 is Continue, 3 the URL, 5 the program and 6 JavaScript. A
    // changed order in the box would break these numbers.
    page.actionBox()->setCurrentIndex(3);
    page.urlEdit()->setText("https://example.org/next");
    page.windowBox()->setCurrentIndex(1);
    page.actionBox()->setCurrentIndex(0);
    EXPECT_EQ(scene(0).endAction().code, TKClickAction::kContinue);
    // Nothing is typed again after the switch back. The address and window choice have to come
    // from what the page kept while Continue was active.
    page.actionBox()->setCurrentIndex(3);
    EXPECT_EQ(scene(0).endAction().code, TKClickAction::kGoToUrl);
    EXPECT_EQ(scene(0).endAction().text, "https://example.org/next");
    EXPECT_EQ(scene(0).endAction().option, 1);

    page.actionBox()->setCurrentIndex(5);
    page.exeEdit()->setText("viewer.exe");
    page.exeCloseBox()->setChecked(true);
    // In Qt setChecked() emits toggled but not clicked, so the test sends the signal of a user's
    // click itself.
    emit page.exeCloseBox()->clicked();
    EXPECT_EQ(scene(0).endAction().code, TKClickAction::kRunExe);
    EXPECT_EQ(scene(0).endAction().value, 1) << "the close flag in the mark field";

    // The JavaScript editor's answer becomes the code.
    TSAFrame::javaScriptEditor() = [](QWidget*, std::string& code) {
        // The hook changes the code in place and returns true to say that the answer was accepted.
        code = "alert(1);";
        return true;
    };
    page.actionBox()->setCurrentIndex(6);
    page.javaScriptButton()->click();
    EXPECT_EQ(scene(0).endAction().code, TKClickAction::kJavaScript);
    EXPECT_EQ(scene(0).endAction().text, "alert(1);");
    // The hook is static and outlives the page, so it is cleared to keep later tests from calling
    // this lambda.
    TSAFrame::javaScriptEditor() = nullptr;
}

TEST_F(ScenePages, UncheckingTheBorderHidesItsPanelAndShrinksThePage) {
    scene(0).setBorder(true);
    TSlideBFrame page(scene(0));
    // The page is never shown, so isVisible() would be false for any child. isHidden() tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(page.borderPanel()->isHidden());
    const int tall = page.height();
    page.borderBox()->setChecked(false);
    emit page.borderBox()->clicked();
    EXPECT_FALSE(scene(0).border());
    EXPECT_TRUE(page.borderPanel()->isHidden());
    EXPECT_LT(page.height(), tall);
    page.reflectionBox()->setChecked(true);
    emit page.reflectionBox()->clicked();
    EXPECT_TRUE(scene(0).reflection());
}

} // namespace
} // namespace sc
