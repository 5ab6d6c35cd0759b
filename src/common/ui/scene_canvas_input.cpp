// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse, wheel, keys and menus of the canvas.
#include "common/ui/canvas_cursors.h"
#include "common/ui/canvas_edit_host.h"
#include "common/ui/scene_canvas.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Turns Qt mouse, wheel and key events into selection, dragging and menu actions on the scene. The
// event overrides pack modifiers and held buttons into one bitmask and pass it to the canvas
// handlers, which do nothing while m_active is false. A press stores the result of hitTest in
// m_mouseMode; moves act on that mode, or just set the pointer shape when it is kSceneNothing; the
// release reports the finished drag and resets the mode. A right press arms a menu through a tag,
// and the release opens it. buildMenus has to run before a menu is prepared or opened, because the
// prepare methods address its actions by position.
enum ArmedMenu { kArmBackground, kArmSelection, kArmCursor, kArmObject };

// Folds keys and held buttons into one mask, so Ctrl with the left button gives kCtrlKey |
// kLeftButton. Qt leaves the button that was just released out of buttons(), so the release
// handler gets that one as a separate argument.
uint32_t shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    uint32_t s = 0;
    if (mods & Qt::ShiftModifier)
        s |= kShiftKey;
    if (mods & Qt::ControlModifier)
        s |= kCtrlKey;
    if (mods & Qt::AltModifier)
        s |= kAltKey;
    if (buttons & Qt::LeftButton)
        s |= kLeftButton;
    if (buttons & Qt::RightButton)
        s |= kRightButton;
    if (buttons & Qt::MiddleButton)
        s |= kMiddleButton;
    return s;
}

// Buttons other than right and middle, such as the side buttons of a mouse, are treated as left.
TMouseButton mouseButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return TMouseButton::Right;
    case Qt::MiddleButton:
        return TMouseButton::Middle;
    default:
        return TMouseButton::Left;
    }
}

// The tag travels in the action's data, where menuItem and the triggered handlers read it back.
QAction* addItem(QMenu* menu, const QString& caption, int tag, bool checkable = false) {
    QAction* a = menu->addAction(caption);
    a->setData(tag);
    a->setCheckable(checkable);
    return a;
}

QAction* addSeparator(QMenu* menu) {
    QAction* a = menu->addSeparator();
    a->setData(0);
    return a;
}

} // namespace

// ---- selection ----------------------------------------------------------------------

void T3DScene::selectAll() {
    // Without a layer list there is nothing to select. Layers that are hidden or not shown in the
    // editor keep their present state; they are not deselected. The method emits no signal itself,
    // so backgroundMenuCommand sends selectionChange after the call.
    if (!m_layers)
        return;
    for (int i = 0; i < m_layers->layerCount(); ++i)
        if (T3DBitmapLayer* l = m_layers->layerAt(i); l && l->visible() && l->shownInEditor())
            l->setSelected(true);
}

// Also ends text editing on each layer, so a layer that is reselected straight afterwards is no
// longer in editing mode. Emits no signal itself; callers that need selectionChange send it.
void T3DScene::deselectAll() {
    if (!m_layers)
        return;
    for (int i = 0; i < m_layers->layerCount(); ++i) {
        if (T3DBitmapLayer* l = m_layers->layerAt(i)) {
            l->setSelected(false);
            l->setEditing(false);
        }
    }
}

// Counts hidden layers too, since only the selected flag is looked at.
bool T3DScene::hasMultipleSelection() const {
    if (!m_layers)
        return false;
    int n = 0;
    for (int i = 0; i < m_layers->layerCount(); ++i)
        if (T3DBitmapLayer* l = m_layers->layerAt(i); l && l->selected())
            ++n;
    return n > 1;
}

// If more than one layer has the editing flag, the one with the lowest index is returned; null
// means that none has it.
T3DBitmapLayer* T3DScene::getEditingLayer() const {
    if (!m_layers)
        return nullptr;
    for (int i = 0; i < m_layers->layerCount(); ++i)
        if (T3DBitmapLayer* l = m_layers->layerAt(i); l && l->editing())
            return l;
    return nullptr;
}

// ---- hit tests ----------------------------------------------------------------------

T3DBitmapLayer* T3DScene::findLayerAt(int x, int y, int kind) {
    if (!m_layers)
        return nullptr;
    // The view is read once and used for every quad, so all layers are tested against the same
    // projection settings.
    const TLayerView view = layerView();
    const TIntPoint p{x, y};
    T3DBitmapLayer* found = nullptr;
    // Screen layers first, so they win over attached ones.
    for (int pass = 0; pass < 2 && !found; ++pass) {
        // Runs from the last index to the first, so where two layers of the same pass overlap, the
        // one with the higher index is found.
        for (int i = m_layers->layerCount() - 1; i >= 0 && !found; --i) {
            T3DBitmapLayer* l = m_layers->layerAt(i);
            if (!l || !l->visible() || !l->shownInEditor())
                continue;
            // The first pass leaves attached layers out. The second does not filter, but the
            // unattached ones have already missed by then, so in effect it adds the attached
            // layers.
            if (pass == 0 && l->attached())
                continue;
            // kFindAny passes both conditions, so it matches a layer whatever its selection state.
            if ((kind == kFindSelected && !l->selected()) ||
                (kind == kFindUnselected && l->selected()))
                continue;
            // Each layer's matrix is brought up to date before its quads are computed; the scene's
            // own matrix is put back once, after the search.
            l->updateWorldMatrix();
            // A search among selected layers reaches 14 units past the edge, so that a press on a
            // grip just outside the body still finds the layer. Other searches take the bare
            // outline.
            const float margin = kind == kFindSelected ? 14.0f : 0.0f;
            // The rotate handle lies in a quad of its own and counts as part of the layer, but
            // just for a layer that is selected and rotatable.
            if (pointInQuad(p, layerCornerQuad(*l, view, margin)) ||
                (l->selected() && l->rotatable() &&
                 pointInQuad(p, layerHandleQuad(*l, view, kHandleRotate, kLayerHandleMargin))))
                found = l;
        }
    }
    restoreWorldMatrix();
    return found;
}

