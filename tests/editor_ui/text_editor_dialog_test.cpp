// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/text_editor_dialog.h"

#include "common/program_settings.h"
#include "common/rich_text.h"
#include "editor/spell_checker.h"
#include "editor/spelling_run.h"
#include "editor/ui/spelling_dialog.h"
#include "objects/balloon.h"
#include "objects_test_support.h"
#include "settings_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Exercises the balloon text editor and the spelling dialog with real widgets and key events. The
// fixture supplies a scene with one balloon, a checker opened on a small dictionary, and known
// settings; most tests set the balloon's text first and then open a TEditorForm on it. Typing goes
// straight into the balloon, so results are read back from the object, and reject() has to restore
// what was there on opening. The spelling tests use a plain QTextDocument instead: a TKSpellingRun
// is moved to its first finding with next(), and only then is the dialog built on it.
fs::path fixtureDictionary() {
    // SC_TEST_DATA must be set, since a path cannot be built from a null pointer.
    return fs::path(std::getenv("SC_TEST_DATA")) / "spelling" / "small";
}

struct TextEditorDialog : test::SceneFixture {
    void SetUp() override {
        // The application has to exist before any widget is created.
        test::ensureWidgetsApplication();
        test::SceneFixture::SetUp();
        // Both automatic adjustments are off so that bounds and frames stay as set below; the test
        // that needs them turns them on.
        programSettings().setAutoTextSize(false);
        programSettings().setAutoTextTime(false);
        programSettings().setLiveSpelling(true);
        // The user dictionary lives in the temporary folder, so no words carry over between tests.
        ASSERT_TRUE(checker.open(fixtureDictionary(), dir / "user.dic"));
        balloon = TKBase::construct<TKBalloon>(*slide);
        balloon->setBounds({100, 100, 300, 200});
        balloon->setStartFrame(10);
        balloon->setEndFrame(40);
    }
    // The balloon stores RTF, so plain text is wrapped on the way in and plain() unwraps it on the
    // way out.
    void setText(const std::string& plain) {
        balloon->setText(buildRTFFromText(plain, "Verdana", 14, 0, kRtfAlignCenter, TColor{}));
    }
    std::string plain() const { return getRTFPlainText(balloon->text()); }

    // The tests change the shared programSettings(), so the guard is a member and spans each test.
    test::ProgramSettingsGuard settingsGuard;
    TKTextEditHost host;
    TKSpellChecker checker;
    TKBalloon* balloon = nullptr;
};

TEST_F(TextEditorDialog, ADefaultTextIsSelectedAndOtherTextGetsTheCaretAtItsEnd) {
    struct Case {
        const char* text;
        bool selectedAll;
    };
    for (const Case c : {Case{"Double click to edit", true}, Case{"Click me", true},
                         Case{"My own words", false}}) {
        SCOPED_TRACE(c.text);
        setText(c.text);
        TEditorForm form(*balloon, host, checker);
        const QTextCursor cursor = form.Editor->textCursor();
        // Counted in UTF-16 units, as cursor positions are, not in bytes of the UTF-8 literal.
        const int length = int(QString::fromUtf8(c.text).size());
        EXPECT_EQ(cursor.hasSelection(), c.selectedAll);
        // The caret is at the end in both cases. For "Click me" the selection runs from 0 to 8, so
        // the first key typed replaces the whole text.
        EXPECT_EQ(cursor.position(), length);
        if (c.selectedAll) {
            EXPECT_EQ(cursor.selectionStart(), 0);
        }
    }
}

