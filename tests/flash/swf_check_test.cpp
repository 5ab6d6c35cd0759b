// SPDX-License-Identifier: GPL-3.0-or-later
// The outside parser must reject broken movies, or accepting ours proves nothing.

#include "swf_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc::test;

namespace {

// A 640x480 movie at 30 fps around the given tags (End appended).
std::vector<uint8_t> movieWith(const std::string& tagsHex, uint16_t frameCount,
                               const std::string& afterEnd = "") {
    std::vector<uint8_t> body = hexBytes("90 00 00 19 00 00 00 01 2C 00 00 1E");
    body.push_back(uint8_t(frameCount));
    body.push_back(uint8_t(frameCount >> 8));
    auto tags = hexBytes(tagsHex + " 00 00" + afterEnd);
    body.insert(body.end(), tags.begin(), tags.end());
    std::vector<uint8_t> file = {'F', 'W', 'S', 10};
    uint32_t length = uint32_t(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        file.push_back(uint8_t(length >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

TEST(SwfCheck, AcceptsAndRejects) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<Row> rows = {
        {"empty movie", movieWith("", 0), true},
        {"one frame", movieWith("40 00", 1), true},
        {"frame count differs", movieWith("40 00", 2), false},
        {"PlaceObject2 declared one byte short", movieWith("85 06 06 05 00 0C 00 00", 0), false},
        {"bytes after End", movieWith("", 0, " 00"), false},
        {"unknown tag code", movieWith("00 32", 0), false},
        {"sprite frame count differs", movieWith("C8 09 01 00 02 00 40 00 00 00", 0), false},
        {"sprite without End", movieWith("C6 09 01 00 01 00 40 00", 0), false},
        {"unterminated label", movieWith("C2 0A 70 71", 0), false},
        {"label that is not UTF-8", movieWith("C2 0A FF 00", 0), false},
        {"button without actions, offset 0",
         movieWith("8D 08 01 00 00 00 00 01 01 00 01 00 00 04 00", 0), true},
        // An offset past the records with no action there is a broken button.
        {"button without actions, offset at the end",
         movieWith("8D 08 01 00 00 0A 00 01 01 00 01 00 00 04 00", 0), false},
    };
    auto header = movieWith("", 0);
    header[4] = 99; // declared length differs from the file
    rows.push_back({"header length differs", header, false});

    TempDir dir;
    for (const Row& r : rows) {
        auto file = dir / "m.swf";
        writeFile(file, r.bytes);
        SwfCheckResult result = runOutsideParser(file);
        EXPECT_EQ(result.accepted, r.accepted) << r.name << ":\n" << result.output;
    }
}

TEST(SwfCheck, AllowedCodesPassAsUnknown) {
    TempDir dir;
    auto file = dir / "abc.swf";
    // DoABC with a 3-byte opaque body, allowed by default.
    writeFile(file, movieWith("83 14 01 02 03", 0));
    EXPECT_TRUE(runOutsideParser(file).accepted);
    // Tag 200 is unknown unless the caller allows it.
    writeFile(file, movieWith("00 32", 0));
    EXPECT_FALSE(runOutsideParser(file).accepted);
    EXPECT_TRUE(runOutsideParser(file, {200}).accepted);
}
