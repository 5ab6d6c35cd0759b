// SPDX-License-Identifier: GPL-3.0-or-later
// New movies made of pictures and new scenes inserted into a movie, through
// the main window's File menu and its movie task button.
#include "common/ui/check_controls.h"
#include "common/ui/toolbar.h"
#include "editor/ui/images_page.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/new_scene_forms.h"
#include "model/slide.h"
#include "settings_guard.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Runs `act` on the first visible top-level widget of type T once it shows.
template <typename T> void whenShown(QTimer& poll, const std::function<void(T*)>& act) {
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<T*>(w); shown && shown->isVisible()) {
                poll.stop();
                act(shown);
                return;
            }
    });
    poll.start();
}

QString savePicture(const fs::path& file, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
    return QString::fromStdString(file.string());
}

using NewScenes = test::WiredMainWindow;

TEST_F(NewScenes, ImportImagesMakesAMovieAndInsertAddsScenesWhereChosen) {
    test::ProgramSettingsGuard settings;
    const QString first = savePicture(dir / "first.png", 800, 500);
    const QString second = savePicture(dir / "second.png", 400, 300);

    // File > New > Import Images: the pictures come through the open dialog.
    QTimer formPoll, filePoll;
    whenShown<TImagesForm>(formPoll, [&](TImagesForm* form) {
        whenShown<QFileDialog>(filePoll, [&](QFileDialog* files) {
            // The names typed, as a user would: the dialog's list of the
            // folder fills in later and cannot be waited for.
            files->setDirectory(QString::fromStdString(dir.path().string()));
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("\"first.png\" \"second.png\""));
            QMetaObject::invokeMethod(files, "accept");
        });
        form->helperFrame()->nameEdit()->setText(QStringLiteral("Pictures"));
        form->imagesFrame()->addButton()->click();
        EXPECT_EQ(form->imagesFrame()->listBox()->count(), 2);
        form->okButton()->click();
    });
    QAction* import = window->action(QStringLiteral("ActionImportImages"));
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isVisible());
    test::closeProgressWindows([&] { import->trigger(); });
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name(), "Pictures");
    ASSERT_EQ(project->slides().count(), 2);
    EXPECT_EQ(project->slides().getItem(0)->name(), "first");
    EXPECT_EQ(project->slides().getItem(1)->name(), "second");

    // "Insert new scenes": a blank scene at the beginning.
    ASSERT_TRUE(window->movieTasks()->getButtonEnabled(4));
    QTimer insertPoll;
    whenShown<TInsertForm>(insertPoll, [](TInsertForm* form) {
        form->positionFrame()->radio(0)->setChecked(true);
        form->okButton()->click();
    });
    window->movieTaskClick(4);
    ASSERT_EQ(project->slides().count(), 3);
    EXPECT_EQ(project->slides().getItem(0)->name(), "Scene 3");
    EXPECT_EQ(programSettings().insertPosition(), 0);
}

} // namespace
} // namespace sc
