// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/browser_preview.h"
#include "publishing/html_pages.h"
#include "test_context.h"

#include "common/common_unit.h"
#include "model/project.h"
#include "publishing_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks the HTML page that carries an exported SWF movie, with its style, embed tag and player
// script. The early tests pass a short template to flashHtmlPage and search the text it returns;
// the last two write pages into a temporary folder after calling useBuiltDepot. Counting tells a
// repeated replacement from a single one: the count here is case-sensitive, unlike the replacing
// functions under test, and moves on one character after each hit.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(HtmlPages, MarkersIgnoreCaseAndOnlyNameRepeats) {
    EXPECT_EQ(replaceFirstNoCase("a<!--style-->b<!--STYLE-->", "<!--STYLE-->", "S"),
              "aSb<!--STYLE-->");
    EXPECT_EQ(replaceAllNoCase("<!--Name--> and <!--NAME-->", "<!--NAME-->", "N"), "N and N");
    // A replacement holding the marker is not replaced again.
    EXPECT_EQ(replaceAllNoCase("<!--NAME-->", "<!--NAME-->", "<!--NAME-->x"), "<!--NAME-->x");

    TKProject project{test::testContext()};
    project.setSize(320, 240);
    project.settings().name = "Demo";
    project.settings().playerBarStyle = "(none)";
    const std::string page =
        flashHtmlPage(project,
                      "<title><!--NAME--></title><!--style--><!--STYLE--><!--Script--><body>"
                      "<h1><!--NAME--></h1><!--MOVIE--><!--MOVIE--></body>",
                      false, false, {});
    EXPECT_EQ(count(page, "Demo"), 2u);
    // The lower-case marker stands first in the template and takes the style, so the
    // case-sensitive count on the next line finds only the upper-case one.
    EXPECT_EQ(count(page, "<style type=\"text/css\">"), 1u);
    EXPECT_EQ(count(page, "<!--STYLE-->"), 1u); // the second stays as it is
    EXPECT_EQ(count(page, "<embed id=\"media\""), 1u);
    EXPECT_EQ(count(page, "<!--MOVIE-->"), 1u);
    EXPECT_EQ(count(page, "ruffle/ruffle.js"), 1u);
    // A template without a marker keeps its text.
    EXPECT_EQ(flashHtmlPage(project, "<p>plain</p>", false, false, {}), "<p>plain</p>");
}

TEST(HtmlPages, EmbedAndStyleOfTheSizeModes) {
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    // A reference to the project's own settings: each change below acts on the next page built,
    // and the later blocks keep the file name and colour set here.
    TKProjectSettings& s = project.settings();
    s.playerBarStyle = "(none)";
    s.swfInfo.fileName = "movie";
    // TColor keeps blue in the high byte and red in the low one: 0x00332211 is red 11, green 22,
    // blue 33, which the page writes as #112233.
    s.swfInfo.html.pageColor = TColor(0x00332211);
    const std::string embed =
        "<embed id=\"media\" src=\"movie.swf\" width=\"320\" height=\"240\" quality=\"best\" "
        "bgcolor=\"#112233\" allowScriptAccess=\"always\" allowFullScreen=\"true\" "
        "wmode=\"window\" type=\"application/x-shockwave-flash\" "
        "pluginspace=\"https://ruffle.rs/\">";
    std::string page = flashHtmlPage(project, "<!--STYLE-->|<!--MOVIE-->", false, false, {});
    EXPECT_EQ(page, "<style type=\"text/css\">body { background-color: #112233; } #media { "
                    "width: 320px; margin-top: 10px; margin-left: auto; margin-right: auto; "
                    "display: block; }</style>|" +
                        embed);

    // Mode 1 fills the window. In CSS a percentage height counts only when the parent has a set
    // height, so the page needs the rule for html as well as the one for #media.
    s.swfInfo.html.sizeMode = 1;
    page = flashHtmlPage(project, "<!--STYLE-->|<!--MOVIE-->", false, false, {});
    EXPECT_NE(page.find("width=\"100%\" height=\"100%\""), std::string::npos);
    EXPECT_NE(page.find("html { width: 100%; height: 100%; }"), std::string::npos);
    EXPECT_NE(page.find("#media { width: 100%; height: 100%; }"), std::string::npos);

    // Mode 2 takes the size from html.width and html.height, so the page says 800 x 600 while the
    // project stays at 320 x 240.
    s.swfInfo.html.sizeMode = 2;
    s.swfInfo.html.width = 800;
    s.swfInfo.html.height = 600;
    page = flashHtmlPage(project, "<!--MOVIE-->", false, false, {});
    EXPECT_NE(page.find("width=\"800\" height=\"600\""), std::string::npos);
}

