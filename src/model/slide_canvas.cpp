// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slide_canvas.h"

#include "common/bitmap.h"
#include "common/canvas_view.h"
#include "common/colour_utils.h"
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "model/object_base.h"
#include "model/slide.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sc {

namespace {

// The painter lives in a function-local static, so it is built on first use and can be set during
// static initialisation in any order. updateCanvasBackground tests it before calling it.
TKKeyStrokePatchPainter& patchPainter() {
    static TKKeyStrokePatchPainter painter;
    return painter;
}

// Read by applyBlursToBackground, where a running export makes blurs hidden in the editor count as
// well. Atomic, so one thread may set it while another draws.
std::atomic<bool> g_videoExportRunning{false};

// The object's life [start, end] touches the frames first..last.
bool spanTouches(const TKBase& object, int32_t first, int32_t last) {
    // All bounds are inclusive. The third clause is needed for an object that covers the whole
    // range: a life of 5..50 against frames 10..20 has neither end inside.
    const int32_t start = object.startFrame();
    const int32_t end = object.endFrame();
    return (start >= first && start <= last) || (end >= first && end <= last) ||
           (start <= first && end >= last);
}

// Both ends are inclusive, so an object whose start equals its end lives for one frame.
bool spanContains(const TKBase& object, int32_t frame) {
    return object.startFrame() <= frame && frame <= object.endFrame();
}

TFloatRect toFloatRect(const PixelRect& r) {
    return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
}

// One axis of mapPointBetweenViews; a view or scene without extent on the
// axis leaves the coordinate where it is.
double mapAxis(double p, int size, int fromStart, int fromExtent, int toStart, int toExtent) {
    // Guards the three divisions below.
    if (size <= 0 || fromExtent == 0 || toExtent == 0)
        return p;
    // p counts from the middle of the scene, so half the size is added to measure from the edge,
    // and taken off again after mapping. With size 1000, from 0..1000 and to 250..750, p = 100
    // gives u = 600, s = 600 and (600 - 250) / 0.5 - 500 = 200: twice the zoom, twice the distance
    // from the middle.
    const double u = size / 2.0 + p;
    const double s = fromStart + u * (double(fromExtent) / size);
    return (s - toStart) / (double(toExtent) / size) - size / 2.0;
}

// Copies src into dst at (x, y), clipped to dst.
void copyInto(QImage& dst, const QImage& src, int x, int y) {
    // Both images must hold four bytes per pixel, since rows are copied as raw memory.
    for (int row = 0; row < src.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= dst.height())
            continue;
        // The source columns that land inside dst. With x = -3, a source 10 wide and a target 5
        // wide, from is 3 and to is min(10, 8) = 8, so five pixels fill columns 0..4.
        const int from = std::max(0, -x);
        const int to = std::min(src.width(), dst.width() - x);
        if (to <= from)
            continue;
        std::memcpy(dst.scanLine(ty) + size_t(x + from) * 4,
                    src.constScanLine(row) + size_t(from) * 4, size_t(to - from) * 4);
    }
}

} // namespace

// There is one painter for the whole program, so this replaces it for every slide. A background
// already painted changes only when updateCanvasBackground runs again.
void setKeyStrokePatchPainter(TKKeyStrokePatchPainter painter) {
    patchPainter() = std::move(painter);
}

void setVideoExportRunning(bool running) {
    g_videoExportRunning = running;
}

bool videoExportRunning() {
    return g_videoExportRunning;
}

