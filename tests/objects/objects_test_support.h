// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scene for object tests (a project stand-in with its own working folder
// and the library's kinds), a balloon folder of hand-made skins, and a
// synthesizer that speaks silence.

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "model/movie_build_state.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "model/slide_swf.h"
#include "objects/object_kinds.h"
#include "platform/speech_synth.h"
#include "qt_test_app.h"
#include "test_context.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sc::test {

class ObjectsOwner : public TKSlideOwner {
public:
    const TKContext& context() const override { return test::testContext(); }
    ObjectsOwner() { registerObjectKinds(registry); }
    std::filesystem::path workingFolder() const override { return folder; }
    int nextTempNumber() override { return ++tempNumber; }
    int movieWidth() const override { return width; }
    int movieHeight() const override { return height; }
    const TKObjectRegistry& objectRegistry() const override { return registry; }

    std::filesystem::path folder;
    int tempNumber = 0;
    int width = 640;
    int height = 480;
    TKObjectRegistry registry;
};

// A skin picture of w x h: opaque colour with a transparent column at the
// left edge (the tail side) and the two margin markers.
inline QImage handSkin(int w, int h, QRgb colour, int left, int top, int right, int bottom) {
    QImage skin = newBitmap(w, h);
    skin.fill(colour);
    for (int y = 0; y < h; ++y)
        skin.setPixel(0, y, 0x00FFFFFFu);
    skin.setPixel(left, top, 0xFFFF00FFu);
    skin.setPixel(w - right, h - bottom, 0xFFFF00FFu);
    return skin;
}

inline void savePng(const QImage& picture, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

// Sets the balloon folder for one scope.
class BalloonsFolderGuard {
public:
    explicit BalloonsFolderGuard(const std::filesystem::path& folder)
        : m_saved(ucommon().balloonsFolder) {
        ucommon().balloonsFolder = folder.string() + "/";
    }
    ~BalloonsFolderGuard() { ucommon().balloonsFolder = m_saved; }
    BalloonsFolderGuard(const BalloonsFolderGuard&) = delete;
    BalloonsFolderGuard& operator=(const BalloonsFolderGuard&) = delete;

private:
    std::string m_saved;
};

// A scene of its own working folder with an empty balloon folder beside it.
struct SceneFixture : ::testing::Test {
    TempDir dir;
    ObjectsOwner owner;
    std::unique_ptr<TKSlide> slide;
    std::filesystem::path balloons;
    std::unique_ptr<BalloonsFolderGuard> guard;

    void SetUp() override {
        ensureGuiApplication();
        owner.folder = dir / "work";
        std::filesystem::create_directories(owner.folder);
        balloons = dir / "Balloons";
        std::filesystem::create_directories(balloons);
        guard = std::make_unique<BalloonsFolderGuard>(balloons);
        slide = newSlide(3);
    }

    std::unique_ptr<TKSlide> newSlide(uint16_t number) {
        auto s = std::make_unique<TKSlide>(owner);
        s->setNumber(number);
        return s;
    }
};

// Speaks every text as `seconds` of a quiet tone at 22050 Hz.
class ToneSynth final : public SpeechSynth {
public:
    double seconds = 1.5;
    int calls = 0;
    bool fail = false;
    std::string lastText;

    std::string backendName() const override { return "tone"; }
    bool isAvailable() const override { return true; }
    std::vector<SpeechVoice> voices() override { return {{"Tone", "tone", "xx"}}; }
    int sampleRate() const override { return 22050; }
    SpeechStatus synthesize(const SpeechRequest& request, SpeechSynthesis& out) override {
        ++calls;
        lastText = request.text;
        out = {};
        if (fail)
            return SpeechStatus::Failed;
        out.sampleRate = 22050;
        out.samples.resize(size_t(seconds * 22050));
        for (size_t i = 0; i < out.samples.size(); ++i)
            out.samples[i] = int16_t((i / 25) % 2 ? 3000 : -3000);
        return SpeechStatus::Ok;
    }
};

// Writes the kind byte and base record of an object named "Tip", number 7,
// at (10, 20, 210, 130), in the layout of `version`.
inline void writeBaseRecord(TKStream& s, uint8_t kind, int version, int32_t start = 5,
                            int32_t end = 65) {
    s.writeByte(kind);
    s.writeWord(7);
    s.writeString("Tip");
    s.writeBoolean(true);
    s.writeBoolean(false);
    for (int16_t v : {10, 20, 210, 130})
        s.writeSmallInt(v);
    if (version >= 80) {
        s.writeInteger(start);
        s.writeInteger(end);
    } else {
        s.writeWord(uint16_t(start));
        s.writeWord(0);
        s.writeWord(uint16_t(end));
    }
    for (int side = 0; side < 2; ++side) {
        s.writeString("(none)");
        s.writeByte(0);
        s.writeWord(0);
        if (version >= 80) {
            s.writeByte(0);
            for (int i = 0; i < 5; ++i)
                s.writeBoolean(false);
            s.writeByte(0);
        }
    }
    if (version >= 60) {
        s.writeInteger(2);
        s.writeBoolean(true);
        s.writeBoolean(false);
    }
    if (version >= 80) {
        s.writeBoolean(false);
        s.writeReal(1.0f);
        for (int i = 0; i < 3; ++i)
            s.writeInteger(0);
    }
}

// Writes the scene as the only scene of a movie of w x h at 30 frames per
// second on a dark stage, as the project's movie build does.
inline void writeSceneMovie(TKSlide& scene, int w, int h, const std::filesystem::path& file) {
    TKMovie movie;
    movie.setVersion(10);
    movie.setFrameRate(30);
    movie.setSize(w, h);
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(40, 40, 40)));
    TKMovieBuildState build;
    build.scenes = {&scene};
    build.reset();
    EXPECT_TRUE(buildSwfSprite(scene, movie, build, 0, scene.calcLength(), 0, 0, 100));
    EXPECT_TRUE(movie.errors().empty()) << movie.errors().front();
    EXPECT_TRUE(movie.saveToFile(file));
}

} // namespace sc::test
