// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_preset_text.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace sc {

// Lets the user edit a plain list of sentences in a modal dialog and writes it back to one file.
// The constructor fills the editor from that file, Ok calls save(), which passes the text through
// cleanPresetTexts(), and execute() wraps the whole run in one call. Cleaning turns the lines " a
// ", "" and "b" into "a" and "b", each ended by a newline, while a text of blank lines alone
// becomes an empty string.
QString cleanPresetTexts(const QString& text) {
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            kept << t;
    }
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TTTSPresetTextForm::TTTSPresetTextForm(const std::filesystem::path& userFile, QWidget* parent)
    : QDialog(parent), m_userFile(userFile) {
    setObjectName(QStringLiteral("TTSPresetTextForm"));
    setWindowTitle(tr("Preset Text"));
    setMinimumSize(340, 400);
    auto* layout = new QVBoxLayout(this);
    editor = new QPlainTextEdit(this);
    editor->setObjectName(QStringLiteral("SynEdit"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    editor->setFont(mono);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(editor, 1);
    auto* box = new QDialogButtonBox(this);
    btOk = box->addButton(tr("Ok"), QDialogButtonBox::AcceptRole);
    btCancel = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    connect(btOk, &QPushButton::clicked, this, [this] {
        // A failed save leaves the dialog open, so the edited text is not lost and Ok can be tried
        // again.
        if (save())
            accept();
        else
            QMessageBox::warning(this, windowTitle(), tr("The preset texts could not be saved."));
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A file that cannot be opened, for instance because none was stored yet, just leaves the
    // editor empty.
    QFile in(QString::fromStdString(m_userFile.string()));
    if (in.open(QIODevice::ReadOnly | QIODevice::Text))
        editor->setPlainText(QString::fromUtf8(in.readAll()));
}

bool TTTSPresetTextForm::save() {
    std::error_code ec;
    std::filesystem::create_directories(m_userFile.parent_path(), ec);
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failed
    // write keeps the old list. commit() also reports errors of the write before it.
    QSaveFile out(QString::fromStdString(m_userFile.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    out.write(cleanPresetTexts(editor->toPlainText()).toUtf8());
    return out.commit();
}

bool TTTSPresetTextForm::execute(const std::filesystem::path& userFile, QWidget* parent) {
    TTTSPresetTextForm form(userFile, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace sc
