// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/upload_protocol.h"

#include "uplinker/upload_service.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace sc::uplinker {
namespace {

// Checks the text side of the upload on fixed strings, with no server and no thread. In a real
// upload these pieces follow one another: the login body is sent, its answer gives a token or a
// reason, the boundary separates the parts of the upload, and the id found in the last answer is
// put into the links and the embed code.
TEST(UploadProtocol, TheLoginBodyFormEncodesItsValues) {
    // A space becomes "+" and a real plus sign "%2B", so the two stay distinct; "&" and "=" are
    // encoded because they would otherwise split the fields.
    EXPECT_EQ(loginBody("me+you@example.org", "p&ss=w rd%"),
              "Email=me%2Byou%40example.org&Passwd=p%26ss%3Dw+rd%25&service=youtube&source="
              "ShowCrafter");
}

TEST(UploadProtocol, BoundariesAreEightHexDigitsAndTheLibraryName) {
    // The fixed seed gives the same boundaries on every run.
    std::mt19937 random(7);
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}_Synapse_boundary$"));
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string b = makeBoundary(random);
        EXPECT_TRUE(form.match(QString::fromStdString(b)).hasMatch()) << b;
        // Read back as a number, the eight digits stay at or below 7FFFFFFE, so the first digit is
        // at most 7.
        EXPECT_LE(std::stoul(b.substr(0, 8), nullptr, 16), 0x7FFFFFFEu);
        seen.insert(b);
    }
    // A few repeats among the 20 are tolerated; a generator that is stuck on one value is not.
    EXPECT_GT(seen.size(), 15u);
}

TEST(UploadProtocol, TheLoginAnswerGivesTheTokenOrTheReason) {
    LoginAnswer a = readLoginAnswer("Auth=abc.DEF-123\nYouTubeUser=someone\n");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.token, "abc.DEF-123");
    a = readLoginAnswer("Error=BadAuthentication\nUrl=x\n");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, "BadAuthentication");
    // The key is also found in lower case and without a line break after the value.
    a = readLoginAnswer("error=CaptchaRequired");
    EXPECT_EQ(a.message, "CaptchaRequired");
    // An empty answer is a failure with no reason to show.
    a = readLoginAnswer("");
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.message.empty());
}

TEST(UploadProtocol, TheVideoIdIsFoundByItsLink) {
    const std::string host = "www.youtube.com";
    // The id ends at "&amp;", so the feature part does not become part of it.
    EXPECT_EQ(findVideoId("<entry><link rel='alternate' type='text/html' "
                          "href='http://www.youtube.com/watch?v=AbC_12-x&amp;feature=youtube_gdata'"
                          "/><link rel='self'/>",
                          host),
              "AbC_12-x");
    // The prefix in another case, and no feature part.
    EXPECT_EQ(findVideoId("x type='text/html' href='HTTP://WWW.YOUTUBE.COM/watch?v=q1'/><y", host),
              "q1");
    // Only the first line counts; no link is no id.
    EXPECT_EQ(
        findVideoId("<?xml version='1.0'?>\n<link type='text/html' href='http://www.youtube.com/"
                    "watch?v=z'/><",
                    host),
        "");
    EXPECT_EQ(findVideoId("   \n", host), "");
    // Nothing follows the id here to mark its end, so it counts as not found.
    EXPECT_EQ(
        findVideoId("type='text/html' href='http://www.youtube.com/watch?v=nothing-after", host),
        "");
}

TEST(UploadProtocol, LinksAndEmbedCodeTakeTheId) {
    const QString url = withVideoId(watchUrlTemplate("www.youtube.com"), "Xy9");
    EXPECT_EQ(url, "http://www.youtube.com/watch?v=Xy9");
    const QString code = withVideoId(embedCodeTemplate("www.youtube.com"), "Xy9");
    EXPECT_TRUE(code.contains("<object width=\"425\" height=\"344\">"));
    // The player link stands in the embed code twice, and both places must take the id.
    EXPECT_EQ(code.count("http://www.youtube.com/v/Xy9&hl=en_US&fs=1&"), 2);
    EXPECT_TRUE(code.contains("type=\"application/x-shockwave-flash\""));
    // A percent sign left in the code would be a placeholder that was not filled.
    EXPECT_FALSE(code.contains('%'));
}

TEST(UploadProtocol, TheShippedDeveloperKeyIsTheDefaultOfItsSetting) {
    const std::string key = kDefaultDeveloperKey;
    EXPECT_EQ(key.size(), 98u);
    EXPECT_EQ(
        key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    const UploadService s = UploadService::defaults();
    EXPECT_EQ(s.developerKey.toStdString(), key);
    EXPECT_TRUE(s.loginUrl.startsWith("https://"));
    EXPECT_TRUE(s.uploadUrl.startsWith("https://"));
    EXPECT_TRUE(s.loginUrl.endsWith("/youtube/accounts/ClientLogin"));
    EXPECT_TRUE(s.uploadUrl.endsWith("/feeds/api/users/default/uploads"));
}

} // namespace
} // namespace sc::uplinker
