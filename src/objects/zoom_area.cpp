// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/zoom_area.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rounding.h"
#include "model/slide.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Builds the framed copy of a recording's rectangle, draws it with its dimming and cover, and
// moves it between its source and its own place. rebuildBitmap paints glow, source copy and border
// into m_image and sizes the layer; updateZoomImage later repaints just the copied part, and
// m_shownChange lets it skip a record already shown. On the canvas, prepareDraw colours the
// source, draw adds the dimming and the live pointer, and applyCustomTransform supplies the
// transition matrix. margin() links them all and follows the style at once, while the picture and
// bounds follow at the next rebuildBitmap.
constexpr int32_t kTransitionFrames = 10;
constexpr int kGlowBlurRadius = 6;
constexpr int kGlowBlurPasses = 2;

// A function-local static is made on first use, so installing a picker does not depend on the
// order in which other files' statics are built.
TKZoomSourcePicker& pickerSlot() {
    static TKZoomSourcePicker picker;
    return picker;
}

std::function<void(const std::string&)>& refusalSlot() {
    static std::function<void(const std::string&)> tell;
    return tell;
}

// With no function installed the message is dropped; clone still answers null.
void tellZoomRefusal(const std::string& message) {
    if (refusalSlot())
        refusalSlot()(message);
}

bool isZoomIn(const TKTransition& t) {
    return t.name == "zoom in";
}

bool isZoomOut(const TKTransition& t) {
    return t.name == "zoom out";
}

} // namespace

// Width and opacity are clamped on the way in, so a stored width of 25 arrives as 10; colours are
// taken as they are.
TKZoomStyle lastZoomStyle(const TProgramSettings& settings) {
    const ZoomAreaStyle s = settings.zoomAreaStyle();
    TKZoomStyle z;
    z.borderColor = s.colour1;
    z.borderWidth = std::clamp(s.value2, 0, kZoomMaxBorderWidth);
    z.outerColor = s.colour3;
    z.outerOpacity = std::clamp(s.value4, 0, 255);
    z.glow = s.flag5 != 0;
    z.glowColor = uint32_t(s.value6);
    return z;
}

// The braces fill the settings record by position, so their order must match the fields
// lastZoomStyle reads. The glow colour travels as a signed number with the same 32 bits.
void storeLastZoomStyle(TProgramSettings& settings, const TKZoomStyle& z) {
    settings.setZoomAreaStyle({z.borderColor, z.borderWidth, z.outerColor, z.outerOpacity,
                               uint8_t(z.glow ? 1 : 0), int32_t(z.glowColor)});
}

void setZoomSourcePicker(TKZoomSourcePicker picker) {
    pickerSlot() = std::move(picker);
}

const TKZoomSourcePicker& zoomSourcePicker() {
    return pickerSlot();
}

void setZoomAreaRefusalMessage(std::function<void(const std::string&)> tell) {
    refusalSlot() = std::move(tell);
}

double viewZoom(int frameWidth, const PixelRect& view) {
    const int32_t w = view.right - view.left;
    // A view without width shows nothing to zoom by; it counts as the frame.
    if (w == 0)
        return 1.0;
    // The cast keeps the fraction: a frame 1000 wide over a view 400 wide gives 2.5, not 2.
    return double(frameWidth) / w;
}

// ---- Construction ---------------------------------------------------------------------------

TKZoomArea::TKZoomArea(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindZoomArea);
    setHasTransitions(1);
    setDepthCount(2);
    setResizable(false);
    m_style = lastZoomStyle(scene.context().settings());
    // In a scene that is not a slide, slide() is null and the area joins no zoom-area list.
    if (TKSlide* s = slide())
        s->addZoomArea(this);
    setTransition(kTransitionIn, "zoom in", 0, kTransitionFrames);
    setTransition(kTransitionOut, "zoom out", 0, kTransitionFrames);
}

TKZoomArea::~TKZoomArea() = default;

// Casting the pointer gives null for another kind of scene instead of throwing, so callers have to
// test the result.
TKSlide* TKZoomArea::slide() const {
    return dynamic_cast<TKSlide*>(&m_scene);
}

