// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself: single instance, the project of the command line.
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/recovery_copy.h"
#include "model/slide.h"
#include "recording/recording_recovery.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs the built program as real child processes inside an X session and checks it from outside,
// through its window titles, output, exit code and the files it leaves behind. SetUp prepares one
// environment that points the config and data folders into a temporary folder; a test changes that
// environment first and then starts a process, which gets its own copy of it. Windows are found
// and driven with xdotool, whose answers are polled because starting and focusing take time.
// Processes put in the shared list, also those a test makes by hand, are ended and deleted in
// TearDown. Several instances in one test share the same folders, so a later start can find what
// an earlier one left.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        // A skip here ends SetUp and the test body does not run, but TearDown still does; it then
        // finds an empty process list.
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        // Starting from the system environment keeps DISPLAY and PATH for the child; only the
        // entries set below differ from the test's own.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString((dir / "config").string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QString::fromStdString((dir / "data").string()));
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    }
    void TearDown() override {
        // No key that a test pressed stays down for the tests after it.
        xdotool({QStringLiteral("keyup"), QStringLiteral("alt"), QStringLiteral("ctrl"),
                 QStringLiteral("Return")});
        // A process gets 5 seconds to end after terminate, then it is killed and given 2 more. The
        // wait before the delete matters, because deleting a QProcess that still runs kills it
        // with a warning. For one that has already ended the second wait returns at once.
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
            delete p;
        }
    }

    // Returns without waiting, so a program that could not be started shows only in the caller's
    // later checks. The fixture owns the returned process, and callers must not delete it. Only
    // standard error is forwarded to the test's log; standard output stays readable through the
    // pointer.
    QProcess* start(const QStringList& arguments) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(SC_PROGRAM), arguments);
        started.push_back(p);
        return p;
    }

    // Ids of the windows whose name matches, through xdotool.
    static QStringList windows(const QString& name) {
        QProcess x;
        x.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), name});
        x.waitForFinished(5000);
        // One id comes per line, and skipping empty parts keeps the final newline from counting as
        // a window. No match, or a failed xdotool, gives an empty list, so callers can compare its
        // size directly.
        return QString::fromLocal8Bit(x.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The id of the first visible window whose name matches, once there is
    // one; empty after the time. (A window the window manager is taking
    // over is briefly not visible, so ids are taken from one answer.)
    static QString waitForWindow(const QString& name, int ms = 30000) {
        QElapsedTimer clock;
        clock.start();
        // The search comes before the pause, so a window that is already there is returned without
        // delay. The time is checked only between searches, and a search may itself take up to 5
        // seconds, so the wait can run somewhat past ms.
        while (clock.elapsed() < ms) {
            const QStringList ids = windows(name);
            if (!ids.isEmpty())
                return ids.first();
            QTest::qWait(100);
        }
        return {};
    }
    // Runs one command to its end and returns its output without the line break, so an id can be
    // compared with one from windows(). The exit code is not looked at: a failure shows as an
    // empty string at most.
    static QString xdotool(const QStringList& arguments) {
        QProcess x;
        x.start(QStringLiteral("xdotool"), arguments);
        x.waitForFinished(5000);
        return QString::fromLocal8Bit(x.readAllStandardOutput()).trimmed();
    }

    // The folder is removed with the fixture, after TearDown, so the child processes have been
    // dealt with before their config and data disappear.
    test::TempDir dir;
    QProcessEnvironment env;
    std::vector<QProcess*> started;
};

