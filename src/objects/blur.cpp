// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/blur.h"

#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rounding.h"
#include "model/slide.h"
#include "model/transform_points.h"

#include <QPainter>
#include <algorithm>

namespace sc {

namespace {

constexpr int kMinSize = 10;

} // namespace

int blurMovieRadius(int32_t index) {
    static constexpr int kRadii[] = {3, 5, 6, 8};
    // The index is clamped before the lookup: 2 gives 5, while 0 gives 3 and 9 gives 8.
    return kRadii[std::clamp(index, kBlurRadiusMin, kBlurRadiusMax) - 1];
}

// ---- Construction ---------------------------------------------------------------------------

TKBlur::TKBlur(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindBlur);
    setHasTransitions(0);
    const int32_t last = scene.context().settings().blurRadiusIndex();
    // A remembered index outside 1..4 falls back to 1 instead of going to the nearest limit,
    // unlike setRadiusIndex.
    m_radiusIndex = last >= kBlurRadiusMin && last <= kBlurRadiusMax ? last : 1;
    m_attached = true;
    setRotatable(false);
    setCanTilt(false);
    setWheelScalable(false);
    setMinSize(kMinSize, kMinSize);
    storeBounds({0.0f, 0.0f, 32.0f, 32.0f});
    // A scene that is not a slide has no blur list to join, so the result of slide() has to be
    // tested.
    if (TKSlide* s = slide())
        s->addBlur(this);
}

TKBlur::~TKBlur() = default;

TKSlide* TKBlur::slide() const {
    return dynamic_cast<TKSlide*>(&scene());
}

TKBase* TKBlur::clone(TKObjectScene& target) const {
    // The copy is put on the target scene when constructed, which is why a failure further down
    // has to delete it again.
    TKBlur* copy = TKBase::construct<TKBlur>(target);
    try {
        copy->assignFrom(*this);
        copy->m_radiusIndex = m_radiusIndex;
        // The rectangle is taken over as it is, after assignFrom, and not worked out from the
        // bounds, which would round it.
        copy->m_rect = m_rect;
    } catch (...) {
        // A half-made copy does not stay on the scene.
        copy->deleteFromSlide();
        return nullptr;
    }
    if (scene().eventOwner() == this)
        target.setEventOwner(copy);
    return copy;
}

void TKBlur::deleteFromSlide() {
    // The scene is fetched before the base call, because this object is not to be used once it has
    // been removed.
    TKObjectScene& owner = scene();
    // The scene drops it from its blur list with the layer.
    TKBase::deleteFromSlide();
    owner.repaintCanvas();
}

void TKBlur::updateContextMenu(TLayerMenu& menu) const {
    TKBase::updateContextMenu(menu);
    // It always follows the recorded screen.
    menu[kMenuAttach].visible = false;
}

// ---- Geometry -------------------------------------------------------------------------------

void TKBlur::setRadiusIndex(int32_t index) {
    m_radiusIndex = std::clamp(index, kBlurRadiusMin, kBlurRadiusMax);
}

void TKBlur::setRect(const PixelRect& rect) {
    m_rect = rect;
    applyRectToBounds();
}

void TKBlur::setBounds(const TFloatRect& rect) {
    // The base has to store the new bounds first, since updateRectFromBounds reads them back.
    // During loading the rectangle is left alone.
    TKBase::setBounds(rect);
    // Moves of the layer (mouse, position page, alignment) move the
    // rectangle on the recording; following the rectangle does not.
    if (!m_applyingRect && loading() == 0)
        updateRectFromBounds();
}

// The part of the recording the canvas shows at the scene's current frame,
// as the canvas takes it: the whole recording, or the view of the
// transformation points there.
static PixelRect shownView(const TKSlide& s) {
    if (s.transformation().count() > 0)
        return s.transformation().getTransformAt(s.currentFrame()).viewRect;
    return s.transformationSceneRect();
}

