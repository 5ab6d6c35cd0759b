// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the commands of the program's other parts: the
// preview, the scene's property frame and the recovery of cut-off takes.
#include "common/frame_store.h"
#include "common/rich_text.h"
#include "flash/ui/flash_player.h"
#include "model/slide.h"
#include "model/ui/slide_form.h"
#include "objects/balloon.h"
#include "objects/ui/balloon_frame.h"
#include "publishing/export_run.h"
#include "publishing/ui/localization_form.h"
#include "publishing/zip_archive.h"
#include "shell/main_window.h"
#include "shell/preview_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell/take_recovery.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Runs the main window with the real commands wired in, so that menu items, panels and an open
// project are exercised together. SetUp wires the commands and then builds and shows the window; a
// test then opens a two-scene project with openDemo or lays down a kept take with writeKeptTake,
// and checks the project, panel or files that result. Calls that bring up modal windows run inside
// helpers that answer those windows, since the call does not return before they close. The
// commands and panel factories are shared by the whole process, so a test may replace entries and
// TearDown puts fresh objects back.
class WiredWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        // A fatal failure here leaves SetUp early; GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                // Clearing the flag first keeps a changed project from asking whether to save it,
                // a question nobody would answer here. The loop ends at a count of zero, so it
                // relies on closeProject removing the current project each time.
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        // The window goes before the command tables are emptied, so it never runs with the tables
        // already cleared under it.
        window.reset();
        shellCommands() = ShellCommands();
        // Functions that tests install here capture locals of the test body by reference, so they
        // must not stay behind for the next test.
        shellPanelFactories() = ShellPanelFactories();
    }

    // Writes a project to disk and opens it through the window, as a user would, rather than
    // building it in memory. The pointer belongs to the window and can be null when opening fails,
    // so callers assert on it before use.
    TKProject* openDemo() {
        const fs::path demo = dir / "Demo.psc";
        test::writeTwoSceneProject(dir / "made", demo, "Demo");
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(demo.string())); });
        window->updateWorkspace();
        return window->getCurrentProject();
    }

    // A finished take of three 160 x 120 frames kept after a crash.
    fs::path writeKeptTake() {
        // The store's base name is "rec" inside the take's own folder; the tests look for the
        // frames as rec.sc60 there.
        const fs::path take = dir / "Recovered" / "take-1";
        fs::create_directories(take);
        TKFMFile store;
        store.setFileName((take / "rec").string());
        // The last argument comes to 1, 11 and 21 for the three frames, so it rises from frame to
        // frame.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(store.addFrame(test::testFrame(160, 120, i), TKFrameRecord::kFormatRaw,
                                       1.0 + 10 * i));
        // The index has to be on disk as well: a take with a damaged one cannot be imported, as a
        // later test shows.
        EXPECT_TRUE(store.saveIndex());
        // The temporary stream is closed at the end of this statement, so the size is on disk
        // before the folder is handed out. It matches the pictures above, and the recovered
        // project is expected to be 160 wide.
        std::ofstream(take / "take.size") << "160 120\n";
        return take;
    }

    // Declared before the window and so destroyed after it: the project files outlast the window
    // that has them open.
    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

// Checks first that the wiring filled in the commands, then that the window reflects them: the
// preview menu is visible, and the property panel holds a form bound to the scene on show.
TEST_F(WiredWindow, CommandsThatExistShowTheirItemsAndTheSceneShowsItsFrame) {
    EXPECT_TRUE(shellCommands().previewMovie);
    EXPECT_TRUE(shellCommands().exportProject);
    EXPECT_TRUE(shellCommands().recordScreen);
    EXPECT_TRUE(shellCommands().takeScreenShot);
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(window->menu(QStringLiteral("MenuPreview"))->menuAction()->isVisible());

    window->goToScene(0);
    auto* form = window->propertyPanel()->findChild<TSlideForm*>();
    ASSERT_NE(form, nullptr) << "the scene's property frame";
    EXPECT_EQ(form->slide(), window->currentSlide());
    EXPECT_FALSE(project->modified()) << "showing the frame changes nothing";
    auto* timeline = window->findChild<QWidget*>(QStringLiteral("Timeline"));
    ASSERT_NE(timeline, nullptr) << "the timeline view below the canvas";
    EXPECT_TRUE(timeline->isVisible());
    window->timeline().setPlayhead(12);
    EXPECT_EQ(window->timeline().playhead(), 12);
    QTest::qWait(300);
    const auto shotFile = dir / "shell_main_window_wired.png";
    ASSERT_TRUE(window->grab().toImage().save(QString::fromStdString(shotFile.string())));
    test::keepArtifact(shotFile, "shell_main_window_wired.png");
    window->goToScene(1);
    // Looked up again instead of reusing the earlier pointer, because changing the scene may have
    // replaced the form in the panel.
    form = window->propertyPanel()->findChild<TSlideForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->slide(), project->slides().getItem(1));
}

