// SPDX-License-Identifier: GPL-3.0-or-later
#include "../model/slide_test_support.h"
#include "../recording/clip_fixtures.h"
#include "model/object_speech.h"
#include "timeline/clip_mixer.h"
#include "timeline/preview_playback.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline_test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sc {
namespace {

using test::FakeScene;

// Checks preview playback from the bottom up: single clip players, the mixer that sums them, the
// list of clips a timeline yields, and whole runs. The mixer tests pull buffers by calling mix()
// themselves, so each call moves the stream on by a known number of samples. The run tests start a
// timeline and let spinUntil turn the Qt event loop until the playhead or a flag shows the result.
// The last test drives the clock and audio threads directly, without a timeline.
QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "sc_timeline_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused.
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until done() or the time is up; whether done() held.
template <class F> bool spinUntil(F done, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the time, so one that already holds succeeds whatever the
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeTone(const std::filesystem::path& file, double seconds, double level) {
    // The cast drops a fraction of a sample; 0.5 seconds gives half of kRate samples.
    test::writeMp3(file,
                   test::tone(440, TKClipMixer::kRate, size_t(seconds * TKClipMixer::kRate), level),
                   TKClipMixer::kRate, 1, 64);
}

int peak(const std::vector<int16_t>& samples) {
    int highest = 0;
    for (int16_t s : samples)
        highest = std::max(highest, std::abs(int(s)));
    return highest;
}

// ---- The clip player ----------------------------------------------------------------------

TEST(ClipPlayer, FollowsThePlayPauseStopRules) {
    test::TempDir dir;
    writeTone(dir / "a.mp3", 0.5, 0.3);
    TKClipMixer mixer(createNullAudioOutput(false));
    TMCIMP3 player(mixer, dir / "a.mp3");
    EXPECT_TRUE(player.opened());
    EXPECT_EQ(player.alias(), "a");
    EXPECT_EQ(player.volume(), 1000);
    player.setVolume(500);
    EXPECT_EQ(player.volume(), 500);
    // Volumes run up to 1000, and 1500 is cut back to that.
    player.setVolume(1500);
    EXPECT_EQ(player.volume(), 1000);

    player.pause();
    EXPECT_FALSE(player.paused()) << "nothing plays yet";
    player.play();
    // Pausing twice must leave the player paused: pause() sets the state and does not toggle it.
    player.pause();
    player.pause();
    EXPECT_TRUE(player.playing());
    EXPECT_TRUE(player.paused());
    player.play();
    EXPECT_FALSE(player.paused()) << "a paused player resumes";
    player.pause();
    player.stop();
    EXPECT_FALSE(player.playing());
    EXPECT_TRUE(player.paused()) << "stop leaves the pause";

    TMCIMP3 primed(mixer, dir / "a.mp3");
    // A primed player counts as both playing and paused; play() then clears the primed and paused
    // states together.
    primed.prime();
    EXPECT_TRUE(primed.primed());
    EXPECT_TRUE(primed.playing() && primed.paused());
    EXPECT_EQ(primed.volume(), 1000);
    primed.play();
    EXPECT_FALSE(primed.primed() || primed.paused());

    TMCIMP3 missing(mixer, dir / "none.mp3");
    EXPECT_FALSE(missing.opened());
    // A file that cannot be opened must not upset its caller: play() and seek() are still
    // accepted, and the player reports that it is playing.
    missing.play();
    missing.seek(200);
    EXPECT_TRUE(missing.playing());
}

TEST(ClipMixer, SumsThePlayingClipsAtTheirVolumes) {
    test::TempDir dir;
    writeTone(dir / "a.mp3", 1.0, 0.25);
    writeTone(dir / "b.mp3", 1.0, 0.25);
    TKClipMixer mixer(createNullAudioOutput(false));
    TMCIMP3 a(mixer, dir / "a.mp3");
    TMCIMP3 b(mixer, dir / "b.mp3");
    std::vector<int16_t> out(8000);
    a.play();
    mixer.mix(out.data(), out.size());
    const int one = peak(out);
    // A level of 0.25 peaks near 8192 of 32767; the margin allows for what the MP3 coding changes.
    EXPECT_NEAR(one, 0.25 * 32767, 1200);
    // The first mix moved a on by 8000 samples. Rewinding it lines both equal tones up in phase,
    // so their peaks add to about 16384; out of phase they could sum to less.
    a.seek(0);
    b.play();
    mixer.mix(out.data(), out.size());
    EXPECT_NEAR(peak(out), 2 * one, 1500);
    b.pause();
    // With b paused, only a is heard, and 500 of 1000 halves its peak to about 4096.
    a.setVolume(500);
    mixer.mix(out.data(), out.size());
    EXPECT_NEAR(peak(out), one / 2, 800);
    a.pause();
    mixer.mix(out.data(), out.size());
    EXPECT_EQ(peak(out), 0);
}

// The first sample above a quarter of the tone's level; -1 when none.
int onset(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > 2000)
            return int(i);
    return -1;
}

TEST(ClipMixer, StartsAClipOnTheSampleOfItsTimeWithoutTheCodecDelay) {
    test::TempDir dir;
    writeTone(dir / "a.mp3", 0.5, 0.3);
    TKClipMixer mixer(createNullAudioOutput(false));
    TMCIMP3 now(mixer, dir / "a.mp3");
    std::vector<int16_t> out(3000);
    now.play();
    mixer.mix(out.data(), out.size());
    // onset() gives -1 for silence, which would pass the upper limit below, so the lower limit is
    // needed too.
    EXPECT_GE(onset(out), 0);
    EXPECT_LE(onset(out), 4) << "the encoder's leading silence is dropped";
    // Without this stop, the first player's tone would sound in the next buffers and hide the
    // onset of the later one.
    now.stop();

    // Heard at the stream's sample 7,300: 1,300 into the second buffer from now.
    TMCIMP3 later(mixer, dir / "a.mp3");
    later.prime();
    later.playAt(mixer.sampleTimeUs(7300));
    EXPECT_TRUE(later.waiting());
    // The first mix took samples 0 to 2999, so this buffer covers 3000 to 5999 and stays silent.
    // The next covers 6000 to 8999, which puts sample 7300 at index 1300.
    mixer.mix(out.data(), out.size());
    EXPECT_EQ(onset(out), -1);
    EXPECT_TRUE(later.waiting()) << "not due in this buffer";
    std::vector<int16_t> third(3000);
    mixer.mix(third.data(), third.size());
    EXPECT_FALSE(later.waiting());
    EXPECT_NEAR(onset(third), 1300, 4);
}

// ---- The clips a run plays ---------------------------------------------------------------

class Speaker : public TKBase, public TKSpeechObject {
public:
    explicit Speaker(TKObjectScene& scene) : TKBase(scene) { setKind(kKindNote); }
    bool hasSpeech() const override { return true; }
    int32_t getSpeechStartFrame() const override { return startFrame(); }
    // Longer than the 60 frames, 10 to 69, for which the test below shows the note, so the speech
    // outlasts it.
    int32_t getSpeechFrameCount() const override { return 90; }
    int32_t getPauseFrame() const override { return endFrame() - 1; }
    bool speechOutlastsPause() const override { return true; }
};

TEST(PreviewClips, SpeechStartsAfterTheInTransitionAndKnowsItsPause) {
    test::TempDir dir;
    test::TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    slide.setNumber(4);
    // The slide owns the note from here on; the returned pointer is only borrowed, and is cast
    // back to the type that was just handed over.
    auto* note = static_cast<Speaker*>(slide.adoptObject(std::make_unique<Speaker>(slide)));
    note->setNumber(2);
    note->setStartFrame(10);
    note->setEndFrame(69);
    TKTimeline timeline;
    TKSceneTimelineBinding binding(slide);
    binding.attach(timeline);
    // No MP3 was written to the folder, so the clip is listed from the note's data alone, without
    // its file having to exist.
    const std::vector<TKPreviewClip> clips = collectPreviewClips(timeline);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].start, 10);
    EXPECT_EQ(clips[0].end, 69);
    EXPECT_EQ(clips[0].file, dir.path() / "4n2.mp3");
    EXPECT_TRUE(clips[0].speech);
    // The note ends at frame 69, and getPauseFrame() gives the frame before it.
    EXPECT_EQ(clips[0].pauseFrame, 68);
    EXPECT_EQ(clips[0].speechFrames, 90);
}

