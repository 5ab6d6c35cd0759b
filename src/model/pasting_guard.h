// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/common_unit.h"
#include "common/program_context.h"

namespace sc {

// Sets the pasting and merging flags of the context for one operation and
// puts them back afterwards.
class PastingGuard {
public:
    PastingGuard(const TKContext& context, bool pasting, bool merging)
        : m_common(context.common()), m_pasting(m_common.pastingScenes),
          m_merging(m_common.mergingScenes) {
        m_common.pastingScenes = pasting;
        m_common.mergingScenes = merging;
    }
    ~PastingGuard() {
        m_common.pastingScenes = m_pasting;
        m_common.mergingScenes = m_merging;
    }
    PastingGuard(const PastingGuard&) = delete;
    PastingGuard& operator=(const PastingGuard&) = delete;

private:
    UCommon& m_common;
    bool m_pasting;
    bool m_merging;
};

// Whether whole scenes are being pasted (not merged): copies keep the
// numbers of their originals then.
inline bool pastingWholeScenes(const TKContext& context) {
    return context.folders().pastingScenes && !context.folders().mergingScenes;
}

} // namespace sc
