// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/video_writer.h"

#include "media_probe.h"
#include "status_assert.h"
#include "test_support.h"

#include <QImage>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace sc {
namespace {

namespace fs = std::filesystem;

// An RGB input with its expected result. Studio range puts luma in 16 to 235 and chroma in 16 to
// 240; full range uses 0 to 255. In both, a chroma of 128 means no colour.
struct YuvCase {
    int r, g, b;
    YuvRange range;
    int y, cb, cr;
};

TEST(RgbToYuv, Bt601ValuesOfThePrimaries) {
    // Studio red, for example: luma is 16 + 0.299 * 219 = 81.5, stored as 81, and Cr reaches its
    // top at 128 + 112 = 240. In full range red has luma 0.299 * 255 = 76, and its Cr of 255.5 has
    // to be held at 255 to fit a byte.
    const YuvCase cases[] = {
        {255, 255, 255, YuvRange::Studio, 235, 128, 128},
        {0, 0, 0, YuvRange::Studio, 16, 128, 128},
        {255, 0, 0, YuvRange::Studio, 81, 90, 240},
        {0, 255, 0, YuvRange::Studio, 145, 54, 34},
        {0, 0, 255, YuvRange::Studio, 41, 240, 110},
        {128, 128, 128, YuvRange::Studio, 126, 128, 128},
        {255, 255, 255, YuvRange::Full, 255, 128, 128},
        {0, 0, 0, YuvRange::Full, 0, 128, 128},
        {255, 0, 0, YuvRange::Full, 76, 85, 255},
        {0, 0, 255, YuvRange::Full, 29, 255, 107},
    };
    for (const YuvCase& c : cases) {
        const YuvSample s = rgbToYuv601(c.r, c.g, c.b, c.range);
        EXPECT_EQ(int(s.y), c.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(int(s.cb), c.cb) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(int(s.cr), c.cr) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(RgbToYuv, ChromaIsTheMeanOfEachBlockAndOddEdgesKeepTheirPixels) {
    // 3 x 3: the left 2 x 2 block black and white, the right column red, the
    // bottom row blue.
    QImage picture(3, 3, QImage::Format_RGB32);
    // Blue is the ground colour. The six pixels set below cover the two upper rows, so only the
    // bottom row stays blue.
    picture.fill(Qt::blue);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    picture.setPixel(0, 1, qRgb(255, 255, 255));
    picture.setPixel(1, 1, qRgb(0, 0, 0));
    picture.setPixel(2, 0, qRgb(255, 0, 0));
    picture.setPixel(2, 1, qRgb(255, 0, 0));
    // Luma has one value per pixel, 9 in all. Chroma has one per 2 x 2 block with odd edges
    // rounded up, (3 + 1) / 2 = 2 each way, so 4 values. Rounding down would leave the last column
    // and row without colour.
    std::vector<uint8_t> y(9), cb(4), cr(4);
    bgraToYuv420(picture.constBits(), int(picture.bytesPerLine()), 3, 3, y.data(), 3, cb.data(), 2,
                 cr.data(), 2, YuvRange::Studio);
    EXPECT_EQ(y[0], 16);
    EXPECT_EQ(y[1], 235);
    // Index 2 is the red pixel at the end of the first row; index 6 is 2 * 3 + 0, the blue pixel
    // that starts the third row.
    EXPECT_EQ(y[2], 81);
    EXPECT_EQ(y[6], 41);
    // Mean of black and white is grey: no colour.
    EXPECT_EQ(cb[0], 128);
    EXPECT_EQ(cr[0], 128);
    // The right column alone is red, the bottom row alone blue.
    EXPECT_EQ(cr[1], 240);
    EXPECT_EQ(cb[2], 240);
}

// A 12 fps picture whose grey level is its frame number and a 1 kHz tone,
// in each container with its default codecs.
struct ContainerCase {
    VideoContainer container;
    VideoCodec video;
    AudioCodec audio;
    // The codec names as ffprobe reports them, compared with the probe of the finished file. The
    // video name also serves as the name of the test.
    const char* videoName;
    const char* audioName;
};

class VideoWriterFiles : public testing::TestWithParam<ContainerCase> {};

TEST_P(VideoWriterFiles, TenSecondsAtTwelveFramesGiveTenSecondsAtTwelve) {
    const ContainerCase& c = GetParam();
    // Encoders depend on how the installed FFmpeg was built, so a missing one skips the case
    // instead of failing it.
    if (!VideoWriter::hasEncoder(c.video) || !VideoWriter::hasEncoder(c.audio))
        GTEST_SKIP() << "encoder missing";
    test::TempDir dir;
    const fs::path file = dir / (std::string("clip") + VideoWriter::extension(c.container));
    // 120 frames at 12 a second make exactly 10 seconds, and 44100 / 12 gives 3675 audio samples
    // for each picture without a remainder.
    constexpr int kW = 160, kH = 120, kFps = 12, kFrames = 120, kRate = 44100;
    VideoWriter writer;
    VideoParams video{c.video, kW, kH, kFps, 1};
    // WMV2 gets an explicit bit rate here: 160 * 120 * 3 * 12 / 10 = 69120 bits a second. The
    // other codecs keep the default.
    if (c.video == VideoCodec::Wmv2)
        video.bitRate = int64_t(std::nearbyint(kW * kH * 3.0 * kFps / 10));
    ASSERT_TRUE(test::isOk(writer.open(file, c.container, video, AudioParams{c.audio, kRate, 2})));
    QImage picture(kW, kH, QImage::Format_RGB32);
    std::vector<int16_t> tone;
    int64_t sample = 0;
    for (int f = 0; f < kFrames; ++f) {
        // The colour encodes the frame number, so a decoded picture tells which frame it is. With
        // f up to 119 the values stay between 17 and 238 and cannot leave the range of a byte.
        picture.fill(qRgb(f * 2, 255 - f * 2, 64));
        ASSERT_TRUE(test::isOk(writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), f)));
        // The end is worked out from the frame number and not by adding a step, so rounding would
        // not build up at rates that do not divide evenly. Audio is fed in step with the pictures,
        // each picture followed by its share of sound.
        const int64_t end = int64_t(f + 1) * kRate / kFps;
        tone.clear();
        for (; sample < end; ++sample) {
            const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000 * sample / kRate)));
            // Pushed twice, once for the left and once for the right channel. addAudio counts
            // sample frames and not single values, hence the division by 2 below.
            tone.push_back(v);
            tone.push_back(v);
        }
        ASSERT_TRUE(test::isOk(writer.addAudio(tone.data(), int(tone.size() / 2))));
    }
    ASSERT_TRUE(test::isOk(writer.finish()));
    EXPECT_EQ(writer.videoFrames(), kFrames);
    // A lower bound and not an exact count, since an audio codec that works in fixed blocks may
    // need the last one filled up.
    EXPECT_GE(writer.audioFrames(), 10 * kRate);
    test::keepArtifact(file, std::string("VideoWriter.") + c.videoName + file.extension().string());

    auto v = test::probeMedia(file.string());
    EXPECT_EQ(v["codec_name"], c.videoName);
    EXPECT_EQ(v["r_frame_rate"], "12/1");
    EXPECT_EQ(v["width"], "160");
    // The video stream lasts 10 s. (The WMA encoder's delay starts ASF files
    // 46 ms late, as plain ffmpeg's do, which the container's duration adds.)
    EXPECT_NEAR(test::mediaDuration(v), 10.0, 1.0 / kFps + 1e-3);
    // The second argument selects the first audio stream; the probe above, without it, describes
    // the video.
    auto a = test::probeMedia(file.string(), "a:0");
    EXPECT_EQ(a["codec_name"], c.audioName);
    EXPECT_EQ(a["channels"], "2");

    // Frame 60 has the grey level of frame 60.
    const QImage shot = test::decodeVideoFrame(file.string(), 60.0 / kFps + 0.01, kW, kH);
    ASSERT_FALSE(shot.isNull());
    // A pixel in the middle of the picture, decoded 0.01 s into frame 60 so that rounding of the
    // time cannot select frame 59. Expected are 60 * 2 = 120 and 255 - 120 = 135; the margin of 6
    // allows for lossy coding and the conversion to YUV and back.
    const QRgb p = shot.pixel(80, 60);
    EXPECT_NEAR(qRed(p), 120, 6);
    EXPECT_NEAR(qGreen(p), 135, 6);
    EXPECT_NEAR(qBlue(p), 64, 6);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoWriterFiles,
                         testing::Values(ContainerCase{VideoContainer::Avi, VideoCodec::Mjpeg,
                                                       AudioCodec::PcmS16, "mjpeg", "pcm_s16le"},
                                         ContainerCase{VideoContainer::Avi, VideoCodec::RawBgr24,
                                                       AudioCodec::PcmS16, "rawvideo", "pcm_s16le"},
                                         ContainerCase{VideoContainer::Mp4, VideoCodec::H264,
                                                       AudioCodec::Aac, "h264", "aac"},
                                         ContainerCase{VideoContainer::Asf, VideoCodec::Wmv2,
                                                       AudioCodec::Wmav2, "wmv2", "wmav2"}),
                         [](const testing::TestParamInfo<ContainerCase>& info) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores. Two entries with the same video codec would
                             // therefore need another name.
                             return std::string(info.param.videoName);
                         });

