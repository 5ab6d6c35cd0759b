// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/foreign_caret.h"

namespace sc {

namespace {

// Picks the caret source once, at first use: AT-SPI when its factory returns one, else this
// fallback, which leaves the point untouched and answers false.
class NoneForeignCaret final : public ForeignCaret {
public:
    bool caretPosition(QPoint&) override { return false; }
};

} // namespace

std::unique_ptr<ForeignCaret> makeNoneForeignCaret() {
    return std::make_unique<NoneForeignCaret>();
}

ForeignCaret& foreignCaret() {
    // A local static is initialised once even when threads arrive together.
    static const std::unique_ptr<ForeignCaret> instance = [] {
        std::unique_ptr<ForeignCaret> atspi = makeAtspiForeignCaret();
        return atspi ? std::move(atspi) : makeNoneForeignCaret();
    }();
    return *instance;
}

} // namespace sc
