// SPDX-License-Identifier: GPL-3.0-or-later
// The exported movie and its page played in the SWF player: the movie
// advances, shows the recorded frames at their times, and carries the
// narration.
#include "publishing/export_run.h"

#include "publishing_test_support.h"
#include "ruffle_check.h"
#include "swf_check.h"
#include "take_contents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::SampleProject;

// The sample project exported to the Flash format with its page.
struct Exported {
    // Runs the whole export during construction. A constructor cannot use the ASSERT macros
    // usefully for its caller, so the result is kept in ok and each test asserts it before it
    // touches folder. The run object is local, hence the copy of its output folder.
    Exported() {
        TMExport run(*sample.project, progress);
        ok = run.run();
        folder = run.outputFolder();
    }
    SampleProject sample;
    RecordingProgress progress;
    bool ok = false;
    fs::path folder;
};

// Turns pairs into one JSON object for the player's step list. A key given twice keeps its last
// value, because insert replaces.
QJsonObject step(std::initializer_list<std::pair<QString, QJsonValue>> fields) {
    QJsonObject o;
    for (const auto& [k, v] : fields)
        o.insert(k, v);
    return o;
}

// Compares red, green and blue one by one and ignores alpha. Each channel may be off by the
// tolerance, inclusive: with 12, a wanted 255 accepts 243 and refuses 242. The slack is for lossy
// drawing and blending, so a single bad channel still fails.
bool near(uint32_t argb, QRgb expected, int tolerance) {
    return std::abs(int((argb >> 16) & 0xFF) - qRed(expected)) <= tolerance &&
           std::abs(int((argb >> 8) & 0xFF) - qGreen(expected)) <= tolerance &&
           std::abs(int(argb & 0xFF) - qBlue(expected)) <= tolerance;
}

