// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <memory>

namespace sc {

// Where the text caret of another application's focused control is, so the
// take-shot recorder can follow typing. Chosen at first use; until the
// accessibility bus is read, the only source answers that there is none.
class ForeignCaret {
public:
    virtual ~ForeignCaret() = default;
    // Screen position of the caret; false when there is none or it belongs to
    // this application.
    virtual bool caretPosition(QPoint& position) = 0;
};

std::unique_ptr<ForeignCaret> makeNoneForeignCaret();

// The process-wide instance (thread-safe).
ForeignCaret& foreignCaret();

inline bool getForeignCaretPos(QPoint& position) {
    return foreignCaret().caretPosition(position);
}

} // namespace sc
