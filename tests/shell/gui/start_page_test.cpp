// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pack_files.h"
#include "model/working_folders.h"
#include "shell/main_window.h"
#include "shell/preferences_form.h"
#include "shell/small_dialogs.h"
#include "shell/start_page.h"
#include "shell/working_folders_form.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace sc {
namespace {

// A movie of one frame whose only action is getURL("FSCommand:<command>",
// <args>): what a start movie sends to the program.
QByteArray fsCommandMovie(const QByteArray& command, const QByteArray& args) {
    QByteArray action;
    // SWF strings end in a zero byte, and the action's length counts it. For "halt" without
    // arguments the two strings take 15 + 1 = 16 bytes.
    const QByteArray url = "FSCommand:" + command + '\0';
    const QByteArray target = args + '\0';
    // The code for getURL. Action codes from 0x80 up are followed by a 16-bit length, low byte
    // first: 16 is written as 10 00.
    action += char(0x83);
    const int length = int(url.size() + target.size());
    action += char(length & 0xFF);
    action += char(length >> 8);
    action += url + target;
    action += char(0); // end of actions
    QByteArray body;
    // RECT of 0..100 x 0..100 pixels in twips, 15 bits a field.
    body += QByteArray::fromHex("780000fa000003e800");
    body += QByteArray::fromHex("001e0100"); // 30 fps, one frame
    // A tag header holds the tag code above six bits of length. Code 12 is DoAction, and 0x3F says
    // that a 32-bit length follows: 12 * 64 + 63 = 0x033F, written as 3F 03.
    const int doAction = (12 << 6) | 0x3F;
    body += char(doAction & 0xFF);
    body += char(doAction >> 8);
    // Covers the whole action block with its end byte: 1 + 2 + 16 + 1 = 20 for "halt".
    const int size = int(action.size());
    for (int i = 0; i < 4; ++i)
        body += char((size >> (8 * i)) & 0xFF);
    body += action;
    body += QByteArray::fromHex("4000"); // ShowFrame
    body += QByteArray::fromHex("0000"); // End
    QByteArray swf = "FWS";
    // The version byte. "FWS" marks a file whose body is not compressed.
    swf += char(6);
    // The length field counts the whole file with its 8 header bytes: 3 of signature, 1 of version
    // and 4 of length. The "halt" movie has a body of 43 bytes, so 51 is written.
    const int total = int(body.size()) + 8;
    for (int i = 0; i < 4; ++i)
        swf += char((total >> (8 * i)) & 0xFF);
    return swf + body;
}

// Starts each test with no recent movies and no working folder selected, as the settings are
// shared by the whole run and can hold entries from an earlier test.
class StartPage : public test::WiredMainWindow {
protected:
    void SetUp() override {
        test::WiredMainWindow::SetUp();
        for (int i = 0; i < kRecentFileCount; ++i)
            (void)programSettings().setRecentFile(i, "");
        page = window->startPage();
        ASSERT_NE(page, nullptr);
        // An index of -1 means that the page lists the recent movies instead of a folder.
        window->workingFolders().setSelectedIndex(-1);
        page->updateRecentList();
    }

    // Asked for at each use, because updating the list changes which buttons there are.
    std::vector<TBtnIntro*> buttons() const { return page->movieButtons(); }

    // A folder of empty files named as movies.
    std::filesystem::path folderOfMovies(const std::string& name, int count) {
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        // Counting from 100 keeps the numbers at three digits, so that sorting by name gives the
        // same order as sorting by number.
        for (int i = 0; i < count; ++i)
            test::writeFile(folder / ("movie " + std::to_string(100 + i) + ".psc"), {});
        return folder;
    }

