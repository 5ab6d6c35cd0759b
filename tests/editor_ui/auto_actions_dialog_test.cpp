// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic generators' settings pages and their small dialog.
#include "editor/ui/auto_actions_dialog.h"
#include "editor/ui/personalize_form.h"

#include "common/program_settings.h"
#include "qt_test_app.h"
#include "recording/text_templates.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Builds a folder with three template files, whose names and extensions differ in case, and one
// text file that must be ignored. Each test has its own folder and settings object.
class AutoActionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        for (const char* name : {"english.ini", "Francais.ini", "GERMAN.INI", "notes.txt"})
            std::ofstream(dir.path() / name) << "[Push Button]\nDefault=x %s\n";
        // The slash at the end is part of the folder string, as file names are appended to it.
        folder = dir.path().string() + "/";
    }
    test::TempDir dir;
    std::string folder;
    TProgramSettings settings;
};

TEST(Utf8Prefix, CutsWholeCharactersOnly) {
    // The count is in characters, while the text is UTF-8 with one to four bytes each: a count of
    // 2 on "a", a three-byte sign and "b" keeps 4 bytes. That literal is split in two because a
    // "b" directly after the last hex escape would be read as another hex digit. A count beyond
    // the end gives the whole text.
    struct Case {
        std::string text;
        size_t count;
        std::string want;
    } cases[] = {
        {"abc", 2, "ab"},
        {"abc", 5, "abc"},
        {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
        {"a\xE2\x82\xAC"
         "b",
         2, "a\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
        {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Prefix(c.text, c.count), c.want) << c.text;
}

TEST_F(AutoActionsDialog, EveryValueIsStoredAndReadBack) {
    {
        // The first frame lives only in this block, so the second one further down can get its
        // values from nowhere but `settings`.
        TAutoFrame frame(settings, folder);
        frame.rbAutoTextAddText->setChecked(true);
        frame.positionButtons[2]->setChecked(true); // Right
        frame.ckAutoTextTTS->setChecked(true);
        frame.readerButtons[3]->click();
        frame.cbTextTemplateLanguage->setCurrentIndex(
            frame.cbTextTemplateLanguage->findText(QStringLiteral("Francais")));
        frame.rbAutoHighlightAddRectangle->setChecked(true);
        // The setting holds whole numbers, so 3.6 is rounded and stored as 4.
        frame.edAutoHighlightDuration->setValue(3.6);
        frame.ckAutoInteractionOnSuccess->setChecked(true);
        frame.memoAutoInteractionOnSuccessText->setPlainText(QStringLiteral("Well done"));
        frame.ckAutoInteractionHandCursor->setChecked(false);
        // The slider runs against the stored value: position 20 is saved as 100 - 20 = 80. Loading
        // turns it round again, so the second frame has its slider at 20 and its label at 80%.
        frame.tkAutoZoomPercent->setValue(20);
        frame.tkAutoRotateMaxY->setValue(33);
        frame.GaugeBarSpeed->setValue(90);
        frame.ckAutoMakeSpace->setChecked(false);
        frame.saveSettings();
    }
    EXPECT_EQ(settings.autoTextKind(), 2);
    // Positions are stored counting from 1, while the buttons are counted from 0, so button 2 is
    // saved as 3.
    EXPECT_EQ(settings.autoTextPosition(), 3);
    EXPECT_TRUE(settings.autoTextSpeech());
    EXPECT_EQ(settings.readerWordsPerMinute(), 700);
    EXPECT_EQ(settings.textTemplateName(), "Francais") << "the file's own name";
    EXPECT_EQ(settings.autoHighlightDuration(), 4);
    EXPECT_TRUE(settings.autoInteractOnSuccess());
    EXPECT_EQ(settings.autoInteractSuccessText(), "Well done");
    EXPECT_FALSE(settings.autoInteractHandCursor());
    EXPECT_EQ(settings.autoZoomPercent(), 80);
    EXPECT_EQ(settings.autoRotateMaxY(), 33);
    EXPECT_EQ(settings.characterHeadSpeed(), 90);
    EXPECT_FALSE(settings.autoMakeSpace());

    TAutoFrame again(settings, folder);
    EXPECT_TRUE(again.rbAutoTextAddText->isChecked());
    EXPECT_TRUE(again.positionButtons[2]->isChecked());
    EXPECT_EQ(again.cbTextTemplateLanguage->currentText(), QStringLiteral("Francais"));
    EXPECT_EQ(again.lbWPM->text(), QStringLiteral("700 words per minute"));
    EXPECT_EQ(again.memoAutoInteractionOnSuccessText->toPlainText(), QStringLiteral("Well done"));
    EXPECT_EQ(again.tkAutoZoomPercent->value(), 20);
    EXPECT_EQ(again.lbAutoZoomPercent->text(), QStringLiteral("80%"));
    EXPECT_EQ(again.lbAutoRotateMaxY->text(), QStringLiteral("33\u00B0"));
    EXPECT_EQ(again.lbSpeedValue->text(), QStringLiteral("90"));
}

TEST_F(AutoActionsDialog, TheLanguageListHoldsTheTemplateFiles) {
    TAutoFrame frame(settings, folder);
    QStringList items;
    for (int i = 0; i < frame.cbTextTemplateLanguage->count(); ++i)
        items << frame.cbTextTemplateLanguage->itemText(i);
    // The extension is matched in any case and dropped, and the rest is shown with one capital
    // followed by small letters: "GERMAN.INI" becomes "German". The entries are in alphabetical
    // order.
    EXPECT_EQ(items, (QStringList{QStringLiteral("English"), QStringLiteral("Francais"),
                                  QStringLiteral("German")}));
    EXPECT_EQ(frame.cbTextTemplateLanguage->currentText(), QStringLiteral("English"));

    // Without template files the list is empty and the stored name stays.
    test::TempDir empty;
    settings.setTextTemplateName("english");
    TAutoFrame none(settings, empty.path().string() + "/");
    EXPECT_EQ(none.cbTextTemplateLanguage->count(), 0);
    // With nothing to choose from there is no current entry. Saving must then skip the name, or an
    // empty one would replace "english".
    none.saveSettings();
    EXPECT_EQ(settings.textTemplateName(), "english");
}

TEST_F(AutoActionsDialog, SavingSwitchesTheSharedTemplate) {
    TTextTemplate templates(folder);
    templates.setTemplateName("english");
    TAutoFrame frame(settings, folder);
    // Entry 1 of the alphabetical list is Francais. The template object starts on another
    // language, so the change can only come from `saveSettings`, which switches an object passed
    // to it besides storing the name.
    frame.cbTextTemplateLanguage->setCurrentIndex(1);
    frame.saveSettings(&templates);
    EXPECT_EQ(templates.templateName(), "Francais");
    EXPECT_EQ(templates.getItemCount(0), 1);
}

TEST_F(AutoActionsDialog, LongMemosAreCutToWholeCharacters) {
    TAutoFrame frame(settings, folder);
    QString text;
    // 300 characters of two bytes each make 600 bytes. The limit is 255 characters, so 510 bytes
    // are stored. A limit of 255 bytes would end in the middle of a character.
    for (int i = 0; i < 300; ++i)
        text += QChar(0xE9);
    frame.memoAutoInteractionInstruction->setPlainText(text);
    frame.saveSettings();
    const QString stored = QString::fromStdString(settings.autoInteractInstructionText());
    EXPECT_EQ(stored, text.left(255));
}

TEST_F(AutoActionsDialog, ControlsFollowTheChoices) {
    TAutoFrame frame(settings, folder);
    // `isVisible` is true only when the parents are shown as well, so the frame has to be on
    // screen for the checks on the panels.
    frame.show();
    frame.rbAutoTexAddBalloon->click();
    EXPECT_FALSE(frame.pPositions->isVisible());
    EXPECT_TRUE(frame.ckAutoTextCTC->isEnabled());
    frame.rbAutoTextAddText->click();
    EXPECT_TRUE(frame.pPositions->isVisible());
    EXPECT_FALSE(frame.ckAutoTextCTC->isEnabled());

    frame.showPage(TAutoFrame::kZoom);
    EXPECT_FALSE(frame.pMakeSpace->isVisible());
    frame.showPage(TAutoFrame::kText);
    EXPECT_TRUE(frame.pMakeSpace->isVisible());

    frame.showPage(TAutoFrame::kAnimate);
    // Moved away from 50 first, so that the reset has something to change. The label has to follow
    // the reset too.
    frame.GaugeBarFlexibility->setValue(100);
    frame.btResetFlexibility->click();
    EXPECT_EQ(frame.GaugeBarFlexibility->value(), 50);
    EXPECT_EQ(frame.lbFlexibilityValue->text(), QStringLiteral("50"));

    // Without the hand the animation choice is disabled, and its tool tip must hold some text.
    frame.setHandAvailable(false);
    EXPECT_FALSE(frame.rbAutoHighlightAddAnimation->isEnabled());
    EXPECT_FALSE(frame.rbAutoHighlightAddAnimation->toolTip().isEmpty());
}

TEST_F(AutoActionsDialog, TheDialogAnswersWhichButtonClosedIt) {
    struct Case {
        const char* button;
        int result;
        bool saved;
    } cases[] = {{"btCancel", 0, false}, {"btOk", 1, true}, {"btExecute", 2, true}};
    for (const Case& c : cases) {
        // Put back to 10 for each case, so that a cancelled dialog is recognised by the 10 and a
        // saved one by the 70.
        settings.setAutoZoomLevel(10);
        // `executeAutoForm` returns only when the dialog is closed, so the click is queued
        // beforehand and runs in the dialog's own event loop. Capturing by reference works because
        // the call ends within the same turn of the loop.
        QTimer::singleShot(0, [&] {
            // The form is created inside the call, so it has to be looked for among the top-level
            // windows. Only a visible one counts, which passes over a form that is already closed.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TAutoForm*>(w); form && form->isVisible()) {
                    EXPECT_EQ(form->windowTitle().trimmed(), QStringLiteral("Auto-Zoom"));
                    EXPECT_EQ(form->frame->shownPage(), TAutoFrame::kZoom);
                    form->frame->tkAutoZoomLevel->setValue(70);
                    form->findChild<QPushButton*>(QLatin1String(c.button))->click();
                }
        });
        EXPECT_EQ(executeAutoForm(4, settings, folder, nullptr), c.result) << c.button;
        EXPECT_EQ(settings.autoZoomLevel(), c.saved ? 70 : 10) << c.button;
    }
}

} // namespace
} // namespace sc

