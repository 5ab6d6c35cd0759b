// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bitmap_layer.h"

#include <cmath>

namespace sc {

// Implements a canvas layer's geometry, drawing sequence and object menu, leaving the pixels to
// the canvas. A draw applies the current frame's transform, hands the image and a draw plan to the
// canvas, then puts the layer's own state back. The ordering commands place the layer among the
// visible layers of the same attachment and swap entries of the canvas's list. Canvas calls are
// guarded against null, so a layer without a canvas still keeps its bounds, rotation and scale.
int T3DLayerList::indexOfLayer(const T3DBitmapLayer* layer) const {
    const int n = layerCount();
    for (int i = 0; i < n; ++i)
        if (layerAt(i) == layer)
            return i;
    return -1;
}

TLayerMenu defaultLayerMenu() {
    // Positions must match TLayerMenuTag, since the menu is indexed by tag: "Foreground" sits at
    // index 13, the value of kMenuForeground.
    static constexpr const char* kCaptions[kLayerMenuItemCount] = {
        "Edit Text", nullptr,      "Lock",    "Attach",   nullptr,     "Reset",
        nullptr,     "Cut",        "Copy",    "Delete",   nullptr,     "Duplicate",
        nullptr,     "Foreground", "Forward", "Backward", "Background"};
    TLayerMenu menu;
    for (int i = 0; i < kLayerMenuItemCount; ++i)
        menu[i].caption = kCaptions[i];
    return menu;
}

// The canvas receives the layer before any derived class is constructed, so virtual calls made on
// it at this point reach the versions of this class. The image is still null.
T3DBitmapLayer::T3DBitmapLayer(T3DLayerCanvas* canvas) : m_canvas(canvas) {
    createTiles();
}

T3DBitmapLayer::~T3DBitmapLayer() {
    freeTiles();
}

void T3DBitmapLayer::createTiles() {
    if (m_canvas)
        m_tiles = m_canvas->createTiles(*this);
}

void T3DBitmapLayer::freeTiles() {
    m_tiles.reset();
}

void T3DBitmapLayer::uploadImage() {
    if (m_canvas)
        m_canvas->uploadImage(*this);
}

void T3DBitmapLayer::setBounds(const TFloatRect& rect) {
    // Sizes are compared in whole pixels: going from 100.2 to 100.4 wide keeps the image, going
    // from 100.4 to 100.6 renders. The new bounds are stored before render(), which paints for the
    // current size.
    const bool sameSize = std::nearbyint(rect.width()) == std::nearbyint(m_bounds.width()) &&
                          std::nearbyint(rect.height()) == std::nearbyint(m_bounds.height());
    m_bounds = rect;
    if (!sameSize)
        render();
}

// Factors are multiplied left to right: scale, turns, translation, then the background's matrix.
// Matrix products do not commute, so reordering them changes where the layer lands.
TMatrix4 T3DBitmapLayer::computeWorldMatrix() const {
    const float w = m_bounds.width(), h = m_bounds.height();
    const TMatrix4 start =
        m_attached && m_canvas ? m_canvas->backgroundWorldMatrix() : TMatrix4::identity();
    TMatrix4 m = matrixScaling(m_scale, m_scale, 1.0f);
    // An attached layer gets no X or Y turn of its own here; only its Z turn applies.
    if (!m_attached)
        m = m * matrixRotationX(degToRad(float(m_rotationX))) *
            matrixRotationY(degToRad(float(m_rotationY)));
    m = m * matrixRotationZ(degToRad(float(m_rotationZ)));
    // The translation goes to the centre of the bounds. Bounds count y downward and the world
    // counts it upward, hence the minus sign.
    m = m * matrixTranslation((m_bounds.left + w / 2.0f) / kPixelsPerWorldUnit,
                              -(m_bounds.top + h / 2.0f) / kPixelsPerWorldUnit, 0.0f);
    return m * start;
}

void T3DBitmapLayer::updateWorldMatrix() {
    applyWorldMatrix(computeWorldMatrix());
}

// The matrix is kept as well as sent, because planDraw copies m_world into the plan.
void T3DBitmapLayer::applyWorldMatrix(const TMatrix4& world) {
    m_world = world;
    if (m_canvas)
        m_canvas->setWorldMatrix(m_world);
}

TLayerDrawPlan T3DBitmapLayer::planDraw(bool handled) const {
    TLayerDrawPlan plan;
    plan.world = m_world;
    plan.opacity = m_opacity;
    const float w = m_bounds.width(), h = m_bounds.height();
    const int iw = m_image.width(), ih = m_image.height();
    // Sizes are truncated here but rounded for dest below: bounds 100.6 wide match a 100-pixel
    // image, although rw is 101.
    const bool sameSize = int(std::trunc(w)) == iw && int(std::trunc(h)) == ih;
    const bool displayScaled =
        m_canvas && m_canvas->displayScale() != 1.0f && m_canvas->drawsDirectly();
    const bool backgroundScaled =
        m_attached && m_canvas && (m_canvas->backgroundTransformed() || displayScaled);
    // Linear filtering is chosen as soon as image pixels may not map one to one to the target. A
    // handled transform counts as such a case, whatever matrix it set.
    plan.linearFilter = handled || m_rotationX != 0 || m_rotationY != 0 || m_rotationZ != 0 ||
                        m_scale != 1.0f || displayScaled || !sameSize || backgroundScaled;
    plan.stretched = !sameSize;
    plan.source = {0, 0, iw, ih};
    const int32_t rw = int32_t(std::nearbyint(w)), rh = int32_t(std::nearbyint(h));
    // Centres dest on the image: with bounds 200 wide and an image of 100, dx is -50 and dest runs
    // from -50 to 150, around the image centre at 50.
    const int32_t dx = -int32_t(std::nearbyint((w - float(iw)) / 2.0f));
    const int32_t dy = -int32_t(std::nearbyint((h - float(ih)) / 2.0f));
    plan.dest = {dx, dy, rw + dx, rh + dy};
    return plan;
}

void T3DBitmapLayer::draw() {
    // The frame's transform is written straight into the members, so that the matrix and plan code
    // need no separate path. These copies undo it afterwards; m_world is not among them and keeps
    // the matrix of the last draw.
    const TFloatRect savedBounds = m_bounds;
    const float savedScale = m_scale;
    const int32_t savedOpacity = m_opacity;
    const int32_t savedX = m_rotationX, savedY = m_rotationY, savedZ = m_rotationZ;

    bool handled = false;
    // A kind that sets handled must have applied its own world matrix, because the branch below is
    // skipped.
    applyCustomTransform(handled);
    if (!handled) {
        float dx = 0.0f, dy = 0.0f;
        getFrameTransform(dx, dy, m_scale, m_rotationZ, m_opacity);
        // Assigned directly instead of through setBounds, which could render.
        m_bounds = m_bounds.moved(dx, dy);
        updateWorldMatrix();
    }
    drawTransformed(handled);

    m_bounds = savedBounds;
    m_scale = savedScale;
    m_opacity = savedOpacity;
    m_rotationX = savedX;
    m_rotationY = savedY;
    m_rotationZ = savedZ;
    if (m_canvas)
        m_canvas->restoreWorldMatrix();
}

void T3DBitmapLayer::drawTransformed(bool handled) {
    if (!m_image.isNull() && m_image.width() > 0 && m_image.height() > 0 && m_canvas)
        m_canvas->drawLayerImage(*this, planDraw(handled));
}

void T3DBitmapLayer::setMinSize(int32_t width, int32_t height) {
    m_minWidth = width;
    m_minHeight = height;
}

void T3DBitmapLayer::setAttached(bool value) {
    // Without this return, setting the same value twice would shift the bounds twice.
    if (value == m_attached)
        return;
    const float ox = m_canvas ? m_canvas->backgroundOffsetX() : 0.0f;
    const float oy = m_canvas ? m_canvas->backgroundOffsetY() : 0.0f;
    // The offset counts y upward and the bounds downward, so the signs differ. An offset of (30,
    // 20) moves the bounds by (-30, +20) on attaching and by (+30, -20) on detaching.
    m_bounds = value ? m_bounds.moved(-ox, oy) : m_bounds.moved(ox, -oy);
    m_attached = value;
}

T3DLayerList* T3DBitmapLayer::orderList() const {
    return m_canvas ? m_canvas->layerList() : nullptr;
}

// The indexes come out ascending, so group order is drawing order. A hidden layer is missing even
// from its own group.
std::vector<int> T3DBitmapLayer::orderGroup(const T3DLayerList& list) const {
    std::vector<int> group;
    const int n = list.layerCount();
    for (int i = 0; i < n; ++i) {
        const T3DBitmapLayer* layer = list.layerAt(i);
        if (layer && layer->m_visible && layer->m_attached == m_attached)
            group.push_back(i);
    }
    return group;
}

void T3DBitmapLayer::updateContextMenu(TLayerMenu& menu) const {
    menu[kMenuEditText].enabled = m_canEditText;
    menu[kMenuLock].checked = m_locked;
    menu[kMenuAttach].visible = !m_backgroundLevel;
    menu[kMenuAttach].enabled = m_canvas && m_canvas->hasBackground() && !m_backgroundLevel;
    menu[kMenuAttach].checked = m_attached;
    menu[kMenuReset].enabled =
        m_rotationX != 0 || m_rotationY != 0 || m_rotationZ != 0 || m_scale != 1.0f;

    // Position counts from 1, leaving 0 for "not found". Later means nearer the front: the third
    // of three layers can only move backward.
    int position = 0, count = 0;
    if (const T3DLayerList* list = orderList()) {
        const std::vector<int> group = orderGroup(*list);
        count = int(group.size());
        for (int i = 0; i < count; ++i)
            if (list->layerAt(group[i]) == this)
                position = i + 1;
    }
    // A layer outside its group (hidden, or in no list) offers no move.
    const bool found = position > 0;
    menu[kMenuForeground].enabled = found && position < count;
    menu[kMenuForward].enabled = found && position < count;
    menu[kMenuBackward].enabled = found && position > 1;
    menu[kMenuBackground].enabled = found && position > 1;
}

void T3DBitmapLayer::changeDrawingOrder(int tag) {
    if (tag < kMenuForeground || tag > kMenuBackground)
        return;
    T3DLayerList* list = orderList();
    if (!list)
        return;
    const std::vector<int> group = orderGroup(*list);
    const int n = int(group.size());
    // A position within group, not within the list; it has to go through group[] before any list
    // call.
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (list->layerAt(group[k]) == this)
            i = k;
    if (i < 0)
        return;

    // Compares rounded bounds only; rotation and scale play no part.
    auto overlaps = [&](int k) {
        const T3DBitmapLayer* other = list->layerAt(group[k]);
        return rectsIntersect(roundRect(m_bounds), roundRect(other->bounds()));
    };

    switch (tag) {
    case kMenuForeground:
        // Neighbour swaps carry the layer to the end and keep the others in order: A B C D becomes
        // B C D A for A, where a single swap with the last would give D B C A. Layers outside the
        // group keep their slots.
        for (int k = i; k + 1 < n; ++k)
            list->exchangeLayers(group[k], group[k + 1]);
        break;
    case kMenuForward:
        if (i + 1 < n) {
            // Looks for the nearest overlapping layer in front and settles for the last one if
            // none overlaps. It is a single exchange: if A overlaps only C, A B C D becomes C B A
            // D.
            int j = i + 1;
            while (j < n - 1 && !overlaps(j))
                ++j;
            list->exchangeLayers(group[i], group[j]);
        }
        break;
    case kMenuBackward:
        if (i > 0) {
            // Mirror of the forward search: if D overlaps only B, A B C D becomes A D C B.
            int j = i - 1;
            while (j > 0 && !overlaps(j))
                --j;
            list->exchangeLayers(group[i], group[j]);
        }
        break;
    case kMenuBackground:
        for (int k = i; k > 0; --k)
            list->exchangeLayers(group[k], group[k - 1]);
        break;
    }
}

void T3DBitmapLayer::executeMenuCommand(int tag) {
    switch (tag) {
    case kMenuEditText:
        // Goes through the virtual setter so that a kind can react to the change.
        setEditing(true);
        break;
    case kMenuLock:
        m_locked = !m_locked;
        break;
    case kMenuAttach:
        setAttached(!m_attached);
        break;
    case kMenuReset:
        // Clears exactly the values that enable the Reset item; bounds and opacity stay. The
        // matrix follows at its next rebuild.
        m_rotationX = m_rotationY = m_rotationZ = 0;
        m_scale = 1.0f;
        break;
    case kMenuForeground:
    case kMenuForward:
    case kMenuBackward:
    case kMenuBackground:
        changeDrawingOrder(tag);
        break;
    // Cut, Copy, Delete and Duplicate end up here and do nothing at this level.
    default:
        break;
    }
}

void T3DBitmapLayer::fillView(uint32_t color, int alpha) {
    // Dropping alpha 0 here keeps the canvas interface's promise that fillView never receives it.
    if (alpha != 0 && m_canvas)
        m_canvas->fillView(*this, color, alpha);
}

void T3DBitmapLayer::fillRect(const TFloatRect& rect, uint32_t color) {
    if (m_canvas)
        m_canvas->fillRect(*this, rect, color);
}

void T3DBitmapLayer::drawRectangle(uint32_t outlineColor, float lineWidth, bool inverted,
                                   uint32_t fillColor) {
    if (m_canvas)
        m_canvas->drawRectangle(*this, outlineColor, lineWidth, inverted, fillColor);
}

void T3DBitmapLayer::drawEllipse(uint32_t outlineColor, float lineWidth, bool inverted,
                                 uint32_t fillColor) {
    if (m_canvas)
        m_canvas->drawEllipse(*this, outlineColor, lineWidth, inverted, fillColor);
}

void T3DBitmapLayer::drawSceneCursor(float areaWidth, float areaHeight, float x, float y,
                                     bool forceLinear) {
    if (m_canvas)
        m_canvas->drawSceneCursor(*this, areaWidth, areaHeight, x, y, forceLinear);
}

// Takes the point before the area, as drawClickEffect does, while drawSceneCursor takes the area
// first. All four are floats, so a mixed-up call still compiles.
void T3DBitmapLayer::drawCursorHighlight(float x, float y, float areaWidth, float areaHeight) {
    if (m_canvas)
        m_canvas->drawCursorHighlight(*this, x, y, areaWidth, areaHeight);
}

void T3DBitmapLayer::drawClickEffect(float x, float y, float areaWidth, float areaHeight) {
    if (m_canvas)
        m_canvas->drawClickEffect(*this, x, y, areaWidth, areaHeight);
}

} // namespace sc