// Carries an object from one view to another through map, which takes and returns a point. The
// kind decides whether the object keeps its size and follows one anchor, or is stretched by two
// corners. The bounds are read once, before any change, so every anchor comes from the old
// position.
void moveObjectByAnchor(TKBase& object, const std::function<TFloatPoint(TFloatPoint)>& map) {
    const TFloatRect b = object.bounds();
    auto moveAnchor = [&](float x, float y) {
        // The shift is the mapped anchor minus the old one, applied to the whole rectangle, so
        // width and height stay as they were.
        const TFloatPoint p = map({x, y});
        object.setBounds(b.moved(p.x - x, p.y - y));
    };
    const auto* tailed = dynamic_cast<const TKTailedObject*>(&object);
    // A balloon is held by the corner its tail angle selects, so that corner follows the scene
    // while the size is kept. An angle outside 1..360 matches no branch and leaves the bounds
    // alone. A balloon that is not a TKTailedObject falls through to the centre rule.
    if (object.kind() == kKindBalloon && tailed) {
        const int32_t angle = tailed->tailAngle();
        if (angle >= 1 && angle <= 90)
            moveAnchor(b.left, b.bottom);
        else if (angle >= 91 && angle <= 180)
            moveAnchor(b.left, b.top);
        else if (angle >= 181 && angle <= 270)
            moveAnchor(b.right, b.top);
        else if (angle >= 271 && angle <= 360)
            moveAnchor(b.right, b.bottom);
        return;
    }
    // These cover an area of the picture, so both corners are mapped and the object grows or
    // shrinks with the view.
    if (object.kind() == kKindShape || object.kind() == kKindClickZone) {
        const TFloatPoint topLeft = map({b.left, b.top});
        const TFloatPoint bottomRight = map({b.right, b.bottom});
        object.setBounds({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
        return;
    }
    moveAnchor((b.left + b.right) / 2, (b.top + b.bottom) / 2);
}

// Scales by averaging the block of source pixels behind each target pixel, each channel on its
// own. Returns a null image for a null picture or a size that is not allowed, so callers must test
// the result.
QImage stretchDraft(const QImage& picture, int width, int height) {
    if (picture.isNull() || width < 1 || height < 1 || !bitmapSizeAllowed(width, height))
        return QImage();
    // The loops below read each pixel as one uint32_t, which needs this format.
    const QImage src = picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    QImage out = newBitmap(width, height);
    const int sw = src.width(), sh = src.height();
    // Source span [a, b) of target index i along an axis of n -> m pixels;
    // at least one pixel, so enlarging picks the nearest.
    auto span = [](int i, int n, int m, int& a, int& b) {
        // The product is taken in 64 bits because index times size can exceed an int. Shrinking 10
        // pixels to 4 gives the spans 0..2, 2..5, 5..7 and 7..10, without gaps or overlap.
        // Enlarging 2 to 4 would give empty spans, so max widens them to one pixel: 0, 0, 1, 1.
        a = int(int64_t(i) * n / m);
        b = std::max(a + 1, int(int64_t(i + 1) * n / m));
    };
    for (int y = 0; y < height; ++y) {
        int y0 = 0, y1 = 0;
        span(y, sh, height, y0, y1);
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int x0 = 0, x1 = 0;
            span(x, sw, width, x0, x1);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
                for (int sx = x0; sx < x1; ++sx) {
                    const uint32_t p = row[sx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            // Never zero, as each span holds at least one pixel. Adding n / 2 before dividing
            // rounds to nearest: 10 and 11 sum to 21, and (21 + 1) / 2 is 11.
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
            dst[x] = p;
        }
    }
    return out;
}

// ---- Canvas binding ------------------------------------------------------------------

TKCanvasView* TKSlide::getCanvas() const {
    // Gives null when the owner has no canvas or one of another type, so each caller tests it
    // before drawing.
    return dynamic_cast<TKCanvasView*>(m_owner.canvas());
}

// Hands the complete state of the slide to the view. The order matters: the plain background must
// be uploaded before the blurs, which replace it with a blurred copy, and m_currentChange and
// m_currentFrame must already be set because the helpers read them.
void TKSlide::showOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    view->setLayers(&m_layers);
    // Forgets which pointer was uploaded last, so that updateCursorOnCanvas sends the image again
    // instead of relying on what the view held before.
    m_cursorImageIndex = -1;
    view->setBackgroundSelected(false);
    view->setPickPoint(false);
    // Set before updateCanvasBackground, which switches it off again if no picture can be had.
    view->setHasBackground(!isBlank());
    applyBorderToCanvas();
    updateCanvasBackground();
    resizeCanvasBackgroundIfNeeded();
    updateCursorOnCanvas();
    applyTransformationToCanvas();
    updateZoomAreas();
    applyBlursToBackground(false);
    updateBlurs();
    updateCharacterOnCanvas();
}

void TKSlide::applyBorderToCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    view->setBackgroundLocked(m_viewLocked);
    view->setBorder(m_border);
    view->setBorderWidth(m_borderWidth);
    view->setBorderColor(m_borderColor);
    view->setBorderPadding(m_borderPadding);
    view->setReflection(m_reflection);
}

void TKSlide::applyTransformationToCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    TKViewTransform t = baseTransform();
    t.viewRect = transformationSceneRect();
    // With at least one transformation point the interpolated result replaces the base transform
    // entirely, including the scene rectangle set just above.
    if (m_transformation->count() > 0)
        t = m_transformation->getTransformAt(m_currentFrame);
    view->setRotationX(t.rotationX);
    view->setRotationY(t.rotationY);
    view->setRotationZ(t.rotationZ);
    view->setBackgroundScale(t.scale);
    view->setOffsetX(t.offsetX);
    view->setOffsetY(t.offsetY);
    view->setBackgroundOpacity(t.alpha);
    view->setViewRect(toFloatRect(t.viewRect));
    // The view gets a plain pointer; the slide keeps ownership of the transformation.
    view->setTransformationPoints(m_transformation.get(), m_transformation->selected());
}