TEST_F(WiredWindow, ExportOfAFormatNotMadeYetOffersFlashAndNoKeepsTheProject) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    // Every format of the options is made: a code of older versions is not.
    constexpr uint8_t kOldFormat = 2;
    project->settings().exportFormat = kOldFormat;
    // Starting from an unmodified project lets the last expectation prove that answering No
    // changed nothing.
    project->setModified(false);
    QString text;
    // Starts as true so that the expectation below fails if the command never assigns its result.
    bool exported = true;
    test::answerMessageBox(
        kIdNo, [&] { exported = shellCommands().exportProject(*project); }, &text);
    EXPECT_FALSE(exported);
    EXPECT_TRUE(text.contains(QStringLiteral("Flash format"))) << text.toStdString();
    EXPECT_EQ(project->settings().exportFormat, kOldFormat);
    EXPECT_FALSE(project->modified());
}

// Chooses File > Localize... and presses Run in the dialog it opens; answers
// the operation and the document the dialog offered.
std::pair<int, QString> runLocalizeFromTheMenu(TMainForm& window) {
    // The -1 stands for "no dialog seen" and cannot be confused with the operations 0 (export) and
    // 1 (import).
    std::pair<int, QString> offered{-1, {}};
    QTimer timer;
    timer.setInterval(20);
    // Triggering the menu item blocks while the dialog is open, so the dialog has to be handled
    // from a timer that fires in its event loop. Every 20 ms the top-level windows are searched
    // until the visible form turns up.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TLocalizationForm*>(w); form && form->isVisible()) {
                timer.stop();
                // Read before Run is pressed, so the pair holds what the dialog offered and not
                // what running it left behind.
                offered = {form->operation()->currentIndex(), form->fileName()->text()};
                for (QAbstractButton* b : form->findChild<QDialogButtonBox*>()->buttons())
                    if (b->text() == QLatin1String("Run"))
                        b->click();
                // If Run did not close the dialog, it is rejected here; otherwise the blocked
                // trigger call would never return.
                if (form->isVisible())
                    form->reject();
                return;
            }
    });
    timer.start();
    QAction* localize = nullptr;
    for (QAction* a : window.menu(QStringLiteral("MenuFile"))->actions())
        if (a->objectName() == QLatin1String("ActionLocalize"))
            localize = a;
    EXPECT_NE(localize, nullptr);
    // EXPECT_NE does not stop the function, so the pointer is tested again. With the item absent
    // or disabled no dialog opens and the caller gets -1 and an empty name.
    if (localize && localize->isEnabled())
        localize->trigger();
    return offered;
}

