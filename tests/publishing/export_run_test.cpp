// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_run.h"

#include "publishing/export_summary.h"
#include "publishing_test_support.h"
#include "swf_check.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::SampleProject;

// Matches whole lines only: "copy file" is not found in a list that holds "copy files".
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A file no program can open for writing: a socket. (Tests run as root,
// for whom file permissions lock nothing.)
class SocketFile {
public:
    // Binding creates a file system entry at the path, and opening such an entry fails even for
    // root. The path must not exist yet and must fit sun_path; a longer one is cut by snprintf and
    // the entry would get another name.
    explicit SocketFile(const fs::path& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    // Closing the descriptor does not remove the entry from the folder.
    ~SocketFile() { ::close(m_fd); }
    // To be asserted before the run: if the bind failed, nothing blocks the target and the test
    // would check the wrong thing.
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The empty movie name would be an error of its own. Its absence from the list, and the missing
// headings, show that the destination is checked first and ends the run.
TEST(ExportRun, NoDestinationStopsBeforeEverything) {
    SampleProject sample;
    sample.project->settings().transfer.reset();
    sample.project->settings().swfInfo.fileName = ""; // not even looked at
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"No destination is selected"}));
    EXPECT_TRUE(progress.headings.empty());
}

// The names are checked together, so the user sees both messages after one attempt. A name of
// spaces counts as empty.
TEST(ExportRun, EveryEmptyNameIsReported) {
    SampleProject sample;
    sample.project->settings().swfInfo.fileName = "";
    sample.project->settings().swfInfo.html.fileName = "  ";
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors,
              (std::vector<std::string>{"SWF File Name is empty", "HTML File Name is empty"}));
    // An empty name with the extension added would have produced this file.
    EXPECT_FALSE(fs::exists(sample.work / ".swf"));
}

// Both a path with parent steps and the bare ".." are refused, again with one message for each
// name.
TEST(ExportRun, NamesThatLeaveTheFolderAreRefused) {
    SampleProject sample;
    sample.project->settings().swfInfo.fileName = "../../escape";
    sample.project->settings().swfInfo.html.fileName = "..";
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors,
              (std::vector<std::string>{"SWF File Name is not a usable file name",
                                        "HTML File Name is not a usable file name"}));
    EXPECT_FALSE(fs::exists(sample.dir / "escape.swf"));

    // A project called ".." exports into the location itself.
    SampleProject dots;
    dots.project->settings().name = "..";
    RecordingProgress p2;
    TMExport run2(*dots.project, p2);
    ASSERT_TRUE(run2.checkFolder());
    // Neither a project folder nor a format folder is added to the location, unlike the "Sample
    // movie/Flash" of an ordinary export.
    EXPECT_EQ(run2.outputFolder(), dots.project->settings().outputFolder);
}

TEST(ExportRun, FormatsNotBuiltYetSaySoAndBuildNothing) {
    // Codes of older versions that this build does not make.
    for (uint8_t format : {0, 2}) {
        SampleProject sample;
        sample.project->settings().exportFormat = format;
        RecordingProgress progress;
        TMExport run(*sample.project, progress);
        EXPECT_FALSE(run.run()) << int(format);
        // The list must have its one entry before the next check reads it. The format is printed
        // as int because a uint8_t would come out as a character.
        ASSERT_EQ(progress.errors.size(), 1u) << int(format);
        EXPECT_NE(progress.errors[0].find("is not available yet"), std::string::npos);
        EXPECT_TRUE(run.outputs().empty());
        // The refusal comes before any output folder is made.
        EXPECT_FALSE(fs::exists(sample.dir / "out")) << int(format);
    }
}

// Copy, upload and mail run in that order. The upload is switched on without a server name, so it
// fails at once and without a network.
TEST(ExportRun, AFailedUploadEndsTheRunBeforeTheMail) {
    SampleProject sample;
    sample.project->settings().swfInfo.withHtml = false;
    sample.project->settings().transfer.set(kTransferFtp);
    sample.project->settings().transfer.set(kTransferEmail);
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors, std::vector<std::string>{"FTP Server is empty"});
    EXPECT_TRUE(contains(progress.tasks, "copy file"));
    // The task is announced before its settings are found wanting, so it appears in the list
    // although nothing was sent.
    EXPECT_TRUE(contains(progress.tasks, "upload file"));
    EXPECT_FALSE(contains(progress.tasks, "send email"));
    // The copy made before the failing step stays where it is; a later failure does not take it
    // back.
    EXPECT_TRUE(fs::exists(fs::path(run.outputFolder()) / "sample.swf"));
}

TEST(ExportRun, TargetInUseStopsBeforeTheBuild) {
    SampleProject sample;
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    // Creates the output folder and settles its name, so the socket can be put in the movie's
    // place before the run begins.
    ASSERT_TRUE(run.checkFolder());
    SocketFile busy(fs::path(run.outputFolder()) / "sample.swf");
    ASSERT_TRUE(busy.bound());
    EXPECT_FALSE(run.run());
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_EQ(progress.errors[0], "sample.swf is being used by another program.\r\nClose any "
                                  "programs that might be using the file and try again.");
    // Nothing in the working folder means that the check of the target came before the build, not
    // merely before the copy.
    EXPECT_FALSE(fs::exists(sample.work / "sample.swf"));
}

