// SPDX-License-Identifier: GPL-3.0-or-later
#include "../model/project_test_support.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/tool_buttons.h"
#include "menu_search.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "settings_guard.h"
#include "timeline/ui/mark_action_page.h"
#include "timeline_ui_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TimelineScene;

// Exercises the commands of the timeline view's menus and buttons and the page that edits a mark's
// action. Most tests bind a scene to a frame, build a menu or find a button, trigger it and then
// read the slide to see what changed. BoundFrame only refers to the scene, so the scene is
// declared first and outlives it. Deleting a selection also passes through a message box that the
// test answers. The action page is tested on its own against a project of two scenes, since it
// lists scenes as well as marks.
struct BoundFrame {
    explicit BoundFrame(TimelineScene& scene) { scene.binding.attach(frame.timeline()); }
    // Declared before the frame, since no widget can be built without the application.
    QApplication& app = test::application();
    TKTimelineFrame frame;
};

// The scene starts with marks at 40 and 170. One added at 100 sorts in between them, so it is
// found at index 1 of 3.
TEST(TimelineFrameCommands, TheAddMarkMenuAddsAMarkWithItsAction) {
    TimelineScene scene;
    BoundFrame bound(scene);
    TKTimeline& t = bound.frame.timeline();
    t.setPlayhead(100);
    // Built without a parent, so the test owns the menu. It is kept for the second command further
    // down.
    std::unique_ptr<QMenu> menu(bound.frame.addMarkMenu(nullptr));
    QAction* goTo = test::findMenuAction(menu.get(), QStringLiteral("Go To Scene"));
    ASSERT_NE(goTo, nullptr);
    goTo->trigger();
    ASSERT_EQ(scene.slide.marks().getCount(), 3);
    const TKTimelineMark* mark = scene.slide.marks().getMark(1);
    EXPECT_EQ(mark->getFrame(), 100);
    EXPECT_EQ(mark->action(), TKTimelineMark::kGoToScene);
    // The added mark points at the beginning of its target scene, the value that the action page
    // lists as Beginning.
    EXPECT_EQ(mark->param2(), "10000");
    EXPECT_EQ(scene.slide.marks().selected(), 1);
    // The Remove Mark command takes it away again.
    emit bound.frame.removeMarkRequested(1);
    EXPECT_EQ(scene.slide.marks().getCount(), 2);
    // A mark one frame from another is refused.
    t.setPlayhead(41);
    test::findMenuAction(menu.get(), QStringLiteral("Stop"))->trigger();
    EXPECT_EQ(scene.slide.marks().getCount(), 2);
}

