// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/localization_form.h"

#include "common/ui/message_box.h"
#include "model/project.h"
#include "publishing/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace sc {

// Lets the user pick a .docx file and writes the project's captions to it or reads them back from
// it. The constructor proposes a file for the project and folder, and selects Import if that file
// already exists, else Export. Each change of operation or file has to pass through updateState(),
// which decides whether Run is available. Run calls run(), and the dialog closes as accepted only
// on success, so after a failure the user can choose another file and try again.
TLocalizationForm::TLocalizationForm(TKProject& project, const QString& folder, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setWindowTitle(tr("Localize"));
    auto* form = new QFormLayout(this);
    m_operation = new QComboBox(this);
    m_operation->addItems({tr("Export"), tr("Import")});
    form->addRow(tr("Operation"), m_operation);
    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    auto* browse = new QToolButton(this);
    browse->setText("...");
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    form->addRow(tr("DOC File Name"), fileRow);
    m_autoResize = new QCheckBox(tr("Auto resize objects"), this);
    form->addRow(m_autoResize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_run = buttons->addButton(tr("Run"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);

    m_file->setText(
        QString::fromStdString(localizationFile(project, folder.toStdString()).string()));
    // Reads the file name set just before. The change signal is not connected yet, which is why
    // the constructor ends with its own updateState().
    m_operation->setCurrentIndex(QFileInfo::exists(m_file->text()) ? 1 : 0);
    connect(browse, &QToolButton::clicked, this, &TLocalizationForm::browse);
    connect(m_operation, &QComboBox::currentIndexChanged, this, [this] { updateState(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (run())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateState();
}

// Index 0 is Export and 1 is Import. An import needs a file that exists, an export just a name.
void TLocalizationForm::updateState() {
    const bool import = m_operation->currentIndex() == 1;
    m_autoResize->setVisible(import);
    m_run->setEnabled(import ? QFileInfo::exists(m_file->text()) : !m_file->text().isEmpty());
}

void TLocalizationForm::browse() {
    const QString filter = tr("Word Documents(*.docx)");
    const QString name =
        m_operation->currentIndex() == 0
            ? QFileDialog::getSaveFileName(this, QString(), m_file->text(), filter)
            : QFileDialog::getOpenFileName(this, QString(), m_file->text(), filter);
    // The file dialogs return an empty name on Cancel, and the earlier choice then stays.
    if (name.isEmpty())
        return;
    // The extension is appended, not swapped: "a.doc" becomes "a.doc.docx". For an import the
    // completed name may not exist, and updateState() then disables Run.
    m_file->setText(name.endsWith(".docx", Qt::CaseInsensitive) ? name : name + ".docx");
    updateState();
}

// The import's result is reduced to its status so that both operations share one error path. The
// resize option matters to the import alone.
bool TLocalizationForm::run() {
    const std::filesystem::path file = m_file->text().toStdString();
    const Status done = m_operation->currentIndex() == 0
                            ? exportCaptions(m_project, file)
                            : importCaptions(m_project, file, m_autoResize->isChecked()).status();
    if (!done)
        TMessageBoxEx::show(QString::fromStdString(done.message()), kMbOk, kMbIconError);
    return done.ok();
}

// A run that failed and was then cancelled gives false, like a plain Cancel.
bool TLocalizationForm::execute(TKProject& project, const QString& folder, QWidget* parent) {
    TLocalizationForm form(project, folder, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace sc
