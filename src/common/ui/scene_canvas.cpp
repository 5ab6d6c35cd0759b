// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas.h"

#include "common/ui/canvas_cursors.h"
#include "common/ui/canvas_edit_host.h"
#include "common/ui/gl_renderer.h"
#include "common/ui/offscreen_renderer.h"

#include <QFont>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace sc {

namespace {

// Draws the editing canvas in two stages: renderScene() walks the background, layers, cursor and
// overlays in painting order and records commands into a TCanvasFrame, which a renderer then
// plays. paintGL() gives the frame to the widget's own renderer, renderToBitmap() to the offscreen
// one, with m_offScreen set while recording so that editor aids are left out. Other threads hand
// in requests through a guarded queue, and the frame is still recorded on the canvas's thread.
// Geometry queries use the frame's matrices during recording and fresh ones otherwise.
bool canMakeContext(QString* error) {
    QOffscreenSurface surface;
    surface.setFormat(QSurfaceFormat::defaultFormat());
    surface.create();
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        if (error)
            *error = QStringLiteral("cannot create an OpenGL context for the canvas");
        return false;
    }
    context.doneCurrent();
    return true;
}

// The textures of one layer's image on this canvas.
class TCanvasLayerTiles : public T3DLayerTiles {
public:
    // uploadImage() fills it from the layer's image; drawLayerImage() sets its opacity and filter
    // before each draw.
    T3DBitmap bitmap{256, 256, 256};
};

