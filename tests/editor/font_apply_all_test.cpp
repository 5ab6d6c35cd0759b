// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/font_apply_all.h"

#include "common/rich_text.h"
#include "model/project.h"
#include "objects/balloon.h"
#include "project_test_support.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Applies one balloon's font settings to the other balloons of a project and checks what changes
// and what stays. The fixture builds three scenes of two balloons with the same text, then clears
// the modified flag. Each test switches on only some attributes, calls applyFontToAll with the
// first balloon as the target, and reads the font back from the rich text of others. The second
// test also steers the run through its progress callback.
struct FontApplyAll : ::testing::Test {
    void SetUp() override {
        test::ensureGuiApplication();
        project = test::makeProject(dir / "work");
        for (int s = 0; s < 3; ++s) {
            TKSlide* slide = project->addScene();
            for (int i = 0; i < 2; ++i) {
                auto* b = TKBase::construct<TKBalloon>(*slide);
                b->setBounds({10, 10, 200, 120});
                b->setText(buildRTFFromText("Some text", "Verdana", 12, 0, kRtfAlignLeft, TColor{}));
                // The list runs scene by scene: balloons 0 and 1 are in the first scene, 2 and 3
                // in the second, 4 and 5 in the third.
                balloons.push_back(b);
            }
        }
        // Building the scenes may have marked the project as modified, so the flag is cleared for
        // the check that the apply sets it.
        project->setModified(false);
    }
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    std::vector<TKBalloon*> balloons;
};

TEST_F(FontApplyAll, OnlyTheToggledAttributesReachTheOtherObjects) {
    TKBalloon& target = *balloons[0];
    const std::string targetText = target.text();
    TKFontApplyAll font;
    font.fontName = "Liberation Serif";
    font.size = 20;
    font.colour = TColor(0x0000FF);
    // A name and a size are filled in above but switched off, so neither may reach another
    // balloon; only the colour does.
    font.setName = false;
    font.setSize = false;
    font.setColour = true;
    font.autoSize = false;
    // The result counts the changed objects: six balloons less the target.
    EXPECT_EQ(applyFontToAll(target, font), 5);
    EXPECT_EQ(target.text(), targetText) << "the target itself is left";
    TRTFText other;
    other.setRTF(balloons[3]->text());
    EXPECT_EQ(getRTFTextColor(balloons[3]->text()), TColor(0x0000FF));
    EXPECT_EQ(other.charFormatAt(0).fontPointSize(), 12) << "the size stays";
    EXPECT_TRUE(project->modified());
}

TEST_F(FontApplyAll, ACancelStopsAfterTheCurrentScene) {
    TKFontApplyAll font;
    font.size = 30;
    font.setName = false;
    font.setColour = false;
    font.autoSize = false;
    std::vector<int> steps;
    // The callback is called after each scene with the share done, 33 and then 66 for three
    // scenes. Its second answer is false, so the third scene is never reached.
    const int changed = applyFontToAll(*balloons[0], font, [&](int percent) {
        steps.push_back(percent);
        return steps.size() < 2;
    });
    EXPECT_EQ(changed, 3) << "the first scene's other balloon and the second scene's two";
    EXPECT_EQ(steps, (std::vector<int>{33, 66}));
    // Balloon 5 is in the third scene, so it still has the 12 points it was built with.
    TRTFText last;
    last.setRTF(balloons[5]->text());
    EXPECT_EQ(last.charFormatAt(0).fontPointSize(), 12);
}

} // namespace
} // namespace sc
