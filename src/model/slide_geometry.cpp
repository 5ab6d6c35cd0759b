// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slide_geometry.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "model/object_base.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sc {

namespace {

// The object's life [start, end] touches the frames first..last.
bool spanTouches(const TKBase& object, int32_t first, int32_t last) {
    // Both ends of the range and of the life are inclusive. The third test catches a life that
    // covers the whole range, where neither of its ends lies inside: an object on 1..100 touches
    // 20..30 only through it.
    const int32_t start = object.startFrame();
    const int32_t end = object.endFrame();
    return (start >= first && start <= last) || (end >= first && end <= last) ||
           (start <= first && end >= last);
}

bool spanContains(const TKBase& object, int32_t frame) {
    return object.startFrame() <= frame && frame <= object.endFrame();
}

// One axis of mapPointBetweenViews; a view or scene without extent on the
// axis leaves the coordinate where it is.
double mapAxis(double p, int size, int fromStart, int fromExtent, int toStart, int toExtent) {
    if (size <= 0 || fromExtent == 0 || toExtent == 0)
        return p;
    // The coordinate counts from the scene centre, so half the size is added to measure from the
    // edge, and taken off again at the end. With size 800, a source view 0..800 and a target view
    // 200..600, p = 100 gives u = 500, s = 500 and (500 - 200) / 0.5 - 400 = 200.
    const double u = size / 2.0 + p;
    const double s = fromStart + u * (double(fromExtent) / size);
    return (s - toStart) / (double(toExtent) / size) - size / 2.0;
}

} // namespace

void moveObjectByAnchor(TKBase& object, const std::function<TFloatPoint(TFloatPoint)>& map) {
    const TFloatRect b = object.bounds();
    // Shifts the whole rectangle by the distance the map moves one point, so the size holds even
    // where the map scales. If (10, 20) goes to (15, 18), the bounds move by 5 and -2.
    auto moveAnchor = [&](float x, float y) {
        const TFloatPoint p = map({x, y});
        object.setBounds(b.moved(p.x - x, p.y - y));
    };
    const auto* tailed = dynamic_cast<const TKTailedObject*>(&object);
    // A balloon that does not implement TKTailedObject falls through to the centre anchor at the
    // end.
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
    if (object.kind() == kKindShape || object.kind() == kKindClickZone) {
        const TFloatPoint topLeft = map({b.left, b.top});
        const TFloatPoint bottomRight = map({b.right, b.bottom});
        object.setBounds({topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
        return;
    }
    moveAnchor((b.left + b.right) / 2, (b.top + b.bottom) / 2);
}

QImage stretchDraft(const QImage& picture, int width, int height) {
    // A size that bitmapSizeAllowed turns down also gives a null picture, before anything is
    // allocated.
    if (picture.isNull() || width < 1 || height < 1 || !bitmapSizeAllowed(width, height))
        return QImage();
    // The loops read each pixel as one 32-bit word of four 8-bit channels, so other formats are
    // converted first. ARGB32 is not premultiplied and each channel is averaged on its own, so
    // alpha does not weight the colours.
    const QImage src = picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    QImage out = newBitmap(width, height);
    const int sw = src.width(), sh = src.height();
    // Source span [a, b) of target index i along an axis of n -> m pixels;
    // at least one pixel, so enlarging picks the nearest.
    auto span = [](int i, int n, int m, int& a, int& b) {
        // The product is taken in 64 bits so that large sizes cannot overflow. Shrinking 10 to 4
        // gives the spans 0..2, 2..5, 5..7 and 7..10, without gap or overlap; enlarging 2 to 4
        // reads the sources 0, 0, 1, 1. As i stays below m, a stays below n and b never passes the
        // end.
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
            // Each span holds at least one pixel, so n is never 0. Adding n / 2 rounds to the
            // nearest value: a sum of 3 over 2 pixels gives 2, not 1.
            const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
            dst[x] = p;
        }
    }
    return out;
}

// ---- Objects at the current frame ---------------------------------------------------

void TKSlide::updateBlurs() {
    for (TKBase* blur : m_blurs)
        if (spanContains(*blur, m_currentFrame))
            if (auto* area = dynamic_cast<TKBlurArea*>(blur))
                area->applyRectToBounds();
}

void TKSlide::updateObjectVisibility() {
    // Outside event editing the current frame decides, and objects that belong to an event stay
    // hidden whatever their frames are.
    if (!isEditingEvent()) {
        for (int i = 0; i < m_layers.count(); ++i) {
            TKBase* object = m_layers.getItem(i);
            object->setVisible(!object->eventOwner() && spanContains(*object, m_currentFrame));
        }
        return;
    }
    TKBase* const owner = eventOwner();
    const int kind = eventKind();
    // While an event is edited its own playhead replaces m_currentFrame for the children.
    const int32_t b = owner->getEventPlayhead(kind);
    for (int i = 0; i < m_layers.count(); ++i) {
        TKBase* object = m_layers.getItem(i);
        if (!object->eventOwner()) {
            object->setVisible(object == owner);
            continue;
        }
        const bool ofEditedEvent = object->eventOwner() == owner && object->eventNumber() == kind;
        // A child stays visible one frame past its end: with a life of 5..10 it shows at playheads
        // 5 to 11. The sum is made in 64 bits so that an end frame at the integer limit does not
        // overflow.
        object->setVisible(ofEditedEvent && object->startFrame() <= b &&
                           int64_t(b) <= int64_t(object->endFrame()) + 1 &&
                           object->shownInEditor());
    }
}

// ---- Geometry ------------------------------------------------------------------------

void TKSlide::mapPointBetweenViews(const PixelRect& from, const PixelRect& to,
                                   TFloatPoint& point) const {
    int w = 0, h = 0;
    getSceneSize(w, h);
    point.x = float(mapAxis(point.x, w, from.left, from.width(), to.left, to.width()));
    point.y = float(mapAxis(point.y, h, from.top, from.height(), to.top, to.height()));
}

// The last frame comes before the first in the parameter list. An object that only partly overlaps
// the range still moves as a whole, since it has a single set of bounds.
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
        // A blur takes its bounds from the area it covers in the recording, so it recomputes them
        // instead of having the old bounds mapped.
        if (object->kind() == kKindBlur) {
            if (auto* area = dynamic_cast<TKBlurArea*>(object))
                area->applyRectToBounds();
            continue;
        }
        moveObjectByAnchor(*object, map);
    }
}

