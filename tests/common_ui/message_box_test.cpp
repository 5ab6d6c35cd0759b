// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/message_box.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "qt_app.h"
#include "test_support.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs `act` on the box once it is shown; the box's answer is returned.
int showBox(int buttons, const std::function<void(TMessageBoxEx*)>& act, int icon = 0) {
    test::application();
    // show() returns only once the box is answered, so the action is queued beforehand and runs
    // from the event loop that the box keeps going.
    QTimer::singleShot(0, [act] {
        TMessageBoxEx* box = TMessageBoxEx::current();
        // A failed assertion leaves only this lambda, not the test that called showBox().
        ASSERT_NE(box, nullptr);
        act(box);
    });
    return TMessageBoxEx::show(QStringLiteral("Question?"), buttons, icon);
}

// Serves as the action for showBox() where a test wants the box dismissed without pressing one of
// its buttons.
void closeBox(TMessageBoxEx* box) {
    box->close();
}

// One button set: its captions with their results, and the result of dismissing the box without a
// button.
struct ButtonSetCase {
    int buttons;
    // Index 0 is the rightmost button and matches box->button(0). A set with fewer than three
    // entries leaves the remaining buttons hidden.
    std::vector<std::pair<const char*, int>> rightToLeft;
    int closed;
};

// Closing does not simply mean "Cancel": Yes/No answers 7 (No), and Cancel/Continue answers 11
// (Continue) although it has a Cancel button. The last row is a number that names no set; its box
// has no buttons and closes with 0.
const std::vector<ButtonSetCase> kButtonSets = {
    {kMbOk, {{"OK", 1}}, 1},
    {kMbOkCancel, {{"OK", 1}, {"Cancel", 2}}, 2},
    {kMbAbortRetryIgnore, {{"Ignore", 5}, {"Retry", 4}, {"Abort", 3}}, 3},
    {kMbYesNoCancel, {{"Cancel", 2}, {"No", 7}, {"Yes", 6}}, 2},
    {kMbYesNo, {{"No", 7}, {"Yes", 6}}, 7},
    {kMbRetryCancel, {{"Cancel", 2}, {"Retry", 4}}, 2},
    {kMbCancelContinue, {{"Cancel", 2}, {"Continue", 11}}, 11},
    {kMbHelp, {{"Help", 9}, {"OK", 1}}, 1},
    {99, {}, 0},
};

// Each of the three button places gets a box of its own, because a press ends the box. For kMbOk,
// place 0 is pressed and answers 1, while places 1 and 2 must be hidden and their boxes are
// closed, which also answers 1.
TEST(MessageBox, EveryButtonOfEverySetAnswersItsResult) {
    for (const ButtonSetCase& c : kButtonSets) {
        SCOPED_TRACE(c.buttons);
        for (size_t i = 0; i < 3; ++i) {
            const bool present = i < c.rightToLeft.size();
            int shownCaptionsOk = 0;
            const int result = showBox(c.buttons, [&](TMessageBoxEx* box) {
                TKFlatButton* b = box->button(int(i));
                EXPECT_EQ(!b->isHidden(), present);
                if (present) {
                    shownCaptionsOk = b->caption() == QLatin1String(c.rightToLeft[i].first);
                    box->pressButton(b);
                } else {
                    // A place without a button still needs its box dismissed, or show() would not
                    // return.
                    closeBox(box);
                }
            });
            if (present) {
                EXPECT_TRUE(shownCaptionsOk) << c.rightToLeft[i].first;
                EXPECT_EQ(result, c.rightToLeft[i].second);
            } else {
                EXPECT_EQ(result, c.closed);
            }
        }
    }
}

// Three routes must agree for each set: the plain function messageBoxCloseResult(), close() on the
// box, and the Escape key.
TEST(MessageBox, CloseBoxAndEscapeGiveTheCloseResult) {
    for (const ButtonSetCase& c : kButtonSets) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(messageBoxCloseResult(c.buttons), c.closed);
        EXPECT_EQ(showBox(c.buttons, closeBox), c.closed);
        EXPECT_EQ(showBox(c.buttons,
                          [](TMessageBoxEx* box) {
                              QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                              // sendEvent() delivers before it returns, so the event can live on
                              // the stack.
                              QCoreApplication::sendEvent(box, &escape);
                          }),
                  c.closed);
    }
    // Closing Abort/Retry/Ignore must not read as "try again".
    EXPECT_NE(messageBoxCloseResult(kMbAbortRetryIgnore), kIdRetry);
}