// Fills the framebuffer that is current with one grey level; without a context it does nothing.
void clearToGrey(QOpenGLContext* ctx, float grey) {
    if (!ctx)
        return;
    QOpenGLFunctions* gl = ctx->functions();
    gl->glClearColor(grey, grey, grey, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

// A frame another thread waits for; guarded by m_requestMutex.
struct T3DScene::RenderRequest {
    std::shared_ptr<TCanvasFrame> frame;
    // Stays null when no offscreen renderer could be had, which the waiting thread reports as
    // failure.
    TOffscreenRenderer* renderer = nullptr;
    // What the waiting thread tests. The request lies on that thread's stack, so it must not be
    // touched once this is set and the mutex released.
    bool done = false;
};

QString T3DScene::noHardwareMessage() {
    return QStringLiteral("No 3D-accelerated hardware cards or drivers found.Show Crafter requires "
                          "3D hardware acceleration.\n\nPlease re-install your video card drivers "
                          "and DirectX and try again.");
}

T3DScene::T3DScene(QWidget* parent) : QOpenGLWidget(parent) {
    resize(400, 400);
    setFocusPolicy(Qt::StrongFocus);
    // Move events arrive without a pressed button too.
    setMouseTracking(true);
    m_cursors = std::make_unique<TCanvasCursors>();
    // Made this early because size and geometry queries read the background bitmap, also before
    // createDevices() has run.
    createImages();
    buildMenus();
}

T3DScene::~T3DScene() {
    // The widget's context outlives these members; its last signal must not
    // reach them.
    QObject::disconnect(m_contextConnection);
    // Threads still waiting for a frame get none.
    {
        std::lock_guard lock(m_requestMutex);
        // The frame and renderer stay null, so renderToBitmap() answers false in the thread that
        // wakes.
        for (RenderRequest* request : m_requests)
            request->done = true;
        m_requests.clear();
    }
    m_requestDone.notify_all();
    clearCursorPath();
    if (m_renderer && context()) {
        // The renderer's GL objects can only be released with the context that holds them current.
        makeCurrent();
        m_renderer->release();
        doneCurrent();
    }
    freeDevices();
}

// Can be called again after a failure, as both error texts are cleared first. m_lastError takes
// the sentence for the user, m_errorDetail the technical reason.
bool T3DScene::createDevices() {
    m_lastError.clear();
    m_errorDetail.clear();
    QString detail;
    // Kept in a local until both checks have passed, so a failure does not replace the renderer
    // the canvas already has.
    auto offscreen = std::make_unique<TOffscreenRenderer>();
    if (!offscreen->start(&detail)) {
        m_lastError = noHardwareMessage();
        m_errorDetail = detail;
        return false;
    }
    // The canvas itself draws with a context of the default format on this
    // thread: one must be possible.
    if (!canMakeContext(&detail)) {
        m_lastError = noHardwareMessage();
        m_errorDetail = detail;
        return false;
    }
    m_offscreen = std::move(offscreen);
    // The bitmaps must be made before the background grid, which takes its size from one of them.
    createImages();
    buildFrameGrid();
    buildBackgroundGrid();
    m_devicesCreated = true;
    return true;
}

// Gives up the tiles, grids and offscreen devices. The bitmap objects themselves stay, so their
// sizes can still be read, and the widget's own renderer is not touched.
void T3DScene::freeDevices() {
    freeImages();
    freeFrameGrid();
    freeBackgroundGrid();
    m_offscreen.reset();
    m_characterDevice.reset();
    m_devicesCreated = false;
}

// Answers nullptr before createDevices() has succeeded. A failure is not remembered, so the next
// call tries again.
T3DCharacterDevice* T3DScene::characterDevice() {
    // Its multisampled context takes long to make: only the scenes with a
    // character need it, when they first show one.
    if (!m_characterDevice && m_devicesCreated) {
        auto character = std::make_unique<T3DCharacterDevice>();
        QString detail;
        if (!character->create(&detail)) {
            m_lastError = noHardwareMessage();
            m_errorDetail = detail;
            return nullptr;
        }
        m_characterDevice = std::move(character);
    }
    return m_characterDevice.get();
}

bool T3DScene::multisample() const {
    return m_characterDevice && m_characterDevice->multisample();
}

// Replaces all bitmaps with new ones and resets the view to 256 by 256, the size the background
// starts with.
void T3DScene::createImages() {
    m_pictureBitmap = std::make_unique<T3DBitmap>(256, 256, 256);
    m_characterBitmap = std::make_unique<T3DBitmap>(256, 256, 256);
    m_ghostBitmap = std::make_unique<T3DBitmap>(256, 256, 256);
    m_watermarkBitmap = std::make_unique<T3DBitmap>(256, 256, 256);
    m_backgroundBitmap = std::make_unique<T3DBitmap>(256, 256, 256);
    m_cursorBitmap = std::make_unique<T3DBitmap>(32, 32, 32);
    for (T3DBitmap* b : {m_pictureBitmap.get(), m_characterBitmap.get(), m_ghostBitmap.get(),
                         m_watermarkBitmap.get()})
        b->setClearBorder(false);
    m_viewRect = {0.0f, 0.0f, 256.0f, 256.0f};
}

void T3DScene::freeImages() {
    for (T3DBitmap* b : {m_pictureBitmap.get(), m_characterBitmap.get(), m_ghostBitmap.get(),
                         m_watermarkBitmap.get(), m_backgroundBitmap.get(), m_cursorBitmap.get()})
        if (b)
            b->freeTiles();
}

// Computed afresh from the widget's present size, so queries between frames do not see the values
// of the last one. The result also depends on m_offScreen.
TCanvasMatrices T3DScene::currentMatrices() const {
    TCanvasViewInput in;
    in.controlWidth = width();
    in.controlHeight = height();
    in.frameWidth = m_frameWidth;
    in.frameHeight = m_frameHeight;
    in.displayScale = m_displayScale;
    in.offScreen = m_offScreen;
    return canvasMatrices(in);
}

bool T3DScene::usesRenderTarget() const {
    return currentMatrices().usesRenderTarget;
}

int T3DScene::getRenderWidth() const {
    return currentMatrices().renderWidth;
}

int T3DScene::getRenderHeight() const {
    return currentMatrices().renderHeight;
}

bool T3DScene::drawsDirectly() const {
    return !usesRenderTarget();
}

// An offset alone does not count, only rotation and scale. The comparisons are exact, so the
// neutral values must be exactly 0 and 1.
bool T3DScene::backgroundTransformed() const {
    return m_rotationX != 0.0f || m_rotationY != 0.0f || m_rotationZ != 0.0f ||
           m_backgroundScale != 1.0f;
}

// Fixes the sizes and matrices for one frame, so that everything recorded in it agrees, and resets
// the world matrix left by earlier drawing.
void T3DScene::setupMatrices() {
    const TCanvasMatrices m = currentMatrices();
    m_renderWidth = m.renderWidth;
    m_renderHeight = m.renderHeight;
    m_viewMatrix = m.view;
    m_projectionMatrix = m.projection;
    m_worldMatrix = TMatrix4::identity();
    m_deviceWorld = m_worldMatrix;
}

TMatrix4 T3DScene::mvp() const {
    // The matrices multiply in the order they apply: world, view, projection.
    return glClipMatrix(m_deviceWorld * m_viewMatrix * m_projectionMatrix);
}

TFloatPoint T3DScene::project(const TMatrix4& world, float x, float y) const {
    // During recording the frame's stored matrices are used; at other times, as for hit tests,
    // they are computed for the present size.
    if (m_frame)
        return projectPixelPoint(m_projectionMatrix, m_viewMatrix, world, x, y, m_renderWidth,
                                 m_renderHeight);
    const TCanvasMatrices m = currentMatrices();
    return projectPixelPoint(m.projection, m.view, world, x, y, m.renderWidth, m.renderHeight);
}

TLayerView T3DScene::layerView() const {
    const TCanvasMatrices m = currentMatrices();
    TLayerView v;
    v.view = m.view;
    v.projection = m.projection;
    v.renderWidth = m.renderWidth;
    v.renderHeight = m.renderHeight;
    v.displayScale = m_offScreen ? 1.0f : m_displayScale;
    v.backgroundScale = m_backgroundScale;
    v.hasBackground = m_hasBackground;
    return v;
}

// Negative sizes become 0, for which no grid is built. The existing grid keeps its old size until
// updateFrameGrid() or rebuildGrids() runs.
void T3DScene::setFrameSize(int width, int height) {
    m_frameWidth = std::max(0, width);
    m_frameHeight = std::max(0, height);
}

void T3DScene::setLayers(T3DLayerList* layers) {
    m_layers = layers;
    // The tracked layer could belong to the former list.
    m_trackedLayer = nullptr;
}

// A layer switched off in the editor only is still drawn into bitmaps.
bool T3DScene::drawable(const T3DBitmapLayer& layer) const {
    return layer.visible() && (layer.shownInEditor() || m_offScreen);
}

// The order of the calls is the stacking order, later ones on top. The draw methods append to
// m_frame, so they only make sense between its setting and its clearing here.
std::shared_ptr<TCanvasFrame> T3DScene::renderScene() {
    auto frame = std::make_shared<TCanvasFrame>();
    setupMatrices();
    frame->width = m_renderWidth;
    frame->height = m_renderHeight;
    m_frame = frame.get();
    // 0x64 is 100, the same grey that paintGL() uses when it clears the window itself.
    frame->commands.emplace_back(TCmdClear{0xFF646464u});

    if (m_frameFillKind >= 2)
        drawPicture();
    else
        drawFrameFill();
    if (m_showGrid)
        drawFrameGrid();

    const int count = m_layers ? m_layers->layerCount() : 0;
    auto layerAt = [&](int i) { return m_layers->layerAt(i); };
    if (m_hasBackground) {
        // The background's transformation becomes the base to which restoreWorldMatrix() returns,
        // and it stays so until the frame ends.
        m_worldMatrix = backgroundMatrix();
        m_deviceWorld = m_worldMatrix;
        drawBackground();
        for (int i = 0; i < count; ++i) {
            T3DBitmapLayer* l = layerAt(i);
            if (!l || !drawable(*l))
                continue;
            // Done before the level is tested, because the later passes draw the other layers
            // without preparing them.
            l->prepareDraw();
            if (l->backgroundLevel())
                l->draw();
        }
        if (m_showGrid)
            drawBackgroundGrid();
        if (m_border)
            drawBorder();
        if (m_cursorVisible) {
            if (m_highlight)
                drawHighlight();
            if (m_clickEffect)
                drawClickRing();
            drawCursorPath();
        }
        // Attached layers come above the highlight, click ring and path but below the cursor
        // image, which is drawn right after them.
        for (int i = 0; i < count; ++i) {
            T3DBitmapLayer* l = layerAt(i);
            if (l && drawable(*l) && l->attached() && !l->backgroundLevel())
                l->draw();
        }
        if (m_cursorVisible)
            drawCursorImage();
    }
    // Free layers need no background. Attached and background-level ones are drawn only inside the
    // block above, so without a background they do not appear.
    for (int i = 0; i < count; ++i) {
        T3DBitmapLayer* l = layerAt(i);
        if (l && drawable(*l) && !l->attached() && !l->backgroundLevel())
            l->draw();
    }
    // Selection frames, outline and guides belong to the editor and stay out of bitmaps. A layer
    // being edited gets no frame even while selected.
    if (!m_offScreen) {
        for (int i = 0; i < count; ++i) {
            T3DBitmapLayer* l = layerAt(i);
            if (l && drawable(*l) && l->selected() && !l->editing()) {
                // The frame is drawn without the background's transformation, and the base is put
                // back for whatever follows.
                m_deviceWorld = TMatrix4::identity();
                drawSelectionFrame(*l);
                m_deviceWorld = m_worldMatrix;
            }
        }
        if (m_hasBackground && m_backgroundSelected)
            drawBackgroundOutline();
        if (m_backgroundSelected && m_transformEditable)
            drawMoveGuides();
    }
    // The ghost, character and watermark depend on their own flags alone here, whether the frame
    // is for the screen or a bitmap.
    if (m_ghostVisible)
        drawGhost();
    if (m_characterVisible)
        drawCharacter();
    if (m_watermarkVisible)
        drawWatermark();
    if (!m_offScreen)
        drawMargins();

    // The pointer is only borrowed from the shared frame; clearing it also sends project() back to
    // fresh matrices.
    m_frame = nullptr;
    m_worldMatrix = TMatrix4::identity();
    m_deviceWorld = m_worldMatrix;
    return frame;
}

// Starts a renderer on first need, so bitmaps can be made even when createDevices() has not been
// called. On failure the reason is left in the error texts.
void T3DScene::ensureOffscreenRenderer() {
    if (m_offscreen && m_offscreen->started())
        return;
    auto offscreen = std::make_unique<TOffscreenRenderer>();
    QString detail;
    if (!offscreen->start(&detail)) {
        m_lastError = noHardwareMessage();
        m_errorDetail = detail;
        return;
    }
    m_offscreen = std::move(offscreen);
}

TOffscreenRenderer* T3DScene::recordOffscreenFrame(std::shared_ptr<TCanvasFrame>& frame) {
    ensureOffscreenRenderer();
    if (!m_offscreen)
        return nullptr;
    // Set only around the recording: it changes the matrices, the choice of layers and the editor
    // aids, and the next paint must not see it.
    m_offScreen = true;
    frame = renderScene();
    m_offScreen = false;
    return m_offscreen.get();
}

// Runs on the canvas's thread and empties the whole queue, so one call may serve several threads;
// calls queued for requests already served find nothing to do.
void T3DScene::serveRenderRequests() {
    std::unique_lock lock(m_requestMutex);
    while (!m_requests.empty()) {
        RenderRequest* request = m_requests.front();
        m_requests.pop_front();
        // The lock is given up while recording, so that other threads can add requests meanwhile;
        // the loop then picks them up.
        lock.unlock();
        std::shared_ptr<TCanvasFrame> frame;
        TOffscreenRenderer* renderer = recordOffscreenFrame(frame);
        lock.lock();
        request->frame = std::move(frame);
        request->renderer = renderer;
        // Set last and under the lock: the waiting thread may take the results and drop the
        // request as soon as it sees this.
        request->done = true;
    }
    lock.unlock();
    m_requestDone.notify_all();
}

// Records on the canvas's thread, then renders from the calling thread with the queue's lock free.
// The image passed in changes only on success.
bool T3DScene::renderToBitmap(QImage& bitmap) {
    std::shared_ptr<TCanvasFrame> frame;
    TOffscreenRenderer* renderer = nullptr;
    // The frame is recorded where the canvas lives; only the finished list
    // crosses to the renderer's thread. Another thread hands its request
    // over through a queue and a condition of our own (not a blocking
    // queued call), so the hand-over is plain to race checkers.
    if (QThread::currentThread() == thread()) {
        renderer = recordOffscreenFrame(frame);
    } else {
        // It can live on the stack because this method leaves only after the request is done or
        // taken out of the queue.
        RenderRequest request;
        {
            std::lock_guard lock(m_requestMutex);
            m_requests.push_back(&request);
        }
        if (!QMetaObject::invokeMethod(this, "serveRenderRequests", Qt::QueuedConnection)) {
            std::lock_guard lock(m_requestMutex);
            // Otherwise the queue would keep a pointer to a request that is gone.
            std::erase(m_requests, &request);
            return false;
        }
        // The request may be finished before this lock is taken; the predicate is then true at
        // once and no wake-up is missed.
        std::unique_lock lock(m_requestMutex);
        m_requestDone.wait(lock, [&request] { return request.done; });
        frame = std::move(request.frame);
        renderer = request.renderer;
    }
    if (!renderer || !frame)
        return false;
    QImage picture;
    if (!renderer->render(frame, picture, nullptr))
        return false;
    bitmap = std::move(picture);
    return true;
}

// Answers false before createDevices() and true when nothing was lost. After a loss it rebuilds
// the grids between two signals, which let others drop and remake what they hold.
bool T3DScene::resetDevice() {
    if (!m_devicesCreated)
        return false;
    if (!m_deviceLost)
        return true;
    // Makes paintGL() show a notice in place of the scene. update() only schedules a paint, so the
    // notice appears only if events are handled while the signals run.
    m_refreshing = true;
    update();
    emit beforeDeviceReset();
    rebuildGrids();
    emit afterDeviceReset();
    m_refreshing = false;
    m_deviceLost = false;
    update();
    return true;
}

// Qt calls this again for each new context of the widget, so the renderer is made anew each time.
void T3DScene::initializeGL() {
    m_renderer = std::make_unique<TGLRenderer>();
    QString detail;
    m_widgetGLFailed = !m_renderer->initialize(&detail);
    if (m_widgetGLFailed) {
        m_errorDetail = detail;
        emit deviceFailed(noHardwareMessage());
        return;
    }
    // A new context comes when the widget moves to another window; the old
    // one's textures go with it, and the reset hooks run for the new one.
    QObject::disconnect(m_contextConnection);
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        // The old context has to be current while its objects are released.
        makeCurrent();
        if (m_renderer)
            m_renderer->release();
        doneCurrent();
        m_deviceLost = true;
    });
    // Put off until the event loop runs again, so the reset hooks do not run inside the
    // initialization.
    if (m_deviceLost)
        QTimer::singleShot(0, this, [this] { resetDevice(); });
}

