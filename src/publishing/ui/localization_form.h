// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace sc {

class TKProject;

// The "Localize" dialog: exports the project's texts into a translation
// document or imports the translated document back.
class TLocalizationForm : public QDialog {
    Q_OBJECT
public:
    TLocalizationForm(TKProject& project, const QString& folder, QWidget* parent = nullptr);

    // Shows the dialog and runs the chosen operation; true when it ran.
    static bool execute(TKProject& project, const QString& folder, QWidget* parent = nullptr);

    // Runs the chosen operation; false, with the message shown, on failure.
    bool run();

    QComboBox* operation() const { return m_operation; }
    QLineEdit* fileName() const { return m_file; }
    QCheckBox* autoResize() const { return m_autoResize; }

private:
    void browse();
    void updateState();

    TKProject& m_project;
    QComboBox* m_operation = nullptr;
    QLineEdit* m_file = nullptr;
    QCheckBox* m_autoResize = nullptr;
    QPushButton* m_run = nullptr;
};

} // namespace sc
