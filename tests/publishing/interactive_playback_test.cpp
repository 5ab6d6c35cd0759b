// SPDX-License-Identifier: GPL-3.0-or-later
// Click zones in the exported movie, played in the SWF player: the zone
// shows at its place, the movie waits at the zone's stop mark, and a click
// inside (or outside) runs the event's action.
#include "model/timeline_marks.h"
#include "objects/button.h"
#include "objects/click_zone.h"
#include "publishing/export_run.h"

#include "publishing_test_support.h"
#include "qt_test_app.h"
#include "ruffle_check.h"
#include "swf_check.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Stage rectangle of the zone (the sample movie is 320 x 240).
constexpr int kLeft = 20, kTop = 60, kRight = 120, kBottom = 100;
constexpr int kStopFrame = 20;

// Go To Scene to the third scene's start.
TKClickAction toThirdScene(test::SampleProject& sample) {
    TKClickAction go;
    go.code = TKClickAction::kGoToScene;
    go.sceneNumber = int16_t(sample.scene(2).number());
    go.text = std::to_string(TKClickAction::kSceneStartMark);
    go.value = 1;
    return go;
}

// The sample project with an object on the first scene whose event goes to
// the third scene, and a stop mark; exported to the Flash format.
struct InteractiveMovie {
    // A green zone whose event e (1 on a click inside, 2 outside) is used.
    static InteractiveMovie zone(int e) {
        return InteractiveMovie([e](InteractiveMovie& m, TKSlide& first) {
            auto* zone = TKBase::construct<TKClickZone>(first);
            m.place(*zone);
            zone->setFillColor(0xFF00FF00u);
            zone->setOpacity(255);
            zone->setLineSize(0);
            TKClickAction none;
            none.code = TKClickAction::kNone;
            for (int k = 1; k <= 3; ++k)
                zone->setEventAction(k == e ? toThirdScene(m.sample) : none, k);
            // The generated effect plays before the action runs.
            zone->setEventEffect("ripple%Green", e);
        });
    }
    // A button of the generated red style whose press is used.
    static InteractiveMovie button() {
        return InteractiveMovie([](InteractiveMovie& m, TKSlide& first) {
            auto* button = TKBase::construct<TKButton>(first);
            m.place(*button);
            button->render();
            button->setEventAction(toThirdScene(m.sample), kEventSuccess);
        });
    }

    template <class Setup> explicit InteractiveMovie(Setup setup) {
        TKSlide& first = sample.scene(0);
        setup(*this, first);
        const int mark = first.marks().addMark({}, double(kStopFrame));
        first.marks().getMark(mark)->setAction(TKTimelineMark::kStop);
        TMExport run(*sample.project, progress);
        ok = run.run();
        swf = fs::path(run.outputFolder()) / "sample.swf";
    }
    void place(TKBase& object) {
        object.assignNextNumber();
        object.setBounds(
            {float(kLeft - test::kSampleWidth / 2), float(kTop - test::kSampleHeight / 2),
             float(kRight - test::kSampleWidth / 2), float(kBottom - test::kSampleHeight / 2)});
        object.setStartFrame(1);
        object.setEndFrame(test::kSampleSceneFrames);
    }

    std::unique_ptr<test::SampleProject> owned = std::make_unique<test::SampleProject>();
    test::SampleProject& sample = *owned;
    test::RecordingProgress progress;
    bool ok = false;
    fs::path swf;
};

// Waits until the movie is at least at the frame.
QJsonObject atLeast(int frame, int timeoutMs) {
    QJsonObject wait = test::waitCallStep("scmoviecurrentframe", QJsonValue(), timeoutMs);
    wait.remove("until");
    wait.insert("atLeast", frame);
    return wait;
}

// Waits at the stop mark, checks the zone's colour, clicks at the point and
// answers the movie frame reached afterwards.
test::RuffleMovie clickAt(const fs::path& swf, int x, int y, int timeoutMs) {
    test::RuffleMovie movie;
    movie.swf = swf;
    movie.steps.append(atLeast(kStopFrame, 15000));
    movie.steps.append(test::waitFramesStep(10));
    movie.steps.append(test::callStep("scmoviecurrentframe"));
    movie.steps.append(test::pixelsStep({{(kLeft + kRight) / 2, (kTop + kBottom) / 2}}));
    movie.steps.append(test::clickStep(x, y));
    movie.steps.append(
        atLeast(2 * test::kSampleSceneFrames + test::kSampleTransitionFrames - 1, timeoutMs));
    return movie;
}

TEST(InteractivePlayback, ClicksInsideAndOutsideTheZoneRunTheirEvents) {
    SC_SKIP_WITHOUT_RUFFLE();
    const InteractiveMovie inside = InteractiveMovie::zone(kEventSuccess);
    ASSERT_TRUE(inside.ok) << (inside.progress.errors.empty() ? "" : inside.progress.errors[0]);
    const InteractiveMovie outside = InteractiveMovie::zone(kEventFailure);
    ASSERT_TRUE(outside.ok);
    test::expectOutsideParserAccepts(inside.swf);
    EXPECT_TRUE(inside.progress.errors.empty()) << inside.progress.errors.front();

    // A click outside a zone whose failure event is empty changes nothing.
    struct Case {
        const fs::path& swf;
        int x, y;
        bool advances;
    };
    const Case cases[] = {{inside.swf, kLeft + 10, kTop + 10, true},
                          {outside.swf, 200, 200, true},
                          {inside.swf, 200, 200, false}};
    std::vector<test::RuffleMovie> movies;
    for (const Case& c : cases)
        movies.push_back(clickAt(c.swf, c.x, c.y, c.advances ? 10000 : 1500));
    const std::vector<test::RuffleResult> results = test::playInRuffle(movies);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const test::RuffleResult& r = results[i];
        ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
        EXPECT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
        // Held at the stop mark until the click.
        EXPECT_EQ(r.value(2).toInt(), kStopFrame) << r.describe();
        const std::vector<uint32_t> px = r.pixels(3);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_EQ(px[0] & 0xFFFFFFu, 0x00FF00u) << std::hex << px[0];
        EXPECT_EQ(r.step(5).value("ok").toBool(), cases[i].advances)
            << "after the click the movie is at frame " << r.step(5).value("value").toInt();
    }
}

// The button in the generated style shows at its place; a press takes the
// movie on to the third scene.
TEST(InteractivePlayback, PressingTheButtonRunsItsEvent) {
    SC_SKIP_WITHOUT_RUFFLE();
    test::ensureGuiApplication();
    const InteractiveMovie pressed = InteractiveMovie::button();
    ASSERT_TRUE(pressed.ok) << (pressed.progress.errors.empty() ? "" : pressed.progress.errors[0]);
    test::expectOutsideParserAccepts(pressed.swf);
    const test::RuffleResult r =
        test::playInRuffle(clickAt(pressed.swf, (kLeft + kRight) / 2, kTop + 8, 10000));
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    EXPECT_EQ(r.value(2).toInt(), kStopFrame) << r.describe();
    // Red of the generated style at the button's upper half.
    const std::vector<uint32_t> px = r.pixels(3);
    ASSERT_EQ(px.size(), 1u);
    EXPECT_GT(int((px[0] >> 16) & 0xFF), 180) << std::hex << px[0];
    EXPECT_LT(int((px[0] >> 8) & 0xFF), 140) << std::hex << px[0];
    EXPECT_TRUE(r.step(5).value("ok").toBool())
        << "after the press the movie is at frame " << r.step(5).value("value").toInt();
}

} // namespace
} // namespace sc
