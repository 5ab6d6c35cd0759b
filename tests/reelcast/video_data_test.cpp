// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/video_data.h"

#include "test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace sc::reelcast {
namespace {

// A new QImage has undefined pixels, so the fill is what makes two pictures of one colour compare
// equal.
QImage solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The 49 repeats add no record, so the last stored time stays 0 although pictures were added up to
// time 49.
TEST(VideoData, AStaticMovieStoresOneKeyPicture) {
    test::TempDir dir;
    TVideoData store((dir / "_rec").string());
    const QImage still = solid(64, 48, qRgb(10, 20, 30));
    for (int t = 0; t < 50; ++t)
        ASSERT_TRUE(store.addFrame(still, -1, t)) << store.error();
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].kind, FrameRecord::kKey);
    store.setExtraFrames(1);
    EXPECT_EQ(store.timeCount(), 2); // max(1, round(0)) + 1
}

// Pins the gap from both sides. Columns 11 to 14 lie between the first pair and are bridged;
// columns 31 to 36 lie between the second pair and split it into two rectangles.
TEST(VideoData, ChangesCloserThanSixPixelsShareARectangle) {
    test::TempDir dir;
    TVideoData store((dir / "_rec").string());
    QImage picture = solid(64, 48, qRgb(0, 0, 0));
    ASSERT_TRUE(store.addFrame(picture, -1, 0));
    picture.setPixel(10, 5, qRgb(255, 0, 0));
    picture.setPixel(15, 5, qRgb(255, 0, 0)); // four equal columns between
    ASSERT_TRUE(store.addFrame(picture, -1, 1));
    ASSERT_EQ(store.records()[1].rects.size(), 1u);
    EXPECT_EQ(store.records()[1].kind, FrameRecord::kDelta);
    // Each delta is taken against the picture before it. The red pixels are unchanged by now and
    // add no rectangle of their own.
    picture.setPixel(30, 20, qRgb(0, 255, 0));
    picture.setPixel(37, 20, qRgb(0, 255, 0)); // six equal columns between
    ASSERT_TRUE(store.addFrame(picture, -1, 2));
    EXPECT_EQ(store.records()[2].rects.size(), 2u);
}

// The first store is gone before the second one opens the same base name, so what is read back can
// come only from the files.
TEST(VideoData, PicturesComeBackFromTheFilesAsTheyWere) {
    test::TempDir dir;
    const std::string base = (dir / "_rec").string();
    std::vector<QImage> pictures;
    {
        TVideoData store(base);
        QImage picture = solid(200, 150, qRgb(40, 40, 200));
        for (int i = 0; i < 40; ++i) {
            QPainter painter(&picture);
            painter.fillRect(i * 4, 20 + (i % 7) * 10, 30, 25, QColor::fromHsv(i * 9, 200, 220));
            // Painting must be finished before the image is copied and stored.
            painter.end();
            pictures.push_back(picture.copy());
            ASSERT_TRUE(store.addFrame(picture, -1, i * 2)) << store.error();
        }
        store.setExtraFrames(1);
        ASSERT_TRUE(store.saveIndex()) << store.error();
    }
    TVideoData store(base);
    ASSERT_TRUE(store.loadIndex()) << store.error();
    ASSERT_EQ(store.records().size(), 40u);
    // The last picture has time 39 * 2 = 78, and the one extra frame makes 79.
    EXPECT_EQ(store.timeCount(), 79);
    // Backwards and forwards, each picture exactly as it was added.
    for (int i : {39, 0, 17, 18, 5, 38, 39}) {
        QImage out;
        // The order jumps on purpose. Going from 39 to 0 or from 18 to 5 asks for a picture before
        // the current one, while 17 to 18 and 38 to 39 are single steps forward.
        ASSERT_TRUE(store.getFrame(out, i)) << store.error();
        EXPECT_EQ(out, pictures[size_t(i)]) << "picture " << i;
    }
    QImage shown;
    ASSERT_TRUE(store.getFrameAtTime(shown, 7)); // between records 3 (t 6) and 4 (t 8)
    EXPECT_EQ(shown, pictures[3]);
    ASSERT_TRUE(store.getFrameAtTime(shown, 500)); // past the end: the last
    EXPECT_EQ(shown, pictures[39]);
    // Index 40 is one past the last record. That counts as no error: the call succeeds and hands
    // back a null image.
    EXPECT_TRUE(store.getFrame(shown, 40));
    EXPECT_TRUE(shown.isNull());
}

