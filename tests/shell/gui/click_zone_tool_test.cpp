// SPDX-License-Identifier: GPL-3.0-or-later
// The click zone through the main window: its tool places a zone, the
// zone's property frame opens in the property panel, and values changed
// there (by real pointer clicks) are in the saved project.
#include "common/bitmap.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "model/slide.h"
#include "objects/button.h"
#include "objects/click_zone.h"
#include "objects/ui/button_frame.h"
#include "objects/ui/event_action_page.h"
#include "objects/object_kinds.h"
#include "objects/ui/click_zone_frame.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Places a click zone and a button through the main window, changes them in their property frames
// and checks that the changes come back from the saved project. A key chooses the tool and
// addObjectAt stands for the canvas click, while buttons in the frames are pressed by real pointer
// clicks from xdotool. Those arrive from another process, so the tests wait for the model or the
// widgets to change before going on. Both tests end alike: save under a new name, close, reopen,
// find the object again and compare it.
constexpr int kButtonTool = 9;
constexpr int kClickZoneTool = 10;

bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Checked after the condition, so a call succeeds at once if there is nothing to wait for;
        // ms bounds the waiting between polls.
        if (clock.elapsed() > ms)
            return false;
        // Runs the event loop for 20 ms, in which the clicks and popup changes being waited for
        // are handled.
        QTest::qWait(20);
    }
    return true;
}

void click(QWidget* widget, QPoint at) {
    // xdotool moves the pointer in screen coordinates, so the widget's own point is converted
    // first.
    const QPoint global = widget->mapToGlobal(at);
    QProcess x;
    // The pause between moving and pressing lets the window under the pointer notice it before the
    // button goes down.
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("click"), QStringLiteral("1")});
    x.waitForFinished(5000);
    // The GUI thread was blocked while xdotool ran; this lets it take in the press and release.
    QTest::qWait(100);
}

void click(QWidget* widget) {
    click(widget, widget->rect().center());
}

// Searches from layer 0 upwards and returns the first zone, or null if the slide has none.
TKClickZone* firstZone(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* zone = dynamic_cast<TKClickZone*>(slide.layers().getItem(i)))
            return zone;
    return nullptr;
}

// Needs a running X session and is skipped elsewhere. Each test gets a new window and its own
// folder, and leaves no project or wired command behind for the next.
class ClickZoneTool : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        registerObjectKinds();
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // After a skip there is no window, yet TearDown is still called.
        if (window)
            while (window->projects().count() > 0) {
                // Cleared so that changes left by a test that stopped halfway do not count as
                // unsaved when the project closes.
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
        shellCommands() = ShellCommands();
        shellPanelFactories() = ShellPanelFactories();
    }
    void open(const fs::path& file) {
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
    }

    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(ClickZoneTool, ToolPlacesAZoneWhoseFrameChangesReachTheSavedProject) {
    const fs::path demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    open(demo);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);

    // The Z key chooses the tool; the canvas click places the zone there.
    ASSERT_TRUE(TMainForm::toolAvailable(kClickZoneTool));
    // The key goes straight to the form's handler, so this step does not depend on which widget
    // has the focus.
    ASSERT_TRUE(window->formKeyDown(Qt::Key_Z, Qt::NoModifier));
    EXPECT_EQ(window->toolsBar()->getDownTag(), kClickZoneTool);
    window->addObjectAt(kClickZoneTool, {100.0f, 60.0f}, {0.0f, 0.0f});
    TKClickZone* zone = firstZone(*slide);
    ASSERT_NE(zone, nullptr);
    // Placed with a zero second pair, the zone gets its default size of 180 by 40.
    EXPECT_EQ(zone->bounds().width(), 180.0f);
    EXPECT_EQ(zone->bounds().height(), 40.0f);

    // A QPointer, so a frame that the panel deletes reads as null instead of dangling.
    QPointer<TClickZoneFrame> frame = window->propertyPanel()->findChild<TClickZoneFrame*>();
    ASSERT_NE(frame, nullptr) << "the property frame opens";
    ASSERT_TRUE(waitFor([&] { return frame->isVisible(); }));
    EXPECT_EQ(frame->zone(), zone);
    // The starting state matters: the clicks below must change it, so the hand and the single
    // click have to be on beforehand.
    EXPECT_TRUE(frame->btHand->down());
    EXPECT_TRUE(frame->btEvClick->down());
    EXPECT_TRUE(frame->Label1->isVisible());
    EXPECT_FALSE(frame->pfBack->buttonEnabled());
    // Placing the zone changed the project too; with the flag cleared, the later check sees the
    // edits in the frame.
    window->getCurrentProject()->setModified(false);

    click(frame->btHand);
    ASSERT_TRUE(waitFor([&] { return !zone->handCursor(); }));
    click(frame->btEvDblClick);
    // Waits on the zone itself, not on the button, so the value is known to have reached the
    // model.
    ASSERT_TRUE(waitFor([&] { return zone->clickKind() == TKClickZone::kDoubleClick; }));
    // The two event buttons exclude each other: pressing one releases the other.
    EXPECT_FALSE(frame->btEvClick->down());
    frame->edName->setText("Answer zone");
    EXPECT_TRUE(window->getCurrentProject()->modified());

    const fs::path saved = dir / "Zoned.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    // With the project closed, the zone found below can come from nowhere but the file.
    ASSERT_TRUE(window->closeProject());
    open(saved);
    ASSERT_NE(window->currentSlide(), nullptr);
    TKClickZone* reopened = firstZone(*window->currentSlide());
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->handCursor());
    EXPECT_EQ(reopened->clickKind(), TKClickZone::kDoubleClick);
    EXPECT_EQ(reopened->name(), "Answer zone");
}