// A character whose speech track holds one clip.
class SpeakingCharacter : public TKTimelineCharacter {
public:
    bool isShown() const override { return shown; }
    int32_t getLastFrame() const override { return 90; }
    void selectAllItems() override {}
    void deselectAllItems() override {}
    bool hasMultipleSelection() const override { return false; }
    void moveSelectedItems(int32_t) override {}
    void shiftItemsFrom(int32_t, int32_t) override {}
    void deleteFrameRange(int32_t, int32_t) override {}
    void storeItemRanges() override {}
    void restoreItemRanges() override {}
    void mapItemStarts(const std::function<int32_t(int32_t)>&) override {}
    bool itemsInOrder() const override { return true; }
    std::vector<int32_t> unselectedItemEdges() const override { return {}; }
    // One clip over frames 30 to 90, which must come out of the collection with the same range and
    // file.
    std::vector<SpeechClip> speechClips() const override { return {{30, 90, "/clips/hello.mp3"}}; }
    bool shown = true;
};

TEST(PreviewClips, AShownCharactersSpeechPlaysToo) {
    TKTimeline timeline;
    FakeScene scene(timeline);
    scene.bind();
    SpeakingCharacter character;
    timeline.setCharacter(&character);
    std::vector<TKPreviewClip> clips = collectPreviewClips(timeline);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].start, 30);
    EXPECT_EQ(clips[0].end, 90);
    EXPECT_EQ(clips[0].file, "/clips/hello.mp3");
    EXPECT_FALSE(clips[0].speech) << "the character's speech never holds the clock";
    // Visibility is read at each collection, so hiding the character is enough to drop its clip.
    character.shown = false;
    EXPECT_TRUE(collectPreviewClips(timeline).empty());
    // The timeline was given the address of a local that is destroyed before it, so the character
    // is taken off first.
    timeline.setCharacter(nullptr);
}

