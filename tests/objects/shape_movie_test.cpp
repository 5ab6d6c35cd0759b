// SPDX-License-Identifier: GPL-3.0-or-later
// A rectangle and an ellipse that fills the scene around it, through the
// project file into the scene's movie: the outside parser finds their
// shapes and wrapper, and the player shows them at their places.

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "model/movie_build_state.h"
#include "model/project.h"
#include "model/slide_swf.h"
#include "objects/object_kinds.h"
#include "objects/shape.h"
#include "objects_test_support.h"
#include "ruffle_check.h"
#include "swf_check.h"
#include "test_context.h"

#include <QProcess>
#include "status_assert.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sc {
namespace {

namespace fs = std::filesystem;

constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 360;

// Lists through the outside parser what the test looks for: symbol
// classes, frame labels, and per shape its moves (sub-paths) and line
// widths in twips.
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
        elif name == "DefineShape3":
            moves = sum(1 for r in t.Shapes.ShapeRecords if getattr(r, "StateMoveTo", 0))
            widths = ",".join(str(l.Width) for l in t.Shapes.LineStyles.LineStyles)
            print("shape moves=%d lines=%s" % (moves, widths))
with open(sys.argv[2], "rb") as f:
    walk(swfparser.SWFParser(io.BytesIO(f.read())).tags)
)";

std::vector<std::string> probeMovie(const fs::path& swf) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", kProbe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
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

struct ShapeMovieTest : ::testing::Test {
    test::TempDir dir;

    void SetUp() override {
        test::ensureGuiApplication();
        registerObjectKinds();
    }

    std::unique_ptr<TKProject> newProject(const fs::path& work) {
        fs::create_directories(work);
        auto p = std::make_unique<TKProject>(test::testContext());
        p->setWorkFolder(work.string());
        p->setFolder(dir.path().string());
        p->setFileName("shape.psc");
        return p;
    }

    // A scene with an opaque red rectangle framed in blue at the
    // left and, above it, an ellipse whose fill darkens the rest.
    void buildScene(TKProject& p) {
        ASSERT_TRUE(p.setSize(kMovieWidth, kMovieHeight));
        TKSlide* scene = p.addScene();
        QImage grey = newBitmap(kMovieWidth, kMovieHeight);
        grey.fill(0xFF808080u);
        (void)scene->frames().addFrame(grey, TKFrameRecord::kFormatRaw, 1.0);
        scene->frames().setLength(90);
        auto* rectangle =
            dynamic_cast<TKShape*>(p.createObject(kRectangleTool, -150, 0, scene, 80));
        auto* ellipse = dynamic_cast<TKShape*>(p.createObject(kEllipseTool, 150, 0, scene, 80));
        ASSERT_TRUE(rectangle && ellipse);
        rectangle->setStyle({0xFF0000FF, 4, 0xFFFF0000, 255, false});
        ellipse->setStyle({0xFF000000, 0, 0xFF000000, 127, true});
        // No fades: the shapes show fully from their first frame.
        for (TKShape* s : {rectangle, ellipse}) {
            s->setTransition(kTransitionIn, kTransitionNone, 0, 0);
            s->setTransition(kTransitionOut, kTransitionNone, 0, 0);
            s->setStartFrame(1);
        }
    }

    fs::path exportMovie(TKProject& p, const std::string& name) {
        const fs::path file = dir / name;
        test::writeSceneMovie(*p.slides().getItem(0), kMovieWidth, kMovieHeight, file);
        return file;
    }
};

TEST_F(ShapeMovieTest, ShapesReopenedFromTheFilePlayAtTheirPlaces) {
    SC_SKIP_WITHOUT_RUFFLE();
    {
        auto p = newProject(dir / "work");
        buildScene(*p);
        ASSERT_TRUE(test::isOk(p->saveToFile()));
        p->cleanup();
    }
    auto q = newProject(dir / "work2");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    const fs::path movie = exportMovie(*q, "shapes.swf");
    test::expectOutsideParserAccepts(movie);

    // One wrapper for the rectangle with its label at scale 1; the ellipse
    // is one shape of two sub-paths without one.
    const std::vector<std::string> found = probeMovie(movie);
    auto count = [&](const std::string& line) {
        return std::count(found.begin(), found.end(), line);
    };
    EXPECT_EQ(count("class scbase"), 1);
    EXPECT_EQ(count("label 0,0,0,0,1000000,1000000,"), 1);
    EXPECT_EQ(count("shape moves=1 lines=80"), 1) << "the rectangle, border 4 px";
    EXPECT_EQ(count("shape moves=2 lines="), 1) << "the ellipse with its hole";

    // Stage points: the rectangle's middle and border, the ellipse's middle,
    // and a point outside both.
    test::RuffleMovie m;
    m.swf = movie;
    const std::vector<std::pair<int, int>> points = {{170, 180}, {95, 180}, {470, 180}, {320, 20}};
    m.steps.append(test::waitFramesStep(10));
    m.steps.append(test::pixelsStep(points));
    m.steps.append(test::screenshotStep(dir / "shape_movie.png"));
    const test::RuffleResult r = test::playInRuffle(m);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    const std::vector<uint32_t> px = r.pixels(1);
    ASSERT_EQ(px.size(), points.size());
    auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto blue = [](uint32_t c) { return int(c & 0xFF); };
    // The red rectangle under the half-dark outer fill.
    EXPECT_NEAR(red(px[0]), 128, 20) << std::hex << px[0];
    EXPECT_LT(green(px[0]), 30) << std::hex << px[0];
    EXPECT_NEAR(blue(px[1]), 128, 20) << std::hex << px[1];
    EXPECT_LT(red(px[1]), 30) << std::hex << px[1];
    // Inside the hole the stage shows as it is; around it, darkened.
    EXPECT_NEAR(green(px[2]), 40, 4) << std::hex << px[2];
    EXPECT_NEAR(green(px[3]), 20, 4) << std::hex << px[3];
    if (fs::exists(dir / "shape_movie.png"))
        test::keepArtifact(dir / "shape_movie.png", "shape_movie.png");
}

} // namespace
} // namespace sc
