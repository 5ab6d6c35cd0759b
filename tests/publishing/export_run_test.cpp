// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_run.h"

#include "publishing/export_summary.h"
#include "publishing_test_support.h"
#include "swf_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::SampleProject;

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A file no program can open for writing: a socket. (Tests run as root,
// for whom file permissions lock nothing.)
class SocketFile {
public:
    explicit SocketFile(const fs::path& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~SocketFile() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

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

TEST(ExportRun, EveryEmptyNameIsReported) {
    SampleProject sample;
    sample.project->settings().swfInfo.fileName = "";
    sample.project->settings().swfInfo.html.fileName = "  ";
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    EXPECT_EQ(progress.errors,
              (std::vector<std::string>{"SWF File Name is empty", "HTML File Name is empty"}));
    EXPECT_FALSE(fs::exists(sample.work / ".swf"));
}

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
        ASSERT_EQ(progress.errors.size(), 1u) << int(format);
        EXPECT_NE(progress.errors[0].find("is not available yet"), std::string::npos);
        EXPECT_TRUE(run.outputs().empty());
        EXPECT_FALSE(fs::exists(sample.dir / "out")) << int(format);
    }
}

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
    EXPECT_TRUE(contains(progress.tasks, "upload file"));
    EXPECT_FALSE(contains(progress.tasks, "send email"));
    EXPECT_TRUE(fs::exists(fs::path(run.outputFolder()) / "sample.swf"));
}

TEST(ExportRun, TargetInUseStopsBeforeTheBuild) {
    SampleProject sample;
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    ASSERT_TRUE(run.checkFolder());
    SocketFile busy(fs::path(run.outputFolder()) / "sample.swf");
    ASSERT_TRUE(busy.bound());
    EXPECT_FALSE(run.run());
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_EQ(progress.errors[0], "sample.swf is being used by another program.\r\nClose any "
                                  "programs that might be using the file and try again.");
    EXPECT_FALSE(fs::exists(sample.work / "sample.swf"));
}

TEST(ExportRun, MovieThatCannotBeWrittenIsAnError) {
    SampleProject sample;
    fs::create_directories(sample.work / "sample.swf" / "in the way");
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
    ASSERT_GE(progress.errors.size(), 1u);
    EXPECT_TRUE(contains(progress.errors, "File cannot be created"));
    EXPECT_FALSE(contains(progress.headings, "Transfer"));
    EXPECT_FALSE(fs::exists(fs::path(run.outputFolder()) / "sample.swf"));
}

TEST(ExportRun, CancelledBuildLeavesNoMovie) {
    SampleProject sample;
    // An earlier movie in the working folder goes as well.
    test::writeFile(sample.work / "sample.swf", {'F', 'W', 'S'});
    RecordingProgress progress;
    progress.cancelAfter = 0;
    TMExport run(*sample.project, progress);
    EXPECT_FALSE(run.run());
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
    EXPECT_EQ(fs::path(run.outputFolder()), out / "");
    ASSERT_EQ(run.outputs().size(), 3u);
    EXPECT_EQ(run.outputs()[0], sample.work / "sample.html");
    EXPECT_EQ(run.outputs()[1], sample.work / "sample.swf");
    EXPECT_EQ(run.outputs()[2].filename(), "ruffle");
    EXPECT_EQ(test::readFile(out / "sample.swf"), test::readFile(sample.work / "sample.swf"));
    EXPECT_TRUE(fs::exists(out / "sample.html"));
    EXPECT_TRUE(fs::exists(out / "ruffle" / "ruffle.js"));
    EXPECT_EQ(progress.headings, (std::vector<std::string>{"Build", "Transfer"}));
    EXPECT_EQ(progress.tasks,
              (std::vector<std::string>{"sample.html", "sample.swf", "copy files"}));
    EXPECT_EQ(progress.bars.back(), 100);
    test::expectOutsideParserAccepts(out / "sample.swf");
    test::keepArtifact(out / "sample.html", "ExportRun.FlashWithPageIntoTheFolder.sample.html");

    const TKExportSummary summary =
        buildExportSummary(*sample.project, run.outputs(), run.outputFolder());
    EXPECT_EQ(summary.mainFile, out / "sample.html");
}

} // namespace
} // namespace sc
