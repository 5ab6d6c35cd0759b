// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cursor_swf.h"

#include "common/colour_utils.h"
#include "common/frame_store.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/cursor_path.h"
#include "model/transform_points.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sc {

namespace {

// Largest disc radius in pixels; larger settings would not fit a shape.
constexpr int32_t kMaxHighlightRadius = 8000;

// Depths of the zoom-area copy: the highlight, the two click effects, then
// the pointer from 10 up.
constexpr uint16_t kZoomHighlightDepth = 1;
constexpr uint16_t kZoomClickDepth = 2;
constexpr uint16_t kZoomDoubleClickDepth = 3;
constexpr uint16_t kZoomPointerDepth = 10;

// The scale becomes 16.16 fixed point: 1.0 gives 65536 and 0.5 gives 32768. A scale of 0 shrinks
// the character to nothing while it keeps its place in the display list, which is how the code
// below hides a pointer without removing it.
FMatrix cursorMatrix(Twips x, Twips y, float scale) {
    const Fixed16 s(roundToInt(65536.0 * double(scale)));
    return FMatrix(true, s, s, false, 0, 0, x, y);
}

// Puts a new character on a depth. The depth must be free, so callers that reuse one call removeAt
// first.
void placeAt(FDTSprite& sprite, uint16_t characterId, uint16_t depth, const FMatrix& matrix) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(
        false, false, true, false, depth, characterId, matrix, std::nullopt, 0, std::string(), 0));
}

// Changes only the matrix of what already sits at the depth. The character id is 0 because the
// flags say that none is given, so the placed character stays.
void moveAt(FDTSprite& sprite, uint16_t depth, const FMatrix& matrix) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, false, true, depth, 0, matrix,
                                                       std::nullopt, 0, std::string(), 0));
}

void removeAt(FDTSprite& sprite, uint16_t depth) {
    sprite.addObject(std::make_unique<FCTRemoveObject2>(depth));
}

// The top-left corner of a point's picture at (x, y) of the hot spot.
void loseHotSpot(const TKCursors& cursors, const TKPoint& point, int32_t& x, int32_t& y) {
    // A point whose picture index is out of range leaves x and y as they are.
    if (const TKCursorPointer* p = cursors.pointerOf(point)) {
        x -= p->hotSpotX();
        y -= p->hotSpotY();
    }
}

// (x, y) in picture pixels from the centre of the view rectangle, scaled
// by the view's zoom; outside the view the position is 0, 0 and the zoom 0.
float mapIntoView(const PixelRect& view, int pictureWidth, int32_t& x, int32_t& y) {
    // The right and bottom edges count as outside, so a view from 0 to 100 accepts 0 to 99.
    // Passing this test also proves the view has a width above 0, which the division below relies
    // on.
    if (!(x >= view.left && x < view.right && y >= view.top && y < view.bottom)) {
        x = 0;
        y = 0;
        return 0.0f;
    }
    // The widths alone set the zoom, and the height follows it. With a view from 100 to 500 and a
    // picture 800 wide, the zoom is 2, and x = 200 becomes (200 - 100 - 200) * 2 = -200 from the
    // centre.
    const float z = float(pictureWidth) / float(view.right - view.left);
    x = roundToInt((double(x) - view.left - double(view.right - view.left) / 2) * double(z));
    y = roundToInt(double(z) * (double(y) - view.top - double(view.bottom - view.top) / 2));
    return z;
}

uint16_t highlightFor(TKCursorList& list, TKMovie& movie, const TKPoint& g) {
    if (!g.highlight())
        return 0;
    return list.getHighlightShape(movie, g.highlightColor(), g.scale(), g.highlightAlpha(),
                                  g.highlightRadius());
}

// True guarantees a last point, so callers use lastPoint() without a check of their own.
bool clicks(const TKCursorGroup& g) {
    return (g.clickKind() == kClickSingle || g.clickKind() == kClickDouble) && g.lastPoint();
}

} // namespace

// ---- Pictures and discs of a build ------------------------------------------------------

