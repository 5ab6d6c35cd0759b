// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "recording/speech_engine.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;

namespace sc {

class TKCharacter;
class TKJob;

// Makes a sound file the speech clip's format (MP3, mono, 22,050 Hz,
// 64 kbit/s) at `target`: a WAV is encoded, an MP3 always encoded again, so
// that one of a varying bit rate is never taken as it is. The target is
// replaced only when the conversion succeeded; an error with the message.
Status convertSpeechImport(const std::filesystem::path& source,
                           const std::filesystem::path& target);
// Sounds shorter than this are not taken.
inline constexpr int64_t kShortestSpeechMs = 167;

// The Record and Import pages of the Speak tab: the microphone's sound, or
// a WAV or MP3 file, becomes a prepared sound with the mouth shapes found in
// it, added as a speech clip at the playhead. Encoding runs as a job.
class TCharacterSpeakSoundFrame : public QWidget {
    Q_OBJECT

public:
    enum Mode { Record, Import };
    explicit TCharacterSpeakSoundFrame(Mode mode, QWidget* parent = nullptr);
    ~TCharacterSpeakSoundFrame() override;

    Mode mode() const { return m_mode; }
    // Record: the captures the recorder uses (tests give their own).
    std::function<std::unique_ptr<class AudioCapture>()> captureFactory;
    void startRecording();
    // Ends the recording and encodes it; importFinished tells the result.
    void stopRecording();
    bool recording() const { return m_recorder != nullptr; }
    QToolButton* btRecord = nullptr;

    void setCharacter(TKCharacter* character);
    // Starts converting the file; importFinished tells the result.
    bool importFile(const std::filesystem::path& file);
    // A speech clip's sound as the prepared sound.
    void loadClip(int index);
    bool prepared() const;
    const TVisemeDataArray& visemes() const { return m_visemes; }
    std::filesystem::path preparedFile() const;
    QString infoText() const;
    // Clears the prepared sound.
    void clear();
    // The prepared sound leaves as a clip (the caller adds it).
    TVisemeDataArray takeVisemes();

    QToolButton* btImport = nullptr;
    QToolButton* btAddImport = nullptr;
    QToolButton* btPlayImport = nullptr;
    QToolButton* btRemoveImport = nullptr;
    // Opens the prepared sound in the audio editor; a saved edit finds the
    // mouth shapes again.
    QToolButton* btEdit = nullptr;
    void editSound();
    QLabel* lbImportInfo = nullptr;
    QLabel* lbImportMP3Duration = nullptr;

signals:
    void importFinished(bool ok);
    void addRequested();
    void playRequested();
    void preparedChanged();

private:
    void updateControls();
    // Runs the encoding job of a prepared sound.
    void runJob(std::function<Status()> work);
    std::filesystem::path wavFile() const;
    const Mode m_mode;
    std::unique_ptr<class TMFAudioRecorder> m_recorder;
    QPointer<QWidget> m_stop;
    TKCharacter* m_character = nullptr;
    QLabel* pImportInfo = nullptr;
    std::unique_ptr<TKJob> m_job;
    TVisemeDataArray m_visemes;
};

} // namespace sc
