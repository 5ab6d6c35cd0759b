// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic direction of the character: walks next to a target, turns, head
// turns, mimic for a step, intro and end walks, speech from text.
#include "characters/character.h"
#include "characters/character_auto.h"
#include "characters/character_device.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/wav_mp4_utils.h"
#include "model/project.h"
#include "project_test_support.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace sc;

namespace {

const std::filesystem::path kCharacters = std::filesystem::path(SC_DEPOT_DIR) / "Characters";

class AutoDirection : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool once = [] {
            registerCharacterKinds();
            setCharacterModelsFolder(kCharacters);
            return true;
        }();
        (void)once;
        project = test::makeProject(dir.path() / "work");
        ASSERT_TRUE(project->setSize(640, 480));
        settings().setAutoAnimateWalkLevel(80);
        settings().setCharacterHeadSpeed(50);
        settings().setCharacterHeadFlexibility(50);
    }
    TProgramSettings& settings() { return project->context().settings(); }
    // A centred character 200 pixels wide on a scene of 300 frames.
    TKCharacter& character() {
        std::unique_ptr<TKSlide> s = project->newSlide("Scene");
        s->setLength(300);
        TKSlide& slide = *project->slides().append(std::move(s));
        auto& c = *dynamic_cast<TKCharacter*>(slide.character());
        c.setEnabled(true);
        c.setHeight(257);
        c.setPosition(0, 0);
        return c;
    }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
};

} // namespace

TEST_F(AutoDirection, ATargetBesideTheCharacterMakesItStepAsideAndTurnToIt) {
    TKCharacter& c = character();
    ASSERT_EQ(c.getWidth(), 200);
    ASSERT_EQ(c.getCenterXAtFrame(1), 320);
    TKWalkPlan plan;
    ASSERT_TRUE(planCharacterWalk(c, 1, 300, plan));
    EXPECT_EQ(plan.endFacing, 2);
    EXPECT_GE(plan.steps, 1);
    EXPECT_EQ(plan.style, "forward");
    EXPECT_GE(measureWalk(c, plan.startFacing, plan.endFacing, plan.steps, plan.style), 180);
    if (plan.steps > 1) { // the step before did not cover the distance
        EXPECT_LT(measureWalk(c, 0, 2, plan.steps - 1, plan.style), 180);
    }

    TKCharacterAnimation* walk = addCharacterWalkTo(c, 10, 300);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->kind, kAnimLocomotion);
    EXPECT_EQ(walk->start, 10);
    EXPECT_GT(walk->length(), 10);
    // After the walk the character stands to the right of the target,
    // facing it.
    EXPECT_GE(c.getCenterXAtFrame(walk->end + 1), 320 + 180);
    EXPECT_EQ(c.animationTrack().getFacingAtFrame(walk->end + 5), 2);
}

TEST_F(AutoDirection, PlansFollowTheTargetsSideAndDistance) {
    // 640-pixel movie, 200-pixel character at 320; the walk level 80 puts the
    // threshold at round(80 x (200 - 640) / 100 + 640) = 288.
    struct Case {
        int32_t target;
        bool walks;
        uint8_t endFacing;
        int sign;
    } cases[] = {
        {300, true, 2, +1}, // just left: step right, face left
        {340, true, 1, -1}, // just right: step left
        {50, false, 2, 0},  // 270 away, under the threshold: turn only
        {600, false, 1, 0}, // 280 away
        {10, true, 2, -1},  // beyond the threshold: walk left
        {630, true, 1, +1}, // and right
        {320, false, 0, 0}, // on the centre
    };
    for (const Case& k : cases) {
        TKCharacter& c = character();
        TKWalkPlan plan;
        EXPECT_EQ(planCharacterWalk(c, 1, k.target, plan), k.walks) << k.target;
        EXPECT_EQ(plan.endFacing, k.endFacing) << k.target;
        EXPECT_EQ((plan.steps > 0) - (plan.steps < 0), k.sign) << k.target;
    }
}

