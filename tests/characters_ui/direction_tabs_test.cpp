// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/model_3d.h"
#include "characters/ui/character_controller_frame.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_look.h"
#include "characters_ui_support.h"

#include <QLabel>
#include <QToolButton>

using namespace sc;

namespace {

constexpr QPoint kCentre(TCharacterControllerFrame::kCenter, TCharacterControllerFrame::kCenter);

class DirectionTabs : public test::DirectedScene {
protected:
    // A drag on the pad from the centre to `to`, `ms` long, the scene
    // rendering `frames` frames meanwhile.
    void record(TCharacterDirectLookFrame& tab, QPoint to, int64_t ms, int frames) {
        TCharacterControllerFrame& pad = *tab.pad();
        now = 0;
        pad.pressAt(kCentre);
        ASSERT_TRUE(pad.recording());
        pad.moveTo(kCentre + to);
        for (int i = 1; i <= frames; ++i) {
            now = ms * i / frames;
            c->applyFrame(timeline.getPlayhead());
        }
        pad.releaseAt(kCentre + to);
    }
};

} // namespace

TEST_F(DirectionTabs, APadRecordingOnTheEyesBecomesOneItemAtThePlayhead) {
    ASSERT_NE(c->model(), nullptr);
    TCharacterDirectLookFrame& eyes = *panel->eyesTab();
    eyes.setSpeed(100); // the gaze follows the handle exactly
    timeline.setPlayhead(20);
    TCharacterControllerFrame& pad = *eyes.pad();
    now = 0;
    pad.pressAt(kCentre);
    // The scene plays while the handle moves; REC shows.
    EXPECT_TRUE(pad.recIndicatorVisible());
    EXPECT_TRUE(timeline.playing());
    pad.moveTo(kCentre + QPoint(200, 0)); // past the rim: kept on it
    EXPECT_EQ(pad.handlePos(), (TPadPoint{120, 0}));
    // Two seconds with only four frames drawn still give 60 samples.
    for (int64_t ms : {500, 1000, 1500, 2000}) {
        now = ms;
        c->applyFrame(30);
    }
    pad.releaseAt(kCentre + QPoint(200, 0));
    EXPECT_FALSE(pad.recording());
    EXPECT_FALSE(pad.recIndicatorVisible());
    EXPECT_FALSE(timeline.playing());
    EXPECT_EQ(timeline.getPlayhead(), 20); // back where the recording started
    ASSERT_EQ(eyes.samples().size(), 60u); // released on the rim: no return
    EXPECT_NEAR(eyes.samples().back()[1], -20.0f, 1e-4);
    EXPECT_TRUE(eyes.btAdd->isEnabled());
    EXPECT_EQ(panel->tabTextColor(TCharacterDirectFrame::Eyes), QColor(255, 0, 0));
    EXPECT_EQ(panel->tabTextColor(TCharacterDirectFrame::Speak), QColor(128, 0, 0));

    // The pointer over the tab shows the span Add would fill.
    eyes.pointerEntered();
    EXPECT_EQ(c->eyesTrack().insertLength, 60);
    eyes.btAddClick();
    ASSERT_EQ(c->eyesTrack().count(), 1);
    const TKCharacterEyes& item = *c->eyesTrack().getItem(0);
    EXPECT_EQ(item.start, 20);
    EXPECT_EQ(item.end, 20 + item.count() - 1);
    EXPECT_TRUE(item.selected);
    EXPECT_GE(item.count(), 3);
    EXPECT_NEAR(item.samples().back()[1], -20.0f, 1e-4);
    EXPECT_TRUE(eyes.samples().empty());
    EXPECT_FALSE(eyes.btAdd->isEnabled());
    EXPECT_EQ(c->eyesTrack().insertLength, 0);
    EXPECT_FALSE(panel->tabTextColor(TCharacterDirectFrame::Eyes).isValid());
    EXPECT_TRUE(project->modified());
    // The new item plays at once.
    EXPECT_TRUE(timeline.playing());
}

TEST_F(DirectionTabs, AddAsksBeforeReplacingAndDecliningKeepsBoth) {
    TCharacterDirectLookFrame& eyes = *panel->eyesTab();
    TKCharacterEyes* old = c->eyesTrack().add();
    old->start = 20;
    old->end = 59;
    old->setSamples(std::vector<TKCharacterEyes::Sample>(40, {1.0f, 1.0f}));
    timeline.setPlayhead(40);
    record(eyes, QPoint(-60, -60), 1000, 5);
    ASSERT_EQ(eyes.samples().size(), 30u);

    test::answerWindow(QStringLiteral("CharacterReplaceDlg"), QStringLiteral("btCancel"),
                       [&] { eyes.btAddClick(); });
    ASSERT_EQ(c->eyesTrack().count(), 1);
    EXPECT_EQ(c->eyesTrack().getItem(0)->end, 59);
    EXPECT_EQ(eyes.samples().size(), 30u);
    EXPECT_FALSE(c->eyesTrack().replaceWarning);

    test::answerWindow(QStringLiteral("CharacterReplaceDlg"), QStringLiteral("btOk"),
                       [&] { eyes.btAddClick(); });
    timeline.stop();
    ASSERT_EQ(c->eyesTrack().count(), 2);
    EXPECT_EQ(c->eyesTrack().getItem(0)->start, 20);
    EXPECT_EQ(c->eyesTrack().getItem(0)->end, 39); // cut at the playhead
    EXPECT_EQ(c->eyesTrack().getItem(1)->start, 40);
}

