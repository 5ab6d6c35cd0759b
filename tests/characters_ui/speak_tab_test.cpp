// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_speak.h"
#include "characters/ui/character_preset_text.h"
#include "characters/ui/character_ssml.h"
#include "characters_ui_support.h"
#include "common/program_settings.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <fstream>

using namespace sc;

// Tests the way from typed text to a spoken clip. The plain tests cover the text functions:
// stripping and inserting markup, finding the spoken words and reading the preset list. The
// SpeakTab tests then use the tab itself, where text goes into the editor, pendingLength() tells
// how long it would last, and playing or adding runs in the background until busy() ends or
// speechAdded reports. Tests that need a speech synthesizer or a dictionary skip themselves where
// there is none.
TEST(SpeakText, MarkupAloneIsNotSpeakable) {
    // Pairs of input and what is left to say. In the last one "<b>" goes first, which leaves
    // "<ac>d"; then "<ac>" goes and "d" remains. Blanks around the result are trimmed, so a lone
    // break leaves an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"Hello", "Hello"},
        {"  <break time=\"1s\"/>  ", ""},
        {"<emphasis>Look</emphasis> here", "Look here"},
        {"a > b", "a > b"}, // a ">" without "<" ends the stripping
        {"x < y", "x < y"}, // no ">": nothing is a tag
        {"<a<b>c>d", "d"},  // each tag goes, innermost first
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(stripSpeechTags(text), want) << text;
}

// The first read finds no user file and creates it from the defaults, folder included. From then
// on the user's file alone counts, so the second read returns "Mine" and none of the defaults.
TEST(SpeakText, PresetsComeFromTheUsersCopyOfTheDefaults) {
    test::TempDir dir;
    std::ofstream(dir.path() / "defaults.txt") << "One\r\n-\r\nTwo\r\n";
    const auto user = dir.path() / "user" / "ttspresettext.txt";
    EXPECT_EQ(readPresetTexts(user, dir.path() / "defaults.txt"),
              (std::vector<std::string>{"One", "-", "Two"}));
    EXPECT_TRUE(std::filesystem::exists(user));
    std::ofstream(user) << "Mine\n";
    EXPECT_EQ(readPresetTexts(user, dir.path() / "defaults.txt"),
              (std::vector<std::string>{"Mine"}));
}

TEST(SpeakText, MarkupWrapsTheSelectionOrReplacesIt) {
    // The number picks the menu entry. An unknown one such as 99 gives an empty string, not the
    // selection.
    const std::tuple<int, const char*, const char*> cases[] = {
        {10, "Hi", "<p>Hi</p>"},
        {32, "42", "<say-as interpret-as=\"cardinal\">42</say-as>"},
        {43, "so", "<emphasis level=\"reduced\">so</emphasis>"},
        {52, "gone", "<break strength=\"medium\" />"}, // a break takes the selection's place
        {83, "", "<prosody volume=\"loud\"></prosody>"},
        {61, "100%s", "<prosody rate=\"slow\">100%s</prosody>"}, // the selection is not a pattern
        {99, "x", ""},
    };
    for (auto [tag, selected, want] : cases)
        EXPECT_EQ(applySpeechMarkup(tag, QString::fromUtf8(selected)).toStdString(), want) << tag;
    EXPECT_EQ(ssmlItems().size(), 20u);
}

TEST(SpeakText, SpokenWordsLieOutsideTheMarkup) {
    using W = std::vector<std::pair<int, int>>;
    // Each pair is start and length in characters. Two blanks put "the" at 7, and the full stop
    // counts as part of its word, so "button." has length 7.
    EXPECT_EQ(spokenWordRanges(QStringLiteral("Click  the button.")), (W{{0, 5}, {7, 3}, {11, 7}}));
    // The opening tag takes 0 to 2, so "Save" starts at 3. The break is 25 characters long from
    // 14, which puts "now" at 39. The lone dash is no word.
    EXPECT_EQ(spokenWordRanges(QStringLiteral("<s>Save</s> - <break strength=\"weak\" />now")),
              (W{{3, 4}, {39, 3}}));
    // A "<" that no ">" closes is not markup and hides nothing after it, but it is not a word
    // either.
    EXPECT_EQ(spokenWordRanges(QStringLiteral("a < b")), (W{{0, 1}, {4, 1}}));
    EXPECT_TRUE(spokenWordRanges(QStringLiteral(" -- ")).empty());
}

