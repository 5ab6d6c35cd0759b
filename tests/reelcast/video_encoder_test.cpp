// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/video_encoder.h"

#include "media_probe.h"
#include "reelcast/frame_recorder.h"
#include "reelcast/sound_recorder.h"
#include "reelcast/video_data.h"
#include "test_support.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace sc::reelcast {
namespace {

namespace fs = std::filesystem;

// Builds short synthetic recordings, encodes them, and reads the results back to check codec,
// size, length, picture and sound. record() fills a temporary folder with a frame store and, if
// asked, a WAV; jobFor() points an EncodeJob at those same file names, so the two must agree on
// "_rec" and "_audio.wav". encodeRecording() then writes the output, which the media probe, frame
// decoder and ffmpeg examine. The frame rate here sets the colour steps, the tone length and the
// job's rate alike. The last tests cover cancelling and failing jobs.
constexpr int kFps = 12;

// What frame `f` of a recorded movie shows: a colour a second and a square
// moving two pixels a frame.
QImage moviePicture(int w, int h, int f) {
    QImage image(w, h, QImage::Format_RGB32);
    // Integer division holds one hue for twelve frames: frames 60 to 71 give 5 * 36 = 180. The
    // remainder keeps the hue within the 0 to 359 that fromHsv accepts.
    image.fill(QColor::fromHsv((f / kFps) * 36 % 360, 180, 200));
    // The painter is a temporary, so it has ended by the semicolon and the image can be returned.
    QPainter(&image).fillRect(f * 2, h / 3, 40, 40, Qt::white);
    return image;
}

// A recording of `frames` frames as the capture leaves it, with a WAV whose
// tone starts at 2 s.
void record(const fs::path& folder, int w, int h, int frames, bool sound = true) {
    // The ASSERT macros return from the function they stand in, so they need one that returns
    // void.
    auto sink = createStoreSink((folder / "_rec").string());
    for (int f = 0; f < frames; ++f)
        ASSERT_TRUE(sink->add(moviePicture(w, h, f), f)) << sink->error();
    // Frame times count from 0, so 120 frames finish at 119.
    ASSERT_TRUE(sink->finish(frames - 1)) << sink->error();
    if (!sound)
        return;
    SoundRecorder rec;
    ASSERT_TRUE(rec.start(folder / "_temp"));
    std::vector<int16_t> tone;
    // The tone fills what is left after two silent seconds: 120 frames give 10 - 2 = 8 s, 36
    // frames give 1 s.
    for (int i = 0; i < 44100 * (frames / kFps - 2); ++i) {
        const auto v = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 44100.0)));
        // The value is stored twice, once for each channel of the interleaved stereo block.
        tone.push_back(v);
        tone.push_back(v);
    }
    // The block is placed 2 * 44100 samples in, which is the 2 s mark. Its size is in bytes, two
    // for each 16-bit value.
    rec.addBlock(2 * 44100, 44100, 2, reinterpret_cast<const uint8_t*>(tone.data()),
                 tone.size() * 2);
    // The length is given in milliseconds: 120 frames at 12 a second make 10000.
    ASSERT_TRUE(rec.stop(folder / "_audio.wav", frames * 1000.0 / kFps));
}

// The WAV path is set even when record() made no sound, so tests of silent recordings clear it.
EncodeJob jobFor(const fs::path& folder, OutputType type, const std::string& name) {
    EncodeJob job;
    job.storeBase = folder / "_rec";
    job.wavFile = folder / "_audio.wav";
    job.output = folder / name;
    job.type = type;
    job.fps = kFps;
    return job;
}

// One output type with its file name and the codec names the probe should report for its streams.
struct OutputCase {
    OutputType type;
    const char* file;
    const char* video;
    const char* audio;
};

class EncodeOutputs : public testing::TestWithParam<OutputCase> {};