    // Belongs to the window; a test that replaces the window must fetch it again.
    TIntroFrame* page = nullptr;
};

TEST_F(StartPage, ListsTheRecentMoviesWithLengthsAndPreviews) {
    const auto first = dir / "First.psc";
    const auto second = dir / "Second.psc";
    const auto gone = dir / "Gone.psc";
    test::writeTwoSceneProject(dir / "made1", first, "First");
    test::writeTwoSceneProject(dir / "made2", second, "Second");
    test::writeTwoSceneProject(dir / "made3", gone, "Gone");
    // The last one added is listed first, so the order on the page is Second, then First.
    for (const auto& file : {gone, first, second})
        ASSERT_TRUE(programSettings().addRecentFile(file.string()));
    // Deleted after it was entered in the settings, so the page has to notice that the file is
    // gone.
    std::filesystem::remove(gone);
    window->updateWorkspace();

    EXPECT_EQ(page->title(), QStringLiteral("Recent Movies"));
    // The picture tells the two lists apart: 2 for the recent movies, 4 for a working folder.
    EXPECT_EQ(page->tabsButton()->property("picture").toInt(), 2);
    ASSERT_EQ(buttons().size(), 2u);
    EXPECT_EQ(buttons()[0]->caption(), QStringLiteral("Second"));
    EXPECT_EQ(buttons()[1]->caption(), QStringLiteral("First"));
    TPackFiles header;
    // The expected length is read straight from the file's header, apart from what the page shows.
    ASSERT_TRUE(header.readHeader(first, TPackFiles::kReadMovieLength).ok());
    EXPECT_EQ(buttons()[1]->lengthText(), movieLengthText(header.movieLength()));
    EXPECT_FALSE(buttons()[1]->lengthText().isEmpty());

    // The deleted movie is in neither the list nor the Open Recent menu.
    QMenu* recent = window->menu(QStringLiteral("MenuOpenRecent"));
    ASSERT_NE(recent, nullptr);
    QStringList captions;
    for (QAction* a : recent->actions())
        captions << a->text();
    // The menu gives the names in lower case, while the buttons keep the movie's own spelling.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));

    // Hovering shows the movie's own picture; leaving goes back to training.
    ASSERT_TRUE(header.readHeader(first, TPackFiles::kReadThumbnail).ok());
    QTest::mouseMove(buttons()[1], QPoint(20, 10));
    // Page 1 holds the preview and page 0 the training links. The change follows from events, so
    // it is waited for.
    QTRY_COMPARE(page->pageControl()->currentIndex(), 1);
    ASSERT_FALSE(page->previewImage()->pixmap().isNull());
    // Both pictures are brought to one pixel format, so that only their content is compared.
    EXPECT_EQ(page->previewImage()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              header.thumbnail().convertToFormat(QImage::Format_ARGB32));
    QTest::mouseMove(page, QPoint(2, 2));
    QTRY_COMPARE(page->pageControl()->currentIndex(), 0);

    // A click opens the movie.
    test::closeProgressWindows([&] { QTest::mouseClick(buttons()[1], Qt::LeftButton); });
    ASSERT_EQ(window->projects().count(), 1);
    EXPECT_EQ(window->getCurrentProject()->name(), "First");
}

TEST_F(StartPage, HeadersThatCannotBeTrustedShowNoLengthOrPreview) {
    const auto folder = dir / "odd";
    std::filesystem::create_directories(folder);
    // Builds the 19 magic bytes followed by the length in 8 bytes, lowest first. The cast to
    // unsigned gives negative lengths their two's complement bytes: -1800 becomes F8 F8 and six
    // times FF.
    auto header = [](int64_t length) {
        std::vector<uint8_t> bytes(TPackFiles::kMagic, TPackFiles::kMagic + 19);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(uint64_t(length) >> (8 * i)));
        return bytes;
    };
    // Three kinds of bad header: a length below zero, one of 2 to the power of 60, and a file that
    // ends after three bytes. The movies must still be listed, just without a length.
    test::writeFile(folder / "a negative.psc", header(-30 * 60));
    test::writeFile(folder / "b huge.psc", header(int64_t(1) << 60));
    test::writeFile(folder / "c short.psc", {'M', 'O', 'R'});
    window->workingFolders().add(folder.string());
    window->workingFolders().setSelectedIndex(window->workingFolders().count() - 1);
    page->updateRecentList();
    ASSERT_EQ(buttons().size(), 3u);
    for (TBtnIntro* b : buttons())
        EXPECT_TRUE(b->lengthText().isEmpty()) << b->caption().toStdString();
    for (int i = 0; i < 3; ++i) {
        page->showPreview(i);
        // Asking for the preview of such a file leaves the training page in front.
        EXPECT_EQ(page->pageControl()->currentIndex(), 0) << i;
    }
}

