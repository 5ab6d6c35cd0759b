// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/spell_highlighter.h"

#include "editor/spell_checker.h"

#include <QTextCharFormat>

namespace sc {

// Underlines unknown and repeated words as Qt hands over each block. A block is judged alone, so a
// pair split across two paragraphs is not seen as repeated.
TKSpellHighlighter::TKSpellHighlighter(QTextDocument* document, const TKSpellChecker& checker)
    : QSyntaxHighlighter(document), m_checker(checker) {}

void TKSpellHighlighter::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    rehighlight();
}

void TKSpellHighlighter::highlightBlock(const QString& text) {
    // Qt clears a block's formats before this call, so returning early is what removes old
    // underlines.
    if (!m_enabled || !m_checker.isOpen())
        return;
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    marked.setUnderlineColor(Qt::red);
    for (const TKTextWord& word : findWords(text))
        if (word.repeated || !m_checker.check(word.word))
            setFormat(word.start, word.length, marked);
}

} // namespace sc