void T3DScene::paintGL() {
    if (!m_renderer || !m_renderer->initialized() || !m_active) {
        clearToGrey(context(), 100.0f / 255.0f);
        return;
    }
    if (m_refreshing) {
        QPainter p(this);
        p.fillRect(rect(), QColor(70, 70, 70));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Tahoma"), 8));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Refreshing..."));
        return;
    }
    const std::shared_ptr<TCanvasFrame> frame = renderScene();
    const qreal dpr = devicePixelRatioF();
    const int fbh = int(std::lround(height() * dpr));
    // The render area's top-left corner at the window's (the area may reach
    // a pixel past its right and bottom edges); when it is larger than the
    // window, the visible part is the area shifted by the scroll position.
    const bool target = usesRenderTarget();
    const int vw = int(std::lround(frame->width * dpr));
    const int vh = int(std::lround(frame->height * dpr));
    const int vx = target ? -int(std::lround(m_scrollX * dpr)) : 0;
    // GL counts y from the bottom. For a window 400 high and an area 1000 high this is -600, which
    // puts the area's top at the window's top; a scroll of 50 gives -550 and moves the picture up
    // by 50.
    const int vy = fbh - vh + (target ? int(std::lround(m_scrollY * dpr)) : 0);
    if (target)
        clearToGrey(context(), 100.0f / 255.0f);
    m_renderer->render(*frame, vx, vy, vw, vh);
}

