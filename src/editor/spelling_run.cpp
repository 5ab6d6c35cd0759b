// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/spelling_run.h"

#include <QTextCursor>
#include <QTextDocument>

namespace sc {

// Walks a document from problem to problem and applies the author's choice to each. next() must
// run before the first action, since m_finished starts false while m_problem is still empty. The
// actions push a Step holding the old position and any replaced text, move m_position and call
// next() again; undo() pops one Step and searches anew from its position. Words given to the
// checker stay there after an undo.
TKSpellingRun::TKSpellingRun(TKSpellChecker& checker, QTextDocument& document)
    : m_checker(checker), m_document(document) {}

bool TKSpellingRun::next() {
    const QString text = m_document.toPlainText();
    while (findNextProblem(m_checker, text, m_position, m_problem)) {
        // Repeated pairs are not looked up, so they are left for the author to decide.
        const QString correction =
            m_problem.repeated ? QString() : m_checker.autoCorrection(m_problem.word);
        if (correction.isEmpty()) {
            // undo() can bring a finished run back to a problem, so the flag has to be reset here.
            m_finished = false;
            return true;
        }
        // A word with an automatic correction is changed without asking.
        Step step{m_position, {}};
        replace(m_problem.start, m_problem.length, correction, step);
        m_steps.push_back(std::move(step));
        // The local text is out of date after the replacement, so the search restarts with a fresh
        // copy.
        return next();
    }
    m_finished = true;
    return false;
}

std::vector<QString> TKSpellingRun::suggestions() const {
    if (m_finished || m_problem.repeated)
        return {};
    return m_checker.suggest(m_problem.word);
}

void TKSpellingRun::replace(int start, int length, const QString& text, Step& step) {
    QTextCursor cursor(&m_document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    // The old text must be read before insertText() overwrites the selection. The new length is
    // stored because that is what undo() has to select.
    step.replacements.push_back({start, int(text.size()), cursor.selectedText()});
    cursor.insertText(text);
}

void TKSpellingRun::ignore() {
    if (m_finished)
        return;
    // A step without replacements lets undo() go back over an ignored word.
    m_steps.push_back({m_position, {}});
    // A repeated pair is passed as a whole; an unknown word once.
    m_position = m_problem.start + m_problem.length;
    next();
}

void TKSpellingRun::ignoreAll() {
    if (m_finished)
        return;
    m_checker.ignoreAll(m_problem.word);
    ignore();
}

void TKSpellingRun::change(const QString& replacement) {
    if (m_finished)
        return;
    Step step{m_position, {}};
    replace(m_problem.start, m_problem.length, replacement, step);
    m_steps.push_back(std::move(step));
    // Continuing behind the new text keeps the run from checking the replacement itself.
    m_position = m_problem.start + int(replacement.size());
    next();
}

void TKSpellingRun::changeAll(const QString& replacement) {
    if (m_finished)
        return;
    const QString word = m_problem.word;
    Step step{m_position, {}};
    int end = m_problem.start;
    // Every later occurrence of the word, last first so positions hold.
    std::vector<TKTextWord> words = findWords(m_document.toPlainText());
    // Going backwards keeps the starts from findWords() valid: in "aa b aa" the word at 5 is
    // replaced before the one at 0. Occurrences before the current problem are left alone.
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        if (it->start >= m_problem.start && it->word == word)
            replace(it->start, it->length, replacement, step);
    end += int(replacement.size());
    m_steps.push_back(std::move(step));
    m_position = end;
    next();
}

void TKSpellingRun::deleteRepeated() {
    if (m_finished || !m_problem.repeated)
        return;
    // For a pair held as "the the", 7 / 2 = 3 keeps "the".
    change(m_problem.word.left(m_problem.word.size() / 2));
}

void TKSpellingRun::add() {
    if (m_finished)
        return;
    m_checker.addWord(m_problem.word);
    ignore();
}

void TKSpellingRun::autoCorrect(const QString& replacement) {
    if (m_finished)
        return;
    m_checker.addAutoCorrection(m_problem.word, replacement);
    change(replacement);
}

void TKSpellingRun::undo() {
    if (m_steps.empty())
        return;
    Step step = std::move(m_steps.back());
    m_steps.pop_back();
    // Newest replacement first, because each start was recorded after the ones before it had been
    // applied.
    for (auto it = step.replacements.rbegin(); it != step.replacements.rend(); ++it) {
        QTextCursor cursor(&m_document);
        cursor.setPosition(it->start);
        cursor.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
        cursor.insertText(it->old);
    }
    m_position = step.position;
    next();
}

} // namespace sc