uint16_t TKCursorList::getPointerSprite(TKMovie& movie, const QImage& picture) {
    // 0 stands for "no sprite" throughout: callers store it as the id and treat such a frame as
    // having no pointer.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return 0;
    // Equal pictures share one sprite, so two pointers of the cursor can end up with the same id,
    // and a switch between them needs no replacement.
    for (const PointerSprite& p : m_pointerSprites)
        if (sameBitmaps(p.bitmap, picture, 0))
            return p.id;
    const uint16_t shape = movie.addBitmap32(picture, 0, 0, false);
    if (shape == 0)
        return 0;
    // Two nested sprites: the inner one holds the bitmap and carries the class name, the outer one
    // holds the inner and is what callers place and scale. Each id is read before the sprite is
    // moved into the movie, since the pointer is empty afterwards.
    auto inner = std::make_unique<FDTSprite>(movie);
    placeAt(*inner, shape, 1, FMatrix::identity());
    inner->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t innerId = inner->characterId();
    movie.addObject(std::move(inner));
    movie.addObject(std::make_unique<FCTSymbolClass>(innerId, "scpointer"));

    auto outer = std::make_unique<FDTSprite>(movie);
    placeAt(*outer, innerId, 1, FMatrix::identity());
    outer->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = outer->characterId();
    movie.addObject(std::move(outer));
    // A copy: the cursor may change its picture while the list lives.
    m_pointerSprites.push_back({picture.copy(), id});
    return id;
}

uint16_t TKCursorList::getHighlightShape(TKMovie& movie, TColor colour, float scale, int32_t alpha,
                                         int32_t radius) {
    // The scale is part of the key because the radius computed below depends on it.
    for (const HighlightShape& h : m_highlightShapes)
        if (h.colour == colour && h.radius == radius && h.alpha == alpha && h.scale == scale)
            return h.id;
    // The disc is placed with the pointer's matrix, which contains the point's scale, so that
    // scale is divided out here. The setting works as a diameter: 64 at scale 2 gives 64 / 2 / 2 =
    // 16, drawn at twice the size as a radius of 32. A scale of 0 or less divides by 1.
    const double divisor = scale > 0.0f ? double(scale) : 1.0;
    const int32_t r =
        std::clamp(roundToInt(double(radius) / 2.0 / divisor), 0, kMaxHighlightRadius);
    const uint16_t id = movie.addEllipseShape(PixelRect{-r, -r, r, r}, 0, colorToArgb(colour),
                                              uint8_t(std::clamp(alpha, 0, 255)), 0);
    // A failure is not remembered, so the next request for the same disc tries again.
    if (id == 0)
        return 0;
    m_highlightShapes.push_back({id, colour, radius, alpha, scale});
    return id;
}

// The stored ids have a meaning only in the movie they were made in, and the entries don't record
// which one. Empty the list before building another movie, or the lookups return ids foreign to
// it.
void TKCursorList::clear() {
    m_pointerSprites.clear();
    m_highlightShapes.clear();
}

std::string clickEffectLabel(TColor colour, int32_t size, bool mute) {
    // The colour is written as a signed number, so a value with the top bit set comes out
    // negative: 0xFFFF0000 with size 32 and sound on gives "-65536,32,0$sc$".
    const int32_t argb = int32_t(colorToArgb(colour));
    return std::to_string(argb) + "," + std::to_string(size) + "," + (mute ? "1" : "0") + "$sc$";
}

// ---- The scene's cursor -------------------------------------------------------------------

bool TKCursorSwf::writable() const {
    return m_cursors.groupCount() > 0 && m_cursors.pointerCount() > 0;
}

