// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_speak.h"
#include "common/help_pages.h"

#include "characters/character.h"
#include "characters/model_3d.h"
#include "characters/ui/character_preset_text.h"
#include "characters/ui/character_speak_sound.h"
#include "characters/ui/character_ssml.h"
#include "characters/ui/character_tab_widgets.h"
#include "common/common_unit.h"
#include "common/job.h"
#include "common/program_settings.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"
#include "recording/audio_player.h"
#include "recording/wave_to_mp3.h"
#include "timeline/timeline.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

namespace sc {

namespace {

// Gives a character a voice from typed text, a recording or an imported sound. Typed text is
// spoken by a TKJob that fills m_visemes, one mouth shape per frame; its done signal leads to
// finishAdd() for Add and to playSound() for Play. The Record and Import pages hand over finished
// sounds through addPrepared() or playSound(), and both ways of adding end in addSpeechClipAt().
// Add and Play share m_visemes, so only one job may exist at a time, and a set m_job is what
// blocks the next one.
constexpr int kMaxText = 1000;

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

} // namespace

// Each round takes the first ">" and the nearest "<" before it and erases what they enclose:
// "<b>Hi</b> there" becomes "Hi</b> there", then "Hi there". A ">" with no "<" before it ends the
// loop, so "5 > 3" stays whole.
std::string stripSpeechTags(const std::string& text) {
    std::string s = text;
    for (;;) {
        const size_t close = s.find('>');
        if (close == std::string::npos)
            break;
        const size_t open = s.rfind('<', close);
        if (open == std::string::npos)
            break;
        s.erase(open, close - open + 1);
    }
    return trimmed(s);
}

// Returns start and length of each word, skipping tags and pieces without a letter or digit. "Hi
// <b/>- you" gives (0, 2) and (9, 3): the tag ends at 6 and the lone dash at 7 is dropped. The
// offsets count QString units, so they serve directly as text cursor positions.
std::vector<std::pair<int, int>> spokenWordRanges(const QString& text) {
    std::vector<std::pair<int, int>> words;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (text[i] == QLatin1Char('<')) {
            const int close = int(text.indexOf(QLatin1Char('>'), i));
            if (close > 0) {
                i = close + 1;
                continue;
            }
        }
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        // An unclosed "<" is text, so a word may begin with one.
        const int start = i;
        bool spoken = false;
        // The test comes after the first step, so an unclosed "<" is consumed and the outer loop
        // moves on; testing first would stay on it forever.
        do {
            spoken = spoken || text[i].isLetterOrNumber();
            ++i;
        } while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('<'));
        // showSpokenWord() pairs words by their order alone, so an entry for bare punctuation
        // would shift each word after it.
        if (spoken)
            words.emplace_back(start, i - start);
    }
    return words;
}

// The defaults are copied only when the user has no file yet, so a list the user has emptied stays
// empty. File errors are not reported; a file that cannot be read gives an empty list.
std::vector<std::string> readPresetTexts(const std::filesystem::path& userFile,
                                         const std::filesystem::path& defaultFile) {
    std::error_code ec;
    if (!std::filesystem::exists(userFile, ec) && std::filesystem::exists(defaultFile, ec)) {
        std::filesystem::create_directories(userFile.parent_path(), ec);
        std::filesystem::copy_file(defaultFile, userFile, ec);
    }
    std::vector<std::string> lines;
    std::ifstream in(userFile);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are kept, because the preset menu finds a text again by its line index.
        lines.push_back(line);
    }
    return lines;
}