TEST_F(WiredWindow, LocalizeFromTheFileMenuExportsThenImportsTheDocument) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    // This pointer is read again after the import, so the test also relies on the import changing
    // the existing balloon instead of replacing it.
    auto* balloon = TKBase::construct<TKBalloon>(*project->slides().getItem(0));
    balloon->assignNextNumber();
    balloon->setText(buildRTFFromText("Hello world", "Arial", 12, 0, 0, clBlack));

    // No document yet: the dialog offers the export into the project's folder.
    const fs::path document = fs::path(project->folder()) / "Demo_captions.docx";
    auto [operation, file] = runLocalizeFromTheMenu(*window);
    EXPECT_EQ(operation, 0);
    EXPECT_EQ(file.toStdString(), document.string());
    TKZipReader reader;
    ASSERT_TRUE(reader.open(document));
    // A part that cannot be read becomes an empty string, so the search below fails as an ordinary
    // expectation.
    std::string body = reader.read("word/document.xml").value_or("");
    EXPECT_NE(body.find("Hello world"), std::string::npos);

    // The translated document: the "To" cell (the last copy of the text).
    TKZipWriter translated(document);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                             "word/header1.xml", "word/document.xml"}) {
        std::string bytes = reader.read(part).value_or("");
        // Only the body is changed; the other parts are copied byte for byte. rfind picks the last
        // occurrence, and 11 is the length of "Hello world", so the source text earlier in the
        // document stays as it was.
        if (std::string_view(part) == "word/document.xml")
            bytes.replace(bytes.rfind("Hello world"), 11, "Bonjour");
        translated.addBytes(part, bytes);
    }
    ASSERT_TRUE(translated.commit());

    // Now that it exists the dialog offers the import.
    std::tie(operation, file) = runLocalizeFromTheMenu(*window);
    EXPECT_EQ(operation, 1);
    EXPECT_EQ(getRTFPlainText(balloon->text()), "Bonjour");
    EXPECT_TRUE(project->modified());
}

TEST_F(WiredWindow, ASelectedBalloonShowsItsFrame) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    {
        // The balloon lives only in this block, so the panel must drop the frame that points to it
        // before the closing brace.
        TKBalloon balloon(*slide);
        window->showObjectProperties(balloon);
        auto* frame = window->propertyPanel()->findChild<TBalloonFrame*>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->balloon(), &balloon);
        EXPECT_TRUE(frame->isVisible());
        window->showSceneProperties(*slide);
        // The lookup comes straight after the switch, with no event loop in between, so the frame
        // has to leave the panel at once and not by a deferred delete.
        EXPECT_EQ(window->propertyPanel()->findChild<TBalloonFrame*>(), nullptr);
    }
    EXPECT_FALSE(project->modified());
}

TEST_F(WiredWindow, ANewObjectBecomesCurrentAndShowsItsPropertyFrame) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    TKBase* shown = nullptr;
    // Replaces the factory with one that notes the object it is asked about. The plain widget it
    // returns has the panel as parent, so Qt deletes it with the panel.
    shellPanelFactories().objectFrame = [&shown](TKBase& object, QWidget* panel) -> QWidget* {
        shown = &object;
        return new QWidget(panel);
    };
    const int before = slide->layers().count();
    window->addObjectAt(4, {0, 0}, {20, 20}); // the rectangle tool
    ASSERT_EQ(slide->layers().count(), before + 1);
    ASSERT_NE(shown, nullptr);
    // Ties the three effects together: the object handed to the factory is the scene's current
    // object, and it is selected.
    EXPECT_EQ(shown, slide->currentObject());
    EXPECT_TRUE(shown->selected());
}

TEST_F(WiredWindow, CopyAndPasteOfTheEditMenuGoThroughTheEditorsClipboard) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(&slide->editState(), &window->sceneEditor().editState(*slide))
        << "the scene shown has the editor's state";
    const int before = slide->layers().count();
    window->addObjectAt(4, {0, 0}, {20, 20});
    TKBase* made = slide->currentObject();
    ASSERT_NE(made, nullptr);
    QAction* paste = window->action(QStringLiteral("ActionPaste"));
    // The enabled state of the items is refreshed by updateActions, so each check of Paste calls
    // it first.
    window->updateActions();
    EXPECT_FALSE(paste->isEnabled());

    window->action(QStringLiteral("ActionCopy"))->trigger();
    const TKClipboard& clipboard = window->sceneEditor().clipboard();
    // The clipboard refers to the original object itself, not to a copy. That is why deleting the
    // object further down must also take it off the clipboard.
    EXPECT_EQ(clipboard.objects(), std::vector<TKBase*>{made});
    EXPECT_EQ(clipboard.sourceScene(), slide);
    EXPECT_FALSE(clipboard.cut());
    window->updateActions();
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    // One object was added by the tool and one by the paste, hence two more than before.
    EXPECT_EQ(slide->layers().count(), before + 2);

    // The copied object deleted: nothing is left to paste.
    made->deleteFromSlide();
    window->updateActions();
    EXPECT_FALSE(paste->isEnabled());
}

