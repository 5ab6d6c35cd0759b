// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::makeProject;
using test::RecordingHost;
using test::TempDir;

// Restores a preference byte of the program-wide record.
struct InsertPositionGuard {
    // Reads the value when constructed, so the guard has to be created before a test changes the
    // preference. Restoring it in the destructor also covers a test that a failed ASSERT ends
    // early.
    InsertPositionGuard() : saved(programSettings().insertPosition()) {}
    ~InsertPositionGuard() { programSettings().setInsertPosition(saved); }
    uint8_t saved;
};

class RecordingUndo : public TKProjectUndo {
public:
    // Notes the scene's number and index as plain values, so the log can be compared with a list
    // of pairs and does not depend on the scene staying alive.
    void recordInsert(TKSlide& slide, int index) override {
        inserts.emplace_back(slide.number(), index);
    }
    void clear() override { ++clears; }
    std::vector<std::pair<int, int>> inserts;
    int clears = 0;
};

TEST(ProjectCreate, NewScenesGoWhereThePreferenceSays) {
    struct Case {
        uint8_t position;
        uint16_t anchor; // scene number; scene 2 is at index 1
        int index;
    };
    // The three scenes stand at indexes 0 to 2. Position 0 inserts first, 1 last, 2 before the
    // anchor and 3 after it; 4 gives the same index as 3 here. The unknown position 7 and anchors
    // that name no scene, 0 and 9, fall back to the end, index 3.
    const Case cases[] = {{0, 2, 0}, {1, 2, 3}, {2, 2, 1}, {3, 2, 2},
                          {4, 2, 2}, {7, 2, 3}, {2, 0, 3}, {3, 9, 3}};
    InsertPositionGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position) + " anchor " +
                     std::to_string(c.anchor));
        TempDir dir;
        RecordingHost host;
        auto p = makeProject(dir / "work", {}, &host);
        // The first three scenes are appended whatever the case tests, so that scene number n
        // stands at index n - 1 before the insertion under test.
        programSettings().setInsertPosition(1);
        for (int i = 0; i < 3; ++i)
            p->addScene();
        programSettings().setInsertPosition(c.position);
        p->setInsertAnchorScene(c.anchor);
        TKSlide* added = p->addScene();
        EXPECT_EQ(p->slides().indexOf(added), c.index);
        // The number follows the order of creation, not the place: the new scene is number 4 even
        // at index 0.
        EXPECT_EQ(added->number(), 4);
    }
}

TEST(ProjectCreate, AddSceneNamesAndRecordsTheScene) {
    TempDir dir;
    RecordingHost host;
    auto p = makeProject(dir / "work", {}, &host);
    auto undo = std::make_unique<RecordingUndo>();
    // Taken before the move, since the project owns the recorder afterwards and the test can reach
    // it only through this pointer.
    RecordingUndo* log = undo.get();
    p->setUndoSlides(std::move(undo));
    InsertPositionGuard guard;
    programSettings().setInsertPosition(1);

    TKSlide* first = p->addScene();
    EXPECT_EQ(first->name(), "Scene 1");
    EXPECT_EQ(first->frames().fileName(), (dir / "work").string() + "/1");
    p->addScene();
    // Each pair is a scene number and the index it was inserted at.
    EXPECT_EQ(log->inserts, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
    EXPECT_TRUE(p->modified());
    EXPECT_EQ(host.panelRepaints, 2);
}

TEST(ProjectCreate, ObjectsGetTheirToolsSizeFadesAndCentre) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* slide = p->addScene();
    slide->setCurrentFrame(30);
    TKBase* shape = p->createObject(4, 320, 240, slide, 60);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind(), kKindShape);
    EXPECT_EQ(shape->name(), "Shape 1");
    EXPECT_EQ(shape->startFrame(), 30);
    // The object starts at the current frame and lasts the 60 frames asked for: 30 + 60 = 90.
    EXPECT_EQ(shape->endFrame(), 90);
    // The point given is the centre of a shape 150 units square: 320 - 75 = 245 and 240 - 75 =
    // 165.
    EXPECT_EQ(shape->bounds(), (TFloatRect{245.0f, 165.0f, 395.0f, 315.0f}));
    for (int side : {kTransitionIn, kTransitionOut}) {
        const TKTransition& t = shape->transition(side);
        EXPECT_EQ(t.name, kTransitionCustom);
        EXPECT_EQ(t.duration, 10);
        EXPECT_TRUE(t.fade);
        EXPECT_FALSE(t.accelerate);
        EXPECT_FALSE(t.blur);
    }
    TKBase* ellipse = p->createObject(5, 11, 11, slide, 60);
    ASSERT_NE(ellipse, nullptr);
    // The ellipse reaches 50 units to the left of its centre, and 11 - 50 = -39 shows that an
    // object near the edge is not pushed back into the scene.
    EXPECT_EQ(ellipse->bounds().left, -39.0f);
    // Numbers run on across kinds: the ellipse is the second object, though the first of its kind.
    EXPECT_EQ(ellipse->number(), 2);
    EXPECT_TRUE(p->modified());
}

