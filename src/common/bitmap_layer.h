// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

class T3DBitmapLayer;

// The textures a canvas made of a layer's image. The layer owns them; only
// the canvas knows what they are.
class T3DLayerTiles {
public:
    virtual ~T3DLayerTiles() = default;
};

// An ordered list of layers, drawn first to last (a scene's layer
// collection). Drawing-order commands rearrange it through exchangeLayers.
class T3DLayerList {
public:
    virtual ~T3DLayerList() = default;
    virtual int layerCount() const = 0;
    virtual T3DBitmapLayer* layerAt(int index) const = 0;
    virtual void exchangeLayers(int a, int b) = 0;
    // -1 when the layer is not in the list.
    int indexOfLayer(const T3DBitmapLayer* layer) const;
};

// How Draw shows the image: through `world`, either pixel for pixel or
// stretched from `source` (0, 0, image width, image height) into `dest`
// (image pixels, centred on the image centre).
struct TLayerDrawPlan {
    TMatrix4 world;
    int opacity = 255;
    bool linearFilter = false;
    bool stretched = false;
    TIntRect source;
    TIntRect dest;
};

// What a layer needs of the canvas that shows it. Every member has a neutral
// default (no background, display scale 1, nothing drawn), so layers work
// without a canvas; the drawing canvas overrides the drawing members.
class T3DLayerCanvas {
public:
    virtual ~T3DLayerCanvas() = default;

    // The list the canvas draws (the current scene's layers), or null.
    virtual T3DLayerList* layerList() const { return nullptr; }

    // --- background the attached layers follow ---
    virtual bool hasBackground() const { return false; }
    // Offsets in pixels, y upward.
    virtual float backgroundOffsetX() const { return 0.0f; }
    virtual float backgroundOffsetY() const { return 0.0f; }
    // The background's world matrix, the start of an attached layer's.
    virtual TMatrix4 backgroundWorldMatrix() const { return TMatrix4::identity(); }
    // The background has a rotation or a scale other than 1.
    virtual bool backgroundTransformed() const { return false; }

    // --- view ---
    virtual float displayScale() const { return 1.0f; }
    // True while drawing straight to the window, false while rendering into
    // an off-screen target.
    virtual bool drawsDirectly() const { return true; }

    // --- drawing ---
    virtual std::unique_ptr<T3DLayerTiles> createTiles(T3DBitmapLayer&) { return nullptr; }
    // Copies the layer's image into its tiles (which follow the image size).
    virtual void uploadImage(T3DBitmapLayer&) {}
    virtual void setWorldMatrix(const TMatrix4&) {}
    // Puts the canvas's own world matrix back after a layer drew.
    virtual void restoreWorldMatrix() {}
    virtual void drawLayerImage(T3DBitmapLayer&, const TLayerDrawPlan&) {}
    // Shapes of the layer's bounds in its world matrix; colours are ARGB.
    virtual void drawRectangle(T3DBitmapLayer&, uint32_t /*outline*/, float /*lineWidth*/,
                               bool /*inverted*/, uint32_t /*fill*/) {}
    virtual void drawEllipse(T3DBitmapLayer&, uint32_t /*outline*/, float /*lineWidth*/,
                             bool /*inverted*/, uint32_t /*fill*/) {}
    // The whole view (or background when attached); alpha is never 0 here.
    virtual void fillView(T3DBitmapLayer&, uint32_t /*color*/, int /*alpha*/) {}
    // A rect-sized quad centred on the current world origin.
    virtual void fillRect(T3DBitmapLayer&, const TFloatRect&, uint32_t /*color*/) {}
    // Cursor aids inside the layer: an area centred on the layer origin, the
    // point measured from the area's top-left corner, y downward.
    virtual void drawSceneCursor(T3DBitmapLayer&, float /*areaWidth*/, float /*areaHeight*/,
                                 float /*x*/, float /*y*/, bool /*forceLinear*/) {}
    virtual void drawCursorHighlight(T3DBitmapLayer&, float /*x*/, float /*y*/, float /*areaWidth*/,
                                     float /*areaHeight*/) {}
    virtual void drawClickEffect(T3DBitmapLayer&, float /*x*/, float /*y*/, float /*areaWidth*/,
                                 float /*areaHeight*/) {}
    virtual void repaint() {}
};

// ---- Object menu --------------------------------------------------------------

