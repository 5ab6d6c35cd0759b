// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas.h"
#include "common/ui/toolbar.h"
#include "model/object_undo_list.h"
#include "model/slide.h"
#include "shell/main_window.h"
#include "shell/splash_form.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Drives a main window on the display through opening, saving, closing and navigating projects,
// and checks its title, pages and canvas against the project model and the program settings. The
// fixture gives a test a newly created window and a temporary folder; a project file is written
// there and opened by path, or a blank movie is added directly. Calls that may show progress
// windows or a question run inside helpers that hand back the error texts or the question. Checks
// on a scene need goToScene() first, since opening a project leaves no scene current. The splash
// test at the end uses no main window.
class MainWindow : public ::testing::Test {
protected:
    // The application object must exist before any widget is constructed, so shellApp() comes
    // first. A fatal failure here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        test::shellApp();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Closes whatever projects the test left open, then destroys the window.
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                // A modified project makes closeProject() ask a question, and no helper is here to
                // answer it. Clearing the flag first lets the close go through, and the loop needs
                // each close to lower the count.
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
    }

    // Tells the pages of the notebook apart by their object names. A missing notebook counts as
    // not being on the intro page.
    bool onIntroPage() const {
        auto* notebook = window->findChild<QStackedWidget*>(QStringLiteral("MainNotebook"));
        return notebook && notebook->currentWidget()->objectName() == QLatin1String("pIntro");
    }

    // Declared before the window, so it is destroyed after it and the folder outlives a window
    // that may still use files in it.
    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(MainWindow, OpensSavesAsClosesAndReopensAProjectMadeByTheModel) {
    const auto demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    EXPECT_TRUE(onIntroPage());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter"));

    const QStringList errors = test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(demo.string())); });
    window->updateWorkspace();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(window->projects().count(), 1);
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name(), "Demo");
    ASSERT_EQ(project->slides().count(), 2);
    EXPECT_FALSE(onIntroPage());
    // -1 means that no scene is current, the state Home returns to as well.
    EXPECT_EQ(project->slides().currentIndex(), -1);
    // The title shows the project's name in lower case, while name() keeps "Demo" as written.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - demo"));
    EXPECT_EQ(programSettings().recentFile(0), demo.string());

    // The first scene on the canvas.
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->name(), "Scene 1");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - demo [scene 1]"));
    T3DScene* canvas = window->canvas();
    // Compares addresses: the canvas must work on the scene's own layer list, not on a copy of it.
    EXPECT_EQ(canvas->layers(), &slide->layers());
    EXPECT_TRUE(canvas->hasBackground());
    EXPECT_TRUE(canvas->active());
    EXPECT_EQ(canvas->frameWidth(), project->width());
    QImage rendered;
    ASSERT_TRUE(canvas->renderToBitmap(rendered)) << canvas->lastError().toStdString();
    ASSERT_EQ(rendered.size(), QSize(project->width(), project->height()));
    QImage frame;
    ASSERT_TRUE(slide->getChangeImage(frame, 0));
    // The middle of the movie shows the middle of the recording.
    auto mean = [](const QImage& picture, QRect area) {
        // Summed in 64 bits per channel and divided only at the end, so rounding happens once.
        int64_t r = 0, g = 0, b = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = picture.pixel(x, y);
                r += qRed(c), g += qGreen(c), b += qBlue(c);
            }
        // QRect's bottom() and right() are the last row and column inside, hence the <= in the
        // loops; they visit exactly width times height pixels, 120 x 80 = 9600 for the area below.
        const int64_t n = int64_t(area.width()) * area.height();
        return std::array<int, 3>{int(r / n), int(g / n), int(b / n)};
    };
    // Given relative to a centre, so the same area can be laid over the middle of two pictures
    // whose sizes may differ.
    const QRect middle(-60, -40, 120, 80);
    const auto shown = mean(rendered, middle.translated(rendered.rect().center()));
    const auto recorded = mean(frame, middle.translated(frame.rect().center()));
    // The two means may differ by 12 of 255 levels in a channel, which leaves room for scaling and
    // colour rounding.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(shown[i] - recorded[i]), 12) << i;
    // Around the recording the project's background colour fills the movie.
    EXPECT_EQ(rendered.pixel(4, 4) & 0xFFFFFF, 0x006595u);

    // Later in the scene its objects show.
    window->timeline().setPlayhead(12);
    window->projects().repaint();
    // Keeps the event loop running for a while so that pending updates are painted before the
    // window is grabbed.
    QTest::qWait(300);
    QApplication::processEvents();
    const QImage screenshot = window->grab().toImage();
    const auto shotFile = dir / "shell_main_window.png";
    ASSERT_TRUE(screenshot.save(QString::fromStdString(shotFile.string())));
    test::keepArtifact(shotFile, "shell_main_window.png");

    // Save As: the name follows the file while it matched the old one.
    const auto tutorial = dir / "Tutorial.psc";
    EXPECT_TRUE(test::closeProgressWindows([&] {
                    window->saveProjectAsPath(QString::fromStdString(tutorial.string()));
                }).isEmpty());
    ASSERT_TRUE(std::filesystem::is_regular_file(tutorial));
    EXPECT_EQ(project->name(), "Tutorial");
    EXPECT_EQ(project->fileName(), "Tutorial.psc");
    EXPECT_FALSE(project->modified());
    EXPECT_EQ(programSettings().recentFile(0), tutorial.string());
    // The new file goes to the front of the recent list and pushes the earlier one down a place.
    EXPECT_EQ(programSettings().recentFile(1), demo.string());

    // Not modified: closing asks nothing.
    EXPECT_TRUE(window->closeProject());
    EXPECT_EQ(window->projects().count(), 0);
    EXPECT_TRUE(onIntroPage());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter"));

    test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(tutorial.string())); });
    window->updateWorkspace();
    ASSERT_EQ(window->projects().count(), 1);
    // Fetched again, because the old pointer refers to the project that was closed above.
    project = window->getCurrentProject();
    EXPECT_EQ(project->name(), "Tutorial");
    ASSERT_EQ(project->slides().count(), 2);
    EXPECT_EQ(project->slides().getItem(1)->name(), "Scene 2");
    window->goToScene(1);
    EXPECT_EQ(window->canvas()->layers(), &project->slides().getItem(1)->layers());
}

