// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/export_summary.h"

#include "common/file_utils.h"
#include "publishing_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using Style = TKSummaryLine::Style;

// Durations are frames at 30 a second. 111690 / 30 = 3723 seconds, which is 1 hour, 2 minutes and
// 3 seconds. Part of a second is dropped: 29 frames give zero. An hour is 108000 frames.
TEST(ExportSummary, Durations) {
    EXPECT_EQ(summaryDuration(111690), "01:02:03");
    EXPECT_EQ(summaryDuration(0), "00:00:00");
    EXPECT_EQ(summaryDuration(29), "00:00:00");
    EXPECT_EQ(summaryDuration(108000 * 12 + 30 * 59), "12:00:59");
}

TEST(ExportSummary, FlashExport) {
    test::SampleProject sample;
    test::TempDir out;
    const std::string folder = out.path().string() + "/";
    test::writeFile(out / "sample.html", std::vector<uint8_t>(1000, 'h'));
    test::writeFile(out / "sample.swf", std::vector<uint8_t>(3000, 's'));
    // The outputs carry working folder paths, while sizes come from the files in the output
    // folder. The third name exists in neither list of written files: it is still shown, but adds
    // nothing to the total, 1000 + 3000 = 4000.
    const std::vector<fs::path> outputs = {sample.work / "sample.html", sample.work / "sample.swf",
                                           sample.work / "notcopied.txt"};
    const TKExportSummary summary = buildExportSummary(*sample.project, outputs, folder);
    EXPECT_EQ(summary.mainFile, out / "sample.html");
    // The total height is the movie's 240 plus this bar; the width stays the same.
    const int bar = sample.project->getPlayerBarHeight();
    const std::vector<TKSummaryLine> expected = {
        {Style::Normal, "Directory:"},
        {Style::Bold, folder},
        {Style::Normal, ""},
        {Style::Normal, "Files created:"},
        {Style::Red, "      sample.html"},
        {Style::Red, "      sample.swf"},
        {Style::Red, "      notcopied.txt"},
        {Style::Normal, ""},
        {Style::Normal,
         "Duration:\t" + summaryDuration(sample.project->getTotalDuration()) + " (hh:mm:ss)"},
        {Style::Normal,
         "Size:\t" + formatFileSize(4000) + " (total) , " + formatFileSize(3000) + " (.swf)"},
        {Style::Normal, ""},
        {Style::Normal, "Video Dimensions:\t320x240"},
        {Style::Normal, "Total Dimensions:\t320x" + std::to_string(240 + bar)},
    };
    // Checks the order, the style and the text of the lines at once, blank lines included.
    EXPECT_EQ(summary.lines, expected);
}

TEST(ExportSummary, ImageFilesShowOnlyFilesAndSize) {
    test::SampleProject sample;
    sample.project->settings().exportFormat = 6;
    test::TempDir out;
    const TKExportSummary summary =
        buildExportSummary(*sample.project, {}, out.path().string() + "/");
    // Looks only for what must be absent, so other lines may change without touching this test.
    for (const TKSummaryLine& line : summary.lines) {
        EXPECT_EQ(line.text.find("Duration"), std::string::npos);
        EXPECT_EQ(line.text.find("Dimensions"), std::string::npos);
    }
    // With no outputs there is no file to open.
    EXPECT_TRUE(summary.mainFile.empty());
}

} // namespace
} // namespace sc
