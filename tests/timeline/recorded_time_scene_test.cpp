// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded-time edits on a real scene keep everything timed in step, and the
// scene's movie sprite is as long as the scene.
#include "../model/slide_test_support.h"
#include "common/bitmap.h"
#include "common/frame_store.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/cursor_path.h"
#include "model/movie_build_state.h"
#include "model/slide_swf.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "test_support.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/timeline.h"
#include "timeline/timeline_editor.h"

#include <gtest/gtest.h>

#include <random>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// Every timed thing lies inside the scene and keeps its order.
void expectInStep(TKSlide& slide, int step) {
    // Names the step in any failure below. The test passes -1 for the scene before its first edit.
    SCOPED_TRACE(step);
    const TKFMFile& frames = slide.frames();
    const int32_t length = frames.getLength();
    ASSERT_EQ(slide.calcLength(), length) << "nothing lies past the scene end";
    ASSERT_EQ(frames.getFrameStart(0), 1);
    // Starts must rise strictly, so two changes cannot share a frame and each keeps at least one
    // frame of its own.
    for (int i = 1; i < frames.count(); ++i) {
        ASSERT_GT(frames.getFrameStart(i), frames.getFrameStart(i - 1));
        ASSERT_LE(frames.getFrameStart(i), length);
    }
    for (int i = 0; i < slide.layers().count(); ++i) {
        const TKBase* o = slide.layers().getItem(i);
        ASSERT_GE(o->startFrame(), 1);
        ASSERT_LE(o->startFrame(), o->endFrame());
    }
    const TKTimelineMarks& marks = slide.marks();
    for (int i = 0; i < marks.getCount(); ++i) {
        ASSERT_GE(marks.getMark(i)->getFrame(), 1);
        if (i > 0) {
            ASSERT_GT(marks.getMark(i)->getFrame(), marks.getMark(i - 1)->getFrame());
        }
    }
    // The previous time is carried from one group into the next, so the motions themselves must be
    // in order, not just the points inside them. Equal times pass, which allows one motion to
    // start where another ends.
    double previous = 0;
    for (int g = 0; g < slide.cursors().groupCount(); ++g) {
        const TKCursorGroup* group = slide.cursors().getGroup(g);
        for (int k = 0; k < group->pointCount(); ++k) {
            ASSERT_GE(group->getPoint(k)->time(), previous) << g << "/" << k;
            previous = group->getPoint(k)->time();
        }
    }
    const TKTransformationPoints& points = slide.transformation();
    for (int i = 1; i < points.count(); ++i)
        ASSERT_GT(points.getItem(i)->getFrame(), points.getItem(i - 1)->getFrame());
}

// Builds the scene into a fresh movie and returns the frame count written in its sprite, or -1
// when no sprite matches. A scene length is at least 1, so -1 cannot pass for a correct result.
int32_t spriteFrameCount(TestOwner& owner, TKSlide& slide) {
    TKMovie movie;
    movie.setSize(owner.width, owner.height);
    movie.setFrameRate(30);
    movie.setJpegQuality(80);
    movie.setVersion(10);
    TKMovieBuildState build;
    build.scenes = {&slide};
    build.reset();
    const int32_t length = slide.calcLength();
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns a number.
    EXPECT_TRUE(buildSwfSprite(slide, movie, build, 0, length, 0, 0, 100));
    // The scene's sprite is the one bound to the scene class.
    uint16_t id = 0;
    // Two passes are needed because the class name and the frame count sit in different tags. The
    // symbol tag gives the character id for the name, and the second loop finds the sprite with
    // that id.
    for (const auto& o : movie.objects())
        if (const auto* symbol = dynamic_cast<const FCTSymbolClass*>(o.get());
            symbol && symbol->className().text() == "scslide")
            id = symbol->characterId();
    for (const auto& o : movie.objects())
        if (const auto* sprite = dynamic_cast<const FDTSprite*>(o.get());
            sprite && sprite->characterId() == id)
            return sprite->frameCount();
    return -1;
}