void TKSlide::viewToScenePoint(int32_t frame, int32_t& x, int32_t& y) const {
    int w = 0, h = 0;
    getSceneSize(w, h);
    // In the default rounding mode nearbyint takes halves to the even number: a width of 5 shifts
    // by 2, a width of 7 by 4.
    x -= int32_t(std::nearbyint(w / 2.0));
    y -= int32_t(std::nearbyint(h / 2.0));
    const PixelRect full{0, 0, w, h};
    PixelRect view = full;
    // The last point in list order at or before the frame wins, so this relies on the list being
    // sorted by frame. Views switch in steps: with points at 1 and 50, frame 49 still uses the
    // view of 1.
    for (int i = 0; i < m_transformation->count(); ++i) {
        const TKTransformationPoint* p = m_transformation->getItem(i);
        if (p->getFrame() <= frame)
            view = p->viewRect();
    }
    if (view == full)
        return;
    TFloatPoint p{float(x), float(y)};
    mapPointBetweenViews(full, view, p);
    x = int32_t(std::nearbyint(p.x));
    y = int32_t(std::nearbyint(p.y));
}

void TKSlide::viewToSceneRect(int32_t frame, PixelRect& rect) const {
    // Each corner is converted and rounded on its own, so the rectangle can change size, as the
    // view demands.
    viewToScenePoint(frame, rect.left, rect.top);
    viewToScenePoint(frame, rect.right, rect.bottom);
}

void TKSlide::projectPoint(int32_t frame, int32_t& x, int32_t& y) const {
    const TKViewTransform t =
        m_transformation->count() > 0 ? m_transformation->getTransformAt(frame) : baseTransform();
    // This has to come first, as it turns the pixel point into the centre-based coordinates that
    // the projection works on. In the call below y is the last argument, far from x.
    viewToScenePoint(frame, x, y);
    projectScenePoint(movieWidth(), movieHeight(), x, t.offsetX, t.offsetY, t.rotationX,
                      t.rotationY, t.rotationZ, t.scale, y);
}

} // namespace sc
