// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio_test_support.h"
#include "common/frame_store.h"
#include "model/key_strokes_collection.h"
#include "model/project.h"
#include "model/scene_timeline.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "recording/text_templates.h"
#include "slide_test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

TestShape* addShape(TKSlide& slide, int32_t start, int32_t end) {
    auto* shape = TKBase::construct<TestShape>(slide);
    shape->setStartFrame(start);
    shape->setEndFrame(end);
    return shape;
}

TKKeyStrokeEx* addKeystroke(TKSlide& slide, int32_t start, int32_t end) {
    TKKeyStrokeEx* ks = slide.keystrokes().add();
    ks->setFrames(start, end);
    return ks;
}

TKSceneClip* addStoredClip(TKSlide& slide, int32_t start, int32_t end) {
    // The slide takes the clip first and returns a plain pointer, through which the frames are
    // then set. The slide stays the owner.
    TKSceneClip* clip = slide.addAudioClip(createSceneClip(slide));
    clip->setFrames(start, end);
    return clip;
}

// Change records at the given frames without pictures.
void setChanges(TKSlide& slide, const std::vector<double>& times, int32_t length) {
    for (double t : times) {
        TKFrameRecord rec;
        rec.time = t;
        rec.width = 4;
        rec.height = 4;
        // The record goes straight into the store's list and not through addFrame, which would
        // need a picture.
        slide.frames().records().push_back(std::move(rec));
    }
    // The length is set by hand, as pushing records into the list does not go through the store's
    // own methods.
    slide.frames().setLength(length);
}

// The defaulted comparison lets whole vectors of spans be checked in one expectation.
struct Span {
    int32_t start, end;
    bool operator==(const Span&) const = default;
};

// The spans come in layer order, so an expected list checks which objects are left as well as
// where they lie.
std::vector<Span> objectSpans(const TKSlide& slide) {
    std::vector<Span> spans;
    for (int i = 0; i < slide.layers().count(); ++i)
        spans.push_back(
            {slide.layers().getItem(i)->startFrame(), slide.layers().getItem(i)->endFrame()});
    return spans;
}

std::vector<Span> keystrokeSpans(const TKSlide& slide) {
    std::vector<Span> spans;
    for (int i = 0; i < slide.keystrokes().count(); ++i)
        spans.push_back({slide.keystrokes().getItem(i)->startFrame(),
                         slide.keystrokes().getItem(i)->endFrame()});
    return spans;
}

TEST(SlideTimeline, DeleteTimeRangeTrimsMovesAndDeletesObjects) {
    TestOwner owner;
    // Ten seconds give 300 frames, which leaves room behind the last object.
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    addShape(slide, 5, 15);
    addShape(slide, 12, 30);
    addShape(slide, 12, 18);
    addShape(slide, 25, 40);
    addShape(slide, 1, 4);
    ASSERT_EQ(slide.frames().getLength(), 300);
    // The range includes both ends, so 11 frames go. 5 to 15 is cut to end at 9, 12 to 30 becomes
    // 10 to 19, 12 to 18 vanishes, 25 to 40 moves to 14 to 29, and 1 to 4 is untouched.
    EXPECT_TRUE(slide.deleteTimeRange(10, 20));
    EXPECT_EQ(objectSpans(slide), (std::vector<Span>{{5, 9}, {10, 19}, {14, 29}, {1, 4}}));
    EXPECT_EQ(slide.frames().getLength(), 289);
    // The playhead ends on the last frame before the removed range.
    EXPECT_EQ(slide.currentFrame(), 9);
}

TEST(SlideTimeline, ASingleFrameIsARangeToo) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    addShape(slide, 5, 15);
    addShape(slide, 20, 40);
    addShape(slide, 10, 10);
    // One frame goes. The first object spans it and loses one frame, the second moves back by one,
    // and the third consists of that frame alone and is deleted.
    EXPECT_TRUE(slide.deleteTimeRange(10, 10));
    EXPECT_EQ(objectSpans(slide), (std::vector<Span>{{5, 14}, {19, 39}}));
    EXPECT_EQ(slide.frames().getLength(), 299);
    // A range that ends before it starts is refused and leaves the length as it was.
    EXPECT_FALSE(slide.deleteTimeRange(20, 19));
    EXPECT_EQ(slide.frames().getLength(), 299);
}

