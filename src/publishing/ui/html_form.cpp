// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/html_form.h"

#include "common/ui/message_box.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// Tags, attribute names, quoted values and comments of HTML, line by line;
// a comment may run over several lines.
class HtmlHighlighter : public QSyntaxHighlighter {
public:
    // Handing the document to the base class attaches the highlighter to it and makes the document
    // its owner. The four formats are set once here and only read by highlightBlock.
    explicit HtmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        m_tag.setForeground(QColor(0x00, 0x00, 0x80));
        m_tag.setFontWeight(QFont::Bold);
        m_attribute.setForeground(QColor(0x80, 0x00, 0x00));
        m_value.setForeground(QColor(0x00, 0x60, 0x00));
        m_comment.setForeground(QColor(0x80, 0x80, 0x80));
        m_comment.setFontItalic(true);
    }

protected:
    // Runs for one line of text at a time. A later setFormat replaces an earlier one on the same
    // characters, so the order of the passes decides the colour: tags, then quoted values, then
    // attribute names, then comments. In `<a href="x">` the tag pass colours `<a` and `>`, the
    // value pass three characters from index 8, and the attribute pass `href` at index 3.
    void highlightBlock(const QString& text) override {
        static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][\\w:-]*|/?>"));
        static const QRegularExpression attribute(QStringLiteral("\\s([A-Za-z_:][\\w:.-]*)="));
        static const QRegularExpression value(QStringLiteral("\"[^\"]*\"|'[^']*'"));
        // Values come after tags so that a `>` inside quotes ends up in the value colour.
        for (const QRegularExpression* re : {&tag, &value}) {
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()),
                          re == &tag ? m_tag : m_value);
            }
        }
        auto it = attribute.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // Only capture group 1 is coloured, which leaves out the leading white space and the
            // equals sign that the pattern needs for a match.
            setFormat(int(m.capturedStart(1)), int(m.capturedLength(1)), m_attribute);
        }
        // Comments last: nothing inside them is a tag.
        int start = previousBlockState() == 1 ? 0 : int(text.indexOf(QLatin1String("<!--")));
        // State 1 means that a comment is still open at the end of the line, 0 that none is. The
        // next line reads it through previousBlockState and, on 1, starts as a comment from index
        // 0.
        setCurrentBlockState(0);
        while (start >= 0) {
            // For `<!-- a --> b` start is 0 and end is 7, so 10 characters are coloured, the
            // closing mark's three included.
            const int end = int(text.indexOf(QLatin1String("-->"), start));
            if (end < 0) {
                setFormat(start, int(text.size()) - start, m_comment);
                setCurrentBlockState(1);
                break;
            }
            setFormat(start, end + 3 - start, m_comment);
            // The search resumes behind the closing mark, so a line may hold several comments.
            start = int(text.indexOf(QLatin1String("<!--"), end + 3));
        }
    }

private:
    QTextCharFormat m_tag, m_attribute, m_value, m_comment;
};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Builds the dialog around a copy of the text and keeps both callbacks for the menu. Nothing here
// writes the text back: Ok merely accepts the dialog, and execute() fetches the result.
THTMLForm::THTMLForm(const std::string& text, ReadDefault readDefault, WriteDefault writeDefault,
                     QWidget* parent)
    : QDialog(parent), m_readDefault(std::move(readDefault)),
      m_writeDefault(std::move(writeDefault)) {
    setObjectName(QStringLiteral("HTMLForm"));
    setWindowTitle(tr("HTML Code"));
    setMinimumSize(340, 400);
    auto* column = new QVBoxLayout(this);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("SynEdit"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setPlainText(qs(text));
    // Must be read back from the editor after setPlainText, not taken from the argument, because
    // execute() compares it with the editor's text and line ends may have been converted.
    m_shown = m_editor->toPlainText();
    // No pointer is kept, since the document deletes the highlighter along with itself.
    new HtmlHighlighter(m_editor->document());
    column->addWidget(m_editor, 1);

    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    auto* defaults = new QToolButton(this);
    defaults->setObjectName(QStringLiteral("btDefault"));
    defaults->setText(tr("Default"));
    defaults->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(defaults);
    // Replaces just the editor's content, so Cancel still discards it. A failed read leaves the
    // current text in place.
    m_restore = menu->addAction(tr("Restore default html code"), this, [this] {
        if (!m_readDefault)
            return;
        const Result<std::string> text = m_readDefault();
        if (!text) {
            TMessageBoxEx::show(qs(text.message()), kMbOk, kMbIconError);
            return;
        }
        m_editor->setPlainText(qs(*text));
    });
    // After a Yes the default is written at once, so a later Cancel of the dialog does not take it
    // back.
    m_setDefault = menu->addAction(tr("Set as default"), this, [this] {
        if (TMessageBoxEx::show(tr("Do you want to set this html code as default ?"), kMbYesNo,
                                kMbIconQuestion) != kIdYes)
            return;
        if (!m_writeDefault)
            return;
        // The `this->` is needed because the constructor's parameter of the same name would hide
        // the method.
        if (const Status written = m_writeDefault(this->text()); !written)
            TMessageBoxEx::show(qs(written.message()), kMbOk, kMbIconError);
    });
    defaults->setMenu(menu);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("Ok"), this);
    m_ok->setObjectName(QStringLiteral("btOk"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

std::string THTMLForm::text() const {
    return m_editor->toPlainText().toStdString();
}

// A non-null `kept` wins and readText is then not called; with a null one readText must hold a
// function. The caller gets the same empty answer for a failed read, a Cancel and an Ok without
// change.
std::optional<std::string> THTMLForm::editTemplate(const std::string* kept,
                                                   const ReadDefault& readText,
                                                   ReadDefault readDefault,
                                                   WriteDefault writeDefault, QWidget* parent) {
    Result<std::string> read = kept ? Result<std::string>(*kept) : readText();
    if (!read) {
        TMessageBoxEx::show(QString::fromStdString(read.message()), kMbOk, kMbIconError);
        return std::nullopt;
    }
    std::string text = std::move(read).value();
    const std::string before = text;
    // execute() edits `text` in place and has to run first, so that the comparison sees the
    // result.
    if (!execute(text, std::move(readDefault), std::move(writeDefault), parent) || text == before)
        return std::nullopt;
    return text;
}

// The text is replaced only if the editor's content differs from what it first showed. "a\r\nb" is
// shown as "a\nb": an Ok without edits keeps the carriage return, while any edit returns the whole
// text with line feeds alone.
bool THTMLForm::execute(std::string& text, ReadDefault readDefault, WriteDefault writeDefault,
                        QWidget* parent) {
    THTMLForm form(text, std::move(readDefault), std::move(writeDefault), parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The editor keeps only line feeds: an unchanged text stays as it was.
    if (form.editor()->toPlainText() != form.m_shown)
        text = form.text();
    return true;
}

} // namespace sc