TEST_F(AutoDirection, AFarTargetUnderTheThresholdOnlyTurnsTheCharacter) {
    TKCharacter& c = character();
    TKCharacterAnimation* item = addCharacterWalkTo(c, 5, 50);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, kAnimTransition);
    EXPECT_EQ(dynamic_cast<TKCharacterAnimationTransition*>(item)->endFacing, 2);
    EXPECT_EQ(c.animationTrack().count(), 1);
    // Already turned that way: nothing to add.
    EXPECT_EQ(addCharacterWalkTo(c, item->end + 1, 50), nullptr);
}

TEST_F(AutoDirection, WalkStylesByFacingDirectionAndDistance) {
    TKCharacter& c = character(); // width 200
    EXPECT_EQ(chooseWalkStyle(c, 0, 1, 100), "lateral stepping");
    EXPECT_EQ(chooseWalkStyle(c, 0, -1, 101), "forward");
    EXPECT_EQ(chooseWalkStyle(c, 1, -1, 200), "backward");
    EXPECT_EQ(chooseWalkStyle(c, 2, 1, 150), "backward");
    EXPECT_EQ(chooseWalkStyle(c, 2, -1, 150), "forward");
    EXPECT_EQ(chooseWalkStyle(c, 1, -1, 201), "forward");
    // Every style the planner picks exists for the model and travels the
    // way its steps say.
    for (const char* style : {"forward", "backward", "lateral stepping"})
        for (int32_t steps : {1, -1, 3, -3}) {
            TKCharacterAnimationLocomotion walk(c, nullptr);
            walk.steps = steps;
            walk.style = style;
            walk.prepare();
            EXPECT_GT(walk.naturalLength, 0) << style << " " << steps;
            EXPECT_GT(walk.distance * float(steps), 0.0f) << style << " " << steps;
        }
}

TEST_F(AutoDirection, WalksStopGrowingWhenTheModelCannotTravel) {
    // A model without clips covers no distance: the planner gives up at the
    // cap instead of looping for ever.
    test::TempDir empty;
    setCharacterModelsFolder(empty.path());
    TKCharacter& c = character();
    TKWalkPlan plan;
    EXPECT_TRUE(planCharacterWalk(c, 1, 10, plan));
    EXPECT_EQ(plan.steps, -kMaxAutoWalkSteps);
    int32_t x = 0;
    ASSERT_NE(addCharacterWalkIn(c, 1, x), nullptr);
    EXPECT_EQ(x, 0);
    ASSERT_NE(addCharacterWalkOut(c, 0, 1, 0), nullptr);
    setCharacterModelsFolder(kCharacters);
}

TEST_F(AutoDirection, IntroAndEndWalksCrossTheNearerEdge) {
    TKCharacter& c = character();
    int32_t x = 100; // right of the centre: come in from the right
    TKCharacterAnimation* in = addCharacterWalkIn(c, 1, x);
    ASSERT_NE(in, nullptr);
    auto* walkIn = dynamic_cast<TKCharacterAnimationLocomotion*>(in);
    EXPECT_LT(walkIn->steps, 0);
    EXPECT_EQ(walkIn->endFacing, 0);
    // The start lies off the picture: its left edge past the right border.
    EXPECT_GE(x - c.getWidth() / 2, 320);
    EXPECT_EQ(x - measureWalk(c, 0, 0, walkIn->steps, "forward"), 100);

    TKCharacter& d = character();
    TKCharacterAnimation* out = addCharacterWalkOut(d, 2, 1, -50);
    ASSERT_NE(out, nullptr);
    auto* walkOut = dynamic_cast<TKCharacterAnimationLocomotion*>(out);
    EXPECT_LT(walkOut->steps, 0);
    EXPECT_EQ(walkOut->facing, 2);
    EXPECT_EQ(walkOut->endFacing, 0);
    EXPECT_GE(measureWalk(d, 2, 0, walkOut->steps, "forward"), 320 + 100 - 50);
}

