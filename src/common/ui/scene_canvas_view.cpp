// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas_view.h"

#include "common/ui/scene_canvas.h"

namespace sc {

// ---- T3DLayerCanvas -------------------------------------------------------------------

T3DLayerList* TSceneCanvasView::layerList() const {
    // The accessors in this group read the canvas anew on each call. The view caches nothing, so
    // layers see a change to the canvas at their next query.
    return m_canvas.layerList();
}

bool TSceneCanvasView::hasBackground() const {
    return m_canvas.hasBackground();
}

float TSceneCanvasView::backgroundOffsetX() const {
    return m_canvas.backgroundOffsetX();
}

float TSceneCanvasView::backgroundOffsetY() const {
    return m_canvas.backgroundOffsetY();
}

TMatrix4 TSceneCanvasView::backgroundWorldMatrix() const {
    return m_canvas.backgroundWorldMatrix();
}

bool TSceneCanvasView::backgroundTransformed() const {
    return m_canvas.backgroundTransformed();
}

float TSceneCanvasView::displayScale() const {
    return m_canvas.displayScale();
}

bool TSceneCanvasView::drawsDirectly() const {
    return m_canvas.drawsDirectly();
}

// The tiles come back in a unique_ptr that passes straight through, so the caller owns them and
// the view keeps no record of them.
std::unique_ptr<T3DLayerTiles> TSceneCanvasView::createTiles(T3DBitmapLayer& layer) {
    return m_canvas.createTiles(layer);
}

void TSceneCanvasView::uploadImage(T3DBitmapLayer& layer) {
    m_canvas.uploadImage(layer);
}

// The view stores neither the old nor the new matrix. Going back is left to restoreWorldMatrix,
// which takes no argument and so relies on what the canvas itself holds.
void TSceneCanvasView::setWorldMatrix(const TMatrix4& world) {
    m_canvas.setWorldMatrix(world);
}

void TSceneCanvasView::restoreWorldMatrix() {
    m_canvas.restoreWorldMatrix();
}

void TSceneCanvasView::drawLayerImage(T3DBitmapLayer& layer, const TLayerDrawPlan& plan) {
    m_canvas.drawLayerImage(layer, plan);
}

// Outline and fill are both plain uint32_t and stand on either side of the line width and the
// inverted flag. Keep the order when editing, as swapped colours would still compile.
void TSceneCanvasView::drawRectangle(T3DBitmapLayer& layer, uint32_t outline, float lineWidth,
                                     bool inverted, uint32_t fill) {
    m_canvas.drawRectangle(layer, outline, lineWidth, inverted, fill);
}

void TSceneCanvasView::drawEllipse(T3DBitmapLayer& layer, uint32_t outline, float lineWidth,
                                   bool inverted, uint32_t fill) {
    m_canvas.drawEllipse(layer, outline, lineWidth, inverted, fill);
}

// The opacity travels as its own argument beside the colour, unlike in fillRect, which has the
// colour alone.
void TSceneCanvasView::fillView(T3DBitmapLayer& layer, uint32_t color, int alpha) {
    m_canvas.fillView(layer, color, alpha);
}

void TSceneCanvasView::fillRect(T3DBitmapLayer& layer, const TFloatRect& rect, uint32_t color) {
    m_canvas.fillRect(layer, rect, color);
}

// The area size comes before the position here, while drawCursorHighlight and drawClickEffect take
// the position first. All four are floats, so the compiler does not notice a mix-up.
void TSceneCanvasView::drawSceneCursor(T3DBitmapLayer& layer, float areaWidth, float areaHeight,
                                       float x, float y, bool forceLinear) {
    m_canvas.drawSceneCursor(layer, areaWidth, areaHeight, x, y, forceLinear);
}

void TSceneCanvasView::drawCursorHighlight(T3DBitmapLayer& layer, float x, float y, float areaWidth,
                                           float areaHeight) {
    m_canvas.drawCursorHighlight(layer, x, y, areaWidth, areaHeight);
}

void TSceneCanvasView::drawClickEffect(T3DBitmapLayer& layer, float x, float y, float areaWidth,
                                       float areaHeight) {
    m_canvas.drawClickEffect(layer, x, y, areaWidth, areaHeight);
}

// No setter or upload in this class calls this on its own; each does nothing beyond the canvas
// calls in its body.
void TSceneCanvasView::repaint() {
    m_canvas.repaint();
}

// ---- TKCanvasView ---------------------------------------------------------------------

void TSceneCanvasView::setLayers(T3DLayerList* layers) {
    m_canvas.setLayers(layers);
}

void TSceneCanvasView::setBackgroundSelected(bool selected) {
    m_canvas.setBackgroundSelected(selected);
}

void TSceneCanvasView::setPickPoint(bool pick) {
    m_canvas.setPickPoint(pick);
}

void TSceneCanvasView::setHasBackground(bool has) {
    m_canvas.setHasBackground(has);
}

void TSceneCanvasView::setBackgroundLocked(bool locked) {
    m_canvas.setBackgroundLocked(locked);
}

void TSceneCanvasView::setBorder(bool on) {
    m_canvas.setBorder(on);
}

void TSceneCanvasView::setBorderWidth(int32_t width) {
    m_canvas.setBorderWidth(width);
}

void TSceneCanvasView::setBorderColor(uint32_t argb) {
    m_canvas.setBorderColor(argb);
}

void TSceneCanvasView::setBorderPadding(int32_t padding) {
    m_canvas.setBorderPadding(padding);
}

void TSceneCanvasView::setReflection(bool on) {
    m_canvas.setReflection(on);
}

// The picture goes into the canvas's background bitmap, which keeps its own prepared copy, so the
// caller may change or drop the picture afterwards. An empty picture leaves the previous
// background in place.
void TSceneCanvasView::uploadBackground(const QImage& picture) {
    m_canvas.backgroundBitmap().loadFromBitmap32(picture);
}

// There is no size check at this level: each call reaches the canvas, and the picture itself is
// not touched.
void TSceneCanvasView::resizeBackgroundIfNeeded() {
    // The textures follow the picture's size when it is uploaded; the grid
    // of dots over the background is built per size.
    m_canvas.updateBackgroundGrid();
}

void TSceneCanvasView::setRotationX(float degrees) {
    m_canvas.setRotationX(degrees);
}

void TSceneCanvasView::setRotationY(float degrees) {
    m_canvas.setRotationY(degrees);
}

void TSceneCanvasView::setRotationZ(float degrees) {
    m_canvas.setRotationZ(degrees);
}

void TSceneCanvasView::setBackgroundScale(float scale) {
    m_canvas.setBackgroundScale(scale);
}

void TSceneCanvasView::setOffsetX(float pixels) {
    m_canvas.setOffsetX(pixels);
}

void TSceneCanvasView::setOffsetY(float pixels) {
    m_canvas.setOffsetY(pixels);
}

void TSceneCanvasView::setBackgroundOpacity(int32_t opacity) {
    m_canvas.setBackgroundOpacity(opacity);
}

void TSceneCanvasView::setViewRect(const TFloatRect& rect) {
    m_canvas.setViewRect(rect);
}

// The points are an untyped pointer handed on as it is, with no copy and no check here, so the
// caller must pass the type the canvas expects. The list is set before the index that selects from
// it.
void TSceneCanvasView::setTransformationPoints(const void* points, int32_t selected) {
    m_canvas.setTransformationPoints(points);
    m_canvas.setCurrentTransformationPoint(selected);
}

void TSceneCanvasView::setCursorVisible(bool visible) {
    m_canvas.setCursorVisible(visible);
}

// One position becomes two canvas fields. Between the two calls the canvas has the new x with the
// old y.
void TSceneCanvasView::setCursorPosition(int32_t x, int32_t y) {
    m_canvas.setCursorX(x);
    m_canvas.setCursorY(y);
}

void TSceneCanvasView::setHotSpot(int32_t x, int32_t y) {
    m_canvas.setHotSpotX(x);
    m_canvas.setHotSpotY(y);
}

void TSceneCanvasView::setCursorScale(float scale) {
    m_canvas.setCursorScale(scale);
}

// Colour, size and alpha are written even when the highlight is being switched off, so the canvas
// fields match the latest call whatever the value of the switch.
void TSceneCanvasView::setHighlight(bool on, uint32_t color, int32_t size, int32_t alpha) {
    m_canvas.setHighlight(on);
    m_canvas.setHighlightColor(color);
    m_canvas.setHighlightSize(size);
    m_canvas.setHighlightAlpha(alpha);
}

// This is only the switch. Place, colour and size of the click come separately through setClick,
// which does not turn the effect on.
void TSceneCanvasView::setClickEffect(bool on) {
    m_canvas.setClickEffect(on);
}

void TSceneCanvasView::setClick(int32_t x, int32_t y, uint32_t argb, int32_t size) {
    m_canvas.setClickX(x);
    m_canvas.setClickY(y);
    m_canvas.setClickColor(argb);
    m_canvas.setClickSize(size);
}

void TSceneCanvasView::setCursorSelected(bool selected) {
    m_canvas.setCursorSelected(selected);
}

// The kind stays a raw byte on its way through; the view gives it no meaning of its own.
void TSceneCanvasView::setPathKind(uint8_t kind) {
    m_canvas.setPathKind(kind);
}

void TSceneCanvasView::clearCursorPath() {
    m_canvas.clearCursorPath();
}

// The vector is taken by value and moved on. A caller that passes a temporary or a moved vector
// pays for no copy of the points, while one that passes a named vector keeps its own intact.
void TSceneCanvasView::setCursorPath(std::vector<TIntPoint> points) {
    m_canvas.setCursorPath(std::move(points));
}

// A picture of another size makes the bitmap lay out its tiles again; one of the same size reuses
// the layout and replaces only the pixels.
void TSceneCanvasView::uploadCursor(const QImage& picture) {
    m_canvas.cursorBitmap().loadFromBitmap32(picture);
}

void TSceneCanvasView::setCharacterVisible(bool visible) {
    m_canvas.setCharacterVisible(visible);
}

// Loading the pixels does not show the character: visibility, bounds and opacity are separate
// fields with their own setters.
void TSceneCanvasView::uploadCharacter(const QImage& picture) {
    m_canvas.characterBitmap().loadFromBitmap32(picture);
}

void TSceneCanvasView::setCharacterBounds(const TFloatRect& bounds) {
    m_canvas.setCharacterBounds(bounds);
}

void TSceneCanvasView::setCharacterOpacity(int32_t opacity) {
    m_canvas.setCharacterOpacity(opacity);
}

// The result is written into the caller's picture by reference, and the canvas's return value is
// passed back unchanged.
bool TSceneCanvasView::renderToBitmap(QImage& picture) {
    return m_canvas.renderToBitmap(picture);
}

} // namespace sc