TEST(ProjectCreate, CodesWithoutAnObjectMakeNothing) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* slide = p->addScene();
    // Adding the scene marked the project as modified; clearing that lets the last check show that
    // refused codes leave it alone.
    p->setModified(false);
    for (int code : {6, 7, 16, 60, 64, -1}) {
        EXPECT_EQ(p->createObject(code, 10, 10, slide, 60), nullptr) << code;
    }
    // Code 4 does make a shape elsewhere, so here only the null scene can be the reason for the
    // refusal.
    EXPECT_EQ(p->createObject(4, 10, 10, nullptr, 60), nullptr);
    EXPECT_EQ(slide->layers().count(), 0);
    EXPECT_FALSE(p->modified());
}

TEST(ProjectCreate, InteractiveObjectsMakeTheMovieWait) {
    struct Case {
        const char* what;
        int code;
        int stopAt; // an existing Stop mark, 0 none
        int otherMarkAt;
        int expectedStop; // frame of the new Stop mark, 0 none
    };
    // The objects run from frame 30 to 90 and the new Stop mark goes to 70, 20 frames before the
    // end. An existing Stop mark at 50 or at 90 already halts the movie within that time, while
    // one at 95 comes too late. A mark at 71 is within one frame of 70, so no Stop mark is added
    // there.
    const Case cases[] = {
        {"button of 60 frames from 30", 9, 0, 0, 70},
        {"a Stop mark inside the object's time", 9, 50, 0, 0},
        {"a Stop mark on the click zone's end frame", 10, 90, 0, 0},
        {"a Stop mark after the end", 10, 95, 0, 70},
        {"another mark within one frame", 9, 0, 71, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto p = makeProject(dir / "work");
        TKSlide* slide = p->addScene();
        slide->setCurrentFrame(30);
        TKTimelineMarks& marks = slide->marks();
        if (c.stopAt)
            marks.getMark(marks.addMark("stop", c.stopAt))->setAction(TKTimelineMark::kStop);
        if (c.otherMarkAt)
            marks.addMark("other", c.otherMarkAt);
        // Counted after the case's own marks are set, so that only a mark added by createObject()
        // makes a difference.
        const int before = marks.getCount();
        TKBase* object = p->createObject(c.code, 100, 100, slide, 60);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->endFrame(), 90);
        if (c.expectedStop) {
            ASSERT_EQ(marks.getCount(), before + 1);
            bool found = false;
            for (int i = 0; i < marks.getCount(); ++i)
                if (marks.getMark(i)->getFrame() == c.expectedStop)
                    found = marks.getMark(i)->action() == TKTimelineMark::kStop;
            EXPECT_TRUE(found);
        } else {
            EXPECT_EQ(marks.getCount(), before);
        }
    }
}