TEST_F(AutoDirection, HeadTurnsReachTheTargetAndComeBackToRest) {
    // Towards (100, 0): the head turns up to 55 degrees sideways.
    const auto towards = headTurnSamples(100, 0, false, 50, 50);
    ASSERT_GT(towards.size(), 3u);
    EXPECT_NEAR(towards.back()[1], -55.0f, 5.5f);
    EXPECT_NEAR(towards.back()[3], towards.back()[1] * 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(towards.back()[0], 0.0f);
    EXPECT_GT(std::abs(towards.back()[1]), std::abs(towards.front()[1]));
    // Back ends with the neutral sample so nothing is held after the item.
    const auto back = headTurnSamples(100, 0, true, 50, 50);
    EXPECT_EQ(back.back(), (TKCharacterHead::Sample{0, 0, 0, 0}));
    EXPECT_NEAR(back.front()[1], -55.0f, 12.0f);
    // A distance of 0 turns nothing; a speed of 0 still ends.
    for (const auto& s : headTurnSamples(0, 0, false, 50, 50))
        EXPECT_EQ(s, (TKCharacterHead::Sample{0, 0, 0, 0}));
    const auto stalled = headTurnSamples(300, -200, false, 0, 50);
    EXPECT_LT(int(stalled.size()), kMaxHeadTurnSamples);
    EXPECT_NEAR(stalled.back()[0], 35.0f * 200 / 361, 2.0f);

    TKCharacter& c = character();
    TKCharacterHead* item = addCharacterHeadTurn(c, 20, 500, false, 100);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->start, 20);
    EXPECT_EQ(item->end, 20 + item->count() - 1);
    EXPECT_EQ(c.headTrack().count(), 1);
    EXPECT_LT(item->samples().back()[1], -10.0f); // turned to the right of the picture
}

TEST_F(AutoDirection, MimicFollowsTheRoleOfTheStep) {
    EXPECT_EQ(mimicActionForRole("[SLIDER]"), "drag slider");
    EXPECT_EQ(mimicActionForRole("[PAGETAB]"), "select tab");
    EXPECT_EQ(mimicActionForRole("[MENUITEM]"), "select item");
    EXPECT_EQ(mimicActionForRole("[TITLEBAR]"), "select");
    EXPECT_EQ(mimicActionForRole("[slider]"), "click"); // compared exactly
    EXPECT_EQ(mimicActionForRole("[NOSUCHROLE]"), "click");

    // The groups of our own template name their roles in words.
    EXPECT_EQ(roleTagOfGroup("Push Button"), "[PUSHBUTTON]");
    TTextTemplate templates(std::string(SC_DEPOT_DIR) + "/Text Templates");
    templates.setTemplateName("english");
    ASSERT_GT(templates.groupCount(), 60);
    for (int i = 0; i < templates.groupCount(); ++i) {
        std::string name;
        templates.getGroupName(i, name);
        if (name != "Split Button") { // a role the table does not have
            EXPECT_NE(mimicActionForRole(roleTagOfGroup(name), ""), "") << name;
        }
    }

    TKCharacter& c = character();
    for (const char* group : {"Slider", "No Such Role"}) {
        TKCharacterAnimation* item = addCharacterMimicForStep(c, 40, group);
        ASSERT_NE(item, nullptr);
        auto* action = dynamic_cast<TKCharacterAnimationAction*>(item);
        EXPECT_EQ(action->clipName,
                  std::string("mimic\\") + (group[0] == 'S' ? "drag slider" : "click"));
        EXPECT_GT(item->length(), 1) << "the clip exists for the model";
        c.animationTrack().clear();
    }
}

