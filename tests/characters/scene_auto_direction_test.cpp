// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic zoom, rotation and character direction from a scene's recorded
// cursor motions.
#include "characters/character.h"
#include "characters/character_auto.h"
#include "characters/character_device.h"
#include "characters/scene_auto_direction.h"
#include "common/frame_record.h"
#include "common/frame_store.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/transform_points.h"
#include "project_test_support.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Runs the automatic zoom, rotation and character direction on scenes built in memory and checks
// the points, tracks and scene values they leave. The fixture gives each test a new 640 x 480
// project with a fixed set of automatic settings, and a test changes just the ones it is about
// before it calls the direction. scene() supplies a recording and motion() a recorded cursor path,
// and the direction reads both from the same slide. It writes its results back to that slide too,
// and may move recorded frames there, so the character tests read frame numbers again after the
// call.
class SceneAutoDirection : public ::testing::Test {
protected:
    void SetUp() override {
        // The function-local static runs this lambda on the first SetUp() of the process only. The
        // registered kinds and the models folder then serve the later tests as well.
        static const bool once = [] {
            registerCharacterKinds();
            setCharacterModelsFolder(std::filesystem::path(SC_DEPOT_DIR) / "Characters");
            return true;
        }();
        (void)once;
        // The settings hang on the project's context, so a new project in each test keeps one
        // test's overrides away from the next.
        project = test::makeProject(dir.path() / "work");
        ASSERT_TRUE(project->setSize(640, 480));
        // This baseline is what the expected numbers rest on: 50 % gives the half-size views and
        // 25 the largest turn about Y. Changing a value here shifts results in tests that never
        // mention it.
        TProgramSettings& s = settings();
        s.setAutoZoomPercent(50);
        s.setAutoZoomLevel(60);
        s.setAutoZoomAdjustScale(false);
        s.setAutoZoomBorder(true);
        s.setAutoRotateX(false);
        s.setAutoRotateY(true);
        s.setAutoRotateMaxY(25);
        s.setAutoRotateMaxX(10);
        s.setAutoRotateLevel(100);
        s.setAutoRotateAdjustScale(false);
        s.setAutoAnimateWalk(true);
        s.setAutoAnimateHead(true);
        s.setAutoAnimateMimic(true);
        s.setAutoAnimateSpeak(false);
        s.setAutoAnimateAdjustScale(false);
        s.setAutoAnimateReflection(true);
        s.setAutoAnimateWalkLevel(80);
        s.setCharacterHeadSpeed(50);
        s.setCharacterHeadFlexibility(50);
    }
    TProgramSettings& settings() { return project->context().settings(); }

    // A scene whose recording of w x h changes at each of `changes` frames.
    TKSlide& scene(int w, int h, std::vector<double> changes = {1.0}, int32_t length = 400) {
        // append() takes over the slide, and the reference returned stays usable because the
        // project owns it until the end of the test.
        std::unique_ptr<TKSlide> s = project->newSlide("Scene");
        TKSlide& slide = *project->slides().append(std::move(s));
        // Each picture is made with its own index, so that a second entry in `changes` stands for
        // a new picture and not a repeat of the first.
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_TRUE(slide.frames().addFrame(test::testFrame(w, h, int(i)),
                                                TKFrameRecord::kFormatRaw, changes[i]));
        // The length is set by hand, as the last change may lie far before the end: 400 frames
        // leave room for motions well after frame 1.
        slide.frames().setLength(length);
        return slide;
    }
    // Adds one cursor group of two points, the start at t0 and the end at t1, both with the same
    // opaque pointer picture. The slide keeps the group, and the reference lets a test name the
    // element clicked or read the points' frames later.
    static TKCursorGroup& motion(TKSlide& slide, int x0, int y0, double t0, int x1, int y1,
                                 double t1, uint8_t click = kClickNone) {
        QImage pointer(12, 19, QImage::Format_ARGB32);
        pointer.fill(qRgba(0, 0, 0, 255));
        TKCursorGroup* g = slide.cursors().addGroup();
        g->addPointWithBitmap(x0, y0, pointer, 0, 0, 1.0f, t0);
        g->addPointWithBitmap(x1, y1, pointer, 0, 0, 1.0f, t1);
        g->setClickKind(click);
        return *g;
    }
    // The role (1-based group) of a template group's name; -1 when none.
    static int roleOf(const TTextTemplate& templates, const std::string& group) {
        // The index is turned into a role by adding one, so the group at index 0 has role 1. Code
        // that goes back to the templates has to subtract it again, as the speech test does for
        // formatText().
        for (int i = 0; i < templates.groupCount(); ++i) {
            std::string name;
            templates.getGroupName(i, name);
            if (name == group)
                return i + 1;
        }
        return -1;
    }
    // Copies the view rectangles in track order, so that a whole track can be compared with a list
    // in one go.
    static std::vector<PixelRect> views(const TKSlide& slide) {
        std::vector<PixelRect> out;
        for (int i = 0; i < slide.transformation().count(); ++i)
            out.push_back(slide.transformation().getItem(i)->viewRect());
        return out;
    }