std::unique_ptr<T3DLayerTiles> T3DScene::createTiles(T3DBitmapLayer&) {
    return std::make_unique<TCanvasLayerTiles>();
}

void T3DScene::uploadImage(T3DBitmapLayer& layer) {
    // A layer without tiles, or with tiles of another kind, is passed over.
    if (auto* tiles = dynamic_cast<TCanvasLayerTiles*>(layer.tiles()))
        tiles->bitmap.loadFromBitmap32(layer.image());
}

// Changes only the matrix used for drawing and leaves m_worldMatrix as the base, so
// restoreWorldMatrix() can go back to it.
void T3DScene::setWorldMatrix(const TMatrix4& world) {
    m_deviceWorld = world;
}

void T3DScene::restoreWorldMatrix() {
    m_deviceWorld = m_worldMatrix;
}

// Draws with the plan's own world matrix, not the one set by setWorldMatrix(). Outside a recording
// there is no frame to add to and nothing happens.
void T3DScene::drawLayerImage(T3DBitmapLayer& layer, const TLayerDrawPlan& plan) {
    auto* tiles = dynamic_cast<TCanvasLayerTiles*>(layer.tiles());
    if (!m_frame || !tiles)
        return;
    T3DBitmap& bitmap = tiles->bitmap;
    bitmap.setOpacity(plan.opacity);
    bitmap.setLinearFilter(plan.linearFilter);
    const TMatrix4 m = glClipMatrix(plan.world * m_viewMatrix * m_projectionMatrix);
    if (plan.stretched)
        bitmap.drawRect(*m_frame, m, plan.source, plan.dest, false);
    else
        bitmap.draw(*m_frame, m);
}