TEST_F(Program, ASecondStartBringsTheFirstToTheFrontAndEndsWithZero) {
    QProcess* first = start({});
    const QString id = waitForWindow(QStringLiteral("^Morvek Show Crafter$"));
    ASSERT_FALSE(id.isEmpty()) << "the first instance shows no window";
    // Minimizing makes the last check meaningful: a first window that was still active would pass
    // without the second start doing anything. With --sync the command returns only after the
    // window has been minimized.
    xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), id});

    QProcess* second = start({});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The first one was restored and came to the front.
    QElapsedTimer clock;
    clock.start();
    QString active;
    while (clock.elapsed() < 10000 && active != id) {
        active = xdotool({QStringLiteral("getactivewindow")});
        QTest::qWait(100);
    }
    EXPECT_EQ(active, id);

    // Written in capitals the switch does not count.
    QProcess* capitals = start({QStringLiteral("-RECSC")});
    ASSERT_TRUE(capitals->waitForFinished(20000));
    EXPECT_EQ(capitals->exitCode(), 0);
    // "-recsc" starts a second full instance.
    QProcess* another = start({QStringLiteral("-recsc")});
    // The wait is expected to run out, so this line takes the full 5 seconds when all is well. An
    // instance that hands over and ends, as the two before it did, would finish within that time.
    EXPECT_FALSE(another->waitForFinished(5000));
    EXPECT_EQ(another->state(), QProcess::Running);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 30000 && windows(QStringLiteral("^Morvek Show Crafter$")).size() < 2)
        QTest::qWait(100);
    EXPECT_EQ(windows(QStringLiteral("^Morvek Show Crafter$")).size(), 2);
}

TEST_F(Program, OpensTheProjectOfTheCommandLine) {
    // The extension is in capitals, so the test also covers a project name that is not written as
    // .psc. The window title is expected to show the name without folder and extension.
    const auto file = dir / "Lesson.PSC";
    test::writeTwoSceneProject(dir / "made", file, "Lesson");
    start({QString::fromStdString(file.string())});
    EXPECT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter - lesson$")).isEmpty());
}

TEST_F(Program, ATakeCutOffByACrashIsKeptBeforeTheDeadFoldersAreCleared) {
    const auto base = dir / "tmp";
    const auto project = base / "show-crafter-QQQQQQ" / "Demo";
    std::filesystem::create_directories(project);
    {
        TakeSession session;
        ASSERT_TRUE(session.begin(project, QRect(0, 0, 320, 200), 30, 0));
        session.abandon();
    }
    // Written after the session is gone, so these three bytes are the last content of the file and
    // can be compared exactly in the rescued take.
    test::writeFile(project / "rec.sc60", {1, 2, 3});
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(base.string()));
    QProcess* program = start({});
    ASSERT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter$")).isEmpty());
    const auto kept = dir / "data" / "show-crafter" / "Recovered" / "take-1";
    EXPECT_EQ(test::readFile(kept / "rec.sc60"), (std::vector<uint8_t>{1, 2, 3}));
    // Checked together with the bytes above, this shows the order: the folder is gone, yet its
    // recording survived, so it was taken out before the clearing.
    EXPECT_FALSE(std::filesystem::exists(base / "show-crafter-QQQQQQ"));
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(Program, HelpAndVersionPrintWithoutADisplayAndEndWithZero) {
    env.remove(QStringLiteral("DISPLAY"));
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        QProcess* program = start({QString::fromLatin1(option)});
        ASSERT_TRUE(program->waitForFinished(20000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program->readAllStandardOutput());
        // The string_view makes this a comparison of text; two char pointers would be compared by
        // address.
        if (std::string_view(option) == "--help") {
            EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: sc [-recsc] [PROJECT.psc]\n")))
                << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("--version"))) << out.toStdString();
        } else {
            // The whole output must match, so an extra line or a missing line break fails, while
            // the help text is checked only by its start and one option.
            EXPECT_EQ(out, QStringLiteral("Show Crafter %1\n")
                               .arg(QString::fromStdString(getProgramVersion())));
        }
    }
}

