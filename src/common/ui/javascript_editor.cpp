// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/javascript_editor.h"

#include "common/help_pages.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolButton>

namespace sc {

namespace {

// Provides a small code editor and the modal dialog around it. The edit widget reserves a left
// margin for a gutter child, which hands its painting back to the edit, while a highlighter tied
// to the document colours key words as text changes. The dialog works on a copy of the caller's
// string and writes it back after Ok. The last function builds a read-only row for a form, whose
// button opens an editor through a callback looked up at each click.
constexpr int kFormWidth = 452;
constexpr int kFormHeight = 520;
// Only the difference from kFormHeight counts: 520 - 473 = 47 pixels stay free below the editor
// for the buttons at any window height.
constexpr int kEditHeight = 473;
constexpr int kTabWidth = 4;

// The style hint makes Qt look for another monospaced font where Courier New is not installed. The
// size is in pixels, so it does not follow the screen's DPI.
QFont codeFont(int pixels) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// ---- Highlighting -----------------------------------------------------------------------------

TJavaScriptHighlighter::TJavaScriptHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document) {}

const QColor& TJavaScriptHighlighter::keywordColor() {
    static const QColor colour(0x00, 0x6C, 0xD9);
    return colour;
}

void TJavaScriptHighlighter::highlightBlock(const QString& text) {
    // Static, so the pattern is compiled once and not for each block. The \b at both ends keeps
    // whole words: in "instanceof" the alternative "in" fails at the closing \b and the match goes
    // on to the longer word, and "newValue" gets no colour.
    static const QRegularExpression keywords(QStringLiteral(
        "\\b(break|case|catch|class|const|continue|debugger|default|delete|do|else|export|"
        "extends|false|finally|for|function|if|import|in|instanceof|let|new|null|return|super|"
        "switch|this|throw|true|try|typeof|undefined|var|void|while|with|yield)\\b"));
    QTextCharFormat format;
    format.setForeground(keywordColor());
    for (auto it = keywords.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), format);
    }
}

// ---- Code area --------------------------------------------------------------------------------

class TJavaScriptGutter : public QWidget {
public:
    // The edit is both parent and painter: the block geometry needed for the numbers is protected
    // in QPlainTextEdit, so paintGutter has to be a member of the edit.
    explicit TJavaScriptGutter(TJavaScriptEdit* edit) : QWidget(edit), m_edit(edit) {}
    // Height 0 because the edit's resizeEvent sets the real geometry.
    QSize sizeHint() const override { return {m_edit->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_edit->paintGutter(event); }

private:
    TJavaScriptEdit* m_edit;
};

TJavaScriptEdit::TJavaScriptEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("SynEdit"));
    setFont(codeFont(13));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCenterOnScroll(false);
    // The document becomes the parent and deletes the highlighter, so no pointer is kept.
    new TJavaScriptHighlighter(document());
    m_gutter = new TJavaScriptGutter(this);
    // Keeps the text out of the strip that the gutter covers; both widths come from gutterWidth()
    // and must stay equal.
    setViewportMargins(gutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A nonzero dy means the text has scrolled, so the gutter's pixels are moved along;
        // otherwise just the rows that changed are repainted.
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TJavaScriptEdit::markCurrentLine);
    // No cursor signal has come yet, so the first line is tinted by hand.
    markCurrentLine();
}

int TJavaScriptEdit::gutterWidth() const {
    // Three digits, five pixels in from the left.
    return 5 + QFontMetrics(codeFont(11)).horizontalAdvance(QStringLiteral("999")) + 6;
}

void TJavaScriptEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    // The gutter is a child of the edit and not of the viewport, so nothing else moves it when the
    // size changes.
    m_gutter->setGeometry(r.left(), r.top(), gutterWidth(), r.height());
}

// Walks the blocks from the first visible one down and stops below the area to repaint. With
// wrapping off, one block is one line, so the block number can serve as the line number.
void TJavaScriptEdit::paintGutter(QPaintEvent* event) {
    QPainter p(m_gutter);
    p.fillRect(event->rect(), palette().window());
    p.setFont(codeFont(11));
    p.setPen(Qt::darkGray);
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates; contentOffset() turns it into viewport
    // coordinates, which the gutter shares vertically.
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = int(blockBoundingRect(block).height());
        if (block.isVisible())
            p.drawText(5, top, m_gutter->width() - 8, height, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

void TJavaScriptEdit::markCurrentLine() {
    QTextEdit::ExtraSelection line;
    line.format.setBackground(QColor(0xDD, 0xFF, 0xEE));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    // Without this a selection over several lines would be tinted as a whole, not just the
    // cursor's line.
    line.cursor.clearSelection();
    // Replaces the whole list, which also removes the tint from the line the cursor has left.
    setExtraSelections({line});
}

void TJavaScriptEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        // Tabs become spaces up to the next tab stop.
        const int column = textCursor().positionInBlock();
        // At column 6 this gives 4 - 2 = 2 spaces, at column 8 a full 4, so at least one space is
        // typed. Selected text is replaced.
        insertPlainText(QString(kTabWidth - column % kTabWidth, QLatin1Char(' ')));
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The new line keeps the indent of the line it breaks.
        const QString line = textCursor().block().text();
        int indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' '))
            ++indent;
        QPlainTextEdit::keyPressEvent(event);
        insertPlainText(QString(indent, QLatin1Char(' ')));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The enabled states are fixed at the time of the call, so the menu should be built anew for each
