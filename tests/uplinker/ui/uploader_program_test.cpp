// SPDX-License-Identifier: GPL-3.0-or-later
// The uploader started as a program with the video on its command line, as
// the converter and the authoring program start it.
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace sc::uplinker {
namespace {

namespace fs = std::filesystem;

// Starts the real program without a display, with its temporary and settings folders redirected,
// then watches the temporary folder until a copy of the video appears and checks the name and mode
// of the folder around it.
TEST(UploaderProgram, TheVideoOnItsCommandLineIsCopiedIntoAPrivateFolder) {
    test::TempDir temp, config, videos;
    // The space and both kinds of quotes show that the name survives the command line and the
    // copying unchanged.
    const fs::path video = videos / "it's \"my\" clip.mp4";
    test::writeFile(video, std::vector<uint8_t>(5000, 1));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(temp.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SC_TEST_UPLINKER), {QString::fromStdString(video.string())});
    ASSERT_TRUE(program.waitForStarted(10000));
    fs::path copy;
    QElapsedTimer clock;
    clock.start();
    // The program runs on by itself, so the copy is found by polling; after 30 seconds the path is
    // still empty and the assertion below ends the test.
    while (copy.empty() && clock.elapsed() < 30000) {
        for (const auto& e : fs::directory_iterator(temp.path()))
            if (e.is_directory() && fs::exists(e.path() / video.filename()))
                copy = e.path() / video.filename();
        QThread::msleep(50);
    }
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.parent_path().filename().string().rfind("uplinker-", 0), 0u);
    EXPECT_EQ(test::modeOf(copy.parent_path()) & 0777, 0700u);
    program.kill();
    program.waitForFinished(10000);
}

} // namespace
} // namespace sc::uplinker
