// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSyntaxHighlighter>

namespace sc {

class TKSpellChecker;

// Marks the words the checker does not know with a red wavy underline.
class TKSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    TKSpellHighlighter(QTextDocument* document, const TKSpellChecker& checker);
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }

protected:
    void highlightBlock(const QString& text) override;

private:
    const TKSpellChecker& m_checker;
    bool m_enabled = true;
};

} // namespace sc