TEST(VideoWriter, Mp4IsMainProfileWithItsIndexAtTheFront) {
    test::TempDir dir;
    const fs::path file = dir / "front.mp4";
    VideoWriter writer;
    ASSERT_TRUE(test::isOk(writer.open(file, VideoContainer::Mp4, VideoParams{VideoCodec::H264, 64, 48, 30, 1},
                            AudioParams{AudioCodec::Aac, 48000, 1})));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // 48000 / 30 = 1600 samples, the sound for exactly one picture in mono.
    std::vector<int16_t> silence(1600);
    for (int f = 0; f < 30; ++f) {
        ASSERT_TRUE(writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), f));
        ASSERT_TRUE(writer.addAudio(silence.data(), 1600));
    }
    ASSERT_TRUE(test::isOk(writer.finish()));
    EXPECT_EQ(test::probeMedia(file.string())["profile"], "Main");
    const std::vector<uint8_t> bytes = test::readFile(file);
    // The upper limit keeps the range inside the file when it is shorter than 4096 bytes.
    const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4096));
    const size_t moov = head.find("moov");
    ASSERT_NE(moov, std::string::npos) << "the index is not at the front";
    const std::string all(bytes.begin(), bytes.end());
    // In an MP4 file "moov" is the index and "mdat" the media data. With the index first, a player
    // can start before it has the whole file.
    EXPECT_LT(moov, all.find("mdat"));
}