// ---- Runs -----------------------------------------------------------------------------------

struct PreviewRun {
    // The scene is declared last because it is built on the timeline, which must exist before it
    // and outlive it.
    PreviewRun() : scene(timeline, 400) {
        application();
        timeline.setHost(&host);
        // Runs are silent unless a test turns this on, so they need no mixer of their own.
        host.setHearAudio(false);
        scene.bind();
        timeline.setBodySize(800, 200);
        timeline.updateHorzScrollBar();
        // A much shorter period than the 33.333332 some tests set, so runs over hundreds of frames
        // finish quickly.
        timeline.playback().setFramePeriodForTesting(1.0f);
    }
    TKTimeline timeline;
    test::CountingHost host;
    FakeScene scene;
};

TEST(PreviewPlayback, PlayRunsToTheEndAndStops) {
    PreviewRun run;
    run.timeline.setPlayhead(20);
    run.timeline.play(120);
    EXPECT_TRUE(run.timeline.playing());
    run.timeline.play(300); // a second start is refused
    ASSERT_TRUE(spinUntil([&] { return !run.timeline.playing(); }));
    // Stopping at 120 and not 300 shows that the refused second start left the first run's end
    // alone.
    EXPECT_EQ(run.timeline.getPlayhead(), 120);
    // Several playhead changes prove that the run stepped through the frames and did not jump to
    // its end.
    EXPECT_GT(run.scene.playheadChanges, 5);
}

TEST(PreviewPlayback, ASelectionSetsWhereTheRunStartsAndEnds) {
    PreviewRun run;
    run.timeline.setSelection(100, 200);
    run.timeline.setPlayhead(5);
    int first = 0;
    run.timeline.play(350);
    // Read before any events are processed, so this is the frame where play() itself put the
    // playhead: the selection's start, not 5.
    first = run.timeline.getPlayhead();
    ASSERT_TRUE(spinUntil([&] { return !run.timeline.playing(); }));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(run.timeline.getPlayhead(), 200);
}

TEST(PreviewPlayback, TheSpaceBarEndsTheRunAtItsEndFrame) {
    PreviewRun run;
    // At this period the 380 frames would take over 12 seconds, so ending within the 2-second
    // limit below can only come from the space bar.
    run.timeline.playback().setFramePeriodForTesting(33.333332f);
    run.timeline.setPlayhead(10);
    run.timeline.play(390);
    run.timeline.playback().spacePressed();
    ASSERT_TRUE(spinUntil([&] { return !run.timeline.playing(); }, 2000));
    EXPECT_EQ(run.timeline.getPlayhead(), 390);
}