TEST(ExportRun, MovieThatCannotBeWrittenIsAnError) {
    SampleProject sample;
    // A folder with something in it takes the movie's name. It can neither be opened as a file nor
    // removed by a plain delete, and this holds for root as well.
    fs::create_directories(sample.work / "sample.swf" / "in the way");
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    ASSERT_GE(progress.errors.size(), 1u);
    EXPECT_TRUE(contains(progress.errors, "File cannot be created"));
    // A failed build must not reach the transfer, which could otherwise deliver an incomplete or
    // older movie.
    EXPECT_FALSE(contains(progress.headings, "Transfer"));
    EXPECT_FALSE(fs::exists(fs::path(run.outputFolder()) / "sample.swf"));
}

TEST(ExportRun, CancelledBuildLeavesNoMovie) {
    SampleProject sample;
    // An earlier movie in the working folder goes as well.
    test::writeFile(sample.work / "sample.swf", {'F', 'W', 'S'});
    RecordingProgress progress;
    // Set before the run, so the cancel request is in place when the build starts.
    progress.cancelAfter = 0;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    // A cancelled run counts as failed, although the user asked for it.
    EXPECT_TRUE(run.failed());
    EXPECT_FALSE(fs::exists(sample.work / "sample.swf"));
    EXPECT_FALSE(contains(progress.headings, "Transfer"));
    EXPECT_FALSE(fs::exists(fs::path(run.outputFolder()) / "sample.swf"));
}

TEST(ExportRun, FlashWithPageIntoTheFolder) {
    SampleProject sample;
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    EXPECT_TRUE(progress.errors.empty());
    const fs::path out =
        fs::path(sample.project->settings().outputFolder) / "Sample movie" / "Flash";
    // Joining with an empty name adds the closing separator. Paths compare by their parts, so
    // "Flash" and "Flash/" would not be equal.
    EXPECT_EQ(fs::path(run.outputFolder()), out / "");
    ASSERT_EQ(run.outputs().size(), 3u);
    // The outputs name the files in the working folder, not their copies. The page comes first,
    // then the movie, then the player's folder.
    EXPECT_EQ(run.outputs()[0], sample.work / "sample.html");
    EXPECT_EQ(run.outputs()[1], sample.work / "sample.swf");
    EXPECT_EQ(run.outputs()[2].filename(), "ruffle");
    // The copy has to be identical byte for byte.
    EXPECT_EQ(test::readFile(out / "sample.swf"), test::readFile(sample.work / "sample.swf"));
    EXPECT_TRUE(fs::exists(out / "sample.html"));
    EXPECT_TRUE(fs::exists(out / "ruffle" / "ruffle.js"));
    EXPECT_EQ(progress.headings, (std::vector<std::string>{"Build", "Transfer"}));
    EXPECT_EQ(progress.tasks,
              (std::vector<std::string>{"sample.html", "sample.swf", "copy files"}));
    EXPECT_EQ(progress.bars.back(), 100);
    test::expectOutsideParserAccepts(out / "sample.swf");
    test::keepArtifact(out / "sample.html", "ExportRun.FlashWithPageIntoTheFolder.sample.html");

    // The summary is given working folder paths together with the output folder, and must name the
    // delivered page, not the one it was copied from.
    const TKExportSummary summary =
        buildExportSummary(*sample.project, run.outputs(), run.outputFolder());
    EXPECT_EQ(summary.mainFile, out / "sample.html");
}

TEST(ExportRun, AWindowsLocationGivesWayToTheDefaultMoviesFolder) {
    const test::TempDir documents;
    // Points the documents folder at an empty temporary one, so the fallback lands there and not
    // in the real documents of whoever runs the test.
    const test::EnvGuard env("XDG_DOCUMENTS_DIR", documents.path().string());
    const fs::path movies = documents / "Show Crafter Movies";
    // Both Windows forms are covered: a path with a drive letter and a network share.
    for (const char* location :
         {"C:\\Users\\Public\\Documents\\Show Crafter Movies\\", "\\\\server\\share\\movies\\"}) {
        SCOPED_TRACE(location);
        SampleProject sample;
        sample.project->settings().outputFolder = location;
        RecordingProgress progress;
        TMExport run(*sample.project, progress);
        ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
        const fs::path out = movies / "Sample movie" / "Flash";
        EXPECT_EQ(fs::path(run.outputFolder()), out / "");
        EXPECT_EQ(test::readFile(out / "sample.swf"), test::readFile(sample.work / "sample.swf"));
        EXPECT_EQ(run.replacedLocation(), location);
        // The run says where the movie went instead.
        const std::string note = "The export location " + std::string(location) +
                                 " is a Windows folder: the movie is written to " +
                                 run.outputFolder() + " instead.";
        // The note quotes the stored location unchanged and the final folder with its closing
        // slash, so the text can only be built after the run has settled the folder.
        EXPECT_EQ(run.locationNote(), note);
        EXPECT_TRUE(contains(progress.tasks, note));
        // The project keeps what it stored.
        EXPECT_EQ(sample.project->settings().outputFolder, location);
        // The second location then has to create the folder again and cannot pass on files left by
        // the first.
        fs::remove_all(movies);
    }
    // Other folders that cannot be made keep their message.
    SampleProject sample;
    // A relative path is no Windows path, so no fallback applies and nothing is recorded as
    // replaced.
    sample.project->settings().outputFolder = "relative/movies/";
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"Location does not exist"}));
    EXPECT_TRUE(run.replacedLocation().empty());
}

