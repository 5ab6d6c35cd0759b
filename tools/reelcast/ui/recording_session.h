// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reelcast/frame_recorder.h"
#include "reelcast/sound_recorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QTimer;

#include "flash/ui/flash_player.h"

namespace sc::reelcast {

// One recording of a playing movie. The session makes the player control
// (with its sound tap) inside the given parent and plays the movie; from the
// moment the movie started it grabs the control's picture once in every
// movie frame, on the GUI thread, and hands it to a FrameRecorder that
// stores it on its own thread; the sound the movie plays goes to a
// SoundRecorder. The movie's frames are the one clock of the recording:
// grabs, sound blocks and the movie's stop command are all placed against
// the movie's start.
//
// Finishing is asynchronous: the stored pictures and the sound are written
// out, then finished() comes; the player is stopped and deleted.
class RecordingSession : public QObject {
    Q_OBJECT

public:
    struct Files {
        std::string storeBase; // frame store, without ".sc60"
        std::filesystem::path rawSound;
        std::filesystem::path wavFile;
    };

    RecordingSession(QWidget* viewParent, Files files, int fps, QObject* parent = nullptr);
    ~RecordingSession() override;

    // Loads the movie into a new player and starts; false (with error())
    // when the player cannot run or the movie cannot be loaded.
    bool start(const QString& movieFile);
    // The user ends the recording: it ends with the frame shown now.
    void finish();
    // The movie sent "stopcapture": it ends with the frame of the command.
    void finishFromMovie();

    TShockwaveFlashEx* player() const { return m_player; }
    bool isRecording() const { return m_state == State::Recording || m_state == State::Waiting; }
    // Time since the movie started, by the recording's clock.
    qint64 elapsedMs() const;

    // After finished(): whether the recording has a WAV, its frames, and
    // what was lost.
    bool hasSound() const { return m_hasSound; }
    int64_t endFrame() const { return m_endFrame; }
    int64_t grabs() const { return m_grabs; }
    int64_t droppedPictures() const { return m_dropped; }
    // Sound blocks lost in the page or left out (another format, overlap),
    // in blocks and sample frames.
    int64_t droppedSound() const { return m_soundDropped + m_sound.framesLeftOut(); }
    const QString& error() const { return m_error; }

signals:
    // The movie started playing (the recording's clock runs from here).
    void started();
    // Every grab: the time since the movie started.
    void elapsed(qint64 ms);
    void finished(bool ok);

private:
    enum class State { Idle, Waiting, Recording, Finishing, Done };

    void onMovieLoaded();
    void onMovieFailed(const QString& why);
    void onFsCommand(const QString& command, const QString& args);
    void grab();
    void scheduleGrab();
    void endAt(int64_t endFrame);
    void onPartDone();

    Files m_files;
    FrameClock m_clock;
    State m_state = State::Idle;
    QPointer<QWidget> m_viewParent;
    QPointer<TShockwaveFlashEx> m_player;
    QTimer* m_grabTimer = nullptr;
    QTimer* m_soundTimeout = nullptr;
    QElapsedTimer m_movieClock;
    std::unique_ptr<FrameRecorder> m_frames;
    SoundRecorder m_sound;
    bool m_soundRunning = false;
    int64_t m_lastFrame = -1;
    int64_t m_endFrame = -1;
    int64_t m_grabs = 0;
    int64_t m_dropped = 0;
    int64_t m_soundDropped = 0;
    int m_partsLeft = 0;
    bool m_ok = true;
    bool m_hasSound = false;
    QString m_error;
};

} // namespace sc::reelcast