// The odd width matters: 33 pixels of 3 bytes are 99 bytes, while AVI rows are padded to a
// multiple of 4, here 100. A wrong row length would shift the colours, and a wrong row order would
// move the red row to the bottom.
TEST(VideoWriter, RawPicturesKeepTheirOrientationAndColours) {
    test::TempDir dir;
    const fs::path file = dir / "raw.avi";
    VideoWriter writer;
    ASSERT_TRUE(
        writer.open(file, VideoContainer::Avi, VideoParams{VideoCodec::RawBgr24, 33, 17, 10, 1}));
    QImage picture(33, 17, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    for (int x = 0; x < 33; ++x)
        picture.setPixel(x, 0, qRgb(250, 0, 0)); // the top row red
    ASSERT_TRUE(writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), 0));
    ASSERT_TRUE(test::isOk(writer.finish()));
    const QImage shot = test::decodeVideoFrame(file.string(), 0, 33, 17);
    ASSERT_FALSE(shot.isNull());
    // Raw video loses nothing, so the colours are compared exactly and without a margin.
    EXPECT_EQ(shot.pixel(5, 0), qRgb(250, 0, 0));
    EXPECT_EQ(shot.pixel(5, 16), qRgb(10, 20, 30));
}

TEST(VideoWriter, TakesPicturesAlreadyInYuv) {
    test::TempDir dir;
    const fs::path file = dir / "yuv.mp4";
    VideoWriter writer;
    ASSERT_TRUE(
        writer.open(file, VideoContainer::Mp4, VideoParams{VideoCodec::H264, 32, 16, 10, 1}));
    // Studio-range red: Y 81, Cb 90, Cr 240.
    std::vector<uint8_t> y(32 * 16, 81), cb(16 * 8, 90), cr(16 * 8, 240);
    // One pointer and one row length per plane. The chroma planes are half as wide and half as
    // high as the picture, 16 x 8 for 32 x 16.
    const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    const int strides[3] = {32, 16, 16};
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(test::isOk(writer.addVideoFrameYuv420(planes, strides, f)));
    ASSERT_TRUE(test::isOk(writer.finish()));
    const QImage shot = test::decodeVideoFrame(file.string(), 0.5, 32, 16);
    ASSERT_FALSE(shot.isNull());
    // Y 81, Cb 90 and Cr 240 is what the conversion table above gives for pure red, so red must
    // come back within a margin of 8. If the writer swapped the two chroma planes or took the
    // values as full range, the colour would be off.
    EXPECT_NEAR(qRed(shot.pixel(16, 8)), 255, 8);
    EXPECT_NEAR(qGreen(shot.pixel(16, 8)), 0, 8);
    EXPECT_NEAR(qBlue(shot.pixel(16, 8)), 0, 8);
}

