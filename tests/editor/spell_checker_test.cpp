// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/spell_checker.h"
#include "editor/spelling_run.h"

#include "test_support.h"

#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The test run has to set SC_TEST_DATA. The path ends in the bare dictionary name, with no file
// extension.
fs::path fixtureDictionary() {
    return fs::path(std::getenv("SC_TEST_DATA")) / "spelling" / "small";
}

struct SpellChecker : ::testing::Test {
    // A failed assertion here keeps the test body from running, so no test works on a closed
    // checker by accident.
    void SetUp() override { ASSERT_TRUE(checker.open(fixtureDictionary(), userWords)); }
    test::TempDir dir;
    // Built from dir, which therefore has to be declared above it. Each test gets a user file of
    // its own, so added words do not leak into the next test.
    fs::path userWords = dir / "spelling" / "user.dic";
    TKSpellChecker checker;
};

bool contains(const std::vector<QString>& list, const QString& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

TEST_F(SpellChecker, KnowsTheDictionaryAndSuggestsNearWords) {
    EXPECT_TRUE(checker.check(QStringLiteral("cat")));
    EXPECT_TRUE(checker.check(QStringLiteral("Hello")));
    EXPECT_FALSE(checker.check(QStringLiteral("helo")));
    EXPECT_TRUE(contains(checker.suggest(QStringLiteral("helo")), QStringLiteral("hello")));
    // A word with nothing near it gives an empty list, which callers have to expect.
    EXPECT_TRUE(checker.suggest(QStringLiteral("qqqqqqqq")).empty());
}

TEST_F(SpellChecker, AddedWordsAreKeptInTheUserFile) {
    EXPECT_TRUE(checker.canAdd());
    EXPECT_TRUE(checker.addWord(QStringLiteral("crafter")));
    EXPECT_TRUE(checker.check(QStringLiteral("crafter")));
    // A second checker shares nothing with the first but the files on disk, so it can know the
    // word only from the user file. The check of "crafty" shows that the whole word was stored,
    // not a stem.
    TKSpellChecker again;
    ASSERT_TRUE(again.open(fixtureDictionary(), userWords));
    EXPECT_TRUE(again.check(QStringLiteral("crafter")));
    EXPECT_FALSE(again.check(QStringLiteral("crafty")));
}

TEST_F(SpellChecker, AMissingDictionaryLeavesTheCheckerClosed) {
    TKSpellChecker none;
    EXPECT_FALSE(none.open(dir / "nothing", userWords));
    EXPECT_FALSE(none.isOpen());
    // A closed checker lets even a nonsense word pass, so a missing dictionary does not mark the
    // user's text as wrong.
    EXPECT_TRUE(none.check(QStringLiteral("zzxq")));
}

TEST(TextWords, WordsRepeatsAndAddressesAreFound) {
    struct Case {
        const char* text;
        std::vector<QString> words;
        int repeatedAt; // index of the repeated word, -1 none
    };
    // The rows pin down what counts as a word. A repeat ignores case, but a full stop between the
    // two words breaks it. An apostrophe stays inside its word, while mail and web addresses and
    // words with digits in them are left out altogether.
    const Case cases[] = {
        {"the cat sat", {"the", "cat", "sat"}, -1},
        {"the the cat", {"the", "the", "cat"}, 1},
        {"The the", {"The", "the"}, 1},
        {"the. the", {"the", "the"}, -1},
        {"don't stop", {"don't", "stop"}, -1},
        {"mail a@b.com or www.x.org now", {"mail", "or", "now"}, -1},
        {"room 101b ok", {"room", "ok"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TKTextWord> words = findWords(QString::fromUtf8(c.text));
        // The loop indexes both lists, so a difference in size has to end the test here.
        ASSERT_EQ(words.size(), c.words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].word, c.words[i]);
            // With repeatedAt at -1 no index matches, so the same line also checks that no word is
            // marked.
            EXPECT_EQ(words[i].repeated, int(i) == c.repeatedAt);
        }
    }
}

TEST_F(SpellChecker, ARunChangesIgnoresAndUndoes) {
    // The text holds three problems in this order: the first catt, the doubled "the" and the
    // second catt.
    QTextDocument doc(QStringLiteral("the catt sat on the the mat catt"));
    TKSpellingRun run(checker, doc);
    ASSERT_TRUE(run.next());
    EXPECT_EQ(run.problem().word, QStringLiteral("catt"));
    EXPECT_TRUE(contains(run.suggestions(), QStringLiteral("cat")));
    run.change(QStringLiteral("cat"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("the cat sat on the the mat catt"));
    // change() has already moved on to the next problem, so next() is called only once, at the
    // start of the run.
    ASSERT_FALSE(run.finished());
    EXPECT_TRUE(run.problem().repeated);
    // A repeat is reported as both words together, while an unknown word is reported alone.
    EXPECT_EQ(run.problem().word, QStringLiteral("the the"));
    run.deleteRepeated();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("the cat sat on the mat catt"));
    EXPECT_EQ(run.problem().word, QStringLiteral("catt"));
    // Undo brings back the text and also steps back to the problem it belonged to, so the user can
    // decide again.
    run.undo();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("the cat sat on the the mat catt"));
    EXPECT_TRUE(run.problem().repeated);
    run.ignore();
    EXPECT_EQ(run.problem().word, QStringLiteral("catt"));
    run.ignore();
    EXPECT_TRUE(run.finished());
}

