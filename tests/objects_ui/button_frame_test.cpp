// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/button_frame.h"

#include "../objects/objects_test_support.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "model/project.h"
#include "objects/button.h"
#include "objects/ui/style_list_page.h"
#include "qt_test_app.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A project of two scenes with a button on each, over a buttons folder of
// two styles in red.
struct ButtonFrameTest : ::testing::Test {
    test::TempDir dir;
    // The buttons folder and the program settings are process-wide, so SetUp copies both here
    // before it changes them and TearDown writes the copies back. Without that, later tests in the
    // same run would look for styles in this test's temporary folder.
    std::string savedFolder;
    TProgramSettings savedSettings;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<QWidget> panel;
    TKButton* buttons[2] = {};

    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        savedSettings = programSettings();
        savedFolder = ucommon().buttonsFolder;
        ucommon().buttonsFolder = (dir / "Buttons").string() + "/";
        // Two styles times three states gives six pictures, such as Buttons/Plain/Red/Plain
        // up.png.
        for (const char* style : {"Plain", "Round"})
            for (const char* state : {" up", " over", " down"})
                test::savePng(test::handSkin(40, 20, 0xFF802020u, 5, 5, 5, 5),
                              dir / "Buttons" / style / "Red" /
                                  (std::string(style) + state + ".png"));
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string());
        fs::create_directories(dir / "work");
        for (int i = 0; i < 2; ++i) {
            TKSlide* scene = project->addScene();
            buttons[i] = TKBase::construct<TKButton>(*scene);
            // TColor keeps red in its low byte, so 0x0000FF is red and matches the "Red" folder
            // written above.
            buttons[i]->setColor(TColor(0x0000FF));
            buttons[i]->setGlyph("(none)");
            buttons[i]->setStyle("Plain");
            // Cleared last, after the setters, so that a set flag in a test can be put down to
            // what that test did.
            scene->setThumbnailDirty(false);
        }
        panel = std::make_unique<QWidget>();
    }
    // The style page is a single shared instance. It is freed here as well because a failed
    // assertion can end a test while the popup is still open.
    void TearDown() override {
        TLFrame::freeInstance();
        panel.reset();
        ucommon().buttonsFolder = savedFolder;
        programSettings() = savedSettings;
    }
};

TEST_F(ButtonFrameTest, StyleApplyToAllReachesEveryButtonAndItsThumbnail) {
    TButtonFrame* frame = TButtonFrame::createFor(panel.get(), *buttons[0]);
    EXPECT_EQ(frame->pfStyle->caption(), "Plain");
    frame->pfStyle->press();
    TLFrame* page = TLFrame::instance();
    ASSERT_TRUE(page);
    // The page lists its names in lower case and indexOf is case-sensitive, hence "round" for the
    // folder "Round".
    page->clickStyle(int(page->styleNames().indexOf("round")));
    page->ckApplyAll->setChecked(true);
    // Calls the popup's closing handler directly, since no real window loses focus in a test.
    frame->pfStyle->popupDeactivated();
    EXPECT_EQ(TLFrame::instance(), nullptr);
    EXPECT_EQ(QString::fromStdString(buttons[0]->style()).toLower(), "round");
    EXPECT_EQ(buttons[1]->style(), buttons[0]->style());
    EXPECT_TRUE(project->slides().getItem(1)->thumbnailDirty());
    EXPECT_EQ(programSettings().buttonGlyph(), "(none)");
    EXPECT_TRUE(project->modified());
}

TEST_F(ButtonFrameTest, TextColourGoesToEveryButtonWhenAsked) {
    TButtonFrame* frame = TButtonFrame::createFor(panel.get(), *buttons[0]);
    for (const bool all : {false, true}) {
        const TColor colour = all ? TColor(0x00FF00) : TColor(0x0000FF);
        frame->btFontColor->setAllObjChecked(all);
        frame->btFontColor->setSelectedColor(colour);
        // The colour is set first and the signal sent second, so a handler that reads the button
        // on the signal finds the new colour.
        emit frame->btFontColor->colorSelected();
        EXPECT_EQ(getRTFTextColor(buttons[0]->text()), colour);
        // In the first pass button 1 must not be red; in the second it must be green like button
        // 0.
        EXPECT_EQ(getRTFTextColor(buttons[1]->text()) == colour, all);
    }
}

TEST_F(ButtonFrameTest, NameAndHintFollowTheButton) {
    buttons[0]->setName("Next");
    TButtonFrame* frame = TButtonFrame::createFor(panel.get(), *buttons[0]);
    EXPECT_EQ(frame->edName->text(), "Next");
    // The panel is never shown, so isVisible would be false throughout; isVisibleTo tells whether
    // the control would appear with the frame.
    EXPECT_FALSE(frame->paction->isVisibleTo(frame));
    EXPECT_TRUE(frame->Label1->isVisibleTo(frame));
    frame->edName->setText("Go on");
    EXPECT_EQ(buttons[0]->name(), "Go on");
}

} // namespace
} // namespace sc
