// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline view's narrate button with a microphone of the test.
#include "common/ui/tool_buttons.h"
#include "fake_microphone.h"
#include "message_box_answers.h"
#include "recording/wave_to_mp3.h"
#include "timeline/narration.h"
#include "timeline_ui_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TimelineScene;

// Runs narration through the timeline view's button, with a fake microphone behind the device that
// the recorder opens. NarratedFrame installs that device, attaches a scene to the view and finds
// the button; the tests then click it and poll with waitFor, which keeps the event loop turning
// while recording and encoding go on. The device setting is shared by the whole program, so the
// fixture clears it again when it goes. The host hands the view the slide that the finished clip
// is added to.
class SceneHost : public TKTimelineHost {
public:
    explicit SceneHost(TKSlide& slide) : m_slide(slide) {}
    TKSlide* boundScene() const override { return &m_slide; }

private:
    // Not owned, so the slide has to outlive the host. Being a reference, it also lets the const
    // boundScene answer a pointer through which the slide can be changed.
    TKSlide& m_slide;
};

// Answers true as soon as the condition holds and false once the limit has passed. The condition
// is tried before the clock is read, so one that already holds returns without any event being
// handled.
bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        // Handles events while it waits. A plain sleep would hold up the very events that the
        // conditions depend on.
        QTest::qWait(5);
    }
    return true;
}

struct NarratedFrame {
    explicit NarratedFrame(bool device) {
        // Without a device nothing is set, and the test relies on the empty setting left by the
        // destructor of the fixture before it.
        if (device)
            narrationDevice() = {test::FakeMicrophone::factory(mic), {}, {}};
        frame.setHost(&host);
        scene.binding.attach(frame.timeline());
        frame.resize(900, 250);
        frame.show();
        button = frame.findChild<TToolBtn*>(QStringLiteral("btNarrate"));
    }
    ~NarratedFrame() { narrationDevice() = {}; }

    // Members are built in this order, and the application has to exist before the frame, which is
    // a widget.
    QApplication& app = test::application();
    // Shared with the factory, so a test can read the microphone's counts whoever holds the
    // device.
    std::shared_ptr<test::FakeMicrophone::Shared> mic =
        std::make_shared<test::FakeMicrophone::Shared>();
    TimelineScene scene;
    SceneHost host{scene.slide};
    TKTimelineFrame frame;
    TToolBtn* button = nullptr;
};

TEST(TimelineNarration, WithoutAnInputDeviceTheButtonIsOffWithItsReason) {
    NarratedFrame n(false);
    ASSERT_NE(n.button, nullptr);
    EXPECT_FALSE(n.button->isEnabled());
    EXPECT_TRUE(n.button->toolTip().contains(QStringLiteral("no sound input device")));
}

TEST(TimelineNarration, TheButtonRecordsUntilAClickAndTheClipIsSelected) {
    NarratedFrame n(true);
    ASSERT_TRUE(n.button->isEnabled());
    TKTimeline& t = n.frame.timeline();
    n.scene.second->setSelected(true);
    t.setPlayhead(121);
    QTest::mouseClick(n.button, Qt::LeftButton);
    ASSERT_TRUE(t.narrating());
    EXPECT_FALSE(n.scene.second->selected()) << "the items are deselected";
    EXPECT_TRUE(n.frame.narratePanel()->isVisible());
    // The recorded time follows the level events.
    EXPECT_TRUE(waitFor([&] { return n.frame.narrateTimeText().startsWith("00:00:"); }));
    // Ten frames past the start at 121, so about a third of a second is recorded before the click
    // that ends it.
    ASSERT_TRUE(waitFor([&] { return t.getPlayhead() >= 131; }));
    // A click anywhere ends it, also on the button, which does not start a
    // new one.
    QTest::mouseClick(n.button, Qt::LeftButton);
    EXPECT_FALSE(t.narrating());
    EXPECT_EQ(n.frame.narrateTimeText(), QStringLiteral("Encoding..."));
    // The clip is there only after the encoding that follows the click, so the test waits for Idle
    // before it looks at the slide.
    ASSERT_TRUE(waitFor([&] { return n.frame.narration().state() == TKNarration::State::Idle; }));
    EXPECT_FALSE(n.frame.narratePanel()->isVisible());
    ASSERT_EQ(n.scene.slide.audioItems().size(), 1u) << n.frame.narration().error().toStdString();
    const TKSceneClip& clip = *n.scene.slide.audioItems().front();
    EXPECT_EQ(clip.name(), "Narration");
    EXPECT_EQ(clip.startFrame(), 121);
    // The cast to a reference throws if the clip is of another type, so a wrong type fails the
    // test instead of giving a null pointer.
    EXPECT_TRUE(dynamic_cast<const TKAudio&>(clip).selected());
    // A single start shows that the ending click did not open the microphone again.
    EXPECT_EQ(n.mic->starts.load(), 1);
}

TEST(TimelineNarration, AFailedEncodingIsShownAndNoClipIsAdded) {
    NarratedFrame n(true);
    // Takes the place of the real encoder and reports a failure without touching either path.
    n.frame.narration().setEncoder([](const std::filesystem::path&, const std::filesystem::path&) {
        return kConvertReadFailed;
    });
    n.frame.narration().setFramePeriodForTesting(4.0f);
    TKTimeline& t = n.frame.timeline();
    // No second click follows in this test, so the run over the selection has to end by itself
    // before the error box can come up.
    t.setSelection(11, 41);
    test::MessageBoxAnswers answers;
    QTest::mouseClick(n.button, Qt::LeftButton);
    ASSERT_TRUE(t.narrating());
    ASSERT_TRUE(waitFor([&] { return answers.count() == 1; }));
    EXPECT_TRUE(answers.lastText().contains(QStringLiteral("could not be encoded")))
        << answers.lastText().toStdString();
    EXPECT_TRUE(n.scene.slide.audioItems().empty());
    EXPECT_EQ(n.frame.narration().state(), TKNarration::State::Idle);
    EXPECT_TRUE(n.button->isEnabled());
}

} // namespace
} // namespace sc