TEST(SlideTimeline, DeleteTimeRangeKeepsKeystrokesAndClipsInStep) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    addKeystroke(slide, 5, 15);  // ends inside: cut before the range
    addKeystroke(slide, 8, 30);  // spans: loses the range's frames
    addKeystroke(slide, 12, 30); // starts inside: starts at the range
    addKeystroke(slide, 12, 18); // inside: removed
    addKeystroke(slide, 25, 40); // after: moves back
    for (int i = 0; i < slide.keystrokes().count(); ++i)
        slide.keystrokes().getItem(i)->timelineView().row = i + 2;
    // The last key stroke is the one marked locked. It moves from place 4 to 3 when the fourth is
    // removed, so its flag must travel with it.
    slide.keystrokes().getItem(4)->timelineView().locked = true;
    addStoredClip(slide, 25, 60);
    addStoredClip(slide, 11, 19);
    slide.deleteTimeRange(10, 20);
    // The rows were 2 to 6 in order, so the missing 5 below shows that the fourth key stroke went
    // and that no row was handed to a neighbour.
    EXPECT_EQ(keystrokeSpans(slide), (std::vector<Span>{{5, 9}, {8, 19}, {10, 19}, {14, 29}}));
    // The key strokes kept keep their timeline rows and flags.
    std::vector<int32_t> rows;
    for (int i = 0; i < slide.keystrokes().count(); ++i)
        rows.push_back(slide.keystrokes().getItem(i)->timelineView().row);
    EXPECT_EQ(rows, (std::vector<int32_t>{2, 3, 4, 6}));
    EXPECT_TRUE(slide.keystrokes().getItem(3)->timelineView().locked);
    ASSERT_EQ(slide.audioItems().size(), 1u);
    // 25 to 60 lies after the range and moves back by 11 frames at both ends. The clip at 11 to 19
    // was inside and is gone.
    EXPECT_EQ(slide.audioItems()[0]->startFrame(), 14);
    EXPECT_EQ(slide.audioItems()[0]->endFrame(), 49);
}

std::vector<int> markFrames(const TKSlide& slide) {
    std::vector<int> frames;
    for (int i = 0; i < slide.marks().getCount(); ++i)
        frames.push_back(slide.marks().getMark(i)->getFrame());
    return frames;
}

TEST(SlideTimeline, DeleteTimeRangeRemovesTheMarksInsideAndPullsLaterOnesBack) {
    TestOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    for (int frame : {5, 10, 15, 20, 40})
        slide.marks().addMark("", frame);
    // The marks at 10 and 20 lie on the ends of the range and go with the one at 15. The mark at
    // 40 moves to 40 - 11 = 29.
    slide.deleteTimeRange(10, 20);
    EXPECT_EQ(markFrames(slide), (std::vector<int>{5, 29}));
    // A single frame takes a mark on it.
    slide.deleteTimeRange(29, 29);
    EXPECT_EQ(markFrames(slide), (std::vector<int>{5}));
}

// A Go To Scene action of another scene and of the scene itself, aimed at
// one mark of `target`.
void aimAt(TKTimelineMark& mark, const TKSlide& target, int32_t id) {
    // The link is stored as text, the scene's number and then the mark's id. It holds no pointer,
    // so it has to be rewritten whenever the mark or the scene it names changes.
    mark.setAction(TKTimelineMark::kGoToScene);
    mark.setParams(std::to_string(target.number()), std::to_string(id));
}

