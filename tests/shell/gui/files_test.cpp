// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's project commands as the user meets them: where Save As
// starts, what marks a project modified, the colour of a recorded movie.
#include "common/common_unit.h"
#include "gui_ticks.h"
#include "message_box_answers.h"
#include "model/slide.h"
#include "objects/shape.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A shape whose record takes a while to write when a worker saves it, so a
// save lasts by design; it stamps the first and the last of its writes.
class SlowShape : public TKShape {
public:
    SlowShape(TKObjectScene& scene, test::GuiTicks& ticks) : TKShape(scene), m_ticks(ticks) {}
    bool saveToStream(TKStream& stream, bool snapshot) override {
        if (!snapshot && QThread::currentThread() != qApp->thread()) {
            if (m_ticks.start() < 0)
                m_ticks.markStart();
            QThread::msleep(25);
            m_ticks.markStep();
            m_ticks.markEnd();
        }
        return TKShape::saveToStream(stream, snapshot);
    }

private:
    test::GuiTicks& m_ticks;
};

class ProjectCommands : public test::WiredMainWindow {
protected:
    void SetUp() override {
        test::WiredMainWindow::SetUp();
        documents = qgetenv("XDG_DOCUMENTS_DIR");
        qputenv("XDG_DOCUMENTS_DIR", (dir / "Documents").string().c_str());
        lastFolder = programSettings().lastMovieFolder();
    }
    void TearDown() override {
        programSettings().setLastMovieFolder(lastFolder);
        if (documents.isNull())
            qunsetenv("XDG_DOCUMENTS_DIR");
        else
            qputenv("XDG_DOCUMENTS_DIR", documents);
        test::WiredMainWindow::TearDown();
    }

    TKProject* openDemo() { return openTwoSceneProject(dir / "Lessons" / "Demo.psc", "Demo"); }

    // Opens Save As from the File menu and answers where it started; the
    // dialog is cancelled.
    std::pair<QString, QString> saveAsStart() {
        QString folder, file;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                    poll.stop();
                    folder = dialog->directory().absolutePath();
                    file = dialog->selectedFiles().value(0);
                    dialog->reject();
                    return;
                }
        });
        poll.start();
        window->updateActions();
        window->action(QStringLiteral("ActionSaveAs"))->trigger();
        return {folder, file};
    }

    static QString path(const fs::path& p) { return QString::fromStdString(p.string()); }

    QByteArray documents;
    std::string lastFolder;
};

TEST_F(ProjectCommands, SaveAsStartsInTheProjectsFolderOrTheMoviesFolder) {
    // A new movie: the movies folder (made when missing) and its name.
    programSettings().setLastMovieFolder(getDefaultMoviesFolder());
    window->addNewProject(QStringLiteral("untitled"), 640, 480, clWhite);
    const fs::path movies = dir / "Documents" / "Show Crafter Movies";
    auto [folder, file] = saveAsStart();
    EXPECT_EQ(folder, path(movies));
    EXPECT_EQ(file, path(movies / "untitled.psc"));
    EXPECT_TRUE(fs::is_directory(movies));
    window->getCurrentProject()->setModified(false);
    window->closeProject();

    // A last movie folder that is gone: the nearest folder above it.
    programSettings().setLastMovieFolder((dir / "gone" / "deeper").string() + "/");
    window->addNewProject(QStringLiteral("Tour"), 640, 480, clWhite);
    std::tie(folder, file) = saveAsStart();
    EXPECT_EQ(folder, path(dir.path()));
    EXPECT_EQ(file, path(dir / "Tour.psc"));
    window->getCurrentProject()->setModified(false);
    window->closeProject();

    // A movie with a file: its folder and its file name.
    ASSERT_NE(openDemo(), nullptr);
    std::tie(folder, file) = saveAsStart();
    EXPECT_EQ(folder, path(dir / "Lessons"));
    EXPECT_EQ(file, path(dir / "Lessons" / "Demo.psc"));
}

