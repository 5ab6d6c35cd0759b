// SPDX-License-Identifier: GPL-3.0-or-later
// A zoom area through the project file into the scene's movie: the outside
// parser finds its classes and labels, and the player shows the magnified
// source where the canvas picture of the zoom area is.

#include "common/frame_store.h"
#include "flash/movie.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects/zoom_area.h"
#include "objects_test_support.h"
#include "ruffle_check.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_context.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The middle of the stage is half of these sizes, (320, 180). Object bounds count from that point,
// so the bounds {60, -30, 140, 30} set below have their middle at stage (420, 180).
constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 360;

// Takes two arguments: the folder that holds the swfcheck module and the path of the movie. It
// prints one line per class name and per frame label, and walks into each sprite's own tags so
// that labels on nested timelines are found too.
constexpr const char* kProbe = R"(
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

// Runs the probe script and returns its printed lines. A failed run is reported as a test failure
// here and gives an empty list, so the counts of the caller then come out as 0.
std::vector<std::string> probeMovie(const fs::path& swf) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", kProbe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
             QString::fromStdString(swf.string())});
    std::vector<std::string> lines;
    // waitForFinished also returns false when the process could not start or runs longer than 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return lines;
    }
    // The output ends with a line break, which makes split return an empty last piece; it is
    // skipped.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Blocks of 20 pixels in few colours, so the 256-colour picture is exact.
QImage blocks(int w, int h) {
    // Red follows the column and green the row. The source {40, 40, 120, 100} covers columns 2 to
    // 5 and rows 2 to 4, which is twelve colours; its first block has red 2 * 37 = 74 and green 2
    // * 53 = 106.
    QImage p = newBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, qRgb((x / 20) * 37 % 256, (y / 20) * 53 % 256, 160));
    return p;
}

// The transition folders are program-wide, so they are saved before each test and put back after
// it; otherwise later tests in the same process would read the depot's folders.
struct ZoomAreaMovieTest : ::testing::Test {
    test::TempDir dir;
    std::string savedIn, savedOut;

    void SetUp() override {
        test::ensureGuiApplication();
        registerObjectKinds();
        savedIn = ucommon().objectTransitionsInFolder;
        savedOut = ucommon().objectTransitionsOutFolder;
        const fs::path root = fs::path(SC_TEST_DEPOT_DIR) / "Transitions" / "Object";
        ucommon().objectTransitionsInFolder = (root / "In").string() + "/";
        ucommon().objectTransitionsOutFolder = (root / "Out").string() + "/";
    }
    void TearDown() override {
        ucommon().objectTransitionsInFolder = savedIn;
        ucommon().objectTransitionsOutFolder = savedOut;
    }

    // Projects made here share the folder and file name but get separate work folders. A second
    // project can therefore load what the first one saved without seeing its work files.
    std::unique_ptr<TKProject> newProject(const fs::path& work) {
        fs::create_directories(work);
        auto p = std::make_unique<TKProject>(test::testContext());
        p->setWorkFolder(work.string());
        p->setFolder(dir.path().string());
        p->setFileName("zoom.psc");
        return p;
    }
};

