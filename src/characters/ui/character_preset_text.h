// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <filesystem>

class QPlainTextEdit;
class QPushButton;

namespace sc {

// The lines kept of an edited preset list: each trimmed, empty ones left out.
QString cleanPresetTexts(const QString& text);

// Edits the preset sentences of the Speak tab: one a line, "-" a separator.
// Ok stores the cleaned lines in the user's file.
class TTTSPresetTextForm : public QDialog {
    Q_OBJECT

public:
    TTTSPresetTextForm(const std::filesystem::path& userFile, QWidget* parent = nullptr);

    // Shows the dialog modally; true when Ok stored the list.
    static bool execute(const std::filesystem::path& userFile, QWidget* parent = nullptr);

    QPlainTextEdit* editor = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Stores the cleaned list; false when the file could not be written.
    bool save();

private:
    std::filesystem::path m_userFile;
};

} // namespace sc