// showing. The caller deletes it; otherwise it lives as long as the edit.
QMenu* TJavaScriptEdit::buildContextMenu() {
    auto* menu = new QMenu(this);
    const bool selected = textCursor().hasSelection();
    QAction* undoItem =
        menu->addAction(tr("Undo"), QKeySequence::Undo, this, &QPlainTextEdit::undo);
    undoItem->setEnabled(document()->isUndoAvailable());
    menu->addSeparator();
    menu->addAction(tr("Cut"), QKeySequence::Cut, this, &QPlainTextEdit::cut)->setEnabled(selected);
    menu->addAction(tr("Copy"), QKeySequence::Copy, this, &QPlainTextEdit::copy)
        ->setEnabled(selected);
    menu->addAction(tr("Paste"), QKeySequence::Paste, this, &QPlainTextEdit::paste)
        ->setEnabled(canPaste());
    // Delete leaves the clipboard as it was.
    menu->addAction(tr("Delete"), QKeySequence::Delete, this,
                    [this] { textCursor().removeSelectedText(); })
        ->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(tr("Select All"), QKeySequence::SelectAll, this, &QPlainTextEdit::selectAll);
    return menu;
}

void TJavaScriptEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu();
    // Blocks until the menu closes, so the delete that follows is in time.
    menu->exec(event->globalPos());
    delete menu;
}

// ---- The form ---------------------------------------------------------------------------------

TJavaScriptForm::TJavaScriptForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TJavaScriptForm"));
    setWindowTitle(tr("JavaScript Code"));
    // The dialog is still hidden, so Qt holds the resize event back until it is shown. By then the
    // children that resizeEvent places exist.
    resize(kFormWidth, kFormHeight);
    setMinimumSize(340, 400);
    editor = new TJavaScriptEdit(this);
    btOK = new QPushButton(tr("Ok"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(tr("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(tr("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    for (QPushButton* b : {btOK, btCancel, btHelp})
        b->resize(78, 25);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [] {
        // The help hook is optional; without it the button does nothing.
        if (shellServices().openHelpPage)
            shellServices().openHelpPage(helpPage("movie"));
    });
}

void TJavaScriptForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    editor->setGeometry(0, 0, w, h - (kFormHeight - kEditHeight));
    const int y = h - 36;
    btHelp->move(8, y);
    btCancel->move(w - 8 - 78, y);
    // Placed from the right: 8 margin, 78 Cancel, 6 gap, 78 Ok. At the starting width of 452,
    // Cancel stands at 366 and Ok at 282.
    btOK->move(w - 8 - 78 - 6 - 78, y);
}

bool TJavaScriptForm::execute(std::string& code, QWidget* parent) {
    TJavaScriptForm form(parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    form.editor->setPlainText(QString::fromStdString(code));
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reached after Ok alone, so a cancelled edit leaves the caller's string untouched. Line
    // breaks come back as a single \n.
    code = form.editor->toPlainText().toStdString();
    return true;
}

TJavaScriptCodeRow addJavaScriptCodeRow(QFormLayout* page, QWidget* owner, int height,
                                        TJavaScriptEditCall& (*editor)(),
                                        std::function<void()> stored) {
    TJavaScriptCodeRow row;
    row.code = new QPlainTextEdit;
    row.code->setObjectName(QStringLiteral("edJavaScript"));
    row.code->setReadOnly(true);
    row.code->setMaximumHeight(height);
    row.edit = new QToolButton;
    row.edit->setText(QObject::tr("Edit..."));
    page->addRow(QObject::tr("Code"), row.code);
    page->addRow(row.edit);
    // The row is a local returned by value, so the handler captures the widget pointer and not the
    // row.
    QPlainTextEdit* box = row.code;
    // With owner as the context object, Qt drops the connection when owner is destroyed, and the
    // captured pointer is not used after that.
    QObject::connect(row.edit, &QToolButton::clicked, owner,
                     [owner, box, editor, stored = std::move(stored)] {
                         std::string code = box->toPlainText().toStdString();
                         // The call is fetched at the click, so it may be set after the row was
                         // built; an empty one makes the button do nothing. The box changes first,
                         // then stored() runs, which must hold a callable.
                         if (editor() && editor()(owner, code)) {
                             box->setPlainText(QString::fromStdString(code));
                             stored();
                         }
                     });
    return row;
}

} // namespace sc