void TKSlide::resizeCanvasBackgroundIfNeeded() {
    if (TKCanvasView* view = getCanvas())
        view->resizeBackgroundIfNeeded();
}

// Reloads m_background for m_currentChange. Without a TKCanvasView the picture is still loaded,
// and only the calls on the view are skipped.
void TKSlide::updateCanvasBackground() {
    if (!canvas() || isBlank())
        return;
    TKCanvasView* view = getCanvas();
    if (!getChangeImage(m_background, m_currentChange) || m_background.isNull()) {
        // Showing the previous scene's picture would be wrong; show none.
        m_background = QImage();
        if (view)
            view->setHasBackground(false);
    } else {
        // Painted into m_background itself, before the upload, so the blurred copies made later
        // contain the patches too.
        if (const TKKeyStrokePatchPainter& paint = patchPainter())
            paint(*this, m_currentChange, m_background);
        if (view)
            view->uploadBackground(m_background);
    }
    // The view now holds the unblurred picture. With -1 the next applyBlursToBackground sees a
    // difference as soon as any counted blur has begun, and uploads again.
    m_blurFrame = -1;
}

// Avoids repainting on every frame by remembering the latest blur boundary passed, in m_blurFrame.
// With blurs at 10..20 and 15..30, frame 12 gives 10, frames 15 to 20 give 15, frames 21 to 30
// give 21, and 31 gives 31. The set of active blurs can change only at these boundaries. Pass
// force when something other than the frame has changed.
void TKSlide::applyBlursToBackground(bool force) {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    const bool exporting = videoExportRunning();
    auto counts = [&](const TKBase& blur) { return blur.shownInEditor() || exporting; };
    int32_t b = -1;
    for (const TKBase* blur : m_blurs) {
        if (!counts(*blur))
            continue;
        if (m_currentFrame >= blur->startFrame())
            b = std::max(b, blur->startFrame());
        // Compared in 64 bits because endFrame() + 1 could overflow. The addition in the next line
        // cannot, since it is reached only when the sum is no larger than the current frame.
        if (int64_t(m_currentFrame) >= int64_t(blur->endFrame()) + 1)
            b = std::max(b, blur->endFrame() + 1);
    }
    if (!force && b == m_blurFrame)
        return;
    if (m_background.isNull())
        return;
    // Blurs go on a copy, so m_background stays unblurred and an ended blur can be removed by
    // uploading again.
    QImage blurred = m_background.copy();
    for (const TKBase* blur : m_blurs) {
        if (!counts(*blur) || !spanContains(*blur, m_currentFrame))
            continue;
        if (const auto* area = dynamic_cast<const TKBlurArea*>(blur))
            area->paintBlur(blurred);
    }
    // Runs even if no blur covers this frame; that is how the last one disappears from the view.
    view->uploadBackground(blurred);
    m_blurFrame = b;
}

void TKSlide::updateBlurs() {
    for (TKBase* blur : m_blurs)
        if (spanContains(*blur, m_currentFrame))
            if (auto* area = dynamic_cast<TKBlurArea*>(blur))
                area->applyRectToBounds();
}

