// SPDX-License-Identifier: GPL-3.0-or-later
// The balloon's speech popup in the main window, driven by pointer clicks
// through the X server: the page speaks the balloon's text with the
// installed synthesizer and the clip reaches the saved project.
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/scene_canvas.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/speech_page.h"
#include "platform/speech_synth.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Takes a balloon's text through the speech popup to a clip in a saved project, then reopens the
// file to find it there. The clicks come from another process through the X server, so their
// effects arrive some time after click() returns. waitFor() bridges that gap: it tests the
// condition first, runs the event loop for 20 ms between tries, and gives false once the time is
// over. The fixture skips the test without an X session or a synthesizer.
bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Moves the pointer to a point of a widget and clicks there.
void click(QWidget* widget, QPoint at) {
    // xdotool works in screen coordinates, not in those of the widget.
    const QPoint global = widget->mapToGlobal(at);
    QProcess x;
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("click"), QStringLiteral("1")});
    // This wait does not run the window's event loop, so the click is handled in the 100 ms that
    // follow.
    x.waitForFinished(5000);
    QTest::qWait(100);
}

// Gives the balloon in the lowest layer, or null when the slide has none.
TKBalloon* firstBalloon(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* balloon = dynamic_cast<TKBalloon*>(slide.layers().getItem(i)))
            return balloon;
    return nullptr;
}

class SpeechPopup : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        // True for a variable that is unset as well as for an empty one.
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        if (!systemSpeechSynth().isAvailable())
            GTEST_SKIP() << "no speech synthesizer installed";
        registerObjectKinds();
        // Wired before the window is made, so that the commands and panels are there when
        // formCreate() runs.
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no window has been made.
        if (window)
            while (window->projects().count() > 0) {
                // With the flag cleared, closing has no changes to ask about.
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
        // The wiring is global, so it is emptied for the next test, after the window that used it
        // is gone.
        shellCommands() = ShellCommands();
        shellPanelFactories() = ShellPanelFactories();
    }

    // Leaves the first scene current, which is where the callers look for the balloon.
    void open(const fs::path& file) {
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
    }

    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
};

TEST_F(SpeechPopup, TheBalloonSpeaksItsTextFromThePopupAndTheClipIsSaved) {
    const fs::path demo = dir / "Demo.psc";
    test::writeTwoSceneProject(dir / "made", demo, "Demo");
    open(demo);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    window->addObjectAt(0, {120.0f, 80.0f}, {0.0f, 0.0f});
    TKBalloon* balloon = firstBalloon(*slide);
    ASSERT_NE(balloon, nullptr);
    balloon->setText(
        buildRTFFromText("Click the button", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
    QPointer<TBalloonFrame> frame = window->propertyPanel()->findChild<TBalloonFrame*>();
    ASSERT_NE(frame, nullptr);
    frame->setBalloon(balloon);
    EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphNoSpeech));

    click(frame->pfTTS, frame->pfTTS->rect().center());
    QPointer<TTTSFrame> page;
    ASSERT_TRUE(waitFor([&] {
        // Looked up again at each try, since there may be no popup yet. The QPointer turns null if
        // the page is deleted.
        page = frame->pfTTS->popup() ? frame->pfTTS->popup()->findChild<TTTSFrame*>() : nullptr;
        return page && page->isVisible();
    })) << "the speech popup opens";
    EXPECT_EQ(page->ckApplyToAll->caption(), "Apply to all balloons");
    ASSERT_TRUE(page->ckTextToSpeech->isEnabled());

    // The voice menu lists the synthesizer's voices.
    page->ppmTTSPopup();
    // One entry for each voice and two more.
    EXPECT_EQ(page->ppmTTS->actions().size(), qsizetype(systemSpeechSynth().voices().size() + 2));

    // Aims 8 pixels from the left edge at half height, and not at the middle of the control.
    click(page->ckTextToSpeech, QPoint(8, page->ckTextToSpeech->height() / 2));
    // Speaking goes on after the click has returned, so the clip is waited for.
    ASSERT_TRUE(waitFor([&] { return balloon->hasSpeech(); })) << "the text is spoken";
    ASSERT_FALSE(page.isNull()) << "the popup stays open while speaking";
    ASSERT_TRUE(waitFor([&] { return page && page->lbTime->text() != "00:00:000"; }));
    EXPECT_EQ(page->pageIndex(), 1);
    EXPECT_TRUE(frame->pfTTS->popup()->isVisible());

    // A click on the frame's name box closes the popup; the glyph shows
    // the speech.
    QPointer<TPopupWindow> popup = frame->pfTTS->popup();
    click(frame->edName, frame->edName->rect().center());
    // The popup may be deleted or just hidden; either counts as closed.
    ASSERT_TRUE(waitFor([&] { return !popup || !popup->isVisible(); }));
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->pfTTS->leftGlyph(), TBalloonFrame::glyph(TBalloonFrame::kGlyphSpeech));
    EXPECT_TRUE(window->getCurrentProject()->modified());

    // A new path: Demo.psc was written before the balloon existed, so a clip found later must come
    // from this save.
    const fs::path saved = dir / "Spoken.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    // Closing first makes the reopened balloon come from the file. The old balloon and slide
    // pointers must not be used after this.
    ASSERT_TRUE(window->closeProject());
    open(saved);
    ASSERT_NE(window->currentSlide(), nullptr);
    TKBalloon* reopened = firstBalloon(*window->currentSlide());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->hasSpeech());
}

} // namespace
} // namespace sc
