// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 export of the sample project rendered on the real canvas.
#include "../../common_ui/qt_app.h"
#include "common/frame_store.h"
#include "common/rich_text.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "media_probe.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "publishing/export_run.h"
#include "publishing/export_summary.h"
#include "publishing/html5_page.h"
#include "publishing/html_pages.h"
#include "publishing/video_export.h"
#include "publishing_test_support.h"
#include "ruffle_check.h"
#include "status_assert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The canvas of the main window, off screen at the sample's size.
class VideoOnCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, but TearDown still
        // runs. It then resets empty pointers, which does nothing.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // The application comes first because the canvas needs it. The view is built last, since
        // it is given the finished canvas by reference.
        test::application(true);
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        canvas->setFrameSize(test::kSampleWidth, test::kSampleHeight);
        view = std::make_unique<TSceneCanvasView>(*canvas);
    }
    void TearDown() override {
        // The view goes before the canvas it was built on, the reverse of the order in SetUp.
        view.reset();
        canvas.reset();
    }
    std::unique_ptr<T3DScene> canvas;
    std::unique_ptr<TSceneCanvasView> view;
};

// A yellow balloon over the lower left of the third scene, through its
// whole length.
constexpr QRect kBalloonArea(10, 150, 120, 80);

void addBalloon(TKSlide& scene) {
    auto* b = TKBase::construct<TKBalloon>(scene);
    b->assignNextNumber();
    b->setStyle("Custom");
    // TColor keeps red in its lowest byte, so 0x00FFFF is red and green without blue. The pixel
    // checks of the MP4 test rely on that yellow.
    b->setCustomBodyColor(TColor(0x00FFFF));
    b->setText(buildRTFFromText("Done", "Arial", 12, 0, kRtfAlignCenter, clBlack));
    // Object bounds count from the centre of the frame, while kBalloonArea counts from its top
    // left corner. In a frame 320 wide, x 10 would become 10 - 160 = -150.
    const float left = float(kBalloonArea.left() - test::kSampleWidth / 2);
    const float top = float(kBalloonArea.top() - test::kSampleHeight / 2);
    b->setBounds(
        {left, top, left + float(kBalloonArea.width()), top + float(kBalloonArea.height())});
    // Frames of a scene count from 1 and the end is included, so the balloon is there in whichever
    // frame of the scene is decoded.
    b->setStartFrame(1);
    b->setEndFrame(test::kSampleSceneFrames);
}

