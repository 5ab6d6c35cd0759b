// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "objects/ui/interactive_frame.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;

namespace sc {

class TKCheckbox;
class TKEdit;
class TToolBtn;

// The accepted-answers page of an edit box: the answers one a row (double
// click edits a row in place), the answer font and the typing options.
// Shown in the edit frame's entries popup; one page exists at a time.
class TEFrame : public TFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 173;
    static constexpr int kHeight = 223;

    static TEFrame* showInPopup(TPopupWindow& host, TKEdit& edit);
    static TEFrame* instance();
    static void freeInstance();

    TKEdit* edit() const { return m_edit; }
    // Takes the rows into the edit box once a row's editing ended: empty
    // rows go, one empty row stays when none is left; an answer the movie
    // cannot carry is refused with the reason shown and the rows restored.
    void rowsEdited();
    // Adds an empty row and opens its editor.
    void addRow();
    // Removes the first selected row (never the last one).
    void removeRow();
    // The rows as listed.
    QStringList rows() const;

    TToolBtn* btAdd = nullptr;
    TToolBtn* btRemove = nullptr;
    TToolBtn* btFont = nullptr;
    QListWidget* ListBox = nullptr;
    QLabel* lbProblem = nullptr;
    TKCheckbox* ckpassword = nullptr;
    TKCheckbox* ckcasesensitive = nullptr;
    TKCheckbox* ckRealTime = nullptr;
    QComboBox* cbKey = nullptr;

signals:
    // The answers changed (the timeline shows them as the caption).
    void answersChanged();

private:
    explicit TEFrame(QWidget* parent = nullptr);
    void fill();
    void chooseFont();

    TKEdit* m_edit = nullptr;
};

// The property frame of the current edit box: its name, position, style
// and accepted answers, and while the scene edits one of the box's events
// that event's action.
class TEditFrame : public TInteractiveFrame {
    Q_OBJECT
public:
    explicit TEditFrame(QWidget* parent = nullptr);
    ~TEditFrame() override;
    static TEditFrame* createFor(QWidget* panel, TKEdit& edit);
    void setEdit(TKEdit* edit);
    TKEdit* edit() const { return m_edit; }

    TPopupForm* pfStyle = nullptr;
    TPopupForm* pfEntries = nullptr;

protected:
    TKBase* object() const override;

private:
    void styleClosed();

    TKEdit* m_edit = nullptr;
};

} // namespace sc
