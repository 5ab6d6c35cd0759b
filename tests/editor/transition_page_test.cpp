// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "common/ui/check_controls.h"
#include "editor/ui/transition_page.h"
#include "editor/ui/transition_preview.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "project_test_support.h"
#include "qt_test_app.h"

#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::TestShape;

// The temporary stream is closed at the end of the statement, so the file is on disk when the
// function returns. The folder must exist already, as the stream does not create it.
void touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// Gives each test a project with two scenes. `slide` is the first and is not owned here; the
// second is there for the tests that apply a choice to all scenes.
class TransitionPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built, so this comes ahead of
        // everything else.
        test::ensureWidgetsApplication();
        project = test::makeProject(dir / "work");
        slide = project->addScene();
        project->addScene();
    }
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSlide* slide = nullptr;
};

TEST_F(TransitionPage, ObjectTransitionsAreTheShortFilesOfTheFolder) {
    const fs::path folder = dir / "In";
    fs::create_directories(folder);
    // "(none)" and "custom" do not come from files, so an empty folder still offers both.
    EXPECT_EQ(objectTransitionNames(folder), (std::vector<std::string>{"(none)", "custom"}));
    // Only .kvb files whose name ends in "short" count, and the names are shown in lower case. The
    // first "short" in the name is the one removed: "Zoom In short" gives "zoom in", while
    // "shortcut short" gives "cut short".
    for (const char* file : {"Zoom In short.kvb", "zoom in long.kvb", "fade short.kvb",
                             "shortcut short.kvb", "notes.txt", "wipe medium.kvb"})
        touch(folder / file);
    // A folder whose name fits the pattern must not be listed.
    fs::create_directories(folder / "dir short.kvb");
    EXPECT_EQ(objectTransitionNames(folder),
              (std::vector<std::string>{"(none)", "cut short", "fade", "zoom in", "custom"}));
}

// Speeds 0, 1 and 2 stand for 10, 20 and 30 frames. At 30 frames a second the stored 20 frames are
// shown as 20 / 30 = 0.67 s. The stored name is found regardless of case.
TEST_F(TransitionPage, ASceneOpensOnItsTransitionAndWritesTheChoice) {
    slide->setTransition("Cross Fade", 1, 20);
    TTransFrame page(*slide, nullptr, 0);
    EXPECT_EQ(page.list()->count(), 12);
    EXPECT_EQ(page.chosenName(), "cross fade");
    EXPECT_TRUE(page.speedButton(1)->isChecked());
    EXPECT_EQ(page.durationLabel()->text(), "0.67 s");

    page.choose("push");
    page.setSpeed(2);
    // With the box checked, both scenes get the name, the duration and the speed, including the
    // second one, which the page was not opened for.
    page.applyToAllBox()->setChecked(true);
    page.applyTransition();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(project->slides().getItem(i)->transition(), "push");
        EXPECT_EQ(project->slides().getItem(i)->transitionDuration(), 30);
        EXPECT_EQ(project->slides().getItem(i)->transitionOption(), 2);
    }
}

TEST_F(TransitionPage, TheChosenSceneTransitionPlaysInThePreview) {
    slide->setTransition("(none)", 0, 0);
    TTransFrame page(*slide, nullptr, 0);
    TTransitionPreview* preview = page.previewPanel();
    EXPECT_FALSE(preview->playing()) << "nothing to play for (none)";
    EXPECT_TRUE(preview->frame().isNull());

    page.choose("cross fade");
    // Speed 0 makes the preview 10 frames long, which the two runs of five `advance` calls below
    // depend on.
    page.setSpeed(0);
    ASSERT_TRUE(preview->playing());
    EXPECT_EQ(preview->frames(), 10);
    const QPoint centre(preview->width() / 2, preview->height() / 2);
    const QRgb from = preview->leavingScene().pixel(centre);
    const QRgb to = preview->arrivingScene().pixel(centre);
    // If both scenes had the same colour at the centre, the blend checks below would prove
    // nothing, so the test stops here.
    ASSERT_NE(from, to);
    EXPECT_EQ(preview->frame().pixel(centre), from);
    // Driven frame by frame as its clock does: half way the scenes blend, at
    // the end the arriving one shows and the preview stops.
    for (int i = 0; i < 5; ++i)
        preview->advance();
    const QRgb half = preview->frame().pixel(centre);
    EXPECT_NE(half, from);
    EXPECT_NE(half, to);
    // After 5 of 10 steps the red value should be close to the mean of the two scenes. The margin
    // of 16 allows for rounding and for a blend that is not exactly half.
    EXPECT_NEAR(qRed(half), (qRed(from) + qRed(to)) / 2, 16);
    for (int i = 0; i < 5; ++i)
        preview->advance();
    EXPECT_EQ(preview->step(), 10);
    EXPECT_FALSE(preview->playing());
    EXPECT_EQ(preview->frame().pixel(centre), to);

    // Another speed starts again from the first frame; (none) stops.
    page.setSpeed(2);
    EXPECT_TRUE(preview->playing());
    EXPECT_EQ(preview->step(), 0);
    EXPECT_EQ(preview->frames(), 30);
    page.choose("(none)");
    EXPECT_FALSE(preview->playing());
}

