// SPDX-License-Identifier: GPL-3.0-or-later
// A zoom area in the movie: the dimming rectangle, the cover over the
// source, the framed picture in its "sczoom" sprite, and for a zoom area on
// the screen the "sczoommanager" wrapper that plays the zoom motion.
#include "objects/zoom_area.h"

#include "common/frame_store.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/action_labels.h"
#include "model/movie_build_state.h"
#include "model/slide.h"
#include "objects/swf_placing.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Builds the movie content of a zoom area in three stages that must run in order. buildFramePlan
// settles what each frame does and where the motion begins and ends, defineSwfCharacters writes
// the shapes, the picture sprite and its wrappers, and writeSwfFrame puts the dimming and the
// cover on the timeline. They share members: the plan clears the shape ids and step counters,
// defining fills in ids and depths, and the frames read them. An attached area goes to the
// background sprite and moves by computed transforms, while a zooming area on the screen passes
// its motion as numbers in a frame label.
constexpr uint16_t kCursorClipDepth = 10;
// Alpha multiplier of a colour transform that leaves the alpha as it is.
constexpr int32_t kFullAlpha = 256;

bool isZoomIn(const TKTransition& t) {
    return t.name == "zoom in";
}

bool isZoomOut(const TKTransition& t) {
    return t.name == "zoom out";
}

// The alpha byte is masked off and the rest written in decimal, so 0xFFFF0000 becomes "16711680".
std::string rgbText(uint32_t argb) {
    return std::to_string(argb & 0xFFFFFFu);
}

// A tag added after this one belongs to the sprite's next frame, so it has to come after
// everything the frame shows.
void showFrame(FDTSprite& sprite) {
    sprite.addObject(std::make_unique<FCTShowFrame>());
}

// 256 is 1.0 in 8.8 fixed point, so the colours pass unchanged and an alpha of 128 halves the
// opacity. The clamp keeps the multiplier from going below zero or brightening the shape.
FCXFormWAlpha alphaTransform(int32_t alpha) {
    return FCXFormWAlpha(false, true, Fixed8(256), Fixed8(256), Fixed8(256),
                         Fixed8(std::clamp(alpha, 0, kFullAlpha)), 0, 0, 0, 0);
}

} // namespace

// ---- Zoom targets ---------------------------------------------------------------------------

void TKZoomArea::zoomTarget(int32_t frame, float& x, float& y, float& scale) const {
    // These neutral values are the answer when the area has no slide.
    x = 0.0f;
    y = 0.0f;
    scale = 1.0f;
    TKSlide* s = slide();
    if (!s)
        return;
    const PixelRect v = s->transformation().getTransformAt(frame).viewRect;
    int fw = 0, fh = 0;
    s->frames().getFrameSizeAt(frame, fw, fh);
    // The view centre is the origin of the result. With a centre of 960 and a zoom k of 0.5, a
    // source from 100 to 300 gets the edges -430 and -330, hence x = -380.
    const int32_t cx = roundToInt((double(v.left) + v.right) / 2);
    const int32_t cy = roundToInt((double(v.top) + v.bottom) / 2);
    const double k = viewZoom(fw, v);
    // Each edge is rounded to a whole pixel before averaging, as in placeCover, so the zoom target
    // and the cover agree on where the source lies.
    const double l = roundToInt((m_sourceRect.left - cx) * k);
    const double t = roundToInt((m_sourceRect.top - cy) * k);
    const double r = roundToInt((m_sourceRect.right - cx) * k);
    const double b = roundToInt((m_sourceRect.bottom - cy) * k);
    x = float((l + r) / 2);
    y = float((t + b) / 2);
    // The picture inside the sprite already carries m_scale, so it is divided out here: k = 0.5
    // with m_scale = 2 gives 0.25. A zero m_scale skips the division.
    scale = m_scale != 0.0f ? float(k / m_scale) : float(k);
}

// ---- Frame plan -----------------------------------------------------------------------------

