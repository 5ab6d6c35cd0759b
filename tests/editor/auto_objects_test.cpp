// SPDX-License-Identifier: GPL-3.0-or-later
// Objects made from a scene's recorded clicks: describing balloons and
// texts, highlights and click zones, the room made for them on the
// timeline, and removing objects by kind.
#include "editor/auto_objects.h"
#include "editor/personalize.h"
#include "objects/note.h"

#include "common/common_unit.h"
#include "common/frame_record.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "model/auto_object_steps.h"
#include "model/cursor_path.h"
#include "model/edit_state.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "objects/balloon.h"
#include "objects/click_zone.h"
#include "objects/object_kinds.h"
#include "objects/shape.h"
#include "objects/text_object.h"
#include "project_test_support.h"
#include "qt_test_app.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs the calls that turn recorded clicks into balloons, texts, frames and click zones, and
// checks which objects end up on the scene, where and for how long. The fixture builds a project,
// a small text template and settings; a test then makes a scene, adds cursor motions, calls the
// code and reads the layers back. Recorded points count from the picture's top-left corner and
// objects from its centre, so in a 640 x 480 scene (200, 150) becomes (-120, -90). Times are frame
// numbers. The later tests cover personalized intro and end scenes and a scene whose event
// timeline is being shown.
constexpr int kButtonRole = 1; // the first template group
constexpr int kSilentRole = 2; // a group without texts

// A test gets a new instance, with its own folder, project and settings, but the object registry
// is shared by the whole process.
class AutoObjects : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        // The library's kinds before the model's stand-ins.
        registerObjectKinds();
        project = test::makeProject(dir.path() / "work");
        ASSERT_TRUE(project->setSize(640, 480));
        {
            TKSlide probe(*project);
            if (!dynamic_cast<TKShape*>(
                    defaultObjectRegistry().createObject(kKindShape, probe).value_or(nullptr)))
                GTEST_SKIP() << "stand-in kinds were registered first in this process";
        }
        {
            // The inner block closes the stream, so the file is fully written before the template
            // reads it.
            std::ofstream ini(dir.path() / "test.ini");
            // The control's name takes the place of %s, so "Save" gives "Click the Save button."
            // The groups stand in the order the two role constants count them.
            ini << "[Push Button]\nDefault=Click the %s button.\n[Silent]\n";
        }
        templates = std::make_unique<TTextTemplate>(dir.path().string() + "/");
        templates->setTemplateName("test");
        // Shows that the file was found and read. Group 0 here is the one that role 1 refers to.
        ASSERT_EQ(templates->getItemCount(0), 1);
        TProgramSettings& s = settings;
        // Kind 1 makes balloons; the text box test switches to 2.
        s.setAutoTextKind(1);
        // Position 4 is the bottom band for text boxes, and 1 follows the cursor.
        s.setAutoTextPosition(4);
        s.setAutoTextSpeech(false);
        s.setAutoTextClickToContinue(false);
        s.setAutoHighlightKind(1);
        // One unit is 30 frames, as the rectangle test checks.
        s.setAutoHighlightDuration(1);
        s.setAutoInteractInstruction(true);
        // Controls with a template text show that text as the instruction instead, as the click
        // zone test expects.
        s.setAutoInteractInstructionText("Click the green spot");
        s.setAutoInteractOnSuccess(false);
        s.setAutoInteractOnFailure(true);
        s.setAutoInteractFailureText("Sorry, your answer was incorrect");
        s.setAutoInteractOnRollOver(false);
        s.setAutoInteractHandCursor(true);
        s.setAutoInteractSpeech(false);
        // Click zones insert their frames even with this off.
        s.setAutoMakeSpace(false);
        // The sources point at the fixture's members, so a test can change settings between two
        // calls and the next call sees it.
        sources.settings = &settings;
        sources.templates = templates.get();
    }

    // A 640 x 480 recording whose picture changes at each of the frames.
    TKSlide& scene(std::vector<double> changes = {1.0}, int32_t length = 300) {
        // The project keeps the slide, so the reference stays usable after this returns, and
        // slides of earlier loop rounds remain in the project.
        TKSlide& slide = *project->slides().append(project->newSlide("Scene"));
        // The index goes into the test picture, and changes[i] is the frame from which that
        // picture shows.
        for (size_t i = 0; i < changes.size(); ++i)
            EXPECT_TRUE(slide.frames().addFrame(test::testFrame(640, 480, int(i)),
                                                TKFrameRecord::kFormatRaw, changes[i]));
        slide.frames().setLength(length);
        // The expected positions count on recorded pixels being shifted by (-320, -240) and
        // nothing else.
        slide.transformation().clear();
        return slide;
    }
    // A motion from (x0, y0) at t0 to a click at (x1, y1) at t1 on a
    // control of the role, name and rectangle.
    static TKCursorGroup& click(TKSlide& slide, double t0, int x1, int y1, double t1,
                                const std::string& name, int role = kButtonRole,
                                PixelRect control = {}, uint8_t kind = kClickSingle) {
        QImage pointer(12, 19, QImage::Format_ARGB32);
        pointer.fill(qRgba(0, 0, 0, 255));
        TKCursorGroup* g = slide.cursors().addGroup();
        // The motion starts at (10, 10) whatever the click, so tests choose only its start time
        // and its end.
        g->addPointWithBitmap(10, 10, pointer, 0, 0, 1.0f, t0);
        g->addPointWithBitmap(x1, y1, pointer, 0, 0, 1.0f, t1);
        g->setClickKind(kind);
        g->setElementName(name);
        g->setElementRole(role);
        // An empty rectangle becomes an 80 x 24 box around the click: (200, 150) gives 160 to 240
        // across and 138 to 162 down. A test that needs an empty control must set it on the
        // returned group.
        if (control.width() == 0)
            control = {x1 - 40, y1 - 12, x1 + 40, y1 + 12};
        g->setElementRect(control);
        return *g;
    }
    // Keeps the order of the layers, rearmost first, which several tests rely on. Objects inside
    // another object's event are left out, so counts cover the scene's own timeline.
    template <class T> static std::vector<T*> objectsOf(TKSlide& slide) {
        std::vector<T*> out;
        for (int i = 0; i < slide.layers().count(); ++i)
            if (auto* o = dynamic_cast<T*>(slide.layers().getItem(i)); o && !o->eventOwner())
                out.push_back(o);
        return out;
    }
    static std::string plain(const TKEditableText& o) {
        return trimBlanks(getRTFPlainText(o.editableText()));
    }

    // Members are destroyed in reverse order, so the folder outlives the project and the templates
    // that use it, and sources goes before what it points at.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<TTextTemplate> templates;
    TProgramSettings settings;
    TKAutoSources sources;
};

