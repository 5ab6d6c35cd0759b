// SPDX-License-Identifier: GPL-3.0-or-later
// A balloon with text, tail, continue button and speech on a scene, through
// the project file, a copy and the scene's movie output: outside tools read
// the movie, the player shows the balloon at its place, and the speech in
// the movie decodes.

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "flash/movie.h"
#include "flash/mp3_frames.h"
#include "flash/swf_control_tags.h"
#include "model/movie_build_state.h"
#include "model/project.h"
#include "model/slide_swf.h"
#include "objects/balloon.h"
#include "objects/object_kinds.h"
#include "objects_test_support.h"
#include "platform/speech_synth.h"
#include "ruffle_check.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_context.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The stage size in pixels serves the project, the grey recording and the exported movie alike.
// stagePoint takes half of it as the stage centre, so all of them must stay equal.
constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 360;

// ---- Reading the written movie --------------------------------------------------------------

struct SwfTag {
    int code = 0;
    // Points into the buffer handed to tagsIn and owns nothing, so that buffer must outlive the
    // tag.
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// The tags of a tag list; stops at a tag that runs past the end.
std::vector<SwfTag> tagsIn(const uint8_t* p, size_t n) {
    std::vector<SwfTag> tags;
    size_t at = 0;
    while (at + 2 <= n) {
        // The header is a little-endian word with the tag code in the upper ten bits and the
        // length in the lower six. Bytes 0x44 0x11 make 0x1144, which is code 69 with a body of 4
        // bytes.
        const int head = p[at] | p[at + 1] << 8;
        at += 2;
        size_t length = head & 0x3F;
        // A short length of 0x3F says that the real length follows as four bytes, low byte first.
        if (length == 0x3F) {
            if (at + 4 > n)
                break;
            length = size_t(p[at]) | size_t(p[at + 1]) << 8 | size_t(p[at + 2]) << 16 |
                     size_t(p[at + 3]) << 24;
            at += 4;
        }
        if (at + length > n)
            break;
        tags.push_back({head >> 6, p + at, length});
        at += length;
    }
    return tags;
}

// The MP3 data of every sprite that streams sound, in file order.
std::vector<std::vector<uint8_t>> soundStreamsOf(const std::vector<uint8_t>& swf) {
    std::vector<std::vector<uint8_t>> streams;
    // Only an uncompressed movie can be walked byte by byte. Other input gives an empty list,
    // which expectSpeechInMovie reports as a wrong number of streams.
    if (swf.size() < 12 || swf[0] != 'F' || swf[1] != 'W' || swf[2] != 'S')
        return streams;
    const int bits = swf[8] >> 3;
    // The frame rectangle starts at byte 8 with a five-bit field width and four fields of that
    // width, filled up to a whole byte. Frame rate and frame count take four more bytes. With
    // 15-bit fields that is 8 + 9 + 4, so the tags start at byte 21.
    const size_t start = 8 + (5 + 4 * size_t(bits) + 7) / 8 + 4;
    for (const SwfTag& tag : tagsIn(swf.data() + start, swf.size() - start)) {
        if (tag.code != 39 || tag.size < 4) // DefineSprite
            continue;
        bool head = false;
        std::vector<uint8_t> mp3;
        // A sprite's own tag list comes after its two-byte id and two-byte frame count, hence the
        // offset of 4.
        for (const SwfTag& inner : tagsIn(tag.body + 4, tag.size - 4)) {
            if (inner.code == 45 && inner.size >= 2 && (inner.body[1] >> 4) == 2) // MP3 head
                head = true;
            if (inner.code == 19 && inner.size > 4) // block: sample count, seek, frames
                mp3.insert(mp3.end(), inner.body + 4, inner.body + inner.size);
        }
        // A stream head without data, or data without an MP3 head, does not count, so the number
        // of streams can be compared with the number of speaking balloons.
        if (head && !mp3.empty())
            streams.push_back(std::move(mp3));
    }
    return streams;
}

// Decodes with mpg123 (no shell): the samples of the first channel.
std::vector<int16_t> decodeWithMpg123(const fs::path& mp3, int& rate) {
    QProcess p;
    p.start("mpg123", {"-q", "-s", "--mono", QString::fromStdString(mp3.string())});
    std::vector<int16_t> samples;
    // On a failed start, a timeout or a non-zero exit the result is empty and rate keeps its old
    // value. Callers must check for an empty result before they divide by rate.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitCode() != 0)
        return samples;
    const QByteArray raw = p.readAllStandardOutput();
    samples.resize(size_t(raw.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(raw[int(2 * i)]) | uint8_t(raw[int(2 * i + 1)]) << 8);
    // The rate is assumed, not read from mpg123. A stream at 44100 would look twice as long as it
    // is and miss the length check.
    rate = 22050;
    return samples;
}

double rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// ---- The scene --------------------------------------------------------------------------------

struct BalloonMovieTest : ::testing::Test {
    test::TempDir dir;
    // Declared after dir, so it is destroyed first, while the temporary folder still exists.
    std::unique_ptr<test::BalloonsFolderGuard> guard;
    TProgramSettings speechSettings;

    void SetUp() override {
        test::ensureGuiApplication();
        registerObjectKinds();
        guard = std::make_unique<test::BalloonsFolderGuard>(dir / "Balloons");
        speechSettings.setTtsVoice("English (America)");
        speechSettings.setTtsVolume(100);
    }

    std::unique_ptr<TKProject> newProject(const fs::path& work) {
        fs::create_directories(work);
        auto p = std::make_unique<TKProject>(test::testContext());
        p->setWorkFolder(work.string());
        // The projects of a test share this folder and the file name but not the working folder.
        // That is how a second project loads what the first one saved.
        p->setFolder(dir.path().string());
        p->setFileName("balloon.psc");
        return p;
    }

    // A scene of ten seconds over a grey recording with a speaking balloon
    // whose continue button sits on it.
    TKBalloon* buildScene(TKProject& p) {
        EXPECT_TRUE(p.setSize(kMovieWidth, kMovieHeight));
        TKSlide* scene = p.addScene();
        QImage grey = newBitmap(kMovieWidth, kMovieHeight);
        grey.fill(0xFF808080u);
        (void)scene->frames().addFrame(grey, TKFrameRecord::kFormatRaw, 1.0);
        scene->frames().setLength(300);
        auto* b = dynamic_cast<TKBalloon*>(p.createObject(0, 120, 20, scene, 280));
        // The ASSERT macros need a function that returns nothing, so the failure is recorded here
        // and null is returned by hand. The tests assert the result.
        EXPECT_TRUE(b);
        if (!b)
            return nullptr;
        b->setText(buildRTFFromText("Hello from the balloon", "Verdana", 12, kRtfStyleBold,
                                    kRtfAlignCenter, clBlack));
        b->setTailAngle(315);
        b->setButtonMode(kContinueAttach);
        b->setButtonCaption("Continue >");
        b->setClickToContinue(true);
        const TTSEnvironment env{&systemSpeechSynth(), &speechSettings, {}};
        // Has to follow setText, because the speech is made from the balloon's text.
        EXPECT_TRUE(b->generateSpeech(env));
        return b;
    }

    // Counts balloons only, not other layers, so index 1 is the second balloon of the first scene.
    // Returns null when there are not that many.
    static TKBalloon* balloonOf(TKProject& p, int index = 0) {
        const TKLayersCollection& layers = p.slides().getItem(0)->layers();
        int seen = 0;
        for (int i = 0; i < layers.count(); ++i)
            if (auto* b = dynamic_cast<TKBalloon*>(layers.getItem(i)); b && seen++ == index)
                return b;
        return nullptr;
    }

    // The scene as the only scene of a movie.
    fs::path exportMovie(TKProject& p, const std::string& name) {
        const fs::path file = dir / name;
        test::writeSceneMovie(*p.slides().getItem(0), kMovieWidth, kMovieHeight, file);
        return file;
    }

    // The stage point of a balloon picture's pixel.
    static std::pair<int, int> stagePoint(const TKBalloon& b, int x, int y) {
        // Bounds are measured from the stage centre, the player's pixels from the upper left
        // corner. For a balloon at -300, -160 the picture pixel 18, 60 lies at -300 + 320 + 18 =
        // 38 and -160 + 180 + 60 = 80.
        return {int(b.bounds().left) + kMovieWidth / 2 + x,
                int(b.bounds().top) + kMovieHeight / 2 + y};
    }

    void expectPlayerShows(const fs::path& movie, const std::vector<const TKBalloon*>& balloons) {
        test::RuffleMovie m;
        m.swf = movie;
        std::vector<std::pair<int, int>> points;
        for (const TKBalloon* b : balloons) {
            // Left of the text area at mid height: the plain yellow body.
            points.push_back(stagePoint(*b, 18, int(b->bounds().height()) / 2));
        }
        points.push_back({4, 4});
        m.steps.append(test::waitFramesStep(30));
        m.steps.append(test::pixelsStep(points));
        m.steps.append(test::screenshotStep(dir / "balloon_movie.png"));
        const test::RuffleResult r = test::playInRuffle(m);
        // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
        ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
        // The index is the place of the pixels step in the list, after the waiting step at 0. A
        // step put before it moves the index.
        const std::vector<uint32_t> px = r.pixels(1);
        ASSERT_EQ(px.size(), points.size());
        for (size_t i = 0; i + 1 < px.size(); ++i) {
            const uint32_t c = px[i];
            // Yellow means much red and green and little blue. The limits leave room for small
            // colour differences in the player.
            EXPECT_GT(int((c >> 16) & 0xFF), 200) << "balloon " << i << std::hex << " " << c;
            EXPECT_GT(int((c >> 8) & 0xFF), 200) << "balloon " << i << std::hex << " " << c;
            EXPECT_LT(int(c & 0xFF), 80) << "balloon " << i << std::hex << " " << c;
        }
        // The last point is the stage corner at 4, 4 and no balloon. It must be dark in red, so a
        // stage painted yellow all over does not pass.
        EXPECT_LT(int((px.back() >> 16) & 0xFF), 100) << std::hex << px.back();
        if (fs::exists(dir / "balloon_movie.png"))
            test::keepArtifact(dir / "balloon_movie.png", "balloon_movie.png");
    }

    // Every speaking balloon's speech is a sound stream of the movie that
    // decodes to about the speech's length.
    void expectSpeechInMovie(const fs::path& movie, const std::vector<const TKBalloon*>& balloons) {
        const auto streams = soundStreamsOf(test::readFile(movie));
        // Streams and balloons are paired by index below, so the caller lists the balloons in the
        // order in which the movie holds their sprites.
        ASSERT_EQ(streams.size(), balloons.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            const fs::path mp3 = dir / ("stream" + std::to_string(i) + ".mp3");
            test::writeFile(mp3, streams[i]);
            int rate = 0;
            const std::vector<int16_t> samples = decodeWithMpg123(mp3, rate);
            ASSERT_FALSE(samples.empty()) << "mpg123 could not decode stream " << i;
            const auto info = probeMp3File(balloons[i]->getSpeechFileName());
            ASSERT_TRUE(info);
            EXPECT_NEAR(double(samples.size()) / rate, info->durationMs() / 1000.0, 0.25) << i;
            // A stream of silence would have the right length too; the loudness tells it from
            // speech.
            EXPECT_GT(rms(samples), 200.0) << i;
            test::keepArtifact(mp3, "balloon_speech_stream.mp3");
        }
    }
};

TEST_F(BalloonMovieTest, SpeakingBalloonPlaysWithItsSpeech) {
    SC_SKIP_WITHOUT_RUFFLE();
    // Missing voice data fails the test, while a missing player only skips it.
    ASSERT_TRUE(systemSpeechSynth().isAvailable()) << "espeak-ng data is not installed";
    auto p = newProject(dir / "work");
    TKBalloon* b = buildScene(*p);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->hasSpeech());

    const fs::path movie = exportMovie(*p, "balloon.swf");
    test::expectOutsideParserAccepts(movie);
    expectPlayerShows(movie, {b});
    expectSpeechInMovie(movie, {b});
}

TEST_F(BalloonMovieTest, BalloonSurvivesSaveReopenAndCopyIntoTheMovie) {
    SC_SKIP_WITHOUT_RUFFLE();
    ASSERT_TRUE(systemSpeechSynth().isAvailable()) << "espeak-ng data is not installed";
    auto p = newProject(dir / "work");
    TKBalloon* original = buildScene(*p);
    ASSERT_TRUE(original);
    ASSERT_TRUE(test::isOk(p->saveToFile()));

    // The new project has a working folder of its own, so the speech compared below can only have
    // come out of the project file.
    auto q = newProject(dir / "work2");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    TKBalloon* b = balloonOf(*q);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), original->text());
    EXPECT_EQ(b->bounds(), original->bounds());
    EXPECT_EQ(b->tailAngle(), 315);
    EXPECT_EQ(b->continueSettings(), original->continueSettings());
    EXPECT_EQ(b->skin(), original->skin());
    EXPECT_EQ(b->image(), original->image());
    ASSERT_TRUE(b->hasSpeech()) << "the project file holds no speech of the balloon";
    EXPECT_EQ(test::readFile(b->getSpeechFileName()),
              test::readFile(original->getSpeechFileName()));

    auto* copy = dynamic_cast<TKBalloon*>(b->clone(*q->slides().getItem(0)));
    ASSERT_TRUE(copy);
    // Moves the copy to the upper left, so that the player check has a point of its own for each
    // balloon.
    copy->setBounds({-300, -160, -100, -40});
    copy->setText(buildRTFFromText("A copy", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
    // A new text does not drop the copied speech, so the movie must hold two streams.
    ASSERT_TRUE(copy->hasSpeech());

    const fs::path movie = exportMovie(*q, "reopened.swf");
    test::expectOutsideParserAccepts(movie);
    expectPlayerShows(movie, {b, copy});
    expectSpeechInMovie(movie, {b, copy});
}

} // namespace
} // namespace sc
