// SPDX-License-Identifier: GPL-3.0-or-later
// The converter started as a program: the movie named on its command line
// is recorded, each running copy has its own private folder, and only the
// folders of copies that are gone are cleared.
#include "converter_test_support.h"

#include <QProcess>
#include <fstream>

namespace sc::reelcast::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> runFolders(const fs::path& base) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(base))
        if (e.is_directory() && e.path().filename().string().rfind("reelcast-", 0) == 0)
            found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

struct Program {
    QProcess process;
    Program(const fs::path& temp, const fs::path& config, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", QString::fromStdString(temp.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(SC_TEST_REELCAST), args);
    }
    ~Program() {
        process.kill();
        process.waitForFinished(10000);
    }
};

TEST(ConverterProgram, RecordsItsCommandLineMovieInAPrivateFolderAndKeepsOtherRuns) {
    SKIP_WITHOUT_PLAYER();
    TempDir temp, config, movies;
    // A folder left by a copy that died: its lock is held by nobody.
    const fs::path stale = temp / "reelcast-Dead01";
    fs::create_directories(stale);
    std::ofstream(stale / "_rec.sc60") << "old";
    std::ofstream(temp / "reelcast-Dead01.lock") << "999999 1 gone\n";
    TestMovieLayout layout;
    layout.seconds = 30;
    layout.stopCapture = false;
    writeMovie(movies / "Long Movie.SWF", buildTestMovie(layout));

    Program first(temp.path(), config.path(),
                  {QString::fromStdString((movies / "Long Movie.SWF").string())});
    ASSERT_TRUE(first.process.waitForStarted(10000));
    fs::path mine;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto folders = runFolders(temp.path());
            for (const fs::path& f : folders)
                if (f != stale && fs::exists(f / "_rec.sc60") && fs::file_size(f / "_rec.sc60") > 0)
                    mine = f;
            return !mine.empty();
        },
        60000))
        << "the movie of the command line is recorded";
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(modeOf(mine) & 0777, 0700u);
    EXPECT_TRUE(fs::exists(mine.string() + ".lock"));

    // A second copy runs beside the first and leaves its folder alone.
    Program second(temp.path(), config.path(), {});
    ASSERT_TRUE(second.process.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return runFolders(temp.path()).size() == 2; }, 60000));
    QTest::qWait(500);
    EXPECT_TRUE(fs::exists(mine / "_rec.sc60"));
}

} // namespace
} // namespace sc::reelcast::test