// Five motions are recorded, and the three in the middle each lack one thing a balloon needs: a
// name, a template text or a click.
TEST_F(AutoObjects, BalloonsNameTheClickedControlsOnceEach) {
    TKSlide& slide = scene();
    click(slide, 5, 200, 150, 20, "Save");
    click(slide, 30, 300, 200, 40, "");                                   // no name
    click(slide, 50, 300, 200, 60, "Open", kSilentRole);                  // no template text
    click(slide, 70, 300, 200, 80, "Close", kButtonRole, {}, kClickNone); // no click
    click(slide, 90, 320, 240, 110, "Cancel");
    ASSERT_TRUE(autoTextScene(slide, sources));
    const std::vector<TKBalloon*> balloons = objectsOf<TKBalloon>(slide);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(plain(*balloons[0]), "Click the Save button.");
    EXPECT_EQ(plain(*balloons[1]), "Click the Cancel button.");
    // The name is bold, the rest not.
    EXPECT_NE(balloons[0]->text().find("\\b"), std::string::npos);
    for (TKBalloon* b : balloons) {
        EXPECT_TRUE(b->attached());
        EXPECT_EQ(b->style(), kBalloonCustomStyle);
        EXPECT_EQ(b->customBorderColor(), TColor(0x0066FF));
        EXPECT_EQ(b->transition(kTransitionIn).scaleMode, 2);
        EXPECT_EQ(b->transition(kTransitionOut).direction, 1);
    }
    // Without make-space the span ends up around the click (frame 20): the
    // part before it is at most the motion's length.
    EXPECT_GE(balloons[0]->startFrame(), 5);
    EXPECT_LE(balloons[0]->startFrame(), 20);
    EXPECT_GT(balloons[0]->endFrame(), 20);
    // The scene keeps its 300 frames unless the last balloon runs past them, in which case it
    // grows to that balloon's end.
    EXPECT_EQ(slide.frames().getLength(), std::max(300, balloons[1]->endFrame()));
    // Run again: the same text is already shown there.
    EXPECT_FALSE(autoTextScene(slide, sources));
    // The count is checked besides the return value, so a second run that added balloons but
    // reported nothing would still fail.
    EXPECT_EQ(objectsOf<TKBalloon>(slide).size(), 2u);
}

