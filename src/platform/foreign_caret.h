// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <memory>

namespace sc {

// Where the text caret of another application's focused control is, so the
// take-shot recorder can follow typing. Chosen at first use: the desktop's
// accessibility service (AT-SPI) when a display can be opened, else a source
// that answers that there is none.
class ForeignCaret {
public:
    virtual ~ForeignCaret() = default;
    // Screen position of the caret; false when there is none or it belongs to
    // this application.
    virtual bool caretPosition(QPoint& position) = 0;
};

std::unique_ptr<ForeignCaret> makeNoneForeignCaret();
// The caret of the focused text of the foreground application, read through
// AT-SPI (fails while no accessibility bus runs); nullptr when no display
// can be opened.
std::unique_ptr<ForeignCaret> makeAtspiForeignCaret();

// The process-wide instance (thread-safe).
ForeignCaret& foreignCaret();

inline bool getForeignCaretPos(QPoint& position) {
    return foreignCaret().caretPosition(position);
}

} // namespace sc
