// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "common/colour_utils.h"
#include "common/layer_hit_test.h"
#include "common/ui/canvas_geometry.h"
#include "common/ui/display_list.h"
#include "common/ui/tiled_bitmap.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QString>
#include <condition_variable>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QMenu;
class QAction;

namespace sc {

class TGLRenderer;
class TOffscreenRenderer;
class T3DCharacterDevice;
class TCanvasCursors;

// Scene hit codes of the canvas.
enum TSceneHit : uint8_t {
    kSceneNothing = 0,
    kSceneLayer = 1,
    kSceneBackground = 2,
    kSceneScaleHandle = 3,
    kScenePathStart = 4,
    kScenePathEnd = 5,
    kSceneCursorImage = 6,
};

// Which layers FindLayerAt considers.
enum TLayerFind : int { kFindAny = 0, kFindSelected = 1, kFindUnselected = 2 };

// Menu item tags of the background menu that the canvas handles itself.
enum TBackgroundMenuTag : int {
    kBgMenuLock = 0,
    kBgMenuReset = 1,
    kBgMenuPaste = 3,
    kBgMenuSelectAll = 4,
    kBgMenuUndo = 6,
    kBgMenuRedo = 7,
    kBgMenuGrid = 9,
    kBgMenuSnap = 10,
    kBgMenuFollowFocus = 12,
    kBgMenuOpen = 15,
    kBgMenuSave = 16,
    kBgMenuScreenshot = 17,
    kBgMenuRemove = 19,
    kBgMenuSnapshot = 21,
};

// The editing canvas of the main window: shows the current scene through
// OpenGL (frame fill, recorded background with its 3-D view, reflection and
// border, the layers, the cursor and its path, grids, selection frames, the
// character image and the watermark) and renders the same picture off
// screen for export, thumbnails and snapshots. It holds no model data: the
// scene and the main window copy what it shows into its fields and layers,
// and what the user does on it comes back through its signals.
//
// Painting records each frame as a display list on the GUI thread and
// replays it in the widget's context. renderToBitmap may be called from any
// thread: the frame is recorded on the GUI thread (the caller waits for it)
// and replayed in the off-screen renderer's own context, so no frame is
// torn and nothing the GUI thread changes is read elsewhere. A thread other
// than the GUI thread that renders needs the GUI thread's event loop
// running.
class T3DScene : public QOpenGLWidget, public T3DLayerCanvas {
    Q_OBJECT

public:
    explicit T3DScene(QWidget* parent = nullptr);
    ~T3DScene() override;

    // The message the main window shows when the canvas cannot be created.
    static QString noHardwareMessage();

    // ---- devices ----
    // Creates the off-screen renderer and the character device and the
    // canvas images; false when GL cannot run them (lastError then holds the
    // message to show, errorDetail the driver's reason).
    bool createDevices();
    bool devicesCreated() const { return m_devicesCreated; }
    const QString& lastError() const { return m_lastError; }
    const QString& errorDetail() const { return m_errorDetail; }
    void freeDevices();
    void createImages();
    void freeImages();
    bool usesRenderTarget() const;
    int getRenderWidth() const;
    int getRenderHeight() const;
    // One frame of the current view (or, while off screen, of the export
    // picture) as a display list.
    std::shared_ptr<TCanvasFrame> renderScene();
    // Renders one frame off screen at the frame size with nothing of the
    // editing aids; false with lastError set when GL failed.
    bool renderToBitmap(QImage& bitmap);
    // Brings a lost context back (the before and after hooks run around
    // it); a resize needs nothing more. True when the canvas is usable.
    bool resetDevice();
    bool isDeviceResettable() const { return m_deviceLost; }
    bool refreshing() const { return m_refreshing; }
    // The context of 3-D characters, made at its first use; null (with
    // lastError set) when it cannot be made.
    T3DCharacterDevice* characterDevice();
    // Whether the characters' context, once made, is multisampled.
    bool multisample() const;
    bool offScreen() const { return m_offScreen; }

