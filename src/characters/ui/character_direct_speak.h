// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"
#include "platform/error.h"
#include "recording/speech_engine.h"

#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace sc {

class TCharacterSpeakSoundFrame;
class TKJob;
class TKCharacterAudioList;

// A speech clip at `start` from a prepared MP3 (moved to the clip's own
// name, replacing a stale file of that name) and its mouth shapes.
void addSpeechClipAt(TKCharacterAudioList& list, const std::filesystem::path& mp3,
                     TVisemeDataArray visemes, const std::string& script, int32_t start);

// The text without its markup tags, trimmed; speakable when not empty.
std::string stripSpeechTags(const std::string& text);
// Where the words a voice speaks lie in the text (start, length): runs of
// non-blanks outside markup tags that hold a letter or digit.
std::vector<std::pair<int, int>> spokenWordRanges(const QString& text);

// The preset sentences: the user's file, made from the program's defaults
// on first use.
std::vector<std::string> readPresetTexts(const std::filesystem::path& userFile,
                                         const std::filesystem::path& defaultFile);

// The Speak tab: its Text-To-Speech page speaks the typed words into a
// clip of the speech track at the playhead, with the mouth shapes of the
// voice. The speaking and encoding run as a job; the clip and any clips it
// replaces change only once both have succeeded.
class TCharacterDirectSpeakFrame : public TCharacterDirectTab {
    Q_OBJECT

public:
    explicit TCharacterDirectSpeakFrame(TCharacterDirectContext& context,
                                        QWidget* parent = nullptr);
    ~TCharacterDirectSpeakFrame() override;

    QString helpTopic() const override;
    int32_t pendingLength() const override;
    void done() override;
    // Puts a speech clip's text into the editor.
    void loadClip(int index);
    bool speakable() const;
    // The last failure told under the editor; empty when none.
    QString infoText() const;
    bool adding() const { return m_job != nullptr; }

    // Where the preset file lives (the shell gives the program's folders).
    std::filesystem::path presetUserFile;
    std::filesystem::path presetDefaultFile;
    TTSEnvironment speech;

    TCharacterSpeakSoundFrame* importPage() const { return m_import; }
    TCharacterSpeakSoundFrame* recordPage() const { return m_record; }
    // Adds the prepared sound of the Record or Import page at the playhead.
    void addPrepared(TCharacterSpeakSoundFrame* page);
    // Plays a sound from the playhead while the scene runs and the mouth
    // follows its shapes; the Stop button over `at` ends it.
    void playSound(QAbstractButton* at, const std::filesystem::path& file,
                   TVisemeDataArray visemes);
    bool playing() const { return m_player != nullptr; }

    QTabWidget* pages = nullptr;
    QPlainTextEdit* editor = nullptr;
    QToolButton* btAddTTS = nullptr;
    QToolButton* btPlayTTS = nullptr;
    QToolButton* btRemoveTTS = nullptr;
    QToolButton* btTTS = nullptr;
    QToolButton* btPresetText = nullptr;
    QMenu* ppmPresetText = nullptr;
    QToolButton* btSSML = nullptr;
    QMenu* ppmSSML = nullptr;
    QToolButton* btSpell = nullptr;
    // The live spelling marks of the editor (follows btSpell).
    class TKSpellHighlighter* spelling = nullptr;
    QMenu* ppmTTS = nullptr;

public slots:
    void btAddTTSClick();
    void btPlayTTSClick();
    void btRemoveTTSClick();
    void ppmPresetTextPopup();
    void ppmTTSPopup();
    // Puts the markup of the SSML item `tag` in place of the selection.
    void insertMarkup(int tag);
    // Edits the preset list; true when Ok stored it.
    bool editPresets();

signals:
    // An Add ended (true: the clip is on the track).
    void speechAdded(bool ok);

protected:
    TCharacterTrackRef track() override;
    void bindCharacter() override;
    void unbindCharacter() override;

private:
    void updateButtons();
    void showInfo(const QString& text);
    void finishAdd(const Status& spoken);
    std::filesystem::path workFile(const char* name) const;

    QLabel* pTTSInfo = nullptr;
    TCharacterSpeakSoundFrame* m_import = nullptr;
    TCharacterSpeakSoundFrame* m_record = nullptr;
    mutable std::string m_spanText;
    mutable int32_t m_spanFrames = 0;
    std::unique_ptr<TKJob> m_job;
    // What the running Add makes.
    std::string m_addText;
    int32_t m_addStart = 0;
    int32_t m_addSpan = 0;
    bool m_addReplaces = false;
    TVisemeDataArray m_visemes;
    std::unique_ptr<class KAudioPlayer> m_player;
    // While the typed words play: where each begins, and the selection
    // that follows them.
    std::vector<int32_t> m_wordFrames;
    std::vector<std::pair<int, int>> m_wordRanges;
    class QTimer* m_wordTimer = nullptr;
    int m_wordShown = -1;
    int m_caretBeforePlay = 0;
    void showSpokenWord();
    TVisemeDataArray m_playVisemes;
    int32_t m_playStart = 0;
};

} // namespace sc
