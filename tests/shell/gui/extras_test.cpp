// SPDX-License-Identifier: GPL-3.0-or-later
// The Extras menu starts the companion programs built beside `sc`.
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Processes running `program` whose environment holds `marker`, with their
// arguments.
std::vector<std::pair<pid_t, QStringList>> processesOf(const QString& program,
                                                       const QByteArray& marker) {
    std::vector<std::pair<pid_t, QStringList>> found;
    // Every running process has a numeric folder here. Names such as "self" or ".." fail toInt,
    // which leaves number false, so they are skipped below.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // The exe link names the binary that really runs, whatever the process calls itself. A
        // link that can't be read gives an empty target, which never equals program.
        if (!number || QFile::symLinkTarget("/proc/" + entry + "/exe") != program)
            continue;
        // This holds the environment the process was started with, so the marker is found only if
        // it was set before the start.
        QFile environ("/proc/" + entry + "/environ");
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().contains(marker))
            continue;
        QFile cmdline("/proc/" + entry + "/cmdline");
        cmdline.open(QIODevice::ReadOnly);
        QStringList args;
        // Arguments end with a NUL byte, so splitting "uplinker\0" gives "uplinker" and an empty
        // piece, which is dropped.
        for (const QByteArray& a : cmdline.readAll().split('\0'))
            if (!a.isEmpty())
                args << QString::fromLocal8Bit(a);
        // The first entry is the program's own name. Without it, an empty list means started
        // without arguments.
        found.emplace_back(pid, args.mid(1));
    }
    return found;
}

TEST(ExtrasMenu, StartsTheUploaderAndTheConverterBesideTheProgramWithoutArguments) {
    test::shellApp();
    wireShellCommands();
    // The started programs inherit this mark, so the test finds its own.
    const QByteArray marker = "SC_EXTRAS_TEST=" + QByteArray::number(::getpid());
    qputenv("SC_EXTRAS_TEST", QByteArray::number(::getpid()));
    // Their working folders go to a folder of the test.
    test::TempDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().string().c_str());
    {
        // The inner block destroys the window before the environment and the command tables are
        // put back.
        TMainForm window;
        ASSERT_TRUE(window.formCreate()) << window.creationError().toStdString();
        EXPECT_TRUE(window.menu("MenuExtras")->menuAction()->isVisible());
        for (const char* name : {"uplinker", "reelcast"}) {
            SCOPED_TRACE(name);
            // An absolute path, because processesOf compares it with the target of the exe link.
            const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(name);
            ASSERT_TRUE(QFile::exists(program)) << "built beside the tests";
            QAction* item =
                window.action(QLatin1String(name) == QLatin1String("uplinker") ? "ActionYouTube"
                                                                               : "ActionReelcast");
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isVisible());
            item->trigger();
            std::vector<std::pair<pid_t, QStringList>> started;
            // Waits at most 200 times 50 ms, 10 seconds, and stops at the first match. qWait keeps
            // the event loop running meanwhile.
            for (int i = 0; i < 200 && started.empty(); ++i) {
                QTest::qWait(50);
                started = processesOf(program, marker);
            }
            ASSERT_EQ(started.size(), 1u);
            EXPECT_TRUE(started[0].second.isEmpty()) << started[0].second.join(' ').toStdString();
            ::kill(started[0].first, SIGTERM);
        }
        EXPECT_FALSE(window.action("ActionPollux")->isVisible());
        EXPECT_FALSE(window.action("ActionCloud")->isVisible());
    }
    qunsetenv("SC_EXTRAS_TEST");
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    // Both tables outlive the window, so they go back to their default state for the next test in
    // this process.
    shellCommands() = ShellCommands();
    shellPanelFactories() = ShellPanelFactories();
}

} // namespace
} // namespace sc
