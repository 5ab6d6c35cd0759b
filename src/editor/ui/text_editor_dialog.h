// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/spell_highlighter.h"
#include "editor/text_edit_session.h"

#include <QDialog>

class QComboBox;
class QFontComboBox;
class QTextEdit;
class QToolButton;

namespace sc {

class TColorBtn;
class TKSpellChecker;
class TPopupForm;

// The sizes the dialog's size box offers.
QStringList dialogFontSizes();

// The modal text editor of an object: a rich text box with live spelling and
// the same format commands as the in-place editor. Each change goes to the
// object at once (sized and timed again when the options say so); OK keeps
// it, Cancel or Escape brings back the text, alignment, box and times of the
// start.
class TEditorForm : public QDialog {
    Q_OBJECT

public:
    TEditorForm(TKBase& object, TKTextEditHost& host, TKSpellChecker& checker,
                QWidget* parent = nullptr);
    ~TEditorForm() override;

    TKBase& object() const { return m_object; }
    QTextEdit* editor() const { return Editor; }
    // The whole edited text as RTF.
    std::string editorRtf() const;
    // Runs the spelling dialog over the text.
    void checkSpelling();

    void accept() override;
    void reject() override;

    QTextEdit* Editor = nullptr;
    QFontComboBox* FontName = nullptr;
    QComboBox* FontSize = nullptr;
    QToolButton* BoldButton = nullptr;
    QToolButton* ItalicButton = nullptr;
    QToolButton* UnderlineButton = nullptr;
    QToolButton* alignButtons[4] = {};
    QToolButton* VAlign = nullptr;
    TColorBtn* ColorButton = nullptr;
    TColorBtn* BackColor = nullptr;
    QToolButton* btSpell = nullptr;
    QToolButton* btCheckSpelling = nullptr;
    TPopupForm* pfFontApplyAll = nullptr;
    QToolButton* btAutoCalculateSize = nullptr;
    QToolButton* btAutoCalculateTime = nullptr;
    QToolButton* btOk = nullptr;
    QToolButton* btCancel = nullptr;
    TKSpellHighlighter* highlighter() const { return m_highlighter; }

private:
    void buildControls();
    void editorChange();
    void selectionChange();
    void mergeFormat(const QTextCharFormat& format);
    void autoCalculateTime();
    // The look of the selection, else of the text typed next.
    TKTextAttributes currentAttributes() const;

    TKBase& m_object;
    TKEditableText& m_text;
    TKTextEditHost& m_host;
    TKSpellChecker& m_checker;
    std::string m_initialText;
    int m_initialVerticalAlign = 1;
    TFloatRect m_savedBounds;
    TKTimingSnapshot m_snapshot;
    TKSpellHighlighter* m_highlighter = nullptr;
    // 2 while filling and after Cancel, 1 after OK, else 0.
    int m_tag = 2;
    bool m_updating = false;
};

// Runs the dialog for the object modally; true when closed with OK.
bool executeTextEditor(TKBase& object, TKTextEditHost& host, QWidget* parent);

} // namespace sc
