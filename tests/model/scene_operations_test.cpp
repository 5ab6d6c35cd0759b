// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "model/object_undo_list.h"
#include "model/project.h"
#include "model/scene_operations.h"
#include "model/scene_undo_list.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace sc {
namespace {

using test::TestShape;

// A zoom area stand-in: only its kind matters to the paste.
class TestZoom : public TKBase {
public:
    // The kind is set here rather than by the caller, so a copy made by clone() is already a zoom
    // area before assignFrom() runs.
    explicit TestZoom(TKObjectScene& scene) : TKBase(scene) { setKind(kKindZoomArea); }
    TKBase* clone(TKObjectScene& scene) const override {
        auto* copy = TKBase::construct<TestZoom>(scene);
        copy->assignFrom(*this);
        return copy;
    }
};

class SceneOps : public ::testing::Test {
protected:
    // makeProject() also registers the test kinds, which the tests here that create a button
    // through the object registry depend on. No file is passed, so the project gets a work folder
    // but no folder or file name to save to.
    void SetUp() override { project = test::makeProject(dir / "work"); }

    TKSlide* scene(const std::string& name) {
        TKSlide* s = project->addScene();
        s->setName(name);
        return s;
    }
    // Constructing the shape on the slide is enough to put it among the slide's layers; no add
    // call follows. Tests rely on this when they count layers or expect copies at the indexes
    // after the originals.
    static TestShape* shape(TKSlide& slide, int32_t start, int32_t end) {
        auto* o = TKBase::construct<TestShape>(slide);
        o->setStartFrame(start);
        o->setEndFrame(end);
        return o;
    }
    // A link is stored as two strings, the scene number and then the mark number in that scene.
    // The mark number is one-based, or 10000 for the scene's start and 10001 for its end. The
    // index from addMark() is used at once to reach the new mark.
    static void linkMark(TKSlide& slide, double at, int sceneNumber, int mark) {
        const int i = slide.marks().addMark("link", at);
        slide.marks().getMark(i)->setAction(TKTimelineMark::kGoToScene);
        slide.marks().getMark(i)->setParams(std::to_string(sceneNumber), std::to_string(mark));
    }
    // The index counts from zero in the slide's own marks, while the second string returned is a
    // one-based mark number in the scene linked to.
    static std::pair<std::string, std::string> link(const TKSlide& slide, int index) {
        const TKTimelineMark* m = slide.marks().getMark(index);
        return {m->param1(), m->param2()};
    }

    // Declared before the project so that it is destroyed after it: the project still has its work
    // folder while it is being torn down.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
};

TEST_F(SceneOps, CopiesAreNamedAfterTheirOriginal) {
    TKSlide* original = scene("Scene 3");
    TKSlide* first = original->duplicate(*project);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "Copy of Scene 3");
    TKSlide* second = original->duplicate(*project);
    EXPECT_EQ(second->name(), "Copy (2) of Scene 3");
    // Copying a copy does not nest the prefix. "Copy of Scene 3" is traced back to "Scene 3", and
    // since the plain and the (2) names are taken, the result is "Copy (3) of Scene 3".
    TKSlide* third = first->duplicate(*project);
    EXPECT_EQ(third->name(), "Copy (3) of Scene 3");
    // The new scene goes to the end of the list, not next to the scene it was made from.
    EXPECT_EQ(project->slides().indexOf(third), project->slides().count() - 1);
}

TEST_F(SceneOps, ADuplicateCarriesPicturesMarksLinksAndObjects) {
    TKSlide* source = scene("Demo");
    test::fillScene(*source, 4);
    // fillScene() has put a mark at frame 12, so this link at frame 30 has index 1 when it is
    // compared below. Scene 77 exists in neither project, which shows that a duplicate carries
    // links over as they are, without checking their target.
    linkMark(*source, 30, 77, 2);
    TKClickAction end;
    end.code = TKClickAction::kGoToScene;
    end.sceneNumber = 77;
    end.value = TKClickAction::kSceneEndMark;
    source->setEndAction(end);

    test::TempDir otherDir;
    auto other = test::makeProject(otherDir / "work");
    TKSlide* copy = source->duplicate(*other);
    ASSERT_NE(copy, nullptr);
    // In another project the name is kept as it is; the "Copy of" prefix is seen only when the
    // duplicate lands in the project of its original.
    EXPECT_EQ(copy->name(), "Demo");
    EXPECT_EQ(copy->frames().count(), source->frames().count());
    QImage a;
    QImage b;
    ASSERT_TRUE(source->frames().getFrame(a, 2));
    ASSERT_TRUE(copy->frames().getFrame(b, 2));
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy->endAction(), end);
    ASSERT_EQ(copy->marks().getCount(), source->marks().getCount());
    EXPECT_EQ(link(*copy, 1), link(*source, 1));
    // fillScene() makes three objects, but the last one is an event child of the button. Only the
    // first shape and the button count as layers, hence 2.
    EXPECT_EQ(copy->layers().count(), 2) << "the top-level objects";
    EXPECT_EQ(copy->frames().getLength(), source->frames().getLength());
}

