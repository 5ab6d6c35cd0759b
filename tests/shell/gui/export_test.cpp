// SPDX-License-Identifier: GPL-3.0-or-later
// Export through the main window: F10, the summary and its View.
#include "flash/ui/flash_player.h"
#include "publishing/export_run.h"
#include "publishing/local_web_server.h"
#include "publishing/ui/movie_view.h"
#include "publishing/ui/summary_form.h"
#include "ruffle_check.h"
#include "shell/main_window.h"
#include "shell/preview_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A project of two recorded scenes (pictures only, which every build of
// the program reads) saved at `file`, exported to the Flash format with its
// page into `location`.
void writeLesson(const fs::path& file, const std::string& location) {
    // The working files go beside the project under a name taken from it: Lesson.psc gets the
    // folder made-Lesson.
    auto project = test::makeProject(file.parent_path() / ("made-" + file.stem().string()), file);
    project->rename(file.stem().string());
    project->setSize(320, 200);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TKSlide> slide = project->newSlide("Scene " + std::to_string(i));
        // The picture numbers are 0, 1, 2 for the first scene and 5, 6, 7 for the second, so none
        // repeats. The last argument rises through 1, 11 and 21, within the length of 50 set
        // below.
        for (int k = 0; k < 3; ++k)
            (void)slide->frames().addFrame(test::testFrame(320, 200, i * 5 + k),
                                           TKFrameRecord::kFormatRaw, 1.0 + k * 10.0);
        slide->frames().setLength(50);
        // The list takes over ownership, so the slide must be complete before this line.
        project->slides().append(std::move(slide));
    }
    project->settings().outputFolder = location;
    project->settings().exportFormat = export_format::kFlash;
    project->settings().swfInfo.fileName = "lesson";
    project->settings().swfInfo.html.fileName = "lesson";
    ASSERT_TRUE(test::isOk(project->saveToFile()));
    project->cleanup();
}

// The main window wired as the program wires it, with the program's web
// server behind View.
class ExportWindow : public test::WiredMainWindow {
protected:
    void SetUp() override {
        wireViewServices(server);
        WiredMainWindow::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a window that may not exist.
        if (HasFatalFailure())
            return;
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // The window is closed before the services are cleared. The server is a member and so
        // outlives both steps.
        WiredMainWindow::TearDown();
        clearViewServices();
    }

    // A project of two recorded scenes saved at dir/name.psc with an export
    // location of `location`, opened in the window.
    TKProject* openProjectWithLocation(const std::string& name, const std::string& location) {
        const fs::path file = dir / (name + ".psc");
        writeLesson(file, location);
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        return window->getCurrentProject();
    }

    // Presses F10 on the main window; `summary` runs on the summary when it
    // shows (then the summary is closed), and message boxes are answered.
    QStringList pressF10(const std::function<void(TSummaryForm&)>& summary = {},
                         QStringList* messages = nullptr) {
        // Two timers: a timer does not fire again while its own slot waits
        // in a window, and the summary's buttons bring up message boxes.
        QTimer boxes;
        boxes.setInterval(20);
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            // Looks for a message box on every tick. Its text is noted before a button is pressed,
            // because pressing closes the box.
            if (TMessageBoxEx* box = TMessageBoxEx::current()) {
                if (messages)
                    messages->append(box->textLabel()->text());
                // Ok is preferred; a question without it is answered No, so an export is never led
                // into something the test did not ask for.
                auto* ok = box->buttonWithResult(kIdOk);
                box->pressButton(ok ? ok : box->buttonWithResult(kIdNo));
            }
        });
        boxes.start();
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* form = qobject_cast<TSummaryForm*>(QApplication::activeModalWidget())) {
                // The default argument is an empty function, and calling that would throw.
                if (summary)
                    summary(*form);
                // Closes the summary after the test's own steps, which lets the export and with it
                // the key press return.
                form->accept();
            }
        });
        timer.start();
        // The key goes to the window the user works in.
        window->activateWindow();
        // F10 is a shortcut of the window and takes effect only while that window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The key press returns once the export and its windows are done, so files and messages
        // can be checked right afterwards. The lines returned come from the progress windows.
        return test::closeProgressWindows([&] { QTest::keyClick(window.get(), Qt::Key_F10); });
    }

    TKLocalWebServer server;
};