TCharacterDirectSpeakFrame::TCharacterDirectSpeakFrame(TCharacterDirectContext& context,
                                                       QWidget* parent)
    : TCharacterDirectTab(context, parent) {
    setObjectName(QStringLiteral("CharacterDirectSpeakFrame"));
    presetUserFile = std::filesystem::path(ucommon().appDataFolder) / "ttspresettext.txt";
    presetDefaultFile = std::filesystem::path(ucommon().miscFolder) / "ttspresettext.txt";
    speech.settings = &programSettings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    pages->setTabPosition(QTabWidget::South);
    layout->addWidget(pages);

    auto* tts = new QWidget(pages);
    tts->setObjectName(QStringLiteral("TabSheetTTS"));
    auto* ttsLayout = new QVBoxLayout(tts);
    ttsLayout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    btSSML = directButton(tts, "btSSML", tr("Speech Synthesis Markup Language"), tr("SSML"));
    btSSML->setPopupMode(QToolButton::InstantPopup);
    ppmSSML = new QMenu(btSSML);
    btSSML->setMenu(ppmSSML);
    {
        // Neighbouring items with the same group name share one submenu. An item without a group
        // goes straight into the main menu and ends the current submenu, so the same name after it
        // opens a new one.
        QMenu* group = nullptr;
        QString groupName;
        for (const TSSMLItem& item : ssmlItems()) {
            const QString name = QString::fromLatin1(item.group);
            if (name.isEmpty()) {
                group = nullptr;
            } else if (name != groupName || !group) {
                group = ppmSSML->addMenu(tr(item.group));
            }
            groupName = name;
            QAction* a = (group ? group : ppmSSML)->addAction(tr(item.caption));
            const int tag = item.tag;
            connect(a, &QAction::triggered, this, [this, tag] { insertMarkup(tag); });
            if (tag == 20 || tag == 83)
                ppmSSML->addSeparator();
        }
        QAction* learn = ppmSSML->addAction(tr("Learn about SSML"));
        connect(learn, &QAction::triggered, this, [] {
            QDesktopServices::openUrl(
                QUrl(QStringLiteral("https://www.w3.org/TR/speech-synthesis/")));
        });
    }
    btPresetText = directButton(tts, "btPresetText", tr("Preset Text"), tr("Presets"));
    btPresetText->setPopupMode(QToolButton::InstantPopup);
    ppmPresetText = new QMenu(btPresetText);
    btPresetText->setMenu(ppmPresetText);
    // The menu is filled each time it opens, so edits to the preset file show up without
    // rebuilding the tab.
    connect(ppmPresetText, &QMenu::aboutToShow, this,
            &TCharacterDirectSpeakFrame::ppmPresetTextPopup);
    btPlayTTS = directButton(tts, "btPlayTTS", tr("Play"), QStringLiteral("\u25B6"));
    btAddTTS = directButton(tts, "btAddTTS", tr("Add"), QStringLiteral("+"));
    btRemoveTTS = directButton(tts, "btRemoveTTS", tr("Clear"), QStringLiteral("\u2715"));
    btSpell = directButton(tts, "btSpell", tr("Live Spell"), tr("ABC"));
    btSpell->setCheckable(true);
    btTTS = directButton(tts, "btTTS", tr("Voice"), tr("Voice"));
    btTTS->setPopupMode(QToolButton::InstantPopup);
    ppmTTS = new QMenu(btTTS);
    btTTS->setMenu(ppmTTS);
    connect(ppmTTS, &QMenu::aboutToShow, this, &TCharacterDirectSpeakFrame::ppmTTSPopup);
    for (QToolButton* b : {btSSML, btPresetText, btPlayTTS, btAddTTS, btSpell, btRemoveTTS})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btTTS);
    ttsLayout->addLayout(buttons);
    editor = new QPlainTextEdit(tts);
    editor->setObjectName(QStringLiteral("Editor"));
    editor->setFrameShape(QFrame::NoFrame);
    ttsLayout->addWidget(editor, 1);
    spelling = new TKSpellHighlighter(editor->document(), TKSpellChecker::shared());
    spelling->setEnabled(programSettings().liveSpelling());
    // Set before toggled is connected, so that showing the stored setting does not write it back.
    btSpell->setChecked(spelling->enabled());
    connect(btSpell, &QToolButton::toggled, this, [this](bool on) {
        spelling->setEnabled(on);
        programSettings().setLiveSpelling(on);
    });
    pTTSInfo = new QLabel(tts);
    pTTSInfo->setObjectName(QStringLiteral("pTTSInfo"));
    pTTSInfo->setWordWrap(true);
    pTTSInfo->setStyleSheet(QStringLiteral("background: #c01010; color: white; padding: 2px;"));
    pTTSInfo->hide();
    ttsLayout->addWidget(pTTSInfo);
    pages->addTab(tts, tr("Text-To-Speech"));
    m_record = new TCharacterSpeakSoundFrame(TCharacterSpeakSoundFrame::Record, pages);
    pages->addTab(m_record, tr("Record"));
    m_import = new TCharacterSpeakSoundFrame(TCharacterSpeakSoundFrame::Import, pages);
    pages->addTab(m_import, tr("Import"));
    for (TCharacterSpeakSoundFrame* page : {m_record, m_import}) {
        connect(page, &TCharacterSpeakSoundFrame::addRequested, this,
                [this, page] { addPrepared(page); });
        connect(page, &TCharacterSpeakSoundFrame::playRequested, this, [this, page] {
            playSound(page->btPlayImport, page->preparedFile(), page->visemes());
        });
    }
    // Each page has its own pending length, so the span shown under the mouse has to follow the
    // page.
    connect(pages, &QTabWidget::currentChanged, this, [this] {
        if (mouseInside())
            setSpan(pendingLength());
    });

    connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        // At most 1000 characters.
        const QString text = editor->toPlainText();
        if (text.size() > kMaxText) {
            QTextCursor cursor = editor->textCursor();
            // This emits textChanged again from inside the handler. The nested call finds no more
            // than 1000 characters, so it does not cut a second time.
            editor->setPlainText(text.left(kMaxText));
            // Replacing the whole text loses the caret's place, so it is put at the end of what
            // was kept.
            cursor.setPosition(kMaxText);
            editor->setTextCursor(cursor);
        }
        updateButtons();
    });
    connect(btAddTTS, &QToolButton::clicked, this, &TCharacterDirectSpeakFrame::btAddTTSClick);
    connect(btPlayTTS, &QToolButton::clicked, this, &TCharacterDirectSpeakFrame::btPlayTTSClick);
    connect(btRemoveTTS, &QToolButton::clicked, this,
            &TCharacterDirectSpeakFrame::btRemoveTTSClick);
    updateButtons();
}

