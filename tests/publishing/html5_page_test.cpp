// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/html5_page.h"

#include "common/text_utils.h"
#include "model/slide.h"
#include "publishing/menu_bar.h"
#include "publishing_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SampleProject;

using test::readText;
using test::writeText;

// The expected text is compared whole, so the order of the members counts as well as their values.
TEST(Html5Page, SetupObjectHoldsEveryMemberInOrder) {
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.showPlayButton = true;
    s.domainLock = {true, " HTTPS://www.Example.org ", 1, "Invalid Domain",
                    "http://example.org/no"};
    // The page's script counts months from 0, so March, stored as 3, is written as 2. Day and year
    // stay as they are.
    s.expiration = {true, 2030, 3, 15, 0, "Expired", "http://"};
    s.login.enabled = true;
    s.login.presetPassword = "s3cret";
    s.login.scriptUrl = "https://example.org/check";
    s.login.scriptMethod = 1;
    // One setting feeds two members: the first word in lower case becomes the style, and "high"
    // turns enlarge on.
    s.playerBarStyle = "Classic high";
    // The ampersand and the apostrophe are written as entities, so the caption cannot end an
    // attribute held in single quotes.
    s.playerBarCaption = "Tom & Jerry's";
    s.playerBarFullScreen = true;
    s.author = "Ann";
    s.atEndAction = 6;
    s.atEndParamA = "done()";
    s.atEndParamB = 2;
    // Slashes are written as \/ throughout, which JSON reads as plain slashes. The script method 1
    // comes out as "get".
    EXPECT_EQ(html5SetupJson(*sample.project),
              "{\"fittobrowser\":false,\"showplaybutton\":true,"
              "\"domain\":{\"lock\":\"" +
                  md5Hex("example.org") +
                  "\",\"action\":1,\"text\":\"Invalid Domain\","
                  "\"url\":\"http:\\/\\/example.org\\/no\"},"
                  "\"expire\":{\"enabled\":true,\"day\":15,\"month\":2,\"year\":2030,\"action\":0,"
                  "\"text\":\"Expired\",\"url\":\"http:\\/\\/\"},"
                  "\"password\":{\"enabled\":true,\"type\":0,\"preset\":{\"value\":\"" +
                  md5Hex("s3cret") +
                  "\"},\"serverscript\":{\"askusername\":true,"
                  "\"url\":\"https:\\/\\/example.org\\/check\",\"method\":\"get\"}},"
                  "\"playerbar\":{\"style\":\"classic\",\"aligntop\":false,\"enlarge\":true,"
                  "\"caption\":\"Tom &amp; Jerry&apos;s\",\"captionurl\":\"\","
                  "\"fullscreen\":true,\"about\":true,\"about_options\":{\"author\":\"Ann\","
                  "\"company\":\"\",\"email\":\"\",\"website\":\"\"}},"
                  "\"atend\":{\"action\":6,\"parama\":\"done()\",\"paramb\":2,"
                  "\"replaybutton\":true}}");
    // Without the lock the domain is "no"; a plain style does not enlarge.
    s.domainLock.enabled = false;
    s.playerBarStyle = "Glossy";
    const std::string json = html5SetupJson(*sample.project);
    EXPECT_NE(json.find("{\"lock\":\"no\","), std::string::npos);
    EXPECT_NE(json.find("\"style\":\"glossy\",\"aligntop\":false,\"enlarge\":false"),
              std::string::npos);
}

// Searches the whole written page, not just the setup object, so a leak through any other part of
// the template is found too.
TEST(Html5Page, PasswordAndDomainNeverAppearInClearText) {
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.swfInfo.withHtml = true;
    s.domainLock.enabled = true;
    s.domainLock.domain = "www.Hidden-Host.example";
    s.login.enabled = true;
    s.login.presetPassword = "Open Sesame 42";
    const fs::path page = sample.work / "page.html";
    ASSERT_TRUE(test::isOk(writeHtml5Page(*sample.project, page)));
    std::string text = readText(page);
    // Lowered so that the searches below find any spelling. The hashes are still found because
    // their hex digits are in lower case already.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text.find("hidden-host"), std::string::npos);
    EXPECT_EQ(text.find("sesame"), std::string::npos);
    EXPECT_NE(text.find(md5Hex("hidden-host.example")), std::string::npos);
    EXPECT_NE(text.find(md5Hex("Open Sesame 42")), std::string::npos);
    // An empty password is the MD5 of the empty text.
    s.login.presetPassword.clear();
    EXPECT_NE(html5SetupJson(*sample.project).find(md5Hex("")), std::string::npos);
}

