// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/video_import.h"

#include "clip_fixtures.h"
#include "common/frame_store.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

using namespace sc;

namespace {

// Checks how a video is probed and imported into a frame store and an MP3 clip, with its progress,
// its cancelling and its error texts. The fixture has ffmpeg make the source videos once, and a
// test skips itself when they are not there. Imports write to a temporary folder while
// RecordingProgress collects positions and errors, and the results are compared with ffmpeg's own
// decode and with times worked out from the rates. The size and rate below must stay equal to
// those in the testsrc argument of SetUpTestSuite.
constexpr int kWidth = 320, kHeight = 240, kFps = 25;

// A progress window that remembers what it was told.
class RecordingProgress : public VideoImportProgress {
public:
    void setPosition(double percent) override { positions.push_back(percent); }
    // Cancelling is derived from the number of positions reported so far. With cancelAfter at 2 it
    // turns true once the third position has arrived, and a negative value never cancels.
    bool cancelled() const override {
        return cancelAfter >= 0 && int(positions.size()) > cancelAfter;
    }
    void showError(const std::string& text) override { errors.push_back(text); }

    std::vector<double> positions;
    std::vector<std::string> errors;
    int cancelAfter = -1;
};

// The videos: 1 s of the test pattern at 25 frames per second, with and
// without a 440 Hz stereo sound at 44100 Hz, and the tool's own decode of the
// first frames. Every test runs in a process of its own, so they are made
// once into the temporary folder and shared.
class VideoImport : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The user id in the name keeps the folders of several users of one machine apart.
        const std::filesystem::path cache =
            std::filesystem::temp_directory_path() /
            ("sc-video-import-fixtures-1-" + std::to_string(getuid()));
        // The folder appears under this name only by the rename below, after both ffmpeg runs
        // succeeded, so finding this one file stands for the whole set.
        if (!std::filesystem::exists(cache / "frames.raw")) {
            // Made under a private name and renamed, so parallel tests never
            // see half-written files.
            std::string pattern =
                (std::filesystem::temp_directory_path() / "sc-video-import.XXXXXX").string();
            // mkdtemp writes the final name over the X characters, which is why it gets the
            // string's own buffer. On failure s_ready stays false and the tests are skipped.
            if (!mkdtemp(pattern.data()))
                return;
            // path() builds on s_dir, so it has to point to the private folder while ffmpeg
            // writes. It is set to the shared folder afterwards.
            s_dir = pattern;
            // The first run makes both movies from one pattern, and the second, started only if
            // the first succeeded, decodes three frames of av.mp4. Three are enough because the
            // tests look at frames 0, 1 and 2 only.
            const bool made = runFfmpeg({"-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=320x240:rate=25:duration=1",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=44100:duration=1",
                                         "-map",
                                         "0:v",
                                         "-map",
                                         "1:a",
                                         "-ac",
                                         "2",
                                         "-c:v",
                                         "mpeg4",
                                         "-q:v",
                                         "2",
                                         "-c:a",
                                         "aac",
                                         path("av.mp4"),
                                         "-map",
                                         "0:v",
                                         "-c:v",
                                         "mpeg4",
                                         "-q:v",
                                         "2",
                                         path("silent.mp4")}) &&
                              runFfmpeg({"-i", path("av.mp4"), "-frames:v", "3", "-f", "rawvideo",
                                         "-pix_fmt", "bgra", path("frames.raw")});
            // With an error code the rename does not throw when a parallel process has already put
            // its filled folder there. That folder is then used instead.
            std::error_code error;
            if (made)
                std::filesystem::rename(s_dir, cache, error);
            // After a successful rename nothing is left under the private name and this does
            // nothing. Otherwise it removes the leftover copy.
            std::filesystem::remove_all(s_dir, error);
        }
        // Readiness is judged by the file itself, so it does not matter which process made it.
        s_dir = std::filesystem::absolute(cache);
        s_ready = std::filesystem::exists(s_dir / "frames.raw");
    }

    void SetUp() override {
        if (!s_ready)
            GTEST_SKIP() << "ffmpeg could not make the test videos";
    }

    // The list is taken by value because the common options are put in front of it. Prepending in
    // reverse order gives "-loglevel error -y" ahead of the caller's arguments.
    static bool runFfmpeg(QStringList args) {
        args.prepend("-y");
        args.prepend("error");
        args.prepend("-loglevel");
        const auto result = test::runTool("ffmpeg", args);
        return result.started && result.exitCode == 0;
    }
    static QString path(const char* name) {
        return QString::fromStdString((s_dir / name).string());
    }
    static std::string file(const char* name) { return (s_dir / name).string(); }

    // Frame n of the tool's own decode.
    static QImage toolFrame(int n) {
        const std::vector<uint8_t> raw = test::readFile(s_dir / "frames.raw");
        // One frame takes 320 * 240 * 4 = 307200 bytes, so frame 2 starts at byte 614400.
        const size_t size = size_t(kWidth) * kHeight * 4;
        QImage image(kWidth, kHeight, QImage::Format_ARGB32);
        // A file too short for frame n gives a null picture, which largestDifference then reports
        // as 256 because the sizes differ.
        if (raw.size() < size * (n + 1))
            return QImage();
        // One copy covers the whole picture because rows of 32-bit pixels need no padding. The
        // bgra byte order matches Format_ARGB32 on a little-endian machine.
        std::memcpy(image.bits(), raw.data() + size * n, size);
        return image;
    }

    static std::filesystem::path s_dir;
    static bool s_ready;
};