void TKZoomArea::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    // The base class comes first because m_framePlan is copied and rewritten below.
    TKBase::buildFramePlan(movie, firstDepth);
    // Leaves firstDepth + 1 for the dimming, which writeSwfFrame places at m_swfDepth - 1. With
    // firstDepth 20 the dimming lies at 21 and m_swfDepth is 22.
    m_swfDepth = uint16_t(firstDepth + 2);
    m_dimPlan.clear();
    m_dimAlpha = 0;
    // An id of 0 means that the shape is not defined; the frame code tests for it before placing
    // anything.
    m_dimShapeId = 0;
    m_coverShapeId = 0;
    m_lastViewRect = {};
    m_dimInCount = m_dimOutCount = m_dimInStep = m_dimOutStep = 0;
    if (m_style.outerOpacity > 0) {
        // The copy is taken before the zoom entries are wiped further down. The dimming therefore
        // still fades over the transition frames when the object itself is placed at once.
        m_dimPlan = m_framePlan;
        for (const TKFramePlanEntry& e : m_dimPlan) {
            m_dimInCount += e.action == TKFramePlanEntry::kTransitionIn ? 1 : 0;
            m_dimOutCount += e.action == TKFramePlanEntry::kTransitionOut ? 1 : 0;
        }
    }
    m_inFirst = m_inLast = m_outFirst = m_outLast = 0;
    // The end points come from the views at the first and last frame. An attached area keeps its
    // transition entries in the plan, since getNamedTransitionTransform supplies the motion step
    // by step.
    if (m_attached) {
        zoomTarget(timed().startFrame(), m_zoomInX, m_zoomInY, m_zoomInScale);
        zoomTarget(timed().endFrame(), m_zoomOutX, m_zoomOutY, m_zoomOutScale);
        return;
    }
    for (size_t i = 0; i < m_framePlan.size(); ++i) {
        // Positions count from 1 so that 0 can mean "no such frame", which zoomManagerLabel relies
        // on.
        const int32_t position = int32_t(i) + 1;
        if (m_framePlan[i].action == TKFramePlanEntry::kTransitionIn) {
            if (m_inFirst == 0)
                m_inFirst = position;
            m_inLast = position;
        } else if (m_framePlan[i].action == TKFramePlanEntry::kTransitionOut) {
            if (m_outFirst == 0)
                m_outFirst = position;
            m_outLast = position;
        }
    }
    // The zoom manager plays the motion; the object is placed at once.
    if (isZoomIn(m_in) && !m_framePlan.empty()) {
        // The positions were collected above because this loop erases the entries they come from.
        for (TKFramePlanEntry& e : m_framePlan)
            if (e.action == TKFramePlanEntry::kTransitionIn)
                e.action = TKFramePlanEntry::kNothing;
        // Set after the loop, which has just cleared the first entry too: In, In, In, Nothing ends
        // up as Place, Nothing, Nothing, Nothing.
        m_framePlan.front().action = TKFramePlanEntry::kPlace;
    }
    if (isZoomOut(m_out))
        for (TKFramePlanEntry& e : m_framePlan)
            if (e.action == TKFramePlanEntry::kTransitionOut)
                e.action = TKFramePlanEntry::kNothing;
}

