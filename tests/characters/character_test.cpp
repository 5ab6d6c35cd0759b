// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character.h"
#include "characters/character_device.h"
#include "characters/model_3d.h"
#include "common/typed_stream.h"
#include "model/project.h"
#include "project_test_support.h"
#include "test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace sc;
using sc::test::TempDir;

namespace {

// A project of `scenes` scenes on a 640 x 480 movie whose scenes carry our
// characters.
class SceneCharacter : public ::testing::Test {
protected:
    // The kinds have to be registered before a project makes scenes, or the cast in character()
    // would not find a TKCharacter. The static does this once for the whole program, while the
    // project is made afresh for each test.
    void SetUp() override {
        static const bool once = [] {
            setCharacterModelsFolder(std::filesystem::path(SC_DEPOT_DIR) / "Characters");
            registerCharacterKinds();
            return true;
        }();
        (void)once;
        project = test::makeProject(dir.path() / "work");
    }
    // The project's slide list takes ownership, so the reference stays usable while further scenes
    // are appended; tests keep characters of earlier scenes this way.
    TKSlide& addScene(int32_t length = 300) {
        std::unique_ptr<TKSlide> s = project->newSlide("Scene");
        s->setLength(length);
        return *project->slides().append(std::move(s));
    }
    static TKCharacter& character(TKSlide& s) { return *dynamic_cast<TKCharacter*>(s.character()); }

    TempDir dir;
    std::unique_ptr<TKProject> project;
};

// Bytes of a record: enabled, "Joey", height 400, facing 2, x -10, y 220,
// auto-hide, then the four lists (one eyes item of one sample, the rest
// empty).
const std::vector<uint8_t> kRecord = {
    0x01,                                           // enabled
    0x04, 0x00, 'J', 'o', 'e', 'y',                 // model
    0x90, 0x01, 0x00, 0x00,                         // height 400
    0x02,                                           // facing
    0xF6, 0xFF, 0xFF, 0xFF,                         // x -10
    0xDC, 0x00, 0x00, 0x00,                         // y 220
    0x01,                                           // auto-hide
    0x01, 0x00, 0x00, 0x00,                         // eyes: one item
    0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, // frames 5..5
    0x01, 0x00, 0x00, 0x00,                         // one sample
    0xB8, 0x0B, 0x00, 0x00, 0x18, 0xFC, 0xFF, 0xFF, // 3.0, -1.0
    0x00, 0x00, 0x00, 0x00,                         // head
    0x00, 0x00, 0x00, 0x00,                         // speech
    0x00, 0x00, 0x00, 0x00,                         // animations
};

} // namespace

TEST_F(SceneCharacter, NewSceneStartsWithTheDefaults) {
    TKCharacter& c = character(addScene());
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(c.getModelName(), "Amy");
    EXPECT_EQ(c.height(), 312);
    EXPECT_EQ(c.x(), 0);
    EXPECT_EQ(c.y(), 220);
    EXPECT_EQ(c.facing(), 0);
    ASSERT_NE(c.model(), nullptr);
    EXPECT_EQ(c.bones().size(), size_t(c.model()->boneCount()));
    // Heights follow the movie, within 200..960.
    for (auto [movie, want] : {std::pair{200, 200}, {2000, 960}, {600, 390}}) {
        // The default height is 0.65 of the movie's: 480 gives 312 and 600 gives 390. 200 would
        // give 130 and is raised to 200; 2000 would give 1300 and is cut to 960.
        ASSERT_TRUE(project->setSize(movie * 4 / 3, movie));
        c.setDefaultHeight();
        EXPECT_EQ(c.height(), want) << movie;
    }
}

