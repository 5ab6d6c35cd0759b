// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bitmap_layer.h"

#include "common/bitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sc;

namespace {

// A layer list over a plain vector. It does not own the layers, so a test must keep them alive,
// and it does not check indices. Exchanges happen in `layers` itself, which is where a test reads
// the resulting drawing order.
class FakeList : public T3DLayerList {
public:
    int layerCount() const override { return int(layers.size()); }
    T3DBitmapLayer* layerAt(int index) const override { return layers[size_t(index)]; }
    void exchangeLayers(int a, int b) override { std::swap(layers[size_t(a)], layers[size_t(b)]); }

    std::vector<T3DBitmapLayer*> layers;
};

// A canvas without graphics. Its getters answer from public fields that a test sets before calling
// the layer, and the other overrides count or record what the layer asked for. The defaults
// describe an unscaled, directly drawn view with no background and no layer list.
class FakeCanvas : public T3DLayerCanvas {
public:
    T3DLayerList* layerList() const override { return list; }
    bool hasBackground() const override { return background; }
    float backgroundOffsetX() const override { return offsetX; }
    float backgroundOffsetY() const override { return offsetY; }
    TMatrix4 backgroundWorldMatrix() const override { return backgroundMatrix; }
    bool backgroundTransformed() const override { return transformed; }
    float displayScale() const override { return scale; }
    bool drawsDirectly() const override { return direct; }
    void uploadImage(T3DBitmapLayer&) override { ++uploads; }
    void setWorldMatrix(const TMatrix4& m) override { worlds.push_back(m); }
    void restoreWorldMatrix() override { ++restores; }
    // The plan is stored by value, so it shows the state at the time of drawing even after the
    // layer has put its own state back.
    void drawLayerImage(T3DBitmapLayer&, const TLayerDrawPlan& plan) override {
        plans.push_back(plan);
    }
    void fillView(T3DBitmapLayer&, uint32_t, int alpha) override { fills.push_back(alpha); }

    // Null unless a test supplies a list; the order commands have to cope with that.
    FakeList* list = nullptr;
    bool background = false;
    float offsetX = 0, offsetY = 0;
    TMatrix4 backgroundMatrix = TMatrix4::identity();
    bool transformed = false;
    float scale = 1.0f;
    bool direct = true;
    int uploads = 0;
    int restores = 0;
    std::vector<TMatrix4> worlds;
    std::vector<TLayerDrawPlan> plans;
    std::vector<int> fills;
};

class CountingLayer : public T3DBitmapLayer {
public:
    using T3DBitmapLayer::T3DBitmapLayer;
    // Counts the call and then runs the base version, so the upload that goes with rendering still
    // reaches the canvas.
    void render() override {
        ++renders;
        T3DBitmapLayer::render();
    }
    int renders = 0;
};

// A layer whose transitions move, scale, turn and fade it.
class FrameLayer : public T3DBitmapLayer {
public:
    using T3DBitmapLayer::T3DBitmapLayer;
    // Overwrites all five values whatever came in, so the expected drawing can be worked out by
    // hand from the numbers here.
    void getFrameTransform(float& dx, float& dy, float& scale, int32_t& rotationZ,
                           int32_t& opacity) override {
        dx = 5;
        dy = 7;
        scale = 2;
        rotationZ = 45;
        opacity = 100;
    }
    // Setting `handled` to true tells draw() that the matrix is already applied and that
    // getFrameTransform is to be skipped. With `custom` false the normal path runs.
    void applyCustomTransform(bool& handled) override {
        handled = custom;
        if (custom)
            applyWorldMatrix(matrixTranslation(9, 9, 0));
    }
    bool custom = false;
};

// Checks a matrix by where it sends one point instead of by its elements. The tolerance is there
// because float rotations by 90 degrees do not give exact zeros.
void expectPoint(const TMatrix4& m, TVector3 in, TVector3 out) {
    const TVector3 p = transformCoord(in, m);
    EXPECT_NEAR(p.x, out.x, 1e-5f);
    EXPECT_NEAR(p.y, out.y, 1e-5f);
    EXPECT_NEAR(p.z, out.z, 1e-5f);
}

} // namespace

