// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/transition_steps.h"

#include "flash/swf_parser.h"
#include "model/object_base.h"

#include <algorithm>

namespace sc {

// Tries the named transition on the object itself and samples its transform frame by frame, having
// saved the transition and both frame bounds, which it puts back afterwards.
std::vector<TKTransitionStep> objectTransitionSteps(TKBase& object, int side,
                                                    const std::string& name, int speed) {
    const TKTransition saved = object.transition(side);
    const int32_t start = object.getStartFrame();
    const int32_t end = object.endFrame();
    std::vector<TKTransitionStep> steps;
    object.setTransition(side, name, uint8_t(speed), 0);
    TKTransition& trial = object.transition(side);
    if (trial.parsed && trial.name != kTransitionNone) {
        const int frames = trial.parsed->frameCount();
        trial.duration = frames;
        const int32_t other = object.transition(1 - side).duration;
        // Lengthens the object if both transitions would not fit: start 10, 5 frames here and 3
        // opposite need an end of at least 18.
        object.setEndFrame(std::max<int32_t>(end, start + frames + other));
        const int32_t last = object.endFrame();
        for (int i = 0; i < frames; ++i) {
            TKTransitionStep step;
            // The other side counts up to the last frame: last 18 with 5 frames gives 14 to 18.
            const int frame = side == kTransitionIn ? start + i : last - frames + 1 + i;
            object.getTransitionTransform(frame, true, step.dx, step.dy, step.alpha, step.rotation,
                                          step.scale);
            steps.push_back(step);
        }
    }
    object.transition(side) = saved;
    object.setStartFrame(start);
    object.setEndFrame(end);
    return steps;
}

} // namespace sc
