// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas.h"

#include "qt_app.h"

#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sc {
namespace {

// Sends mouse and wheel input straight to the handlers of a T3DScene and checks the resulting
// hits, selection, background changes, menus, paths and signals. The fixture owns the layers,
// while the canvas reaches them through this list, in which a higher index lies further in front.
// A test first sets up its background and layers, because a press acts on whatever is there at
// that moment, and then uses click, drag or the single handlers when the state between press and
// release matters.
class Layers : public T3DLayerList {
public:
    std::vector<T3DBitmapLayer*> items;
    int layerCount() const override { return int(items.size()); }
    T3DBitmapLayer* layerAt(int i) const override { return items[size_t(i)]; }
    // Swaps the pointers only, so a change of stacking order leaves the layers and the fixture's
    // owning vector untouched.
    void exchangeLayers(int a, int b) override { std::swap(items[size_t(a)], items[size_t(b)]); }
};

// Records the menus the canvas opens instead of showing them.
class TestCanvas : public T3DScene {
public:
    // Grows until a test clears it, so clear it before counting the menus of a later step.
    std::vector<QMenu*> opened;

protected:
    void popupMenu(QMenu* menu, const QPoint&) override { opened.push_back(menu); }
};

// A 400 x 400 control showing a 400 x 400 frame: window pixel = frame pixel,
// the frame centre at (200, 200). The 400 x 300 background covers window rows
// 50..349.
class CanvasInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is constructed.
        test::application();
        canvas = std::make_unique<TestCanvas>();
        canvas->resize(400, 400);
        canvas->setFrameSize(400, 400);
        canvas->setActive(true);
        canvas->setLayers(&layers);
    }

    T3DBitmapLayer& addLayer(const TFloatRect& bounds, bool attached = false) {
        // The layers are held by pointer so that the references handed to the tests stay valid
        // when this vector grows.
        owned.push_back(std::make_unique<T3DBitmapLayer>(canvas.get()));
        T3DBitmapLayer& l = *owned.back();
        l.setBounds(bounds);
        if (attached) {
            // The canvas is told that it has a background before the layer is attached to it.
            canvas->setHasBackground(true);
            l.setAttached(true);
        }
        layers.items.push_back(&l);
        return l;
    }

    void showBackground() {
        QImage bg(400, 300, QImage::Format_ARGB32);
        bg.fill(0xFF808080);
        canvas->backgroundBitmap().loadFromBitmap32(bg);
        canvas->setHasBackground(true);
        // The view shows the whole 400 x 300 image unscaled, so background pixel (x, y) appears at
        // window (x, y + 50). The window coordinates in the tests below rely on this.
        canvas->setViewRect({0, 0, 400, 300});
    }

    void click(int x, int y, uint32_t shift = 0, TMouseButton b = TMouseButton::Left) {
        const uint32_t held = b == TMouseButton::Left ? kLeftButton : kRightButton;
        // The button's own flag is part of the state on the press but no longer on the release,
        // where that button is already up.
        canvas->canvasMouseDown(b, shift | held, x, y);
        canvas->canvasMouseUp(b, shift, x, y);
    }

    void drag(int x0, int y0, int x1, int y1, TMouseButton b = TMouseButton::Left,
              uint32_t shift = 0) {
        const uint32_t held = b == TMouseButton::Left ? kLeftButton : kRightButton;
        canvas->canvasMouseDown(b, shift | held, x0, y0);
        // A single move jumps straight to the end point, so the canvas must work out the result
        // from where the press was, not from many small steps.
        canvas->canvasMouseMove(shift | held, x1, y1);
        canvas->canvasMouseUp(b, shift, x1, y1);
    }

    Layers layers;
    std::vector<std::unique_ptr<T3DBitmapLayer>> owned;
    // Declared last and therefore destroyed first, while the layer list it was given by address
    // still exists.
    std::unique_ptr<TestCanvas> canvas;
};

