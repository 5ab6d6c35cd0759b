// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/job.h"
#include "common/ui/value_controls.h"
#include "editor/object_alignment.h"
#include "editor/ui/position_page.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "model/slide.h"
#include "project_test_support.h"
#include "qt_test_app.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestShape;

// An 800 x 600 project with one scene recorded at 800 x 600.
class PositionPage : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        project = test::makeProject(dir / "work");
        project->settings().width = 800;
        project->settings().height = 600;
        slide = project->addScene();
        // The background picture has its own size, 1024 x 768, different from the project's, so a
        // test can tell which of the two a place is measured against.
        slide->background() = QImage(1024, 768, QImage::Format_ARGB32);
    }
    TestShape* shape(TFloatRect bounds) {
        auto* o = TKBase::construct<TestShape>(*slide);
        o->setBounds(bounds);
        // The shape allows everything the page can edit, so a control that turns out disabled is
        // disabled for another reason.
        o->setResizable(true);
        o->setRotatable(true);
        o->setCanTilt(true);
        o->setWheelScalable(true);
        return o;
    }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSlide* slide = nullptr;
};

TEST_F(PositionPage, ShowsPlacesAgainstTheRecordingOrTheProject) {
    TestShape* detached = shape({-100, -50, 100, 50});
    detached->setRotationZ(270);
    TPositionFrame page(*detached);
    // Bounds are measured from the centre, while the page shows distances from the top left
    // corner: 800 / 2 - 100 = 300, and 600 / 2 - 50 = 250 for the top.
    EXPECT_EQ(page.edit(TPositionFrame::kLeft)->value(), 300);
    EXPECT_EQ(page.edit(TPositionFrame::kTop)->value(), 250);
    EXPECT_EQ(page.edit(TPositionFrame::kWidth)->value(), 200);
    // Angles past half a turn are shown as negative ones: 270 - 360 = -90.
    EXPECT_EQ(page.gauge(TPositionFrame::kRotationZ)->position(), -90);
    EXPECT_EQ(page.caption(TPositionFrame::kScale)->text(), "100%");

    TestShape* attached = shape({-100, 0, 0, 40});
    attached->setAttached(true);
    TPositionFrame onRecording(*attached);
    // An attached object is placed against the background picture instead: 1024 / 2 - 100 = 412.
    EXPECT_EQ(onRecording.edit(TPositionFrame::kLeft)->value(), 412);
    EXPECT_FALSE(onRecording.gauge(TPositionFrame::kRotationX)->gaugeEnabled())
        << "an attached object does not tilt";
}

TEST_F(PositionPage, EditsWriteTheBoundsWithTheMinimumSize) {
    TestShape* o = shape({-100, -50, 100, 50});
    o->setMinSize(40, 30);
    TPositionFrame page(*o);
    // Left 0 on the page is -400 from the centre. The right edge moves along, so the width stays
    // 200.
    page.edit(TPositionFrame::kLeft)->setValue(0);
    EXPECT_EQ(o->bounds(), (TFloatRect{-400, -50, -200, 50}));
    // The edit has a minimum of its own that would hold back a 10. Lowering it lets the value
    // through to the object, whose minimum width of 40 must then take effect.
    page.edit(TPositionFrame::kWidth)->setMinimum(0);
    page.edit(TPositionFrame::kWidth)->setValue(10);
    EXPECT_FLOAT_EQ(o->bounds().width(), 40.0f) << "raised to the minimum width";
    page.setGauge(TPositionFrame::kScale, 150);
    EXPECT_FLOAT_EQ(o->scale(), 1.5f);
    // The left edge returns to where it was when the page was opened, -100, although it has been
    // edited since.
    page.resetLocation(TPositionFrame::kLeft);
    EXPECT_FLOAT_EQ(o->bounds().left, -100.0f);
    EXPECT_TRUE(page.changed());
}

TEST_F(PositionPage, AligningRefreshesTheEditsSoTheNextEditKeepsIt) {
    TestShape* o = shape({-300, -50, -100, 50});
    TPositionFrame page(*o);
    page.align(TKAlign::HorzCentre);
    EXPECT_EQ(o->bounds(), (TFloatRect{-100, -50, 100, 50}));
    // The left edit showed 100 before the alignment. If it still did, the next edit of any field
    // would write the old place back.
    EXPECT_EQ(page.edit(TPositionFrame::kLeft)->value(), 300);
    // The top edge stays at -50 and the bottom follows the height: -50 + 60 = 10.
    page.edit(TPositionFrame::kHeight)->setValue(60);
    EXPECT_EQ(o->bounds(), (TFloatRect{-100, -50, 100, 10})) << "the aligned place stays";
}

