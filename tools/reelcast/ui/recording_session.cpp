// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/recording_session.h"

#include "flash/ui/flash_player.h"

#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <cmath>

namespace sc::reelcast {

namespace {

// How long the page may take to hand over its last sound.
constexpr int kSoundStopTimeoutMs = 5000;

} // namespace

// The player is not made here but in start(). A frame rate of zero or less becomes 30, so the
// divisions by m_clock.fps further down have a usable divisor.
RecordingSession::RecordingSession(QWidget* viewParent, Files files, int fps, QObject* parent)
    : QObject(parent), m_files(std::move(files)), m_clock{fps > 0 ? fps : 30},
      m_viewParent(viewParent) {
    m_grabTimer = new QTimer(this);
    // Single shot, because scheduleGrab() works out each next due time afresh; a slow grab then
    // leaves no pile of late timeouts behind.
    m_grabTimer->setSingleShot(true);
    m_grabTimer->setTimerType(Qt::PreciseTimer);
    connect(m_grabTimer, &QTimer::timeout, this, &RecordingSession::grab);
    m_soundTimeout = new QTimer(this);
    m_soundTimeout->setSingleShot(true);
    connect(m_soundTimeout, &QTimer::timeout, this, [this] {
        // The page never answered: what came so far is all there is.
        if (m_soundRunning) {
            m_soundRunning = false;
            // The WAV covers the end frame too, hence the + 1: end frame 59 at 30 fps gives 60 *
            // 1000 / 30 = 2000 ms.
            m_hasSound = m_sound.stop(m_files.wavFile, (m_endFrame + 1) * 1000.0 / m_clock.fps);
            onPartDone();
        }
    });
}

RecordingSession::~RecordingSession() {
    m_frames.reset();
    // The QPointer is null when the player is already gone, for instance deleted along with its
    // parent widget.
    if (m_player)
        delete m_player.data();
}

qint64 RecordingSession::elapsedMs() const {
    return m_movieClock.isValid() ? m_movieClock.elapsed() : 0;
}

bool RecordingSession::start(const QString& movieFile) {
    if (m_state != State::Idle)
        return false;
    m_player = new TShockwaveFlashEx(m_viewParent, PlayerOptions{true});
    if (!m_player->playerAvailable()) {
        m_error = m_player->playerError();
        return false;
    }
    // Connected before the movie is loaded, so that a signal sent during the load is not missed.
    connect(m_player, &TShockwaveFlashEx::movieLoaded, this, &RecordingSession::onMovieLoaded);
    connect(m_player, &TShockwaveFlashEx::movieFailed, this, &RecordingSession::onMovieFailed);
    connect(m_player, &TShockwaveFlashEx::fsCommand, this, &RecordingSession::onFsCommand);
    connect(m_player, &TShockwaveFlashEx::soundCaptured, this,
            [this](const QList<PlayerSoundBlock>& blocks, int dropped) {
                m_soundDropped += dropped;
                for (const PlayerSoundBlock& b : blocks)
                    m_sound.addBlock(b.atFrame, b.sampleRate, b.channels,
                                     reinterpret_cast<const uint8_t*>(b.pcm.constData()),
                                     size_t(b.pcm.size()));
            });
    m_frames = std::make_unique<FrameRecorder>(createStoreSink(m_files.storeBase));
    // Set before the load, since onMovieLoaded() and onMovieFailed() ignore their signals while
    // the state is Idle. A refused load sets it back.
    m_state = State::Waiting;
    if (!m_player->loadMovieFromFile(movieFile)) {
        m_state = State::Idle;
        m_error = m_player->playerError();
        return false;
    }
    return true;
}

void RecordingSession::onMovieLoaded() {
    if (m_state != State::Waiting)
        return;
    m_state = State::Recording;
    m_movieClock.start();
    // The page is asked for sound only when the recorder could start. If either fails, the
    // pictures are recorded without sound and endAt() takes its branch for no sound.
    m_soundRunning = m_sound.start(m_files.rawSound) && m_player->startSoundCapture();
    emit started();
    grab();
}

void RecordingSession::onMovieFailed(const QString& why) {
    if (m_state != State::Waiting && m_state != State::Recording)
        return;
    // Stored before finish(), because endAt() puts in its own text only when m_error is still
    // empty.
    m_error = why.isEmpty() ? QStringLiteral("The movie could not be played.") : why;
    m_ok = false;
    finish();
}

void RecordingSession::onFsCommand(const QString& command, const QString&) {
    if (command.compare(QLatin1String("stopcapture"), Qt::CaseInsensitive) == 0)
        finishFromMovie();
}

void RecordingSession::grab() {
    if (m_state != State::Recording || !m_player)
        return;
    const int64_t frame = m_clock.frameAt(double(m_movieClock.nsecsElapsed()) / 1e6);
    // At most one picture per frame number. When a grab takes so long that the clock goes from
    // frame 10 to 13, 11 and 12 get no picture and 13 keeps its own number.
    if (frame > m_lastFrame) {
        const QSize size = m_player->size();
        QImage picture = m_player->grab().toImage();
        // On a scaled display the grab comes in device pixels: an 800 x 600 control at factor 2
        // gives 1600 x 1200, which is brought back to 800 x 600.
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ++m_grabs;
        // A picture the recorder refuses still counts as a grab, and its frame is not tried again
        // because m_lastFrame moves on either way.
        if (!m_frames->push(picture.convertToFormat(QImage::Format_RGB32), frame))
            ++m_dropped;
        m_lastFrame = frame;
        emit elapsed(m_movieClock.elapsed());
    }
    scheduleGrab();
}

void RecordingSession::scheduleGrab() {
    const double now = double(m_movieClock.nsecsElapsed()) / 1e6;
    const double due = m_clock.grabTimeOf(m_clock.frameAt(now) + 1);
    // Rounded up so that the timer does not aim before the due time: 12.3 ms left becomes 13. The
    // clock was read after the grab, so the time that took is already taken off; a due time in the
    // past gives 0.
    m_grabTimer->start(std::max(0, int(std::ceil(due - now))));
}

void RecordingSession::finish() {
    if (m_state == State::Recording)
        endAt(m_clock.frameAt(double(m_movieClock.nsecsElapsed()) / 1e6));
    else if (m_state == State::Waiting)
        endAt(-1);
}

void RecordingSession::finishFromMovie() {
    if (m_state != State::Recording)
        return;
    // The command's own movie time is preferred to the time of its arrival here; a negative value
    // means there is none, and the clock is used.
    const double at = m_player ? m_player->lastCommandMovieTime() : -1;
    endAt(m_clock.frameAt(at >= 0 ? at : double(m_movieClock.elapsed())));
}

void RecordingSession::endAt(int64_t endFrame) {
    // Changed first, so that a late grab, a second finish() or a stop command finds another state
    // and returns.
    m_state = State::Finishing;
    m_grabTimer->stop();
    m_endFrame = std::max<int64_t>(endFrame, 0);
    const bool nothing = endFrame < 0 || m_grabs == 0;
    // Pictures and sound each report once through onPartDone(), in either order; the count must
    // stand before either can report.
    m_partsLeft = 2;
    if (nothing) {
        m_ok = false;
        if (m_error.isEmpty())
            m_error = QStringLiteral("The movie did not start, so nothing was recorded.");
    }
    // The pictures: queued ones are stored, then the index is written.
    // The recorder's thread ends before this object does (the destructor
    // joins it), and the queued call is dropped if this object goes first.
    RecordingSession* me = this;
    m_frames->finish(m_endFrame, [me](bool ok, const std::string& error) {
        QMetaObject::invokeMethod(
            me,
            [me, ok, error] {
                if (!ok) {
                    me->m_ok = false;
                    if (me->m_error.isEmpty())
                        me->m_error = QString::fromStdString(error);
                }
                me->onPartDone();
            },
            Qt::QueuedConnection);
    });
    QPointer<RecordingSession> self(this);
    // The sound: the page hands over its last blocks, then the WAV is laid.
    if (m_soundRunning && m_player) {
        m_soundTimeout->start(kSoundStopTimeoutMs);
        m_player->stopSoundCapture([self] {
            // The answer and the timeout both test and clear m_soundRunning, so whichever comes
            // second does nothing and the sound is counted once. The QPointer covers an answer
            // that comes after the session is gone.
            if (!self || !self->m_soundRunning)
                return;
            self->m_soundTimeout->stop();
            self->m_soundRunning = false;
            self->m_hasSound = self->m_sound.stop(
                self->m_files.wavFile, (self->m_endFrame + 1) * 1000.0 / self->m_clock.fps);
            self->onPartDone();
        });
    } else {
        if (m_sound.capturing())
            m_sound.stop(m_files.wavFile, 0);
        else
            QFile::remove(QString::fromStdString(m_files.wavFile.string()));
        m_soundRunning = false;
        // Queued, so this part is counted only after endAt() has returned to its caller.
        QMetaObject::invokeMethod(this, &RecordingSession::onPartDone, Qt::QueuedConnection);
    }
}

void RecordingSession::onPartDone() {
    if (--m_partsLeft > 0)
        return;
    m_state = State::Done;
    if (m_player) {
        m_player->stop();
        m_player->hide();
        // Deleted later rather than at once, since this can run inside the player's own sound
        // callback.
        m_player->deleteLater();
    }
    emit finished(m_ok);
}

} // namespace sc::reelcast
