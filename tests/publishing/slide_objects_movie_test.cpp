// SPDX-License-Identifier: GPL-3.0-or-later
// One exported movie with a note, a text on a box, a shape, a button, an
// edit box and a click zone, each made by its tool: played in the SWF
// player, each object shows at its place.
#include "common/rich_text.h"
#include "model/timeline_marks.h"
#include "objects/button.h"
#include "objects/click_zone.h"
#include "objects/edit_box.h"
#include "objects/object_kinds.h"
#include "objects/shape.h"
#include "objects/text_object.h"
#include "publishing/export_run.h"

#include "publishing_test_support.h"
#include "qt_test_app.h"
#include "ruffle_check.h"
#include "swf_check.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Exports a one-scene movie with one object of each listed kind and checks its look in a real
// player. The table kObjects drives both halves of the test: its rectangles and tool codes build
// the objects, and its points and colour tests judge the played picture. The points are sent to
// the player in table order, so answers are matched to rows by index. A stop mark at this frame
// holds the scene still while the pixels are read.
constexpr int kStopFrame = 20;

// A stage rectangle (the sample movie is 320 x 240).
struct Place {
    // Stage pixels from the top left corner, y downwards. The objects themselves take bounds
    // measured from the stage centre, so the test converts them.
    int left, top, right, bottom;
};

// What a pixel of an object must look like.
struct Expect {
    // Used in failure messages alone; the object is chosen by toolCode.
    const char* kind;
    int toolCode;
    Place place;
    // The stage point checked and the test of its colour (r, g, b).
    int x, y;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The tests use
    // wide limits instead of exact values, which leaves room for blending and rounding in the
    // player.
    bool (*matches)(int r, int g, int b);
};

// Points are picked inside each rectangle where one colour is expected. The text box is probed 6
// pixels in from its top left corner, because its "Hi" is aligned right and leaves that corner to
// the box colour.
const Expect kObjects[] = {
    {"note",
     1,
     {10, 10, 110, 80},
     25,
     70,
     [](int r, int g, int b) { return g > 150 && b > 150 && r > 150; }},
    {"text", 2, {120, 10, 200, 60}, 126, 16, [](int r, int, int b) { return b > 150 && r < 100; }},
    {"shape",
     4,
     {210, 10, 300, 60},
     255,
     35,
     [](int r, int g, int b) { return r > 200 && g > 200 && b < 100; }},
    {"button",
     9,
     {10, 100, 110, 130},
     60,
     108,
     [](int r, int, int b) { return b > 150 && r < 120; }},
    {"edit box",
     8,
     {120, 100, 300, 130},
     280,
     115,
     [](int r, int g, int b) { return r >= 250 && g >= 250 && b >= 250; }},
    {"click zone",
     10,
     {10, 160, 110, 200},
     60,
     180,
     [](int r, int g, int) { return g > 200 && r < 80; }},
};

TEST(SlideObjectsMovie, EachKindShowsAtItsPlace) {
    SC_SKIP_WITHOUT_RUFFLE();
    test::ensureGuiApplication();
    // Runs before the first createObject call, which looks objects up by tool code.
    registerObjectKinds();
    test::SampleProject sample;
    TKSlide& first = sample.scene(0);
    // The playhead stops here, so the later pixel reading does not race against the end of the
    // scene.
    const int mark = first.marks().addMark({}, double(kStopFrame));
    first.marks().getMark(mark)->setAction(TKTimelineMark::kStop);
    for (const Expect& e : kObjects) {
        SCOPED_TRACE(e.kind);
        TKBase* object =
            sample.project->createObject(e.toolCode, 0, 0, &first, test::kSampleSceneFrames - 2);
        // A null object ends the whole test, since the lines below dereference it.
        ASSERT_NE(object, nullptr);
        // Moves the origin from the corner to the centre: on the 320 x 240 stage the note's 10,
        // 10, 110, 80 becomes -150, -110, -50, -40.
        object->setBounds({float(e.place.left - test::kSampleWidth / 2),
                           float(e.place.top - test::kSampleHeight / 2),
                           float(e.place.right - test::kSampleWidth / 2),
                           float(e.place.bottom - test::kSampleHeight / 2)});
        // The first cast that succeeds decides the styling, and an object that matches no branch
        // keeps the look it was created with.
        if (auto* text = dynamic_cast<TKText*>(object)) {
            text->assignBox({0xFF2020D0, 0, 2, false, 0xFF2020D0, 0xFF2020D0, 255, false});
            text->setText(buildRTFFromText("Hi", "Verdana", 10, 0, kRtfAlignRight, clWhite));
        } else if (auto* shape = dynamic_cast<TKShape*>(object)) {
            shape->setFillOuterArea(false);
            // Fill colours carry red in bits 16 to 23, so this is yellow. The button's TColor
            // below has red in the lowest byte, which is why 0xFF0000 is blue there.
            shape->setFillColor(0xFFFFFF00u);
            shape->setOpacity(255);
        } else if (auto* button = dynamic_cast<TKButton*>(object)) {
            button->setColor(TColor(0xFF0000)); // the generated blue style
        } else if (auto* zone = dynamic_cast<TKClickZone*>(object)) {
            zone->setFillColor(0xFF00FF00u);
            zone->setOpacity(255);
            zone->setLineSize(0);
        }
        object->refresh();
    }
    // Still the one mark added above: creating the button and the edit box must not add stops of
    // their own.
    EXPECT_EQ(first.marks().getCount(), 1) << "the interactive objects wait at the scene's stop";

    test::RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const fs::path swf = fs::path(run.outputFolder()) / "sample.swf";
    test::expectOutsideParserAccepts(swf);

    test::RuffleMovie movie;
    movie.swf = swf;
    QJsonObject wait = test::waitCallStep("scmoviecurrentframe", QJsonValue(), 15000);
    // The step is built to wait for one exact value; swapping "until" for "atLeast" accepts frame
    // 20 or a later one.
    wait.remove("until");
    wait.insert("atLeast", kStopFrame);
    movie.steps.append(wait);
    movie.steps.append(test::waitFramesStep(10));
    std::vector<std::pair<int, int>> points;
    for (const Expect& e : kObjects)
        points.emplace_back(e.x, e.y);
    // Steps are read back by position: 0 is the wait, 1 the ten extra frames, 2 these pixels. A
    // step inserted before this one shifts the index given to r.pixels.
    movie.steps.append(test::pixelsStep(points));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // If the stop frame was not reached, the colours below would say nothing about the objects.
    ASSERT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
    const std::vector<uint32_t> px = r.pixels(2);
    ASSERT_EQ(px.size(), std::size(kObjects));
    for (size_t i = 0; i < px.size(); ++i) {
        // Unpacks red, green and blue from the low 24 bits; 0xFFFF00 gives 255, 255, 0, which
        // passes the shape's test.
        const int red = int((px[i] >> 16) & 0xFF), green = int((px[i] >> 8) & 0xFF),
                  blue = int(px[i] & 0xFF);
        EXPECT_TRUE(kObjects[i].matches(red, green, blue))
            << kObjects[i].kind << " at " << kObjects[i].x << ", " << kObjects[i].y << ": "
            << std::hex << px[i];
    }
}

} // namespace
} // namespace sc