TEST(SpeakText, TheEditedPresetListKeepsTrimmedLinesOnly) {
    // A line with only "-" is kept, as it is an entry of its own; blank lines go, and each kept
    // line ends with a newline. With no line left the result is empty, without even a newline.
    EXPECT_EQ(cleanPresetTexts(QStringLiteral("  One \n\n-\n   \nTwo")),
              QStringLiteral("One\n-\nTwo\n"));
    EXPECT_EQ(cleanPresetTexts(QStringLiteral(" \n ")), QString());
}

namespace {

// Every action of a menu and its submenus, by "Group/Caption".
QAction* menuAction(QMenu* menu, const QString& path) {
    // Matches the first part of the path among this menu's actions and looks for the rest in that
    // action's submenu, so "Say-as/Cardinal" takes two calls.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (QAction* a : menu->actions()) {
        if (a->text() != parts.front())
            continue;
        if (parts.size() == 1)
            return a;
        // The first action with the right caption decides: if it has no submenu the answer is
        // null, and later actions of the same name are not tried.
        return a->menu() ? menuAction(a->menu(), parts.mid(1).join(QLatin1Char('/'))) : nullptr;
    }
    return nullptr;
}

class SpeakTab : public test::DirectedScene {
protected:
    void setUpPanel() override { speak = panel->speakTab(); }
    // Runs one add to its end and returns the outcome that speechAdded reports; btAddTTSClick()
    // itself gives no result.
    bool add() {
        bool result = false, ended = false;
        QObject::connect(speak, &TCharacterDirectSpeakFrame::speechAdded, speak,
                         [&](bool ok) { result = ok, ended = true; });
        speak->btAddTTSClick();
        EXPECT_TRUE(test::spinUntil([&] { return ended; }, 30000));
        return result;
    }
    TCharacterDirectSpeakFrame* speak = nullptr;
};

} // namespace

TEST_F(SpeakTab, AddSpeaksTheTextIntoAClipWithItsMouthShapes) {
    EXPECT_FALSE(speak->btAddTTS->isEnabled());
    speak->editor->setPlainText(QStringLiteral("  Click the button to save your work.  "));
    ASSERT_TRUE(speak->btAddTTS->isEnabled());
    // A length of 0 for real text is how the tests notice that no synthesizer is available.
    const int32_t span = speak->pendingLength();
    if (span == 0)
        GTEST_SKIP() << "no speech synthesizer";
    timeline.setPlayhead(30);
    // Play speaks the words with the mouth moving, and puts the playhead back.
    speak->btPlayTTSClick();
    // Playing does not begin with the click, since the speech has to be made first; hence a wait
    // for the start and another for the end.
    ASSERT_TRUE(test::spinUntil([&] { return speak->playing(); }, 20000));
    EXPECT_TRUE(bool(c->onSpeechFrame));
    ASSERT_TRUE(test::spinUntil([&] { return !speak->busy(); }, 20000));
    EXPECT_FALSE(bool(c->onSpeechFrame));
    EXPECT_EQ(timeline.getPlayhead(), 30);
    ASSERT_TRUE(add()) << speak->infoText().toStdString();
    timeline.stop();
    ASSERT_EQ(c->speechTrack().count(), 1);
    const TKCharacterAudio& clip = *c->speechTrack().getItem(0);
    // The blanks typed around the sentence do not reach the clip's script.
    EXPECT_EQ(clip.script, "Click the button to save your work.");
    EXPECT_EQ(clip.start, 30);
    // The end frame is part of the clip: with 60 shapes, a clip starting at 30 ends at 89.
    EXPECT_EQ(clip.end, 30 + int32_t(clip.visemes().size()) - 1);
    // The length announced before speaking must be the one the clip really gets.
    EXPECT_EQ(int32_t(clip.visemes().size()), span);
    EXPECT_TRUE(std::filesystem::exists(clip.getFileName()));
    // The WAV made on the way to the clip's own file must not stay behind.
    EXPECT_FALSE(
        std::filesystem::exists(clip.getFileName().parent_path() / "character_script.wav"));
    // Some frames open the mouth.
    int open = 0;
    // Viseme 0 counts as a closed mouth here; each comparison adds 0 or 1.
    for (const TVisemeData& v : clip.visemes())
        open += v.viseme != 0;
    EXPECT_GT(open, span / 4);
    EXPECT_TRUE(speak->editor->toPlainText().isEmpty());
    EXPECT_TRUE(project->modified());
}

