// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "recording/speech_engine.h"

#include <QString>
#include <filesystem>
#include <memory>

class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace sc {

class TKBase;
class TKCheckbox;
class TKEditableText;
class TKJob;
class TTTSPlayStrip;

// The speaking environment of the objects' speech pages (default: the
// process-wide synthesizer and the scene's settings).
void setFrameSpeechEnvironment(const TTSEnvironment& env);
const TTSEnvironment& frameSpeechEnvironment();

// The clip length as the speech pages show it: "mm:ss:mmm".
QString speechLengthText(int64_t milliseconds);

// Asks before an apply-to-all pass takes the speech away from the others
// of the kind: true when there are none with speech or the author said
// Yes. plural names them ("balloons").
bool confirmSpeechRemoval(int othersWithSpeech, const QString& plural);

// The "Text-To-Speech" popup page of balloons, notes and texts: switches
// the spoken version of the text on (the object speaks its text into its
// speech file, as a job) or off (the file is deleted), picks the voice,
// plays the clip, opens it in the audio editor and shows its length. Its
// apply-to-all box is read by the host frame when the popup closes.
class TTTSFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 198;
    static constexpr int kHeight = 174;

    explicit TTTSFrame(QWidget* parent = nullptr);
    ~TTTSFrame() override;

    // Binds the object and shows its state.
    void load(TKBase& object);
    // Shows the state of the speech file.
    void refresh();
    bool applyToAll() const;
    std::filesystem::path speechFile() const { return m_file; }
    // 0: "Convert text into speech."; 1: the player panel.
    int pageIndex() const;
    bool playing() const;
    // While the text is being spoken ("Converting..." shows).
    bool converting() const { return m_job != nullptr; }
    void stopTimer();

    TKCheckbox* ckTextToSpeech = nullptr;
    QToolButton* btTTS1 = nullptr;
    QMenu* ppmTTS = nullptr;
    QLabel* pConverting = nullptr;
    QStackedWidget* PageControl = nullptr;
    QLabel* lbInfo = nullptr;
    QWidget* Panel = nullptr;
    QToolButton* btPlay = nullptr;
    QLabel* lbTime = nullptr;
    QToolButton* btEdit = nullptr;
    QLabel* lbPause = nullptr;
    TTTSPlayStrip* pPlaying = nullptr;
    TKCheckbox* ckApplyToAll = nullptr;
    QTimer* Timer = nullptr;

public slots:
    void onCkTextToSpeechClick();
    void btPlayClick();
    void btStopClick();
    void btEditClick();
    void ppmTTSPopup();
    void timerTimer();
    // As picking the voice entry with `tag` from the voice menu.
    void pickVoiceItem(int tag);

signals:
    // The object's speech clip was made, edited or removed.
    void speechChanged();
    // A speaking has ended; spoken when the clip exists.
    void speakingEnded(bool spoken);

private:
    TTSEnvironment environment() const;
    // Starts speaking the object's text into its file as a job.
    void generate();
    void showPage(int index);
    void setControlsEnabled(bool on);
    void changed();

    TKBase* m_object = nullptr;
    TKEditableText* m_text = nullptr;
    std::filesystem::path m_file;
    std::unique_ptr<TKJob> m_job;
};

} // namespace sc