std::filesystem::path VideoImport::s_dir;
bool VideoImport::s_ready = false;

// Largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // 256 is more than two bytes can differ, so a wrong size fails whatever the tolerance is.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* pa = a.constScanLine(y);
        const uint8_t* pb = b.constScanLine(y);
        // Four bytes are compared for each pixel, alpha included, so both pictures must be in a
        // 32-bit format.
        for (int i = 0; i < a.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(pa[i]) - int(pb[i])));
    }
    return largest;
}

} // namespace

TEST_F(VideoImport, ProbesSizeRateAndSound) {
    // The outputs start at values that differ from the expected ones, so the checks prove that
    // they were written.
    int width = -1, height = -1, rate = -1;
    bool audio = false;
    EXPECT_TRUE(probeVideo(file("av.mp4"), width, height, audio, rate));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(rate, kFps);
    EXPECT_TRUE(audio);
    EXPECT_TRUE(probeVideo(file("silent.mp4"), width, height, audio, rate));
    EXPECT_FALSE(audio);
    // What is no video leaves the starting values.
    EXPECT_FALSE(probeVideo(file("frames.raw"), width, height, audio, rate));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(audio);
    EXPECT_EQ(rate, 1);
}

TEST_F(VideoImport, TakesFramesAtTheSlowerRate) {
    struct Case {
        int rate;
        int records;
        double step; // frames at 30 per second between imported frames
        int extra;
        // At rate 10 the second record lies at 100 ms, when the 40 ms frame number 2 (80 to 120
        // ms) is showing. At the video's own rate it is frame 1.
        int toolFrameOfRecord1;
    };
    // Rate 10 takes a frame every 100 ms; rates above the video's own 25 take
    // every 40 ms frame.
    const Case cases[] = {{10, 10, 3.0, 2, 2}, {30, 25, 1.2, 0, 1}, {0, 25, 1.2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TKFMFile frames;
        test::TempDir out;
        frames.setFileName((out / "scene").string());
        RecordingProgress progress;
        ASSERT_TRUE(
            test::isOk(importVideoFrames(file("av.mp4"), c.rate, frames, 0, 100, &progress)));
        EXPECT_TRUE(progress.errors.empty());
        ASSERT_EQ(frames.count(), c.records);
        // Times count from 1 in steps of 1/30 s. A step of 3 gives 1, 4, 7, and a step of 1.2
        // gives 1, 2, 3, 5, 6, because 3.6 rounds to 4.
        for (int i = 0; i < c.records; ++i)
            EXPECT_EQ(frames.getFrameTime(i), std::nearbyint(i * c.step) + 1) << i;
        // The last time and the extra frames add up to the 30 movie frames of one second: 28 + 2
        // at rate 10, and 30 + 0 at the video's own rate.
        EXPECT_EQ(frames.extraFrames(), c.extra);
        // back() on an empty vector is undefined, so this check has to stop the test first.
        ASSERT_FALSE(progress.positions.empty());
        EXPECT_DOUBLE_EQ(progress.positions.back(), 100.0);
        EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));

        // The picture at a time is the video frame shown then.
        QImage picture;
        ASSERT_TRUE(frames.getFrame(picture, 0));
        // A difference of 2 levels leaves room for rounding in the colour conversion, but not for
        // a neighbouring frame of the moving pattern.
        EXPECT_LE(largestDifference(picture, toolFrame(0)), 2);
        ASSERT_TRUE(frames.getFrame(picture, 1));
        EXPECT_LE(largestDifference(picture, toolFrame(c.toolFrameOfRecord1)), 2);
        EXPECT_EQ(qAlpha(picture.pixel(5, 5)), 255);
    }
}