    // Members are destroyed in reverse order: the project declared below goes first, while its
    // work folder still exists.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
};

} // namespace

// A view is centred on the point where a motion ends and pushed back inside the recording. The end
// 100,75 gives 0,0 to 200,150 and the end 150,100 gives 50,25 to 250,175. The end 350,250 would
// give 250,175 to 450,325 and is moved to 200,150 to 400,300.
TEST_F(SceneAutoDirection, ZoomViewsFollowTheCursorOutsideTheCalmRectangle) {
    // 400 x 300 recording, views of 50 % (200 x 150). The second motion ends
    // inside the first view, the third far away.
    struct Case {
        int level;
        std::vector<PixelRect> views;
    } cases[] = {
        {0, {{0, 0, 200, 150}, {200, 150, 400, 300}}},                       // calm = the view
        {100, {{0, 0, 200, 150}, {50, 25, 250, 175}, {200, 150, 400, 300}}}, // no calm
    };
    for (const Case& k : cases) {
        // The level sets how much of the view is calm, where the cursor may end without a new
        // point. At 0 the second motion ends inside the calm view and adds nothing; at 100 each of
        // the three motions adds a point.
        settings().setAutoZoomLevel(k.level);
        TKSlide& s = scene(400, 300);
        motion(s, 300, 200, 5, 100, 75, 20);
        motion(s, 100, 75, 30, 150, 100, 50);
        motion(s, 150, 100, 60, 350, 250, 90);
        ASSERT_TRUE(autoZoomScene(s, settings()));
        EXPECT_EQ(views(s), k.views) << "level " << k.level;
        // The border comes from the baseline settings, not from the zoom level, so both cases
        // expect it.
        EXPECT_TRUE(s.border());
    }
}

// At 100 % the view is the whole recording and has nowhere to move. The later motions end inside
// it, even the one close to the corner, so one point is enough.
TEST_F(SceneAutoDirection, AFullZoomAddsOnlyTheFirstPoint) {
    settings().setAutoZoomPercent(100);
    TKSlide& s = scene(400, 300);
    motion(s, 0, 0, 5, 20, 20, 20);
    motion(s, 20, 20, 30, 380, 280, 60);
    motion(s, 380, 280, 70, 200, 150, 100);
    ASSERT_TRUE(autoZoomScene(s, settings()));
    EXPECT_EQ(views(s), (std::vector<PixelRect>{{0, 0, 400, 300}}));
}

TEST_F(SceneAutoDirection, ZoomMovesLastTwoThirdsOfTheMotionAndNeverOverlapTheOneBefore) {
    // Without a calm rectangle no motion is dropped, so four motions give four points to compare.
    settings().setAutoZoomLevel(100);
    TKSlide& s = scene(400, 300);
    motion(s, 300, 200, 5, 100, 75, 20);  // m = 15 x 2 div 3 = 10
    motion(s, 100, 75, 21, 350, 250, 50); // m = 19
    motion(s, 350, 250, 51, 20, 20, 60);  // m = 6
    motion(s, 20, 20, 1, 380, 20, 70);    // m = 46, only 9 frames after the point before
    ASSERT_TRUE(autoZoomScene(s, settings()));
    ASSERT_EQ(s.transformation().count(), 4);
    // Whole-number division rounds down: frames 21 to 50 give 29 x 2 div 3 = 19. The last motion
    // may not have its 46 frames, because it ends at 70 and the one before at 60.
    const int32_t want[] = {10, 19, 6, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.transformation().getItem(i)->moveDuration(), want[i]) << i;
}

TEST_F(SceneAutoDirection, ZoomFitsTheRecordingAtMostAtTheZoomAndSkipsBlankScenes) {
    settings().setAutoZoomAdjustScale(true);
    settings().setAutoZoomPercent(60);
    // The fit is the smaller of 640 / 800 and 480 / 600, both 0.8. The zoom of 0.6 is lower and
    // wins, for the scene and for its first point alike.
    TKSlide& big = scene(800, 600); // fits at 0.8
    motion(big, 0, 0, 5, 700, 500, 30);
    ASSERT_TRUE(autoZoomScene(big, settings()));
    EXPECT_FLOAT_EQ(big.scale(), 0.6f);
    EXPECT_FLOAT_EQ(big.transformation().getItem(0)->scale(), 0.6f);

    // Made without scene(), which would add a picture. This slide has a cursor motion but nothing
    // recorded to zoom into.
    std::unique_ptr<TKSlide> blank = project->newSlide("Blank");
    TKSlide& b = *project->slides().append(std::move(blank));
    motion(b, 0, 0, 5, 100, 100, 30);
    EXPECT_FALSE(autoZoomScene(b, settings()));
    EXPECT_FALSE(autoRotateScene(b, settings()));
    EXPECT_EQ(b.transformation().count(), 0);
    // The baseline asks for a border, so its absence shows that the refusal comes before the scene
    // is changed.
    EXPECT_FALSE(b.border());
}