// Tests run from lowest to highest priority and a later hit overwrites an earlier one: scale
// handle, background, path ends or cursor image, then layers. The answer is one of the kScene
// values, which canvasMouseDown stores as the drag mode.
int T3DScene::hitTest(int x, int y, T3DBitmapLayer** layerOut) {
    int result = kSceneNothing;
    const TIntPoint p{x, y};
    if (m_hasBackground && !m_backgroundLocked && m_backgroundSelected) {
        // The handle quad grows with the border so that it stays outside it. A border width of 4
        // and a padding of 2 give 11 + 6 + 2 = 19.
        float m = 11.0f;
        if (m_border)
            m += 1.5f * float(m_borderWidth) + float(m_borderPadding);
        if (pointInQuad(p, getBackgroundHandleQuad(m)))
            result = kSceneScaleHandle;
    }
    if (m_hasBackground) {
        // Overwrites a scale handle hit, so the handle counts only where its quad reaches beyond
        // the background itself.
        if (pointInQuad(p, getBackgroundQuad(0.0f)))
            result = kSceneBackground;
        if (!m_cursorPath.empty() && m_cursorVisible && !m_cursorLocked) {
            TQuad q;
            // The start is tried before the end, so when both lie on the same spot the start is
            // grabbed. Both win over the cursor image.
            if (getPathPointQuad(0, q) && pointInQuad(p, q))
                result = kScenePathStart;
            else if (getPathPointQuad(int(m_cursorPath.size()) - 1, q) && pointInQuad(p, q))
                result = kScenePathEnd;
            else if (pointInQuad(p, getCursorImageQuad()))
                result = kSceneCursorImage;
        }
    }
    // Selected layers are tried first, so the grips of a selected layer can be reached even where
    // an unselected layer covers them.
    T3DBitmapLayer* layer = findLayerAt(x, y, kFindSelected);
    const bool fromSelected = layer != nullptr;
    if (!layer)
        layer = findLayerAt(x, y, kFindUnselected);
    // A hit on the body, not on a grip, gives up that preference: the search is repeated over all
    // layers, so an unselected layer lying in front can be picked.
    if (fromSelected && layerHitTest(*layer, layerView(), x, y) == kHitBody)
        layer = findLayerAt(x, y, kFindAny);
    // A layer beats everything found so far, with one exception: the cursor image wins over an
    // attached layer. The path ends have no such exception.
    if (layer && !(result == kSceneCursorImage && layer->attached()))
        result = kSceneLayer;
    restoreWorldMatrix();
    // The caller gets a layer exactly when the result is kSceneLayer, and null otherwise, so it
    // may use the pointer in that case without a check.
    if (layerOut)
        *layerOut = result == kSceneLayer ? layer : nullptr;
    return result;
}

// ---- mouse --------------------------------------------------------------------------

void T3DScene::armMenu(int which) {
    // The value 1 just means armed. canvasMouseDown clears all four tags before arming, and
    // canvasMouseUp looks for a non-zero one. The object tag is later replaced by a layer index.
    switch (which) {
    case kArmBackground:
        m_backgroundMenuTag = 1;
        break;
    case kArmSelection:
        m_selectionMenuTag = 1;
        break;
    case kArmCursor:
        m_cursorMenuTag = 1;
        break;
    case kArmObject:
        m_objectMenuTag = 1;
        break;
    }
}