TEST_F(PositionPage, ApplyingAWidthToAllKeepsEachMinimum) {
    TestShape* source = shape({0, 0, 50, 20});
    TestShape* other = shape({10, 10, 200, 40});
    other->setMinSize(80, 10);
    TKSlide* second = project->addScene();
    auto* far = TKBase::construct<TestShape>(*second);
    far->setBounds({0, 0, 100, 100});
    TPositionFrame page(*source);
    // Each object keeps its left edge and its height. The source's width is 50, which is raised to
    // the minimum of 80 for the first object, giving 10 to 90, and used as it is in the other
    // scene.
    EXPECT_TRUE(page.applyToAll(TPositionFrame::kWidth));
    EXPECT_EQ(other->bounds(), (TFloatRect{10, 10, 90, 40}));
    EXPECT_EQ(far->bounds(), (TFloatRect{0, 0, 50, 100}));
    EXPECT_TRUE(second->thumbnailDirty());
}

// The menu of the width button applies it to all in a job of the progress
// window; the scale's menu likewise.
TEST_F(PositionPage, TheApplyToAllMenusReachTheOtherObjects) {
    TestShape* source = shape({0, 0, 50, 20});
    source->setScale(1.5f);
    TestShape* other = shape({10, 10, 200, 40});
    TPositionFrame page(*source);
    // Finds a button by its caption and triggers the entry in its menu. It returns false if either
    // is missing, so the test fails instead of passing without having applied anything.
    auto applyAll = [&](const QString& button) {
        for (QToolButton* b : page.findChildren<QToolButton*>())
            if (b->text() == button && b->menu())
                for (QAction* a : b->menu()->actions())
                    if (a->text() == "Apply to all") {
                        a->trigger();
                        return true;
                    }
        return false;
    };
    ASSERT_TRUE(applyAll("W"));
    // The width of 50 is counted from the object's own left edge at 10, which puts the right edge
    // at 60.
    EXPECT_EQ(other->bounds(), (TFloatRect{10, 10, 60, 40}));
    ASSERT_TRUE(applyAll("Scale"));
    EXPECT_FLOAT_EQ(other->scale(), 1.5f);
    EXPECT_FALSE(TKJob::anyRunning());
}

TEST_F(PositionPage, TheToolbarAlignsTheUnlockedSelectionAsOneUndoStep) {
    TestShape* a = shape({-50, 0, 0, 10});
    TestShape* b = shape({20, 30, 120, 40});
    TestShape* locked = shape({200, 0, 220, 10});
    for (TestShape* o : {a, b, locked})
        o->setSelected(true);
    locked->setLocked(true);
    // With false the objects are aligned to each other: the leftmost edge of the selection is -50,
    // and b moves there with its width unchanged.
    ASSERT_TRUE(alignSelection(*slide, TKAlign::Left, false));
    EXPECT_FLOAT_EQ(b->bounds().left, -50.0f);
    EXPECT_FLOAT_EQ(b->bounds().width(), 100.0f);
    EXPECT_FLOAT_EQ(locked->bounds().left, 200.0f) << "a locked object stays";
    // With true the target is the project's area, whose lower edge is 600 / 2 = 300 below the
    // centre.
    ASSERT_TRUE(alignSelection(*slide, TKAlign::Bottom, true));
    EXPECT_FLOAT_EQ(a->bounds().bottom, 300.0f);
    // One undo takes back the second alignment for the whole selection and leaves the first in
    // place.
    ASSERT_TRUE(slide->getUndoList().undo());
    EXPECT_FLOAT_EQ(a->bounds().bottom, 10.0f);
    EXPECT_FLOAT_EQ(b->bounds().left, -50.0f) << "one step undone";

    // One selected object aligned to itself stays where it is.
    b->setSelected(false);
    // The locked shape is still selected but does not count, so only a is left to align and the
    // call reports that nothing was done.
    EXPECT_FALSE(alignSelection(*slide, TKAlign::Right, false));
}

} // namespace
} // namespace sc