TKBase* TKZoomArea::clone(TKObjectScene& target) const {
    auto* targetSlide = dynamic_cast<TKSlide*>(&target);
    int fw = 0, fh = 0;
    // All refusals come before construct, so a refused paste adds nothing to the target. A size of
    // 0 by 0 stands for a scene without a usable first frame.
    if (targetSlide)
        targetSlide->frames().getFirstFrameSize(fw, fh);
    if (!targetSlide || fw == 0 || fh == 0) {
        tellZoomRefusal("Cannot paste a Zoom Area onto a blank scene.");
        return nullptr;
    }
    PixelRect source = m_sourceRect;
    if (source.width() > fw || source.height() > fh) {
        tellZoomRefusal("Cannot paste a Zoom Area onto this scene. The source rectangle of "
                           "the Zoom Area exceeds the size of this scene.");
        return nullptr;
    }
    // A source that fits by size but sticks out moves to the top-left corner. On an 800 by 600
    // scene, 700,100,900,300 becomes 0,0,200,200.
    if (source.left < 0 || source.top < 0 || source.right > fw || source.bottom > fh)
        source = {0, 0, source.width(), source.height()};

    TKZoomArea* copy = TKBase::construct<TKZoomArea>(target);
    try {
        copy->assignFrom(*this);
        copy->m_sourceRect = source;
        copy->m_style = m_style;
        copy->m_cover = m_cover;
        copy->m_coverColor = m_coverColor;
        copy->m_live = m_live;
        // rebuildBitmap reads the source, style and live flag, so they have to be copied before
        // it.
        copy->rebuildBitmap();
        copy->render();
    } catch (...) {
        // The constructor has already listed the copy with the slide, so it leaves through
        // deleteFromSlide; the caller gets null without a message.
        copy->deleteFromSlide();
        return nullptr;
    }
    if (scene().currentObject() == this)
        target.selectObject(copy);
    return copy;
}

void TKZoomArea::deleteFromSlide() {
    // Has to come before the base call, after which the members can no longer be touched.
    m_dimPlan.clear();
    // The scene drops the object from its zoom-area list as it deletes it.
    TKBase::deleteFromSlide();
}

// ---- Style ----------------------------------------------------------------------------------

void TKZoomArea::setStyle(const TKZoomStyle& style) {
    // Clamping after the whole assignment also covers styles read by loadFromStream.
    m_style = style;
    m_style.borderWidth = std::clamp(m_style.borderWidth, 0, kZoomMaxBorderWidth);
    m_style.outerOpacity = std::clamp(m_style.outerOpacity, 0, 255);
}

void TKZoomArea::setBorderWidth(int32_t pixels) {
    m_style.borderWidth = std::clamp(pixels, 0, kZoomMaxBorderWidth);
}

void TKZoomArea::setOuterOpacity(int32_t alpha) {
    m_style.outerOpacity = std::clamp(alpha, 0, 255);
}

// This is the band on each side of the copy: a border of 2 gives 2, or 14 with the glow.
int32_t TKZoomArea::margin() const {
    return m_style.borderWidth + (m_style.glow ? kZoomGlowMargin : 0);
}

// ---- Picture --------------------------------------------------------------------------------

QImage TKZoomArea::startPicture() const {
    TKSlide* s = slide();
    if (!s)
        return {};
    const int record = s->frames().frameIndexAt(timed().startFrame());
    // The slide already holds this record decoded, so the frame store need not decode it again.
    if (s->currentChange() == record && !s->background().isNull())
        return s->background();
    QImage picture;
    if (!s->frames().getFrame(picture, record).ok())
        return {};
    return picture;
}

void TKZoomArea::copySource(const QImage& picture) {
    if (picture.isNull() || m_image.isNull())
        return;
    const int32_t M = margin();
    QPainter p(&m_image);
    // Source mode replaces the old pixels, alpha included; blending would let the glow or the
    // previous copy show through translucent parts.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect source(m_sourceRect.left, m_sourceRect.top, m_sourceRect.width(),
                       m_sourceRect.height());
    p.drawImage(QPoint(M, M), picture, source);
}

bool TKZoomArea::updateZoomImage() {
    TKSlide* s = slide();
    if (!s)
        return false;
    // A live area follows whatever record the slide shows now; the other branch stays with the
    // record at the start frame, whatever the playhead does.
    if (m_live) {
        const QImage& background = s->background();
        const int32_t index = s->currentChange();
        if (background.isNull() || index == m_shownChange)
            return false;
        copySource(background);
        m_shownChange = index;
        return true;
    }
    const int32_t record = s->frames().frameIndexAt(timed().startFrame());
    if (record == m_shownChange)
        return false;
    // The slide's picture serves when it shows the wanted record; otherwise that record is
    // decoded.
    if (s->background().isNull() || s->currentChange() != record) {
        QImage picture;
        if (s->frames().getFrame(picture, record).ok())
            copySource(picture);
    } else {
        copySource(s->background());
    }
    m_shownChange = record;
    return true;
}

