// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>

namespace sc {

class TKKeyStrokeEx;
class TKSceneTimeline;
class TKSlide;

// What the timeline shows of a key stroke beyond its record: its row and
// flags live only while the project is open.
struct TKKeystrokeView {
    int32_t row = 1;
    bool locked = false;
    bool selected = false;
};

// Timeline state of a scene that its record does not keep: the timeline it
// is bound to and the key strokes' timeline rows. Going away, it unbinds the timeline, so that the timeline
// never calls a scene that is gone.
class TKSlideEditState {
public:
    explicit TKSlideEditState(TKSlide& slide) : m_slide(slide) {}
    ~TKSlideEditState();
    TKSlideEditState(const TKSlideEditState&) = delete;
    TKSlideEditState& operator=(const TKSlideEditState&) = delete;

    TKSlide& slide() const { return m_slide; }

    TKSceneTimeline* timeline = nullptr;
    std::map<const TKKeyStrokeEx*, TKKeystrokeView> keystrokes;

private:
    TKSlide& m_slide;
};

} // namespace sc