TEST_P(EncodeOutputs, ATenSecondRecordingAtTwelveGivesTenSecondsAtTwelve) {
    const OutputCase& c = GetParam();
    test::TempDir dir;
    record(dir.path(), 320, 240, 120);
    std::vector<double> reported;
    std::atomic<bool> cancel{false};
    const EncodeResult r = encodeRecording(
        jobFor(dir.path(), c.type, c.file), [&](double p) { reported.push_back(p); }, cancel);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pictures, 120); // the store's time count
    // Progress is reported once for each picture, and the last report is exactly 1.
    ASSERT_EQ(reported.size(), 120u);
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
    const std::string file = (dir / c.file).string();
    test::keepArtifact(dir / c.file, std::string("Reelcast.encode.") + c.file);
    auto v = test::probeMedia(file);
    EXPECT_EQ(v["codec_name"], c.video);
    EXPECT_EQ(v["r_frame_rate"], "12/1");
    // The length may be off by one frame, about 83 ms, plus a millisecond for rounding.
    EXPECT_NEAR(test::mediaDuration(v), 10.0, 1.0 / kFps + 1e-3);
    EXPECT_EQ(test::probeMedia(file, "a:0")["codec_name"], c.audio);
    // Frame 66 shows what the movie showed then.
    const QSize size(std::stoi(v["width"]), std::stoi(v["height"]));
    // Frame 66 runs from 5.5 s to about 5.583 s; the extra 0.01 s asks for a moment inside it
    // instead of on its edge.
    const QImage shot =
        test::decodeVideoFrame(file, 66.0 / kFps + 0.01, size.width(), size.height());
    // The output may be larger than the recording, so the expected picture is centred on black. A
    // width of 336, for instance, would put it at x = 8.
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(Qt::black);
    QPainter(&expected).drawImage((size.width() - 320) / 2, (size.height() - 240) / 2,
                                  moviePicture(320, 240, 66));
    // The codecs are lossy, so the pictures are compared by mean difference and not pixel by
    // pixel.
    EXPECT_LT(test::meanDifference(shot, expected), 6.0);
    // Silence, then the tone from 2 s.
    const std::string wav = (dir / "sound.wav").string();
    ASSERT_EQ(test::runMediaTool("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file),
                                            "-vn", QString::fromStdString(wav)})
                  .exitCode,
              0);
    // The two windows, 0.2 to 1.8 s and 2.2 to 3.2 s, keep 0.2 s clear of the tone's start, where
    // a lossy codec may blur the edge.
    EXPECT_LT(test::soundRms(wav, 0.2, 1.6), 0.01);
    EXPECT_GT(test::soundRms(wav, 2.2, 1.0), 0.15);
}

INSTANTIATE_TEST_SUITE_P(Outputs, EncodeOutputs,
                         testing::Values(OutputCase{OutputType::Avi, "m.avi", "mjpeg", "pcm_s16le"},
                                         OutputCase{OutputType::Mp4, "m.mp4", "h264", "aac"},
                                         OutputCase{OutputType::Wmv, "m.wmv", "wmv2", "wmav2"}),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                             // The codec name becomes the test's suffix, so it must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.video);
                         });

TEST(EncodeRecording, WmvSidesAreEvenAndTheBitRateFollowsThem) {
    test::TempDir dir;
    record(dir.path(), 641, 481, 12, false);
    EncodeJob job = jobFor(dir.path(), OutputType::Wmv, "odd.wmv");
    job.wavFile.clear();
    EXPECT_EQ(planOutput(job).widthMultiple, 2);
    // 642 * 482 * 3 * 12 / 10 is 1113998.4, which rounds to 1113998. The sides are the rounded-up
    // ones, not the recorded 641 by 481.
    EXPECT_EQ(wmvBitRate(642, 482, 12), int64_t(std::nearbyint(642.0 * 482 * 3 * 12 / 10)));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(encodeRecording(job, {}, cancel).ok);
    auto v = test::probeMedia((dir / "odd.wmv").string());
    EXPECT_EQ(v["width"], "642");
    EXPECT_EQ(v["height"], "482");
}

TEST(EncodeRecording, AviWithoutCompressorsIsUncompressedWithPcm) {
    test::TempDir dir;
    record(dir.path(), 64, 48, 36);
    EncodeJob job = jobFor(dir.path(), OutputType::Avi, "raw.avi");
    job.useCompressor = false;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(encodeRecording(job, {}, cancel).ok);
    EXPECT_EQ(test::probeMedia((dir / "raw.avi").string())["codec_name"], "rawvideo");
    EXPECT_EQ(test::probeMedia((dir / "raw.avi").string(), "a:0")["codec_name"], "pcm_s16le");
    job.useCompressor = true;
    // An unknown compressor name does not fail the job; the video falls back to uncompressed.
    job.videoCompressor = "No such compressor";
    job.output = dir / "fallback.avi";
    ASSERT_TRUE(encodeRecording(job, {}, cancel).ok);
    EXPECT_EQ(test::probeMedia((dir / "fallback.avi").string())["codec_name"], "rawvideo");
}

TEST(EncodeRecording, CancellingLeavesNoFile) {
    test::TempDir dir;
    record(dir.path(), 64, 48, 48, false);
    EncodeJob job = jobFor(dir.path(), OutputType::Mp4, "gone.mp4");
    job.wavFile.clear();
    std::atomic<bool> cancel{false};
    const EncodeResult r = encodeRecording(
        job, [&](double p) { cancel = p > 0.4; }, cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(dir / "gone.mp4"));
}

TEST(EncodeRecording, FailuresAreReportedNotHidden) {
    test::TempDir dir;
    std::atomic<bool> cancel{false};
    EncodeJob job = jobFor(dir.path(), OutputType::Avi, "x.avi");
    EncodeResult r = encodeRecording(job, {}, cancel); // nothing recorded
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    record(dir.path(), 64, 48, 12, false);
    job.wavFile.clear();
    // Cropping 40 and 30 takes 70 columns from a picture only 64 wide, so nothing would be left.
    job.finish.cropLeft = 40;
    job.finish.cropRight = 30;
    r = encodeRecording(job, {}, cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("crop"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "x.avi"));
    // The crop is reset so that the missing folder is the only reason left for the next failure.
    job.finish = {};
    job.output = dir / "no" / "folder" / "x.avi";
    r = encodeRecording(job, {}, cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

} // namespace
} // namespace sc::reelcast
