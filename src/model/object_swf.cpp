// SPDX-License-Identifier: GPL-3.0-or-later
// The movie output of the object base: transitions, the wrapper sprites,
// the frame plan, the tags of each frame and the events of interactive kinds.
#include "model/object_base.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/program_context.h"
#include "common/rounding.h"
#include "flash/audio_mixer.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_filters.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_sprite.h"
#include "model/action_labels.h"
#include "model/audio_clip.h"
#include "model/movie_build_state.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sc {

namespace {

// Longest life an object is planned for (nine hours); frames past it get
// no tags. Stored frames come from project files and are not trusted.
constexpr int64_t kMaxPlanFrames = 1000000;

// The most frames of a life searched for a turning or scaling view.
constexpr int32_t kMaxViewSearchFrames = 1000000;

// Tag code of the placements that describe a named transition's frames.
constexpr uint16_t kPlaceObject2Code = 26;

// Converting a double outside the int32_t range is undefined in C++, so the value is clamped
// first: 3e9 gives 2147483647 and -2.7 gives -2. NaN compares unequal to itself and becomes 0,
// since clamping would let it through.
int32_t truncToInt32(double v) {
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Gives null when the scene is not a slide, so callers test the result before using it. The
// const_cast lets const methods reach the slide as well.
TKSlide* slideOf(const TKObjectScene& scene) {
    return dynamic_cast<TKSlide*>(const_cast<TKObjectScene*>(&scene));
}

// Any name besides the two reserved ones counts, even when no transition file was parsed for it.
// Code that needs the file's frames must therefore test t.parsed as well.
bool isNamed(const TKTransition& t) {
    return t.name != kTransitionNone && t.name != kTransitionCustom;
}

bool isCustom(const TKTransition& t) {
    return t.name == kTransitionCustom;
}

// Frames of a transition file (0 without one).
int fileFrames(const TKTransition& t) {
    return t.parsed ? int(t.parsed->frameCount()) : 0;
}

// Where a custom motion has got after k of D frames over the distance r.
int32_t customMotion(const TKTransition& t, double r, int D, int k) {
    // D must not be 0; both callers test the duration first. Without acceleration the speed is
    // constant and a below comes out as 0.
    double speed = r / D;
    if (t.accelerate)
        speed *= t.faster ? 2.5 : 2.0;
    // The deceleration is chosen so that k = D lands exactly on r whatever the starting speed.
    // With r = 720, D = 10 and k = 5 the plain motion gives 360, the accelerated one 720 - 180 =
    // 540 and the faster one 900 - 270 = 630. The faster one runs past r near the end and comes
    // back: k = 8 gives 749.
    const double a = (r - D * speed) * 2.0 / (double(D) * D);
    return roundToInt(k * speed + 0.5 * a * k * k);
}

void showFrame(FDTSprite& sprite) {
    sprite.addObject(std::make_unique<FCTShowFrame>());
}

} // namespace

// Null when the scene is not a slide or when the slide has no build state set. Callers handle both
// in the same way.
TKMovieBuildState* TKBase::movieBuild() const {
    const TKSlide* slide = slideOf(m_scene);
    return slide ? slide->swfState().build : nullptr;
}

// ---- Transforms -------------------------------------------------------------------

void TKBase::getNamedTransitionTransform(int side, int n, bool absolute, float& scale,
                                         int32_t& rotation, int32_t& alpha, float& dy, float& dx) {
    // Offsets and rotation get their resting values before the early return, so a transition
    // without a file leaves the object in place. scale and alpha then keep what the caller passed
    // in.
    dx = 0.0f;
    dy = 0.0f;
    rotation = m_rotationZ;
    const TKTransition& t = transition(side);
    if (!t.parsed)
        return;
    // A frame past the end of the file holds on its last frame. The inner max keeps the upper
    // bound at 0 or more, which std::clamp needs when the file has no frames.
    n = std::clamp(n, 0, std::max(fileFrames(t) - 1, 0));
    const TKP_Tag* chosen = nullptr;
    int passed = 0;
    // One placement tag is counted per frame of the transition, so n = 2 stops at the third. With
    // fewer placements the loop runs out and chosen is the last tag of whatever type, or null for
    // an empty file; the cast below then fails and the default placement is used, fully opaque.
    for (const auto& tag : t.parsed->tags()) {
        chosen = tag.get();
        if (tag->code() == kPlaceObject2Code && ++passed == n + 1)
            break;
    }
    TKP_Transform placement;
    placement.alpha = 255;
    if (const auto* place = dynamic_cast<const TKP_TagPlaceObject2*>(chosen))
        place->readTransform(placement);
    // The placement's alpha multiplies the caller's, with 255 as the neutral value: 255 with a
    // placement of 128 gives 128, and 128 with 128 gives 64.
    alpha = roundToInt(double(alpha) * placement.alpha / 255.0);
    dx = float(placement.x);
    dy = float(placement.y);
    // The absolute form leaves out the object's own scale and rotation, which getSwfLabel already
    // writes into the wrapper's label. The relative form combines them for getFrameTransform.
    if (absolute) {
        scale = float(placement.scale);
        rotation = roundToInt(placement.angle);
    } else {
        rotation = roundToInt(placement.angle) + m_rotationZ;
        scale = float(double(scale) * placement.scale);
    }
}

// Outputs outside a transition's window are left untouched, so the caller must fill them with the
// resting values first. Named transitions are applied before custom ones, and where two custom
// windows overlap the OUT values replace the IN values.
void TKBase::getTransitionTransform(int frame, bool absolute, float& dx, float& dy, int32_t& alpha,
                                    int32_t& rotation, float& scale) {
    const int f = frame;
    const float S = m_scale;
    const int32_t R = m_rotationZ;
    const int start = m_startFrame;
    const int end = m_endFrame;
    const double W = m_scene.movieWidth();
    const double H = m_scene.movieHeight();

    if (isNamed(m_in) && f >= start && f < start + m_in.duration)
        getNamedTransitionTransform(kTransitionIn, f - start, absolute, scale, rotation, alpha, dy,
                                    dx);
    // The window is the last duration frames of the life. With end = 100 and a duration of 10,
    // frames 91 to 100 map to file frames 0 to 9.
    if (isNamed(m_out) && f > end - m_out.duration && f <= end)
        getNamedTransitionTransform(kTransitionOut, f - (end - m_out.duration) - 1, absolute, scale,
                                    rotation, alpha, dy, dx);

    const int inD = m_in.duration;
    if (isCustom(m_in) && inD > 0 && f >= start && f < start + inD) {
        // k runs from 1 to inD, so the last IN frame already shows the resting state and the first
        // one has moved a step. g is the share of the full scale reached by then.
        const int k = f - start + 1;
        const double g = double(k) * S / inD;
        if (m_in.fade)
            alpha = roundToInt(double(k) / inD * 255.0);
        // Mode 1 shrinks from large to normal, mode 2 grows from small. With S = 1, inD = 10 and k
        // = 1 they give 1 + 0.9 * 8 = 8.2 and 0.1; both reach S at k = 10.
        if (m_in.scaleMode == 1)
            scale = float(S + (S - g) * 8.0);
        else if (m_in.scaleMode == 2)
            scale = float(g);
        // One full turn over the run, in whole degrees. The last frame uses R itself, not R + 360.
        if (m_in.spin)
            rotation = k < inD ? k * 360 / inD + R : R;
        // Directions 1 and 2 travel the movie's width, 3 and 4 its height. The offset is the
        // distance still to go, so it starts near a full width or height and is 0 at k = inD; 1
        // and 4 start on the negative side, 2 and 3 on the positive side.
        if (m_in.direction >= 1 && m_in.direction <= 4) {
            const double r = m_in.direction <= 2 ? W : H;
            const int32_t p = customMotion(m_in, r, inD, k);
            const int32_t ri = roundToInt(r);
            switch (m_in.direction) {
            case 1:
                dx = float(p - ri);
                break;
            case 2:
                dx = float(ri - p);
                break;
            case 3:
                dy = float(ri - p);
                break;
            default:
                dy = float(p - ri);
                break;
            }
        }
    }

    const int outD = m_out.duration;
    // This window lies one frame later than that of a named OUT and ends at end + 1. With end =
    // 100 and outD = 10, frames 92 to 101 give k = 1 to 10, and writeSwfFrame asks for frame + 1
    // to match.
    if (isCustom(m_out) && outD > 0 && f > end - outD + 1 && f <= end + 1) {
        const int k = f - (end - outD + 1);
        const double g = double(k) * S / outD;
        if (m_out.fade)
            alpha = roundToInt((1.0 - double(k) / outD) * 255.0);
        // The reverse of the IN scaling: mode 1 shrinks to 0 at k = outD, mode 2 grows to nine
        // times S.
        if (m_out.scaleMode == 1)
            scale = float(S - g);
        else if (m_out.scaleMode == 2)
            scale = float(S + g * 8.0);
        if (m_out.spin)
            rotation = k < outD ? k * 360 / outD + R : R;
        if (m_out.direction >= 1 && m_out.direction <= 4) {
            const double r = m_out.direction <= 2 ? W : H;
            // Passing outD - k runs the IN motion backwards: p falls from near r to 0 while the
            // offset grows from 0 to r. An accelerated exit therefore starts slowly and gains
            // speed.
            const int32_t p = customMotion(m_out, r, outD, outD - k);
            const int32_t ri = roundToInt(r);
            switch (m_out.direction) {
            case 1:
                dx = float(ri - p);
                break;
            case 2:
                dx = float(p - ri);
                break;
            case 3:
                dy = float(p - ri);
                break;
            default:
                dy = float(ri - p);
                break;
            }
        }
    }
}

// Adds the transition at the current moment to values the caller has already set. They stay as
// they are when the scene is no slide, or when the slide is neither playing nor building.
void TKBase::getFrameTransform(float& dx, float& dy, float& scale, int32_t& rotationZ,
                               int32_t& opacity) {
    const TKSlide* slide = slideOf(m_scene);
    if (!slide || !slide->isPlayingOrBuilding())
        return;
    int frame = 0;
    // An object inside an event is timed by the scene's timeline playhead. While an event is being
    // edited the slide's other objects get no transition, and otherwise they follow the slide's
    // current frame.
    if (m_eventOwner)
        frame = m_scene.timelinePlayhead();
    else if (slide->isEditingEvent())
        return;
    else
        frame = slide->currentFrame();
    getTransitionTransform(frame, false, dx, dy, opacity, rotationZ, scale);
}

// ---- Wrapper sprites --------------------------------------------------------------------

bool TKBase::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                 FDTSprite& backgroundSprite) {
    (void)movie, (void)screenSprite, (void)backgroundSprite;
    // The base draws nothing. A false result makes writeSwfFrame skip the placement, and in an IN
    // run it suppresses all later transition tags of that plan.
    return false;
}