// Scales first, then turns about the centre, then moves, so the offset is neither scaled nor
// turned. Offsets are kept in pixels and converted to world units here.
TMatrix4 T3DScene::backgroundMatrix() const {
    return matrixScaling(m_backgroundScale, m_backgroundScale, 1.0f) *
           matrixRotationX(degToRad(m_rotationX)) * matrixRotationY(degToRad(m_rotationY)) *
           matrixRotationZ(degToRad(m_rotationZ)) *
           matrixTranslation(m_offsetX / kPixelsPerWorldUnit, m_offsetY / kPixelsPerWorldUnit,
                             0.0f);
}

float T3DScene::getTransformZoom() const {
    return transformZoom(m_viewRect, m_backgroundBitmap->width(), m_hasBackground);
}

void T3DScene::setTransformZoom(float percent) {
    m_viewRect = zoomViewRect(m_viewRect, percent, m_backgroundBitmap->width(),
                              m_backgroundBitmap->height());
}

void T3DScene::clampViewRect() {
    m_viewRect =
        sc::clampViewRect(m_viewRect, m_backgroundBitmap->width(), m_backgroundBitmap->height());
}

namespace {

// Turns the dots into world units on the plane z 0 under a new resource id. Answers nullptr when
// the size and spacing give no dots. The set is shared, so freeing a grid only drops the canvas's
// own hold on it.
std::shared_ptr<const TPointSet> buildGrid(int w, int h, int gridSize, uint32_t color) {
    const std::vector<TFloatPoint> dots = gridDots(w, h, gridSize);
    if (dots.empty())
        return nullptr;
    auto set = std::make_shared<TPointSet>();
    set->id = nextCanvasResourceId();
    set->points.reserve(dots.size());
    for (const TFloatPoint& d : dots)
        set->points.push_back({d.x / kPixelsPerWorldUnit, d.y / kPixelsPerWorldUnit, 0.0f, color});
    return set;
}

} // namespace

