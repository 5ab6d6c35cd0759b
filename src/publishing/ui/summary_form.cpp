// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/summary_form.h"

#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "publishing/ui/movie_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Shows the outcome of an export in a modal dialog. The static execute decides whether a summary
// is wanted, has the record built and runs the form. The constructor writes the record's lines
// into the text box once. The record stays a member because the click handlers hand it to
// viewExport and openExportFolder while the dialog is open.
bool pathExists(const fs::path& p) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as absent instead of
    // throwing.
    return !p.empty() && fs::exists(p, ec);
}

} // namespace

TSummaryForm::TSummaryForm(TKExportSummary summary, QWidget* parent)
    : QDialog(parent), m_summary(std::move(summary)) {
    setWindowTitle(tr("Summary"));
    setObjectName("SummaryForm");

    m_text = new QTextEdit(this);
    m_text->setObjectName("RichEdit");
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setStyleSheet("QTextEdit { background: white; }");
    m_text->document()->setDocumentMargin(10);
    QFont font("Tahoma");
    font.setPointSize(8);
    m_text->setFont(font);
    m_text->setMinimumSize(420, 260);

    QTextCursor cursor(m_text->document());
    bool first = true;
    for (const TKSummaryLine& line : m_summary.lines) {
        // A new document already holds one empty paragraph, so three lines need two inserted
        // blocks; a block before the first line would leave a blank row on top.
        if (!first)
            cursor.insertBlock();
        first = false;
        // A fresh format per line keeps bold or red from running into the next one.
        QTextCharFormat format;
        if (line.style == TKSummaryLine::Style::Bold)
            format.setFontWeight(QFont::Bold);
        if (line.style == TKSummaryLine::Style::Red)
            format.setForeground(QColor(255, 0, 0));
        cursor.insertText(QString::fromStdString(line.text), format);
    }
    // Inserting the text pushed the widget's own cursor to the end; moving it back opens long
    // summaries at the top.
    m_text->moveCursor(QTextCursor::Start);

    m_view = new QPushButton(tr("View"), this);
    m_view->setObjectName("btView");
    // Tested once, here. If the file disappears later the button stays enabled, and onViewClicked
    // relies on the result of viewExport.
    m_view->setEnabled(pathExists(m_summary.mainFile));
    m_openFolder = new QPushButton(tr("Open Folder"), this);
    m_openFolder->setObjectName("btOpenFolder");
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName("btClose");
    connect(m_view, &QPushButton::clicked, this, &TSummaryForm::onViewClicked);
    connect(m_openFolder, &QPushButton::clicked, this, &TSummaryForm::onOpenFolderClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_view);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    adjustSize();
    styleDialogForm(this, false);
}

void TSummaryForm::execute(const TKProject& project, const std::vector<fs::path>& outputs,
                           const std::string& outputFolder) {
    // Asked first, so no summary is built when none is shown.
    if (!exportSummaryWanted(project))
        return;
    TSummaryForm form(buildExportSummary(project, outputs, outputFolder));
    form.exec();
}

void TSummaryForm::onViewClicked() {
    QString why;
    if (!viewExport(m_summary, &why))
        TMessageBoxEx::show(why, kMbOk, kMbIconError);
}

void TSummaryForm::onOpenFolderClicked() {
    QString why;
    if (!openExportFolder(m_summary, &why))
        TMessageBoxEx::show(why, kMbOk, kMbIconError);
}

} // namespace sc