// The timeline lets a scene go before the scene is freed.
TEST_F(WiredWindow, ClosingAProjectShownOnTheTimelineFreesItsScenesSafely) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    window->timeline().setPlayhead(12);
    // Repainting and handling the pending events gives the timeline the chance to draw the scene,
    // so that it is in use when the project closes.
    window->projects().repaint();
    QApplication::processEvents();
    // Saving under a new name leaves a file that the second half can open again after the first
    // project is gone.
    const fs::path copy = dir / "Copy.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(copy.string())); });
    EXPECT_TRUE(window->closeProject());
    EXPECT_EQ(window->projects().count(), 0);

    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(copy.string())); });
    window->updateWorkspace();
    ASSERT_NE(window->getCurrentProject(), nullptr);
    window->goToScene(1);
    // The second round closes from the thumbnail view after a scene was shown, a different state
    // from the first close.
    window->goToThumbnailView();
    EXPECT_TRUE(window->closeProject());
}

TEST_F(WiredWindow, ThePreviewOfTheSceneIsBuiltAndPlayed) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    fs::path movie;
    std::string error;
    const QStringList lines = test::closeProgressWindows([&] {
        const Result<fs::path> built = buildPreviewMovie(*project, 1);
        // A failed build gives an empty path; the assertion below then prints the build's message
        // and the lines collected from the progress windows.
        movie = built.value_or({});
        error = built.message();
    });
    ASSERT_FALSE(movie.empty()) << error << lines.join('\n').toStdString();
    EXPECT_TRUE(fs::is_regular_file(movie));
    // equivalent compares the folders on disk and not their spelling, so a trailing slash in the
    // work folder does not matter.
    EXPECT_TRUE(fs::equivalent(movie.parent_path(), project->workFolder()));

    TFlashPlayerForm form(QString::fromStdString(movie.string()), project->width(),
                          project->height(), window.get());
    // Comes after the checks of the built file, so those still count on a machine where the player
    // cannot run.
    if (!form.player()->playerAvailable())
        GTEST_SKIP() << form.player()->playerError().toStdString();
    // Both spies are in place before the form is shown, so neither signal can be missed.
    QSignalSpy loaded(form.player(), &TShockwaveFlashEx::movieLoaded);
    QSignalSpy failed(form.player(), &TShockwaveFlashEx::movieFailed);
    form.show();
    // Waits for either outcome, at most 300 times 100 ms, about 30 seconds.
    for (int i = 0; i < 300 && loaded.isEmpty() && failed.isEmpty(); ++i)
        QTest::qWait(100);
    // Checked before the loaded count so that a failure shows the player's own message. value(0)
    // gives an empty default when nothing was recorded.
    ASSERT_EQ(failed.count(), 0) << failed.value(0).value(0).toString().toStdString();
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_GT(form.player()->totalFrames(), 1);
    // Its screen is the window's own.
    EXPECT_EQ(form.screen(), window->screen());
    // The movie's quit command closes the window.
    form.onFsCommand(QStringLiteral("quit"), QString());
    EXPECT_FALSE(form.isVisible());
}

// Recovery has two stages: recoverTake builds an unsaved project and leaves the take alone, and
// only a successful save removes the take's folder.
TEST_F(WiredWindow, AKeptTakeBecomesAMovieAndGoesOnceTheMovieIsSaved) {
    const fs::path take = writeKeptTake();
    TKProject* project = nullptr;
    const QStringList lines =
        test::closeProgressWindows([&] { project = window->recoverTake(take); });
    ASSERT_NE(project, nullptr) << lines.join('\n').toStdString();
    EXPECT_EQ(window->projects().count(), 1);
    ASSERT_EQ(project->slides().count(), 1);
    EXPECT_EQ(project->slides().getItem(0)->frames().count(), 3);
    EXPECT_EQ(project->width(), 160);
    EXPECT_TRUE(project->modified());
    EXPECT_TRUE(fs::exists(take / "rec.sc60")) << "kept until the movie is saved";

    const fs::path saved = dir / "Recovered movie.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_FALSE(fs::exists(take));
}