TEST_F(VideoImport, SoundBecomesTheCanonicalClip) {
    test::TempDir out;
    const auto clip = out / "clip.mp3";
    RecordingProgress progress;
    // The sound gets only the part of the bar from 75 to 100, so its positions must stay inside
    // that range.
    ASSERT_TRUE(test::isOk(importVideoAudio(file("av.mp4"), clip.string(), 75, 100, &progress)));
    test::expectCanonicalClip(clip);
    test::keepArtifact(clip, "video-import-sound.mp3");
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_GE(progress.positions.front(), 75.0);
    EXPECT_LE(progress.positions.back(), 100.0);

    // The 1 s tone, mixed to mono and resampled, lasts 1 s within one movie
    // frame; the codec's delay and padding are silent.
    const test::Decoded decoded = test::decodeMp3(clip);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.rate, 22050);
    EXPECT_EQ(decoded.channels, 1);
    // The threshold separates the tone from the faint sound that the codec leaves around it.
    const auto loud = [](int16_t s) { return std::abs(int(s)) > 1000; };
    const auto first = std::find_if(decoded.first.begin(), decoded.first.end(), loud);
    const auto last = std::find_if(decoded.first.rbegin(), decoded.first.rend(), loud);
    // Once one loud sample is found, the backward search must have found one too, so both
    // iterators can be used below.
    ASSERT_NE(first, decoded.first.end());
    // The distance from rend() to last is the index of the last loud sample plus one. With loud
    // samples from 1000 to 23049 this gives 23050 - 1000 = 22050 samples, or 1.0 s.
    const double seconds =
        double(decoded.first.rend() - last - (first - decoded.first.begin())) / 22050.0;
    EXPECT_NEAR(seconds, 1.0, 1.0 / 30);
}

