// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_walk.h"
#include "characters_ui_support.h"

#include <QListWidget>
#include <QToolButton>

using namespace sc;

// Tests the Walk tab, where a number of steps and an end facing become an item on the animation
// track. Settings that would move or turn the character enable the Add button, and adding places
// the item at the playhead and resets the step count. The fixture replaces the panel's ghost
// callbacks with ones that only record, so the preview can be checked without drawing it. The
// order matters in the long test, as each part builds on the items added before it.
TEST(WalkLabels, StepsShowOnTheirSide) {
    struct Case {
        int steps;
        const char *left, *right;
    };
    // The sign picks the side: -3 puts "(3)" on the left label, 4 puts "(4)" on the right one, and
    // 0 leaves both plain.
    for (const Case& k :
         {Case{-3, "left (3) ", "right"}, Case{4, "left", "(4) right"}, Case{0, "left", "right"}}) {
        std::string left, right;
        walkStepLabels(k.steps, left, right);
        EXPECT_EQ(left, k.left) << k.steps;
        EXPECT_EQ(right, k.right) << k.steps;
    }
}

namespace {

class WalkTab : public test::DirectedScene {
protected:
    void setUpPanel() override {
        // Only the bounds and the shown flag are kept; the picture is ignored.
        panel->context().showGhost = [this](const QImage&, const TFloatRect& bounds) {
            ghost = bounds;
            ghostShown = true;
        };
        panel->context().hideGhost = [this] { ghostShown = false; };
        walk = panel->walkTab();
    }
    TCharacterDirectMovementFrame* walk = nullptr;
    TFloatRect ghost;
    bool ghostShown = false;
};

} // namespace

TEST_F(WalkTab, AWalkIsAddedAtThePlayheadAndItsGhostShowsWhereItEnds) {
    ASSERT_GT(walk->lstStyle->count(), 0);
    EXPECT_EQ(walk->style(), "forward");
    // Nothing to add while standing still in the same facing.
    EXPECT_FALSE(walk->btAdd->isEnabled());
    EXPECT_EQ(walk->pendingLength(), 0);
    // The pointer is over the tab from here on, so the ghost can appear as soon as there is
    // something to add.
    walk->pointerEntered();
    EXPECT_FALSE(ghostShown);

    walk->setStepCount(3);
    EXPECT_TRUE(walk->btAdd->isEnabled());
    EXPECT_GT(c->animationTrack().insertLength, 0);
    ASSERT_TRUE(ghostShown) << "the ghost shows while the pointer is over the tab";
    EXPECT_GT(ghost.left, c->rect().left); // three steps to the right
    // The tab caption turns red while a walk is set up but not yet added.
    EXPECT_EQ(panel->tabTextColor(TCharacterDirectFrame::Walk), QColor(255, 0, 0));

    timeline.setPlayhead(50);
    walk->btAddClick();
    timeline.stop();
    ASSERT_EQ(c->animationTrack().count(), 1);
    // The cast relies on a walk with steps being stored as a locomotion item, which the check of
    // the kind confirms. The reference is used again below to find the end of the walk.
    const auto& item =
        *static_cast<TKCharacterAnimationLocomotion*>(c->animationTrack().getItem(0));
    EXPECT_EQ(item.kind, kAnimLocomotion);
    EXPECT_EQ(item.start, 50);
    EXPECT_EQ(item.steps, 3);
    EXPECT_EQ(item.style, "forward");
    EXPECT_GT(item.naturalLength, 1);
    // Adding takes the steps out of the tab, and with nothing left to preview the ghost goes too,
    // although the pointer is still there.
    EXPECT_EQ(walk->stepCount(), 0);
    EXPECT_FALSE(ghostShown);
    walk->pointerLeft();

    // A turn on the spot: no steps, another end facing.
    timeline.setPlayhead(item.end + 10);
    walk->setEndFacing(1);
    ASSERT_TRUE(walk->btAdd->isEnabled());
    walk->btAddClick();
    timeline.stop();
    ASSERT_EQ(c->animationTrack().count(), 2);
    // With no steps the item is a transition instead of a locomotion.
    EXPECT_EQ(c->animationTrack().getItem(1)->kind, kAnimTransition);
    // Past the turn the facing is the new one: nothing more to add.
    timeline.setPlayhead(c->animationTrack().getItem(1)->end + 5);
    // The panel is told to read the new playhead position, since the facing it shows depends on
    // the items before that frame.
    panel->updateFromTimeline();
    EXPECT_EQ(walk->currentFacing(), 1);
    EXPECT_FALSE(walk->btAdd->isEnabled());

    // Loading the walk takes its settings; a turn loads nothing.
    walk->loadWalkItem(1);
    EXPECT_EQ(walk->stepCount(), 0);
    // Item 0 is the walk: opening it switches to the Walk tab and brings back its 3 steps and its
    // end facing 0, in place of the 1 left by the turn.
    panel->editWalk(0);
    EXPECT_EQ(panel->currentTab(), TCharacterDirectFrame::Walk);
    EXPECT_EQ(walk->stepCount(), 3);
    EXPECT_EQ(walk->endFacing(), 0);
}

TEST_F(WalkTab, EachEndFacingButtonShowsTheModelStandingThatWayOrItsCaption) {
    // Either outcome is accepted for each button, a picture or a caption, but the button style has
    // to match it.
    for (QToolButton* b : {walk->btR45, walk->btA, walk->btL45}) {
        const std::string name = b->objectName().toStdString();
        if (b->icon().isNull()) {
            // No picture could be drawn here (no OpenGL): the caption shows.
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextOnly) << name;
            EXPECT_FALSE(b->text().isEmpty()) << name;
            continue;
        }
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        const QImage picture = b->icon().pixmap(b->iconSize()).toImage();
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) > 128;
        // More than a twentieth of the pixels must be mostly opaque, so an empty or nearly empty
        // picture fails; at 40 by 40 that means over 80.
        EXPECT_GT(opaque, picture.width() * picture.height() / 20) << name;
    }
    // Without a character the buttons go back to their captions.
    walk->setCharacter(nullptr);
    for (QToolButton* b : {walk->btR45, walk->btA, walk->btL45})
        EXPECT_TRUE(b->icon().isNull());
}
