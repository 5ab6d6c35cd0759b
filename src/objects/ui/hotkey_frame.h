// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QKeySequenceEdit;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sc {

class TGaugePick;
class TKCheckbox;
class TKHotkey;

// The small shortcut editor that opens over the frame's shortcut label: a
// key-combination edit (plain keys and Shift alone are not taken) with OK
// and Cancel.
class THotkeyEditForm : public QDialog {
    Q_OBJECT

public:
    explicit THotkeyEditForm(QWidget* parent = nullptr);

    // Shows the editor by the label with the shortcut; true, with the new
    // shortcut, when OK was pressed.
    static bool execute(QWidget* label, uint16_t& shortcut);

    void setShortcut(uint16_t shortcut);
    // The edited shortcut; 0 when the edit holds none that may be taken.
    uint16_t shortcut() const;
    // The current editor while one is open.
    static THotkeyEditForm* current();

    QKeySequenceEdit* edShortcut = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void keepFirstKey();
};

// The style page of a hotkey: the styles of the hotkeys folder, the text
// size 8..30 and the apply-to-all box read as the popup closes.
class THotkeyStyleFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 170;

    explicit THotkeyStyleFrame(QWidget* parent = nullptr);
    static THotkeyStyleFrame* showInPopup(TPopupWindow& host, TKHotkey& hotkey);

    void styleClicked(int row);
    void sizeChanged(int value);
    bool applyToAll() const;

    QListWidget* ListBox = nullptr;
    TGaugePick* gpSize = nullptr;
    TKCheckbox* ckApplyToAll = nullptr;

private:
    TKHotkey* m_hotkey = nullptr;
};

// The label that shows the shortcut: a hand pointer, dark red while the
// pointer is over it; a press asks to edit the shortcut.
class THotkeyLabel : public QLabel {
    Q_OBJECT

public:
    explicit THotkeyLabel(QWidget* parent = nullptr);

signals:
    void pressed();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The property frame of the current hotkey: its name, the position page,
// the shortcut label and the style popup.
class THotkeyFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 30;

    explicit THotkeyFrame(QWidget* parent = nullptr);
    ~THotkeyFrame() override;

    static THotkeyFrame* createFor(QWidget* panel, TKHotkey& hotkey);
    void setHotkey(TKHotkey* hotkey);
    TKHotkey* hotkey() const { return m_hotkey; }
    THotkeyStyleFrame* stylePage() const { return m_stylePage.data(); }

    // What a press on the shortcut label does.
    void editShortcut();
    static bool applyStyleToAll(TKHotkey& source);

    QLineEdit* edName = nullptr;
    TPopupForm* pfPosition = nullptr;
    THotkeyLabel* lbShortcut = nullptr;
    TPopupForm* pfStyle = nullptr;

signals:
    void projectModified();
    void timelineRefreshRequested();
    void thumbnailsChanged();

private:
    void markModified();

    TKHotkey* m_hotkey = nullptr;
    QPointer<THotkeyStyleFrame> m_stylePage;
    bool m_loading = false;
};

} // namespace sc
