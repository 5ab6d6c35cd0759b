// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas_view.h"
#include "test_context.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "model/canvas/slide_canvas.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "qt_app.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sc {
namespace {

// Puts a slide with a small recording on the real canvas and checks where the recording and an
// object land in exports, the thumbnail and the change picture. The owner gives the slide its
// movie size, folder and canvas view. showOnCanvas() then connects the recording and the slide's
// layer list to the T3DScene, whose pixels the tests read back. Canvas, view and slide are built
// in that order and released in reverse.
class Owner : public TKSlideOwner {
public:
    const TKContext& context() const override { return test::testContext(); }
    std::filesystem::path workingFolder() const override { return folder; }
    int nextTempNumber() override { return ++temp; }
    int movieWidth() const override { return 320; }
    int movieHeight() const override { return 240; }
    T3DLayerCanvas* canvas() const override { return view; }

    std::filesystem::path folder;
    int temp = 0;
    // Borrowed from the fixture, which sets it before building the slide and keeps the view alive
    // until the slide is gone.
    T3DLayerCanvas* view = nullptr;
};

// An object whose look is a picture of its own.
class Picture : public TKBase {
public:
    explicit Picture(TKObjectScene& scene) : TKBase(scene) { setKind(kKindImage); }
};

QImage quarters(int w, int h) {
    QImage img = newBitmap(w, h);
    // Four different colours make a flipped or turned picture show up. With an odd size, the
    // middle row or column belongs to the lower or right half.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] =
                y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u)
                          : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return img;
}

QImage flat(int w, int h, uint32_t c) {
    QImage img = newBitmap(w, h);
    img.fill(c);
    return img;
}

