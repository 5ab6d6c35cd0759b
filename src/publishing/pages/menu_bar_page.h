// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Menu Bar" tab of the player bar page: a tree of menus and their
// items, each bound to an action, and the small page of the bar's fonts and
// colours. The tree is read from "menu.xml" when the page opens and written
// back when it closes.

#include "common/ui/popup_button.h"
#include "platform/error.h"
#include "publishing/menu_file.h"

#include <QWidget>
#include <array>
#include <filesystem>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sc {

class TKProject;

// The style page of "Customize": three sheets (menu, sub menu, selected
// item) of colours, the sub-menu opacity and the font.
class TMCFrame : public TFrame {
    Q_OBJECT
public:
    enum Colour {
        MenuFG,
        MenuBG1,
        MenuBG2,
        MenuBorder,
        SubmenuFG,
        SubmenuBG,
        SubmenuBorder,
        SelectedFG,
        SelectedBG,
        ColourCount
    };
    TMCFrame(QWidget* parent, const TKMenuStyle& style);

    // The style as the controls show it (size 11 when the size is no number).
    TKMenuStyle style() const;
    void setStyle(const TKMenuStyle& style);
    // What a colour button does after its dialog.
    void setColour(Colour which, TColor colour);

    QListWidget* sheetList() const { return m_list; }
    QStackedWidget* sheets() const { return m_sheets; }
    QComboBox* fontName() const { return m_fontName; }
    QComboBox* fontSize() const { return m_fontSize; }
    QSpinBox* opacity() const { return m_opacity; }
    QPushButton* colourButton(Colour which) const { return m_colourButtons[size_t(which)]; }
    QPushButton* restoreButton() const { return m_restore; }

private:
    void pickColour(Colour which);
    void paintButton(Colour which);

    QListWidget* m_list;
    QStackedWidget* m_sheets;
    QComboBox *m_fontName, *m_fontSize;
    QSpinBox* m_opacity;
    QPushButton* m_restore;
    std::array<QPushButton*, ColourCount> m_colourButtons{};
    std::array<TColor, ColourCount> m_colours{};
};

class TMenuBarEditor : public QWidget {
    Q_OBJECT
public:
    TMenuBarEditor(QWidget* parent, TKProject& project);

    // LoadMenu: the style and the menus of the file (defaults and no menus
    // when it is missing or cannot be read); every menu expanded, the first
    // node selected.
    void loadMenu(const std::filesystem::path& file);
    // SaveMenu: the panel stored into the selected node, then the whole file.
    Status saveMenu(const std::filesystem::path& file);
    // The style and the tree, the panel stored first.
    TKMenuDocument document();
    const TKMenuStyle& style() const { return m_style; }
    void setStyle(const TKMenuStyle& style) { m_style = style; }

    // "Export" and "Import" after their file dialogs.
    Status exportTo(const std::filesystem::path& chosen);
    void importFrom(const std::filesystem::path& file);

    // The tree's commands.
    void addMenu();
    void addSubMenu();
    void removeSelected();
    void moveUp();
    void moveDown();
    // What closing the action list on an action does.
    void chooseAction(int action);

    QTreeWidget* tree() const { return m_tree; }
    QAction* addMenuItem() const { return m_addMenu; }
    QAction* addSubMenuItem() const { return m_addSub; }
    QAction* editItem() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    TPopupForm* customizeButton() const { return m_customize; }
    QLabel* emptyText() const { return m_empty; }
    QWidget* actionPanel() const { return m_panel; }
    QComboBox* actionCombo() const { return m_action; }
    QStackedWidget* actionSheets() const { return m_sheets; }
    QComboBox* sceneCombo() const { return m_scene; }
    QComboBox* markCombo() const { return m_mark; }
    QLineEdit* movieEdit() const { return m_movie; }
    QLineEdit* urlEdit() const { return m_url; }
    QComboBox* windowCombo() const { return m_window; }
    QLineEdit* exeEdit() const { return m_exe; }
    QCheckBox* closeCheck() const { return m_close; }
    QLineEdit* emailEdit() const { return m_email; }
    QLineEdit* scriptEdit() const { return m_script; }

    // The entries of the mark list of a scene: "Beginning", one per mark,
    // "End of Scene"; each with its stored mark value.
    static std::vector<std::pair<QString, int>> markEntries(const TKProject& project,
                                                            int sceneIndex);

private:
    void selectionChanged(QTreeWidgetItem* current);
    void storeInto(QTreeWidgetItem* node);
    void fillFrom(QTreeWidgetItem* node);
    void clearPanel();
    void fillMarks(int stored);
    void updateControls();
    void moveBy(int step);
    void importExport(bool import);
    void browse(QLineEdit* edit, const QString& filter);
    void editScript();
    // Runs a dialog with the page's popup held open.
    template <class F> auto holdingPopup(F dialog);

    TKProject& m_project;
    TKMenuStyle m_style;
    QTreeWidgetItem* m_current = nullptr;
    QTreeWidget* m_tree;
    QAction *m_addMenu, *m_addSub, *m_edit;
    QPushButton *m_remove, *m_up, *m_down;
    TPopupForm* m_customize;
    QLabel* m_empty;
    QWidget* m_panel;
    QComboBox* m_action;
    QStackedWidget* m_sheets;
    QComboBox *m_scene, *m_mark, *m_window;
    QLineEdit *m_movie, *m_url, *m_exe, *m_email, *m_script;
    QCheckBox* m_close;
};

} // namespace sc
