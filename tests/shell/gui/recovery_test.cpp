// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies of the open movies, the offer of an ended instance's copies,
// and saves that fail through the main window.
#include "model/slide.h"
#include "shell/main_window.h"
#include "shell/project_recovery.h"
#include "shell/take_recovery.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Runs the window's own recovery object against real files. Its copies lie in keptTakesFolder(),
// where the tests also let a second ProjectRecovery write, and that is how they leave a copy
// behind for the window to find. Copying and removing may still be under way when a call returns,
// so the tests call waitIdle() before they look at the disk.
class RecoveryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The helpers and tests use recovery() without checking it, so a null here has to end the
        // test before its body runs.
        ASSERT_NE(window->recovery(), nullptr) << "the program keeps recovery copies";
    }
    // The order matters: closing the movies can set off the removal of their copies, waitIdle()
    // lets that finish, and then the window that owns the recovery object goes. The checks for
    // null cover a SetUp() that stopped halfway.
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        if (window && window->recovery())
            window->recovery()->waitIdle();
        window.reset();
    }

    // Returns a value, so ASSERT_ cannot be used in here and the callers check the pointer. The
    // window owns the project, and the pointer is good until the movie is closed.
    TKProject* open(const fs::path& file, const std::string& name) {
        test::writeTwoSceneProject(dir / ("made-" + name), file, name);
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        return window->getCurrentProject();
    }
    // Copies the changed movies now, as the interval's timer does.
    fs::path copyNow(TKProject& project) {
        // waitIdle() lets the copying finish and processEvents() delivers what was posted to the
        // event loop, so copyFolder() is asked last. The result is an empty path when the movie
        // has no copy.
        window->recovery()->copyChanged();
        window->recovery()->waitIdle();
        QApplication::processEvents();
        return window->recovery()->copyFolder(project);
    }

    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(RecoveryWindow, AModifiedMoviesCopyIsWrittenAndGoesWhenTheMovieIsSaved) {
    TKProject* project = open(dir / "Saved.psc", "Saved");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(copyNow(*project), fs::path()) << "an unchanged movie needs no copy";
    project->slides().getItem(0)->setName("Renamed scene");
    project->setModified(true);
    // The path is kept from before the save, because copyFolder() gives an empty path once the
    // copy is gone and could not tell where to look.
    const fs::path folder = copyNow(*project);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), keptTakesFolder());
    ASSERT_TRUE(fs::is_regular_file(folder / "movie.psc"));

    test::closeProgressWindows([&] { window->saveProject(QString()); });
    EXPECT_FALSE(project->modified());
    window->recovery()->waitIdle();
    EXPECT_FALSE(fs::exists(folder)) << "saved: the copy goes";
    EXPECT_EQ(window->recovery()->copyFolder(*project), fs::path());
}

// Answering No to the question about unsaved changes gives the edits up, so their copy has to go
// as well, or the next start would offer edits the user had dropped.
TEST_F(RecoveryWindow, AMovieClosedWithoutItsChangesTakesItsCopyAlong) {
    TKProject* project = open(dir / "Dropped.psc", "Dropped");
    ASSERT_NE(project, nullptr);
    project->setModified(true);
    const fs::path folder = copyNow(*project);
    ASSERT_TRUE(fs::is_regular_file(folder / "movie.psc"));
    bool closed = false;
    // The result of closeProject() is carried out through a captured variable, since the call runs
    // inside the message box helper.
    test::answerMessageBox(kIdNo, [&] { closed = window->closeProject(); });
    ASSERT_TRUE(closed);
    window->recovery()->waitIdle();
    EXPECT_FALSE(fs::exists(folder));
}

