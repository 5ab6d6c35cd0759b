// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bitmap.h"
#include "common/canvas_view.h"
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "model/canvas/slide_canvas.h"
#include "slide_test_support.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestInteractive;
using test::TestOwner;
using test::TestShape;

// Records what the scene copies into the canvas; renders a picture of a
// fixed size that says whether the cursor was shown.
class FakeCanvas : public TKCanvasView {
public:
    // Only the pointer is kept. renderToBitmap reads through it later, so the scene that owns the
    // layers has to be alive whenever a picture is rendered.
    void setLayers(T3DLayerList* l) override { layers = l; }
    void repaint() override { ++repaints; }
    void setBackgroundSelected(bool v) override { backgroundSelected = v; }
    void setPickPoint(bool v) override { pickPoint = v; }
    void setHasBackground(bool v) override { background = v; }
    bool hasBackground() const override { return background; }
    void setBackgroundLocked(bool v) override { locked = v; }
    void setBorder(bool v) override { border = v; }
    void setBorderWidth(int32_t v) override { borderWidth = v; }
    void setBorderColor(uint32_t v) override { borderColor = v; }
    void setBorderPadding(int32_t v) override { borderPadding = v; }
    void setReflection(bool v) override { reflection = v; }
    // The deep copy freezes the pixels as they were at the upload, so painting into the source
    // image afterwards can't change what a test compares.
    void uploadBackground(const QImage& p) override {
        picture = p.copy();
        ++backgroundUploads;
    }
    void resizeBackgroundIfNeeded() override { ++resizes; }
    void setRotationX(float v) override { rotationX = v; }
    void setRotationY(float v) override { rotationY = v; }
    void setRotationZ(float v) override { rotationZ = v; }
    void setBackgroundScale(float v) override { scale = v; }
    void setOffsetX(float v) override { offsetX = v; }
    void setOffsetY(float v) override { offsetY = v; }
    void setBackgroundOpacity(int32_t v) override { opacity = v; }
    void setViewRect(const TFloatRect& r) override { viewRect = r; }
    // The points are kept as a bare address: tests compare it with the scene's own transformation
    // and don't look through it.
    void setTransformationPoints(const void* p, int32_t s) override {
        points = p;
        selectedPoint = s;
    }
    void setCursorVisible(bool v) override { cursorVisible = v; }
    void setCursorPosition(int32_t x, int32_t y) override { cursor = {x, y}; }
    void setHotSpot(int32_t x, int32_t y) override { hotSpot = {x, y}; }
    void setCursorScale(float v) override { cursorScale = v; }
    void setHighlight(bool on, uint32_t color, int32_t size, int32_t alpha) override {
        highlight = on;
        highlightColor = color;
        highlightSize = size;
        highlightAlpha = alpha;
    }
    void setClickEffect(bool v) override { clickEffect = v; }
    void setClick(int32_t x, int32_t y, uint32_t argb, int32_t size) override {
        click = {x, y};
        clickColor = argb;
        clickSize = size;
    }
    void setCursorSelected(bool v) override { cursorSelected = v; }
    void setPathKind(uint8_t v) override { pathKind = v; }
    void clearCursorPath() override { path.clear(); }
    void setCursorPath(std::vector<TIntPoint> p) override { path = std::move(p); }
    void uploadCursor(const QImage& p) override {
        pointer = p;
        ++cursorUploads;
    }
    void setCharacterVisible(bool v) override { characterVisible = v; }
    void uploadCharacter(const QImage& p) override { character = p; }
    void setCharacterBounds(const TFloatRect& r) override { characterBounds = r; }
    void setCharacterOpacity(int32_t v) override { characterOpacity = v; }
    // Stands in for real drawing. The call is counted and the layers' visibility noted before the
    // failure switch is looked at, so a failing rendering still leaves a trace, while the caller's
    // image stays untouched.
    bool renderToBitmap(QImage& out) override {
        ++renders;
        visibleAtRender.clear();
        // A canvas that has been given no layers records an empty list instead of dereferencing
        // null.
        for (int i = 0; layers && i < layers->layerCount(); ++i)
            visibleAtRender.push_back(layers->layerAt(i)->visible());
        if (!renderWorks)
            return false;
        out = newBitmap(renderSize.width(), renderSize.height());
        // Opaque red means the cursor was visible at the moment of rendering, opaque blue that it
        // was not; one pixel of the result is enough to tell.
        out.fill(cursorVisible ? 0xFFFF0000u : 0xFF0000FFu);
        return true;
    }

    T3DLayerList* layers = nullptr;
    // The first two flags start out true, the opposite of what showing a scene should leave, so a
    // false seen later proves that the setter was called.
    bool backgroundSelected = true, pickPoint = true, background = false;
    bool locked = false, border = false, reflection = false;
    int32_t borderWidth = 0, borderPadding = 0;
    uint32_t borderColor = 0;
    QImage picture;
    int backgroundUploads = 0, resizes = 0;
    float rotationX = 0, rotationY = 0, rotationZ = 0, scale = 0, offsetX = 0, offsetY = 0;
    int32_t opacity = 0;
    TFloatRect viewRect;
    const void* points = nullptr;
    // Starts at a value that is neither an index nor the usual -1 for none, so a setter that was
    // not called can be told from either.
    int32_t selectedPoint = -2;
    bool cursorVisible = false, highlight = false, clickEffect = false, cursorSelected = false;
    TIntPoint cursor, hotSpot, click;
    float cursorScale = 0;
    uint32_t highlightColor = 0, clickColor = 0;
    int32_t highlightSize = 0, highlightAlpha = 0, clickSize = 0;
    uint8_t pathKind = 255;
    std::vector<TIntPoint> path;
    QImage pointer;
    int cursorUploads = 0;
    bool characterVisible = true;
    QImage character;
    TFloatRect characterBounds;
    int32_t characterOpacity = -1;
    QSize renderSize{1024, 768};
    bool renderWorks = true;
    int renders = 0;
    int repaints = 0;
    std::vector<bool> visibleAtRender;
};