void TKZoomArea::getNamedTransitionTransform(int side, int n, bool absolute, float& scale,
                                             int32_t& rotation, int32_t& alpha, float& dy,
                                             float& dx) {
    // Only an attached area with the matching zoom transition is handled here; the other cases go
    // to the base class, which is also the sole user of "absolute".
    const TKTransition& t = transition(side);
    const bool in = side == kTransitionIn;
    if (!m_attached || (in ? !isZoomIn(t) : !isZoomOut(t))) {
        TKBase::getNamedTransitionTransform(side, n, absolute, scale, rotation, alpha, dy, dx);
        return;
    }
    alpha = 255;
    dx = 0.0f;
    dy = 0.0f;
    scale = 1.0f;
    rotation = 0;
    // A zero duration keeps the neutral values and avoids dividing by zero below.
    const int32_t d = t.duration;
    if (d == 0)
        return;
    // Steps arrive counted from 0, so n = d - 1 gives e = d and lands exactly on the end of the
    // motion.
    const double e = double(n) + 1;
    const double cx = m_swfCenterX, cy = m_swfCenterY;
    // Turns the opposite of the object's angle into the shortest way round. The second remainder
    // is needed because C++ keeps the sign of a negative one: 400 gives -40, then 320, and r
    // becomes -40.
    const int32_t g = ((360 - m_rotationZ) % 360 + 360) % 360;
    const double r = g <= 180 ? g : g - 360;
    if (in) {
        // Runs from the zoom target to the object's own place. With a target of -380, a centre of
        // 20 and ten steps, dx starts at -360 and ends at 0.
        dx = float((m_zoomInX - cx) - e * (m_zoomInX - cx) / d);
        dy = float((m_zoomInY - cy) - e * (m_zoomInY - cy) / d);
        scale = float(m_zoomInScale + e * (1.0 - m_zoomInScale) / d);
        rotation = truncToInt(r - e * r / d);
        // Sets the end values outright, so that rounding in the division cannot leave the scale
        // slightly off 1.
        if (e >= d) {
            scale = 1.0f;
            rotation = 0;
        }
    } else {
        // The reverse motion, from the object's place to the target. With a target scale of 0.25
        // and four steps, n = 1 gives 1 - 2 * 0.75 / 4 = 0.625.
        dx = float(e * (m_zoomOutX - cx) / d);
        dy = float(e * (m_zoomOutY - cy) / d);
        scale = float(1.0 - e * (1.0 - m_zoomOutScale) / d);
        rotation = truncToInt(e * r / d);
    }
}

// ---- Labels ---------------------------------------------------------------------------------

std::string TKZoomArea::zoomLabel() const {
    // Fields follow in a fixed order, each closed by a comma, after the text of getSwfLabel. A
    // border of 3 in red, no glow, glow colour 0 and no live picture add "3,16711680,0,0,0,".
    std::string label = getSwfLabel(1.0, 1.0);
    label += std::to_string(m_style.borderWidth) + ",";
    label += rgbText(m_style.borderColor) + ",";
    label += m_style.glow ? "1," : "0,";
    label += rgbText(m_style.glowColor) + ",";
    // The number of fields depends on the flag: 1 is followed by the source's left and top, 0 by
    // nothing.
    if (m_live && !m_eventOwner)
        label += "1," + std::to_string(m_sourceRect.left) + "," +
                 std::to_string(m_sourceRect.top) + ",";
    else
        label += "0,";
    return label;
}

std::string TKZoomArea::zoomManagerLabel() const {
    // Yields 26 whole numbers in every case: two flags, two frame ranges, the object's centre, and
    // nine values for each of the two views. Missing parts are still written, so that the
    // positions of later fields do not shift.
    std::string label;
    auto add = [&label](int64_t v) { label += std::to_string(v) + ","; };
    add(isZoomIn(m_in) ? 1 : 0);
    add(isZoomOut(m_out) ? 1 : 0);
    int32_t shift = 0;
    // Areas without an event owner are moved on by the frames of the scene transition.
    if (!m_eventOwner)
        if (const TKMovieBuildState* build = movieBuild())
            shift = build->sceneTransitionFrames;
    auto pair = [&](int32_t first, int32_t last) {
        if (first == 0) {
            add(0);
            add(0);
            return;
        }
        // From a position in the plan to a frame number: positions 1 to 10 of an area starting at
        // frame 50 give 50 and 59, plus the shift.
        add(int64_t(first) + m_startFrame - 1 + shift);
        add(int64_t(last) + m_startFrame - 1 + shift);
    };
    pair(m_inFirst, m_inLast);
    pair(m_outFirst, m_outLast);
    const double w = m_bounds.width(), h = m_bounds.height();
    // Positions, angles and scales are sent in thousandths to keep their fractions: left 100 and
    // width 201 give a centre of 200500.
    add(roundToInt((w / 2 + m_bounds.left) * 1000));
    add(roundToInt((h / 2 + m_bounds.top) * 1000));
    TKSlide* s = slide();
    for (const int32_t frame : {timed().startFrame(), timed().endFrame()}) {
        TKViewTransform v;
        int fw = 0, fh = 0;
        if (s) {
            v = s->transformation().getTransformAt(frame);
            s->frames().getFrameSizeAt(frame, fw, fh);
        }
        const PixelRect& V = v.viewRect;
        // Unlike in zoomTarget, the centres are not rounded here, so half pixels reach the label.
        const double dxs = (double(m_sourceRect.left) + m_sourceRect.right) / 2 -
                           (double(V.left) + V.right) / 2;
        const double dys = (double(m_sourceRect.top) + m_sourceRect.bottom) / 2 -
                           (double(V.top) + V.bottom) / 2;
        add(roundToInt(dxs * 1000));
        add(roundToInt(dys * 1000));
        add(roundToInt(-double(v.rotationX) * 1000));
        add(roundToInt(double(v.rotationY) * 1000));
        add(roundToInt(-double(v.rotationZ) * 1000));
        add(roundToInt(viewZoom(fw, V) * v.scale * 1000));
        // Maps 0..255 to 0..1000; an alpha of 128 is written as 502.
        add(roundToInt(double(v.alpha) * 1000 / 255));
        add(roundToInt(double(v.offsetX) * 1000));
        add(roundToInt(double(v.offsetY) * 1000));
    }
    return label;
}