TEST(BitmapLayer, NewLayerHasTheDefaults) {
    // A layer can be built and queried without a canvas.
    T3DBitmapLayer l(nullptr);
    EXPECT_EQ(l.bounds(), TFloatRect{});
    EXPECT_TRUE(l.visible());
    EXPECT_FALSE(l.selected());
    EXPECT_TRUE(l.shownInEditor());
    EXPECT_FALSE(l.locked());
    EXPECT_FALSE(l.canEditText());
    EXPECT_FALSE(l.editing());
    EXPECT_TRUE(l.canTilt());
    EXPECT_TRUE(l.rotatable());
    EXPECT_TRUE(l.resizable());
    EXPECT_FALSE(l.backgroundLevel());
    EXPECT_TRUE(l.wheelScalable());
    // The OR of the three angles is zero only if each of them is zero.
    EXPECT_EQ(l.rotationX() | l.rotationY() | l.rotationZ(), 0);
    EXPECT_EQ(l.scale(), 1.0f);
    EXPECT_EQ(l.opacity(), 255);
    EXPECT_EQ(l.minWidth(), 32);
    EXPECT_EQ(l.minHeight(), 32);
    EXPECT_EQ(l.world(), TMatrix4::identity());
    EXPECT_FALSE(l.attached());
    EXPECT_TRUE(l.image().isNull());
    l.setMinSize(10, 12);
    EXPECT_EQ(l.minWidth(), 10);
    EXPECT_EQ(l.minHeight(), 12);
}

