// SPDX-License-Identifier: GPL-3.0-or-later
// A real scene bound to the real timeline controller.
#include "../model/slide_test_support.h"
#include "common/frame_store.h"
#include "model/key_strokes_collection.h"
#include "model/timeline_marks.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/timeline.h"
#include "timeline/timeline_editor.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// Adds a shape to the slide's layers. Tests that read layers by index rely on the order in which
// they call this.
TestShape* addShape(TKSlide& slide, int32_t start, int32_t end, int32_t row = 1) {
    auto* shape = TKBase::construct<TestShape>(slide);
    shape->setStartFrame(start);
    shape->setEndFrame(end);
    shape->setTimelineRow(row);
    return shape;
}

// Checks both directions of the binding: the scene's current frame becomes the playhead on
// attaching, and a playhead set later is written back to the scene.
TEST(SlideBinding, TheTimelineShowsTheScenesItemsAndPlayhead) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    addShape(slide, 10, 60);
    addShape(slide, 30, 90); // overlaps: moved to another row on binding
    slide.setCurrentFrame(42);
    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    EXPECT_TRUE(timeline.active());
    EXPECT_EQ(binding.timeline(), &timeline);
    EXPECT_EQ(timeline.getPlayhead(), 42);
    EXPECT_EQ(timeline.doGetObjectCount(), 2);
    EXPECT_EQ(timeline.sceneLength(), 300);
    // Both shapes were put on row 1 and share frames 30..60, so binding must have given them
    // different rows.
    EXPECT_NE(slide.layers().getItem(0)->timelineRow(), slide.layers().getItem(1)->timelineRow());
    EXPECT_EQ(timeline.maxRow(), 2);
    timeline.setPlayhead(120);
    EXPECT_EQ(slide.currentFrame(), 120);
}

// Drives a real object through the editor, from hit test to release, and then restores the
// snapshot.
TEST(SlideBinding, DraggingABarsEndChangesTheObjectAndUndoRestoresIt) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    TestShape* shape = addShape(slide, 11, 60);
    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    // The size is set before any rectangle is asked for, as the hit test depends on the layout.
    timeline.setBodySize(1000, 300);
    TKTimelineEditor editor(timeline);
    const PixelRect bar = editor.getItemRect(0, true);
    const int32_t y = (bar.top + bar.bottom) / 2;
    ASSERT_EQ(editor.hitTest(bar.right - 1, y).code, kHitBarRight);
    editor.mousePress(bar.right - 1, y, false, false);
    // The pointer travels 81 px from the press, which is 40 whole frames at two pixels each, so
    // the end goes from 60 to 100.
    editor.mouseMove(bar.right + 80, y, false);
    editor.mouseRelease();
    EXPECT_EQ(shape->endFrame(), 100);
    timeline.restoreSnapshot();
    EXPECT_EQ(shape->endFrame(), 60);
}

// The scene dies first while the binding and the timeline live on. Both must let go of it, and a
// later attach() must do nothing.
TEST(SlideBinding, ASceneThatGoesAwayUnbindsItself) {
    TestOwner owner;
    TKTimeline timeline;
    // Held by pointer so that the scene can be destroyed in the middle of the test.
    auto slide = std::make_unique<TKSlide>(owner);
    addShape(*slide, 1, 30);
    TKSceneTimelineBinding binding(*slide);
    binding.attach(timeline);
    EXPECT_EQ(timeline.doGetObjectCount(), 1);
    slide.reset();
    EXPECT_FALSE(timeline.active());
    EXPECT_EQ(timeline.doGetObjectCount(), 0);
    EXPECT_EQ(timeline.frameFile(), nullptr);
    EXPECT_EQ(binding.slide(), nullptr);
    EXPECT_EQ(binding.timeline(), nullptr);
    binding.attach(timeline);
    EXPECT_FALSE(timeline.active()) << "a binding without its scene binds nothing";
}

// A timeline shows one scene at a time: attaching the second binding detaches the first without a
// call to detach().
TEST(SlideBinding, BindingAnotherSceneReleasesTheFirst) {
    TestOwner owner;
    TKSlide a(owner);
    TKSlide b(owner);
    addShape(b, 1, 30);
    addShape(b, 40, 70);
    TKTimeline timeline;
    TKSceneTimelineBinding first(a);
    TKSceneTimelineBinding second(b);
    first.attach(timeline);
    second.attach(timeline);
    EXPECT_EQ(first.timeline(), nullptr);
    EXPECT_EQ(second.timeline(), &timeline);
    EXPECT_EQ(timeline.doGetObjectCount(), 2);
    // The opposite order of destruction: here the timeline goes away first, and the binding must
    // forget it rather than keep a dangling pointer.
    auto gone = std::make_unique<TKTimeline>();
    first.attach(*gone);
    gone.reset();
    EXPECT_EQ(first.timeline(), nullptr);
    second.detach();
    EXPECT_EQ(timeline.doGetObjectCount(), 0);
}