TEST_F(TextEditorDialog, TypingReachesTheObjectAndCancelBringsEverythingBack) {
    programSettings().setAutoTextSize(true);
    programSettings().setAutoTextTime(true);
    setText("Double click to edit");
    // Taken after setText() and before the form opens, so this is the state that cancelling must
    // return to.
    const std::string text = balloon->text();
    const TFloatRect bounds = balloon->bounds();
    TEditorForm form(*balloon, host, checker);
    // The default text is selected on opening, so the typed words replace it and none of it
    // remains in the result.
    QTest::keyClicks(form.Editor, QStringLiteral("A much longer text that needs more room "
                                                 "and more time to be read by everyone"));
    EXPECT_EQ(plain(),
              "A much longer text that needs more room and more time to be read by everyone");
    EXPECT_NE(balloon->endFrame(), 40);
    EXPECT_NE(balloon->bounds(), bounds);
    // Changed on the object itself while the dialog is open, to show that cancelling restores the
    // alignment as well.
    balloon->setVerticalAlign(2);

    form.reject();
    EXPECT_EQ(balloon->text(), text);
    EXPECT_EQ(balloon->bounds(), bounds);
    EXPECT_EQ(balloon->verticalAlign(), 1);
    EXPECT_EQ(balloon->endFrame(), 40);
}

TEST_F(TextEditorDialog, OkKeepsTheWholeTextHoweverLong) {
    setText("Start");
    TEditorForm form(*balloon, host, checker);
    const QString longText(12000, QLatin1Char('x'));
    // "Start" is not a default text, so the caret is behind it and nothing is replaced: 5 + 12000
    // = 12005 characters.
    form.Editor->textCursor().insertText(longText);
    form.accept();
    EXPECT_EQ(plain().size(), size_t(12005));
}

TEST_F(TextEditorDialog, StylesWithoutASelectionGoToTheTextTypedNext) {
    setText("Plain");
    TEditorForm form(*balloon, host, checker);
    // Nothing is selected, so the click must leave "Plain" alone and affect only the keys that
    // follow.
    form.BoldButton->click();
    QTest::keyClicks(form.Editor, QStringLiteral("Bold"));
    TRTFText stored;
    stored.setRTF(balloon->text());
    EXPECT_EQ(stored.getText(), "PlainBold");
    // In "PlainBold" the first five characters, 0 to 4, are the old text and 5 to 8 the typed one;
    // 2 and 6 fall inside them.
    EXPECT_NE(stored.charFormatAt(2).fontWeight(), QFont::Bold);
    EXPECT_EQ(stored.charFormatAt(6).fontWeight(), QFont::Bold);

    // Ctrl+I toggles the italic button for what is typed next.
    form.show();
    // The window is shown before the shortcut is sent; the earlier plain keys went directly to the
    // editor widget.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(form.Editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(form.ItalicButton->isChecked());
    QTest::keyClicks(form.Editor, QStringLiteral("it"));
    // Read again because `stored` holds a parsed copy that does not follow the balloon.
    stored.setRTF(balloon->text());
    EXPECT_TRUE(stored.charFormatAt(10).fontItalic());
}