// A kind 3 stand-in: the test kinds hold no image.
class TestImage : public test::TestShape {
public:
    // The kind is set after the base constructor has run, so it replaces whatever kind the base
    // class chose.
    explicit TestImage(TKObjectScene& scene) : TestShape(scene) { setKind(kKindImage); }
};

TEST(ProjectCreate, AnImageWhosePictureChoiceIsCancelledIsDropped) {
    // createObject() needs a maker for the image kind, otherwise the null result below could come
    // from the missing kind instead of the cancelled choice.
    defaultObjectRegistry().registerKind(
        kKindImage, [](TKObjectScene& s) { return std::make_unique<TestImage>(s); });
    TempDir dir;
    RecordingHost host;
    auto p = makeProject(dir / "work", {}, &host);
    TKSlide* slide = p->addScene();
    p->setModified(false);
    host.pictureChosen = false;
    // The object is given up when the choice is cancelled, and neither a layer nor the modified
    // flag may remain as a trace of it.
    EXPECT_EQ(p->createObject(62, 10, 10, slide, 60, host.choosePicture()), nullptr);
    EXPECT_EQ(slide->layers().count(), 0);
    EXPECT_FALSE(p->modified());
    host.pictureChosen = true;
    EXPECT_NE(p->createObject(63, 10, 10, slide, 60, host.choosePicture()), nullptr);
    // Code 62 asks for picture source 1 and code 63 for source 2; the cancelled request is logged
    // as well.
    EXPECT_EQ(host.pictureSources, (std::vector<int>{1, 2}));
}

TEST(ProjectCreate, AnObjectMadeWhileAnEventIsEditedJoinsIt) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* slide = p->addScene();
    // Made before event editing starts, so the button is an ordinary object of the scene and can
    // own the event.
    TKBase* button = p->createObject(9, 100, 100, slide, 60);
    ASSERT_NE(button, nullptr);
    test::ScopedEditState edit(*slide);
    slide->setEventOwner(button);
    slide->setEventKind(kEventRollOver);
    ASSERT_TRUE(slide->isEditingEvent());
    TKBase* shape = p->createObject(4, 50, 50, slide, 20);
    ASSERT_NE(shape, nullptr);
    // The link has to exist on both sides: the shape knows its owner, and the owner's event lists
    // the shape.
    EXPECT_EQ(shape->eventOwner(), button);
    EXPECT_EQ(button->event(kEventRollOver).children, std::vector<TKBase*>{shape});
}

TEST(ProjectCreate, ThumbnailOfTheProject) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    QImage picture;
    EXPECT_FALSE(p->getThumbnail(picture));
    // Even without a scene to show, the picture comes back in full thumbnail size, so a caller
    // gets a valid image along with the false result.
    EXPECT_EQ(picture.size(), QSize(138, 104));
    TKSlide* hidden = p->addScene();
    hidden->setIncluded(false);
    TKSlide* shown = p->addScene();
    QImage thumb(138, 104, QImage::Format_ARGB32);
    thumb.fill(qRgba(10, 20, 30, 200));
    shown->thumbnail() = thumb;
    ASSERT_TRUE(p->getThumbnail(picture));
    EXPECT_EQ(picture.pixel(5, 5), qRgba(10, 20, 30, 200));
    // Makes the hidden scene current. It then wins over the shown one, and as it has no thumbnail
    // yet the pixel is fully transparent.
    p->slides().setCurrentIndex(0);
    ASSERT_TRUE(p->getThumbnail(picture)) << "the current scene counts even when hidden";
    EXPECT_EQ(picture.pixel(5, 5), 0u);
}

