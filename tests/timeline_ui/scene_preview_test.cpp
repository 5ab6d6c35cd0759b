// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/scene_preview.h"
#include "timeline_ui_support.h"

#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the preview call, which works as a toggle: it starts a run and answers true, or stops the
// current run and answers false. The first test calls it on a view that no scene is attached to
// yet and also goes through the scene's own timeline type. The second compares the two ways a user
// ends a run, by the space bar and by a click in the body.
TEST(ScenePreview, BindsTheScenePlaysFromTheStartAtTheEndAndStopsOnTheSecondCall) {
    test::application();
    test::TimelineScene scene;
    scene.slide.setCurrentFrame(360);
    TKTimelineFrame frame;
    frame.resize(900, 300);
    TKTimeline& timeline = frame.timeline();

    EXPECT_TRUE(previewSceneOnCanvas(frame, scene.binding));
    EXPECT_EQ(scene.binding.timeline(), &timeline);
    EXPECT_TRUE(timeline.playing());
    EXPECT_LT(timeline.getPlayhead(), 30) << "a run from the scene end starts at frame 1";

    EXPECT_FALSE(previewSceneOnCanvas(frame, scene.binding));
    EXPECT_FALSE(timeline.playing());

    // Reached through the scene's view of the timeline, as the main window
    // holds it.
    EXPECT_TRUE(previewSceneOnCanvas(static_cast<TKSceneTimeline&>(timeline), scene.binding));
    EXPECT_FALSE(previewSceneOnCanvas(static_cast<TKSceneTimeline&>(timeline), scene.binding));
}

TEST(ScenePreview, TheSpaceBarEndsARunAtItsEndAndAClickStopsItWhereItIs) {
    test::application();
    test::TimelineScene scene;
    TKTimelineFrame frame;
    frame.resize(900, 300);
    TKTimeline& timeline = frame.timeline();
    // Attached by hand here, because the playhead is set before the first preview call could bind
    // the scene.
    scene.binding.attach(timeline);
    timeline.setPlayhead(10);

    ASSERT_TRUE(previewSceneOnCanvas(frame, scene.binding));
    QTest::keyClick(frame.body(), Qt::Key_Space);
    // From frame 10 a run to the end would take about 351 / 30 = 11.7 seconds, so a stop within
    // three seconds comes from the key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timeline.playing(); }, 3000));
    EXPECT_EQ(timeline.getPlayhead(), 361) << "the scene end";

    timeline.setPlayhead(10);
    ASSERT_TRUE(previewSceneOnCanvas(frame, scene.binding));
    QTest::mouseClick(frame.body(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
    EXPECT_FALSE(timeline.playing());
    // Starting at 10, the playhead would need three seconds to reach 100, so a low value shows
    // that the click did not jump to the end.
    EXPECT_LT(timeline.getPlayhead(), 100);
    EXPECT_FALSE(scene.first->selected()) << "the press only stopped the run";
}

} // namespace
} // namespace sc