TEST_F(MainWindow, OpenReportsMissingFilesAndOtherExtensions) {
    const auto missing = dir / "missing.psc";
    QStringList errors = test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(missing.string())); });
    EXPECT_EQ(errors, QStringList{QStringLiteral("File missing.psc does not exist.")});
    EXPECT_EQ(window->projects().count(), 0);

    const auto other = dir / "movie.swf";
    // The file exists, so the error that follows can come only from its extension and not from a
    // missing file.
    test::writeFile(other, {'F', 'W', 'S'});
    errors = test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(other.string())); });
    EXPECT_EQ(errors, QStringList{QStringLiteral("Invalid file extension.")});

    // A damaged project leaves nothing open and no working folder behind.
    const auto damaged = dir / "Damaged.psc";
    test::writeFile(damaged, {'M', 'O', 'R', 'V', 'E', 'K'});
    errors = test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(damaged.string())); });
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(window->projects().count(), 0);
    EXPECT_TRUE(onIntroPage());
}

TEST_F(MainWindow, OpenRefusesAnOldCabinetThatExpandsTooFar) {
    // 35 KB that would unpack to 20 MiB in the temporary folder.
    const auto file = dir / "Old.psc";
    std::filesystem::copy_file(test::dataDir() / "fuzz" / "cab_reader" / "expands_600_times.cab",
                               file);
    const QStringList errors = test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(file.string())); });
    ASSERT_EQ(errors.size(), 1);
    // Only the start of the message is compared, so the wording after the two sizes stays free.
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Movie cannot be opened: the cabinet of 35 KB would expand to 20.0 MB")))
        << errors[0].toStdString();
    EXPECT_EQ(window->projects().count(), 0);
    EXPECT_TRUE(onIntroPage());
}