class CanvasOwner : public TestOwner {
public:
    // The owner only lends the canvas out; whoever sets view keeps ownership, and a null view
    // gives a scene without a canvas.
    T3DLayerCanvas* canvas() const override { return view; }
    T3DLayerCanvas* view = nullptr;
};

// Kind 19: paints its scene-pixel rectangle green into the background.
class Blur : public TKBase, public TKBlurArea {
public:
    explicit Blur(TKObjectScene& scene) : TKBase(scene) { setKind(kKindBlur); }
    void paintBlur(QImage& p) const override {
        // QRect's bottom() and right() are inclusive, hence the <= in both loops. The default area
        // of 4 x 4 at the origin paints pixels 0 to 3 on each axis, so (1, 1) turns green and (10,
        // 10) keeps the recorded colour. The area must lie inside the picture, as nothing is
        // clipped.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                reinterpret_cast<uint32_t*>(p.scanLine(y))[x] = 0xFF00FF00u;
    }
    // Counts the calls and leaves the bounds alone, so tests can see when the scene asks for it.
    void applyRectToBounds() override { ++applied; }
    QRect area{0, 0, 4, 4};
    int applied = 0;
};

class Zoom : public TKBase, public TKZoomAreaPicture {
public:
    explicit Zoom(TKObjectScene& scene) : TKBase(scene) { setKind(kKindZoomArea); }
    bool live() const override { return isLive; }
    // The count is the result here: it shows whether the scene picked this area for an update.
    bool updateZoomImage() override {
        ++updates;
        return true;
    }
    bool isLive = true;
    int updates = 0;
};

class Balloon : public TKBase, public TKTailedObject {
public:
    // The angle is fixed at construction and decides which corner the scene holds on to when the
    // view changes.
    Balloon(TKObjectScene& scene, int32_t angle) : TKBase(scene), angle(angle) {
        setKind(kKindBalloon);
    }
    int32_t tailAngle() const override { return angle; }
    int32_t angle;
};