TEST(SlideTimeline, DeletingTheHighestMarkSendsItsLinksToTheSceneStart) {
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    TKSlide* first = project->addScene();
    TKSlide* other = project->addScene();
    first->setLength(300);
    first->marks().addMark("low", 50);
    first->marks().addMark("high", 100);
    // The ids are read now because deleting a mark shifts the indexes that getMark takes.
    const int32_t low = first->marks().getMark(0)->id();
    const int32_t high = first->marks().getMark(1)->id();
    other->marks().addMark("to low", 10);
    other->marks().addMark("to high", 40);
    aimAt(*other->marks().getMark(0), *first, low);
    aimAt(*other->marks().getMark(1), *first, high);
    // An end action can name a mark as well, so it is aimed at the high mark to show that both
    // kinds of link are followed.
    TKClickAction end;
    end.code = TKClickAction::kGoToScene;
    end.sceneNumber = int16_t(first->number());
    end.value = high;
    other->setEndAction(end);

    // The argument is an index, so this deletes the mark called high. Links to it fall back to the
    // scene start, and the link to the low mark stays.
    first->deleteMark(1);
    EXPECT_EQ(other->marks().getMark(0)->param2(), std::to_string(low));
    EXPECT_EQ(other->marks().getMark(1)->param2(), "10000");
    EXPECT_EQ(other->endAction().value, TKClickAction::kSceneStartMark);
    // The id comes back for a new mark, which nothing names.
    ASSERT_GE(first->marks().addMark("new", 200), 0);
    // The new mark gets the id of the deleted one. A link left in place would now jump to this
    // unrelated mark, which is why the links had to be reset first.
    EXPECT_EQ(first->marks().getMark(1)->id(), high);

    // A range that takes the highest mark does the same; a lower one is
    // left as it is when a higher id stays.
    aimAt(*other->marks().getMark(1), *first, low);
    // These 21 frames take the low mark at 50 and pull the newer mark from 200 back to 179, where
    // the next range finds it.
    first->deleteTimeRange(40, 60);
    EXPECT_EQ(other->marks().getMark(1)->param2(), std::to_string(low));
    first->deleteTimeRange(170, 190);
    EXPECT_EQ(first->marks().getCount(), 0);
    // The mark this link names went with the earlier range, but the link is reset now that no
    // higher id is left.
    EXPECT_EQ(other->marks().getMark(1)->param2(), "10000");
    EXPECT_TRUE(project->modified());
}

// A balloon stand-in: its plain text is what the scene gave it.
class TestBalloon : public TestShape {
public:
    // The kind is set after the base constructor has run, so it replaces the one TestShape chose.
    explicit TestBalloon(TKObjectScene& scene) : TestShape(scene) { setKind(kKindBalloon); }
    std::string text;
};

TEST(SlideTimeline, ARecordedMarkBecomesABalloonOnceWithItsTemplateText) {
    test::TempDir dir;
    {
        // The stream lives in its own block, so the file is closed and fully written before the
        // templates are read from it.
        std::ofstream ini(dir.path() / "english.ini");
        ini << "[Push Button]\nDefault=Click the %s button.\n";
    }
    // The scene is later given a pointer to this object. Being declared before the project, it is
    // destroyed after it.
    TTextTemplate templates(dir.path().string());
    templates.setTemplateName("english");
    auto project = test::makeProject(dir / "work");
    // No test of this binary reads balloon records: the stand-in can have the kind.
    if (!defaultObjectRegistry().hasKind(kKindBalloon))
        defaultObjectRegistry().registerKind(
            kKindBalloon, [](TKObjectScene& s) { return std::make_unique<TestBalloon>(s); });
    TKSlide* scene = project->addScene();
    scene->setLength(300);
    scene->marks().setTextTemplate(&templates);
    TKRecordedAction click;
    click.x = 120;
    click.y = 80;
    // The control's name fills the %s of the template, which gives the text expected below.
    click.controlName = "OK";
    click.role = 1;
    // The mark is recorded at 60.4, and the balloon made from it starts at the whole frame 60.
    ASSERT_EQ(scene->marks().addRecordedMark(click, 60.4), 0);
    scene->marks().addMark("plain", 100);
    TKSlide::BalloonText access;
    // Reading adds a line break that writing never stored. The second attempt below must still see
    // the same words, so the comparison has to disregard that ending.
    access.plainText = [](const TKBase& o) {
        return static_cast<const TestBalloon&>(o).text + "\r\n";
    };
    // The casts in both callbacks rely on each balloon in this test being a TestBalloon.
    access.setPlainText = [](TKBase& o, const std::string& t) {
        static_cast<TestBalloon&>(o).text = t;
    };

    scene->marks().setSelected(-1);
    EXPECT_EQ(scene->addBalloonAtCurrentMark(access), nullptr) << "no mark at the playhead";
    scene->marks().setSelected(1);
    EXPECT_EQ(scene->addBalloonAtCurrentMark(access), nullptr) << "a mark without a click";
    scene->marks().setSelected(0);
    TKBase* balloon = scene->addBalloonAtCurrentMark(access);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(static_cast<TestBalloon*>(balloon)->text, "Click the OK button.");
    EXPECT_EQ(balloon->startFrame(), 60);
    EXPECT_GT(balloon->endFrame(), 60);
    // Where a balloon made at the click's scene point lies.
    int32_t x = click.x;
    int32_t y = click.y;
    // The point is converted in place, so x and y are copies and the click keeps its own values.
    // The frame matters because the view can differ from frame to frame.
    scene->viewToScenePoint(60, x, y);
    TKBase* reference = project->createObject(0, x, y, scene, -1);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(balloon->bounds().left, reference->bounds().left);
    EXPECT_EQ(balloon->bounds().top, reference->bounds().top);
    // The reference served for comparison alone and is removed, so that the count of 1 means the
    // balloon itself.
    reference->deleteFromSlide();
    EXPECT_EQ(scene->layers().count(), 1);
    // The same words at that frame are not said twice.
    EXPECT_EQ(scene->addBalloonAtCurrentMark(access), nullptr);
    EXPECT_EQ(scene->layers().count(), 1);
}