// Tags of the canvas's object menu; the tag of every item is its index.
enum TLayerMenuTag : int {
    kMenuEditText = 0,
    kMenuLock = 2,
    kMenuAttach = 3,
    kMenuReset = 5,
    kMenuCut = 7,
    kMenuCopy = 8,
    kMenuDelete = 9,
    kMenuDuplicate = 11,
    kMenuForeground = 13,
    kMenuForward = 14,
    kMenuBackward = 15,
    kMenuBackground = 16,
};
constexpr int kLayerMenuItemCount = 17;

struct TLayerMenuItem {
    const char* caption = nullptr; // null for a separator
    bool enabled = true;
    bool checked = false;
    bool visible = true;
};
using TLayerMenu = std::array<TLayerMenuItem, kLayerMenuItemCount>;

// The items with their captions, all enabled, visible and unchecked.
TLayerMenu defaultLayerMenu();

// ---- Layer --------------------------------------------------------------------

// One drawable, selectable layer of the slide canvas: float bounds in canvas
// pixels (x right, y down, origin at the frame centre, or at the recorded
// background's centre when attached), 3-D rotation, scale, opacity, editing
// flags and the 32-bit image of its look, drawn through a world matrix built
// from those. Every slide object derives from it. The layer holds data and
// geometry only; the canvas it names does the drawing.
class T3DBitmapLayer {
public:
    explicit T3DBitmapLayer(T3DLayerCanvas* canvas);
    virtual ~T3DBitmapLayer();
    T3DBitmapLayer(const T3DBitmapLayer&) = delete;
    T3DBitmapLayer& operator=(const T3DBitmapLayer&) = delete;

    // --- virtual operations ---
    virtual void setEditing(bool value) { m_editing = value; }
    // Stores the bounds; renders when the whole-pixel size changed.
    virtual void setBounds(const TFloatRect& rect);
    // Kinds paint the image for the current size and state, then upload.
    virtual void render() { uploadImage(); }
    virtual void dblClick() {}
    // A kind may build its own world matrix (through applyWorldMatrix) and
    // set handled.
    virtual void applyCustomTransform(bool& handled) { (void)handled; }
    // Offset and changed scale, turn and opacity of the current frame.
    virtual void getFrameTransform(float& dx, float& dy, float& scale, int32_t& rotationZ,
                                   int32_t& opacity) {
        (void)dx, (void)dy, (void)scale, (void)rotationZ, (void)opacity;
    }
    // Called for every drawable layer before a background frame is drawn.
    virtual void prepareDraw() {}
    // Draws the layer with the transform of the current frame applied for
    // the time of the drawing.
    virtual void draw();
    // What draw() shows once the frame's transform is applied: the image.
    virtual void drawTransformed(bool handled);
    virtual void updateContextMenu(TLayerMenu& menu) const;
    virtual void executeMenuCommand(int tag);
    // The list that drawing-order commands rearrange: the canvas's.
    virtual T3DLayerList* orderList() const;

    // --- other operations ---
    void createTiles();
    void freeTiles();
    void uploadImage();
    // Builds the world matrix and sets it on the canvas.
    void updateWorldMatrix();
    // The world matrix updateWorldMatrix would build, without setting it.
    TMatrix4 computeWorldMatrix() const;
    // The image placement of draw() for the current state (exposed so the
    // decision can be checked without a canvas).
    TLayerDrawPlan planDraw(bool handled) const;
    void setMinSize(int32_t width, int32_t height);
    // Attaching keeps the layer where the background offset put it on the
    // screen (rotation and scale of the background are not compensated).
    void setAttached(bool value);
    // Runs a drawing-order command (13 to 16) within the visible layers of
    // the same attachment; other tags do nothing.
    void changeDrawingOrder(int tag);

    // --- drawing aids (through the canvas) ---
    void fillView(uint32_t color, int alpha);
    void fillRect(const TFloatRect& rect, uint32_t color);
    void drawRectangle(uint32_t outlineColor, float lineWidth, bool inverted, uint32_t fillColor);
    void drawEllipse(uint32_t outlineColor, float lineWidth, bool inverted, uint32_t fillColor);
    void drawSceneCursor(float areaWidth, float areaHeight, float x, float y, bool forceLinear);
    void drawCursorHighlight(float x, float y, float areaWidth, float areaHeight);
    void drawClickEffect(float x, float y, float areaWidth, float areaHeight);