TEST_F(CanvasInteraction, CtrlClicksAddAndRemoveLayersFromTheSelection) {
    T3DBitmapLayer& a = addLayer({-150, -25, -50, 25});
    T3DBitmapLayer& b = addLayer({50, -25, 150, 25});
    QSignalSpy selection(canvas.get(), &T3DScene::selectionChange);
    click(100, 200);
    EXPECT_TRUE(a.selected());
    click(300, 200, kCtrlKey);
    EXPECT_TRUE(a.selected() && b.selected());
    EXPECT_TRUE(canvas->hasMultipleSelection());
    // The press is sent without its release so that the mouse mode and the tracked layer can be
    // checked while the button is held.
    canvas->canvasMouseDown(TMouseButton::Left, kCtrlKey | kLeftButton, 300, 200);
    EXPECT_FALSE(b.selected());
    EXPECT_TRUE(a.selected());
    EXPECT_EQ(canvas->mouseMode(), kSceneNothing) << "no drag starts";
    EXPECT_EQ(canvas->trackedLayer(), nullptr);
    canvas->canvasMouseUp(TMouseButton::Left, kCtrlKey, 300, 200);
    // One signal for selecting the first layer, one for adding the second and one for removing it
    // again.
    EXPECT_EQ(selection.count(), 3);
    // No layer lies under this point, so a plain click there clears the selection.
    click(10, 10);
    EXPECT_FALSE(a.selected());
}

TEST_F(CanvasInteraction, BodyClicksPreferTheUpperLayerButHandlesKeepTheSelection) {
    T3DBitmapLayer& lower = addLayer({-50, -25, 50, 25});
    T3DBitmapLayer& upper = addLayer({-20, -10, 20, 10});
    lower.setSelected(true);
    T3DBitmapLayer* hit = nullptr;
    // Both layers cover the centre, and the upper one wins although the lower one is selected.
    EXPECT_EQ(canvas->hitTest(200, 200, &hit), kSceneLayer);
    EXPECT_EQ(hit, &upper);
    // The lower layer's corner is at window (150, 175). This point is 4 pixels outside it both
    // ways, so it misses both bodies and can only meet the handle of the selected layer.
    EXPECT_EQ(canvas->hitTest(146, 171, &hit), kSceneLayer);
    EXPECT_EQ(hit, &lower) << "the selected layer's own handle";
}

TEST_F(CanvasInteraction, CursorImageIsInFrontOfAttachedLayersOnly) {
    showBackground();
    canvas->setCursorVisible(true);
    QImage pointer(16, 16, QImage::Format_ARGB32);
    pointer.fill(0xFFFFFFFF);
    canvas->cursorBitmap().loadFromBitmap32(pointer);
    canvas->setCursorPath({{20, 20}, {300, 250}});
    canvas->setCursorX(200);
    canvas->setCursorY(150); // window (200, 200)
    T3DBitmapLayer& attached = addLayer({-30, -30, 30, 30}, true);
    T3DBitmapLayer* hit = nullptr;
    // The 16 x 16 cursor image starts at window (200, 200) and the layer covers 170..230, so both
    // lie under (205, 205). The layer pointer must come back null when something other than a
    // layer is hit.
    EXPECT_EQ(canvas->hitTest(205, 205, &hit), kSceneCursorImage);
    EXPECT_EQ(hit, nullptr);
    // Hiding the attached layer leaves the free one added next as the only layer that can be hit.
    attached.setVisible(false);
    addLayer({-30, -30, 30, 30});
    EXPECT_EQ(canvas->hitTest(205, 205, &hit), kSceneLayer);
    // Path points are background pixels, so (20, 20) is found 50 rows further down in the window.
    EXPECT_EQ(canvas->hitTest(20, 70, &hit), kScenePathStart);
    EXPECT_EQ(canvas->hitTest(300, 300, &hit), kScenePathEnd);
    EXPECT_EQ(canvas->hitTest(380, 60, &hit), kSceneBackground);
}

