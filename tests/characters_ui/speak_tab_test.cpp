// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_frame.h"
#include "characters/ui/character_direct_speak.h"
#include "characters_ui_support.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <fstream>

using namespace sc;

TEST(SpeakText, MarkupAloneIsNotSpeakable) {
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

namespace {

class SpeakTab : public test::DirectedScene {
protected:
    void setUpPanel() override { speak = panel->speakTab(); }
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
    const int32_t span = speak->pendingLength();
    if (span == 0)
        GTEST_SKIP() << "no speech synthesizer";
    timeline.setPlayhead(30);
    // Play speaks the words with the mouth moving, and puts the playhead back.
    speak->btPlayTTSClick();
    ASSERT_TRUE(test::spinUntil([&] { return speak->playing(); }, 20000));
    EXPECT_TRUE(bool(c->onSpeechFrame));
    ASSERT_TRUE(test::spinUntil([&] { return !speak->busy(); }, 20000));
    EXPECT_FALSE(bool(c->onSpeechFrame));
    EXPECT_EQ(timeline.getPlayhead(), 30);
    ASSERT_TRUE(add()) << speak->infoText().toStdString();
    timeline.stop();
    ASSERT_EQ(c->speechTrack().count(), 1);
    const TKCharacterAudio& clip = *c->speechTrack().getItem(0);
    EXPECT_EQ(clip.script, "Click the button to save your work.");
    EXPECT_EQ(clip.start, 30);
    EXPECT_EQ(clip.end, 30 + int32_t(clip.visemes().size()) - 1);
    EXPECT_EQ(int32_t(clip.visemes().size()), span);
    EXPECT_TRUE(std::filesystem::exists(clip.getFileName()));
    EXPECT_FALSE(
        std::filesystem::exists(clip.getFileName().parent_path() / "character_script.wav"));
    // Some frames open the mouth.
    int open = 0;
    for (const TVisemeData& v : clip.visemes())
        open += v.viseme != 0;
    EXPECT_GT(open, span / 4);
    EXPECT_TRUE(speak->editor->toPlainText().isEmpty());
    EXPECT_TRUE(project->modified());
}

TEST_F(SpeakTab, AFailedAddKeepsTheClipItWouldReplaceAndSaysSo) {
    speak->editor->setPlainText(QStringLiteral("Hello there."));
    const int32_t span = speak->pendingLength();
    if (span == 0)
        GTEST_SKIP() << "no speech synthesizer";
    TKCharacterAudio* old = c->speechTrack().add();
    old->number = 1;
    old->start = 10;
    old->end = 80;
    std::ofstream(old->getFileName()) << "old";
    timeline.setPlayhead(20);
    // The speaking fails after the author agreed to replace.
    speak->speech.cancelled = [] { return true; };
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
    EXPECT_EQ(c->speechTrack().getItem(0)->start, 20);
    EXPECT_EQ(c->speechTrack().getItem(0)->script, "Hello there.");
}