TEST(ProjectCreate, FirstScenePreviewIsAQuarterWithItsReflection) {
    QImage frame(640, 480, QImage::Format_ARGB32);
    frame.fill(qRgba(200, 100, 50, 255));
    const QImage preview = makeFirstScenePreview(frame);
    // A quarter of 640 x 480 is 160 x 120; below it come 4 empty rows and a reflection of 60 rows,
    // which makes 184.
    ASSERT_EQ(preview.size(), QSize(160, 184));
    // The weights add up to 256, so the shift by 8 divides them out: 30650 >> 8 = 119. The darker
    // pixels become (119 * 175 + 127) / 255 = 82 and the lighter ones 91, alternating like a
    // chessboard by whether x + y is even or odd.
    const int grey = (200 * 61 + 100 * 174 + 50 * 21) >> 8;
    const int even = (grey * 175 + 127) / 255;
    const int odd = (grey * 195 + 127) / 255;
    EXPECT_EQ(preview.pixel(0, 0), qRgba(even, even, even, 255));
    EXPECT_EQ(preview.pixel(1, 0), qRgba(odd, odd, odd, 255));
    EXPECT_EQ(preview.pixel(1, 1), qRgba(even, even, even, 255));
    for (int y = 120; y <= 123; ++y)
        EXPECT_EQ(qAlpha(preview.pixel(3, y)), 0) << y;
    EXPECT_EQ(qAlpha(preview.pixel(0, 124)), 150);
    // The reflection is mirrored: its first row, 124, repeats the picture's last row, 119.
    EXPECT_EQ(qRed(preview.pixel(0, 124)), qRed(preview.pixel(0, 119)));
    EXPECT_EQ(qAlpha(preview.pixel(0, 124 + 30)), 50); // 150 - 200 * 30 / 60
    // The last row is the 59th after the first, where the formula would give 150 - 196, below
    // zero.
    EXPECT_EQ(qAlpha(preview.pixel(0, 183)), 0) << "limited at 0";

    TempDir dir;
    auto p = makeProject(dir / "work");
    QImage out;
    EXPECT_FALSE(p->renderFirstScenePreview(out)) << "blank scenes do not count";
    p->addScene();
    // Added behind a blank scene, so the preview must skip the first one to find a frame.
    TKSlide* recorded = p->addScene();
    (void)recorded->frames().addFrame(frame, TKFrameRecord::kFormatRaw, 1.0);
    ASSERT_TRUE(p->renderFirstScenePreview(out));
    EXPECT_EQ(out, preview);
    ASSERT_TRUE(p->saveFirstScenePreview(dir / "preview.png"));
    test::keepArtifact(dir / "preview.png", "project_first_scene_preview.png");
    EXPECT_EQ(QImage(QString::fromStdString((dir / "preview.png").string())).size(),
              QSize(160, 184));
}

TEST(ProjectCreate, BalloonsPointAwayFromTheMovieEdges) {
    struct Case {
        int x, y;
        int angle;
        int left, top;
    };
    // A 200 x 100 balloon in a 640 x 480 movie.
    const Case cases[] = {
        {100, 300, 23, 67, 202},   // room to the right and above
        {100, 50, 157, 67, 48},    // right and below
        {600, 300, 337, 433, 202}, // left and above
        {600, 50, 203, 433, 48},   // left and below
        {630, 470, 337, 463, 372}, // bottom right corner: left and above
    };
    for (const Case& c : cases) {
        // The pointed spot lies 33 pixels in from one side of the balloon and 98 or 2 below its
        // top. For (100, 300) that gives left 100 - 33 = 67 and top 300 - 98 = 202; on the left
        // side it is 600 - 167 = 433. The corner case ends at 463 + 200 = 663, past the movie's
        // 640, so the result is not clamped.
        const TKBalloonPlacement p = placeBalloon(c.x, c.y, 200, 100, 640, 480);
        EXPECT_EQ(p.angle, c.angle) << c.x << "," << c.y;
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.right - p.left, 200);
        EXPECT_EQ(p.bottom - p.top, 100);
    }
    // When no direction has room, the choice falls back to right and below, the angle of the
    // second case.
    EXPECT_EQ(placeBalloon(10, 10, 900, 900, 640, 480).angle, 157) << "fits nowhere";
}