TEST_F(CanvasInteraction, BackgroundMovesWithDeadZonesAndTurnsWithTheRightButton) {
    showBackground();
    QSignalSpy change(canvas.get(), &T3DScene::backgroundChange);
    QSignalSpy begin(canvas.get(), &T3DScene::backgroundChangeBegin);
    QSignalSpy end(canvas.get(), &T3DScene::backgroundChangeEnd);
    drag(200, 200, 215, 200);
    EXPECT_EQ(canvas->offsetX(), 0.0f) << "15 pixels stay in the dead zone";
    EXPECT_TRUE(canvas->backgroundSelected());
    drag(200, 200, 260, 170);
    EXPECT_EQ(canvas->offsetX(), 60.0f);
    EXPECT_EQ(canvas->offsetY(), 30.0f) << "y upward";
    // The offset of 60 minus the 50 dragged asks for 10, which is close enough to the centre to
    // snap to 0.
    drag(200, 200, 150, 200);
    EXPECT_EQ(canvas->offsetX(), 0.0f) << "within 20 pixels of the centre";
    // Every drag reports one begin and one end, including the first, which left the offset where
    // it was.
    EXPECT_EQ(begin.count(), 3);
    EXPECT_EQ(end.count(), 3);
    EXPECT_GE(change.count(), 3);

    canvas->opened.clear();
    // Moving 30 right and 60 down turns by one degree per pixel: the vertical way sets the X
    // rotation, -60 limited to -45, and the horizontal way sets the Y rotation to -30.
    drag(200, 200, 230, 260, TMouseButton::Right);
    EXPECT_EQ(canvas->rotationX(), -45.0f) << "clamped";
    EXPECT_EQ(canvas->rotationY(), -30.0f);
    EXPECT_TRUE(canvas->opened.empty()) << "a right drag opens no menu";
    // Row 5 lies above the background, which starts at row 50, yet a right click there still opens
    // the background menu.
    click(5, 5, 0, TMouseButton::Right);
    ASSERT_EQ(canvas->opened.size(), 1u);
    EXPECT_EQ(canvas->opened[0], canvas->backgroundMenu());
}

TEST_F(CanvasInteraction, DoubleClickResetsTurnThenOffsetThenTogglesTheFitScale) {
    showBackground();
    // The frame is made smaller than the background so that the fit scale differs from 1 and the
    // toggle can be seen.
    canvas->setFrameSize(200, 200);
    canvas->setRotationZ(10);
    canvas->setOffsetX(30);
    const uint32_t dbl = kLeftButton | kDoubleClick;
    auto doubleClick = [&] {
        canvas->canvasMouseDown(TMouseButton::Left, dbl, 200, 200);
        canvas->canvasMouseUp(TMouseButton::Left, 0, 200, 200);
    };
    canvas->resize(400, 400);
    doubleClick();
    EXPECT_EQ(canvas->rotationZ(), 0.0f);
    // One double click undoes one thing: the turn is gone, but the offset waits for the next one.
    EXPECT_EQ(canvas->offsetX(), 30.0f);
    doubleClick();
    EXPECT_EQ(canvas->offsetX(), 0.0f);
    doubleClick();
    EXPECT_FLOAT_EQ(canvas->backgroundScale(), 0.5f) << "min(200 / 400, 200 / 300)";
    doubleClick();
    EXPECT_FLOAT_EQ(canvas->backgroundScale(), 1.0f);
}

TEST_F(CanvasInteraction, WheelZoomsOrScales) {
    showBackground();
    click(200, 200);
    ASSERT_TRUE(canvas->backgroundSelected());
    // Twenty notches are more than the way from 100 to 30 needs, so the zoom has to stop at its
    // lower limit.
    for (int i = 0; i < 20; ++i)
        canvas->canvasWheel(120, kCtrlKey);
    EXPECT_FLOAT_EQ(canvas->getTransformZoom(), 30.0f);
    canvas->canvasWheel(-120, kCtrlKey);
    // One notch back changes the zoom by 5.
    EXPECT_FLOAT_EQ(canvas->getTransformZoom(), 35.0f);
    canvas->canvasWheel(120, 0);
    EXPECT_FLOAT_EQ(canvas->backgroundScale(), 1.03f);
    // Far more notches than needed, to show that the scale stops at 0.1 and does not reach zero or
    // turn negative.
    for (int i = 0; i < 100; ++i)
        canvas->canvasWheel(-120, 0);
    EXPECT_FLOAT_EQ(canvas->backgroundScale(), 0.1f);

    T3DBitmapLayer& l = addLayer({-50, -25, 50, 25});
    // Selecting the layer redirects the wheel from the background to the layer, where one notch
    // adds 0.1 instead of 0.03.
    click(200, 200);
    ASSERT_TRUE(l.selected());
    canvas->canvasWheel(120, 0);
    EXPECT_FLOAT_EQ(l.scale(), 1.1f);
}

