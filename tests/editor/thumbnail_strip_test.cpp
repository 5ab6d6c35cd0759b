// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "editor/clipboard.h"
#include "editor/thumbnail_strip.h"
#include "model/project.h"
#include "model/scene_operations.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sc {
namespace {

// Answers the strip's questions and keeps what it showed.
class StripHost : public TKThumbnailsHost {
public:
    // The counter goes up before the answer is returned, so a refused question counts too: one
    // refusal and one consent make 2.
    bool confirmDeleteScenes() override {
        ++questions;
        return answer;
    }
    // Keeps the target's name even when the answer is no, and leaves `questions` alone. An empty
    // `mergeTarget` therefore shows that no merge question was asked.
    bool confirmMerge(const std::string& target) override {
        mergeTarget = target;
        return answer;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    void scenesEdited(TKProject&) override { ++edits; }

    // Both confirmations return this one value, so a test that wants a refusal sets it to false
    // first and back to true before the next consent.
    bool answer = true;
    int questions = 0;
    int edits = 0;
    std::string mergeTarget;
    std::vector<std::string> errors;
};

// Fixture with one project, one clipboard and one strip. `SetUp` does not hand the project to the
// strip; each test calls `setProject` itself, in most cases after adding its scenes.
class ThumbnailStrip : public ::testing::Test {
protected:
    void SetUp() override {
        strip.setClipboard(&clipboard);
        project = test::makeProject(dir / "work");
        // Five cells in one row, two rows visible.
        strip.setViewSize(5 * kThumbGrid, 2 * kThumbGrid);
    }

    // Scenes named A, B, ... with recorded frames of the size.
    void addScenes(TKProject& p, int count, int w = 160, int h = 120) {
        // `i` restarts at 0 on each call, but the letter comes from the scene count after
        // `addScene`. A second call therefore goes on where the first stopped: with A and B
        // present, the next scene is C. Single letters hold for up to 26 scenes.
        for (int i = 0; i < count; ++i) {
            TKSlide* s = p.addScene();
            s->setName(std::string(1, char('A' + p.slides().count() - 1)));
            test::fillScene(*s, i, 2, w, h);
        }
    }
    // Joins the names in list order. With the one-letter names of `addScenes`, each character's
    // place is a scene's index, so one string comparison checks order and count together.
    static std::string order(const TKProject& p) {
        std::string names;
        for (int i = 0; i < p.slides().count(); ++i)
            names += p.slides().getItem(i)->name();
        return names;
    }
    // Taken from the strip's current layout, so the point is valid only for the view size, scroll
    // position and project set at the time of the call.
    QPoint centre(int index) const { return strip.cellRect(index).center(); }
    // Replaces the selection. The indexes refer to the fixture's own project even while the strip
    // shows another one, so call it while the strip shows `project`.
    void select(std::initializer_list<int> indexes) {
        strip.unselectAll();
        for (int i : indexes)
            strip.setSelected(*project->slides().getItem(i), true);
    }