// Starts a drag: finds what lies under the pointer, updates the selection, and records the start
// values from which canvasMouseMove computes each new position.
void T3DScene::canvasMouseDown(TMouseButton button, uint32_t shift, int x, int y) {
    if (!m_active)
        return;
    // Created on first use. Move and release make the same check, since either can arrive before a
    // first press.
    if (!m_editHost)
        m_editHost = std::make_unique<EditHost>(*this);
    // Clears what an earlier press left behind, so the early returns below leave no old drag or
    // armed menu for the next move or release.
    m_mouseMode = kSceneNothing;
    m_trackedLayer = nullptr;
    m_backgroundMenuTag = m_selectionMenuTag = m_cursorMenuTag = m_objectMenuTag = 0;
    if (!hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus();
    // Scroll is added here, in move and in release alike, so stored press positions and later
    // positions share one coordinate system.
    if (usesRenderTarget()) {
        x += m_scrollX;
        y += m_scrollY;
    }
    const bool right = button == TMouseButton::Right;
    const bool dbl = (shift & kDoubleClick) != 0;

    // Picking a point is a one-shot mode: it ends with this press and leaves the selection
    // untouched.
    if (m_pickPoint) {
        m_pickPoint = false;
        const float rw = float(getRenderWidth()), rh = float(getRenderHeight());
        // Measured from the centre of the render area, in unscaled units. With a render width of
        // 800, a display scale of 2 and x = 600, the result is (600 - 400) / 2 = 100.
        const TFloatPoint canvasPoint{safeDivide(float(x) - rw / 2.0f, m_displayScale),
                                      safeDivide(float(y) - rh / 2.0f, m_displayScale)};
        // Without a background, both values sent with pointPicked are the same canvas point.
        TFloatPoint bgPoint = canvasPoint;
        if (m_hasBackground) {
            updateBackgroundTransformation();
            TFloatPoint flat;
            mapToFlatBackground(x, y, flat);
            // Limits the point to the bitmap: on a bitmap 640 wide, a position of 700 is reported
            // as 640 and one of -5 as 0.
            bgPoint = {std::clamp(flat.x - m_transformation.source().left, 0.0f,
                                  float(m_backgroundBitmap->width())),
                       std::clamp(flat.y - m_transformation.source().top, 0.0f,
                                  float(m_backgroundBitmap->height()))};
        }
        emit pointPicked(bgPoint, canvasPoint);
        return;
    }

    if (T3DBitmapLayer* editing = getEditingLayer()) {
        // The press goes to the edited layer only if it is the layer found at this spot; another
        // layer in front of it counts as a click outside.
        if (findLayerAt(x, y, kFindAny) == editing) {
            m_mouseMode = kSceneLayer;
            m_trackedLayer = editing;
            sc::layerMouseDown(*editing, *m_editHost, button, shift, x, y);
            update();
            return;
        }
        // While editing is being ended, m_active is off, so a canvas handler entered during that
        // call returns at once. The press then goes on as a normal one.
        m_active = false;
        editing->setEditing(false);
        m_active = true;
    }

    T3DBitmapLayer* layer = nullptr;
    m_mouseMode = uint8_t(hitTest(x, y, &layer));
    switch (m_mouseMode) {
    // A press on empty space clears layer, background and cursor selection together.
    case kSceneNothing:
        deselectAll();
        m_backgroundSelected = false;
        m_cursorSelected = false;
        emit cursorSelectionChange();
        if (right)
            armMenu(kArmBackground);
        emit selectionChange();
        if (dbl)
            emit backgroundDblClick();
        break;
    case kSceneLayer: {
        m_trackedLayer = layer;
        m_backgroundSelected = false;
        m_cursorSelected = false;
        emit cursorSelectionChange();
        // A press on the only selected layer selects it afresh. Within a group, Ctrl takes the
        // layer out, while a plain press keeps the group. On an unselected layer, a plain press
        // first drops the others and Ctrl keeps them.
        if (layer->selected()) {
            if (!hasMultipleSelection()) {
                deselectAll();
                layer->setSelected(true);
            } else if (shift & kCtrlKey) {
                layer->setSelected(false);
                update();
                emit selectionChange();
                // The layer has just left the selection, so the press must not go on as a drag of
                // it.
                m_mouseMode = kSceneNothing;
                m_trackedLayer = nullptr;
                return;
            }
        } else if (!(shift & kCtrlKey)) {
            deselectAll();
        }
        sc::layerMouseDown(*layer, *m_editHost, button, shift, x, y);
        // Asked after layerMouseDown, so the choice of menu follows the selection as it stands
        // after the press.
        if (right)
            armMenu(hasMultipleSelection() ? kArmSelection : kArmObject);
        emit selectionChange();
        break;
    }
    case kSceneBackground:
        deselectAll();
        m_backgroundSelected = true;
        emit selectionChange();
        if (right)
            armMenu(kArmBackground);
        // Selecting works on a locked background too, but a drag needs it to be both editable and
        // unlocked.
        if (m_transformEditable && !m_backgroundLocked) {
            m_pressX = x;
            m_pressY = y;
            updateBackgroundTransformation();
            TFloatPoint flat;
            mapToFlatBackground(x, y, flat);
            // The flat position of the press is kept without its fraction, truncated towards zero;
            // panning measures its distance from here.
            m_pressBgX = int32_t(std::trunc(flat.x));
            m_pressBgY = int32_t(std::trunc(flat.y));
            m_startViewRect = m_viewRect;
            if (dbl) {
                // Each double click undoes one thing: rotation first, then offset. Once both are
                // zero, it switches the scale between the fitting size and 1.
                if (m_rotationX != 0.0f || m_rotationY != 0.0f || m_rotationZ != 0.0f) {
                    m_rotationX = m_rotationY = m_rotationZ = 0.0f;
                } else if (m_offsetX != 0.0f || m_offsetY != 0.0f) {
                    m_offsetX = m_offsetY = 0.0f;
                } else {
                    const float bw = float(m_backgroundBitmap->width());
                    const float bh = float(m_backgroundBitmap->height());
                    // Takes the smaller ratio so that the whole bitmap fits. A frame of 960 x 540
                    // and a bitmap of 1920 x 1080 give 0.5; a bitmap of 400 x 300 gives 1.8, which
                    // is cut to 1 below.
                    float fit = std::min(safeDivide(float(m_frameWidth), bw),
                                         safeDivide(float(m_frameHeight), bh));
                    // Written as a negated comparison so that NaN is replaced by 1 as well as zero
                    // and negative values.
                    if (!(fit > 0.0f) || fit > 1.0f)
                        fit = 1.0f;
                    m_backgroundScale = m_backgroundScale == fit ? 1.0f : fit;
                }
                emit backgroundChange();
            }
            // Stored after the double-click changes, so a drag that follows while the button is
            // still down starts from the new values.
            m_startOffsetX = m_offsetX;
            m_startOffsetY = m_offsetY;
            m_startRotationX = m_rotationX;
            m_startRotationY = m_rotationY;
            m_cursorSelected = false;
            emit cursorSelectionChange();
            emit backgroundChangeBegin();
        } else if (m_transformEditable) {
            // A locked background stays selected, but the mode is dropped so that moves do not
            // drag it. An armed menu still opens, because the release checks the tag and not the
            // mode.
            m_mouseMode = kSceneNothing;
        } else {
            m_mouseMode = kSceneNothing;
            if (dbl)
                emit backgroundDblClick();
        }
        break;
    case kSceneScaleHandle: {
        deselectAll();
        updateBackgroundTransformation();
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        m_pressBgX = int32_t(std::trunc(flat.x));
        m_pressBgY = int32_t(std::trunc(flat.y));
        m_startScale = m_backgroundScale;
        emit backgroundChangeBegin();
        break;
    }
    case kSceneCursorImage: {
        deselectAll();
        m_cursorSelected = true;
        emit cursorSelectionChange();
        updateBackgroundTransformation();
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        // The same factor, view width over bitmap width, serves both axes. With a view width of
        // 320, a bitmap width of 640, px = 100 and a view left of 50, bx is 50 + 50 = 100.
        const float bw = float(m_backgroundBitmap->width());
        const float px = flat.x - m_transformation.source().left;
        const float py = flat.y - m_transformation.source().top;
        const float bx = std::nearbyint(safeDivide(m_viewRect.width() * px, bw)) + m_viewRect.left;
        const float by = std::nearbyint(safeDivide(m_viewRect.width() * py, bw)) + m_viewRect.top;
        // Keeps the distance between pointer and cursor position, so the cursor does not jump to
        // the pointer on the first move. With bx = 100 and a cursor at 90, the grab is 10.
        m_grabX = int32_t(std::nearbyint(bx)) - m_cursorX;
        m_grabY = int32_t(std::nearbyint(by)) - m_cursorY;
        startCustomPath();
        update();
        if (right)
            armMenu(kArmCursor);
        break;
    }
    case kScenePathStart:
    case kScenePathEnd: {
        deselectAll();
        m_cursorSelected = true;
        emit cursorSelectionChange();
        updateBackgroundTransformation();
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        m_pressBgX = int32_t(std::trunc(flat.x));
        m_pressBgY = int32_t(std::trunc(flat.y));
        // front() and back() are valid here because hitTest reports a path end only when the path
        // is not empty.
        const TIntPoint p =
            m_mouseMode == kScenePathStart ? m_cursorPath.front() : m_cursorPath.back();
        m_startPointX = p.x;
        m_startPointY = p.y;
        if (right)
            armMenu(kArmCursor);
        break;
    }
    default:
        break;
    }
    update();
}

// Used while no drag is running, so the shape chosen at the press stays during the drag.
void T3DScene::applyCursorShape(int hit, T3DBitmapLayer* layer, uint32_t shift, int x, int y) {
    switch (hit) {
    case kSceneLayer:
        // Grips belong to selected layers alone; over an unselected one the plain arrow is shown.
        if (layer && layer->selected()) {
            switch (layerHitTest(*layer, layerView(), x, y)) {
            case kHitTopLeft:
            case kHitBottomRight:
                setCursor(Qt::SizeFDiagCursor);
                return;
            case kHitTopRight:
            case kHitBottomLeft:
                setCursor(Qt::SizeBDiagCursor);
                return;
            case kHitLeft:
            case kHitRight:
                setCursor(Qt::SizeHorCursor);
                return;
            case kHitTop:
            case kHitBottom:
                setCursor(Qt::SizeVerCursor);
                return;
            case kHitRotate:
                setCursor(m_cursors->rotate());
                return;
            default:
                break;
            }
        }
        setCursor(Qt::ArrowCursor);
        return;
    case kSceneBackground:
        // The same condition as the pan branch in canvasMouseMove, so the shape announces what a
        // left drag would do.
        if ((shift & kCtrlKey) || m_panMode)
            setCursor(m_cursors->pan());
        else
            setCursor(Qt::ArrowCursor);
        return;
    case kSceneScaleHandle:
        setCursor(Qt::SizeBDiagCursor);
        return;
    case kSceneCursorImage:
        setCursor(m_cursors->path());
        return;
    case kScenePathStart:
    case kScenePathEnd:
        setCursor(m_cursors->point());
        return;
    default:
        setCursor(Qt::ArrowCursor);
        return;
    }
}

void T3DScene::canvasMouseMove(uint32_t shift, int x, int y) {
    if (!m_active)
        return;
    // While a point is being picked, moves change nothing but the pointer shape.
    if (m_pickPoint) {
        setCursor(m_cursors->objAdd());
        return;
    }
    if (!m_editHost)
        m_editHost = std::make_unique<EditHost>(*this);
    if (usesRenderTarget()) {
        x += m_scrollX;
        y += m_scrollY;
    }
    const float bw = float(m_backgroundBitmap->width()), bh = float(m_backgroundBitmap->height());
    switch (m_mouseMode) {
    case kSceneNothing: {
        if (T3DBitmapLayer* editing = getEditingLayer()) {
            // The text pointer shows only where a press would reach the edited layer, by the same
            // test as in canvasMouseDown.
            setCursor(findLayerAt(x, y, kFindAny) == editing ? Qt::IBeamCursor : Qt::ArrowCursor);
            break;
        }
        T3DBitmapLayer* layer = nullptr;
        const int hit = hitTest(x, y, &layer);
        applyCursorShape(hit, layer, shift, x, y);
        break;
    }
    case kSceneLayer:
        if (m_trackedLayer) {
            sc::layerMouseMove(*m_trackedLayer, *m_editHost, shift, x, y);
            update();
        }
        break;
    case kSceneBackground: {
        // Always the full distance since the press, never the step since the last move, so
        // rounding and snapping do not add up. At a display scale of 2, 50 pixels count as 25.
        const float dx = safeDivide(float(x - m_pressX), m_displayScale);
        const float dy = safeDivide(float(y - m_pressY), m_displayScale);
        // Without the left button held, the drag turns the background: vertical movement changes
        // the X rotation, horizontal movement the Y rotation.
        if (!(shift & kLeftButton)) {
            m_rotationX = clampBackgroundTurn(m_startRotationX - dy);
            m_rotationY = clampBackgroundTurn(m_startRotationY - dx);
            // The right button has been used for turning, so its release must not open the
            // background menu.
            m_backgroundMenuTag = 0;
        } else if ((shift & kCtrlKey) || m_panMode) {
            TFloatPoint flat;
            mapToFlatBackground(x, y, flat);
            const float sx = safeDivide((flat.x - float(m_pressBgX)) * m_viewRect.width(), bw);
            const float sy = safeDivide((flat.y - float(m_pressBgY)) * m_viewRect.width(), bw);
            // The view moves against the drag, so the picture follows the pointer. With a view
            // width of 320 on a bitmap 640 wide, a drag of 40 to the right shifts the view 20 to
            // the left.
            m_viewRect = m_startViewRect.moved(-sx, -sy);
            clampViewRect();
        } else {
            m_offsetX =
                draggedOffset(m_startOffsetX, m_startOffsetX + dx, m_snapToGrid, m_gridSize);
            // The sign differs from X because widget Y grows downwards, while dragging down lowers
            // m_offsetY.
            m_offsetY =
                draggedOffset(m_startOffsetY, m_startOffsetY - dy, m_snapToGrid, m_gridSize);
        }
        emit backgroundChange();
        update();
        break;
    }
    case kSceneScaleHandle: {
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        // The limits 0.1 and 2.0 match those of the wheel. When no value comes back, the present
        // scale is kept.
        const auto scale = scaleFromHandleDrag(
            bw / 2.0f, bh / 2.0f, m_startScale,
            safeDivide(flat.x - float(m_pressBgX), m_displayScale),
            safeDivide(flat.y - float(m_pressBgY), m_displayScale), m_displayScale, 0.1f, 2.0f);
        if (scale)
            m_backgroundScale = *scale;
        emit backgroundChange();
        update();
        break;
    }
    case kSceneCursorImage: {
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        const float px = flat.x - m_transformation.source().left;
        const float py = flat.y - m_transformation.source().top;
        const float bx = std::nearbyint(safeDivide(m_viewRect.width() * px, bw)) + m_viewRect.left;
        const float by = std::nearbyint(safeDivide(m_viewRect.width() * py, bw)) + m_viewRect.top;
        // Takes the grab distance off again: with bx = 130 and a grab of 10, the cursor lands on
        // 120.
        const int32_t cx = int32_t(std::nearbyint(bx - float(m_grabX)));
        const int32_t cy = int32_t(std::nearbyint(by - float(m_grabY)));
        insertPathPoint(cx, cy);
        m_cursorX = cx;
        m_cursorY = cy;
        update();
        break;
    }
    case kScenePathStart:
    case kScenePathEnd: {
        // The path may have been emptied since the press, and front() or back() on an empty
        // container is undefined.
        if (m_cursorPath.empty())
            break;
        TFloatPoint flat;
        mapToFlatBackground(x, y, flat);
        const float sx = safeDivide((flat.x - float(m_pressBgX)) * m_viewRect.width(), bw);
        const float sy = safeDivide((flat.y - float(m_pressBgY)) * m_viewRect.width(), bw);
        // A reference, so the assignments below change the path itself.
        TIntPoint& p = m_mouseMode == kScenePathStart ? m_cursorPath.front() : m_cursorPath.back();
        // Keeps the end on the bitmap: from 630, a shift of 20.4 is rounded to 20, and the sum of
        // 650 is limited to a bitmap width of 640.
        p.x = int32_t(std::clamp(float(m_startPointX) + std::nearbyint(sx), 0.0f, bw));
        p.y = int32_t(std::clamp(float(m_startPointY) + std::nearbyint(sy), 0.0f, bh));
        // A drag of either end by more than 15 pixels, in any direction,
        // makes the path straight again.
        if (std::fabs(sx) > 15.0f || std::fabs(sy) > 15.0f)
            m_pathKind = kPathStraight;
        update();
        break;
    }
    default:
        break;
    }
}

void T3DScene::canvasMouseUp(TMouseButton button, uint32_t shift, int x, int y) {
    if (!m_active)
        return;
    if (m_pickPoint) {
        m_pickPoint = false;
        return;
    }
    if (!m_editHost)
        m_editHost = std::make_unique<EditHost>(*this);
    // Taken before scroll is added, because the menu has to open at the pointer's real place on
    // the screen.
    const QPoint global = mapToGlobal(QPoint(x, y));
    if (usesRenderTarget()) {
        x += m_scrollX;
        y += m_scrollY;
    }
    const bool right = button == TMouseButton::Right;
    switch (m_mouseMode) {
    case kSceneLayer:
        if (m_trackedLayer) {
            sc::layerMouseUp(*m_trackedLayer, *m_editHost, button, shift, x, y);
            if (right && !m_trackedLayer->editing() && m_objectMenuTag != 0 && m_layers) {
                // From here on the tag is the index of the layer, and 0 is a valid one. It is not
                // cleared after the popup, because objectMenuCommand needs it when an entry is
                // chosen.
                m_objectMenuTag = m_layers->indexOfLayer(m_trackedLayer);
                prepareObjectMenu();
                popupMenu(m_objectMenu, global);
            } else if (right && m_selectionMenuTag != 0) {
                // Sent before the popup, so that listeners can adjust the entries first.
                emit selectionMenuPopup(m_selectionMenu);
                popupMenu(m_selectionMenu, global);
            }
        }
        m_trackedLayer = nullptr;
        break;
    case kSceneBackground:
    case kSceneScaleHandle:
        if (m_transformEditable)
            emit backgroundChangeEnd();
        break;
    // Path and cursor changes are reported once, at the end of the drag, and also when the pointer
    // did not move.
    case kScenePathStart:
        emit pathStartChange();
        break;
    case kScenePathEnd:
        emit pathEndChange();
        break;
    case kSceneCursorImage:
        emit cursorPathChange();
        break;
    default:
        break;
    }
    m_mouseMode = kSceneNothing;
    update();
    if (right) {
        // Decided by the tag and outside the switch, because a press on empty space or on a locked
        // background arms this menu while the mode is kSceneNothing.
        if (m_backgroundMenuTag != 0) {
            m_backgroundMenuTag = 0;
            prepareBackgroundMenu();
            popupMenu(m_backgroundMenu, global);
        }
        if (m_cursorMenuTag != 0) {
            m_cursorMenuTag = 0;
            popupMenu(m_cursorMenu, global);
        }
    }
}

void T3DScene::canvasWheel(int delta, uint32_t shift) {
    if (!m_active)
        return;
    // Just the direction counts: a delta of 120 and one of 240 change the value by the same step.
    const bool down = delta < 1;
    if (m_backgroundSelected) {
        // A selected background takes the wheel even when it may not be changed, so the layers are
        // not scaled in its place.
        if (m_backgroundLocked || !m_transformEditable)
            return;
        // With Ctrl the wheel changes the transform zoom, where turning down adds 5; without it,
        // turning down makes the background smaller by 0.03.
        if (shift & kCtrlKey)
            setTransformZoom(getTransformZoom() + (down ? 5.0f : -5.0f));
        else
            m_backgroundScale = std::clamp(m_backgroundScale + (down ? -0.03f : 0.03f), 0.1f, 2.0f);
        emit backgroundChange();
        update();
        return;
    }
    if (!m_layers)
        return;
    for (int i = 0; i < m_layers->layerCount(); ++i) {
        T3DBitmapLayer* l = m_layers->layerAt(i);
        // Each selected layer steps from its own scale, so layers of different sizes keep their
        // difference until one reaches a limit: 3.95 goes to 4.0, not 4.05.
        if (l && l->visible() && l->selected() && !l->locked() && l->wheelScalable())
            l->setScale(std::clamp(l->scale() + (down ? -0.1f : 0.1f), 0.1f, 4.0f));
    }
    update();
}

void T3DScene::canvasKeyDown(int key, uint32_t) {
    if (!m_active || m_backgroundLocked || !m_transformEditable)
        return;
    // Shows the pan pointer as soon as Ctrl goes down, without waiting for a mouse move to run
    // applyCursorShape.
    if (m_backgroundSelected && key == Qt::Key_Control)
        setCursor(m_cursors->pan());
    else
        setCursor(Qt::ArrowCursor);
}

void T3DScene::canvasKeyUp(int key, uint32_t) {
    if (m_active && key == Qt::Key_Control && m_backgroundSelected)
        setCursor(Qt::ArrowCursor);
}

void T3DScene::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    canvasMouseDown(mouseButton(event->button()), shiftState(event->modifiers(), event->buttons()),
                    p.x(), p.y());
}

