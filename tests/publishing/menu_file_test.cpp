// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/menu_file.h"

#include "publishing_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks writing, reading and mending the menu file. One sample document is saved and compared
// with the exact text, then read back both by the editor's loader and by the reader the movie
// build uses. Other tests give the loader faulty, reordered and absent files; a faulty one has to
// report an error, while an absent one gives the defaults. The helper here makes an entry without
// sub items, and its two parameters are empty unless given.
TKMenuEntry entry(std::string name, std::string action, std::string a = {}, std::string b = {}) {
    return TKMenuEntry{std::move(name), std::move(action), std::move(a), std::move(b), {}};
}

// Holds text that needs escaping, a name outside ASCII, sub items and empty parameters. Only some
// style fields are set, so the others show their defaults in the written file. Each call builds a
// new document, which makes it usable as the expected value after a file has been changed.
TKMenuDocument sampleDocument() {
    TKMenuDocument doc;
    doc.style.fontName = "DejaVu Sans";
    doc.style.fontSize = 12;
    doc.style.menuBG1 = rgbColor(0x12, 0xAB, 0xEF);
    doc.style.submenuOpacity = 80;
    TKMenuEntry help = entry("Help & \"more\"", "3", "https://example.org/?a=1&b=2", "1");
    help.items.push_back(entry("Über", "6"));
    help.items.push_back(entry("Start", "1", "3", "10000"));
    doc.menus.push_back(help);
    doc.menus.push_back(entry("Mail", "5", "me@example.org"));
    return doc;
}

TEST(MenuFile, WritesTheFileAsTheMovieReadsIt) {
    test::TempDir dir;
    const fs::path file = dir / "menu.xml";
    ASSERT_TRUE(saveMenuDocument(file, sampleDocument()));
    // The comparison is exact, down to tabs and attribute order. Empty parameters are written out
    // too, since the loader refuses an item that lacks ParamB.
    EXPECT_EQ(test::readText(file),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mainmenu>\n"
              "\t<version number=\"1\" />\n"
              "\t<style>\n"
              "\t\t<font name=\"DejaVu Sans\" size=\"12\" />\n"
              "\t\t<menu FG=\"FFFFFF\" BG1=\"12ABEF\" BG2=\"252525\" border=\"000000\" />\n"
              "\t\t<submenu FG=\"FFFFFF\" BG=\"2C2C2C\" border=\"000000\" opacity=\"80\" />\n"
              "\t\t<itemselected FG=\"FFFFFF\" BG=\"FF0000\" />\n"
              "\t</style>\n"
              "\t<menu name=\"Help &amp; &quot;more&quot;\" Action=\"3\" "
              "ParamA=\"https://example.org/?a=1&amp;b=2\" ParamB=\"1\">\n"
              "\t\t<item name=\"\xC3\x9C"
              "ber\" Action=\"6\" ParamA=\"\" ParamB=\"\" />\n"
              "\t\t<item name=\"Start\" Action=\"1\" ParamA=\"3\" ParamB=\"10000\" />\n"
              "\t</menu>\n"
              "\t<menu name=\"Mail\" Action=\"5\" ParamA=\"me@example.org\" ParamB=\"\" />\n"
              "</mainmenu>\n");
    // A failed load would give an empty document, which differs from the sample, so it shows up as
    // a mismatch.
    EXPECT_EQ(loadMenuDocument(file).value_or(TKMenuDocument{}), sampleDocument());
    // The movie build reads the same file.
    const auto read = readMenuFile(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->menus.size(), 2u);
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are such digits.
    EXPECT_EQ(read->menus[0].items[0].name, "\xC3\x9C"
                                            "ber");
    // The style elements keep the order of the file: font, menu, submenu, itemselected. Index 1 is
    // therefore the menu bar's colours.
    ASSERT_EQ(read->style.size(), 4u);
    EXPECT_EQ(read->style[1].attribute("BG1"), "12ABEF");
}

