// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/text_edit_session.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "objects/balloon.h"
#include "objects_test_support.h"
#include "settings_guard.h"

#include <QTextBlock>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sc {
namespace {

// What the session told the windows around it.
class RecordingHost : public TKTextEditHost {
public:
    void projectModified() override { ++modified; }
    void reportEditFailure(const std::string& why) override { failures.push_back(why); }
    void resolveRowOverlaps() override { ++overlaps; }
    int modified = 0;
    int overlaps = 0;
    std::vector<std::string> failures;
};

// The settings are shared by the whole program. The guard is a member, so it exists before SetUp
// changes them. Tests then switch on the automatic size or time they need.
struct TextEditSession : test::SceneFixture {
    void SetUp() override {
        // Has to run first, as it provides the slide in which the balloon is made.
        test::SceneFixture::SetUp();
        programSettings().setInPlaceTextEditor(true);
        programSettings().setAutoTextSize(false);
        programSettings().setAutoTextTime(false);
        balloon = TKBase::construct<TKBalloon>(*slide);
        // The order is left, top, right, bottom, so the box is 200 wide and 100 high. Later tests
        // compare with these numbers, and with frames 10 to 40 below.
        balloon->setBounds({100, 100, 300, 200});
        balloon->setStartFrame(10);
        balloon->setEndFrame(40);
        balloon->setText(buildRTFFromText("Hello", "Verdana", 14, 0, kRtfAlignCenter, TColor{}));
    }
    // The object is switched to editing before the session is made on it. The caller owns the
    // session, and while it lives it is the one inPlaceTextView() returns.
    std::unique_ptr<TKTextEditSession> begin() {
        balloon->setEditing(true);
        return std::make_unique<TKTextEditSession>(*balloon, host);
    }
    // Reads the text stored in the balloon, not the session's model, so each check also proves
    // that the edit was written through.
    std::string plain() const { return getRTFPlainText(balloon->text()); }
    float height() const { return balloon->bounds().bottom - balloon->bounds().top; }

