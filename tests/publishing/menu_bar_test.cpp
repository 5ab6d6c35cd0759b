// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/menu_bar.h"

#include "flash/label_text.h"
#include "model/timeline_marks.h"
#include "publishing/movie_build.h"
#include "publishing/movie_sprites.h"
#include "publishing_test_support.h"
#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::SampleProject;

// Follows a menu file on its way to the movie's menu bar: reading it and turning it into labels,
// translating stored scene numbers and mark ids into positions and frames, and building a whole
// movie from it. The style block here and the writer below give the file tests a common head, so
// only the menus differ between them. The build picks the file up from the project's work folder,
// so it has to be written there before run().
const char* kStyle = "\t<style>\n"
                     "\t\t<font name=\"Verdana\" size=\"11\"/>\n"
                     "\t\t<menu FG=\"FFFFFF\" BG1=\"333333\" BG2=\"111111\" border=\"000000\"/>\n"
                     "\t\t<submenu FG=\"000000\" BG=\"EEEEEE\" border=\"999999\" opacity=\"90\"/>\n"
                     "\t\t<itemselected FG=\"FFFFFF\" BG=\"0066CC\"/>\n"
                     "\t</style>\n";

// Puts the version and the style in front of the given menu elements. An empty string still gives
// a well-formed file, one with no menus in it.
void writeMenu(const fs::path& file, const std::string& menus) {
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mainmenu>\n"
                                         "\t<version number=\"1\"/>\n") +
                             kStyle + menus + "</mainmenu>\n";
    test::writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(MenuBar, LabelsOfStyleMenusAndItems) {
    test::TempDir dir;
    // The menu name has a comma, which has to come out encoded, and the first item has a script
    // address, which has to be refused.
    writeMenu(dir / "menu.xml",
              "\t<menu name=\"Help, more\" Action=\"3\" ParamA=\"https://example.org\" "
              "ParamB=\"2\">\n"
              "\t\t<item name=\"Bad\" Action=\"3\" ParamA=\"javascript:alert(1)\" ParamB=\"\"/>\n"
              "\t\t<item name=\"Close\" Action=\"6\" ParamA=\"\" ParamB=\"\"/>\n"
              "\t</menu>\n");
    const auto menu = readMenuFile(dir / "menu.xml");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->menus.size(), 1u);
    ASSERT_EQ(menu->menus[0].items.size(), 2u);
    TKMovie movie;
    // The first label holds the bar's rectangle, so the 320 and 24 passed here come back as its
    // width and height. The style, the menu and its items follow in file order.
    const auto labels = menuLabels(*menu, 320, 24, movie);
    // For an address, ParamB 2 becomes _parent and an empty one becomes _top. The refused address
    // is left blank, but its item stays in the menu with its name and action.
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "0$p$0$p$320$p$24$p$",
                          "st$p$Verdana$p$11$p$FFFFFF$p$333333$p$111111$p$000000$p$000000$p$"
                          "EEEEEE$p$999999$p$90$p$FFFFFF$p$0066CC$p$",
                          "m$p$" + encodeLabelText("Help, more") +
                              "$p$3$p$https://example.org$p$_parent$p$",
                          "s$p$Bad$p$3$p$$p$_top$p$",
                          "s$p$Close$p$6$p$$p$$p$",
                      }));
    EXPECT_EQ(movie.errors().size(), 1u); // the refused address
}