TEST(VideoWriter, RefusesWhatTheCodecsCannotTakeAndLeavesNoFile) {
    test::TempDir dir;
    VideoWriter writer;
    // H.264 is written with chroma at half size, which needs even dimensions, so a width of 33 is
    // refused. The raw codec above accepts the same width, so the rule belongs to the codec and
    // not to the writer as a whole.
    EXPECT_FALSE(writer.open(dir / "a.mp4", VideoContainer::Mp4,
                             VideoParams{VideoCodec::H264, 33, 20, 12, 1}));
    EXPECT_EQ(writer.errorCode(), VideoWriterError::BadParameters);
    EXPECT_FALSE(fs::exists(dir / "a.mp4"));
    // A width of 0 here and a frame rate of 0 in the next call. The same writer object is used
    // throughout, so a refused open must leave it ready for another try.
    EXPECT_FALSE(writer.open(dir / "b.avi", VideoContainer::Avi,
                             VideoParams{VideoCodec::Mjpeg, 0, 20, 12, 1}));
    EXPECT_EQ(writer.errorCode(), VideoWriterError::BadParameters);
    EXPECT_FALSE(writer.open(dir / "c.avi", VideoContainer::Avi,
                             VideoParams{VideoCodec::Mjpeg, 32, 20, 0, 1}));
    // The parameters are good this time and only the folder is missing, so the error has to be
    // OpenFailed and not BadParameters.
    const Status unwritable = writer.open(dir / "no/such/folder/d.avi", VideoContainer::Avi,
                                          VideoParams{VideoCodec::Mjpeg, 32, 20, 12, 1});
    EXPECT_FALSE(unwritable);
    EXPECT_EQ(writer.errorCode(), VideoWriterError::OpenFailed);
    EXPECT_FALSE(unwritable.message().empty());
    // Calls out of order.
    VideoWriter unopened;
    // Without a successful open there is nothing to write to, so even an empty block of audio is
    // refused.
    EXPECT_FALSE(unopened.addAudio(nullptr, 0));
    EXPECT_EQ(unopened.errorCode(), VideoWriterError::WrongOrder);
    EXPECT_FALSE(unopened.finish());
}

TEST(VideoWriter, AnAbortedOrFailedFileIsDeleted) {
    test::TempDir dir;
    const fs::path file = dir / "gone.avi";
    {
        // The inner scope ends the writer's life before the file is looked for, so the check after
        // it also covers clean-up by the destructor.
        VideoWriter writer;
        ASSERT_TRUE(
            writer.open(file, VideoContainer::Avi, VideoParams{VideoCodec::Mjpeg, 32, 24, 12, 1}));
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The first time stamp is 3, so a stream need not begin at 0. The next one must be
        // greater; repeating 3 is already refused.
        ASSERT_TRUE(writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), 3));
        EXPECT_TRUE(fs::exists(file));
        // A time stamp that goes back fails and leaves the writer broken.
        EXPECT_FALSE(writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), 3));
        EXPECT_EQ(writer.errorCode(), VideoWriterError::WrongOrder);
        // Once a call has failed, finish() must fail too, so a damaged file is not reported as
        // complete.
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_FALSE(fs::exists(file));
    // A new writer opens the same path again, this time to show that abort() deletes the file at
    // once, while the writer still exists.
    VideoWriter writer;
    ASSERT_TRUE(
        writer.open(file, VideoContainer::Avi, VideoParams{VideoCodec::Mjpeg, 32, 24, 12, 1}));
    writer.abort();
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
} // namespace sc
