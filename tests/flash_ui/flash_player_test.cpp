// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/flash_player.h"

#include "player_app.h"
#include "test_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Plays a real movie in TShockwaveFlashEx, runs TPlayerEngineCheck, and repeats both with a player
// folder that does not exist. Results come as signals or script callbacks, so the tests keep the
// event loop turning with waitFor until a spy or a captured variable changes. The player folder is
// static state shared by all the tests, so each one sets it before it creates a player or a check.
// The application has to exist before any widget. The two tests that need files on disk skip
// themselves when those are absent.
const QString kRuffle = QStringLiteral(SC_TEST_RUFFLE_DIR);
const QString kProbe = QStringLiteral(SC_TEST_PROBE_DIR "/probe.swf");

// Processes events until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds without any
        // wait. The limit is looked at between polls only, so a slow condition can overrun it.
        if (clock.elapsed() > timeoutMs)
            return false;
        // qWait runs the event loop while it waits; a plain sleep would leave the awaited signals
        // and callbacks undelivered.
        QTest::qWait(20);
    }
    return true;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// function it would leave the helper but not the test.
#define SKIP_WITHOUT_PLAYER()                                                                      \
    do {                                                                                           \
        if (!QFileInfo::exists(kRuffle + "/ruffle.js"))                                            \
            GTEST_SKIP() << "no SWF player in " << kRuffle.toStdString();                          \
        if (!QFileInfo::exists(kProbe))                                                            \
            GTEST_SKIP() << "no probe movie " << kProbe.toStdString();                             \
    } while (0)

