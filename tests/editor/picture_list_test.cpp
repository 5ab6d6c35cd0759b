// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/picture_list.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <fstream>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A BMP header that declares a 32-bit picture of w x h, without its pixels.
void writeBmpHeader(const fs::path& file, int32_t w, int32_t h) {
    // The 54 bytes are the 14-byte file header and the 40-byte info header. They start as zeros,
    // so only fields that need a value are set.
    std::vector<uint8_t> bytes(54, 0);
    // BMP numbers are stored lowest byte first, and shifting gives that order on any machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The declared file size counts the pixels that are not there. It is worked out unsigned, so a
    // negative width wraps round instead of overflowing a signed number.
    put32(2, 54 + uint32_t(w) * uint32_t(h) * 4);
    put32(10, 54);
    put32(14, 40);
    // A negative size keeps its bit pattern in the conversion, so a reader sees the same negative
    // number again.
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    // One colour plane, and below it 32 bits for each pixel.
    bytes[26] = 1;
    bytes[28] = 32;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the caller reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PictureList, ListedSizesAreFittedIntoTheImportBox) {
    test::ensureGuiApplication();
    test::TempDir dir;
    struct Case {
        int w, h, listedW, listedH;
    };
    // The box is 2000 x 2000 and the shape is kept: 1000 x 2500 is scaled by 0.8 to 800 x 2000. A
    // picture that already fits, such as 1500 x 900, is not enlarged.
    const Case cases[] = {
        {4000, 1000, 2000, 500},
        {1500, 900, 1500, 900},
        {3000, 3000, 2000, 2000},
        {1000, 2500, 800, 2000},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        EXPECT_EQ(listedPictureSize(file.string()), QSize(c.listedW, c.listedH))
            << c.w << "x" << c.h;
    }
}

TEST(PictureList, UnreadableAndOversizedFilesListAsEmpty) {
    test::ensureGuiApplication();
    test::TempDir dir;
    // The file begins with a proper PNG signature, so it looks like a PNG until the reader gets
    // past the first eight bytes.
    std::ofstream(dir / "damaged.png", std::ios::binary) << "\x89PNG\r\n\x1a\nrest";
    std::ofstream(dir / "empty.jpg", std::ios::binary);
    // 9000 x 9000 in 32 bits would take 324 MB: refused from its header.
    writeBmpHeader(dir / "huge.bmp", 9000, 9000);
    // With a negative width the product of the sides is negative too, so a limit on the total size
    // alone would let it through.
    writeBmpHeader(dir / "negative.bmp", -5, 100000);
    // The last name is never written, so a file that does not exist is covered as well.
    for (const char* name :
         {"damaged.png", "empty.jpg", "huge.bmp", "negative.bmp", "missing.gif"}) {
        EXPECT_EQ(listedPictureSize((dir / name).string()), QSize(0, 0)) << name;
        EXPECT_TRUE(readListedPicture((dir / name).string()).isNull()) << name;
    }
}

// A one-colour PNG is often stored with a palette; it still reads, and
// scales for the preview, in its colour rather than a dithered grey.
TEST(PictureList, PalettePicturesReadInTrueColour) {
    test::ensureGuiApplication();
    test::TempDir dir;
    // Format_Mono keeps one bit per pixel as an index into the colour table, and fill(0) picks the
    // first entry, purple.
    QImage palette(80, 50, QImage::Format_Mono);
    palette.setColorTable({qRgb(128, 0, 128), qRgb(0, 0, 0)});
    palette.fill(0);
    ASSERT_TRUE(palette.save(QString::fromStdString((dir / "purple.png").string())));
    const QImage read = readListedPicture((dir / "purple.png").string());
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.format(), QImage::Format_ARGB32);
    // Halving with smooth scaling mixes neighbouring pixels, and as all of them are purple the
    // middle one must come out as exactly that colour.
    const QImage shown = read.scaled(40, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(shown.pixel(20, 12), qRgb(128, 0, 128));
}

TEST(PictureList, LargestSizeTakesWidthAndHeightApart) {
    EXPECT_EQ(largestPictureSize({}), QSize(0, 0));
    // The width comes from the first picture and the height from the second, so the result is a
    // size that neither of them has.
    const std::vector<PictureEntry> entries = {{"a.png", 1200, 400}, {"b.png", 300, 900}};
    EXPECT_EQ(largestPictureSize(entries), QSize(1200, 900));
    EXPECT_EQ(pictureSizeText(QSize(1200, 900)), QStringLiteral("1200x900"));
    EXPECT_EQ(pictureSizeText(QSize(0, 0)), QString());
}

TEST(PictureList, NewMovieNamesAreCleanedHoweverTheyCameIn) {
    struct Case {
        const char* typed;
        const char* name;
    };
    // Separators and other characters such as : ? < > | * are dropped and outer blanks trimmed. If
    // nothing is left, or just one or two dots, the fallback name is used. Dots in a longer name
    // stay, so "../../etc/passwd" loses its slashes and becomes a plain file name.
    const Case cases[] = {
        {"a:b?c", "abc"},
        {"  Lesson 1  ", "Lesson 1"},
        {"../../etc/passwd", "....etcpasswd"},
        {".", "untitled2"},
        {"..", "untitled2"},
        {" .. ", "untitled2"},
        {"", "untitled2"},
        {"<>|*", "untitled2"},
        {"..hidden", "..hidden"},
        {"tab\\name", "tabname"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newMovieName(QString::fromUtf8(c.typed), QStringLiteral("untitled2")),
                  QString::fromUtf8(c.name))
            << c.typed;
}

TEST(PictureList, TheReferenceSceneIsTheLastSelectedElseTheLast) {
    // The selected scene furthest down the list counts, whatever the order of the selection. An
    // index of -1 is treated like no selection, which gives the last scene, 4 of 5, and without
    // scenes the answer is -1.
    EXPECT_EQ(insertReferenceIndex({0, 2}, 5), 2);
    EXPECT_EQ(insertReferenceIndex({2, 0}, 5), 2);
    EXPECT_EQ(insertReferenceIndex({}, 5), 4);
    EXPECT_EQ(insertReferenceIndex({-1}, 5), 4);
    EXPECT_EQ(insertReferenceIndex({}, 0), -1);
}

} // namespace
} // namespace sc
