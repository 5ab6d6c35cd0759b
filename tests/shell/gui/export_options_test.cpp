// SPDX-License-Identifier: GPL-3.0-or-later
// Export Options is reached from the main window and stores what it shows.
#include "publishing/export_run.h"
#include "publishing/ui/export_form.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Opens a project in the main window, brings up Export Options through its menu action and checks
// that Ok stores the chosen format. The dialog is modal, so a timer started before the trigger
// does the choosing while the trigger call waits. The format is set to Flash beforehand so that
// Word afterwards can only come from the dialog.
TEST(ExportOptionsCommand, CtrlEOpensTheDialogAndOkStoresTheFormat) {
    test::shellApp();
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
        GTEST_SKIP() << "needs the X session of with_xvfb.sh";
    wireShellCommands();
    auto window = std::make_unique<TMainForm>();
    ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::TempDir dir;
    const fs::path demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(demo.string())); });
    ASSERT_EQ(window->projects().count(), 1);
    TKProject* project = window->projects().getCurrent();
    project->settings().exportFormat = export_format::kFlash;

    auto* action = window->findChild<QAction*>("ActionExportOptions");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_TRUE(action->isEnabled());
    bool shown = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TExportForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before the dialog is touched, so it is handled just once.
        timer.stop();
        shown = true;
        form->formatButton(9)->click(); // Word Document
        form->finish(false);            // Ok: stored, no export
    });
    timer.start();
    action->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(project->settings().exportFormat, export_format::kWord);
    // Storing the format may have marked the project as changed; clearing that lets it close
    // without a question.
    project->setModified(false);
    window->closeProject();
    // The window goes first, then the shared commands are emptied for later tests.
    window.reset();
    shellCommands() = ShellCommands();
}

} // namespace
} // namespace sc
