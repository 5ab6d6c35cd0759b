// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/click_action.h"

#include "common/typed_stream.h"
#include "model_test_scene.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::Bytes;

TEST(ClickAction, DefaultIsContinueWithOptionOne) {
    const TKClickAction a;
    EXPECT_EQ(a.code, TKClickAction::kContinue);
    EXPECT_EQ(a.sceneNumber, 0);
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(a.option, 1);
    EXPECT_EQ(a.value, 0);
}

// A record is the code in one byte, the scene number in 16 bits, the text, the option in one byte
// and the value in 32 bits. Each case is saved, compared with these bytes, and then read back from
// them.
TEST(ClickAction, RecordRoundTripsByteForByte) {
    struct Case {
        TKClickAction action;
        Bytes bytes;
    };
    const Case cases[] = {
        {{TKClickAction::kNone, 0, "", 0, 0}, Bytes().u8(0).u16(0).str("").u8(0).i32(0)},
        {{TKClickAction::kGoToScene, 12, "10001", 1, 3},
         Bytes().u8(2).u16(12).str("10001").u8(1).i32(3)},
        // A scene number with the top bit set is kept through its 16 bits.
        {{TKClickAction::kGoToScene, -2, "7", 1, 10000},
         Bytes().u8(2).u16(0xFFFE).str("7").u8(1).i32(10000)},
        {{TKClickAction::kGoToUrl, 0, "https://example.org/a?b=c", 3, 0},
         Bytes().u8(4).u16(0).str("https://example.org/a?b=c").u8(3).i32(0)},
        {{TKClickAction::kRunExe, 0, "tool.exe", 1, -1},
         Bytes().u8(7).u16(0).str("tool.exe").u8(1).i32(-1)},
        {{TKClickAction::kJavaScript, 0, "alert('x');", 1, 0},
         Bytes().u8(8).u16(0).str("alert('x');").u8(1).i32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action.code));
        TKStream s;
        c.action.saveToStream(s);
        EXPECT_EQ(s.bytes(), c.bytes.data);
        TKStream in = c.bytes.stream(110);
        TKClickAction back;
        // No case uses code 99, so a load that left the code untouched would show up in the
        // comparison.
        back.code = 99;
        ASSERT_TRUE(back.loadFromStream(in));
        EXPECT_EQ(back, c.action);
        EXPECT_EQ(in.remaining(), 0);
    }
}

TEST(ClickAction, TruncatedRecordFailsAndLeavesTheStreamFlagAlone) {
    // The record stops after the option, so the 32-bit value is missing. The load fails, but the
    // fields read before the gap stay in the action: after a failure it is partly filled, not
    // reset.
    TKStream s = Bytes().u8(2).u16(1).str("10000").u8(1).stream(110);
    TKClickAction a;
    EXPECT_FALSE(a.loadFromStream(s));
    EXPECT_EQ(a.code, 2);
    EXPECT_EQ(a.text, "10000");
    EXPECT_TRUE(s.failed());

    // An earlier failure of the stream is not this record's.
    TKStream t = Bytes().u8(6).u16(0).str("").u8(1).i32(0).stream(110);
    // The record itself is complete, so loading it succeeds even though the stream was already
    // marked as failed. The mark must survive, or the caller would lose the earlier error.
    t.setFailed();
    EXPECT_TRUE(a.loadFromStream(t));
    EXPECT_TRUE(t.failed());
}

TEST(ClickAction, NamesOfCodesAndWindows) {
    EXPECT_STREQ(clickActionName(0), "None");
    EXPECT_STREQ(clickActionName(2), "Go To Scene");
    EXPECT_STREQ(clickActionName(6), "Close Movie");
    EXPECT_STREQ(clickActionName(8), "Execute JavaScript");
    EXPECT_STREQ(clickActionName(9), "");
    // Numbers 0 to 3 have names of their own. Larger ones fall back to "_top", tested with 4 and
    // with 255, the largest a byte can hold.
    const char* windows[] = {"_self", "_blank", "_parent", "_top", "_top"};
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_STREQ(urlWindowName(i), windows[i]);
    EXPECT_STREQ(urlWindowName(255), "_top");
}

// The whole text must be one number with at most one sign. Empty text, a leading space, trailing
// letters or a second sign give the fallback of 10000. 2147483647 is the largest value 32 bits can
// hold, so one more falls back too instead of wrapping.
TEST(ClickAction, StoredNumbersParseOrFallBack) {
    const std::pair<const char*, int32_t> cases[] = {
        {"10001", 10001},      {"-3", -3},     {"+12", 12},    {"", 10000},
        {"12a", 10000},        {" 12", 10000}, {"+-1", 10000}, {"2147483647", 2147483647},
        {"2147483648", 10000},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseStoredInt(text, 10000), value) << text;
}