void T3DScene::buildFrameGrid() {
    if (m_frameWidth <= 0 || m_frameHeight <= 0)
        return;
    m_frameGrid = buildGrid(m_frameWidth, m_frameHeight, m_gridSize, m_gridColor);
    // The size is noted only for a grid that exists; after a free and a failed build it stays 0,
    // and the next update tries again.
    if (m_frameGrid) {
        m_frameGridWidth = m_frameWidth;
        m_frameGridHeight = m_frameHeight;
    }
}

void T3DScene::buildBackgroundGrid() {
    const int w = m_backgroundBitmap->width(), h = m_backgroundBitmap->height();
    if (w <= 0 || h <= 0)
        return;
    m_backgroundGrid = buildGrid(w, h, m_gridSize, m_gridColor);
    if (m_backgroundGrid) {
        m_backgroundGridWidth = w;
        m_backgroundGridHeight = h;
    }
}

void T3DScene::freeFrameGrid() {
    m_frameGrid.reset();
    m_frameGridWidth = m_frameGridHeight = 0;
}

void T3DScene::freeBackgroundGrid() {
    m_backgroundGrid.reset();
    m_backgroundGridWidth = m_backgroundGridHeight = 0;
}

void T3DScene::updateFrameGrid() {
    // Only the size is compared: a change from 640 by 480 to 800 by 600 rebuilds the grid, a new
    // spacing or colour needs rebuildGrids(). A hidden grid is left outdated until it is shown.
    if (m_showGrid && (m_frameWidth != m_frameGridWidth || m_frameHeight != m_frameGridHeight)) {
        freeFrameGrid();
        buildFrameGrid();
    }
}

