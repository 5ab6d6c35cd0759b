// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/converter_settings.h"

#include "platform/record_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc::reelcast {
namespace {

// Checks the converter's settings as a fixed block of 1560 bytes: the defaults at their offsets,
// the window placed on a given screen, and the trip through a RecordStore. The tests write raw
// bytes under the settings key to see what load accepts, and compare whole records after a save.
// Rectangles are left, top, right, bottom.
const SettingsRect kScreen{0, 0, 1920, 1080};

// Text is a length byte followed by its characters, in slots of 256 bytes: the compressor at 261
// ends where the next text starts, 261 + 256 = 517. The last slot runs from 1304 to 1560, the
// record's end.
TEST(ConverterSettings, DefaultsSitAtTheirOffsets) {
    ConverterSettings s;
    s.setDefaults("/opt/sc/bin/", kScreen);
    const std::vector<uint8_t>& b = s.record().bytes();
    ASSERT_EQ(b.size(), 1560u);
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 13), "/opt/sc/bin/");
    EXPECT_EQ(b[256], 0); // AVI
    EXPECT_EQ(b[260], 1); // compressors on
    EXPECT_EQ(b[261], 16);
    EXPECT_EQ(std::string(b.begin() + 262, b.begin() + 278), "MJPEG Compressor");
    EXPECT_EQ(b[517], 3);
    EXPECT_EQ(std::string(b.begin() + 518, b.begin() + 521), "PCM");
    EXPECT_EQ(b[773], 0);
    EXPECT_EQ(b[774], 0);
    // The uploader's block: empty account, category "Tech".
    EXPECT_EQ(b[791], 0);
    EXPECT_EQ(b[1047], 0);
    EXPECT_EQ(b[1303], 0);
    EXPECT_EQ(b[1304], 4);
    EXPECT_EQ(std::string(b.begin() + 1305, b.begin() + 1309), "Tech");
    EXPECT_EQ(s.uploaderCategory(), "Tech");
}

TEST(ConverterSettings, DefaultWindowOnAFullHdScreen) {
    // The window is 1480 by 880: 220 pixels stay free on either side, 50 above and 150 below.
    EXPECT_EQ(defaultWindowBounds(kScreen), (SettingsRect{220, 50, 1700, 930}));
    ConverterSettings s;
    s.setDefaults("", kScreen);
    EXPECT_EQ(s.bounds(), (SettingsRect{220, 50, 1700, 930}));
    const std::vector<uint8_t>& b = s.record().bytes();
    EXPECT_EQ(b[775], 220);
    EXPECT_EQ(b[779], 50);
    // Low byte first: 1700 is 164 + 6 * 256. The left and top values fit in one byte.
    EXPECT_EQ(b[783] | b[784] << 8, 1700);
    EXPECT_EQ(b[787] | b[788] << 8, 930);
}

TEST(ConverterSettings, OnlyARecordOfExactlyItsSizeIsTaken) {
    test::TempDir dir;
    RecordStore store(dir.path());
    ConverterSettings s;
    s.setDefaults("/x/", kScreen);
    // One byte too short and one too long. A refused record must leave the earlier values alone,
    // so the folder is still /x/.
    for (size_t size : {size_t(1559), size_t(1561)}) {
        ASSERT_TRUE(store.write(kSettingsKey, kSettingsValue, std::vector<uint8_t>(size, 1)));
        EXPECT_FALSE(s.load(store)) << size;
        EXPECT_EQ(s.lastFolder(), "/x/");
    }
    s.setOutputType(OutputType::Wmv);
    s.setNoAudio(true);
    s.setBounds({1, 2, 3, 4});
    s.setVideoCompressor("H.264 Compressor");
    ASSERT_TRUE(s.save(store));
    // Gets no defaults, so the values compared below can only come from the store.
    ConverterSettings loaded;
    ASSERT_TRUE(loaded.load(store));
    EXPECT_EQ(loaded.record().bytes(), s.record().bytes());
    EXPECT_EQ(loaded.outputType(), OutputType::Wmv);
    EXPECT_TRUE(loaded.noAudio());
    EXPECT_EQ(loaded.videoCompressor(), "H.264 Compressor");
    EXPECT_EQ(loaded.bounds(), (SettingsRect{1, 2, 3, 4}));
}

TEST(ConverterSettings, TheOldScreenPreviewTypeReadsAsAvi) {
    test::TempDir dir;
    RecordStore store(dir.path());
    ConverterSettings s;
    s.setDefaults("", kScreen);
    std::vector<uint8_t> bytes = s.record().bytes();
    bytes[256] = 3;
    ASSERT_TRUE(store.write(kSettingsKey, kSettingsValue, bytes));
    ASSERT_TRUE(s.load(store));
    EXPECT_EQ(s.outputType(), OutputType::Avi);
}

} // namespace
} // namespace sc::reelcast