QImage flat(int w, int h, uint32_t colour) {
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

// Reads the scan line as 32-bit ARGB without a range check, so callers assert the picture's size
// first or know it from the setup.
uint32_t pixel(const QImage& img, int x, int y) {
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
}

// A 200 x 100 recording of two changes (frames 1 and 40) shown on a fake
// canvas, 90 frames long.
struct Shown {
    test::TempDir dir;
    FakeCanvas canvas;
    CanvasOwner owner;
    // Declared last so that it is destroyed first, while the owner, the canvas and the folder with
    // its data file still exist.
    std::unique_ptr<TKSlide> slide;

    // The folder and the canvas are put into the owner before the scene is built on it. The number
    // 4 also gives the name of the frame file and is what the stored thumbnail's name starts with.
    // The first change is grey and the second white, so a single pixel tells which one is shown.
    Shown() {
        owner.folder = dir.path();
        owner.view = &canvas;
        slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(4);
        TKFMFile& fm = slide->frames();
        fm.setFileName((dir.path() / "4").string());
        EXPECT_TRUE(fm.addFrame(flat(200, 100, 0xFF808080u), 1, 1.0));
        EXPECT_TRUE(fm.addFrame(flat(200, 100, 0xFFFFFFFFu), 1, 40.0));
        slide->setLength(90);
    }
    // Builds an object of the given kind on the scene and hands ownership over; the reference
    // returned stays good only as long as the scene keeps the object. Kinds with lists of their
    // own, such as blurs and zoom areas, are entered there by the test as a separate step.
    template <class T, class... A> T& add(int32_t start, int32_t end, A&&... args) {
        auto object = std::make_unique<T>(*slide, std::forward<A>(args)...);
        T& o = *object;
        slide->adoptObject(std::move(object));
        o.setStartFrame(start);
        o.setEndFrame(end);
        return o;
    }
    // Moves the frame and the change together, since the tests need the two to agree: frame 5
    // gives change 0, frame 45 gives change 1.
    void at(int32_t frame) {
        slide->setCurrentFrame(frame);
        slide->setCurrentChange(slide->frames().frameIndexAt(frame));
    }
};

TEST(SlideCanvas, ShowOnCanvasCopiesTheSceneIntoTheCanvas) {
    Shown s;
    s.slide->setViewLocked(true);
    s.slide->setBorder(true);
    s.slide->setBorderWidth(5);
    s.slide->setBorderColor(0xFF112233u);
    s.slide->setBorderPadding(3);
    s.slide->setReflection(true);
    s.slide->setRotation(10, 20, 30);
    s.slide->setScale(0.5f);
    s.slide->setOffset(7, -8);
    s.slide->setOpacity(200);
    // The stored base view is not what the canvas shows: that is the whole
    // recording unless key points say otherwise.
    s.slide->setViewRect({5, 5, 50, 50});
    s.at(45);

    slideCanvas(*s.slide).showOnCanvas();
    FakeCanvas& c = s.canvas;
    // Compares addresses: the canvas works on the scene's own layer list and not on a copy.
    EXPECT_EQ(c.layers, &s.slide->layers());
    EXPECT_FALSE(c.backgroundSelected);
    EXPECT_FALSE(c.pickPoint);
    EXPECT_TRUE(c.background);
    EXPECT_TRUE(c.locked);
    EXPECT_TRUE(c.border);
    EXPECT_EQ(c.borderWidth, 5);
    EXPECT_EQ(c.borderColor, 0xFF112233u);
    EXPECT_EQ(c.borderPadding, 3);
    EXPECT_TRUE(c.reflection);
    // Stops the test here if the picture is missing or has another size, because pixel() below
    // would read outside it.
    ASSERT_EQ(c.picture.size(), QSize(200, 100));
    EXPECT_EQ(pixel(c.picture, 10, 10), 0xFFFFFFFFu) << "the change at frame 45";
    EXPECT_EQ(c.backgroundUploads, 1) << "no blur, no second upload";
    EXPECT_EQ(c.resizes, 1);
    EXPECT_FLOAT_EQ(c.rotationX, 10);
    EXPECT_FLOAT_EQ(c.rotationY, 20);
    EXPECT_FLOAT_EQ(c.rotationZ, 30);
    EXPECT_FLOAT_EQ(c.scale, 0.5f);
    EXPECT_FLOAT_EQ(c.offsetX, 7);
    EXPECT_FLOAT_EQ(c.offsetY, -8);
    EXPECT_EQ(c.opacity, 200);
    EXPECT_EQ(c.viewRect, (TFloatRect{0, 0, 200, 100}));
    EXPECT_EQ(c.points, &s.slide->transformation());
    EXPECT_FALSE(c.cursorVisible) << "no cursor recorded";
    EXPECT_FALSE(c.characterVisible);
}

TEST(SlideCanvas, KeyPointsGiveTheViewAtTheCurrentFrame) {
    Shown s;
    // Starting from the base transform leaves the fields that are not set here at the scene's own
    // values.
    TKViewTransform v = s.slide->baseTransform();
    v.viewRect = {50, 25, 150, 75};
    v.scale = 2.0f;
    v.offsetX = 30;
    s.slide->transformation().add(20.0, 10, v);
    s.slide->transformation().setSelected(0);
    // At frame 30 the key point's view is fully in effect; frame 5 further down comes before it
    // has begun.
    s.at(30);
    slideCanvas(*s.slide).showOnCanvas();
    EXPECT_EQ(s.canvas.viewRect, (TFloatRect{50, 25, 150, 75}));
    EXPECT_FLOAT_EQ(s.canvas.scale, 2.0f);
    EXPECT_FLOAT_EQ(s.canvas.offsetX, 30);
    EXPECT_EQ(s.canvas.selectedPoint, 0);
    s.at(5);
    // Applies the view alone, without showing the whole scene again. The scale has to return from
    // 2 to 1, so values left by an earlier frame must be overwritten.
    slideCanvas(*s.slide).applyTransformationToCanvas();
    EXPECT_EQ(s.canvas.viewRect, (TFloatRect{0, 0, 200, 100})) << "before the move";
    EXPECT_FLOAT_EQ(s.canvas.scale, 1.0f);
}

TEST(SlideCanvas, BlankSceneHasNoBackground) {
    test::TempDir dir;
    FakeCanvas canvas;
    CanvasOwner owner;
    owner.folder = dir.path();
    owner.view = &canvas;
    TKSlide slide(owner);
    // Set beforehand, so that the false expected below can only come from the scene clearing it.
    canvas.background = true;
    slideCanvas(slide).showOnCanvas();
    EXPECT_FALSE(canvas.background);
    EXPECT_EQ(canvas.backgroundUploads, 0);
    EXPECT_EQ(canvas.viewRect, (TFloatRect{0, 0, 800, 600})) << "the base scene size";
}

// Two motions: (10, 10) at frame 1 to (50, 30) at frame 10 with a click of
// size 32 (8 frames), then (60, 30) at 20 to (100, 60) at 30.
struct WithCursor : Shown {
    // Runs after the base has built the scene with its recording. The pointer picture is
    // registered first, because each point refers to it by the returned index.
    WithCursor() {
        TKCursors& c = slide->cursors();
        const int arrow = c.addPointer(2, 3, flat(12, 19, 0xFF000000u));
        TKCursorGroup* g = c.addGroup();
        TKPoint* start = g->addPoint(10, 10, 1.5f, arrow, 1.0);
        // Only the first point is given a highlight, yet the cursor test looks for it at frame 10,
        // where the motion ends.
        start->setHighlight(true);
        start->setHighlightColor(clRed);
        start->setHighlightRadius(40);
        start->setHighlightAlpha(99);
        g->addPoint(50, 30, 1.5f, arrow, 10.0);
        g->setClickKind(kClickSingle);
        g->setClickColor(TColor(0x00FF8040)); // B, G, R = FF, 80, 40
        g->setClickSize(32);
        g->setPathType(kPathConcave);
        TKCursorGroup* g2 = c.addGroup();
        g2->addPoint(60, 30, 1.0f, arrow, 20.0);
        g2->addPoint(100, 60, 1.0f, arrow, 30.0);
        // Selects the second motion, so the cursor counts as selected at frame 25 and not at frame
        // 10.
        c.setSelectedGroup(1);
    }
};

TEST(SlideCanvas, CursorPositionPathAndPointer) {
    WithCursor s;
    s.at(10);
    slideCanvas(*s.slide).showOnCanvas();
    FakeCanvas& c = s.canvas;
    EXPECT_TRUE(c.cursorVisible);
    EXPECT_EQ(c.cursor, (TIntPoint{50, 30}));
    EXPECT_EQ(c.hotSpot, (TIntPoint{2, 3}));
    EXPECT_FLOAT_EQ(c.cursorScale, 1.5f);
    EXPECT_TRUE(c.highlight);
    // The highlight colour arrives in TColor order, where red is the lowest byte, unlike the click
    // colour, which arrives as ARGB.
    EXPECT_EQ(c.highlightColor, 0x0000FFu);
    EXPECT_EQ(c.highlightSize, 40);
    EXPECT_EQ(c.highlightAlpha, 99);
    EXPECT_FALSE(c.clickEffect) << "only while playing";
    EXPECT_FALSE(c.cursorSelected);
    EXPECT_EQ(c.pathKind, kPathConcave);
    EXPECT_EQ(c.path, (std::vector<TIntPoint>{{10, 10}, {50, 30}}));
    EXPECT_EQ(c.cursorUploads, 1);
    EXPECT_FALSE(c.pointer.isNull());

    // Resting between the motions: no path; the same pointer is not sent
    // again.
    s.at(15);
    slideCanvas(*s.slide).updateCursorOnCanvas();
    EXPECT_TRUE(c.path.empty());
    EXPECT_EQ(c.cursor, (TIntPoint{50, 30}));
    EXPECT_EQ(c.cursorUploads, 1);

    // Frame 25 is halfway through the second motion, but the path expected holds both of its end
    // points: it describes the whole motion and not the part already covered.
    s.at(25);
    slideCanvas(*s.slide).updateCursorOnCanvas();
    EXPECT_TRUE(c.cursorSelected) << "the second motion is selected";
    EXPECT_EQ(c.path, (std::vector<TIntPoint>{{60, 30}, {100, 60}}));

    // Showing the scene again sends the pointer again.
    slideCanvas(*s.slide).showOnCanvas();
    EXPECT_EQ(c.cursorUploads, 2);

    // No path while the scene is written into a movie.
    s.slide->setBuildingSwf(true);
    slideCanvas(*s.slide).updateCursorOnCanvas();
    EXPECT_TRUE(c.path.empty());
}

TEST(SlideCanvas, ClickEffectGrowsAndFades) {
    WithCursor s;
    test::ScopedEditState edit(*s.slide);
    // The effect is shown only in playback, so without this each row of the table would find it
    // off.
    s.slide->setPlaying(true);
    struct Case {
        int frame;
        bool shown;
        uint32_t color;
        int size;
    };
    // n = 8 for size 32; alpha 255 - t * 255 / 8, size (t + 4)(t + 3) / 2.
    const Case cases[] = {
        {9, false, 0, 0},
        {10, true, 0xFF4080FFu, 6},
        {14, true, 0x804080FFu, 28},
        {18, true, 0x004080FFu, 66},
        {19, false, 0, 0},
        // Inside the next motion the click before it counts, but is over.
        {20, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        s.at(k.frame);
        slideCanvas(*s.slide).updateCursorOnCanvas();
        EXPECT_EQ(s.canvas.clickEffect, k.shown);
        // In the rows that show nothing, the colour and size are fillers, and the canvas may still
        // hold values from an earlier frame.
        if (k.shown) {
            EXPECT_EQ(s.canvas.click, (TIntPoint{50, 30}));
            EXPECT_EQ(s.canvas.clickColor, k.color);
            EXPECT_EQ(s.canvas.clickSize, k.size);
        }
    }
    // A second motion starting while the ring still grows keeps it going.
    s.slide->cursors().getGroup(1)->getPoint(0)->setTime(12.0);
    s.at(13);
    slideCanvas(*s.slide).updateCursorOnCanvas();
    EXPECT_TRUE(s.canvas.clickEffect);
    // The age is still counted from the click at frame 10, not from the motion that now starts at
    // 12: t = 3 gives 7 * 6 / 2 = 21.
    EXPECT_EQ(s.canvas.clickSize, 21);
}

TEST(SlideCanvas, SinglePointCursorShowsNoPath) {
    Shown s;
    TKCursors& c = s.slide->cursors();
    // One point has nowhere to move to, so the cursor rests at it and there is no line to draw.
    c.addGroup()->addPoint(5, 6, 1.0f, c.addPointer(0, 0, flat(4, 4, 0xFF000000u)), 1.0);
    s.at(1);
    slideCanvas(*s.slide).showOnCanvas();
    EXPECT_TRUE(s.canvas.cursorVisible);
    EXPECT_EQ(s.canvas.cursor, (TIntPoint{5, 6}));
    EXPECT_TRUE(s.canvas.path.empty());
}

TEST(SlideCanvas, BlurredBackgroundIsRebuiltOnlyWhenTheActiveBlursChange) {
    Shown s;
    // Active from frame 10 to 20 inclusive. The frames visited below lie before it, on its first
    // frame, inside it and just past its end.
    Blur& blur = s.add<Blur>(10, 20);
    s.slide->addBlur(&blur);
    FakeCanvas& c = s.canvas;

    s.at(5);
    slideCanvas(*s.slide).showOnCanvas();
    EXPECT_EQ(c.backgroundUploads, 1);
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF808080u);

    s.at(10);
    // Passing false leaves the decision to the binding: the set of active blurs went from none to
    // one since the last upload, so the picture is built and sent again.
    slideCanvas(*s.slide).applyBlursToBackground(false);
    EXPECT_EQ(c.backgroundUploads, 2);
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF00FF00u) << "blurred";
    EXPECT_EQ(pixel(c.picture, 10, 10), 0xFF808080u);
    // The blur is painted into a separate picture. If it went into the decoded one, the plain
    // background could not come back at frame 21.
    EXPECT_EQ(pixel(s.slide->background(), 1, 1), 0xFF808080u) << "the decoded picture stays";

    s.at(15);
    slideCanvas(*s.slide).applyBlursToBackground(false);
    EXPECT_EQ(c.backgroundUploads, 2) << "the same blurs";
    slideCanvas(*s.slide).applyBlursToBackground(true);
    EXPECT_EQ(c.backgroundUploads, 3) << "forced";

    s.at(21);
    slideCanvas(*s.slide).applyBlursToBackground(false);
    EXPECT_EQ(c.backgroundUploads, 4);
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF808080u) << "past the blur";

    // A blur hidden in the editor counts only while a video is exported.
    blur.setShownInEditor(false);
    s.at(12);
    // Hidden, the blur leaves the active set empty, just as at frame 21, so only a forced call is
    // certain to upload.
    slideCanvas(*s.slide).applyBlursToBackground(true);
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF808080u);
    // The flag belongs to the program and not to this scene, so it is switched back right after
    // the one call that needs it.
    setVideoExportRunning(true);
    slideCanvas(*s.slide).applyBlursToBackground(true);
    setVideoExportRunning(false);
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF00FF00u);

    s.slide->updateBlurs();
    // The single call comes from updateBlurs at frame 12; the background calls before it did not
    // ask the blur to apply its rectangle.
    EXPECT_EQ(blur.applied, 1) << "only while the blur is alive";
}