void T3DScene::updateBackgroundGrid() {
    if (m_showGrid && m_hasBackground &&
        (m_backgroundBitmap->width() != m_backgroundGridWidth ||
         m_backgroundBitmap->height() != m_backgroundGridHeight)) {
        freeBackgroundGrid();
        buildBackgroundGrid();
    }
}

// Rebuilds without comparing sizes and even while the grid is hidden.
void T3DScene::rebuildGrids() {
    freeFrameGrid();
    freeBackgroundGrid();
    buildFrameGrid();
    buildBackgroundGrid();
}

int T3DScene::frameGridDots() const {
    return m_frameGrid ? int(m_frameGrid->points.size()) : 0;
}

int T3DScene::backgroundGridDots() const {
    return m_backgroundGrid ? int(m_backgroundGrid->points.size()) : 0;
}

// New points go before the last one, so the path keeps its end: A, B with C inserted becomes A, C,
// B. With a single point the new one therefore lands in front of it.
void T3DScene::insertPathPoint(int x, int y) {
    if (m_cursorPath.empty())
        m_cursorPath.push_back({x, y});
    else
        m_cursorPath.insert(m_cursorPath.end() - 1, TIntPoint{x, y});
}

void T3DScene::startCustomPath() {
    m_pathKind = kPathCustom;
    // Only the two ends survive, so a path of five points starts over with two.
    if (m_cursorPath.size() > 2)
        m_cursorPath.erase(m_cursorPath.begin() + 1, m_cursorPath.end() - 1);
}

// Needs both ends; the points between them are ignored and the curve follows from the ends and the
// path kind.
std::vector<TIntPoint> T3DScene::buildPathCurve() const {
    if (m_cursorPath.size() < 2)
        return {};
    return sc::buildPathCurve(m_cursorPath.front(), m_cursorPath.back(), m_pathKind);
}

float T3DScene::zoomFactor() const {
    return viewZoomFactor(m_viewRect, m_backgroundBitmap->width());
}

TFloatPoint T3DScene::toBackgroundLocal(float x, float y) const {
    return backgroundToLocal(x, y, m_viewRect, m_backgroundBitmap->width(),
                             m_backgroundBitmap->height());
}

TFloatRect T3DScene::roundedViewRect(float grow) const {
    return roundedView(m_viewRect, grow);
}