TEST_F(ExportWindow, F10OfAProjectWithAWindowsLocationWritesIntoTheDefaultMoviesFolder) {
    const test::TempDir documents;
    // Points the user's documents folder at a temporary one, so the default movies folder lies
    // inside it. It is declared after that folder, so the variable is restored before the folder
    // is deleted.
    const test::EnvGuard env("XDG_DOCUMENTS_DIR", documents.path().string());
    const std::string windows = "C:\\Users\\Public\\Documents\\Show Crafter Movies\\";
    TKProject* project = openProjectWithLocation("Lesson", windows);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->settings().outputFolder, windows);
    ASSERT_EQ(window->action(QStringLiteral("ActionExport"))->shortcut(),
              QKeySequence(Qt::Key_F10));

    std::string directory;
    QStringList messages;
    const QStringList errors =
        pressF10([&](TSummaryForm& form) { directory = form.summary().outputFolder; }, &messages);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const fs::path out = documents / "Show Crafter Movies" / "Lesson" / "Flash";
    EXPECT_TRUE(fs::is_regular_file(out / "lesson.swf"));
    EXPECT_TRUE(fs::is_regular_file(out / "lesson.html"));
    // A message and the summary say where the movie went.
    EXPECT_EQ(fs::path(directory), out / "");
    // Exactly one message, and it has to name both the location that was set and the folder used
    // in its place.
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.front().contains(QString::fromStdString(windows)));
    EXPECT_TRUE(messages.front().contains(QString::fromStdString((out / "").string())))
        << messages.front().toStdString();

    // Without a summary the message alone.
    project->settings().showSummary = false;
    // The first movie is removed so that the file found below can only come from the second
    // export.
    fs::remove_all(documents / "Show Crafter Movies");
    messages.clear();
    bool summaryShown = false;
    pressF10([&](TSummaryForm&) { summaryShown = true; }, &messages);
    EXPECT_TRUE(fs::is_regular_file(out / "lesson.swf"));
    EXPECT_FALSE(summaryShown);
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
}

TEST_F(ExportWindow, ViewServesThePageOn127001AndItsMoviePlaysInTheBrowser) {
    SC_SKIP_WITHOUT_RUFFLE();
    // The desktop's browser is a test's: it notes the address it is given.
    std::vector<QUrl> opened;
    viewServices().browserAvailable = [] { return true; };
    viewServices().openInBrowser = [&](const QUrl& url, QString*) {
        opened.push_back(url);
        return true;
    };
    TKProject* project = openProjectWithLocation("Lesson", (dir / "movies").string() + "/");
    ASSERT_NE(project, nullptr);
    fs::path folder;
    pressF10([&](TSummaryForm& form) {
        folder = form.summary().outputFolder;
        // An ASSERT inside a lambda leaves only the lambda. The count of opened addresses below
        // catches that case as well.
        ASSERT_TRUE(form.viewButton()->isEnabled());
        QTest::mouseClick(form.viewButton(), Qt::LeftButton);
    });
    ASSERT_EQ(opened.size(), 1u);
    const QUrl url = opened.front();
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1");
    // The address must carry the port the fixture's own server listens on, which shows that the
    // page is not opened as a file or from elsewhere.
    EXPECT_EQ(url.port(), server.port());
    EXPECT_TRUE(url.path().endsWith("/lesson.html")) << url.toString().toStdString();

    // The page, opened from that address in the browser, plays its movie.
    const char* frameOfPage = test::kPageMovieFrameScript;
    test::RuffleMovie movie;
    movie.swf = folder / "lesson.swf";
    movie.options.insert("timeoutMs", 30000);
    // Returning 1 gives the step a plain result instead of the value of the navigation.
    const QString go = QStringLiteral("(() => { location.href = '%1'; return 1; })()")
                           .arg(url.toString(QUrl::FullyEncoded));
    movie.steps.append(QJsonObject{{"eval", go}});
    movie.steps.append(test::waitStep(1500));
    movie.steps.append(QJsonObject{{"eval", "location.href"}});
    // The same script runs twice so that two frame numbers can be compared.
    movie.steps.append(QJsonObject{{"eval", frameOfPage}});
    movie.steps.append(QJsonObject{{"eval", frameOfPage}});
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(r.runError().isEmpty()) << r.describe();
    EXPECT_TRUE(r.errors().isEmpty()) << r.describe();
    // Results are numbered like the steps: 0 is the navigation, 1 the wait, 2 the address, and 3
    // and 4 the two frame numbers.
    EXPECT_EQ(r.value(2).toString(), url.toString(QUrl::FullyEncoded)) << r.describe();
    const int first = r.value(3).toInt();
    EXPECT_GE(first, 2) << r.describe();
    // A larger second number shows that the movie is moving, not merely loaded.
    EXPECT_GT(r.value(4).toInt(), first) << r.describe();
}

