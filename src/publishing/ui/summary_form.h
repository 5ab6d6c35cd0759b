// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/export_summary.h"

#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

class QPushButton;
class QTextEdit;

namespace sc {

class TKProject;

// The summary after an export: where the files went, which were made, how
// long the movie plays, their size and the movie's dimensions, with buttons
// that show the movie (viewExport) or its folder (openExportFolder); a
// button that cannot do its work says why.
class TSummaryForm : public QDialog {
    Q_OBJECT

public:
    explicit TSummaryForm(TKExportSummary summary, QWidget* parent = nullptr);

    // Shows the summary modally when the export went to the folder
    // destination with "Show summary upon export"; does nothing otherwise.
    static void execute(const TKProject& project, const std::vector<std::filesystem::path>& outputs,
                        const std::string& outputFolder);

    QTextEdit* richEdit() const { return m_text; }
    QPushButton* viewButton() const { return m_view; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    const TKExportSummary& summary() const { return m_summary; }

public slots:
    void onViewClicked();
    void onOpenFolderClicked();

private:
    TKExportSummary m_summary;
    QTextEdit* m_text = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace sc