// Gives the screen corners of a square 8 background pixels wide centred on the point, clockwise
// from the top left. For an index out of range the quad is left as it was.
bool T3DScene::getPathPointQuad(int index, TQuad& quad) const {
    // The sign is tested first, since a negative index cast to size_t would become huge.
    if (index < 0 || size_t(index) >= m_cursorPath.size())
        return false;
    const TIntPoint p = m_cursorPath[size_t(index)];
    const TMatrix4 bg = backgroundMatrix();
    auto corner = [&](float dx, float dy) {
        const TFloatPoint l = toBackgroundLocal(float(p.x) + dx, float(p.y) + dy);
        return project(bg, l.x, l.y);
    };
    quad = {corner(-4, -4), corner(4, -4), corner(4, 4), corner(-4, 4)};
    return true;
}

TQuad T3DScene::getCursorImageQuad() const {
    // The hot spot, not the image's corner, lies on the cursor position: a cursor at 100, 80 with
    // hot spot 5, 3 starts at 95, 77.
    const float x = float(m_cursorX - m_hotSpotX), y = float(m_cursorY - m_hotSpotY);
    const float w = float(m_cursorBitmap->width()), h = float(m_cursorBitmap->height());
    const TMatrix4 bg = backgroundMatrix();
    auto corner = [&](float px, float py) {
        const TFloatPoint l = toBackgroundLocal(px, py);
        return project(bg, l.x, l.y);
    };
    return {corner(x, y), corner(x + w, y), corner(x + w, y + h), corner(x, y + h)};
}

TQuad T3DScene::getBackgroundQuad(float margin) const {
    // The margin is shared by both sides: width 256 and margin 8 give 132, which is 4 beyond the
    // edge. The background's origin is its centre, with y pointing up.
    const float a = (float(m_backgroundBitmap->width()) + margin) / 2.0f;
    const float c = (float(m_backgroundBitmap->height()) + margin) / 2.0f;
    const TMatrix4 bg = backgroundMatrix();
    return {project(bg, -a, c), project(bg, a, c), project(bg, a, -c), project(bg, -a, -c)};
}

TQuad T3DScene::getBackgroundHandleQuad(float margin) const {
    const float a = (float(m_backgroundBitmap->width()) + margin) / 2.0f;
    const float c = (float(m_backgroundBitmap->height()) + margin) / 2.0f;
    // Dividing by both scales keeps the handle's size on screen: with display scale 0.5 and
    // background scale 2 the half side is 4, and drawn it is 4 * 2 * 0.5 = 4 again.
    const float s = safeDivide(safeDivide(4.0f, m_displayScale), m_backgroundScale);
    const TMatrix4 bg = backgroundMatrix();
    return {project(bg, a - s, c + s), project(bg, a + s, c + s), project(bg, a + s, c - s),
            project(bg, a - s, c - s)};
}

// Stores the mapping between the flat background, centred in the render area, and its transformed
// quad. In an area 400 wide a background of 256 lies from 72 to 328. It has to run again after a
// change of size, scale, rotation or offset, before the mapping methods below are used.
void T3DScene::updateBackgroundTransformation() {
    const TCanvasMatrices m = currentMatrices();
    const float w = float(m_backgroundBitmap->width()), h = float(m_backgroundBitmap->height());
    const float left = (float(m.renderWidth) - w) / 2.0f;
    const float top = (float(m.renderHeight) - h) / 2.0f;
    m_transformation =
        TProjectiveTransform({left, top, left + w, top + h}, getBackgroundQuad(0.0f));
}

// The point is written in either case; the answer tells whether it can be used.
bool T3DScene::mapToFlatBackground(int x, int y, TFloatPoint& p) const {
    p = m_transformation.reverse(float(x), float(y));
    return m_transformation.valid();
}

TIntPoint T3DScene::backgroundPixelsAt(int x, int y) const {
    TFloatPoint p;
    mapToFlatBackground(x, y, p);
    // Taking off the flat rectangle's corner makes the result count from the background's top
    // left: x 172.6 with left at 72 gives column 100. Truncation goes towards zero, and results
    // outside the background are not clamped.
    return {int32_t(std::trunc(p.x - m_transformation.source().left)),
            int32_t(std::trunc(p.y - m_transformation.source().top))};
}

} // namespace sc