// Changed area adds up over the deltas since the key picture, although no single step comes near
// the limit.
TEST(VideoData, AKeyPictureFollowsOnceNineteenPercentOfAScreenChanged) {
    test::TempDir dir;
    TVideoData store((dir / "_rec").string());
    QImage picture = solid(1024, 768, qRgb(0, 0, 0));
    ASSERT_TRUE(store.addFrame(picture, -1, 0));
    // Each step changes a 256 x 128 band (4.2% of 1024 x 768): after four
    // changed pictures 16.7% changed, after five 20.8%.
    for (int i = 0; i < 6; ++i) {
        // The unnamed painter is destroyed at the end of this statement, so the band is complete
        // before the picture is added.
        QPainter(&picture).fillRect(0, i * 128, 256, 128, Qt::white);
        ASSERT_TRUE(store.addFrame(picture, -1, i + 1));
    }
    std::vector<int> kinds;
    for (const FrameRecord& r : store.records())
        kinds.push_back(r.kind);
    // Kind 0 is a key picture and 1 a delta. The fifth change brings the sum to 20.8% but is still
    // stored as a delta; the picture after it becomes the key.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 1, 1, 1, 1, 0}));
    // A new size always starts a key picture.
    ASSERT_TRUE(store.addFrame(solid(100, 100, qRgb(1, 2, 3)), -1, 8));
    EXPECT_EQ(store.records().back().kind, FrameRecord::kKey);
}

// The four colours differ, so each picture is stored and only the times are at stake. They go in
// as 0, 5, 3, 5 and come back as 0, 3, 5, 6: the early one is sorted in, and the repeated 5 moves
// on to 6.
TEST(VideoData, TheIndexFileHasItsHeaderAndOrderedTimes) {
    test::TempDir dir;
    const std::string base = (dir / "_rec").string();
    {
        TVideoData store(base);
        ASSERT_TRUE(store.addFrame(solid(8, 8, qRgb(1, 1, 1)), -1, 0));
        ASSERT_TRUE(store.addFrame(solid(8, 8, qRgb(2, 2, 2)), -1, 5));
        ASSERT_TRUE(
            store.addFrame(solid(8, 8, qRgb(3, 3, 3)), -1, 3)); // earlier than the one before
        ASSERT_TRUE(store.addFrame(solid(8, 8, qRgb(4, 4, 4)), -1, 5)); // the same frame
        ASSERT_TRUE(store.saveIndex());
    }
    const std::vector<uint8_t> index = test::readFile(dir / "_rec.sc60h");
    // Guards the fixed positions read below.
    ASSERT_GE(index.size(), 20u);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 5), "SC60H");
    EXPECT_EQ(index[5], 7);
    EXPECT_EQ(index[6], 1);
    EXPECT_EQ(index[7], 0);
    EXPECT_EQ(index[8], 1); // format version 1
    TVideoData store(base);
    ASSERT_TRUE(store.loadIndex());
    std::vector<double> times;
    for (const FrameRecord& r : store.records())
        times.push_back(r.time);
    EXPECT_EQ(times, (std::vector<double>{0, 3, 5, 6}));
}

// Each damaged file is made from the same good index and read by a new store, so no case depends
// on what an earlier failure left behind.
TEST(VideoData, DamagedIndexAndBlocksAreRefused) {
    test::TempDir dir;
    const std::string base = (dir / "_rec").string();
    {
        TVideoData store(base);
        ASSERT_TRUE(store.addFrame(solid(16, 16, qRgb(9, 9, 9)), -1, 0));
        ASSERT_TRUE(store.saveIndex());
    }
    std::vector<uint8_t> index = test::readFile(dir / "_rec.sc60h");
    // A record count far beyond the bytes.
    std::vector<uint8_t> huge = index;
    // The count is stored low byte first, so these four bytes read as 0x7FFFFFFF, over two billion
    // records in a file that holds one.
    huge[16] = 0xFF;
    huge[17] = 0xFF;
    huge[18] = 0xFF;
    huge[19] = 0x7F;
    test::writeFile(dir / "_rec.sc60h", huge);
    TVideoData a(base);
    EXPECT_FALSE(a.loadIndex());
    // A picture size that does not match its block.
    std::vector<uint8_t> wrong = index;
    // The first 20 bytes end with the record count, and the width lies 18 bytes into the first
    // record, at offset 38. The picture is really 16 pixels wide.
    wrong[8 + 12 + 1 + 8 + 4 + 4 + 1] = 200; // width
    test::writeFile(dir / "_rec.sc60h", wrong);
    TVideoData b(base);
    // Loading the index does not compare sizes with the blocks. The mismatch shows only when the
    // picture is fetched.
    ASSERT_TRUE(b.loadIndex());
    QImage out;
    EXPECT_FALSE(b.getFrame(out, 0));
    EXPECT_FALSE(b.error().empty());
    // Two bytes are too short even for the signature.
    test::writeFile(dir / "_rec.sc60h", std::vector<uint8_t>{'X', 'Y'});
    TVideoData c(base);
    EXPECT_FALSE(c.loadIndex());
}