TEST(SlideBinding, EachSceneGetsBackItsScrollWhenShownAgain) {
    TestOwner owner;
    // 60 seconds are 1800 frames, far more than 300 px can show, so there is room to scroll.
    owner.sceneSeconds = 60;
    TKSlide a(owner);
    TKSlide b(owner);
    TKTimeline timeline;
    timeline.setBodySize(300, 100);
    TKSceneTimelineBinding first(a);
    TKSceneTimelineBinding second(b);
    first.attach(timeline);
    // The scroll range is brought up to date before a position is set, and again after attaching
    // the scene a second time.
    timeline.updateHorzScrollBar();
    timeline.setScrollPos(500);
    ASSERT_EQ(timeline.scrollPos(), 500);
    timeline.setPlayhead(600);
    // The binding already knows the position while its scene is shown, so switching to the other
    // scene does not lose it.
    EXPECT_EQ(first.scrollPos(), 500);
    second.attach(timeline);
    EXPECT_EQ(timeline.scrollPos(), 0);
    first.attach(timeline);
    timeline.updateHorzScrollBar();
    EXPECT_EQ(timeline.scrollPos(), 500);
    // The playhead belongs to the scene as well: showing the other scene in between left it at
    // 600.
    EXPECT_EQ(a.currentFrame(), 600);
}

// With an event owner and kind set, the same binding shows the event's items, length and playhead
// in place of the scene's.
TEST(SlideBinding, AnEventShowsItsOwnTimeline) {
    TestOwner owner;
    TKSlide slide(owner);
    TKBase* button = slide.objectRegistry().createObject(kKindButton, slide).value_or(nullptr);
    TestShape* child = addShape(slide, 1, 20);
    // The child joins the button's event 1, and the length and playhead set below are for that
    // same event.
    button->addEventObject(child, 1);
    button->setEventLength(50, 1);
    button->setEventPlayhead(7, 1);
    test::ScopedEditState edit(slide);
    slide.setEventOwner(button);
    slide.setEventKind(1);
    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    EXPECT_FALSE(timeline.canSplit());
    EXPECT_EQ(timeline.marks(), nullptr);
    // Just the child counts. The button owns the event but is not on the event's timeline.
    EXPECT_EQ(timeline.doGetObjectCount(), 1);
    EXPECT_EQ(timeline.getPlayhead(), 7);
    EXPECT_EQ(timeline.sceneLength(), 50);
    EXPECT_EQ(timeline.doGetSceneName(), "");
    timeline.setPlayhead(12);
    // The new playhead is stored in the button's event.
    EXPECT_EQ(button->getEventPlayhead(1), 12);
}

// The range includes both ends, so 10..20 is 11 frames: the shape goes from 50 to 39 and the
// length from 300 to 289. The playhead lands on 9, the frame before the cut.
TEST(SlideBinding, DeleteRangeThroughTheTimelineMovesItsPlayhead) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    addShape(slide, 50, 80);
    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    timeline.events().onDeleteRange(10, 20);
    EXPECT_EQ(timeline.getPlayhead(), 9);
    EXPECT_EQ(slide.layers().getItem(0)->startFrame(), 39);
    EXPECT_EQ(timeline.sceneLength(), 289);
}

