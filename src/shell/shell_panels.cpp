// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell_panels.h"

#include "common/frame_store.h"

namespace sc {

void StandInSceneTimeline::bind(const void* owner, TKTimelineEvents events) {
    if (m_owner && m_owner != owner && m_events.onUnbind)
        m_events.onUnbind();
    m_owner = owner;
    m_events = std::move(events);
}

void StandInSceneTimeline::unbind(const void* owner) {
    if (owner != m_owner)
        return;
    m_owner = nullptr;
    m_events = TKTimelineEvents();
    m_frames = nullptr;
    setActive(false);
}

void StandInSceneTimeline::setPlayhead(double frame) {
    int32_t f = int32_t(frame);
    if (m_frames)
        f = std::clamp(f, 0, m_frames->getLength() + 1);
    m_playhead = f;
    // The bound scene shows the frame, as after a move of the real playhead.
    if (m_events.onPlayheadChange) {
        const int change = m_frames ? m_frames->frameIndexAt(std::max(f, 1)) : 0;
        m_events.onPlayheadChange(change, f, true);
    }
}

} // namespace sc
