// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/canvas/slide_canvas.h"

#include "common/bitmap.h"
#include "common/canvas_view.h"
#include "common/colour_utils.h"
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "model/slide_geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace sc {

namespace {

// A static inside the function is built on first use, so a painter can be set even while other
// globals are still being initialised. It is empty until then, and updateCanvasBackground tests it
// before the call.
TKKeyStrokePatchPainter& patchPainter() {
    static TKKeyStrokePatchPainter painter;
    return painter;
}

// Atomic, so one thread may set it while another reads it. While it is set, applyBlursToBackground
// includes blurs that are hidden in the editor.
std::atomic<bool> g_videoExportRunning{false};

// Both ends belong to the span, so an object ending at frame 20 is still there at 20.
bool spanContains(const TKBase& object, int32_t frame) {
    return object.startFrame() <= frame && frame <= object.endFrame();
}

TFloatRect toFloatRect(const PixelRect& r) {
    return {float(r.left), float(r.top), float(r.right), float(r.bottom)};
}

// Copies src into dst at (x, y), clipped to dst.
void copyInto(QImage& dst, const QImage& src, int x, int y) {
    // Both images must have four bytes per pixel, because rows are copied as raw bytes.
    for (int row = 0; row < src.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= dst.height())
            continue;
        // The source columns that land inside dst. With x = -3, a source 10 wide and a target 5
        // wide, they are 3 up to 8, which fill target columns 0 to 4.
        const int from = std::max(0, -x);
        const int to = std::min(src.width(), dst.width() - x);
        if (to <= from)
            continue;
        std::memcpy(dst.scanLine(ty) + size_t(x + from) * 4,
                    src.constScanLine(row) + size_t(from) * 4, size_t(to - from) * 4);
    }
}

} // namespace

void setKeyStrokePatchPainter(TKKeyStrokePatchPainter painter) {
    patchPainter() = std::move(painter);
}

void setVideoExportRunning(bool running) {
    g_videoExportRunning = running;
}

bool videoExportRunning() {
    return g_videoExportRunning;
}

// ---- Binding -----------------------------------------------------------------------

TKSlideCanvas::TKSlideCanvas(TKSlide& slide) : m_slide(slide) {
    m_slide.addObserver(*this);
}

TKSlideCanvas::~TKSlideCanvas() {
    // The slide is used here once more, so it must still accept the call, even when the binding
    // goes away as part of the slide's own view data.
    m_slide.removeObserver(*this);
}

// Makes the binding on first request and hands it to the slide, which then owns it. View data of
// another class does not count as a binding and is replaced. The reference is taken before the
// move, as `made` is empty afterwards.
TKSlideCanvas& slideCanvas(TKSlide& slide) {
    if (auto* bound = dynamic_cast<TKSlideCanvas*>(slide.viewData()))
        return *bound;
    auto made = std::make_unique<TKSlideCanvas>(slide);
    TKSlideCanvas& binding = *made;
    slide.setViewData(std::move(made));
    return binding;
}

void TKSlideCanvas::recordingChanged(TKSlide& slide) {
    (void)slide;
    updateCanvasBackground();
    if (T3DLayerCanvas* shown = m_slide.canvas())
        shown->repaint();
}

void TKSlideCanvas::objectsAdded(TKSlide& slide) {
    (void)slide;
    // Forced, because a new blur can cover the current frame without changing the boundary that
    // applyBlursToBackground remembers.
    applyBlursToBackground(true);
}

void TKSlideCanvas::objectsRemoved(TKSlide& slide) {
    (void)slide;
    if (T3DLayerCanvas* shown = m_slide.canvas())
        shown->repaint();
}

void TKSlideCanvas::pointerImagesChanged(TKSlide& slide) {
    (void)slide;
    // No pointer has the index -1, so the next updateCursorOnCanvas uploads the image again even
    // if the pointer is the same.
    m_cursorImageIndex = -1;
}

// ---- Canvas ------------------------------------------------------------------------

TKCanvasView* TKSlideCanvas::getCanvas() const {
    // Null both without a canvas and with one of another class; the update methods then return
    // without doing anything to the view.
    return dynamic_cast<TKCanvasView*>(m_slide.canvas());
}