// One player for the whole run: starting the engine is the slow part.
TEST(FlashPlayer, PlaysTheProbeMovieAndTalksToIt) {
    SKIP_WITHOUT_PLAYER();
    test::playerApplication();
    TShockwaveFlashEx::setPlayerFolder(kRuffle);
    TShockwaveFlashEx player;
    // As wide as the probe movie (400), so that positions on the stage can be used as pixel
    // positions in the picture further down.
    player.resize(400, 300);
    player.show();
    ASSERT_TRUE(player.playerAvailable()) << player.playerError().toStdString();

    QStringList calls;
    ASSERT_TRUE(player.addExternalFunction("scprobepage"));
    // A call expression is not a function name, so it must be refused.
    EXPECT_FALSE(player.addExternalFunction("alert(1)"));
    QObject::connect(&player, &TShockwaveFlashEx::flashCall, [&](const QString& request) {
        calls << request;
        // The answer is set while the signal is being handled, in the same XML value form as the
        // arguments. The scprobeask reply below carries this "pong".
        player.setReturnValue("<string>pong</string>");
    });
    QList<QPair<QString, QString>> commands;
    QObject::connect(&player, &TShockwaveFlashEx::fsCommand,
                     [&](const QString& command, const QString& args) {
                         commands.append({command, args});
                     });
    // Both spies exist before the load starts, so no signal is missed. Watching for failure as
    // well ends the wait at once instead of after 30 seconds.
    QSignalSpy loaded(&player, &TShockwaveFlashEx::movieLoaded);
    QSignalSpy failed(&player, &TShockwaveFlashEx::movieFailed);

    ASSERT_TRUE(player.loadMovieFromFile(kProbe));
    // These values are read before movieLoaded is awaited: the header data must be there as soon
    // as the load call returns.
    EXPECT_EQ(player.totalFrames(), player.movieInfo().frameCount);
    EXPECT_EQ(player.movieInfo().width, 400);
    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0 || failed.count() > 0; }, 30000));
    // The streamed text is evaluated only if the assertion fails, so failed[0] is not touched
    // while the list is empty.
    ASSERT_EQ(failed.count(), 0) << failed[0][0].toString().toStdString();
    EXPECT_TRUE(player.isLoaded());

    // The movie's first frame calls the page and sends an FSCommand.
    ASSERT_TRUE(waitFor([&] { return !commands.isEmpty() && !calls.isEmpty(); }, 15000));
    EXPECT_EQ(commands.first(), (QPair<QString, QString>{"scprobe", "ready"}));
    EXPECT_EQ(calls.first(),
              QStringLiteral("<invoke name=\"scprobepage\" returntype=\"xml\"><arguments>"
                             "<string>ready</string></arguments></invoke>"));

    // Its callbacks answer, the page's answer reaches the movie.
    QString reply;
    // A call that returns false is tried again for up to 10 seconds. The reply "hi|2" shows that
    // the string and the number both arrived, in order.
    ASSERT_TRUE(waitFor(
        [&] {
            return player.callFunctionAndWait(
                "<invoke name=\"scprobeecho\" returntype=\"xml\"><arguments>"
                "<string>hi</string><number>2</number></arguments></invoke>",
                reply);
        },
        10000));
    EXPECT_EQ(reply, QStringLiteral("<string>hi|2</string>"));
    ASSERT_TRUE(player.callFunctionAndWait(
        "<invoke name=\"scprobeask\" returntype=\"xml\"><arguments/></invoke>", reply));
    EXPECT_EQ(reply, QStringLiteral("<string>page said pong</string>"));
    // An unknown function and a request that is not XML must both come back as false, so a caller
    // can tell them from an empty reply.
    EXPECT_FALSE(player.callFunctionAndWait(
        "<invoke name=\"nosuchfunction\" returntype=\"xml\"><arguments/></invoke>", reply));
    EXPECT_FALSE(player.callFunctionAndWait("not xml", reply));

    // The movie's pixels are in the control's picture: the probe draws a
    // coloured slide at (50, 50) on a white stage.
    QImage shot;
    // Painting lags behind loading, so the picture is grabbed until the slide appears. The alpha
    // test matters because a transparent pixel also differs from white and would end the wait too
    // early.
    ASSERT_TRUE(waitFor(
        [&] {
            shot = player.grab().toImage();
            return shot.pixelColor(100, 100) != QColor(Qt::white) &&
                   shot.pixelColor(100, 100).alpha() == 255;
        },
        10000));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::white));
    test::TempDir dir;
    ASSERT_TRUE(shot.save(QString::fromStdString((dir / "player.png").string()), "PNG"))
        << shot.width() << "x" << shot.height() << " format " << shot.format();
    test::keepArtifact(dir / "player.png", "FlashPlayer.PlaysTheProbeMovie.png");

    // The mouse layer: signals come, a locked control passes no clicks on.
    QWidget* surface = player.view()->focusProxy();
    // A web view receives its input in a child widget, its focus proxy, so the mouse events below
    // are sent there and not to the view.
    ASSERT_NE(surface, nullptr);
    QSignalSpy down(&player, &TShockwaveFlashEx::mouseDown);
    QSignalSpy clicked(&player, &TShockwaveFlashEx::clicked);
    player.setLockMouseClick(true);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(120, 80));
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
    // The third argument of mouseDown is the point, which must arrive unshifted.
    EXPECT_EQ(down[0][2].toPoint(), QPoint(120, 80));
    QMenu menu;
    menu.addAction("Edit Scene");
    player.setPopupMenu(&menu);
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(60, 60));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(60, 60));
    // This is checked straight after the release, so the menu must be opened by a call that
    // returns. One that waited for the menu to close would hang the test here.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // Nothing outside the player can be reached from the page.
    auto pageValue = [&](const QString& script) {
        QString value;
        // runJavaScript returns at once and answers through the callback. The flag is needed
        // because the text alone cannot tell "no answer yet" from an answer without text.
        bool done = false;
        player.view()->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v.toString();
            done = true;
        });
        waitFor([&] { return done; }, 5000);
        return value;
    };
    // A fetch settles later, so each outcome is stored in window.__t for the following scripts to
    // read. window.open answers directly, with null when no window was opened.
    pageValue("window.__t = {};"
              "fetch('http://127.0.0.1:9/x').then(() => __t.http = 'reached', () => __t.http = "
              "'blocked');"
              "fetch('file:///etc/hostname').then(() => __t.file = 'reached', () => __t.file = "
              "'blocked');"
              "__t.open = window.open('http://127.0.0.1:9/') === null ? 'blocked' : 'reached';");
    ASSERT_TRUE(
        waitFor([&] { return pageValue("__t.http && __t.file ? 'done' : ''") == "done"; }, 5000));
    EXPECT_EQ(pageValue("__t.http"), "blocked");
    EXPECT_EQ(pageValue("__t.file"), "blocked");
    EXPECT_EQ(pageValue("__t.open"), "blocked");

    // Stop and play reach the player; a new movie replaces the old one.
    auto pagePlaying = [&] {
        // -1 means no answer yet, which keeps a real "not playing" (0) apart from silence. After a
        // timeout it matches neither expected value.
        int answer = -1;
        player.view()->page()->runJavaScript(
            "__sc.isPlaying()", [&](const QVariant& v) { answer = v.toBool() ? 1 : 0; });
        waitFor([&] { return answer >= 0; }, 5000);
        return answer;
    };
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(pagePlaying(), 0);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(pagePlaying(), 1);
    // A stream is read from its start wherever it stands.
    loaded.clear();
    QBuffer stream;
    stream.setData(emptyMovie(50, 40));
    stream.open(QIODevice::ReadOnly);
    // Nine bytes in lies beyond the signature, version and length, so reading on from here would
    // not give a movie. A width of 50 shows that the stream was rewound.
    stream.seek(9);
    ASSERT_TRUE(player.loadMovieFromStream(stream));
    EXPECT_EQ(player.movieInfo().width, 50);
    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }, 15000));
    // This spy was not cleared before the second load, so the count covers both movies.
    EXPECT_EQ(failed.count(), 0);
}

