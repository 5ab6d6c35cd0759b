// SPDX-License-Identifier: GPL-3.0-or-later
// The Personalize command of the main window: its dialog's choices are
// applied to the current project.
#include "editor/ui/personalize_form.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Triggers the Personalize command on a project of 1280 x 720 and answers its dialog from a timer,
// because the dialog has to be answered before trigger() returns. The settings are put in place
// before the dialog opens, and the project's size is checked once it has closed.
class PersonalizeCommand : public test::WiredMainWindow {};

TEST_F(PersonalizeCommand, ExportAppliesTheChosenSizeToTheMovie) {
    QAction* personalize = window->findChild<QAction*>(QStringLiteral("ActionPersonalize"));
    ASSERT_NE(personalize, nullptr);
    EXPECT_TRUE(personalize->isVisible());
    TKProject* project = openTwoSceneProject(dir / "movies" / "Big.psc", "Big");
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->setSize(1280, 720));
    window->updateActions();
    EXPECT_TRUE(personalize->isEnabled());

    TProgramSettings& prefs = programSettings();
    // Resizing is the only one of the three choices left on, so the new size can be put down to
    // it.
    prefs.setPersonalizeResize(true);
    prefs.setPersonalizeWallpaper(false);
    prefs.setPersonalizeControls(false);
    bool answered = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TBulkActionsForm*>(w); form && form->isVisible()) {
                // Stopped before the click, so that no further tick can press the button again
                // while the export runs.
                timer.stop();
                answered = true;
                form->btExport->click();
            }
    });
    timer.start();
    personalize->trigger();
    timer.stop();
    ASSERT_TRUE(answered);
    // 1280 x 720 is proposed at 80 %.
    EXPECT_EQ(project->width(), 1024);
    // 720 x 0.8 = 576, as 1280 x 0.8 = 1024: both sides shrink by the same factor.
    EXPECT_EQ(project->height(), 576);
    EXPECT_TRUE(project->modified());
}

} // namespace
} // namespace sc
