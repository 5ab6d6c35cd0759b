// SPDX-License-Identifier: GPL-3.0-or-later
// The note and text tools of the main window: the tool places the object with
// a click on the canvas, its property frame opens, and a value changed there
// reaches the saved project.
#include "common/ui/scene_canvas.h"
#include "common/ui/toolbar.h"
#include "common/ui/value_controls.h"
#include "model/slide.h"
#include "objects/note.h"
#include "objects/text_object.h"
#include "objects/ui/background_box_page.h"
#include "objects/ui/note_frame.h"
#include "objects/ui/text_frame.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the note and text tools through a real X session. The fixture opens a two-scene project
// in a live main window and closes everything again afterwards. Each test arms a tool by its key,
// clicks the canvas through xdotool, polls until the object turns up among the slide's layers,
// edits it through its property frame, then saves, closes and reopens the project to compare. The
// polling keeps the event loop running, since click, object and frame arrive as events. Slide and
// object pointers belong to the open project, so a value needed after the reopening is copied
// before it.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of 0. The limit is looked at only between polls, and a slow condition can overrun
        // it.
        if (clock.elapsed() > ms)
            return false;
        // qWait processes events while it waits. A plain sleep would keep the window from handling
        // the very click the condition waits for.
        QTest::qWait(20);
    }
    return true;
}

// Makes a real pointer click through the X server instead of sending a Qt event, so the widget
// must be on screen and uncovered at that point. xdotool works in screen coordinates, hence the
// mapping to global.
void clickAt(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QProcess x;
    // One xdotool call runs the whole chain: --sync waits until the pointer has arrived, then
    // comes a pause of 0.1 s, then button 1, the left one, is clicked.
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("click"), QStringLiteral("1")});
    // A loaded machine may take long to answer.
    x.waitForFinished(60000);
    // waitForFinished blocks without running this thread's event loop, so the click is handled
    // only here.
    QTest::qWait(100);
}

// Answers the object with the lowest layer index that is a K or derived from it, or null if there
// is none. The slide keeps ownership.
template <class K> K* firstOf(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* o = dynamic_cast<K*>(slide.layers().getItem(i)))
            return o;
    return nullptr;
}

class NoteAndTextTools : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        // The skip returns from SetUp before the window is made, which is why TearDown checks for
        // a null window.
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const fs::path demo = dir / "Demo.psc";
        test::writeTwoSceneProject(dir / "made", demo, "Demo");
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(demo.string())); });
        window->updateWorkspace();
        window->goToScene(0);
    }
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                // Marked as unmodified first, so that closing meets no unsaved change. The loop
                // relies on each closeProject() lowering the count.
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
        // The command and panel tables are shared by the whole process. They are emptied only
        // after the window is gone, and the next test wires them anew.
        shellCommands() = ShellCommands();
        shellPanelFactories() = ShellPanelFactories();
    }

    // Arms the tool by its key and clicks the canvas centre.
    void place(int key, int tool) {
        // The checks before the click tell a tool that was not armed from one that was armed but
        // placed nothing.
        ASSERT_TRUE(window->toolsBar()->getButtonEnabled(tool));
        ASSERT_TRUE(window->formKeyDown(key, Qt::NoModifier));
        ASSERT_EQ(window->toolsBar()->getDownTag(), tool);
        clickAt(window->canvas(), window->canvas()->rect().center());
    }

    // Answers the first slide of the project as read back from disk, or null. Pointers into the
    // project open before the call must not be used after it. The checks are EXPECTs because an
    // ASSERT cannot stand in a function that returns a value.
    TKSlide* saveAndReopen() {
        const fs::path saved = dir / "Saved.psc";
        test::closeProgressWindows(
            [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
        EXPECT_TRUE(fs::is_regular_file(saved));
        EXPECT_TRUE(window->closeProject());
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(saved.string())); });
        window->updateWorkspace();
        window->goToScene(0);
        return window->currentSlide();
    }

    // Declared before the window, so it is destroyed after it and the files outlast their user.
    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(NoteAndTextTools, TheNoteToolPlacesANoteWhoseFrameRenamesIt) {
    place(Qt::Key_N, 1);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(waitUntil([&] { return firstOf<TKNote>(*slide) != nullptr; }));
    TKNote* note = firstOf<TKNote>(*slide);
    EXPECT_EQ(note->noteKind(), kNoteNormal);
    EXPECT_FALSE(note->skin().isNull()) << "the generated Classic skin is worn";
    TNoteFrame* frame = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each poll, since the panel may get its frame only after the object
        // exists. The last find stays in `frame` for the test.
        frame = window->propertyPanel()->findChild<TNoteFrame*>();
        return frame && frame->isVisible();
    }));
    // Setting the text is enough: the note has the new name at once, without Enter or a change of
    // focus.
    frame->edName->setText(QStringLiteral("Welcome note"));
    EXPECT_EQ(note->name(), "Welcome note");
    EXPECT_TRUE(window->getCurrentProject()->modified());

    // A copy, because `note` goes with the project that saveAndReopen() closes.
    const std::string style = note->style();
    TKSlide* reopened = saveAndReopen();
    ASSERT_NE(reopened, nullptr);
    TKNote* again = firstOf<TKNote>(*reopened);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name(), "Welcome note");
    EXPECT_EQ(again->style(), style);
}

TEST_F(NoteAndTextTools, TheTextToolPlacesATextWhoseBoxPageChangesIt) {
    place(Qt::Key_T, 2);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(waitUntil([&] { return firstOf<TKText>(*slide) != nullptr; }));
    TKText* text = firstOf<TKText>(*slide);
    TTextFrame* frame = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        frame = window->propertyPanel()->findChild<TTextFrame*>();
        return frame && frame->isVisible();
    }));
    frame->pfBack->press();
    ASSERT_TRUE(
        waitUntil([] { return TBG2Frame::instance() && TBG2Frame::instance()->isVisible(); }));
    // The page is reached through its one shared instance, which exists only while the popup is
    // open. That is why the test waits for it after press() and before this line.
    TBG2Frame* page = TBG2Frame::instance();
    int padding = 11;
    emit page->gbPadding->positionChange(padding);
    page->gbPadding->setPosition(padding);
    // Ends the popup as a loss of focus would. From here `page` must not be used: the check below
    // finds the instance already null.
    frame->pfBack->popupDeactivated();
    EXPECT_EQ(text->box().padding, 11);
    EXPECT_EQ(TBG2Frame::instance(), nullptr);

    const std::string words = text->text();
    TKSlide* reopened = saveAndReopen();
    ASSERT_NE(reopened, nullptr);
    TKText* again = firstOf<TKText>(*reopened);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->box().padding, 11);
    EXPECT_EQ(again->text(), words);
}

} // namespace
} // namespace sc
