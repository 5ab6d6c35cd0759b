// SPDX-License-Identifier: GPL-3.0-or-later
// The scene pages as the scene panel of the main window opens them.
#include "common/ui/popup_button.h"
#include "editor/ui/cursor_pages.h"
#include "editor/ui/position_page.h"
#include "editor/ui/scene_pages.h"
#include "editor/ui/transition_page.h"
#include "editor/ui/transition_preview.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/ui/slide_form.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects/ui/balloon_frame.h"
#include "shell_gui_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace sc {
namespace {

using ScenePanelPages = test::WiredMainWindow;

// Goes the way of a user through two popups: press() opens the page, the test changes a control,
// and popupDeactivated() closes it as a click elsewhere would. The scene is read after that, when
// the page has handed its value over.
TEST_F(ScenePanelPages, TheScenePanelOpensTheEndActionAndNotePages) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Pages.psc", "Pages");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    auto* form = window->propertyPanel()->findChild<TSlideForm*>();
    ASSERT_NE(form, nullptr);
    for (TSlidePageKind kind : {TSlidePageKind::Note, TSlidePageKind::Image,
                                TSlidePageKind::Position, TSlidePageKind::Action})
        EXPECT_TRUE(form->popup(kind)->buttonEnabled()) << int(kind);
    // Cleared so that the check of modified() further down proves that the page set it.
    project->setModified(false);

    TPopupForm* action = form->popup(TSlidePageKind::Action);
    action->press();
    // Looked up after press(), and from the window downwards, since the page belongs to the popup
    // and not to the scene form.
    auto* page = window->findChild<TSAFrame*>();
    ASSERT_NE(page, nullptr) << "the end-action page in its popup";
    // Entry 4 is the one that has to arrive in the scene as kCloseMovie and in the button's
    // tooltip as its caption, so a changed order of the entries fails here.
    page->actionBox()->setCurrentIndex(4);
    action->popupDeactivated();
    EXPECT_EQ(project->slides().getItem(0)->endAction().code, TKClickAction::kCloseMovie);
    EXPECT_TRUE(project->modified());
    EXPECT_EQ(action->toolTip(), "Close Movie");

    TPopupForm* note = form->popup(TSlidePageKind::Note);
    note->press();
    auto* notes = window->findChild<TSlideNFrame*>();
    ASSERT_NE(notes, nullptr);
    notes->memo()->setPlainText("Say hello");
    note->popupDeactivated();
    EXPECT_EQ(project->slides().getItem(0)->note(), "Say hello");
}

TEST_F(ScenePanelPages, TheBalloonOpensThePositionPageAndASelectionGetsTheToolbar) {
    // Has to come before addObjectAt(), which picks the object by a kind number. Kind 0 gives a
    // balloon, as the count below confirms.
    registerObjectKinds();
    TKProject* project = openTwoSceneProject(dir / "p" / "Places.psc", "Places");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    window->addObjectAt(0, {120.0f, 80.0f}, {0.0f, 0.0f});
    // Searches the layers anew at each call, because a second balloon is added later. Other kinds
    // of layer fail the cast and are left out.
    auto balloons = [slide] {
        std::vector<TKBalloon*> found;
        for (int i = 0; i < slide->layers().count(); ++i)
            if (auto* b = dynamic_cast<TKBalloon*>(slide->layers().getItem(i)))
                found.push_back(b);
        return found;
    };
    ASSERT_EQ(balloons().size(), 1u);
    TKBalloon* balloon = balloons()[0];
    ASSERT_NE(balloon, nullptr);
    auto* frame = window->propertyPanel()->findChild<TBalloonFrame*>();
    ASSERT_NE(frame, nullptr);
    frame->setBalloon(balloon);
    ASSERT_TRUE(frame->pfPosition->buttonEnabled());
    // Adding the balloon changed the movie, so the flag is cleared to leave the alignment as the
    // change that sets it again.
    project->setModified(false);

    frame->pfPosition->press();
    auto* page = window->findChild<TPositionFrame*>();
    ASSERT_NE(page, nullptr) << "the position page in its popup";
    page->align(TKAlign::HorzCentre);
    frame->pfPosition->popupDeactivated();
    // Horizontally the origin lies in the middle of the scene, so a centred balloon has edges of
    // opposite sign: one 200 wide runs from -100 to 100 and the sum is 0.
    EXPECT_FLOAT_EQ(balloon->bounds().left + balloon->bounds().right, 0.0f);
    EXPECT_TRUE(project->modified());

    // Two selected objects show the alignment toolbar.
    window->addObjectAt(0, {300.0f, 200.0f}, {0.0f, 0.0f});
    // Brings the state of the actions up to date with the new object before Select All is
    // triggered.
    window->updateActions();
    window->action(QStringLiteral("ActionSelectAll"))->trigger();
    auto* toolbar = window->propertyPanel()->findChild<TSelectForm*>();
    ASSERT_NE(toolbar, nullptr);
    toolbar->alignButton(TKAlign::Top)->click();
    ASSERT_EQ(balloons().size(), 2u);
    // The tops are compared with each other and not with a fixed number, so it does not matter
    // which balloon sets the line.
    EXPECT_FLOAT_EQ(balloons()[0]->bounds().top, balloons()[1]->bounds().top);
}