// Exports the project once, then checks the file from outside: its streams as the probe reports
// them, and two decoded frames. One frame is compared with the recorded picture of the first
// scene, the other is probed for the balloon drawn over the third.
TEST_F(VideoOnCanvas, Mp4OfTheSampleProjectShowsItsRecording) {
    {
        // Giving the view to the sample makes the export draw on the real canvas. The sample is
        // local to the test body, so it is gone before TearDown resets the view.
        test::SampleProject sample(view.get());
        addBalloon(sample.scene(2));
        // Counted from the project and not from the file, so the comparison with nb_frames below
        // shows a dropped or doubled frame.
        const uint32_t total = totalExportFrames(*sample.project, false);
        const TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
        test::RecordingProgress progress;
        ASSERT_TRUE(test::isOk(exportVideoFile(*sample.project, out, progress)));
        test::keepArtifact(out.file, "video_on_canvas.mp4");
        const auto v = test::probeMedia(out.file.string());
        EXPECT_EQ(v.at("codec_name"), "h264");
        EXPECT_EQ(v.at("profile"), "Main");
        EXPECT_EQ(v.at("nb_frames"), std::to_string(total));
        // The stream specifier a:0 picks the first audio stream; the probe without it describes
        // the video.
        EXPECT_EQ(test::probeMedia(out.file.string(), "a:0").at("codec_name"), "aac");
        // Frame 16 of the first scene: its recording, with the cursor and box.
        TKSlide& first = sample.scene(0);
        QImage recorded;
        // A recorded picture can stand for several frames, so frame 16 is first turned into the
        // index of the picture it shows.
        ASSERT_TRUE(first.getChangeImage(recorded, first.frames().frameIndexAt(16)));
        // Frame 16 has the zero-based index 15 and starts at 15 / 30 s. The time asked for lies
        // 0.4 frame earlier, 14.6 / 30 or about 0.487 s, off the exact boundary where rounding
        // could choose between neighbours.
        const QImage decoded = test::decodeVideoFrame(out.file.string(), 14.6 / 30,
                                                      test::kSampleWidth, test::kSampleHeight);
        // H.264 loses detail, so the pictures are compared by their mean difference with some
        // slack, not for equality.
        EXPECT_LT(test::meanDifference(decoded, recorded), 8.0);
        // The balloon of the third scene, in the middle of it.
        const int third = 2 * test::kSampleSceneFrames + test::kSampleTransitionFrames + 20;
        // Two scenes and one transition run before the third scene, so the index is their length
        // plus 20. As above, 0.4 frame is taken off the time.
        const QImage balloon = test::decodeVideoFrame(out.file.string(), (third - 0.4) / 30,
                                                      test::kSampleWidth, test::kSampleHeight);
        // The point lies inside the balloon, which covers x 10 to 129 and y 150 to 229, and 30
        // pixels left of its middle, where the text is centred.
        const QRgb body = balloon.pixel(40, 200);
        EXPECT_GT(qRed(body), 200);
        EXPECT_GT(qGreen(body), 200);
        EXPECT_LT(qBlue(body), 80);
        // Outside it the scene's background.
        const QRgb outside = balloon.pixel(kBalloonArea.right() + 20, 200);
        // QRect::right() is left + width - 1, here 129, so the point is at x 149, clear of the
        // balloon. The 12 levels of slack allow for the coding.
        EXPECT_LT(std::abs(qBlue(outside) - qBlue(test::sampleSceneColour(2))), 12);
    }
}

// Runs a whole export for each row and compares three accounts of it: the files on disk, the names
// the run reports and the lines of the summary.
TEST_F(VideoOnCanvas, ExportRunDeliversTheVideoFormats) {
    struct Row {
        uint8_t format;
        bool page;
        // The order counts, because the list is compared as a whole with targetFileNames().
        std::vector<std::string> files;
    };
    // Only the format 7 row takes its name from videoOptions.fileName; the others are named after
    // the project. With a page, format 9 delivers a poster, script and style files besides the
    // movie.
    for (const Row& r : {Row{7, false, {"video.wmv"}}, Row{9, false, {"sample.mp4"}},
                         Row{8, true, {"sample.html", "sample.swf", "sample.mp4"}},
                         Row{9,
                             true,
                             {"sample.html", "sample.png", "html5sc.js", "html5sc.css",
                              "html5sc.png", "sample.mp4"}}}) {
        // Without the cast a uint8_t would be printed as a character, not as a number.
        SCOPED_TRACE(int(r.format));
        // Each row gets its own project, so no settings carry over from the row before.
        test::SampleProject sample(view.get());
        addBalloon(sample.scene(2));
        TKProjectSettings& s = sample.project->settings();
        s.exportFormat = r.format;
        s.videoOptions.fileName = "video";
        s.swfInfo.withHtml = r.page;
        test::RecordingProgress progress;
        TMExport run(*sample.project, progress);
        // The run may fail without having reported an error, so errors[0] is read only when there
        // is one.
        ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
        for (const std::string& name : r.files)
            EXPECT_TRUE(fs::is_regular_file(fs::path(run.outputFolder()) / name)) << name;
        EXPECT_EQ(run.targetFileNames(), r.files);
        // The summary lists every file, the video among them with its size.
        const TKExportSummary summary =
            buildExportSummary(*sample.project, run.outputs(), run.outputFolder());
        std::vector<std::string> listed;
        std::string sizeLine;
        // File lines are told by their indent of six spaces, which is cut off. rfind(text, 0) == 0
        // matches only at the start of the line.
        for (const TKSummaryLine& line : summary.lines) {
            if (line.text.rfind("      ", 0) == 0)
                listed.push_back(line.text.substr(6));
            if (line.text.rfind("Size:", 0) == 0)
                sizeLine = line.text;
        }
        std::vector<std::string> files = r.files;
        // The summary of format 8 also lists the player's folder, which targetFileNames() leaves
        // out. It stands after the .html and .swf and before the .mp4, hence position 2.
        if (r.format == 8)
            files.insert(files.begin() + 2, kPagePlayerFolder);
        EXPECT_EQ(listed, files);
        // Format 7 writes a .wmv, so its size line has no .mp4 to name. For the others a missing
        // size line fails too, since nothing is found in the empty string.
        if (r.format != 7) {
            EXPECT_NE(sizeLine.find("(.mp4)"), std::string::npos) << sizeLine;
        }
    }
}