// Brings the whole view in line with the slide. The background has to be loaded before the blurs,
// which are painted on a copy of it, and the load also resets the remembered blur boundary. The
// border, transformation, cursor and character are set from the slide's current state, so its
// change and frame must be right before the call.
void TKSlideCanvas::showOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    view->setLayers(&m_slide.layers());
    m_cursorImageIndex = -1;
    view->setBackgroundSelected(false);
    view->setPickPoint(false);
    view->setHasBackground(!m_slide.isBlank());
    applyBorderToCanvas();
    updateCanvasBackground();
    resizeCanvasBackgroundIfNeeded();
    updateCursorOnCanvas();
    applyTransformationToCanvas();
    updateZoomAreas();
    applyBlursToBackground(false);
    m_slide.updateBlurs();
    updateCharacterOnCanvas();
}

void TKSlideCanvas::applyBorderToCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    view->setBackgroundLocked(m_slide.viewLocked());
    view->setBorder(m_slide.border());
    view->setBorderWidth(m_slide.borderWidth());
    view->setBorderColor(m_slide.borderColor());
    view->setBorderPadding(m_slide.borderPadding());
    view->setReflection(m_slide.reflection());
}

void TKSlideCanvas::applyTransformationToCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    TKViewTransform t = m_slide.baseTransform();
    // The base transform over the scene's rectangle holds only while there are no transformation
    // points. With at least one, the transform for the current frame replaces all of it, the
    // rectangle included.
    t.viewRect = m_slide.transformationSceneRect();
    if (m_slide.transformation().count() > 0)
        t = m_slide.transformation().getTransformAt(m_slide.currentFrame());
    view->setRotationX(t.rotationX);
    view->setRotationY(t.rotationY);
    view->setRotationZ(t.rotationZ);
    view->setBackgroundScale(t.scale);
    view->setOffsetX(t.offsetX);
    view->setOffsetY(t.offsetY);
    view->setBackgroundOpacity(t.alpha);
    view->setViewRect(toFloatRect(t.viewRect));
    view->setTransformationPoints(&m_slide.transformation(), m_slide.transformation().selected());
}

void TKSlideCanvas::resizeCanvasBackgroundIfNeeded() {
    if (TKCanvasView* view = getCanvas())
        view->resizeBackgroundIfNeeded();
}

void TKSlideCanvas::updateCanvasBackground() {
    if (!m_slide.canvas() || m_slide.isBlank())
        return;
    // The view may be null here although there is a canvas; the slide's background is then still
    // loaded, only not uploaded.
    TKCanvasView* view = getCanvas();
    if (!m_slide.getChangeImage(m_slide.background(), m_slide.currentChange()) ||
        m_slide.background().isNull()) {
        // Showing the previous scene's picture would be wrong; show none.
        m_slide.background() = QImage();
        if (view)
            view->setHasBackground(false);
    } else {
        // Painted into the slide's own background, before the upload, so that the copy made for
        // the blurs contains the patches too.
        if (const TKKeyStrokePatchPainter& paint = patchPainter())
            paint(m_slide, m_slide.currentChange(), m_slide.background());
        if (view)
            view->uploadBackground(m_slide.background());
    }
    // The view now has the picture without blurs, so the remembered boundary no longer describes
    // what is shown.
    m_blurFrame = -1;
}

// Repaints only when the set of active blurs can have changed. The key b is the latest boundary
// already reached, a boundary being a blur's start or the frame after its end. For blurs over 10
// to 20 and 15 to 30, b is 10 at frame 12, 15 at frame 17, 21 at frame 25 and -1 before frame 10.
// A change to the blurs themselves does not show in b, which is what force is for.
void TKSlideCanvas::applyBlursToBackground(bool force) {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    const bool exporting = videoExportRunning();
    auto counts = [&](const TKBase& blur) { return blur.shownInEditor() || exporting; };
    int32_t b = -1;
    for (const TKBase* blur : m_slide.blurs()) {
        if (!counts(*blur))
            continue;
        if (m_slide.currentFrame() >= blur->startFrame())
            b = std::max(b, blur->startFrame());
        // Widened so that an end frame at the top of the 32-bit range does not overflow; the
        // addition below runs only when the current frame is already past the end.
        if (int64_t(m_slide.currentFrame()) >= int64_t(blur->endFrame()) + 1)
            b = std::max(b, blur->endFrame() + 1);
    }
    if (!force && b == m_blurFrame)
        return;
    // Leaves m_blurFrame as it is, so the blurs are tried again once there is a picture.
    if (m_slide.background().isNull())
        return;
    // A deep copy keeps the slide's background sharp; painting on the original would leave ended
    // blurs in it and blur the same area again on each pass.
    QImage blurred = m_slide.background().copy();
    for (const TKBase* blur : m_slide.blurs()) {
        if (!counts(*blur) || !spanContains(*blur, m_slide.currentFrame()))
            continue;
        if (const auto* area = dynamic_cast<const TKBlurArea*>(blur))
            area->paintBlur(blurred);
    }
    // Uploaded even when no blur covers the frame, as this is how an ended blur disappears from
    // the view.
    view->uploadBackground(blurred);
    m_blurFrame = b;
}