// Expects the drawn character's id in m_swfCharacterId and replaces it with the id of the outer
// sprite. A second call without a fresh character would wrap the wrapper again.
bool TKBase::defineBaseSprite(TKMovie& movie, double sx, double sy) {
    if (m_swfCharacterId == 0)
        return false;
    auto inner = std::make_unique<FDTSprite>(movie);
    inner->addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, 1,
                                                       m_swfCharacterId, FMatrix::identity(),
                                                       std::nullopt, 0, std::string(), 0));
    inner->addObject(std::make_unique<FCTFrameLabel>(getSwfLabel(sx, sy)));
    showFrame(*inner);
    // The id is read before the sprite is moved into the movie, because the pointer is empty
    // afterwards. The inner sprite goes in first, since a character must be defined before the
    // outer sprite places it.
    const uint16_t innerId = inner->characterId();
    movie.addObject(std::move(inner));
    movie.addObject(std::make_unique<FCTSymbolClass>(innerId, "scbase"));

    auto outer = std::make_unique<FDTSprite>(movie);
    outer->addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, 1, innerId,
                                                       FMatrix::identity(), std::nullopt, 0,
                                                       std::string(), 0));
    showFrame(*outer);
    m_swfCharacterId = outer->characterId();
    movie.addObject(std::move(outer));
    return true;
}