// A small file system of its own, mounted for one test and gone after it.
class SmallDisk {
public:
    // Mounting needs rights the test may not have. A failure is no error here: the reason is kept
    // as text so that the test can skip and say why.
    explicit SmallDisk(const char* size) {
        fs::create_directories(m_dir.path() / "disk");
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", (m_dir.path() / "disk").c_str(), "tmpfs", 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    // The body of the destructor runs before the members go, so the disk is unmounted before m_dir
    // is destroyed. The lazy unmount works even while something still has a file open there.
    ~SmallDisk() {
        if (m_mounted)
            ::umount2((m_dir.path() / "disk").c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    fs::path path() const { return m_dir.path() / "disk"; }

private:
    test::TempDir m_dir;
    bool m_mounted = false;
    std::string m_why;
};

// Every file below a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> filesBelow(const fs::path& folder) {
    // Keys are paths relative to the folder, such as "ruffle/ruffle.js". Folders themselves are
    // not recorded, so an empty one left behind does not show in a comparison of two maps.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = test::readFile(e.path());
    return files;
}

// Four stages on one small disk: a good export, the disk filled up, a second export that must fail
// without a trace, and the same export again once there is room.
TEST(ExportRun, AFullDiskSaysWhyAndLeavesTheEarlierExportAsItWas) {
    SmallDisk disk("40m");
    if (!disk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.why()
                     << "); the test needs root";
    SampleProject sample;
    sample.project->settings().outputFolder = disk.path().string() + "/";
    // The files go straight to the top of the disk, which is why the keys below have no project or
    // format folder in front.
    sample.project->settings().exportInFolder = false;
    {
        RecordingProgress progress;
        TMExport run(*sample.project, progress);
        ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    }
    const auto before = filesBelow(disk.path());
    ASSERT_TRUE(before.count("sample.swf"));
    ASSERT_TRUE(before.count("sample.html"));
    ASSERT_TRUE(before.count("ruffle/ruffle.js"));
    // The disk fills up but for a few kilobytes, less than the new movie.
    struct statvfs st {};
    ASSERT_EQ(::statvfs(disk.path().c_str(), &st), 0);
    // Widened to 64 bits before multiplying. f_bavail counts blocks of f_frsize bytes.
    const uint64_t free = uint64_t(st.f_bavail) * st.f_frsize;
    // Keeps the subtraction below from wrapping and leaves a filler of more than 8192 bytes. With
    // 1,000,000 bytes free, the filler takes 991,808.
    ASSERT_GT(free, 16384u);
    test::writeFile(disk.path() / "filler", std::vector<uint8_t>(size_t(free - 8192), 0x5A));
    // Taken after the filler is written, so the filler belongs to the state that must survive.
    auto expected = filesBelow(disk.path());

    // The next export differs: another page name, fewer scenes.
    sample.project->settings().name = "Changed movie";
    // Without a real difference, an overwritten file could equal the old one and the comparison
    // would not notice.
    sample.scene(2).setIncluded(false);
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    ASSERT_FALSE(progress.errors.empty());
    const std::string& error = progress.errors.back();
    EXPECT_NE(error.find("cannot be saved."), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // The new movie does not fit into the room left, so lack of space is a real cause of the
    // failure.
    EXPECT_GT(fs::file_size(sample.work / "sample.swf"), 8192u);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the contents of both maps on
    // failure.
    EXPECT_TRUE(filesBelow(disk.path()) == expected) << "the earlier export changed";
    // Looks at the top level by name and so also finds left over folders, which filesBelow does
    // not list.
    for (const auto& e : fs::directory_iterator(disk.path()))
        EXPECT_TRUE(e.path().filename() == "sample.swf" || e.path().filename() == "sample.html" ||
                    e.path().filename() == "ruffle" || e.path().filename() == "filler")
            << "left behind: " << e.path();

    // With room again the export goes through; the disk has no room for a
    // second player, so the one that did not change is not copied again.
    fs::remove(disk.path() / "filler");
    RecordingProgress again;
    TMExport second(*sample.project, again);
    ASSERT_TRUE(second.run()) << (again.errors.empty() ? "" : again.errors[0]);
    // The changed movie has now replaced the old one, so the earlier failure left nothing that
    // blocks a retry.
    EXPECT_EQ(test::readFile(disk.path() / "sample.swf"),
              test::readFile(sample.work / "sample.swf"));
    EXPECT_EQ(test::readFile(disk.path() / "ruffle" / "ruffle.js"), before.at("ruffle/ruffle.js"));
}

} // namespace
} // namespace sc