// Covers the path from the timeline button through the popup to the stored transition, with the
// preview playing in between.
TEST_F(ScenePanelPages, TheTimelinesTransitionButtonOpensTheScenesTransitionPage) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Moves.psc", "Moves");
    ASSERT_NE(project, nullptr);
    window->goToScene(1);
    QPushButton* in = nullptr;
    // The button is found by its caption, and the visibility check passes over hidden buttons with
    // the same text.
    for (QPushButton* b : window->findChildren<QPushButton*>())
        // Without a selection the IN button carries the scene's name.
        if (b->text() == QLatin1String("Scene 2") && b->isVisible())
            in = b;
    ASSERT_NE(in, nullptr);
    in->click();
    auto* popup = qobject_cast<TPopupWindow*>(window->transitionPopup());
    ASSERT_NE(popup, nullptr) << "the transition page in its popup";
    auto* page = popup->findChild<TTransFrame*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->list()->count(), 12) << "the scene transitions";
    page->choose("push");
    // Speed 1 stands for 20 steps here: the preview ends on step 20 and the scene stores a
    // duration of 20.
    page->setSpeed(1);
    // The preview plays the chosen transition on its own clock and stops on
    // the arriving scene.
    TTransitionPreview* preview = page->previewPanel();
    // Checked first, because the wait below would succeed at once for a preview that had not
    // started.
    EXPECT_TRUE(preview->playing());
    // qWaitFor() keeps the event loop running, without which the preview's clock would stand
    // still. It gives up after 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([preview] { return !preview->playing(); }, 20000));
    EXPECT_EQ(preview->step(), 20);
    const QPoint centre(preview->width() / 2, preview->height() / 2);
    EXPECT_EQ(preview->frame().pixel(centre), preview->arrivingScene().pixel(centre));
    // Stands for the popup losing the focus, which stores the choice and closes it. The page and
    // the preview belong to the popup, so everything read from them comes before this line.
    emit popup->deactivated();
    TKSlide* slide = project->slides().getItem(1);
    EXPECT_EQ(slide->transition(), "push");
    EXPECT_EQ(slide->transitionDuration(), 20);
    EXPECT_EQ(window->transitionPopup(), nullptr);
    EXPECT_TRUE(project->modified());
}

TEST_F(ScenePanelPages, ASelectedCursorMotionShowsTheCursorFrame) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Pointer.psc", "Pointer");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_GT(slide->cursors().groupCount(), 0);
    // This changes the selection in the model alone. The call to selectionChanged() that follows
    // tells the editor, which then puts the cursor frame into the property panel.
    slide->cursors().setSelectedGroup(0);
    window->sceneEditor().selectionChanged(*slide);
    auto* frame = window->propertyPanel()->findChild<TKCursorsFrame*>();
    ASSERT_NE(frame, nullptr) << "the cursor frame in the property panel";
    EXPECT_EQ(frame->nameEdit()->text(), "Motion 0");
    project->setModified(false);
    frame->doubleClickButton()->click();
    // The double-click button has to store click kind 4 in the selected group, straight from the
    // click and with no popup to close first.
    EXPECT_EQ(slide->cursors().getGroup(0)->clickKind(), 4);
    EXPECT_TRUE(project->modified());
}

} // namespace
} // namespace sc