// The page's answer to a job of tests/tools/page_harness.mjs.
QJsonObject playPage(const fs::path& folder, const fs::path& work, const QJsonArray& steps) {
    const auto q = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    const fs::path job = work / "page-job.json";
    const QJsonObject o{{"folder", q(folder)},
                        {"page", "sample.html"},
                        {"chromium", q(test::ruffleSetup().chromium)},
                        {"timeoutMs", 60000},
                        {"steps", steps}};
    const QByteArray text = QJsonDocument(o).toJson();
    test::writeFile(job, std::vector<uint8_t>(text.begin(), text.end()));
    // The script lies beside the data directory. A trailing slash on dataDir() would break this,
    // as parent_path() would then strip only the slash.
    const fs::path harness = test::dataDir().parent_path() / "tools" / "page_harness.mjs";
    const auto r = test::runMediaTool(q(test::ruffleSetup().node),
                                      {"--experimental-websocket", q(harness), q(job)}, 180000);
    // Output that is no JSON object parses to an empty one. The raw output then goes into "error",
    // and as "ok" is missing the caller's assertion fails and prints it.
    QJsonObject answer = QJsonDocument::fromJson(r.out).object();
    if (answer.isEmpty())
        answer.insert("error", QString::fromUtf8(r.out + r.err));
    return answer;
}

QJsonObject waitFor(const QString& expression) {
    // A waiting step takes a place in the answer's step list as well, so it counts in the index
    // given to stepValue().
    return {{"waitFor", expression}};
}

QJsonObject evaluate(const QString& expression) {
    return {{"eval", expression}};
}

QJsonValue stepValue(const QJsonObject& answer, int index) {
    // A missing step or value yields an undefined QJsonValue at the end of this chain, so a short
    // answer fails the comparison instead of crashing the test.
    return answer.value("steps").toArray().at(index).toObject().value("value");
}

// A script expression, used both on its own and inside longer ones. It throws in the page while
// the container element does not exist.
const char* kState = "document.querySelector('.sc-video-container').getAttribute('data-sc-state')";