TEST_F(MainWindow, ClosingAModifiedProjectAsksAndCancelKeepsIt) {
    const auto file = dir / "Asked.psc";
    test::writeTwoSceneProject(dir / "made", file, "Asked");
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    ASSERT_EQ(window->projects().count(), 1);
    window->getCurrentProject()->setModified(true);
    // The asterisk after the name marks unsaved changes.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Morvek Show Crafter - asked*"));

    QString question;
    // Starts as true so that the check after Cancel fails unless closeProject() really ran and
    // returned false.
    bool closed = true;
    test::answerMessageBox(
        kIdCancel, [&] { closed = window->closeProject(); }, &question);
    EXPECT_FALSE(closed);
    EXPECT_EQ(question, QStringLiteral("Save changes to 'Asked' ?"));
    EXPECT_EQ(window->projects().count(), 1);

    // The bytes from before the answer No, to show that closing this way does not write the file.
    const auto before = test::readFile(file);
    test::answerMessageBox(kIdNo, [&] { closed = window->closeProject(); });
    EXPECT_TRUE(closed);
    EXPECT_EQ(window->projects().count(), 0);
    EXPECT_EQ(test::readFile(file), before);
}

TEST_F(MainWindow, NewBlankMovieAndSceneNavigation) {
    TKProject* project =
        window->addNewProject(QStringLiteral("Fresh"), 800, 600, TColor(0x00C08000));
    ASSERT_NE(project, nullptr);
    // A new project starts without scenes, so these two calls account for the count of 2 below.
    project->addScene();
    project->addScene();
    window->updateWorkspace();
    EXPECT_EQ(window->getCurrentProject(), project);
    EXPECT_EQ(project->width(), 800);
    EXPECT_EQ(programSettings().lastProjectWidth(), 800);
    ASSERT_EQ(project->slides().count(), 2);

    // F7 and F6 step through the scenes; Home goes back to the thumbnails.
    window->goToScene(0);
    // formKeyDown() returns whether the window took the key. It returns true at the last scene
    // too, where F7 moves nothing.
    EXPECT_TRUE(window->formKeyDown(Qt::Key_F7, Qt::NoModifier));
    EXPECT_EQ(project->slides().currentIndex(), 1);
    // At the last scene the next-scene button is off and F7 stays.
    EXPECT_TRUE(window->formKeyDown(Qt::Key_F7, Qt::NoModifier));
    EXPECT_EQ(project->slides().currentIndex(), 1);
    EXPECT_TRUE(window->formKeyDown(Qt::Key_F6, Qt::NoModifier));
    EXPECT_EQ(project->slides().currentIndex(), 0);
    EXPECT_TRUE(window->formKeyDown(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(project->slides().currentIndex(), -1);
}

TEST_F(MainWindow, ToolKeysSelectAndReleaseTools) {
    TKProject* project = window->addNewProject(QStringLiteral("Tools"), 640, 480, clBlack);
    project->addScene();
    window->updateWorkspace();
    window->goToScene(0);
    TKToolbar* tools = window->toolsBar();
    struct Case {
        int key;
        // Tag of the button expected to be down after the press; -1 when no tool is armed.
        int downTag;
    };
    // The tools of the kinds this binary registers; the key of a tool that
    // cannot be made (flash videos here) releases the armed one.
    const Case cases[] = {
        {Qt::Key_B, 0},  {Qt::Key_B, -1}, // the second press releases it
        {Qt::Key_L, 5},  {Qt::Key_R, 4},  {Qt::Key_T, 2}, {Qt::Key_V, -1}, {Qt::Key_N, 1},
        {Qt::Key_Z, 10}, {Qt::Key_U, 9},  {Qt::Key_C, 7}, {Qt::Key_C, -1},
    };
    // The order of the cases matters, since each press starts from the state the one before left:
    // T arms tag 2, V releases it to -1, then N arms tag 1.
    for (const Case& c : cases) {
        EXPECT_TRUE(window->formKeyDown(c.key, Qt::NoModifier));
        EXPECT_EQ(tools->getDownTag(), c.downTag) << QKeySequence(c.key).toString().toStdString();
        // The canvas waits for a point exactly while a tool is armed.
        EXPECT_EQ(window->canvas()->pickPoint(), c.downTag >= 0);
    }
    // A modifier makes the letters plain keys again.
    EXPECT_FALSE(window->formKeyDown(Qt::Key_B, Qt::AltModifier));
    // The last case released its tool, so -1 here shows that Alt+B did not arm one.
    EXPECT_EQ(tools->getDownTag(), -1);
}

TEST_F(MainWindow, ArrowKeysMoveAndResizeTheSelection) {
    const auto file = dir / "Arrows.psc";
    test::writeTwoSceneProject(dir / "made", file, "Arrows");
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_GE(slide->layers().count(), 2);
    TKBase* a = slide->layers().getItem(0);
    TKBase* b = slide->layers().getItem(1);
    // Arrow keys act on the selection, so both objects are selected and made visible by hand,
    // whatever the playhead shows.
    for (TKBase* o : {a, b}) {
        o->setVisible(true);
        o->setSelected(true);
    }
    // The second object stays selected, so only its lock can be what keeps it in place.
    b->setLocked(true);
    const TFloatRect a0 = a->bounds(), b0 = b->bounds();
    const int entries = slide->getUndoList().count();
    EXPECT_TRUE(window->formKeyDown(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(a->bounds().left, a0.left + 1.0f);
    EXPECT_EQ(b->bounds().left, b0.left); // locked
    // One key press makes one undo entry, even with two objects selected.
    EXPECT_EQ(slide->getUndoList().count(), entries + 1);

    // Shift+Left never shrinks below the minimum width.
    a->setBounds({0.0f, 0.0f, float(a->minWidth()), 40.0f});
    // The width is already at its minimum; the key is still taken but changes nothing.
    EXPECT_TRUE(window->formKeyDown(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_EQ(a->bounds().width(), float(a->minWidth()));
    EXPECT_TRUE(window->formKeyDown(Qt::Key_Down, Qt::ShiftModifier));
    // Shift+Down adds one pixel to the height: 40 becomes 41.
    EXPECT_EQ(a->bounds().height(), 41.0f);
}

TEST_F(MainWindow, SceneLayoutFollowsTheZoomMenu) {
    TKProject* project = window->addNewProject(QStringLiteral("Zoom"), 1600, 1200, clBlack);
    project->addScene();
    window->updateWorkspace();
    window->goToScene(0);
    // Adding the scene may have marked the project as modified; cleared here so that the later
    // checks see only what the zoom does.
    project->setModified(false);
    // Fit: shrunk, never enlarged.
    EXPECT_TRUE(project->settings().shrinkToFit);
    // A 1600x1200 movie cannot fit into the 1191x814 window, so the scale must be below 1. The
    // lower bound catches a scale worked out from a layout with no size.
    EXPECT_LT(window->canvas()->displayScale(), 1.0f);
    EXPECT_GT(window->canvas()->displayScale(), 0.01f);
    // Opening the zoom menu changes nothing...
    window->percentMenu()->popup(QPoint(100, 100));
    QApplication::processEvents();
    window->percentMenu()->hide();
    EXPECT_FALSE(project->modified());
    // ...choosing 100% does.
    window->setZoomPercent(100);
    EXPECT_TRUE(project->modified());
    EXPECT_FALSE(project->settings().shrinkToFit);
    EXPECT_EQ(window->canvas()->displayScale(), 1.0f);
    // At full size the movie is larger than the window both ways, 1600 over 1191 and 1200 over
    // 814, so both bars are needed.
    EXPECT_TRUE(window->hRangeBar()->isVisible());
    EXPECT_TRUE(window->vRangeBar()->isVisible());
    EXPECT_EQ(window->percentLabel()->text(), QStringLiteral("100%"));
    EXPECT_EQ(window->projectSizeLabel()->text(), QStringLiteral("1600x1200"));
}

TEST(Splash, KeepsAPictureOfItsStartUpLook) {
    test::shellApp();
    TSplashForm splash;
    const QImage picture = splash.statusPicture(QStringLiteral("Initializing..."));
    // The corner is fully transparent and the centre fully opaque, so the picture must keep its
    // alpha channel.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 255);
    test::TempDir dir;
    const auto file = dir / "shell_splash.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    test::keepArtifact(file, "shell_splash.png");
}

} // namespace
} // namespace sc