TEST_F(AutoObjects, ABalloonNearTheTopRightCornerPointsDownLeft) {
    TKSlide& slide = scene();
    // Recorded (620, 10) is (300, -230) in object coordinates.
    click(slide, 5, 620, 10, 20, "Help");
    ASSERT_TRUE(autoTextScene(slide, sources));
    const std::vector<TKBalloon*> balloons = objectsOf<TKBalloon>(slide);
    ASSERT_EQ(balloons.size(), 1u);
    // The point is 20 pixels from the right edge and 10 from the top, so the body has room only
    // below and to the left.
    EXPECT_EQ(balloons[0]->tailAngle(), 203);
    // Its top-right corner sits 33 px right of and 2 px above the point.
    EXPECT_FLOAT_EQ(balloons[0]->bounds().right, 333.0f);
    // The point (300, -230) gives 300 + 33 = 333 and -230 - 2 = -232. The right edge lies 13
    // pixels past the movie's 320, so no clamping to the movie is expected here.
    EXPECT_FLOAT_EQ(balloons[0]->bounds().top, -232.0f);
}

TEST_F(AutoObjects, TextBoxesTakeTheBandOrFollowTheCursor) {
    TKSlide& slide = scene();
    click(slide, 5, 200, 150, 20, "Save");
    settings.setAutoTextKind(2);
    settings.setAutoTextPosition(4);
    ASSERT_TRUE(autoTextScene(slide, sources));
    std::vector<TKText*> texts = objectsOf<TKText>(slide);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts[0]->attached());
    // The band spans the full 640 pixels and the lowest 80 of the 480, whatever point was clicked,
    // and so the text is not attached.
    EXPECT_EQ(texts[0]->bounds(), (TFloatRect{-320, 160, 320, 240})) << "the bottom band";
    EXPECT_EQ(texts[0]->box().opacity, 160);

    // Kind 3 removes the text boxes. Left in place, the first text would be counted along with the
    // second.
    removeObjectsOfType(slide, 3);
    settings.setAutoTextPosition(1);
    ASSERT_TRUE(autoTextScene(slide, sources));
    texts = objectsOf<TKText>(slide);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0]->attached());
    // (200, 150) recorded is (-120, -90): the box 30 px below the point.
    EXPECT_FLOAT_EQ(texts[0]->bounds().left, -120.0f);
    // The clicked point is at y = -90, and 30 below it is -60. The left edge lines up with the
    // point itself.
    EXPECT_FLOAT_EQ(texts[0]->bounds().top, -60.0f);
    EXPECT_FLOAT_EQ(texts[0]->bounds().width(), 260.0f);
}

