// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/shell_services.h"
#include "model/project.h"
#include "publishing/pages/menu_bar_page.h"
#include "publishing/pages/project_pages.h"
#include "recording/ui/audio_list.h"
#include "recording/ui/background_audio_page.h"
#include "shell/project_panel.h"
#include "shell/shell_commands_wiring.h"
#include "shell_test_app.h"
#include "test_context.h"
#include "test_support.h"
#include "../platform/synth_audio.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Drives the project bar through showProjectFrame: the tests type into its name field, press page
// buttons and close their popups, then check what reached the TKProject and its working folder. A
// press has the page built by the factory registered for it, and popupDeactivated closes the page
// and marks the project if something changed. The factories and services are shared by the whole
// process, so tests that replace them put them back before they end. The application has to exist
// before a project or widget is made, which is why shellTestApp or WiredBar comes first.
TEST(ProjectPanel, NameFieldDropsWhatFileNamesCannotHold) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Characters are dropped, not replaced: "..\..\etc/passwd" loses two backslashes and a slash
    // and becomes "....etcpasswd". Dots, blanks and accented letters stay.
    const Case cases[] = {
        {"Demo", "Demo"},
        {"a:b?c", "abc"},
        {"..\\..\\etc/passwd", "....etcpasswd"},
        {"<x>|\"y\"*", "xy"},
        {"Caf\u00e9 \u00e0", "Caf\u00e9 \u00e0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterProjectName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept));

    test::shellTestApp();
    TKProject project{test::testContext()};
    project.rename("Demo");
    QWidget panel;
    new QHBoxLayout(&panel);
    TProjectFrame* frame = showProjectFrame(project, &panel, {});
    // Typing and pasting alike.
    QTest::keyClicks(frame->nameEdit(), QStringLiteral(":x?"));
    // Of ":x?" only the x survives behind "Demo". The project has the new name after each key,
    // without Enter or a change of focus.
    EXPECT_EQ(frame->nameEdit()->text(), QStringLiteral("Demox"));
    EXPECT_EQ(project.name(), "Demox");
    EXPECT_TRUE(project.modified());
    // setText stands for pasting: it passes by the key handling and any validator, so the filter
    // has to work on changed text as well.
    frame->nameEdit()->setText(QStringLiteral("a/b"));
    EXPECT_EQ(project.name(), "ab");
}

TEST(ProjectPanel, ShowingAnotherProjectReusesTheBarAndMarksNothing) {
    test::shellTestApp();
    TKProject a{test::testContext()}, b{test::testContext()};
    a.rename("First");
    b.rename("Second");
    b.setSize(1024, 768);
    QWidget panel;
    new QHBoxLayout(&panel);
    auto* stray = new QWidget(&panel);
    TProjectFrame* frame = showProjectFrame(a, &panel, {});
    // A widget that was in the panel before may be hidden or taken out; the test accepts either.
    EXPECT_TRUE(stray->isHidden() || !panel.findChildren<QWidget*>().contains(stray));
    TProjectFrame* again = showProjectFrame(b, &panel, {});
    // The second project is loaded into the same frame object, so pointers to the bar stay good
    // across a switch.
    EXPECT_EQ(frame, again);
    EXPECT_EQ(frame->nameEdit()->text(), QStringLiteral("Second"));
    EXPECT_EQ(frame->pageButton(ProjectPage::Size)->caption(), QStringLiteral("1024x768"));
    // Filling the name field for b changes its text just as typing does. Neither project may be
    // marked by that, nor may the new text land in a.
    EXPECT_FALSE(a.modified());
    EXPECT_FALSE(b.modified());
    EXPECT_FALSE(frame->watermarkGlyphPresent());
    EXPECT_FALSE(frame->audioGlyphPresent());
}

TEST(ProjectPanel, APageMarksTheProjectOnlyWhenItChangesSomething) {
    test::shellTestApp();
    test::TempDir dir;
    int created = 0;
    bool change = false;
    // A reference into the shared table, so what is assigned here is what the bar finds when it
    // looks up the Options page.
    ProjectPageFactory& options = shellPanelFactories().projectPages[int(ProjectPage::Options)];
    options.create = [&](TPopupWindow* popup, TKProject&) -> QWidget* {
        ++created;
        auto* page = new TFrame;
        page->resize(100, 50);
        popup->hostPage(page);
        return page;
    };
    // The result of close says whether the page changed anything; the bar marks the project only
    // on true.
    options.close = [&](QWidget*, TKProject&) { return change; };
    int marked = 0;
    // Counts calls of the service for the current project. It stays at 0 through both closings,
    // because the bar marks the project it shows and does not go through this service.
    shellServices().markCurrentProjectModified = [&] { ++marked; };

    TKProject project{test::testContext()};
    // The project gets its working folder before the bar is shown and its buttons are checked.
    project.setWorkFolder(dir.path().string());
    QWidget panel;
    new QHBoxLayout(&panel);
    panel.show();
    TProjectFrame* frame = showProjectFrame(project, &panel, {});
    TPopupForm* button = frame->pageButton(ProjectPage::Options);
    ASSERT_TRUE(button->buttonEnabled());
    // A page nobody provides stays shut.
    EXPECT_FALSE(frame->pageButton(ProjectPage::Description)->buttonEnabled());

    // The press builds the page through create, once. Opening alone must leave the project
    // unmarked.
    button->press();
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(project.modified());
    EXPECT_EQ(marked, 0);
    // Stands for the popup losing the focus, which closes the page. close returns false here, so
    // the project stays unmodified.
    button->popupDeactivated();
    EXPECT_FALSE(project.modified());

    // The lambda holds change by reference, so the same factory now reports a change at the second
    // closing.
    change = true;
    button->press();
    button->popupDeactivated();
    EXPECT_TRUE(project.modified());
    EXPECT_EQ(marked, 0);

    // Both the service and the factory hold references to locals of this test, so they are cleared
    // before those locals go.
    shellServices().markCurrentProjectModified = nullptr;
    options = ProjectPageFactory();
}

// The project bar of a 320 x 240 project with the program's pages wired.
struct WiredBar {
    WiredBar() {
        // saved starts out empty, so the swap leaves empty page slots for wireProjectPages to fill
        // and keeps the earlier ones for the destructor.
        std::swap(saved.projectPages, shellPanelFactories().projectPages);
        wireProjectPages(shellPanelFactories());
        project.setWorkFolder(dir.path().string() + "/");
        // The size is set before the frame is made, and differs from the 640 x 360 chosen later,
        // so a resize can be told from the starting state.
        project.setSize(320, 240);
        new QHBoxLayout(&panel);
        panel.show();
        frame = showProjectFrame(project, &panel, {});
    }
    // The destructor's body runs before the members go, so the earlier factories are back before
    // the panel and the project are destroyed.
    ~WiredBar() { std::swap(saved.projectPages, shellPanelFactories().projectPages); }

    // The application comes before the project and the widgets.
    struct App {
        App() {
            test::shellTestApp();
            TPBFrame::setLivePreview(false);
        }
    } app;
    // Members are destroyed in reverse order: the panel first, then the project it shows, and this
    // folder after both, as the project works in it.
    test::TempDir dir;
    ShellPanelFactories saved;
    TKProject project{test::testContext()};
    QWidget panel;
    TProjectFrame* frame = nullptr;
};

TEST(ProjectPanel, TheMovieSettingsPagesOpenFromTheBar) {
    WiredBar bar;
    TKProject& project = bar.project;
    TProjectFrame* frame = bar.frame;
    for (ProjectPage page : {ProjectPage::Description, ProjectPage::Size, ProjectPage::Background,
                             ProjectPage::Options, ProjectPage::PlayerBar, ProjectPage::Watermark,
                             ProjectPage::Audio})
        EXPECT_TRUE(frame->pageButton(page)->buttonEnabled()) << int(page);

    // The size page resizes the project when OK closes it.
    TPopupForm* size = frame->pageButton(ProjectPage::Size);
    // The page exists only once the button is pressed, so it is looked up in the popup afterwards.
    size->press();
    auto* page = size->popup()->findChild<TPSFrame*>();
    ASSERT_NE(page, nullptr);
    page->sizeList()->setCurrentIndex(2); // 640 x 360
    page->okButton()->click();
    // The click returns before the project has its new size. qWaitFor keeps the event loop running
    // until the width changes, for 20 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return project.width() == 640; }, 20000));
    EXPECT_EQ(project.height(), 360);
    EXPECT_EQ(size->caption(), QStringLiteral("640x360"));
    EXPECT_TRUE(project.modified());

    // Opening and closing a page without a change marks nothing.
    project.setModified(false);
    TPopupForm* options = frame->pageButton(ProjectPage::Options);
    options->press();
    ASSERT_NE(options->popup()->findChild<TPOFrame*>(), nullptr);
    options->popupDeactivated();
    EXPECT_FALSE(project.modified());
}

TEST(ProjectPanel, TheMenuBarIsWrittenWhenThePlayerBarPageCloses) {
    WiredBar wired;
    TKProject& project = wired.project;
    TProjectFrame* frame = wired.frame;
    const test::TempDir& dir = wired.dir;
    TPopupForm* bar = frame->pageButton(ProjectPage::PlayerBar);
    bar->press();
    auto* page = bar->popup()->findChild<TPBFrame*>();
    ASSERT_NE(page, nullptr);
    page->tabs()->setCurrentIndex(1);
    TMenuBarEditor* editor = page->menuBar();
    editor->addMenu();
    // addMenu makes the new entry the current one, so it can be renamed through currentItem.
    editor->tree()->currentItem()->setText(0, QStringLiteral("Help"));
    editor->chooseAction(int(TKMenuAction::SendEmail));
    editor->emailEdit()->setText(QStringLiteral("help@example.org"));
    // Nothing is saved by hand: closing the popup writes menu.xml into the working folder and sets
    // the menu height.
    bar->popupDeactivated();
    EXPECT_TRUE(project.modified());
    EXPECT_GT(project.menuHeight(), 10);
    // A missing or unreadable file becomes an empty document, so the size check below fails
    // instead of an empty optional being read.
    const TKMenuDocument doc = loadMenuDocument(dir / "menu.xml").value_or(TKMenuDocument{});
    ASSERT_EQ(doc.menus.size(), 1u);
    EXPECT_EQ(doc.menus[0].name, "Help");
    // The action is stored as a number in text form, SendEmail as "5", with the address in paramA.
    EXPECT_EQ(doc.menus[0].action, "5");
    EXPECT_EQ(doc.menus[0].paramA, "help@example.org");

    // Opened and closed again without a change, it marks nothing.
    project.setModified(false);
    bar->press();
    bar->popupDeactivated();
    EXPECT_FALSE(project.modified());
}

TEST(ProjectPanel, TheAudioPageAddsTheBackgroundSoundAndStoresItsSettings) {
    WiredBar wired;
    TKProject& project = wired.project;
    TProjectFrame* frame = wired.frame;
    const test::TempDir& dir = wired.dir;
    // A copy of the shared services, put back once the page is closed, since the chooser below
    // refers to locals of this test.
    const TAudioListServices saved = audioListServices();
    test::TempDir src;
    test::writeFile(src / "theme.wav", test::wav16(test::tone(330, 22050, 22050), 1, 22050));
    // Takes the place of the file dialog and returns the prepared file at once.
    audioListServices().chooseSources = [&](QWidget*, bool multiple) {
        EXPECT_FALSE(multiple) << "one background sound";
        return QStringList{QString::fromStdString((src / "theme.wav").string())};
    };
    // Set before the page opens, so the page has to carry the value through and store it again
    // unchanged.
    project.settings().soundFadeOut = 9;
    EXPECT_FALSE(frame->audioGlyphPresent());

    TPopupForm* audio = frame->pageButton(ProjectPage::Audio);
    audio->press();
    auto* page = audio->popup()->findChild<TAudioBackFrame*>();
    ASSERT_NE(page, nullptr);
    // Without a sound the page is folded; importing one unfolds it.
    EXPECT_FALSE(page->expanded());
    page->audioFrame()->importClick();
    EXPECT_TRUE(page->expanded());
    // true picks the fade-in side: soundFadeIn becomes 3 while soundFadeOut keeps its 9.
    page->fadeButton(true, 3)->click();
    audio->popupDeactivated();
    audioListServices() = saved;

    EXPECT_TRUE(project.modified());
    EXPECT_TRUE(frame->audioGlyphPresent());
    // The sound is kept under a fixed name and as MP3, whatever the source was. Its title comes
    // from the source: theme.wav gives "Theme".
    EXPECT_TRUE(std::filesystem::exists(dir / "sound.mp3"));
    EXPECT_EQ(project.settings().soundName, "Theme");
    EXPECT_EQ(project.settings().soundFadeIn, 3);
    EXPECT_EQ(project.settings().soundFadeOut, 9) << "an older code stays";

    // Opened and closed again without a change, it marks nothing.
    project.setModified(false);
    audio->press();
    audio->popupDeactivated();
    EXPECT_FALSE(project.modified());
    EXPECT_TRUE(frame->audioGlyphPresent());
}

} // namespace
} // namespace sc
