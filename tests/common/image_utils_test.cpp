// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/image_utils.h"

#include "test_support.h"

#include <QImageReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace sc;
namespace fs = std::filesystem;

namespace {

QRgb px(const QImage& img, int x, int y) {
    return img.pixel(x, y);
}

QImage filled(int w, int h, QRgb value) {
    QImage img = newBitmap(w, h);
    img.fill(value);
    return img;
}

// A small picture with distinct colours and a transparent corner.
QImage samplePicture() {
    // Red splits left from right, green top from bottom, and blue alternates by column. That makes
    // eight colours, nine with the corner, few enough for a GIF palette of 256 to hold without
    // loss.
    QImage img = newBitmap(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, qRgba(x < 8 ? 255 : 0, y < 4 ? 200 : 40, x % 2 ? 90 : 10, 255));
    // Clear but coloured, so a step that drops the colour under a zero alpha shows up when the
    // saved picture is compared.
    img.setPixel(0, 0, qRgba(12, 34, 56, 0));
    return img;
}

} // namespace

TEST(ImageUtils, MakeColorTransparent) {
    QImage img = filled(3, 1, 0x80102030);
    img.setPixel(1, 0, 0xFF102030); // same colour, other alpha: not the key
    makeColorTransparent(img, 0x80102030);
    EXPECT_EQ(px(img, 0, 0), 0x00102030u);
    EXPECT_EQ(px(img, 1, 0), 0xFF102030u);

    // Nothing matches the key here, and still alpha 0x40 becomes 0xFF: pixels other than the key
    // come out opaque.
    QImage none = filled(2, 2, 0x40AABBCC);
    makeColorTransparent(none, 0x12345678);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(px(none, x, y), 0xFFAABBCCu);

    QImage empty;
    makeColorTransparent(empty, 0);
    EXPECT_TRUE(empty.isNull());
}

TEST(ImageUtils, BlurIsAlphaWeighted) {
    // One opaque red pixel among transparent black ones.
    QImage img = newBitmap(5, 1);
    img.setPixel(2, 0, 0xFFFF0000);
    // The window is three pixels wide, so x = 1 to 3 see the red pixel once and get alpha 255 / 3
    // = 85. Colour is averaged by alpha, which keeps red at 255; a plain average would darken it
    // to 85.
    blurBitmap(img, 1, 1);
    EXPECT_EQ(px(img, 0, 0), 0u);
    for (int x = 1; x <= 3; ++x)
        EXPECT_EQ(px(img, x, 0), qRgba(255, 0, 0, 85)) << x;
    EXPECT_EQ(px(img, 4, 0), 0u);

    QImage clear = newBitmap(6, 4);
    // Without any alpha in the window the weights add up to 0 and cannot be divided by; the result
    // must stay transparent black.
    blurBitmap(clear, 1, 2);
    EXPECT_EQ(clear, newBitmap(6, 4));

    // Edge pixels repeat, so a uniform picture stays uniform.
    QImage uniform = filled(7, 5, 0xFF336699);
    blurBitmap(uniform, 3, 2);
    EXPECT_EQ(uniform, filled(7, 5, 0xFF336699));

    QImage untouched = samplePicture();
    blurBitmap(untouched, 0, 3);
    EXPECT_EQ(untouched, samplePicture());
}

TEST(ImageUtils, Sharpen) {
    QImage img = filled(3, 3, 0x80646464);
    sharpenBitmap(img);
    EXPECT_EQ(img, filled(3, 3, 0x80646464)); // flat areas and alpha stay
    img.setPixel(1, 1, 0x80787878);
    sharpenBitmap(img);
    // (16 x 120 - 8 x 100) / 8 = 140
    EXPECT_EQ(px(img, 1, 1), 0x808C8C8Cu);
    // The corner touches the brighter centre too. With its missing neighbours taken as 100 it
    // would drop to (1600 - 820) / 8 = 97, so the unchanged 100 shows that border pixels are not
    // sharpened.
    EXPECT_EQ(px(img, 0, 0), 0x80646464u);
}

