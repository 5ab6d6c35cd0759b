// SPDX-License-Identifier: GPL-3.0-or-later
// The movie runtime plays movies written the way the movie build writes
// them, driven by the host through the ExternalInterface functions: scenes
// (one of the project left out) with a cross fade, a cursor with a click, a
// turned object, marks and a Go To Scene end action, a preloader frame and
// the movie's at-end script; every scene transition; the expiry and domain
// lock, the menu bar and the replay button; the video player shell.

#include "depot_test_support.h"
#include "flash/label_text.h"
#include "ruffle_check.h"
#include "runtime_movie.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace sc;
using namespace sc::test;

namespace {

constexpr int kWidth = 400, kSceneHeight = 300, kBarHeight = 28;
constexpr int kHeight = kSceneHeight + kBarHeight;

// Author texts holding every separator of the label grammar.
const std::string kCaption = "Caption $sc$ with $p$ every | separator, here";
const std::string kCaptionUrl = "https://example.com/a?x=1,2|3$p$4$sc$5";
const std::string kMarkUrl = "https://example.com/page?q=a,b|c$p$d$sc$e";
const std::string kScript = "alert('x$sc$y$p$z|w,v')";
const std::vector<std::string> kInfo = {"Ann $p$ Author", "Co|mpany, Ltd", "ann$sc$@example.com",
                                        "https://example.com/x,y"};

std::pair<double, double> pointerAt(int frame) {
    return {-150.0 + 10 * (frame - 1), 50.0};
}

// The movie, around the runtime in `runtime`.
bool buildMovie(const fs::path& runtime, const fs::path& out, std::string& error) {
    const fs::path depot = builtDepot();
    TestMovieBuilder b(kWidth, kHeight);
    if (!b.addCode(runtime, error))
        return false;
    b.movieData("slides|0,30,2,40,3,30$sc$ea|6$p$" + encodeLabelText(kScript) +
                "$p$$sc$$sc$cd|400$p$" + std::to_string(kHeight) + "$p$$sc$");
    b.mask();
    // A prelude frame: the preloader lets the loaded movie go on at once.
    b.placeTemplate(depot / "Player Bars/preloader.swf", "400,300,100,n,", 5006, "", "scpreloader");
    b.showFrame();
    b.remove(5006);

    b.background("400,300,0,0x336699,$sc$");
    b.placeTemplate(depot / "Player Bars/Classic.swf",
                    "300$p$400$p$y$p$n$p$n$p$" + encodeLabelText(kCaption) + "$p$" +
                        encodeLabelText(kCaptionUrl) + "$p$",
                    5010, "playerbar", "scplayerbar");
    std::string info;
    for (const std::string& t : kInfo)
        info += encodeLabelText(t) + "$p$";
    b.placeTemplate(depot / "Player Bars/Info/info.swf",
                    info + "400$p$" + std::to_string(kHeight) + "$p$", 5300, "info", "scinfo");

    TestScene red;
    red.index = 0;
    red.color = 0xFFFF0000;
    red.length = 30;
    red.pointerAt = pointerAt;
    red.clickFrame = 20;
    red.marks[10] = "4$p$" + encodeLabelText(kMarkUrl) + "$p$_blank";
    // A script address is never opened through Go To URL.
    red.marks[12] = "4$p$javascript:alert(1)$p$_self";
    red.endAction = "2$p$3$p$1";
    red.objectLabel = "1,0,0,45,1000000,1000000,";
    red.objectAt = {350, 250};
    b.scene(0, red);

    TestScene green;
    green.index = 2;
    green.color = 0xFF00FF00;
    green.length = 40;
    green.placement = "200000,150000,200,150,0,0,0,1000,";
    green.border = "0,0,4,16777215,2,";
    green.hasAudio = true;
    b.scene(1, green);

    TestScene blue;
    blue.index = 3;
    blue.color = 0xFF0000FF;
    blue.length = 20;
    blue.transition = "cross fade";
    blue.transitionLength = 10;
    b.scene(2, blue);

    b.showFrame(); // the closing frame
    if (const Status saved = b.save(out); !saved) {
        error = saved.message();
        return false;
    }
    return true;
}

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(uint32_t argb, Rgb want, int tolerance = 6) {
    const int r = int(argb >> 16 & 255), g = int(argb >> 8 & 255), b = int(argb & 255);
    if (std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance &&
        std::abs(b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << r << "," << g << "," << b << " instead of "
                                         << want.r << "," << want.g << "," << want.b;
}

std::string json(const QJsonValue& v) {
    if (v.isString())
        return v.toString().toStdString();
    return QJsonDocument(v.isArray() ? v.toArray() : QJsonArray{v})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Collects the movie frame every 15 ms until it reaches `until`.
QJsonObject framesUntilStep(int until) {
    return QJsonObject{
        {"eval",
         QString(
             "new Promise(done => { const seen = []; const p = document.getElementById('player');"
             " const t = setInterval(() => { const f = p.scmoviecurrentframe(); seen.push(f);"
             " if (f >= %1 || seen.length > 1000) { clearInterval(t); done(seen); } }, 15); })")
             .arg(until)}};
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kBackground{0x33, 0x66, 0x99}, kObject{0, 192, 0};

} // namespace

TEST(MovieRuntime, PlaysScenesTransitionsCursorAndActions) {
    TempDir dir;
    std::string error;
    const fs::path swf = dir / "runtime-movie.swf";
    ASSERT_TRUE(buildMovie(builtDepot() / "Addons/scmovie.swf", swf, error)) << error;
    // The outside parser's check also keeps a copy of the movie.
    expectOutsideParserAccepts(swf);
    SC_SKIP_WITHOUT_RUFFLE();

    RuffleMovie m{swf};
    QJsonObject advance{{"waitCall", "scmoviecurrentframe"}, {"atLeast", 3}, {"timeoutMs", 5000}};
    m.steps = {
        advance,                                       // 0: the movie plays
        framesUntilStep(72),                           // 1: through scene 0, then on to scene 2
        waitFSCommandStep("javascript"),               // 2: the at-end action
        waitFSCommandStep("stopcapture"),              // 3
        callStep("scmoviecurrentframe"),               // 4
        callStep("rightClick"),                        // 5
        callStep("scstopmovie"),                       // 6
        callStep("scgotoscene", {"2", "1"}),           // 7: project index 2 is position 1
        waitFramesStep(3),                             // 8
        pixelsStep({{200, 150}, {50, 50}, {98, 150}}), // 9
        screenshotStep(dir / "scene1.png"),            // 10
        callStep("scgotoframe", {76}),                 // 11: frame 6 of the cross fade into scene 2
        waitFramesStep(3),                             // 12
        pixelsStep({{200, 150}, {50, 50}}),            // 13
        screenshotStep(dir / "crossfade.png"),         // 14
        callStep("scgotoframe", {15}),                 // 15: scene 0, frame 15
        waitFramesStep(3),                             // 16
        pixelsStep({{196, 206}, {100, 100}, {375, 250}, {368, 268}}), // 17
        screenshotStep(dir / "scene0.png"),                           // 18
        callStep("scmoviecurrentframe"),                              // 19
        callStep("scgotoscene", {"1", "1"}), // 20: a scene left out of the movie
        callStep("scplaymovie"),             // 21
        QJsonObject{
            {"waitCall", "scmoviecurrentframe"}, {"atLeast", 20}, {"timeoutMs", 5000}}, // 22
    };

    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(expectPlaysWithoutErrors(r));

    EXPECT_TRUE(r.step(0).value("ok").toBool()) << r.describe();

    // Scene 0 ends with Go To Scene 3 (position 2): position 1 (frames 31..70) never plays.
    const QJsonArray seen = r.value(1).toArray();
    ASSERT_FALSE(seen.isEmpty()) << r.describe();
    EXPECT_GE(seen.last().toInt(), 72) << json(r.value(1));
    int last = 0;
    for (const QJsonValue& f : seen) {
        EXPECT_FALSE(f.toInt() > 30 && f.toInt() <= 70) << "scene 1 played: " << json(r.value(1));
        if (f.toInt() < last && f.toInt() <= 30)
            ADD_FAILURE() << "the movie went back: " << json(r.value(1));
        last = f.toInt();
    }

    // The movie ended: its at-end script reached the host, decoded; the capture ends.
    EXPECT_TRUE(r.step(2).value("ok").toBool()) << r.describe();
    EXPECT_EQ(r.step(2).value("args").toString().toStdString(), kScript);
    EXPECT_TRUE(r.step(3).value("ok").toBool()) << r.describe();
    EXPECT_EQ(r.value(4).toInt(), 100);
    EXPECT_TRUE(r.value(5).toBool()) << r.describe();

    // Go To Scene by project index: the green scene at half size over the background.
    EXPECT_TRUE(r.value(7).toBool()) << r.describe();
    const auto scene1 = r.pixels(9);
    ASSERT_EQ(scene1.size(), 3u);
    EXPECT_TRUE(near(scene1[0], kGreen));
    EXPECT_TRUE(near(scene1[1], kBackground));
    EXPECT_TRUE(near(scene1[2], {255, 255, 255}, 40)) << "the border";

    // Six frames into the ten-frame cross fade from the green scene.
    EXPECT_TRUE(r.value(11).toBool()) << r.describe();
    const auto fade = r.pixels(13);
    ASSERT_EQ(fade.size(), 2u);
    EXPECT_TRUE(near(fade[0], {0, 102, 153}, 8));
    EXPECT_TRUE(near(fade[1], {20, 41, 214}, 8));

    // Scene 0 at frame 15: the pointer where the cursor sprite put it, the
    // object turned by 45 degrees.
    const auto scene0 = r.pixels(17);
    ASSERT_EQ(scene0.size(), 4u);
    EXPECT_TRUE(near(scene0[0], kYellow)) << "pointer";
    EXPECT_TRUE(near(scene0[1], kRed));
    EXPECT_TRUE(near(scene0[2], kObject)) << "inside the turned square";
    EXPECT_TRUE(near(scene0[3], kRed)) << "outside the turned square";
    EXPECT_EQ(r.value(19).toInt(), 15);

    EXPECT_FALSE(r.value(20).toBool());
    EXPECT_TRUE(r.step(22).value("ok").toBool()) << r.describe();

    for (const char* shot : {"scene0", "scene1", "crossfade"})
        if (fs::exists(dir / (std::string(shot) + ".png")))
            keepArtifact(dir / (std::string(shot) + ".png"),
                         std::string("MovieRuntime.") + shot + ".png");
}

TEST(MovieRuntime, AuthorTextsWithSeparatorsComeBackIntact) {
    TempDir dir;
    std::string error;
    const fs::path swf = dir / "labels.swf";
    ASSERT_TRUE(buildMovie(runtimeTestDir() / "scmovie.swf", swf, error)) << error;
    SC_SKIP_WITHOUT_RUFFLE();
    RuffleMovie m{
        swf,
        {callStep("sctestlabels"),
         QJsonObject{{"waitCall", "scmoviecurrentframe"}, {"atLeast", 15}, {"timeoutMs", 5000}},
         callStep("sctestopened")}};
    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(expectPlaysWithoutErrors(r));
    // The bar's caption and link and the information panel's texts.
    QJsonArray want{QString::fromStdString(kCaption), QString::fromStdString(kCaptionUrl)};
    for (const std::string& t : kInfo)
        want.append(QString::fromStdString(t));
    EXPECT_EQ(json(r.value(0)), json(want)) << r.describe();
    // The Go To URL mark opened its address in a new window; the script
    // address of the next mark was refused.
    EXPECT_TRUE(r.step(1).value("ok").toBool()) << r.describe();
    EXPECT_EQ(json(r.value(2)),
              json(QJsonArray{QJsonArray{QString::fromStdString(kMarkUrl), "_blank"}}))
        << r.describe();
}

namespace {

// How a transition shows its frame 6 of 10: stage points on the arriving
// scene, on the scene it leaves, and on the background (where neither is).
struct TransitionCase {
    const char* name;
    std::vector<std::pair<int, int>> arriving, leaving, background;
};

const TransitionCase kTransitions[] = {
    {"circular open", {{200, 150}}, {{5, 5}, {395, 295}}, {}},
    {"rectangular", {{200, 150}, {85, 65}}, {{5, 5}, {395, 295}}, {}},
    {"open", {{200, 150}, {200, 5}}, {{10, 150}, {390, 150}}, {}},
    {"inset", {{10, 10}, {230, 170}}, {{390, 290}, {250, 190}}, {}},
    {"blinds", {{200, 2}, {200, 40}}, {{200, 35}, {200, 72}}, {}},
    {"push", {{300, 150}, {170, 150}}, {{100, 150}, {150, 150}}, {}},
    {"stretch", {{200, 150}, {90, 150}}, {{10, 150}, {390, 150}}, {}},
    {"flip", {{200, 150}}, {}, {{10, 150}, {390, 150}}},
    {"newsflash", {{200, 150}}, {{5, 5}, {395, 295}}, {}},
    {"dissolve", {}, {}, {}},
};

} // namespace

TEST(MovieRuntime, EveryTransitionRevealsTheArrivingScene) {
    // Scenes alternate red and blue, each after the first arriving with one
    // of the transitions over 10 frames, 20 frames long in all.
    TempDir dir;
    std::string error;
    TestMovieBuilder b(kWidth, kSceneHeight);
    ASSERT_TRUE(b.addCode(builtDepot() / "Addons/scmovie.swf", error)) << error;
    std::string slides = "slides|0,20";
    for (size_t i = 0; i < std::size(kTransitions); ++i)
        slides += "," + std::to_string(i + 1) + ",20";
    b.movieData(slides + "$sc$ea|0$p$$p$$sc$$sc$cd|400$p$300$p$$sc$");
    b.mask();
    b.background("400,300,0,0x336699,$sc$");
    for (size_t i = 0; i <= std::size(kTransitions); ++i) {
        TestScene s;
        s.index = int(i);
        s.color = i % 2 ? 0xFF0000FF : 0xFFFF0000;
        s.length = i ? 10 : 20;
        if (i) {
            s.transition = kTransitions[i - 1].name;
            s.transitionLength = 10;
        }
        b.scene(int(i), s);
    }
    b.showFrame();
    const fs::path swf = dir / "transitions.swf";
    ASSERT_TRUE(test::isOk(b.save(swf)));
    keepArtifact(swf, "MovieRuntime.transitions.swf");
    SC_SKIP_WITHOUT_RUFFLE();

    RuffleMovie m{swf};
    m.steps.append(callStep("scstopmovie"));
    for (size_t i = 0; i < std::size(kTransitions); ++i) {
        const TransitionCase& c = kTransitions[i];
        std::vector<std::pair<int, int>> points = c.arriving;
        points.insert(points.end(), c.leaving.begin(), c.leaving.end());
        points.insert(points.end(), c.background.begin(), c.background.end());
        // The scene before it is shown first, then frame 6 of the transition.
        m.steps.append(callStep("scgotoframe", {int(i) * 20 + 15}));
        m.steps.append(callStep("scgotoframe", {int(i + 1) * 20 + 6}));
        m.steps.append(waitFramesStep(2));
        m.steps.append(pixelsStep(points));
    }
    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(expectPlaysWithoutErrors(r));
    for (size_t i = 0; i < std::size(kTransitions); ++i) {
        const TransitionCase& c = kTransitions[i];
        SCOPED_TRACE(c.name);
        const int first = 1 + int(i) * 4;
        EXPECT_TRUE(r.value(first + 1).toBool()) << r.describe();
        const std::vector<uint32_t> px = r.pixels(first + 3);
        ASSERT_EQ(px.size(), c.arriving.size() + c.leaving.size() + c.background.size());
        // Scene i + 1 arrives over scene i.
        const Rgb arriving = (i + 1) % 2 ? kBlue : kRed, leaving = (i + 1) % 2 ? kRed : kBlue;
        size_t k = 0;
        for (const auto& p : c.arriving)
            EXPECT_TRUE(near(px[k++], arriving)) << "arriving at " << p.first << "," << p.second;
        for (const auto& p : c.leaving)
            EXPECT_TRUE(near(px[k++], leaving)) << "leaving at " << p.first << "," << p.second;
        for (const auto& p : c.background)
            EXPECT_TRUE(near(px[k++], kBackground))
                << "background at " << p.first << "," << p.second;
    }
}

namespace {

// A movie whose prelude frame holds the security sprite (`label`, with one
// red message picture per Display Text block), then one green scene with a
// menu bar and a watermark, and the replay button on the closing frame.
bool buildGuardedMovie(const std::string& label, int pictures, const fs::path& out,
                       std::string& error) {
    const fs::path depot = builtDepot();
    TestMovieBuilder b(kWidth, kSceneHeight);
    if (!b.addCode(depot / "Addons/scmovie.swf", error))
        return false;
    b.movieData("slides|0,15$sc$ea|0$p$$p$$sc$$sc$cd|400$p$300$p$$sc$");
    b.mask();
    TKMovie& m = b.movie();
    auto security = std::make_unique<FDTSprite>(m);
    security->addObject(std::make_unique<FCTFrameLabel>(label));
    for (int i = 0; i < pictures; ++i) {
        QImage text(100, 20, QImage::Format_ARGB32);
        text.fill(0xFFFF0000);
        security->addObject(place(uint16_t(i + 1), m.addBitmap32(text, 150, 140 + 30 * i, false)));
    }
    security->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t securityId = m.addObject(std::move(security))->characterId();
    m.addObject(place(5001, securityId));
    b.bind(securityId, "scsecurity");
    b.showFrame();
    b.remove(5001);

    b.background("400,300,0,0x336699,$sc$");
    auto menu = std::make_unique<FDTSprite>(m);
    for (const std::string& l :
         {std::string("0$p$0$p$400$p$20$p$"),
          std::string("st$p$Verdana$p$11$p$000000$p$F0F0F0$p$D0D0D0$p$808080$p$000000$p$FFFFFF$p$"
                      "808080$p$90$p$FFFFFF$p$316AC5$p$"),
          std::string("m$p$File$p$0$p$$p$$p$"),
          std::string("s$p$Site$p$3$p$https://example.com$p$_blank$p$")}) {
        menu->addObject(std::make_unique<FCTFrameLabel>(l));
        menu->addObject(std::make_unique<FCTShowFrame>());
    }
    const uint16_t menuId = m.addObject(std::move(menu))->characterId();
    m.addObject(place(5011, menuId));
    b.bind(menuId, "scmenu");
    const uint16_t logoId = b.labelSprite("y$p$https://example.com/$sc$");
    m.addObject(place(5099, logoId));
    b.bind(logoId, "sclogo");

    TestScene green;
    green.color = 0xFF00FF00;
    green.length = 15;
    b.scene(0, green);
    b.placeTemplate(depot / "Addons/replay.swf", "400,300,$sc$", 5100, "", "screplaybtn");
    b.showFrame();
    if (const Status saved = b.save(out); !saved) {
        error = saved.message();
        return false;
    }
    return true;
}

} // namespace

TEST(MovieRuntime, SecurityHoldsTheMovieAndTheEndShowsTheReplayButton) {
    TempDir dir;
    std::string error;
    // Expired on 1 January 2001, showing its message.
    ASSERT_TRUE(buildGuardedMovie("ed|2001,0,1,0,$sc$", 1, dir / "expired.swf", error)) << error;
    // Valid for long, and locked to the test server's host.
    ASSERT_TRUE(
        buildGuardedMovie("ed|2999,11,31,0,$sc$dl|127.0.0.1,0,$sc$", 2, dir / "valid.swf", error))
        << error;
    keepArtifact(dir / "expired.swf", "MovieRuntime.expired.swf");
    keepArtifact(dir / "valid.swf", "MovieRuntime.valid.swf");
    SC_SKIP_WITHOUT_RUFFLE();

    RuffleMovie expired{dir / "expired.swf",
                        {waitFramesStep(20), callStep("scmoviecurrentframe"),
                         callStep("scgotoframe", {10}), pixelsStep({{200, 150}, {50, 50}})}};
    RuffleMovie valid{dir / "valid.swf",
                      {waitFSCommandStep("showplayer"), waitFSCommandStep("stopcapture"),
                       waitFramesStep(2),
                       pixelsStep({{230, 150}, {100, 150}, {390, 2}, {390, 200}}),
                       screenshotStep(dir / "ended.png"), callStep("scmoviecurrentframe"),
                       callStep("scplaymovie"), callStep("scmoviecurrentframe")}};
    const std::vector<RuffleResult> r = playInRuffle({expired, valid});
    ASSERT_EQ(r.size(), 2u);
    ASSERT_TRUE(expectPlaysWithoutErrors(r[0]));
    ASSERT_TRUE(expectPlaysWithoutErrors(r[1]));

    // The expired movie stays on its message: no scene plays, none can be reached.
    EXPECT_EQ(r[0].value(1).toInt(), 1);
    EXPECT_FALSE(r[0].value(2).toBool());
    const auto held = r[0].pixels(3);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_TRUE(near(held[0], kRed)) << "the message";
    EXPECT_TRUE(near(held[1], {74, 74, 74})) << "nothing else";
    EXPECT_TRUE(r[0].fscommands().isEmpty()) << r[0].describe();

    // The valid movie plays to its end, stops there with the replay button
    // over the scene, under the menu bar, and plays again when asked.
    EXPECT_TRUE(r[1].step(1).value("ok").toBool()) << r[1].describe();
    const auto end = r[1].pixels(3);
    ASSERT_EQ(end.size(), 4u);
    EXPECT_TRUE(near(end[0], {0, 95, 0}, 30)) << "the replay button's disc";
    EXPECT_TRUE(near(end[1], kGreen)) << "the scene";
    EXPECT_TRUE(near(end[2], {0xF0, 0xF0, 0xF0}, 12)) << "the menu bar";
    EXPECT_TRUE(near(end[3], kGreen)) << "the scene under the bar";
    EXPECT_EQ(r[1].value(5).toInt(), 15);
    // Played again from its start: a loaded machine lets the player run a
    // few frames before the next call reaches it, never back to the end.
    EXPECT_LT(r[1].value(7).toInt(), r[1].value(5).toInt());
    if (fs::exists(dir / "ended.png"))
        keepArtifact(dir / "ended.png", "MovieRuntime.ended.png");
}

TEST(MovieRuntime, TheVideoPlayerShellStartsWithoutItsVideo) {
    // The shell around a video that is not there: it must come up, answer
    // the host and survive a play request.
    TempDir dir;
    std::string error;
    const fs::path depot = builtDepot();
    TestMovieBuilder b(320, 268);
    ASSERT_TRUE(b.addCode(depot / "Addons/scmp4player.swf", error, "scmp4player")) << error;
    b.movieData("vs|320$p$240$p$$sc$vn|missing video$p$$sc$ea|0$p$$p$$sc$$sc$cd|320$p$268$p$$sc$",
                "scmp4playerdata");
    b.frameLabel("F0");
    b.placeTemplate(depot / "Addons/loader.swf", "", 5013, "mcloader", "scmp4loader");
    b.placeTemplate(depot / "Player Bars/Classic.swf", "240$p$y$p$n$p$$p$$p$", 5010, "playerbar",
                    "scmp4playerbar");
    const uint16_t holder = b.labelSprite("");
    b.movie().addObject(place(5007, holder, 0, 0, "tmpvideo"));
    b.bind(holder, "scmp4video");
    const uint16_t area = b.movie().addRectangleShape({0, 0, 320, 240}, 0, 0, 0, 0);
    auto click = std::make_unique<FDTSprite>(b.movie());
    click->addObject(place(1, area));
    click->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t clickId = b.movie().addObject(std::move(click))->characterId();
    b.movie().addObject(place(5008, clickId));
    b.bind(clickId, "scmp4click");
    b.placeTemplate(depot / "Addons/playmp4.swf", "", 5009, "tmpbtn", "scmp4videobtn");
    b.showFrame();
    b.frameLabel("loop");
    b.showFrame();
    b.placeTemplate(depot / "Addons/replay.swf", "320,268,$sc$", 5100, "", "scmp4replaybtn");
    b.showFrame();
    const fs::path swf = dir / "mp4shell.swf";
    ASSERT_TRUE(test::isOk(b.save(swf)));
    expectOutsideParserAccepts(swf);
    SC_SKIP_WITHOUT_RUFFLE();

    RuffleMovie m{swf,
                  {waitFSCommandStep("showplayer"), callStep("scmoviecurrentframe"),
                   callStep("scplaymovie"), waitFramesStep(10), callStep("scstopmovie"),
                   callStep("scgotoframe", {30})}};
    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(r.loaded()) << r.describe();
    // The player reports the missing file; nothing else goes wrong.
    for (const QString& e : r.errors())
        EXPECT_TRUE(e.contains("missing%20video.mp4")) << e.toStdString();
    EXPECT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
    EXPECT_EQ(r.value(1).toInt(), 1);
    EXPECT_TRUE(r.value(2).toBool());
}

namespace sc::test {
namespace {

TEST(MovieRuntime, AContinueButtonHoldsItsSceneUntilItIsClicked) {
    TempDir dir;
    std::string error;
    TestMovieBuilder b(kWidth, kSceneHeight);
    ASSERT_TRUE(b.addCode(builtDepot() / "Addons/scmovie.swf", error)) << error;
    b.movieData("slides|0,60$sc$ea|0$p$$p$$sc$$sc$cd|400$p$300$p$$sc$");
    b.mask();
    b.background("400,300,0,0x336699,$sc$");
    TestScene s;
    s.length = 60;
    s.continueAt = 10;
    s.continueXY = {200, 150};
    b.scene(0, s);
    b.showFrame();
    const fs::path swf = dir / "continue.swf";
    ASSERT_TRUE(test::isOk(b.save(swf)));
    expectOutsideParserAccepts(swf);
    SC_SKIP_WITHOUT_RUFFLE();

    RuffleMovie m{swf};
    m.steps = {
        QJsonObject{{"waitCall", "scmoviecurrentframe"}, {"atLeast", 10}, {"timeoutMs", 10000}},
        waitStep(1500),
        callStep("scmoviecurrentframe"),
        clickStep(200, 150),
        QJsonObject{{"waitCall", "scmoviecurrentframe"}, {"atLeast", 40}, {"timeoutMs", 10000}},
    };
    const RuffleResult r = playInRuffle(m);
    ASSERT_TRUE(expectPlaysWithoutErrors(r)) << r.describe();
    EXPECT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
    // Held at the button's frame for a second and a half.
    EXPECT_LE(r.value(2).toInt(), 12) << r.describe();
    EXPECT_TRUE(r.step(4).value("ok").toBool()) << "the click lets the scene go on\n"
                                                << r.describe();
}

} // namespace
} // namespace sc::test