    // ---- frame and layers ----
    int frameWidth() const { return m_frameWidth; }
    int frameHeight() const { return m_frameHeight; }
    void setFrameSize(int width, int height);
    void setLayers(T3DLayerList* layers);
    T3DLayerList* layers() const { return m_layers; }
    T3DBitmapLayer* trackedLayer() const { return m_trackedLayer; }

    // ---- images ----
    T3DBitmap& pictureBitmap() { return *m_pictureBitmap; }
    T3DBitmap& characterBitmap() { return *m_characterBitmap; }
    T3DBitmap& ghostBitmap() { return *m_ghostBitmap; }
    T3DBitmap& watermarkBitmap() { return *m_watermarkBitmap; }
    T3DBitmap& backgroundBitmap() { return *m_backgroundBitmap; }
    T3DBitmap& cursorBitmap() { return *m_cursorBitmap; }

    // --- view ---
    // the canvas paints and takes mouse input only when true
    bool active() const { return m_active; }
    void setActive(bool v) { m_active = v; }
    // zoom of the editing view
    float displayScale() const override { return m_displayScale; }
    void setDisplayScale(float v) { m_displayScale = v; }
    // scroll position when the frame is larger than the control
    int32_t scrollX() const { return m_scrollX; }
    void setScrollX(int32_t v) { m_scrollX = v; }
    int32_t scrollY() const { return m_scrollY; }
    void setScrollY(int32_t v) { m_scrollY = v; }
    // the next click picks a point for a new object
    bool pickPoint() const { return m_pickPoint; }
    void setPickPoint(bool v) { m_pickPoint = v; }
    // --- grid, margins and frame fill ---
    // show the grids of dots
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool v) { m_showGrid = v; }
    // snap moved layers and the background offset to the grid
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool v) { m_snapToGrid = v; }
    // ARGB
    uint32_t gridColor() const { return m_gridColor; }
    void setGridColor(uint32_t v) { m_gridColor = v; }
    // grid spacing in pixels
    int32_t gridSize() const { return m_gridSize; }
    void setGridSize(int32_t v) { m_gridSize = v; }
    // ARGB; covers the view outside the frame
    uint32_t marginColor() const { return m_marginColor; }
    void setMarginColor(uint32_t v) { m_marginColor = v; }
    // 0 solid colour, 1 vertical gradient, 2 or more picture
    int32_t frameFillKind() const { return m_frameFillKind; }
    void setFrameFillKind(int32_t v) { m_frameFillKind = v; }
    // Windows colour of the solid fill
    TColor frameColor() const { return m_frameColor; }
    void setFrameColor(TColor v) { m_frameColor = v; }
    // Windows colour
    TColor gradientTopColor() const { return m_gradientTopColor; }
    void setGradientTopColor(TColor v) { m_gradientTopColor = v; }
    // Windows colour
    TColor gradientBottomColor() const { return m_gradientBottomColor; }
    void setGradientBottomColor(TColor v) { m_gradientBottomColor = v; }
    // --- character, ghost and watermark ---
    bool characterVisible() const { return m_characterVisible; }
    void setCharacterVisible(bool v) { m_characterVisible = v; }
    // (left, top): centre in pixels from the frame centre, y downward; width and height: the drawn
    // size
    const TFloatRect& characterBounds() const { return m_characterBounds; }
    void setCharacterBounds(const TFloatRect& v) { m_characterBounds = v; }
    int32_t characterOpacity() const { return m_characterOpacity; }
    void setCharacterOpacity(int32_t v) { m_characterOpacity = v; }
    bool ghostVisible() const { return m_ghostVisible; }
    void setGhostVisible(bool v) { m_ghostVisible = v; }
    // as the character's; drawn at alpha 70
    const TFloatRect& ghostBounds() const { return m_ghostBounds; }
    void setGhostBounds(const TFloatRect& v) { m_ghostBounds = v; }
    bool watermarkVisible() const { return m_watermarkVisible; }
    void setWatermarkVisible(bool v) { m_watermarkVisible = v; }
    // centre, pixels from the frame centre, y downward
    int32_t watermarkX() const { return m_watermarkX; }
    void setWatermarkX(int32_t v) { m_watermarkX = v; }
    int32_t watermarkY() const { return m_watermarkY; }
    void setWatermarkY(int32_t v) { m_watermarkY = v; }
    int32_t watermarkOpacity() const { return m_watermarkOpacity; }
    void setWatermarkOpacity(int32_t v) { m_watermarkOpacity = v; }
    // --- background ---
    // a recorded frame is shown
    bool hasBackground() const override { return m_hasBackground; }
    void setHasBackground(bool v) { m_hasBackground = v; }
    // the background cannot be moved, turned or scaled with the mouse
    bool backgroundLocked() const { return m_backgroundLocked; }
    void setBackgroundLocked(bool v) { m_backgroundLocked = v; }
    // the view transformation may be edited with the mouse at this frame
    bool transformEditable() const { return m_transformEditable; }
    void setTransformEditable(bool v) { m_transformEditable = v; }
    // dragging the background pans the view
    bool panMode() const { return m_panMode; }
    void setPanMode(bool v) { m_panMode = v; }
    bool reflection() const { return m_reflection; }
    void setReflection(bool v) { m_reflection = v; }
    // pixels between the background and its reflection
    int32_t reflectionGap() const { return m_reflectionGap; }
    void setReflectionGap(int32_t v) { m_reflectionGap = v; }
    // percent of the background height
    int32_t reflectionHeight() const { return m_reflectionHeight; }
    void setReflectionHeight(int32_t v) { m_reflectionHeight = v; }
    // the scene's key points, kept for the editor; not read here
    const void* transformationPoints() const { return m_transformationPoints; }
    void setTransformationPoints(const void* v) { m_transformationPoints = v; }
    int32_t currentTransformationPoint() const { return m_currentTransformationPoint; }
    void setCurrentTransformationPoint(int32_t v) { m_currentTransformationPoint = v; }
    // 3-D turn of the background, degrees
    float rotationX() const { return m_rotationX; }
    void setRotationX(float v) { m_rotationX = v; }
    float rotationY() const { return m_rotationY; }
    void setRotationY(float v) { m_rotationY = v; }
    float rotationZ() const { return m_rotationZ; }
    void setRotationZ(float v) { m_rotationZ = v; }
    float backgroundScale() const { return m_backgroundScale; }
    void setBackgroundScale(float v) { m_backgroundScale = v; }
    // background centre from the frame centre, pixels, y upward
    float offsetX() const { return m_offsetX; }
    void setOffsetX(float v) { m_offsetX = v; }
    float offsetY() const { return m_offsetY; }
    void setOffsetY(float v) { m_offsetY = v; }
    int32_t backgroundOpacity() const { return m_backgroundOpacity; }
    void setBackgroundOpacity(int32_t v) { m_backgroundOpacity = v; }
    bool border() const { return m_border; }
    void setBorder(bool v) { m_border = v; }
    // ARGB
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t v) { m_borderColor = v; }
    int32_t borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int32_t v) { m_borderWidth = v; }
    // space between the background and the border
    int32_t borderPadding() const { return m_borderPadding; }
    void setBorderPadding(int32_t v) { m_borderPadding = v; }
    // the shown part of the background, background pixels
    const TFloatRect& viewRect() const { return m_viewRect; }
    void setViewRect(const TFloatRect& v) { m_viewRect = v; }
    // --- cursor ---
    // the scene has a cursor at this frame
    bool cursorVisible() const { return m_cursorVisible; }
    void setCursorVisible(bool v) { m_cursorVisible = v; }
    // the path and its ends cannot be dragged
    bool cursorLocked() const { return m_cursorLocked; }
    void setCursorLocked(bool v) { m_cursorLocked = v; }
    // the cursor path is the current selection
    bool cursorSelected() const { return m_cursorSelected; }
    void setCursorSelected(bool v) { m_cursorSelected = v; }
    // hot-spot position, background pixels
    int32_t cursorX() const { return m_cursorX; }
    void setCursorX(int32_t v) { m_cursorX = v; }
    int32_t cursorY() const { return m_cursorY; }
    void setCursorY(int32_t v) { m_cursorY = v; }
    float cursorScale() const { return m_cursorScale; }
    void setCursorScale(float v) { m_cursorScale = v; }
    // hot spot within the pointer image
    int32_t hotSpotX() const { return m_hotSpotX; }
    void setHotSpotX(int32_t v) { m_hotSpotX = v; }
    int32_t hotSpotY() const { return m_hotSpotY; }
    void setHotSpotY(int32_t v) { m_hotSpotY = v; }
    // 0 straight, 1 concave, 2 convex, 3 custom
    uint8_t pathKind() const { return m_pathKind; }
    void setPathKind(uint8_t v) { m_pathKind = v; }
    bool highlight() const { return m_highlight; }
    void setHighlight(bool v) { m_highlight = v; }
    // Windows colour
    uint32_t highlightColor() const { return m_highlightColor; }
    void setHighlightColor(uint32_t v) { m_highlightColor = v; }
    // disc diameter, background pixels
    int32_t highlightSize() const { return m_highlightSize; }
    void setHighlightSize(int32_t v) { m_highlightSize = v; }
    int32_t highlightAlpha() const { return m_highlightAlpha; }
    void setHighlightAlpha(int32_t v) { m_highlightAlpha = v; }
    bool clickEffect() const { return m_clickEffect; }
    void setClickEffect(bool v) { m_clickEffect = v; }
    // ring centre, background pixels
    int32_t clickX() const { return m_clickX; }
    void setClickX(int32_t v) { m_clickX = v; }
    int32_t clickY() const { return m_clickY; }
    void setClickY(int32_t v) { m_clickY = v; }
    // ARGB with the ring's current alpha
    uint32_t clickColor() const { return m_clickColor; }
    void setClickColor(uint32_t v) { m_clickColor = v; }
    // ring diameter, background pixels
    int32_t clickSize() const { return m_clickSize; }
    void setClickSize(int32_t v) { m_clickSize = v; }
    // --- selection ---
    // the background is the current selection
    bool backgroundSelected() const { return m_backgroundSelected; }
    void setBackgroundSelected(bool v) { m_backgroundSelected = v; }
    // ---- background view ----
    float getTransformZoom() const;
    void setTransformZoom(float percent);
    void clampViewRect();
    // The background's world matrix: scale, turns about x, y and z, offset.
    TMatrix4 backgroundMatrix() const;

    // ---- grids ----
    void updateFrameGrid();
    void updateBackgroundGrid();
    void rebuildGrids();
    void buildFrameGrid();
    void buildBackgroundGrid();
    void freeFrameGrid();
    void freeBackgroundGrid();
    QSize frameGridSize() const { return {m_frameGridWidth, m_frameGridHeight}; }
    QSize backgroundGridSize() const { return {m_backgroundGridWidth, m_backgroundGridHeight}; }
    int frameGridDots() const;
    int backgroundGridDots() const;

    // ---- cursor path ----
    const std::vector<TIntPoint>& cursorPath() const { return m_cursorPath; }
    void setCursorPath(std::vector<TIntPoint> points) { m_cursorPath = std::move(points); }
    void clearCursorPath() { m_cursorPath.clear(); }
    // Inserts a point just before the last one.
    void insertPathPoint(int x, int y);
    // Kind 3 with only the first and the last point kept.
    void startCustomPath();
    std::vector<TIntPoint> buildPathCurve() const;
    bool getPathPointQuad(int index, TQuad& quad) const;
    TQuad getCursorImageQuad() const;

    // ---- interaction ----
    int hitTest(int x, int y, T3DBitmapLayer** layer);
    T3DBitmapLayer* findLayerAt(int x, int y, int kind);
    // The flat background rectangle centred in the render area onto the
    // projected background corners.
    void updateBackgroundTransformation();
    const TProjectiveTransform& backgroundTransformation() const { return m_transformation; }
    TQuad getBackgroundQuad(float margin) const;
    TQuad getBackgroundHandleQuad(float margin) const;
    void selectAll();
    void deselectAll();
    bool hasMultipleSelection() const;
    T3DBitmapLayer* getEditingLayer() const;
    uint8_t mouseMode() const { return m_mouseMode; }
    float startOffsetX() const { return m_startOffsetX; }
    float startOffsetY() const { return m_startOffsetY; }
    // The mouse operations, in control coordinates (the scroll position is
    // added here).
    void canvasMouseDown(TMouseButton button, uint32_t shift, int x, int y);
    void canvasMouseMove(uint32_t shift, int x, int y);
    void canvasMouseUp(TMouseButton button, uint32_t shift, int x, int y);
    void canvasWheel(int delta, uint32_t shift);
    void canvasKeyDown(int key, uint32_t shift);
    void canvasKeyUp(int key, uint32_t shift);

    // ---- menus ----
    QMenu* backgroundMenu() const { return m_backgroundMenu; }
    QMenu* selectionMenu() const { return m_selectionMenu; }
    QMenu* cursorMenu() const { return m_cursorMenu; }
    QMenu* objectMenu() const { return m_objectMenu; }
    // The menu's action with a tag (first match), or null.
    static QAction* menuItem(QMenu* menu, int tag);
    void backgroundMenuCommand(int tag);
    void objectMenuCommand(int tag);
    // Asked before an object menu command runs (Delete asks the author
    // first); false drops the command. None: every command runs.
    using MenuCommandGuard = std::function<bool(int tag)>;
    void setObjectMenuGuard(MenuCommandGuard guard) { m_objectMenuGuard = std::move(guard); }
    // Enables and checks the items before a menu opens.
    void prepareBackgroundMenu();
    void prepareObjectMenu();
    int objectMenuTag() const { return m_objectMenuTag; }

    // ---- T3DLayerCanvas ----
    T3DLayerList* layerList() const override { return m_layers; }
    float backgroundOffsetX() const override { return m_offsetX; }
    float backgroundOffsetY() const override { return m_offsetY; }
    TMatrix4 backgroundWorldMatrix() const override { return backgroundMatrix(); }
    bool backgroundTransformed() const override;
    bool drawsDirectly() const override;
    std::unique_ptr<T3DLayerTiles> createTiles(T3DBitmapLayer& layer) override;
    void uploadImage(T3DBitmapLayer& layer) override;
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
    void repaint() override { update(); }

    // The camera of the current view for the layer geometry.
    TLayerView layerView() const;