TEST_F(ExportWindow, ViewWithoutABrowserPlaysTheMovieInTheProgramsPlayer) {
    if (!TShockwaveFlashEx::playerUsable())
        GTEST_SKIP() << "the player cannot run here";
    viewServices().browserAvailable = [] { return false; };
    bool browserAsked = false;
    // The assignment is also the return value: the call is noted and reported as a success.
    viewServices().openInBrowser = [&](const QUrl&, QString*) { return browserAsked = true; };
    TKProject* project = openProjectWithLocation("Lesson", (dir / "movies").string() + "/");
    ASSERT_NE(project, nullptr);
    QString played;
    int frames = 0;
    pressF10([&](TSummaryForm& form) {
        // The player window is modal over the summary: it is looked at once
        // its movie loaded, then closed.
        QTimer::singleShot(0, [&] {
            // Looks up to 300 times, 100 ms apart. If no movie loads, the name stays empty and the
            // expectation on it fails.
            for (int i = 0; i < 300; ++i) {
                auto* player = qobject_cast<TFlashPlayerForm*>(QApplication::activeModalWidget());
                if (player && player->player()->isLoaded()) {
                    // Name and frame count are copied out before the window closes, since the
                    // player may not be there afterwards.
                    played = player->player()->movie();
                    frames = player->player()->totalFrames();
                    player->close();
                    return;
                }
                QTest::qWait(100);
            }
        });
        QTest::mouseClick(form.viewButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(browserAsked);
    EXPECT_TRUE(played.endsWith(QStringLiteral("/lesson.swf"))) << played.toStdString();
    EXPECT_GT(frames, 1);
}

TEST_F(ExportWindow, FailuresOfViewAndOpenFolderAreSaid) {
    viewServices().browserAvailable = [] { return true; };
    viewServices().openInBrowser = [](const QUrl&, QString* why) {
        *why = QStringLiteral("firefox is not installed.");
        return false;
    };
    viewServices().showInFileManager = [](const fs::path&, QString* why) {
        *why = QStringLiteral("no file manager runs.");
        return false;
    };
    TKProject* project = openProjectWithLocation("Lesson", (dir / "movies").string() + "/");
    ASSERT_NE(project, nullptr);
    QStringList messages;
    // The messages are compared by position, so View has to be pressed before the folder button.
    pressF10(
        [&](TSummaryForm& form) {
            QTest::mouseClick(form.viewButton(), Qt::LeftButton);
            QTest::mouseClick(form.openFolderButton(), Qt::LeftButton);
        },
        &messages);
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    // The program puts its own words in front of the reason that the service wrote into `why`.
    EXPECT_EQ(messages[0], "The web browser cannot be started: firefox is not installed.");
    EXPECT_TRUE(messages[1].endsWith("cannot be shown: no file manager runs."))
        << messages[1].toStdString();
}

// The program itself, started as a user starts it: its own start-up puts
// the web server and the desktop's browser behind View.
TEST(ExportProgram, ViewOfTheRealProgramOpensThePageFromItsServerInTheDesktopsBrowser) {
    test::shellApp();
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
        GTEST_SKIP() << "needs the X session of with_xvfb.sh";
    test::TempDir dir;
    const fs::path file = dir / "Lesson.psc";
    writeLesson(file, (dir / "movies").string() + "/");
    // The desktop's browser, as $BROWSER names it: a script that notes the
    // address it was started with.
    const fs::path browser = dir / "browser.sh";
    const fs::path opened = dir / "opened.txt";
    {
        // printf writes the address without a line end, so the file holds the bare address and can
        // be read straight into a QUrl.
        const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n";
        test::writeFile(browser, std::vector<uint8_t>(script.begin(), script.end()));
        // The script has to be executable before the program can start it as a browser.
        fs::permissions(browser, fs::perms::owner_all);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The configuration and data folders are moved into the temporary folder, so the program
    // neither reads nor changes those of the user running the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QString::fromStdString((dir / "config").string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir / "data").string()));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("BROWSER"), QString::fromStdString(browser.string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(SC_PROGRAM), {QString::fromStdString(file.string())});
    // Ends the program however the test is left, also when an ASSERT returns early. It asks first
    // and waits 5 seconds before killing. Being declared after the process, it runs before the
    // process object and the temporary folder are destroyed.
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(2000);
        }
    } stop{program};

    auto xdotool = [](const QStringList& arguments) {
        QProcess x;
        x.start(QStringLiteral("xdotool"), arguments);
        // When the tool cannot start or does not finish in time, the result is normally an empty
        // string, which the callers take as no window found.
        x.waitForFinished(5000);
        return QString::fromLocal8Bit(x.readAllStandardOutput()).trimmed();
    };
    // Asks every 200 ms for up to a minute and gives the first matching window, or an empty string
    // when the time is up. The name is a regular expression, hence the anchors in the calls.
    auto waitForWindow = [&](const QString& name) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), name});
            if (!ids.isEmpty())
                return ids.split('\n').first();
            QTest::qWait(200);
        }
        return QString();
    };
    const QString main = waitForWindow(QStringLiteral("^Morvek Show Crafter - lesson$"));
    ASSERT_FALSE(main.isEmpty()) << "the program shows no window with the project";
    // With --sync the tool waits until the window is active, so the key that follows does not go
    // to another one.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), main, QStringLiteral("F10")});
    const QString summary = waitForWindow(QStringLiteral("^ *Summary *$"));
    // Before failing, lists each visible window with its title and the active one, so the log
    // shows what was on screen in place of the summary.
    if (summary.isEmpty()) {
        QString shown;
        for (const QString& id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral(".")})
                                     .split('\n'))
            shown += id + ": " + xdotool({QStringLiteral("getwindowname"), id}) + "\n";
        shown += "active: " + xdotool({QStringLiteral("getactivewindow")});
        FAIL() << "no summary after F10; windows:\n" << shown.toStdString();
    }
    // View is the first button: Enter presses it.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), summary});
    // No window is named here, so the key goes to whichever is active; the summary was activated
    // just before.
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QElapsedTimer clock;
    clock.start();
    // The file appears only when the script is run, so its existence is the sign that the browser
    // was started.
    while (clock.elapsed() < 20000 && !fs::exists(opened))
        QTest::qWait(100);
    ASSERT_TRUE(fs::exists(opened)) << "the desktop's browser was not started";
    const auto bytes = test::readFile(opened);
    const QUrl url(
        QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "127.0.0.1");
    EXPECT_TRUE(url.path().endsWith(QLatin1String("/lesson.html"))) << url.toString().toStdString();

    // The program serves the page there.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Without scheme and authority only the path part of the address remains, which is what the
    // request line needs. The empty line at the end closes the request.
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                 " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n\r\n");
    QByteArray answer;
    // Reads until the server closes the connection or nothing arrives for 10 seconds. The read
    // after the loop collects bytes still buffered when the connection closed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.left(200).toStdString();
    const auto page = test::readFile(dir / "movies" / "Lesson" / "Flash" / "lesson.html");
    // The answer begins with headers, so the page is compared with its end: the body must equal
    // the exported file byte for byte.
    EXPECT_TRUE(answer.endsWith(
        QByteArray(reinterpret_cast<const char*>(page.data()), qsizetype(page.size()))));
}

} // namespace
} // namespace sc