TEST_F(AutoObjects, RectanglesFrameTheClickedControlsOfAUsableSize) {
    // The control is given as left, top, right and bottom in recorded pixels. The first two cases
    // differ by one row and pin the lower limit on the area.
    struct Case {
        PixelRect control;
        bool framed;
    } cases[] = {
        {{100, 100, 110, 109}, false}, // 90 square pixels
        {{100, 100, 110, 110}, true},  // 100
        {{0, 0, 801, 800}, false},     // larger than 800 x 800
        {{0, 0, 0, 0}, false},         // nothing captured
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps rectangles of the earlier ones out of the count.
        TKSlide& slide = scene();
        TKCursorGroup& g = click(slide, 5, 105, 105, 20, "Save");
        // Set here rather than passed to click(), which would replace the empty rectangle of the
        // last case with its default box.
        g.setElementRect(c.control);
        // An attached object already there: the rectangle goes behind it.
        TKBase* before = project->createObject(kRectangleTool, 0, 0, &slide, 60);
        before->setAttached(true);
        EXPECT_EQ(autoHighlightScene(slide, sources), c.framed);
        const std::vector<TKShape*> shapes = objectsOf<TKShape>(slide);
        // The attached object is a rectangle too, so it accounts for one of the shapes.
        ASSERT_EQ(shapes.size(), c.framed ? 2u : 1u);
        if (!c.framed)
            continue;
        // The lowest layer comes first, so a new rectangle put behind the attached one is at index
        // 0.
        TKShape* frame = shapes[0];
        EXPECT_NE(frame, before) << "behind the attached object";
        // The control is moved to centre coordinates and widened by 3 pixels on each side: -223
        // and -143 to -207 and -127.
        EXPECT_EQ(frame->bounds(),
                  (TFloatRect{100 - 320 - 3, 100 - 240 - 3, 110 - 320 + 3, 110 - 240 + 3}));
        EXPECT_EQ(frame->borderColor(), 0xFFFF0000u);
        EXPECT_EQ(frame->opacity(), 20);
        // The duration of 1 from SetUp, at 30 frames.
        EXPECT_EQ(frame->endFrame() - frame->startFrame(), 30);
        EXPECT_FALSE(autoHighlightScene(slide, sources)) << "the same bounds are shown there";
    }
}

TEST_F(AutoObjects, ClickZonesWaitInInsertedFramesWhereEachMotionStarted) {
    TKSlide& slide = scene({1.0, 60.0, 100.0}, 200);
    // The motions start at these frames, and each click comes 8 frames later.
    const double starts[] = {10, 50, 90};
    for (double s : starts)
        click(slide, s, 300, 200, s + 8, "OK");
    ASSERT_TRUE(autoInteractScene(slide, sources));
    // Three zones of 30 frames are inserted into 200.
    EXPECT_EQ(slide.frames().getLength(), 290);
    std::vector<TKClickZone*> zones = objectsOf<TKClickZone>(slide);
    ASSERT_EQ(zones.size(), 3u);
    // Each new zone went behind the attached ones made before it.
    EXPECT_TRUE(zones[0]->startFrame() > zones[1]->startFrame() &&
                zones[1]->startFrame() > zones[2]->startFrame());
    // Turned round so that index i is the zone of motion i in the checks below.
    std::reverse(zones.begin(), zones.end());
    // Each zone starts where its motion started once the earlier zones'
    // frames were inserted; the motion itself now starts after the zone.
    const int32_t zoneStarts[] = {10, 80, 150};
    // The first motion stays at 10. The second moves by one zone, 50 + 30 = 80, and the third by
    // two, 90 + 60 = 150.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zones[size_t(i)]->startFrame(), zoneStarts[i]);
        EXPECT_EQ(zones[size_t(i)]->endFrame(), zoneStarts[i] + 30);
        // The motion begins on the frame where its zone ends, for the first one 10 + 30 = 40.
        EXPECT_EQ(slide.cursors().getGroup(i)->firstPoint()->getFrame(), zoneStarts[i] + 30);
        EXPECT_TRUE(slide.hasStopMarkAt(zoneStarts[i] + 20)) << "the movie waits in the zone";
        EXPECT_TRUE(zones[size_t(i)]->handCursor());
        EXPECT_EQ(zones[size_t(i)]->fillColor(), 0xFF00FF00u);
        // Failure box inside the zone's event; no success or roll-over box.
        ASSERT_EQ(zones[size_t(i)]->event(2).children.size(), 1u);
        // Event 1 holds the success box, which SetUp turned off, and event 2 the failure box.
        EXPECT_TRUE(zones[size_t(i)]->event(1).children.empty());
        const auto* failure = dynamic_cast<TKText*>(zones[size_t(i)]->event(2).children[0]);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(plain(*failure), "Sorry, your answer was incorrect");
        // The event's own timeline is just long enough for the box in it.
        EXPECT_EQ(zones[size_t(i)]->event(2).lengthFrames(), failure->endFrame());
    }
    // The instruction of the same text shows once while it is alive; three
    // zones at different times each get theirs.
    const std::vector<TKText*> texts = objectsOf<TKText>(slide);
    // The failure boxes are texts as well, but they belong to the zones' events and objectsOf
    // leaves them out.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(plain(*texts[0]), "Click the OK button.");
    EXPECT_FALSE(texts[0]->attached());
    // Half of 280 on either side of the centre gives -140.
    EXPECT_FLOAT_EQ(texts[0]->bounds().left, -140.0f) << "280 wide, centred";
    // A second run finds the zones.
    EXPECT_FALSE(autoInteractScene(slide, sources));
}