TEST_F(ProjectCommands, OpeningAndSeekingAScenesRowChangesNothingAChangeDoes) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - demo"));
    // Two clicks on the scene's row of the Movies panel: the first opens
    // it, the second seeks on its progress line.
    TProjectsFrame* panel = window->projects().panel();
    const QPoint row(70, TProjectsFrame::kRowHeight + 5);
    QTest::mouseClick(panel, Qt::LeftButton, {}, row);
    QTest::mouseClick(panel, Qt::LeftButton, {}, row);
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    ASSERT_EQ(window->currentSlide(), project->slides().getItem(0));
    EXPECT_GT(window->currentSlide()->currentFrame(), 1) << "the second click seeks";
    // The next and previous scene buttons.
    window->sceneTaskClick(2);
    EXPECT_EQ(window->currentSlide(), project->slides().getItem(1));
    window->sceneTaskClick(1);
    EXPECT_FALSE(project->modified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - demo [scene 1]"));

    // A change does.
    window->addObjectAt(4, {0, 0}, {20, 20});
    EXPECT_TRUE(project->modified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - demo* [scene 1]"));
}

TEST_F(ProjectCommands, AHandedOverProjectOpensOnceTheDialogInTheWayCloses) {
    const fs::path demo = dir / "Handed.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Handed");
    const QString path = QString::fromStdString(demo.string());
    QDialog dialog(window.get());
    int openWhileDialog = -1;
    QTimer::singleShot(0, &dialog, [&] {
        window->openHandedProject(path);
        QTest::qWait(400);
        openWhileDialog = window->projects().count();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(openWhileDialog, 0) << "nothing opens under a dialog";
    test::closeProgressWindows([&] {
        for (int i = 0; i < 200 && window->projects().count() == 0; ++i)
            QTest::qWait(20);
    });
    ASSERT_EQ(window->projects().count(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - handed"));

    // Handed over again, the open project becomes current; nothing else opens.
    window->addNewProject(QStringLiteral("Other"), 320, 200, clWhite);
    window->openHandedProject(path);
    EXPECT_EQ(window->projects().count(), 2);
    EXPECT_EQ(window->getCurrentProject()->name(), "Handed");
    // A file that is no project is left alone.
    window->openHandedProject(QString::fromStdString((dir / "gone.psc").string()));
    EXPECT_EQ(window->projects().count(), 2);
    // Exit has the usual quit key.
    EXPECT_EQ(window->action(QStringLiteral("ActionExit"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(ProjectCommands, SaveRunsAsAJobAndRequestsMeanwhileAreRefused) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    const fs::path other = dir / "Other.psc";
    test::writeTwoSceneProject(dir / "made2", other, "Other");
    test::GuiTicks ticks;
    for (int i = 0; i < project->slides().count(); ++i)
        for (int k = 0; k < 8; ++k) {
            TKSlide& slide = *project->slides().getItem(i);
            auto owned = std::make_unique<SlowShape>(slide, ticks);
            SlowShape* shape = owned.get();
            slide.adoptObject(std::move(owned));
            shape->assignNextNumber();
            shape->setBounds({4.0f * k, 4.0f * k, 20.0f, 20.0f});
        }
    project->setModified(true);
    window->updateActions();

    // While the scenes are written, Save is chosen again and a second start
    // hands over a movie; their messages are answered.
    bool tried = false;
    QTimer poll;
    test::MessageBoxAnswers answers;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ticks.start() >= 0 && !tried) {
            tried = true;
            ticks.pause();
            window->action(QStringLiteral("ActionSave"))->trigger();
            window->openHandedProject(path(other));
            ticks.resume();
        }
    });
    poll.start(5);
    const QStringList errors = test::closeProgressWindows(
        [&] { window->action(QStringLiteral("ActionSave"))->trigger(); });
    poll.stop();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(tried);
    EXPECT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.lastText().contains(QStringLiteral("under way")))
        << answers.lastText().toStdString();
    // The handed-over movie was refused, not queued behind the save.
    QTest::qWait(300);
    EXPECT_EQ(window->projects().count(), 1);
    EXPECT_GE(ticks.span(), 15 * 25) << "every shape was written on the worker";
    // Two writes of 25 ms: the timer fired at least every 50 ms of the save.
    EXPECT_LE(ticks.mostStepsWithoutATick(), 2) << "the GUI thread stopped answering";
    EXPECT_FALSE(project->modified());
    EXPECT_FALSE(TProgressForm::busy());

    // The file holds the shapes.
    const fs::path file = fs::path(project->folder()) / project->fileName();
    auto reread = test::makeProject(dir / "reread", file);
    ASSERT_TRUE(test::isOk(reread->loadFromFile()));
    EXPECT_EQ(reread->slides().getItem(0)->layers().count(),
              project->slides().getItem(0)->layers().count());
    reread->cleanup();
}

TEST_F(ProjectCommands, RecordingTheScreenMakesAMovieOnTheRecordingBackground) {
    TColor background;
    shellCommands().recordScreen = [&](TKProject& project) {
        background = project.settings().backgroundColor1;
        return false;
    };
    window->action(QStringLiteral("ActionRecordScreen"))->trigger();
    EXPECT_EQ(redOf(background), 0x00);
    EXPECT_EQ(greenOf(background), 0x64);
    EXPECT_EQ(blueOf(background), 0x95);
    EXPECT_EQ(colorToRGB(background), TColor(0x956400u));
    // Nothing was recorded: the movie is gone again.
    EXPECT_EQ(window->projects().count(), 0);
}

} // namespace
} // namespace sc
