// SPDX-License-Identifier: GPL-3.0-or-later
// A scene whose character walks in and speaks, exported to MP4 through the
// canvas: the frames show the character where its walk puts it, its mouth
// moves only where the speech opens it, and the speech is in the sound.
#include "../../common_ui/qt_app.h"
#include "characters/character.h"
#include "characters/character_auto.h"
#include "characters/character_device.h"
#include "common/frame_record.h"
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "media_probe.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/export_progress.h"
#include "publishing/export_run.h"
#include "publishing/video_export.h"
#include "recording/speech_engine.h"
#include "status_assert.h"
#include "test_context.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Builds a one-scene project over a flat background, lets a character walk in and speak, and
// exports it twice: with the mouth shapes of the speech and with a closed mouth. Decoded frames
// are compared with the background to find the figure, and with each other to find the moving
// lips. The sound track is then measured before and during the speech. The fixture owns canvas,
// view and project, which depend on each other in that order.
constexpr int kWidth = 640, kHeight = 480;
// Opaque, with red 90, green 110 and blue 130. The silhouette test measures its distance from this
// colour.
constexpr QRgb kGround = 0xFF5A6E82;

// Holds what an export needs, along with helpers that build the scene, export it and read frames
// back.
class CharacterVideo : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything touches the display, so a machine without one skips instead of
        // failing. TearDown still runs after a skip, where resetting empty pointers does nothing.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        test::application(true);
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        canvas->setFrameSize(kWidth, kHeight);
        view = std::make_unique<TSceneCanvasView>(*canvas);
        // Character kinds and the model folder have to be set before a scene creates and loads its
        // character.
        registerCharacterKinds();
        setCharacterModelsFolder(fs::path(SC_DEPOT_DIR) / "Characters");
    }
    void TearDown() override {
        // The project holds the view and the view refers to the canvas, so they are released in
        // that order.
        project.reset();
        view.reset();
        canvas.reset();
    }

    // One scene of a plain recording.
    TKSlide& scene(int32_t length) {
        project = std::make_unique<TKProject>(test::testContext(), view.get());
        fs::create_directories(dir / "work");
        project->setWorkFolder((dir / "work").string() + "/");
        project->setSize(kWidth, kHeight);
        project->settings().outputFolder = (dir / "out").string() + "/";
        project->settings().swfInfo.fileName = "character";
        TKSlide& slide = *project->addScene();
        QImage plain(kWidth, kHeight, QImage::Format_ARGB32);
        plain.fill(kGround);
        // One picture is enough: setLength then stretches the scene over the wanted number of
        // frames.
        EXPECT_TRUE(slide.frames().addFrame(plain, TKFrameRecord::kFormatRaw, 1.0));
        slide.frames().setLength(length);
        return slide;
    }
    std::string exportMp4(const std::string& keepAs) {
        const TKVideoOutput out = videoOutputOf(*project, export_format::kMp4Html5);
        TKExportProgress progress;
        EXPECT_TRUE(test::isOk(exportVideoFile(*project, out, progress)));
        const fs::path kept = dir / keepAs;
        std::error_code ec;
        // Both exports use the same output name, so each result is copied aside before the next
        // one replaces it.
        fs::copy_file(out.file, kept, fs::copy_options::overwrite_existing, ec);
        test::keepArtifact(kept, keepAs);
        return kept.string();
    }
    // The picture of scene frame f (1-based).
    static QImage frameOf(const std::string& file, int32_t f) {
        // Aims at the middle of the frame's display time, so rounding cannot pick a neighbour.
        // Frame 1 is read at 0.5 / 30, about 0.017 seconds.
        return test::decodeVideoFrame(file, (f - 0.5) / 30.0, kWidth, kHeight);
    }
    // Where the picture differs from the plain recording (inside the
    // scene's border line).
    static QRect silhouette(const QImage& img) {
        QRect box;
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 3; x < img.width() - 3; ++x) {
                const QRgb p = img.pixel(x, y);
                // The three channel differences are added up, and a sum of up to 60 still counts
                // as background, which absorbs compression noise.
                if (std::abs(qRed(p) - qRed(kGround)) + std::abs(qGreen(p) - qGreen(kGround)) +
                        std::abs(qBlue(p) - qBlue(kGround)) >
                    60)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    test::TempDir dir;
    std::unique_ptr<T3DScene> canvas;
    std::unique_ptr<TSceneCanvasView> view;
    std::unique_ptr<TKProject> project;
};

