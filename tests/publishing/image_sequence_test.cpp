// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/image_sequence.h"

#include "media_probe.h"
#include "picture_canvas.h"
#include "publishing/export_run.h"
#include "publishing/scene_steps.h"
#include "publishing_test_support.h"

#include <QImage>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::runMediaTool;
using test::SampleProject;

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& f : files)
        out.push_back(f.filename().string());
    return out;
}

// The sample with a second cursor motion on the first scene that starts in
// its last change, so that scene has two steps.
struct ImageSample {
    ImageSample() : sample(&canvas) {
        QImage pointer(4, 4, QImage::Format_ARGB32);
        pointer.fill(0xFF000000u);
        sample.scene(0).cursors().addGroup()->addPointWithBitmap(10, 10, pointer, 0, 0, 1.0f, 25.0);
        TKImagesOptions& o = sample.project->settings().imagesOptions;
        o.width = test::kSampleWidth;
        o.height = test::kSampleHeight;
        o.htmlFileName = "steps";
        sample.project->settings().exportFormat = export_format::kImages;
    }
    test::PictureCanvas canvas;
    SampleProject sample;
};

TEST(SceneSteps, CaptionsOfOneChangeAreKeptInFrameOrder) {
    SampleProject sample;
    TKSlide& scene = sample.scene(0);
    TKStepList steps;
    addStep(steps, scene, 25, "later");
    addStep(steps, scene, 5, "second");
    addStep(steps, scene, 3, "first");
    addStep(steps, scene, 4, "");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].change, 2);
    ASSERT_EQ(steps[1].captions.size(), 2u);
    EXPECT_EQ(steps[1].captions[0].text, "first");
    EXPECT_EQ(steps[1].captions[1].text, "second");

    // Nothing of the chosen kinds: one step, the first frame.
    buildStepList(steps, scene, TKByteSet());
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].change, 0);
}

TEST(ImageSequence, EveryPictureFormatPassesItsChecker) {
    struct Case {
        uint8_t format;
        const char* extension;
        QString tool;
        QStringList args;
    };
    for (const Case& c :
         {Case{0, ".bmp", "", {}}, Case{1, ".jpg", "jpeginfo", {"-c"}},
          Case{2, ".gif", "gifsicle", {"--info"}}, Case{3, ".png", "pngcheck", {}}}) {
        ImageSample s;
        s.sample.project->settings().imagesOptions.pictureFormat = c.format;
        s.sample.project->settings().imagesOptions.withHtml = false;
        RecordingProgress progress;
        std::vector<fs::path> outputs;
        ASSERT_TRUE(exportImageSequence(*s.sample.project, outputs, progress))
            << (progress.errors.empty() ? "" : progress.errors[0]);
        const std::string e = c.extension;
        EXPECT_EQ(names(outputs), (std::vector<std::string>{"scene1_1" + e, "scene1_2" + e,
                                                            "scene2_1" + e, "scene3_1" + e}));
        for (const fs::path& file : outputs) {
            if (c.tool.isEmpty()) {
                EXPECT_EQ(test::readFile(file).at(0), 'B');
            } else {
                const auto r = runMediaTool(c.tool, c.args + QStringList{q(file)});
                EXPECT_EQ(r.exitCode, 0) << file << r.out.toStdString() << r.err.toStdString();
            }
            QImage back(q(file));
            ASSERT_FALSE(back.isNull()) << file;
            EXPECT_EQ(back.size(), QSize(test::kSampleWidth, test::kSampleHeight));
        }
        // The two steps of the first scene show its first and last change.
        const QImage first(q(outputs[0])), last(q(outputs[1]));
        EXPECT_GT(qRed(first.pixel(30, 30)), 200);
        EXPECT_GT(qRed(last.pixel(150, 30)), 200);
        EXPECT_LT(qGreen(first.pixel(150, 30)), 100) << "the box has not arrived there";
        EXPECT_EQ(progress.bars.back(), 100);
    }
}

TEST(ImageSequence, ScenesOfOneNameGetDistinctPictures) {
    ImageSample s;
    TKImagesOptions& o = s.sample.project->settings().imagesOptions;
    o.fileNameMethod = 1;
    o.withHtml = false;
    o.pictureFormat = 3;
    s.sample.scene(1).setName("Intro");
    s.sample.scene(2).setName("intro");
    s.sample.scene(0).setName("Intro (2)");
    RecordingProgress progress;
    std::vector<fs::path> outputs;
    ASSERT_TRUE(exportImageSequence(*s.sample.project, outputs, progress));
    EXPECT_EQ(names(outputs), (std::vector<std::string>{"Intro (2)_1.png", "Intro (2)_2.png",
                                                        "Intro_1.png", "intro (3)_1.png"}));
}

TEST(ImageSequence, NotesCannotBreakThePageScript) {
    ImageSample s;
    s.sample.project->settings().imagesOptions.pictureFormat = 3;
    s.sample.scene(0).setNote("Say \"hi\"\r\nC:\\path </script><script>alert(1)</script>\nend");
    RecordingProgress progress;
    TMExport run(*s.sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    ASSERT_EQ(run.outputs().size(), 5u);
    EXPECT_EQ(run.outputs()[0].filename(), "steps.html") << "the page comes first";
    const std::vector<uint8_t> bytes = test::readFile(run.outputs()[0]);
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);

    // The page's arrays as a script engine reads them.
    const size_t from = page.find("var FRAME_IMG");
    const size_t to = page.find("</script>", from);
    ASSERT_NE(from, std::string::npos);
    const QString script = QString::fromStdString(page.substr(from, to - from)) +
                           "\nprocess.stdout.write(JSON.stringify([FRAME_IMG, FRAME_NOTE]));";
    const auto r = runMediaTool("node", {"-e", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "[[\"scene1_1.png\",\"scene1_2.png\",\"scene2_1.png\",\"scene3_1.png\"],"
              "[\"Say 'hi'<br/>C:\\\\path </script><script>alert(1)</script>\\nend\","
              "\"Say 'hi'<br/>C:\\\\path </script><script>alert(1)</script>\\nend\",\"\",\"\"]]");
    EXPECT_NE(page.find("<title>Sample movie</title>"), std::string::npos);
    EXPECT_NE(page.find("Built with Show Crafter 11.00</a>"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(run.outputFolder()) / "scene3_1.png"));
}

TEST(ImageSequence, CancelStopsWithoutAnErrorLine) {
    ImageSample s;
    RecordingProgress progress;
    progress.cancelAfter = 1;
    std::vector<fs::path> outputs;
    EXPECT_FALSE(exportImageSequence(*s.sample.project, outputs, progress));
    EXPECT_TRUE(progress.errors.empty());
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_FALSE(fs::exists(s.sample.work / "steps.html"));
}

} // namespace
} // namespace sc