TEST_F(StartPage, AWorkingFolderListsItsMoviesAndTheBarShowsPastTen) {
    TWorkingFolders& folders = window->workingFolders();
    const auto ten = folderOfMovies("Ten", 10);
    const auto eleven = folderOfMovies("Eleven", 11);
    folders.add(ten.string());
    folders.add(eleven.string());
    // Counted from the end, because the window's list may already hold other folders.
    folders.setSelectedIndex(folders.count() - 2);
    page->updateRecentList();
    EXPECT_EQ(page->title(), QStringLiteral("Ten"));
    EXPECT_EQ(page->tabsButton()->property("picture").toInt(), 4);
    EXPECT_EQ(buttons().size(), 10u);
    // Ten movies fit without the bar; the eleventh brings it up.
    EXPECT_FALSE(page->rangeBar()->isVisible());

    // Given in capitals and without the extension, yet it has to match "movie 110.psc". Numbers
    // start at 100, so that file is the eleventh, at index 10.
    folders.setLastFile(folders.count() - 1, "MOVIE 110");
    folders.setSelectedIndex(folders.count() - 1);
    page->updateRecentList();
    ASSERT_EQ(buttons().size(), 11u);
    EXPECT_TRUE(page->rangeBar()->isVisible());
    // The last movie opened from the folder is marked and scrolled to.
    EXPECT_EQ(buttons()[10]->pictureIndex(), 1);
    EXPECT_EQ(buttons()[0]->pictureIndex(), 0);
    // The marked movie is the last one, so scrolling to it puts the bar at its end.
    EXPECT_EQ(page->rangeBar()->value(), page->rangeBar()->maximum());
    EXPECT_EQ(page->moviePaths()[10], QString::fromStdString((eleven / "movie 110.psc").string()));

    // The menu counts the movies and checks the selected folder.
    page->buildWorkingFolderMenu();
    QStringList items;
    // Separators are left out, so first() and last() below are real entries. A star marks the
    // checked one.
    for (QAction* a : page->workingFolderMenu()->actions())
        if (!a->isSeparator())
            items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_TRUE(items.contains(QStringLiteral("Ten (10)"))) << items.join('|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Eleven (11)*"))) << items.join('|').toStdString();
    EXPECT_EQ(items.first(), QStringLiteral("Recent Movies"));
    EXPECT_EQ(items.last(), QStringLiteral("Manage Working Folders..."));

    // A folder that went away falls back to the recent movies.
    std::filesystem::remove_all(eleven);
    // The update itself drops the selection when the folder is missing, so the index is -1
    // afterwards.
    page->updateRecentList();
    EXPECT_EQ(page->title(), QStringLiteral("Recent Movies"));
    EXPECT_EQ(folders.selectedIndex(), -1);
}

TEST_F(StartPage, AStartMovieHaltClosesThroughTheSaveQuestion) {
    if (!TShockwaveFlashEx::playerUsable())
        GTEST_SKIP() << "the SWF player cannot run here";
    const auto file = dir / "Kept.psc";
    test::writeTwoSceneProject(dir / "made", file, "Kept");
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    window->updateWorkspace();
    ASSERT_EQ(window->projects().count(), 1);
    // Without unsaved changes there would be nothing to ask about.
    window->getCurrentProject()->setModified(true);

    // The movie plays while its page shows.
    auto* notebook = window->findChild<QStackedWidget*>(QStringLiteral("MainNotebook"));
    notebook->setCurrentWidget(window->findChild<QWidget*>(QStringLiteral("pIntro")));
    const auto movie = dir / "halt.swf";
    const QByteArray swf = fsCommandMovie("halt", "");
    test::writeFile(movie, std::vector<uint8_t>(swf.begin(), swf.end()));
    QString question;
    // The movie is started inside the helper, so that the box it leads to is answered with Cancel
    // and its text lands in `question`. The loop keeps events running for up to 20 seconds until
    // that happens.
    test::answerMessageBox(
        kIdCancel,
        [&] {
            ASSERT_TRUE(page->playStartMovie(QString::fromStdString(movie.string())));
            QTRY_VERIFY_WITH_TIMEOUT(!question.isEmpty(), 20000);
        },
        &question);
    EXPECT_EQ(question, QStringLiteral("Save changes to 'Kept' ?"));
    // Gives a close that might still be queued time to run before the window is checked.
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->projects().count(), 1);
    EXPECT_TRUE(window->getCurrentProject()->modified());
}