TCharacterDirectSpeakFrame::~TCharacterDirectSpeakFrame() {
    // The job's function works through this and fills its members, so the job is dropped first,
    // before the character is let go.
    m_job.reset();
    setCharacter(nullptr);
}

// The numbers follow the order of the addTab() calls in the constructor: text, Record, Import.
// loadClip() relies on index 0 as well.
QString TCharacterDirectSpeakFrame::helpTopic() const {
    switch (pages->currentIndex()) {
    case 0:
        return helpPage("character_speak_text_to_speech");
    case 1:
        return helpPage("character_speak_record");
    case 2:
        return helpPage("character_speak_import");
    default:
        return helpPage("character_speak");
    }
}

// Text that holds nothing but tags, such as "<break/>", counts as empty.
bool TCharacterDirectSpeakFrame::speakable() const {
    return !stripSpeechTags(editor->toPlainText().toStdString()).empty();
}

QString TCharacterDirectSpeakFrame::infoText() const {
    // isHidden() is true only for a label that was itself hidden, so the message can be read even
    // while the window around it is not shown.
    return pTTSInfo->isHidden() ? QString() : pTTSInfo->text();
}

// For text, the length comes from working out the visemes, so the result is kept with the trimmed
// text it belongs to and reused until that text changes. A failure is kept as 0 in the same way.
// Anything else that affects the length, such as the voice, must reset the kept values by hand.
int32_t TCharacterDirectSpeakFrame::pendingLength() const {
    if (pages->currentWidget() == m_import || pages->currentWidget() == m_record)
        return int32_t(
            static_cast<TCharacterSpeakSoundFrame*>(pages->currentWidget())->visemes().size());
    const std::string t = trimmed(editor->toPlainText().toStdString());
    if (t == m_spanText)
        return m_spanFrames;
    m_spanText = t;
    m_spanFrames = 0;
    if (!t.empty() && speakable()) {
        TVisemeDataArray visemes;
        if (getTextVisemes(t, visemes, speech))
            m_spanFrames = int32_t(visemes.size());
    }
    return m_spanFrames;
}

void TCharacterDirectSpeakFrame::done() {
    m_job.reset();
    setCharacter(nullptr);
}