// Yes is the third entry of its set counted from the right, so it stands leftmost, and Return
// answers kIdYes rather than the Cancel at the right end.
TEST(MessageBox, EnterPressesTheLeftmostButton) {
    const int result = showBox(kMbYesNoCancel, [](TMessageBoxEx* box) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
    });
    EXPECT_EQ(result, kIdYes);
}

// Flags 16, 32 and 48 give pictures 2, 1 and 3, which is not their numeric order. Other values,
// here 64, 0 and 5, give picture 0.
TEST(MessageBox, IconFlagsChooseThePicture) {
    const std::vector<std::pair<int, int>> cases = {{16, 2}, {32, 1}, {48, 3},
                                                    {64, 0}, {0, 0},  {5, 0}};
    for (auto [icon, picture] : cases) {
        // -1 is no picture number in the cases, so a box that never ran its action cannot pass for
        // one with picture 0.
        int shown = -1;
        showBox(
            kMbOk,
            [&](TMessageBoxEx* box) {
                shown = box->iconPicture();
                closeBox(box);
            },
            icon);
        EXPECT_EQ(shown, picture) << icon;
    }
}

TEST(MessageBox, StoredAnswerSkipsTheBox) {
    test::application();
    bool boxShown = false;
    // Should a box appear after all, this closes it, so that the test fails instead of waiting for
    // an answer.
    QTimer::singleShot(0, [&] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            boxShown = true;
            box->close();
        }
    });
    // 1 is what older records hold: the affirmative answer of the set.
    const std::vector<std::pair<int, int>> affirmative = {{kMbOk, 1},
                                                          {kMbOkCancel, 1},
                                                          {kMbHelp, 1},
                                                          {kMbAbortRetryIgnore, 4},
                                                          {kMbRetryCancel, 4},
                                                          {kMbYesNoCancel, 6},
                                                          {kMbYesNo, 6},
                                                          {kMbCancelContinue, 11},
                                                          {99, 0}};
    for (auto [buttons, answer] : affirmative) {
        // The byte stays 1 after the call: the stored form is turned into an answer for the
        // caller, such as 6 for Yes/No, but is not rewritten.
        uint8_t dontAsk = 1;
        EXPECT_EQ(TMessageBoxEx::showWithDontAsk("Delete?", buttons, kMbIconQuestion, dontAsk),
                  answer);
        EXPECT_EQ(dontAsk, 1);
    }
    // If no box ran an event loop, the queued check is still pending here; this gives it its turn
    // before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(boxShown);
}

// Follows one byte through two calls: the first shows the box and stores the answer if the tick is
// set, the second must return that answer from the byte alone. Yes is stored as 1, the form older
// records use, while No and Cancel are stored as their own results, 7 and 2.
TEST(MessageBox, TickingDontAskKeepsTheAnswerGiven) {
    struct Case {
        int buttons;
        int press; // result of the button to press; 0 closes the box
        bool tick;
        // Byte expected after the first call; 0 means that nothing was stored and the box will be
        // shown again.
        uint8_t stored;
        // -1 leaves out the second call: with 0 stored it would show a box, and no timer is left
        // to answer it.
        int later; // answer of the next, silent call
    };
    const std::vector<Case> cases = {
        {kMbYesNo, kIdNo, true, 7, kIdNo},
        {kMbYesNo, kIdYes, true, 1, kIdYes},
        {kMbYesNo, 0, true, 7, kIdNo},
        {kMbYesNoCancel, kIdCancel, true, 2, kIdCancel},
        {kMbOkCancel, kIdCancel, true, 2, kIdCancel},
        {kMbYesNo, kIdNo, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " " << c.press);
        test::application();
        uint8_t dontAsk = 0;
        bool confirmShown = false;
        QTimer::singleShot(0, [&] {
            TMessageBoxEx* box = TMessageBoxEx::current();
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(box->dontAskBox()->isHidden());
            if (c.tick) {
                // The tick is taken off and set again, each time with the clicked signal sent by
                // hand, so the confirm label is judged after a change in both directions and must
                // end up shown.
                box->dontAskBox()->setChecked(false);
                emit box->dontAskBox()->clicked();
                box->dontAskBox()->setChecked(true);
                emit box->dontAskBox()->clicked();
                confirmShown = !box->confirmLabel()->isHidden();
            }
            if (c.press)
                box->pressButton(box->buttonWithResult(c.press));
            else
                box->close();
        });
        const int first =
            TMessageBoxEx::showWithDontAsk("Delete?", c.buttons, kMbIconQuestion, dontAsk);
        // Closing with the tick set counts as an answer too: Yes/No closed gives 7, and 7 is what
        // gets stored.
        EXPECT_EQ(first, c.press ? c.press : messageBoxCloseResult(c.buttons));
        EXPECT_EQ(dontAsk, c.stored);
        EXPECT_EQ(confirmShown, c.tick);
        if (c.later >= 0) {
            EXPECT_EQ(
                TMessageBoxEx::showWithDontAsk("Delete?", c.buttons, kMbIconQuestion, dontAsk),
                c.later);
        }
    }
}