// Points the object transition folders at the generated data folder.
class ObjectTransitionPreview : public TransitionPage {
protected:
    // The base `SetUp` must run first, because the shape is built on the `slide` it creates.
    void SetUp() override {
        TransitionPage::SetUp();
        // The folders belong to settings shared by the whole test program, so they are kept here
        // and put back in `TearDown`. Otherwise later tests would read from the wrong place.
        saved = {ucommon().objectTransitionsInFolder, ucommon().objectTransitionsOutFolder};
        const std::string root = std::string(SC_DEPOT_DIR) + "/Transitions/Object/";
        ucommon().objectTransitionsInFolder = root + "In/";
        ucommon().objectTransitionsOutFolder = root + "Out/";
        object = TKBase::construct<TestShape>(*slide);
        // The bounds are centred on the origin and measure 80 by 60, the same as the picture, so
        // the solid red covers the middle of the stage, where `centre` samples the preview.
        object->setBounds({-40.0f, -30.0f, 40.0f, 30.0f});
        QImage picture(80, 60, QImage::Format_ARGB32);
        picture.fill(qRgba(200, 0, 0, 255));
        object->setImage(picture);
        object->setStartFrame(10);
        object->setEndFrame(200);
    }
    void TearDown() override {
        ucommon().objectTransitionsInFolder = saved.first;
        ucommon().objectTransitionsOutFolder = saved.second;
    }
    // The preview's pixel where the object's centre is shown.
    static QRgb centre(const TTransitionPreview& preview) {
        return preview.frame().pixel(preview.width() / 2, preview.height() / 2);
    }
    std::pair<std::string, std::string> saved;
    TestShape* object = nullptr;
};

// The stage is white and the object is red with no green in it. As the object gets more solid,
// green at the centre falls from near 255 towards 0, while red stays high. That tells a finished
// fade from a black or empty frame.
TEST_F(ObjectTransitionPreview, AnObjectFadesInOnTheStageWithoutTheChoiceBeingWritten) {
    TTransFrame page(*slide, object, kTransitionIn);
    page.choose("fade in");
    page.setSpeed(0);
    TTransitionPreview* preview = page.previewPanel();
    ASSERT_TRUE(preview->playing());
    const int frames = preview->frames();
    EXPECT_GT(frames, 1);
    // For an object the length comes from the transition file, so the page's duration equals the
    // preview's frame count.
    EXPECT_EQ(page.duration(), frames) << "as long as the file";
    const QRgb first = centre(*preview);
    while (preview->playing())
        preview->advance();
    const QRgb last = centre(*preview);
    EXPECT_GT(qGreen(first), qGreen(last)) << "faint at first, solid at the end";
    EXPECT_LT(qGreen(last), 40);
    EXPECT_GT(qRed(last), 150);
    // Only applying the page writes the transition.
    EXPECT_EQ(object->transition(kTransitionIn).name, "(none)");
    EXPECT_EQ(object->transition(kTransitionIn).duration, 0);
    EXPECT_EQ(object->endFrame(), 200);
    page.applyTransition();
    EXPECT_EQ(object->transition(kTransitionIn).name, "fade in");
}