std::string TKBase::getSwfLabel(double sx, double sy) const {
    // Rotations around X and Z are written in the opposite sense, with the remainder turning 360
    // back into 0: 30 becomes 330, 0 stays 0. The Y rotation is written as stored.
    const int32_t rx = (360 - m_rotationX) % 360;
    const int32_t ry = m_rotationY;
    const int32_t rz = (360 - m_rotationZ) % 360;
    const bool turned = rx != 0 || ry != 0 || rz != 0;
    bool turn = turned;
    // For these kinds only a rotation sets the leading flag. The other kinds also set it for a
    // scale other than 1, or when the view beneath them turns or scales.
    const bool plainKind =
        (m_kind >= kKindShape && m_kind <= kKindButton) || m_kind == kKindZoomArea;
    if (!plainKind) {
        turn = turned || m_scale != 1.0f || sx != 1.0 || sy != 1.0;
        const TKSlide* slide = slideOf(m_scene);
        if (!turn && m_attached && slide) {
            // The wrapper also turns when the view of the recording it sits
            // on turns or scales at any frame of its life.
            const TKBase* timed = m_eventOwner ? m_eventOwner : this;
            // An object in an event is searched over its owner's life, because its own frames
            // count along the event. The sum is taken in 64 bits so that a late start cannot
            // overflow.
            const int32_t first = timed->m_startFrame;
            const int32_t last = int32_t(
                std::min<int64_t>(timed->m_endFrame, int64_t(first) + kMaxViewSearchFrames));
            for (int32_t f = first; f <= last && !turn; ++f) {
                const TKViewTransform v = slide->transformation().getTransformAt(f);
                turn = v.rotationX != 0.0f || v.rotationY != 0.0f || v.rotationZ != 0.0f ||
                       v.scale != 1.0f;
            }
        }
    }
    // An unattached object turned by 90 around Z at scale 1 gives "1,0,0,270,1000000,1000000,". An
    // attached one writes 0,0 for X and Y, though its rotation still counts for the flag.
    std::string label = turn ? "1," : "0,";
    label += m_attached ? "0,0" : std::to_string(rx) + "," + std::to_string(ry);
    label += "," + std::to_string(rz) + ",";
    label += std::to_string(roundToInt(double(m_scale) * sx * 1000000.0)) + ",";
    label += std::to_string(roundToInt(double(m_scale) * sy * 1000000.0)) + ",";
    return label;
}