// Eight digits and the terminator fit the buffer. Leading zeros are kept, so 0x00FF00 prints as
// 0000FF00 and the channels line up in failure messages.
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// All player steps are queued first and run in one go. The checks afterwards find each answer by
// its position in the queue, so the order of the append calls and the index arithmetic below must
// change together.
TEST(ExportPlayback, MovieShowsTheRecordedFramesAtTheirTimes) {
    SC_SKIP_WITHOUT_RUFFLE();
    Exported e;
    ASSERT_TRUE(e.ok) << (e.progress.errors.empty() ? "" : e.progress.errors[0]);
    const fs::path swf = e.folder / "sample.swf";

    // Movie frame, scene and recorded change shown there.
    struct Shot {
        int frame;
        int scene;
        int change;
    };
    // Length of the first scene plus its transition, the frame offset at which the second scene
    // starts.
    const int scene2 = test::kSampleSceneFrames + test::kSampleTransitionFrames;
    // With S scene frames and T transition frames, the last two entries are S + T + 5 and 2S + T +
    // 25. T is counted once, so the third scene is expected to follow the second directly.
    const Shot shots[] = {{5, 0, 0},
                          {15, 0, 1},
                          {35, 0, 2},
                          {test::kSampleSceneFrames + test::kSampleTransitionFrames + 5, 1, 0},
                          {test::kSampleSceneFrames + scene2 + 25, 2, 2}};
    // Points inside the background and the squares, away from the cursor.
    const std::vector<std::pair<int, int>> points = {{10, 120}, {40, 40}, {100, 40}, {160, 40}};
    const QPoint box(80, 180); // the yellow box of the first scene

    test::RuffleMovie movie;
    movie.swf = swf;
    // Step 0 lets the movie run by itself before anything seeks. If it never reaches frame 5, the
    // wait ends after 15 seconds and its "ok" value is checked below.
    movie.steps.append(
        step({{"waitCall", "scmoviecurrentframe"}, {"atLeast", 5}, {"timeoutMs", 15000}}));
    // Step 1 stops playback, so that each later seek stays on its frame while the pixels are read.
    movie.steps.append(test::callStep("scstopmovie"));
    // The box goes in last: the first points.size() answers then match points by index, and
    // got.back() is the box.
    std::vector<std::pair<int, int>> all = points;
    all.push_back({box.x(), box.y()});
    const test::TempDir shotsDir;
    for (const Shot& s : shots) {
        // Each shot adds exactly five steps: seek, wait, ask the frame number, read pixels, take a
        // screenshot.
        movie.steps.append(test::callStep("scgotoframe", QJsonArray{s.frame}));
        // A few frames pass between the seek and the reading, so the pixels come from the new
        // frame and not from the picture drawn before it.
        movie.steps.append(test::waitFramesStep(6));
        movie.steps.append(test::callStep("scmoviecurrentframe"));
        movie.steps.append(test::pixelsStep(all));
        movie.steps.append(
            test::screenshotStep(shotsDir / ("frame" + std::to_string(s.frame) + ".png")));
    }
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    EXPECT_TRUE(r.step(0).value("ok").toBool()) << "the movie does not advance: " << r.describe();

    for (size_t i = 0; i < std::size(shots); ++i) {
        const Shot& s = shots[i];
        // Two steps come before the shots and each shot has five. For i = 2 the base is 12: seek
        // 12, wait 13, frame number 14, pixels 15, screenshot 16.
        const int base = 2 + int(i) * 5;
        // Kept before the comparisons, so the picture is there to look at when one of them ends
        // the test.
        test::keepArtifact(shotsDir / ("frame" + std::to_string(s.frame) + ".png"),
                           "ExportPlayback.frame" + std::to_string(s.frame) + ".png");
        EXPECT_EQ(r.value(base + 2).toInt(), s.frame);
        const std::vector<uint32_t> got = r.pixels(base + 3);
        // Must be an ASSERT: the loop indexes got by point and back() needs at least one element.
        ASSERT_EQ(got.size(), all.size());
        const QImage expected = test::sampleFrame(s.scene, s.change);
        for (size_t p = 0; p < points.size(); ++p) {
            const QRgb want = expected.pixel(points[p].first, points[p].second);
            EXPECT_TRUE(near(got[p], want, 12))
                << "frame " << s.frame << " at " << points[p].first << "," << points[p].second
                << ": " << hex(got[p]) << " instead of " << hex(want);
        }
        // In the first scene the box is expected in literal yellow, not in the colour of the
        // sample picture. Later scenes have to match their own picture at this spot.
        const QRgb boxWant = s.scene == 0 ? qRgb(255, 255, 0) : expected.pixel(box);
        EXPECT_TRUE(near(got.back(), boxWant, 12))
            << "frame " << s.frame << " box: " << hex(got.back()) << " instead of " << hex(boxWant);
    }
}