TEST(BitmapLayer, RendersOnlyWhenTheWholePixelSizeChanges) {
    struct Case {
        TFloatRect next;
        bool renders;
    };
    // Each row starts from bounds of 100 by 50, and the size that counts is the rounded difference
    // of the edges. A tie goes to the even number, so 100.5 stays 100 while 100.6 becomes 101.
    const Case cases[] = {
        {{10, 10, 110, 60}, false},  // moved only
        {{0, 0, 100.4f, 50}, false}, // rounds to the same width
        {{0, 0, 100.5f, 50}, false}, // half to even: still 100
        {{0, 0, 100.6f, 50}, true},  // 101 wide
        {{0, 0, 100, 50.5f}, false}, // half to even: still 50
        {{0.6f, 0, 100, 50}, true},  // 99.4 -> 99
        {{0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        FakeCanvas canvas;
        CountingLayer l(&canvas);
        // Giving the new layer its first size can itself render and upload, so both counters are
        // reset before the change under test.
        l.setBounds({0, 0, 100, 50});
        l.renders = 0;
        canvas.uploads = 0;
        l.setBounds(c.next);
        // The exact fractional bounds are kept even when the change is too small to cause a
        // render.
        EXPECT_EQ(l.bounds(), c.next);
        EXPECT_EQ(l.renders, c.renders ? 1 : 0) << c.next.right << "x" << c.next.bottom;
        EXPECT_EQ(canvas.uploads, c.renders ? 1 : 0);
    }
}

TEST(BitmapLayer, WorldMatrixScalesTurnsAndMovesToTheBoundsCentre) {
    FakeCanvas canvas;
    T3DBitmapLayer l(&canvas);
    l.setBounds({100, 50, 300, 150}); // centre (200, 100) pixels
    l.updateWorldMatrix();
    // World units are hundredths of pixels with y pointing up, so the pixel centre (200, 100)
    // becomes (2, -1).
    expectPoint(l.world(), {0, 0, 0}, {2, -1, 0});
    // One update hands the canvas exactly one matrix, the same one that world() reports.
    ASSERT_EQ(canvas.worlds.size(), 1u);
    EXPECT_EQ(canvas.worlds[0], l.world());

    // The order is scale, turn, move: (1, 0, 0) grows to (2, 0, 0), turns to (0, 2, 0) and lands
    // at (2, 1, 0) after the centre is added. Moving first would scale and turn the centre too.
    l.setScale(2);
    l.setRotationZ(90);
    l.updateWorldMatrix();
    expectPoint(l.world(), {1, 0, 0}, {2, 1, 0}); // scaled to 2, turned onto +y

    l.setScale(1);
    l.setRotationZ(0);
    // A quarter turn about y sends +x to -z, so (1, 0, 0) becomes (0, 0, -1) before the centre (2,
    // -1, 0) is added.
    l.setRotationY(90);
    l.updateWorldMatrix();
    expectPoint(l.world(), {1, 0, 0}, {2, -1, -1});
}

TEST(BitmapLayer, AttachedLayersTurnFlatAndFollowTheBackground) {
    FakeCanvas canvas;
    canvas.backgroundMatrix = matrixTranslation(1, 1, 0);
    T3DBitmapLayer l(&canvas);
    // Centred on the origin, so the layer adds no movement of its own and only the turn and the
    // background matrix show in the result.
    l.setBounds({-50, -50, 50, 50});
    l.setAttached(true);
    l.setRotationX(30);
    l.setRotationZ(90);
    l.updateWorldMatrix();
    // Only the z turn applies, then the background's matrix.
    expectPoint(l.world(), {1, 0, 0}, {1, 2, 0});
    // This point exposes a stray x turn: 30 degrees about x would lift (0, 1, 0) out of the plane
    // and give it a z of 0.5.
    expectPoint(l.world(), {0, 1, 0}, {0, 1, 0});
}

TEST(BitmapLayer, AttachingKeepsThePlaceOnTheBackgroundOffset) {
    FakeCanvas canvas;
    canvas.offsetX = 30;
    canvas.offsetY = 20;
    T3DBitmapLayer l(&canvas);
    l.setBounds({0, 0, 10, 10});
    l.setAttached(true);
    // The x offset is subtracted and the y offset added: left is 0 - 30 and top is 0 + 20. The
    // size stays 10 by 10.
    EXPECT_EQ(l.bounds(), (TFloatRect{-30, 20, -20, 30}));
    l.setAttached(true); // unchanged: nothing moves
    EXPECT_EQ(l.bounds(), (TFloatRect{-30, 20, -20, 30}));
    l.setAttached(false);
    // Detaching applies the opposite shift, so an attach and detach pair returns the layer to its
    // starting place.
    EXPECT_EQ(l.bounds(), (TFloatRect{0, 0, 10, 10}));
}

TEST(BitmapLayer, DrawsPixelForPixelOnlyAtTheImageSize) {
    // Bounds to backgroundTransformed are the inputs; linear, stretched and dest are the expected
    // parts of the plan.
    struct Case {
        const char* what;
        TFloatRect bounds;
        int rotation;
        float scale;
        float display;
        bool direct;
        bool attached;
        bool backgroundTransformed;
        // Linear filtering is expected once the image is resampled: by a stretch, a turn, a scale
        // or a zoomed view. Zoom counts only when drawing directly, and a transformed background
        // only for an attached layer.
        bool linear;
        // True when the truncated bounds size differs from the image size. A turn or a scale alone
        // does not count, since the matrix takes care of those.
        bool stretched;
        // In image pixels, using the rounded bounds size and centred on the image. For 120 by 70
        // over a 100 by 50 image, the extra 20 each way is split into 10 per side, giving {-10,
        // -10, 110, 60}.
        TIntRect dest;
        // Last and with a default, so that only the row with an image of another width has to give
        // it.
        int imageWidth = 100;
    };
    // Kinds paint their image at the rounded size, so at 100.6 the image is
    // 101 wide while trunc(100.6) is 100.
    const Case cases[] = {
        {"100.4 wide",
         {0, 0, 100.4f, 50},
         0,
         1,
         1,
         true,
         false,
         false,
         false,
         false,
         {0, 0, 100, 50}},
        {"100.6 wide",
         {0, 0, 100.6f, 50},
         0,
         1,
         1,
         true,
         false,
         false,
         true,
         true,
         {0, 0, 101, 50},
         101},
        {"100.6 wide, old image",
         {0, 0, 100.6f, 50},
         0,
         1,
         1,
         true,
         false,
         false,
         false,
         false,
         {0, 0, 101, 50}},
        {"larger", {0, 0, 120, 70}, 0, 1, 1, true, false, false, true, true, {-10, -10, 110, 60}},
        {"turned", {0, 0, 100, 50}, 5, 1, 1, true, false, false, true, false, {0, 0, 100, 50}},
        {"scaled", {0, 0, 100, 50}, 0, 1.5f, 1, true, false, false, true, false, {0, 0, 100, 50}},
        {"zoomed view", {0, 0, 100, 50}, 0, 1, 2, true, false, false, true, false, {0, 0, 100, 50}},
        {"zoomed off screen",
         {0, 0, 100, 50},
         0,
         1,
         2,
         false,
         false,
         false,
         false,
         false,
         {0, 0, 100, 50}},
        {"on a turned background",
         {0, 0, 100, 50},
         0,
         1,
         1,
         true,
         true,
         true,
         true,
         false,
         {0, 0, 100, 50}},
        {"screen layer, turned background",
         {0, 0, 100, 50},
         0,
         1,
         1,
         true,
         false,
         true,
         false,
         false,
         {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCanvas canvas;
        canvas.scale = c.display;
        canvas.direct = c.direct;
        canvas.transformed = c.backgroundTransformed;
        T3DBitmapLayer l(&canvas);
        // The layer has to keep this image when setBounds changes its size. The "old image" row
        // depends on that: the bounds round to 101 while the image is still 100 wide.
        l.setImage(newBitmap(c.imageWidth, 50));
        l.setBounds(c.bounds);
        l.setRotationZ(c.rotation);
        l.setScale(c.scale);
        // The canvas offsets are zero here, so attaching does not shift the bounds set above.
        l.setAttached(c.attached);
        l.draw();
        // An assertion that stops the test, because the next line reads the first plan.
        ASSERT_EQ(canvas.plans.size(), 1u);
        const TLayerDrawPlan& p = canvas.plans[0];
        EXPECT_EQ(p.linearFilter, c.linear);
        EXPECT_EQ(p.stretched, c.stretched);
        EXPECT_EQ(p.source, (TIntRect{0, 0, c.imageWidth, 50}));
        EXPECT_EQ(p.dest, c.dest);
    }
}

TEST(BitmapLayer, DrawRestoresWhatTheFrameTransformChanged) {
    FakeCanvas canvas;
    FrameLayer l(&canvas);
    l.setImage(newBitmap(20, 20));
    l.setBounds({0, 0, 20, 20});
    // Not among the values getFrameTransform supplies, so this turn has to come through draw() as
    // it was.
    l.setRotationX(3);
    l.draw();
    // The frame transform holds only while drawing. Afterwards the layer must read as before,
    // otherwise each draw would add another offset of (5, 7).
    EXPECT_EQ(l.bounds(), (TFloatRect{0, 0, 20, 20}));
    EXPECT_EQ(l.scale(), 1.0f);
    EXPECT_EQ(l.rotationZ(), 0);
    EXPECT_EQ(l.rotationX(), 3);
    EXPECT_EQ(l.opacity(), 255);
    EXPECT_EQ(canvas.restores, 1);
    ASSERT_EQ(canvas.plans.size(), 1u);
    // The plan keeps what was in force while drawing: opacity 100, although the layer reads 255
    // again. The centre (10, 10) moved by (5, 7) gives the place checked below.
    const TLayerDrawPlan& p = canvas.plans[0];
    EXPECT_EQ(p.opacity, 100);
    EXPECT_TRUE(p.linearFilter);
    // Drawn at the moved place: centre (15, 17) pixels.
    expectPoint(p.world, {0, 0, 0}, {0.15f, -0.17f, 0});

    // A kind with its own matrix skips the frame transform.
    l.custom = true;
    l.draw();
    ASSERT_EQ(canvas.plans.size(), 2u);
    // Opacity 255 instead of 100 shows that getFrameTransform had no effect on this draw.
    EXPECT_EQ(canvas.plans[1].opacity, 255);
    EXPECT_TRUE(canvas.plans[1].linearFilter);
    expectPoint(canvas.plans[1].world, {0, 0, 0}, {9, 9, 0});

    // Nothing to draw without an image, but the state is still restored.
    FrameLayer empty(&canvas);
    empty.setImage(QImage());
    empty.draw();
    EXPECT_EQ(canvas.plans.size(), 2u);
    // One restore for each of the three draws, including the one that produced no plan.
    EXPECT_EQ(canvas.restores, 3);
}

TEST(BitmapLayer, ContextMenuReflectsTheLayer) {
    FakeCanvas canvas;
    FakeList list;
    canvas.list = &list;
    // Order commands work within a group of visible layers that share the same attached state.
    // Here a and b form the screen group, `attached` is alone in its own, and `hidden` counts in
    // neither.
    T3DBitmapLayer a(&canvas), b(&canvas), hidden(&canvas), attached(&canvas);
    hidden.setVisible(false);
    attached.setAttached(true);
    // The list runs from bottom to top, so a is the lowest screen layer and b the highest.
    list.layers = {&a, &hidden, &attached, &b};

    // updateContextMenu adjusts an existing menu, so each check starts from fresh defaults and
    // cannot pass on flags left by another layer.
    TLayerMenu menu = defaultLayerMenu();
    EXPECT_STREQ(menu[kMenuForward].caption, "Forward");
    EXPECT_EQ(menu[1].caption, nullptr);
    a.updateContextMenu(menu);
    EXPECT_FALSE(menu[kMenuEditText].enabled);
    EXPECT_FALSE(menu[kMenuAttach].enabled); // no background
    EXPECT_TRUE(menu[kMenuAttach].visible);
    EXPECT_FALSE(menu[kMenuReset].enabled);
    EXPECT_TRUE(menu[kMenuForeground].enabled); // 1 of 2 screen layers
    EXPECT_TRUE(menu[kMenuForward].enabled);
    EXPECT_FALSE(menu[kMenuBackward].enabled);
    EXPECT_FALSE(menu[kMenuBackground].enabled);

    canvas.background = true;
    b.setCanEditText(true);
    b.setLocked(true);
    // Any departure from scale 1 or from zero angles gives Reset something to do; here the scale
    // alone is enough.
    b.setScale(1.1f);
    menu = defaultLayerMenu();
    b.updateContextMenu(menu);
    EXPECT_TRUE(menu[kMenuEditText].enabled);
    EXPECT_TRUE(menu[kMenuLock].checked);
    EXPECT_TRUE(menu[kMenuAttach].enabled);
    EXPECT_FALSE(menu[kMenuAttach].checked);
    EXPECT_TRUE(menu[kMenuReset].enabled);
    EXPECT_FALSE(menu[kMenuForeground].enabled); // 2 of 2
    EXPECT_TRUE(menu[kMenuBackground].enabled);

    menu = defaultLayerMenu();
    // The other visible layers are screen layers, so this one has nothing to change places with,
    // although the list holds four.
    attached.updateContextMenu(menu); // alone in its group
    EXPECT_TRUE(menu[kMenuAttach].checked);
    EXPECT_FALSE(menu[kMenuForward].enabled);
    EXPECT_FALSE(menu[kMenuBackward].enabled);

    // A background-level layer cannot be attached, so the entry is hidden and disabled even though
    // the canvas now has a background.
    a.setBackgroundLevel(true);
    menu = defaultLayerMenu();
    a.updateContextMenu(menu);
    EXPECT_FALSE(menu[kMenuAttach].visible);
    EXPECT_FALSE(menu[kMenuAttach].enabled);
}

TEST(BitmapLayer, DrawingOrderCommands) {
    // The name is the letter used to spell out the drawing order. The defaults describe a visible
    // screen layer, so most rows need only a name and bounds.
    struct LayerSetup {
        char name;
        TFloatRect bounds;
        bool visible = true;
        bool attached = false;
    };
    struct Case {
        const char* what;
        std::vector<LayerSetup> layers;
        char actor;
        int tag;
        // Expected order after the command, one letter per layer from bottom to top.
        const char* order;
    };
    // The three far rectangles touch neither each other nor `base`, while `near` covers the square
    // from 5 to 10 of `base`.
    const TFloatRect far1{100, 100, 110, 110}, far2{200, 200, 210, 210}, far3{300, 0, 310, 10};
    const TFloatRect base{0, 0, 10, 10}, near{5, 5, 15, 15};
    // Foreground and background shift the layers they pass by one place within the group: ABC
    // becomes BCA. Forward and backward make a single exchange with the nearest overlapping layer
    // in that direction, or with the end of the group if none overlaps. In "CBAD", A trades places
    // with C and B stays put. Layers of other groups and hidden layers keep their slots, as X does
    // in "BXCA".
    const Case cases[] = {
        {"foreground to the top",
         {{'A', base}, {'B', far1}, {'C', far2}},
         'A',
         kMenuForeground,
         "BCA"},
        {"foreground skips other groups",
         {{'A', base}, {'X', far1, true, true}, {'B', far2}, {'C', far3}},
         'A',
         kMenuForeground,
         "BXCA"},
        {"hidden layers keep their place",
         {{'A', base}, {'H', far1, false}, {'B', far2}},
         'A',
         kMenuForeground,
         "BHA"},
        {"forward without overlap swaps with the top",
         {{'A', base}, {'B', far1}, {'C', far2}, {'D', far3}},
         'A',
         kMenuForward,
         "DBCA"},
        {"forward to the first overlapping layer",
         {{'A', base}, {'B', far1}, {'C', near}, {'D', far3}},
         'A',
         kMenuForward,
         "CBAD"},
        {"forward when last does nothing", {{'A', base}, {'B', near}}, 'B', kMenuForward, "AB"},
        {"touching edges do not overlap",
         {{'A', base}, {'B', {10, 0, 20, 10}}, {'C', far1}},
         'A',
         kMenuForward,
         "CBA"},
        {"rounded bounds decide the overlap",
         {{'A', base}, {'B', {9.6f, 0, 20, 10}}, {'C', far1}},
         'A',
         kMenuForward,
         "CBA"},
        {"backward to the first overlapping layer",
         {{'A', base}, {'B', near}, {'C', far1}, {'D', {8, 8, 18, 18}}},
         'D',
         kMenuBackward,
         "ADCB"},
        {"backward without overlap swaps with the bottom",
         {{'A', base}, {'B', far1}, {'C', far2}},
         'C',
         kMenuBackward,
         "CBA"},
        {"backward when first does nothing", {{'A', base}, {'B', near}}, 'A', kMenuBackward, "AB"},
        {"background to the bottom",
         {{'A', base}, {'B', far1}, {'C', far2}},
         'C',
         kMenuBackground,
         "CAB"},
        {"background within the attached group",
         {{'A', base, true, true}, {'S', far1}, {'B', far2, true, true}},
         'B',
         kMenuBackground,
         "BSA"},
        {"other tags do nothing", {{'A', base}, {'B', far1}}, 'A', kMenuCopy, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCanvas canvas;
        FakeList list;
        canvas.list = &list;
        // Keeps the layers alive while the list holds plain pointers. Declared after the canvas,
        // so the layers are destroyed before the canvas they point to.
        std::vector<std::unique_ptr<T3DBitmapLayer>> owned;
        T3DBitmapLayer* actor = nullptr;
        // Runs parallel to `owned`: names[i] is the letter of owned[i].
        std::string names;
        for (const LayerSetup& s : c.layers) {
            owned.push_back(std::make_unique<T3DBitmapLayer>(&canvas));
            T3DBitmapLayer* l = owned.back().get();
            l->setBounds(s.bounds);
            l->setVisible(s.visible);
            l->setAttached(s.attached);
            list.layers.push_back(l);
            names += s.name;
            if (s.name == c.actor)
                actor = l;
        }
        // The actor letter must occur among the row's layers, otherwise this would go through a
        // null pointer.
        actor->executeMenuCommand(c.tag);
        // Spells the list as letters by finding each pointer in `owned`. That works because
        // commands rearrange only the list, so `owned` and `names` still match.
        std::string order;
        for (T3DBitmapLayer* l : list.layers)
            for (size_t i = 0; i < owned.size(); ++i)
                if (owned[i].get() == l)
                    order += names[i];
        EXPECT_EQ(order, c.order);
    }
}

TEST(BitmapLayer, MenuCommandsOfTheLayer) {
    FakeCanvas canvas;
    // Makes the shift on attaching visible: left goes from 0 to -4.
    canvas.offsetX = 4;
    T3DBitmapLayer l(&canvas);
    l.setBounds({0, 0, 10, 10});
    l.executeMenuCommand(kMenuLock);
    EXPECT_TRUE(l.locked());
    l.executeMenuCommand(kMenuLock);
    EXPECT_FALSE(l.locked());
    // The canvas reports no background, yet the command still attaches. The enabled flag belongs
    // to the menu and is not checked when a command is executed.
    l.executeMenuCommand(kMenuAttach);
    EXPECT_TRUE(l.attached());
    EXPECT_EQ(l.bounds().left, -4);
    l.setRotationX(10);
    l.setRotationY(-10);
    l.setRotationZ(180);
    l.setScale(3);
    l.executeMenuCommand(kMenuReset);
    // An OR and not a sum, since leftover angles of 10 and -10 would cancel out in a sum.
    EXPECT_EQ(l.rotationX() | l.rotationY() | l.rotationZ(), 0);
    EXPECT_EQ(l.scale(), 1.0f);
    // canEditText is still false by default here; the command starts editing regardless.
    l.executeMenuCommand(kMenuEditText);
    EXPECT_TRUE(l.editing());
    // Without a list, order commands do nothing.
    l.executeMenuCommand(kMenuForeground);
}

TEST(BitmapLayer, FillViewWithoutAlphaDrawsNothing) {
    FakeCanvas canvas;
    T3DBitmapLayer l(&canvas);
    l.fillView(0xFF0000, 0);
    l.fillView(0xFF0000, 80);
    // Only the second call arrives. The one with alpha 0 is dropped before it reaches the canvas.
    EXPECT_EQ(canvas.fills, std::vector<int>{80});
    T3DBitmapLayer headless(nullptr);
    headless.fillView(0xFF0000, 80); // no canvas: nothing to draw on
    headless.draw();
}