// Markers match in any letter case, as the two spellings of the name marker show. The name is
// replaced at each place, the movie only at the first: the second movie marker stays in the text.
TEST(Html5Page, VideoBlockStyleAndScriptReplaceTheirMarkers) {
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.name = "A <demo>";
    s.swfInfo.fileName = "my movie";
    // TColor keeps blue in the high byte: 0x00332211 has red 11, green 22 and blue 33, and so
    // becomes #112233.
    s.swfInfo.html.pageColor = TColor(0x00332211);
    // The movie's file name is written as a link, so its space becomes %20, while the name of the
    // project is escaped as text, with &lt; and &gt;.
    const std::string page = html5Page(*sample.project,
                                       "<!--name-->|<!--STYLE-->|<!--Script-->|<!--MOVIE-->|"
                                       "<!--MOVIE-->|<!--NAME-->",
                                       " data-setup='{}'", "");
    EXPECT_EQ(page, "A &lt;demo&gt;|"
                    "<link rel=\"stylesheet\" type=\"text/css\" href=\"html5sc.css\"/>\r\n\t"
                    "<style type=\"text/css\">body { background-color: #112233; }</style>|"
                    "<script type=\"text/javascript\" src=\"html5sc.js\"></script>|"
                    "<div class=\"sc-video-container\">\r\n"
                    "<video width=\"320\" height=\"240\" data-setup='{}'>\r\n"
                    "<source src=\"my%20movie.mp4\" type=\"video/mp4\">\r\n"
                    "<p>Your browser does not support the video tag.</p>\r\n"
                    "</video>\r\n</div>|<!--MOVIE-->|A &lt;demo&gt;");
    // Fit to the browser keeps the video size; a custom size replaces it.
    s.swfInfo.html.sizeMode = 1;
    // The search text holds both sizes together, so a page that changed only one of them fails as
    // well.
    EXPECT_NE(
        html5Page(*sample.project, "<!--MOVIE-->", "", "").find("width=\"320\" height=\"240\""),
        std::string::npos);
    s.swfInfo.html.sizeMode = 2;
    s.swfInfo.html.width = 500;
    s.swfInfo.html.height = 400;
    EXPECT_NE(
        html5Page(*sample.project, "<!--MOVIE-->", "", "").find("width=\"500\" height=\"400\""),
        std::string::npos);
}

TEST(Html5Page, MenuObjectFromTheMenuBarFile) {
    SampleProject sample;
    const std::string head =
        "<?xml version=\"1.0\"?>\n<mainmenu><version number=\"1\"/><style>"
        "<font name=\"Verdana\" size=\"11\"/>"
        "<menu FG=\"FFFFFF\" BG1=\"333333\" BG2=\"111111\" border=\"000000\"/>"
        "<submenu FG=\"000000\" BG=\"EEEEEE\" border=\"999999\" opacity=\"90\"/>"
        "<itemselected FG=\"FFFFFF\" BG=\"0066CC\"/></style>";
    const fs::path file = sample.work / "menu.xml";
    const fs::path page = sample.work / "page.html";
    // Only the version and the style: no menu attribute.
    writeText(file, head + "</mainmenu>");
    // The call is not given the menu file; it finds the one in the working folder by itself. A
    // file without menus must not leave an empty attribute behind.
    ASSERT_TRUE(writeHtml5Page(*sample.project, page));
    EXPECT_EQ(readText(page).find("data-menu"), std::string::npos);

    // The menu refers to a scene by its number, which need not be its position in the list.
    const int scene2 = sample.scene(1).number();
    writeText(file, head +
                        "<menu name=\"Go\" Action=\"0\" ParamA=\"\" ParamB=\"\">"
                        "<item name=\"Second\" Action=\"1\" ParamA=\"" +
                        std::to_string(scene2) +
                        "\" ParamB=\"10001\"/>"
                        "<item name=\"Site\" Action=\"3\" ParamA=\"https://example.org\" "
                        "ParamB=\"1\"/></menu></mainmenu>");
    auto menu = readMenuFile(file);
    ASSERT_TRUE(menu);
    // The jump with ParamB 10001 goes to the end of the second scene, counted from the start of
    // the movie. Lengths of 50 and 60 frames would give 110. The scene number is thus replaced by
    // a frame, and no paramb is written for this item.
    const int end = sample.scene(0).getExportLength(0) +
                    sample.scene(1).getExportLength(test::kSampleSceneFrames);
    // Colours gain a leading # and "border" is written as "spacer". The link item keeps its
    // paramb, as text.
    EXPECT_EQ(html5MenuJson(*sample.project, *menu),
              "{\"design\":{\"font\":\"Verdana\",\"size\":11,"
              "\"menu\":{\"text\":\"#FFFFFF\",\"bg1\":\"#333333\",\"bg2\":\"#111111\","
              "\"spacer\":\"#000000\"},"
              "\"submenu\":{\"text\":\"#000000\",\"bg\":\"#EEEEEE\",\"spacer\":\"#999999\","
              "\"opacity\":90},\"selected\":{\"text\":\"#FFFFFF\",\"bg\":\"#0066CC\"}},"
              "\"items\":[{\"caption\":\"Go\",\"submenu\":["
              "{\"caption\":\"Second\",\"action\":1,\"parama\":\"" +
                  std::to_string(end) +
                  "\"},"
                  "{\"caption\":\"Site\",\"action\":3,\"parama\":\"https:\\/\\/example.org\","
                  "\"paramb\":\"1\"}]}]}");
    ASSERT_TRUE(writeHtml5Page(*sample.project, page));
    // The attribute is in single quotes, so the double quotes of the JSON can stand as they are.
    // The space in front separates it from what comes before.
    EXPECT_NE(readText(page).find(" data-menu='{\"design\":"), std::string::npos);
}

} // namespace
} // namespace sc
