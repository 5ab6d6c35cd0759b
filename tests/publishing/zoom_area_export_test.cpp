// SPDX-License-Identifier: GPL-3.0-or-later
// A zoom area in the exported movie, played with the movie's code: the zoom
// manager flies the picture out of its source and leaves it at its place,
// magnified.
#include "objects/zoom_area.h"
#include "publishing/export_run.h"

#include "publishing_test_support.h"
#include "ruffle_check.h"
#include "swf_check.h"

#include <QProcess>

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

QJsonObject step(std::initializer_list<std::pair<QString, QJsonValue>> fields) {
    QJsonObject o;
    for (const auto& [k, v] : fields)
        o.insert(k, v);
    return o;
}

int red(uint32_t c) {
    return int((c >> 16) & 0xFF);
}
int green(uint32_t c) {
    return int((c >> 8) & 0xFF);
}

TEST(ZoomAreaExport, TheZoomManagerGrowsThePictureOutOfItsSource) {
    SC_SKIP_WITHOUT_RUFFLE();
    test::SampleProject sample;
    TKSlide& scene = sample.scene(0);
    // The white square of the first picture with a red margin, at 1.5 x,
    // centred at stage (240, 160), where the recording is red.
    auto* zoom = TKBase::construct<TKZoomArea>(scene);
    ASSERT_EQ(zoom->transition(kTransitionIn).name, "zoom in");
    zoom->setStyle({0xFF000000, 0, 0xFF000000, 0, false, 0xFFFFFFFF});
    zoom->setSourceRect({10, 10, 70, 70});
    zoom->rebuildBitmap();
    zoom->setScale(1.5f);
    zoom->setBounds({50, 10, 110, 70});
    zoom->setStartFrame(1);
    zoom->setEndFrame(test::kSampleSceneFrames);

    test::RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const fs::path swf = fs::path(run.outputFolder()) / "sample.swf";

    // The place, its margin, where the picture's middle is three tenths of
    // the way from the source's middle (40, 40) to the place, and where it
    // is three quarters of the way back.
    const std::vector<std::pair<int, int>> points = {
        {240, 160}, {240 + 40, 160}, {100, 76}, {90, 70}};
    test::RuffleMovie movie;
    movie.swf = swf;
    movie.steps.append(
        step({{"waitCall", "scmoviecurrentframe"}, {"atLeast", 3}, {"timeoutMs", 15000}}));
    movie.steps.append(test::callStep("scstopmovie"));
    // Zoom in over frames 1..10, at rest, zoom out over 32..39.
    for (int frame : {3, 25, 37}) {
        movie.steps.append(test::callStep("scgotoframe", QJsonArray{frame}));
        movie.steps.append(test::waitFramesStep(4));
        movie.steps.append(test::pixelsStep(points));
    }
    const test::TempDir shots;
    movie.steps.append(test::screenshotStep(shots / "zoom.png"));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    const std::vector<uint32_t> early = r.pixels(4);
    const std::vector<uint32_t> late = r.pixels(7);
    const std::vector<uint32_t> leaving = r.pixels(10);
    ASSERT_EQ(early.size(), points.size());
    ASSERT_EQ(late.size(), points.size());
    ASSERT_EQ(leaving.size(), points.size());
    // Early in the zoom the picture is still near its source: the red
    // recording shows at the place.
    EXPECT_GT(red(early[0]), 150) << std::hex << early[0];
    EXPECT_LT(green(early[0]), 100) << std::hex << early[0];
    EXPECT_GT(green(early[2]), 230) << std::hex << early[2];
    // Afterwards the white square's middle is there, and its red margin
    // 40 / 1.5 source pixels to the right.
    EXPECT_GT(green(late[0]), 230) << std::hex << late[0];
    EXPECT_GT(red(late[1]), 150) << std::hex << late[1];
    EXPECT_LT(green(late[1]), 100) << std::hex << late[1];
    EXPECT_LT(green(late[2]), 100) << std::hex << late[2];
    // The zoom out takes it back towards the source.
    EXPECT_LT(green(leaving[0]), 100) << std::hex << leaving[0];
    EXPECT_GT(green(leaving[3]), 230) << std::hex << leaving[3];
    if (fs::exists(shots / "zoom.png"))
        test::keepArtifact(shots / "zoom.png", "ZoomAreaExport.zoom.png");
}

// Symbol classes and frame labels of a movie, through the outside parser.
std::vector<std::string> classesAndLabels(const fs::path& swf) {
    static const char* probe = R"(
import io, sys
sys.path.insert(0, sys.argv[1])
import swfcheck
from yaswfp import swfparser
def walk(tags):
    for t in tags:
        name = getattr(t, "name", "")
        if name == "DefineSprite":
            walk(t.ControlTags)
        elif name == "SymbolClass":
            for _, n in t.Symbols:
                print("class", n)
        elif name == "FrameLabel":
            print("label", t.Name)
with open(sys.argv[2], "rb") as f:
    walk(swfparser.SWFParser(io.BytesIO(f.read())).tags)
)";
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", probe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
             QString::fromStdString(swf.string())});
    std::vector<std::string> lines;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return lines;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

TEST(ZoomAreaExport, ALiveZoomAreaCarriesThePointerOverItsSource) {
    test::SampleProject sample;
    TKSlide& scene = sample.scene(0);
    // The pointer moves from (250, 190) to (290, 215) over the source.
    auto* zoom = TKBase::construct<TKZoomArea>(scene);
    zoom->setSourceRect({230, 170, 310, 230});
    zoom->setLive(true);
    zoom->rebuildBitmap();
    zoom->setStartFrame(1);
    zoom->setEndFrame(test::kSampleSceneFrames);
    test::RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const std::vector<std::string> found =
        classesAndLabels(fs::path(run.outputFolder()) / "sample.swf");
    auto count = [&](const std::string& line) {
        return std::count(found.begin(), found.end(), line);
    };
    EXPECT_EQ(count("class sczoom"), 1);
    EXPECT_EQ(count("class sczoomcursors"), 1);
    EXPECT_EQ(count("class sczoommanager"), 1);
    // The style of the settings, then live at the source's corner; the clip
    // is labelled with the zoom area's number.
    EXPECT_EQ(count("label 0,0,0,0,1000000,1000000,2,0,1,16777215,1,230,170,"), 1);
    EXPECT_EQ(count("label " + std::to_string(zoom->number()) + ","), 1);
}

} // namespace
} // namespace sc
