// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/security_sprites.h"
#include "test_context.h"

#include "flash/label_text.h"
#include "publishing/movie_build.h"
#include "publishing/movie_sprites.h"
#include "publishing_test_support.h"
#include "ruffle_check.h"
#include "status_assert.h"
#include "swf_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks how expiry, domain lock and login settings become text labels, message pictures and
// frames ahead of the first scene. The label tests change settings through references into the
// project, so each new label shows the latest values. Later tests build a whole movie and look at
// its timeline, or play it. fields() cuts a label at each $sc$, keeping empty fields and dropping
// what follows the last mark: "a$sc$b$sc$" gives "a" and "b".
std::vector<std::string> fields(const std::string& label) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = label.find("$sc$"); at != std::string::npos;
         from = at + 4, at = label.find("$sc$", from))
        out.push_back(label.substr(from, at - from));
    return out;
}

TEST(SecuritySprites, ProtectionBlocks) {
    TKProject project{test::testContext()};
    EXPECT_EQ(securityLabel(project), "");
    TKExpiration& e = project.settings().expiration;
    e.enabled = true;
    e.year = 2030;
    // Months count from 0 in the label, so January, 1 here, is written as 0; year and day stay as
    // they are.
    e.month = 1;
    e.day = 15;
    e.action = 0;
    // An address of spaces counts as none, which leaves the field after the last comma empty.
    e.url = "  ";
    EXPECT_EQ(securityLabel(project), "ed|2030,0,15,0,$sc$");
    e.action = 1;
    e.url = "www.example.org/expired?a=1,2";
    TKDomainLock& d = project.settings().domainLock;
    d.enabled = true;
    d.domain = "example.org";
    d.action = 0;
    d.url = "http://";
    // Both protections share one label, expiry first, and each block is closed by its own $sc$.
    EXPECT_EQ(securityLabel(project), "ed|2030,0,15,1," +
                                          encodeLabelText("http://www.example.org/expired?a=1,2") +
                                          "$sc$dl|example.org,0,http://$sc$");
}

TEST(SecuritySprites, LoginFieldsNeverHoldThePassword) {
    TKProject project{test::testContext()};
    TKLogin& l = project.settings().login;
    l.enabled = true;
    l.presetMode = true;
    l.presetPassword = "pässwörd";
    const auto preset = fields(loginLabel(project));
    // The count is asserted, not just expected, because the fixed indexes below would run past a
    // shorter list.
    ASSERT_EQ(preset.size(), 11u);
    EXPECT_EQ(preset[0], "User Name");
    EXPECT_EQ(preset[3], "0");
    EXPECT_EQ(preset[9], "1");
    const std::string stored = decodeLabelText(preset[10]);
    EXPECT_EQ(stored.find("pässwörd"), std::string::npos);
    ASSERT_EQ(stored.substr(0, 7), "sha256:");
    // The stored text is "sha256:" (7 characters), a salt of 32 characters, then a colon and the
    // hash. Hashing the password again with the salt cut out of it must give the same text.
    const std::string salt = stored.substr(7, 32);
    EXPECT_EQ(stored, hashedPresetPassword("pässwörd", salt));
    // A new salt for every build.
    EXPECT_NE(decodeLabelText(fields(loginLabel(project))[10]), stored);
    // The check above compares the function only with itself. This fixed salt and result pin the
    // method, so that a change to it does not go unnoticed.
    EXPECT_EQ(hashedPresetPassword("pässwörd", "00ff10"),
              "sha256:00ff10:970facd44b6e3f3af021a5b9eb3c26aa0ed5793b1db72b1018417289a5c16cad");

    // Without the preset mode field 9 turns to 0, and three fields take the place of the single
    // password field: 13 in all instead of 11.
    l.presetMode = false;
    l.askUserName = true;
    l.scriptUrl = "login.example.org/check";
    l.scriptMethod = 0;
    project.settings().showPlayButton = true;
    const auto script = fields(loginLabel(project));
    ASSERT_EQ(script.size(), 13u);
    EXPECT_EQ(script[3], "1");
    EXPECT_EQ(script[9], "0");
    EXPECT_EQ(script[10], "1");
    EXPECT_EQ(script[11], "http://login.example.org/check");
    EXPECT_EQ(script[12], "0");
}

