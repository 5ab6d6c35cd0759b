// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 export of the sample project rendered on the real canvas.
#include "../../common_ui/qt_app.h"
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "media_probe.h"
#include "model/slide.h"
#include "publishing/export_run.h"
#include "publishing/video_export.h"
#include "publishing_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The canvas of the main window, off screen at the sample's size.
class VideoOnCanvas : public ::testing::Test {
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

TEST_F(VideoOnCanvas, Mp4OfTheSampleProjectShowsItsRecording) {
    {
        test::SampleProject sample(view.get());
        const uint32_t total = totalExportFrames(*sample.project, false);
        const TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
        test::RecordingProgress progress;
        std::string error;
        ASSERT_EQ(exportVideoFile(*sample.project, out, progress, &error),
                  TKVideoExportResult::Written)
            << error;
        test::keepArtifact(out.file, "video_on_canvas.mp4");
        const auto v = test::probeMedia(out.file.string());
        EXPECT_EQ(v.at("codec_name"), "h264");
        EXPECT_EQ(v.at("profile"), "Main");
        EXPECT_EQ(v.at("nb_frames"), std::to_string(total));
        EXPECT_EQ(test::probeMedia(out.file.string(), "a:0").at("codec_name"), "aac");
        // Frame 16 of the first scene: its recording, with the cursor and box.
        TKSlide& first = sample.scene(0);
        QImage recorded;
        ASSERT_TRUE(first.getChangeImage(recorded, first.frames().frameIndexAt(16)));
        const QImage decoded = test::decodeVideoFrame(out.file.string(), 14.6 / 30,
                                                      test::kSampleWidth, test::kSampleHeight);
        EXPECT_LT(test::meanDifference(decoded, recorded), 8.0);
    }
}

TEST_F(VideoOnCanvas, ExportRunDeliversTheVideoFormats) {
    struct Row {
        uint8_t format;
        bool page;
        std::vector<std::string> files;
    };
    for (const Row& r : {Row{7, false, {"video.wmv"}}, Row{9, false, {"sample.mp4"}},
                         Row{8, true, {"sample.html", "sample.swf", "sample.mp4"}}}) {
        SCOPED_TRACE(int(r.format));
        test::SampleProject sample(view.get());
        TKProjectSettings& s = sample.project->settings();
        s.exportFormat = r.format;
        s.videoOptions.fileName = "video";
        s.swfInfo.withHtml = r.page;
        test::RecordingProgress progress;
        TMExport run(*sample.project, progress);
        ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
        for (const std::string& name : r.files)
            EXPECT_TRUE(fs::is_regular_file(fs::path(run.outputFolder()) / name)) << name;
        EXPECT_EQ(run.targetFileNames(), r.files);
    }
    // The page of the HTML5 player is not made yet: the run says so first.
    test::SampleProject sample(view.get());
    sample.project->settings().exportFormat = 9;
    test::RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_NE(progress.errors[0].find("HTML5 player page"), std::string::npos);
}

} // namespace
} // namespace sc
