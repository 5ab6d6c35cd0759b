// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/manifest_form.h"

#include "model/project.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sc {

namespace {

// The page shown last, kept while the program runs.
int s_lastPage = 0;

// Counted in UTF-16 units, as QString does, so the stored UTF-8 string can take more bytes than
// this.
constexpr int kTextLimit = 50;
// Applied both while typing and in store(), because QPlainTextEdit has no maximum length of its
// own.
constexpr int kDescriptionLimit = 255;

// The limit also cuts the text set from the project: a stored title of 60 characters shows its
// first 50, and Ok then saves those 50.
QLineEdit* limitedEdit(const char* name, const std::string& text, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(kTextLimit);
    edit->setText(QString::fromStdString(text));
    return edit;
}

} // namespace

// Fills the controls from the project's manifest settings and leaves the settings untouched.
// Changes stay in the controls until Ok calls store(), so Cancel needs no undo.
TManifestForm::TManifestForm(TKProject& project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setObjectName(QStringLiteral("ManifestForm"));
    setWindowTitle(tr("Manifest"));
    const TSCORMManifest& m = project.settings().lmsData.manifest;
    auto* column = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    column->addWidget(m_pages);

    auto* course = new QWidget(m_pages);
    course->setObjectName(QStringLiteral("TabSheetCourse"));
    auto* cf = new QFormLayout(course);
    m_courseId = limitedEdit("edCourseIdentifier", m.identifier, course);
    m_courseTitle = limitedEdit("edCourseTitle", m.title, course);
    m_description = new QPlainTextEdit(course);
    m_description->setObjectName(QStringLiteral("memoCourseDescription"));
    // Set before textChanged is connected, so a stored description over the limit is shown in full
    // until the first edit.
    m_description->setPlainText(QString::fromStdString(m.description));
    m_versionOn = new QCheckBox(tr("Version"), course);
    m_versionOn->setObjectName(QStringLiteral("ckCourseVersion"));
    m_versionOn->setChecked(m.versionFlag);
    m_version = limitedEdit("edCourseVersion", m.version, course);
    m_subjectOn = new QCheckBox(tr("Subject"), course);
    m_subjectOn->setObjectName(QStringLiteral("ckCourseSubject"));
    m_subjectOn->setChecked(m.keywordsFlag);
    m_subject = limitedEdit("edCourseSubject", m.keywords, course);
    cf->addRow(tr("Identifier"), m_courseId);
    cf->addRow(tr("Title"), m_courseTitle);
    cf->addRow(tr("Description"), m_description);
    cf->addRow(m_versionOn, m_version);
    cf->addRow(m_subjectOn, m_subject);
    m_pages->addTab(course, tr("Course "));

    auto* sco = new QWidget(m_pages);
    sco->setObjectName(QStringLiteral("TabSheetSCO"));
    auto* sf = new QFormLayout(sco);
    auto* versions = new QHBoxLayout;
    // Both radio buttons have the same parent widget, which makes them exclusive; checking one is
    // enough, and store() has to read only one.
    m_scorm12 = new QRadioButton(QStringLiteral("1.2"), sco);
    m_scorm12->setObjectName(QStringLiteral("rbSCO12"));
    m_scorm2004 = new QRadioButton(QStringLiteral("2004"), sco);
    m_scorm2004->setObjectName(QStringLiteral("rbSCO2004"));
    (m.scorm2004 ? m_scorm2004 : m_scorm12)->setChecked(true);
    versions->addWidget(m_scorm12);
    versions->addWidget(m_scorm2004);
    m_scoId = limitedEdit("edSCOIdentifier", m.itemIdentifier, sco);
    m_scoTitle = limitedEdit("edSCOTitle", m.itemTitle, sco);
    sf->addRow(tr("SCORM"), versions);
    sf->addRow(tr("Identifier"), m_scoId);
    sf->addRow(tr("Title"), m_scoTitle);
    m_pages->addTab(sco, tr("SCO "));
    // Both pages must exist before the stored index is selected. The signal is connected
    // afterwards because adding the first tab already makes page 0 current, which would overwrite
    // the remembered page.
    m_pages->setCurrentIndex(s_lastPage);
    connect(m_pages, &QTabWidget::currentChanged, this, [](int page) { s_lastPage = page; });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("Ok"), this);
    m_ok->setObjectName(QStringLiteral("btOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    // A description longer than its limit is cut as it is typed.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // Setting the shortened text emits textChanged again. With 300 characters the first call
        // cuts to 255, and the nested call finds 255, which is within the limit, and stops.
        const QString text = m_description->toPlainText();
        if (text.size() > kDescriptionLimit)
            m_description->setPlainText(text.left(kDescriptionLimit));
    });
    // A switched-off field is only disabled. Its text stays and is still stored, so switching it
    // on again brings the old value back.
    auto enable = [this] {
        m_version->setEnabled(m_versionOn->isChecked());
        m_subject->setEnabled(m_subjectOn->isChecked());
    };
    connect(m_versionOn, &QCheckBox::toggled, this, enable);
    connect(m_subjectOn, &QCheckBox::toggled, this, enable);
    // The check boxes got their state before the signals were connected, so the fields need this
    // first call.
    enable();
    // Stores before closing, so the project already holds the new values when exec() returns.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        store();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies every control into the manifest without checking for empty fields. The project counts as
// modified after each Ok, even if no value changed.
void TManifestForm::store() {
    TSCORMManifest& m = m_project.settings().lmsData.manifest;
    m.identifier = m_courseId->text().toStdString();
    m.title = m_courseTitle->text().toStdString();
    // Cuts once more for a description that was loaded too long and never edited, which the
    // textChanged handler did not see.
    m.description = m_description->toPlainText().left(kDescriptionLimit).toStdString();
    m.versionFlag = m_versionOn->isChecked();
    m.version = m_version->text().toStdString();
    m.keywordsFlag = m_subjectOn->isChecked();
    m.keywords = m_subject->text().toStdString();
    m.scorm2004 = m_scorm2004->isChecked();
    m.itemIdentifier = m_scoId->text().toStdString();
    m.itemTitle = m_scoTitle->text().toStdString();
    m_project.setModified(true);
}

// True means that Ok was pressed and the manifest has been written; after Cancel the settings are
// as before.
bool TManifestForm::execute(TKProject& project, QWidget* parent) {
    TManifestForm form(project, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace sc