// Qt sends this in place of the second press, so the first click has already been handled as a
// normal press. canvasMouseDown sees the flag and handles selection as usual.
void T3DScene::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    canvasMouseDown(mouseButton(event->button()),
                    shiftState(event->modifiers(), event->buttons()) | kDoubleClick, p.x(), p.y());
}

void T3DScene::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    canvasMouseMove(shiftState(event->modifiers(), event->buttons()), p.x(), p.y());
}

void T3DScene::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    canvasMouseUp(mouseButton(event->button()), shiftState(event->modifiers(), event->buttons()),
                  p.x(), p.y());
}

void T3DScene::wheelEvent(QWheelEvent* event) {
    canvasWheel(event->angleDelta().y(), shiftState(event->modifiers(), event->buttons()));
}

void T3DScene::keyPressEvent(QKeyEvent* event) {
    // Ignoring the event lets Qt offer it to the parent widget.
    if (!m_active) {
        event->ignore();
        return;
    }
    // Key events carry no mouse buttons, so an empty set is passed.
    canvasKeyDown(event->key(), shiftState(event->modifiers(), {}));
    QOpenGLWidget::keyPressEvent(event);
}

void T3DScene::keyReleaseEvent(QKeyEvent* event) {
    canvasKeyUp(event->key(), shiftState(event->modifiers(), {}));
    QOpenGLWidget::keyReleaseEvent(event);
}