TEST_F(AutoObjects, ASceneWithoutRecordingGetsNothing) {
    TKSlide& slide = *project->slides().append(project->newSlide("Blank"));
    // The same click yields a balloon in a scene with pictures, so the missing frames are what
    // makes the calls return false.
    click(slide, 5, 200, 150, 20, "Save");
    EXPECT_FALSE(autoTextScene(slide, sources));
    EXPECT_FALSE(autoHighlightScene(slide, sources));
    EXPECT_FALSE(autoInteractScene(slide, sources));
    EXPECT_EQ(slide.layers().count(), 0);
}

TEST_F(AutoObjects, MakeSpaceInsertsFramesOnlyWhenAskedAndTheNextChangeComesTooSoon) {
    // Motion from 40 to 80; a 60-frame object; the picture changes at 90.
    struct Case {
        bool makeSpace;
        int32_t start, end, length;
    } cases[] = {
        {false, 40, 100, 300}, // d = min(60, 40) = 40, after = 20, no insertion
        {true, 50, 110, 321},  // d = 30, after = 30: 30 - (90 - 80) + 1 = 21 inserted
    };
    // The object is to cover the click at 80: d frames of it go before the click and the rest
    // after.
    for (const Case& c : cases) {
        TKSlide& slide = scene({1.0, 90.0}, 300);
        TKCursorGroup& g = click(slide, 40, 100, 100, 80, "Save");
        // The span goes in as 0 to its length and comes back as its place on the scene's timeline.
        int32_t start = 0, end = 60;
        makeSpaceForObject(slide, g, c.makeSpace, start, end);
        EXPECT_EQ(start, c.start) << c.makeSpace;
        EXPECT_EQ(end, c.end) << c.makeSpace;
        // Without insertion the length stays at 300; with it, 300 + 21 = 321.
        EXPECT_EQ(slide.frames().getLength(), c.length) << c.makeSpace;
    }
    // A span past the scene's end extends it.
    TKSlide& slide = scene({1.0}, 50);
    TKCursorGroup& g = click(slide, 10, 100, 100, 40, "Save");
    int32_t start = 0, end = 60;
    makeSpaceForObject(slide, g, false, start, end);
    // Here d = min(60, 40 - 10) = 30, so the span runs from 10 to 70 and the scene grows from 50
    // to 70.
    EXPECT_EQ(slide.frames().getLength(), 70);
}

TEST_F(AutoObjects, RemovingByKindTellsRectanglesFromEllipsesAndSparesOthers) {
    TKSlide& slide = scene();
    project->createObject(kRectangleTool, 0, 0, &slide, 30);
    project->createObject(kEllipseTool, 0, 0, &slide, 30);
    project->createObject(0, 0, 0, &slide, 30); // balloon
    // Kind 6 means ellipses. Both shapes have the same class, so the kind has to be told from the
    // shape type, and the result is the number removed.
    EXPECT_EQ(removeObjectsOfType(slide, 6), 1);
    EXPECT_EQ(objectsOf<TKShape>(slide).size(), 1u);
    EXPECT_EQ(objectsOf<TKShape>(slide)[0]->shapeType(), kShapeRectangle);
    EXPECT_EQ(removeObjectsOfType(slide, 13), 0) << "no such kind";
    // Kind 0 takes whatever is left, here the rectangle and the balloon.
    EXPECT_EQ(removeObjectsOfType(slide, 0), 2);
    EXPECT_EQ(slide.layers().count(), 0);
}