// Plans the whole scene before any frame is written: a first pass settles picture, position and
// depth for each frame, a second one adds the clicks. writeSwfFrame then only replays the entries.
// The sprite ids stored in the pointers here are also read by writeZoomAreaSwf, so this must run
// before it.
void TKCursorSwf::buildFramePlan(TKMovie& movie, int frameCount, const TKTransformationPoints& view,
                                 const TKFMFile& frames, uint16_t pointerBase,
                                 uint16_t highlightBase, bool silentClicks) {
    m_highlightBaseDepth = highlightBase;
    // Above highlightBase, the highlight takes +1, the click effect +2 and the first click of a
    // double click +3. The pointer has its own range, from pointerBase + 1 upwards.
    m_clickDepth = uint16_t(highlightBase + 2);
    m_pointerBase = pointerBase;
    m_silentClicks = silentClicks;
    m_plan.assign(size_t(std::max(frameCount, 0)), TKCursorFrameEntry{});
    m_currentHighlightId = 0;
    m_currentSpriteId = 0;
    m_pointerDepth = pointerBase;
    m_highlightDepth = highlightBase;
    if (!writable())
        return;

    // Small pointers get the shadowed picture, by the same 32 x 32 limit as the preview. A picture
    // that yields no sprite stores 0 and counts as nothing to show.
    for (int i = 0; i < m_cursors.pointerCount(); ++i) {
        TKCursorPointer* p = m_cursors.getPointer(i);
        const QImage picture =
            p->width() <= 32 && p->height() <= 32 ? p->getShadowedBitmap() : p->getBitmap();
        p->setSwfId(m_list.getPointerSprite(movie, picture));
    }

    bool placed = false;
    int32_t lastX = 0, lastY = 0;
    float lastZ = 0.0f;
    for (int i = 0; i < frameCount; ++i) {
        // Cursor frames count from 1, plan entries from 0.
        const int n = i + 1;
        TKCursorFrameEntry& entry = m_plan[size_t(i)];
        const TKCursorPosition pos = m_cursors.getPointAt(n);
        const TKPoint* g = pos.governing;
        const TKCursorPointer* picture = g ? m_cursors.pointerOf(*g) : nullptr;
        uint16_t s = picture ? picture->swfId() : 0;
        uint16_t h = g ? highlightFor(m_list, movie, *g) : 0;
        int32_t x = pos.x, y = pos.y;
        float z = 0.0f;
        if (s == 0) {
            // Nothing to show at this frame: the pointer stays, scaled away.
            s = m_currentSpriteId;
            // Repeating both current ids keeps the replace branch below from firing, so the hidden
            // pointer can return with a move alone. Before the first placement both are 0 and
            // nothing is placed.
            h = m_currentHighlightId;
            x = 0;
            y = 0;
        } else {
            // A sprite id other than 0 implies a governing point, so g is not null here. The hot
            // spot is taken off first because it is measured in picture pixels, before the zoom.
            loseHotSpot(m_cursors, *g, x, y);
            const TKViewTransform v = view.getTransformAt(n);
            int w = 0, height = 0;
            frames.getFrameSizeAt(n, w, height);
            z = mapIntoView(v.viewRect, w, x, y);
        }
        entry.characterId = s;
        entry.highlightId = h;
        entry.x = Twips::fromPixels(x);
        entry.y = Twips::fromPixels(y);
        entry.scale = z * (g ? g->scale() : 1.0f);
        // Pointer and highlight are replaced together, even if just one changed. Each placement
        // moves the pointer up one depth: with pointerBase 100 the first goes to 101, the next to
        // 102. The highlight keeps returning to a single depth.
        if (s != 0 && (s != m_currentSpriteId || h != m_currentHighlightId)) {
            entry.kind = placed ? TKCursorFrameEntry::kReplace : TKCursorFrameEntry::kPlace;
            placed = true;
            entry.depth = uint16_t(m_pointerDepth + 1);
            ++m_pointerDepth;
            entry.highlightDepth = uint16_t(highlightBase + 1);
        } else if (placed && (x != lastX || y != lastY || z != lastZ)) {
            entry.kind = TKCursorFrameEntry::kMove;
        }
        m_currentSpriteId = s;
        m_currentHighlightId = h;
        lastX = x;
        lastY = y;
        lastZ = z;
    }
    // The loop used the pointer depth as a counter. Both depths go back to their start because
    // writeSwfFrame tracks them again while it replays the plan.
    m_pointerDepth = pointerBase;
    m_highlightDepth = highlightBase;

    const bool buildSilent = silentClicks;
    for (int gi = 0; gi < m_cursors.groupCount(); ++gi) {
        const TKCursorGroup* group = m_cursors.getGroup(gi);
        if (!clicks(*group))
            continue;
        const TKPoint* last = group->lastPoint();
        // The click belongs to the frame before the motion's last point: a last point at frame 10
        // gives entry 8, which is frame 9.
        const int j = std::max(0, last->getFrame() - 2);
        if (j >= frameCount)
            continue;
        // The click effect is centred on the hot spot itself, so the picture's corner offset is
        // not taken off here.
        int32_t x = last->x(), y = last->y();
        const TKViewTransform v = view.getTransformAt(j);
        int w = 0, height = 0;
        frames.getFrameSizeAt(j, w, height);
        const float z = mapIntoView(v.viewRect, w, x, y);
        auto setClick = [&](TKCursorFrameEntry& e, uint8_t kind) {
            e.click = kind;
            e.clickX = Twips::fromPixels(x);
            e.clickY = Twips::fromPixels(y);
            e.clickScale = z;
            e.clickColor = group->clickColor();
            e.clickSize = group->clickSize();
            e.clickMute = group->clickMute() || buildSilent;
        };
        setClick(m_plan[size_t(j)], TKCursorFrameEntry::kClick);
        if (group->clickKind() == kClickDouble) {
            // The first click comes three frames before the second: a last point at frame 10 gives
            // entries 5 and 8. When it would fall on entry 0, it is left out and only the second
            // click remains. An entry holds one click, so a later motion overwrites an earlier
            // one.
            const int k = std::max(0, last->getFrame() - 5);
            if (k > 0 && k < frameCount)
                setClick(m_plan[size_t(k)], TKCursorFrameEntry::kFirstOfDoubleClick);
        }
    }
}