TEST_F(SceneOps, ADuplicateWithoutItsPicturesIsNoDuplicate) {
    TKSlide* source = scene("Demo");
    test::fillScene(*source, 1);
    // The copy's data file cannot be written: a folder holds its name.
    const int next = project->lastSceneNumber() + 1;
    fs::create_directories(dir / "work" / (std::to_string(next) + ".sc60"));
    const int before = project->slides().count();
    // The scene is given up as a whole when its pictures cannot be stored: the caller gets null,
    // and the unchanged count shows that no half-made scene stays in the project.
    EXPECT_EQ(source->duplicate(*project), nullptr);
    EXPECT_EQ(project->slides().count(), before);
}

TEST_F(SceneOps, ACutSceneWhoseCopyFailedStaysInItsProject) {
    TKSlide* a = scene("A");
    TKSlide* b = scene("B");
    test::fillScene(*a, 1);
    test::fillScene(*b, 2);
    test::TempDir otherDir;
    auto target = test::makeProject(otherDir / "work");
    // The second copy (number 2 there) cannot get its pictures.
    fs::create_directories(otherDir / "work" / "2.sc60");

    // The result counts the scenes that really arrived. A becomes number 1 in the target and
    // succeeds, B would become number 2 and hits the blocked name. A cut may remove a source only
    // after its own copy succeeded, so A leaves the project and B stays, as the same object.
    EXPECT_EQ(pasteScenes(*target, *project, {a, b}, true), 1);
    ASSERT_EQ(target->slides().count(), 1);
    EXPECT_EQ(target->slides().getItem(0)->name(), "A");
    ASSERT_EQ(project->slides().count(), 1);
    EXPECT_EQ(project->slides().getItem(0), b);
    EXPECT_TRUE(project->modified());
    EXPECT_TRUE(target->modified());
}

TEST_F(SceneOps, ACutPastedIntoItsOwnProjectPastesNothing) {
    TKSlide* a = scene("A");
    // With the cut flag set and the same project on both sides, nothing is copied and nothing is
    // removed. The same call without the flag makes an ordinary copy, so the count goes from 1 to
    // 2.
    EXPECT_EQ(pasteScenes(*project, *project, {a}, true), 0);
    EXPECT_EQ(project->slides().count(), 1);
    EXPECT_EQ(pasteScenes(*project, *project, {a}, false), 1);
    EXPECT_EQ(project->slides().count(), 2);
}

