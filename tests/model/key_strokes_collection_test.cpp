// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/compressed_bitmap.h"
#include "common/typed_stream.h"
#include "model/key_strokes_collection.h"
#include "slide_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::Bytes;

// Checks how the keystroke collection is stored and read, by comparing it with byte blocks
// assembled by hand. The current block goes through saveToStream() and loadFromStream(), while
// loadLegacyItem() takes single old records whose layout depends on the stream's version.
// storedImage() supplies the picture entry that both layouts share. The last test adds a work
// folder, in which old picture files are converted while a record loads.
Bytes storedImage(const std::string& name, int step) {
    return Bytes().str(name).i32(1).i32(2).i32(3).i32(4).i32(step);
}

TEST(KeyStrokes, WritesAndReadsTheBlock) {
    TKKeyStrokesCollection keys;
    keys.setMute(true);
    TKKeyStrokeEx* k = keys.add();
    k->setFrames(10, 40);
    k->images().push_back(TKKImageEx{"4k1_1", 1, 2, 3, 4, 1});

    Bytes expected;
    // The block opens with the mute byte and the count of keystrokes. Each keystroke then has its
    // number, start and end frame, and further on its picture count followed by the pictures.
    expected.u8(1).i32(1);
    expected.u16(1).i32(10).i32(40).u8(0).i32(0).i32(1).append(storedImage("4k1_1", 1));
    TKStream s;
    keys.saveToStream(s);
    EXPECT_EQ(s.bytes(), expected.data);

    TKKeyStrokesCollection back;
    // Saving leaves the position at the end, so the stream is rewound before reading.
    s.setPosition(0);
    ASSERT_TRUE(back.loadFromStream(s));
    EXPECT_TRUE(back.mute());
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getItem(0)->images(), k->images());
    EXPECT_EQ(back.getLastEndFrame(), 40);
    EXPECT_EQ(back.getItem(0)->getDisplayName(), "Keystroke 1");
}

TEST(KeyStrokes, StoredNumbersPushTheNextNumber) {
    Bytes b;
    b.u8(0).i32(2);
    // The higher number comes first on purpose: the next number must be 8, one above the highest,
    // and not 4, one above the last read.
    b.u16(7).i32(1).i32(2).u8(0).i32(0).i32(0);
    b.u16(3).i32(1).i32(2).u8(0).i32(0).i32(0);
    TKStream s = b.stream(110);
    TKKeyStrokesCollection keys;
    ASSERT_TRUE(keys.loadFromStream(s));
    EXPECT_EQ(keys.nextNumber(), 8);
    EXPECT_EQ(keys.add()->number(), 8);
}

TEST(KeyStrokes, DamagedBlocksAreReported) {
    const std::vector<Bytes> damaged = {
        Bytes().u8(0).i32(50),                                         // count beyond the bytes
        Bytes().u8(0).i32(1).u16(1).i32(1).i32(2).u8(0).i32(0).i32(9), // picture count too big
        Bytes().u8(0),                                                 // no count
    };
    for (const Bytes& b : damaged) {
        TKStream s = b.stream(110);
        TKKeyStrokesCollection keys;
        const Status read = keys.loadFromStream(s);
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.message().empty());
        // In the second block the keystroke's own fields are readable and only its pictures are
        // missing, yet nothing of it may stay in the collection.
        EXPECT_EQ(keys.count(), 0);
    }
}

// The old key stroke object record after its kind byte.
Bytes legacyRecord(int version, uint16_t number, const std::string& image) {
    Bytes b;
    b.u16(number).str("name").u8(1).u8(0).u16(1).u16(2).u16(3).u16(4);
    // 15 and 45 are the start and end frames. Versions above 59 add six bytes after these fields,
    // 77 and 1 among them, which the reader returns as value and flag.
    b.u16(15).u16(0).u16(45).str("x").u8(0).u16(0).str("y").u8(0).u16(0);
    if (version > 59)
        b.i32(77).u8(0).u8(1);
    b.i32(1).append(storedImage(image, 1));
    return b;
}

TEST(KeyStrokes, ReadsOldObjectRecordsByVersion) {
    for (int version : {59, 60}) {
        TKStream s = legacyRecord(version, 2, "3k2_1").stream(version);
        TKKeyStrokesCollection keys;
        ASSERT_TRUE(keys.loadLegacyItem(s)) << version;
        // Nothing may be left over: a reader that chose the wrong layout would be six bytes off.
        EXPECT_EQ(s.remaining(), 0) << version;
        const TKKeyStrokeEx* k = keys.getItem(0);
        EXPECT_EQ(k->number(), 2);
        EXPECT_EQ(k->startFrame(), 15);
        EXPECT_EQ(k->endFrame(), 45);
        EXPECT_EQ(k->value(), version > 59 ? 77 : 0);
        EXPECT_EQ(k->flag(), version > 59 ? 1 : 0);
        EXPECT_EQ(keys.nextNumber(), 3);
    }
}

TEST(KeyStrokes, OldRawPatchesBecomeCompressed) {
    test::TempDir dir;
    // A 2 x 1 raw picture: width, height, BGRA pixels.
    test::writeFile(dir / "3k2_1.sc31",
                    Bytes().i32(2).i32(1).i32(int32_t(0xFF0000FF)).i32(int32_t(0xFF00FF00)).data);
    TKStream s = legacyRecord(60, 2, "3k2_1").stream(60);
    TKKeyStrokesCollection keys;
    // The folder must be set before loading, because the conversion happens inside
    // loadLegacyItem().
    keys.setWorkFolder(dir.path());
    ASSERT_TRUE(keys.loadLegacyItem(s));
    EXPECT_FALSE(std::filesystem::exists(dir / "3k2_1.sc31"));
    QImage picture;
    ASSERT_TRUE(loadCompressedBitmap(picture, dir / "3k2_1.sc51"));
    EXPECT_EQ(picture.width(), 2);

    // A name that is not a plain name is never looked up.
    test::writeFile(dir / "evil.sc31", Bytes().i32(1).i32(1).i32(0).data);
    // The name leads out of the folder and back into it, so following it would reach the real
    // evil.sc31 and convert it. The record still loads, and the file staying in place shows that
    // the name was not followed.
    TKStream evil =
        legacyRecord(60, 3, "../" + dir.path().filename().string() + "/evil").stream(60);
    ASSERT_TRUE(keys.loadLegacyItem(evil));
    EXPECT_TRUE(std::filesystem::exists(dir / "evil.sc31"));
}

} // namespace
} // namespace sc