TEST_F(Program, ASecondStartWithAProjectOpensItInTheFirstWindow) {
    const auto folder = dir / "lessons";
    std::filesystem::create_directories(folder);
    test::writeTwoSceneProject(dir / "made", folder / "Lesson.psc", "Lesson");
    QProcess* first = start({});
    ASSERT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter$")).isEmpty());

    // Started elsewhere with a name relative to its own folder, as a file
    // manager does.
    auto* second = new QProcess;
    started.push_back(second);
    second->setProcessEnvironment(env);
    second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The name resolves only from this folder. The first instance runs in the test's own working
    // folder, so the bare name would not lead it to the file; the project opens only if the folder
    // is taken into account on the way.
    second->setWorkingDirectory(QString::fromStdString(folder.string()));
    second->start(QStringLiteral(SC_PROGRAM), {QStringLiteral("Lesson.psc")});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter - lesson$")).isEmpty())
        << "the first window opens the project";
    EXPECT_EQ(first->state(), QProcess::Running);
    // The pattern has no end anchor, so it counts main windows with and without a project in the
    // title. One match means the project replaced the empty title and no second window appeared.
    EXPECT_EQ(windows(QStringLiteral("^Morvek Show Crafter")).size(), 1);
}

TEST_F(Program, CtrlQQuitsLikeExit) {
    QProcess* program = start({});
    const QString id = waitForWindow(QStringLiteral("^Morvek Show Crafter$"));
    ASSERT_FALSE(id.isEmpty());
    // The shortcut needs a focused window, so the activation is waited for before the key is sent.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("ctrl+q")});
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Program, APlayerThatCannotPlayEndsTheProgramWithItsMessage) {
    // A data folder like the program's whose player fails every movie.
    const std::filesystem::path depot =
        std::filesystem::path(SC_PROGRAM).parent_path().parent_path() / "Depot";
    const auto fake = dir / "Depot";
    std::filesystem::create_directories(fake / "Flash" / "ruffle");
    // Everything but Flash is linked to the real data, and Flash is built anew with just the
    // script below. Linking Flash as well would make the write below go through to the real
    // player.
    for (const auto& entry : std::filesystem::directory_iterator(depot))
        if (entry.path().filename() != "Flash")
            std::filesystem::create_directory_symlink(entry.path(), fake / entry.path().filename());
    const std::string broken =
        "window.RufflePlayer.newest = () => ({ createPlayer() {"
        " const e = document.createElement('div');"
        " e.ruffle = () => ({ addFSCommandHandler() {},"
        " load() { return Promise.reject(new Error('this player is broken')); } });"
        " return e; } });\n";
    test::writeFile(fake / "Flash" / "ruffle" / "ruffle.js",
                    std::vector<uint8_t>(broken.begin(), broken.end()));
    env.insert(QStringLiteral("SC_DEPOT"), QString::fromStdString(fake.string()));

    // Not made with start(), because that forwards standard error to the log and leaves nothing to
    // read here. The default channel mode keeps it readable; adding the process to the list still
    // leaves its end to TearDown.
    auto* program = new QProcess;
    started.push_back(program);
    program->setProcessEnvironment(env);
    program->start(QStringLiteral(SC_PROGRAM), {});
    // The window comes first, the message beside it.
    const QString main = waitForWindow(QStringLiteral("^Morvek Show Crafter$"));
    ASSERT_FALSE(main.isEmpty());
    QString errors;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40000 && !errors.contains(QStringLiteral("this player is broken"))) {
        program->waitForReadyRead(100);
        // The pieces are joined because a message may arrive split over several reads.
        errors += QString::fromLocal8Bit(program->readAllStandardError());
    }
    ASSERT_TRUE(errors.contains(QStringLiteral("The SWF player (Ruffle) is not installed")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("this player is broken"))) << errors.toStdString();
    // The message is answered; the program ends.
    QString box;
    // The clock was not restarted, so both loops share the 40 seconds: an error seen after 30
    // leaves 10 for the box. The main window's id is refused, since it may still be active before
    // the message takes the focus.
    while (clock.elapsed() < 40000 && (box.isEmpty() || box == main)) {
        box = xdotool({QStringLiteral("getactivewindow")});
        QTest::qWait(100);
    }
    for (int i = 0; i < 20 && program->state() != QProcess::NotRunning; ++i) {
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
        program->waitForFinished(1000);
    }
    ASSERT_EQ(program->state(), QProcess::NotRunning);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Program, AKilledProgramsModifiedMovieIsOfferedAtTheNextStartAndOpensWithItsEdits) {
    const auto base = dir / "tmp";
    std::filesystem::create_directories(base);
    // The temporary folder and the interval must be in the environment before the start, since a
    // running process does not see later changes. The second instance gets the same folders and so
    // finds what the first left.
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(base.string()));
    env.insert(QStringLiteral("SC_RECOVERY_INTERVAL"), QStringLiteral("1"));
    QProcess* first = start({});
    const QString main = waitForWindow(QStringLiteral("^Morvek Show Crafter$"));
    ASSERT_FALSE(main.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});

    // File > New > Blank, named in its dialog: a movie that was never saved.
    // Each key waits for the menu it opens; a menu that was not up yet when
    // its key came is closed and the keys are sent again.
    QString blank;
    for (int attempt = 0; attempt < 5 && blank.isEmpty(); ++attempt) {
        for (const char* key : {"alt+f", "n", "b"}) {
            xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
            // The pause grows with the attempt: 400 ms after a key in the first round, 800 in the
            // second, 2000 in the fifth. A slow machine thus gets more time without slowing the
            // usual case.
            QTest::qWait(400 + attempt * 400);
        }
        blank = waitForWindow(QStringLiteral("Create New Movie - Blank Movie$"), 3000);
        if (blank.isEmpty())
            for (int i = 0; i < 3; ++i)
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    }
    ASSERT_FALSE(blank.isEmpty()) << "the blank movie dialog did not open";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), blank});
    // Selecting the text already in the field lets the typed name replace it instead of being
    // added to it.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("Crash Lesson")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter - crash lesson\\*")).isEmpty());

    // Its copy is written within the interval; then the program dies.
    const auto kept = dir / "data" / "show-crafter" / "Recovered" / "movie-1";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && !std::filesystem::is_regular_file(kept / "movie.info"))
        QTest::qWait(100);
    // The loop waits for movie.info alone, and movie.psc is then expected without another wait.
    // The test thus relies on the info file not appearing before the movie it belongs to.
    ASSERT_TRUE(std::filesystem::is_regular_file(kept / "movie.psc"));
    // On Unix this is SIGKILL, which a program cannot catch, so no code for an orderly end can
    // save or tidy anything. What the next start finds was on the disk before this line.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    {
        // The copy is loaded directly, in a separate folder, before the program touches it. A bad
        // copy thus fails here and is not mistaken for a fault in offering or opening it. The
        // block ends the project before the second instance starts.
        auto copy = test::makeProject(dir / "check", kept / "movie.psc");
        ASSERT_TRUE(test::isOk(copy->loadFromFile()));
        EXPECT_EQ(copy->name(), "Crash Lesson");
        EXPECT_EQ(copy->slides().count(), 1);
        copy->cleanup();
    }

    // The next start offers it; Return takes Yes, and the movie is back.
    QProcess* second = start({});
    clock.restart();
    QString box;
    while (clock.elapsed() < 30000 && box.isEmpty()) {
        // The main window and, in front of it, the question.
        const QStringList shown = windows(QStringLiteral("^ *Morvek Show Crafter$"));
        // Both windows carry the same title, so only their number tells that the question is up.
        // Asking for the active window with just one shown could return the main window, and
        // Return would go there.
        if (shown.size() >= 2)
            box = xdotool({QStringLiteral("getactivewindow")});
        QTest::qWait(100);
    }
    ASSERT_FALSE(box.isEmpty()) << "no offer of the recovery copy";
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
    // The asterisk at the end of the title shows that the recovered movie still counts as
    // modified, so it is not taken for a saved one.
    EXPECT_FALSE(waitForWindow(QStringLiteral("^Morvek Show Crafter - crash lesson\\*$")).isEmpty())
        << "the recovered movie did not open";
    EXPECT_EQ(second->state(), QProcess::Running);
    // The dead instance's folder went, and the copy is the open movie's now.
    int instances = 0;
    for (const auto& e : std::filesystem::directory_iterator(base))
        if (e.is_directory() && e.path().filename().string().rfind("show-crafter-", 0) == 0)
            ++instances;
    // The one folder left belongs to the running second instance; two would mean that the killed
    // one's folder was still there.
    EXPECT_EQ(instances, 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(kept / "movie.psc"));
}