TEST_F(AutoDirection, SpeechFromTextBecomesAClipWithMovingLips) {
    TKCharacter& c = character();
    TTSEnvironment env;
    env.settings = &settings();
    EXPECT_FALSE(addCharacterSpeech(c, 1, "   ", env));
    EXPECT_EQ(c.speechTrack().count(), 0);
    if (listTTSVoices(env).empty())
        GTEST_SKIP() << "no speech synthesizer";
    const Result<TKCharacterAudio*> spoken =
        addCharacterSpeech(c, 12, "  Click the OK button.  ", env);
    ASSERT_TRUE(test::isOk(spoken));
    TKCharacterAudio* clip = *spoken;
    EXPECT_EQ(clip->script, "Click the OK button.");
    EXPECT_EQ(clip->start, 12);
    EXPECT_EQ(clip->end, 12 + int32_t(clip->visemes().size()) - 1);
    EXPECT_GT(clip->visemes().size(), 15u);
    EXPECT_TRUE(std::filesystem::exists(clip->getFileName()));
    const auto work = c.speechTrack().files().workingFolder;
    EXPECT_FALSE(std::filesystem::exists(work / "character_auto_script.wav"));
    EXPECT_FALSE(std::filesystem::exists(work / "character_auto_script.mp3"));
    int open = 0;
    for (const TVisemeData& v : clip->visemes())
        open += v.viseme != 0;
    EXPECT_GT(open, int(clip->visemes().size()) / 3);
    EXPECT_NE(clip->getWaveBitmap(1), nullptr);
    // A second clip gets the next number and its own file.
    const Result<TKCharacterAudio*> again = addCharacterSpeech(c, clip->end + 10, "Done.", env);
    ASSERT_TRUE(test::isOk(again));
    TKCharacterAudio* second = *again;
    EXPECT_EQ(second->number, clip->number + 1);
    EXPECT_NE(second->getFileName(), clip->getFileName());
}

TEST_F(AutoDirection, SpokenMouthShapesFollowThePhonemesOfTheSentence) {
    TTSEnvironment env;
    env.settings = &settings();
    if (listTTSVoices(env).empty())
        GTEST_SKIP() << "no speech synthesizer";
    const std::string sentence = "Bob may pay Pam a map.";
    // The phonemes espeak-ng gives the sentence, as mouth shapes.
    FILE* pipe = popen(("espeak-ng -q --ipa --sep=_ '" + sentence + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string ipa;
    for (int ch; (ch = std::fgetc(pipe)) != EOF;)
        ipa += char(ch);
    if (pclose(pipe) != 0 || ipa.empty())
        GTEST_SKIP() << "espeak-ng is not installed";
    std::vector<int> expected;
    std::string phoneme;
    for (char ch : ipa + " ") {
        if (ch != '_' && ch != ' ' && ch != '\n') {
            phoneme += ch;
            continue;
        }
        if (!phoneme.empty()) {
            const int v = visemeOfPhoneme(phoneme);
            if (v != 0 && (expected.empty() || expected.back() != v))
                expected.push_back(v);
        }
        phoneme.clear();
    }
    ASSERT_GE(std::count(expected.begin(), expected.end(), 21), 5); // b b m p p m m p

    TKCharacter& c = character();
    const Result<TKCharacterAudio*> spoken = addCharacterSpeech(c, 1, sentence, env);
    ASSERT_TRUE(test::isOk(spoken));
    TKCharacterAudio* clip = *spoken;
    std::vector<int> shown;
    for (const TVisemeData& v : clip->visemes())
        if (v.weight >= 50 && v.viseme != 0 && (shown.empty() || shown.back() != v.viseme))
            shown.push_back(v.viseme);
    // Every shape shown comes in the phonemes' order, most of them are shown,
    // and the lips close for the bilabials.
    size_t at = 0, matched = 0;
    for (int v : shown) {
        const auto it = std::find(expected.begin() + long(at), expected.end(), v);
        ASSERT_NE(it, expected.end()) << "shape " << v << " out of order";
        at = size_t(it - expected.begin()) + 1;
        ++matched;
    }
    EXPECT_GE(matched * 10, expected.size() * 7);
    EXPECT_GE(std::count(shown.begin(), shown.end(), 21), 4);
    // The track runs as long as the sound: one entry per frame.
    const auto ms = getMP3Duration(clip->getFileName());
    ASSERT_TRUE(ms);
    EXPECT_NEAR(double(clip->visemes().size()), double(*ms) * 30.0 / 1000.0, 3.0);
}