// The binding follows what the scene tells: pasted objects bring the
// blurred background up to date, deleted ones repaint, a changed recording
// is uploaded again and changed pointer images are sent again.
TEST(SlideCanvas, BindingFollowsTheScenesFacts) {
    Shown s;
    FakeCanvas& c = s.canvas;
    Blur& blur = s.add<Blur>(1, 20);
    s.slide->addBlur(&blur);
    s.at(5);
    slideCanvas(*s.slide).showOnCanvas();
    // Taken as a baseline, because showing a scene with an active blur may upload more than once.
    // The steps below count from here.
    int uploads = c.backgroundUploads;
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF00FF00u);

    TestShape& shape = s.add<TestShape>(1, 10);
    ASSERT_EQ(s.slide->pasteObjects({&shape}, false).size(), 1u);
    EXPECT_EQ(c.backgroundUploads, ++uploads) << "pasted objects upload the blurred background";
    EXPECT_EQ(pixel(c.picture, 1, 1), 0xFF00FF00u);

    // Cleared because the steps before may have repainted too; from here on each repaint belongs
    // to the step just taken.
    c.repaints = 0;
    ASSERT_TRUE(s.slide->deleteObjects({&shape}));
    EXPECT_EQ(c.repaints, 1) << "deleted objects repaint";

    // The current change is the grey one at frame 5. With it gone the white recording is what
    // remains, checked at (10, 10), outside the blurred corner.
    ASSERT_TRUE(s.slide->deleteCurrentChange());
    EXPECT_EQ(c.backgroundUploads, ++uploads) << "the recording changed";
    EXPECT_EQ(pixel(c.picture, 10, 10), 0xFFFFFFFFu) << "the change left is shown";
    // One repaint from deleting the shape and one from deleting the change.
    EXPECT_EQ(c.repaints, 2);

    WithCursor w;
    w.at(10);
    slideCanvas(*w.slide).showOnCanvas();
    // This extra update sends nothing, as the pointer is the one sent already; it makes the later
    // upload attributable to compact().
    slideCanvas(*w.slide).updateCursorOnCanvas();
    EXPECT_EQ(w.canvas.cursorUploads, 1);
    w.slide->cursors().compact();
    // Compacting makes the index remembered for the last pointer sent unusable. It falls back to
    // -1, so the next update can't take the old picture for the current one.
    EXPECT_EQ(slideCanvas(*w.slide).cursorImageIndex(), -1);
    slideCanvas(*w.slide).updateCursorOnCanvas();
    EXPECT_EQ(w.canvas.cursorUploads, 2) << "the pointer images changed";
}