// ---- Frame plan and frames ------------------------------------------------------------

void TKBase::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    (void)movie;
    // Depth, plan, size and centre set here are what writeSwfFrame and defineEventSwf read, so the
    // plan must be built before either runs. Resetting m_inDefineState makes the next IN run
    // define its characters anew.
    m_swfDepth = firstDepth;
    m_inDefineState = 0;
    // Both ends belong to the life, hence the + 1: frames 5 to 9 give 5 entries. An end before the
    // start gives an empty plan.
    const int64_t size =
        std::clamp<int64_t>(int64_t(m_endFrame) - m_startFrame + 1, 0, kMaxPlanFrames);
    m_framePlan.assign(size_t(size), TKFramePlanEntry{});

    m_swfWidth = m_bounds.right - m_bounds.left;
    m_swfHeight = m_bounds.bottom - m_bounds.top;
    m_swfCenterX = roundToInt(double(m_swfWidth) / 2 + m_bounds.left);
    m_swfCenterY = roundToInt(double(m_swfHeight) / 2 + m_bounds.top);
    // Bounds of an unattached object are measured from the middle of the movie, while placements
    // count from its corner. A width of 1280 adds 640.
    if (!m_attached) {
        m_swfCenterX += roundToInt(m_scene.movieWidth() / 2.0);
        m_swfCenterY += roundToInt(m_scene.movieHeight() / 2.0);
    }
    if (size == 0)
        return;

    int64_t next = 0; // the entry after the IN run
    const bool inFile = isNamed(m_in) && m_in.parsed;
    if (isCustom(m_in) || inFile) {
        const int64_t n = isCustom(m_in) ? m_in.duration : fileFrames(m_in);
        for (int64_t j = 0; j < n && m_startFrame + j <= m_endFrame && j < size; ++j)
            m_framePlan[size_t(j)].action = TKFramePlanEntry::kTransitionIn;
        // The OUT run may start here at the earliest. IN lengths longer than the life are cut to
        // size.
        next = std::min<int64_t>(std::max<int64_t>(n, 0), size);
    } else {
        // No transition, or a named one whose file was not parsed: the object appears whole on its
        // first frame.
        m_framePlan[0].action = TKFramePlanEntry::kPlace;
        next = 1;
    }

    const bool outFile = isNamed(m_out) && m_out.parsed;
    if (isCustom(m_out) || outFile) {
        const int64_t n = isCustom(m_out) ? m_out.duration : fileFrames(m_out);
        // The run is set against the end of the life. With size 100 and n = 10 it covers entries
        // 91 to 99, and the last of these becomes the removal below. In a short life, say size 5
        // with next = 3, it starts at 3 and leaves the IN frames alone.
        const int64_t from = size > next + n - 1 ? size - n + 1 : next;
        for (int64_t j = from; j < from + n && j < size; ++j)
            if (j >= 0)
                m_framePlan[size_t(j)].action = TKFramePlanEntry::kTransitionOut;
        m_framePlan.back().action = TKFramePlanEntry::kRemove;
        return;
    }
    int32_t sceneLength = 0;
    // While this slide is being built its length comes from the build state. Without a slide the
    // length stays 0.
    if (const TKMovieBuildState* build = movieBuild(); build && build->scene == slideOf(m_scene))
        sceneLength = build->sceneLength;
    else if (const TKSlide* slide = slideOf(m_scene))
        sceneLength = slide->frames().getLength();
    // An object that lasts exactly to the end of the scene gets no removal of its own.
    if (sceneLength != m_endFrame)
        m_framePlan.back().action = TKFramePlanEntry::kRemove;
}