// This overload keeps the byte in the program settings, at the index given by the DontAsk value,
// instead of in a variable of the caller.
TEST(MessageBox, DontAskSwitchOfTheSettingsHoldsTheAnswer) {
    test::application();
    TProgramSettings& settings = programSettings();
    // The settings object is shared, so an answer left there earlier would keep the box from
    // showing.
    settings.setDontAsk(DontAsk::DeleteScene, false);
    QTimer::singleShot(0, [] {
        TMessageBoxEx* box = TMessageBoxEx::current();
        ASSERT_NE(box, nullptr);
        // No clicked signal is sent here and the answer is stored all the same: storing does not
        // depend on that signal.
        box->dontAskBox()->setChecked(true);
        box->pressButton(box->buttonWithResult(kIdNo));
    });
    EXPECT_EQ(TMessageBoxEx::showWithDontAsk("Delete the scene?", kMbYesNo, kMbIconQuestion,
                                             DontAsk::DeleteScene),
              kIdNo);
    EXPECT_EQ(settings.bytes()[size_t(DontAsk::DeleteScene)], 7);
    // No timer is queued for this call; it must answer from the stored 7 without a box.
    EXPECT_EQ(TMessageBoxEx::showWithDontAsk("Delete the scene?", kMbYesNo, kMbIconQuestion,
                                             DontAsk::DeleteScene),
              kIdNo);
    settings.setDontAsk(DontAsk::DeleteScene, false);
}

TEST(InfoForm, ShowsOnceUntilSilencedAndLoadsItsPicture) {
    test::application();
    test::TempDir help;
    std::filesystem::create_directories(help.path() / "Images");
    QImage picture(40, 25, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // Checked before helpFolder is replaced, so that leaving the test here does not leave the
    // shared value changed.
    ASSERT_TRUE(
        picture.save(QString::fromStdString((help.path() / "Images" / "rec.png").string())));
    const std::string oldHelp = ucommon().helpFolder;
    // The picture is found under "Images" in this folder. The value carries its closing slash, and
    // the old one is put back at the end.
    ucommon().helpFolder = help.path().string() + "/";

    bool dontShow = false;
    int pictureHeight = -1;
    QTimer::singleShot(0, [&] {
        TInfoForm* form = TInfoForm::current();
        ASSERT_NE(form, nullptr);
        // A hidden label is recorded as 0, which tells it apart from a shown one whatever height
        // it has.
        pictureHeight = form->pictureLabel()->isHidden() ? 0 : form->pictureLabel()->height();
        form->dontAskBox()->setChecked(true);
        form->okButton()->click();
    });
    TInfoForm::showInfo("Press F10 to stop.", "rec.png", dontShow);
    EXPECT_TRUE(dontShow);
    // The label is 10 pixels higher than the picture of 25 rows.
    EXPECT_EQ(pictureHeight, 25 + 10);

    // Silenced: no box at all.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (TInfoForm* form = TInfoForm::current()) {
            shown = true;
            form->okButton()->click();
        }
    });
    TInfoForm::showInfo("Press F10 to stop.", "rec.png", dontShow);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);

    // A missing picture leaves the picture hidden.
    dontShow = false;
    QTimer::singleShot(0, [&] {
        TInfoForm* form = TInfoForm::current();
        ASSERT_NE(form, nullptr);
        pictureHeight = form->pictureLabel()->isHidden() ? 0 : form->pictureLabel()->height();
        form->okButton()->click();
    });
    TInfoForm::showInfo("Text", "missing.png", dontShow);
    // The first run left 35 in this variable, so 0 can only come from the box just shown.
    EXPECT_EQ(pictureHeight, 0);
    EXPECT_FALSE(dontShow);
    ucommon().helpFolder = oldHelp;
}

} // namespace
} // namespace sc