// Offers the same take twice, which works only because Cancel leaves it untouched. Neither answer
// opens a project.
TEST_F(WiredWindow, AnOfferedTakeIsKeptOnCancelAndDeletedOnNo) {
    const fs::path take = writeKeptTake();
    QString text;
    test::answerMessageBox(
        kIdCancel, [&] { window->offerRecoveredTakes({take}); }, &text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("A recording was interrupted")))
        << text.toStdString();
    EXPECT_TRUE(fs::exists(take / "rec.sc60"));
    EXPECT_EQ(window->projects().count(), 0);
    test::answerMessageBox(kIdNo, [&] { window->offerRecoveredTakes({take}); });
    EXPECT_FALSE(fs::exists(take));
    EXPECT_EQ(window->projects().count(), 0);
}

TEST_F(WiredWindow, ATakeWhoseImportFailsKeepsItsFilesInTheRecoveredFolderAndSaysWhere) {
    // The take's index is damaged, so its frames cannot become a scene.
    shellCommands().recordScreen = [](TKProject& project) {
        // Takes the place of the recorder by writing its files into the work folder. Each
        // temporary stream closes at the end of its statement, so importRecording finds complete
        // files.
        const fs::path work = project.workFolder();
        std::ofstream(work / "rec.sc60") << "recorded frames";
        std::ofstream(work / "rec.sc60h") << "damaged";
        std::ofstream(work / "rec.fmc") << "cursor";
        std::ofstream(work / "rec.wav") << "narration";
        std::ofstream(work / "rec-recovered.wav") << "an earlier narration";
        return project.importRecording(320, 200);
    };
    QString text;
    test::answerMessageBox(
        kIdOk, [&] { window->action(QStringLiteral("ActionRecordScreen"))->trigger(); }, &text);
    EXPECT_EQ(window->projects().count(), 0);
    const QString lead = QStringLiteral("The recording could not be made into a movie. Its files "
                                        "are kept in\r\n");
    ASSERT_TRUE(text.startsWith(lead)) << text.toStdString();
    // The message ends with the folder, so what follows the fixed lead is the path itself.
    const fs::path kept = text.mid(lead.size()).toStdString();
    EXPECT_EQ(kept.parent_path(), keptTakesFolder());
    auto contentOf = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contentOf(kept / "rec.sc60"), "recorded frames");
    EXPECT_EQ(contentOf(kept / "rec.sc60h"), "damaged");
    EXPECT_EQ(contentOf(kept / "rec.fmc"), "cursor");
    EXPECT_EQ(contentOf(kept / "rec.wav"), "narration");
    EXPECT_EQ(contentOf(kept / "rec-recovered.wav"), "an earlier narration");
    // The kept files lie in keptTakesFolder(), not in a folder of this test, so they are removed
    // by hand.
    fs::remove_all(kept);
}

TEST_F(WiredWindow, ASoundTheImportCouldNotEncodeIsKeptWhenItsMovieCloses) {
    TKProject* project = openDemo();
    ASSERT_NE(project, nullptr);
    // A leftover sound among the movie's working files is what makes closing the project report
    // something to keep.
    std::ofstream(fs::path(project->workFolder()) / "rec-recovered.wav") << "narration";
    // With nothing to save, the notice about the kept files is the box that gets answered.
    project->setModified(false);
    QString text;
    bool closed = false;
    test::answerMessageBox(
        kIdOk, [&] { closed = window->closeProject(); }, &text);
    EXPECT_TRUE(closed);
    const QString lead = QStringLiteral("A recording of 'Demo' was not all made part of the "
                                        "movie. Its files are kept in\r\n");
    ASSERT_TRUE(text.startsWith(lead)) << text.toStdString();
    const fs::path kept = text.mid(lead.size()).toStdString();
    EXPECT_TRUE(fs::is_regular_file(kept / "rec-recovered.wav"));
    EXPECT_FALSE(fs::exists(kept / "1.sc60")) << "the movie's own files are not kept";
    fs::remove_all(kept);
}

} // namespace
} // namespace sc