TEST_F(SceneOps, RemappingRepointsEndActionMarksAndEvents) {
    TKSlide* s = scene("S");
    TKClickAction end;
    end.code = TKClickAction::kGoToScene;
    end.sceneNumber = 5;
    end.value = TKClickAction::kSceneEndMark;
    s->setEndAction(end);
    linkMark(*s, 10, 5, 3);
    linkMark(*s, 20, 5, 4);
    // This mark has the right action but a scene parameter that is not a number. Remapping has to
    // leave both strings untouched instead of reading them as some scene.
    const int odd = s->marks().addMark("odd", 30);
    s->marks().getMark(odd)->setAction(TKTimelineMark::kGoToScene);
    s->marks().getMark(odd)->setParams("five", "3");
    TKBase* button = s->objectRegistry().createObject(kKindButton, *s).value_or(nullptr);
    // An event action keeps its scene as a number but its mark as text, unlike the end action
    // above, which holds the mark in its value. Remapping has to handle both forms.
    TKClickAction jump;
    jump.code = TKClickAction::kGoToScene;
    jump.sceneNumber = 5;
    jump.text = "3";
    button->setEventAction(jump, 1);

    // An entry reads old scene, old mark, new scene, new mark. Scene and mark must both match: (5,
    // 3) becomes (9, 7) and the scene end (5, 10001) becomes (9, 10001), while the link to (5, 4)
    // has no entry and stays.
    s->remapSceneReferences({{5, 3, 9, 7}, {5, 10001, 9, 10001}});
    EXPECT_EQ(s->endAction().sceneNumber, 9);
    EXPECT_EQ(s->endAction().value, 10001);
    EXPECT_EQ(link(*s, 0), (std::pair<std::string, std::string>{"9", "7"}));
    EXPECT_EQ(link(*s, 1), (std::pair<std::string, std::string>{"5", "4"}));
    EXPECT_EQ(link(*s, 2), (std::pair<std::string, std::string>{"five", "3"}));
    EXPECT_EQ(button->event(1).action.sceneNumber, 9);
    EXPECT_EQ(button->event(1).action.text, "7");
}

// Where a Go To Scene link of another scene points after each operation on
// the scene it names.
TEST_F(SceneOps, LinksFollowMergesAndStayAfterDeletes) {
    TKSlide* target = scene("T");
    TKSlide* merged = scene("M");
    TKSlide* gone = scene("D");
    TKSlide* linker = scene("L");
    // The lengths and mark counts give the numbers checked after the merge. T has 100 frames and 2
    // marks, so mark 3 of M at frame 30 becomes mark 2 + 3 = 5 at frame 100 + 30 = 130, and the
    // joined length is 100 + 60 = 160.
    target->setLength(100);
    target->marks().addMark("t1", 10);
    target->marks().addMark("t2", 20);
    merged->setLength(60);
    for (int i = 0; i < 3; ++i)
        merged->marks().addMark("m", 10 + 10 * i);
    linkMark(*linker, 10, merged->number(), 3);
    linkMark(*linker, 20, merged->number(), 10001);
    linkMark(*linker, 30, gone->number(), 2);
    // The scene numbers are turned into text before the merge and the delete, so that no check has
    // to read a scene after it has been removed.
    const std::string t = std::to_string(target->number());
    const std::string d = std::to_string(gone->number());

    ASSERT_TRUE(mergeScenes(*project, *target, {merged}));
    EXPECT_EQ(project->slides().indexOf(merged), -1);
    EXPECT_EQ(link(*linker, 0), (std::pair<std::string, std::string>{t, "5"}));
    // The end of M is now the end of T, so the link changes its scene but keeps 10001 as its mark.
    EXPECT_EQ(link(*linker, 1), (std::pair<std::string, std::string>{t, "10001"}));
    ASSERT_EQ(target->marks().getCount(), 5);
    EXPECT_EQ(target->marks().getMark(4)->id(), 5);
    EXPECT_EQ(target->marks().getMark(4)->getFrame(), 130);
    EXPECT_EQ(target->frames().getLength(), 160);

    deleteSlideFromProject(*project, *gone);
    // A delete offers no new place to point to, so the link goes on naming the number of the
    // deleted scene and its mark 2.
    EXPECT_EQ(link(*linker, 2), (std::pair<std::string, std::string>{d, "2"}));
}