    test::ProgramSettingsGuard settingsGuard;
    RecordingHost host;
    TKBalloon* balloon = nullptr;
};

TEST_F(TextEditSession, TypedKeysReachTheObjectAtOnce) {
    auto session = begin();
    EXPECT_EQ(inPlaceTextView(), session.get());
    EXPECT_EQ(session->model().getText(), "Hello");
    // No caret was set, and the text lands behind "Hello": a new session starts with the caret at
    // the end.
    session->keyPress(QStringLiteral(" world"));
    EXPECT_EQ(plain(), "Hello world");
    session->keyPress(QStringLiteral("\r"));
    // The tab leaves no trace in the stored text. The return typed before it comes back as a line
    // break of two characters.
    session->keyPress(QStringLiteral("again\t"));
    EXPECT_EQ(plain(), "Hello world\r\nagain");
    // Character 8 is the backspace, which arrives as a typed character, while Delete arrives
    // through keyDown().
    session->keyPress(QString(QChar(8)));
    EXPECT_EQ(plain(), "Hello world\r\nagai");
    // Page Up takes the caret to the start of the text, so Delete removes the H of the first line
    // and not something on the second.
    session->keyDown(Qt::Key_PageUp, {});
    session->keyDown(Qt::Key_Delete, {});
    EXPECT_EQ(plain(), "ello world\r\nagai");
    session->keyDown(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plain(), "Hello world\r\nagai");
    EXPECT_GT(host.modified, 0);
    // The object shows the editor's picture of the text while it is edited.
    EXPECT_FALSE(session->textPicture().isNull());
    EXPECT_EQ(session->getTextLeft(), balloon->textMargins().left);
}

TEST_F(TextEditSession, SelectionKeysAndWordSelection) {
    auto session = begin();
    session->keyDown(Qt::Key_PageUp, {});
    session->keyDown(Qt::Key_Right, Qt::ShiftModifier);
    session->keyDown(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(session->selectionStart(), 0);
    // The end is exclusive: 0 to 2 covers "He", which the typed J then replaces, giving "Jllo".
    EXPECT_EQ(session->selectionEnd(), 2);
    session->keyPress(QStringLiteral("J"));
    EXPECT_EQ(plain(), "Jllo");
    session->keyDown(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(session->selectionEnd() - session->selectionStart(), 4);
    session->keyPress(QStringLiteral("Bye"));
    EXPECT_EQ(plain(), "Bye");
}

TEST_F(TextEditSession, FormattingWithoutSelectionCoversTheWholeLongText) {
    // The text is 1500 letters with a space at every 50th place, so that it can wrap like real
    // words.
    std::string longText(1500, 'a');
    for (size_t i = 50; i < longText.size(); i += 50)
        longText[i] = ' ';
    balloon->setText(buildRTFFromText(longText, "Verdana", 10, 0, kRtfAlignLeft, TColor{}));
    auto session = begin();
    // Start and end are equal, so this is only a caret. The formatting calls that follow then
    // apply to the whole text.
    session->setSelection(5, 5);
    session->applyStyles(true, false, false);
    session->setAlignment(2);
    // Loads the balloon's text into a fresh object, so the checks see what was stored and not what
    // the session holds.
    TRTFText stored;
    stored.setRTF(balloon->text());
    // The positions are both ends and the two sides of 1000. Formatting that stopped after the
    // first 1000 characters would pass the first two and fail the others.
    for (int position : {0, 999, 1000, 1499}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(stored.charFormatAt(position).fontWeight(), QFont::Bold);
    }
    EXPECT_TRUE(stored.document().lastBlock().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_EQ(stored.getText(), longText);
}

TEST_F(TextEditSession, FormattingWithASelectionChangesOnlyIt) {
    auto session = begin();
    session->setSelection(0, 2);
    session->applyStyles(false, true, false);
    session->setFontSize(20);
    TRTFText stored;
    stored.setRTF(balloon->text());
    EXPECT_TRUE(stored.charFormatAt(1).fontItalic());
    EXPECT_FALSE(stored.charFormatAt(3).fontItalic());
    EXPECT_EQ(stored.charFormatAt(0).fontPointSize(), 20);
    // A selection of mixed sizes has no one size.
    session->setSelection(0, 4);
    // The selection now covers two letters at 20 points and two at 14. Size 0 means mixed, so it
    // must not be used as a real font size.
    EXPECT_EQ(session->selectionAttributes().size, 0);
    session->setSelection(3, 4);
    EXPECT_EQ(session->selectionAttributes().size, 14);
}

TEST_F(TextEditSession, TheBoxGrowsOnTheSideAwayFromTheTail) {
    struct Case {
        int tail;
        bool topMoves;
    };
    // For 315 and 45 the bottom edge has to stay at 200 while the top moves up. For 180 and 120
    // the top stays at 100 and the bottom moves down.
    for (const Case c : {Case{315, true}, Case{45, true}, Case{180, false}, Case{120, false}}) {
        SCOPED_TRACE(c.tail);
        balloon->setTailAngle(c.tail);
        balloon->setBounds({100, 100, 300, 200});
        balloon->setText(buildRTFFromText("Hello", "Verdana", 14, 0, kRtfAlignCenter, TColor{}));
        auto session = begin();
        for (int i = 0; i < 6; ++i)
            session->keyPress(QStringLiteral("\rline"));
        const TFloatRect r = balloon->bounds();
        EXPECT_GT(r.bottom - r.top, 100.0f);
        EXPECT_EQ(c.topMoves ? r.bottom : r.top, c.topMoves ? 200.0f : 100.0f);
        EXPECT_EQ(r.right - r.left, 200.0f) << "the width never changes";
        // Ends this edit and switches editing off, so that begin() in the next round starts from a
        // balloon that is not being edited.
        session->cancel();
        balloon->setEditing(false);
    }
}

TEST_F(TextEditSession, AutoSizeShrinksTheBoxWhenLinesGo) {
    programSettings().setAutoTextSize(true);
    auto session = begin();
    for (int i = 0; i < 6; ++i)
        session->keyPress(QStringLiteral("\rline"));
    const float tall = height();
    session->keyDown(Qt::Key_A, Qt::ControlModifier);
    // The select all before it makes this one letter replace all seven lines.
    session->keyPress(QStringLiteral("x"));
    EXPECT_LT(height(), tall);
    // Down to the skin's minimum height, never below it.
    const SkinMargins m = balloon->textMargins();
    const int line = session->textPicture().height();
    // The expected height is the picture of the text plus the top and bottom margins, or the
    // minimum height if that is larger. Heights are floats, so the result is cut to a whole number
    // before it is compared.
    EXPECT_EQ(int(height()), std::max(balloon->minHeight(), line + m.top + m.bottom));
}

TEST_F(TextEditSession, CancelBringsBackTextBoxAlignmentAndTimes) {
    programSettings().setAutoTextTime(true);
    programSettings().setAutoTextSize(true);
    // Length, bounds and text are noted before the session starts, since the edit changes them all
    // and the cancel has to bring back these values.
    const int length = slide->frames().getLength();
    const TFloatRect bounds = balloon->bounds();
    const std::string text = balloon->text();
    auto session = begin();
    std::string words;
    // Eighty words are enough to change both the end frame and the height of the box, so the
    // cancel has something to undo in each.
    for (int i = 0; i < 80; ++i)
        words += " word";
    session->keyPress(QString::fromStdString(words));
    session->setVerticalAlign(0);
    EXPECT_NE(balloon->endFrame(), 40) << "the time follows the text";
    // Frames count from 0, so the last frame of the scene is its length less one, and the object
    // must not end after it.
    EXPECT_GE(slide->frames().getLength() - 1, balloon->endFrame()) << "the scene lasts as long";
    EXPECT_NE(balloon->bounds().top, bounds.top);

    session->cancel();
    EXPECT_TRUE(session->cancelled());
    // Compares the whole stored text with its formatting, not just the plain words.
    EXPECT_EQ(balloon->text(), text);
    EXPECT_EQ(balloon->bounds().top, bounds.top);
    EXPECT_EQ(balloon->bounds().bottom, bounds.bottom);
    EXPECT_EQ(balloon->verticalAlign(), 1);
    EXPECT_EQ(balloon->startFrame(), 10);
    EXPECT_EQ(balloon->endFrame(), 40);
    // The scene had grown along with the object, so its length has to go back as well.
    EXPECT_EQ(slide->frames().getLength(), length);
    session->finish();
    EXPECT_EQ(balloon->text(), text) << "a cancelled edit writes nothing back";
}

TEST_F(TextEditSession, ALockedObjectKeepsItsTimes) {
    // The automatic time is on, so only the lock can keep the end at frame 40. The text itself may
    // still change.
    programSettings().setAutoTextTime(true);
    balloon->setLocked(true);
    auto session = begin();
    session->keyPress(QStringLiteral(" and many more words to read slowly"));
    EXPECT_EQ(balloon->endFrame(), 40);
    EXPECT_EQ(plain(), "Hello and many more words to read slowly");
}

TEST_F(TextEditSession, AFailedWriteKeepsTheLastGoodTextAndIsReported) {
    auto session = begin();
    session->keyPress(QStringLiteral("A"));
    // Makes just the next write fail, the one caused by typing B.
    session->failNextApplyForTesting();
    session->keyPress(QStringLiteral("B"));
    EXPECT_EQ(plain(), "HelloA") << "not the text of the start";
    ASSERT_EQ(host.failures.size(), 1u);
    // The failed B was kept in the session though it did not reach the balloon. Each write stores
    // the full text, so the next good one brings B along with C.
    session->keyPress(QStringLiteral("C"));
    EXPECT_EQ(plain(), "HelloABC");
}

TEST_F(TextEditSession, ClicksPlaceTheCaretAndDragsSelect) {
    balloon->setText(buildRTFFromText("one two three", "Verdana", 14, 0, kRtfAlignLeft, TColor{}));
    auto session = begin();
    const int left = session->getTextLeft();
    const int top = session->getTextTop();
    // Mouse positions count from the text's own corner. One pixel right and five down lies within
    // the first letter of the only line.
    session->mouseDown(left + 1, top + 5, false);
    EXPECT_EQ(session->selectionStart(), 0);
    EXPECT_FALSE(session->hasSelection());
    // The pointer goes 400 to the right in a box only 200 wide. A drag past the end of the line
    // stops at the last character, 13 in "one two three".
    session->mouseMove(left + 400, top + 5);
    session->mouseUp();
    EXPECT_EQ(session->selectionEnd(), 13);
    // A double click selects the word under the pointer.
    const RichTextCharBox box = session->model().charBox(5);
    session->mouseDown(left + int(box.left) + 1, top + 5, true);
    // Character 5 is the w of "two", which covers positions 4 to 6, so the exclusive end is 7.
    EXPECT_EQ(session->selectionStart(), 4);
    EXPECT_EQ(session->selectionEnd(), 7);
}

TEST_F(TextEditSession, TheTextSitsByTheVerticalAlignment) {
    auto session = begin();
    const SkinMargins m = balloon->textMargins();
    // The height left over beside the text. It has to be above 0, or the three alignments would
    // give the same position and the test would prove nothing.
    const int free = session->areaHeight() - session->textPicture().height();
    ASSERT_GT(free, 0);
    struct Case {
        int align;
        int top;
    };
    // 0 puts the text at the top margin, 1 adds half of the free height, rounded down, and 2 adds
    // all of it.
    for (const Case c : {Case{0, m.top}, Case{1, m.top + free / 2}, Case{2, m.top + free}}) {
        session->setVerticalAlign(c.align);
        EXPECT_EQ(session->getTextTop(), c.top) << c.align;
    }
}

} // namespace
} // namespace sc