// ---- Characters -----------------------------------------------------------------------------

bool TKZoomArea::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                     FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    TKSlide* s = slide();
    TKMovieBuildState* build = movieBuild();
    const bool grey = build && build->grayscale;

    if (m_style.outerOpacity > 0) {
        // On the screen the rectangle starts at the movie's corner. An attached one is centred on
        // the origin, as the background's coordinates are: a 1920 by 1080 frame gives -960..960
        // and -540..540.
        PixelRect rect{0, 0, m_scene.movieWidth(), m_scene.movieHeight()};
        if (m_attached && s) {
            int w = 0, h = 0;
            s->frames().getFrameSizeAt(timed().startFrame(), w, h);
            rect = {-roundToInt(w / 2.0), -roundToInt(h / 2.0), roundToInt(w / 2.0),
                    roundToInt(h / 2.0)};
        }
        m_dimShapeId = movie.addRectangleShape(rect, 0, m_style.outerColor,
                                               uint8_t(m_style.outerOpacity), 0);
    }

    const int32_t sw = m_sourceRect.width(), sh = m_sourceRect.height();
    if (m_cover) {
        // Centred on the origin, so that the matrix in placeCover can scale it about its middle
        // and then move it.
        const PixelRect rect{-roundToInt(sw / 2.0), -roundToInt(sh / 2.0), roundToInt(sw / 2.0),
                             roundToInt(sh / 2.0)};
        m_coverShapeId = movie.addRectangleShape(rect, 0, m_coverColor, 255, 0);
        if (m_eventOwner) {
            // Computed as int and held at 1 or more: an owner at depth 1 would otherwise wrap
            // round to a huge unsigned depth.
            m_coverDepth = uint16_t(std::max<int>(m_eventOwner->swfDepth() - 2, 1));
        } else if (s) {
            // One depth per covering zoom area above the recorded pictures,
            // in the order of the scene's list.
            int index = 0;
            for (const TKBase* z : s->zoomAreas()) {
                if (z == this)
                    break;
                // Zoom areas that do not cover the recording take no depth, so with one covering
                // area ahead of this one the index is 1.
                if (const auto* c = dynamic_cast<const TKSwfZoomCover*>(z);
                    c && c->coversRecording())
                    ++index;
            }
            m_coverDepth = uint16_t(s->swfState().imageDepthTop + index);
        }
    }

    // The framed picture: the source cut out of the start picture.
    const QImage start = startPicture();
    // Stays 0 when there is no start picture or the source is empty; the sprite is then written
    // with its label but without a picture.
    uint16_t pictureId = 0;
    if (!start.isNull() && sw > 0 && sh > 0) {
        const QImage cut = start.copy(m_sourceRect.left, m_sourceRect.top, sw, sh)
                               .convertToFormat(QImage::Format_ARGB32);
        pictureId = movie.addBitmap256(cut, -(sw / 2), -(sh / 2), std::string(), grey, nullptr);
    }

    auto zoom = std::make_unique<FDTSprite>(movie);
    if (pictureId != 0) {
        // The magnification is the object's scale, given to the picture so
        // that the border the runtime draws around it keeps its width.
        const Fixed16 k(truncToInt(65536.0 * double(m_scale)));
        zoom->addObject(placeNewCharacter(
            1, pictureId, FMatrix(true, k, k, false, 0, 0, Twips(0), Twips(0))));
    }
    zoom->addObject(std::make_unique<FCTFrameLabel>(zoomLabel()));
    if (m_live && !m_eventOwner && build && build->sceneCursor) {
        const uint16_t clip = build->sceneCursor->writeZoomAreaSwf(
            movie, m_startFrame - 1, m_sourceRect, m_number, m_endFrame - 1);
        // A clip id of 0 means that there is no cursor to show.
        if (clip != 0) {
            movie.addObject(std::make_unique<FCTSymbolClass>(clip, "sczoomcursors"));
            zoom->addObject(placeNewCharacter(kCursorClipDepth, clip, std::nullopt));
        }
    }
    showFrame(*zoom);
    // The id is read before the move, which leaves the pointer null. The sprite then enters the
    // movie ahead of the wrapper that refers to it.
    const uint16_t zoomId = zoom->characterId();
    movie.addObject(std::move(zoom));
    movie.addObject(std::make_unique<FCTSymbolClass>(zoomId, "sczoom"));

    auto wrapper = std::make_unique<FDTSprite>(movie);
    wrapper->addObject(placeNewCharacter(1, zoomId, std::nullopt));
    // An attached area gets its motion from the frame plan, so it needs no manager.
    const bool managed = !m_attached && (isZoomIn(m_in) || isZoomOut(m_out));
    if (managed)
        wrapper->addObject(std::make_unique<FCTFrameLabel>(zoomManagerLabel()));
    showFrame(*wrapper);
    const uint16_t wrapperId = wrapper->characterId();
    movie.addObject(std::move(wrapper));
    if (!managed) {
        m_swfCharacterId = wrapperId;
        return true;
    }
    movie.addObject(std::make_unique<FCTSymbolClass>(wrapperId, "sczoommanager"));
    // The class is bound to the wrapper, and the character that the frames place is a plain sprite
    // around it.
    auto outer = std::make_unique<FDTSprite>(movie);
    outer->addObject(placeNewCharacter(1, wrapperId, std::nullopt));
    showFrame(*outer);
    m_swfCharacterId = outer->characterId();
    movie.addObject(std::move(outer));
    return true;
}