TEST_F(SceneOps, EachSceneOperationRepointsTheLinksItMoves) {
    // A linking scene points at marks 2 and 3 (frames 20 and 30), the start
    // and the end of scene S, and at mark 1 of scene T.
    enum Op { kDuplicate, kDelete, kMerge, kSplit };
    // kNew stands for the scene a split creates, so only the split row may use it: in the other
    // rows that scene is null when the expected number is worked out.
    enum Who { kS, kT, kNew };
    struct Link {
        Who scene;
        int mark;
    };
    struct Case {
        Op op;
        std::vector<Link> expected; // for (S,2) (S,3) (S,10000) (S,10001) (T,1)
    };
    // Links to the start of S, 10000, keep S's number in every row, even after a merge has taken S
    // out of the project. After a split, mark 3 keeps its number in the new scene although it is
    // the first mark there.
    const std::vector<Case> cases = {
        {kDuplicate, {{kS, 2}, {kS, 3}, {kS, 10000}, {kS, 10001}, {kT, 1}}},
        {kDelete, {{kS, 2}, {kS, 3}, {kS, 10000}, {kS, 10001}, {kT, 1}}},
        // Merged after T's two marks: S's marks become T's 3, 4 and 5.
        {kMerge, {{kT, 4}, {kT, 5}, {kS, 10000}, {kT, 10001}, {kT, 1}}},
        // Split at frame 25: mark 3 and the end go to the new scene.
        {kSplit, {{kS, 2}, {kNew, 3}, {kS, 10000}, {kNew, 10001}, {kT, 1}}},
    };
    int run = 0;
    for (const Case& c : cases) {
        // Each row starts from a new project in its own folder, links0 to links3, so scene numbers
        // and data files of one operation cannot affect the next. Assigning it destroys the
        // previous project, and the scene pointers are fetched anew below.
        project = test::makeProject(dir / ("links" + std::to_string(run++)));
        TKSlide* t = scene("T");
        TKSlide* s = scene("S");
        TKSlide* linker = scene("L");
        t->setLength(50);
        t->marks().addMark("t1", 10);
        t->marks().addMark("t2", 20);
        s->setLength(100);
        for (int i = 1; i <= 3; ++i)
            s->marks().addMark("s", 10.0 * i);
        // Read before the operation, because a delete or merge takes S out of the project while
        // the expected links still need its number.
        const int sn = s->number();
        // The links go to frames 5, 10, 15 and 20, worked out from the marks already there, and
        // the one to T follows at 25. The rising frames keep mark index i in step with
        // expected[i].
        for (int mark : {2, 3, 10000, 10001})
            linkMark(*linker, linker->marks().getCount() * 5 + 5, sn, mark);
        linkMark(*linker, 25, t->number(), 1);

        TKSlide* fresh = nullptr;
        switch (c.op) {
        case kDuplicate:
            ASSERT_NE(s->duplicate(*project), nullptr);
            break;
        case kDelete:
            deleteSlideFromProject(*project, *s);
            break;
        case kMerge:
            ASSERT_TRUE(mergeScenes(*project, *t, {s}));
            break;
        case kSplit:
            // The split takes its place from the current frame, so this must come first. At 25,
            // mark 2 at frame 20 stays in S and mark 3 at frame 30 moves.
            s->setCurrentFrame(25);
            fresh = s->splitAtPlayhead();
            ASSERT_NE(fresh, nullptr);
            break;
        }
        ASSERT_EQ(int(c.expected.size()), linker->marks().getCount());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Link& e = c.expected[i];
            const int number = e.scene == kS ? sn : e.scene == kT ? t->number() : fresh->number();
            EXPECT_EQ(link(*linker, int(i)), (std::pair<std::string, std::string>{
                                                 std::to_string(number), std::to_string(e.mark)}))
                << "operation " << c.op << ", link " << i;
        }
    }
}

TEST_F(SceneOps, MergingScenesOfOtherSizesIsRefused) {
    TKSlide* a = scene("A");
    TKSlide* b = scene("B");
    test::fillScene(*a, 1, 1, 160, 120);
    test::fillScene(*b, 2, 1, 200, 100);
    // The size check comes before any change: the status carries a message naming both scenes with
    // their sizes, and both are still in the project afterwards.
    const Status merged = mergeScenes(*project, *a, {b});
    EXPECT_FALSE(merged);
    EXPECT_EQ(merged.message(),
              "Cannot merge two different sized scenes.\r\nA 160x120 - B 200x100");
    EXPECT_EQ(project->slides().count(), 2);
}

TEST_F(SceneOps, AppendingAnEqualPictureExtendsTheLastChange) {
    TKSlide* target = scene("T");
    TKSlide* tail = scene("U");
    const QImage picture = test::testFrame(64, 48, 3);
    (void)target->frames().addFrame(picture, TKFrameRecord::kFormatRaw, 1.0);
    target->setLength(50);
    (void)tail->frames().addFrame(picture, TKFrameRecord::kFormatRaw, 1.0);
    tail->setLength(40);
    ASSERT_TRUE(tail->appendTo(*target));
    // The tail begins with the picture the target already ends on, so no second record is stored.
    // The existing one simply stays on screen longer, and the lengths add up to 50 + 40 = 90.
    EXPECT_EQ(target->frames().count(), 1);
    EXPECT_EQ(target->frames().getLength(), 90);
}