TEST_F(StartPage, PlaysTheDataFoldersStartMovieWhileItShows) {
    if (!TShockwaveFlashEx::playerUsable())
        GTEST_SKIP() << "the SWF player cannot run here";
    // The fixture's application setup points this folder at a place without a movie. It is changed
    // just for formCreate() and the old value kept for putting back.
    const std::string none = std::exchange(ucommon().introFolder, ucommon().depotFolder + "Intro/");
    // The assignment destroys the window made by SetUp, so `page` is stale until it is fetched
    // again below.
    window = std::make_unique<TMainForm>();
    const bool made = window->formCreate();
    // Put back before the assertion, so that a failure cannot leave the changed folder to later
    // tests.
    ucommon().introFolder = none;
    ASSERT_TRUE(made);
    window->show();
    page = window->startPage();
    ASSERT_NE(page->startMovie(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(page->startMovie()->isLoaded(), 30000);
    EXPECT_EQ(page->startMovie()->size(), QSize(660, 100));

    // A movie hides the page and stops the start movie; closing it starts
    // the start movie again.
    window->addNewProject(QStringLiteral("Over"), 320, 240, TColor(0));
    window->updateWorkspace();
    // Checked without waiting: the movie must already be stopped when updateWorkspace() returns.
    EXPECT_FALSE(page->startMovie()->isLoaded());
    ASSERT_TRUE(window->closeProject());
    QTRY_VERIFY_WITH_TIMEOUT(page->startMovie()->isLoaded(), 30000);
}

TEST_F(StartPage, IntroCommandsGoThroughTheProgramsBoxes) {
    TKProject* project = window->addNewProject(QStringLiteral("Draft"), 320, 240, TColor(0));
    project->setModified(true);
    window->updateWorkspace();
    // "halt" with a text tells it first, then asks about the movie.
    QStringList texts;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            texts << box->textLabel()->text();
            // The text is added first, so a size of 2 means the second box. That is the save
            // question, and Cancel keeps the movie open; the other boxes get OK.
            box->pressButton(box->buttonWithResult(texts.size() == 2 ? kIdCancel : kIdOk));
        }
    });
    timer.start();
    window->introCommand(QStringLiteral("halt"), QStringLiteral("Stopped by the movie"));
    QTRY_COMPARE(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Stopped by the movie"));
    EXPECT_EQ(texts[1], QStringLiteral("Save changes to 'Draft' ?"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->projects().count(), 1);

    window->introCommand(QStringLiteral("message"), QStringLiteral("Hello"));
    // No waiting here: introCommand() returns after the message has been answered.
    EXPECT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.value(2), QStringLiteral("Hello"));
    window->introCommand(QStringLiteral("exec"), QStringLiteral("rm -rf /"));
    // An "exec" command brings up no box, so the count stays at 3.
    EXPECT_EQ(texts.size(), 3);
}

TEST_F(StartPage, TheWorkingFoldersDialogEditsTheList) {
    // A list of the test's own, so the window's working folders stay as they are. The dialog edits
    // it directly, and its changes can be read here at once.
    TWorkingFolders folders;
    folders.add("/one");
    folders.add("/two");
    folders.setSelectedIndex(1);
    TMngWorkFoldersForm form(folders, window.get());
    form.chooseFolder = [](const QString&) { return QStringLiteral("/picked/folder"); };
    QTreeWidget* list = form.list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // The dialog starts on its first row, although the list's selected folder is the second.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(form.removeButton()->isEnabled());
    EXPECT_FALSE(form.upButton()->isEnabled());
    EXPECT_TRUE(form.downButton()->isEnabled());

    form.addFolder();
    ASSERT_EQ(folders.count(), 3);
    // The list stores paths with a slash at the end. The added folder goes last and becomes both
    // the selected one and the current row, so it cannot move down.
    EXPECT_EQ(folders.at(2).path, "/picked/folder/");
    EXPECT_EQ(folders.selectedIndex(), 2);
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("folder"));
    EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
    EXPECT_FALSE(form.downButton()->isEnabled());

    form.moveUp();
    // The order is now /one/, /picked/folder/, /two/, and the selection has moved along with its
    // folder from 2 to 1.
    EXPECT_EQ(folders.at(1).path, "/picked/folder/");
    EXPECT_EQ(folders.selectedIndex(), 1);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("/picked/folder/"));

    list->setCurrentItem(list->topLevelItem(0));
    form.removeButton()->click();
    EXPECT_EQ(folders.count(), 2);
    // Removing the row above moves the selected folder up, so its index drops from 1 to 0 while
    // the folder stays the same.
    EXPECT_EQ(folders.selectedIndex(), 0);
    EXPECT_EQ(list->topLevelItemCount(), 2);

    form.chooseFolder = [](const QString& start) {
        // The folder being replaced is offered as the place to start choosing.
        EXPECT_EQ(start, QStringLiteral("/two/"));
        return QStringLiteral("/three");
    };
    folders.setLastFile(1, "old");
    form.changeFolder(1);
    EXPECT_EQ(folders.at(1).path, "/three/");
    // The remembered file belonged to the old path, so changing the path clears it.
    EXPECT_EQ(folders.at(1).lastFile, "");
}