    // --- fields ---
    T3DLayerCanvas* canvas() const { return m_canvas; }
    T3DLayerTiles* tiles() const { return m_tiles.get(); }
    const QImage& image() const { return m_image; }
    QImage& image() { return m_image; }
    void setImage(QImage image) { m_image = std::move(image); }
    const TFloatRect& bounds() const { return m_bounds; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool selected() const { return m_selected; }
    void setSelected(bool v) { m_selected = v; }
    bool shownInEditor() const { return m_shownInEditor; }
    void setShownInEditor(bool v) { m_shownInEditor = v; }
    bool locked() const { return m_locked; }
    void setLocked(bool v) { m_locked = v; }
    bool canEditText() const { return m_canEditText; }
    void setCanEditText(bool v) { m_canEditText = v; }
    bool editing() const { return m_editing; }
    bool canTilt() const { return m_canTilt; }
    void setCanTilt(bool v) { m_canTilt = v; }
    bool rotatable() const { return m_rotatable; }
    void setRotatable(bool v) { m_rotatable = v; }
    bool resizable() const { return m_resizable; }
    void setResizable(bool v) { m_resizable = v; }
    bool backgroundLevel() const { return m_backgroundLevel; }
    void setBackgroundLevel(bool v) { m_backgroundLevel = v; }
    bool wheelScalable() const { return m_wheelScalable; }
    void setWheelScalable(bool v) { m_wheelScalable = v; }
    int32_t rotationX() const { return m_rotationX; }
    int32_t rotationY() const { return m_rotationY; }
    int32_t rotationZ() const { return m_rotationZ; }
    void setRotationX(int32_t v) { m_rotationX = v; }
    void setRotationY(int32_t v) { m_rotationY = v; }
    void setRotationZ(int32_t v) { m_rotationZ = v; }
    float scale() const { return m_scale; }
    void setScale(float v) { m_scale = v; }
    int32_t opacity() const { return m_opacity; }
    void setOpacity(int32_t v) { m_opacity = v; }
    int32_t minWidth() const { return m_minWidth; }
    int32_t minHeight() const { return m_minHeight; }
    int32_t loading() const { return m_loading; }
    void setLoading(int32_t v) { m_loading = v; }
    const TMatrix4& world() const { return m_world; }
    bool attached() const { return m_attached; }

    // Mouse-drag state, kept by the canvas's editing code.
    uint8_t trackMode() const { return m_trackMode; }
    void setTrackMode(uint8_t v) { m_trackMode = v; }
    TIntPoint pressPoint() const { return {m_pressX, m_pressY}; }
    void setPressPoint(TIntPoint p) {
        m_pressX = p.x;
        m_pressY = p.y;
    }
    const TFloatRect& startBounds() const { return m_startBounds; }
    void setStartBounds(const TFloatRect& r) { m_startBounds = r; }
    int32_t startRotationX() const { return m_startRotationX; }
    int32_t startRotationY() const { return m_startRotationY; }
    int32_t startRotationZ() const { return m_startRotationZ; }
    void setStartRotations(int32_t x, int32_t y, int32_t z) {
        m_startRotationX = x;
        m_startRotationY = y;
        m_startRotationZ = z;
    }
    float startScale() const { return m_startScale; }
    void setStartScale(float v) { m_startScale = v; }
    bool groupMoving() const { return m_groupMoving; }
    void setGroupMoving(bool v) { m_groupMoving = v; }

protected:
    // Stores a world matrix built by a kind and sets it on the canvas.
    void applyWorldMatrix(const TMatrix4& world);
    // Replaces the bounds without rendering (readers that restore state).
    void storeBounds(const TFloatRect& rect) { m_bounds = rect; }

    T3DLayerCanvas* m_canvas = nullptr;
    std::unique_ptr<T3DLayerTiles> m_tiles;
    QImage m_image;
    TFloatRect m_bounds;
    bool m_visible = true;
    bool m_selected = false;
    bool m_shownInEditor = true;
    bool m_locked = false;
    bool m_canEditText = false;
    bool m_editing = false;
    bool m_canTilt = true;
    bool m_rotatable = true;
    bool m_resizable = true;
    bool m_backgroundLevel = false;
    bool m_wheelScalable = true;
    int32_t m_rotationX = 0;
    int32_t m_rotationY = 0;
    int32_t m_rotationZ = 0;
    float m_scale = 1.0f;
    int32_t m_opacity = 255;
    int32_t m_minWidth = 32;
    int32_t m_minHeight = 32;
    int32_t m_loading = 0;
    TMatrix4 m_world = TMatrix4::identity();
    uint8_t m_trackMode = 0;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    TFloatRect m_startBounds;
    int32_t m_startRotationX = 0;
    int32_t m_startRotationY = 0;
    int32_t m_startRotationZ = 0;
    float m_startScale = 1.0f;
    bool m_groupMoving = false;
    bool m_attached = false;

private:
    // Indexes (in list) of the visible layers with this layer's attachment.
    std::vector<int> orderGroup(const T3DLayerList& list) const;
};

} // namespace sc
