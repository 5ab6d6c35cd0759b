// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;

namespace sc {

class TWorkingFolders;

// "Manage Working Folders": adds, removes, reorders and changes the working
// folders. Every change acts on the list at once; there is no Cancel.
class TMngWorkFoldersForm : public QDialog {
    Q_OBJECT

public:
    TMngWorkFoldersForm(TWorkingFolders& folders, QWidget* parent = nullptr);

    // Asks for a folder, starting at `start` (may be empty); empty when the
    // user gave none. A folder dialog unless set otherwise.
    std::function<QString(const QString& start)> chooseFolder;

    void fill();
    void addFolder();
    void removeFolder();
    void moveUp() { moveSelected(-1); }
    void moveDown() { moveSelected(1); }
    // Asks for a new path of a row (what a double-click does).
    void changeFolder(int row);
    void restoreDefaults();

    QTreeWidget* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    QString askFolder(const QString& start);
    void moveSelected(int step);
    void updateButtons();
    void showRow(int row, const QString& path);

    TWorkingFolders& m_folders;
    QTreeWidget* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_explore = nullptr;
    QAction* m_delimiter = nullptr;
};

// Shows the dialog over the list (the working-folder menu's "Manage Working
// Folders...").
void manageWorkingFolders(TWorkingFolders& folders, QWidget* parent);

// The folders the list starts with: the samples, the movies folder and the
// desktop.
void setDefaultWorkingFolders(TWorkingFolders& folders);

} // namespace sc