TEST_F(SceneOps, PastedObjectsKeepTheirDistanceFromThePlayhead) {
    TKSlide* s = scene("S");
    TestShape* a = shape(*s, 40, 60);
    TestShape* b = shape(*s, 55, 80);
    a->setSelected(true);
    b->setSelected(true);
    s->setCurrentFrame(100);
    // The earliest start, 40, is moved to the playhead at 100, and the other shape shifts by the
    // same 60 frames: 40..60 becomes 100..120 and 55..80 becomes 115..140. The false flag means
    // copy, so the originals stay at indexes 0 and 1.
    const std::vector<TKBase*> copies = s->pasteObjects({a, b}, false);
    ASSERT_EQ(s->layers().count(), 4);
    EXPECT_EQ(copies, (std::vector<TKBase*>{s->layers().getItem(2), s->layers().getItem(3)}));
    EXPECT_EQ(s->layers().getItem(2)->startFrame(), 100);
    EXPECT_EQ(s->layers().getItem(2)->endFrame(), 120);
    EXPECT_EQ(s->layers().getItem(3)->startFrame(), 115);
    EXPECT_EQ(s->layers().getItem(3)->endFrame(), 140);
    EXPECT_FALSE(s->layers().getItem(3)->selected()) << "several copies are not selected";
    EXPECT_TRUE(s->objectUndo().canUndo());
}

TEST_F(SceneOps, MovedSourcesLeaveTheirSceneAsAnUndoStepThere) {
    TKSlide* from = scene("From");
    TKSlide* to = scene("To");
    TestShape* a = shape(*from, 40, 60);
    to->setCurrentFrame(5);
    // The true flag makes this a move. The object starts at the target's playhead, frame 5, and
    // its removal is recorded in the undo list of the scene it came from, so undoing there brings
    // it back.
    ASSERT_EQ(to->pasteObjects({a}, true).size(), 1u);
    EXPECT_EQ(from->layers().count(), 0);
    ASSERT_EQ(to->layers().count(), 1);
    EXPECT_EQ(to->layers().getItem(0)->startFrame(), 5);
    EXPECT_TRUE(from->objectUndo().canUndo()) << "the cut can be undone where it was made";
    ASSERT_TRUE(test::isOk(from->objectUndo().undo()));
    EXPECT_EQ(from->layers().count(), 1);
}

TEST_F(SceneOps, ZoomAreasAreNotPastedOntoABlankScene) {
    TKSlide* recorded = scene("Rec");
    test::fillScene(*recorded, 1);
    TKSlide* blank = scene("Blank");
    auto* zoom = TKBase::construct<TestZoom>(*recorded);
    zoom->setStartFrame(10);
    zoom->setEndFrame(30);
    TestShape* other = shape(*recorded, 12, 20);
    // The blank scene has no recorded frames. The zoom area is left out by its kind, but it does
    // not stop the paste: the shape beside it still arrives, and the result holds only that one.
    EXPECT_EQ(blank->pasteObjects({zoom, other}, false).size(), 1u);
    ASSERT_EQ(blank->layers().count(), 1);
    EXPECT_EQ(blank->layers().getItem(0)->kind(), kKindShape);
}

TEST_F(SceneOps, DeletingObjectsIsOneUndoStep) {
    TKSlide* s = scene("S");
    TestShape* a = shape(*s, 1, 10);
    TestShape* b = shape(*s, 1, 10);
    TestShape* kept = shape(*s, 1, 10);
    // An empty list reports false and must not record an undo step. The last check depends on
    // this, as one undo has to leave the list with nothing more to undo.
    EXPECT_FALSE(s->deleteObjects({})) << "nothing to delete";
    ASSERT_TRUE(s->deleteObjects({a, b}));
    ASSERT_EQ(s->layers().count(), 1);
    EXPECT_EQ(s->layers().getItem(0), kept);
    EXPECT_TRUE(project->modified());
    ASSERT_TRUE(test::isOk(s->objectUndo().undo()));
    EXPECT_EQ(s->layers().count(), 3);
    EXPECT_FALSE(s->objectUndo().canUndo());
}

} // namespace
} // namespace sc