TEST_F(SceneCharacter, RecordIsByteExactAndReadsBack) {
    TKSlide& s = addScene();
    TKCharacter& c = character(s);
    c.setEnabled(true);
    c.setModelName("Joey");
    c.setHeight(400);
    c.setFacing(2);
    c.setPosition(-10, 220);
    c.setAutoHide(true);
    c.eyesTrack().add()->setSamples({{3.0f, -1.0f}});
    c.eyesTrack().getItem(0)->start = c.eyesTrack().getItem(0)->end = 5;
    TKStream out;
    c.saveToStream(out, false);
    // Eye samples are stored as 32-bit thousandths: 3.0 becomes 3000, bytes B8 0B 00 00, and -1.0
    // becomes -1000, bytes 18 FC FF FF.
    EXPECT_EQ(out.bytes(), kRecord);

    ASSERT_TRUE(test::isOk(c.saveToFile()));
    EXPECT_EQ(c.getDataFileName(), dir.path() / "work" / (std::to_string(s.number()) + "_character.sc"));
    TKCharacter& fresh = character(addScene());
    TKStream in;
    in.setBytes(kRecord);
    ASSERT_TRUE(fresh.loadFromStream(in, false));
    EXPECT_TRUE(fresh.enabled());
    EXPECT_EQ(fresh.getModelName(), "Joey");
    // The new scene started with Amy, so loading has to swap the model and size the bones for it.
    EXPECT_EQ(fresh.model()->name(), "Joey");
    EXPECT_EQ(fresh.bones().size(), size_t(fresh.model()->boneCount()));
    EXPECT_EQ(fresh.x(), -10);
    EXPECT_TRUE(fresh.autoHide());
    ASSERT_EQ(fresh.eyesTrack().count(), 1);

    // A record cut inside a track is damaged; an unregistered model name
    // keeps the model.
    std::vector<uint8_t> cut(kRecord.begin(), kRecord.end() - 10);
    // Byte 3 is the J of the stored name, which turns into Xoey. The ten bytes cut away leave two
    // of the head list's count, after the complete eyes item.
    cut[3] = 'X';
    in.setBytes(cut);
    EXPECT_FALSE(fresh.loadFromStream(in, false));
    EXPECT_EQ(fresh.getModelName(), "Joey");
}

TEST_F(SceneCharacter, AMissingFileKeepsTheDefaultsAndADamagedOneIsReported) {
    TKSlide& s = addScene();
    TKCharacter& c = character(s);
    EXPECT_TRUE(test::isOk(c.loadFromFile()));
    EXPECT_FALSE(c.enabled());
    // Saving the scene first writes its files in good order, so the error comes from the
    // character's own file, overwritten below with a record that stops after the name.
    ASSERT_TRUE(test::isOk(s.saveToFile()));
    TKStream bad;
    bad.writeBoolean(true);
    bad.writeString("Amy");
    ASSERT_TRUE(bad.saveToFile(c.getDataFileName()));
    const std::string error = s.loadFromFile().message();
    EXPECT_NE(error.find("character"), std::string::npos) << error;
}

// A blink closes over a third of its length, opens over the next third and then rests: 15 frames
// give steps of 100 / 5 = 20. With 22 frames the third is 7, so frame 100, four frames after the
// start at 96, is at 400 / 7 = 57 and the peak falls on 103.
TEST_F(SceneCharacter, BlinkRhythm) {
    // Frames 0..14: the first cycle of 60 frames, 15 frames long.
    const int32_t want[] = {0, 20, 40, 60, 80, 100, 80, 60, 40, 20, 0, 0, 0, 0, 0, 0};
    for (int32_t f = 0; f < 16; ++f)
        EXPECT_EQ(blinkWeightAtFrame(f), want[f]) << f;
    // Frames 60..119: interval 48; cycle 2 starts at 96, 22 frames long.
    for (auto [frame, weight] : {std::pair{60, 0}, {96, 0}, {100, 57}, {103, 100}, {110, 0}})
        EXPECT_EQ(blinkWeightAtFrame(frame), weight) << frame;
    EXPECT_EQ(blinkWeightAtFrame(-3), 0);
}

