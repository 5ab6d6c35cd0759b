// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sc {

class AudioCapture;
class TKAudioClip;
class TKBase;
class TKJob;
class TKSlide;
class TKTimeline;
class TMFAudioRecorder;
class TakeClock;
class TTimelineVideoPlayThread;

// The microphone that narration records. The program installs the sound
// server's at start-up; while `capture` is empty there is no device and
// narration is off.
struct TKNarrationDevice {
    std::function<std::unique_ptr<AudioCapture>()> capture;
    // The sound server's name of the input saved in the settings (empty:
    // the default input).
    std::function<std::string()> inputName;
    // An input device exists (unset: one does whenever `capture` is set).
    std::function<bool()> available;
};
TKNarrationDevice& narrationDevice();

// Encodes the recorded WAV file as a clip MP3: 0 on success, else one of
// the converter's codes (recording/wave_to_mp3.h).
using TKNarrationEncoder =
    std::function<int(const std::filesystem::path& wav, const std::filesystem::path& mp3)>;

// The name the new clips take, made unique with " (2)", " (3)"...
inline constexpr const char* kNarrationClipName = "Narration";
// The recording in the scene's working folder, replaced at every start.
inline constexpr const char* kNarrationWaveName = "narration.wav";

// Makes the MP3 a new clip of the level the scene shows: an audio clip of
// the scene, or of the edited event. The clip takes the next free index
// and the unique name, starts at `start` and ends where its sound ends;
// the MP3 is moved to the clip's own file. An error leaves the scene and
// the MP3 as they were.
Result<TKAudioClip*> addNarrationClip(TKSlide& slide, const std::filesystem::path& mp3,
                                      int32_t start);

// Narration over the timeline: the microphone is recorded into the scene's
// "narration.wav" while the frame clock moves the playhead (no sound is
// played), from the playhead to the scene's end or over the time
// selection. When it stops, a job encodes the recording and the result
// becomes a new selected clip at the frame where the narration began.
//
// The recording and the frame clock share one origin on the monotonic
// clock: sample 0 of the file belongs to the start frame, so the clip
// holds each sound at the frame that was shown when it was spoken, however
// late the threads came up.
class TKNarration : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Recording, Encoding };

    explicit TKNarration(TKTimeline& timeline, QObject* parent = nullptr);
    ~TKNarration() override;

    // A sound input device is installed and present.
    static bool deviceAvailable();

    State state() const { return m_state; }
    // Starts recording; false when there is no device, the timeline is not
    // active, it plays or narrates already, an encoding still runs, or the
    // recording cannot start (error() says why).
    bool start();
    // Ends the recording and starts encoding it; nothing unless recording.
    void stop();
    // The space bar: the run ends as if it reached its end frame.
    void spacePressed();

    // The frame where the narration began (the clip's start).
    int32_t startFrame() const { return m_startFrame; }
    // Where sample 0 of the recording lies on the monotonic clock
    // (microseconds); -1 before the first start.
    int64_t originUs() const { return m_originUs; }
    TTimelineVideoPlayThread* clock() const { return m_clock.get(); }
    // The last failure: of the start, the recording or the encoding.
    const QString& error() const { return m_error; }
    // The clip the last narration added (null after a failure).
    TKAudioClip* lastClip() const { return m_lastClip; }

    // Tests: another encoder, and a faster frame clock.
    void setEncoder(TKNarrationEncoder encoder) { m_encoder = std::move(encoder); }
    void setFramePeriodForTesting(float milliseconds) { m_period = milliseconds; }

signals:
    // The recorder's level (0..100) and recorded position, on the UI thread.
    void levelChanged(int level, int positionMs);
    // Recording started, encoding started, or idle again.
    void stateChanged();
    // After the encoding: a clip was added, or the error says why none was.
    void finished(bool ok, const QString& error);

private:
    void syncPlayhead();
    void endClock();
    void encodingDone(bool ok);
    void fail(const QString& error);

    TKTimeline& m_timeline;
    State m_state = State::Idle;
    float m_period;
    TKNarrationEncoder m_encoder;
    int32_t m_startFrame = 0;
    int64_t m_originUs = -1;
    QString m_error;
    TKAudioClip* m_lastClip = nullptr;
    // The level the narration started on: the clip goes there or nowhere.
    TKSlide* m_slide = nullptr;
    TKBase* m_eventOwner = nullptr;
    int m_eventKind = 0;
    std::filesystem::path m_wave;
    std::filesystem::path m_encoded;
    std::unique_ptr<TMFAudioRecorder> m_recorder;
    std::shared_ptr<TakeClock> m_takeClock;
    std::unique_ptr<TTimelineVideoPlayThread> m_clock;
    std::unique_ptr<TKJob> m_job;
    uint64_t m_run = 0;
};

} // namespace sc
