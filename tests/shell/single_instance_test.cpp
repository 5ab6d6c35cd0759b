// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app_startup.h"
#include "shell/single_instance.h"
#include "shell_test_app.h"
#include "test_support.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sc {
namespace {

// Hands the message over and answers, once the hand-over has ended, whether
// it was delivered.
bool handOver(SingleInstance& later, int timeoutMs, const QString& file = {}) {
    // The spy is set up before the call, so the signal cannot be missed however soon it comes.
    QSignalSpy handed(&later, &SingleInstance::handedOver);
    later.bringRunningToFront(timeoutMs, file);
    EXPECT_EQ(handed.count(), 0) << "the hand-over ended inside the call";
    // Two seconds more than the hand-over itself may take, so it can report its own failure first.
    // No signal at all also counts as not delivered.
    if (!handed.wait(timeoutMs + 2000))
        return false;
    return handed.value(0).value(0).toBool();
}

TEST(StartupOptions, OnlyAnExactFirstRecscAllowsASecondInstance) {
    struct Case {
        QStringList args;
        bool second;
        int rest;
    };
    // rest counts the arguments behind the program name, and a recognised -recsc stays among them:
    // {"sc", "-recsc", "movie.psc"} gives 2. In capitals or in second place it is an ordinary
    // argument.
    const Case cases[] = {
        {{"sc"}, false, 0},
        {{"sc", "-recsc"}, true, 1},
        {{"sc", "-RECSC"}, false, 1},
        {{"sc", "movie.psc", "-recsc"}, false, 2},
        {{"sc", "-recsc", "movie.psc"}, true, 2},
    };
    for (const Case& c : cases) {
        const StartupOptions o = parseStartupOptions(c.args);
        EXPECT_EQ(o.allowSecondInstance, c.second) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.arguments.size(), c.rest);
    }
}

TEST(StartupOptions, HelpAndVersionAreFoundAnywhere) {
    struct Case {
        QStringList args;
        bool help;
        bool version;
    };
    // Unlike -recsc these work in any place, also behind it. The spelling must match exactly, so
    // "--HELP" and "-help" do nothing.
    const Case cases[] = {
        {{"sc"}, false, false},
        {{"sc", "--help"}, true, false},
        {{"sc", "-h"}, true, false},
        {{"sc", "movie.psc", "--version"}, false, true},
        {{"sc", "-recsc", "--help"}, true, false},
        {{"sc", "--HELP"}, false, false},
        {{"sc", "-help"}, false, false},
    };
    for (const Case& c : cases) {
        const StartupOptions o = parseStartupOptions(c.args);
        EXPECT_EQ(o.showHelp, c.help) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.showVersion, c.version) << c.args.join(' ').toStdString();
    }
    EXPECT_TRUE(usageText(QStringLiteral("sc")).startsWith(QStringLiteral("Usage: sc ")));
    EXPECT_TRUE(versionText().startsWith(QStringLiteral("Show Crafter 11.")));
}

TEST(StartupOptions, TheProjectOfTheCommandLineIsOneExistingPscFile) {
    test::TempDir dir;
    const auto lesson = dir / "Lesson One.PSC";
    const auto text = dir / "notes.txt";
    // One byte is enough, as the file only has to exist; the capital ".PSC" shows that the case of
    // the ending does not matter.
    test::writeFile(lesson, {1});
    test::writeFile(text, {1});
    const QString path = QString::fromStdString(lesson.string());
    EXPECT_EQ(projectOfCommandLine({path}), path);
    EXPECT_EQ(projectOfCommandLine({}), QString());
    // Two files give no project, even when both are the same one; there is no falling back to the
    // first.
    EXPECT_EQ(projectOfCommandLine({path, path}), QString());
    EXPECT_EQ(projectOfCommandLine({QString::fromStdString(text.string())}), QString());
    EXPECT_EQ(projectOfCommandLine({QString::fromStdString((dir / "gone.psc").string())}),
              QString());
    EXPECT_EQ(projectOfCommandLine({QString::fromStdString(dir.path().string())}), QString());
    // A relative name is made absolute against the folder of the start.
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back below for the tests that
    // follow.
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(projectOfCommandLine({QStringLiteral("Lesson One.PSC")}), path);
    QDir::setCurrent(cwd);
}

TEST(SingleInstance, ALaterStartHandsOverItsProject) {
    test::shellTestApp();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    SingleInstance first(folder);
    // False means that no other instance held the lock and this one has it now; true, as for
    // second below, means another is running.
    EXPECT_FALSE(first.acquire());
    ASSERT_TRUE(first.listen());
    QSignalSpy front(&first, &SingleInstance::bringToFront);
    QSignalSpy open(&first, &SingleInstance::openRequested);

    SingleInstance second(folder);
    EXPECT_TRUE(second.acquire());
    // Blanks, a line break, "%" and characters beyond ASCII survive.
    const QString file = folder + QStringLiteral("/Dé mo%20\nx #1.psc");
    // The message is a single line, so a name with a line break has to travel encoded. The "%20"
    // that is really in the name must come back as it is, not as a blank.
    EXPECT_TRUE(handOver(second, 3000, file));
    ASSERT_TRUE(open.wait(3000));
    EXPECT_EQ(open.value(0).value(0).toString(), file);
    EXPECT_EQ(front.count(), 1);

    // Only an absolute local file is handed on.
    for (const char* line :
         {"ShowCrafterBringToFront http://example.com/a.psc\n",
          "ShowCrafterBringToFront file:relative.psc\n", "ShowCrafterBringToFront %%%\n"}) {
        // A bare socket sends lines that SingleInstance itself would not write: a web address, a
        // relative file and broken encoding.
        QLocalSocket peer;
        peer.connectToServer(first.socketPath());
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(line);
        peer.waitForBytesWritten(2000);
        // That a signal does not come can only be seen by giving it time while the event loop
        // runs.
        QTest::qWait(200);
    }
    // Still the one from the hand-over above.
    EXPECT_EQ(open.count(), 1);
}