// ---- menus ----------------------------------------------------------------------------

void T3DScene::popupMenu(QMenu* menu, const QPoint& globalPos) {
    // popup() returns at once and does not wait for a choice; commands arrive later through the
    // triggered signal, when the scene may have changed.
    menu->popup(globalPos);
}

// Searches depth first and returns null when there is no match. Separators are skipped, as their
// data is 0 as well. Tag 0 is matched just among the direct entries of the given menu: a match
// inside a submenu counts only for other tags.
QAction* T3DScene::menuItem(QMenu* menu, int tag) {
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->data().toInt() == tag)
            return a;
        if (QMenu* sub = a->menu())
            if (QAction* found = menuItem(sub, tag); found && tag != 0)
                return found;
    }
    return nullptr;
}

// The order of the entries matters: prepareBackgroundMenu and prepareObjectMenu reach them by
// position. Adding or moving an entry means changing those positions too.
void T3DScene::buildMenus() {
    m_backgroundMenu = new QMenu(this);
    addItem(m_backgroundMenu, QStringLiteral("Lock"), kBgMenuLock, true);
    addItem(m_backgroundMenu, QStringLiteral("Reset"), kBgMenuReset);
    addSeparator(m_backgroundMenu);
    addItem(m_backgroundMenu, QStringLiteral("Paste"), kBgMenuPaste);
    addItem(m_backgroundMenu, QStringLiteral("Select All"), kBgMenuSelectAll);
    addSeparator(m_backgroundMenu);
    addItem(m_backgroundMenu, QStringLiteral("Undo"), kBgMenuUndo);
    addItem(m_backgroundMenu, QStringLiteral("Redo"), kBgMenuRedo);
    addSeparator(m_backgroundMenu);
    addItem(m_backgroundMenu, QStringLiteral("Grid"), kBgMenuGrid, true);
    addItem(m_backgroundMenu, QStringLiteral("Snap to grid"), kBgMenuSnap, true);
    addSeparator(m_backgroundMenu);
    // Hidden, yet it still takes position 12, and the hidden separator after it position 13, so
    // the Background submenu is at 14.
    addItem(m_backgroundMenu, QStringLiteral("Follow Focus"), kBgMenuFollowFocus)
        ->setVisible(false);
    addSeparator(m_backgroundMenu)->setVisible(false);
    QMenu* sub = m_backgroundMenu->addMenu(QStringLiteral("Background"));
    sub->menuAction()->setData(0);
    addItem(sub, QStringLiteral("Open"), kBgMenuOpen);
    addItem(sub, QStringLiteral("Save"), kBgMenuSave);
    addItem(sub, QStringLiteral("Take screenshot"), kBgMenuScreenshot);
    addSeparator(sub);
    addItem(sub, QStringLiteral("Remove"), kBgMenuRemove);
    addSeparator(m_backgroundMenu);
    addItem(m_backgroundMenu, QStringLiteral("Snapshot"), kBgMenuSnapshot);
    // Works on one level, since actions() does not include the entries of submenus; hence the
    // second call for the submenu. The entry that opens the submenu gets no command.
    auto bindBackground = [this](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->menu())
                connect(a, &QAction::triggered, this,
                        [this, a] { backgroundMenuCommand(a->data().toInt()); });
    };
    bindBackground(m_backgroundMenu);
    bindBackground(sub);

    m_selectionMenu = new QMenu(this);
    // The tags equal the positions in the menu, which is why 3, the place of the separator, is
    // left out.
    addItem(m_selectionMenu, QStringLiteral("Cut"), 0);
    addItem(m_selectionMenu, QStringLiteral("Copy"), 1);
    addItem(m_selectionMenu, QStringLiteral("Delete"), 2);
    addSeparator(m_selectionMenu);
    addItem(m_selectionMenu, QStringLiteral("Duplicate"), 4);
    for (QAction* a : m_selectionMenu->actions())
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, a] {
                emit selectionMenuClick(a->data().toInt());
                update();
            });

    m_cursorMenu = new QMenu(this);
    QAction* del = addItem(m_cursorMenu, QStringLiteral("Delete cursor"), 0);
    connect(del, &QAction::triggered, this, [this] {
        emit deleteCursor();
        update();
    });

    m_objectMenu = new QMenu(this);
    const TLayerMenu items = defaultLayerMenu();
    for (int i = 0; i < kLayerMenuItemCount; ++i) {
        // An item without a caption becomes a separator and still takes a place, so action i
        // always belongs to item i.
        if (!items[size_t(i)].caption) {
            addSeparator(m_objectMenu);
            continue;
        }
        QAction* a = addItem(m_objectMenu, QString::fromUtf8(items[size_t(i)].caption), i,
                             i == kMenuLock || i == kMenuAttach);
        connect(a, &QAction::triggered, this, [this, i] { objectMenuCommand(i); });
    }
}