TEST(ExportPlayback, PagePlaysTheMovieWithThePlayerBesideIt) {
    SC_SKIP_WITHOUT_RUFFLE();
    Exported e;
    ASSERT_TRUE(e.ok) << (e.progress.errors.empty() ? "" : e.progress.errors[0]);
    // The page loads its player from this folder, so without the script the steps below could not
    // say anything about the movie.
    ASSERT_TRUE(fs::exists(e.folder / "ruffle" / "ruffle.js"));

    // The harness's own page serves the export folder beside the movie;
    // the first step opens the exported page from there.
    const char* frameOfPage = test::kPageMovieFrameScript;
    test::RuffleMovie movie;
    movie.swf = e.folder / "sample.swf";
    // The steps are numbered as they are appended: 0 opens the page, 1 waits, 2 and 3 read the
    // frame, 4 reads the tag, 5 stops the movie and measures it, 6 waits, 7 takes the screenshot.
    // The r.value calls below rely on this.
    movie.options.insert("folder", QString::fromStdString(e.folder.string()));
    movie.options.insert("timeoutMs", 30000);
    // Setting location.href only starts the navigation, which is why a wait follows before any
    // script looks for the movie element.
    movie.steps.append(step({{"eval", "(() => { location.href = 'sample.html'; return 1; })()"}}));
    movie.steps.append(test::waitStep(1500));
    // The frame is read twice with the same script. The second value must be strictly larger,
    // which a movie stuck on one frame cannot give.
    movie.steps.append(step({{"eval", frameOfPage}}));
    movie.steps.append(step({{"eval", frameOfPage}}));
    movie.steps.append(step({{"eval", "document.getElementById('media').tagName"}}));
    // Held at frame 5: the first scene's first change, where the page shows
    // the movie.
    movie.steps.append(step({{"eval", "(() => { const p = document.getElementById('media');"
                                      " p.scstopmovie(); p.scgotoframe(5);"
                                      " const r = p.getBoundingClientRect();"
                                      " return [Math.round(r.left), Math.round(r.top)]; })()"}}));
    // Time for the seek to frame 5 to be drawn before the screenshot.
    movie.steps.append(test::waitStep(500));
    const test::TempDir shot;
    movie.steps.append(test::screenshotStep(shot / "page.png"));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(r.runError().isEmpty()) << r.describe();
    EXPECT_TRUE(r.errors().isEmpty()) << r.describe();
    test::keepArtifact(shot / "page.png", "ExportPlayback.page.png");
    const int first = r.value(2).toInt();
    const int later = r.value(3).toInt();
    EXPECT_GE(first, 2) << r.describe();
    EXPECT_GT(later, first) << r.describe();
    // tagName comes in upper case for elements of an HTML page, so it is lowered first. The name
    // shows that the player's own element stands where the page put the movie.
    EXPECT_EQ(r.value(4).toString().toLower(), "ruffle-embed") << r.describe();
    const QJsonArray at = r.value(5).toArray();
    ASSERT_EQ(at.size(), 2) << r.describe();
    const QImage page(QString::fromStdString((shot / "page.png").string()));
    ASSERT_FALSE(page.isNull());
    const QImage expected = test::sampleFrame(0, 0);
    for (const QPoint p : {QPoint(10, 120), QPoint(40, 40), QPoint(100, 40)}) {
        // Moves a movie point by the element's corner in the window. With the corner at (8, 60),
        // movie point (40, 40) is looked up at (48, 100). This holds while one movie pixel covers
        // one pixel of the screenshot.
        const QPoint onPage = p + QPoint(at[0].toInt(), at[1].toInt());
        ASSERT_TRUE(page.rect().contains(onPage));
        EXPECT_TRUE(near(page.pixel(onPage), expected.pixel(p), 12))
            << "at " << p.x() << "," << p.y() << ": " << hex(page.pixel(onPage));
    }
}