// ---- Frames ---------------------------------------------------------------------------------

void TKZoomArea::placeCover(FDTSprite& sprite, int32_t frame, bool place) {
    TKSlide* s = slide();
    if (!s || m_coverShapeId == 0)
        return;
    const PixelRect v = s->transformation().getTransformAt(frame).viewRect;
    // A placed object stays on the display list, so a new tag is needed only when the view has
    // changed.
    if (!place && v == m_lastViewRect)
        return;
    m_lastViewRect = v;
    int fw = 0, fh = 0;
    s->frames().getFrameSizeAt(frame, fw, fh);
    PixelRect i{std::max(m_sourceRect.left, v.left), std::max(m_sourceRect.top, v.top),
                std::min(m_sourceRect.right, v.right), std::min(m_sourceRect.bottom, v.bottom)};
    // A source outside the view would give a negative width and so a mirrored cover. For a source
    // 0..100 and a view 200..800 the right edge is raised to 200, and the horizontal scale becomes
    // 0.
    if (i.right < i.left)
        i.right = i.left;
    if (i.bottom < i.top)
        i.bottom = i.top;
    const int32_t cx = roundToInt((double(v.left) + v.right) / 2);
    const int32_t cy = roundToInt((double(v.top) + v.bottom) / 2);
    const double k = viewZoom(fw, v);
    const double l = roundToInt((i.left - cx) * k), t = roundToInt((i.top - cy) * k);
    const double r = roundToInt((i.right - cx) * k), b = roundToInt((i.bottom - cy) * k);
    const int32_t sw = m_sourceRect.width(), sh = m_sourceRect.height();
    // The shape has the full source size, so the scale covers both zoom and clipping: a 200 pixel
    // source, half visible at k = 0.5, shows 50 pixels and gives 0.25.
    const double sx = sw != 0 ? (r - l) / sw : 0.0;
    const double sy = sh != 0 ? (b - t) / sh : 0.0;
    const FMatrix matrix(true, Fixed16(truncToInt(65536.0 * sx)), Fixed16(truncToInt(65536.0 * sy)),
                         false, 0, 0, Twips::fromPixels(roundToInt((l + r) / 2)),
                         Twips::fromPixels(roundToInt((t + b) / 2)));
    // The first call places the shape by its id; later ones pass id 0 with the move flag and
    // change only the matrix at that depth.
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, place, !place, m_coverDepth,
                                                       place ? m_coverShapeId : uint16_t(0),
                                                       matrix, std::nullopt, 0, std::string(), 0));
}

