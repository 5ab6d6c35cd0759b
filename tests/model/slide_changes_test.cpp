// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "model/key_strokes_collection.h"
#include "model/object_undo_list.h"
#include "model/transform_points.h"
#include "slide_test_support.h"
#include "stored_edit_state.h"
#include "test_support.h"

#include <cstring>
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// Checks what happens to a scene when one of its recorded pictures is replaced or deleted, and
// when the recording is fitted into the movie. Scene builds a slide with a recording in a
// temporary folder, and its owner counts the reported modifications. The tests select a change
// first, because replacing and deleting work on the current one. They then decode the remaining
// changes and compare pixels, since a change may be stored relative to the one before it. Failing
// calls are checked for a message and for pictures that stay as they were.
class CountingOwner : public TestOwner {
public:
    void projectModified() override { ++modifiedCalls; }
    int modifiedCalls = 0;
};

// Kind 18: an object that registers as one of the scene's zoom areas.
class ZoomArea : public TKBase {
public:
    explicit ZoomArea(TKObjectScene& scene) : TKBase(scene) { setKind(kKindZoomArea); }
};

// Kind 4 with a tail.
class TailedBalloon : public TKBase, public TKTailedObject {
public:
    TailedBalloon(TKObjectScene& scene, int32_t angle) : TKBase(scene), angle(angle) {
        setKind(kKindBalloon);
    }
    // The angle decides which corner of the balloon stays with its target when the recording is
    // fitted.
    int32_t tailAngle() const override { return angle; }
    int32_t angle;
};