TEST(SlideCanvas, LiveZoomAreasFollowTheShownChange) {
    Shown s;
    Zoom& inSpan = s.add<Zoom>(40, 50);
    Zoom& sameChange = s.add<Zoom>(60, 70); // starts on the change shown at 45
    // Ends long before frame 45 and lies on change 0, so neither its span nor its change matches.
    Zoom& elsewhere = s.add<Zoom>(2, 5);
    // Has the same span as the first area and differs only in not being live, so a missing update
    // can have no other cause.
    Zoom& still = s.add<Zoom>(40, 50);
    still.isLive = false;
    for (Zoom* z : {&inSpan, &sameChange, &elsewhere, &still})
        s.slide->addZoomArea(z);
    s.at(45);
    slideCanvas(*s.slide).updateZoomAreas();
    EXPECT_EQ(inSpan.updates, 1);
    EXPECT_EQ(sameChange.updates, 1);
    EXPECT_EQ(elsewhere.updates, 0);
    EXPECT_EQ(still.updates, 0);
}

TEST(SlideCanvas, ObjectVisibilityAtSceneAndEventLevel) {
    Shown s;
    auto& early = s.add<TestShape>(1, 9);
    // Ends on frame 10 itself, the frame shown below: the last frame still counts as visible,
    // while the object before ends one frame too early.
    auto& now = s.add<TestShape>(5, 10);
    auto& owner = s.add<TestInteractive>(30, 40, uint8_t(kKindButton));
    // The event is judged at one frame before its playhead, here 19. An end at 19 therefore still
    // shows and an end at 18 does not.
    auto& endsBefore = s.add<TestShape>(1, 19); // event playhead 20 - 1
    auto& endsTooEarly = s.add<TestShape>(1, 18);
    auto& hidden = s.add<TestShape>(1, 30);
    auto& otherEvent = s.add<TestShape>(1, 30);
    owner.addEventObject(&endsBefore, 1);
    owner.addEventObject(&endsTooEarly, 1);
    owner.addEventObject(&hidden, 1);
    owner.addEventObject(&otherEvent, 3);
    hidden.setShownInEditor(false);
    owner.setEventPlayhead(20, 1);

    s.at(10);
    s.slide->updateObjectVisibility();
    EXPECT_FALSE(early.visible());
    EXPECT_TRUE(now.visible());
    EXPECT_FALSE(owner.visible());
    EXPECT_FALSE(endsBefore.visible()) << "children only show on their event";

    test::ScopedEditState edit(*s.slide);
    // From here on event 1 of the button is being edited, so its contents are judged by the
    // event's playhead and no longer by the scene frame.
    s.slide->setEventOwner(&owner);
    s.slide->setEventKind(1);
    s.slide->updateObjectVisibility();
    EXPECT_FALSE(now.visible());
    // Visible although frame 10 lies outside its own span of 30 to 40, because its event is open.
    EXPECT_TRUE(owner.visible());
    EXPECT_TRUE(endsBefore.visible());
    EXPECT_FALSE(endsTooEarly.visible());
    EXPECT_FALSE(hidden.visible());
    EXPECT_FALSE(otherEvent.visible());
}

