// SPDX-License-Identifier: GPL-3.0-or-later
// The character direction panel and the scene's character page in the
// program: the panel follows the current scene's character, a drag on the
// Eyes pad records while the scene plays, and Add puts the item on the
// character's track.
#include "characters/character.h"
#include "characters/ui/character_controller_frame.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_look.h"
#include "characters/ui/slide_char_frame.h"
#include "common/ui/popup_button.h"
#include "model/ui/slide_form.h"
#include "shell_gui_support.h"
#include "status_assert.h"
#include "timeline/timeline.h"
#include "timeline/ui/character_tracks_painter.h"
#include "timeline/ui/timeline_frame.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs the character direction panel inside a live main window, on a project that is first written
// to disk and then opened. One test drags on the Eyes pad while the scene plays, adds the
// recording to the character's track and finds it again through the timeline. The other switches
// the character off and on from the scene's page and watches the panel follow. Painting and
// playback need the event loop, so spinUntil keeps processing events until a condition holds or
// its time is up.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the last round still counts although the
    // time has run out.
    return done();
}

class CharacterPanelInProgram : public test::WiredMainWindow {
protected:
    // Returns the character of the opened scene, not the one built here, or null when there is no
    // current slide or it has no such character.
    TKCharacter* openCharacterScene() {
        const auto file = dir / "Direct.psc";
        {
            // The inner block ends the building project before the window opens the same file.
            auto project = test::makeProject(dir / "made", file);
            project->rename("Direct");
            std::unique_ptr<TKSlide> slide = project->newSlide("Scene 1");
            test::fillScene(*slide, 3, 3, 320, 200);
            slide->setLength(300);
            auto* c = dynamic_cast<TKCharacter*>(slide->character());
            c->setEnabled(true);
            c->setModelName("Amy");
            project->slides().append(std::move(slide));
            // EXPECT and not ASSERT, since the function returns a value.
            EXPECT_TRUE(test::isOk(project->saveToFile()));
            project->cleanup();
        }
        // Switched on before the project opens, so that the panel may show whatever the stored
        // setting was.
        programSettings().setCharacterPanelVisible(true);
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
        TKSlide* slide = window->currentSlide();
        return slide ? dynamic_cast<TKCharacter*>(slide->character()) : nullptr;
    }
};