TEST(MenuBar, GoToSceneTargets) {
    SampleProject sample;
    std::vector<TKSlide*> scenes;
    for (int i = 0; i < 3; ++i)
        scenes.push_back(&sample.scene(i));
    sample.scene(1).marks().addMark("Middle", 20.0);
    const int32_t markId = sample.scene(1).marks().getMark(0)->id();
    sample.scene(2).setIncluded(false);
    const std::string s1 = std::to_string(sample.scene(1).number());
    const std::string s2 = std::to_string(sample.scene(2).number());
    // Builds a Go To Scene entry from a scene number and a target, which is 10000 for the
    // beginning, 10001 for the end, or else the id of a mark.
    auto entry = [](const std::string& a, const std::string& b) {
        TKMenuEntry e;
        e.action = "1";
        e.paramA = a;
        e.paramB = b;
        return e;
    };
    std::vector<TKMenuEntry> menus = {
        entry(s1, "10000"), entry(s1, "10001"), entry(s1, std::to_string(markId)),
        entry(s1, "777"),   entry(s2, "10000"), entry("x", "10000")};
    // The entries are rewritten in place. The scene number gives way to the scene's position in
    // the list, counted from 0, and the target to a frame of that scene, counted from 1.
    resolveMenuTargets(menus, scenes, false);
    const int transition = test::kSampleTransitionFrames;
    EXPECT_EQ(menus[0].paramA, "1");
    EXPECT_EQ(menus[0].paramB, "1");
    // The scene's frames start after its transition, so both the end and the mark at 20 are
    // shifted by its length.
    EXPECT_EQ(menus[1].paramB, std::to_string(transition + test::kSampleSceneFrames));
    EXPECT_EQ(menus[2].paramB, std::to_string(transition + 20));
    EXPECT_EQ(menus[3].paramB, "1"); // no such mark
    // The entry loses its action but still gets position 2, because scenes that are left out count
    // in the numbering too.
    EXPECT_EQ(menus[4].action, "0"); // a scene left out of the movie
    EXPECT_EQ(menus[4].paramA, "2");
    EXPECT_EQ(menus[5].paramA, "x"); // not a number: unchanged
    EXPECT_EQ(menus[5].action, "1");

    // For the video player: frames of the video, earlier scenes counted.
    std::vector<TKMenuEntry> video = {entry(s1, "10001")};
    resolveMenuTargets(video, scenes, true);
    // The end of the second scene is the whole exported length of the first plus the exported part
    // of the second up to its last frame.
    EXPECT_EQ(video[0].paramB,
              std::to_string(sample.scene(0).getExportLength(0) +
                             sample.scene(1).getExportLength(test::kSampleSceneFrames)));
}

TEST(MenuBar, MovieWithAMenuBar) {
    SampleProject sample;
    writeMenu(sample.work / "menu.xml", "\t<menu name=\"Start\" Action=\"1\" ParamA=\"" +
                                            std::to_string(sample.scene(0).number()) +
                                            "\" ParamB=\"10000\"/>\n");
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    // The height is read after run(), once the build has dealt with the new menu file.
    const int menu = sample.project->menuHeight();
    ASSERT_GT(menu, 10);
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;
    // The movie grows by both bars: 240 rows of picture, the menu bar above them and the player
    // bar below.
    EXPECT_EQ(l.height, 240 + menu + sample.project->getPlayerBarHeight());
    const auto placed = l.placements(0, movie_depth::kMenu);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(l.classes.at(placed[0].id), "scmenu");
    const auto labels = l.labels(placed[0].id);
    ASSERT_EQ(labels.size(), 3u);
    // The scene number and 10000 from the file have been resolved to position 0 and frame 1.
    EXPECT_EQ(labels[2], "m$p$Start$p$1$p$0$p$1$p$");
    // Scenes and background move down by the menu bar.
    EXPECT_EQ(l.placements(0, 50).at(0).y, menu * 20);
    EXPECT_EQ(l.placements(0, movie_depth::kBackground).at(0).y, menu * 20);
    // The player bar's label begins with its top edge, so it has to count the menu bar as well.
    // Searching backwards from position 0 makes this a test of the beginning only.
    EXPECT_EQ(l.labelOfClass("scplayerbar").rfind(std::to_string(menu + 240) + "$p$", 0), 0u);

    // A file with only the version and the style: no menu bar at all.
    writeMenu(sample.work / "menu.xml", "");
    // The same project is built again, so a height left over from the first build would show up
    // here: it has to return to 0, and the scenes to the top.
    TKMovieBuild again(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(again.run()));
    EXPECT_EQ(sample.project->menuHeight(), 0);
    const test::SwfListing none = test::listSwf(swf);
    EXPECT_EQ(none.countClass("scmenu"), 0);
    EXPECT_EQ(none.placements(0, 50).at(0).y, 0);
}

} // namespace
} // namespace sc