// Frames must be written in rising order: the first tag puts the character at its depth, and later
// ones only move or remove what is there.
void TKBase::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                           FDTSprite& backgroundSprite) {
    // frameIndex counts from 0, while start and end frames count from 1. Frames beyond a shortened
    // plan are ignored just below.
    const int64_t frame = int64_t(frameIndex) + 1;
    if (frame < m_startFrame || frame > m_endFrame)
        return;
    const int64_t j = frame - m_startFrame;
    if (j >= int64_t(m_framePlan.size()))
        return;
    FDTSprite& target = m_attached ? backgroundSprite : screenSprite;
    const TKFramePlanEntry& entry = m_framePlan[size_t(j)];

    switch (entry.action) {
    case TKFramePlanEntry::kPlace:
        // The call must come first in the condition, since it is what sets m_swfCharacterId for
        // the placement.
        if (defineSwfCharacters(movie, screenSprite, backgroundSprite) && m_swfCharacterId != 0)
            target.addObject(std::make_unique<FCTPlaceObject3>(
                false, false, true, false, m_swfDepth, m_swfCharacterId,
                FMatrix::translation(Twips::fromPixels(m_swfCenterX),
                                     Twips::fromPixels(m_swfCenterY)),
                std::nullopt, 0, std::string(), 0));
        break;
    case TKFramePlanEntry::kMove:
        target.addObject(std::make_unique<FCTPlaceObject2>(
            false, false, false, true, m_swfDepth, 0,
            FMatrix::translation(Twips::fromPixels(roundToInt(entry.x)),
                                 Twips::fromPixels(roundToInt(entry.y))),
            std::nullopt, 0, std::string(), 0));
        break;
    case TKFramePlanEntry::kRemove:
        // The object may take several depths in a row, and defineSwfCharacters is handed both
        // sprites, so the depths are cleared in both and not just in the target.
        for (int d = 0; d < m_depthCount; ++d) {
            const uint16_t depth = uint16_t(m_swfDepth + d);
            screenSprite.addObject(std::make_unique<FCTRemoveObject2>(depth));
            backgroundSprite.addObject(std::make_unique<FCTRemoveObject2>(depth));
        }
        break;
    case TKFramePlanEntry::kTransitionIn:
    case TKFramePlanEntry::kTransitionOut: {
        const bool in = entry.action == TKFramePlanEntry::kTransitionIn;
        // 0 means not tried, 1 defined and -1 failed. The characters are defined on the first IN
        // frame only; an OUT run reuses those of the IN run or of the plain placement.
        if (in && m_inDefineState == 0)
            m_inDefineState = defineSwfCharacters(movie, screenSprite, backgroundSprite) ? 1 : -1;
        if (m_inDefineState == -1 || m_swfCharacterId == 0)
            break;
        const TKTransition& t = in ? m_in : m_out;
        float dx = 0.0f, dy = 0.0f, scale = 1.0f;
        int32_t alpha = 255, rotation = 0;
        // The values set just above are the resting state, which stays when no window matches. OUT
        // asks for the next frame because the custom window reaches to end + 1.
        getTransitionTransform(int(in ? frame : frame + 1), true, dx, dy, alpha, rotation, scale);
        // Custom scales include m_scale, which the wrapper's label already carries, so it is
        // divided out. With m_scale = 2, a growing IN at k = 5 of 10 gives 1.0, which becomes 0.5
        // here.
        if (isCustom(t) && t.scaleMode != 0 && m_scale != 0.0f)
            scale /= m_scale;
        // The matrix takes 16.16 fixed point: a scale of 0.5 is 32768. Huge scales end at the
        // int32_t limits.
        const Fixed16 s(truncToInt32(65536.0 * double(scale)));
        const FMatrix matrix(true, s, s, true, rotation, rotation,
                             Twips::fromPixels(int64_t(roundToInt(dx)) + m_swfCenterX),
                             Twips::fromPixels(int64_t(roundToInt(dy)) + m_swfCenterY));
        const FCXFormWAlpha cxform(false, true, Fixed8(255), Fixed8(255), Fixed8(255),
                                   Fixed8(std::clamp(alpha, -32768, 32767)), 0, 0, 0, 0);
        // Only the first IN frame brings the character in. All others update the one at this depth
        // and so pass character id 0.
        const bool place = in && j == 0;
        auto tag = std::make_unique<FCTPlaceObject3>(false, false, place, !place, m_swfDepth,
                                                     place ? m_swfCharacterId : uint16_t(0), matrix,
                                                     cxform, 0, std::string(), 0);
        if (isCustom(t) && t.blur && t.duration > 0) {
            // Movement along one axis blurs along that axis only; without a direction both are
            // blurred.
            double bx = 200.0, by = 200.0;
            if (t.direction == 1 || t.direction == 2)
                by = 0.0;
            else if (t.direction == 3 || t.direction == 4)
                bx = 0.0;
            // Steps from the resting state, so blur fades out during IN and builds up during OUT.
            // For IN over 10 frames j = 0 gives 9 and a blur of 180, and j = 9 gives 0. For OUT
            // with end = 100, frame 99 gives 8 and 160. Negative counts are clamped to 0.
            const double left = in ? double(t.duration - j - 1)
                                   : double(t.duration - (int64_t(m_endFrame) - frame) - 1);
            auto blur = [&](double b) {
                return uint16_t(std::clamp(roundToInt(left * b / t.duration), 0, 65535));
            };
            tag->addFilter(std::make_unique<FBlurFilter>(blur(bx), blur(by)));
        }
        target.addObject(std::move(tag));
        break;
    }
    default:
        break;
    }
}