::testing::AssertionResult near(const QImage& img, int x, int y, uint32_t want, int tolerance) {
    const QRgb got = img.pixel(x, y);
    if (std::abs(qRed(got) - qRed(want)) <= tolerance &&
        std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
        std::abs(qBlue(got) - qBlue(want)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

void keep(const QImage& img, const std::string& name) {
    test::TempDir dir;
    const auto path = dir / name;
    ASSERT_TRUE(img.save(QString::fromStdString(path.string())));
    test::keepArtifact(path, name);
}

// A 160 x 120 recording of two changes (frames 1 and 30) in a 320 x 240
// movie, on the real canvas.
class SceneOnCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        test::application(true);
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        canvas->setFrameSize(320, 240);
        view = std::make_unique<TSceneCanvasView>(*canvas);
        owner.folder = dir.path();
        owner.view = view.get();
        slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(1);
        TKFMFile& fm = slide->frames();
        fm.setFileName((dir.path() / "1").string());
        // The last argument is the frame from which a picture shows: the quarters from 1, flat
        // yellow from 30.
        ASSERT_TRUE(fm.addFrame(quarters(160, 120), 1, 1.0));
        ASSERT_TRUE(fm.addFrame(flat(160, 120, 0xFFFFFF00u), 1, 30.0));
        slide->setLength(60);
    }
    // Also runs after a skipped SetUp, where reset() on the empty pointers does nothing.
    void TearDown() override {
        // Objects free their tiles through the canvas; the canvas goes last.
        slide.reset();
        view.reset();
        canvas.reset();
    }

    test::TempDir dir;
    Owner owner;
    std::unique_ptr<T3DScene> canvas;
    std::unique_ptr<TSceneCanvasView> view;
    std::unique_ptr<TKSlide> slide;
};

TEST_F(SceneOnCanvas, BackgroundAndLayerLandWhereTheSceneSays) {
    auto object = std::make_unique<Picture>(*slide);
    // Taken before the move, which leaves object null; from then on the slide owns the Picture.
    Picture& picture = *object;
    slide->adoptObject(std::move(object));
    picture.setStartFrame(1);
    picture.setEndFrame(60);
    picture.setImage(flat(40, 20, 0xFFFF00FFu));
    // Frame centre origin, y down: frame pixels 200..239 x 70..89.
    picture.setBounds({40, -50, 80, -30});
    picture.render();
    // 20 pixels right and 10 up from the frame centre (offsets are y up).
    slide->setOffset(20, 10);

    // Frame 5 comes before the change at 30, so the recording shows the quarters.
    slide->setCurrentFrame(5);
    slideCanvas(*slide).showOnCanvas();
    slide->updateObjectVisibility();
    // The canvas uses the slide's own list, so a later change of visibility reaches it without
    // another showOnCanvas().
    EXPECT_EQ(canvas->layers(), &slide->layers());
    EXPECT_TRUE(canvas->hasBackground());
    EXPECT_EQ(canvas->viewRect(), (TFloatRect{0, 0, 160, 120}));

    QImage out;
    ASSERT_TRUE(view->renderToBitmap(out));
    keep(out, "scene_on_canvas.png");
    ASSERT_EQ(out.size(), QSize(320, 240));
    // The recording covers (100, 50) to (260, 170).
    EXPECT_TRUE(near(out, 105, 55, 0xFFFF0000u, 2)) << "red quarter";
    // The quarters meet at (180, 110), the frame centre (160, 120) moved by the offset.
    EXPECT_TRUE(near(out, 245, 55, 0xFF00FF00u, 2)) << "green quarter";
    EXPECT_TRUE(near(out, 105, 165, 0xFF0000FFu, 2)) << "blue quarter";
    EXPECT_TRUE(near(out, 245, 165, 0xFFFFFFFFu, 2)) << "white quarter";
    EXPECT_TRUE(near(out, 97, 55, 0xFF000000u, 2)) << "left of the recording";
    EXPECT_TRUE(near(out, 105, 47, 0xFF000000u, 2)) << "above the recording";
    // The slide's offset moves the recording but not the object. Moved along, the object would
    // cover rows 60 to 79 and miss this pixel.
    EXPECT_TRUE(near(out, 220, 80, 0xFFFF00FFu, 2)) << "the object";
    EXPECT_TRUE(near(out, 198, 80, 0xFF00FF00u, 2)) << "beside the object";

    // An object out of its time is not drawn.
    slide->setCurrentFrame(61);
    // Brings the layers in line with the new frame before the export; 61 is one past the object's
    // end frame. The recording stays, so its green quarter appears where the object was.
    slide->updateObjectVisibility();
    ASSERT_TRUE(view->renderToBitmap(out));
    EXPECT_TRUE(near(out, 220, 80, 0xFF00FF00u, 2));
}

TEST_F(SceneOnCanvas, ThumbnailAndChangePicture) {
    slideCanvas(*slide).showOnCanvas();
    slideCanvas(*slide).updateThumbnail();
    const QImage& thumb = slide->thumbnail();
    keep(thumb, "scene_thumbnail.png");
    ASSERT_EQ(thumb.size(), QSize(138, 104));
    EXPECT_FALSE(slide->thumbnailDirty());
    // 320 x 240 at 100 / 240: 133 x 100 at (2, 2), the recording in the middle
    // half of it.
    EXPECT_EQ(qAlpha(thumb.pixel(1, 50)), 0);
    // The scaled movie fills columns 2 to 134 and rows 2 to 101; columns 1 and 135, just outside,
    // must stay transparent.
    EXPECT_EQ(qAlpha(thumb.pixel(2, 50)), 255);
    EXPECT_EQ(qAlpha(thumb.pixel(134, 101)), 255);
    EXPECT_EQ(qAlpha(thumb.pixel(135, 50)), 0);
    // The recording covers 80..239 x 60..179 of the movie. Times 100 / 240 plus 2, that is about
    // 35..102 x 27..77, with the quarters meeting near (69, 52).
    EXPECT_TRUE(near(thumb, 45, 35, 0xFFFF0000u, 12)) << "red quarter";
    EXPECT_TRUE(near(thumb, 93, 75, 0xFFFFFFFFu, 12)) << "white quarter";
    EXPECT_TRUE(near(thumb, 10, 10, 0xFF000000u, 12)) << "frame fill";

    QImage change;
    TKKindSet kinds;
    // Index 1 is the second change, as counting starts at 0. At 160 x 120 the movie is halved, so
    // the yellow recording covers 40..119 x 30..89 and (10, 10) is frame fill.
    ASSERT_TRUE(slideCanvas(*slide).renderChangeImage(change, kinds, 160, 120, 1, false));
    keep(change, "scene_change.png");
    ASSERT_EQ(change.size(), QSize(160, 120));
    EXPECT_TRUE(near(change, 80, 60, 0xFFFFFF00u, 2)) << "the second change";
    EXPECT_TRUE(near(change, 10, 10, 0xFF000000u, 2));
    EXPECT_EQ(slide->currentChange(), 1);
}

} // namespace
} // namespace sc
