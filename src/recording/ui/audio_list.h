// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"
#include "recording/sound_recorder.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QScrollBar;
class QToolButton;

namespace sc {

class AudioOutput;
class TAudioFrame;
class TAudioItem;
class TKBase;
class TKProject;
class TKSlide;

// Where the clips of a list live and what adding or removing does.
enum class TAudioListMode : uint8_t { Background = 0, Scene = 1, Collection = 2, Event = 3 };

// What the audio lists take from the rest of the program. The defaults use
// the sound server, the file dialogs, the audio editor and the collection
// dialog; the shell adds the speech script dialog and the narrated movie
// preview, and tests put fakes in.
struct TAudioListServices {
    std::function<std::unique_ptr<AudioOutput>()> output;
    // Captures of the microphone; empty: the sound server's.
    TMFAudioRecorder::CaptureFactory capture;
    // Whether the system has a sound input; empty: the sound server's list.
    std::function<bool()> hasInputDevice;
    // Files to import (one unless `multiple`); empty when none was chosen.
    std::function<QStringList(QWidget* parent, bool multiple)> chooseSources;
    // Where "Save" copies a clip; empty when cancelled.
    std::function<QString(QWidget* parent)> chooseSaveFile;
    // The audio editor on a file; true when it saved.
    std::function<bool(const std::filesystem::path& file, QWidget* parent)> editAudio;
    // A file of the audio collection; empty when none was picked.
    std::function<std::filesystem::path(QWidget* parent)> pickFromCollection;
    // The speech script dialog: true when the spoken script was left as
    // "script.wav" in the folder. Empty: Text-To-Speech is unavailable.
    std::function<bool(QWidget* parent, const std::filesystem::path& folder, std::string& script)>
        speakScript;
    // Plays the whole movie while the microphone records into `wav`; false
    // when the preview failed. Empty: recording over the preview is
    // unavailable.
    std::function<bool(TKProject& project, const std::filesystem::path& wav)> previewWithNarration;
    // The collection folder; empty: the user's "Gallery/Audio" folder.
    std::filesystem::path collectionFolder;
};
TAudioListServices& audioListServices();

// The folder of the audio collection, made on first use.
std::filesystem::path audioCollectionFolder();
// Where takes and spoken scripts for the collection are made: the program's
// temporary folder, never the collection itself.
std::filesystem::path audioScratchFolder();

// The 16 x 16 glyph of a popup that opens an audio list: a speaker, with
// waves when clips exist, crossed out without.
QImage audioListGlyph(bool hasClips);

// The list of one audio panel: its items in the order shown, its mode, the
// folder of its files and the owner the clips belong to (the project, a
// scene, or an object's event).
class TAudioList {
public:
    TAudioList(TAudioFrame& frame, TAudioListMode mode, const std::filesystem::path& folder);
    ~TAudioList();

    TAudioListMode mode() const { return m_mode; }
    const std::filesystem::path& folder() const { return m_folder; }
    TAudioFrame& frame() const { return m_frame; }
    TKProject* project() const { return m_project; }
    TKSlide* slide() const { return m_slide; }
    TKBase* object() const { return m_object; }
    int eventNumber() const { return m_event; }
    // The scene the clips time against (the object's scene in event mode).
    TKSlide* timedScene() const;

    int count() const { return int(m_items.size()); }
    TAudioItem* item(int index) const { return m_items[size_t(index)].get(); }
    bool hasItems() const { return !m_items.empty(); }
    int getSelectedIndex() const;
    int findByCaption(const QString& name) const;
    int indexOf(const TAudioItem* item) const;

    std::function<void()> onAdded;
    std::function<void()> onRemoved;

    void loadBackground(TKProject& project);
    void loadSlide(TKSlide& slide);
    void loadEvent(TKBase& object, int event);
    void loadCollection();

    TAudioItem* addItem(const QString& caption, const std::filesystem::path& file);
    // Imports a file as a new item; false (nothing left behind) on failure.
    bool addFromFile(const std::filesystem::path& source, const QString& caption);
    // A new item named "Voice Over" (made unique) that starts recording.
    TAudioItem* addRecording();
    void removeSelected();
    void makeUniqueName(const QString& base, QString& caption, std::filesystem::path& file) const;