TEST(ImageUtils, AdjustHSL) {
    struct Case {
        QRgb in;
        // Shifts added on a 0 to 1 scale, with hue and lightness clamped at 1. Blue has hue 2/3,
        // and adding 0.5 ends at 1 instead of wrapping to 1/6. Pure red has lightness 0.5, so
        // without saturation it gives 127.5, rounded to 0x80.
        float h, s, l;
        QRgb out;
    } cases[] = {
        {0xFFFF0000, 0, 0, 0, 0xFFFF0000},
        {0x80FF0000, 1.0f / 3, 0, 0, 0x8000FF00}, // red to green, alpha kept
        {0xFF0000FF, 0.5f, 0, 0, 0xFFFF0000},     // hue clamped at 1, which is red
        {0xFFFF0000, 0, -1, 0, 0xFF808080},       // no saturation: grey
        {0xFF808080, 0, 0, 0.5f, 0xFFFFFFFF},
        {0xFF808080, 0, 0, -1, 0xFF000000},
    };
    for (const Case& c : cases) {
        QImage img = filled(1, 1, c.in);
        adjustBitmapHSL(img, c.h, c.s, c.l);
        EXPECT_EQ(px(img, 0, 0), c.out) << std::hex << c.in;
    }
}

TEST(ImageUtils, FitSizeInBox) {
    struct Case {
        // Picture, box and expected size. The tighter side sets the factor: 300 x 100 in 100 x 50
        // shrinks by 3, and 33.3 becomes 33. Smaller pictures are not enlarged, and 1000 x 1 keeps
        // a height of 1 where 0.1 would vanish.
        int w, h, bw, bh, ow, oh;
    } cases[] = {
        {400, 200, 100, 100, 100, 50},  {50, 50, 100, 100, 50, 50},   {200, 400, 100, 100, 50, 100},
        {100, 100, 100, 100, 100, 100}, {300, 100, 100, 50, 100, 33}, {0, 0, 100, 100, 0, 0},
        {1000, 1, 100, 100, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitSizeInBox(c.w, c.h, c.bw, c.bh), QSize(c.ow, c.oh)) << c.w << "x" << c.h;
    EXPECT_EQ(fitSizeInBox(QImage(), 10, 10), QSize(0, 0));
}

TEST(ImageUtils, ShrinkBitmapToFit) {
    QImage img = filled(400, 200, 0xFF3366CC);
    shrinkBitmapToFit(img, 100, 100);
    ASSERT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(px(img, 0, 0), 0xFF3366CCu);
    EXPECT_EQ(px(img, 99, 49), 0xFF3366CCu);
    EXPECT_EQ(px(img, 50, 25), 0xFF3366CCu);

    // Transparent parts become transparent white; their colour does not
    // bleed into the opaque half.
    QImage half = newBitmap(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            half.setPixel(x, y, 0xFF00FF00);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            half.setPixel(x, y, 0x00FF0000);
    shrinkBitmapToFit(half, 50, 50);
    ASSERT_EQ(half.size(), QSize(50, 25));
    EXPECT_EQ(px(half, 49, 10), 0x00FFFFFFu);
    // Column 23 comes from source columns 92 to 95, close to the edge at 100, where a wide filter
    // that ignored alpha could pull in red from the clear half.
    EXPECT_EQ(qRed(px(half, 23, 10)), 0);
    EXPECT_EQ(qGreen(px(half, 23, 10)), 255);

    QImage small = samplePicture();
    shrinkBitmapToFit(small, 100, 100);
    EXPECT_EQ(small, samplePicture());
}

TEST(ImageUtils, PaintFilledBox) {
    const QRgb border = 0xFF0000FF, a = 0xFF102030, b = 0xFFF0E0D0;
    QImage clear = newBitmap(10, 10);
    // Opacity 0 wins over the border of 2 and the shadow: the whole picture becomes transparent
    // white.
    paintFilledBox(clear, border, 2, false, a, b, 0, true, false);
    EXPECT_EQ(clear, filled(10, 10, 0x00FFFFFF));

    QImage box = newBitmap(10, 10);
    // Without a shadow the box is inset by one pixel and covers 1 to 8. Opacity 128 applies to the
    // fill, giving alpha 0x80, while the border stays opaque.
    paintFilledBox(box, border, 1, false, a, b, 128, false, false);
    EXPECT_EQ(px(box, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(px(box, 1, 1), border);
    EXPECT_EQ(px(box, 8, 5), border);
    EXPECT_EQ(px(box, 9, 5), 0x00FFFFFFu);
    EXPECT_EQ(px(box, 2, 2), 0x80102030u);

    QImage gradient = newBitmap(10, 10);
    paintFilledBox(gradient, border, 0, true, a, b, 255, false, false);
    EXPECT_EQ(px(gradient, 4, 1), a);
    const QRgb last = px(gradient, 4, 8); // row 7 of 8: weight 224
    // Row weights are 256 x row / 8, so the last row stops short of b: red is (16 x 32 + 240 x
    // 224) / 256 = 212, not 240.
    EXPECT_EQ(qRed(last), (0x10 * 32 + 0xF0 * 224) >> 8);
    EXPECT_EQ(qAlpha(last), 255);

    QImage shadow = newBitmap(12, 12);
    paintFilledBox(shadow, border, 0, false, a, b, 255, true, false);
    EXPECT_EQ(px(shadow, 6, 3), a);
    EXPECT_GT(qAlpha(px(shadow, 6, 2)), 0); // soft shadow around the box
    EXPECT_EQ(qRed(px(shadow, 6, 2)), 0);

    QImage margin = newBitmap(12, 12);
    // The shadow has moved the top of the box from row 1 to row 3. The last flag keeps that room
    // but paints no shadow in it, so row 2 stays empty.
    paintFilledBox(margin, border, 0, false, a, b, 255, true, true);
    EXPECT_EQ(px(margin, 6, 2), 0x00FFFFFFu);
    EXPECT_EQ(px(margin, 6, 3), a);
}

TEST(ImageUtils, CompleteImageFileName) {
    struct Case {
        const char* chosen;
        // Counts from 1: bmp, jpg, gif, png; 9 falls back to png. It matters only when the name
        // has no known extension: shot.JPG keeps its own, .tif is unknown and gets .png added, and
        // the dot in folder a.b does not count.
        int filter;
        const char* out;
    } cases[] = {
        {"shot.png", 1, "shot.png"},     {"shot", 2, "shot.jpg"},
        {"shot.jpeg", 2, "shot.jpeg"},   {"shot.JPG", 4, "shot.JPG"},
        {"shot.tif", 4, "shot.tif.png"}, {"a.b/shot", 1, "a.b/shot.bmp"},
        {"shot", 3, "shot.gif"},         {"shot", 9, "shot.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completeImageFileName(c.chosen, c.filter), c.out) << c.chosen;
    EXPECT_NE(imageSaveDialogFilter().find("(*.jpg *.jpeg)"), std::string::npos);
}

TEST(ImageUtils, SaveByExtensionAndLoadBack) {
    sc::test::TempDir dir;
    const QImage picture = samplePicture();
    struct Case {
        const char* name;
        // Leading bytes that show which format was really written; pic.PNG checks that the case of
        // the extension is ignored.
        std::vector<uint8_t> magic;
        bool exact;
    } cases[] = {
        {"pic.bmp", {'B', 'M'}, true},
        {"pic.png", {0x89, 'P', 'N', 'G'}, true},
        {"pic.PNG", {0x89, 'P', 'N', 'G'}, true},
        {"pic.gif", {'G', 'I', 'F', '8', '9', 'a'}, true},
        {"pic.jpg", {0xFF, 0xD8, 0xFF}, false},
        {"pic.jpeg", {0xFF, 0xD8, 0xFF}, false},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        ASSERT_TRUE(saveBitmap32ToFile(picture, file.string())) << c.name;
        const auto bytes = sc::test::readFile(file);
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
        sc::test::keepArtifact(file, std::string("image_utils_") + c.name);

        QImage loaded;
        ASSERT_TRUE(loadBitmapFile(file.string(), loaded)) << c.name;
        ASSERT_EQ(loaded.size(), picture.size());
        ASSERT_EQ(loaded.format(), kBitmapFormat);
        int error = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb got = loaded.pixel(x, y), want = picture.pixel(x, y);
                // Saved pictures are opaque, with the colour bytes as they were.
                ASSERT_EQ(qAlpha(got), 255) << c.name;
                if (c.exact) {
                    ASSERT_EQ(got & 0xFFFFFF, want & 0xFFFFFF) << c.name << " " << x << "," << y;
                }
                // Summed over 16 x 8 pixels and three channels, 384 values; the limit below allows
                // a sum of up to 9215.
                error += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                         std::abs(qBlue(got) - qBlue(want));
            }
        // JPEG halves the colour resolution, which this picture's one-pixel
        // blue stripes feel.
        EXPECT_LT(error / (16 * 8 * 3), 24) << c.name;
    }
}

TEST(ImageUtils, SaveRefusesWhatItCannotWrite) {
    sc::test::TempDir dir;
    EXPECT_FALSE(saveBitmap32ToFile(samplePicture(), (dir / "pic.tif").string()));
    EXPECT_FALSE(saveBitmap32ToFile(samplePicture(), (dir / "pic").string()));
    EXPECT_FALSE(fs::exists(dir / "pic.tif"));
    EXPECT_FALSE(saveBitmap32ToFile(QImage(), (dir / "empty.png").string()));
    EXPECT_FALSE(saveBitmap32AsGif(QImage(), (dir / "empty.gif").string()));
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    EXPECT_FALSE(saveBitmap32ToFile(samplePicture(), (dir / "no/folder/pic.png").string()));

    // A failed save leaves the previous file alone.
    const fs::path good = dir / "keep.png";
    ASSERT_TRUE(saveBitmap32AsPng(samplePicture(), good.string()));
    const auto before = sc::test::readFile(good);
    // Reuses a name whose file exists: the failure must neither truncate nor remove it.
    EXPECT_FALSE(saveBitmap32AsPng(QImage(), good.string()));
    EXPECT_EQ(sc::test::readFile(good), before);
}

TEST(ImageUtils, LoadRejectsForeignFiles) {
    sc::test::TempDir dir;
    sc::test::writeFile(dir / "junk.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    // Holds a picture from the start, so the last check can show that failed loads leave it as it
    // was.
    QImage picture = samplePicture();
    EXPECT_FALSE(loadBitmapFile((dir / "junk.png").string(), picture));
    EXPECT_FALSE(loadBitmapFile((dir / "missing.png").string(), picture));

    // A header that claims 20000 x 20000 pixels is refused before decoding.
    std::vector<uint8_t> chunk = {'I', 'H',  'D',  'R', 0, 0, 0x4E, 0x20, 0,
                                  0,   0x4E, 0x20, 8,   6, 0, 0,    0};
    // A PNG checksum covers the chunk's type and data but not its length. It is correct here so
    // that the size, not a damaged header, is the reason for refusal: at 4 bytes a pixel the
    // picture would need 1.6 GB.
    const uLong crc = crc32(0, chunk.data(), uInt(chunk.size()));
    std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    for (uint8_t b : chunk)
        huge.push_back(b);
    for (int shift = 24; shift >= 0; shift -= 8)
        huge.push_back(uint8_t(crc >> shift));
    sc::test::writeFile(dir / "huge.png", huge);
    EXPECT_FALSE(loadBitmapFile((dir / "huge.png").string(), picture));
    EXPECT_EQ(picture, samplePicture());
}
