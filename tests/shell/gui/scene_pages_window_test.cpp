// SPDX-License-Identifier: GPL-3.0-or-later
// The scene pages as the scene panel of the main window opens them.
#include "common/ui/popup_button.h"
#include "editor/ui/scene_pages.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/ui/slide_form.h"
#include "shell_gui_support.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace sc {
namespace {

using ScenePanelPages = test::WiredMainWindow;

TEST_F(ScenePanelPages, TheScenePanelOpensTheEndActionAndNotePages) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Pages.psc", "Pages");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    auto* form = window->propertyPanel()->findChild<TSlideForm*>();
    ASSERT_NE(form, nullptr);
    for (TSlidePageKind kind : {TSlidePageKind::Note, TSlidePageKind::Image,
                                TSlidePageKind::Position, TSlidePageKind::Action})
        EXPECT_TRUE(form->popup(kind)->buttonEnabled()) << int(kind);
    project->setModified(false);

    TPopupForm* action = form->popup(TSlidePageKind::Action);
    action->press();
    auto* page = window->findChild<TSAFrame*>();
    ASSERT_NE(page, nullptr) << "the end-action page in its popup";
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

} // namespace
} // namespace sc