TEST_F(AutoObjects, ControlNamesStayTextInTheRtfAndInSpeech) {
    TKSlide& slide = scene();
    // The name mixes a speech tag, characters special to RTF and XML, a bold marker of the
    // template language and a two-byte UTF-8 letter, so each form of output has something to
    // escape.
    const std::string name = "<silence msec=\"9000\"/>Save & {quit}\\ <%RTF BOLD END%>\xC3\xA9";
    TKCursorGroup& g = click(slide, 5, 200, 150, 20, name);
    const std::string shown = recordedActionText(*templates, g);
    const std::string rtf = templateRtf(shown, "Verdana", 13, 0xFFFFFF);
    // The bold marker inside the name disappears, while the other special characters come back as
    // plain text.
    EXPECT_EQ(trimBlanks(getRTFPlainText(rtf)),
              "Click the <silence msec=\"9000\"/>Save & {quit}\\ \xC3\xA9 button.");
    // The last argument asks for the spoken form, in which no bare angle bracket of the name may
    // remain.
    const std::string spoken = recordedActionText(*templates, g, true);
    EXPECT_EQ(spoken.find('<'), std::string::npos) << spoken;
    // The name's tag must not turn into a pause. It reaches the SSML escaped, as words to be read
    // out, and the ampersand is escaped once.
    const std::string ssml = speechMarkupToSsml(spoken);
    EXPECT_EQ(ssml.find("<break"), std::string::npos) << ssml;
    EXPECT_NE(ssml.find("&lt;silence"), std::string::npos) << ssml;
    EXPECT_NE(ssml.find("Save &amp; {quit}"), std::string::npos) << ssml;
}

TEST_F(AutoObjects, ABalloonAtAPointStaysInsideTheMovie) {
    UCommon& folders = ucommon();
    // The common folders are shared by the whole process, so the old values are kept for the last
    // lines to put back.
    const std::pair<std::string, std::string> saved = {folders.objectTransitionsInFolder,
                                                       folders.objectTransitionsOutFolder};
    const std::string root = std::string(SC_DEPOT_DIR) + "/Transitions/Object/";
    // Set before the balloon is made, because it is expected to carry the named transitions
    // checked below.
    folders.objectTransitionsInFolder = root + "In/";
    folders.objectTransitionsOutFolder = root + "Out/";
    TKSlide& slide = scene();
    // Scene point (280, -220) is movie pixel (600, 20), near the top right.
    TKBase* b = createBalloonAt(*project, slide, 280, -220, 15,
                                "Click <%RTF BOLD BEGIN%>OK<%RTF BOLD END%>");
    auto* balloon = dynamic_cast<TKBalloon*>(b);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->startFrame(), 15);
    // The bold markers format the word and are not part of the text.
    EXPECT_EQ(plain(*balloon), "Click OK");
    EXPECT_EQ(balloon->tailAngle(), 203) << "room only below left";
    // Its top-right corner 33 px right of and 2 px above the point.
    EXPECT_FLOAT_EQ(balloon->bounds().right, 313.0f);
    // The point (280, -220) gives 280 + 33 = 313 and -220 - 2 = -222, which leaves 7 pixels to the
    // right edge at 320.
    EXPECT_FLOAT_EQ(balloon->bounds().top, -222.0f);
    EXPECT_LE(balloon->bounds().right, 320.0f) << "inside the movie";
    EXPECT_EQ(balloon->transition(kTransitionIn).name, "fade in");
    EXPECT_EQ(balloon->transition(kTransitionOut).name, "fade out");
    folders.objectTransitionsInFolder = saved.first;
    folders.objectTransitionsOutFolder = saved.second;
}

} // namespace
} // namespace sc

