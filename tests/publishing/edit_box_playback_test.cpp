// SPDX-License-Identifier: GPL-3.0-or-later
// Edit boxes in the exported movie, played in the SWF player: the box shows
// at its place, the movie waits at its stop mark, a wrong answer runs the
// error event and an accepted one the pass event.
#include "model/timeline_marks.h"
#include "objects/edit_box.h"
#include "publishing/export_run.h"

#include "../objects/interactive_test_support.h"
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

// Stage rectangle of the box (the sample movie is 320 x 240).
constexpr int kLeft = 20, kTop = 60, kRight = 220, kBottom = 90;
constexpr int kStopFrame = 20;

// The sample project with an edit box on the first scene accepting "Paris":
// its error event runs the script "wrong answer", its pass event goes to the
// third scene; exported to the Flash format.
struct EditMovie {
    EditMovie(bool checkAsYouType, uint16_t key) {
        TKSlide& first = sample.scene(0);
        auto* edit = TKBase::construct<TKEdit>(first);
        edit->assignNextNumber();
        edit->setStyle("Classic");
        edit->setColor(TColor(0x808080));
        edit->setBounds(
            {float(kLeft - test::kSampleWidth / 2), float(kTop - test::kSampleHeight / 2),
             float(kRight - test::kSampleWidth / 2), float(kBottom - test::kSampleHeight / 2)});
        edit->setStartFrame(1);
        edit->setEndFrame(test::kSampleSceneFrames);
        edit->setAnswers({"Paris"});
        edit->setCheckAsYouType(checkAsYouType);
        edit->setKey(key);
        TKClickAction script;
        script.code = TKClickAction::kJavaScript;
        script.text = "wrong answer";
        script.value = 1;
        edit->setEventAction(script, kEventFailure);
        TKClickAction go;
        go.code = TKClickAction::kGoToScene;
        go.sceneNumber = int16_t(sample.scene(2).number());
        go.text = std::to_string(TKClickAction::kSceneStartMark);
        go.value = 1;
        edit->setEventAction(go, kEventSuccess);
        TKClickAction none;
        none.code = TKClickAction::kNone;
        edit->setEventAction(none, kEventRollOver);
        const int mark = first.marks().addMark({}, double(kStopFrame));
        first.marks().getMark(mark)->setAction(TKTimelineMark::kStop);
        TMExport run(*sample.project, progress);
        ok = run.run();
        swf = fs::path(run.outputFolder()) / "sample.swf";
    }

    std::unique_ptr<test::SampleProject> owned = std::make_unique<test::SampleProject>();
    test::SampleProject& sample = *owned;
    test::RecordingProgress progress;
    bool ok = false;
    fs::path swf;
};

QJsonObject atLeast(int frame, int timeoutMs) {
    QJsonObject wait = test::waitCallStep("scmoviecurrentframe", QJsonValue(), timeoutMs);
    wait.remove("until");
    wait.insert("atLeast", frame);
    return wait;
}

constexpr int kThirdScene = 2 * test::kSampleSceneFrames + test::kSampleTransitionFrames - 1;

// Waits at the stop mark, reads the box's pixels, focuses the field, types
// a wrong answer and ends it, then the right one.
test::RuffleMovie answerTwice(const fs::path& swf, const QString& key, bool pressKeyAfterRight) {
    const int midY = (kTop + kBottom) / 2;
    test::RuffleMovie movie;
    movie.swf = swf;
    movie.steps.append(atLeast(kStopFrame, 15000));            // 0
    movie.steps.append(test::waitFramesStep(10));              // 1
    movie.steps.append(test::callStep("scmoviecurrentframe")); // 2
    movie.steps.append(
        test::pixelsStep({{kLeft, midY}, {kLeft + 100, midY}, {kLeft + 1, midY}}));  // 3
    movie.steps.append(test::clickStep(kLeft + 40, midY));                           // 4
    movie.steps.append(test::waitFramesStep(8));                                     // 5
    movie.steps.append(test::pixelsStep({{kLeft + 1, midY}}));                       // 6
    movie.steps.append(test::typeStep("Rome"));                                      // 7
    movie.steps.append(test::keyStep(key));                                          // 8
    movie.steps.append(test::waitFSCommandStep("javascript", 5000));                 // 9
    movie.steps.append(test::callStep("scmoviecurrentframe"));                       // 10
    movie.steps.append(test::typeStep("paris"));                                     // 11
    movie.steps.append(pressKeyAfterRight ? test::keyStep(key) : test::waitStep(1)); // 12
    movie.steps.append(atLeast(kThirdScene, 10000));                                 // 13
    return movie;
}

TEST(EditBoxPlayback, WrongThenRightAnswerRunsTheErrorThenThePassEvent) {
    SC_SKIP_WITHOUT_RUFFLE();
    test::ensureGuiApplication();
    // Ended by Enter, by Tab, and accepted as it is typed (the wrong answer
    // still ends with Enter).
    const EditMovie onEnter(false, TKEdit::kKeyEnter);
    ASSERT_TRUE(onEnter.ok) << (onEnter.progress.errors.empty() ? "" : onEnter.progress.errors[0]);
    const EditMovie onTab(false, TKEdit::kKeyTab);
    const EditMovie asTyped(true, TKEdit::kKeyEnter);
    ASSERT_TRUE(onTab.ok && asTyped.ok);
    test::expectOutsideParserAccepts(onEnter.swf);
    const test::ParsedMovie parsed = test::parseMovie(onEnter.swf);
    EXPECT_EQ(QString::fromStdString(parsed.output).count("Symbols=['scedit']"), 2)
        << parsed.output;

    const std::vector<test::RuffleResult> results = test::playInRuffle(
        {answerTwice(onEnter.swf, "Enter", true), answerTwice(onTab.swf, "Tab", true),
         answerTwice(asTyped.swf, "Enter", false)});
    ASSERT_EQ(results.size(), 3u);
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const test::RuffleResult& r = results[i];
        ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
        EXPECT_EQ(r.value(2).toInt(), kStopFrame) << r.describe();
        const std::vector<uint32_t> px = r.pixels(3);
        ASSERT_EQ(px.size(), 3u);
        // The grey frame of the generated skin at the left edge, its white
        // field inside.
        const int red = int((px[0] >> 16) & 0xFF), green = int((px[0] >> 8) & 0xFF);
        EXPECT_LT(red, 180) << std::hex << px[0];
        EXPECT_NEAR(red, green, 12) << std::hex << px[0];
        for (const uint32_t white : {px[1], px[2]})
            for (int shift : {0, 8, 16})
                EXPECT_GE(int((white >> shift) & 0xFF), 250) << std::hex << white;
        // With the focus the light ring of the focus picture fades in (any
        // step of the fade).
        const std::vector<uint32_t> focused = r.pixels(6);
        ASSERT_EQ(focused.size(), 1u);
        EXPECT_LT(int(focused[0] & 0xFF), 245) << std::hex << focused[0];
        EXPECT_GT(int(focused[0] & 0xFF), 170) << std::hex << focused[0];
        const QJsonObject error = r.step(9);
        EXPECT_TRUE(error.value("ok").toBool()) << "the error event's script ran\n" << r.describe();
        EXPECT_EQ(error.value("args").toString(), "wrong answer");
        EXPECT_EQ(r.value(10).toInt(), kStopFrame) << "a wrong answer does not go on";
        EXPECT_TRUE(r.step(13).value("ok").toBool())
            << "after the right answer the movie is at frame " << r.step(13).value("value").toInt()
            << "\n"
            << r.describe();
    }
}

} // namespace
} // namespace sc
