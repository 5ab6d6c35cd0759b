// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_controller.h"

#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "recording/take_clock.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace sc {

// Runs a take from preparation to a final report, driving one main recorder and up to two sound
// recorders that share a TakeClock. The factories supply the recorders, with TMFAudioRecorder as
// the default for sound. Control passes from prepare() to start() and then stop(), and each checks
// m_state, so a call out of turn does nothing. One single-shot timer serves both delayed starts
// and delayed stops, with m_timerStops telling which is pending. Progress, problems and the
// closing TakeEnd leave as signals.
TakeController::TakeController(RecorderFactory recorders, SoundFactory sounds, QObject* parent)
    : QObject(parent), m_recorders(std::move(recorders)), m_sounds(std::move(sounds)) {
    if (!m_sounds)
        m_sounds = [] { return std::make_unique<TMFAudioRecorder>(); };
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_timerStops)
            stop();
        else
            start();
    });
}

TakeController::~TakeController() {
    // A take that still runs is ended; nobody hears of it any more.
    blockSignals(true);
    stop();
}

bool TakeController::active() const {
    // A recorder that is only prepared counts as active too, so stop() can end a take that never
    // started.
    return m_recorder || m_state == State::Recording;
}

bool TakeController::prepare(int method, const QRect& area) {
    if (m_state != State::Idle)
        return false;
    m_method = method;
    m_recorder = m_recorders ? m_recorders(method, area) : nullptr;
    // On either failure the state stays Idle, so prepare() may be called again. A factory that
    // gives no recorder fails without a problem signal.
    if (!m_recorder)
        return false;
    if (Status prepared = m_recorder->prepare(); !prepared) {
        m_recorder.reset();
        if (!prepared.message().empty())
            emit problem(QString::fromStdString(prepared.message()));
        return false;
    }
    m_state = State::Prepared;
    return true;
}

void TakeController::startAfter(int delayMs, TakeSound sound) {
    if (m_state != State::Prepared)
        return;
    // The sound choice is handed over only here; a direct start() uses whatever m_sound already
    // holds.
    m_sound = std::move(sound);
    m_timerStops = false;
    m_timer->start(std::max(0, delayMs));
}

void TakeController::stopAfter(int delayMs) {
    if (!active() || m_state == State::Stopping)
        return;
    // The timer is shared, so a delayed stop requested while a delayed start is pending replaces
    // it, and the take then ends without having started.
    m_timerStops = true;
    m_timer->start(std::max(0, delayMs));
}

void TakeController::start() {
    if (m_state != State::Prepared)
        return;
    // A direct call can come while a delay is still running; that delay is dropped.
    m_timer->stop();
    m_state = State::Starting;
    emit starting();
    // The sound is taken from before the countdown on, so that the sound
    // server has settled into short steps when the take begins; the clock
    // starts with the first frame and the sound before it is left out.
    auto clock = std::make_shared<TakeClock>();
    if (m_sound.narration || m_sound.systemSound) {
        startSound(clock);
        emit countdown();
        // A slot connected to countdown() may call stop() before the emit returns. The state is
        // then Stopped and the recorder is gone, so starting must not go on.
        if (m_state != State::Starting)
            return; // stopped during the countdown
    }
    const Status begun = m_recorder ? m_recorder->start(clock) : Status(ErrorKind::Failed, {});
    if (!begun) {
        if (!begun.message().empty())
            emit problem(QString::fromStdString(begun.message()));
        // Stopping ends what did start.
        m_state = State::Recording;
        stop();
        return;
    }
    m_state = State::Recording;
    emit started();
}

void TakeController::startSound(const std::shared_ptr<TakeClock>& clock) {
    // The level callbacks outlive this call, so they hold a guarded pointer by value instead of a
    // bare this.
    QPointer<TakeController> self(this);
    auto level = [self](bool mic) {
        return [self, mic](int level, int) {
            // The level is posted to the controller's own thread, where the state is checked on
            // arrival, so levels from the countdown or after stopping are dropped.
            QMetaObject::invokeMethod(
                self.data(),
                [self, mic, level] {
                    if (!self || self->m_state != State::Recording)
                        return;
                    (mic ? self->m_micLevel : self->m_soundLevel) = level;
                    // Each source keeps its last level and the louder one is reported: with the
                    // system sound at 60, a new microphone level of 20 still emits 60.
                    emit self->soundLevel(std::max(self->m_micLevel, self->m_soundLevel));
                },
                Qt::QueuedConnection);
        };
    };
    auto begin = [&](std::unique_ptr<TMFAudioRecorder>& recorder, int mode, const char* file,
                     bool mic) {
        recorder = m_sounds();
        recorder->setParams(mode, 22050, m_sound.folder / file);
        if (mic)
            recorder->setInputName(m_sound.microphoneInput);
        recorder->setOnLevel(level(mic));
        // A sound source that fails to start is reported and discarded, and the take goes on
        // without it.
        if (Status begun = recorder->start(clock); !begun) {
            emit problem(QString::fromStdString(begun.message()));
            recorder.reset();
        }
    };
    if (m_sound.narration)
        begin(m_micRecorder, kSoundModeMicrophone, kRecMicrophoneFile, true);
    if (m_sound.systemSound)
        begin(m_soundRecorder, kSoundModeSystem, kRecSystemSoundFile, false);
}

void TakeController::setPaused(bool paused) {
    if (m_state != State::Recording)
        return;
    m_paused = paused;
    // The pictures stop before the sound and start again after it.
    if (paused) {
        for (auto* sound : {m_micRecorder.get(), m_soundRecorder.get()})
            if (sound)
                sound->setPaused(true);
        if (m_recorder)
            m_recorder->setPaused(true);
    } else {
        if (m_recorder)
            m_recorder->setPaused(false);
        for (auto* sound : {m_micRecorder.get(), m_soundRecorder.get()})
            if (sound)
                sound->setPaused(false);
    }
}

void TakeController::stop() {
    if (m_state == State::Stopping || !active())
        return;
    // Set before any signal goes out, so a slot that calls stop() again returns at once.
    m_state = State::Stopping;
    m_timer->stop();
    emit stopping();
    TakeEnd end;
    auto endSound = [&end](std::unique_ptr<TMFAudioRecorder>& recorder, const QString& what) {
        if (!recorder)
            return;
        if (Status saved = recorder->stop(); !saved)
            end.soundProblems << QStringLiteral("%1 could not be saved: %2")
                                     .arg(what, QString::fromStdString(saved.message()));
        // Source errors are collected even when saving succeeded, and must be read before the
        // recorder is destroyed.
        for (const std::string& error : recorder->sourceErrors())
            end.soundProblems << QStringLiteral("%1 was not recorded: %2")
                                     .arg(what, QString::fromStdString(error));
        recorder.reset();
    };
    endSound(m_micRecorder, QStringLiteral("The narration"));
    endSound(m_soundRecorder, QStringLiteral("The system sound"));
    if (m_recorder) {
        end.hadRecorder = true;
        const Status stopped = m_recorder->stop();
        end.stopped = stopped.ok();
        end.error = stopped.message();
        m_recorder.reset();
    }
    // The recorders are released and the state is final before finished() is emitted, so its slots
    // see active() as false. prepare() accepts only Idle, so it refuses after this.
    m_state = State::Stopped;
    m_paused = false;
    emit finished(end);
}

} // namespace sc