TEST_F(ZoomAreaMovieTest, TheReopenedZoomAreaShowsItsSourceMagnified) {
    SC_SKIP_WITHOUT_RUFFLE();
    {
        auto p = newProject(dir / "work");
        ASSERT_TRUE(p->setSize(kMovieWidth, kMovieHeight));
        TKSlide* scene = p->addScene();
        (void)scene->frames().addFrame(blocks(kMovieWidth, kMovieHeight),
                                       TKFrameRecord::kFormatRaw, 1.0);
        scene->frames().setLength(90);
        auto* z = TKBase::construct<TKZoomArea>(*scene);
        ASSERT_EQ(z->transition(kTransitionIn).name, "zoom in") << "the depot's transition";
        // A border of 0 and no glow give a margin of 0, so the picture is exactly the 80 x 60
        // source. The 128 is the alpha of the dimming.
        z->setStyle({0xFF000000, 0, 0xFF000000, 128, false, 0xFFFFFFFF});
        z->setSourceRect({40, 40, 120, 100});
        z->rebuildBitmap();
        z->setScale(2.0f);
        // The bounds have the unscaled size of 80 x 60. The scale of 2 grows the picture around
        // its middle to 160 x 120, which is x 340 to 500 and y 120 to 240 on the stage.
        z->setBounds({60, -30, 140, 30});
        z->setStartFrame(1);
        z->setEndFrame(80);
        ASSERT_TRUE(test::isOk(p->saveToFile()));
        p->cleanup();
    }
    auto q = newProject(dir / "work2");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    TKSlide* scene = q->slides().getItem(0);
    ASSERT_EQ(scene->zoomAreas().size(), 1u);
    auto* zoom = dynamic_cast<TKZoomArea*>(scene->zoomAreas()[0]);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->sourceRect(), (PixelRect{40, 40, 120, 100}));
    EXPECT_EQ(zoom->scale(), 2.0f);
    const QImage canvasPicture = zoom->image();
    // Guards the pixel reads below, which go up to (75, 55).
    ASSERT_EQ(canvasPicture.size(), QSize(80, 60));

    const fs::path movie = dir / "zoom.swf";
    test::writeSceneMovie(*scene, kMovieWidth, kMovieHeight, movie);
    test::expectOutsideParserAccepts(movie);
    const std::vector<std::string> found = probeMovie(movie);
    auto count = [&](const std::string& line) {
        return std::count(found.begin(), found.end(), line);
    };
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    auto startsWith = [&](const std::string& prefix) {
        return std::count_if(found.begin(), found.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("class sczoom"), 1);
    EXPECT_EQ(count("class sczoommanager"), 1);
    // The scale is written in millionths: 2.0 becomes 2000000.
    EXPECT_EQ(count("label 0,0,0,0,2000000,2000000,0,0,0,16777215,0,"), 1);
    // Zooming in takes ten frames from the start frame, 1 to 10. Zooming out takes eight, 72 to
    // 79, and ends one frame before the end frame 80.
    EXPECT_EQ(startsWith("label 1,1,1,10,72,79,"), 1);

    // The picture at stage (420, 180), twice the size of its source, against
    // the canvas picture of the zoom area; the dimming darkens around it.
    std::vector<std::pair<int, int>> points;
    std::vector<uint32_t> expected;
    // Takes 6 x 8 = 48 points, each at least 4 pixels from a block edge, so smoothing at the edges
    // does not reach them. Source pixel (5, 5) is looked up at stage (351, 131).
    for (int v = 5; v < 60; v += 10)
        for (int u = 5; u < 80; u += 10) {
            points.push_back({420 - 80 + 2 * u + 1, 180 - 60 + 2 * v + 1});
            expected.push_back(canvasPicture.pixel(u, v));
        }
    // Lies outside the magnified picture and has no entry in expected, so it must stay the last
    // point.
    points.push_back({600, 300});
    test::RuffleMovie m;
    m.swf = movie;
    // Twenty frames are past the zoom in and well before the zoom out. The pixels step comes
    // second, which is why its result is read with index 1.
    m.steps.append(test::waitFramesStep(20));
    m.steps.append(test::pixelsStep(points));
    m.steps.append(test::screenshotStep(dir / "zoom_movie.png"));
    const test::RuffleResult r = test::playInRuffle(m);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    const std::vector<uint32_t> px = r.pixels(1);
    ASSERT_EQ(px.size(), points.size());
    // Sums the differences of red, green and blue over the 48 points, then divides by 144.
    double difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        for (int shift : {16, 8, 0})
            difference += std::abs(int((px[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF));
    difference /= double(expected.size() * 3);
    EXPECT_LT(difference, 4.0) << "mean difference per channel";
    // Without the movie's code the recording stays off the stage; the
    // dimming darkens the stage's grey 40 by its alpha 128.
    EXPECT_NEAR(int(px.back() & 0xFF), 40 * 127 / 255, 3) << std::hex << px.back();
    // The screenshot is an extra; the test does not depend on it.
    if (fs::exists(dir / "zoom_movie.png"))
        test::keepArtifact(dir / "zoom_movie.png", "zoom_movie.png");
}

} // namespace
} // namespace sc
