// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_export.h"

#include "common/frame_store.h"
#include "media_probe.h"
#include "model/slide.h"
#include "publishing/export_run.h"
#include "publishing/video_sequencer.h"
#include "publishing/video_soundtrack.h"
#include "publishing/video_transitions.h"
#include "publishing_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::SampleProject;

// The recorded pictures of the scenes, decoded from their frame stores: what
// the canvas shows of a scene without objects.
class RecordedFrames : public TKVideoFrameSource {
public:
    // Nothing to prepare: the pictures are read straight from the slide passed to each render
    // call.
    void beginScene(TKSlide&, TKSlide*) override {}
    // A stored picture can last for several frames, so the frame number is first mapped to the
    // index of the picture showing at that time. False tells the exporter that the frame failed.
    bool renderFrame(TKSlide& slide, int32_t frame, QImage& picture) override {
        if (frame == failAt)
            return false;
        return slide.getChangeImage(picture, slide.frames().frameIndexAt(frame));
    }
    // Supplies the two ends of a transition: the last stored picture of the scene being left, or
    // picture 0 of the scene being entered.
    bool renderChange(TKSlide& slide, bool last, QImage& picture) override {
        return slide.getChangeImage(picture, last ? slide.frames().count() - 1 : 0);
    }
    // A plain black picture of the stage size.
    QImage background() override {
        QImage b(test::kSampleWidth, test::kSampleHeight, QImage::Format_RGB32);
        b.fill(Qt::black);
        return b;
    }
    // Frame number at which renderFrame fails, counted within a scene. The default -1 matches no
    // frame.
    int failAt = -1;
};

// "key=value" fields of one stream after decoding every frame.
std::map<std::string, std::string> countFrames(const fs::path& file, const char* stream) {
    // -count_frames makes ffprobe decode the stream and count what it really read, instead of
    // trusting the header. nw=1 drops the section lines, leaving bare key=value text.
    const auto r = test::runMediaTool(
        "ffprobe", {"-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1",
                    QString::fromStdString(file.string())});
    std::map<std::string, std::string> fields;
    // Lines without a key before the "=" are skipped, so a file without the chosen stream gives an
    // empty map, which the tests use to prove silence.
    for (const QByteArray& line : r.out.split('\n'))
        if (const int eq = line.indexOf('='); eq > 0)
            fields[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
    return fields;
}

// Offsets of the top-level atoms of an MP4 file by type.
std::map<std::string, size_t> topAtoms(const fs::path& file) {
    const std::vector<uint8_t> b = test::readFile(file);
    std::map<std::string, size_t> atoms;
    // An atom begins with a 4-byte size and a 4-byte type, so at least 8 bytes must remain to read
    // one.
    for (size_t at = 0; at + 8 <= b.size();) {
        // The size is big-endian and includes the header: an atom of 32 bytes at offset 0 puts the
        // next one at 32.
        const uint64_t size = uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 |
                              uint64_t(b[at + 2]) << 8 | b[at + 3];
        // emplace keeps the first offset when a type occurs again.
        atoms.emplace(std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8), at);
        // Sizes 0 and 1 have special meanings in MP4 (up to the end of the file, and a 64-bit size
        // that follows). The walk ends there, which also prevents a loop that does not advance.
        if (size < 8)
            break;
        at += size;
    }
    return atoms;
}

// One export format with its sub-format, and what ffprobe and the file name must show for it. The
// codec names are spelled the way ffprobe prints them.
struct FormatCase {
    uint8_t format;
    uint8_t sub;
    const char* video;
    const char* audio;
    const char* extension;
};

class VideoFormats : public ::testing::TestWithParam<FormatCase> {};