signals:
    void backgroundMenuPopup(QMenu* items);
    void backgroundMenuClick(int tag);
    void selectionMenuPopup(QMenu* items);
    void selectionMenuClick(int tag);
    void beforeDeviceReset();
    void afterDeviceReset();
    void backgroundDblClick();
    void openBackground();
    void saveBackground();
    void takeScreenshot();
    void removeBackground();
    void snapshot();
    void backgroundChange();
    void backgroundChangeBegin();
    void backgroundChangeEnd();
    void selectionChange();
    void pointPicked(sc::TFloatPoint backgroundPoint, sc::TFloatPoint canvasPoint);
    void cursorSelectionChange();
    void deleteCursor();
    void pathStartChange();
    void pathEndChange();
    void cursorPathChange();
    void layerMouseDown(sc::T3DBitmapLayer* layer, sc::TMouseButton button, uint32_t shift, int x,
                        int y);
    void layerMouseMove(sc::T3DBitmapLayer* layer, uint32_t shift, int x, int y);
    void layerMouseUp(sc::T3DBitmapLayer* layer, sc::TMouseButton button, uint32_t shift, int x,
                      int y);
    void layerChanged();
    // The window's GL context could not run the canvas.
    void deviceFailed(const QString& message);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Opens a menu at a screen point (overridden by tests).
    virtual void popupMenu(QMenu* menu, const QPoint& globalPos);

