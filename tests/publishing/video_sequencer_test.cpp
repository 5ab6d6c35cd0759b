// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_sequencer.h"

#include "model/project.h"
#include "model/slide.h"
#include "publishing/video_transitions.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <memory>

namespace sc {
namespace {

// Pictures that say what they show: red = scene number × 40, green = the
// frame; a transition's pictures are blue (from) and white (to).
class LabelledFrames : public TKVideoFrameSource {
public:
    // The project is held by reference, so it must outlive this source.
    explicit LabelledFrames(TKProject& project) : m_project(project) {}
    void beginScene(TKSlide& slide, TKSlide* previous) override {
        // Each call is noted in order, so a scene begun twice, skipped or out of turn shows up
        // when a test compares the list.
        begun.push_back(indexOf(slide));
        (void)previous;
    }
    bool renderFrame(TKSlide& slide, int32_t frame, QImage& picture) override {
        // With failAt at -1 no frame matches, because the frames asked for here count from 1. On
        // the failing frame the picture is left untouched.
        if (frame == failAt)
            return false;
        picture = QImage(width, height, QImage::Format_RGB32);
        // Each colour channel holds at most 255, so the labels stay readable for scene indexes up
        // to 6 and frames up to 255. Scene 1, frame 3 gives (40, 3, 0).
        picture.fill(qRgb(40 * indexOf(slide), frame, 0));
        return true;
    }
    bool renderChange(TKSlide& slide, bool lastChange, QImage& picture) override {
        (void)slide;
        picture = QImage(width, height, QImage::Format_RGB32);
        picture.fill(lastChange ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
        return true;
    }
    QImage background() override {
        QImage b(width, height, QImage::Format_RGB32);
        b.fill(qRgb(0, 0, 0));
        return b;
    }
    int indexOf(TKSlide& slide) const { return m_project.slides().indexOf(&slide); }

    int width = 32;
    int height = 24;
    int failAt = -1;
    std::vector<int> begun;

private:
    TKProject& m_project;
};

// Tests describe a movie with addScene() and then read it back through run(), which turns each
// picture into a pair of numbers. Scenes, holds and failAt must be set before run(), since it
// drains the whole stream.
class Sequencer : public ::testing::Test {
protected:
    // Returns the record stored in the list, not the local copy, so a test can still add holds to
    // it.
    TKSlideExport& addScene(int frames, int transition = 0) {
        TKSlide& slide = *project.addScene();
        TKSlideExport r;
        r.slide = &slide;
        r.frameCount = frames;
        r.transitionLength = uint16_t(transition);
        r.transitionName = "cross fade";
        list.records.push_back(r);
        // Holds are not counted here. A test that adds them must expect more pictures than
        // totalFrames.
        list.totalFrames += uint32_t(frames + transition);
        return list.records.back();
    }
    // The (red, green) of every picture until the end of the stream.
    std::vector<std::pair<int, int>> run(int outWidth = 32, int outHeight = 24) {
        TKFrameSequencer sequencer(list, frames, 32, 24, outWidth, outHeight, qRgb(9, 9, 9));
        std::vector<std::pair<int, int>> out;
        while (const QImage* p = sequencer.next()) {
            // The centre pixel lies inside the fitted picture even when the output has borders.
            const QRgb c = p->pixel(p->width() / 2, p->height() / 2);
            out.emplace_back(qRed(c), qGreen(c));
            // Stops a stream that does not end, so a broken sequencer fails the size checks
            // instead of hanging the test.
            if (out.size() > 1000)
                break;
        }
        // next() gives null both at the normal end and after a failed render. Only failed() tells
        // the two apart, so it is read after the loop.
        failed = sequencer.failed();
        return out;
    }
    // Declared before frames, which binds a reference to it; members are built in this order and
    // destroyed in reverse.
    TKProject project{test::testContext()};
    TKVideoExportList list;
    LabelledFrames frames{project};
    bool failed = false;
};

TEST_F(Sequencer, HoldRepeatsTheFrameBeforeIt) {
    // The hold is placed at frame 5 and lasts 2 pictures. Frame 4 is therefore shown three times
    // in all, and frame 5 follows it.
    addScene(10).holds = {{5, 2}};
    const auto got = run();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got.size(), list.totalFrames + 2);
    const std::vector<int> want = {1, 2, 3, 4, 4, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].second, want[i]) << i;
}

TEST_F(Sequencer, TransitionComesBeforeTheScenesFrames) {
    addScene(3);
    // The stream is 3 frames, 6 transition pictures and 3 frames, 12 in all. Scene 1's own frames
    // start at index 3 + 6 = 9.
    addScene(3, 6);
    const auto got = run();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[2], std::make_pair(0, 3));
    // Blue (the last picture of scene 0) fading into white.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(got[size_t(2 + k)].first, (255 * k + 3) / 6) << k;
    EXPECT_EQ(got[9], std::make_pair(40, 1));
    EXPECT_EQ(got[11], std::make_pair(40, 3));
    EXPECT_EQ(frames.begun, (std::vector<int>{0, 1}));
}

