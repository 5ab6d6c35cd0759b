// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_clips.h"
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_thumbs.h"
#include "characters_ui_support.h"

#include <QToolButton>
#include <fstream>

using namespace sc;

namespace {

// Checks a clip grid read from folders and the direction tabs that pick from it. The first test
// builds a small tree of one-byte files in a temporary directory and compares the captions, names
// and cell rectangles after loading. The later tests work on a directed scene: a press on a cell
// chooses a clip, the playhead is set, Add is clicked and the result is read from the character's
// animation track. The choice has to come before Add, which is disabled without one, and the
// playhead gives the new item its start.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

} // namespace

TEST(CharacterThumbs, CategoriesFollowReorderAndFillFourColumns) {
    test::application();
    test::TempDir dir;
    const auto actions = dir.path() / "Kid" / "Animations" / "States" / "A" / "Actions";
    for (const char* clip : {"a", "b", "c", "d", "e"})
        touch(actions / "2.Greetings" / (std::string(clip) + ".sc3da"));
    touch(actions / "2.Greetings" / "focus.sc3da"); // never listed
    std::filesystem::create_directories(actions / "Empty");
    touch(actions / "loose.sc3da");
    TKCharacterThumbsDir thumbs;
    // The prefix uses backslashes and is looked up below Kid/Animations; the same prefix begins
    // the item names.
    thumbs.load(dir.path(), "Kid", "States\\A\\Actions\\");
    // Sorted by name without a reorder file; the caption drops "2.".
    ASSERT_EQ(thumbs.categories().size(), 3u);
    EXPECT_EQ(thumbs.categories()[0].caption, "Greetings");
    EXPECT_EQ(thumbs.categories()[1].caption, "Empty");
    EXPECT_EQ(thumbs.categories()[2].caption, ""); // the loose clips
    // Five greetings and the loose clip: focus is skipped and Empty adds no item.
    ASSERT_EQ(thumbs.items().size(), 6u);
    // Item names keep the "2." that the caption drops, and their case is changed: file "a" in
    // "2.Greetings" ends in "2.greetings\A".
    EXPECT_EQ(thumbs.items()[0].name, "States\\A\\Actions\\2.greetings\\A");
    EXPECT_EQ(thumbs.items()[0].rect, QRect(QPoint(5, 31), QPoint(75, 111)));
    EXPECT_EQ(thumbs.items()[3].rect.left(), 5 + 3 * 76);
    EXPECT_EQ(thumbs.items()[4].rect.topLeft(), QPoint(5, 31 + 86)); // fifth: next row
    EXPECT_EQ(thumbs.items()[0].picture.size(), QSize(70, 63));
    // The empty category still gets its header on a row of its own.
    EXPECT_EQ(thumbs.categories()[1].y, 31 + 2 * 86 + 26 - 16);
    EXPECT_EQ(thumbs.items()[5].name, "States\\A\\Actions\\Loose");

    // Lists folder names, not captions. The temporary stream closes at the end of this statement,
    // so the text is on disk before the reload.
    std::ofstream(actions / "reorder.txt") << "Empty\r\n2.Greetings\r\n";
    thumbs.load(dir.path(), "Kid", "States\\A\\Actions\\");
    EXPECT_EQ(thumbs.categories()[0].caption, "Empty");
    EXPECT_EQ(thumbs.categories()[1].caption, "Greetings");
    // A missing folder gives an empty grid.
    thumbs.load(dir.path(), "Nobody", "States\\A\\Actions\\");
    EXPECT_TRUE(thumbs.items().empty());
}

namespace {

// Uses the clips of the depot's Characters folder, so the names chosen in these tests must exist
// there.
class ClipTabs : public test::DirectedScene {
protected:
    // Selects the clip whose name ends with `clip` in a tab's grid.
    void choose(TCharacterDirectClipFrame& tab, const std::string& clip) {
        const auto& items = tab.thumbs()->dir()->items();
        // The first match wins. Length is compared first because the sizes are unsigned: a name
        // shorter than the suffix would wrap the offset to a huge value.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name.size() >= clip.size() &&
                items[i].name.compare(items[i].name.size() - clip.size(), clip.size(), clip) == 0) {
                tab.thumbs()->pressAt(items[i].rect.center());
                return;
            }
        // Leaves only this helper; the calling test goes on with its own checks.
        FAIL() << clip;
    }
};

} // namespace

