// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "common/math3d.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace sc {

// The slide canvas as the scene sees it: the layer canvas its objects draw
// through, plus the display fields the scene copies its state into (layers,
// recorded background and its view, border, cursor, character) and the
// off-screen rendering of what it shows. The canvas holds no scene data; the
// scene fills these fields for the frame it shows and asks for a repaint.
// Colours are ARGB unless a Windows colour (0x00BBGGRR) is named.
class TKCanvasView : public T3DLayerCanvas {
public:
    // --- binding ---
    virtual void setLayers(T3DLayerList* layers) = 0;
    // Interaction state a newly shown scene starts without.
    virtual void setBackgroundSelected(bool selected) = 0;
    virtual void setPickPoint(bool pick) = 0;
    virtual void setHasBackground(bool has) = 0;

    // --- border and reflection ---
    virtual void setBackgroundLocked(bool locked) = 0;
    virtual void setBorder(bool on) = 0;
    virtual void setBorderWidth(int32_t width) = 0;
    virtual void setBorderColor(uint32_t argb) = 0;
    virtual void setBorderPadding(int32_t padding) = 0;
    virtual void setReflection(bool on) = 0;

    // --- recorded background ---
    // A copy of the picture becomes the background the canvas draws.
    virtual void uploadBackground(const QImage& picture) = 0;
    // Brings what depends on the background's size (its textures and grid)
    // up to date after a picture of another size was uploaded.
    virtual void resizeBackgroundIfNeeded() = 0;

    // --- view transformation (degrees; offsets in pixels, y upward) ---
    virtual void setRotationX(float degrees) = 0;
    virtual void setRotationY(float degrees) = 0;
    virtual void setRotationZ(float degrees) = 0;
    virtual void setBackgroundScale(float scale) = 0;
    virtual void setOffsetX(float pixels) = 0;
    virtual void setOffsetY(float pixels) = 0;
    virtual void setBackgroundOpacity(int32_t opacity) = 0;
    // The part of the background shown, background pixels.
    virtual void setViewRect(const TFloatRect& rect) = 0;
    // The scene's key point list (kept for the editor, not read by the
    // canvas) and the selected point's index.
    virtual void setTransformationPoints(const void* points, int32_t selected) = 0;

    // --- cursor (positions in background pixels) ---
    virtual void setCursorVisible(bool visible) = 0;
    virtual void setCursorPosition(int32_t x, int32_t y) = 0;
    virtual void setHotSpot(int32_t x, int32_t y) = 0;
    virtual void setCursorScale(float scale) = 0;
    // Disc under the pointer; the colour is a Windows colour.
    virtual void setHighlight(bool on, uint32_t color, int32_t size, int32_t alpha) = 0;
    virtual void setClickEffect(bool on) = 0;
    // The click ring: centre, colour with its current alpha, diameter.
    virtual void setClick(int32_t x, int32_t y, uint32_t argb, int32_t size) = 0;
    virtual void setCursorSelected(bool selected) = 0;
    // 0 straight, 1 concave, 2 convex, 3 custom.
    virtual void setPathKind(uint8_t kind) = 0;
    virtual void clearCursorPath() = 0;
    virtual void setCursorPath(std::vector<TIntPoint> points) = 0;
    // A copy of the picture becomes the pointer image.
    virtual void uploadCursor(const QImage& picture) = 0;

    // --- character ---
    virtual void setCharacterVisible(bool visible) = 0;
    virtual void uploadCharacter(const QImage& picture) = 0;
    // (left, top): centre in pixels from the frame centre, y downward;
    // width and height: the drawn size.
    virtual void setCharacterBounds(const TFloatRect& bounds) = 0;
    virtual void setCharacterOpacity(int32_t opacity) = 0;

    // --- output ---
    // One frame at the frame size without the editing aids; false when the
    // canvas cannot render (the picture is then untouched).
    virtual bool renderToBitmap(QImage& picture) = 0;
};

} // namespace sc