void TKSlide::updateZoomAreas() {
    for (TKBase* zoom : m_zoomAreas) {
        auto* picture = dynamic_cast<TKZoomAreaPicture*>(zoom);
        if (!picture || !picture->live())
            continue;
        // Besides areas alive now, those that start or end within the current change are
        // refreshed, so their pictures are ready although the frame itself lies outside their
        // life.
        const bool refresh = spanContains(*zoom, m_currentFrame) ||
                             m_frames->frameIndexAt(zoom->startFrame()) == m_currentChange ||
                             m_frames->frameIndexAt(zoom->endFrame()) == m_currentChange;
        // The upload happens only if updateZoomImage reports true.
        if (refresh && picture->updateZoomImage())
            zoom->uploadImage();
    }
}

void TKSlide::updateCursorOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    TKCursors& cursors = *m_cursors;
    // Must come first: the point, position and moving state read below are those of the current
    // frame.
    cursors.setCurrentFrame(m_currentFrame);
    TKPoint* point = cursors.currentPoint();
    if (!point) {
        view->clearCursorPath();
        view->setCursorVisible(false);
        return;
    }
    const TKCursorPointer* pointer = cursors.pointerOf(*point);
    view->setCursorPosition(cursors.currentX(), cursors.currentY());
    view->setHotSpot(pointer ? pointer->hotSpotX() : 0, pointer ? pointer->hotSpotY() : 0);
    view->setCursorScale(point->scale());
    view->setHighlight(point->highlight(), point->highlightColor(), point->highlightRadius(),
                       point->highlightAlpha());
    view->setCursorVisible(true);
    view->setClickEffect(false);

    TKCursorGroup* motion = point->group();
    const bool moving = cursors.currentMoving();
    if (isPlayingOrBuilding() && m_currentFrame < m_frames->getLength() && motion) {
        // While the pointer is moving, the click to show is the one that ended the previous group,
        // so its effect can play on as the pointer leaves. The first group has no predecessor and
        // uses itself.
        const TKCursorGroup* clicking = motion;
        if (moving && motion->getIndex() > 0)
            clicking = cursors.getGroup(motion->getIndex() - 1);
        const TKPoint* last = clicking ? clicking->lastPoint() : nullptr;
        if (last && clicking->clickKind() != kClickNone) {
            // Finds the smallest n whose triangular number reaches the click size: size 10 gives n
            // = 4 (1, 3, 6, 10) and size 11 gives n = 5. It starts at 1, so the division by n
            // below is valid for any size.
            int n = 1;
            while (n * (n + 1) / 2 < clicking->clickSize())
                ++n;
            const int f = last->getFrame();
            // The effect runs from the group's last point, frame f, through f + n. For n = 4 the
            // opacity falls from 255 at t = 0 to 128 at t = 2 and 0 at t = 4, while the last
            // argument of setClick grows 6, 10, 15, 21, 28.
            if (f <= m_currentFrame && int64_t(m_currentFrame) <= int64_t(f) + n) {
                const int t = m_currentFrame - f;
                view->setClickEffect(true);
                view->setClick(last->x(), last->y(),
                               colorToArgb(TColor(clicking->clickColor()), 255 - t * 255 / n),
                               (t + 4) * (t + 3) / 2);
            }
        }
    }

    view->setCursorSelected(motion && motion->getIndex() == cursors.selectedGroup());
    if (moving && motion)
        view->setPathKind(motion->pathType());
    // Cleared before the conditions are checked, so a path from an earlier frame does not remain
    // when none is due.
    view->clearCursorPath();
    const bool singlePoint = cursors.groupCount() == 1 && cursors.getGroup(0)->pointCount() == 1;
    if (moving && motion && !m_buildingSwf && !singlePoint) {
        std::vector<TIntPoint> path;
        path.reserve(size_t(motion->pointCount()));
        for (int i = 0; i < motion->pointCount(); ++i) {
            const TKPoint* p = motion->getPoint(i);
            path.push_back({p->x(), p->y()});
        }
        view->setCursorPath(std::move(path));
    }

    // The image is uploaded only when the pointer differs from the last one sent; showOnCanvas
    // resets the index to force it.
    if (point->pointerIndex() != m_cursorImageIndex) {
        view->uploadCursor(cursors.getCurrentPointerBitmap());
        m_cursorImageIndex = point->pointerIndex();
    }
}

