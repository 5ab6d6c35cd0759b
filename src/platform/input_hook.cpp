// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input_hook.h"

#include "platform/desktop_session.h"

#include <cstdlib>

namespace sc {

namespace {

class NoneInputHook final : public InputHook {
public:
    InputHookStatus install(bool, Callback) override { return InputHookStatus::Unavailable; }
    void remove() override {}
    bool isInstalled() const override { return false; }
};

} // namespace

// A double click disarms the tracker: presses on one spot at 0, 300 and 500 ms give no, yes, no. A
// time that runs backwards never counts.
bool DoubleClickTracker::press(int32_t x, int32_t y, int64_t timeMs) {
    const bool isDouble = m_armed && timeMs - m_timeMs <= kDoubleClickMs && timeMs >= m_timeMs &&
                          std::abs(x - m_x) <= kDoubleClickSlop &&
                          std::abs(y - m_y) <= kDoubleClickSlop;
    m_armed = !isDouble;
    m_x = x;
    m_y = y;
    m_timeMs = timeMs;
    return isDouble;
}

std::unique_ptr<InputHook> makeNoneInputHook() {
    return std::make_unique<NoneInputHook>();
}

std::unique_ptr<InputHook> makeInputHook() {
    if (isWaylandSession())
        return makeLibinputInputHook();
    std::unique_ptr<InputHook> hook = makeXRecordInputHook();
    return hook ? std::move(hook) : makeNoneInputHook();
}

} // namespace sc
