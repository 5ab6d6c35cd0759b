// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/audio_edit_session.h"

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QScrollBar;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace sc {

class AudioOutput;
class TAEWaveView;
class TMFAudioRecorder;
class TPopupForm;
class TProgramSettings;

// "Edit Audio": the modal waveform editor of one sound file. Its sound and
// operations are a TKAudioEditSession; the window adds the view, the
// buttons and keys, playing through the sound output and recording from
// the microphone at the cursor. Save writes the file and closes with a true
// result; a save that fails says why and keeps the window open.
class TAEForm : public QDialog {
    Q_OBJECT

public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    using RecorderFactory = std::function<std::unique_ptr<TMFAudioRecorder>()>;

    TAEForm(const std::filesystem::path& file, const std::filesystem::path& projectFolder,
            TProgramSettings& settings, QWidget* parent = nullptr);
    ~TAEForm() override;

    // False at once when the file does not exist; true when the author saved.
    static bool execute(const std::filesystem::path& file,
                        const std::filesystem::path& projectFolder, TProgramSettings& settings,
                        QWidget* parent = nullptr);

    // The output and recorder the window uses (the sound server's by default).
    void setOutputFactory(OutputFactory factory) { m_outputFactory = std::move(factory); }
    void setRecorderFactory(RecorderFactory factory) { m_recorderFactory = std::move(factory); }
    void setHasInputDevice(bool has) { m_hasInput = has; }
    // The file Import and Audio Collection insert (the file dialog and the
    // collection dialog by default); empty: nothing.
    void setImportChooser(std::function<QString(QWidget*)> chooser) {
        m_importChooser = std::move(chooser);
    }
    void setCollectionPicker(std::function<std::filesystem::path(QWidget*)> picker) {
        m_collectionPicker = std::move(picker);
    }
    // Inserts a sound file at the cursor (an undoable step).
    void importSound(const std::filesystem::path& file);
    // Where messages go (the program's message box by default).
    void setMessageSink(std::function<void(const QString&)> sink) { m_sink = std::move(sink); }

    // Loads the file (done on the first tick after the window shows).
    void openFile();
    TKAudioEditSession& session() { return m_session; }
    TAEWaveView* view() const { return m_view; }
    QToolButton* button(const char* name) const;
    TPopupForm* volumePopup() const { return m_volume; }
    TPopupForm* silencePopup() const { return m_silence; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    // 0 idle, 1 recording, 2 playing.
    int mode() const { return m_mode; }
    const QString& lastMessage() const { return m_lastMessage; }

    // Enables the buttons for the sound, the selection and the mode.
    void updateButtons();
    void play();
    void startRecording();
    void stopAll();
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* addButton(QLayout* row, const char* name, const QString& hint,
                           const std::function<void()>& action);
    // Runs an edit and shows its message, then redraws and updates.
    void runEdit(const std::function<std::string()>& edit);
    void updateStatus();
    void showMessage(const QString& text);
    void followPlayback();

    TProgramSettings& m_settings;
    TKAudioEditSession m_session;
    TAEWaveView* m_view = nullptr;
    QScrollBar* m_scroll = nullptr;
    TPopupForm* m_volume = nullptr;
    TPopupForm* m_silence = nullptr;
    TPopupForm* m_options = nullptr;
    QLabel* m_cursorLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_selStart = nullptr;
    QLabel* m_selDuration = nullptr;
    QLabel* m_selEnd = nullptr;
    QLabel* m_recordTime = nullptr;
    QProgressBar* m_level = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTimer* m_marker = nullptr;
    QTimer* m_status = nullptr;

    OutputFactory m_outputFactory;
    RecorderFactory m_recorderFactory;
    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<TMFAudioRecorder> m_recorder;
    bool m_hasInput = true;
    int m_mode = 0;
    bool m_busy = false;
    bool m_restoreCursor = false;
    bool m_ctrlSelecting = false;
    int32_t m_playStart = 0;
    int32_t m_playEnd = 0;
    int32_t m_cursorBefore = 0;
    std::atomic<int64_t> m_played{0};
    QString m_lastMessage;
    std::function<void(const QString&)> m_sink;
    std::function<QString(QWidget*)> m_importChooser;
    std::function<std::filesystem::path(QWidget*)> m_collectionPicker;
};

} // namespace sc