private:
    class EditHost;
    friend class EditHost;
    struct RenderRequest;

    // Records the frames that other threads asked renderToBitmap for.
    Q_INVOKABLE void serveRenderRequests();
    // The off-screen frame of the current state and the renderer to draw it
    // (null when none can run); GUI thread only.
    TOffscreenRenderer* recordOffscreenFrame(std::shared_ptr<TCanvasFrame>& frame);

    TCanvasMatrices currentMatrices() const;
    void setupMatrices();
    TMatrix4 mvp() const;
    TFloatPoint project(const TMatrix4& world, float x, float y) const;
    bool drawable(const T3DBitmapLayer& layer) const;
    float zoomFactor() const;
    TFloatPoint toBackgroundLocal(float x, float y) const;
    TFloatRect roundedViewRect(float grow = 0.0f) const;

    // recording helpers (current device world)
    void recordQuad(uint32_t color, float x1, float y1, float x2, float y2);
    void recordTriangle(uint32_t color, float x1, float y1, float x2, float y2, float x3, float y3);
    void recordColor(TPrimitive primitive, std::vector<TColorVertex> vertices);
    void recordLines(std::vector<std::vector<TFloatPoint>> lines, const TLineStyle& style);
    void recordDisc(uint32_t color, float cx, float cy, float diameter, int segments);
    std::vector<TFloatPoint> projectedCircle(float cx, float cy, float diameter, int points) const;

    // drawing routines of a frame
    void drawFrameFill();
    void drawPicture();
    void drawFrameGrid();
    void drawBackground();
    void drawBackgroundGrid();
    void drawBorder();
    void drawBackgroundOutline();
    void drawMoveGuides();
    void drawCharacter();
    void drawGhost();
    void drawWatermark();
    void drawMargins();
    void drawHighlight();
    void drawClickRing();
    void drawCursorPath();
    void drawCursorImage();
    void drawSelectionFrame(T3DBitmapLayer& layer);
    void drawHandle(T3DBitmapLayer& layer, int handle, uint32_t outline, uint32_t fill);
    void drawStretched(T3DBitmap& bitmap, const TFloatRect& bounds, int opacity);
    // Clip area of an inverted shape in the layer's local pixels.
    TFloatRect shapeClipArea(const T3DBitmapLayer& layer) const;
    void drawClipOutline(const T3DBitmapLayer& layer, const TFloatRect& clip, uint32_t color);

    bool mapToFlatBackground(int x, int y, TFloatPoint& p) const;
    TIntPoint backgroundPixelsAt(int x, int y) const;
    void armMenu(int which);
    void applyCursorShape(int hit, T3DBitmapLayer* layer, uint32_t shift, int x, int y);
    void buildMenus();
    void ensureOffscreenRenderer();

    // devices
    bool m_devicesCreated = false;
    bool m_deviceLost = false;
    bool m_refreshing = false;
    bool m_offScreen = false;
    QString m_lastError;
    QString m_errorDetail;
    std::unique_ptr<TGLRenderer> m_renderer;
    bool m_widgetGLFailed = false;
    QMetaObject::Connection m_contextConnection;
    std::unique_ptr<TOffscreenRenderer> m_offscreen;
    // Frames asked for by other threads, waiting for the GUI thread.
    std::mutex m_requestMutex;
    std::condition_variable m_requestDone;
    std::deque<RenderRequest*> m_requests;
    std::unique_ptr<T3DCharacterDevice> m_characterDevice;
    std::unique_ptr<TCanvasCursors> m_cursors;

    // frame recording
    TCanvasFrame* m_frame = nullptr;
    int m_renderWidth = 0;
    int m_renderHeight = 0;
    TMatrix4 m_worldMatrix = TMatrix4::identity();
    TMatrix4 m_deviceWorld = TMatrix4::identity();
    TMatrix4 m_viewMatrix = TMatrix4::identity();
    TMatrix4 m_projectionMatrix = TMatrix4::identity();

    T3DLayerList* m_layers = nullptr;
    T3DBitmapLayer* m_trackedLayer = nullptr;
    int32_t m_frameWidth = 256;
    int32_t m_frameHeight = 256;

    std::unique_ptr<T3DBitmap> m_pictureBitmap;
    std::unique_ptr<T3DBitmap> m_characterBitmap;
    std::unique_ptr<T3DBitmap> m_ghostBitmap;
    std::unique_ptr<T3DBitmap> m_watermarkBitmap;
    std::unique_ptr<T3DBitmap> m_backgroundBitmap;
    std::unique_ptr<T3DBitmap> m_cursorBitmap;
    std::vector<TIntPoint> m_cursorPath;

    // View
    bool m_active = false;
    float m_displayScale = 1.0f;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    bool m_pickPoint = false;
    // Grid, margins and frame fill
    bool m_showGrid = false;
    bool m_snapToGrid = false;
    uint32_t m_gridColor = 0x7F000000u;
    int32_t m_gridSize = 8;
    uint32_t m_marginColor = 0xB4646464u;
    int32_t m_frameFillKind = 0;
    TColor m_frameColor;
    TColor m_gradientTopColor{0x808080u};
    TColor m_gradientBottomColor;
    // Character, ghost and watermark
    bool m_characterVisible = false;
    TFloatRect m_characterBounds = TFloatRect{0.0f, 0.0f, 250.0f, 400.0f};
    int32_t m_characterOpacity = 255;
    bool m_ghostVisible = false;
    TFloatRect m_ghostBounds = TFloatRect{0.0f, 0.0f, 250.0f, 400.0f};
    bool m_watermarkVisible = false;
    int32_t m_watermarkX = 0;
    int32_t m_watermarkY = 0;
    int32_t m_watermarkOpacity = 255;
    // Background
    bool m_hasBackground = false;
    bool m_backgroundLocked = false;
    bool m_transformEditable = true;
    bool m_panMode = false;
    bool m_reflection = false;
    int32_t m_reflectionGap = 10;
    int32_t m_reflectionHeight = 20;
    const void* m_transformationPoints = nullptr;
    int32_t m_currentTransformationPoint = -1;
    float m_rotationX = 0.0f;
    float m_rotationY = 0.0f;
    float m_rotationZ = 0.0f;
    float m_backgroundScale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    int32_t m_backgroundOpacity = 255;
    bool m_border = false;
    uint32_t m_borderColor = 0xFF000000u;
    int32_t m_borderWidth = 2;
    int32_t m_borderPadding = 0;
    TFloatRect m_viewRect = TFloatRect{0.0f, 0.0f, 256.0f, 256.0f};
    // Cursor
    bool m_cursorVisible = false;
    bool m_cursorLocked = false;
    bool m_cursorSelected = false;
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    float m_cursorScale = 1.0f;
    int32_t m_hotSpotX = 0;
    int32_t m_hotSpotY = 0;
    uint8_t m_pathKind = 0;
    bool m_highlight = false;
    uint32_t m_highlightColor = 0x00FFFFu;
    int32_t m_highlightSize = 64;
    int32_t m_highlightAlpha = 80;
    bool m_clickEffect = false;
    int32_t m_clickX = 0;
    int32_t m_clickY = 0;
    uint32_t m_clickColor = 0xFFFF0000u;
    int32_t m_clickSize = 32;
    // Selection
    bool m_backgroundSelected = false;
    // Grid buffers
    int32_t m_frameGridWidth = 0;
    int32_t m_frameGridHeight = 0;
    std::shared_ptr<const TPointSet> m_frameGrid;
    int32_t m_backgroundGridWidth = 0;
    int32_t m_backgroundGridHeight = 0;
    std::shared_ptr<const TPointSet> m_backgroundGrid;

    // Menus and their armed flags (a right press arms, the release opens)
    QMenu* m_backgroundMenu = nullptr;
    QMenu* m_selectionMenu = nullptr;
    QMenu* m_cursorMenu = nullptr;
    QMenu* m_objectMenu = nullptr;
    int m_backgroundMenuTag = 0;
    int m_selectionMenuTag = 0;
    int m_cursorMenuTag = 0;
    MenuCommandGuard m_objectMenuGuard;
    int m_objectMenuTag = 0;

    // Drag state of the current press
    uint8_t m_mouseMode = 0;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    int32_t m_pressBgX = 0;
    int32_t m_pressBgY = 0;
    float m_startOffsetX = 0.0f;
    float m_startOffsetY = 0.0f;
    float m_startRotationX = 0.0f;
    float m_startRotationY = 0.0f;
    TFloatRect m_startViewRect;
    int32_t m_startPointX = 0;
    int32_t m_startPointY = 0;
    int32_t m_grabX = 0;
    int32_t m_grabY = 0;
    float m_startScale = 1.0f;
    TProjectiveTransform m_transformation;
    TProjectiveTransform m_layerTransformation;
    std::unique_ptr<EditHost> m_editHost;
};

} // namespace sc
