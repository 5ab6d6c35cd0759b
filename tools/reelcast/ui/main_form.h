// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reelcast/converter_settings.h"
#include "reelcast/frame_finish.h"
#include "reelcast/swf_header_info.h"
#include "reelcast/ui/converter_dialogs.h"
#include "reelcast/ui/recording_session.h"
#include "reelcast/video_encoder.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace sc::reelcast {

class EncodeRunner;
class RecordingSession;
class RunFolder;

// The questions the window asks the user, replaceable so that tests can
// answer them.
struct ConverterPrompts {
    // An existing SWF movie, starting in `folder`; empty when cancelled.
    std::function<QString(const QString& folder)> openMovie;
    // Where to save, starting in `folder` with `proposed` and `filter`.
    std::function<QString(const QString& folder, const QString& proposed, const QString& filter)>
        saveVideo;
    std::function<QString()> watermarkPicture;
    std::function<void(const QString& text)> error;
    // The result dialog for a saved video.
    std::function<void(const QString& file)> showResult;
    // Hands the encoded video to the uploader.
    std::function<bool(const QString& file)> upload;
};
ConverterPrompts defaultConverterPrompts(QWidget* parent);

// Reelcast's main window: open a movie, which plays and is recorded at once;
// finish; choose the output; export it (encoded once, then copied while the
// options stay the same) or hand it to the uploader.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    enum class UiState { Idle = 1, Recording = 2, Recorded = 3 };

    TMainForm(ConverterSettings& settings, RunFolder& run, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setPrompts(ConverterPrompts prompts) { m_prompts = std::move(prompts); }
    ConverterPrompts& prompts() { return m_prompts; }

    // Opens the movie a first argument names when it exists and ends in
    // ".swf" in any case.
    void openFromCommandLine(const QStringList& arguments);
    // Reads the movie's header and starts recording it; false (with the
    // message "Invalid SWF file.") when it is not a movie.
    bool openMovie(const QString& file);

    UiState uiState() const { return m_state; }
    RecordingSession* session() const { return m_session; }
    bool encoding() const;
    // The encoded video of the current movie and output type in the run
    // folder (it exists once encoded).
    QString encodedFileName() const;
    bool settingsChanged() const { return m_settingsChanged; }
    const SwfHeaderInfo& movieInfo() const { return m_movie; }
    // What the output options say now.
    EncodeJob currentJob(const QString& output) const;
    // Crop values that leave a picture; false with a message otherwise.
    bool validateCrop();

    // The commands of the tool bar.
    void onOpen();
    void onFinish();
    void onExport();
    void onUpload();
    void onAbout();

signals:
    // A recording ended (its files are written).
    void recordingFinished(bool ok);
    // An export or upload ended: the file it produced, or empty.
    void exportFinished(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildPages();
    QWidget* buildOutputPage();
    void buildStatusBar();
    void setUiState(UiState state);
    void loadOutputOptions();
    void layoutView();
    void storeBounds();
    void onRecordingFinished(bool ok);
    void markChanged() { m_settingsChanged = true; }
    int cropValue(QLineEdit* edit, int limit) const;
    FrameFinish currentFinish() const;
    // Encodes into the cached file when it is missing, then runs `then`.
    void encodeThen(const std::function<void(bool ok)>& then);
    void finishExport(const QString& chosen, bool encoded);
    QString movieName() const;

    ConverterSettings& m_settings;
    RunFolder& m_run;
    ConverterPrompts m_prompts;
    ConverterLinks m_links;
    UiState m_state = UiState::Idle;
    QString m_movieFile;
    SwfHeaderInfo m_movie;
    bool m_settingsChanged = false;
    bool m_soundRecorded = false;
    bool m_closeWhenFinished = false;
    QPointer<RecordingSession> m_session;
    EncodeRunner* m_runner = nullptr;
    QPointer<TEncodeProgressForm> m_progress;

    // Tool bar.
    QToolButton* m_btOpen = nullptr;
    QToolButton* m_btSave = nullptr;
    QFrame* m_bvYouTube = nullptr;
    QToolButton* m_btYouTube = nullptr;
    QFrame* m_pStop = nullptr;
    QLabel* m_pRecInfo = nullptr;
    QToolButton* m_btStop = nullptr;
    QToolButton* m_btHelp = nullptr;
    QToolButton* m_btAbout = nullptr;
    // Pages.
    QStackedWidget* m_pages = nullptr;
    QWidget* m_viewRect = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    QMenu* m_popup = nullptr;
    QTimer* m_blink = nullptr;
    // Output page.
    QRadioButton* m_rbAvi = nullptr;
    QRadioButton* m_rbMp4 = nullptr;
    QRadioButton* m_rbWmv = nullptr;
    QCheckBox* m_ckCompress = nullptr;
    QLabel* m_lbVideoCompressor = nullptr;
    QComboBox* m_cbVideoCompressor = nullptr;
    QLabel* m_lbAudioCompressor = nullptr;
    QComboBox* m_cbAudioCompressor = nullptr;
    QLabel* m_lbLearnMore = nullptr;
    QGroupBox* m_gbOptions = nullptr;
    QWidget* m_moreOptions = nullptr;
    QToolButton* m_btMoreOptions = nullptr;
    QCheckBox* m_ckMute = nullptr;
    QLineEdit* m_edCropTop = nullptr;
    QLineEdit* m_edCropLeft = nullptr;
    QLineEdit* m_edCropBottom = nullptr;
    QLineEdit* m_edCropRight = nullptr;
    QLineEdit* m_edWatermark = nullptr;
    QLineEdit* m_edXOffset = nullptr;
    QLineEdit* m_edYOffset = nullptr;
    QSlider* m_tbOpacity = nullptr;
    QCheckBox* m_ckTransparent = nullptr;
    QButtonGroup* m_corners = nullptr;
    // Status bar panels: movie, size, rate, elapsed time, and one spare.
    QLabel* m_status[5] = {};
};

} // namespace sc::reelcast