TEST(SlideCanvas, ThumbnailKeepsTheRenderingsAspectInsideAMargin) {
    Shown s;
    // 1024 x 768: 134 / 1024 would make it 100.5 high, so 100 / 768 rules
    // and the picture is 133 x 100 at (2, 2).
    slideCanvas(*s.slide).updateThumbnail();
    const QImage& t = s.slide->thumbnail();
    ASSERT_EQ(t.size(), QSize(138, 104));
    EXPECT_FALSE(s.slide->thumbnailDirty());
    // The margin is white with zero alpha, which tells it apart from the opaque picture. The
    // picture covers columns 2 to 134 and rows 2 to 101, and the pixels checked sit on both sides
    // of these edges.
    EXPECT_EQ(pixel(t, 1, 1), 0x00FFFFFFu);
    EXPECT_EQ(pixel(t, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(pixel(t, 134, 101), 0xFF0000FFu);
    EXPECT_EQ(pixel(t, 135, 50), 0x00FFFFFFu);
    EXPECT_EQ(pixel(t, 60, 102), 0x00FFFFFFu);

    // 640 x 200: 134 wide, 42 high, centred at (2, 31).
    s.canvas.renderSize = {640, 200};
    // A clean thumbnail is not rendered again, so the new size would go unnoticed without this.
    s.slide->setThumbnailDirty(true);
    slideCanvas(*s.slide).updateThumbnail();
    EXPECT_EQ(pixel(s.slide->thumbnail(), 2, 31), 0xFF0000FFu);
    EXPECT_EQ(pixel(s.slide->thumbnail(), 2, 30), 0x00FFFFFFu);
    // 200 * 134 / 640 is 41.875, rounded to 42. Starting at row (104 - 42) / 2 = 31, the picture
    // ends at row 72, and column 135 is its last.
    EXPECT_EQ(pixel(s.slide->thumbnail(), 135, 72), 0xFF0000FFu);
    EXPECT_EQ(pixel(s.slide->thumbnail(), 135, 73), 0x00FFFFFFu);

    // Nothing rendered again while clean.
    const int renders = s.canvas.renders;
    slideCanvas(*s.slide).updateThumbnail();
    EXPECT_EQ(s.canvas.renders, renders);
}

TEST(SlideCanvas, FailedThumbnailRenderingStaysDirty) {
    Shown s;
    // A recognisable old picture, to show that a failed rendering neither clears nor replaces it.
    s.slide->thumbnail() = flat(138, 104, 0xFF123456u);
    s.canvas.renderWorks = false;
    slideCanvas(*s.slide).updateThumbnail();
    EXPECT_TRUE(s.slide->thumbnailDirty());
    EXPECT_EQ(pixel(s.slide->thumbnail(), 0, 0), 0xFF123456u);
}

TEST(SlideCanvas, StoredThumbnailIsTakenOnceAndDeleted) {
    Shown s;
    // The name begins with the scene's number, 4, and the file lies in the owner's folder; that is
    // how the scene finds it.
    const auto file = s.dir / "4th.sc51";
    ASSERT_TRUE(saveCompressedBitmap(flat(138, 104, 0xFFABCDEFu), file));
    slideCanvas(*s.slide).updateThumbnail();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(s.slide->thumbnailDirty());
    EXPECT_EQ(pixel(s.slide->thumbnail(), 0, 0), 0xFFABCDEFu);
    EXPECT_EQ(s.canvas.renders, 0);

    // A damaged file is dropped and the thumbnail rendered instead.
    test::writeFile(file, std::vector<uint8_t>{1, 2, 3});
    // Even a thumbnail marked clean is looked up in the file first, and the failed read leads to a
    // rendering in spite of the flag.
    s.slide->setThumbnailDirty(false);
    slideCanvas(*s.slide).updateThumbnail();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(s.canvas.renders, 1);
    EXPECT_EQ(pixel(s.slide->thumbnail(), 2, 2), 0xFF0000FFu);
}

TEST(SlideCanvas, ChangeImageShowsTheChosenKindsOfThatChange) {
    // The recorded cursor is needed to see whether the kind set controls it. The five objects are
    // listed in visibleAtRender in the order they are added here.
    WithCursor s;
    auto& inChange = s.add<TestShape>(30, 45); // change 1 spans 40..90
    auto& before = s.add<TestShape>(1, 39);
    auto& button = s.add<TestInteractive>(50, 60, uint8_t(kKindButton));
    auto& child = s.add<TestShape>(41, 60);
    auto& after = s.add<TestShape>(91, 95);
    button.addEventObject(&child, 1);
    // Hidden beforehand, so the rendering has to show it for a moment and then hide it again.
    inChange.setVisible(false);
    s.at(5);

    QImage out;
    TKKindSet kinds;
    kinds.set(kKindShape);
    // The last two arguments choose change 1 and its end. The visibility test is against the whole
    // span of the change, 40 to 90: the shape ending at 39 and the one starting at 91 both miss it
    // by one frame.
    ASSERT_TRUE(slideCanvas(*s.slide).renderChangeImage(out, kinds, 69, 52, 1, true));
    EXPECT_EQ(s.canvas.visibleAtRender, (std::vector<bool>{true, false, false, false, false}))
        << "shapes of the change only; no event children, no other kinds";
    EXPECT_EQ(out.size(), QSize(69, 52));
    EXPECT_EQ(pixel(out, 30, 30), 0xFF0000FFu) << "no cursor without kind 10";
    // The scene stays at the rendered change and frame and does not go back to frame 5; only the
    // objects' visibility is put back.
    EXPECT_EQ(s.slide->currentChange(), 1);
    EXPECT_EQ(s.slide->currentFrame(), 90) << "the change's end";
    EXPECT_FALSE(inChange.visible()) << "visibility restored";
    EXPECT_TRUE(before.visible() && button.visible() && child.visible() && after.visible());

    kinds.set(kKindCursorData);
    kinds.set(kKindButton);
    ASSERT_TRUE(slideCanvas(*s.slide).renderChangeImage(out, kinds, 10, 10, 0, false));
    // Change 0 spans frames 1 to 39, which the first shape, from 30 to 45, overlaps as well. The
    // button's kind is now chosen, but it starts at 50.
    EXPECT_EQ(s.canvas.visibleAtRender, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(pixel(out, 5, 5), 0xFFFF0000u) << "the cursor is drawn";
    EXPECT_EQ(s.slide->currentFrame(), 1) << "the change's start";

    // A size without width is refused.
    EXPECT_FALSE(slideCanvas(*s.slide).renderChangeImage(out, kinds, 0, 10, 0, false));
    s.canvas.renderWorks = false;
    EXPECT_FALSE(slideCanvas(*s.slide).renderChangeImage(out, kinds, 20, 20, 0, false));
    EXPECT_EQ(out.size(), QSize(10, 10)) << "untouched";
    // The visibility is put back after a failed rendering too.
    EXPECT_FALSE(inChange.visible());
}

// A character that poses by frame: its picture's width is the frame.
class Character : public TKSceneCharacter, public TKCanvasCharacter {
public:
    bool isShown() const override { return shown; }
    int32_t getLastFrame() const override { return 0; }
    std::filesystem::path getDataFileName() const override { return {}; }
    Status saveToFile() override { return {}; }
    Status loadFromFile() override { return {}; }
    Status saveForUndo() override { return {}; }
    Status loadForUndo() override { return {}; }
    // Also notes the smooth flag as it was during posing, since the caller may reset it before the
    // test can look.
    void renderFrame(int32_t frame) override {
        picture = flat(frame, 4, 0xFF00FF00u);
        smoothWhenPosed = isSmooth;
    }
    const QImage& bitmap() const override { return picture; }
    TFloatRect canvasRect() const override { return {10, 20, 110, 220}; }
    bool hasPreviewCallbacks() const override { return preview; }
    // Uses the frame number as the opacity, so a test can read from the canvas for which frame
    // this was called, or that it was not.
    void updateOpacity(int32_t frame) override { alpha = frame; }
    int32_t opacity() const override { return alpha; }
    bool smooth() const override { return isSmooth; }
    void setSmooth(bool v) override { isSmooth = v; }

    bool shown = true, preview = false, isSmooth = false, smoothWhenPosed = false;
    int32_t alpha = 255;
    QImage picture;
};

TEST(SlideCanvas, CharacterIsPosedForTheFrame) {
    Character* made = nullptr;
    // The factory is shared by all scenes. It has to be in place before Shown builds its scene and
    // is cleared right afterwards, so later scenes get no character. The scene owns the character
    // made; the pointer kept here only lets the test reach it.
    setSceneCharacterFactory([&](TKSlide&) {
        auto c = std::make_unique<Character>();
        made = c.get();
        return c;
    });
    Shown s;
    setSceneCharacterFactory({});
    ASSERT_NE(made, nullptr);
    Character& ch = *made;
    FakeCanvas& c = s.canvas;

    s.at(12);
    slideCanvas(*s.slide).showOnCanvas();
    EXPECT_TRUE(c.characterVisible);
    EXPECT_EQ(c.character.width(), 12);
    EXPECT_EQ(c.characterBounds, (TFloatRect{10, 20, 110, 220}));
    EXPECT_EQ(c.characterOpacity, 255) << "the opacity follows the frame only in playback";
    test::ScopedEditState edit(*s.slide);
    s.slide->setPlaying(true);
    slideCanvas(*s.slide).updateCharacterOnCanvas();
    EXPECT_EQ(c.characterOpacity, 12);
    ch.preview = true;
    // Another frame number makes the check meaningful: had the opacity been updated here, it would
    // read 13.
    s.at(13);
    slideCanvas(*s.slide).updateCharacterOnCanvas();
    EXPECT_EQ(c.characterOpacity, 12) << "a preview sets it itself";
    s.slide->setPlaying(false);

    // Change pictures render it smooth and put the flag back.
    QImage out;
    ASSERT_TRUE(slideCanvas(*s.slide).renderChangeImage(out, TKKindSet{}, 8, 6, 1, false));
    // The flag is true only while the picture is posed and false again afterwards, so a change
    // picture leaves no lasting mark on the character.
    EXPECT_TRUE(ch.smoothWhenPosed);
    EXPECT_FALSE(ch.smooth());
    EXPECT_EQ(c.character.width(), 40) << "posed at the change's start";

    ch.shown = false;
    slideCanvas(*s.slide).updateCharacterOnCanvas();
    EXPECT_FALSE(c.characterVisible);
}

TEST(SlideCanvas, MapPointBetweenViews) {
    Shown s; // 200 x 100
    struct Case {
        PixelRect from, to;
        TFloatPoint in, out;
    };
    // Points are measured from the centre of the shown picture. In the fourth case (50, 25) is
    // scene pixel (150, 75), the middle of the new view, and so becomes (0, 0).
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 0, 200, 100}, {10, -20}, {10, -20}},
        // The left half zoomed in: scene pixel 50 (centred -50) shows at 0.
        {{0, 0, 200, 100}, {0, 0, 100, 50}, {-50, -25}, {0, 0}},
        {{0, 0, 100, 50}, {0, 0, 200, 100}, {0, 0}, {-50, -25}},
        {{0, 0, 200, 100}, {100, 50, 200, 100}, {50, 25}, {0, 0}},
        // A view without extent leaves that axis alone.
        {{0, 0, 200, 100}, {40, 0, 40, 100}, {7, 8}, {7, 8}},
    };
    for (const Case& k : cases) {
        // The point is converted in place, so each row works on a copy of its input.
        TFloatPoint p = k.in;
        s.slide->mapPointBetweenViews(k.from, k.to, p);
        EXPECT_FLOAT_EQ(p.x, k.out.x);
        EXPECT_FLOAT_EQ(p.y, k.out.y);
    }
}