// Adds over an existing clip twice, once with speaking that fails and once with speaking that
// works. The old clip may go only after the new speech exists, so the failure must leave the clip,
// its file and the typed text as they were.
TEST_F(SpeakTab, AFailedAddKeepsTheClipItWouldReplaceAndSaysSo) {
    speak->editor->setPlainText(QStringLiteral("Hello there."));
    const int32_t span = speak->pendingLength();
    if (span == 0)
        GTEST_SKIP() << "no speech synthesizer";
    // The old clip covers frames 10 to 80 and the playhead goes to 20, inside it, so adding has to
    // ask about replacing it.
    TKCharacterAudio* old = c->speechTrack().add();
    old->number = 1;
    old->start = 10;
    old->end = 80;
    std::ofstream(old->getFileName()) << "old";
    timeline.setPlayhead(20);
    // The speaking fails after the author agreed to replace.
    speak->speech.cancelled = [] { return true; };
    // add() blocks while the question is open, so the answer is arranged first and add() is called
    // from within.
    test::answerWindow(QStringLiteral("CharacterReplaceDlg"), QStringLiteral("btOk"),
                       [&] { EXPECT_FALSE(add()); });
    ASSERT_EQ(c->speechTrack().count(), 1);
    EXPECT_TRUE(std::filesystem::exists(old->getFileName()));
    EXPECT_FALSE(speak->infoText().isEmpty());
    EXPECT_EQ(speak->editor->toPlainText(), QStringLiteral("Hello there."));

    // Once it succeeds the old clip goes with its file.
    speak->speech.cancelled = nullptr;
    const auto oldFile = old->getFileName();
    test::answerWindow(QStringLiteral("CharacterReplaceDlg"), QStringLiteral("btOk"),
                       [&] { EXPECT_TRUE(add()); });
    timeline.stop();
    ASSERT_EQ(c->speechTrack().count(), 1);
    // The start is 20 rather than 10, which shows that this is the new clip and not the old one.
    EXPECT_EQ(c->speechTrack().getItem(0)->start, 20);
    EXPECT_EQ(c->speechTrack().getItem(0)->script, "Hello there.");
}

TEST_F(SpeakTab, TheMarkupMenuPutsItsTagAroundTheSelectedWords) {
    speak->editor->setPlainText(QStringLiteral("Press five keys"));
    QTextCursor cursor = speak->editor->textCursor();
    // Positions lie between characters: 6 to 10 covers "five". Keeping the anchor makes the second
    // call select instead of jump.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only when it is set back.
    speak->editor->setTextCursor(cursor);
    QAction* cardinal = menuAction(speak->ppmSSML, QStringLiteral("Say-as/Cardinal"));
    ASSERT_NE(cardinal, nullptr);
    cardinal->trigger();
    EXPECT_EQ(speak->editor->toPlainText(),
              QStringLiteral("Press <say-as interpret-as=\"cardinal\">five</say-as> keys"));
    // Markup alone does not make the text speakable.
    speak->editor->clear();
    menuAction(speak->ppmSSML, QStringLiteral("Break/Strong"))->trigger();
    // The break is in the editor now, but stripping the tags leaves nothing to say.
    EXPECT_FALSE(speak->btAddTTS->isEnabled());
    EXPECT_NE(menuAction(speak->ppmSSML, QStringLiteral("Learn about SSML")), nullptr);
}