TEST_F(SceneCharacter, AutoHideFollowsTheNearestItems) {
    // -1 stands for no item on that side. One-sided gaps up to 15 frames stay opaque and fade to 0
    // at 30: 22 gives 255 x 8 / 15 = 136. With items on both sides the whole gap counts: 100 + 100
    // stays shown, 100 + 111 does not.
    struct Case {
        int32_t before, after, alpha;
    } cases[] = {{-1, -1, 0},   {-1, 20, 170}, {40, -1, 0},   {10, -1, 255}, {15, -1, 255},
                 {30, -1, 0},   {22, -1, 136}, {100, 111, 0}, {100, 100, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(autoHideAlphaForGaps(c.before, c.after), c.alpha) << c.before << " " << c.after;

    TKCharacter& c = character(addScene(400));
    c.setAutoHide(true);
    TKCharacterHead* item = c.headTrack().add();
    item->start = 100;
    item->end = 200;
    item->setSamples(std::vector<TKCharacterHead::Sample>(101));
    for (auto [frame, alpha] : {std::pair{80, 170}, {240, 0}, {150, 255}}) {
        c.updateAlpha(frame);
        EXPECT_EQ(c.alpha(), alpha) << frame;
    }
    // Items 150 frames apart keep it shown in between.
    TKCharacterHead* second = c.headTrack().add();
    second->start = 351;
    second->end = 360;
    // start is a plain field, so changing it does not reorder the track; sort() does. At frame 275
    // the gaps of 75 and 76 would each hide the character, but together they are short enough.
    c.headTrack().sort();
    c.updateAlpha(275);
    EXPECT_EQ(c.alpha(), 255);
}

TEST_F(SceneCharacter, FadesAtSceneEdgesUnlessTheNextSceneContinues) {
    TKSlide& first = addScene(100);
    TKCharacter& a = character(first);
    a.setEnabled(true);
    for (auto [frame, alpha] : {std::pair{1, 0}, {6, 128}, {11, 255}, {50, 255}, {95, 127},
                                {100, 0}}) {
        // The fades take 10 frames at either end. Frame 6 is 5 steps in and frame 95 is 5 steps
        // from the end; half of 255 comes out as 128 going in and 127 going out.
        a.updateAlpha(frame);
        EXPECT_EQ(a.alpha(), alpha) << frame;
    }
    // A second scene that starts where the first ends: no fade between them.
    TKCharacter& b = character(addScene(100));
    b.setEnabled(true);
    // alpha() holds the result of the last updateAlpha(), so it has to be called again after a
    // neighbour changes.
    a.updateAlpha(95);
    EXPECT_EQ(a.alpha(), 255);
    b.updateAlpha(1);
    EXPECT_EQ(b.alpha(), 255);
    b.setPosition(30, b.y());
    b.updateAlpha(1);
    EXPECT_EQ(b.alpha(), 0);
}

TEST_F(SceneCharacter, GeometryOfTheDefaults) {
    TKCharacter& c = character(addScene());
    EXPECT_EQ(c.getWidth(), 243); // 350 / 450 x 312
    const TFloatRect r = c.getBounds();
    EXPECT_FLOAT_EQ(r.left, 0.0f);
    EXPECT_FLOAT_EQ(r.top, 220.0f - 156.0f + 312.0f * 50.0f / 450.0f);
    EXPECT_FLOAT_EQ(r.bottom - r.top, 312.0f);
    c.setPlacement(1);
    // 243 / 2 = 121 is half the width and 640 / 2 = 320 half the movie, so the two placements come
    // out as -199 and 199, flush with the left and right borders.
    EXPECT_EQ(c.x(), 121 - 320);
    c.setPlacement(2);
    EXPECT_EQ(c.x(), 320 - 121);
    EXPECT_EQ(c.getHeadY(), 240 + 220 - 35 - 208);
    EXPECT_FLOAT_EQ(c.travelToPixels(1.0f), 312.0f / 450.0f * 5.0f);
    EXPECT_FALSE(c.hasPositionDependentItems());
    c.headTrack().add();
    EXPECT_TRUE(c.hasPositionDependentItems());
}

TEST_F(SceneCharacter, HeadTurnCountersTheEyesAndPosesTheNeck) {
    TKCharacter& c = character(addScene());
    c.setEnabled(true);
    c.applyFrame(1);
    // A copy, because the second applyFrame() poses the same bones again.
    const std::vector<TMatrix4> rest = c.bones();
    TKCharacterHead* item = c.headTrack().add();
    item->start = 1;
    item->end = 1;
    item->setSamples({{35.0f, 55.0f, 10.0f, 0.0f}});
    float seenA = 0, seenB = 0;
    // The callback holds references to two locals of this test, so it must not be called once the
    // body has ended.
    c.onHeadValues = [&](float a, float b) {
        seenA = a;
        seenB = b;
    };
    c.applyFrame(1);
    EXPECT_EQ(seenA, 35.0f);
    EXPECT_EQ(seenB, 55.0f);
    // Bone numbers in the constants count from 1, hence the - 1 on access.
    const TModelConstants& k = c.model()->constants();
    const auto& bones = c.bones();
    // The eyes get 6 degrees about X and 10 about Z on top of their rest
    // pose...
    const TMatrix4 wantEye = matrixRotationZ(float(10.0 * M_PI / 180.0)) *
                             matrixRotationX(float(6.0 * M_PI / 180.0)) *
                             rest[size_t(k.eyeBone1 - 1)];
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(bones[size_t(k.eyeBone1 - 1)].m[r][col], wantEye.m[r][col], 1e-5f);
    // ...the neck turns by its own values, other bones stay.
    EXPECT_NE(bones[size_t(k.neckBone - 1)].m[0][0], rest[size_t(k.neckBone - 1)].m[0][0]);
    EXPECT_EQ(bones[0].m[3][0], rest[0].m[3][0]);
}

TEST_F(SceneCharacter, CopyReplacesAStaleSpeechFileAndSplitMovesTheLaterItems) {
    TKSlide& s = addScene(300);
    TKCharacter& c = character(s);
    c.setEnabled(true);
    c.setModelName("Joey");
    TKCharacterAudio* clip = c.speechTrack().add();
    // The file name is made from the scene's and the clip's number, so number has to be set before
    // getFileName() is used.
    clip->number = 1;
    clip->start = 200;
    clip->end = 220;
    std::ofstream(clip->getFileName(), std::ios::binary) << "fresh speech";
    TKCharacterEyes* eyes = c.eyesTrack().add();
    eyes->start = 10;
    eyes->end = 11;
    eyes->setSamples({{1, 1}, {2, 2}});

    // A file of an old clip is where the copy's clip goes.
    TKSlide& target = addScene();
    TKCharacter& t = character(target);
    // The copy keeps clip number 1, so this is the name it takes in the target scene. The old
    // content must give way, or the copy would play the wrong speech.
    const auto stale = dir.path() / "work" /
                       ("character_audio-" + std::to_string(target.number()) + "_1.mp3");
    std::ofstream(stale, std::ios::binary) << "old";
    c.copyToScene(t);
    ASSERT_EQ(t.speechTrack().count(), 1);
    EXPECT_EQ(t.speechTrack().getItem(0)->getFileName(), stale);
    std::ifstream copied(stale, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "fresh speech");
    EXPECT_TRUE(t.enabled());
    EXPECT_EQ(t.getModelName(), "Joey");
    EXPECT_TRUE(std::filesystem::exists(t.getDataFileName()));

    // Split at 100: the speech moves, the eyes stay; the second part shows
    // the same character.
    s.setCurrentFrame(100);
    // Frame 100 becomes frame 1 of the second scene, so the speech at 200 lands on 200 - 100 + 1 =
    // 101.
    TKSlide* second = s.splitAtPlayhead();
    ASSERT_NE(second, nullptr);
    TKCharacter& d = character(*second);
    EXPECT_EQ(c.speechTrack().count(), 0);
    ASSERT_EQ(d.speechTrack().count(), 1);
    EXPECT_EQ(d.speechTrack().getItem(0)->start, 101);
    EXPECT_EQ(c.eyesTrack().count(), 1);
    EXPECT_TRUE(d.enabled());
    EXPECT_EQ(d.getModelName(), "Joey");
    EXPECT_TRUE(std::filesystem::exists(d.speechTrack().getItem(0)->getFileName()));
}

TEST_F(SceneCharacter, DeletedSceneComesBackWithItsSpeech) {
    TKSlide& s = addScene();
    TKCharacter& c = character(s);
    c.setEnabled(true);
    TKCharacterAudio* clip = c.speechTrack().add();
    clip->number = 2;
    clip->start = 5;
    clip->end = 9;
    const auto file = clip->getFileName();
    std::ofstream(file, std::ios::binary) << "speech";
    // Saving for undo takes the speech file from its place, and loadForUndo() has to put it back
    // under the same name, which is why the path is kept beforehand.
    ASSERT_TRUE(test::isOk(c.saveForUndo()));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(test::isOk(c.loadForUndo()));
    EXPECT_TRUE(std::filesystem::exists(file));
    // The file is a plain record again.
    TKCharacter& again = character(addScene());
    TKStream in;
    ASSERT_TRUE(in.loadFromFile(c.getDataFileName()));
    ASSERT_TRUE(again.loadFromStream(in, false));
    EXPECT_EQ(again.speechTrack().count(), 1);
}