namespace sc {
namespace {

TEST_F(AutoActionsDialog, PersonalizeShowsTheChosenGeneratorsPageAndStoresItOnExport) {
    TBulkActionsForm form(640, 480, false, settings);
    form.show();
    // The lines below use the pointer directly, so the test stops here if the form has no settings
    // frame.
    ASSERT_NE(form.autoFrame, nullptr);
    form.checkList->setCurrentRow(TBulkActionsForm::kAutoZoom);
    EXPECT_EQ(form.autoFrame->shownPage(), TAutoFrame::kZoom);
    EXPECT_FALSE(form.autoFrame->pMakeSpace->isVisible());
    form.checkList->setCurrentRow(TBulkActionsForm::kAutoHighlight);
    EXPECT_EQ(form.autoFrame->shownPage(), TAutoFrame::kHighlight);
    EXPECT_TRUE(form.autoFrame->pMakeSpace->isVisible());
    form.autoFrame->edAutoHighlightDuration->setValue(7);
    EXPECT_NE(settings.autoHighlightDuration(), 7) << "nothing is stored before Export";
    // Up to this call the new duration exists only in the control; `save` copies it to the
    // settings.
    form.save();
    EXPECT_EQ(settings.autoHighlightDuration(), 7);
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// Kind 7, position 0 and kind -1 match no button, so the form keeps its own defaults checked.
// Saving then replaces the bad values with those defaults, and button 3 is stored as position 4.
TEST_F(AutoActionsDialog, StoredValuesOutsideTheChoicesLeaveTheFormsDefaults) {
    settings.setAutoTextKind(7);
    settings.setAutoTextPosition(0);
    settings.setAutoHighlightKind(-1);
    TAutoFrame frame(settings, folder);
    EXPECT_TRUE(frame.rbAutoTexAddBalloon->isChecked());
    EXPECT_TRUE(frame.positionButtons[3]->isChecked()) << "Align bottom";
    EXPECT_TRUE(frame.rbAutoHighlightAddRectangle->isChecked());
    frame.saveSettings();
    EXPECT_EQ(settings.autoTextKind(), 1);
    EXPECT_EQ(settings.autoTextPosition(), 4);
    EXPECT_EQ(settings.autoHighlightKind(), 1);
}

} // namespace
} // namespace sc