// Plays two instances in one process. A separate project and ProjectRecovery stand for the one
// that ended, then the window finds their copy and is answered first with Cancel and then with
// Yes.
TEST_F(RecoveryWindow, AnEndedInstancesCopyIsOfferedAndOpensWithItsEditsAndItsOwnFile) {
    // An instance edited Lesson.psc and ended without saving it.
    const fs::path file = dir / "Lesson.psc";
    test::writeTwoSceneProject(dir / "made", file, "Lesson");
    // The bytes as first saved, compared later to show that opening the copy leaves the movie's
    // file alone.
    const auto saved = test::readFile(file);
    fs::path folder;
    {
        // Works on the same movie file but in a work folder of its own, as another instance would.
        auto edited = test::makeProject(dir / "instance" / "1", file);
        ASSERT_TRUE(test::isOk(edited->loadFromFile()));
        edited->slides().getItem(1)->setName("Edited scene");
        edited->addScene()->setName("Added scene");
        edited->setModified(true);
        std::vector<TKProject*> projects{edited.get()};
        // Declared after the project and the list that its callback refers to, so it is destroyed
        // before them at the end of the block. Going away without a save is what leaves the copy
        // on disk.
        ProjectRecovery ended(keptTakesFolder(), [&] { return projects; }, {});
        ASSERT_TRUE(ended.copyIfChanged(*edited));
        ended.waitIdle();
        // Asked for inside the block, while the object that knows the folder is still there.
        folder = ended.copyFolder(*edited);
    }
    ASSERT_TRUE(fs::is_regular_file(folder / "movie.psc"));

    // Cancel keeps it for the next start.
    QString question;
    test::answerMessageBox(
        kIdCancel, [&] { window->offerRecoveredMovies(); }, &question);
    EXPECT_TRUE(question.startsWith(QStringLiteral(
        "Show Crafter ended before 'Lesson' was saved.\r\nOpen its recovery copy of 20")))
        << question.toStdString();
    EXPECT_EQ(window->projects().count(), 0);
    EXPECT_TRUE(fs::exists(folder / "movie.psc"));

    // Yes opens it as the movie it stands for, with the edits, unsaved.
    test::closeProgressWindows(
        [&] { test::answerMessageBox(kIdYes, [&] { window->offerRecoveredMovies(); }); });
    ASSERT_EQ(window->projects().count(), 1);
    TKProject* project = window->getCurrentProject();
    EXPECT_EQ(project->name(), "Lesson");
    // The two scenes of the file plus the added one. The assertion also guards the access to index
    // 2 below.
    ASSERT_EQ(project->slides().count(), 3);
    EXPECT_EQ(project->slides().getItem(1)->name(), "Edited scene");
    EXPECT_EQ(project->slides().getItem(2)->name(), "Added scene");
    EXPECT_TRUE(project->modified());
    // The movie has to point at Lesson.psc and not at the movie.psc inside the copy, because a
    // later save goes to this path.
    EXPECT_EQ(project->filePath(), file);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - lesson*"));
    EXPECT_EQ(test::readFile(file), saved) << "the movie's file is not touched until saved";
    // The window's recovery takes over the existing folder instead of starting another, so the
    // save below can remove it and it is not offered again.
    EXPECT_EQ(window->recovery()->copyFolder(*project), folder) << "the copy is the movie's now";

    // Saving writes the edits into the movie's own file; the copy goes.
    test::closeProgressWindows([&] { window->saveProject(QString()); });
    window->recovery()->waitIdle();
    EXPECT_FALSE(fs::exists(folder));
    // Loads the file into a fresh project, so the three scenes are read from disk and not from the
    // window's memory.
    auto check = test::makeProject(dir / "check", file);
    ASSERT_TRUE(test::isOk(check->loadFromFile()));
    EXPECT_EQ(check->slides().count(), 3);
}

// The movie here has no file of its own, so its copy holds the only record of it. No throws that
// away, where Cancel in the test above keeps it.
TEST_F(RecoveryWindow, NoDeletesAnOfferedCopy) {
    fs::path folder;
    {
        auto edited = test::makeProject(dir / "instance" / "1");
        edited->rename("Never saved");
        edited->addScene();
        edited->setModified(true);
        std::vector<TKProject*> projects{edited.get()};
        ProjectRecovery ended(keptTakesFolder(), [&] { return projects; }, {});
        ASSERT_TRUE(ended.copyIfChanged(*edited));
        ended.waitIdle();
        folder = ended.copyFolder(*edited);
    }
    test::answerMessageBox(kIdNo, [&] { window->offerRecoveredMovies(); });
    // Checked without waitIdle(), so the copy has to be gone by the time offerRecoveredMovies()
    // returns.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(window->projects().count(), 0);
}

TEST_F(RecoveryWindow, ASaveToAFullDiskSaysWhyAndKeepsTheOldFile) {
    test::SmallFileSystem disk(3 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    TKProject* project = open(dir / "Full.psc", "Full");
    ASSERT_NE(project, nullptr);
    const fs::path file = disk / "Full.psc";
    // The first save has to succeed, shown by an empty list of errors, to give an old file that
    // the failing save could damage. The disk is therefore filled afterwards.
    ASSERT_TRUE(test::closeProgressWindows([&] {
                    window->saveProjectAsPath(QString::fromStdString(file.string()));
                }).isEmpty());
    const auto before = test::readFile(file);
    disk.fill(16 * 1024);

    project->slides().getItem(0)->setName("Changed");
    project->setModified(true);
    const QStringList errors = test::closeProgressWindows([&] { window->saveProject(QString()); });
    // This is the system's own text for ENOSPC, so the cause has to reach the user and not just
    // the fact that the save failed.
    EXPECT_TRUE(errors.join('\n').contains(QStringLiteral("No space left on device")))
        << errors.join('\n').toStdString();
    // The flag has to survive the failure, or the window would let the movie be closed without
    // asking and the change would be lost.
    EXPECT_TRUE(project->modified());
    EXPECT_EQ(test::readFile(file), before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.path()))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before the comparison.
    // Exactly these two may remain: a partly written file left by the failed save would show up as
    // a third.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".filler", "Full.psc"}));
}

} // namespace
} // namespace sc