TEST_F(CanvasInteraction, ScaleHandleOfAnEmptyBackgroundStaysFinite) {
    canvas->setHasBackground(true);
    canvas->setBackgroundSelected(true);
    // Without an image the background has no size, so a scale computed as a ratio to that size
    // could become infinite or not a number.
    canvas->backgroundBitmap().freeTiles();
    // The corners of an empty background fall together at the centre (200, 200), and this press
    // lands 5 pixels beside it.
    canvas->canvasMouseDown(TMouseButton::Left, kLeftButton, 205, 195);
    canvas->canvasMouseMove(kLeftButton, 230, 170);
    EXPECT_TRUE(std::isfinite(canvas->backgroundScale()));
    canvas->canvasMouseUp(TMouseButton::Left, 0, 230, 170);
}

TEST_F(CanvasInteraction, ObjectMenuOpensForTheClickedLayerAndRunsItsCommands) {
    T3DBitmapLayer& a = addLayer({-150, -25, -50, 25});
    T3DBitmapLayer& b = addLayer({-140, -20, -60, 20});
    b.setVisible(true);
    click(100, 200, 0, TMouseButton::Right);
    ASSERT_EQ(canvas->opened.size(), 1u);
    EXPECT_EQ(canvas->opened[0], canvas->objectMenu());
    EXPECT_EQ(canvas->objectMenuTag(), 1) << "index of the clicked (upper) layer";
    // The clicked layer is already in front, so it can only be sent back.
    EXPECT_FALSE(T3DScene::menuItem(canvas->objectMenu(), kMenuForeground)->isEnabled());
    EXPECT_TRUE(T3DScene::menuItem(canvas->objectMenu(), kMenuBackground)->isEnabled());
    // The command acts on the layer noted when the menu opened and reaches the list through
    // exchangeLayers, so the two entries change places.
    canvas->objectMenuCommand(kMenuBackground);
    EXPECT_EQ(layers.items[0], &b);
    EXPECT_EQ(layers.items[1], &a);

    a.setSelected(true);
    b.setSelected(true);
    canvas->opened.clear();
    // With several layers selected, a right click on one of them opens the menu for the selection
    // instead of the one for a single layer.
    canvas->canvasMouseDown(TMouseButton::Right, kRightButton, 100, 200);
    canvas->canvasMouseUp(TMouseButton::Right, 0, 100, 200);
    ASSERT_EQ(canvas->opened.size(), 1u);
    EXPECT_EQ(canvas->opened[0], canvas->selectionMenu());
}

TEST_F(CanvasInteraction, BackgroundMenuItemsAndCommands) {
    showBackground();
    QSignalSpy clicks(canvas.get(), &T3DScene::backgroundMenuClick);
    QSignalSpy snaps(canvas.get(), &T3DScene::snapshot);
    canvas->prepareBackgroundMenu();
    EXPECT_FALSE(T3DScene::menuItem(canvas->backgroundMenu(), kBgMenuReset)->isEnabled());
    EXPECT_FALSE(T3DScene::menuItem(canvas->backgroundMenu(), kBgMenuFollowFocus)->isVisible());
    canvas->setRotationX(5);
    // The state of the items is worked out when the menu is prepared, so it has to be prepared
    // again after the rotation has changed.
    canvas->prepareBackgroundMenu();
    EXPECT_TRUE(T3DScene::menuItem(canvas->backgroundMenu(), kBgMenuReset)->isEnabled());
    canvas->backgroundMenuCommand(kBgMenuReset);
    EXPECT_EQ(canvas->rotationX(), 0.0f);
    canvas->backgroundMenuCommand(kBgMenuGrid);
    EXPECT_TRUE(canvas->showGrid());
    EXPECT_EQ(canvas->frameGridDots(), 51 * 51) << "the grid item builds the grids";
    // Grid steps of 8 give 2 * 25 + 1 = 51 dots across 400 pixels, and 2 * 18 + 1 = 37 across 300,
    // since half of 300 holds only 18 whole steps.
    EXPECT_EQ(canvas->backgroundGridDots(), 51 * 37);
    canvas->backgroundMenuCommand(kBgMenuSnapshot);
    EXPECT_EQ(snaps.count(), 1);
    // Reset, grid and snapshot each report one menu click.
    EXPECT_EQ(clicks.count(), 3);
}

