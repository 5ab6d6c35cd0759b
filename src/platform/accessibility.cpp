// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility.h"

namespace sc {

namespace {

// Picks the process-wide accessibility reader once, on first use: the AT-SPI client if it can be
// made, otherwise one whose queries fail at once and leave the element untouched.
class NoneAccessibility final : public Accessibility {
public:
    bool elementAt(QPoint, AccessibleElement&, int) override { return false; }
};

} // namespace

std::unique_ptr<Accessibility> makeNoneAccessibility() {
    return std::make_unique<NoneAccessibility>();
}

Accessibility& accessibility() {
    static const std::unique_ptr<Accessibility> instance = [] {
        std::unique_ptr<Accessibility> atspi = makeAtspiAccessibility();
        return atspi ? std::move(atspi) : makeNoneAccessibility();
    }();
    return *instance;
}

} // namespace sc