    // Members are destroyed in reverse order: the strip goes before the clipboard and host it was
    // given, and the project goes before the directory it was made in. Keep `strip` last and `dir`
    // first.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    StripHost host;
    TKClipboard clipboard;
    TKThumbnailStrip strip{host};
};

// The expected numbers follow from a grid step of 154, a gap of 14 plus a cell of 140. Seven
// scenes in five columns make two rows, so scene 6 sits in column 1 of row 1 and starts at 154 +
// 14 = 168 both ways.
TEST_F(ThumbnailStrip, CellsSitOnTheGridWithTheirEyes) {
    addScenes(*project, 7);
    strip.setProject(project.get());
    EXPECT_EQ(strip.columns(), 5);
    EXPECT_EQ(strip.cellRect(0), QRect(14, 14, 140, 140));
    EXPECT_EQ(strip.cellRect(6), QRect(154 + 14, 154 + 14, 140, 140));
    EXPECT_EQ(TKThumbnailStrip::eyeRect(strip.cellRect(0)),
              QRect(14 + 140 - 29, 14 + 140 - 26, 26, 18));
    EXPECT_EQ(strip.cellAt({20, 20}), 0);
    EXPECT_EQ(strip.cellAt({5, 5}), -1) << "the gap belongs to no cell";
    // The range is the height of the whole content, two rows and the closing gap, 322 in all. It
    // is not reduced by the height of the view.
    EXPECT_EQ(strip.scrollRange(), 2 * 154 + 14);
    // The view is made lower than the 322 pixels of content so that the wheel has something to
    // scroll. Cell rectangles are in view coordinates: after scrolling by 17, the first cell's top
    // is at 14 - 17 = -3.
    strip.setViewSize(5 * kThumbGrid, 100);
    EXPECT_TRUE(strip.wheel(-120));
    EXPECT_EQ(strip.scrollPos(), 17);
    EXPECT_EQ(strip.cellRect(0).top(), 14 - 17);
    // A width of 100 is less than one grid step of 154, so not even one column fits.
    strip.setViewSize(100, 100);
    EXPECT_TRUE(strip.cellRect(0).isEmpty()) << "no column, no cell";
}

// Each press builds on the selection left by the one before, so the order of the steps matters:
// {1}, {1, 3}, unchanged, {1}, {2}, empty.
TEST_F(ThumbnailStrip, PressesSelectAsClicksWithAndWithoutCtrl) {
    addScenes(*project, 4);
    strip.setProject(project.get());
    EXPECT_EQ(strip.press(centre(1), false), 1);
    EXPECT_EQ(strip.press(centre(3), true), 3);
    EXPECT_EQ(strip.selectedScenes().size(), 2u);
    // Pressing a selected scene keeps the selection for a drag.
    strip.press(centre(1), false);
    EXPECT_EQ(strip.selectedScenes().size(), 2u);
    // With Ctrl a press toggles: scene 3 was selected and drops out, which leaves scene 1 alone.
    strip.press(centre(3), true);
    EXPECT_EQ(strip.firstSelected(), 1);
    strip.press(centre(2), false);
    EXPECT_EQ(strip.selectedScenes(), std::vector<TKSlide*>{project->slides().getItem(2)});
    // The point lies in the 14 pixel gap before the first cell. A plain press that hits no cell
    // clears the selection.
    strip.press({3, 3}, false);
    EXPECT_FALSE(strip.hasSelection());
}

TEST_F(ThumbnailStrip, TheEyeFlipsInclusionAndNothingElse) {
    addScenes(*project, 2);
    // Cleared after the scenes are built, so that the `modified` check further down can only be
    // satisfied by the press on the eye.
    project->setModified(false);
    strip.setProject(project.get());
    // Scene 1 is selected while the eye of scene 0 is pressed. A press wrongly handled as a click
    // on the cell would move the selection to 0 and be noticed.
    select({1});
    bool onEye = false;
    strip.press(TKThumbnailStrip::eyeRect(strip.cellRect(0)).center(), false, &onEye);
    EXPECT_TRUE(onEye);
    EXPECT_FALSE(project->slides().getItem(0)->included());
    EXPECT_EQ(strip.firstSelected(), 1) << "the selection stays";
    EXPECT_TRUE(project->modified());
    strip.press(TKThumbnailStrip::eyeRect(strip.cellRect(0)).center(), false, &onEye);
    EXPECT_TRUE(project->slides().getItem(0)->included());
}

// B and D are picked up together and keep their order. Taking them out leaves ACE, and putting
// them behind E gives ACEBD. A single undo has to put both back.
TEST_F(ThumbnailStrip, DraggingTwoScenesBehindTheLastIsOneUndoStep) {
    addScenes(*project, 5);
    strip.setProject(project.get());
    select({1, 3});
    // The drag starts on scene 3, but it carries the whole selection. Moving 160 pixels right is
    // one grid step of 154 plus 6, which lands just past the centre of cell 4.
    strip.startDrag(3, centre(3));
    // Past the centre of scene 4: the drop goes after it.
    strip.dragTo(centre(3) + QPoint(160, 0));
    EXPECT_EQ(strip.dropIndex(), 4);
    EXPECT_FALSE(strip.dropBefore());
    EXPECT_TRUE(strip.endDrag());
    EXPECT_EQ(order(*project), "ACEBD");
    EXPECT_TRUE(project->modified());
    ASSERT_TRUE(strip.undo());
    EXPECT_EQ(order(*project), "ABCDE");
    ASSERT_TRUE(strip.redo());
    EXPECT_EQ(order(*project), "ACEBD");
    EXPECT_TRUE(project->slides().checkConsistency());
}

TEST_F(ThumbnailStrip, DropsThatWouldNotMoveRecordNothing) {
    addScenes(*project, 5);
    strip.setProject(project.get());
    TKUndoSlideList& undo = *sceneUndoList(*project);
    // Emptied before the drags, so that `canUndo` at the end speaks only of what the three cases
    // recorded.
    undo.clear();
    struct Case {
        int scene;
        int dx;
        const char* what;
    };
    // All three offsets stay inside the dragged scene's own cell, which reaches 70 pixels to each
    // side of its centre. A place next to itself is no move, so there is no drop index and
    // `endDrag` returns false.
    for (const Case& c : {Case{2, 20, "just before its right neighbour"},
                          Case{2, -20, "just behind its left neighbour"}, Case{2, 3, "a jiggle"}}) {
        select({c.scene});
        strip.startDrag(c.scene, centre(c.scene));
        strip.dragTo(centre(c.scene) + QPoint(c.dx, 0));
        EXPECT_EQ(strip.dropIndex(), -1) << c.what;
        EXPECT_FALSE(strip.endDrag()) << c.what;
        EXPECT_EQ(order(*project), "ABCDE") << c.what;
    }
    EXPECT_FALSE(undo.canUndo());
}

// `paste` returns how many scenes it added. Both pastes take the same copied scene, so the second
// has to find a name that is still free and numbers it.
TEST_F(ThumbnailStrip, CopyPastePasteAppendsTwoSetsUnselected) {
    addScenes(*project, 2);
    strip.setProject(project.get());
    select({0});
    strip.copy();
    EXPECT_EQ(strip.paste(), 1);
    EXPECT_EQ(strip.paste(), 1);
    ASSERT_EQ(project->slides().count(), 4);
    EXPECT_EQ(project->slides().getItem(2)->name(), "Copy of A");
    EXPECT_EQ(project->slides().getItem(3)->name(), "Copy (2) of A");
    EXPECT_FALSE(strip.hasSelection()) << "a paste into the same project unselects";
    EXPECT_TRUE(strip.clipboardHasScenes()) << "a copy stays for the next paste";
}

TEST_F(ThumbnailStrip, ACutPastedIntoItsOwnProjectEmptiesTheClipboard) {
    addScenes(*project, 2);
    strip.setProject(project.get());
    select({1});
    // Cutting only marks the scene on the clipboard; it stays in the project until a paste
    // elsewhere takes it. That is why pasting into the same project adds 0 scenes and the order is
    // still AB.
    strip.cut();
    EXPECT_TRUE(strip.clipboardCut());
    EXPECT_EQ(strip.paste(), 0);
    EXPECT_EQ(order(*project), "AB");
    EXPECT_FALSE(strip.clipboardHasScenes());
}

TEST_F(ThumbnailStrip, ACutPastedIntoAnotherProjectMovesTheScenes) {
    addScenes(*project, 3);
    test::TempDir otherDir;
    auto other = test::makeProject(otherDir / "work");
    // Names start again at A in each project, so the expected "AAC" is the target's own A followed
    // by the moved A and C.
    addScenes(*other, 1);
    strip.setProject(project.get());
    select({0, 2});
    strip.cut();
    // The source is marked unmodified after the cut, so the flag seen later comes from the paste,
    // which takes scenes out of a project the strip no longer shows.
    project->setModified(false);
    strip.setProject(other.get());
    EXPECT_EQ(strip.paste(), 2);
    EXPECT_EQ(order(*other), "AAC");
    EXPECT_EQ(order(*project), "B");
    EXPECT_TRUE(project->modified());
    EXPECT_TRUE(other->modified());
    EXPECT_FALSE(strip.clipboardHasScenes());
    // The source can take its scenes back.
    strip.setProject(project.get());
    // `undo` works on the project the strip shows, hence the switch back to the source first. The
    // switch also means the strip no longer shows `other` when that local project is destroyed at
    // the end of the test.
    ASSERT_TRUE(strip.undo());
    EXPECT_EQ(order(*project), "ABC");
}

TEST_F(ThumbnailStrip, ScenesOfAClosedProjectLeaveTheClipboard) {
    addScenes(*project, 1);
    {
        test::TempDir otherDir;
        auto other = test::makeProject(otherDir / "work");
        addScenes(*other, 2);
        strip.setProject(other.get());
        strip.selectAll();
        strip.cut();
        // The strip is moved to the surviving project before the other one is destroyed, while the
        // cut scenes are still on the clipboard. The project's end must then take them off, or the
        // clipboard would keep pointers to dead scenes.
        strip.setProject(project.get());
        other.reset();
    }
    EXPECT_FALSE(strip.clipboardHasScenes());
    EXPECT_EQ(strip.paste(), 0);
    EXPECT_EQ(order(*project), "A");
}

TEST_F(ThumbnailStrip, DeleteAsksAndOneUndoBringsTheScenesBack) {
    addScenes(*project, 3);
    strip.setProject(project.get());
    select({0, 2});
    // A refusal leaves the scenes in place and the selection standing, so the second call asks
    // about the same two scenes. This is why two questions are counted for one deletion.
    host.answer = false;
    EXPECT_FALSE(strip.deleteSelection());
    EXPECT_EQ(order(*project), "ABC");
    host.answer = true;
    EXPECT_TRUE(strip.deleteSelection());
    EXPECT_EQ(host.questions, 2);
    EXPECT_EQ(order(*project), "B");
    ASSERT_TRUE(strip.undo());
    EXPECT_EQ(order(*project), "ABC");
    // The scenes brought back are the selection.
    EXPECT_EQ(strip.selectedScenes().size(), 2u);
    // B was never deleted, so it must not be part of the selection that the undo makes from A and
    // C.
    EXPECT_FALSE(strip.isSelected(*project->slides().getItem(1)));

    strip.selectAll();
    EXPECT_TRUE(strip.deleteSelection());
    EXPECT_EQ(project->slides().count(), 0);
    EXPECT_EQ(strip.scrollRange(), kThumbGap) << "no rows";
}

TEST_F(ThumbnailStrip, ANewSceneBecomesTheSelectionExceptTheFirst) {
    strip.setProject(project.get());
    project->addScene();
    strip.syncScenes();
    EXPECT_FALSE(strip.hasSelection()) << "the first scene stays unselected";
    // Two scenes are added before a single `syncScenes`, and both become the selection. The sync
    // has to handle several new scenes at once, not just the last.
    project->addScene();
    project->addScene();
    strip.syncScenes();
    EXPECT_EQ(strip.selectedScenes(),
              (std::vector<TKSlide*>{project->slides().getItem(1), project->slides().getItem(2)}));
}

TEST_F(ThumbnailStrip, MergeRefusesScenesOfAnotherSize) {
    addScenes(*project, 2);
    addScenes(*project, 1, 200, 100);
    strip.setProject(project.get());
    // A and C differ in size, and the message names both with their sizes. The sizes are compared
    // before the host is asked, so the merge returns false with one error and no question.
    select({0, 2});
    EXPECT_FALSE(strip.merge());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Cannot merge two different sized scenes.\r\nA 160x120 - C 200x100");
    EXPECT_EQ(project->slides().count(), 3);
    EXPECT_TRUE(host.mergeTarget.empty()) << "no question before the sizes match";
}

// The first selected scene is the target: A keeps its name and place and grows by the frames of B,
// while B leaves the list. The merge leaves nothing on the undo list.
TEST_F(ThumbnailStrip, AMergeLeavesOneSceneAndNothingToUndo) {
    addScenes(*project, 3);
    strip.setProject(project.get());
    const int32_t length = project->slides().getItem(0)->frames().getLength();
    select({0, 1});
    ASSERT_TRUE(strip.merge());
    EXPECT_EQ(host.mergeTarget, "A");
    EXPECT_EQ(order(*project), "AC");
    EXPECT_GT(project->slides().getItem(0)->frames().getLength(), length) << "B joined A";
    EXPECT_FALSE(sceneUndoList(*project)->canUndo());
    EXPECT_TRUE(host.errors.empty());
}

// Each pair holds the name before and after. The number is the one-based place among all scenes,
// so "scene 7" in third place becomes "Scene 3" and "SCENE 2" in sixth becomes "Scene 6". The
// prefix matches in any case and is rewritten as passed in. A rest that is not a plain number,
// such as "intro" or "-1", leaves the name alone.
TEST_F(ThumbnailStrip, RenumberGivesNumberedNamesTheirPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Scene 1", "Scene 1"},         {"intro", "intro"},       {"scene 7", "Scene 3"},
        {"Scene intro", "Scene intro"}, {"Scene -1", "Scene -1"}, {"SCENE 2", "Scene 6"},
    };
    for (const auto& c : cases)
        project->addScene()->setName(c.first);
    strip.setProject(project.get());
    project->setModified(false);
    EXPECT_TRUE(strip.renumber("Scene "));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(project->slides().getItem(int(i))->name(), cases[i].second) << cases[i].first;
    EXPECT_TRUE(project->modified());
    EXPECT_FALSE(strip.renumber("Scene ")) << "nothing left to change";
}

} // namespace
} // namespace sc