TEST_F(StartPage, AWorkingFolderListThatCannotBeWrittenIsToldAtClose) {
    const auto target = window->workingFolders().filePath();
    std::filesystem::remove(target);
    // A directory with something in it now stands where the list's file should go, so the list
    // cannot be written there.
    std::filesystem::create_directories(target / "blocked");
    // The close clears the working folder of the instance: a private one here.
    const std::string shared = std::exchange(ucommon().tempFolder, (dir / "tmp").string() + "/");
    std::filesystem::create_directories(dir / "tmp");
    QString text;
    test::answerMessageBox(
        kIdOk, [&] { window->close(); }, &text);
    // The shared folder is put back and the blocking directory removed before the checks, so later
    // tests find both as before.
    ucommon().tempFolder = shared;
    std::filesystem::remove_all(target);
    EXPECT_TRUE(text.startsWith(QStringLiteral("The working folders could not be saved: ")))
        << text.toStdString();
    EXPECT_FALSE(window->isVisible());
    // TearDown accepts a null window and then skips closing projects.
    window.reset();
}

TEST_F(StartPage, HelpItemsAndTrainingLinksOpenPagesOfTheGuide) {
    QStringList opened;
    openUrlHook() = [&](const QString& url) { opened << url; };
    for (const char* name : {"ActionUserGuide", "ActionSamples", "ActionTutorials",
                             "ActionHelpIndex", "ActionSupportDesk", "ActionCheckNewVersion"}) {
        QAction* a = window->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isVisible()) << name;
        a->trigger();
    }
    for (int tag = 1; tag <= 3; ++tag)
        page->findChild<QPushButton*>(QStringLiteral("btTutorial%1").arg(tag))->click();
    // The hook refers to the local list, so it must be cleared before the test ends.
    openUrlHook() = nullptr;
    // Six menu items and three training buttons, one page each.
    ASSERT_EQ(opened.size(), 9);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/Help/manual.pdf"))) << opened[0].toStdString();
    const QStringList pages = {"samples", "tutorials",       "welcome", "support",
                               "version", "getting_started", "editing", "publishing"};
    // The manual at index 0 has been checked, so the names are one behind the opened pages:
    // pages[2], "welcome", belongs to opened[3], from ActionHelpIndex.
    for (int i = 0; i < pages.size(); ++i) {
        const QString file = QUrl(opened[i + 1]).toLocalFile();
        EXPECT_TRUE(file.endsWith(QStringLiteral("/Help/") + pages[i] + QStringLiteral(".html")))
            << opened[i + 1].toStdString();
        // The page must also exist on disk, not just have the right name.
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    }
}

TEST_F(StartPage, PreferencesOpenFromTheEditMenuAndKeepOk) {
    TKProject* project = window->addNewProject(QStringLiteral("Prefs"), 320, 240, TColor(0));
    window->updateWorkspace();
    ASSERT_NE(project, nullptr);
    QAction* preferences = window->action(QStringLiteral("ActionPreferences"));
    ASSERT_TRUE(preferences->isVisible());
    // The settings outlive this test, so the grid size is kept here and put back at the end.
    const int before = programSettings().gridSize();
    QTimer timer;
    timer.setInterval(20);
    bool seen = false;
    // The dialog is modal and holds up trigger(), so it is filled in from a timer that runs
    // meanwhile.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TConfigForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before OK is clicked, so the dialog is not handled twice.
        timer.stop();
        seen = true;
        form->gridSizeBox()->setEditText(QStringLiteral("2"));
        form->okButton()->click();
    });
    timer.start();
    preferences->trigger();
    EXPECT_TRUE(seen);
    // The typed 2 is not kept as it is: the stored grid size is 3.
    EXPECT_EQ(programSettings().gridSize(), 3);
    programSettings().setGridSize(before);
}

} // namespace
} // namespace sc
