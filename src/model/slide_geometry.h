// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "common/math3d.h"

#include <QImage>
#include <cstdint>
#include <functional>

namespace sc {

class TKBase;

// What the scene asks of a blur object: it blurs its area of the recorded
// picture, and places its layer over the area it covers in scene pixels
// (which follows the view of the recording). The movie build burns the
// same blur into the recorded pictures and rewrites the area it names.
class TKBlurArea {
public:
    virtual ~TKBlurArea() = default;
    virtual void paintBlur(QImage& picture) const = 0;
    virtual void applyRectToBounds() = 0;
    // The area paintBlur changes, in recording pixels; empty for none.
    virtual PixelRect blurredRect() const { return {}; }
};

// What the canvas asks of a zoom area: whether its picture follows the
// recording, and rebuilding that picture (true when it changed).
class TKZoomAreaPicture {
public:
    virtual ~TKZoomAreaPicture() = default;
    virtual bool live() const = 0;
    virtual bool updateZoomImage() = 0;
};

// Moves an object so that its anchor point lands where `map` takes it,
// keeping its size: a balloon by the corner its tail angle picks (1..90
// bottom left, 91..180 top left, 181..270 top right, 271..360 bottom right;
// other angles keep the bounds), a shape or a click zone by both corners (so
// its size follows the map), any other object by its centre.
void moveObjectByAnchor(TKBase& object, const std::function<TFloatPoint(TFloatPoint)>& map);

// The picture resized with the draft filter: every target pixel the mean of
// the source pixels it covers (the nearest one when enlarging). A null
// picture or a size below 1 gives a null picture.
QImage stretchDraft(const QImage& picture, int width, int height);

} // namespace sc
