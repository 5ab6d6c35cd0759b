// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace sc {

class TKProject;

// "Manifest": the texts of a SCORM package's manifest (the course and its
// one SCO) and the SCORM version. Ok stores them into the project; Cancel
// leaves it as it was.
class TManifestForm : public QDialog {
    Q_OBJECT
public:
    TManifestForm(TKProject& project, QWidget* parent = nullptr);
    static bool execute(TKProject& project, QWidget* parent = nullptr);

    QTabWidget* pages() const { return m_pages; }
    QLineEdit* courseIdentifier() const { return m_courseId; }
    QLineEdit* courseTitle() const { return m_courseTitle; }
    QPlainTextEdit* courseDescription() const { return m_description; }
    QCheckBox* versionCheck() const { return m_versionOn; }
    QLineEdit* version() const { return m_version; }
    QCheckBox* subjectCheck() const { return m_subjectOn; }
    QLineEdit* subject() const { return m_subject; }
    QRadioButton* scorm12() const { return m_scorm12; }
    QRadioButton* scorm2004() const { return m_scorm2004; }
    QLineEdit* scoIdentifier() const { return m_scoId; }
    QLineEdit* scoTitle() const { return m_scoTitle; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void store();

    TKProject& m_project;
    QTabWidget* m_pages;
    QLineEdit *m_courseId, *m_courseTitle, *m_version, *m_subject, *m_scoId, *m_scoTitle;
    QPlainTextEdit* m_description;
    QCheckBox *m_versionOn, *m_subjectOn;
    QRadioButton *m_scorm12, *m_scorm2004;
    QPushButton *m_ok, *m_cancel;
};

} // namespace sc