void TKZoomArea::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                               FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    // frameIndex counts from 0, while m_startFrame and m_endFrame count from 1 and are both
    // included.
    const int64_t frame = int64_t(frameIndex) + 1;
    if (frame < m_startFrame || frame > m_endFrame)
        return;
    const int64_t j = frame - m_startFrame;
    FDTSprite& target = m_attached ? backgroundSprite : screenSprite;
    const uint16_t dimDepth = uint16_t(m_swfDepth - 1);

    if (m_style.outerOpacity > 0 && j < int64_t(m_dimPlan.size()) && m_dimShapeId != 0) {
        switch (m_dimPlan[size_t(j)].action) {
        case TKFramePlanEntry::kPlace:
            target.addObject(placeNewCharacter(dimDepth, m_dimShapeId, FMatrix::identity()));
            break;
        case TKFramePlanEntry::kRemove:
            target.addObject(std::make_unique<FCTRemoveObject2>(dimDepth));
            break;
        case TKFramePlanEntry::kTransitionIn: {
            // Counted in steps so that the last one reaches full opacity.
            ++m_dimInStep;
            // With four fade frames the alpha runs 64, 128, 192, 256.
            m_dimAlpha = roundToInt(double(m_dimInStep) * kFullAlpha /
                                    double(std::max(m_dimInCount, 1)));
            // The first frame has to bring in the shape; later ones only alter the alpha of what
            // already lies at this depth.
            const bool place = j == 0;
            target.addObject(std::make_unique<FCTPlaceObject3>(
                false, false, place, !place, dimDepth, place ? m_dimShapeId : uint16_t(0),
                FMatrix::identity(), alphaTransform(m_dimAlpha), 0, std::string(), 0));
            break;
        }
        case TKFramePlanEntry::kTransitionOut: {
            ++m_dimOutStep;
            // Counts down to zero: four frames give 192, 128, 64, 0.
            m_dimAlpha = kFullAlpha - roundToInt(double(m_dimOutStep) * kFullAlpha /
                                                 double(std::max(m_dimOutCount, 1)));
            target.addObject(std::make_unique<FCTPlaceObject3>(
                false, false, false, true, dimDepth, uint16_t(0), FMatrix::identity(),
                alphaTransform(m_dimAlpha), 0, std::string(), 0));
            break;
        }
        default:
            break;
        }
    }

    // The cover goes to the background sprite even for an area on the screen, because it hides the
    // source there. In between it follows the view unless the area has an event owner.
    if (m_cover && m_coverShapeId != 0) {
        if (frame == m_startFrame)
            placeCover(backgroundSprite, int32_t(frame), true);
        else if (frame == m_endFrame)
            backgroundSprite.addObject(std::make_unique<FCTRemoveObject2>(m_coverDepth));
        else if (!m_eventOwner)
            placeCover(backgroundSprite, int32_t(frame), false);
    }
}

} // namespace sc
