// SPDX-License-Identifier: GPL-3.0-or-later
// The probe movies show that the bindings the movie runtime relies on work in
// the player: a lower-case class bound to a multi-frame sprite, frame labels
// read by code, ExternalInterface both ways and FSCommand; once in the movie
// the compiler builds and once in the movie our writer builds around the
// lifted code.

#include "depot_test_support.h"
#include "ruffle_check.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sc::test;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Steps in order; their indices are used below.
QJsonArray probeSteps() {
    return {
        waitFSCommandStep("scprobe"),                          // 0
        callStep("scprobeclasses"),                            // 1
        callStep("scproberuntime"),                            // 2
        callStep("scprobelabels"),                             // 3
        callStep("scprobeecho", {QString("h\u00e9"), 2.5}),    // 4
        callStep("scprobeask"),                                // 5
        waitCallStep("scprobeseen", "1,2,3"),                  // 6
        callStep("scprobegoto", {"third"}),                    // 7
        waitFramesStep(2),                                     // 8
        pixelsStep({{100, 100}, {10, 10}}),                    // 9
        callStep("scprobegoto", {QString("second$p$\u00fc")}), // 10
        waitFramesStep(2),                                     // 11
        pixelsStep({{100, 100}, {149, 149}, {151, 151}}),      // 12
        callStep("scprobemain"),                               // 13
        callStep("scprobeframescript"),                        // 14
    };
}

// A callback's answer as text, for readable failure messages.
std::string text(const QJsonValue& value) {
    if (value.isString())
        return value.toString().toStdString();
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(QJsonArray{value});
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

struct ProbeCase {
    const char* file;
    const char* mainClass;
    // What the main timeline reports as "frame:label".
    const char* mainPattern;
};

} // namespace

TEST(ProbeMovies, BindingsWorkInTheCompilersMovieAndInOurs) {
    SC_SKIP_WITHOUT_RUFFLE();
    const ProbeCase cases[] = {
        {"probe.swf", "haxe", "^1:null$"},
        {"probe-merged.swf", "scprobemovie", "^(1:start|2:end)$"},
    };
    std::vector<RuffleMovie> movies;
    for (const ProbeCase& c : cases) {
        RuffleMovie m{probeDir() / c.file, probeSteps()};
        m.externals["scprobepage"] = "pong";
        movies.push_back(m);
    }
    const std::vector<RuffleResult> results = playInRuffle(movies);
    ASSERT_EQ(results.size(), std::size(cases));

    for (size_t i = 0; i < results.size(); ++i) {
        const RuffleResult& r = results[i];
        const ProbeCase& c = cases[i];
        SCOPED_TRACE(c.file);
        if (!expectPlaysWithoutErrors(r))
            continue;
        EXPECT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
        EXPECT_EQ(text(r.step(0).value("args")), "ready");
        EXPECT_EQ(text(r.value(1)), std::string("scslide,") + c.mainClass);
        EXPECT_EQ(text(r.value(2)), "started");
        EXPECT_EQ(text(r.value(3)), "first@1,second$p$\u00fc@2,third@3");
        EXPECT_EQ(text(r.value(4)), "h\u00e9|2.5");
        EXPECT_EQ(text(r.value(5)), "page said pong");
        EXPECT_TRUE(r.step(6).value("ok").toBool()) << "frames seen: " << r.describe();
        EXPECT_EQ(text(r.value(7)), "3:third");
        EXPECT_EQ(r.pixels(9), (std::vector<uint32_t>{kBlue, kWhite}));
        EXPECT_EQ(text(r.value(10)), "2:second$p$\u00fc");
        EXPECT_EQ(r.pixels(12), (std::vector<uint32_t>{kGreen, kGreen, kWhite}));
        EXPECT_TRUE(QRegularExpression(c.mainPattern).match(r.value(13).toString()).hasMatch())
            << r.value(13).toString().toStdString();
        // The frames were played through the last one, so its frame script ran.
        EXPECT_GE(r.value(14).toInt(), 1) << r.describe();

        // The page's functions saw the movie's calls with their arguments.
        const QJsonArray calls = r.externalCalls();
        ASSERT_EQ(calls.size(), 2) << r.describe();
        EXPECT_EQ(text(calls[0]["args"]), R"(["ready"])");
        EXPECT_EQ(text(calls[1]["args"]), R"(["ping"])");
    }
}

TEST(RuffleHarness, ReportsFaultsOfTheMovieAndMissingCallbacks) {
    SC_SKIP_WITHOUT_RUFFLE();
    RuffleMovie m{probeDir() / "probe.swf"};
    m.steps = {callStep("scprobefail"), waitFramesStep(5),
               QJsonObject{{"call", "scnosuchcallback"}, {"timeoutMs", 200}}};
    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(r.loaded()) << r.describe();
    EXPECT_TRUE(r.value(0).toBool()) << r.describe();
    EXPECT_TRUE(r.errors().filter("probe failure on request").size() == 1) << r.describe();
    EXPECT_TRUE(r.step(2).value("error").toString().contains("scnosuchcallback")) << r.describe();
}

TEST(RuffleHarness, AMovieThatIsNoSwfIsReportedNotRun) {
    SC_SKIP_WITHOUT_RUFFLE();
    TempDir dir;
    writeFile(dir / "bad.swf", {'X', 'Y', 'Z', 1, 2, 3, 4, 5, 6});
    const RuffleResult r = playInRuffle(RuffleMovie{dir / "bad.swf"});
    EXPECT_FALSE(r.loaded());
    EXPECT_TRUE(r.runError().contains("not a SWF movie")) << r.describe();
}