// Pins the item numbering that getItem() and setItem() share: 0 to 2 are the shape, the button and
// the event child, 3 is the key strokes and 4 the clip. No timeline is attached, as the binding
// can answer without one.
TEST(SlideBinding, ItemsAreObjectsThenKeystrokesThenClips) {
    TestOwner owner;
    TKSlide slide(owner);
    TKSceneTimelineBinding binding(slide);
    TestShape* shape = addShape(slide, 3, 40);
    shape->setLocked(true);
    auto* button = slide.objectRegistry().createObject(kKindButton, slide).value_or(nullptr);
    TestShape* child = addShape(slide, 1, 10);
    button->addEventObject(child, 1);
    slide.keystrokes().add()->setFrames(50, 80);
    slide.addAudioClip(createSceneClip(slide))->setFrames(90, 120);
    ASSERT_EQ(binding.itemCount(), 5);
    TObjectData d;
    binding.getItem(0, d);
    EXPECT_FALSE(d.skip);
    EXPECT_TRUE(d.isObject && d.resizable && d.locked);
    EXPECT_EQ(d.item, shape);
    EXPECT_EQ(timelineObject(d), shape);
    binding.getItem(2, d);
    EXPECT_TRUE(d.skip) << "an event child is on its event's timeline";
    binding.getItem(3, d);
    EXPECT_EQ(d.kind, kTimelineKindKeystroke);
    EXPECT_EQ(d.startFrame, 50);
    EXPECT_NE(timelineKeystroke(d), nullptr);
    binding.getItem(4, d);
    EXPECT_EQ(d.kind, kTimelineKindSceneClip);
    EXPECT_EQ(d.endFrame, 120);

    // Written back only to the item the record names.
    binding.getItem(0, d);
    // A start before the scene is raised to frame 1 when it is written back.
    d.startFrame = -5;
    d.endFrame = 60;
    d.row = 3;
    binding.setItem(0, d);
    EXPECT_EQ(shape->startFrame(), 1);
    EXPECT_EQ(shape->endFrame(), 60);
    EXPECT_EQ(shape->timelineRow(), 3);
    // The record still names the shape while the index is that of the button, so nothing may be
    // written. This protects items from a record read before the numbering changed.
    binding.setItem(1, d);
    EXPECT_EQ(button->endFrame(), slide.layers().getItem(1)->endFrame());
    EXPECT_NE(button->timelineRow(), 3);

    // Key strokes keep their row while the project is open.
    binding.getItem(3, d);
    d.row = 4;
    d.selected = 1;
    binding.setItem(3, d);
    binding.getItem(3, d);
    EXPECT_EQ(d.row, 4);
    EXPECT_TRUE(d.selected);
}

// Deleting and inserting time as the timeline then shows the scene: the
// objects, the key strokes and the audio clips stay in step.
TEST(SlideBinding, TimeEditsKeepObjectsKeystrokesAndClipsInStep) {
    struct Span {
        int32_t start, end;
        // Lets EXPECT_EQ compare whole vectors of spans.
        bool operator==(const Span&) const = default;
    };
    struct Case {
        const char* what;
        bool insert;
        int32_t a, b;            // the range deleted, or the frame and the count inserted
        std::vector<Span> items; // two shapes, the key strokes, the clip
        int32_t playhead;
    };
    // Deleting 10..20 takes 11 frames. The shape at 5..15 keeps 5..9, the key strokes at 12..30
    // keep their last ten frames as 10..19, and the clip at 50 moves to 39. An insertion moves
    // what starts at or after its frame: at 12 the key strokes go to 42..60, while at 20 they
    // already run and stay at 12..30. The shape at 5..15 keeps its length even when 12 falls
    // inside it.
    const std::vector<Case> cases = {
        {"delete 10..20", false, 10, 20, {{5, 9}, {14, 29}, {10, 19}, {39, 79}}, 9},
        {"delete the one frame 10", false, 10, 10, {{5, 14}, {24, 39}, {11, 29}, {49, 89}}, 9},
        {"insert 30 at 20", true, 20, 30, {{5, 15}, {55, 70}, {12, 30}, {80, 120}}, 42},
        {"insert 30 at 12", true, 12, 30, {{5, 15}, {55, 70}, {42, 60}, {80, 120}}, 42},
    };
    for (const Case& c : cases) {
        TestOwner owner;
        owner.sceneSeconds = 10;
        TKSlide slide(owner);
        addShape(slide, 5, 15);
        addShape(slide, 25, 40, 2);
        slide.keystrokes().add()->setFrames(12, 30);
        slide.addAudioClip(createSceneClip(slide))->setFrames(50, 90);
        slide.setCurrentFrame(42);
        TKTimeline timeline;
        TKSceneTimelineBinding binding(slide);
        binding.attach(timeline);
        if (c.insert) {
            // This edit goes straight to the slide, so the timeline has to be told before its
            // items are read. The deletion below goes through the timeline's own event.
            ASSERT_TRUE(slide.insertTime(c.a, c.b, true)) << c.what;
            slide.notifyTimelineChanged();
        } else {
            timeline.events().onDeleteRange(c.a, c.b);
        }
        std::vector<Span> shown;
        for (const TObjectData& d : timeline.readItems())
            if (!d.skip)
                shown.push_back({d.startFrame, d.endFrame});
        EXPECT_EQ(shown, c.items) << c.what;
        EXPECT_EQ(timeline.getPlayhead(), c.playhead) << c.what;
    }
}

} // namespace
} // namespace sc
