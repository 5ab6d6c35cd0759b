// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/animation_data.h"
#include "characters/character_utils.h"
#include "characters/pose_math.h"
#include "clip_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace sc;
using sc::test::TempDir;

namespace {

// Checks how clip files are read, cached and copied into a pose, and how the small text files and
// names around them are interpreted. Tests that need files write them into a temporary folder
// first, then give that folder to a clip or cache, which finds clips by name below it. Raw
// matrices come from the clip fixture and plain text from this helper, which creates missing
// parent folders. The numbers planted in the matrices encode bone and frame, so a wrong index
// shows up as a wrong value.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

} // namespace

TEST(ClipData, FrameCountFollowsTheModelsBoneCount) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "States");
    // A matrix is 16 floats, 64 bytes, so the file holds 556800 / 64 = 8700 of them. At 87 bones
    // that is exactly 100 frames; at 84 it is 103, and the 48 matrices left over form no frame.
    std::ofstream(dir / "States/raw.sc3da", std::ios::binary) << std::string(556800, '\0');
    TKCharacterAnimationData amy("Amy", dir.path()), joey("Joey", dir.path());
    ASSERT_TRUE(amy.loadFromFile("States\\raw"));
    // The other spelling must find the same file: lookup ignores case and takes a backslash as the
    // folder separator.
    ASSERT_TRUE(joey.loadFromFile("states\\RAW"));
    EXPECT_EQ(amy.frameCount(), 100);
    EXPECT_EQ(joey.frameCount(), 103);
}

TEST(ClipData, StoresBoneMajorAndReadsTheRootTravel) {
    TempDir dir;
    test::writeClip(dir.path(), "walk", 84, 5, [](int b, int k) {
        TMatrix4 m = TMatrix4::identity();
        m.m[3][0] = float(b * 100 + k);
        return m;
    });
    TKCharacterAnimationData clip("Joey", dir.path());
    ASSERT_TRUE(clip.loadFromFile("walk"));
    // Bone 7 at frame 3 was written as 7 * 100 + 3. Swapped indices would read 307 instead.
    EXPECT_EQ(clip.matrix(7, 3)->m[3][0], 703.0f);
    // Travel is the x translation of bone 1, so frame 4 gives 104. The total is the last frame's
    // value as stored, without subtracting the 100 of frame 0.
    EXPECT_EQ(clip.getTravelAt(4), 104.0f);
    EXPECT_EQ(clip.getTotalTravel(), 104.0f);
    EXPECT_EQ(clip.getTravelAt(-1), 0.0f);
    EXPECT_EQ(clip.getTravelAt(5), 0.0f);
    EXPECT_EQ(clip.matrix(84, 0), nullptr);
}

TEST(ClipData, NamesOutsideTheFolderAndMissingFilesLoadNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "inner");
    test::writeNumberedClip(dir.path(), "outside", 84, 3);
    TKCharacterAnimationData clip("Joey", dir.path() / "inner");
    // The file does exist one level up, so this fails because of where the name leads, not because
    // nothing is there.
    EXPECT_FALSE(clip.loadFromFile("..\\outside"));
    EXPECT_FALSE(clip.loadFromFile("/etc/passwd"));
    EXPECT_FALSE(clip.loadFromFile("missing"));
    EXPECT_EQ(clip.frameCount(), 0);
}

TEST(ClipCache, KeepsMissingClipsOnceAndMovesFoundClipsToTheFront) {
    TempDir dir;
    test::writeNumberedClip(dir.path(), "a", 84, 2);
    test::writeNumberedClip(dir.path(), "b", 84, 3);
    TKCharacterAnimationDataManager cache("Joey", dir.path());
    TKCharacterAnimationData* a = cache.getData("a");
    TKCharacterAnimationData* b = cache.getData("b");
    TKCharacterAnimationData* none = cache.getData("none");
    EXPECT_EQ(none->frameCount(), 0);
    // A missing clip is cached as an empty entry, so asking again returns the same object and the
    // count stays at 3.
    EXPECT_EQ(cache.getData("none"), none);
    EXPECT_EQ(cache.count(), 3);
    // New clips go to the end and a hit moves to the front: a, b, none became none, a, b with the
    // second request for "none".
    EXPECT_EQ(cache.item(0), none);
    EXPECT_EQ(cache.item(1), a);
    // A successful find reorders too, giving b, none, a. Cache names are compared with case,
    // unlike file names.
    EXPECT_EQ(cache.find("b"), b);
    EXPECT_EQ(cache.item(0), b);
    EXPECT_EQ(cache.find("B"), nullptr);
    EXPECT_EQ(cache.item(3), nullptr);
}

