// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/speech_engine.h"

#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QSyntaxHighlighter;
class QTextDocument;
class QToolButton;

namespace sc {

class TKJob;
class TProgramSettings;
class TTTSPlayStrip;

// "Text-To-Speech": the author types a script, picks the voice, listens to
// it and accepts it. Accepting leaves the spoken script as "script.wav" in
// the working folder for the caller to import as a clip. The script is
// spoken as a job, once per change of the text or the voice.
class TTTSScriptForm : public QDialog {
    Q_OBJECT

public:
    using SpellingFactory = std::function<QSyntaxHighlighter*(QTextDocument*)>;

    TTTSScriptForm(const QString& script, const std::filesystem::path& workingFolder,
                   const TTSEnvironment& env, QWidget* parent = nullptr);
    ~TTTSScriptForm() override;

    // Runs the dialog on the script. True when it was accepted and the WAV
    // exists; the script then holds the final text.
    static bool execute(QString& script, const std::filesystem::path& workingFolder,
                        const TTSEnvironment& env = {}, QWidget* parent = nullptr);
    // execute() with the program's synthesizer and settings, in the form the
    // audio list's Text-To-Speech commands call.
    static bool speakScript(QWidget* parent, const std::filesystem::path& workingFolder,
                            std::string& script);
    // The dialog execute() shows; nullptr when none.
    static TTTSScriptForm* current();
    // Makes the live spelling marks of the editor (the program installs the
    // spell checker's at start-up; without one the toggle only stores the
    // setting). Process-wide, GUI thread only.
    static void setSpellingFactory(SpellingFactory factory);

    const std::filesystem::path& wavPath() const { return m_wav; }
    bool modified() const { return m_modified; }
    bool converting() const { return m_job != nullptr; }
    bool playing() const;
    bool accepted() const { return m_accepted; }
    // What the red panel says: "Converting..." or why speaking failed.
    QString notice() const;
    QString script() const;

    QToolButton* btPlay = nullptr;
    QToolButton* btSpell = nullptr;
    QToolButton* btOK = nullptr;
    QToolButton* btCancel = nullptr;
    QToolButton* btTTS1 = nullptr;
    QMenu* ppmTTS = nullptr;
    QLabel* pConverting = nullptr;
    QWidget* pToolbar = nullptr;
    TTTSPlayStrip* pPlaying = nullptr;
    QPlainTextEdit* Editor = nullptr;

public slots:
    // Closes without accepting; refused while the script is being spoken.
    void reject() override;
    void btOKClick();
    void btCancelClick();
    void btPlayClick();
    void btStopClick();
    void btSpellClick(bool on);
    void ppmTTSPopup();

signals:
    // A conversion has ended (true: the WAV exists).
    void converted(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Speaks the script into the WAV when it changed or is missing, then
    // runs then; at once when there is nothing to speak.
    void convert(std::function<void()> then);
    void play();
    void showNotice(const QString& text);
    void setBusy(bool busy);

    TTSEnvironment m_env;
    TProgramSettings& m_settings;
    std::filesystem::path m_wav;
    bool m_modified = false;
    bool m_accepted = false;
    std::unique_ptr<TKJob> m_job;
    QSyntaxHighlighter* m_spelling = nullptr;
};

} // namespace sc