// The turn grows with the distance of the motion's end from the centre, as a share of half the
// size. At x = 400 that is (400 - 200) / 200 x 25 = 25 degrees about Y, and at x = 0 it is -25. At
// y = 300 the turn about X is (300 - 150) / 150 x 10 = 10.
TEST_F(SceneAutoDirection, RotationLeansTowardsTheCursor) {
    settings().setAutoRotateX(true);
    TKSlide& s = scene(400, 300);
    motion(s, 0, 0, 5, 400, 150, 10);  // right edge, middle height
    motion(s, 0, 0, 20, 200, 150, 40); // centre
    motion(s, 0, 0, 50, 0, 300, 70);   // left edge, bottom
    ASSERT_TRUE(autoRotateScene(s, settings()));
    ASSERT_EQ(s.transformation().count(), 3);
    const float wantY[] = {25.0f, 0.0f, -25.0f}, wantX[] = {0.0f, 0.0f, 10.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(s.transformation().getItem(i)->rotationY(), wantY[i]) << i;
        EXPECT_FLOAT_EQ(s.transformation().getItem(i)->rotationX(), wantX[i]) << i;
    }
    // The baseline does not set the reflection for rotation; the next test turns it on and expects
    // the opposite.
    EXPECT_FALSE(s.reflection());
}

TEST_F(SceneAutoDirection, AMotionEndingAtFrameOneTurnsTheSceneItself) {
    settings().setAutoRotateAdjustScale(true);
    settings().setAutoRotateReflection(true);
    TKSlide& s = scene(800, 600);
    // Both points lie at frame 1, so there is no time before the end in which a move could run.
    // The turn becomes the scene's own start value and no point is added.
    motion(s, 0, 0, 1, 0, 150, 1);
    ASSERT_TRUE(autoRotateScene(s, settings()));
    EXPECT_EQ(s.transformation().count(), 0);
    EXPECT_FLOAT_EQ(s.rotationY(), -25.0f);
    // The first 0.8 fits 800 x 600 into 640 x 480, and the scale adjustment for a turned scene
    // multiplies it by 0.8 once more.
    EXPECT_FLOAT_EQ(s.scale(), 0.8f * 0.8f);
    EXPECT_TRUE(s.reflection());
}

TEST_F(SceneAutoDirection, AnimatingWithoutClicksOnlyClearsTheTracks) {
    settings().setAutoAnimateAdjustScale(true);
    TKSlide& s = scene(800, 600);
    motion(s, 0, 0, 5, 700, 500, 30); // no click
    auto& c = *dynamic_cast<TKCharacter*>(s.character());
    c.setEnabled(true);
    // Puts a turn on the head track beforehand, so that the empty track below proves a clearing
    // and not just that nothing was added.
    addCharacterHeadTurn(c, 10, 100, false, 100);
    // No templates and an empty speech environment will do here, as speaking is off and the scene
    // has no click to describe. The call still succeeds and applies the scale and the reflection.
    ASSERT_TRUE(autoAnimateCharacter(s, settings(), nullptr, {}));
    EXPECT_EQ(c.headTrack().count(), 0);
    EXPECT_EQ(c.animationTrack().count(), 0);
    EXPECT_FLOAT_EQ(s.scale(), 0.8f * 0.8f);
    EXPECT_TRUE(s.reflection());
}