TEST(ProjectCreate, TemplateTextsStayText) {
    EXPECT_EQ(templateTextToRtf("Click <%RTF BOLD BEGIN%>OK<%RTF BOLD END%>."), "Click {\\b OK}.");
    // Braces and backslashes of the text itself are escaped, otherwise RTF would read the path as
    // a group and a control word.
    EXPECT_EQ(templateTextToRtf("Open {C:\\x}"), "Open \\{C:\\\\x\\}");
}

TEST(ProjectCreate, IntroAndEndScenesAreAddedOnce) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    InsertPositionGuard guard;
    // With scenes being appended by preference, index 0 for the intro shows that its place does
    // not depend on that setting.
    programSettings().setInsertPosition(1);
    p->addScene();
    p->addIntroScene();
    p->addIntroScene();
    ASSERT_EQ(p->slides().count(), 2);
    const TKSlide* intro = p->slides().getItem(0);
    EXPECT_EQ(intro->name(), "Intro");
    EXPECT_EQ(intro->number(), 2);
    EXPECT_GE(intro->frames().getLength(), 15);
    // The scene that now follows the intro gets the transition, not the intro itself.
    EXPECT_EQ(p->slides().getItem(1)->transition(), "cross fade");
    EXPECT_EQ(p->slides().getItem(1)->transitionDuration(), 10);

    p->addEndScene();
    // Spaces around the name must not hide the existing end scene; the second call would otherwise
    // add another one.
    p->slides().getItem(2)->setName(" End ");
    p->addEndScene();
    ASSERT_EQ(p->slides().count(), 3);
    EXPECT_EQ(p->slides().getItem(2)->number(), 3);
    EXPECT_TRUE(p->modified());
}

TEST(ProjectCreate, PersonalizeSwitchesChangeOnlyWhatTheySay) {
    TProgramSettings& prefs = programSettings();
    // Copies the whole record, which the last line puts back. The checks in between should stay
    // EXPECT, since an ASSERT that fails would return before that line and leave the changed
    // preferences to later tests.
    const TProgramSettings saved = prefs;
    prefs.setPersonalizePreloader(true);
    prefs.setPersonalizePlayButton(false);
    prefs.setPersonalizePlayerBar(true);
    prefs.setPersonalizeReplayButton(false);
    prefs.setPersonalizeCursorsHand(false);
    prefs.setPersonalizeCursorsDouble(true);
    prefs.setPersonalizeCursorsHighlight(true);
    prefs.setPersonalizeCursorsLinear(true);
    prefs.setPersonalizeCursorsMute(true);

    TempDir dir;
    auto p = makeProject(dir / "work");
    p->settings().playerBarStyle = "glossy";
    p->settings().showReplayButton = false;
    p->applyPersonalizeOptions();
    EXPECT_TRUE(p->settings().preloader);
    EXPECT_FALSE(p->settings().showPlayButton);
    // The player bar switch replaces the style set above with the classic one.
    EXPECT_EQ(p->settings().playerBarStyle, "Classic");
    EXPECT_FALSE(p->settings().showReplayButton);

    TKSlide* slide = p->addScene();
    test::fillScene(*slide, 1);
    // Starts with a path type other than straight, so the change made by the linear switch can be
    // seen.
    slide->cursors().getGroup(0)->setPathType(2);
    slide->setThumbnailDirty(false);
    p->applyPersonalizeCursors();
    const TKCursorGroup* group = slide->cursors().getGroup(0);
    EXPECT_EQ(group->pathType(), kPathStraight);
    EXPECT_TRUE(group->clickMute());
    for (int i = 0; i < group->pointCount(); ++i) {
        // The double size switch shows up as a scale of 2 on every point of the group.
        EXPECT_FLOAT_EQ(group->getPoint(i)->scale(), 2.0f);
        EXPECT_TRUE(group->getPoint(i)->highlight());
    }
    // The cursors look different now, so the thumbnail flag cleared above has to be set again.
    EXPECT_TRUE(slide->thumbnailDirty());
    prefs = saved;
}

} // namespace
} // namespace sc