// Plays three versions of one page in turn: allowed on this host, locked to another domain, and
// behind a login. Only the first comes from a full export; the later two rewrite sample.html in
// the same folder and use the video already there.
TEST_F(VideoOnCanvas, Html5PagePlaysItsVideoInTheBrowser) {
    // playPage() takes its browser and its node program from the same ruffleSetup().
    SC_SKIP_WITHOUT_RUFFLE();
    test::SampleProject sample(view.get());
    TKProjectSettings& s = sample.project->settings();
    s.exportFormat = export_format::kMp4Html5;
    s.swfInfo.withHtml = true;
    // The page is served from this host: the player's hash of it must match.
    s.domainLock.enabled = true;
    s.domainLock.domain = "127.0.0.1";
    s.atEndAction = 6;
    // The script counts its runs instead of setting a flag, so waiting for exactly 1 also catches
    // an end action that has already run twice.
    s.atEndParamA = "window.endRuns = (window.endRuns || 0) + 1;";
    test::RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const fs::path folder = run.outputFolder();
    // The movie runs at 30 frames per second; dividing by 30.0 keeps the fraction.
    const double seconds = totalExportFrames(*sample.project, false) / 30.0;

    const QString video = "document.querySelector('video')";
    QJsonObject answer = playPage(
        folder, sample.dir.path(),
        {waitFor("window.endRuns === 1 && " + video + ".ended"),
         evaluate(QString("[%1, %2.duration, %2.currentTime, %2.videoWidth]").arg(kState, video))});
    // The answer is kept before the first assertion, so it is there to read when the page failed.
    const QByteArray played = QJsonDocument(answer).toJson();
    test::keepArtifact(std::vector<uint8_t>(played.begin(), played.end()),
                       "html5_page_played.json");
    ASSERT_TRUE(answer.value("ok").toBool()) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_TRUE(answer.value("errors").toArray().isEmpty())
        << QJsonDocument(answer).toJson().toStdString();
    const QJsonArray state = stepValue(answer, 1).toArray();
    EXPECT_EQ(state.at(0).toString(), "ended");
    // At 30 frames per second 0.1 s is a slack of three frames.
    EXPECT_NEAR(state.at(1).toDouble(), seconds, 0.1);
    EXPECT_NEAR(state.at(2).toDouble(), seconds, 0.1);
    // videoWidth is the width coded in the stream, whatever size the page gives the element.
    EXPECT_EQ(state.at(3).toInt(), test::kSampleWidth);

    // Locked to another domain: the page shows the lock's text and never
    // plays; a pre-set password lets the viewer in only when it is right.
    s.domainLock.domain = "www.example.org";
    const fs::path page = folder / "sample.html";
    ASSERT_TRUE(writeHtml5Page(*sample.project, page));
    // readyState 2 means that the current picture is loaded. An empty list of played ranges then
    // shows that the page held the video back, not that it was still loading.
    answer = playPage(folder, sample.dir.path(),
                      {waitFor(QString("%1 === 'locked' && %2.readyState >= 2").arg(kState, video)),
                       evaluate(QString("[document.querySelector('.sc-message').textContent, "
                                        "%1.played.length]")
                                    .arg(video))});
    ASSERT_TRUE(answer.value("ok").toBool()) << QJsonDocument(answer).toJson().toStdString();
    // The parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(stepValue(answer, 1).toArray(), (QJsonArray{"Invalid Domain", 0}));

    // The lock still names the other domain. It has to be off here, so that the login alone
    // accounts for the "locked" state below.
    s.domainLock.enabled = false;
    s.login.enabled = true;
    s.login.presetPassword = "Open Sesame";
    ASSERT_TRUE(writeHtml5Page(*sample.project, page));
    // requestSubmit() fires the form's submit event, which submit() would not. The message is read
    // in the same call, so a wrong password must be answered at once. The argument for %1 brings
    // its own quotes.
    const QString submit = "(() => { const f = document.querySelector('.sc-login'); "
                           "f.password.value = %1; f.requestSubmit(); "
                           "return document.querySelector('.sc-login-message').textContent; })()";
    // The first try differs from the password only in case and must leave the page locked. The
    // second is proved by the video reaching its end, so its own result at index 3 is not read.
    answer = playPage(folder, sample.dir.path(),
                      {waitFor("document.querySelector('.sc-login') !== null"),
                       evaluate(submit.arg("'open sesame'")), evaluate(kState),
                       evaluate(submit.arg("'Open Sesame'")),
                       waitFor("window.endRuns === 1 && " + video + ".ended")});
    ASSERT_TRUE(answer.value("ok").toBool()) << QJsonDocument(answer).toJson().toStdString();
    EXPECT_EQ(stepValue(answer, 1).toString(), "Wrong password");
    EXPECT_EQ(stepValue(answer, 2).toString(), "locked");
}

} // namespace
} // namespace sc
