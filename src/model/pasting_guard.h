// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/common_unit.h"

namespace sc {

// Sets the program's pasting and merging flags for one operation and puts
// them back afterwards.
class PastingGuard {
public:
    PastingGuard(bool pasting, bool merging)
        : m_pasting(ucommon().pastingScenes), m_merging(ucommon().mergingScenes) {
        ucommon().pastingScenes = pasting;
        ucommon().mergingScenes = merging;
    }
    ~PastingGuard() {
        ucommon().pastingScenes = m_pasting;
        ucommon().mergingScenes = m_merging;
    }
    PastingGuard(const PastingGuard&) = delete;
    PastingGuard& operator=(const PastingGuard&) = delete;

private:
    bool m_pasting;
    bool m_merging;
};

} // namespace sc