TEST_F(TextEditorDialog, LiveSpellingUnderlinesUnknownWordsOnly) {
    setText("the catt sat");
    TEditorForm form(*balloon, host, checker);
    // Looks at the layout's extra formats, where live underlines are kept apart from the
    // document's own character formats. Only the first block is searched, which is enough for a
    // one-line text.
    auto underlined = [&](int position) {
        const QTextBlock block = form.Editor->document()->firstBlock();
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (position >= r.start && position < r.start + r.length &&
                r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                return true;
        return false;
    };
    // In "the catt sat" position 1 lies in "the" and position 5 in "catt", which spans 4 to 7.
    EXPECT_FALSE(underlined(1));
    EXPECT_TRUE(underlined(5));
    // One click both stores the setting as off and removes the underlines already drawn.
    form.btSpell->click();
    EXPECT_FALSE(programSettings().liveSpelling());
    EXPECT_FALSE(underlined(5));
}

// ---- spelling dialog ------------------------------------------------------------------

// What `hunspell -d en_US -a` suggests for a word; empty when hunspell or the
// dictionary is missing.
QStringList hunspellSuggestions(const QString& word) {
    QProcess p;
    p.start(QStringLiteral("hunspell"),
            {QStringLiteral("-d"), QStringLiteral("en_US"), QStringLiteral("-a")});
    // A missing program gives an empty list instead of a failure here; the caller decides what
    // that means.
    if (!p.waitForStarted(5000))
        return {};
    p.write(word.toUtf8() + "\n");
    // End of input lets hunspell finish, so the wait below does not run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    // A misspelled word is answered by a line starting with "& ", with the suggestions after the
    // colon, separated by commas.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("& ")))
            return line.section(QLatin1String(": "), 1).split(QStringLiteral(", "));
    // Also reached for a correct word or one without suggestions, as neither yields such a line.
    return {};
}

TEST_F(TextEditorDialog, TheSpellingDialogOffersHunspellsSuggestions) {
    TKSpellChecker american;
    // The dictionary comes from the system, so its absence skips the test rather than failing it.
    if (!american.open(TKSpellChecker::defaultDictionary(), dir / "american.dic"))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QStringList expected = hunspellSuggestions(QStringLiteral("recieve"));
    ASSERT_FALSE(expected.isEmpty()) << "hunspell -a answers";
    QTextDocument doc(QStringLiteral("We recieve it"));
    TKSpellingRun run(american, doc);
    ASSERT_TRUE(run.next());
    TSpellingForm form(run);
    EXPECT_EQ(form.NotFoundEdit->text(), QStringLiteral("recieve"));
    EXPECT_EQ(form.NotFoundText->text(), QStringLiteral("Not Found"));
    QStringList shown;
    for (int i = 0; i < form.SuggestionsListbox->count(); ++i)
        shown << form.SuggestionsListbox->item(i)->text();
    // Compares the order too, because the first suggestion is the one preset as the replacement.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(form.ReplaceWithEdit->text(), expected.first());
    // The change goes through the run into the document, replacing just the misspelled word.
    form.ChangeButton->click();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("We ") + expected.first() + QStringLiteral(" it"));
}

TEST_F(TextEditorDialog, AWordWithoutSuggestionsWaitsForAReplacement) {
    QTextDocument doc(QStringLiteral("the qqqqqqqq"));
    TKSpellingRun run(checker, doc);
    ASSERT_TRUE(run.next());
    TSpellingForm form(run);
    // The placeholder is a real row, so the count is 1 and not 0; the assertion also protects the
    // access to item 0.
    ASSERT_EQ(form.SuggestionsListbox->count(), 1);
    EXPECT_EQ(form.SuggestionsListbox->item(0)->text(), QStringLiteral("(no suggestions)"));
    EXPECT_FALSE(form.SuggestionsListbox->isEnabled());
    // Change stays disabled until a replacement is entered.
    EXPECT_FALSE(form.ChangeButton->isEnabled());
    form.ReplaceWithEdit->setText(QStringLiteral("cat"));
    EXPECT_TRUE(form.ChangeButton->isEnabled());
    form.ChangeButton->click();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("the cat"));
    // No finding is left after this change, so the dialog accepts by itself.
    EXPECT_EQ(form.result(), QDialog::Accepted) << "the check ended";
}

TEST_F(TextEditorDialog, ARepeatedWordIsProposedOnceAndChangeRemovesTheRepetition) {
    QTextDocument doc(QStringLiteral("the the cat"));
    TKSpellingRun run(checker, doc);
    ASSERT_TRUE(run.next());
    TSpellingForm form(run);
    EXPECT_EQ(form.NotFoundText->text(), QStringLiteral("Repeated Word"));
    EXPECT_EQ(form.ReplaceWithEdit->text(), QStringLiteral("the"));
    // The repeated word is already known, so there is nothing to add to a dictionary.
    EXPECT_FALSE(form.AddButton->isEnabled());
    EXPECT_TRUE(form.ChangeButton->isEnabled());
    form.enableControls(false);
    EXPECT_FALSE(form.IgnoreButton->isEnabled());
    // Needed before the click below, since click() does nothing on a disabled button.
    form.enableControls(true);
    form.ChangeButton->click();
    // One "the" goes together with its space, leaving no double blank.
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("the cat"));
}

} // namespace
} // namespace sc