TEST_F(Sequencer, FirstTransitionStartsFromTheBackground) {
    addScene(2, 4);
    const auto got = run();
    ASSERT_EQ(got.size(), 6u);
    // Adding 2, half the divisor, makes the integer division round to nearest: 257 / 4 = 64.
    EXPECT_EQ(got[0].first, (255 * 1 + 2) / 4); // black to white, step 1 of 4
}

TEST_F(Sequencer, FailedRenderEndsTheStreamAsFailure) {
    addScene(10);
    // Frames 1 to 3 are delivered before the failing one, hence three pictures.
    frames.failAt = 4;
    EXPECT_EQ(run().size(), 3u);
    EXPECT_TRUE(failed);
}

TEST_F(Sequencer, SmallerOutputIsFittedInTheBorderColour) {
    addScene(1);
    TKFrameSequencer sequencer(list, frames, 32, 24, 32, 12, qRgb(9, 9, 9));
    const QImage* p = sequencer.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size(), QSize(32, 12));
    // Height limits the fit: 12 / 24 halves the picture to 16 x 12, and (32 - 16) / 2 leaves 8
    // columns of border on each side.
    EXPECT_EQ(sequencer.fitRect(), QRect(8, 0, 16, 12));
    EXPECT_EQ(p->pixel(2, 6), qRgb(9, 9, 9));
    EXPECT_EQ(p->pixel(16, 6), qRgb(0, 1, 0));
}

TEST(VideoFit, RoundsHalvesToEvenAndNeverEnlarges) {
    // The spare pixel in each direction gives an offset of 0.5, which rounds to the even 0.
    EXPECT_EQ(videoFitRect(641, 481, 642, 482), QRect(0, 0, 641, 481));
    EXPECT_EQ(videoFitRect(1280, 720, 640, 480), QRect(0, 60, 640, 360));
    // The offsets are 323 / 2 = 161.5 and 241 / 2 = 120.5. Half to even takes the first up to 162
    // and the second down to 120.
    EXPECT_EQ(videoFitRect(320, 240, 643, 481), QRect(162, 120, 320, 240));
}

TEST(VideoTransitions, CrossFadeStepIsTheBlend) {
    QImage from(8, 8, QImage::Format_RGB32), to(8, 8, QImage::Format_RGB32), out;
    from.fill(qRgb(200, 0, 100));
    to.fill(qRgb(0, 100, 200));
    // The arriving picture is passed before the departing one. At step 3 of 10 red is 200 x 0.7 =
    // 140, green 100 x 0.3 = 30 and blue 70 + 60 = 130.
    renderTransitionFrame("cross fade", 10, 3, to, from, QImage(), out);
    EXPECT_EQ(out.pixel(4, 4), qRgb(140, 30, 130));
    renderTransitionFrame("cross fade", 10, 10, to, from, QImage(), out);
    EXPECT_EQ(out.pixel(4, 4), to.pixel(0, 0));
}

TEST(VideoTransitions, ShapedTransitionsUncoverTheArrivingScene) {
    QImage from(64, 48, QImage::Format_RGB32), to(64, 48, QImage::Format_RGB32), out;
    from.fill(qRgb(0, 0, 255));
    to.fill(qRgb(255, 255, 255));
    // Half way: the centre shows the arriving scene, the corner the old one.
    for (const char* name : {"circular open", "rectangular", "open"}) {
        renderTransitionFrame(name, 10, 5, to, from, QImage(), out);
        EXPECT_EQ(out.pixel(32, 24), qRgb(255, 255, 255)) << name;
        EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 255)) << name;
    }
    // Unlike the shapes above, this one uncovers from the top left corner, so the opposite corner
    // still shows the old scene.
    renderTransitionFrame("inset", 10, 5, to, from, QImage(), out);
    EXPECT_EQ(out.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(62, 46), qRgb(0, 0, 255));
    // Half way through, the old scene is still seen on the left and the arriving one has come in
    // on the right.
    renderTransitionFrame("push", 10, 5, to, from, QImage(), out);
    EXPECT_EQ(out.pixel(10, 24), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(54, 24), qRgb(255, 255, 255));
}

TEST(VideoTransitions, GradientBackgroundBlendsDownToTheBottomColour) {
    TKProject project{test::testContext()};
    project.setSize(64, 480);
    project.settings().backgroundType = 1;
    // A TColor keeps red in its lowest byte and blue in its third, the reverse of qRgb.
    project.settings().backgroundColor2 = TColor(0x000000FF); // red at the top
    project.settings().backgroundColor3 = TColor(0x00FF0000); // blue at the bottom
    const QImage b = projectBackground(project);
    ASSERT_EQ(b.size(), QSize(64, 480));
    EXPECT_EQ(b.pixel(0, 0), qRgb(255, 0, 0));
    // Row 479: weight 479 × 256 / 480 = 255.
    EXPECT_EQ(b.pixel(0, 479), qRgb(0, 0, 255 * 255 / 256));
}

} // namespace
} // namespace sc