TEST(SlideTimeline, DeletingARangeCutsTheMiddleOutOfAClip) {
    test::ClipOwner owner;
    owner.sceneSeconds = 10;
    TKSlide slide(owner);
    slide.setNumber(1);
    auto clip = std::make_unique<TKAudio>(slide);
    clip->setIndex(1);
    // The tone lasts 26 frames. The file has to exist before updateDuration can take the length
    // from it.
    test::writeToneClip(clip->getFileName(), 26.0 / 30.0);
    ASSERT_TRUE(clip->updateDuration());
    // The clip's frames follow its sound (the encoder pads it a little).
    const int32_t end = 5 + test::soundFrames(clip->duration()) - 1;
    clip->setFrames(5, end);
    // The unique pointer is empty after the move, so the rest of the test goes through the pointer
    // the slide returns.
    auto* audio = static_cast<TKAudio*>(slide.addAudioClip(std::move(clip)));
    // The duration is noted before the deletion, which shortens the sound itself and not just the
    // clip's span.
    const uint32_t before = audio->duration();
    slide.deleteTimeRange(10, 20);
    EXPECT_EQ(audio->startFrame(), 5);
    // The clip starts before the range, so its start stays while its end loses the 11 deleted
    // frames, give or take one.
    EXPECT_NEAR(audio->endFrame(), end - 11, 1);
    // Eleven frames are about 367 ms. The tolerance of 70 ms is a little over two frames.
    EXPECT_NEAR(double(before - audio->duration()), 11 * 1000.0 / 30, 70);
}

TEST(SlideTimeline, InsertTimeMovesEverythingTimedAfterTheFrame) {
    TestOwner owner;
    TKSlide slide(owner);
    setChanges(slide, {1, 100, 200}, 300);
    addShape(slide, 150, 180);
    addShape(slide, 100, 140);
    slide.marks().addMark("at", 150);
    slide.marks().addMark("before", 120);
    slide.transformation().add(150, 10, TKViewTransform());
    slide.transformation().add(170, 5, TKViewTransform());
    addKeystroke(slide, 160, 190);
    addKeystroke(slide, 110, 130);
    addStoredClip(slide, 150, 250);
    addStoredClip(slide, 10, 90);
    slide.cursors().addPointer(0, 0, builtInArrowPointer());
    TKCursorGroup* motion = slide.cursors().addGroup();
    motion->addPoint(0, 0, 1, 0, 155);
    motion->addPoint(9, 9, 1, 0, 165);

    // Thirty frames go in at 150. Objects, marks and clips that start exactly there move, as the
    // checks below show, while items that end before it stay.
    ASSERT_TRUE(slide.insertTime(150, 30, false));
    EXPECT_EQ(slide.frames().getFrameStart(1), 100);
    // The picture change at 200 comes after the insertion and moves to 230, while the one at 100
    // keeps its place.
    EXPECT_EQ(slide.frames().getFrameStart(2), 230);
    EXPECT_EQ(objectSpans(slide), (std::vector<Span>{{180, 210}, {100, 140}}));
    // Marks are kept in frame order, so the one added second is first here.
    EXPECT_EQ(slide.marks().getMark(0)->getFrame(), 120);
    EXPECT_EQ(slide.marks().getMark(1)->getFrame(), 180);
    EXPECT_EQ(slide.transformation().getItem(0)->getFrame(), 150) << "a point at the frame stays";
    EXPECT_EQ(slide.transformation().getItem(1)->getFrame(), 200);
    // The motion's first point was at 155 and moves by 30 like the rest.
    EXPECT_EQ(motion->firstPoint()->getFrame(), 185);
    // Narration and typing stay with their picture.
    EXPECT_EQ(keystrokeSpans(slide), (std::vector<Span>{{190, 220}, {110, 130}}));
    EXPECT_EQ(slide.audioItems()[0]->startFrame(), 180);
    EXPECT_EQ(slide.audioItems()[0]->endFrame(), 280);
    EXPECT_EQ(slide.audioItems()[1]->startFrame(), 10);
}