TEST(MenuFile, AFaultyFileGivesTheDefaultsAndNoMenus) {
    // A complete style that loads without error. The cases below start from it, so each one fails
    // for its own fault alone.
    const std::string style =
        "<style><font name=\"Arial\" size=\"9\"/>"
        "<menu FG=\"000000\" BG1=\"111111\" BG2=\"222222\" border=\"333333\"/>"
        "<submenu FG=\"444444\" BG=\"555555\" border=\"666666\" opacity=\"50\"/>"
        "<itemselected FG=\"777777\" BG=\"888888\"/></style>";
    auto file = [&](const std::string& styleText, const std::string& menus) {
        return "<mainmenu><version number=\"1\"/>" + styleText + menus + "</mainmenu>";
    };
    const std::string good = "<menu name=\"A\" Action=\"0\" ParamA=\"\" ParamB=\"\"/>";
    // Each case spoils one thing. The style is copied first because replace() changes the string
    // it works on, and the counts include the quotes: 3 characters for "9", 8 for "111111".
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"an action that is not a number",
         file(style, "<menu name=\"A\" Action=\"x\" ParamA=\"\" ParamB=\"\"/>")},
        {"an item without ParamB",
         file(style, "<menu name=\"A\" Action=\"0\" ParamA=\"\" ParamB=\"\">"
                     "<item name=\"B\" Action=\"0\" ParamA=\"\"/></menu>")},
        {"a size that is not a number",
         file(std::string(style).replace(style.find("\"9\""), 3, "\"big\""), good)},
        {"an opacity that is not a number",
         file(std::string(style).replace(style.find("\"50\""), 4, "\"\""), good)},
        {"a colour that is not hex",
         file(std::string(style).replace(style.find("\"111111\""), 8, "\"red\""), good)},
        {"no style", "<mainmenu><version number=\"1\"/></mainmenu>"},
        {"broken XML", file(style, "<menu name=\"A\"")},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeText(dir / "menu.xml", c.text);
        const Result<TKMenuDocument> read = loadMenuDocument(dir / "menu.xml");
        EXPECT_FALSE(read);
        // A failure has to come with some text to show, not just an empty result.
        EXPECT_NE(read.message(), "");
    }
    // The good file reads, and a missing file is no error.
    test::writeText(dir / "menu.xml", file(style, good));
    const TKMenuDocument doc = loadMenuDocument(dir / "menu.xml").value_or(TKMenuDocument{});
    EXPECT_EQ(doc.style.fontName, "Arial");
    EXPECT_EQ(doc.style.submenuOpacity, 50);
    EXPECT_EQ(doc.menus.size(), 1u);
    // A path with no file counts as success and gives a default document, unlike a file that is
    // there but cannot be understood.
    const Result<TKMenuDocument> none = loadMenuDocument(dir / "none.xml");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, TKMenuDocument());
}

TEST(MenuFile, ElementsAreFoundByNameWhereverTheyStand) {
    test::TempDir dir;
    // The style's parts stand in reverse order, and one menu comes before the style and one after.
    // The name menu also occurs inside the style, where it holds colours.
    test::writeText(dir / "menu.xml",
                    "<mainmenu>"
                    "<menu name=\"First\" Action=\"6\" ParamA=\"\" ParamB=\"\"/>"
                    "<style><itemselected FG=\"010101\" BG=\"020202\"/>"
                    "<submenu FG=\"030303\" BG=\"040404\" border=\"050505\" opacity=\"60\"/>"
                    "<menu FG=\"060606\" BG1=\"070707\" BG2=\"080808\" border=\"090909\"/>"
                    "<font name=\"Arial\" size=\"14\"/></style>"
                    "<version number=\"1\"/>"
                    "<menu name=\"Second\" Action=\"0\" ParamA=\"\" ParamB=\"\"/>"
                    "</mainmenu>");
    const TKMenuDocument doc = loadMenuDocument(dir / "menu.xml").value_or(TKMenuDocument{});
    // Two and not three: the menu element within the style must not be taken for a menu, and the
    // others keep their file order.
    ASSERT_EQ(doc.menus.size(), 2u);
    EXPECT_EQ(doc.menus[0].name, "First");
    EXPECT_EQ(doc.style.fontSize, 14);
    EXPECT_EQ(doc.style.selectedBG, rgbColor(2, 2, 2));
    EXPECT_EQ(doc.style.menuBG2, rgbColor(8, 8, 8));
}

TEST(MenuFile, OldStyleIsReplacedAndMenusKept) {
    test::TempDir dir;
    const fs::path file = dir / "menu.xml";
    ASSERT_TRUE(saveMenuDocument(file, sampleDocument()));
    // No style is passed, so the default one takes the place of the old one in the file.
    ASSERT_TRUE(saveMenuStyle(file));
    const TKMenuDocument doc = loadMenuDocument(file).value_or(TKMenuDocument{});
    EXPECT_EQ(doc.style, TKMenuStyle());
    // The menus are compared with a newly made sample, so any change to a name, action or sub item
    // would be noticed.
    EXPECT_EQ(doc.menus, sampleDocument().menus);
    // Nothing to mend: no file, or one that is no XML, stays as it is.
    EXPECT_FALSE(saveMenuStyle(dir / "none.xml"));
    // The refused call must not leave a new file behind either.
    EXPECT_FALSE(fs::exists(dir / "none.xml"));
    test::writeText(file, "not xml");
    EXPECT_FALSE(saveMenuStyle(file));
    EXPECT_EQ(test::readText(file), "not xml");
}

TEST(MenuFile, ExportNames) {
    // The extension is recognised in either case and then left alone. Any other is kept and added
    // to, so Bar.xml becomes Bar.xml.scmenu and not Bar.scmenu.
    const std::pair<const char*, const char*> cases[] = {
        {"/m/Bar.SCMENU", "/m/Bar.SCMENU"},
        {"/m/Bar.scmenu", "/m/Bar.scmenu"},
        {"/m/Bar.xml", "/m/Bar.xml.scmenu"},
        {"/m/Bar", "/m/Bar.scmenu"},
    };
    for (const auto& [chosen, named] : cases)
        EXPECT_EQ(menuExportName(chosen), fs::path(named)) << chosen;
}

} // namespace
} // namespace sc
