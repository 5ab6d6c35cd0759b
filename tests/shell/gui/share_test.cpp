// SPDX-License-Identifier: GPL-3.0-or-later
// The Share command of the main window: the movie built as MP4, then the
// share dialog for it.
#include "publishing/ui/share_form.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

using ShareCommand = test::WiredMainWindow;

// Runs the Share command from the menu action to the finished file. The action brings up the share
// dialog, so a timer started beforehand finds it, swaps its hand-off for one that records the
// path, and closes it. Only then are the recorded path, the file's first bytes and the restored
// export format checked.
TEST_F(ShareCommand, BuildsTheMp4AndHandsItToTheUploader) {
    TKProject* project = openTwoSceneProject(dir / "Lesson.psc", "Lesson");
    ASSERT_NE(project, nullptr);
    const fs::path target = shareTarget(*project);
    const uint8_t format = project->settings().exportFormat;
    std::vector<fs::path> handed;
    QString name;
    bool uploaderShown = false;
    QTimer poll;
    poll.setInterval(50);
    // Runs every 50 ms while the command is busy; a share form that exists but is not yet visible
    // is passed over.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TShareForm*>(w); form && form->isVisible()) {
                // Stopped before the clicks, so that events handled during them cannot enter this
                // code again.
                poll.stop();
                name = form->fileNameLabel()->text();
                uploaderShown = !form->youTubeButton()->isHidden();
                // Must be in place before the button is clicked. Returning true reports a hand-off
                // that worked.
                form->handOff = [&](const fs::path& f, std::string*) {
                    handed.push_back(f);
                    return true;
                };
                QTest::mouseClick(form->youTubeButton(), Qt::LeftButton);
                // The dialog stays open after a hand-off.
                EXPECT_TRUE(form->isVisible());
                form->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
                return;
            }
    });
    poll.start();
    const QStringList errors = test::closeProgressWindows(
        [&] { window->action(QStringLiteral("ActionShare"))->trigger(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(name, QString::fromStdString(target.filename().string()));
    EXPECT_TRUE(uploaderShown) << "the uploader is built beside the program";
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], target);
    const std::vector<uint8_t> mp4 = test::readFile(target);
    ASSERT_GT(mp4.size(), 1000u);
    // An MP4 file starts with a four-byte box size, then the box type. The size check above keeps
    // this range inside the data.
    EXPECT_EQ(std::string(mp4.begin() + 4, mp4.begin() + 8), "ftyp");
    EXPECT_EQ(project->settings().exportFormat, format) << "the export format comes back";
}

} // namespace
} // namespace sc