TCharacterTrackRef TCharacterDirectSpeakFrame::track() {
    return speechTrackRef();
}

// Gives an empty path when no character is bound, as the working folder belongs to the character's
// speech track.
std::filesystem::path TCharacterDirectSpeakFrame::workFile(const char* name) const {
    return character() ? character()->speechTrack().files().workingFolder / name
                       : std::filesystem::path();
}

void TCharacterDirectSpeakFrame::bindCharacter() {
    m_import->setCharacter(character());
    m_record->setCharacter(character());
    std::error_code ec;
    // A failed MP3 conversion leaves its wav in the working folder; it is cleared away at the next
    // bind.
    std::filesystem::remove(workFile("character_script.wav"), ec);
    updateButtons();
}

void TCharacterDirectSpeakFrame::unbindCharacter() {
    m_import->setCharacter(nullptr);
    m_record->setCharacter(nullptr);
    m_job.reset();
    // Add sets this flag and finishAdd() normally clears it. With the job dropped that cannot be
    // counted on, and a flag left set would block playSound().
    m_busy = false;
    editor->clear();
    updateButtons();
}

void TCharacterDirectSpeakFrame::loadClip(int index) {
    TKCharacter* c = character();
    const TKCharacterAudio* clip = c ? c->speechTrack().getItem(index) : nullptr;
    if (!clip)
        return;
    // A recorded or imported voice comes back as the Import page's sound.
    if (clip->script.empty()) {
        pages->setCurrentWidget(m_import);
        m_import->loadClip(index);
        return;
    }
    pages->setCurrentIndex(0);
    editor->setPlainText(QString::fromStdString(clip->script));
    editor->moveCursor(QTextCursor::End);
    editor->setFocus();
}

void TCharacterDirectSpeakFrame::updateButtons() {
    // m_job has to be set or released before this is called, since the buttons read it. Play also
    // waits for a running player, while Add does not.
    const bool ok = speakable() && character() && !m_job;
    btAddTTS->setEnabled(ok);
    btPlayTTS->setEnabled(ok && !m_player);
    btRemoveTTS->setEnabled(ok);
}

void TCharacterDirectSpeakFrame::showInfo(const QString& text) {
    pTTSInfo->setText(text);
    pTTSInfo->setVisible(!text.isEmpty());
}

void TCharacterDirectSpeakFrame::btRemoveTTSClick() {
    editor->clear();
    setSpan(mouseInside() ? pendingLength() : 0);
}

// Checks the text and asks about replacing first, then starts a job; the clip itself is made in
// finishAdd(). Text, playhead, span and the replace answer are stored up front, because the author
// can go on editing or move the playhead while the job runs.
void TCharacterDirectSpeakFrame::btAddTTSClick() {
    if (!character() || !speakable() || m_job)
        return;
    showInfo({});
    const std::string text = trimmed(editor->toPlainText().toStdString());
    const int32_t span = pendingLength();
    // Zero covers a text whose visemes could not be worked out, so it stops here before anything
    // is replaced.
    if (span == 0) {
        showInfo(tr("The text could not be spoken: no voice is installed."));
        return;
    }
    bool replace = false;
    // The answer is only noted in replace; the deletion waits until speaking has succeeded, so a
    // failed job costs no existing clip.
    if (!confirmReplace(btAddTTS, span, &replace))
        return;
    m_addText = text;
    m_addStart = m_context.playhead();
    m_addSpan = span;
    m_addReplaces = replace;
    m_visemes.clear();
    const std::filesystem::path wav = workFile("character_script.wav");
    const std::filesystem::path mp3 = workFile("character_script.mp3");
    // The job gets its own copy of the environment, as it does of the text and the paths.
    const TTSEnvironment env = speech;
    showInfo(tr("Calculating..."));
    m_busy = true;
    m_job = std::make_unique<TKJob>([this, text, wav, mp3, env](TKJobReport& report) {
        if (!speakTextWithVisemes(text, wav, m_visemes, env)) {
            report.addError("The text could not be spoken.");
            return false;
        }
        std::error_code ec;
        std::filesystem::remove(mp3, ec);
        if (convertWaveToMp3(wav, mp3, 64, true, 22050) != kConvertOk) {
            report.addError("The spoken text could not be encoded as MP3; the recording is kept "
                            "in " +
                            wav.string() + ".");
            return false;
        }
        // Reached only after a successful conversion; on failure the wav stays, as the error text
        // promises.
        std::filesystem::remove(wav, ec);
        return true;
    });
    connect(m_job.get(), &TKJob::done, this, [this](bool ok) {
        finishAdd(ok ? Status()
                     : Status(ErrorKind::Failed, m_job ? m_job->error() : std::string()));
    });
    // Called with m_job already set, so the buttons are off before the job starts.
    updateButtons();
    m_job->start();
}