TEST_F(ClipTabs, APoseIsAddedAtThePlayheadAndIdleLetsGoOfIt) {
    TCharacterDirectClipFrame& pose = *panel->clipTab(TCharacterDirectFrame::Pose);
    ASSERT_NE(pose.thumbs()->dir(), nullptr);
    ASSERT_FALSE(pose.thumbs()->dir()->items().empty());
    EXPECT_FALSE(pose.btAdd->isEnabled());
    choose(pose, "Arms crossed");
    EXPECT_EQ(pose.selectedClip(), "Pose\\Standing\\Arms crossed");
    EXPECT_TRUE(pose.btAdd->isEnabled());
    EXPECT_EQ(panel->tabTextColor(TCharacterDirectFrame::Pose), QColor(255, 0, 0));
    ASSERT_GT(pose.pendingLength(), 0);
    timeline.setPlayhead(40);
    pose.btAddClick();
    ASSERT_EQ(c->animationTrack().count(), 1);
    // This reference is still read after Idle has added a second item, so the track must keep
    // existing items in place.
    const TKCharacterAnimation& item = *c->animationTrack().getItem(0);
    EXPECT_EQ(item.kind, kAnimPose);
    EXPECT_EQ(item.start, 40);
    EXPECT_GT(item.naturalLength, 1);
    EXPECT_TRUE(item.selected);
    // The choice is used up.
    EXPECT_EQ(pose.thumbs()->selected(), -1);
    EXPECT_FALSE(pose.btAdd->isEnabled());
    // Ends any run before the playhead is moved, so that playback can't shift the position set
    // next.
    timeline.stop();

    // After the pose the arm is held: Idle is offered and lets go of it.
    timeline.setPlayhead(item.end + 20);
    // Brings the buttons in line with the new playhead before the state of Idle is read.
    panel->updateFromTimeline();
    EXPECT_TRUE(pose.btIdle->isEnabled());
    EXPECT_GT(idleSpanAt(*c, timeline.getPlayhead()), 0);
    pose.btIdleClick();
    ASSERT_EQ(c->animationTrack().count(), 2);
    EXPECT_EQ(c->animationTrack().getItem(1)->kind, kAnimReturnToIdle);
    // The return starts at the playhead, not at the pose's end: a pose ending at 100 would get its
    // return at 120.
    EXPECT_EQ(c->animationTrack().getItem(1)->start, item.end + 20);
}

TEST_F(ClipTabs, ActionsAndMimicAddActionsAndAPressBetweenCellsClearsTheChoice) {
    TCharacterDirectClipFrame& actions = *panel->clipTab(TCharacterDirectFrame::Actions);
    choose(actions, "Bow");
    EXPECT_EQ(actions.selectedClip(), "Actions\\Intro\\Bow");
    actions.thumbs()->pressAt(QPoint(2, 2)); // no cell there
    EXPECT_EQ(actions.thumbs()->selected(), -1);
    EXPECT_FALSE(actions.btAdd->isEnabled());
    choose(actions, "Bow");
    timeline.setPlayhead(10);
    actions.btAddClick();
    timeline.stop();
    TCharacterDirectClipFrame& mimic = *panel->clipTab(TCharacterDirectFrame::Mimic);
    choose(mimic, "Click");
    // Added second and further along the track, so item 1 below is the mimic clip.
    timeline.setPlayhead(200);
    mimic.btAddClick();
    timeline.stop();
    ASSERT_EQ(c->animationTrack().count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c->animationTrack().getItem(i)->kind, kAnimAction);
    // Both items have the same kind, so only the clip name can tell the Mimic tab from Actions.
    // The cast relies on the kind checked in the loop above.
    EXPECT_EQ(
        TCharacterDirectFrame::tabOfItem(
            3, kAnimAction,
            static_cast<TKCharacterAnimationAction*>(c->animationTrack().getItem(1))->clipName),
        TCharacterDirectFrame::Mimic);
}
