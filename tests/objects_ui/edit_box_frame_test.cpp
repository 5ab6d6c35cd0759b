// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/edit_box_frame.h"

#include "../objects/objects_test_support.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/tool_buttons.h"
#include "model/project.h"
#include "objects/edit_box.h"
#include "objects/ui/style_list_page.h"
#include "qt_test_app.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A project of two scenes with an edit box on each, over an edits folder of
// the styles "Plain" and "Round" in grey.
struct EditFrameTest : ::testing::Test {
    test::TempDir dir;
    std::string savedFolder;
    // Settings and edits folder are shared by the whole process; SetUp saves both before changing
    // them and TearDown puts them back.
    TProgramSettings savedSettings;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<QWidget> panel;
    TKEdit* edits[2] = {};

    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        savedSettings = programSettings();
        savedFolder = ucommon().editsFolder;
        ucommon().editsFolder = (dir / "Edits").string() + "/";
        // One picture per style, such as Edits/Plain/Gray/Plain.png.
        for (const char* style : {"Plain", "Round"})
            test::savePng(test::handSkin(40, 24, 0xFF808080u, 5, 5, 5, 5),
                          dir / "Edits" / style / "Gray" / (std::string(style) + ".png"));
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string());
        fs::create_directories(dir / "work");
        for (int i = 0; i < 2; ++i) {
            TKSlide* scene = project->addScene();
            edits[i] = TKBase::construct<TKEdit>(*scene);
            // The same grey as the pictures. All three bytes are equal, so the byte order of
            // TColor makes no difference.
            edits[i]->setColor(TColor(0x808080));
            edits[i]->setStyle("Plain");
            // Done after the setters, so a flag found set later comes from the test's own actions.
            scene->setThumbnailDirty(false);
        }
        panel = std::make_unique<QWidget>();
    }
    // The entries page and the style page are both shared instances. They are freed here in case a
    // test stopped with one open, and before the panel that holds the frame goes.
    void TearDown() override {
        TEFrame::freeInstance();
        TLFrame::freeInstance();
        panel.reset();
        ucommon().editsFolder = savedFolder;
        programSettings() = savedSettings;
    }

    // The result can be null if no page opened, so callers assert on it before use.
    TEFrame* openEntries(TEditFrame& frame) {
        frame.pfEntries->press();
        return TEFrame::instance();
    }
};

// The editor commits and closes through posted calls.
void settle() {
    // A handled call may post another one, so several rounds are run rather than one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types the text into the row's in-place editor and ends it with Enter.
void editRow(QListWidget& list, int row, const QString& text) {
    list.editItem(list.item(row));
    // The list places the open editor under its viewport. findChild returns the first match, so an
    // earlier editor must have closed by now, which is why this function ends with settle().
    auto* editor = list.viewport()->findChild<QLineEdit*>();
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &press);
    settle();
}

TEST_F(EditFrameTest, EntriesPageEditsTheAnswersAndOptions) {
    TEditFrame* frame = TEditFrame::createFor(panel.get(), *edits[0]);
    EXPECT_EQ(frame->pfStyle->caption(), "Plain");
    TEFrame* page = openEntries(*frame);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->rows(), QStringList{"your answer"});
    EXPECT_EQ(page->ListBox->currentRow(), 0);
    // The edit box must keep at least one answer, so removal is off until a second row exists.
    EXPECT_FALSE(page->btRemove->isEnabled()) << "one row cannot be removed";
    EXPECT_EQ(page->cbKey->currentText(), "Enter");

    editRow(*page->ListBox, 0, "Paris");
    page->addRow();
    // addRow has already opened the editor, so the text goes straight into it; editRow would ask
    // for editing a second time.
    auto* editor = page->ListBox->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "a new row opens its editor";
    editor->setText("paris");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &press);
    settle();
    // The two answers differ only in case and both are kept, in row order.
    EXPECT_EQ(edits[0]->answers(), (std::vector<std::string>{"Paris", "paris"}));
    EXPECT_TRUE(page->btRemove->isEnabled());

    page->ckcasesensitive->setChecked(true);
    // The box is set first and the click signal sent by hand afterwards, so the handler reads the
    // new state.
    emit page->ckcasesensitive->clicked();
    page->cbKey->setCurrentIndex(1);
    EXPECT_TRUE(edits[0]->caseSensitive());
    EXPECT_EQ(edits[0]->key(), TKEdit::kKeyTab);

    // removeRow works on the current row. Row 0 is chosen explicitly so that "Paris" goes and
    // "paris" stays.
    page->ListBox->setCurrentRow(0);
    page->removeRow();
    EXPECT_EQ(edits[0]->answers(), std::vector<std::string>{"paris"});
    EXPECT_FALSE(page->btRemove->isEnabled());
    frame->pfEntries->popupDeactivated();
    EXPECT_EQ(TEFrame::instance(), nullptr);
    EXPECT_TRUE(project->modified());
}

// Clearing the only row keeps one empty answer; an answer holding a label
// mark is refused with the reason shown and the rows as they were.
TEST_F(EditFrameTest, ClearedOnlyRowStaysAndLabelMarksAreRefused) {
    TEditFrame* frame = TEditFrame::createFor(panel.get(), *edits[0]);
    TEFrame* page = openEntries(*frame);
    ASSERT_NE(page, nullptr);
    // The answer list ends up with one empty string, not with no entries.
    editRow(*page->ListBox, 0, "");
    EXPECT_EQ(edits[0]->answers(), std::vector<std::string>{""});
    EXPECT_EQ(page->ListBox->count(), 1);

    // Gives the row a known good answer, which each refused text below has to fall back to.
    editRow(*page->ListBox, 0, "Rome");
    for (const QString bad : {"Ro$p$me", "x$sc$"}) {
        editRow(*page->ListBox, 0, bad);
        EXPECT_EQ(edits[0]->answers(), std::vector<std::string>{"Rome"}) << bad.toStdString();
        // The refused text was already typed into the row, so the page has to put the old one back
        // and not merely skip storing the new one.
        EXPECT_EQ(page->rows(), QStringList{"Rome"});
        // The message names the mark that was found: $p$ for "Ro$p$me" and $sc$ for "x$sc$".
        EXPECT_TRUE(page->lbProblem->text().contains(bad.contains("$sc$") ? "$sc$" : "$p$"))
            << page->lbProblem->text().toStdString();
    }
    // An accepted answer also removes the message left by the last refusal.
    editRow(*page->ListBox, 0, "Milan");
    EXPECT_TRUE(page->lbProblem->text().isEmpty());
}

TEST_F(EditFrameTest, StyleApplyToAllReachesEveryEditBox) {
    TEditFrame* frame = TEditFrame::createFor(panel.get(), *edits[0]);
    frame->pfStyle->press();
    TLFrame* page = TLFrame::instance();
    ASSERT_TRUE(page);
    // Page names are in lower case, and indexOf would give -1 for "Round".
    page->clickStyle(int(page->styleNames().indexOf("round")));
    page->ckApplyAll->setChecked(true);
    frame->pfStyle->popupDeactivated();
    EXPECT_EQ(TLFrame::instance(), nullptr);
    EXPECT_EQ(QString::fromStdString(edits[0]->style()).toLower(), "round");
    // Compared with the first box rather than a literal, since the letter case of the stored name
    // is left open.
    EXPECT_EQ(edits[1]->style(), edits[0]->style());
    EXPECT_TRUE(project->slides().getItem(1)->thumbnailDirty());
    EXPECT_EQ(programSettings().editBoxStyle(), edits[0]->style());
}

} // namespace
} // namespace sc