void TCharacterDirectSpeakFrame::finishAdd(const Status& spoken) {
    // The job object goes once its done signal has returned.
    if (m_job)
        m_job.release()->deleteLater();
    m_busy = false;
    TKCharacter* c = character();
    // The character may have been unbound while the job ran, so success alone is not enough. In
    // that case the status has no message and the fixed text is shown.
    if (!spoken || !c) {
        showInfo(QString::fromStdString(spoken.message().empty() ? "The text could not be spoken."
                                                                 : spoken.message()));
        updateButtons();
        emit speechAdded(false);
        return;
    }
    showInfo({});
    TKCharacterAudioList& list = c->speechTrack();
    // What the new clip replaces goes only now that the clip exists.
    if (m_addReplaces)
        list.deleteOverlapping(m_addStart, m_addStart + m_addSpan - 1);
    // The frames really spoken, which can differ from the estimate in m_addSpan. Counted before
    // m_visemes is moved away.
    const int32_t n = int32_t(m_visemes.size());
    addSpeechClipAt(list, workFile("character_script.mp3"), std::move(m_visemes), m_addText,
                    m_addStart);
    m_visemes.clear();
    editor->clear();
    updateButtons();
    // Qualified to reach the base's version, which takes a frame and a flag; the one in this class
    // takes a Status. A clip of 40 frames at 100 passes 139, its last frame.
    TCharacterDirectTab::finishAdd(m_addStart + n - 1, false);
    emit speechAdded(true);
}

// Takes over the mp3 by renaming it to the clip's own file name, so the source path no longer
// exists after a successful call. A file already at the target is removed first.
void addSpeechClipAt(TKCharacterAudioList& list, const std::filesystem::path& mp3,
                     TVisemeDataArray visemes, const std::string& script, int32_t start) {
    const int32_t n = int32_t(visemes.size());
    TKCharacterAudio* clip = list.add();
    clip->number = list.getNextNumber();
    std::error_code ec;
    const std::filesystem::path target = clip->getFileName();
    std::filesystem::remove(target, ec);
    std::filesystem::rename(mp3, target, ec);
    clip->script = script;
    clip->setVisemes(std::move(visemes));
    clip->start = start;
    // The end is inclusive: 40 visemes from frame 100 end at 139. With no visemes the clip still
    // covers one frame, because max() keeps the end from falling before the start.
    clip->end = start + std::max(n, 1) - 1;
    clip->renderWaveforms(18);
    list.sort();
}

void TCharacterDirectSpeakFrame::addPrepared(TCharacterSpeakSoundFrame* page) {
    TKCharacter* c = character();
    if (!c || !page->prepared())
        return;
    // Counted before takeVisemes() hands the data over; the count is still needed for the last
    // frame below.
    const int32_t n = int32_t(page->visemes().size());
    if (!confirmReplace(page->btAddImport, n))
        return;
    const int32_t start = m_context.playhead();
    addSpeechClipAt(c->speechTrack(), page->preparedFile(), page->takeVisemes(), "", start);
    page->clear();
    TCharacterDirectTab::finishAdd(start + n - 1, false);
    emit speechAdded(true);
}