// Positions count separators and hidden entries: 0 Lock, 1 Reset, 9 Grid, 10 Snap to grid, 12
// Follow Focus, 14 the Background submenu.
void T3DScene::prepareBackgroundMenu() {
    const QList<QAction*> items = m_backgroundMenu->actions();
    const bool turned = m_rotationX != 0.0f || m_rotationY != 0.0f || m_rotationZ != 0.0f;
    items[0]->setChecked(m_hasBackground && m_backgroundLocked);
    items[0]->setEnabled(m_hasBackground && m_transformEditable);
    // An offset alone does not enable Reset, in line with the command, which leaves the offset as
    // it is.
    items[1]->setEnabled((turned || m_backgroundScale != 1.0f) && m_transformEditable);
    items[9]->setChecked(m_showGrid);
    items[10]->setChecked(m_snapToGrid);
    items[12]->setEnabled(m_hasBackground && usesRenderTarget());
    items[14]->setEnabled(m_hasBackground);
    // Sent after the states above are set, so a listener can still override them before the menu
    // opens.
    emit backgroundMenuPopup(m_backgroundMenu);
    update();
}

void T3DScene::backgroundMenuCommand(int tag) {
    // Listeners are told first and so still see the state before the command. Entries without a
    // case below, such as Paste, Undo and Redo, act through this signal alone.
    emit backgroundMenuClick(tag);
    switch (tag) {
    case kBgMenuLock:
        m_backgroundLocked = !m_backgroundLocked;
        break;
    case kBgMenuReset:
        m_rotationX = m_rotationY = m_rotationZ = 0.0f;
        m_backgroundScale = 1.0f;
        emit backgroundChange();
        break;
    case kBgMenuSelectAll:
        selectAll();
        emit selectionChange();
        break;
    case kBgMenuGrid:
        m_showGrid = !m_showGrid;
        // The grids are computed when they are switched on; switching off just hides them.
        if (m_showGrid) {
            updateFrameGrid();
            updateBackgroundGrid();
        }
        break;
    case kBgMenuSnap:
        m_snapToGrid = !m_snapToGrid;
        break;
    case kBgMenuOpen:
        emit openBackground();
        break;
    case kBgMenuSave:
        emit saveBackground();
        break;
    case kBgMenuScreenshot:
        emit takeScreenshot();
        break;
    case kBgMenuRemove:
        emit removeBackground();
        break;
    case kBgMenuSnapshot:
        emit snapshot();
        break;
    default:
        break;
    }
    update();
}

