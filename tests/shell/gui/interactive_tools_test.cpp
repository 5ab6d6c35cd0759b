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
#include "objects/object_kinds.h"
#include "objects/ui/button_frame.h"
#include "objects/ui/click_zone_frame.h"
#include "objects/ui/event_action_page.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Tool numbers as the toolbar buttons carry them in their tags. The same number tells addObjectAt
// what to place, so the key checks and the placing calls must use the same constant.
constexpr int kButtonTool = 9;
constexpr int kInteractiveTools = 10;

// Returns the zone with the lowest layer index, or null when the scene has none. The pointer
// belongs to the loaded project, so it is looked up again after a reopen.
TKClickZone* firstZone(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* zone = dynamic_cast<TKClickZone*>(slide.layers().getItem(i)))
            return zone;
    return nullptr;
}

class InteractiveTools : public test::WiredMainWindow {
protected:
    void SetUp() override {
        test::shellApp();
        // The tests click with the real pointer, which needs the X session. The skip returns
        // before the window of the base class is set up.
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        registerObjectKinds();
        test::WiredMainWindow::SetUp();
    }
    // Loads a project file and makes its first scene current, so that currentSlide() can be
    // searched straight afterwards.
    void open(const fs::path& file) {
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
    }
    TKSlide* openDemo() {
        openTwoSceneProject(dir / "Demo.psc", "Demo");
        window->goToScene(0);
        return window->currentSlide();
    }
};

TEST_F(InteractiveTools, ToolPlacesAZoneWhoseFrameChangesReachTheSavedProject) {
    TKSlide* slide = openDemo();
    ASSERT_NE(slide, nullptr);

    // The Z key chooses the tool; the canvas click places the zone there.
    ASSERT_TRUE(TMainForm::toolAvailable(kInteractiveTools));
    ASSERT_TRUE(window->formKeyDown(Qt::Key_Z, Qt::NoModifier));
    EXPECT_EQ(window->toolsBar()->getDownTag(), kInteractiveTools);
    // The size is given as zero, so the zone takes its own default of 180 by 40, checked below.
    window->addObjectAt(kInteractiveTools, {100.0f, 60.0f}, {0.0f, 0.0f});
    TKClickZone* zone = firstZone(*slide);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->bounds().width(), 180.0f);
    EXPECT_EQ(zone->bounds().height(), 40.0f);

    // A QPointer turns null if the panel deletes the frame, where a plain pointer would dangle.
    QPointer<TClickZoneFrame> frame = window->propertyPanel()->findChild<TClickZoneFrame*>();
    ASSERT_NE(frame, nullptr) << "the property frame opens";
    ASSERT_TRUE(test::waitUntil([&] { return frame->isVisible(); }));
    EXPECT_EQ(frame->zone(), zone);
    // The starting state matters: a new zone has the hand cursor and reacts to a single click, so
    // each pointer click below has to change a value.
    EXPECT_TRUE(frame->btHand->down());
    EXPECT_TRUE(frame->btEvClick->down());
    EXPECT_TRUE(frame->Label1->isVisible());
    EXPECT_FALSE(frame->pfBack->buttonEnabled());
    // Placing the zone has already changed the project. Clearing the mark lets the later check
    // show that edits in the frame set it again.
    window->getCurrentProject()->setModified(false);

    test::pointerClick(frame->btHand);
    // A pointer click comes back as an event, so the value changes only once the event loop has
    // run. That is why it is waited for and not checked at once.
    ASSERT_TRUE(test::waitUntil([&] { return !zone->handCursor(); }));
    test::pointerClick(frame->btEvDblClick);
    ASSERT_TRUE(test::waitUntil([&] { return zone->clickKind() == TKClickZone::kDoubleClick; }));
    // The two click buttons exclude each other: pressing one releases the other.
    EXPECT_FALSE(frame->btEvClick->down());
    frame->edName->setText("Answer zone");
    EXPECT_TRUE(window->getCurrentProject()->modified());

    const fs::path saved = dir / "Zoned.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    // Closing first means the zone found after the reopen was read from the saved file and is not
    // the object edited above. From here on zone must not be used.
    ASSERT_TRUE(window->closeProject());
    open(saved);
    ASSERT_NE(window->currentSlide(), nullptr);
    TKClickZone* reopened = firstZone(*window->currentSlide());
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->handCursor());
    EXPECT_EQ(reopened->clickKind(), TKClickZone::kDoubleClick);
    EXPECT_EQ(reopened->name(), "Answer zone");
}

// Searches by name because the demo scene already holds a button, so the first one found could be
// the wrong one. Returns null when no button has the name.
TKButton* namedButton(TKSlide& slide, const std::string& name) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* button = dynamic_cast<TKButton*>(slide.layers().getItem(i));
            button && button->name() == name)
            return button;
    return nullptr;
}

// The button's tool, its frame, and the action of its press event edited
// through the event toolbar and the Action popup.
TEST_F(InteractiveTools, ButtonToolAndItsPressActionReachTheSavedProject) {
    TKSlide* slide = openDemo();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(window->formKeyDown(Qt::Key_U, Qt::NoModifier));
    EXPECT_EQ(window->toolsBar()->getDownTag(), kButtonTool);
    // Again a zero size, which leaves the button's size to the tool.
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
    // The name reaches the button within setText itself, so no wait is needed before the check.
    frame->edName->setText("Next button");
    EXPECT_EQ(button->name(), "Next button");

    // The press event: its Action popup edits the event's action.
    auto* press = window->findChild<TToolBtn*>(QStringLiteral("btSuccess"));
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return press->isVisible(); })) << "the event toolbar shows";
    test::pointerClick(press);
    // Choosing an event can change what the property panel shows, so the frame is looked up again
    // before its Action field is used.
    frame = window->propertyPanel()->findChild<TButtonFrame*>();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return frame->pfAction->isVisible(); }));
    test::pointerClick(frame->pfAction);
    // The popup opens from the event loop, and instance() is null until it exists.
    ASSERT_TRUE(test::waitUntil([] { return TEvActionFrame::instance() != nullptr; }));
    TEvActionFrame* page = TEvActionFrame::instance();
    // The action code serves directly as the row of the combo box, so the rows must stay in the
    // order of the codes. The check after the reopen compares the stored code with the same
    // constant.
    page->cbAction->setCurrentIndex(TKClickAction::kGoToUrl);
    page->edURL->setText("https://example.org/next");
    // A click outside the popup closes it. The caption and the stored action are read only after
    // instance() is null again.
    test::pointerClick(window->canvas(), QPoint(10, 10));
    ASSERT_TRUE(test::waitUntil([] { return TEvActionFrame::instance() == nullptr; }));
    EXPECT_EQ(frame->pfAction->caption(), "Go To URL");

    // Editing the press event must leave the button's own name alone. The name is also what finds
    // the button after the reopen.
    EXPECT_EQ(button->name(), "Next button");
    EXPECT_EQ(button->event(kEventSuccess).action.text, "https://example.org/next");
    const fs::path saved = dir / "Pressed.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    ASSERT_TRUE(window->closeProject());
    open(saved);
    // Finding the button by its new name already shows that the name was saved. The checks below
    // cover the action's code and its address.
    TKButton* reopened = namedButton(*window->currentSlide(), "Next button");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->event(kEventSuccess).action.code, TKClickAction::kGoToUrl);
    EXPECT_EQ(reopened->event(kEventSuccess).action.text, "https://example.org/next");
}

} // namespace
} // namespace sc