void TKSlideCanvas::updateZoomAreas() {
    for (TKBase* zoom : m_slide.zoomAreas()) {
        auto* picture = dynamic_cast<TKZoomAreaPicture*>(zoom);
        if (!picture || !picture->live())
            continue;
        // A live area is redrawn when it is on screen, or when its first or last frame lies in the
        // change now shown. The upload is left out when updateZoomImage reports nothing to upload.
        const bool refresh =
            spanContains(*zoom, m_slide.currentFrame()) ||
            m_slide.frames().frameIndexAt(zoom->startFrame()) == m_slide.currentChange() ||
            m_slide.frames().frameIndexAt(zoom->endFrame()) == m_slide.currentChange();
        if (refresh && picture->updateZoomImage())
            zoom->uploadImage();
    }
}

void TKSlideCanvas::updateCursorOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    TKCursors& cursors = m_slide.cursors();
    // The current point, position and moving state read below belong to this frame, so it has to
    // be set first.
    cursors.setCurrentFrame(m_slide.currentFrame());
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
    view->setHighlight(point->highlight(), point->highlightColor().value(),
                       point->highlightRadius(), point->highlightAlpha());
    view->setCursorVisible(true);
    view->setClickEffect(false);

    TKCursorGroup* motion = point->group();
    const bool moving = cursors.currentMoving();
    if (m_slide.isPlayingOrBuilding() && m_slide.currentFrame() < m_slide.frames().getLength() &&
        motion) {
        // A click takes place at the end of a motion, and its effect runs on while the pointer is
        // already in the next one. During a move the previous group is therefore looked at; the
        // first group has none before it and stays itself.
        const TKCursorGroup* clicking = motion;
        if (moving && motion->getIndex() > 0)
            clicking = cursors.getGroup(motion->getIndex() - 1);
        const TKPoint* last = clicking ? clicking->lastPoint() : nullptr;
        if (last && clicking->clickKind() != kClickNone) {
            // Finds the smallest n whose sum 1 + 2 + ... + n reaches the click size: 5 gives 15
            // and 6 gives 21, so a size of 20 yields n = 6. It is at least 1, which keeps the
            // division by n below valid.
            int n = 1;
            while (n * (n + 1) / 2 < clicking->clickSize())
                ++n;
            const int f = last->getFrame();
            if (f <= m_slide.currentFrame() && int64_t(m_slide.currentFrame()) <= int64_t(f) + n) {
                // Frames since the click, 0 to n. The alpha falls from 255 to 0 while the last
                // value of setClick grows: with n = 6 they are 255 and 6 at t = 0, 128 and 21 at t
                // = 3, and 0 and 45 at t = 6.
                const int t = m_slide.currentFrame() - f;
                view->setClickEffect(true);
                view->setClick(last->x(), last->y(),
                               colorToArgb(clicking->clickColor(), 255 - t * 255 / n),
                               (t + 4) * (t + 3) / 2);
            }
        }
    }

    view->setCursorSelected(motion && motion->getIndex() == cursors.selectedGroup());
    if (moving && motion)
        view->setPathKind(motion->pathType());
    // The old path is cleared in every case, so none is left when the pointer rests, an SWF is
    // being built or the only motion is a single point.
    view->clearCursorPath();
    const bool singlePoint = cursors.groupCount() == 1 && cursors.getGroup(0)->pointCount() == 1;
    if (moving && motion && !m_slide.buildingSwf() && !singlePoint) {
        std::vector<TIntPoint> path;
        path.reserve(size_t(motion->pointCount()));
        for (int i = 0; i < motion->pointCount(); ++i) {
            const TKPoint* p = motion->getPoint(i);
            path.push_back({p->x(), p->y()});
        }
        view->setCursorPath(std::move(path));
    }

    // The image is uploaded only when the pointer differs from the last one uploaded; position and
    // scale were already set above.
    if (point->pointerIndex() != m_cursorImageIndex) {
        view->uploadCursor(cursors.getCurrentPointerBitmap());
        m_cursorImageIndex = point->pointerIndex();
    }
}

