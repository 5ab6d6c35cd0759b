// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/timeline.h"
#include "timeline_ui_support.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace sc {
namespace {

// The record index of the scene's clip among the timeline's items.
int clipRecord(TKTimeline& t, const TKAudio* clip) {
    // The search runs on a copy of the records taken here, so the answered index holds only until
    // the timeline's items change.
    const std::vector<TObjectData> items = t.readItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].skip && timelineClip(items[i]) == clip)
            return int(i);
    // No record carries the clip. The caller checks for this before it hands the index to the
    // menu.
    return -1;
}

TEST(AudioClipItems, InsertedTimeGoesIntoClipsThatPlayAcrossIt) {
    test::application();
    test::TimelineScene scene;
    TKTimelineFrame frame;
    scene.binding.attach(frame.timeline());
    TKAudio* clip = scene.addClip(100);
    // The length in milliseconds before the calls that must leave it alone, so that one comparison
    // covers both of them.
    const uint32_t before = clip->duration();
    TKTimeline& t = frame.timeline();
    // One frame, or at the clip's own start: nothing.
    t.insertSilenceInClips(120, 1);
    t.insertSilenceInClips(100, 30);
    EXPECT_EQ(clip->duration(), before);
    t.insertSilenceInClips(130, 30);
    // 30 frames at 30 frames a second are 1000 ms. A difference of up to 60 ms, less than two
    // frames, is accepted.
    EXPECT_NEAR(double(clip->duration()), before + 1000.0, 60.0);
    scene.binding.detach();
}

TEST(AudioClipItems, TheMenuDeletesASceneClipWithItsFiles) {
    test::application();
    test::TimelineScene scene;
    TKTimelineFrame frame;
    scene.binding.attach(frame.timeline());
    TKAudio* clip = scene.addClip(40);
    // Both names are copied before the delete, since the clip cannot be asked for them once it has
    // left the scene.
    const auto mp3 = clip->getFileName(), peaks = clip->getSpectrumFileName();
    ASSERT_TRUE(std::filesystem::exists(mp3));
    const int record = clipRecord(frame.timeline(), clip);
    ASSERT_GE(record, 0);
    std::unique_ptr<QMenu> menu(frame.audioClipMenu(record, nullptr));
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("itDeleteAudio"));
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_TRUE(scene.slide.audioItems().empty());
    EXPECT_FALSE(std::filesystem::exists(mp3));
    EXPECT_FALSE(std::filesystem::exists(peaks));
    scene.binding.detach();
}

} // namespace
} // namespace sc
