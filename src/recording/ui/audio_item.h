// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/ui/clip_import.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;

namespace sc {

class KAudioPlayer;
class TAudioItemFrame;
class TAudioList;
class TKAudio;
class TKAudioClip;
class TKAudioEvent;
class TMFAudioRecorder;

// One row of an audio list: a named sound file with its own player,
// recorder, caption editor and replace menu. The list owns it; it owns its
// row, which lives in the list's strip.
class TAudioItem {
public:
    TAudioItem(TAudioList& list, QWidget* strip);
    ~TAudioItem();
    TAudioItem(const TAudioItem&) = delete;
    TAudioItem& operator=(const TAudioItem&) = delete;

    TAudioList& list() const { return m_list; }
    TAudioItemFrame* row() const { return m_row; }

    const std::filesystem::path& file() const { return m_file; }
    void setFileName(const std::filesystem::path& file) { m_file = file; }
    // Deletes the item's file; one already gone is no error.
    void deleteFile();
    const QString& caption() const { return m_caption; }
    // Stores the caption with its first letter upper-cased, names the clip
    // after it and shows it, shortened with "..." when it does not fit.
    void setCaption(const QString& caption);
    const QString& durationText() const { return m_durationText; }
    void setDurationText(const QString& text);
    // Reads the duration from the file a moment later.
    void startDurationTimer();
    // Reads the duration from the file now.
    void refreshDuration();

    bool selected() const { return m_selected; }
    // Selecting deselects (and stops) every other item of the list.
    void setActive(bool selected);
    std::function<void()> onSelect;

    TKAudio* sceneClip() const { return m_sceneClip; }
    TKAudioEvent* eventClip() const { return m_eventClip; }
    TKAudioClip* clip() const;
    void attach(TKAudio* clip) { m_sceneClip = clip; }
    void attach(TKAudioEvent* clip) { m_eventClip = clip; }

    // Makes `source` the item's file in the clip format; false when it is
    // missing, of another kind, or its encoding failed or was cancelled.
    bool importFile(const std::filesystem::path& source);
    // After the file changed: the clip's duration, end frame and peaks, or
    // the duration shown.
    void refreshAfterEdit();

private:
    TAudioList& m_list;
    TAudioItemFrame* m_row = nullptr;
    std::filesystem::path m_file;
    QString m_caption;
    QString m_durationText = QStringLiteral("00:00:000");
    bool m_selected = false;
    TKAudio* m_sceneClip = nullptr;
    TKAudioEvent* m_eventClip = nullptr;
};

// The row of an item: Play, the caption (double click edits it), the
// duration, Replace and Edit. While playing or recording the play button
// and the strip move into a small modal window that Esc, Space or a press
// ends.
class TAudioItemFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 25;

    TAudioItemFrame(TAudioItem& item, QWidget* strip);
    ~TAudioItemFrame() override;

    bool isEditingCaption() const { return m_editing; }
    bool isPlaying() const { return m_playing; }
    bool isRecording() const { return m_recording; }
    void setEditingCaption(bool editing);
    void setPlaying(bool playing);
    void setRecording(bool recording);

    QToolButton* playButton() const { return m_btPlay; }
    QToolButton* replaceButton() const { return m_btReplace; }
    QToolButton* editButton() const { return m_btEdit; }
    QLabel* captionLabel() const { return m_lbCaption; }
    QLabel* timeLabel() const { return m_lbTime; }
    QLineEdit* captionEditor() const { return m_edCaption; }
    QMenu* replaceMenu() const { return m_ppmReplace; }
    QWidget* playerWindow() const { return m_playerWindow; }
    // Width of the progress bar inside the play strip.
    int progressWidth() const;

    // Applies the selection look and the caption's shortening.
    void showSelected(bool selected);
    void showCaption(const QString& caption);

    // The row's commands, public for the menu and the tests.
    void play();
    void edit();
    void recordClick();
    void textToSpeechClick();
    void importClick();
    void audioCollectionClick();
    void saveClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutRow();
    void showInPlayerWindow(QWidget* strip);
    void closePlayerWindow();
    void onPosition(int64_t position, int64_t total);
    void seekAt(int x);
    void finishRecording();
    void pressed(bool onLabel);
    void updateMenu();

    TAudioItem& m_item;
    QToolButton* m_btPlay = nullptr;
    QLabel* m_lbCaption = nullptr;
    QLineEdit* m_edCaption = nullptr;
    QWidget* m_pPlay = nullptr;
    QWidget* m_shPlay = nullptr;
    QWidget* m_pRecord = nullptr;
    QProgressBar* m_vuMeter = nullptr;
    QWidget* m_pTools = nullptr;
    QLabel* m_lbTime = nullptr;
    QToolButton* m_btReplace = nullptr;
    QToolButton* m_btEdit = nullptr;
    QMenu* m_ppmReplace = nullptr;
    QAction* m_itRecord = nullptr;
    QAction* m_itSpeech = nullptr;
    QAction* m_itCollection = nullptr;
    QTimer* m_timerTime = nullptr;
    QPointer<QWidget> m_playerWindow;

    std::unique_ptr<KAudioPlayer> m_player;
    std::unique_ptr<TMFAudioRecorder> m_recorder;
    int64_t m_length = 0;
    bool m_editing = false;
    bool m_playing = false;
    bool m_recording = false;
    friend class TAudioItem;
};

} // namespace sc