// Runs 120 pseudo-random edits through the editor's mouse handling and the timeline, checks the
// whole scene after each of them, and finally compares the built sprite with the edited scene.
TEST(RecordedTimeScene, RandomEditsKeepTheSceneInStepAndItsMovieAsLongAsIt) {
    // Declared first and so destroyed last, after the slide whose frame file lives in this folder.
    test::TempDir dir;
    TestOwner owner;
    owner.folder = dir.path();
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    slide.setNumber(1);
    TKFMFile& fm = slide.frames();
    fm.setFileName((dir.path() / "1").string());
    for (int i = 0; i < 4; ++i) {
        QImage picture = newBitmap(32, 24);
        picture.fill(QColor::fromHsv(60 * i, 200, 200));
        // The four pictures start at frames 1, 80, 160 and 240. The first takes 1.0 because 80 * 0
        // would give 0, and the first change has to start on frame 1.
        ASSERT_TRUE(fm.addFrame(picture, 1, i == 0 ? 1.0 : 80.0 * i));
    }
    fm.setLength(400);
    slide.setViewRect({0, 0, 32, 24});
    for (int i = 0; i < 4; ++i) {
        auto* shape = TKBase::construct<TestShape>(slide);
        // The shapes cover 20..50, 100..130, 180..210 and 260..290. With the marks at 30, 120, 210
        // and 300 and the cursor motions at 40..70, 140..170 and 240..270, edits at most places
        // have something to move, cut or stop at.
        shape->setStartFrame(20 + 80 * i);
        shape->setEndFrame(50 + 80 * i);
    }
    for (int m = 0; m < 4; ++m)
        slide.marks().addMark("", 30 + 90 * m);
    slide.transformation().add(100, 10, TKViewTransform());
    slide.transformation().add(300, 10, TKViewTransform());
    slide.cursors().addPointer(0, 0, builtInArrowPointer());
    for (int g = 0; g < 3; ++g) {
        TKCursorGroup* group = slide.cursors().addGroup();
        group->addPoint(10, 10, 1.0f, 0, 40 + 100 * g);
        group->addPoint(20, 20, 1.0f, 0, 70 + 100 * g);
    }

    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    timeline.setBodySize(1200, 300);
    timeline.setMagnet(false);
    TKTimelineEditor editor(timeline);
    expectInStep(slide, -1);

    // The seed is fixed and the standard defines the output of mt19937, so a failing step number
    // can be reproduced. The modulo in between() keeps that true across libraries, which the
    // standard distributions do not promise.
    std::mt19937 random(20261228);
    const auto between = [&](int32_t lo, int32_t hi) {
        // Both ends are included. An empty range yields lo: between(0, -1) has its span raised to
        // 1, and any number modulo 1 is 0.
        return lo + int32_t(random() % uint32_t(std::max(hi - lo + 1, 1)));
    };
    int done[4] = {};
    for (int step = 0; step < 120; ++step) {
        const int32_t length = timeline.sceneLength();
        const int32_t before = length;
        // A copy of the change times taken before the edit. With the length, it tells afterwards
        // whether the step did anything.
        const std::vector<double> changes = [&] {
            std::vector<double> times;
            for (int i = 0; i < fm.count(); ++i)
                times.push_back(fm.getFrameTime(i));
            return times;
        }();
        // Earlier steps may have left the view scrolled, and the pixel positions below are meant
        // for a view at its start.
        timeline.setScrollPos(0);
        const int kind = int(random() % 4);
        switch (kind) {
        case 0: // insert time at the playhead through its tag
        {
            timeline.setPlayhead(between(1, std::min(length, 500)));
            const PixelRect tag = editor.getInsertTagRect();
            const int32_t x = (tag.left + tag.right) / 2;
            editor.mousePress(x, 6, false, false);
            editor.mouseMove(x + between(0, 60), 6, false);
            editor.mouseRelease();
            break;
        }
        case 1: // the scene end, either way
        {
            // The end may lie outside the view or under something else. The step then makes no
            // edit and is not counted in done.
            const int32_t x = editor.frameX(length) + 5;
            if (editor.hitTest(x, 200).code != kHitSceneEnd)
                break;
            editor.mousePress(x, 200, false, false);
            editor.mouseMove(x + between(-400, 200), 200, false);
            editor.mouseRelease();
            break;
        }
        case 2: // a change boundary
        {
            // The last change is left out of the pick: four changes give 0..2. Once deletions have
            // left a single change the upper bound is -1, and between() returns 0.
            const int change = between(0, timeline.changeCount() - 2);
            const int32_t from = timeline.changeStart(change);
            const int32_t x = editor.frameX(from + 1);
            if (x < 0 || x > 1100 || editor.hitTest(x, 32).code != kHitChange)
                break;
            editor.mousePress(x, 32, false, false);
            editor.mouseMove(x + between(-300, 300), 32, false);
            editor.mouseRelease();
            break;
        }
        default: // delete a short selection
        {
            // Starts at least one frame before the end and covers at most 31 frames, cut off at
            // the scene end.
            const int32_t a = between(1, length - 1);
            timeline.setSelection(a, std::min(a + between(1, 30), length));
            timeline.deleteSelection();
            break;
        }
        }
        std::vector<double> after;
        for (int i = 0; i < fm.count(); ++i)
            after.push_back(fm.getFrameTime(i));
        // A drag that was refused or stopped at once leaves both values equal and does not count.
        if (timeline.sceneLength() != before || after != changes)
            ++done[kind];
        expectInStep(slide, step);
        // An ASSERT inside expectInStep() leaves just that function, so the loop has to look for
        // the failure itself. Going on would bury the first broken step under later ones.
        if (HasFatalFailure())
            return;
    }
    // Guards against a run that passes because its drags missed. About 30 of the 120 steps fall to
    // each kind, and at least 5 must have changed the scene.
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_GE(done[kind], 5) << "edits of kind " << kind << " that changed the scene";
    EXPECT_EQ(spriteFrameCount(owner, slide), slide.frames().getLength());
}

} // namespace
} // namespace sc
