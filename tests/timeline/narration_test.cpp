// SPDX-License-Identifier: GPL-3.0-or-later
// Narration over the timeline with a microphone of the test: where the
// recording and its clip land, the time selection, the names of later
// clips, and a failed encoding.
#include "../model/audio_test_support.h"
#include "../model/stored_edit_state.h"
#include "fake_microphone.h"
#include "model/audio_event.h"
#include "model/audio_clip.h"
#include "model/slide.h"
#include "recording/wave_to_mp3.h"
#include "timeline/narration.h"
#include "timeline/preview_playback.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/timeline.h"
#include "timeline_test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "sc_timeline_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the time is up.
bool spinUntil(const std::function<bool()>& condition, int ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The samples of a 16-bit mono WAV file.
std::vector<int16_t> waveSamples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    std::vector<int16_t> samples;
    if (data == std::string::npos)
        return samples;
    samples.resize((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

class BoundHost : public test::CountingHost {
public:
    TKSlide* boundScene() const override { return slide; }
    TKSlide* slide = nullptr;
};

// A scene of 90 frames bound to a timeline, with the test's microphone
// installed as the narration device.
class Narration : public ::testing::Test {
protected:
    Narration() : slide(owner) {
        application();
        owner.sceneSeconds = 3;
        slide.setNumber(1);
        slide.frames().setLength(90);
        host.slide = &slide;
        timeline.setHost(&host);
        binding.attach(timeline);
        timeline.setBodySize(800, 200);
        narrationDevice() = {test::FakeMicrophone::factory(mic), {}, {}};
    }
    ~Narration() override { narrationDevice() = {}; }

    // Narrates until the clock shows `frames` past its start (or the run
    // ends by itself), then waits for the encoding.
    bool narrate(TKNarration& narration, int32_t frames) {
        if (!narration.start())
            return false;
        const int32_t first = narration.startFrame();
        spinUntil([&] {
            return narration.state() != TKNarration::State::Recording ||
                   timeline.getPlayhead() >= first + frames;
        });
        narration.stop();
        return spinUntil([&] { return narration.state() == TKNarration::State::Idle; });
    }

    test::ClipOwner owner;
    TKSlide slide;
    BoundHost host;
    TKTimeline timeline;
    TKSceneTimelineBinding binding{slide};
    std::shared_ptr<test::FakeMicrophone::Shared> mic =
        std::make_shared<test::FakeMicrophone::Shared>();
};

TEST_F(Narration, TheClipStartsWhereTheNarrationBeganAndHoldsTheSoundAtItsTime) {
    mic->toneFromMs = 600;
    mic->toneToMs = 900;
    timeline.setPlayhead(31);
    TKNarration narration(timeline);
    ASSERT_TRUE(narration.start()) << narration.error().toStdString();
    EXPECT_TRUE(timeline.narrating());
    EXPECT_EQ(narration.state(), TKNarration::State::Recording);
    // The playhead runs on with the picture.
    ASSERT_TRUE(spinUntil([&] { return timeline.getPlayhead() >= 31 + 36; }));
    narration.stop();
    EXPECT_FALSE(timeline.narrating());
    EXPECT_EQ(timeline.getPlayhead(), 31) << "back where the narration began";
    ASSERT_TRUE(spinUntil([&] { return narration.state() == TKNarration::State::Idle; }));
    ASSERT_TRUE(narration.error().isEmpty()) << narration.error().toStdString();

    ASSERT_EQ(slide.audioItems().size(), 1u);
    auto* clip = dynamic_cast<TKAudio*>(slide.audioItems().front().get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip, narration.lastClip());
    EXPECT_EQ(clip->name(), "Narration");
    EXPECT_EQ(clip->startFrame(), 31);
    EXPECT_EQ(clip->endFrame(), 31 + test::soundFrames(clip->duration()) - 1);
    EXPECT_TRUE(clip->selected());
    EXPECT_GE(clip->duration(), 1100u);

    // Sample 0 of the recording belongs to the start frame: the tone sits
    // where the capture's stamps put it on the narration's clock.
    const double expectedMs = 600.0 - double(narration.originUs() - mic->startUs.load()) / 1000.0;
    const fs::path wav = owner.folder / kNarrationWaveName;
    ASSERT_TRUE(fs::exists(wav)) << "the recording stays in the working folder";
    EXPECT_NEAR(test::onsetMs(waveSamples(wav), kClipSampleRate), expectedMs, 3.0);
    // The clip is the canonical MP3 of that recording (the coder adds its
    // delay of a few frames at the head).
    test::expectCanonicalClip(clip->getFileName());
    const double clipOnset = test::onsetMs(test::decodedClip(clip->getFileName()), kClipSampleRate);
    EXPECT_NEAR(clipOnset, expectedMs + 35.0, 40.0);
    EXPECT_FALSE(fs::exists(owner.folder / "narration_encoded.mp3"));
    EXPECT_GT(host.modified, 0);
}

TEST_F(Narration, ASelectionIsNarratedFromItsStartAndLaterClipsAreNumbered) {
    TKNarration narration(timeline);
    narration.setFramePeriodForTesting(4.0f);
    timeline.setPlayhead(70);
    timeline.setSelection(31, 61);
    // The run ends by itself at the selection's end.
    ASSERT_TRUE(narration.start());
    EXPECT_EQ(narration.startFrame(), 31);
    EXPECT_EQ(timeline.getPlayhead(), 31);
    EXPECT_EQ(narration.clock()->endFrame(), 61);
    ASSERT_TRUE(spinUntil([&] { return narration.state() == TKNarration::State::Idle; }));
    ASSERT_EQ(slide.audioItems().size(), 1u) << narration.error().toStdString();
    EXPECT_EQ(slide.audioItems()[0]->startFrame(), 31);

    // A second narration from the playhead replaces the recording and adds
    // "Narration (2)".
    const auto firstWrite = fs::last_write_time(owner.folder / kNarrationWaveName);
    timeline.clearSelection();
    timeline.setPlayhead(11);
    ASSERT_TRUE(narrate(narration, 20));
    ASSERT_EQ(slide.audioItems().size(), 2u) << narration.error().toStdString();
    EXPECT_EQ(slide.audioItems()[1]->name(), "Narration (2)");
    EXPECT_EQ(slide.audioItems()[1]->startFrame(), 11);
    EXPECT_NE(slide.audioItems()[1]->index(), slide.audioItems()[0]->index());
    EXPECT_GE(fs::last_write_time(owner.folder / kNarrationWaveName), firstWrite);
    EXPECT_EQ(mic->starts.load(), 2);
}

TEST_F(Narration, AFailedEncodingIsReportedAndAddsNoClip) {
    TKNarration narration(timeline);
    narration.setFramePeriodForTesting(4.0f);
    // The encoder writes half a file and then fails, as a full disk does.
    narration.setEncoder([](const fs::path&, const fs::path& mp3) {
        std::ofstream(mp3, std::ios::binary) << "ID3";
        return kConvertCannotCreate;
    });
    bool reported = false;
    QString why;
    QObject::connect(&narration, &TKNarration::finished, [&](bool ok, const QString& error) {
        reported = !ok;
        why = error;
    });
    timeline.setPlayhead(11);
    const int modified = host.modified;
    ASSERT_TRUE(narrate(narration, 20));
    EXPECT_TRUE(reported);
    EXPECT_TRUE(why.contains(QStringLiteral("could not be encoded"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QString::fromLatin1(kNarrationWaveName))) << "says where it is kept";
    EXPECT_EQ(narration.error(), why);
    EXPECT_TRUE(slide.audioItems().empty());
    EXPECT_EQ(narration.lastClip(), nullptr);
    EXPECT_EQ(host.modified, modified);
    EXPECT_TRUE(fs::exists(owner.folder / kNarrationWaveName));
    EXPECT_FALSE(fs::exists(owner.folder / "narration_encoded.mp3"));
    EXPECT_FALSE(fs::exists(owner.folder / "1s1.mp3"));
}

TEST_F(Narration, OverAnEventTheClipGoesToTheEvent) {
    binding.detach();
    TKBase* button = slide.objectRegistry().createObject(kKindButton, slide).value_or(nullptr);
    ASSERT_NE(button, nullptr);
    button->setEventLength(50, 1);
    button->setEventPlayhead(7, 1);
    test::ScopedEditState edit(slide);
    slide.setEventOwner(button);
    slide.setEventKind(1);
    binding.attach(timeline);
    ASSERT_EQ(timeline.getPlayhead(), 7);
    TKNarration narration(timeline);
    narration.setFramePeriodForTesting(8.0f);
    ASSERT_TRUE(narration.start());
    ASSERT_TRUE(spinUntil([&] { return narration.state() == TKNarration::State::Idle; }));
    ASSERT_TRUE(narration.error().isEmpty()) << narration.error().toStdString();
    EXPECT_TRUE(slide.audioItems().empty());
    ASSERT_EQ(button->event(1).audioClips.size(), 1u);
    auto* clip = dynamic_cast<TKAudioEvent*>(button->event(1).audioClips.front().get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "Narration");
    EXPECT_EQ(clip->startFrame(), 7);
    EXPECT_TRUE(fs::exists(clip->getFileName()));
    EXPECT_GE(button->event(1).lengthFrames(), clip->endFrame());
}

TEST_F(Narration, WithoutADeviceOrWhileBusyNothingStarts) {
    TKNarration narration(timeline);
    narrationDevice() = {};
    EXPECT_FALSE(TKNarration::deviceAvailable());
    EXPECT_FALSE(narration.start());
    EXPECT_FALSE(narration.error().isEmpty());

    // A device the server does not list counts as none.
    narrationDevice() = {test::FakeMicrophone::factory(mic), {}, [] { return false; }};
    EXPECT_FALSE(narration.start());
    narrationDevice() = {test::FakeMicrophone::factory(mic), {}, {}};
    timeline.setActive(false);
    EXPECT_FALSE(narration.start()) << "an inactive timeline";
    timeline.setActive(true);
    host.slide = nullptr;
    EXPECT_FALSE(narration.start()) << "no scene to keep the recording";
    EXPECT_FALSE(timeline.narrating());
    EXPECT_EQ(mic->starts.load(), 0);
}

} // namespace
} // namespace sc