TEST(TimelineFrameCommands, DeleteSelectionRunsOnlyAfterItsConfirmation) {
    test::ProgramSettingsGuard settings;
    programSettings().setDontAsk(DontAsk::DeleteSelection, false);
    TimelineScene scene;
    BoundFrame bound(scene);
    TKTimeline& t = bound.frame.timeline();
    t.setSelection(101, 201);
    QString text;
    test::answerMessageBox(
        kIdNo, [&] { bound.frame.deleteSelectionAsked(); }, &text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Do you want to delete the selection ?")));
    EXPECT_EQ(scene.slide.frames().getLength(), 360);
    test::answerMessageBox(kIdYes, [&] { bound.frame.deleteSelectionAsked(); });
    // The end of a selection is not part of it: 101 to 201 takes out 100 frames, and 360 becomes
    // 260.
    EXPECT_EQ(scene.slide.frames().getLength(), 260);
    EXPECT_EQ(scene.slide.marks().getCount(), 1) << "the Stop mark at 170 went with the range";
    // The locked bar began at 200, inside the range. Its lock does not keep it from the cut, and
    // what is left of it starts where the range began.
    EXPECT_EQ(scene.locked->startFrame(), 101);
    // Silenced, it runs at once.
    programSettings().setDontAsk(DontAsk::DeleteSelection, true);
    t.setSelection(1, 11);
    // Cleared so that an empty text afterwards proves that no box was shown.
    text.clear();
    // The No waiting here is never used. Had a box come up, it would have refused the delete and
    // the length would have stayed 260.
    test::answerMessageBox(
        kIdNo, [&] { bound.frame.deleteSelectionAsked(); }, &text);
    EXPECT_TRUE(text.isEmpty());
    // The selection from 1 to 11 takes out 10 more frames, from 260 to 250.
    EXPECT_EQ(scene.slide.frames().getLength(), 250);
}

TEST(TimelineFrameCommands, PopupMenusOfferTheirEntriesAsTheItemAllows) {
    TimelineScene scene;
    BoundFrame bound(scene);
    std::unique_ptr<QMenu> object(bound.frame.contextMenu(TKTimelineMenu::Object, 0, nullptr));
    QAction* entire = test::findMenuAction(object.get(), QStringLiteral("Visible entire scene"));
    ASSERT_NE(entire, nullptr);
    EXPECT_TRUE(entire->isEnabled());
    entire->trigger();
    EXPECT_EQ(scene.first->startFrame(), 1);
    EXPECT_EQ(scene.first->endFrame(), 360);
    // This menu is built after the change above, when there is a step for its Undo entry to take
    // back.
    std::unique_ptr<QMenu> menu(bound.frame.contextMenu(TKTimelineMenu::Scene, 0, nullptr));
    QAction* undo = test::findMenuAction(menu.get(), QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    // The first bar is back at the start it was given by the scene.
    EXPECT_EQ(scene.first->startFrame(), 21);
    EXPECT_FALSE(test::findMenuAction(menu.get(), QStringLiteral("Equalize scenes"))->isEnabled())
        << "a single scene";
    std::unique_ptr<QMenu> points(
        bound.frame.contextMenu(TKTimelineMenu::Transformation, 0, nullptr));
    EXPECT_TRUE(
        test::findMenuAction(points.get(), QStringLiteral("Delete Transformation"))->isEnabled());
    // A click that hits nothing gets no menu at all, so callers have to expect null.
    EXPECT_EQ(bound.frame.contextMenu(TKTimelineMenu::None, 0, nullptr), nullptr);
}

TEST(TimelineFrameCommands, TheMagnetAndChangesButtonsToggleTheirOptions) {
    TimelineScene scene;
    // The scene gives its frame store a length but no records, so the ones that the two Changes
    // buttons deal with are added before the frame is bound.
    for (double time : {1.0, 100.0}) {
        TKFrameRecord record;
        record.time = time;
        record.width = record.height = 8;
        scene.slide.frames().records().push_back(record);
    }
    BoundFrame bound(scene);
    bound.frame.resize(900, 300);
    bound.frame.show();
    TKTimeline& t = bound.frame.timeline();
    t.refresh();
    // Brings the buttons in line with the refreshed timeline before the loop asks whether they are
    // enabled.
    bound.frame.toolbarChanged();
    struct Case {
        const char* button;
        // Reads the option anew at each call, so the same function serves before and after a
        // click.
        std::function<bool()> on;
    };
    const std::vector<Case> cases = {
        {"btMagnet", [&] { return t.magnet(); }},
        {"btShowAllChanges", [&] { return t.showAllChanges(); }},
        {"btShowCurrentChange", [&] { return t.showCurrentChange(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = bound.frame.findChild<TToolBtn*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        // The starting state is read and not assumed. The first click must flip it and the second
        // must bring it back, whatever the default is.
        const bool before = c.on();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_NE(c.on(), before);
        EXPECT_EQ(button->down(), c.on()) << "a down button shows the option on";
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(c.on(), before);
        EXPECT_EQ(button->down(), before);
    }
}

TEST(MarkActionPage, GoToSceneListsTheOtherMarksAndStoresTheChosenId) {
    (void)test::application();
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    TKSlide* first = project->addScene();
    TKSlide* second = project->addScene();
    first->setLength(300);
    for (int frame : {30, 60, 90})
        first->marks().addMark("", frame);
    // The middle one of three marks, so the list has to leave out an entry between two others.
    TKTimelineMark& edited = *first->marks().getMark(1);
    edited.setAction(TKTimelineMark::kGoToScene);
    // Both parameters are text: the number of the target scene, then the id of the mark in it, or
    // one of two fixed values for the scene's ends.
    edited.setParams(std::to_string(first->number()), "10000");

    TKMarkActionPage page(edited, first);
    EXPECT_EQ(page.actionBox()->currentIndex(), int(TKTimelineMark::kGoToScene));
    EXPECT_EQ(page.sceneBox()->currentIndex(), 0);
    QComboBox* marks = page.markBox();
    // The two other marks and the two ends of the scene. The edited mark is left out, yet the
    // others keep their own numbers, 1 and 3.
    ASSERT_EQ(marks->count(), 4);
    EXPECT_EQ(marks->itemText(0), QStringLiteral("Beginning"));
    EXPECT_TRUE(marks->itemText(1).startsWith(QStringLiteral("[1] ")));
    EXPECT_TRUE(marks->itemText(2).startsWith(QStringLiteral("[3] ")));
    EXPECT_EQ(marks->itemText(3), QStringLiteral("End of Scene"));
    EXPECT_EQ(marks->currentIndex(), 0);
    marks->setCurrentIndex(2);
    // Entry 2 is also mark index 2: Beginning moves the marks down by one, and the missing edited
    // mark moves the last one up again. What is stored is the mark's id, not its place in the
    // list.
    EXPECT_EQ(edited.param2(), std::to_string(first->marks().getMark(2)->id()));
    marks->setCurrentIndex(3);
    // The fixed value for the end of the scene, as 10000 is for its beginning.
    EXPECT_EQ(edited.param2(), "10001");
    // Another scene starts at its beginning.
    page.sceneBox()->setCurrentIndex(1);
    EXPECT_EQ(edited.param1(), std::to_string(second->number()));
    EXPECT_EQ(edited.param2(), "10000");
    // The second scene has no marks, so only its beginning and its end can be chosen.
    EXPECT_EQ(page.markBox()->count(), 2);

    // A URL survives a trip through None; a window that is no number reads
    // as the current one.
    edited.setAction(TKTimelineMark::kGoToUrl);
    edited.setParams("https://example.org", "x");
    TKMarkActionPage url(edited, first);
    EXPECT_EQ(url.windowBox()->currentIndex(), 0);
    url.actionBox()->setCurrentIndex(TKTimelineMark::kNone);
    url.actionBox()->setCurrentIndex(TKTimelineMark::kGoToUrl);
    // The page writes straight into the mark it was given, so the address must be back there and
    // not only in the edit field.
    EXPECT_EQ(edited.param1(), "https://example.org");
    EXPECT_EQ(url.urlEdit()->text(), QStringLiteral("https://example.org"));
}

} // namespace
} // namespace sc