void TKZoomArea::rebuildBitmap() {
    const int32_t M = margin();
    // A stored source is not trusted for the picture's size: it is kept as
    // it is, but the picture stays within the largest one the program makes.
    auto side = [M](int64_t source) {
        // The 64-bit sum cannot overflow for extreme stored corners. With a margin of 14, a source
        // side of 32 gives 60, and a reversed rectangle gives 28, the margins alone.
        return int(std::clamp<int64_t>(source + 2 * M, 2 * M, kMaxBitmapSide));
    };
    const int W = side(int64_t(m_sourceRect.right) - m_sourceRect.left);
    const int H = side(int64_t(m_sourceRect.bottom) - m_sourceRect.top);
    // An empty source without border or glow gives 0, and QImage would be null at that size.
    QImage image(std::max(W, 1), std::max(H, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (m_style.glow) {
        const int g = kZoomGlowMargin;
        // The solid block stops short of the edges by the glow margin, which leaves the blur
        // transparent room to spread into.
        if (W > 2 * g && H > 2 * g) {
            QPainter p(&image);
            p.fillRect(QRect(g, g, W - 2 * g, H - 2 * g), QColor::fromRgba(m_style.glowColor));
        }
        blurBitmap(image, kGlowBlurRadius, kGlowBlurPasses);
    }
    m_image = std::move(image);
    // Forgets the record shown before, or updateZoomImage would take the new, still empty picture
    // for up to date. m_image must already be the new one, since copySource paints into it.
    m_shownChange = -1;
    updateZoomImage();

    // One-pixel outlines, each inside the one before.
    {
        const int inset = 1 + (m_style.glow ? kZoomGlowMargin : 0);
        QPainter p(&m_image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(Qt::NoPen);
        const QColor c = QColor::fromRgba(m_style.borderColor);
        for (int i = 0; i < m_style.borderWidth; ++i) {
            const int l = inset + i, t = inset + i, r = W - inset - i, b = H - inset - i;
            // Stops once the outlines have used up the room, so a small picture gets fewer of them
            // than the border width asks for.
            if (r - l < 1 || b - t < 1)
                break;
            p.fillRect(QRect(l, t, r - l, 1), c);
            p.fillRect(QRect(l, b - 1, r - l, 1), c);
            p.fillRect(QRect(l, t, 1, b - t), c);
            p.fillRect(QRect(r - 1, t, 1, b - t), c);
        }
    }
    // The top-left corner stays, so a larger source or margin grows the layer to the right and
    // down.
    storeBounds({m_bounds.left, m_bounds.top, m_bounds.left + float(W), m_bounds.top + float(H)});
    uploadImage();
}

// Nothing is painted here; changed fields show only after rebuildBitmap.
void TKZoomArea::render() {
    uploadImage();
}

// ---- Canvas ---------------------------------------------------------------------------------

TMatrix4 TKZoomArea::computeSourceMatrix(int32_t grow) const {
    int bw = 0, bh = 0;
    if (TKSlide* s = slide()) {
        if (!s->background().isNull()) {
            bw = s->background().width();
            bh = s->background().height();
        } else {
            s->frames().getFirstFrameSize(bw, bh);
        }
    }
    // Measures the source's centre from the picture's centre. For 100,50,300,150 in an 800 by 600
    // picture, both cx and cy are -200; cy changes sign below because picture rows count
    // downwards.
    const float cx = (float(m_sourceRect.left) + float(m_sourceRect.right)) / 2.0f - bw / 2.0f;
    const float cy = (float(m_sourceRect.top) + float(m_sourceRect.bottom)) / 2.0f - bh / 2.0f;
    // The layer's picture is drawn at its bounds' size; the grown source
    // rectangle is the picture's size.
    float k = 1.0f;
    // A source 200 wide with a grow of 14 needs 228, so a layer 456 wide gets k = 0.5. Width alone
    // sets the factor for both axes.
    if (grow > 0 && m_bounds.width() > 0.0f)
        k = float(m_sourceRect.width() + 2 * grow) / m_bounds.width();
    const TMatrix4 start = m_canvas ? m_canvas->backgroundWorldMatrix() : TMatrix4::identity();
    return matrixScaling(k, k, 1.0f) *
           matrixTranslation(cx / kPixelsPerWorldUnit, -cy / kPixelsPerWorldUnit, 0.0f) * start;
}

// With opacity 150 and transitions of 10 frames, start + 4 gives 60 and end - 3 gives 45. The fade
// out is worked out last, so it wins where both overlap; outside them the full opacity holds. The
// duration tests also keep the divisions from dividing by zero.
int32_t TKZoomArea::dimAlphaAt(int32_t frame) const {
    int32_t a = m_style.outerOpacity;
    const int32_t start = m_startFrame, end = m_endFrame;
    if (m_in.name != kTransitionNone && m_in.duration > 0 && frame >= start &&
        frame <= start + m_in.duration) {
        const double t = double(frame - start) / m_in.duration;
        a = roundToInt(t * m_style.outerOpacity);
    }
    if (m_out.name != kTransitionNone && m_out.duration > 0 && frame >= end - m_out.duration &&
        frame <= end) {
        const double t = double(frame - (end - m_out.duration)) / m_out.duration;
        a = roundToInt((1.0 - t) * m_style.outerOpacity);
    }
    return a;
}

void TKZoomArea::prepareDraw() {
    if (!m_cover || !m_canvas)
        return;
    // With a grow of 0 the scale stays 1, so the rectangle can be given in picture pixels.
    applyWorldMatrix(computeSourceMatrix(0));
    fillRect({float(m_sourceRect.left), float(m_sourceRect.top), float(m_sourceRect.right),
              float(m_sourceRect.bottom)},
             m_coverColor);
    m_canvas->restoreWorldMatrix();
}

void TKZoomArea::draw() {
    TKSlide* s = slide();
    const bool playing = s && s->isPlayingOrBuilding();
    // The dimming goes down before the base draws the layer, which keeps the copy itself bright.
    // While editing it shows at full strength, without fades.
    if (m_style.outerOpacity > 0) {
        const int32_t a = playing ? dimAlphaAt(s->currentFrame()) : m_style.outerOpacity;
        fillView(m_style.outerColor, a);
    }
    TKBase::draw();
    if (!m_live || !s || !m_canvas)
        return;
    const TKCursorPosition pos = s->cursors().getPointAt(s->currentFrame());
    // Right and bottom are exclusive, so a pointer exactly on them counts as outside the source.
    if (!pos.governing || pos.x < m_sourceRect.left || pos.x >= m_sourceRect.right ||
        pos.y < m_sourceRect.top || pos.y >= m_sourceRect.bottom)
        return;
    const int32_t M = margin();
    const float w = m_bounds.width(), h = m_bounds.height();
    // Turns recording pixels into layer pixels: x 130 with a source left of 100 and a margin of 14
    // becomes 44.
    const float x = float(pos.x - m_sourceRect.left + M), y = float(pos.y - m_sourceRect.top + M);
    const int32_t f = s->currentFrame();
    const bool inTransition =
        playing && ((f >= m_startFrame && f <= m_startFrame + m_in.duration) ||
                    (f >= m_endFrame - m_out.duration && f <= m_endFrame));
    bool handled = false;
    // The pointer needs the same placement as the layer, transition included; updateWorldMatrix
    // steps in when no transition applies. Either way the restore below ends it.
    applyCustomTransform(handled);
    if (!handled)
        updateWorldMatrix();
    drawCursorHighlight(x, y, w, h);
    drawClickEffect(x, y, w, h);
    drawSceneCursor(w, h, x, y, inTransition);
    m_canvas->restoreWorldMatrix();
}

void TKZoomArea::applyCustomTransform(bool& handled) {
    TKSlide* s = slide();
    if (!s || !s->isPlayingOrBuilding())
        return;
    int32_t frame = 0;
    // An event child runs on the scene's timeline playhead; other areas stay untransformed while
    // an event is being edited.
    if (m_eventOwner)
        frame = m_scene.timelinePlayhead();
    else if (s->isEditingEvent())
        return;
    else
        frame = s->currentFrame();
    // Blends element by element: t = 0 gives a and t = 1 gives b.
    auto blend = [](const TMatrix4& a, const TMatrix4& b, double t) {
        TMatrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r(i, j) = float(a(i, j) + (b(i, j) - a(i, j)) * t);
        return r;
    };
    const int32_t start = m_startFrame, end = m_endFrame;
    // Passing margin() makes the copied part, not its frame, lie on the source at t = 0. Being
    // tested first, zoom in wins over an overlapping zoom out, the reverse of dimAlphaAt.
    if (isZoomIn(m_in) && m_in.duration > 0 && frame >= start && frame <= start + m_in.duration) {
        const double t = double(frame - start) / m_in.duration;
        applyWorldMatrix(blend(computeSourceMatrix(margin()), computeWorldMatrix(), t));
        handled = true;
    } else if (isZoomOut(m_out) && m_out.duration > 0 && frame >= end - m_out.duration &&
               frame <= end) {
        const double t = double(frame - (end - m_out.duration)) / m_out.duration;
        applyWorldMatrix(blend(computeWorldMatrix(), computeSourceMatrix(margin()), t));
        handled = true;
    }
}

// ---- Picker ---------------------------------------------------------------------------------

QImage zoomPickerPicture(TKZoomArea& zoom) {
    auto* s = dynamic_cast<TKSlide*>(&zoom.scene());
    if (!s)
        return {};
    // A live area without a current background falls through to its start record, like one that is
    // not live.
    if (zoom.live() && !s->background().isNull())
        return s->background();
    return zoom.startPicture();
}

} // namespace sc