TEST_F(VideoImport, WholeImportSplitsTheBarAndReportsFailures) {
    test::TempDir out;
    {
        TKFMFile frames;
        frames.setFileName((out / "a").string());
        RecordingProgress progress;
        // Both flags start as true, so the import must clear them itself.
        bool videoFailed = true, audioFailed = true;
        importVideoFile(file("av.mp4"), frames, 10, true, (out / "a.mp3").string(), 0, 100,
                        videoFailed, audioFailed, &progress);
        EXPECT_FALSE(videoFailed);
        EXPECT_FALSE(audioFailed);
        EXPECT_TRUE(progress.errors.empty());
        EXPECT_EQ(frames.count(), 10);
        EXPECT_TRUE(std::filesystem::exists(out / "a.mp3"));
        // The picture fills the bar to 75, the sound the rest.
        EXPECT_NE(std::find(progress.positions.begin(), progress.positions.end(), 75.0),
                  progress.positions.end());
        EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
        EXPECT_DOUBLE_EQ(progress.positions.back(), 100.0);
    }
    struct Case {
        const char* name;
        const char* source;
        const char* audio;
        bool videoFailed;
        bool audioFailed;
        std::vector<std::string> errors;
    };
    // The halves fail separately: a missing video does not keep the sound from being tried, and a
    // video without sound still delivers its pictures. A blank clip name fails the sound without
    // any message. With an empty source the "Video - error code" line is absent, but the stream
    // error still comes.
    const Case cases[] = {
        {"missing file",
         "missing.mp4",
         "b.mp3",
         true,
         true,
         {"Video - error code 2", "Audio - error code 3", "Video stream error"}},
        {"no sound", "silent.mp4", "b.mp3", false, true, {"Audio - error code 2"}},
        {"no clip name", "av.mp4", "  ", false, true, {}},
        {"no file name", "", "b.mp3", true, true, {"Audio - error code 3", "Video stream error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKFMFile frames;
        frames.setFileName((out / "b").string());
        RecordingProgress progress;
        bool videoFailed = false, audioFailed = false;
        // Only real clip names get the temporary folder in front, so the blank name reaches the
        // import as it is.
        const std::string audio = std::string(c.audio).find(".mp3") != std::string::npos
                                      ? (out / c.audio).string()
                                      : c.audio;
        // An empty source is passed on as an empty string, because file("") would give the path of
        // the fixture folder.
        importVideoFile(*c.source ? file(c.source) : "", frames, 10, true, audio, 0, 100,
                        videoFailed, audioFailed, &progress);
        EXPECT_EQ(videoFailed, c.videoFailed);
        EXPECT_EQ(audioFailed, c.audioFailed);
        EXPECT_EQ(progress.errors, c.errors);
        EXPECT_FALSE(std::filesystem::exists(out / "b.mp3"));
    }
}

TEST_F(VideoImport, CancelStopsBothHalves) {
    test::TempDir out;
    TKFMFile frames;
    frames.setFileName((out / "c").string());
    RecordingProgress progress;
    // The third reported position triggers the cancel, well before the 25 frames that rate 0 would
    // import.
    progress.cancelAfter = 2;
    bool videoFailed = false, audioFailed = false;
    importVideoFile(file("av.mp4"), frames, 0, true, (out / "c.mp3").string(), 0, 100, videoFailed,
                    audioFailed, &progress);
    // A cancel during the picture half counts as a failed video, yet no error text is shown and
    // the three frames already stored remain.
    EXPECT_TRUE(videoFailed);
    EXPECT_FALSE(audioFailed); // never tried
    EXPECT_EQ(frames.count(), 3);
    EXPECT_TRUE(progress.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(out / "c.mp3"));
}

TEST_F(VideoImport, RefusesListsThatOpenOtherFiles) {
    // Both lists would open the video beside them if lists were read.
    test::TempDir out;
    // The copy is a good video right beside the lists, so a reader that followed them would
    // succeed and the test would notice.
    std::filesystem::copy_file(file("av.mp4"), out / "target.mp4");
    // The first list carries a video's extension over concat text, so the file name alone cannot
    // decide. The second is an HLS playlist.
    const std::pair<const char*, std::string> lists[] = {
        {"list.mp4", "ffconcat version 1.0\nfile 'target.mp4'\n"},
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                          (out / "target.mp4").string() + "\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& [name, text] : lists) {
        SCOPED_TRACE(name);
        test::writeFile(out / name, std::vector<uint8_t>(text.begin(), text.end()));
        int width = 0, height = 0, rate = 0;
        bool audio = false;
        EXPECT_FALSE(probeVideo((out / name).string(), width, height, audio, rate));
        TKFMFile frames;
        frames.setFileName((out / "d").string());
        const Status imported = importVideoFrames((out / name).string(), 10, frames, 0, 100);
        // The refusal is reported as a video that cannot be opened, like any other source that
        // fails to open.
        EXPECT_EQ(imported.message(),
                  "Video - error code " + std::to_string(video_error::kVideoCannotOpen));
        EXPECT_EQ(frames.count(), 0);
    }
}