// Plays a sound and moves the mouth with it, without adding a clip. It returns silently while
// another play or an Add is under way or when there are no visemes, so a caller that needs to know
// checks m_player afterwards. What it sets on the character, the hook and insertLength, is undone
// when the preview ends.
void TCharacterDirectSpeakFrame::playSound(QAbstractButton* at, const std::filesystem::path& file,
                                           TVisemeDataArray visemes) {
    TKCharacter* c = character();
    if (!c || m_player || m_busy || visemes.empty())
        return;
    if (TKTimeline* t = m_context.timeline)
        t->clearSelection();
    // Kept in a member because the frame hook reads it long after this call has returned.
    m_playVisemes = std::move(visemes);
    m_playStart = m_context.playhead();
    const int32_t n = int32_t(m_playVisemes.size());
    c->speechTrack().insertLength = n;
    c->onSpeechFrame = [this](int32_t frame, TK3DModel& model) {
        // With a start of 100, frame 105 shows viseme 5; frames before the start or past the last
        // viseme leave the mouth alone.
        const int32_t i = frame - m_playStart;
        if (i < 0 || i >= int32_t(m_playVisemes.size()))
            return;
        const TVisemeData& v = m_playVisemes[size_t(i)];
        model.setMouth(v.viseme, v.weight, v.secondViseme, v.secondWeight);
    };
    m_player = std::make_unique<KAudioPlayer>();
    // If the file does not open, the preview still runs and the mouth moves without sound.
    if (m_player->open(file))
        (void)m_player->play({});
    updateButtons();
    runPreview(at, m_playStart + n, [this, file] {
        if (m_player)
            m_player->close();
        m_player.reset();
        // The spoken words were only made for this play.
        if (file.filename() == "character_play.wav") {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
        m_playVisemes.clear();
        // The timer runs only when typed text is played. The caret goes back to where it was,
        // limited to the present length because the text may have become shorter meanwhile.
        if (m_wordTimer && m_wordTimer->isActive()) {
            m_wordTimer->stop();
            QTextCursor caret = editor->textCursor();
            caret.setPosition(std::min(m_caretBeforePlay, int(editor->toPlainText().size())));
            editor->setTextCursor(caret);
            if (editor->isVisible())
                editor->setFocus();
        }
        m_wordFrames.clear();
        if (TKCharacter* ch = character()) {
            ch->onSpeechFrame = nullptr;
            ch->speechTrack().insertLength = 0;
        }
        updateButtons();
    });
}

void TCharacterDirectSpeakFrame::btPlayTTSClick() {
    if (!character() || !speakable() || m_job || m_player)
        return;
    // The words are spoken into a file first, then played with the mouth.
    const std::string text = trimmed(editor->toPlainText().toStdString());
    const std::filesystem::path wav = workFile("character_play.wav");
    const TTSEnvironment env = speech;
    showInfo(tr("Calculating..."));
    m_visemes.clear();
    m_wordFrames.clear();
    m_job = std::make_unique<TKJob>([this, text, wav, env](TKJobReport& report) {
        if (speakTextWithWords(text, wav, m_visemes, m_wordFrames, env))
            return true;
        report.addError("The text could not be spoken.");
        return false;
    });
    connect(m_job.get(), &TKJob::done, this, [this, wav](bool ok) {
        // Read before the job is released, since m_job is null afterwards. deleteLater() is used
        // because this runs inside the job's own signal.
        const std::string error = m_job ? m_job->error() : std::string();
        if (m_job)
            m_job.release()->deleteLater();
        showInfo(ok ? QString() : QString::fromStdString(error));
        TVisemeDataArray visemes = std::move(m_visemes);
        // A moved-from container has no promised content, so it is cleared before the next job
        // fills it.
        m_visemes.clear();
        updateButtons();
        if (!ok)
            return;
        // The spoken word is selected in the editor as the scene plays.
        m_wordRanges = spokenWordRanges(editor->toPlainText());
        // No word is shown yet. The caret is saved before playing starts, because showSpokenWord()
        // moves it to select words.
        m_wordShown = -1;
        m_caretBeforePlay = editor->textCursor().position();
        playSound(btPlayTTS, wav, std::move(visemes));
        // playSound() may have declined, for instance for lack of visemes; without a player
        // nothing would stop the word timer.
        if (!m_player)
            return;
        // Made on the first play and reused later, so its timeout is connected just once.
        if (!m_wordTimer) {
            m_wordTimer = new QTimer(this);
            m_wordTimer->setInterval(20);
            connect(m_wordTimer, &QTimer::timeout, this,
                    &TCharacterDirectSpeakFrame::showSpokenWord);
        }
        m_wordTimer->start();
    });
    updateButtons();
    m_job->start();
}

void TCharacterDirectSpeakFrame::showSpokenWord() {
    const int32_t at = m_context.playhead() - m_playStart;
    // The k-th word the voice began is the k-th word of the text.
    const auto begun = std::upper_bound(m_wordFrames.begin(), m_wordFrames.end(), at);
    // Steps back from the first word that begins after the present frame. With words beginning at
    // frames 0, 12 and 30, frame 12 or 15 gives word 1; a frame before the first word gives -1 and
    // selects nothing. The search needs the frames in ascending order.
    const int word = int(begun - m_wordFrames.begin()) - 1;
    // The timer fires far more often than words change, so a word already shown is left alone.
    if (word == m_wordShown || word < 0 || word >= int(m_wordRanges.size()))
        return;
    m_wordShown = word;
    const auto [start, length] = m_wordRanges[size_t(word)];
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

void TCharacterDirectSpeakFrame::ppmPresetTextPopup() {
    ppmPresetText->clear();
    const std::vector<std::string> lines = readPresetTexts(presetUserFile, presetDefaultFile);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromStdString(trimmed(lines[i]));
        if (line == QLatin1String("-")) {
            ppmPresetText->addSeparator();
            continue;
        }
        if (line.isEmpty())
            continue;
        // Longer lines are cut for the menu only; choosing one inserts the full line from the
        // file.
        QAction* a = ppmPresetText->addAction(line.size() > 30 ? line.left(30) + "..." : line);
        if (line.size() > 30)
            a->setToolTip(line);
        connect(a, &QAction::triggered, this, [this, i] {
            // The file is read again, as it may have changed since the menu was filled. The index
            // counts lines of the file, separators and blanks included, and is checked in case the
            // list has become shorter.
            const std::vector<std::string> now = readPresetTexts(presetUserFile, presetDefaultFile);
            if (i >= now.size())
                return;
            QTextCursor cursor = editor->textCursor();
            // insertText() replaces the selection, so the new text begins where the selection did.
            // That position is then used to select the inserted text.
            const int from = cursor.selectionStart();
            const QString text = QString::fromStdString(now[i]);
            cursor.insertText(text);
            cursor.setPosition(from);
            cursor.setPosition(from + int(text.size()), QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
        });
    }
    if (!ppmPresetText->isEmpty())
        ppmPresetText->addSeparator();
    QAction* edit = ppmPresetText->addAction(tr("Edit..."));
    connect(edit, &QAction::triggered, this, [this] { editPresets(); });
}

bool TCharacterDirectSpeakFrame::editPresets() {
    // The defaults become the user's list before it is edited.
    readPresetTexts(presetUserFile, presetDefaultFile);
    return TTTSPresetTextForm::execute(presetUserFile, window());
}

void TCharacterDirectSpeakFrame::insertMarkup(int tag) {
    QTextCursor cursor = editor->textCursor();
    // Qt marks line breaks in selected text with a paragraph separator character, so they are
    // turned into plain newlines for the markup.
    const QString markup = applySpeechMarkup(
        tag, cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    // With no markup to insert, the selection is left untouched instead of being replaced by
    // nothing.
    if (markup.isEmpty())
        return;
    cursor.insertText(markup);
    editor->setTextCursor(cursor);
}

void TCharacterDirectSpeakFrame::ppmTTSPopup() {
    ppmTTS->clear();
    const std::vector<std::string> voices = listTTSVoices(speech);
    const std::string current = programSettings().ttsVoice();
    for (const std::string& voice : voices) {
        QAction* a = ppmTTS->addAction(QString::fromStdString(voice));
        a->setCheckable(true);
        a->setChecked(voice == current);
        connect(a, &QAction::triggered, this, [this, voice] {
            programSettings().setTtsVoice(voice);
            // The kept length belongs to the old voice. Both values are reset together, because an
            // empty editor matches the empty m_spanText and would otherwise get the old length
            // back.
            m_spanText.clear();
            m_spanFrames = 0;
            if (mouseInside())
                setSpan(pendingLength());
        });
    }
}

} // namespace sc