TEST_F(CharacterVideo, TheCharacterWalksInWhereItsTrackSaysAndSpeaksWithMovingLips) {
    TTSEnvironment env;
    env.settings = &programSettings();
    if (listTTSVoices(env).empty())
        GTEST_SKIP() << "no speech synthesizer";
    // The length is provisional, since it is not known until the walk and the speech have been
    // added.
    TKSlide& slide = scene(200);
    auto& c = *dynamic_cast<TKCharacter*>(slide.character());
    c.setEnabled(true);
    c.setModelName("Joey");
    c.setHeight(440);
    c.setPosition(0, c.y());
    int32_t x = 0;
    TKCharacterAnimation* walk = addCharacterWalkIn(c, 1, x);
    ASSERT_NE(walk, nullptr);
    // The walk-in hands back the x position that belongs to it, and the character has to be moved
    // there.
    c.setPosition(x, c.y());
    // The sentence mixes b, p and m, which close the lips, with open vowels, so both kinds of
    // mouth frame occur.
    const Result<TKCharacterAudio*> added =
        addCharacterSpeech(c, walk->end + 10, "Bob may pay Pam a map.", env);
    ASSERT_TRUE(test::isOk(added));
    TKCharacterAudio* speech = *added;
    // Leaves 15 frames after the speech and at least 40 after the walk. A walk ending at 60 and a
    // speech ending at 120 give 135.
    const int32_t length = std::max(speech->end + 15, walk->end + 40);
    slide.frames().setLength(length);
    const std::string spoken = exportMp4("character_walk_and_speech.mp4");
    EXPECT_EQ(test::probeMedia(spoken).at("nb_frames"), std::to_string(length));

    // Off the picture at the start, then where the walk has brought it.
    const int w = c.getWidth();
    // At most a sliver of the figure may show at the start, less than a third of its width.
    EXPECT_LT(silhouette(frameOf(spoken, 1)).width(), w / 3);
    const auto* steps = dynamic_cast<const TKCharacterAnimationLocomotion*>(walk);
    for (int32_t f : {walk->start + walk->length() / 2, walk->end - 5, walk->end + 5}) {
        const QRect box = silhouette(frameOf(spoken, f));
        ASSERT_FALSE(box.isEmpty()) << f;
        // During the walk the clip's own travel up to this frame is added to the track's centre.
        // After the walk there is nothing to add.
        const float inside = f <= walk->end ? steps->travelAt(f - walk->start) : 0.0f;
        const int32_t planned = c.getCenterXAtFrame(f) + int32_t(c.travelToPixels(inside));
        EXPECT_NEAR(box.center().x(), planned, w / 6) << f;
        EXPECT_GT(box.height(), 440 * 7 / 10) << f;
    }
    EXPECT_NEAR(silhouette(frameOf(spoken, walk->end + 5)).center().x(), kWidth / 2, w / 6);

    // The same scene with a closed mouth throughout: the pictures differ at
    // the head where the speech opens the mouth, and not where it is shut.
    const QRect standing = silhouette(frameOf(spoken, walk->end + 5));
    // The top fifth of the standing figure. The same rectangle is cut from both exports, so body
    // and background stay out of the count.
    const QRect head(standing.left(), standing.top(), standing.width(), standing.height() / 5);
    // A copy, because the next line replaces the shapes in the speech while the loop below still
    // needs the spoken ones.
    TVisemeDataArray spokenShapes = speech->visemes();
    // The number of entries stays the same, so only the shapes differ between the exports.
    speech->setVisemes(TVisemeDataArray(spokenShapes.size(), TVisemeData{}));
    const std::string closed = exportMp4("character_walk_closed_mouth.mp4");
    const auto changed = [&](int32_t f) {
        const QImage a = frameOf(spoken, f).copy(head), b = frameOf(closed, f).copy(head);
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // The comparison applies to the whole sum and adds 0 or 1, so n counts the pixels
                // whose channels differ by more than 90 in total.
                n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q)) >
                     90;
            }
        return n;
    };
    int open = 0, shut = 0;
    // Starting at 2 keeps i - 2 valid, and testing i + 2 against the size avoids unsigned
    // wrap-around when there are few entries.
    for (size_t i = 2; i + 2 < spokenShapes.size(); i += 2) {
        const TVisemeData& v = spokenShapes[i];
        const bool wide = v.weight == 100 && (v.viseme == 1 || v.viseme == 2 || v.viseme == 4);
        // The entry two frames earlier must be closed as well, so the mouth is not still closing
        // from an open shape.
        const bool lipsShut = v.weight == 100 && v.viseme == 0 && spokenShapes[i - 2].viseme == 0;
        // Four frames of each kind are enough, as every check decodes a frame from both videos.
        if ((wide && open < 4) || (lipsShut && shut < 4)) {
            // There is one entry per frame, so entry i belongs to frame start + i.
            const int32_t f = speech->start + int32_t(i);
            const int n = changed(f);
            if (wide) {
                EXPECT_GT(n, 8) << "frame " << f << " viseme " << int(v.viseme);
                ++open;
            } else {
                EXPECT_LE(n, 2) << "frame " << f;
                ++shut;
            }
        }
    }
    // Guards against a loop that found too few open mouths to prove anything.
    EXPECT_GE(open, 3);
    EXPECT_LE(changed(walk->end + 5), 2); // before the speech

    // The speech is in the sound while the mouth moves, and not before.
    const fs::path wav = dir / "sound.wav";
    ASSERT_EQ(test::runMediaTool("ffmpeg", {"-v", "error", "-i", QString::fromStdString(spoken),
                                            "-vn", QString::fromStdString(wav.string())})
                  .exitCode,
              0);
    // Starts 0.2 seconds into the speech to get past its onset. A start at frame 90 is measured
    // from 3.2 seconds.
    const double during = test::soundRms(wav.string(), speech->start / 30.0 + 0.2, 0.6);
    const double before = test::soundRms(wav.string(), 0.0, walk->end / 30.0 - 0.1);
    EXPECT_GT(during, 0.01);
    // Compared with the speech itself, so faint encoder noise during the walk is tolerated.
    EXPECT_LT(before, during / 10);
}

} // namespace
} // namespace sc
