// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of blur areas and images: the radius page and its
// apply-to-all, and which image controls an image allows.
#include "objects/ui/blur_frame.h"
#include "objects/ui/image_frame.h"

#include "common/image_utils.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/project.h"
#include "objects/blur.h"
#include "objects/image.h"
#include "objects/object_kinds.h"
#include "qt_test_app.h"
#include "settings_guard.h"
#include "test_context.h"
#include "test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the frames of blur areas and images through their popups: press the button, change the
// page's controls, close the popup. The results are then read from the objects, the program
// settings and the enabled state of the controls. Objects are created on the two scenes of a small
// project, and the frames live inside panel. TearDown deletes the panel before cleaning up the
// project, because the frames refer to the project's objects.
struct PictureFramesTest : ::testing::Test {
    test::TempDir dir;
    test::ProgramSettingsGuard settings;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<QWidget> panel;

    void SetUp() override {
        test::ensureWidgetsApplication();
        // A local static is initialised once per process, so the kinds are registered a single
        // time however many tests use this fixture.
        static const bool kinds = [] {
            registerObjectKinds();
            return true;
        }();
        (void)kinds;
        panel = std::make_unique<QWidget>();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string());
        ASSERT_TRUE(project->setSize(320, 240));
        project->addScene();
        project->addScene();
    }
    void TearDown() override {
        panel.reset();
        project->cleanup();
    }
    TKSlide* scene(int i) { return project->slides().getItem(i); }
};

TEST_F(PictureFramesTest, TheRadiusGoesToEveryBlurWhenAskedAndBecomesTheLastUsed) {
    auto* first = dynamic_cast<TKBlur*>(project->createObject(kBlurTool, 0, 0, scene(0), 60));
    auto* second = dynamic_cast<TKBlur*>(project->createObject(kBlurTool, 0, 0, scene(1), 60));
    ASSERT_TRUE(first && second);
    // Both start at 1, so a 3 on the second blur can only have come from the first.
    first->setRadiusIndex(1);
    second->setRadiusIndex(1);
    TBlurFrame* frame = TBlurFrame::createFor(panel.get(), *first);
    frame->pfRadius->press();
    TBlurOFrame* page = frame->radiusPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->gpRadius->position(), 1);
    ASSERT_TRUE(test::dragGaugeTo(page->gpRadius, 3));
    EXPECT_EQ(first->radiusIndex(), 3);
    EXPECT_EQ(second->radiusIndex(), 1) << "only this one until the popup closes";
    EXPECT_EQ(programSettings().blurRadiusIndex(), 3);
    // Ticking the box after the drag is early enough, since the other blur is updated when the
    // popup closes.
    page->ckApplyToAll->setChecked(true);
    frame->pfRadius->popupDeactivated();
    EXPECT_EQ(second->radiusIndex(), 3);
    EXPECT_TRUE(project->modified());
}

TEST_F(PictureFramesTest, OnlyOpaqueStillPicturesCanBeKeyedTurnedAndFlipped) {
    auto* image = dynamic_cast<TKImage*>(
        project->createObject(kImageFileTool, 0, 0, scene(0), 60, [&](TKBase& object, int) {
            QImage soft = newBitmap(20, 10);
            // Alpha 0x80 makes each pixel half transparent, and PNG preserves it, so the loaded
            // picture counts as having transparency.
            soft.fill(0x80FF0000u);
            const fs::path png = dir / "soft.png";
            EXPECT_TRUE(soft.save(QString::fromStdString(png.string())));
            return dynamic_cast<TKImage&>(object).loadPictureFile(png.string());
        }));
    ASSERT_TRUE(image);
    TImageForm* frame = TImageForm::createFor(panel.get(), *image);
    EXPECT_TRUE(frame->btFlipH->isEnabled());
    frame->pfImage->press();
    TIFrame* page = frame->propertiesPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->ckTransparent->isEnabled()) << "the picture has transparency";
    EXPECT_FALSE(page->gpTolerance->gaugeEnabled());
    ASSERT_TRUE(test::dragGaugeTo(page->gpOpacity, 50));
    // 50 percent of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(image->imageOpacity(), 127);
    frame->pfImage->popupDeactivated();

    // An opaque picture can be keyed.
    QImage opaque = newBitmap(20, 10);
    opaque.fill(0xFF00FF00u);
    image->setPicture(opaque, false);
    // The popup was closed before the picture changed and is opened again here, so the page is
    // checked against the new picture; the page pointer is fetched anew as well.
    frame->pfImage->press();
    ASSERT_NE(frame->propertiesPage(), nullptr);
    EXPECT_TRUE(frame->propertiesPage()->ckTransparent->isEnabled());
    frame->pfImage->popupDeactivated();

    // An animated GIF keeps its file: no turns, flips or key.
    std::ofstream(image->workFile(".gif")) << "GIF89a";
    // The stream was a temporary and is closed by now, so the file is on disk when the frame looks
    // again. Its six bytes are enough to turn the controls off.
    frame->updateButtons();
    for (QWidget* w :
         std::initializer_list<QWidget*>{frame->btFlipH, frame->btFlipV, frame->btRotate90Left,
                                         frame->btRotate90Right, frame->pfImage})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(frame->btReset->isEnabled());
}

} // namespace
} // namespace sc