// Needs no player: the sound stream is taken out of the movie file, decoded, and measured in
// samples.
TEST(ExportPlayback, NarrationIsInTheMovie) {
    Exported e;
    ASSERT_TRUE(e.ok) << (e.progress.errors.empty() ? "" : e.progress.errors[0]);
    const test::TempDir dir;
    const fs::path mp3 = dir / "stream.mp3";
    const test::SwfListing l = test::listSwf(e.folder / "sample.swf", mp3);
    ASSERT_TRUE(l.ok) << l.output;
    test::keepArtifact(mp3, "ExportPlayback.narration.mp3");
    const test::Decoded d = test::decodeMp3(mp3);
    ASSERT_TRUE(d.ok);
    ASSERT_FALSE(d.first.empty());
    // The tone sounds from its start frame for its second; the stream holds
    // silence around it.
    size_t firstLoud = d.first.size(), lastLoud = 0;
    // The start values are chosen for a silent stream: firstLoud stays at the size and lastLoud at
    // 0, so the ASSERT below fails before their unsigned difference can wrap round.
    for (size_t i = 0; i < d.first.size(); ++i)
        if (std::abs(int(d.first[i])) > 3000) {
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
    ASSERT_LT(firstLoud, lastLoud);
    const double frame = 1.0 / 30.0;
    const double rate = double(d.rate);
    // Only the outermost loud samples count, since a tone passes through quiet values in every
    // cycle. The tolerance is one movie frame, about 33 ms.
    EXPECT_NEAR((lastLoud - firstLoud) / rate, 1.0, frame);
    // Movie frames count from 1, so frame N begins at (N - 1) / 30 seconds: a start at frame 31
    // would mean 1.0 second.
    EXPECT_NEAR(firstLoud / rate, (SampleProject::kNarrationStart - 1) * frame, frame);
}

TEST(ExportPlayback, ATenMinuteTakeOfContinuousChangeExportsAndPlays) {
    SC_SKIP_WITHOUT_RUFFLE();
    // Ten minutes at 30 frames a second of a window that changes whole every
    // frame: 18,000 picture changes in one scene.
    constexpr int kFrames = 10 * 60 * 30;
    const QRect window(100, 80, 64, 48);
    SampleProject sample;
    // With the sample scenes left out, the new scene is the whole movie, and a movie frame number
    // can be used directly as a time in the scene further down.
    for (int i = 0; i < 3; ++i)
        sample.scene(i).setIncluded(false);
    sample.project->settings().swfInfo.withHtml = false;
    TKSlide& slide = *sample.project->addScene();
    slide.setName("Ten minutes");
    {
        test::TakeScreen screen(test::TakeContent::Moving3D,
                                QSize(test::kSampleWidth, test::kSampleHeight), window);
        // Picture n is stored at time 1.0 + n, so the pictures take the times 1 to 18,000, one for
        // each movie frame.
        for (int n = 0; n < kFrames; ++n)
            ASSERT_TRUE(
                slide.frames().addFrame(screen.frame(n), TKFrameRecord::kFormatRaw, 1.0 + n));
        slide.frames().setLength(kFrames);
    }
    // Shows that each picture was kept as a change of its own; merged ones would make the movie
    // much easier than intended.
    ASSERT_EQ(slide.frames().count(), kFrames);
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors.back());
    const fs::path swf = fs::path(run.outputFolder()) / "sample.swf";
    ASSERT_TRUE(fs::exists(swf));

    // Late frames show their pictures: inside the turning window and on the
    // still desktop around it.
    const int shots[] = {1800, 9001, 17950};
    // The window covers x 100 to 163 and y 80 to 127. The first four points lie inside it and the
    // last two, (20, 20) and (300, 220), outside.
    const std::vector<std::pair<int, int>> points = {{105, 85}, {130, 100}, {160, 125},
                                                     {120, 95}, {20, 20},   {300, 220}};
    test::RuffleMovie movie;
    movie.swf = swf;
    movie.options.insert("timeoutMs", 60000);
    // The renderer the exported page asks for: the canvas renderer keeps a
    // canvas for each of the movie's 18,000 bitmaps and gives up long before.
    movie.options.insert("config", QJsonObject{{"preferredRenderer", "wgpu-webgl"}});
    movie.steps.append(
        step({{"waitCall", "scmoviecurrentframe"}, {"atLeast", 5}, {"timeoutMs", 60000}}));
    movie.steps.append(test::callStep("scstopmovie"));
    for (const int frame : shots) {
        movie.steps.append(test::callStep("scgotoframe", QJsonArray{frame}));
        movie.steps.append(test::waitFramesStep(8));
        movie.steps.append(test::callStep("scmoviecurrentframe"));
        movie.steps.append(test::pixelsStep(points));
    }
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    for (size_t i = 0; i < std::size(shots); ++i) {
        SCOPED_TRACE("movie frame " + std::to_string(shots[i]));
        // Four steps per shot here, as no screenshot is taken. The last shot has base 10, with its
        // frame number in step 12 and its pixels in step 13.
        const int base = 2 + int(i) * 4;
        EXPECT_EQ(r.value(base + 2).toInt(), shots[i]);
        QImage expected;
        // The expected picture is read back from the recording, so the comparison covers the
        // export and the playing, not the drawing of the test window.
        ASSERT_TRUE(slide.frames().getFrame(expected, slide.frames().frameIndexAt(shots[i])));
        const std::vector<uint32_t> got = r.pixels(base + 3);
        ASSERT_EQ(got.size(), points.size()) << r.describe();
        for (size_t p = 0; p < points.size(); ++p) {
            const QRgb want = expected.pixel(points[p].first, points[p].second);
            EXPECT_TRUE(near(got[p], want, 16))
                << "at " << points[p].first << "," << points[p].second << ": " << hex(got[p])
                << " instead of " << hex(want);
        }
    }
}

} // namespace
} // namespace sc