TEST(PreviewPlayback, StopPreviewPutsThePlayheadBack) {
    PreviewRun run;
    run.timeline.setPlayhead(50);
    bool done = false;
    run.timeline.playPreview(150, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // The finished preview leaves the playhead near its end; only stopPreview() takes it back to
    // 50.
    EXPECT_GT(run.timeline.getPlayhead(), 100);
    run.timeline.stopPreview();
    EXPECT_FALSE(run.timeline.playing());
    EXPECT_EQ(run.timeline.getPlayhead(), 50);
}

TEST(PreviewPlayback, TurningHearAudioDuringARunChangesNoThreadStopEnds) {
    // Both directions are tried: sound switched on during a silent run, and switched off during
    // one that has an audio thread.
    for (bool hear : {false, true}) {
        PreviewRun run;
        run.host.setHearAudio(hear);
        run.timeline.playback().setMixer(std::make_unique<TKClipMixer>(createNullAudioOutput()));
        run.timeline.playback().setFramePeriodForTesting(33.333332f);
        run.timeline.play(390);
        // Whether a run gets an audio thread is settled by the setting at its start.
        EXPECT_EQ(run.timeline.playback().audio() != nullptr, hear);
        if (hear) {
            // The picture starts when the first sounds are heard.
            TTimelineVideoPlayThread* clock = run.timeline.playback().clock();
            // The start time stays negative until it is known, so the comparison with the audio's
            // has to wait for it.
            ASSERT_TRUE(spinUntil([&] { return clock->startTimeUs() >= 0; }));
            EXPECT_EQ(clock->startTimeUs(), run.timeline.playback().audio()->startTimeUs());
        }
        // The setting now contradicts the running threads. stop() must go by what was started, and
        // leave neither a clock nor an audio thread behind.
        run.host.setHearAudio(!hear);
        run.timeline.stop();
        EXPECT_FALSE(run.timeline.playing());
        EXPECT_EQ(run.timeline.playback().clock(), nullptr);
        EXPECT_EQ(run.timeline.playback().audio(), nullptr);
    }
}

TEST(PreviewPlayback, LongSpeechHoldsTheClockAndOpensEachFileOnce) {
    application();
    test::TempDir dir;
    writeTone(dir / "speech.mp3", 3.0, 0.3);
    writeTone(dir / "voice.mp3", 1.0, 0.3);
    TKClipMixer mixer(createNullAudioOutput(true));
    ASSERT_TRUE(mixer.start());
    // A note shown for 60 frames whose speech lasts 90, and one clip given
    // twice.
    std::vector<TKPreviewClip> clips = {
        {10, 70, dir / "speech.mp3", true, 60, 90},
        {20, 80, dir / "voice.mp3"},
        {30, 90, dir / "voice.mp3"},
    };
    // The audio thread holds a pointer to the clock, so the clock is declared first and destroyed
    // last.
    TTimelineVideoPlayThread clock(1, 100, 2.0f);
    TTimelineAudioPlayThread audio(mixer, &clock, 1, 100, clips, 2.0f);
    audio.start();
    // The order matters: the audio must be ready before its start time can be read, and the clock
    // needs that time before it starts, or the two would count from different moments.
    ASSERT_TRUE(audio.waitReady(4000));
    // Both count from the time the first sounds are heard.
    ASSERT_GT(audio.startTimeUs(), 0);
    clock.setStartTimeUs(audio.startTimeUs());
    clock.start();
    ASSERT_TRUE(audio.wait(10000));
    ASSERT_TRUE(clock.wait(10000));
    audio.join();
    clock.join();
    // The speech lasts 90 frames against the 60 shown, so both threads must hold for the same 30
    // frames to stay together.
    EXPECT_EQ(audio.heldFrames(), 30);
    EXPECT_EQ(clock.heldFrames(), 30);
    const auto opened = audio.openedFiles();
    // Two clips name voice.mp3 and overlap from frame 30 to 80, yet the file may be opened only
    // once.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), dir / "voice.mp3"), 1);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), dir / "speech.mp3"), 1);
    mixer.stop();
}

} // namespace
} // namespace sc
