// SPDX-License-Identifier: GPL-3.0-or-later
// The preview window's browser preview and its narration take.
#include "flash/ui/flash_player.h"
#include "model/slide.h"
#include "platform/audio_capture.h"
#include "publishing/browser_preview.h"
#include "publishing/local_web_server.h"
#include "publishing/ui/movie_view.h"
#include "ruffle_check.h"
#include "shell/main_window.h"
#include "shell/preview_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The status code of a GET of `path` from the loopback server.
int statusOf(quint16 port, const QByteArray& path) {
    // The socket's waitFor calls block without running this thread's event loop, so the answer has
    // to come from outside that loop.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // -1 stands for no usable answer, here because nothing accepted the connection within 5 s.
    if (!socket.waitForConnected(5000))
        return -1;
    // Connection: close asks the server to hang up after its reply. That ends the read loop below
    // at once; on an open connection it would end after 5 s of silence.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // "HTTP/1.1 404 Not Found" splits at the spaces and the second piece gives 404. An empty reply
    // splits into a single empty piece, so the size test yields -1.
    const QList<QByteArray> status = reply.left(reply.indexOf('\r')).split(' ');
    return status.size() > 1 ? status[1].toInt() : -1;
}

// A microphone that hums a tone from its own thread, as the sound server's
// capture delivers blocks.
class ToneCapture final : public AudioCapture {
public:
    // Destroying a std::thread that is still joinable ends the program, so the destructor stops
    // and joins it.
    ~ToneCapture() override { stop(); }
    Status start(const AudioCaptureSource&, Callback callback) override {
        // Set before the thread exists; otherwise its loop could find false and end without a
        // single block. Call stop before a second start, since a joinable thread must not be
        // assigned over.
        m_run = true;
        // The callback is captured by copy because it is used after start has returned. It runs on
        // this thread, not on the caller's.
        m_thread = std::thread([this, callback] {
            // 735 samples at 22050 Hz last 33.3 ms, which matches the 33 ms sleep, so sound
            // arrives at about the pace of a real device.
            std::vector<int16_t> block(735);
            // Counts on across blocks, so the sine continues without a jump where one block meets
            // the next.
            int64_t n = 0;
            while (m_run) {
                const int64_t at = monotonicUs();
                for (int16_t& s : block)
                    s = int16_t(12000 * std::sin(double(n++) * 2 * M_PI * 440 / 22050));
                // Hands out a pointer into block, which the next round overwrites: the receiver
                // must finish with the samples or copy them before it returns.
                callback({block.data(), block.size(), at});
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
        return {};
    }
    // Returns once the thread has ended, after at most the block and sleep in progress. Calling it
    // again does nothing, but it must not be called from inside the callback, as a thread cannot
    // join itself.
    void stop() override {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isActive() const override { return m_run; }
    int sampleRate() const override { return 22050; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "tone"; }

private:
    // Written by the thread that calls start and stop and read by the tone thread, hence atomic.
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

// Wraps the wired main window in the view services, which are set up with this fixture's own web
// server before the window exists and cleared after it is gone.
class BrowserPreview : public test::WiredMainWindow {
protected:
    void SetUp() override {
        wireViewServices(server);
        WiredMainWindow::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
        // looked for here.
        if (HasFatalFailure())
            return;
        if (!TShockwaveFlashEx::playerUsable())
            GTEST_SKIP() << "the player cannot run here";
    }
    void TearDown() override {
        WiredMainWindow::TearDown();
        clearViewServices();
    }

    TKProject* openTwoScenes() {
        TKProject* project = openTwoSceneProject(dir / "Lesson.psc", "Lesson");
        if (project) {
            // The page name has a space in it, so the address must be escaped properly to reach
            // the page.
            project->settings().swfInfo.fileName = "lesson";
            project->settings().swfInfo.html.fileName = "lesson page";
        }
        return project;
    }

    // The built preview movie of the project.
    static fs::path buildMovie(TKProject& project) {
        // A failed build is reported by EXPECT but the path is still returned, because ASSERT
        // cannot be used in a function that returns a value.
        std::vector<TKSceneEntry> scenes;
        EXPECT_TRUE(
            test::isOk(buildMoviePreview(project, TKBuildMode::Movie, nullptr, false, &scenes)));
        return fs::path(project.workFolder()) / (project.settings().swfInfo.fileName + ".swf");
    }

    TKLocalWebServer server;
};

TEST_F(BrowserPreview, BrowserButtonServesOnlyThePreviewFolderOnTheLoopbackAddress) {
    std::vector<QUrl> opened;
    // Replaces the services wired in SetUp: no real browser starts, and the address that would be
    // opened is kept for the checks.
    viewServices().browserAvailable = [] { return true; };
    viewServices().openInBrowser = [&](const QUrl& url, QString*) {
        opened.push_back(url);
        return true;
    };
    TKProject* project = openTwoScenes();
    ASSERT_NE(project, nullptr);
    std::ofstream(fs::path(project->workFolder()) / "private.txt") << "of the project";

    // Starts at -1 so that a form that was never reached cannot pass for the expected result 2.
    int result = -1;
    bool navShown = false, navHiddenAtFirst = false;
    QTimer poll;
    poll.setInterval(50);
    // Plays the user from a timer, as the form has to be handled while trigger() below is still
    // running. Each tick looks for a visible player form among the top-level windows.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TFlashPlayerForm*>(w); form && form->isVisible()) {
                if (!form->player()->isLoaded()) {
                    // Once seen hidden, the flag stays true through the later ticks.
                    navHiddenAtFirst = navHiddenAtFirst || form->navigation()->isHidden();
                    return;
                }
                // The movie shows the navigation once it plays.
                if (!QTest::qWaitFor([&] { return form->navigation()->isVisible(); }, 30000)) {
                    form->close();
                    return;
                }
                navShown = true;
                // Stopped before the click, so no further tick handles the form while the click is
                // being processed.
                poll.stop();
                form->browserButton()->click();
                result = form->result();
                if (form->isVisible())
                    form->close();
                return;
            }
    });
    poll.start();
    const QStringList errors = test::closeProgressWindows(
        [&] { window->action(QStringLiteral("ActionPreviewMovie"))->trigger(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(navHiddenAtFirst);
    ASSERT_TRUE(navShown);
    EXPECT_EQ(result, 2);
    ASSERT_EQ(opened.size(), 1u);
    const QUrl url = opened.front();
    EXPECT_EQ(url.host(), "127.0.0.1");
    EXPECT_EQ(url.port(), server.port());
    EXPECT_TRUE(url.path().endsWith("/lesson page.html")) << url.toString().toStdString();

    // The page, its movie and its player are served; nothing else of the
    // working folder is.
    const QByteArray page = url.path(QUrl::FullyEncoded).toLatin1();
    // Keeps the last slash, so file names can be appended directly.
    const QByteArray folder = page.left(page.lastIndexOf('/') + 1);
    EXPECT_EQ(statusOf(server.port(), page), 200);
    EXPECT_EQ(statusOf(server.port(), folder + "lesson.swf"), 200);
    EXPECT_EQ(statusOf(server.port(), folder + "ruffle/ruffle.js"), 200);
    EXPECT_EQ(statusOf(server.port(), folder + "private.txt"), 404);
    // Both requests try to climb to the parent folder, plainly and with the dots percent-encoded.
    // The server may refuse them with whatever status it likes, as long as it is not 200.
    EXPECT_NE(statusOf(server.port(), folder + "../private.txt"), 200);
    EXPECT_NE(statusOf(server.port(), folder + "%2E%2E/private.txt"), 200);
    const fs::path served = browserPreviewFolder(*project);
    EXPECT_TRUE(fs::exists(served / "lesson page.html"));

    // Opened from that address, the page plays the movie.
    SC_SKIP_WITHOUT_RUFFLE();
    test::RuffleMovie movie;
    movie.swf = served / "lesson.swf";
    movie.options.insert("timeoutMs", 30000);
    // Sends the player's page to the served address; the script returns 1 so that the step has a
    // value.
    movie.steps.append(
        QJsonObject{{"eval", QStringLiteral("(() => { location.href = '%1'; return 1; })()")
                                 .arg(url.toString(QUrl::FullyEncoded))}});
    movie.steps.append(test::waitStep(1500));
    movie.steps.append(QJsonObject{{"eval", test::kPageMovieFrameScript}});
    movie.steps.append(test::waitStep(500));
    movie.steps.append(QJsonObject{{"eval", test::kPageMovieFrameScript}});
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(r.runError().isEmpty()) << r.describe();
    // Values are numbered by step, waits included: step 2 is the first frame reading and step 4
    // the second. A frame that grows over the 500 ms between them shows that the movie is running.
    EXPECT_GE(r.value(2).toInt(), 2) << r.describe();
    EXPECT_GT(r.value(4).toInt(), r.value(2).toInt()) << r.describe();
}

TEST_F(BrowserPreview, AFailedPageKeepsThePreviewOpen) {
    TKProject* project = openTwoScenes();
    ASSERT_NE(project, nullptr);
    const fs::path movie = buildMovie(*project);
    TFlashPlayerForm form(QString::fromStdString(movie.string()), 320, 240, window.get());
    int asked = 0;
    // Stands in for a page that cannot be made: it returns false and leaves the reason in why,
    // which must turn up as the text of the message box.
    form.browserPreview = [&](QString* why) {
        ++asked;
        *why = QStringLiteral("no page");
        return false;
    };
    form.show();
    QString message;
    test::answerMessageBox(
        kIdOk, [&] { form.browserButton()->click(); }, &message);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(message, QStringLiteral("no page"));
    EXPECT_TRUE(form.isVisible());
    // "stopcapture" belongs to narration: here it does nothing.
    form.onFsCommand(QStringLiteral("stopcapture"), QString());
    EXPECT_TRUE(form.isVisible());
    form.close();
}

TEST_F(BrowserPreview, NarrationRecordsTheMicrophoneIntoRecWavWhileTheMoviePlays) {
    TKProject* project = openTwoScenes();
    ASSERT_NE(project, nullptr);
    const fs::path movie = buildMovie(*project);
    TKNarrationTake take;
    take.file = fs::path(project->workFolder()) / "rec.wav";
    // 2500 ms is what the total time label below shows as 00:02:500, in minutes, seconds and
    // milliseconds.
    take.totalMs = 2500;
    take.countdown = false;
    // Gives the form the humming tone instead of a microphone, so the level and the file's
    // contents do not depend on the machine.
    take.capture = [] { return std::make_unique<ToneCapture>(); };
    TFlashPlayerForm form(QString::fromStdString(movie.string()), 320, 240, window.get(), {}, take);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Recording"));
    EXPECT_EQ(form.totalTimeLabel()->text(), QStringLiteral("/ 00:02:500"));
    QString problem;
    test::answerMessageBox(
        kIdOk,
        [&] {
            // A form that closes itself also ends the wait, so a recording that fails to start is
            // noticed before the 30 s are over. The box's text is then in problem.
            form.show();
            (void)QTest::qWaitFor([&] { return form.recording() || !form.isVisible(); }, 30000);
        },
        &problem);
    ASSERT_TRUE(form.recording()) << problem.toStdString();
    EXPECT_TRUE(form.navigation()->isHidden());
    EXPECT_FALSE(form.recordingPanel()->isHidden());
    // The level and the time follow the recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.timeLabel()->text() != "00:00:000"; }, 30000));
    EXPECT_GT(form.levelMeter()->value(), 0);
    // The movie says when it played to its end; the window then closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 60000));
    EXPECT_TRUE(form.navigation()->isHidden()) << "showplayer does not show it here";
    EXPECT_FALSE(form.recording());
    const std::vector<uint8_t> wav = test::readFile(take.file);
    // Mono 16-bit sound at 22050 Hz takes 44100 bytes a second, so this asks for more than half a
    // second of it.
    ASSERT_GT(wav.size(), 46u + 22050);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[22], 1);                                    // mono
    // The rate is stored low byte first: 34, 86 and 0 give 34 + 86 * 256 = 22050.
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 22050); // rate
    EXPECT_EQ(wav[34], 16);                                   // bits
    // The caller takes the file; left behind it would pass for a lost take.
    fs::remove(take.file);
}

} // namespace
} // namespace sc
