// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_settings.h"
#include "model/project.h"
#include "publishing/pages/project_pages.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace sc {

// Shows the project's author, company, e-mail, web site and description, and writes them back as
// they are edited. The constructor builds the fields, fills them from the project's settings and
// only then connects their change signals to store(). There is no separate apply step: each change
// that store() accepts goes to the project at once.
TPDFrame::TPDFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("PDFrame"));
    auto* form = new QFormLayout(this);
    auto line = [&](const char* name, const char* label) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // The limit holds for text set by the program as well as for typed text.
        edit->setMaxLength(50);
        form->addRow(tr(label), edit);
        return edit;
    };
    m_author = line("edAuthor", "Author");
    m_company = line("edCompany", "Company");
    m_email = line("edEMail", "E-Mail");
    m_webSite = line("edWebSite", "Web Site");
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("memoDescription"));
    m_description->setFixedHeight(90);
    form->addRow(tr("Description"), m_description);

    setTag(1);
    const TKProjectSettings& s = project.settings();
    m_author->setText(QString::fromStdString(s.author));
    m_company->setText(QString::fromStdString(s.company));
    m_email->setText(QString::fromStdString(s.email));
    m_webSite->setText(QString::fromStdString(s.webSite));
    m_description->setPlainText(QString::fromStdString(s.description));
    setTag(0);
    // Connected after the fields are filled, so that filling them does not call store() while some
    // are still empty.
    for (QLineEdit* edit : {m_author, m_company, m_email, m_webSite})
        connect(edit, &QLineEdit::textChanged, this, [this] { store(); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { store(); });
    resize(360, sizeHint().height());
}

// Writes all five fields whichever one changed, so they must all be filled before the first call.
// The description stays with the project and is not handed to the program's settings.
void TPDFrame::store() {
    if (!storing())
        return;
    TKProjectSettings& s = m_project.settings();
    s.author = m_author->text().toStdString();
    s.company = m_company->text().toStdString();
    s.email = m_email->text().toStdString();
    s.webSite = m_webSite->text().toStdString();
    s.description = m_description->toPlainText().toStdString();
    // New projects take these as their defaults.
    TProgramSettings& program = m_project.context().settings();
    program.setProjectAuthor(s.author);
    program.setProjectCompany(s.company);
    program.setProjectEmail(s.email);
    program.setProjectWebSite(s.webSite);
    markChanged();
}

} // namespace sc
