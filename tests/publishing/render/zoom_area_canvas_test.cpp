// SPDX-License-Identifier: GPL-3.0-or-later
// A zoom area on the real canvas and in the exported movie: the player
// shows the same magnified source as the canvas picture of the same frame.
#include "../../common_ui/qt_app.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "objects/zoom_area.h"
#include "publishing/export_run.h"
#include "publishing/video_sequencer.h"
#include "publishing_test_support.h"
#include "ruffle_check.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Renders one frame of a scene with a zoom area on the off-screen canvas, exports the same project
// and compares the player's pixels with that picture at chosen points. The fixture needs an X
// display and builds the canvas before the view that refers to it, then releases them in reverse.
// The canvas picture is the reference, so it is taken first and the movie is steered to the same
// frame number.
class ZoomAreaOnCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        test::application(true);
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        canvas->setFrameSize(test::kSampleWidth, test::kSampleHeight);
        view = std::make_unique<TSceneCanvasView>(*canvas);
    }
    void TearDown() override {
        view.reset();
        canvas.reset();
    }
    std::unique_ptr<T3DScene> canvas;
    std::unique_ptr<TSceneCanvasView> view;
};

TEST_F(ZoomAreaOnCanvas, TheMovieShowsWhatTheCanvasShows) {
    SC_SKIP_WITHOUT_RUFFLE();
    // One number serves as the scene's frame on the canvas and as the movie's frame in the player,
    // because the scene is the project's first.
    constexpr int kFrame = 25;
    test::SampleProject sample(view.get());
    TKSlide& scene = sample.scene(0);
    // The first picture's white square, 1.5 x, with a glowing blue border
    // and the recording dimmed around it.
    auto* zoom = TKBase::construct<TKZoomArea>(scene);
    zoom->setStyle({0xFF0000FF, 3, 0xFF000000, 100, false, 0xFFFFFFFF});
    zoom->setSourceRect({10, 10, 70, 70});
    zoom->rebuildBitmap();
    zoom->setScale(1.5f);
    // The bounds measure 66 by 66, the 60 by 60 source and 3 more on each side. The scale of 1.5
    // is not worked into them.
    zoom->setBounds({50, 10, 116, 76});
    zoom->setStartFrame(1);
    zoom->setEndFrame(test::kSampleSceneFrames);

    test::RecordingProgress progress;
    QImage canvasPicture;
    {
        // The block ends the life of this frame source before the export renders the same project.
        TKSceneFrameSource frames(*sample.project, progress);
        frames.beginScene(scene, nullptr);
        ASSERT_TRUE(frames.renderFrame(scene, kFrame, canvasPicture));
    }
    ASSERT_EQ(canvasPicture.size(), QSize(test::kSampleWidth, test::kSampleHeight));

    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const fs::path swf = fs::path(run.outputFolder()) / "sample.swf";

    // Points over the zoom area and the dimmed recording around it, away
    // from the cursor and the yellow box.
    std::vector<std::pair<int, int>> points;
    // Eight rows, y 115 to 199, by eight columns, x 195 to 279, give 64 points; the two added
    // below make 66.
    for (int y = 115; y <= 200; y += 12)
        for (int x = 195; x <= 285; x += 12)
            points.push_back({x, y});
    points.push_back({20, 120});
    points.push_back({300, 30});
    test::RuffleMovie movie;
    movie.swf = swf;
    // Waits up to 15 s for the movie to reach frame 3, so that it is running before it gets
    // further calls.
    QJsonObject wait;
    wait.insert("waitCall", "scmoviecurrentframe");
    wait.insert("atLeast", 3);
    wait.insert("timeoutMs", 15000);
    movie.steps.append(wait);
    // The movie is stopped before the jump, or it would play on from the target frame. The four
    // frames of waiting give the player time to draw it.
    movie.steps.append(test::callStep("scstopmovie"));
    movie.steps.append(test::callStep("scgotoframe", QJsonArray{kFrame}));
    movie.steps.append(test::waitFramesStep(4));
    movie.steps.append(test::pixelsStep(points));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // Results go by the index of the step: the pixels were asked for in the fifth, index 4. A step
    // put in before it shifts this number.
    const std::vector<uint32_t> got = r.pixels(4);
    ASSERT_EQ(got.size(), points.size());
    double difference = 0;
    int far = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const QRgb want = canvasPicture.pixel(points[i].first, points[i].second);
        int d = 0;
        for (int shift : {16, 8, 0})
            d += std::abs(int((got[i] >> shift) & 0xFF) - int((want >> shift) & 0xFF));
        difference += d / 3.0;
        // The whole-number division sets the limit at a channel sum of 123: 123 / 3 is 41 and
        // counts, 122 / 3 is 40 and does not.
        far += d / 3 > 40;
    }
    difference /= double(points.size());
    EXPECT_LT(difference, 10.0) << "mean difference per channel";
    EXPECT_LE(far, 4) << "points that differ much (edges may fall either side)";
    // The checks above do not end the test when they fail, so the picture is kept for a mismatch
    // as well.
    canvasPicture.save(QString::fromStdString((fs::path(run.outputFolder()) / "canvas.png").string()));
    test::keepArtifact(fs::path(run.outputFolder()) / "canvas.png", "ZoomAreaOnCanvas.canvas.png");
}

} // namespace
} // namespace sc