TEST_F(Program, ACopyTheKilledProgramWasWritingIsFinishedAndOfferedAtTheNextStart) {
    // The program died while it wrote the first copy of a movie: its frozen
    // files and records lie in its working folder, nothing in Recovered.
    const auto base = dir / "tmp";
    const auto instance = base / "show-crafter-KKKKKK";
    {
        auto project = test::makeProject(instance / "1");
        project->rename("Half Written");
        // Recorded frames only: the program knows no test objects.
        for (int i = 0; i < 2; ++i) {
            // Two scenes with two frames each; the last argument of addFrame is 1.0 for the first
            // frame and 11.0 for the second.
            TKSlide* scene = project->addScene();
            for (int f = 0; f < 2; ++f)
                ASSERT_TRUE(scene->frames().addFrame(test::testFrame(160, 120, i + f),
                                                     TKFrameRecord::kFormatRaw, 1.0 + f * 10));
        }
        project->setModified(true);
        std::filesystem::create_directories(instance / ".copy-QQQQQQ");
        TRecoveryCopy copy(instance / ".copy-QQQQQQ");
        // The order matters: the files are taken from the project, then the record is written
        // beside them. keepFolder() comes before the block ends, because the folder has to outlast
        // the copy object for the program to find it.
        ASSERT_TRUE(project->takeRecoveryCopy(copy));
        ASSERT_TRUE(copy.persist("name=Half Written\nfile=\nversion=11.0\n"));
        copy.keepFolder();
    }
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(base.string()));
    QProcess* program = start({});
    QElapsedTimer clock;
    clock.start();
    QString box;
    while (clock.elapsed() < 30000 && box.isEmpty()) {
        if (windows(QStringLiteral("^ *Morvek Show Crafter$")).size() >= 2)
            box = xdotool({QStringLiteral("getactivewindow")});
        QTest::qWait(100);
    }
    ASSERT_FALSE(box.isEmpty()) << "no offer of the copy";
    // Checked while the question is still unanswered, so the copy on offer no longer depends on
    // the folder it was being written in.
    EXPECT_FALSE(std::filesystem::exists(instance)) << "the dead instance's folder went";
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
    EXPECT_FALSE(
        waitForWindow(QStringLiteral("^Morvek Show Crafter - half written\\*$")).isEmpty());
    EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(Program, EndsWithAFailureCodeWhenTheCanvasCannotBeMade) {
    // Without OpenGL on the display the canvas cannot run.
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // No main window is awaited here, and the pattern has no start anchor, so a message title with
    // something in front of the name is found too.
    QProcess* program = start({});
    // The message comes first; it is answered with Enter.
    const QString box = waitForWindow(QStringLiteral("Morvek Show Crafter$"));
    ASSERT_FALSE(box.isEmpty());
    // A key that comes while the window manager still takes the box over is
    // lost: it is pressed again until the program ends.
    for (int i = 0; i < 20 && program->state() != QProcess::NotRunning; ++i) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
        program->waitForFinished(1000);
    }
    ASSERT_EQ(program->state(), QProcess::NotRunning);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    // The code 2 comes with a normal exit, which tells a reported failure from both a crash and
    // the zero of an ordinary end.
    EXPECT_EQ(program->exitCode(), 2);
}

} // namespace
} // namespace sc
