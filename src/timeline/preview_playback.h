// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sc {

class TKClipMixer;
class TKTimeline;

// Milliseconds per frame of the preview clock (30 frames per second, kept
// as the single-precision value the clock always used).
inline constexpr float kPreviewFramePeriod = 33.333332f;
// Frames ahead of its start at which a clip is opened and primed.
inline constexpr int32_t kPreviewLeadFrames = 45;

// A sound the preview plays, copied from the scene before the run starts so
// that the audio thread never reads the scene while the editor changes it.
struct TKPreviewClip {
    int32_t start = 0; // first frame
    int32_t end = 0;   // the clip is due before this frame
    std::filesystem::path file;
    // Speech of a balloon, note or text: the picture may wait for it.
    bool speech = false;
    int32_t pauseFrame = 0;
    int32_t speechFrames = 0;
};

// The clips of the bound items: object speech (inside the transitions),
// scene and event clips.
std::vector<TKPreviewClip> collectPreviewClips(const TKTimeline& timeline);

// A preview thread whose end its joiner sees: run() holds m_running while
// it works and join() takes it after the wait, so everything the thread did
// happens before what the joiner does next, also for a race checker that
// cannot see into Qt's own wait.
class TKPreviewThread : public QThread {
public:
    using QThread::QThread;
    void join() {
        wait();
        std::lock_guard lock(m_running);
    }

protected:
    std::mutex m_running;
};

// The frame clock of a preview run: counts frames at 30 per second from the
// start frame, holds for the frames the audio thread asks, and ends at the
// end frame or when asked to. Frames reach the UI thread through frameDue():
// only the newest frame is kept, so a slow UI drops frames instead of
// queueing them.
class TTimelineVideoPlayThread : public TKPreviewThread {
    Q_OBJECT

public:
    TTimelineVideoPlayThread(int32_t startFrame, int32_t endFrame, float framePeriod,
                             QObject* parent = nullptr);

    int32_t startFrame() const { return m_startFrame; }
    int32_t endFrame() const { return m_endFrame; }
    int32_t heldFrames() const { return m_heldFrames.load(); }
    // When the clock started counting (steady-clock microseconds); -1
    // before it runs.
    int64_t startTimeUs() const { return m_startTimeUs.load(); }
    // Before start(): count from this time (steady-clock microseconds; it
    // may lie ahead) instead of from the start of the thread.
    void setStartTimeUs(int64_t us) { m_requestedStartUs = us; }
    // From the audio thread: hold the picture at frame for frames.
    void requestHold(int32_t frame, int32_t frames);
    // The space bar: the run ends at its end frame.
    void requestStop() { m_stopRequested = true; }
    // The newest frame to show; clears the pending flag.
    int32_t takeFrame();

signals:
    void frameDue();
    void runEnded(int endFrame);

protected:
    void run() override;

private:
    void publish(int32_t frame);
    // Sleeps in slices of at most 33 ms; false when interrupted.
    bool sleepFrames(int32_t frames);

    const int32_t m_startFrame;
    const int32_t m_endFrame;
    const float m_period;
    std::atomic<int32_t> m_heldFrames{0};
    std::atomic<int64_t> m_startTimeUs{-1};
    std::atomic<int64_t> m_requestedStartUs{-1};
    std::atomic<int32_t> m_latest{0};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_holdMutex;
    std::vector<std::pair<int32_t, int32_t>> m_holds;
};

// The audio thread of a preview run: opens the clips 45 frames before they
// start (primed, silent) or seeks into those already running, starts the
// primed ones on their frame, and holds the clock while a speech runs past
// the end of the object that speaks it, pausing the other sounds meanwhile.
class TTimelineAudioPlayThread : public TKPreviewThread {
    Q_OBJECT

public:
    TTimelineAudioPlayThread(TKClipMixer& mixer, TTimelineVideoPlayThread* clock,
                             int32_t startFrame, int32_t endFrame, std::vector<TKPreviewClip> clips,
                             float framePeriod, QObject* parent = nullptr);
    // Waits until the first clips are open; false after the timeout.
    bool waitReady(int milliseconds);
    // When the run's first frame is shown and heard (steady-clock
    // microseconds), known once ready: the clips due at once are started
    // to sound then, which lies as far ahead as the sound output's queue.
    int64_t startTimeUs() const { return m_startTimeUs.load(); }
    // Before start(): take the start of the clock, which already runs.
    void followClockStart() { m_followClock = true; }
    // Frames held so far (for tests).
    int32_t heldFrames() const { return m_heldFrames.load(); }
    // Files opened during the run, in order (for tests).
    std::vector<std::filesystem::path> openedFiles() const;

protected:
    void run() override;

private:
    TKClipMixer& m_mixer;
    TTimelineVideoPlayThread* m_clock;
    const int32_t m_startFrame;
    const int32_t m_endFrame;
    const std::vector<TKPreviewClip> m_clips;
    const float m_period;
    QSemaphore m_ready;
    std::atomic<int64_t> m_startTimeUs{-1};
    std::atomic<bool> m_followClock{false};
    std::atomic<int32_t> m_heldFrames{0};
    mutable std::mutex m_openedMutex;
    std::vector<std::filesystem::path> m_opened;
};

// Preview playback of the bound scene: Play and Stop (the toolbar), and
// PlayPreview and StopPreview (panels that preview a part of the scene),
// driving the frame clock and the audio thread and moving the timeline's
// playhead on the UI thread.
class TKPreviewPlayback : public QObject {
    Q_OBJECT

public:
    explicit TKPreviewPlayback(TKTimeline& timeline, QObject* parent = nullptr);
    ~TKPreviewPlayback() override;

    void play(int32_t endFrame);
    void stop();
    void playPreview(int32_t endFrame, std::function<void()> onDone);
    void stopPreview();
    void playSelectedObject();
    // The space bar during a run.
    void spacePressed();

    TTimelineVideoPlayThread* clock() const { return m_clock.get(); }
    // The run was started by playPreview(), not play().
    bool previewRun() const { return m_previewRun; }
    TTimelineAudioPlayThread* audio() const { return m_audio.get(); }
    // Faster clocks and a mixer without a device, for tests.
    void setFramePeriodForTesting(float milliseconds) { m_period = milliseconds; }
    void setMixer(std::unique_ptr<TKClipMixer> mixer);

signals:
    // A Play run ended (its end frame) or a PlayPreview run did.
    void playFinished(int endFrame);
    void previewFinished(int endFrame);

private:
    void startThreads(int32_t endFrame, bool preview);
    void endThreads();
    void syncPlayhead();
    void onRunEnded(int endFrame);

    TKTimeline& m_timeline;
    float m_period = kPreviewFramePeriod;
    bool m_previewRun = false;
    uint64_t m_run = 0; // counts runs started and ended
    std::function<void()> m_onDone;
    std::unique_ptr<TKClipMixer> m_mixer;
    std::unique_ptr<TTimelineVideoPlayThread> m_clock;
    std::unique_ptr<TTimelineAudioPlayThread> m_audio;
};

} // namespace sc
