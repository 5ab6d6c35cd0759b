// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic zoom, rotation and character direction of a scene from its
// recorded cursor motions.
#include "characters/scene_auto_direction.h"

#include "characters/character.h"
#include "characters/character_auto.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "model/auto_object_steps.h"
#include "model/cursor_path.h"
#include "model/slide.h"
#include "model/transform_points.h"
#include "recording/speech_engine.h"
#include "recording/text_templates.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sc {

namespace {

// Turns the recorded cursor motions of a scene into camera key points and character actions. Zoom
// and rotation both walk the motion ends through eachRestlessMotionEnd, and their callbacks
// replace the calm rectangle that decides which later ends are skipped. The character generator
// goes through the clicked motions itself and adds walk, head turns, mimic and speech in that
// order. Its steps can stretch the recording, so frames and positions are read again from the
// cursor group instead of being kept. Scales are set for all key points at once, after the camera
// generators have inserted theirs.
int32_t roundEven(double v) {
    return int32_t(std::nearbyint(v));
}

// An inverted rectangle counts as empty too, as does a default calm area without size.
bool isEmpty(const PixelRect& r) {
    return r.width() <= 0 || r.height() <= 0;
}

// Right and bottom are exclusive: a rectangle from 0 to 100 holds x = 99 but not x = 100.
bool contains(const PixelRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

PixelRect centred(int32_t x, int32_t y, int32_t halfW, int32_t halfH) {
    return {x - halfW, y - halfH, x + halfW, y + halfH};
}

// Moves a rectangle inside (0, 0, W, H) keeping its size: a negative left
// or top moves it right or down, a side beyond W or H moves it back.
PixelRect pushedInside(PixelRect r, int32_t W, int32_t H) {
    // The distance is passed by value because callers derive it from the very edge that is being
    // changed.
    const auto shift = [](int32_t& a, int32_t& b, int32_t d) {
        a += d;
        b += d;
    };
    if (r.left < 0)
        shift(r.left, r.right, -r.left);
    if (r.top < 0)
        shift(r.top, r.bottom, -r.top);
    // These run after the left and top corrections, so for a rectangle larger than the area the
    // right and bottom edges win. With W = 100, -10..110 becomes 0..120 and then -20..100.
    if (r.right > W)
        shift(r.left, r.right, W - r.right);
    if (r.bottom > H)
        shift(r.top, r.bottom, H - r.bottom);
    return r;
}

// The scale at which the first recorded picture fits the movie, at most 1;
// a blank scene counts as fitting.
double recordingFit(const TKSlide& slide) {
    int w = 0, h = 0;
    slide.getSceneSize(w, h);
    if (w <= 0 || h <= 0)
        return 1.0;
    // A 1920 x 1080 recording in a 1280 x 720 movie gives about 0.667; the 1.0 keeps small
    // recordings from being enlarged.
    return std::min({double(slide.movieWidth()) / w, double(slide.movieHeight()) / h, 1.0});
}

// The slide has a scale of its own beside those of its key points; both are set, or the picture
// would change size at the first key point.
void setAllScales(TKSlide& slide, float scale) {
    slide.setScale(scale);
    TKTransformationPoints& points = slide.transformation();
    for (int i = 0; i < points.count(); ++i)
        points.getItem(i)->values().scale = scale;
}

// Inserts a point at t with the move duration of the generators: at most
// m, at most t, and shorter than the gap to the point before.
TKTransformationPoint* insertKeyPoint(TKSlide& slide, int32_t t, int32_t m, int& index) {
    TKTransformationPoints& points = slide.transformation();
    index = points.insertAt(double(t));
    TKTransformationPoint* point = points.getItem(index);
    if (!point)
        return nullptr;
    m = std::min(m, t);
    // The move has to start after the previous key point: with a gap of 10 frames, a wish for 20
    // becomes 9.
    if (const TKTransformationPoint* prev = points.getItem(index - 1))
        if (t - prev->getFrame() < m)
            m = t - prev->getFrame() - 1;
    // Two points on the same frame have a gap of 0, which makes m -1 above.
    point->setMoveDuration(std::max(m, 0));
    return point;
}

// The end of a cursor motion as the camera generators see it: its last
// point and the longest move into a key point there.
struct MotionEnd {
    int32_t t, x, y, m;
};

// Each motion, in order, whose end lies outside the calm rectangle (any
// while it is empty); the body may replace the rectangle.
template <class F> void eachRestlessMotionEnd(const TKSlide& slide, const PixelRect& calm, F&& f) {
    TKCursors& cursors = slide.cursors();
    for (int g = 0; g < cursors.groupCount(); ++g) {
        const TKCursorGroup* group = cursors.getGroup(g);
        if (!group || !group->firstPoint())
            continue;
        const TKPoint& last = *group->lastPoint();
        // calm refers to the caller's variable, which f may have just changed, so this test sees
        // the newest rectangle. Passing a copy would leave it empty for the whole loop.
        if (!isEmpty(calm) && contains(calm, last.x(), last.y()))
            continue;
        const int32_t t = last.getFrame();
        // The longest move is two thirds of the motion: one from frame 10 to 40 allows 20 frames.
        f(MotionEnd{t, last.x(), last.y(), (t - group->firstPoint()->getFrame()) * 2 / 3});
    }
}

} // namespace

// ---- Auto-Zoom ---------------------------------------------------------------------------

bool autoZoomScene(TKSlide& slide, const TProgramSettings& s) {
    if (slide.isBlank())
        return false;
    const PixelRect scene = slide.transformation().getSceneRect();
    const int32_t W = scene.width(), H = scene.height();
    const double z = std::clamp(s.autoZoomPercent(), 1, 100) / 100.0;
    // Halves go to the even neighbour in the default rounding mode: 50 percent of 1365 is 682.5
    // and gives 682.
    const int32_t w = roundEven(z * W), h = roundEven(z * H);
    const int level = std::clamp(s.autoZoomLevel(), 0, 100);
    std::optional<PixelRect> lastView;
    PixelRect calm;
    eachRestlessMotionEnd(slide, calm, [&](const MotionEnd& end) {
        const auto [t, x, y, m] = end;
        // No move fits before an end this early, so it neither adds a key point nor sets a calm
        // area.
        if (t < 2)
            return;
        // Adding w and h to the computed corner, not half of them to the centre, keeps the full
        // size when they are odd.
        const PixelRect view =
            pushedInside({x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h}, W, H);
        // Near the scene's edges different cursor positions are pushed to the same view, and a
        // second key point for it would change nothing.
        if (lastView && *lastView == view)
            return;
        int index = -1;
        TKTransformationPoint* point = insertKeyPoint(slide, t, m, index);
        if (!point)
            return;
        point->values().viewRect = view;
        lastView = view;
        // Objects are adjusted from the view that applied before this point, or from the whole
        // scene when it is the first. The start uses the point's own move duration, since
        // insertKeyPoint may have shortened m.
        const TKTransformationPoint* prev = slide.transformation().getItem(index - 1);
        slide.adjustObjectsToViewRect(prev ? prev->viewRect() : scene, view,
                                      slide.frames().getLength(), t - point->moveDuration());
        // Level 0 makes the calm area as large as the view; level 100 makes it empty, so every
        // motion end counts. With w = 640 and level 50 the half width is 160.
        calm = pushedInside(centred(x, y, w * (100 - level) / 100 / 2, h * (100 - level) / 100 / 2),
                            W, H);
    });
    // Done after the loop so that the inserted key points get the scale as well.
    if (s.autoZoomAdjustScale())
        setAllScales(slide, float(std::min(recordingFit(slide), z)));
    slide.setBorder(s.autoZoomBorder());
    return true;
}

// ---- Auto-Rotate -------------------------------------------------------------------------

bool autoRotateScene(TKSlide& slide, const TProgramSettings& s) {
    if (slide.isBlank())
        return false;
    const PixelRect scene = slide.transformation().getSceneRect();
    const int32_t W = scene.width(), H = scene.height();
    const float ax = s.autoRotateX() ? float(s.autoRotateMaxX()) : 0.0f;
    const float ay = s.autoRotateY() ? float(s.autoRotateMaxY()) : 0.0f;
    const bool adjust = s.autoRotateAdjustScale();
    const int level = std::clamp(s.autoRotateLevel(), 0, 100);
    std::optional<std::pair<float, float>> previous;
    PixelRect calm;
    eachRestlessMotionEnd(slide, calm, [&](const MotionEnd& end) {
        const auto [t, x, y, m] = end;
        const int32_t dx = x - roundEven(W / 2.0), dy = y - roundEven(H / 2.0);
        // The lean grows linearly from the centre to the full angle at the edge: with H = 1080, y
        // = 810 and a maximum of 20, dy is 270 and rx is 10.
        const float rx = H > 0 ? float(dy) * ax / (float(H) / 2.0f) : 0.0f;
        const float ry = W > 0 ? float(dx) * ay / (float(W) / 2.0f) : 0.0f;
        // An unchanged lean needs no key point; this is common when one axis is switched off and
        // stays at 0.
        if (previous && previous->first == rx && previous->second == ry)
            return;
        TKTransformationPoints& points = slide.transformation();
        const auto lean = [&](TKViewTransform& v) {
            v.rotationX = rx;
            v.rotationY = ry;
            if (adjust)
                v.scale = 0.8f;
        };
        if (t > 1) {
            // Later key points would otherwise turn the scene back to their old angles. A
            // following restless motion overwrites them again from its own end onwards.
            for (int i = 0; i < points.count(); ++i)
                if (TKTransformationPoint* p = points.getItem(i); p->getFrame() > t)
                    lean(p->values());
            int index = -1;
            if (TKTransformationPoint* point = insertKeyPoint(slide, t, m, index))
                lean(point->values());
        } else {
            // At the very start there is no room for a move, so the slide's own rotation is set;
            // the Z angle is kept.
            slide.setRotation(rx, ry, slide.rotationZ());
            if (adjust)
                slide.setScale(0.8f);
        }
        previous = {rx, ry};
        // Unlike the zoom, this area is sized from the whole scene and may reach beyond its edges.
        calm = centred(x, y, W * (100 - level) / 100 / 2, H * (100 - level) / 100 / 2);
    });
    // Replaces the 0.8 set in the loop by 0.8 of the fitting scale, on old and new points alike.
    if (adjust)
        setAllScales(slide, float(recordingFit(slide) * 0.8));
    slide.setReflection(s.autoRotateReflection());
    return true;
}

// ---- Auto-Animate ------------------------------------------------------------------------

namespace {

// The return to idle items are updated only once the track is in order, so call this after any
// change of an animation's start.
void sortAnimations(TKCharacter& c) {
    c.animationTrack().sort();
    c.animationTrack().updateReturnToIdleItems();
}

// The start frame of the recorded change shown at a frame (1 without any).
int32_t changeStartAt(TKFMFile& frames, int32_t frame) {
    // A negative search result is raised to 0, so a frame before the first change uses that
    // change.
    return frames.count() > 0 ? frames.getFrameStart(std::max(frames.findFrameAt(frame), 0)) : 1;
}

} // namespace

bool autoAnimateCharacter(TKSlide& slide, const TProgramSettings& s, const TTextTemplate* templates,
                          const TTSEnvironment& env) {
    // Null both for a scene without a character and for one of another class.
    auto* c = dynamic_cast<TKCharacter*>(slide.character());
    if (!c)
        return false;
    c->clearTrack(0);
    if (s.autoAnimateAdjustScale())
        setAllScales(slide, float(recordingFit(slide) * 0.8));
    slide.setReflection(s.autoAnimateReflection());
    // Last frame of the latest mimic, which the next walk must not overlap.
    int32_t lastMimicEnd = 0;
    TKCursors& cursors = slide.cursors();
    for (int g = 0; g < cursors.groupCount(); ++g) {
        TKCursorGroup* group = cursors.getGroup(g);
        if (!group || !group->firstPoint() || group->clickKind() == kClickNone)
            continue;
        // The motion's frames as they stand now: time inserted for an
        // earlier step moves them.
        const auto endFrame = [&] { return group->lastPoint()->getFrame(); };
        // The projection depends on the frame as well as on the point, so this has to be called
        // again after time was inserted.
        const auto target = [&](int32_t& x, int32_t& y) {
            x = group->lastPoint()->x();
            y = group->lastPoint()->y();
            slide.projectPoint(endFrame(), x, y);
        };
        int32_t x = 0, y = 0;
        target(x, y);

        if (s.autoAnimateWalk()) {
            const int32_t f = group->firstPoint()->getFrame();
            if (TKCharacterAnimation* walk = addCharacterWalkTo(*c, f, x)) {
                // The walk ends where the motion starts: in the frames before
                // it while the change shown there leaves room, else in frames
                // inserted before the motion.
                const int32_t L = walk->length();
                // The walk may not start before the change shown at f, nor inside the previous
                // mimic.
                const int32_t from = std::max(changeStartAt(slide.frames(), f), lastMimicEnd + 1);
                // With f = 100, L = 30 and from = 80 the walk moves 20 frames earlier and 10 are
                // inserted. If the last mimic ends at 104, from is 105 and earlier is -5: the walk
                // moves 5 frames later and 35 are inserted.
                const int32_t earlier = std::min(f - from, L);
                walk->start -= earlier;
                walk->end -= earlier;
                if (earlier < L)
                    slide.insertTime(f, L - earlier, true);
                sortAnimations(*c);
                target(x, y);
            }
        }

        const int groupIndex = group->elementRole() - 1;
        // A click without a named control or matching templates keeps only its walk. lastMimicEnd
        // is left alone, so the earlier mimic still limits the next walk.
        if (group->elementName().empty() || !templates || templates->getItemCount(groupIndex) <= 0)
            continue;
        std::string groupName;
        templates->getGroupName(groupIndex, groupName);

        TKCharacterHead* returnTurn = nullptr;
        int32_t returnStart = 0, returnEnd = 0;
        if (s.autoAnimateHead()) {
            TKCharacterHead* towards = addCharacterHeadTurn(*c, endFrame(), x, false, y);
            int32_t start = towards->start, end = towards->end;
            slide.stretchChangeForCursorRange(g, false, end, start);
            towards->start = start;
            // Ends are inclusive, so the length is restored from the turn's own count: 10 frames
            // from 50 end at 59.
            towards->end = start + towards->count() - 1;
            // The head rests on the control for 15 frames before it turns back.
            returnTurn = addCharacterHeadTurn(*c, towards->end + 15, x, true, y);
            returnStart = returnTurn->start;
            returnEnd = returnTurn->end;
            slide.stretchChangeForCursorRange(g, true, returnEnd, returnStart);
            returnTurn->start = returnStart;
            returnTurn->end = returnEnd;
            c->headTrack().sort();
        }

        lastMimicEnd = 0;
        if (s.autoAnimateMimic()) {
            TKCharacterAnimation* mimic = addCharacterMimicForStep(*c, endFrame(), groupName);
            const int32_t L = mimic->end - mimic->start;
            // The mimic waits for the head to be back; without head turns it starts just before
            // the motion ends.
            const int32_t start = returnTurn ? returnEnd : endFrame() - 1;
            int32_t until = start + L;
            slide.stretchChangeForCursor(g, until);
            mimic->start = start;
            // The end comes from the natural length, not from until, so stretching the recording
            // does not stretch the mimic.
            mimic->end = start + mimic->naturalLength - 1;
            lastMimicEnd = mimic->end;
            sortAnimations(*c);
        }

        if (s.autoAnimateSpeak()) {
            std::string text;
            templates->formatText(groupIndex, "Default", text, group->elementName());
            // The control's name comes from another program: spoken as it is.
            if (TKCharacterAudio* clip =
                    addCharacterSpeech(*c, endFrame(), text, env, true).value_or(nullptr)) {
                int32_t start = clip->start, end = clip->end;
                makeSpaceForObject(slide, *group, true, start, end);
                clip->start = start;
                // One viseme per frame: 25 of them from frame 200 end at 224, whatever end
                // makeSpaceForObject left.
                clip->end = start + int32_t(clip->visemes().size()) - 1;
                c->speechTrack().sort();
                // Frames inserted for the speech do not move the return turn.
                if (returnTurn) {
                    returnTurn->start = returnStart;
                    returnTurn->end = returnEnd;
                    c->headTrack().sort();
                }
            }
        }
    }
    return true;
}

} // namespace sc