void TKSlideCanvas::updateCharacterOnCanvas() {
    TKCanvasView* view = getCanvas();
    if (!view)
        return;
    auto* character = dynamic_cast<TKCanvasCharacter*>(m_slide.character());
    if (!character || !m_slide.character()->isShown()) {
        view->setCharacterVisible(false);
        return;
    }
    view->setCharacterVisible(true);
    // The frame is rendered before the bitmap and its rectangle are read, so that both belong to
    // the current frame.
    character->renderFrame(m_slide.currentFrame());
    view->uploadCharacter(character->bitmap());
    view->setCharacterBounds(character->canvasRect());
    // During playback the opacity is worked out here unless the character has preview callbacks;
    // in the other cases the value it already holds is passed on.
    if (m_slide.playing() && !character->hasPreviewCallbacks())
        character->updateOpacity(m_slide.currentFrame());
    view->setCharacterOpacity(character->opacity());
}

// ---- Off-screen pictures -------------------------------------------------------------

void TKSlideCanvas::updateThumbnail() {
    namespace fs = std::filesystem;
    // For slide 3 this is "3th.sc51". A stored picture is used once: the file is removed whether
    // or not it loads, and later thumbnails come from rendering the view.
    const fs::path stored =
        m_slide.workingFolder() / (std::to_string(m_slide.number()) + "th.sc51");
    std::error_code ec;
    if (fs::exists(stored, ec)) {
        QImage picture;
        const bool loaded = loadCompressedBitmap(picture, stored) && !picture.isNull();
        fs::remove(stored, ec);
        if (loaded) {
            m_slide.thumbnail() = picture;
            m_slide.setThumbnailDirty(false);
            return;
        }
        // A damaged file gives no picture; render one instead.
        m_slide.setThumbnailDirty(true);
    }
    if (!m_slide.thumbnailDirty())
        return;
    TKCanvasView* view = getCanvas();
    QImage rendered;
    // Returning here leaves the dirty flag set, so a later call tries again.
    if (!view || !view->renderToBitmap(rendered) || rendered.width() <= 0 || rendered.height() <= 0)
        return;
    // The smaller of the two ratios is used, so the picture keeps its proportions and fits in both
    // directions.
    double s = double(kThumbnailPictureWidth) / rendered.width();
    if (rendered.height() * s > kThumbnailPictureHeight)
        s = double(kThumbnailPictureHeight) / rendered.height();
    // A very long, thin picture could round to 0 on one side, hence the minimum of one pixel.
    const int w = std::max(1, int(std::nearbyint(rendered.width() * s)));
    const int h = std::max(1, int(std::nearbyint(rendered.height() * s)));
    QImage picture = stretchDraft(rendered, w, h);
    sharpenBitmap(picture);
    QImage thumbnail = newBitmap(kThumbnailWidth, kThumbnailHeight);
    // Fills the margins around the centred picture with white colour bytes and a zero alpha byte.
    thumbnail.fill(0x00FFFFFFu);
    copyInto(thumbnail, picture, (kThumbnailWidth - w) / 2, (kThumbnailHeight - h) / 2);
    m_slide.thumbnail() = std::move(thumbnail);
    m_slide.setThumbnailDirty(false);
}