void T3DScene::prepareObjectMenu() {
    // The tag serves as a layer index here, so canvasMouseUp sets it before this call. The range
    // check also catches a negative index.
    if (!m_layers || m_objectMenuTag < 0 || m_objectMenuTag >= m_layers->layerCount())
        return;
    T3DBitmapLayer* layer = m_layers->layerAt(m_objectMenuTag);
    if (!layer)
        return;
    // Starts from fresh defaults each time, so nothing set for the layer of an earlier menu is
    // carried over.
    TLayerMenu items = defaultLayerMenu();
    layer->updateContextMenu(items);
    const QList<QAction*> actions = m_objectMenu->actions();
    for (int i = 0; i < kLayerMenuItemCount && i < actions.size(); ++i) {
        // Separators have no state to copy.
        if (!items[size_t(i)].caption)
            continue;
        actions[i]->setEnabled(items[size_t(i)].enabled);
        actions[i]->setChecked(items[size_t(i)].checked);
        actions[i]->setVisible(items[size_t(i)].visible);
    }
}

void T3DScene::objectMenuCommand(int tag) {
    // An unset guard allows every command; a set one can refuse by tag.
    const bool allowed = !m_objectMenuGuard || m_objectMenuGuard(tag);
    // The index is checked again because the menu stays open after the popup and the layer list
    // may have become shorter.
    if (allowed && m_layers && m_objectMenuTag >= 0 && m_objectMenuTag < m_layers->layerCount())
        if (T3DBitmapLayer* layer = m_layers->layerAt(m_objectMenuTag))
            layer->executeMenuCommand(tag);
    // Sent even when the command was refused or the layer is gone.
    emit selectionChange();
    update();
}

} // namespace sc