TEST(SingleInstance, ALaterStartFindsTheLockAndBringsTheFirstToTheFront) {
    test::shellTestApp();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    SingleInstance first(folder);
    EXPECT_FALSE(first.acquire());
    EXPECT_TRUE(first.owner());
    ASSERT_TRUE(first.listen());
    QSignalSpy front(&first, &SingleInstance::bringToFront);

    SingleInstance second(folder);
    EXPECT_TRUE(second.acquire());
    EXPECT_FALSE(second.owner());
    // Only the holder of the lock may listen, so a later start cannot take the socket from the
    // first.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(handOver(second, 3000));
    EXPECT_TRUE(front.wait(3000));
    EXPECT_EQ(front.count(), 1);

    // Anything else on the socket is ignored.
    QLocalSocket stranger;
    stranger.connectToServer(first.socketPath());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    // Begins with the right word but goes on after it, so the line has to match as a whole and not
    // just at its start.
    stranger.write("ShowCrafterBringToFrontPlease\n");
    stranger.waitForBytesWritten(2000);
    QTest::qWait(200);
    EXPECT_EQ(front.count(), 1);
}

TEST(SingleInstance, ALaterStartWaitsForTheFirstToListenWhileItsLoopRuns) {
    test::shellTestApp();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    SingleInstance first(folder);
    EXPECT_FALSE(first.acquire());
    QSignalSpy front(&first, &SingleInstance::bringToFront);
    SingleInstance second(folder);
    EXPECT_TRUE(second.acquire());

    // The first begins listening only after the later start has tried: its
    // timer fires on the same thread, so the hand-over only succeeds when
    // the waiting leaves the loop running.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // A tick every 10 ms makes about 25 in the 250 ms before the first listens; asking for 5
    // leaves room for a slow machine.
    tick.start(10);
    QTimer::singleShot(250, [&] { EXPECT_TRUE(first.listen()); });
    // The first attempt finds nobody listening, so second has to try again within its 5 seconds to
    // succeed.
    EXPECT_TRUE(handOver(second, 5000));
    tick.stop();
    EXPECT_TRUE(front.wait(3000));
    EXPECT_GE(ticks, 5) << "the loop stopped while the later start waited";

    // A message too long for any file name is not sent at all.
    EXPECT_FALSE(
        handOver(second, 1000, folder + QLatin1Char('/') + QString(20000, QLatin1Char('a'))));
}

TEST(SingleInstance, NothingRunsWhereNoInstanceHoldsTheLock) {
    test::shellTestApp();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    {
        // Ends with the block and gives up the lock, so the next instance on the same folder
        // starts as the first.
        SingleInstance gone(folder);
        EXPECT_FALSE(gone.acquire());
        EXPECT_TRUE(gone.listen());
    }
    // The lock went with its holder; a socket file left over does not
    // count.
    SingleInstance next(folder);
    EXPECT_FALSE(next.acquire());
    // Nobody listens, so the hand-over has to end in a failure after its 200 ms instead of waiting
    // on.
    EXPECT_FALSE(handOver(next, 200));
    // Listening has to work even if the earlier instance left its socket file at the same path.
    EXPECT_TRUE(next.listen());

    // Without a folder of our own nothing is held and a start goes on.
    SingleInstance none(QString{});
    EXPECT_FALSE(none.acquire());
    EXPECT_FALSE(none.owner());
}

TEST(SingleInstance, TheDefaultFolderIsPrivate) {
    test::TempDir dir;
    const auto runtime = dir / "run";
    // The mode is set by chmod afterwards, since the mode of a new folder also depends on the
    // umask of the process.
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0755);
    {
        // A runtime folder others can enter is not used.
        test::EnvGuard env("XDG_RUNTIME_DIR", runtime.string());
        // With mode 0755 another folder has to be chosen, and there must be one: the answer may
        // not be empty.
        const QString folder = SingleInstance::defaultFolder();
        EXPECT_NE(folder, QString::fromStdString(runtime.string()));
        EXPECT_FALSE(folder.isEmpty());
    }
    ::chmod(runtime.c_str(), 0700);
    // The first guard ended with its block, so the variable is set again, now for the same folder
    // with mode 0700, which is taken as it is.
    test::EnvGuard env("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(runtime.string()));
}

} // namespace
} // namespace sc