TEST(SecuritySprites, MessagePicture) {
    const QImage one = renderSecurityText("This movie has expired.");
    ASSERT_FALSE(one.isNull());
    EXPECT_GT(one.width(), 50);
    EXPECT_EQ(one.pixel(0, 0), 0xFFFFFFFFu);
    int red = 0;
    // The message is red on white. White is also high in red, so the limit on green is what keeps
    // the background out of the count.
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            red += qRed(one.pixel(x, y)) > 200 && qGreen(one.pixel(x, y)) < 100;
    EXPECT_GT(red, 20);
    test::TempDir dir;
    one.save(QString::fromStdString((dir / "message.png").string()));
    test::keepArtifact(dir / "message.png", "SecuritySprites.message.png");
    // The line break must give a second row: the picture grows taller, and narrower because its
    // longest row is shorter.
    const QImage two = renderSecurityText("This movie\nhas expired.");
    EXPECT_GT(two.height(), one.height());
    EXPECT_LT(two.width(), one.width());
}

TEST(SecuritySprites, PreludeFramesBeforeTheScenes) {
    test::SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.expiration.enabled = true;
    s.domainLock.enabled = true;
    s.showPlayButton = true;
    s.login.enabled = true;
    s.login.presetPassword = "secret";
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    EXPECT_TRUE(build.warnings().empty());
    // Security, play button and login take one frame each. Expiry and domain lock add only one
    // between them, as both live in the security sprite.
    EXPECT_EQ(build.preludeFrames(), 3);
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;

    // Where each prelude sprite is placed and removed, and where F0 is.
    std::map<int, std::pair<int, int>> shown; // depth -> placed at, removed after
    int frame = 0, firstScene = -1;
    // frame counts the frames already ended, so what is placed before the first "frame" entry is
    // at 0. The login's pair (2, 3) means placed after two frames and removed after three, so it
    // is up for exactly one.
    for (const auto& e : l.timelines.at(0)) {
        if (e.t == "frame")
            ++frame;
        else if (e.t == "place" && e.depth > 5000 && e.depth < 5005)
            shown[e.depth].first = frame;
        else if (e.t == "remove" && e.depth > 5000 && e.depth < 5005)
            shown[e.depth].second = frame;
        else if (e.t == "label" && e.name == "F0")
            firstScene = frame;
    }
    EXPECT_EQ(shown[movie_depth::kSecurity], std::make_pair(0, 1));
    EXPECT_EQ(shown[movie_depth::kPlayButtonImage], std::make_pair(1, 2));
    EXPECT_EQ(shown[movie_depth::kPlayButton], std::make_pair(1, 2));
    EXPECT_EQ(shown[movie_depth::kLogin], std::make_pair(2, 3));
    EXPECT_EQ(firstScene, 3);

    // The security label depends on the settings alone and can be compared whole. The login label
    // gets a new salt with every build, so below only its form is checked.
    const int security = l.idOfClass("scsecurity");
    EXPECT_EQ(l.labels(security).at(0), securityLabel(*sample.project));
    EXPECT_EQ(l.placements(security, 1).size(), 1u); // the expiry message
    EXPECT_EQ(l.placements(security, 2).size(), 1u); // the domain message
    EXPECT_EQ(l.countClass("scplaybtnimg"), 1);
    EXPECT_EQ(l.countClass("scplaybtn"), 1);
    const auto login = fields(l.labelOfClass("sclogin"));
    ASSERT_EQ(login.size(), 11u);
    EXPECT_EQ(decodeLabelText(login[10]).substr(0, 7), "sha256:");
}

TEST(SecuritySprites, MovieWaitsAtTheLoginForm) {
    SC_SKIP_WITHOUT_RUFFLE();
    test::SampleProject sample;
    sample.project->settings().login.enabled = true;
    sample.project->settings().login.presetPassword = "secret";
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    test::RuffleMovie movie;
    movie.swf = sample.work / "sample.swf";
    movie.steps.append(test::waitFramesStep(45));
    movie.steps.append(test::callStep("scmoviecurrentframe"));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // With the login as the only protection the form stands in frame 1. If it did not hold the
    // movie, 45 frames of waiting would have carried it further.
    EXPECT_EQ(r.value(1).toInt(), 1) << r.describe();
}

} // namespace
} // namespace sc
