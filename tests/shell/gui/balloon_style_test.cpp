// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon's style popup in the main window, driven by real pointer clicks
// through the X server so that the window manager activates and deactivates
// the nested popups as it does for a user.
#include "common/ui/colour_button.h"
#include "common/ui/scene_canvas.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/style_list_page.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Places a balloon in a real main window, picks its fill colour through two nested popups and
// checks that the colour survives saving and reopening. Clicks are sent by xdotool, a separate
// process, so their effects are polled with waitFor, which keeps the Qt event loop turning until a
// condition holds or time runs out. The fixture builds the window before the test and afterwards
// closes its projects and resets the global command tables. The modified flag is cleared before
// the popup opens, so that the later check on it sees the colour change and not the placing of the
// balloon.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds at once,
        // whatever ms is.
        if (clock.elapsed() > ms)
            return false;
        // qWait processes events while it waits; a plain sleep would leave the X events
        // undelivered and the condition could not change.
        QTest::qWait(20);
    }
    return true;
}

// Moves the pointer to a point of a widget and clicks there.
void click(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QProcess x;
    // One xdotool process runs the whole chain, which fixes the order: move, wait for the pointer
    // to arrive, pause 0.1 s, press button 1.
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("click"), QStringLiteral("1")});
    // waitForFinished does not run the GUI event loop, so the click is handled during the qWait
    // that follows.
    x.waitForFinished(5000);
    QTest::qWait(100);
}

void click(QWidget* widget) {
    click(widget, widget->rect().center());
}

// Takes the balloon with the lowest layer index; layers of other kinds fail the cast and are
// passed over. Null when the slide has none.
TKBalloon* firstBalloon(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* balloon = dynamic_cast<TKBalloon*>(slide.layers().getItem(i)))
            return balloon;
    return nullptr;
}

class BalloonStyle : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        // A skip leaves SetUp before the window is made, and TearDown still runs, hence its test
        // for a null window.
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
        if (window)
            while (window->projects().count() > 0) {
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        // The window goes first, while the command and panel tables it was built with are still
        // filled.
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

    // Declared before the window, so the folder is destroyed after it.
    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(BalloonStyle, TheFillColourIsPickedFromTheNestedDropDownAndSaved) {
    const fs::path demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    open(demo);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    window->addObjectAt(0, {120.0f, 80.0f}, {0.0f, 0.0f});
    TKBalloon* balloon = firstBalloon(*slide);
    ASSERT_NE(balloon, nullptr);
    balloon->setStyle("custom");
    QPointer<TBalloonFrame> frame = window->propertyPanel()->findChild<TBalloonFrame*>();
    ASSERT_NE(frame, nullptr);
    frame->setBalloon(balloon);
    window->getCurrentProject()->setModified(false);

    click(frame->pfStyle);
    // instance() is null while no style page exists, so the pointer is tested before isVisible.
    ASSERT_TRUE(waitFor([] { return TLFrame::instance() && TLFrame::instance()->isVisible(); }))
        << "the style popup opens";
    TColorBtn* fill = TLFrame::instance()->cpCustomBodyColor;
    ASSERT_TRUE(fill->isVisible());

    // Opening the colour drop-down moves the activation from the style popup
    // to the drop-down; both stay open.
    click(fill);
    ASSERT_TRUE(waitFor([&] { return fill->dropDown()->isVisible(); }));
    // Popups may react late to a change of activation. The pause gives a wrong closing time to
    // happen before the checks.
    QTest::qWait(300);
    ASSERT_NE(TLFrame::instance(), nullptr) << "the style popup stays open";
    ASSERT_TRUE(fill->dropDown()->isVisible());

    // A palette cell away from the current colour.
    TColorBtnFrame* palette = fill->frame();
    // A point in column 15, row 3 of the palette, six pixels in from the cell's corner.
    QPoint cell(TColorBtnFrame::kCell * 15 + 6, TColorBtnFrame::kCell * 3 + 6);
    TColor wanted = palette->paletteColourAt(cell);
    // Choosing the colour the balloon already has would prove nothing, so the pick then moves four
    // rows down.
    if (wanted == balloon->customBodyColor()) {
        cell.ry() += TColorBtnFrame::kCell * 4;
        wanted = palette->paletteColourAt(cell);
    }
    ASSERT_NE(wanted, balloon->customBodyColor());
    // paletteColourAt counts from the palette's corner but the click counts from the frame's, so
    // kPaletteAt is added.
    click(palette, cell + TColorBtnFrame::kPaletteAt);
    ASSERT_TRUE(waitFor([&] { return !fill->dropDown()->isVisible(); }));
    EXPECT_EQ(balloon->customBodyColor(), wanted);
    EXPECT_EQ(fill->selectedColor(), wanted);
    QTest::qWait(300);
    ASSERT_NE(TLFrame::instance(), nullptr) << "choosing a colour keeps the style popup open";
    EXPECT_TRUE(frame->pfStyle->popup()->isVisible());

    // A click elsewhere in the window closes the style popup, and the
    // change marks the project modified.
    QPointer<TPopupWindow> popup = frame->pfStyle->popup();
    click(window->canvas(), QPoint(10, 10));
    // The popup may be deleted or just hidden. The QPointer turns null in the first case, so both
    // count as closed.
    ASSERT_TRUE(waitFor([&] { return !popup || !popup->isVisible(); }));
    EXPECT_EQ(TLFrame::instance(), nullptr);
    EXPECT_TRUE(window->getCurrentProject()->modified());

    const fs::path saved = dir / "Styled.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    // Closing before opening again means the balloon checked below was read from the file.
    ASSERT_TRUE(window->closeProject());
    open(saved);
    ASSERT_NE(window->currentSlide(), nullptr);
    TKBalloon* reopened = firstBalloon(*window->currentSlide());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->customBodyColor(), wanted);
    EXPECT_EQ(reopened->style(), "custom");
}

} // namespace
} // namespace sc