TEST(SlideTimeline, InsertTimeAtTheLastChangeLengthensTheSceneByOneLessThanTheCount) {
    TestOwner owner;
    TKSlide slide(owner);
    setChanges(slide, {1, 100, 200}, 300);
    // Inserting at the last change gives 300 + 30 - 1 = 329 frames, and the change itself stays at
    // 200.
    ASSERT_TRUE(slide.insertTime(200, 30, true));
    EXPECT_EQ(slide.frames().getLength(), 329);
    EXPECT_EQ(slide.frames().getFrameStart(2), 200);
    // Inserting nothing succeeds and leaves the length alone.
    ASSERT_TRUE(slide.insertTime(250, 0, true));
    EXPECT_EQ(slide.frames().getLength(), 329);
    // A negative frame, a frame one past the length of 329 and a negative count are each refused
    // without changing the scene.
    EXPECT_FALSE(slide.insertTime(-1, 5, true));
    EXPECT_FALSE(slide.insertTime(330, 5, true));
    EXPECT_FALSE(slide.insertTime(10, -5, true));
    EXPECT_EQ(slide.frames().getLength(), 329);
}

TEST(SlideTimeline, RowsFollowTheOverlapsOfStartsAndEnds) {
    // Each row is the one expected for the object at the same index.
    struct Case {
        std::vector<Span> objects;
        std::vector<int32_t> rows;
    };
    // In the first case frame 50 falls in the first object and 120 in the second, so they form a
    // chain. The rows run 3, 2, 1, with the earliest object on the highest, although the first and
    // third never meet.
    const std::vector<Case> cases = {
        {{{1, 100}, {50, 150}, {120, 200}}, {3, 2, 1}},
        // The first contains the others without its start or end in them.
        {{{1, 100}, {50, 60}, {90, 95}}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        TestOwner owner;
        TKSlide slide(owner);
        for (const Span& s : c.objects)
            addShape(slide, s.start, s.end);
        slide.arrangeTimelineRows(false);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(slide.layers().getItem(int(i))->timelineRow(), c.rows[i]) << i;
    }
}

// ---- Splitting ------------------------------------------------------------------------

TEST(SlideTimeline, SplitMakesANewSceneOfTheRestAndRepointsItsEnd) {
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    TKSlide* first = project->addScene();
    TKSlide* other = project->addScene();
    first->setLength(300);
    first->setName("Intro");
    TKClickAction end;
    end.code = TKClickAction::kGoToScene;
    end.sceneNumber = int16_t(other->number());
    end.value = TKClickAction::kSceneStartMark;
    // This action belongs to the end of the whole scene, so the split has to carry it over to the
    // second half.
    first->setEndAction(end);
    // One shape crosses the split frame and must be cut in two. The next lies wholly after it and
    // has to move as a whole.
    addShape(*first, 50, 150);
    addShape(*first, 120, 200);
    first->marks().addMark("late", 180);
    // The other scene links to the first one's end and to its late mark.
    const int lateId = first->marks().getMark(0)->id();
    other->marks().addMark("to end", 10);
    other->marks().getMark(0)->setAction(TKTimelineMark::kGoToScene);
    other->marks().getMark(0)->setParams(std::to_string(first->number()), "10001");
    other->marks().addMark("to late", 40);
    other->marks().getMark(1)->setAction(TKTimelineMark::kGoToScene);
    other->marks().getMark(1)->setParams(std::to_string(first->number()), std::to_string(lateId));

    first->setCurrentFrame(100);
    // The playhead's frame becomes frame 1 of the new scene. The first keeps 1 to 99 and the
    // second gets 300 - 99 = 201 frames, so everything carried over moves back by 99.
    TKSlide* second = first->splitAtPlayhead();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(project->slides().indexOf(second), project->slides().indexOf(first) + 1);
    EXPECT_EQ(second->name(), "Intro(2)");
    EXPECT_EQ(second->frames().getLength(), 201);
    EXPECT_EQ(second->endAction(), end);
    // The first half now simply continues, which leads into the new scene placed right after it.
    EXPECT_EQ(first->endAction().code, TKClickAction::kContinue);
    EXPECT_EQ(objectSpans(*first), (std::vector<Span>{{50, 99}}));
    // The cut shape goes on from 1 to 150 - 99 = 51, and the later one becomes 21 to 101. The mark
    // below moves from 180 to 81 in the same way.
    EXPECT_EQ(objectSpans(*second), (std::vector<Span>{{1, 51}, {21, 101}}));
    ASSERT_EQ(second->marks().getCount(), 1);
    EXPECT_EQ(second->marks().getMark(0)->getFrame(), 81);
    EXPECT_EQ(first->marks().getCount(), 0);
    // Both links follow to the new scene because the old end and the late mark are there now. The
    // mark keeps its id, so the scene number is the part that changes.
    EXPECT_EQ(other->marks().getMark(0)->param1(), std::to_string(second->number()));
    EXPECT_EQ(other->marks().getMark(0)->param2(), "10001");
    EXPECT_EQ(other->marks().getMark(1)->param1(), std::to_string(second->number()));
    EXPECT_EQ(other->marks().getMark(1)->param2(), std::to_string(lateId));
    // Frame 100 no longer exists in the first scene, so the playhead steps back to its last frame.
    EXPECT_EQ(first->currentFrame(), 99);
    EXPECT_EQ(first->frames().getLength(), 99);
}

TEST(SlideTimeline, SplitNeedsAProjectAndAPlayheadInside) {
    TestOwner owner;
    TKSlide loose(owner);
    // The playhead is well inside the scene, so the missing project is what makes the split fail.
    loose.setCurrentFrame(40);
    EXPECT_EQ(loose.splitAtPlayhead(), nullptr);
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    TKSlide* slide = project->addScene();
    // At frame 1 nothing would be left for the first half, so no scene is added.
    slide->setCurrentFrame(1);
    EXPECT_EQ(slide->splitAtPlayhead(), nullptr);
    EXPECT_EQ(project->slides().count(), 1);
}

// The scenes of a split keep no decoded picture in memory: the canvas decodes
// what it shows.
TEST(SlideTimeline, SplitScenesKeepNoDecodedPicture) {
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    TKSlide* first = project->addScene();
    std::vector<QImage> pictures;
    for (int i = 0; i < 3; ++i) {
        // The pictures are kept so that the decoded ones can be compared with them after the
        // split.
        pictures.push_back(test::testFrame(160, 120, i));
        ASSERT_TRUE(
            first->frames().addFrame(pictures.back(), TKFrameRecord::kFormatRaw, 1.0 + 40 * i));
    }
    first->setLength(150);
    // The changes lie at frames 1, 41 and 81, so the split falls between the last two. The picture
    // from 41 is still on show at 60.
    first->setCurrentFrame(60);
    TKSlide* second = first->splitAtPlayhead();
    ASSERT_NE(second, nullptr);
    // The caches are checked before getFrame is called below, since decoding a picture could fill
    // them.
    EXPECT_EQ(first->frames().cachedIndex(), -1);
    EXPECT_EQ(second->frames().cachedIndex(), -1);
    EXPECT_TRUE(second->frames().cachedPicture().isNull());
    // The new scene starts with the picture that was showing at the split, followed by the later
    // change. Its record 0 is therefore picture 1, which explains the i + 1 below.
    ASSERT_EQ(second->frames().count(), 2);
    for (int i = 0; i < 2; ++i) {
        QImage decoded;
        ASSERT_TRUE(second->frames().getFrame(decoded, i));
        EXPECT_EQ(decoded, pictures[size_t(i + 1)]) << "record " << i;
    }
}

} // namespace
} // namespace sc
