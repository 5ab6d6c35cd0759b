// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace sc {

class TMFAudioRecorder;
class TakeClock;

// The recorder of a take as the take controller drives it.
class CaptureRecorder {
public:
    virtual ~CaptureRecorder() = default;
    // Listens to the desktop; an error when it cannot.
    virtual Status prepare() = 0;
    virtual Status start(std::shared_ptr<TakeClock> clock) = 0;
    virtual void setPaused(bool paused) = 0;
    // Ends the take. Take shots: the shots are imported and the answer is
    // the import's.
    virtual Status stop() = 0;
};

// The sound a take records beside its pictures.
struct TakeSound {
    bool narration = false;
    bool systemSound = false;
    std::filesystem::path folder; // where the WAV files go
    std::string microphoneInput;  // the sound server's input name; empty: the default
};

// How a take ended.
struct TakeEnd {
    bool hadRecorder = false; // a recorder was made and ran or was about to
    bool stopped = false;     // its stop succeeded
    std::string error;        // its error when it did not
    // What went wrong with the sound, one line a problem.
    QStringList soundProblems;
};

// The recorders of one take and the take's course, without any window:
// the recorder of the method is made and prepared, started after a delay
// with the sound recorders before it, paused and resumed, and stopped once,
// whichever command asks first. Problems on the way are announced as text;
// the window says them and shows the take's state.
class TakeController : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Prepared, Starting, Recording, Stopping, Stopped };

    using RecorderFactory =
        std::function<std::unique_ptr<CaptureRecorder>(int method, const QRect& area)>;
    using SoundFactory = std::function<std::unique_ptr<TMFAudioRecorder>()>;

    // Without a sound factory the sound server's recorders are used.
    explicit TakeController(RecorderFactory recorders, SoundFactory sounds = {},
                            QObject* parent = nullptr);
    ~TakeController() override;

    // Makes the recorder of `method` (0 take screen shots, 1 full motion)
    // for `area` and lets it prepare. False when there is none or it cannot
    // prepare (its error announced); the take stays idle.
    bool prepare(int method, const QRect& area);
    // Starts the prepared take after `delayMs`, recording `sound`.
    void startAfter(int delayMs, TakeSound sound);
    // Stops the take after `delayMs` (the command's own event is done by
    // then). Nothing when no take is prepared or running, or it is stopping.
    void stopAfter(int delayMs);
    // Runs the start now: starting(), the sound recorders, countdown() when
    // sound is recorded, then the recorder; started() once it runs. A
    // recorder that fails to start has its error announced and the take
    // stops.
    void start();
    void setPaused(bool paused);
    // Ends the take at once: stopping(), the sound recorders, the recorder,
    // finished(). Nothing when no take is prepared or running.
    void stop();

    State state() const { return m_state; }
    int method() const { return m_method; }
    bool recording() const { return m_state == State::Recording; }
    bool paused() const { return m_paused; }
    // A take is prepared, starting or running: a stop would end it.
    bool active() const;
    bool soundRunning() const { return m_micRecorder || m_soundRecorder; }
    CaptureRecorder* recorder() const { return m_recorder.get(); }

signals:
    void problem(const QString& text);
    // The start begins (before any recorder runs).
    void starting();
    // The sound runs; the take begins when the receivers return. A stop
    // during it ends the take before the recorder starts.
    void countdown();
    void started();
    // The loudest of the sound sources, 0..100.
    void soundLevel(int level);
    // The take is about to end: nothing stops before the receivers return.
    void stopping();
    void finished(const TakeEnd& end);

private:
    void startSound(const std::shared_ptr<TakeClock>& clock);

    RecorderFactory m_recorders;
    SoundFactory m_sounds;
    State m_state = State::Idle;
    int m_method = 1;
    bool m_paused = false;
    TakeSound m_sound;
    std::unique_ptr<CaptureRecorder> m_recorder;
    std::unique_ptr<TMFAudioRecorder> m_micRecorder;
    std::unique_ptr<TMFAudioRecorder> m_soundRecorder;
    int m_micLevel = 0;
    int m_soundLevel = 0;
    QTimer* m_timer = nullptr;
    bool m_timerStops = false; // the pending timer stops the take, else starts it
};

} // namespace sc