TEST_F(SpeakTab, LiveSpellingMarksUnknownWordsAndIsRemembered) {
    if (!TKSpellChecker::shared().isOpen())
        GTEST_SKIP() << "no dictionary";
    // The setting belongs to the whole program, so the old value is kept and put back at the end
    // for the tests that follow.
    const bool before = programSettings().liveSpelling();
    // Starts from a known state, so that the click below is sure to switch spelling on.
    speak->btSpell->setChecked(false);
    speak->btSpell->click();
    EXPECT_TRUE(programSettings().liveSpelling());
    EXPECT_TRUE(speak->spelling->enabled());
    speak->editor->setPlainText(QStringLiteral("Open the fiel menu"));
    // Collects the underlined stretches of the first line. They are read from the layout, where a
    // highlighter puts formats that are only displayed and never become part of the text.
    const auto marks = [&] {
        std::vector<std::pair<int, int>> out;
        for (const QTextLayout::FormatRange& r :
             speak->editor->document()->firstBlock().layout()->formats())
            if (r.format.fontUnderline() ||
                r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                out.emplace_back(r.start, r.length);
        return out;
    };
    // "fiel" starts after "Open the ", at 9, and is 4 long.
    EXPECT_EQ(marks(), (std::vector<std::pair<int, int>>{{9, 4}}));
    speak->btSpell->click();
    EXPECT_FALSE(programSettings().liveSpelling());
    // Switching off must clear the marks at once, without another edit of the text.
    EXPECT_TRUE(marks().empty());
    programSettings().setLiveSpelling(before);
}

TEST_F(SpeakTab, ThePresetEditorStoresTheCleanedListTheMenuThenOffers) {
    test::TempDir files;
    // Both paths point into a temporary folder, so the test neither reads nor changes the real
    // preset list.
    speak->presetDefaultFile = files.path() / "defaults.txt";
    speak->presetUserFile = files.path() / "user" / "ttspresettext.txt";
    std::ofstream(speak->presetDefaultFile) << "Welcome\n";
    speak->ppmPresetTextPopup();
    QAction* edit = menuAction(speak->ppmPresetText, QStringLiteral("Edit..."));
    ASSERT_NE(edit, nullptr);
    bool answered = false;
    QTimer timer;
    timer.setInterval(10);
    // edit->trigger() stays inside the modal dialog until it closes, so this timer fills it in and
    // confirms it from the dialog's own event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TTTSPresetTextForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        timer.stop();
        answered = true;
        // The dialog opens on the user's copy of the defaults.
        EXPECT_EQ(form->editor->toPlainText(), QStringLiteral("Welcome\n"));
        form->editor->setPlainText(QStringLiteral("  Save often  \n\n-\nThat is all"));
        form->btOk->click();
    });
    timer.start();
    edit->trigger();
    // Without this check the test could pass over a dialog that never came, as the expectations
    // inside the timer would simply not run.
    EXPECT_TRUE(answered);
    EXPECT_EQ(readPresetTexts(speak->presetUserFile, speak->presetDefaultFile),
              (std::vector<std::string>{"Save often", "-", "That is all"}));
    // The menu is filled when it pops up, so it has to be asked again before the new entry can be
    // found.
    speak->ppmPresetTextPopup();
    EXPECT_NE(menuAction(speak->ppmPresetText, QStringLiteral("Save often")), nullptr);
}

TEST_F(SpeakTab, PlaySelectsEachWordAsItIsSpokenAndPutsTheCaretBack) {
    const QString text = QStringLiteral("Open the file menu now");
    speak->editor->setPlainText(text);
    if (speak->pendingLength() == 0)
        GTEST_SKIP() << "no speech synthesizer";
    QTextCursor caret = speak->editor->textCursor();
    // The caret goes just behind "Open", a place that differs from both ends of the text, so that
    // its return can be told from a reset.
    caret.setPosition(4);
    speak->editor->setTextCursor(caret);
    speak->btPlayTTSClick();
    ASSERT_TRUE(test::spinUntil([&] { return speak->playing(); }, 20000));
    QStringList seen;
    // The condition doubles as a probe: each time it is asked it notes the selected word, if that
    // differs from the last one noted.
    test::spinUntil(
        [&] {
            const QString word = speak->editor->textCursor().selectedText();
            if (!word.isEmpty() && (seen.isEmpty() || seen.back() != word))
                seen << word;
            return !speak->busy();
        },
        20000);
    ASSERT_FALSE(speak->busy());
    // A loaded machine may skip words, never reorder or cut them.
    ASSERT_FALSE(seen.isEmpty());
    const QStringList words = text.split(QLatin1Char(' '));
    int at = 0;
    for (const QString& w : seen) {
        // The search starts at the last word found, so a word that comes earlier in the text, or a
        // cut one, gives -1 and fails the check. Seeing "Open", "file", "now" gives 0, 2, 4 and
        // passes.
        const int i = int(words.indexOf(w, at));
        EXPECT_GE(i, at) << w.toStdString();
        // Keeps the position from falling to -1 after a failed word, so the remaining words are
        // still judged in order.
        at = std::max(at, i);
    }
    EXPECT_FALSE(speak->editor->textCursor().hasSelection());
    EXPECT_EQ(speak->editor->textCursor().position(), 4);
}
