// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/spell_checker.h"

#include <QString>
#include <vector>

class QTextDocument;

namespace sc {

// One check of a text from its start to its end: the unknown and repeated
// words one after the other, and what the author does with each. Changes go
// into the document; undo takes back the last step (a change, an ignore, an
// addition keeps its word known).
class TKSpellingRun {
public:
    TKSpellingRun(TKSpellChecker& checker, QTextDocument& document);

    // Moves to the next problem; false when the text has none left.
    bool next();
    bool finished() const { return m_finished; }
    const TKTextWord& problem() const { return m_problem; }
    std::vector<QString> suggestions() const;

    void ignore();
    void ignoreAll();
    void change(const QString& replacement);
    void changeAll(const QString& replacement);
    // A repeated word becomes its first half.
    void deleteRepeated();
    void add();
    void autoCorrect(const QString& replacement);
    bool canUndo() const { return !m_steps.empty(); }
    bool canAdd() const { return m_checker.canAdd(); }
    void undo();

private:
    struct Replacement {
        int start = 0;
        int length = 0; // of the new text
        QString old;
    };
    struct Step {
        int position = 0;
        std::vector<Replacement> replacements;
    };
    void replace(int start, int length, const QString& text, Step& step);

    TKSpellChecker& m_checker;
    QTextDocument& m_document;
    TKTextWord m_problem;
    int m_position = 0;
    bool m_finished = false;
    std::vector<Step> m_steps;
};

} // namespace sc