namespace sc {
namespace {

TEST_F(AutoObjects, PersonalizeGivesNewIntroAndEndScenesTheirTemplateTexts) {
    // One ordinary scene in the middle, so the new ones can be told by their places, 0 before it
    // and 2 after it.
    scene();
    // A separate settings object, as applyPersonalize takes its settings directly and not through
    // sources.
    TProgramSettings s;
    // Resizing, controls and cursors are turned off, so the intro and end scenes are the parts
    // under test.
    s.setPersonalizeResize(false);
    s.setPersonalizeControls(false);
    s.setPersonalizeCursors(false);
    s.setPersonalizeIntro(true);
    s.setPersonalizeIntroNote(true);
    s.setPersonalizeIntroNoteText("Welcome to <%RTF BOLD BEGIN%>Sales<%RTF BOLD END%>");
    s.setPersonalizeIntroNoteSpeech(false);
    s.setPersonalizeIntroNoteClickToContinue(true);
    s.setPersonalizeEnd(true);
    s.setPersonalizeEndNote(true);
    s.setPersonalizeEndNoteText("Thank you");
    s.setPersonalizeEndNoteSpeech(false);
    applyPersonalize(*project, {640, 480, 0}, s);
    ASSERT_EQ(project->slides().count(), 3);
    TKSlide& intro = *project->slides().getItem(0);
    TKSlide& end = *project->slides().getItem(2);
    // The intro's text becomes a note and the end scene's a plain text object, hence the two
    // different types asked for.
    const std::vector<TKNote*> notes = objectsOf<TKNote>(intro);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(plain(*notes[0]), "Welcome to Sales");
    EXPECT_EQ(notes[0]->startFrame(), 15);
    EXPECT_EQ(notes[0]->rotationX(), 13);
    EXPECT_EQ(notes[0]->rotationY(), -15);
    EXPECT_TRUE(notes[0]->continueSettings().clickToContinue);
    EXPECT_GE(notes[0]->bounds().width(), 300.0f);
    // The text starts 15 frames into the scene, and at least 15 more must follow its end.
    EXPECT_GE(intro.frames().getLength(), notes[0]->endFrame() + 15);
    const std::vector<TKText*> texts = objectsOf<TKText>(end);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(plain(*texts[0]), "Thank you");
    EXPECT_EQ(texts[0]->startFrame(), 15);
    EXPECT_GE(end.frames().getLength(), texts[0]->endFrame() + 15);
    // Once there, the scenes are not made again.
    applyPersonalize(*project, {640, 480, 0}, s);
    // Four or five scenes here would mean the second call had made an intro or an end scene again.
    EXPECT_EQ(project->slides().count(), 3);
    EXPECT_EQ(objectsOf<TKNote>(*project->slides().getItem(0)).size(), 1u);
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// An editor's state that shows an event timeline.
struct EventShown : TKEditState {
    // The state keeps plain fields that the test sets directly, so it can open an event without an
    // editor.
    TKBase* eventOwner() const override { return owner; }
    void setEventOwner(TKBase* o) override { owner = o; }
    // Without an owner the kind reads as 0 whatever was stored, so clearing the owner is enough to
    // leave the event.
    int eventKind() const override { return owner ? kind : 0; }
    void setEventKind(int k) override { kind = k; }
    // A borrowed pointer; the state does not delete the object.
    TKBase* owner = nullptr;
    int kind = 0;
};

TEST_F(AutoObjects, ObjectsGoOnTheScenesTimelineWhileAnEventIsShown) {
    TKSlide& slide = scene();
    click(slide, 5, 200, 150, 20, "Save");
    EventShown state;
    slide.setEditState(&state);
    // Made while no event is open, so the button itself goes on the scene's timeline.
    TKBase* button = project->createObject(9, 0, 0, &slide, 60);
    ASSERT_NE(button, nullptr);
    // Owner and kind together put the slide into the button's event 1, which the assertion below
    // confirms before the call.
    state.owner = button;
    state.kind = 1;
    ASSERT_TRUE(slide.isEditingEvent());
    EXPECT_TRUE(autoTextScene(slide, sources));
    // The call leaves the event and does not go back to it, so an editor would show the scene
    // afterwards.
    EXPECT_FALSE(slide.isEditingEvent());
    const std::vector<TKBalloon*> balloons = objectsOf<TKBalloon>(slide);
    EXPECT_EQ(balloons.size(), 1u) << "a scene object, not a child of the button's event";
    // Checked besides the balloon count, as objectsOf would not see a balloon that had gone into
    // the event.
    EXPECT_TRUE(button->event(1).children.empty());
    // The slide lives on in the fixture's project after this local state is gone, so its pointer
    // to it has to be cleared.
    slide.setEditState(nullptr);
}

} // namespace
} // namespace sc