TEST_F(CharacterPanelInProgram, ThePadRecordsWhileTheScenePlaysAndAddPutsTheItemOnTheTrack) {
    TKCharacter* c = openCharacterScene();
    ASSERT_NE(c, nullptr);
    auto* panel = window->findChild<TCharacterDirectFrame*>();
    ASSERT_NE(panel, nullptr) << "the stand-in is still there";
    EXPECT_EQ(panel->character(), c);
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }, 2000));
    auto* timeline = dynamic_cast<TKTimeline*>(&window->timeline().sceneTimeline());
    ASSERT_NE(timeline, nullptr);
    timeline->setPlayhead(30);

    // The recording time comes from the clock the tab is given: frames the
    // canvas draws meanwhile only say when to sample.
    int64_t now = 0;
    // The lambda reads now by reference. It stays 0 through the press and jumps to 1000 after the
    // move, so the recording lasts exactly one second by this clock.
    panel->context().clockMs = [&] { return now; };
    panel->showTab(TCharacterDirectFrame::Eyes);
    TCharacterDirectLookFrame& eyes = *panel->eyesTab();
    eyes.setSpeed(100);
    QWidget* image = eyes.pad()->findChild<QWidget*>(QStringLiteral("Image32"));
    ASSERT_NE(image, nullptr);
    const QPoint centre(TCharacterControllerFrame::kCenter, TCharacterControllerFrame::kCenter);
    QTest::mousePress(image, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(eyes.pad()->recording());
    EXPECT_TRUE(timeline->playing());
    // Built by hand to state a drag: no button changes, the left one is held. The point lies 90
    // pixels above the centre, since y grows downwards.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(0, -90)),
                     image->mapToGlobal(QPointF(centre + QPoint(0, -90))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(image, &move);
    now = 1000;
    // The scene reaches new frames and draws the character at each.
    const int32_t from = timeline->getPlayhead();
    // Waits for the playhead to pass more than three frames, which gives the canvas several
    // drawings to sample at.
    ASSERT_TRUE(spinUntil([&] { return timeline->getPlayhead() > from + 3; }, 5000));
    QTest::mouseRelease(image, Qt::LeftButton, {}, centre + QPoint(0, -90));
    EXPECT_FALSE(timeline->playing());
    // Letting go ends playback and puts the playhead back where the recording began.
    EXPECT_EQ(timeline->getPlayhead(), 30);
    // One second of the test's clock makes 30 samples, however long the machine took to play the
    // frames.
    ASSERT_EQ(eyes.samples().size(), 30u);
    EXPECT_GT(eyes.samples().back()[0], 5.0f); // looking up
    EXPECT_EQ(panel->tabTextColor(TCharacterDirectFrame::Eyes), QColor(255, 0, 0));

    // Kept for looking at; nothing is compared with it.
    QImage look = window->grab().toImage();
    look.save(QString::fromStdString((test::artifactsDir() / "character_panel.png").string()));

    QTest::mouseClick(eyes.btAdd, Qt::LeftButton);
    ASSERT_EQ(c->eyesTrack().count(), 1);
    // The item starts at the playhead position of the recording, frame 30.
    EXPECT_EQ(c->eyesTrack().getItem(0)->start, 30);
    EXPECT_TRUE(window->getCurrentProject()->modified());
    window->timeline().stopPreview();
    timeline->stop();

    // A click on the item in the timeline opens its tab.
    panel->showTab(TCharacterDirectFrame::Head);
    auto* frame = window->findChild<TKTimelineFrame*>();
    ASSERT_NE(frame, nullptr);
    const TKCharacterEyes& item = *c->eyesTrack().getItem(0);
    const QRect bar = characterItemRect(*timeline, kTrackEyes, item.start, item.end, true);
    // The press goes to the middle of the item's bar. The Head tab was chosen beforehand, so
    // finding Eyes open proves that the press switched it.
    ASSERT_TRUE(frame->pressCharacterItem(bar.center(), false, false, {}));
    EXPECT_EQ(panel->currentTab(), TCharacterDirectFrame::Eyes);
    panel->showTab(TCharacterDirectFrame::Pose);
    QApplication::processEvents();
    window->grab().toImage().save(
        QString::fromStdString((test::artifactsDir() / "character_panel_pose.png").string()));
}

TEST_F(CharacterPanelInProgram, TheScenePageTakesTheCharacterAwayAndBack) {
    TKCharacter* c = openCharacterScene();
    ASSERT_NE(c, nullptr);
    auto* panel = window->findChild<TCharacterDirectFrame*>();
    ASSERT_NE(panel, nullptr);
    const TSlidePage& page = slidePages()[size_t(TSlidePageKind::Character)];
    ASSERT_TRUE(page.create);
    TPopupWindow popup(window.get());
    auto* frame = qobject_cast<TSlideCharFrame*>(page.create(popup, *window->currentSlide()));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->cbStyle->currentText(), QStringLiteral("Amy"));
    // The first entry means no character: the scene's character is disabled, not removed, and the
    // panel lets go of it.
    frame->cbStyle->setCurrentIndex(0);
    EXPECT_FALSE(c->enabled());
    EXPECT_EQ(panel->character(), nullptr);
    EXPECT_TRUE(spinUntil([&] { return !panel->isVisible(); }, 2000));
    // Choosing a model by name brings back the same character object, now with the other model.
    frame->cbStyle->setCurrentIndex(frame->cbStyle->findText(QStringLiteral("Joey")));
    EXPECT_EQ(panel->character(), c);
    EXPECT_EQ(c->getModelName(), "Joey");
    EXPECT_TRUE(page.close(frame, *window->currentSlide()));
}

} // namespace
} // namespace sc