// Each click gets a one-frame sprite of its own, whose frame label carries the colour, size and
// mute settings. The effect stays on its depth until the next click there, hence the removal
// before placing.
void TKCursorSwf::writeClickEffect(TKMovie& movie, FDTSprite& sprite, uint16_t depth, Twips x,
                                   Twips y, float scale, TColor colour, int32_t size, bool mute) {
    auto effect = std::make_unique<FDTSprite>(movie);
    effect->addObject(std::make_unique<FCTFrameLabel>(clickEffectLabel(colour, size, mute)));
    effect->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = effect->characterId();
    movie.addObject(std::move(effect));
    movie.addObject(std::make_unique<FCTSymbolClass>(id, "scmouseclick"));
    removeAt(sprite, depth);
    placeAt(sprite, id, depth, cursorMatrix(x, y, scale));
}

// Call this for the frames in ascending order after buildFramePlan. A move or replacement acts on
// the depths left by the last placement, which the members remember between calls.
void TKCursorSwf::writeSwfFrame(TKMovie& movie, int index, FDTSprite& sprite) {
    if (index < 0 || index >= int(m_plan.size()))
        return;
    const TKCursorFrameEntry& e = m_plan[size_t(index)];
    const FMatrix matrix = cursorMatrix(e.x, e.y, e.scale);
    switch (e.kind) {
    case TKCursorFrameEntry::kMove:
        moveAt(sprite, m_pointerDepth, matrix);
        if (e.highlightId != 0)
            moveAt(sprite, m_highlightDepth, matrix);
        break;
    case TKCursorFrameEntry::kReplace:
        // These are still the depths of the previous placement. They must be cleared before the
        // fall-through stores the new ones.
        removeAt(sprite, m_pointerDepth);
        removeAt(sprite, m_highlightDepth);
        [[fallthrough]];
    case TKCursorFrameEntry::kPlace:
        placeAt(sprite, e.characterId, e.depth, matrix);
        m_pointerDepth = e.depth;
        if (e.highlightId != 0) {
            placeAt(sprite, e.highlightId, e.highlightDepth, matrix);
            m_highlightDepth = e.highlightDepth;
        }
        break;
    default:
        break;
    }
    if (e.kind == TKCursorFrameEntry::kPlace || e.kind == TKCursorFrameEntry::kReplace)
        m_currentSpriteId = e.characterId;
    // A click is independent of the entry's kind, so it is also written on a frame where the
    // pointer stands still. The two clicks of a pair use separate depths, so the second does not
    // remove the first.
    if (e.click == TKCursorFrameEntry::kClick)
        writeClickEffect(movie, sprite, m_clickDepth, e.clickX, e.clickY, e.clickScale,
                         e.clickColor, e.clickSize, e.clickMute);
    else if (e.click == TKCursorFrameEntry::kFirstOfDoubleClick)
        writeClickEffect(movie, sprite, uint16_t(m_clickDepth + 1), e.clickX, e.clickY,
                         e.clickScale, e.clickColor, e.clickSize, e.clickMute);
}