// Sets the slide to the wanted change, hides what is not in `kinds`, refreshes the view and
// stretches the result to width by height. On failure `picture` is unchanged. The slide's current
// change and frame stay at the rendered ones, so a caller who needs the old ones must set them
// again.
bool TKSlideCanvas::renderChangeImage(QImage& picture, const TKKindSet& kinds, int width,
                                      int height, int changeIndex, bool atChangeEnd) {
    TKCanvasView* view = getCanvas();
    if (!view || width < 1 || height < 1 || !bitmapSizeAllowed(width, height))
        return false;

    // What the rendering changes of the objects and the character comes back
    // afterwards, whatever happens.
    struct Restore {
        TKSlideCanvas& binding;
        std::vector<std::pair<TKBase*, bool>> visible;
        TKCanvasCharacter* character = nullptr;
        bool smooth = false;
        ~Restore() {
            for (auto& [object, was] : visible)
                object->setVisible(was);
            binding.m_blurFrame = -1;
            if (character)
                character->setSmooth(smooth);
        }
    } restore{*this, {}, nullptr, false};
    // All flags are saved before the first one is changed, so an early return can put each of them
    // back.
    for (int i = 0; i < m_slide.layers().count(); ++i) {
        TKBase* object = m_slide.layers().getItem(i);
        restore.visible.emplace_back(object, object->visible());
    }

    const int count = m_slide.frames().count();
    const int32_t s = m_slide.frames().getFrameStart(changeIndex);
    // A change lasts until the frame before the next one, and the last change until the store's
    // length. With changes at 0 and 40 and a length of 100, index 0 covers 0 to 39 and index 1
    // covers 40 to 100.
    const int32_t e = changeIndex + 1 < count ? m_slide.frames().getFrameStart(changeIndex + 1) - 1
                                              : m_slide.frames().getLength();
    for (int i = 0; i < m_slide.layers().count(); ++i) {
        TKBase* object = m_slide.layers().getItem(i);
        const uint8_t kind = object->kind();
        // A kind number beyond the set counts as not wanted; the size test must come first because
        // test() does not accept it.
        const bool wanted = kind < kinds.size() && kinds.test(kind);
        // Overlap with the change's span is what counts here, not with the one frame that is
        // rendered. Objects that belong to an event are left out whatever their kind.
        object->setVisible(!object->eventOwner() && wanted && object->startFrame() <= e &&
                           object->endFrame() >= s);
    }
    // Both are set before showOnCanvas, which takes the background from the change and the cursor,
    // view and blurs from the frame.
    m_slide.setCurrentChange(changeIndex);
    m_slide.setCurrentFrame(atChangeEnd ? e : s);

    if (auto* character = dynamic_cast<TKCanvasCharacter*>(m_slide.character());
        character && m_slide.character()->isShown()) {
        restore.character = character;
        restore.smooth = character->smooth();
        character->setSmooth(true);
    }

    showOnCanvas();
    updateZoomAreas();
    applyBlursToBackground(true);
    // showOnCanvas has just made the cursor visible, so it can be hidden only after that call.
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

// Moves the view on to a frame with as little work as possible. The slide's current frame must
// already be `frame`: the helpers read it from the slide, and the parameter serves only the test
// for view moves. fromFrame is the other end of the step, the frame being left.
void TKSlideCanvas::showSceneFrame(int changeIndex, int32_t frame, int32_t fromFrame) {
    if (changeIndex != m_slide.currentChange()) {
        m_slide.setCurrentChange(changeIndex);
        updateCanvasBackground();
        updateZoomAreas();
    }
    // Without force this costs an upload only when a blur boundary was crossed or the background
    // has just been loaded again.
    applyBlursToBackground(false);
    bool viewMoves = false;
    for (int i = 0; i < m_slide.transformation().count() && !viewMoves; ++i) {
        const TKTransformationPoint* point = m_slide.transformation().getItem(i);
        const int32_t f = point->getFrame();
        const int32_t from = f - point->moveDuration();
        auto inWindow = [&](int32_t x) { return x >= from && x <= f; };
        // For a point at 100 with a move of 20 frames the window is 80 to 100. A step from 90 back
        // to 70 counts because it leaves the window, and a jump from 50 to 120 because it passes
        // the point; a step from 50 to 70 does not.
        viewMoves = inWindow(frame) || inWindow(fromFrame) ||
                    (f >= std::min(frame, fromFrame) && f <= std::max(frame, fromFrame));
    }
    if (viewMoves)
        applyTransformationToCanvas();
    m_slide.updateBlurs();
    updateCursorOnCanvas();
    updateCharacterOnCanvas();
}

} // namespace sc
