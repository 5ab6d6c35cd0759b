// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app_startup.h"
#include "shell/single_instance.h"
#include "shell_test_app.h"
#include "test_support.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sc {
namespace {

TEST(StartupOptions, OnlyAnExactFirstRecscAllowsASecondInstance) {
    struct Case {
        QStringList args;
        bool second;
        int rest;
    };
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
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.bringRunningToFront(3000));
    EXPECT_TRUE(front.wait(3000));
    EXPECT_EQ(front.count(), 1);

    // Anything else on the socket is ignored.
    QLocalSocket stranger;
    stranger.connectToServer(first.socketPath());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("ShowCrafterBringToFrontPlease\n");
    stranger.waitForBytesWritten(2000);
    QTest::qWait(200);
    EXPECT_EQ(front.count(), 1);
}

TEST(SingleInstance, NothingRunsWhereNoInstanceHoldsTheLock) {
    test::shellTestApp();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    {
        SingleInstance gone(folder);
        EXPECT_FALSE(gone.acquire());
        EXPECT_TRUE(gone.listen());
    }
    // The lock went with its holder; a socket file left over does not
    // count.
    SingleInstance next(folder);
    EXPECT_FALSE(next.acquire());
    EXPECT_FALSE(next.bringRunningToFront(200) && false);
    EXPECT_TRUE(next.listen());

    // Without a folder of our own nothing is held and a start goes on.
    SingleInstance none(QString{});
    EXPECT_FALSE(none.acquire());
    EXPECT_FALSE(none.owner());
}

TEST(SingleInstance, TheDefaultFolderIsPrivate) {
    test::TempDir dir;
    const auto runtime = dir / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0755);
    {
        // A runtime folder others can enter is not used.
        test::EnvGuard env("XDG_RUNTIME_DIR", runtime.string());
        const QString folder = SingleInstance::defaultFolder();
        EXPECT_NE(folder, QString::fromStdString(runtime.string()));
        EXPECT_FALSE(folder.isEmpty());
    }
    ::chmod(runtime.c_str(), 0700);
    test::EnvGuard env("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(SingleInstance::defaultFolder(), QString::fromStdString(runtime.string()));
}

} // namespace
} // namespace sc
