// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <functional>
#include <string>

class QFormLayout;
class QToolButton;

class QMenu;
class QPushButton;

namespace sc {

// Colours JavaScript key words; identifiers and symbols stay black.
class TJavaScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit TJavaScriptHighlighter(QTextDocument* document);
    static const QColor& keywordColor();

protected:
    void highlightBlock(const QString& text) override;
};

// The code area: line numbers in a gutter, the line of the cursor tinted,
// tabs typed as spaces, and a context menu whose Delete only deletes.
class TJavaScriptEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TJavaScriptEdit(QWidget* parent = nullptr);
    int gutterWidth() const;
    // The context menu with its items enabled for the present state.
    QMenu* buildContextMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TJavaScriptGutter;
    void paintGutter(QPaintEvent* event);
    void markCurrentLine();
    QWidget* m_gutter = nullptr;
};

// The modal JavaScript editor of event, mark, scene and project actions.
class TJavaScriptForm : public QDialog {
    Q_OBJECT
public:
    explicit TJavaScriptForm(QWidget* parent = nullptr);
    // Edits code; true with the edited code after Ok, false with code
    // unchanged after Cancel or the close box.
    static bool execute(std::string& code, QWidget* parent = nullptr);

    TJavaScriptEdit* editor = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btHelp = nullptr;

protected:
    // The editor fills the top, the buttons sit along the bottom.
    void resizeEvent(QResizeEvent* event) override;
};

// How an action page has its code edited: true with the edited code.
using TJavaScriptEditCall = std::function<bool(QWidget* parent, std::string& code)>;

// The "Code" row of an action page: the code read-only, `height` pixels
// high, with "Edit..." under it, which edits the code through the call
// `editor` answers at the time and calls `stored` after an Ok.
struct TJavaScriptCodeRow {
    QPlainTextEdit* code = nullptr;
    QToolButton* edit = nullptr;
};
TJavaScriptCodeRow addJavaScriptCodeRow(QFormLayout* page, QWidget* owner, int height,
                                        TJavaScriptEditCall& (*editor)(),
                                        std::function<void()> stored);

} // namespace sc