// Cropping leaves 640 - 40 by 480 - 20, which is 600 x 460. Rounding up to multiples of 16 gives
// 608 x 464, and the spare 8 columns and 4 rows are shared equally between opposite sides as black
// bars.
TEST(FrameFinish, CropAndPaddingForTheMp4Multiple) {
    FrameFinish f;
    f.cropTop = 10;
    f.cropBottom = 10;
    f.cropLeft = 20;
    f.cropRight = 20;
    QImage picture = solid(640, 480, qRgb(200, 100, 50));
    picture.setPixel(20, 10, qRgb(1, 2, 3)); // the first pixel that stays
    EXPECT_EQ(croppedSize(picture.size(), f), QSize(600, 460));
    f.widthMultiple = f.heightMultiple = 16;
    EXPECT_EQ(finishedSize(picture.size(), f), QSize(608, 464));
    const QImage out = finishFrame(picture, f);
    ASSERT_EQ(out.size(), QSize(608, 464));
    EXPECT_EQ(out.pixel(3, 100), qRgb(0, 0, 0));
    // Source pixel (20, 10) becomes (0, 0) after the crop and moves by the bars of 4 and 2.
    EXPECT_EQ(out.pixel(4, 2), qRgb(1, 2, 3));
    EXPECT_EQ(out.pixel(100, 1), qRgb(0, 0, 0));
    // The last picture pixel is at 4 + 599 and 2 + 459; one column further the right bar begins.
    EXPECT_EQ(out.pixel(603, 461), qRgb(200, 100, 50));
    EXPECT_EQ(out.pixel(604, 461), qRgb(0, 0, 0));
}

// The two crops add up to exactly the width of 640, the smallest amount that leaves nothing.
TEST(FrameFinish, CropsThatLeaveNoPictureGiveNone) {
    FrameFinish f;
    f.cropLeft = 320;
    f.cropRight = 320;
    EXPECT_TRUE(croppedSize(QSize(640, 480), f).isEmpty());
    EXPECT_TRUE(finishFrame(solid(640, 480, 0), f).isNull());
}

TEST(FrameFinish, WatermarkCornersAndTransparency) {
    FrameFinish f;
    // The default corner is the bottom right with a margin of 5: 640 - 100 - 5 = 535 and 480 - 50
    // - 5 = 425.
    EXPECT_EQ(watermarkPosition(QSize(640, 480), QSize(100, 50), f), QPoint(535, 425));
    f.corner = WatermarkCorner::LeftTop;
    EXPECT_EQ(watermarkPosition(QSize(640, 480), QSize(100, 50), f), QPoint(5, 5));
    f.corner = WatermarkCorner::RightTop;
    EXPECT_EQ(watermarkPosition(QSize(640, 480), QSize(100, 50), f), QPoint(535, 5));
    f.corner = WatermarkCorner::LeftBottom;
    EXPECT_EQ(watermarkPosition(QSize(640, 480), QSize(100, 50), f), QPoint(5, 425));

    QImage mark = solid(10, 10, qRgb(255, 0, 255));
    mark.setPixel(5, 5, qRgb(0, 255, 0));
    f.watermark = mark;
    f.corner = WatermarkCorner::LeftTop;
    // With no margin the mark starts at (0, 0), so a pixel has the same coordinates in the mark
    // and in the result.
    f.watermarkX = f.watermarkY = 0;
    f.transparent = true;
    const QImage out = finishFrame(solid(20, 20, qRgb(0, 0, 0)), f);
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 0)); // the key colour is left out
    EXPECT_EQ(out.pixel(5, 5), qRgb(0, 255, 0));
    // With transparency off the magenta pixels are drawn as well, so (1, 1) now shows the blend.
    f.transparent = false;
    f.opacity = 128;
    const QImage half = finishFrame(solid(20, 20, qRgb(0, 0, 0)), f);
    // Red 255 at opacity 128 over black comes to about 128; the tolerance of 2 allows for
    // rounding.
    EXPECT_NEAR(qRed(half.pixel(1, 1)), 128, 2);
}

} // namespace
} // namespace sc::reelcast
