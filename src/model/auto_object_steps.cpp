// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/auto_object_steps.h"

#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/slide.h"

#include <algorithm>
#include <vector>

namespace sc {

// Only the difference of the incoming start and end counts; both are overwritten, or left alone
// when the motion has no points. For a motion from 100 to 200 and a length of 100, makeSpace gives
// d = 75 and the span 125 to 225; without it d = 100 and the span is 100 to 200.
void makeSpaceForObject(TKSlide& slide, const TKCursorGroup& motion, bool makeSpace, int32_t& start,
                        int32_t& end) {
    if (!motion.firstPoint())
        return;
    TKFMFile& frames = slide.frames();
    const int32_t e = motion.lastPoint()->getFrame();
    const int32_t f = motion.firstPoint()->getFrame();
    const int32_t len = end - start;
    int32_t d = 0;
    if (makeSpace) {
        d = std::min(len, (e - f) * 3 / 4);
        const int32_t after = len - d;
        if (after > 0 && frames.findFrameAt(e) != frames.findFrameAt(e + after)) {
            const int next = frames.findFrameAt(e) + 1;
            const int32_t n =
                next < frames.count() ? frames.getFrameStart(next) : frames.getLength();
            // With e = 200, 25 frames after it and the next change at 210, this inserts 25 - 10 +
            // 1 = 16 frames, which moves that change to 226, one past the span's end.
            slide.insertTime(e, after - (n - e) + 1, false);
        }
    } else {
        d = std::min(len, e - f);
    }
    const int32_t after = len - d;
    start = e - d;
    end = e + after;
    if (frames.getLength() < end)
        frames.setLength(end);
}

// With attached objects at 2, 4 and 7 and this one at 7, the exchanges are 7 with 4, then 4 with
// 2. An object that is already first, or not found, causes none.
void sendBehindAttachedObjects(TKSlide& slide, TKBase& object) {
    TKLayersCollection& layers = slide.layers();
    std::vector<int> attached;
    int position = -1;
    for (int i = 0; i < layers.count(); ++i) {
        const TKBase* o = layers.getItem(i);
        if (!o->attached())
            continue;
        if (o == &object)
            position = int(attached.size());
        attached.push_back(i);
    }
    // Each exchange with the attached object before it moves that one up
    // into the new object's place.
    for (int p = position; p > 0; --p)
        layers.exchangeLayers(attached[size_t(p)], attached[size_t(p - 1)]);
}

} // namespace sc