TEST(CharacterUtils, FacingNames) {
    std::string name = "keep";
    // A number without a name leaves the caller's string as it was.
    getFacingName(3, name);
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(facingName(0), "A");
    EXPECT_EQ(facingName(1), "L45");
    EXPECT_EQ(facingName(2), "R45");
}

TEST(CharacterUtils, CopyClipFrameRemovesTheRootTravelOnRequest) {
    TempDir dir;
    test::writeNumberedClip(dir.path(), "c", 84, 4, [](int k) { return 10.0f * float(k); });
    TKCharacterAnimationData clip("Joey", dir.path());
    ASSERT_TRUE(clip.loadFromFile("c"));
    std::vector<TMatrix4> bones(84, TMatrix4::identity());
    copyClipFrame(84, clip, bones.data(), false, 2);
    EXPECT_EQ(bones[1].m[3][0], 20.0f);
    // Removing the travel clears x on bone 1 only, where frame 3 holds 30. Bone 0 keeps its 3.
    copyClipFrame(84, clip, bones.data(), true, 3);
    EXPECT_EQ(bones[0].m[3][0], 3.0f);
    EXPECT_EQ(bones[1].m[3][0], 0.0f);
    copyClipFrame(84, clip, bones.data(), false, 4); // outside: nothing
    EXPECT_EQ(bones[0].m[3][0], 3.0f);
}

TEST(CharacterUtils, BlendMixesTranslationLinearlyAndRotationAlongTheShortArc) {
    TMatrix4 a = matrixRotationY(degToRad(170.0f)), b = matrixRotationY(degToRad(-170.0f));
    a.m[3][0] = 2.0f;
    b.m[3][0] = 4.0f;
    TMatrix4 out[2];
    // Two equal bones let the second call show that bone 1 is treated differently from bone 0.
    TMatrix4 as[2] = {a, a}, bs[2] = {b, b};
    blendBoneMatrices(2, as, bs, 0.5f, false, 1, 1, out);
    EXPECT_NEAR(out[0].m[3][0], 3.0f, 1e-5f);
    // Halfway along the 20-degree arc through 180 degrees, not through 0.
    const TMatrix4 expected = matrixRotationY(degToRad(180.0f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[0].m[r][c], expected.m[r][c], 1e-4f) << r << "," << c;
    // Weight 0 gives the first pose, so x is 2 on bone 0. With the flag set, bone 1 loses its x
    // translation.
    blendBoneMatrices(2, as, bs, 0.0f, true, 1, 1, out);
    EXPECT_NEAR(out[0].m[3][0], 2.0f, 1e-5f);
    EXPECT_EQ(out[1].m[3][0], 0.0f);
}

TEST(CharacterUtils, GuideLoopRanges) {
    TempDir dir;
    writeText(dir / "States/guide.txt", "// loops\n\n"
                                        "Wave,12-30\n"
                                        "open,12-\n"
                                        "shut,12\n"
                                        "  spaced,1-2\n");
    // A range needs a dash: "12-" has a first frame and an open end of -1, while "12" alone gives
    // no range. Case is ignored, but leading spaces keep a name from matching.
    struct Case {
        const char* clip;
        int32_t first, last;
    } cases[] = {
        {"wave", 12, 30}, {"OPEN", 12, -1}, {"shut", -1, -1}, {"spaced", -1, -1}, {"none", -1, -1}};
    for (const Case& c : cases) {
        // Starting from 99 proves that both outputs are written even when no line matches.
        int32_t first = 99, last = 99;
        readGuideLoopRange(dir.path(), c.clip, first, last);
        EXPECT_EQ(first, c.first) << c.clip;
        EXPECT_EQ(last, c.last) << c.clip;
    }
    int32_t first = 5, last = 5;
    readGuideLoopRange(dir / "nowhere", "wave", first, last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST(CharacterUtils, StepsPerCycle) {
    TempDir dir;
    writeText(dir / "one.txt", "stepspercycle=1\n");
    writeText(dir / "other.txt", "speed=3\n");
    EXPECT_EQ(readStepsPerCycle(dir / "one.txt"), 1);
    // Without the key, or without the file, the answer is 2.
    EXPECT_EQ(readStepsPerCycle(dir / "other.txt"), 2);
    EXPECT_EQ(readStepsPerCycle(dir / "missing.txt"), 2);
}

TEST(CharacterUtils, CaptionOfJoeysNailsClip) {
    std::string c = "LOOK AT NAILS";
    adjustAnimationCaption("JOEY", c);
    EXPECT_EQ(c, "Look At Watch");
    c = "look at nails";
    adjustAnimationCaption("Amy", c);
    EXPECT_EQ(c, "look at nails");
}
