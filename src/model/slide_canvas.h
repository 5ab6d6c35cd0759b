// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <QImage>
#include <bitset>
#include <cstdint>
#include <functional>

namespace sc {

class TKBase;
class TKSlide;

// Kind codes 0..31 of the objects a change picture shows; kind 10 (the old
// cursor-data code) stands for the cursor.
using TKKindSet = std::bitset<32>;

// The thumbnail of the scene strip and the picture inside it, which keeps a
// margin of 2 pixels on each side.
inline constexpr int kThumbnailWidth = 138;
inline constexpr int kThumbnailHeight = 104;
inline constexpr int kThumbnailPictureWidth = 134;
inline constexpr int kThumbnailPictureHeight = 100;

// What the scene asks of a blur object: it blurs its area of the recorded
// picture, and places its layer over the area it covers in scene pixels
// (which follows the view of the recording).
class TKBlurArea {
public:
    virtual ~TKBlurArea() = default;
    virtual void paintBlur(QImage& picture) const = 0;
    virtual void applyRectToBounds() = 0;
};

// What the scene asks of a zoom area: whether its picture follows the
// recording, and rebuilding that picture (true when it changed).
class TKZoomAreaPicture {
public:
    virtual ~TKZoomAreaPicture() = default;
    virtual bool live() const = 0;
    virtual bool updateZoomImage() = 0;
};

// What the canvas binding asks of a scene's character; the character type
// implements it beside TKSceneCharacter.
class TKCanvasCharacter {
public:
    virtual ~TKCanvasCharacter() = default;
    // Poses the character for the frame and renders it into bitmap().
    virtual void renderFrame(int32_t frame) = 0;
    virtual const QImage& bitmap() const = 0;
    // The canvas rectangle: (left, top) the centre in pixels from the frame
    // centre, y downward; width and height the drawn size.
    virtual TFloatRect canvasRect() const = 0;
    // A preview drives the opacity itself.
    virtual bool hasPreviewCallbacks() const = 0;
    virtual void updateOpacity(int32_t frame) = 0;
    virtual int32_t opacity() const = 0;
    // Smooth (multisampled) rendering.
    virtual bool smooth() const = 0;
    virtual void setSmooth(bool smooth) = 0;
};

// Draws into the scene's background picture the patches of the first key
// stroke within a frame-store record. The key-stroke code installs it; until
// then the picture stays as recorded.
using TKKeyStrokePatchPainter = std::function<void(TKSlide& slide, int record, QImage& picture)>;
void setKeyStrokePatchPainter(TKKeyStrokePatchPainter painter);

// Set while a video export runs: every blur then counts, shown in the editor
// or not.
void setVideoExportRunning(bool running);
bool videoExportRunning();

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