TEST_F(SpellChecker, ChangeAllAndAutoCorrectionReachEveryLaterWord) {
    QTextDocument doc(QStringLiteral("wrld hello wrld on wrld"));
    TKSpellingRun run(checker, doc);
    ASSERT_TRUE(run.next());
    // All three places change in one step. The other words are known, so the run is finished at
    // once, and the single undo below has to bring all three back.
    run.changeAll(QStringLiteral("world"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("world hello world on world"));
    EXPECT_TRUE(run.finished());
    run.undo();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("wrld hello wrld on wrld"));

    QTextDocument second(QStringLiteral("tetx and tetx"));
    TKSpellingRun correcting(checker, second);
    ASSERT_TRUE(correcting.next());
    correcting.autoCorrect(QStringLiteral("text"));
    ASSERT_FALSE(correcting.finished());
    // The run stops at "and", which the small dictionary lacks. The second tetx lies behind it and
    // is still unchanged, so the correction has to be remembered until the run gets there.
    EXPECT_EQ(correcting.problem().word, QStringLiteral("and"));
    correcting.ignoreAll();
    EXPECT_TRUE(correcting.finished()) << "the later tetx was corrected without asking";
    EXPECT_EQ(second.toPlainText(), QStringLiteral("text and text"));
}

TEST(SpellingLanguages, AreTheInstalledDictionaries) {
    test::TempDir dir;
    // Two names must not be listed: fr has no .dic file beside its .aff file, and "bad name" has a
    // space in it.
    for (const char* file : {"de_DE.aff", "de_DE.dic", "en_US.aff", "en_US.dic", "fr.aff",
                             "bad name.aff", "bad name.dic"})
        test::writeFile(dir / file, {});
    EXPECT_EQ(TKSpellChecker::installedLanguages(dir.path()),
              (std::vector<std::string>{"de_DE", "en_US"}));

    // The choice is kept in the user's configuration; names that are no
    // dictionary names never reach a path.
    const std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // The temporary folder holds no saved choice yet, so the next line sees the default language.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(TKSpellChecker::language(), "en_US");
    for (const char* bad : {"", "../../etc/passwd", "en US", "de/DE"})
        EXPECT_FALSE(TKSpellChecker::setLanguage(bad)) << bad;
    EXPECT_TRUE(TKSpellChecker::setLanguage("de_DE"));
    EXPECT_EQ(TKSpellChecker::language(), "de_DE");
    EXPECT_EQ(TKSpellChecker::defaultDictionary(), TKSpellChecker::dictionaryFolder() / "de_DE");
    EXPECT_TRUE(TKSpellChecker::setLanguage("en_US"));
    // The environment belongs to the whole process, so it is put back for later tests. An empty
    // old value stands for a variable that was not set.
    if (old.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

} // namespace
} // namespace sc