// Runs twice per format, with and without sound, each time on a fresh project so that no file of
// the first round can satisfy the second.
TEST_P(VideoFormats, WritesEveryFrameWithSoundExactlyWhenThereIsSound) {
    const FormatCase c = GetParam();
    for (const bool noAudio : {false, true}) {
        SCOPED_TRACE(noAudio);
        SampleProject sample;
        TKProjectSettings& s = sample.project->settings();
        s.exportFormat = c.format;
        s.videoOptions.format = c.sub;
        s.videoOptions.fileName = "video";
        // Set in both option groups, so the choice holds whichever group the format reads.
        s.videoOptions.noAudio = s.mp4Options.noAudio = noAudio;
        const uint32_t total = totalExportFrames(*sample.project, noAudio);
        // Three scenes of 40 frames and a 15-frame cross fade.
        ASSERT_EQ(total, 3u * test::kSampleSceneFrames + test::kSampleTransitionFrames);

        const TKVideoOutput out = videoOutputOf(*sample.project, c.format);
        EXPECT_EQ(out.file.extension(), c.extension);
        RecordedFrames frames;
        RecordingProgress progress;
        ASSERT_TRUE(test::isOk(exportVideoFile(*sample.project, out, progress, &frames)));
        EXPECT_EQ(progress.bars.back(), 100);
        // The soundtrack is a temporary file in the work folder and must be gone after a
        // successful export.
        EXPECT_FALSE(fs::exists(sample.work / kSoundtrackFileName));

        const auto v = countFrames(out.file, "v:0");
        EXPECT_EQ(v.at("codec_name"), c.video);
        EXPECT_EQ(v.at("width"), "320");
        EXPECT_EQ(v.at("height"), "240");
        // The exact count, 135, shows that the encoder neither dropped nor repeated frames,
        // including those still buffered at the end.
        EXPECT_EQ(v.at("nb_read_frames"), std::to_string(total));
        const auto a = countFrames(out.file, "a:0");
        // With sound off there must be no audio stream at all, not a silent one. With sound on, a
        // missing stream is compared as an empty name, so it fails cleanly instead of throwing.
        if (noAudio)
            EXPECT_TRUE(a.empty());
        else
            EXPECT_EQ(a.count("codec_name") ? a.at("codec_name") : "", c.audio);
        if (out.container == VideoContainer::Mp4) {
            const auto atoms = topAtoms(out.file);
            ASSERT_TRUE(atoms.count("moov") && atoms.count("mdat"));
            // The index comes before the media data, which lets a player start before the whole
            // file has arrived.
            EXPECT_LT(atoms.at("moov"), atoms.at("mdat"));
        }
        if (!noAudio)
            test::keepArtifact(out.file, "video_export_" + std::to_string(c.format) + "_" +
                                             std::to_string(c.sub) + c.extension);
    }
}

INSTANTIATE_TEST_SUITE_P(, VideoFormats,
                         ::testing::Values(FormatCase{7, 0, "mjpeg", "pcm_s16le", ".avi"},
                                           FormatCase{7, 1, "wmv2", "wmav2", ".wmv"},
                                           FormatCase{7, 2, "h264", "aac", ".mp4"},
                                           FormatCase{7, 3, "vp8", "vorbis", ".webm"},
                                           FormatCase{8, 0, "h264", "aac", ".mp4"},
                                           FormatCase{9, 0, "h264", "aac", ".mp4"}),
                         [](const auto& info) {
                             // Test names must be unique and plain; to_string turns the small
                             // integers into digits, as in Format7Sub2.
                             return "Format" + std::to_string(info.param.format) + "Sub" +
                                    std::to_string(info.param.sub);
                         });

TEST(VideoExport, FramesAreTheRecordedPicturesAndTheTransitionBlend) {
    SampleProject sample;
    sample.project->settings().exportFormat = export_format::kMp4Html5;
    TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
    RecordedFrames frames;
    RecordingProgress progress;
    ASSERT_TRUE(test::isOk(exportVideoFile(*sample.project, out, progress, &frames)));
    // Index counts from 0. Asking 0.4 of a frame early avoids rounding trouble: index 15 asks for
    // 14.6/30 s, after frame 14 starts and before frame 15, so frame 15 is returned.
    auto frameAt = [&](int index) {
        // The first frame at or after the time asked for.
        return test::decodeVideoFrame(out.file.string(), (index - 0.4) / 30.0, test::kSampleWidth,
                                      test::kSampleHeight);
    };
    // Frame 16 of the first scene.
    TKSlide& first = sample.scene(0);
    QImage recorded;
    ASSERT_TRUE(first.getChangeImage(recorded, first.frames().frameIndexAt(16)));
    // Frame 16 of the scene is index 15 of the video. The codec is lossy, so a small mean
    // difference is allowed instead of equality.
    EXPECT_LT(test::meanDifference(frameAt(15), recorded), 3.0);
    // Step 5 of the cross fade into the second scene.
    QImage from, to, blend;
    ASSERT_TRUE(first.getChangeImage(from, first.frames().count() - 1));
    ASSERT_TRUE(sample.scene(1).getChangeImage(to, 0));
    // The incoming picture is passed before the outgoing one; swapping them would compare against
    // the fade run backwards.
    renderTransitionFrame("cross fade", test::kSampleTransitionFrames, 5, to, from, QImage(),
                          blend);
    // Indexes 0 to 39 are the first scene and 40 is step 1 of the fade, so step 5 is at 44.
    EXPECT_LT(test::meanDifference(frameAt(test::kSampleSceneFrames + 4), blend), 3.0);
}