TEST_F(SceneAutoDirection, TheCharacterWalksToTheClickTurnsItsHeadAndMimicsTheStep) {
    TTextTemplate templates(std::string(SC_DEPOT_DIR) + "/Text Templates");
    templates.setTemplateName("english");
    const int buttonRole = roleOf(templates, "Push Button");
    // A role of -1 would mean the template has no such group, and the later checks would then fail
    // for a misleading reason.
    ASSERT_GT(buttonRole, 0);
    // The recording changes at frame 1 and when the button is pressed.
    TKSlide& s = scene(640, 480, {1.0, 131.0});
    TKCursorGroup& press = motion(s, 600, 240, 100, 10, 240, 130, kClickSingle);
    press.setElementName("OK");
    press.setElementRole(buttonRole);
    auto& c = *dynamic_cast<TKCharacter*>(s.character());
    c.setEnabled(true);
    // The place to stand depends on the figure's width. At this height the check below counts
    // about 200 for it, so the centre is expected near 10 + 200 = 210, within 40.
    c.setHeight(257);

    ASSERT_TRUE(autoAnimateCharacter(s, settings(), &templates, {}));
    // The walk fits into the frames before the motion, which keeps its time.
    ASSERT_GE(c.animationTrack().count(), 2);
    const TKCharacterAnimation* walk = c.animationTrack().getItem(0);
    ASSERT_EQ(walk->kind, kAnimLocomotion);
    EXPECT_LT(dynamic_cast<const TKCharacterAnimationLocomotion*>(walk)->steps, 0);
    EXPECT_EQ(walk->end, 99);
    EXPECT_EQ(press.firstPoint()->getFrame(), 100);
    // It stands one width right of the click, turned towards it.
    EXPECT_NEAR(c.getCenterXAtFrame(walk->end + 1), 10 + 200, 40);

    // Head to the button just before the click and back, then the mimic of a
    // push button where the head is back.
    ASSERT_EQ(c.headTrack().count(), 2);
    const TKCharacterHead* towards = c.headTrack().getItem(0);
    const TKCharacterHead* back = c.headTrack().getItem(1);
    // Read back from the group after the call instead of written as 130, because the direction may
    // move frames to make room.
    const int32_t e = press.lastPoint()->getFrame();
    EXPECT_EQ(towards->start, e - 1);
    // A head item that does not end at rest holds its last pose, so the head stays on the button
    // until the second item brings it back.
    EXPECT_FALSE(towards->endsAtRest());
    // Leaves 14 frames between the two items: with an end at 100 the return starts at 115.
    EXPECT_EQ(back->start, towards->end + 15);
    EXPECT_TRUE(back->endsAtRest());
    // The walk is the first item and the mimic the last; the cast gives null if the last item is
    // of another kind.
    const auto* mimic = dynamic_cast<const TKCharacterAnimationAction*>(
        c.animationTrack().getItem(c.animationTrack().count() - 1));
    ASSERT_NE(mimic, nullptr);
    EXPECT_EQ(mimic->clipName, "mimic\\click");
    EXPECT_EQ(mimic->start, back->end);
    // The recorded change before the press lasts until the mimic is over.
    EXPECT_GE(s.frames().getFrameStart(1), mimic->end);
}

TEST_F(SceneAutoDirection, TheSpokenActionTextMakesRoomAndLeavesTheReturnTurnInPlace) {
    TTSEnvironment env;
    env.settings = &settings();
    // Speech needs a voice installed on the machine, so without one the test is skipped and not
    // failed.
    if (listTTSVoices(env).empty())
        GTEST_SKIP() << "no speech synthesizer";
    settings().setAutoAnimateSpeak(true);
    // With the mimic off, the speech is what has to make room after the click.
    settings().setAutoAnimateMimic(false);
    TTextTemplate templates(std::string(SC_DEPOT_DIR) + "/Text Templates");
    templates.setTemplateName("english");
    const int buttonRole = roleOf(templates, "Push Button");
    TKSlide& s = scene(640, 480, {1.0, 131.0});
    TKCursorGroup& press = motion(s, 300, 240, 100, 340, 240, 130, kClickSingle);
    press.setElementName("Save <silence msec=\"20000\"/> & Close");
    press.setElementRole(buttonRole);
    auto& c = *dynamic_cast<TKCharacter*>(s.character());
    c.setEnabled(true);
    ASSERT_TRUE(autoAnimateCharacter(s, settings(), &templates, env));
    ASSERT_EQ(c.speechTrack().count(), 1);
    const TKCharacterAudio* clip = c.speechTrack().getItem(0);
    std::string expected;
    // The role counts from 1 and formatText() from 0, hence the subtraction. The name goes in with
    // its markup, as the script is expected to keep it unchanged.
    templates.formatText(buttonRole - 1, "Default", expected,
                         "Save <silence msec=\"20000\"/> & Close");
    EXPECT_EQ(clip->script, expected);
    // The name is spoken as it stands: its markup adds no 20-second pause.
    EXPECT_LT(clip->visemes().size(), 20u * 30u);
    const int32_t e = press.lastPoint()->getFrame();
    // The clip spans the click: it starts no later than the press and is still running after it.
    EXPECT_LE(clip->start, e);
    EXPECT_GT(clip->end, e);
    // There is one mouth shape for each frame and both ends count, so a clip from 10 to 12 needs
    // three.
    EXPECT_EQ(clip->end - clip->start + 1, int32_t(clip->visemes().size()));
    // The picture after the press waits for the speech to end.
    EXPECT_GT(s.frames().getFrameStart(1), clip->end);
    ASSERT_EQ(c.headTrack().count(), 2);
    // The same distance as without speech: making room must not pull the return turn away from the
    // turn it belongs to.
    EXPECT_EQ(c.headTrack().getItem(1)->start, c.headTrack().getItem(0)->end + 15);
}