PixelRect TKBlur::getSceneRect() const {
    int a = 0, b = 0;
    PixelRect view{0, 0, 0, 0};
    if (const TKSlide* s = slide()) {
        s->getSceneSize(a, b);
        view = shownView(*s);
    }
    // Bounds are measured from the centre of the scene, so half its size is added to count from
    // the top left corner. In an 800 x 600 scene a left of -200 becomes 200.
    double l = double(bounds().left) + a / 2.0, t = double(bounds().top) + b / 2.0;
    double r = double(bounds().right) + a / 2.0, bt = double(bounds().bottom) + b / 2.0;
    const bool zoomed = a > 0 && view.width() > 0 && !(view == PixelRect{0, 0, a, b});
    // A view 400 wide that starts at 200 in that scene gives f = 0.5, and 200 becomes 200 * 0.5 +
    // 200 = 300. The full view needs no scaling, and the tests for positive widths leave out
    // scenes or views without any.
    if (zoomed) {
        const double f = double(view.width()) / a;
        l = l * f + view.left;
        t = t * f + view.top;
        r = r * f + view.left;
        bt = bt * f + view.top;
    }
    return {roundToInt(l), roundToInt(t), roundToInt(r), roundToInt(bt)};
}

TFloatRect TKBlur::getBoundsFromRect() const {
    int a = 0, b = 0;
    PixelRect view{0, 0, 0, 0};
    if (const TKSlide* s = slide()) {
        s->getSceneSize(a, b);
        view = shownView(*s);
    }
    // The inverse of getSceneRect: with the same view, 300 becomes (300 - 200) * 2 = 200 and then
    // 200 - 400 = -200. The result stays fractional, whereas the way back rounds to whole pixels.
    double l = m_rect.left, t = m_rect.top, r = m_rect.right, bt = m_rect.bottom;
    const bool zoomed = a > 0 && view.width() > 0 && !(view == PixelRect{0, 0, a, b});
    if (zoomed) {
        // The ratio of the widths serves both axes, here as in getSceneRect; the two must use the
        // same one to undo each other.
        const double f = double(a) / view.width();
        l = (l - view.left) * f;
        t = (t - view.top) * f;
        r = (r - view.left) * f;
        bt = (bt - view.top) * f;
    }
    return {float(l - a / 2.0), float(t - b / 2.0), float(r - a / 2.0), float(bt - b / 2.0)};
}

void TKBlur::applyRectToBounds() {
    // setBounds checks this flag, so it has to be set around the call.
    m_applyingRect = true;
    setBounds(getBoundsFromRect());
    m_applyingRect = false;
}

// ---- Drawing --------------------------------------------------------------------------------

void TKBlur::paintBlur(QImage& picture) const {
    if (picture.isNull())
        return;
    // QRect takes its bottom right corner as inclusive, hence the - 1: 10 to 42 covers 32 pixels.
    // Cutting with the picture's area drops parts that lie off the recording.
    const QRect r =
        QRect(QPoint(m_rect.left, m_rect.top), QPoint(m_rect.right - 1, m_rect.bottom - 1))
            .intersected(picture.rect());
    if (r.isEmpty())
        return;
    // The blur works on a cut-out copy, so it mixes in no pixels from around the rectangle and
    // leaves those outside unchanged.
    QImage part = toBitmapFormat(picture.copy(r));
    blurBitmap(part, m_radiusIndex, kBlurPasses);
    QPainter p(&picture);
    p.drawImage(r.topLeft(), part);
}

std::string TKBlur::swfLabel() const {
    // The differences are taken in 64 bits so that extreme edges cannot overflow. The last number
    // is the radius from the table and not the index: a new rectangle with index 1 gives
    // "0,0,32,32,3,".
    return std::to_string(m_rect.left) + "," + std::to_string(m_rect.top) + "," +
           std::to_string(int64_t(m_rect.right) - m_rect.left) + "," +
           std::to_string(int64_t(m_rect.bottom) - m_rect.top) + "," +
           std::to_string(blurMovieRadius(m_radiusIndex)) + ",";
}

} // namespace sc