// ---- Events of interactive kinds ----------------------------------------------------------

void TKBase::defineEventSwf(TKMovie& movie, FDTSprite& screenSprite, FDTSprite& backgroundSprite,
                            int e) {
    if (e < 1 || e > kEventCount)
        return;
    TKEvent& ev = event(e);
    const std::vector<TKBase*> children = ev.children;
    const int32_t length = ev.lengthFrames();
    const TKClickAction action = ev.action;
    TKMovieBuildState* build = movieBuild();

    // The movie frame on which this object's life ends, counted over the scenes before it: base
    // 100, 10 transition frames and end 50 give 160. Without a build it stays empty.
    const std::string continueFrame =
        build ? std::to_string(int64_t(build->sceneBaseFrame) + build->sceneTransitionFrames +
                               m_endFrame)
              : std::string();
    const TKActionLabelFields fields = objectActionFields(
        action, continueFrame, build ? build->scenes : std::vector<TKSlide*>(), movie);

    const auto effectFile = effectFilePath(ev.effect, scene().context().folders().effectsFolder);
    std::error_code ec;
    const bool hasEffect = effectFile && std::filesystem::is_regular_file(*effectFile, ec);
    // Fields are divided by "$p$" and their order is fixed. The fifth carries the action's value
    // for the failure event only and "1" otherwise; the sixth is "y" only when the effect file
    // exists and its loop setting is 0.
    const std::string label = std::to_string(action.code) + "$p$" + fields.p1 + "$p$" + fields.p2 +
                              "$p$" + (ev.audioClips.empty() ? "n" : "y") + "$p$" +
                              (e == kEventFailure ? std::to_string(action.value) : "1") + "$p$" +
                              (hasEffect && ev.effectLoop == 0 ? "y" : "n") + "$p$";
    const std::string a = std::to_string(screenSprite.characterId());
    const std::string b = std::to_string(backgroundSprite.characterId());
    // Each sprite names its own id first and its partner's second. The two are given the same
    // number of frames throughout, except as their callers may add.
    screenSprite.addObject(std::make_unique<FCTFrameLabel>(label + a + "$p$" + b + "$sc$"));
    backgroundSprite.addObject(std::make_unique<FCTFrameLabel>(label + b + "$p$" + a + "$sc$"));
    showFrame(screenSprite);
    showFrame(backgroundSprite);

    if (hasEffect) {
        auto effect = std::make_unique<TKP_TagDefineSprite>();
        if (Status loaded = effect->loadFromFile(*effectFile); loaded) {
            ConversionList conversion;
            // The effect's ids may clash with those already used in the movie, so they are
            // renumbered before it is added.
            effect->remapCharacterIds(conversion, movie);
            const TKP_Parser* inner = effect->parser();
            const int effectWidth = inner ? inner->getWidth() : 0;
            const int effectHeight = inner ? inner->getHeight() : 0;
            const int effectFrames = inner ? inner->frameCount() : 0;
            // Id and sizes are read before the effect is moved away. From here m_swfCharacterId
            // names the effect and no longer the object's own character.
            m_swfCharacterId = effect->newId();
            movie.addObject(std::move(effect));
            const double s = m_scale;
            const double fx = effectWidth > 0 ? m_swfWidth / effectWidth * s : s;
            const double fy = effectHeight > 0 ? m_swfHeight / effectHeight * s : s;
            // The corner is the object's centre less half its scaled size, converted to twips.
            // Centre and size come from this object's own buildFramePlan.
            const FMatrix matrix(
                true, Fixed16::fromDouble(fx), Fixed16::fromDouble(fy), false, 0, 0,
                Twips(roundToInt((m_swfCenterX - s * m_swfWidth / 2) * Twips::kPerPixel)),
                Twips(roundToInt((m_swfCenterY - s * m_swfHeight / 2) * Twips::kPerPixel)));
            const FCXFormWAlpha identity(false, true, Fixed8(256), Fixed8(256), Fixed8(256),
                                         Fixed8(256), 0, 0, 0, 0);
            FDTSprite& holder = m_attached ? backgroundSprite : screenSprite;
            // Depth 3 lies below the children, whose depths start at 4.
            holder.addObject(std::make_unique<FCTPlaceObject2>(
                false, false, true, false, 3, m_swfCharacterId, matrix, identity, 0, "effect", 0));
            // Starts at 1 because the effect's last frame falls on the frame written next. A
            // ten-frame effect adds nine frames here.
            for (int k = 1; k < effectFrames; ++k) {
                showFrame(screenSprite);
                showFrame(backgroundSprite);
            }
        } else {
            // The event goes on without the effect; only the report tells of it.
            movie.reportError("The effect movie " + effectFile->string() +
                              " cannot be read: " + loaded.message());
        }
    }

    // An event with no length still gets two empty frames in each sprite after the label frame.
    if (length < 1) {
        showFrame(screenSprite);
        showFrame(screenSprite);
        showFrame(backgroundSprite);
        showFrame(backgroundSprite);
        return;
    }

    // Each layer has three depths to itself: layer 0 starts at 4 and layer 1 at 7. An index of -1
    // counts as 0. All plans are ready before the first frame is written.
    for (TKBase* child : children)
        child->buildFramePlan(movie, uint16_t(3 * std::max(child->getLayerIndex(), 0) + 4));

    m_eventAudioFirst = 1;
    TKAudioMixer mixer;
    mixer.setFolder(m_scene.workingFolder());
    mixer.clear();
    for (const auto& clip : ev.audioClips) {
        const auto* timed = dynamic_cast<const TKAudioClip*>(clip.get());
        const std::filesystem::path file = clip->getFileName();
        // Clips of another type or without a file are left out of the mix. The + 1 below moves
        // their frames on by one.
        if (!timed || file.empty())
            continue;
        mixer.addClip(file.filename().string(), timed->startFrame() + 1, clip->endFrame() + 1);
    }
    for (int32_t i = 0; i < length; ++i) {
        if (!ev.audioClips.empty()) {
            // The mixer may clear the flag, and the member carries the result to the next frame.
            bool headPending = m_eventAudioFirst != 0;
            mixer.writeFrame(movie, i, headPending, screenSprite);
            m_eventAudioFirst = headPending ? 1 : 0;
        }
        bool pause = false;
        for (TKBase* child : children) {
            child->writeSwfFrame(movie, i, screenSprite, backgroundSprite);
            // The test comes after the write, so an earlier pause never keeps a later child from
            // being written. Frames count from 1 here and from 0 in the call above.
            pause = pause || objectNeedsSpeechPause(*child, i + 1);
        }
        if (pause) {
            // The label must precede showFrame to belong to this frame. One label serves however
            // many children need the pause.
            screenSprite.addObject(std::make_unique<FCTFrameLabel>("s$sc$"));
            backgroundSprite.addObject(std::make_unique<FCTFrameLabel>("s$sc$"));
        }
        showFrame(screenSprite);
        showFrame(backgroundSprite);
    }
    // A closing frame without new tags follows the timeline, so an event of length 20 with no
    // effect gives 22 frames.
    showFrame(screenSprite);
    showFrame(backgroundSprite);
}

} // namespace sc