// Finds a button by its name, since the demo scene already has one and the first button need not
// be the new one. Null if no name matches.
TKButton* namedButton(TKSlide& slide, const std::string& name) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* button = dynamic_cast<TKButton*>(slide.layers().getItem(i));
            button && button->name() == name)
            return button;
    return nullptr;
}

// The button's tool, its frame, and the action of its press event edited
// through the event toolbar and the Action popup.
TEST_F(ClickZoneTool, ButtonToolAndItsPressActionReachTheSavedProject) {
    const fs::path demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    open(demo);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(window->formKeyDown(Qt::Key_U, Qt::NoModifier));
    EXPECT_EQ(window->toolsBar()->getDownTag(), kButtonTool);
    // The second pair is again zero, so the button is placed as by a plain click.
    window->addObjectAt(kButtonTool, {60.0f, 40.0f}, {0.0f, 0.0f});
    // The demo scene has a button of its own: the new one is the current object.
    auto* button = dynamic_cast<TKButton*>(slide->currentObject());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->style(), "Outlined");
    EXPECT_FALSE(isEmptyBitmap(button->skin(TKButton::kUp))) << "the generated skin is found";

    QPointer<TButtonFrame> frame = window->propertyPanel()->findChild<TButtonFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->button(), button);
    EXPECT_TRUE(frame->Label1->isVisible());
    // Sets the name the button is searched by after reopening; it reaches the model at once.
    frame->edName->setText("Next button");
    EXPECT_EQ(button->name(), "Next button");

    // The press event: its Action popup edits the event's action.
    auto* press = window->findChild<TToolBtn*>(QStringLiteral("btSuccess"));
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(waitFor([&] { return press->isVisible(); })) << "the event toolbar shows";
    click(press);
    // Looked up again after the event was chosen, so the test does not count on the panel having
    // kept the same frame.
    frame = window->propertyPanel()->findChild<TButtonFrame*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(waitFor([&] { return frame->pfAction->isVisible(); }));
    click(frame->pfAction);
    // The page exists just as long as its popup is open, so instance() tells both the opening here
    // and the closing below.
    ASSERT_TRUE(waitFor([] { return TEvActionFrame::instance() != nullptr; }));
    TEvActionFrame* page = TEvActionFrame::instance();
    // The action code serves as the row index: the list's rows follow the order of the codes.
    page->cbAction->setCurrentIndex(TKClickAction::kGoToUrl);
    page->edURL->setText("https://example.org/next");
    // A click on the canvas, outside the popup, closes it; there is no separate button to confirm
    // the entry.
    click(window->canvas(), QPoint(10, 10));
    ASSERT_TRUE(waitFor([] { return TEvActionFrame::instance() == nullptr; }));
    EXPECT_EQ(frame->pfAction->caption(), "Go To URL");

    // Editing the event's action must leave the button's other properties alone.
    EXPECT_EQ(button->name(), "Next button");
    EXPECT_EQ(button->event(kEventSuccess).action.text, "https://example.org/next");
    const fs::path saved = dir / "Pressed.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    ASSERT_TRUE(window->closeProject());
    open(saved);
    TKButton* reopened = namedButton(*window->currentSlide(), "Next button");
    ASSERT_NE(reopened, nullptr);
    // Code and text are stored separately, so both are compared.
    EXPECT_EQ(reopened->event(kEventSuccess).action.code, TKClickAction::kGoToUrl);
    EXPECT_EQ(reopened->event(kEventSuccess).action.text, "https://example.org/next");
}

} // namespace
} // namespace sc