TEST(HtmlPages, AuthorTextsCannotBreakThePage) {
    TKProject project{test::testContext()};
    project.settings().name = "<script>alert(\"x\")</script> & co";
    project.settings().swfInfo.fileName = "a\"b <c>#1?";
    const std::string page =
        flashHtmlPage(project, "<title><!--NAME--></title><!--MOVIE-->", false, false, {});
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // The name lands in HTML text, so its angle brackets, quotes and ampersand become entities.
    // The ampersand of a finished entity must not be escaped again.
    EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"),
              std::string::npos);
    // The file name lands in a URL inside a quoted attribute, so it is percent-encoded instead. A
    // raw quote would end the attribute, and a raw # or ? would end the path, leaving the browser
    // to ask for a different file.
    EXPECT_NE(page.find("src=\"a%22b%20%3Cc%3E%231%3F.swf\""), std::string::npos);
}

TEST(HtmlPages, RightClicksAddTheirScript) {
    // The code passed in holds a closing script tag on purpose: an HTML parser ends the script
    // element at that text even inside a JavaScript string. A backslash before the slash hides it
    // from the parser, and a JavaScript string still reads the same characters.
    const std::string script = flashPageScript(true, "var SWFRightClick = {};</script>x");
    EXPECT_NE(script.find("\"contextMenu\": \"off\""), std::string::npos);
    EXPECT_NE(script.find("\r\n\r\n<script>\r\n\r\nvar SWFRightClick = {};<\\/script>x\r\n\r\n"
                          "</script>\r\n"),
              std::string::npos);
    EXPECT_EQ(flashPageScript(false, "ignored").find("SWFRightClick"), std::string::npos);

    TKProject project{test::testContext()};
    const std::string page = flashHtmlPage(project, "<body><!--MOVIE-->", false, true, "");
    // The capture call finds the embed tag by its id, media, so the two must change together.
    EXPECT_NE(page.find("<body onload=\"SWFRightClick.capture('media');\">"), std::string::npos);
    EXPECT_NE(page.find("wmode=\"opaque\""), std::string::npos);
}

TEST(HtmlPages, PageFromTheDataFolderTemplate) {
    test::useBuiltDepot();
    test::TempDir dir;
    TKProject project{test::testContext()};
    project.setSize(320, 240);
    project.settings().name = "Demo";
    const fs::path file = dir / "page.html";
    ASSERT_TRUE(test::isOk(writeFlashHtmlPage(project, file)));
    const auto text = test::readFile(file);
    const std::string page(text.begin(), text.end());
    EXPECT_NE(page.find("<title>Demo</title>"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"ruffle/ruffle.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("\"preferredRenderer\": \"wgpu-webgl\""), std::string::npos);
    // A comment of any kind fails this, so the template's markers must all be filled.
    EXPECT_EQ(page.find("<!--"), std::string::npos);

    // A template that is not there is an error; nothing is written.
    project.settings().swfInfo.html.templatePath = "missing.html";
    const fs::path other = dir / "other.html";
    const Status written = writeFlashHtmlPage(project, other);
    EXPECT_EQ(written.kind(), ErrorKind::Missing);
    EXPECT_NE(written.message().find("missing.html"), std::string::npos);
    EXPECT_FALSE(fs::exists(other));
}

// The browser preview plays the SWF movie: its page is the SWF export's,
// not the MP4 player shell's sized for the video.
TEST(HtmlPages, TheBrowserPreviewPageIsTheMoviesPage) {
    test::useBuiltDepot();
    test::TempDir dir;
    TKProject project{test::testContext()};
    project.setWorkFolder((dir / "work").string() + "/");
    project.setSize(320, 240);
    TKMp4Options& video = project.settings().mp4Options;
    // A video size unlike the 320 x 240 stage makes the two kinds of page differ, which the last
    // check relies on.
    video.customSize = true;
    video.width = 800;
    video.height = 608;
    test::writeFile(dir / "movie.swf", {'F', 'W', 'S'});
    // The page is written before the player is looked for, so it is there
    // even where the data folder holds no player.
    (void)writeBrowserPreview(project, dir / "movie.swf");
    ASSERT_TRUE(test::isOk(writeFlashHtmlPage(project, dir / "movie.html")));
    ASSERT_TRUE(test::isOk(writeFlashHtmlPage(project, dir / "shell.html", true)));
    const auto page = test::readFile(browserPreviewFolder(project) /
                                     (project.settings().swfInfo.html.fileName + ".html"));
    EXPECT_EQ(page, test::readFile(dir / "movie.html"));
    EXPECT_NE(page, test::readFile(dir / "shell.html"));
}

} // namespace
} // namespace sc