TEST(SlideCanvas, ObjectsFollowTheViewByTheirAnchors) {
    Shown s;
    const PixelRect full{0, 0, 200, 100};
    const PixelRect zoomed{0, 0, 100, 50}; // twice as large around (-50, -25)
    // Gives the objects the same bounds, so the differences in the results come from each kind's
    // anchor alone.
    auto attach = [](TKBase& o, const TFloatRect& b) {
        o.setAttached(true);
        o.setBounds(b);
    };
    auto& shape = s.add<TestShape>(10, 20);
    attach(shape, {-60, -30, -40, -20});
    auto& tail0 = s.add<Balloon>(10, 20, 0);
    attach(tail0, {-60, -30, -40, -20});
    auto& tail45 = s.add<Balloon>(10, 20, 45);
    attach(tail45, {-60, -30, -40, -20});
    auto& tail200 = s.add<Balloon>(10, 20, 200);
    attach(tail200, {-60, -30, -40, -20});
    auto& other = s.add<TestInteractive>(10, 20, uint8_t(kKindButton));
    attach(other, {-60, -30, -40, -20});
    auto& loose = s.add<TestShape>(10, 20);
    loose.setBounds({-60, -30, -40, -20});
    auto& later = s.add<TestShape>(50, 60);
    attach(later, {-60, -30, -40, -20});
    auto& blur = s.add<Blur>(10, 20);
    attach(blur, {-60, -30, -40, -20});

    // The frames run from 15, the last argument, to 30, the one before it. Objects spanning 10 to
    // 20 overlap this range and follow, although they start before it.
    s.slide->adjustObjectsToViewRect(full, zoomed, 30, 15);
    // Both corners are mapped, so the shape doubles from 20 x 10 to 40 x 20. The balloons and the
    // button move by a single anchor and keep their size.
    EXPECT_EQ(shape.bounds(), (TFloatRect{-20, -10, 20, 10})) << "both corners";
    EXPECT_EQ(tail0.bounds(), (TFloatRect{-60, -30, -40, -20})) << "angle 0 keeps its bounds";
    // Under the zoomed view x -> 2x + 100 and y -> 2y + 50.
    EXPECT_EQ(tail45.bounds(), (TFloatRect{-20, 0, 0, 10})) << "bottom-left (-60,-20)->(-20,10)";
    EXPECT_EQ(tail200.bounds(), (TFloatRect{0, -10, 20, 0})) << "top-right (-40,-30)->(20,-10)";
    EXPECT_EQ(other.bounds(), (TFloatRect{-10, -5, 10, 5})) << "centre (-50,-25)->(0,0)";
    EXPECT_EQ(loose.bounds(), (TFloatRect{-60, -30, -40, -20})) << "not attached";
    EXPECT_EQ(later.bounds(), (TFloatRect{-60, -30, -40, -20})) << "outside the frames";
    EXPECT_EQ(blur.applied, 1);

    // Equal views or an empty frame range change nothing.
    s.slide->adjustObjectsToViewRect(zoomed, zoomed, 30, 15);
    s.slide->adjustObjectsToViewRect(full, zoomed, 10, 15);
    // In the second call the range would run from 15 to 10 and is therefore empty; a repeated
    // mapping would have moved the button again.
    EXPECT_EQ(other.bounds(), (TFloatRect{-10, -5, 10, 5}));
    EXPECT_EQ(blur.applied, 1);
}