TEST(FlashPlayer, StartUpCheckPlaysAMovie) {
    SKIP_WITHOUT_PLAYER();
    test::playerApplication();
    TShockwaveFlashEx::setPlayerFolder(kRuffle);
    TPlayerEngineCheck check;
    QSignalSpy finished(&check, &TPlayerEngineCheck::finished);
    check.start();
    // The signal must not be sent from within start().
    EXPECT_FALSE(check.done()) << "the check answers from the event loop";
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 25000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(check.usable());
    // The text is the reason for a failure, so it stays empty when the player is usable.
    EXPECT_TRUE(check.text().empty()) << check.text();
}

TEST(FlashPlayer, MissingPlayerShowsAPlaceholderAndReportsIt) {
    test::playerApplication();
    TShockwaveFlashEx::setPlayerFolder("/nonexistent/ruffle/");
    TShockwaveFlashEx player;
    player.resize(200, 100);
    player.show();
    EXPECT_FALSE(player.playerAvailable());
    // Without a player there is no web view, so code that uses view() has to allow for null.
    EXPECT_EQ(player.view(), nullptr);
    EXPECT_FALSE(player.playerError().isEmpty());
    auto* placeholder = player.findChild<QLabel*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());

    QSignalSpy failed(&player, &TShockwaveFlashEx::movieFailed);
    // The movie itself is sound, so the refusal is due to the player. The signal is counted
    // without running the event loop: it must be sent before the call returns.
    EXPECT_FALSE(player.loadMovieFromBytes(emptyMovie(10, 10)));
    EXPECT_EQ(failed.count(), 1);
    QString reply;
    EXPECT_FALSE(player.callFunctionAndWait(
        "<invoke name=\"f\" returntype=\"xml\"><arguments/></invoke>", reply, 500));
    // Nothing is compared here; these calls only have to return when there is no view behind them.
    player.play();
    player.stop();
    player.grab();

    TPlayerEngineCheck check;
    QSignalSpy finished(&check, &TPlayerEngineCheck::finished);
    check.start();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 5000));
    EXPECT_FALSE(check.usable());
    EXPECT_NE(check.text().find("nonexistent"), std::string::npos) << check.text();

    // A relative folder is never used.
    TShockwaveFlashEx::setPlayerFolder("Depot/Flash/ruffle");
    QString why;
    EXPECT_FALSE(TShockwaveFlashEx::playerUsable(&why));
    // The folder is static and outlives this test, so the relative path must not be left for
    // whatever runs next.
    TShockwaveFlashEx::setPlayerFolder(QString());
}

} // namespace
} // namespace sc