void TKSlide::updateCharacterOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    auto* character = dynamic_cast<TKCanvasCharacter*>(m_character.get());
    if (!character || !m_character->isShown()) {
        view->setCharacterVisible(false);
        return;
    }
    view->setCharacterVisible(true);
    // Rendering comes before bitmap() and canvasRect() are read, so that both belong to this
    // frame.
    character->renderFrame(m_currentFrame);
    view->uploadCharacter(character->bitmap());
    view->setCharacterBounds(character->canvasRect());
    // The opacity is recalculated only during playback without preview callbacks; otherwise the
    // character's present value is used.
    if (playing() && !character->hasPreviewCallbacks())
        character->updateOpacity(m_currentFrame);
    view->setCharacterOpacity(character->opacity());
}

void TKSlide::updateObjectVisibility() {
    // Outside event editing, objects that belong to an event stay hidden and the others follow the
    // current frame.
    if (!isEditingEvent()) {
        for (int i = 0; i < m_layers.count(); ++i) {
            TKBase* object = m_layers.getItem(i);
            object->setVisible(!object->eventOwner() && spanContains(*object, m_currentFrame));
        }
        return;
    }
    // While an event is edited, the owner is the only ordinary object shown, and time is the
    // event's own playhead, not m_currentFrame.
    TKBase* const owner = eventOwner();
    const int kind = eventKind();
    const int32_t b = owner->getEventPlayhead(kind);
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        if (!object->eventOwner()) {
            object->setVisible(object == owner);
            continue;
        }
        // An event object must match both owner and event kind. It stays visible one frame past
        // its end: a life of 5..9 shows for playheads 5..10. The 64-bit sum keeps the largest end
        // frame from overflowing.
        const bool ofEditedEvent = object->eventOwner() == owner && object->eventNumber() == kind;
        object->setVisible(ofEditedEvent && object->startFrame() <= b &&
                           int64_t(b) <= int64_t(object->endFrame()) + 1 &&
                           object->shownInEditor());
    }
}

// ---- Off-screen pictures -------------------------------------------------------------

void TKSlide::updateThumbnail() {
    namespace fs = std::filesystem;
    // A stored thumbnail is used once: it is loaded and then removed whether or not loading
    // worked, and later ones are rendered from the canvas.
    const fs::path stored = m_owner.workingFolder() / (std::to_string(m_number) + "th.sc51");
    std::error_code ec;
    if (fs::exists(stored, ec)) {
        QImage picture;
        const bool loaded = loadCompressedBitmap(picture, stored) && !picture.isNull();
        fs::remove(stored, ec);
        if (loaded) {
            m_thumbnail = picture;
            m_thumbnailDirty = false;
            return;
        }
        // A damaged file gives no picture; render one instead.
        m_thumbnailDirty = true;
    }
    if (!m_thumbnailDirty)
        return;
    // On failure the dirty flag stays set, so the next call tries again.
    TKCanvasView* view = getCanvas();
    QImage rendered;
    if (!view || !view->renderToBitmap(rendered) || rendered.width() <= 0 || rendered.height() <= 0)
        return;
    // Fits the picture by width first, and by height only if it would then be too tall, which
    // keeps the proportions.
    double s = double(kThumbnailPictureWidth) / rendered.width();
    if (rendered.height() * s > kThumbnailPictureHeight)
        s = double(kThumbnailPictureHeight) / rendered.height();
    // At least one pixel, since stretchDraft returns a null image for an extent of zero.
    const int w = std::max(1, int(std::nearbyint(rendered.width() * s)));
    const int h = std::max(1, int(std::nearbyint(rendered.height() * s)));
    QImage picture = stretchDraft(rendered, w, h);
    sharpenBitmap(picture);
    QImage thumbnail = newBitmap(kThumbnailWidth, kThumbnailHeight);
    // White with zero alpha, so the margins around the centred picture are transparent.
    thumbnail.fill(0x00FFFFFFu);
    copyInto(thumbnail, picture, (kThumbnailWidth - w) / 2, (kThumbnailHeight - h) / 2);
    m_thumbnail = std::move(thumbnail);
    m_thumbnailDirty = false;
}