TEST(SlideCanvas, ViewToScenePointFollowsTheViewInEffect) {
    Shown s; // 200 x 100
    // The point is counted from the top left of the 200 x 100 picture and comes back relative to
    // its centre: 150 - 100 = 50 and 20 - 50 = -30.
    int x = 150, y = 20;
    s.slide->viewToScenePoint(5, x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, -30);

    TKViewTransform v = s.slide->baseTransform();
    v.viewRect = {100, 0, 200, 50}; // the top-right quarter, twice as large
    s.slide->transformation().add(10.0, 0, v);
    // Both values were overwritten by the call before, so they are set anew for each conversion.
    x = 150, y = 25;
    s.slide->viewToScenePoint(9, x, y);
    EXPECT_EQ(x, 50) << "before the key point";
    x = 150, y = 25;
    s.slide->viewToScenePoint(10, x, y);
    // The point (150, 25) is the centre of the view from (100, 0) to (200, 50), which takes effect
    // on frame 10 itself.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    PixelRect r{100, 0, 200, 50};
    s.slide->viewToSceneRect(12, r);
    // The view's own rectangle fills the whole picture: (100 - 150) * 2 = -100 on the left and (50
    // - 25) * 2 = 50 at the bottom.
    EXPECT_EQ(r, (PixelRect{-100, -50, 100, 50}));

    // Projected with the movie's camera: no turn, scale 1, offset 10 right.
    s.owner.width = 200;
    s.owner.height = 100;
    // The key point has to go, because its view would otherwise be in effect from frame 10 and
    // take the place of the base offset set next.
    s.slide->transformation().clear();
    s.slide->setOffset(10, 0);
    x = 150, y = 50;
    s.slide->projectPoint(3, x, y);
    // The result is still counted from the top left, unlike that of viewToScenePoint, so the
    // offset simply adds up: 150 + 10 = 160.
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 50);
}

} // namespace
} // namespace sc
