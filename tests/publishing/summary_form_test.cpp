// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/summary_form.h"

#include "../common_ui/qt_app.h"
#include "publishing_test_support.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace sc {
namespace {

using Style = TKSummaryLine::Style;

// Builds the export summary window from a hand-made summary and checks that its three lines keep
// their styles and that the view button follows the presence of the main file on disk.
TEST(SummaryForm, ShowsTheLinesAndKnowsTheMainFile) {
    test::application();
    test::TempDir out;
    TKExportSummary summary;
    summary.outputFolder = out.path().string() + "/";
    summary.mainFile = out / "sample.html";
    summary.lines = {{Style::Normal, "Directory:"},
                     {Style::Bold, summary.outputFolder},
                     {Style::Red, "      sample.html"}};
    {
        TSummaryForm form(summary);
        EXPECT_EQ(form.windowTitle().trimmed(), "Summary");
        EXPECT_FALSE(form.viewButton()->isEnabled()); // the file is not there
        const QTextDocument* doc = form.richEdit()->document();
        ASSERT_EQ(doc->blockCount(), 3);
        // The leading spaces are the indent of a file name and must survive the way into the
        // document.
        EXPECT_EQ(doc->findBlockByNumber(2).text(), "      sample.html");
        // The first fragment of a block carries the format of its opening run of text, here the
        // whole line.
        const QTextCharFormat bold = doc->findBlockByNumber(1).begin().fragment().charFormat();
        EXPECT_EQ(bold.fontWeight(), QFont::Bold);
        const QTextCharFormat red = doc->findBlockByNumber(2).begin().fragment().charFormat();
        EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
        EXPECT_TRUE(form.richEdit()->isReadOnly());
    }
    // One byte is enough, as existence counts and not content. A new form is built afterwards, so
    // the test does not expect an open form to notice the file.
    test::writeFile(out / "sample.html", {'<'});
    TSummaryForm form(summary);
    EXPECT_TRUE(form.viewButton()->isEnabled());
}

} // namespace
} // namespace sc