// Renders one change through the live canvas, showing only the kinds asked for, and scales the
// result. picture is written only on success.
bool TKSlide::renderChangeImage(QImage& picture, const TKKindSet& kinds, int width, int height,
                                int changeIndex, bool atChangeEnd) {
    TKCanvasView* view = getCanvas();
    if (!view || width < 1 || height < 1 || !bitmapSizeAllowed(width, height))
        return false;

    // What the rendering changes of the objects and the character comes back
    // afterwards, whatever happens.
    struct Restore {
        TKSlide& slide;
        std::vector<std::pair<TKBase*, bool>> visible;
        TKCanvasCharacter* character = nullptr;
        bool smooth = false;
        // Runs on every return below. The blur frame is reset because the forced blur pass left
        // the view with a picture for the rendered frame.
        ~Restore() {
            for (auto& [object, was] : visible)
                object->setVisible(was);
            slide.m_blurFrame = -1;
            if (character)
                character->setSmooth(smooth);
        }
    } restore{*this, {}, nullptr, false};
    // Recorded before the next loop changes the visibility, as the destructor puts back exactly
    // these values.
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        restore.visible.emplace_back(object, object->visible());
    }

    const int count = m_frames->count();
    // A change lasts until the frame before the next one starts: with starts 0 and 30, change 0
    // covers 0..29. The last one runs to the full length.
    const int32_t s = m_frames->getFrameStart(changeIndex);
    const int32_t e = changeIndex + 1 < count ? m_frames->getFrameStart(changeIndex + 1) - 1
                                              : m_frames->getLength();
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        const uint8_t kind = object->kind();
        // The size check comes first, so a kind beyond the set counts as not wanted. The object
        // then needs only to overlap s..e somewhere, not to be alive at the rendered frame.
        const bool wanted = kind < kinds.size() && kinds.test(kind);
        object->setVisible(!object->eventOwner() && wanted && object->startFrame() <= e &&
                           object->endFrame() >= s);
    }
    // Set before showOnCanvas, which draws from these two members. They keep these values after
    // the return; Restore does not cover them.
    m_currentChange = changeIndex;
    m_currentFrame = atChangeEnd ? e : s;

    if (auto* character = dynamic_cast<TKCanvasCharacter*>(m_character.get());
        character && m_character->isShown()) {
        restore.character = character;
        restore.smooth = character->smooth();
        character->setSmooth(true);
    }

    showOnCanvas();
    updateZoomAreas();
    // Forced, so the blurs are painted even when the boundary matches the one already recorded.
    applyBlursToBackground(true);
    // Has to follow showOnCanvas, which makes the cursor visible.
    if (!kinds.test(kKindCursorData)) {
        view->setCursorVisible(false);
        view->clearCursorPath();
    }

    QImage rendered;
    if (!view->renderToBitmap(rendered) || rendered.isNull())
        return false;
    QImage stretched = stretchDraft(rendered, width, height);
    if (stretched.isNull())
        return false;
    picture = std::move(stretched);
    return true;
}

// ---- Geometry ------------------------------------------------------------------------

void TKSlide::mapPointBetweenViews(const PixelRect& from, const PixelRect& to,
                                   TFloatPoint& point) const {
    // The point is measured from the middle of the scene, in the scene's size, before and after
    // the mapping.
    int w = 0, h = 0;
    getSceneSize(w, h);
    point.x = float(mapAxis(point.x, w, from.left, from.width(), to.left, to.width()));
    point.y = float(mapAxis(point.y, h, from.top, from.height(), to.top, to.height()));
}