TEST_F(ObjectTransitionPreview, AnOutTransitionStartsStillAndEndsWithoutTheObject) {
    // Set to a value the preview could disturb: playing "fade out" must not write to the object's
    // own custom options, which is checked again at the end.
    object->transition(kTransitionOut).fade = false;
    TTransFrame page(*slide, object, kTransitionOut);
    page.choose("fade out");
    TTransitionPreview* preview = page.previewPanel();
    ASSERT_TRUE(preview->playing());
    // The preview has two frames more than the transition. The checks that follow find the object
    // untouched on the first frame and the bare white stage on the last.
    EXPECT_EQ(preview->frames(), page.duration() + 2);
    EXPECT_EQ(centre(*preview), qRgba(200, 0, 0, 255)) << "the object as it is";
    while (preview->playing())
        preview->advance();
    EXPECT_EQ(centre(*preview), qRgba(255, 255, 255, 255)) << "gone at the end";
    EXPECT_FALSE(object->transition(kTransitionOut).fade) << "the custom options stay";

    // A transition whose file is missing shows nothing to play.
    ucommon().objectTransitionsOutFolder = (dir / "none").string() + "/";
    // The folder was changed while the page was open, and this choice must already look in the new
    // one. With no file there, the running preview has to stop.
    page.choose("fly out");
    EXPECT_FALSE(preview->playing());
}

// A stored name that is not in the list is shown as "(none)". Applying the page then writes that
// choice, so the stored duration of 10 becomes 0.
TEST_F(TransitionPage, AnUnknownSceneTransitionOpensOnNone) {
    slide->setTransition("swirl", 0, 10);
    TTransFrame page(*slide, nullptr, 0);
    EXPECT_EQ(page.chosenName(), "(none)");
    // `isHidden` reports the control's own state. The page is never shown here, so `isVisible`
    // would be false for every control and prove nothing.
    EXPECT_TRUE(page.speedButton(0)->isHidden()) << "no speed for (none)";
    EXPECT_TRUE(page.durationLabel()->isHidden());
    page.applyTransition();
    EXPECT_EQ(slide->transitionDuration(), 0);
}

TEST_F(TransitionPage, CustomOptionsAreWrittenAtOnce) {
    auto* o = TKBase::construct<TestShape>(*slide);
    o->setStartFrame(0);
    o->setEndFrame(200);
    // Starts without a direction, the state in which the accelerate button is disabled. Clicking
    // direction 3 enables it and stores the 3 straight away.
    o->transition(kTransitionOut).direction = 0;
    TTransFrame page(*slide, o, kTransitionOut);
    EXPECT_EQ(page.fadeBox()->caption(), "Fade Out");
    page.choose("custom");
    EXPECT_FALSE(page.customPanel()->isHidden());
    EXPECT_TRUE(page.previewPanel()->isHidden());

    EXPECT_FALSE(page.accelerateButton()->isEnabled()) << "only with a direction";
    page.directionButton(3)->click();
    EXPECT_TRUE(page.accelerateButton()->isEnabled());
    EXPECT_EQ(o->transition(kTransitionOut).direction, 3);
    page.scaleBox()->setChecked(true);
    // `setChecked` changes the box without emitting `clicked`, and the page reacts to the click.
    // The signal is therefore sent by hand, after the new state is set.
    emit page.scaleBox()->clicked();
    EXPECT_TRUE(page.scaleDownButton()->isChecked()) << "checking Scale presses Down";
    EXPECT_EQ(o->transition(kTransitionOut).scaleMode, 1);
    // The options above reached the object as they were clicked, but the name "custom" is written
    // only by applying the page.
    page.applyTransition();
    EXPECT_EQ(o->transition(kTransitionOut).name, "custom");
}

TEST_F(TransitionPage, ApplyToAllReachesEveryObjectOfTheKind) {
    auto* a = TKBase::construct<TestShape>(*slide);
    // The second shape is on the other scene, so applying to all has to go beyond the scene the
    // page was opened for. The caption names the kind of object that will be reached.
    auto* b = TKBase::construct<TestShape>(*project->slides().getItem(1));
    for (TKBase* o : {static_cast<TKBase*>(a), static_cast<TKBase*>(b)}) {
        o->setStartFrame(0);
        o->setEndFrame(300);
    }
    TTransFrame page(*slide, a, kTransitionIn);
    EXPECT_EQ(page.applyToAllBox()->caption(), "Apply to all rectangles");
    page.choose("custom");
    page.fadeBox()->setChecked(false);
    emit page.fadeBox()->clicked();
    page.applyToAllBox()->setChecked(true);
    page.applyTransition();
    EXPECT_EQ(b->transition(kTransitionIn).name, "custom");
    EXPECT_FALSE(b->transition(kTransitionIn).fade) << "the custom options are copied";
}

} // namespace
} // namespace sc