    // Stops recording, playing and caption editing of the selected items.
    void stopAll();
    // The project keeps the caption as the name of its background sound.
    void closeBackgroundAudio();
    void closeSlideAudio() { stopAll(); }
    void closeEventAudio() { stopAll(); }

    void layout();
    void updateButtons();
    // Drops an item whose import failed: deletes its file, selects the item
    // above it.
    void dropItem(TAudioItem* item);

    // A new clip of the list's scene or event, named uniquely after `name`
    // and attached to the item, whose file becomes the clip's; appended
    // once the item's file holds its sound (commitClip).
    void createClipFor(TAudioItem& item, const std::string& name);
    // Puts the item's new clip on the timeline at the playhead and into its
    // list; frees it when its file holds no readable sound.
    bool commitClip(TAudioItem& item);
    // The item's clip is in its scene's or event's list.
    bool isPlaced(const TAudioItem& item) const;
    // The clip's duration, end frame and peaks after its file changed.
    void refreshClip(TAudioItem& item);
    // The playhead of the list's scene or event moves to the frame.
    void movePlayhead(int32_t frame);
    void sceneLengthChanged();
    // The clips changed: the scene's length, and the project is modified.
    void clipsChanged();

private:
    // Lists the clips of a scene or an event, the one selected last active.
    template <class Clip, class Entries> void loadClips(const Entries& entries);
    void setBusyFor(bool busy);

    TAudioFrame& m_frame;
    TAudioListMode m_mode;
    std::filesystem::path m_folder;
    TKProject* m_project = nullptr;
    TKSlide* m_slide = nullptr;
    TKBase* m_object = nullptr;
    int m_event = 0;
    std::vector<std::unique_ptr<TAudioItem>> m_items;
    // Clips made for items not yet in their list (owned until committed).
    std::vector<std::unique_ptr<class TKAudioClip>> m_pending;
};

// The audio panel: the tool bar (Add with its menu, Remove, the recording
// options) over the list of rows with its scroll bar, and the text of an
// empty list.
class TAudioFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 228;

    explicit TAudioFrame(QWidget* host);
    ~TAudioFrame() override;

    static TAudioFrame* showForBackground(QWidget* host, TKProject& project,
                                          const std::filesystem::path& folder);
    static TAudioFrame* showForSlide(QWidget* host, TKSlide& slide,
                                     const std::filesystem::path& folder);
    static TAudioFrame* showForCollection(QWidget* host, const std::filesystem::path& folder);
    static TAudioFrame* showForEvent(QWidget* host, TKBase& object,
                                     const std::filesystem::path& folder, int event);
    // Stops the items and frees the list.
    void closeList();

    TAudioList* list() const { return m_list.get(); }
    QToolButton* addButton() const { return m_btAdd; }
    QToolButton* removeButton() const { return m_btRemove; }
    QMenu* insertMenu() const { return m_ppmInsert; }
    QAction* menuItem(const char* name) const;
    QLabel* emptyLabel() const { return m_lbNoAudio; }
    QWidget* strip() const { return m_strip; }
    QScrollBar* rangeBar() const { return m_vRangeBar; }
    TPopupForm* recordingOptions() const { return m_pfRecOptions; }

    // Add and Remove as the background page allows them.
    void setAddEnabled(bool enabled);
    void setRemoveAllowed(bool allowed);
    bool addEnabled() const { return m_addAllowed; }
    bool removeAllowed() const { return m_removeAllowed; }

    // The busy mark: the page that hosts the panel stays open meanwhile.
    void setBusy(bool busy);

    // The menu's commands.
    void recordClick();
    void textToSpeechClick();
    void importClick();
    void audioCollectionClick();
    void removeClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TAudioList;
    void start(std::unique_ptr<TAudioList> list, const QString& emptyText);
    void updateMenu();

    std::unique_ptr<TAudioList> m_list;
    QWidget* m_pTools = nullptr;
    QToolButton* m_btAdd = nullptr;
    QToolButton* m_btRemove = nullptr;
    TPopupForm* m_pfRecOptions = nullptr;
    QMenu* m_ppmInsert = nullptr;
    QWidget* m_pLayout = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_lbNoAudio = nullptr;
    QScrollBar* m_vRangeBar = nullptr;
    bool m_addAllowed = true;
    bool m_removeAllowed = true;
    int m_busy = 0;
    QWidget* m_optionsPage = nullptr;
};

} // namespace sc