// Keeps attached objects in place on the picture when the view rectangle changes. Note the order
// of the arguments: the last frame comes before the first. Nothing happens for an empty range or
// an unchanged view.
void TKSlide::adjustObjectsToViewRect(const PixelRect& oldView, const PixelRect& newView,
                                      int32_t lastFrame, int32_t firstFrame) {
    if (lastFrame < firstFrame || oldView == newView)
        return;
    auto map = [&](TFloatPoint p) {
        mapPointBetweenViews(oldView, newView, p);
        return p;
    };
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        if (!object->attached() || !spanTouches(*object, firstFrame, lastFrame))
            continue;
        // Blur areas are not moved by an anchor; they set their bounds through applyRectToBounds,
        // as in updateBlurs.
        if (object->kind() == kKindBlur) {
            if (auto* area = dynamic_cast<TKBlurArea*>(object))
                area->applyRectToBounds();
            continue;
        }
        moveObjectByAnchor(*object, map);
    }
}

// Takes a point measured from the top left corner and returns it measured from the middle of the
// scene, as seen in the view in force at frame. In a scene 1000 wide with the view at 250..750, x
// = 700 becomes 200 and then 400.
void TKSlide::viewToScenePoint(int32_t frame, int32_t& x, int32_t& y) const {
    int w = 0, h = 0;
    getSceneSize(w, h);
    x -= int32_t(std::nearbyint(w / 2.0));
    y -= int32_t(std::nearbyint(h / 2.0));
    const PixelRect full{0, 0, w, h};
    PixelRect view = full;
    // The last matching point in the list wins, so this relies on the points being sorted by
    // frame. Before the first point the full scene applies.
    for (int i = 0; i < m_transformation->count(); ++i) {
        const TKTransformationPoint* p = m_transformation->getItem(i);
        if (p->getFrame() <= frame)
            view = p->viewRect();
    }
    // The mapping would change nothing here, so the integers are kept without a trip through
    // float.
    if (view == full)
        return;
    TFloatPoint p{float(x), float(y)};
    mapPointBetweenViews(full, view, p);
    x = int32_t(std::nearbyint(p.x));
    y = int32_t(std::nearbyint(p.y));
}

void TKSlide::viewToSceneRect(int32_t frame, PixelRect& rect) const {
    viewToScenePoint(frame, rect.left, rect.top);
    viewToScenePoint(frame, rect.right, rect.bottom);
}

// Applies the view first and the offsets, rotation and scale second, both for the given frame
// rather than m_currentFrame. x and y are changed in place.
void TKSlide::projectPoint(int32_t frame, int32_t& x, int32_t& y) const {
    const TKViewTransform t =
        m_transformation->count() > 0 ? m_transformation->getTransformAt(frame) : baseTransform();
    viewToScenePoint(frame, x, y);
    projectScenePoint(movieWidth(), movieHeight(), x, t.offsetX, t.offsetY, t.rotationX,
                      t.rotationY, t.rotationZ, t.scale, y);
}

// Moves the canvas from fromFrame to frame, redoing only what can differ. The helpers read
// m_currentFrame; the two frame arguments serve only to decide whether the transformation must be
// applied again.
void TKSlide::showSceneFrame(int changeIndex, int32_t frame, int32_t fromFrame) {
    if (changeIndex != currentChange()) {
        setCurrentChange(changeIndex);
        updateCanvasBackground();
        updateZoomAreas();
    }
    // After the background, whose reload resets m_blurFrame and would otherwise leave the picture
    // unblurred.
    applyBlursToBackground(false);
    bool viewMoves = false;
    for (int i = 0; i < transformation().count() && !viewMoves; ++i) {
        const TKTransformationPoint* point = transformation().getItem(i);
        const int32_t f = point->getFrame();
        // A point moves the view during the frames from..f. For f = 100 and a duration of 20, a
        // step to or from any of 80..100 counts, so 100 to 101 still applies the final state. The
        // last clause catches a jump across the point, such as 50 to 150, where neither frame is
        // in the window.
        const int32_t from = f - point->moveDuration();
        auto inWindow = [&](int32_t x) { return x >= from && x <= f; };
        viewMoves = inWindow(frame) || inWindow(fromFrame) ||
                    (f >= std::min(frame, fromFrame) && f <= std::max(frame, fromFrame));
    }
    if (viewMoves)
        applyTransformationToCanvas();
    updateBlurs();
    updateCursorOnCanvas();
    updateCharacterOnCanvas();
}

} // namespace sc

