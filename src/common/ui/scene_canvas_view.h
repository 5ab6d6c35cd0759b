// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/canvas_view.h"

namespace sc {

// Puts one canvas behind the interface that both the layers and the scene work with. Layers use
// the first group of overrides to ask for background state and to issue their drawing, while the
// scene pushes its display fields and pictures through the second. Both groups are reached through
// the single base TKCanvasView. The view has no state besides a reference to the canvas, so two
// views on the same canvas would act on the same fields. A forward declaration is enough here
// because only the reference is needed; the source file includes the full class.
class T3DScene;

// The slide canvas widget as a scene's canvas view. Layers made with this
// view as their canvas draw on the widget, and the scene's display fields
// land in the widget's fields. It only forwards; the widget does the work
// and must outlive the view.
class TSceneCanvasView : public TKCanvasView {
public:
    // The canvas is bound once and cannot be exchanged later. The constructor is explicit so that
    // a canvas does not turn into a view by an implicit conversion.
    explicit TSceneCanvasView(T3DScene& canvas) : m_canvas(canvas) {}

    // A const view still gives out a canvas that can be changed, since constness does not pass
    // through a reference member.
    T3DScene& canvas() const { return m_canvas; }

    // --- T3DLayerCanvas ---
    T3DLayerList* layerList() const override;
    bool hasBackground() const override;
    float backgroundOffsetX() const override;
    float backgroundOffsetY() const override;
    TMatrix4 backgroundWorldMatrix() const override;
    bool backgroundTransformed() const override;
    float displayScale() const override;
    bool drawsDirectly() const override;
    std::unique_ptr<T3DLayerTiles> createTiles(T3DBitmapLayer& layer) override;
    void uploadImage(T3DBitmapLayer& layer) override;
    // Sets the matrix for the drawing that follows; restoreWorldMatrix is its counterpart.
    void setWorldMatrix(const TMatrix4& world) override;
    void restoreWorldMatrix() override;
    void drawLayerImage(T3DBitmapLayer& layer, const TLayerDrawPlan& plan) override;
    void drawRectangle(T3DBitmapLayer& layer, uint32_t outline, float lineWidth, bool inverted,
                       uint32_t fill) override;
    void drawEllipse(T3DBitmapLayer& layer, uint32_t outline, float lineWidth, bool inverted,
                     uint32_t fill) override;
    void fillView(T3DBitmapLayer& layer, uint32_t color, int alpha) override;
    void fillRect(T3DBitmapLayer& layer, const TFloatRect& rect, uint32_t color) override;
    void drawSceneCursor(T3DBitmapLayer& layer, float areaWidth, float areaHeight, float x, float y,
                         bool forceLinear) override;
    void drawCursorHighlight(T3DBitmapLayer& layer, float x, float y, float areaWidth,
                             float areaHeight) override;
    void drawClickEffect(T3DBitmapLayer& layer, float x, float y, float areaWidth,
                         float areaHeight) override;
    void repaint() override;

    // --- TKCanvasView ---
    void setLayers(T3DLayerList* layers) override;
    void setBackgroundSelected(bool selected) override;
    void setPickPoint(bool pick) override;
    void setHasBackground(bool has) override;
    void setBackgroundLocked(bool locked) override;
    void setBorder(bool on) override;
    void setBorderWidth(int32_t width) override;
    void setBorderColor(uint32_t argb) override;
    void setBorderPadding(int32_t padding) override;
    void setReflection(bool on) override;
    void uploadBackground(const QImage& picture) override;
    void resizeBackgroundIfNeeded() override;
    void setRotationX(float degrees) override;
    void setRotationY(float degrees) override;
    void setRotationZ(float degrees) override;
    void setBackgroundScale(float scale) override;
    void setOffsetX(float pixels) override;
    void setOffsetY(float pixels) override;
    void setBackgroundOpacity(int32_t opacity) override;
    void setViewRect(const TFloatRect& rect) override;
    // The pointer carries no type and no count, so the compiler cannot check what is passed.
    void setTransformationPoints(const void* points, int32_t selected) override;
    void setCursorVisible(bool visible) override;
    void setCursorPosition(int32_t x, int32_t y) override;
    void setHotSpot(int32_t x, int32_t y) override;
    void setCursorScale(float scale) override;
    void setHighlight(bool on, uint32_t color, int32_t size, int32_t alpha) override;
    void setClickEffect(bool on) override;
    void setClick(int32_t x, int32_t y, uint32_t argb, int32_t size) override;
    void setCursorSelected(bool selected) override;
    void setPathKind(uint8_t kind) override;
    void clearCursorPath() override;
    // By value, so that the points can be moved all the way into the canvas call.
    void setCursorPath(std::vector<TIntPoint> points) override;
    void uploadCursor(const QImage& picture) override;
    void setCharacterVisible(bool visible) override;
    void uploadCharacter(const QImage& picture) override;
    void setCharacterBounds(const TFloatRect& bounds) override;
    void setCharacterOpacity(int32_t opacity) override;
    bool renderToBitmap(QImage& picture) override;

private:
    // Not owned: destroying the view leaves the canvas alone. Being a reference, it also rules out
    // the default assignment of one view to another.
    T3DScene& m_canvas;
};

} // namespace sc
