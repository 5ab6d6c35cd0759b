// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/json_builder.h"

#include <gtest/gtest.h>

using namespace sc;

TEST(JsonBuilder, MembersKeepTheirOrderWithNoBlanks) {
    TJSONObject o;
    EXPECT_EQ(o.toText(), "{}");
    o.addBoolean("fittobrowser", true);
    o.addInteger("day", -3);
    o.addString("text", "Hi");
    // The reference leads into o, so members added to it later still appear at the place of
    // domain, before last.
    TJSONObject& domain = o.addObject("domain");
    domain.addString("lock", "no");
    domain.addBoolean("off", false);
    o.addInteger("last", 7);
    EXPECT_EQ(o.toText(), "{\"fittobrowser\":true,\"day\":-3,\"text\":\"Hi\","
                          "\"domain\":{\"lock\":\"no\",\"off\":false},\"last\":7}");
    o.clear();
    EXPECT_EQ(o.toText(), "{}");
}

TEST(JsonBuilder, ArraysOfObjects) {
    TJSONObject o;
    TJSONArray& items = o.addArray("items");
    items.addObject();
    items.addObject();
    EXPECT_EQ(o.toText(), "{\"items\":[{},{}]}");

    TJSONArray a;
    EXPECT_EQ(a.toText(), "[]");
    a.addObject().addString("caption", "File");
    TJSONArray& sub = a.addObject().addArray("submenu");
    sub.addObject().addInteger("action", 2);
    EXPECT_EQ(a.toText(), "[{\"caption\":\"File\"},{\"submenu\":[{\"action\":2}]}]");
    a.clear();
    EXPECT_EQ(a.count(), 0u);
}

TEST(JsonBuilder, StringValuesAreTrimmedAndApostrophesBecomeEntities) {
    TJSONObject o;
    // Trimming comes before escaping; the other way round the tab would already be a backslash and
    // a t, and would stay.
    o.addString("t", "  it's \t\r\n");
    EXPECT_EQ(o.toText(), "{\"t\":\"it&apos;s\"}");
}

TEST(JsonBuilder, EscapeTable) {
    const struct {
        // A std::string because one case contains a zero byte, where a plain C string would end.
        // The surrogate pair comes from U+1F600: less 0x10000 it is 0xF600, whose upper ten bits
        // 0x3D give D83D and lower ten 0x200 give DE00. In the invalid cases each bad byte becomes
        // one U+FFFD, and the x after E9 is kept.
        std::string in;
        std::string out;
    } cases[] = {
        {"a\"b/c\\d", "a\\\"b\\/c\\\\d"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x00\x07\x0B\x1F", 4), "\\u0000\\u0007\\u000B\\u001F"},
        {"~\x7F", "~\x7F"},
        {"caf\xC3\xA9", "caf\\u00E9"},          // U+00E9
        {"\xD0\x96", "\\u0416"},                // Cyrillic, not two bytes
        {"\xE2\x82\xAC", "\\u20AC"},            // euro sign
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"}, // outside the BMP: surrogate pair
        {"\xE9x", "\\uFFFDx"},                  // invalid UTF-8
        {"\xC0\xAF", "\\uFFFD\\uFFFD"},         // over-long form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TJSONObject::escapeString(c.in), c.out);
    }
}

TEST(JsonBuilder, NamesAreEscapedToo) {
    TJSONObject o;
    // The escaped slash matters in a web page, where a closing script tag inside a string would
    // otherwise end the script block.
    o.addInteger("a\"</script>", 1);
    EXPECT_EQ(o.toText(), "{\"a\\\"<\\/script>\":1}");
}