TEST(VideoExport, CancelFinishesTheShorterMp4) {
    SampleProject sample;
    TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
    RecordedFrames frames;
    RecordingProgress progress;
    progress.cancelAfter = 20;
    // A cancel has its own error kind, and unlike a failure it leaves a finished, playable file
    // behind.
    ASSERT_EQ(exportVideoFile(*sample.project, out, progress, &frames).kind(),
              ErrorKind::Cancelled);
    EXPECT_FALSE(fs::exists(sample.work / kSoundtrackFileName));
    const auto atoms = topAtoms(out.file);
    ASSERT_TRUE(atoms.count("moov") && atoms.count("mdat"));
    EXPECT_LT(atoms.at("moov"), atoms.at("mdat"));
    // Some frames were written, but fewer than the 135 of the full movie.
    const int n = std::stoi(countFrames(out.file, "v:0").at("nb_read_frames"));
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 135);
}

TEST(VideoExport, FailuresDeleteThePartialFileAndSayWhy) {
    SampleProject sample;
    TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
    RecordingProgress progress;
    // Shared by the three cases: the status is false, is not mistaken for a cancel and carries a
    // message to show.
    auto expectFailure = [](const Status& exported) {
        EXPECT_FALSE(exported);
        EXPECT_NE(exported.kind(), ErrorKind::Cancelled);
        EXPECT_FALSE(exported.message().empty());
    };
    // A frame that cannot be rendered half way.
    RecordedFrames failing;
    // Frame 30 lies inside the first scene of 40, so output has already begun when the failure
    // comes.
    failing.failAt = 30;
    expectFailure(exportVideoFile(*sample.project, out, progress, &failing));
    EXPECT_FALSE(fs::exists(out.file));
    // A file that cannot be created.
    out.file = sample.dir / "no such folder" / "x.mp4";
    RecordedFrames frames;
    expectFailure(exportVideoFile(*sample.project, out, progress, &frames));
    // An encoder that refuses the size.
    out = videoOutputOf(*sample.project, export_format::kMp4Html5);
    // Overrides the width that videoOutputOf chose with an odd one. The size test below shows the
    // MP4 formats being rounded to even sizes, and this skips that step.
    out.video.width = 321;
    expectFailure(exportVideoFile(*sample.project, out, progress, &frames));
    EXPECT_FALSE(fs::exists(out.file));
}

TEST(VideoExport, PlayheadsComeBack) {
    SampleProject sample;
    // Two scenes get different positions, so resetting the playheads to one common value would not
    // pass.
    sample.scene(0).setCurrentFrame(7);
    sample.scene(2).setCurrentFrame(12);
    TKVideoOutput out = videoOutputOf(*sample.project, export_format::kMp4Html5);
    RecordedFrames frames;
    RecordingProgress progress;
    ASSERT_TRUE(test::isOk(exportVideoFile(*sample.project, out, progress, &frames)));
    EXPECT_EQ(sample.scene(0).currentFrame(), 7);
    EXPECT_EQ(sample.scene(2).currentFrame(), 12);
}

TEST(VideoExport, OutputSizesFollowEachFormatsRule) {
    SampleProject sample;
    // One above 640 and 480, both multiples of 16, so the rounding rules give different results.
    ASSERT_TRUE(sample.project->setSize(641, 481));
    TKProjectSettings& s = sample.project->settings();
    struct Row {
        uint8_t format, sub;
        int w, h;
    };
    // Format 7 sub 0 keeps the odd size. Sub 2 rounds up to a multiple of 16, so 641 becomes 41 x
    // 16 = 656 and 481 becomes 31 x 16 = 496. The others round up to the next even number.
    for (const Row r : {Row{7, 0, 641, 481}, Row{7, 1, 642, 482}, Row{7, 2, 656, 496},
                        Row{7, 3, 642, 482}, Row{8, 0, 642, 482}, Row{9, 0, 642, 482}}) {
        s.videoOptions.format = r.sub;
        s.videoOptions.useCompressors = false;
        const TKVideoOutput out = videoOutputOf(*sample.project, r.format);
        // The casts matter in the message: a uint8_t would be streamed as a character, not a
        // number.
        EXPECT_EQ(out.video.width, r.w) << int(r.format) << int(r.sub);
        EXPECT_EQ(out.video.height, r.h) << int(r.format) << int(r.sub);
    }
}

} // namespace
} // namespace sc