QImage flat(int w, int h, uint32_t colour) {
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

// The picture is taken by value and detaches on the first write, so the caller's copy keeps its
// pixels. QRect's right and bottom are inclusive, hence <=: QRect(5, 5, 10, 10) paints columns 5
// to 14. Pixels must be 32 bits wide.
QImage painted(QImage img, const QRect& r, uint32_t colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour;
    return img;
}

// Sizes are compared first, so that each row exists in both pictures. Then width * 4 bytes of each
// row are compared, which assumes 32-bit pixels and leaves out any padding.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// A scene whose recording has the given pictures at frames 1, 10, 20...
struct Scene {
    test::TempDir dir;
    CountingOwner owner;
    // Declared after the folder and the owner, so the slide is destroyed while both still exist.
    std::unique_ptr<TKSlide> slide;
    std::vector<QImage> pictures;

    explicit Scene(std::vector<QImage> shots) : pictures(std::move(shots)) {
        owner.folder = dir.path();
        slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(3);
        TKFMFile& fm = slide->frames();
        fm.setFileName((dir.path() / "3").string());
        // The first picture is at frame 1 and not 0; the next ones follow at 10 and 20.
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_TRUE(fm.addFrame(pictures[i], 1, i == 0 ? 1.0 : 10.0 * double(i)));
        fm.setExtraFrames(10);
    }
    QImage change(int index) {
        QImage out;
        EXPECT_TRUE(slide->getChangeImage(out, index));
        return out;
    }
};

// Each picture is painted on top of the one before, so neighbouring changes differ in one small
// rectangle and the last one contains both.
std::vector<QImage> threeShots() {
    const QImage a = flat(64, 48, 0xFF204060u);
    const QImage b = painted(a, QRect(5, 5, 10, 10), 0xFFFF0000u);
    const QImage c = painted(b, QRect(30, 20, 8, 8), 0xFF00FF00u);
    return {a, b, c};
}

TEST(SlideChanges, ReplacingTheCurrentChangeImage) {
    Scene sc(threeShots());
    // Gives change 1 some cached data, so that the test can see the replacement throw it away.
    sc.slide->frames().records()[1].swfCache.writeInteger(1);
    sc.slide->frames().records()[1].swfPartCount = 1;
    sc.slide->keystrokes().add();
    sc.slide->setCurrentChange(1);
    const QImage picture = painted(sc.pictures[1], QRect(0, 40, 64, 8), 0xFF0000FFu);
    const auto file = sc.dir.path() / "new.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));

    std::string error;
    ASSERT_TRUE(test::isOk(sc.slide->replaceChangeImage(file)));
    EXPECT_TRUE(samePixels(sc.change(1), picture));
    EXPECT_TRUE(samePixels(sc.change(2), sc.pictures[2])); // re-encoded against it
    EXPECT_EQ(sc.slide->frames().records()[1].swfCache.size(), 0);
    // The owner is told the number of the scene whose output is out of date, here the 3 set in
    // Scene.
    EXPECT_EQ(sc.owner.staleScenes, (std::vector<uint16_t>{3}));
    EXPECT_EQ(sc.slide->keystrokes().count(), 0);
    EXPECT_EQ(sc.owner.modifiedCalls, 1);

    // A file that is no picture changes nothing, and says so.
    test::writeFile(sc.dir.path() / "bad.png", std::vector<uint8_t>{1, 2, 3});
    error = sc.slide->replaceChangeImage(sc.dir.path() / "bad.png").message();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(samePixels(sc.change(1), picture));
    EXPECT_EQ(sc.owner.modifiedCalls, 2);
}

TEST(SlideChanges, DeletingTheCurrentChange) {
    Scene sc(threeShots());
    // Frame 12 lies between the changes at 10 and 20, so it shows the one about to be deleted.
    sc.slide->setCurrentFrame(12);
    sc.slide->setCurrentChange(1);
    std::string error;
    ASSERT_TRUE(test::isOk(sc.slide->deleteCurrentChange()));
    ASSERT_EQ(sc.slide->frames().count(), 2);
    EXPECT_EQ(sc.slide->currentChange(), 0); // frame 12 now shows the first change
    // The former change 2 has moved down to index 1. It must still decode to the same picture
    // although the change before it is gone.
    EXPECT_TRUE(samePixels(sc.change(1), sc.pictures[2]));
    EXPECT_EQ(sc.owner.modifiedCalls, 1);
    EXPECT_FALSE(sc.slide->isBlank());
}

TEST(SlideChanges, FailedDeleteChangesNothing) {
    Scene sc(threeShots());
    // The change after the deleted one cannot be decoded: its block is gone.
    sc.slide->releaseImageCache();
    // With the image cache emptied and the file closed, the deletion has to read from the
    // shortened file. The cut is at the start of record 2, so changes 0 and 1 stay whole.
    sc.slide->frames().closeDataFile();
    std::filesystem::resize_file(sc.slide->frames().dataFilePath(),
                                 uint64_t(sc.slide->frames().records()[2].offset));
    sc.slide->setCurrentChange(1);
    std::string error;
    error = sc.slide->deleteCurrentChange().message();
    EXPECT_FALSE(error.empty());
    // The count, the current change and the modification counter are all as before, so the failure
    // must be noticed before anything is removed.
    EXPECT_EQ(sc.slide->frames().count(), 3);
    EXPECT_EQ(sc.slide->currentChange(), 1);
    EXPECT_EQ(sc.owner.modifiedCalls, 0);

    // Nothing to delete in a scene without recording.
    Scene blank({});
    error = blank.slide->deleteCurrentChange().message();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(blank.owner.modifiedCalls, 0);
}

TEST(SlideChanges, DeletingTheLastChangeClearsWhatFollowedTheRecording) {
    // There is a single picture, so deleting it leaves the scene without a recording.
    Scene sc({flat(64, 48, 0xFF808080u)});
    TKSlide& slide = *sc.slide;
    // adoptObject hands the object over to the scene, while addZoomArea enters the same pointer in
    // a second list. Both must let go of it when it is deleted.
    auto* zoom = static_cast<ZoomArea*>(slide.adoptObject(std::make_unique<ZoomArea>(slide)));
    slide.addZoomArea(zoom);
    auto* shape = TKBase::construct<TestShape>(slide);
    shape->setAttached(true);
    test::ScopedEditState edit(slide);
    edit.putOnClipboard({zoom}, false);
    slide.transformation().add(5.0, 0, slide.baseTransform());
    slide.cursors().addGroup()->addPoint(10, 10, 1.0f, 0, 3.0);
    // This entry refers to an object that survives, and still the whole object undo list is
    // expected to be emptied.
    slide.objectUndo().addMove(*shape, {0, 0, 10, 10}, false, {5, 5, 15, 15});
    ASSERT_EQ(slide.objectUndo().count(), 1);
    slide.selectObject(shape);

    ASSERT_TRUE(slide.deleteCurrentChange());
    EXPECT_TRUE(slide.isBlank());
    EXPECT_TRUE(slide.zoomAreas().empty());
    EXPECT_EQ(slide.layers().count(), 1);
    // The zoom area is deleted with the recording. The shape stays, but it is no longer attached
    // to anything.
    EXPECT_EQ(slide.layers().getItem(0), shape);
    EXPECT_FALSE(shape->attached());
    EXPECT_EQ(edit.clipboard, std::vector<TKBase*>{nullptr});
    EXPECT_EQ(slide.transformation().count(), 0);
    EXPECT_EQ(slide.cursors().groupCount(), 0);
    EXPECT_EQ(slide.objectUndo().count(), 0);
    // The selection is cleared too, even though the selected shape still exists.
    EXPECT_EQ(slide.currentObject(), nullptr);
    std::string why;
    EXPECT_TRUE(test::isOk(slide.checkConsistency()));
}

TEST(SlideChanges, FittingTheRecordingIntoTheMovie) {
    {
        SCOPED_TRACE("1280 x 720 into 640 x 480, top");
        Scene sc({flat(1280, 720, 0xFF000000u)});
        TKSlide& slide = *sc.slide;
        auto* shape = TKBase::construct<TestShape>(slide);
        shape->setBounds({-100, -50, 100, 50});
        shape->setEndFrame(30);
        auto* balloon = static_cast<TailedBalloon*>(
            slide.adoptObject(std::make_unique<TailedBalloon>(slide, 45)));
        // One corner is mapped and the size of 40 x 20 is kept, so the top becomes -50 - 20 = -70.
        balloon->setBounds({0, 0, 40, 20});
        balloon->setEndFrame(30);
        auto* attached = TKBase::construct<TestShape>(slide);
        attached->setBounds({1, 2, 3, 4});
        attached->setAttached(true);
        slide.transformation().add(5.0, 0, slide.baseTransform());

        // The scale is the smaller of 640 / 1280 = 0.5 and 480 / 720 = 0.67. The height becomes
        // 360, and half of the remaining 120 gives the vertical offset of 60.
        slide.fitRecording(2);
        EXPECT_FLOAT_EQ(slide.scale(), 0.5f);
        EXPECT_FLOAT_EQ(slide.offsetX(), 0.0f);
        EXPECT_FLOAT_EQ(slide.offsetY(), 60.0f);
        // x' = x * 0.5, y' = y * 0.5 - 60; shapes map both corners.
        EXPECT_EQ(shape->bounds(), (TFloatRect{-50, -85, 50, -35}));
        // A tail at 45 degrees keeps the bottom-left corner: (0, 20) -> (0, -50).
        EXPECT_EQ(balloon->bounds(), (TFloatRect{0, -70, 40, -50}));
        // An attached object is left out of the mapping and keeps its bounds.
        EXPECT_EQ(attached->bounds(), (TFloatRect{1, 2, 3, 4}));
        // The stored transformation points get the new scale and offset as well; otherwise the
        // view would jump back at frame 5.
        const TKTransformationPoint& point = *slide.transformation().getItem(0);
        EXPECT_FLOAT_EQ(point.scale(), 0.5f);
        EXPECT_FLOAT_EQ(point.offsetY(), 60.0f);
        EXPECT_TRUE(slide.thumbnailDirty());

        // The scale is put back to 1 first, so the 0.5 below must have been worked out again from
        // the recorded size.
        slide.setScale(1.0f);
        slide.fitRecordingScale();
        EXPECT_FLOAT_EQ(slide.scale(), 0.5f);
    }

    // 400 x 400 stays at scale 1 in 640 x 480; each alignment's offsets.
    const int expected[9][2] = {{0, 0},     {-120, 40}, {0, 40},     {120, 40}, {120, 0},
                                {120, -40}, {0, -40},   {-120, -40}, {-120, 0}};
    // The movie leaves 640 - 400 = 240 free across and 480 - 400 = 80 down. The offsets are half
    // of that, 120 and 40, or 0 where the recording is centred on that axis.
    for (int alignment = 0; alignment < 9; ++alignment) {
        SCOPED_TRACE(alignment);
        Scene sc({flat(400, 400, 0xFFFFFFFFu)});
        sc.slide->fitRecording(alignment);
        // A recording smaller than the movie is not enlarged: the scale stays 1 although 480 / 400
        // = 1.2 would fit.
        EXPECT_FLOAT_EQ(sc.slide->scale(), 1.0f);
        EXPECT_FLOAT_EQ(sc.slide->offsetX(), float(expected[alignment][0]));
        EXPECT_FLOAT_EQ(sc.slide->offsetY(), float(expected[alignment][1]));
    }
}

} // namespace
} // namespace sc