TEST_F(DirectionTabs, TheHeadComesBackToRestAndReleaseEasesAHeldPose) {
    TCharacterDirectLookFrame& head = *panel->headTab();
    head.setSpeed(50);
    head.setFlexibility(100);
    timeline.setPlayhead(10);
    // Let go near the centre: the head always ends at rest.
    TCharacterControllerFrame& pad = *head.pad();
    now = 0;
    pad.pressAt(kCentre);
    pad.moveTo(kCentre + QPoint(-100, 0));
    now = 500;
    c->applyFrame(10);
    pad.moveTo(kCentre + QPoint(-5, 3));
    EXPECT_TRUE(pad.markerVisible());
    EXPECT_EQ(pad.handlePos(), (TPadPoint{0, 0}));
    pad.releaseAt(kCentre);
    ASSERT_GT(head.samples().size(), 15u);
    EXPECT_EQ(head.samples().back(), TPadSample{});
    // The neck turns with the head as far as the flexibility says.
    const TPadSample& turned = head.samples()[14];
    EXPECT_NEAR(turned[3], turned[1], 1e-4);
    head.btRemoveClick();
    EXPECT_TRUE(head.samples().empty());
    EXPECT_FALSE(head.btPreview->isEnabled());

    // A held head turn: Release adds the eased return at the playhead.
    TKCharacterHead* held = c->headTrack().add();
    held->start = 10;
    held->end = 12;
    held->setSamples(
        {{10.0f, 30.0f, 5.0f, 30.0f}, {10.0f, 30.0f, 5.0f, 30.0f}, {10.0f, 30.0f, 5.0f, 30.0f}});
    timeline.setPlayhead(20);
    c->applyFrame(20); // the character shows its values: Release is offered
    EXPECT_TRUE(head.btRelease->isEnabled());
    head.btReleaseClick();
    timeline.stop();
    ASSERT_EQ(c->headTrack().count(), 2);
    const TKCharacterHead& back = *c->headTrack().getItem(1);
    EXPECT_EQ(back.start, 20);
    EXPECT_GT(back.count(), 5);
    EXPECT_TRUE(back.endsAtRest());
    EXPECT_NEAR(back.samples().front()[1], 30.0f, 5.0f);
}

TEST_F(DirectionTabs, PreviewPlaysThePendingSamplesUntilStopped) {
    TCharacterDirectLookFrame& eyes = *panel->eyesTab();
    timeline.setPlayhead(5);
    record(eyes, QPoint(90, 0), 1000, 3);
    eyes.btPreviewClick();
    EXPECT_TRUE(eyes.busy());
    ASSERT_NE(eyes.stopButton(), nullptr);
    EXPECT_TRUE(eyes.stopButton()->isVisible());
    // While busy, the pointer changes no span.
    EXPECT_EQ(c->eyesTrack().insertLength, 30);
    eyes.pointerLeft();
    EXPECT_EQ(c->eyesTrack().insertLength, 30);
    // The run ends by itself at the last sample.
    ASSERT_TRUE(test::spinUntil([&] { return !eyes.busy(); }));
    EXPECT_EQ(timeline.getPlayhead(), 5);
    EXPECT_EQ(c->onEyesFrame, nullptr);
    EXPECT_EQ(eyes.samples().size(), 30u);
}

TEST_F(DirectionTabs, ItemsOpenTheirTabsAndUnbuiltTabsSaySo) {
    struct Case {
        int track, kind;
        const char* clip;
        int tab;
    };
    const Case cases[] = {
        {0, 0, "", TCharacterDirectFrame::Eyes},
        {1, 0, "", TCharacterDirectFrame::Head},
        {2, 0, "", TCharacterDirectFrame::Speak},
        {3, kAnimTransition, "", TCharacterDirectFrame::Walk},
        {3, kAnimLocomotion, "", TCharacterDirectFrame::Walk},
        {3, kAnimAction, "Mimic\\Happy\\Smile", TCharacterDirectFrame::Mimic},
        {3, kAnimAction, "Actions\\Greetings\\Bow", TCharacterDirectFrame::Actions},
        {3, kAnimPoint, "", TCharacterDirectFrame::Point},
        {3, kAnimPose, "", TCharacterDirectFrame::Pose},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TCharacterDirectFrame::tabOfItem(k.track, k.kind, k.clip), k.tab) << k.clip;
    for (int tab = 0; tab < TCharacterDirectFrame::kTabCount; ++tab)
        EXPECT_TRUE(panel->tab(tab)->isEnabled()) << tab;
    EXPECT_TRUE(panel->tab(TCharacterDirectFrame::Eyes)->isEnabled());
    // Unbinding drops the hooks the tabs set.
    panel->setCharacter(nullptr);
    EXPECT_EQ(c->onEyesValues, nullptr);
    EXPECT_EQ(c->onHeadValues, nullptr);
}