TEST_F(CanvasInteraction, PathEndsDragStraightensAndReports) {
    showBackground();
    canvas->setCursorVisible(true);
    canvas->setCursorPath({{100, 100}, {250, 200}});
    canvas->setPathKind(kPathConcave);
    QSignalSpy endChange(canvas.get(), &T3DScene::pathEndChange);
    // Last point at window (250, 250); drag it 10 left: still curved.
    drag(250, 250, 240, 250);
    EXPECT_EQ(canvas->cursorPath().back(), (TIntPoint{240, 200}));
    EXPECT_EQ(canvas->pathKind(), kPathConcave);
    // This drag is 20 pixels long, past the limit up to which the path keeps its curve.
    drag(240, 250, 220, 250);
    EXPECT_EQ(canvas->pathKind(), kPathStraight) << "more than 15 pixels";
    EXPECT_EQ(endChange.count(), 2);
    drag(220, 250, 900, 900);
    // The point may lie on the far edge itself, 400 and 300, not only on the last pixel.
    EXPECT_EQ(canvas->cursorPath().back(), (TIntPoint{400, 300})) << "kept on the background";
}

TEST_F(CanvasInteraction, DraggingTheCursorMakesACustomPath) {
    showBackground();
    canvas->setCursorVisible(true);
    QImage pointer(16, 16, QImage::Format_ARGB32);
    pointer.fill(0xFFFFFFFF);
    canvas->cursorBitmap().loadFromBitmap32(pointer);
    canvas->setCursorPath({{20, 20}, {50, 50}, {300, 250}});
    canvas->setCursorX(200);
    canvas->setCursorY(150);
    QSignalSpy pathChange(canvas.get(), &T3DScene::cursorPathChange);
    canvas->canvasMouseDown(TMouseButton::Left, kLeftButton, 205, 205);
    EXPECT_EQ(canvas->mouseMode(), kSceneCursorImage);
    // The press already drops the points between the two ends, to make room for the new middle
    // point.
    EXPECT_EQ(canvas->cursorPath().size(), 2u);
    canvas->canvasMouseMove(kLeftButton, 225, 215);
    canvas->canvasMouseUp(TMouseButton::Left, 0, 225, 215);
    EXPECT_EQ(canvas->pathKind(), kPathCustom);
    ASSERT_EQ(canvas->cursorPath().size(), 3u);
    // The cursor moves by the mouse distance (20, 10) from (200, 150). The 5 pixels between the
    // grab point and the image corner are kept, so it does not jump to the mouse.
    EXPECT_EQ(canvas->cursorPath()[1], (TIntPoint{220, 160}));
    EXPECT_EQ(canvas->cursorX(), 220);
    EXPECT_EQ(pathChange.count(), 1);
}

TEST_F(CanvasInteraction, PickingReportsCanvasAndBackgroundPoints) {
    showBackground();
    canvas->setPickPoint(true);
    QSignalSpy picked(canvas.get(), &T3DScene::pointPicked);
    // The point is reported on the press, so no release is needed.
    canvas->canvasMouseDown(TMouseButton::Left, kLeftButton, 250, 100);
    ASSERT_EQ(picked.count(), 1);
    const auto bg = picked[0][0].value<TFloatPoint>();
    const auto cv = picked[0][1].value<TFloatPoint>();
    // The canvas point counts from the centre (200, 200) with y downward, so a press above the
    // centre gives a negative y. The background point is the window position less the 50 rows
    // above the image.
    EXPECT_FLOAT_EQ(cv.x, 50.0f);
    EXPECT_FLOAT_EQ(cv.y, -100.0f);
    EXPECT_NEAR(bg.x, 250.0f, 0.01);
    EXPECT_NEAR(bg.y, 50.0f, 0.01);
    // Picking lasts for one point and then switches itself off.
    EXPECT_FALSE(canvas->pickPoint());
}

} // namespace
} // namespace sc