// Builds a separate sprite with its own timeline, working from the cursor instead of the plan.
// Both ends are zero-based and included: first 10 and last 12 cover cursor frames 11 to 13.
// Returns 0 when the cursor has no motions or no pictures.
uint16_t TKCursorSwf::writeZoomAreaSwf(TKMovie& movie, int first, const PixelRect& source,
                                       int zoomNumber, int last) {
    if (!writable())
        return 0;
    auto sprite = std::make_unique<FDTSprite>(movie);
    sprite->addObject(std::make_unique<FCTFrameLabel>(std::to_string(zoomNumber) + ","));
    // Kept as doubles so that half of an odd size isn't cut off before rounding: 25 / 2 stays
    // 12.5.
    const double w = source.width(), h = source.height();
    uint16_t previousSprite = 0, previousHighlight = 0;
    uint16_t d = kZoomPointerDepth;
    for (int j = 0; j <= last - first; ++j) {
        const int n = first + j + 1;
        const TKCursorPosition pos = m_cursors.getPointAt(n);
        const TKPoint* g = pos.governing;
        const TKCursorPointer* picture = g ? m_cursors.pointerOf(*g) : nullptr;
        const uint16_t s = picture ? picture->swfId() : 0;
        const uint16_t hl = g ? highlightFor(m_list, movie, *g) : 0;
        int32_t x = pos.x, y = pos.y;
        float z = 0.0f;
        if (g) {
            loseHotSpot(m_cursors, *g, x, y);
            if (x >= source.left && x < source.right && y >= source.top && y < source.bottom) {
                z = g->scale();
            } else {
                x = 0;
                y = 0;
            }
        }
        // Positions count from the centre of the source area, in unzoomed pixels: with left 100
        // and width 300, x = 150 becomes -100. For a pointer outside the area the result doesn't
        // matter, as its scale is 0.
        x = roundToInt(x - source.left - w / 2);
        y = roundToInt(y - source.top - h / 2);
        const FMatrix matrix = cursorMatrix(Twips::fromPixels(x), Twips::fromPixels(y), z);

        // d is the next free pointer depth, so the current pointer sits at d - 1: the first goes
        // to 10, its successor to 11. Unlike in the plan, a pointer without a picture is removed
        // here, not scaled away.
        if (s == previousSprite) {
            if (s != 0)
                moveAt(*sprite, uint16_t(d - 1), matrix);
        } else {
            if (d != kZoomPointerDepth)
                removeAt(*sprite, uint16_t(d - 1));
            if (s != 0) {
                placeAt(*sprite, s, d, matrix);
                ++d;
            }
        }
        if (hl != 0 && hl == previousHighlight) {
            moveAt(*sprite, kZoomHighlightDepth, matrix);
        } else if (hl != previousHighlight) {
            removeAt(*sprite, kZoomHighlightDepth);
            if (hl != 0)
                placeAt(*sprite, hl, kZoomHighlightDepth, matrix);
        }
        previousSprite = s;
        previousHighlight = hl;

        for (int gi = 0; gi < m_cursors.groupCount(); ++gi) {
            const TKCursorGroup* group = m_cursors.getGroup(gi);
            if (!clicks(*group))
                continue;
            const TKPoint* lastPoint = group->lastPoint();
            uint16_t depth = 0;
            // Same frame offsets as in buildFramePlan, made relative to the start of this sprite.
            // With first 5 and a last point at frame 10, the click falls on j = 3.
            if (std::max(0, lastPoint->getFrame() - 2) - first == j)
                depth = kZoomClickDepth;
            else if (group->clickKind() == kClickDouble &&
                     std::max(0, lastPoint->getFrame() - 5) - first == j)
                depth = kZoomDoubleClickDepth;
            if (depth == 0)
                continue;
            int32_t cx = lastPoint->x(), cy = lastPoint->y();
            float scale = 1.0f;
            if (!(cx >= source.left && cx < source.right && cy >= source.top &&
                  cy < source.bottom)) {
                scale = 0.0f;
                cx = 0;
                cy = 0;
            }
            cx = roundToInt(cx - source.left - w / 2);
            cy = roundToInt(cy - source.top - h / 2);
            // The last argument mutes the effect in this copy, whatever the motion's own setting
            // is.
            writeClickEffect(movie, *sprite, depth, Twips::fromPixels(cx), Twips::fromPixels(cy),
                             scale, group->clickColor(), group->clickSize(), true);
            // At most one click effect is written per frame; the first matching motion wins.
            break;
        }
        // One frame is shown per step, even if nothing changed, which keeps the sprite's timeline
        // in step with the cursor frames.
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    const uint16_t id = sprite->characterId();
    movie.addObject(std::move(sprite));
    return id;
}

} // namespace sc
