// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/word_handout.h"

#include "common/rich_text.h"
#include "objects/balloon.h"
#include "office_check.h"
#include "picture_canvas.h"
#include "publishing/export_run.h"
#include "publishing/zip_archive.h"
#include "publishing_test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;

// Builds a small movie set up for a Word handout, with a numbered balloon in the first scene and a
// note on the third. The tests export it, then look inside the resulting zip package for row
// heights, pictures, header and page breaks. One test also turns the document into a PDF to check
// that its text can be read. The other compares a cancelled export with a complete one written for
// the same project.
struct HandoutSample {
    HandoutSample() : sample(&canvas) {
        TKProject& p = *sample.project;
        p.settings().exportFormat = export_format::kWord;
        p.settings().docOptions.fileName = "handout";
        p.settings().docOptions.sceneNotes = true;
        sample.scene(2).setNote("Check the third screen");
        auto* b = TKBase::construct<TKBalloon>(sample.scene(0));
        b->assignNextNumber();
        b->setText(buildRTFFromText("Click the green button", "Arial", 12, 0, 0, clBlack));
        b->setStartFrame(25);
        b->setEndFrame(30);
    }
    // Must stay above sample, which is given its address while being constructed.
    test::PictureCanvas canvas;
    test::SampleProject sample;
};

TEST(WordHandout, DocumentOpensWithScenesCaptionsAndExactRows) {
    HandoutSample s;
    RecordingProgress progress;
    TMExport run(*s.sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    const fs::path docx = fs::path(run.outputFolder()) / "handout.docx";
    ASSERT_TRUE(fs::exists(docx));
    EXPECT_EQ(progress.tasks.front(), "handout.docx");
    // The outside unzip tool tests the archive, so the check does not rest on the project's own
    // zip reader alone.
    EXPECT_EQ(test::runMediaTool("unzip", {"-t", QString::fromStdString(docx.string())}).exitCode,
              0);

    TKZipReader zip;
    ASSERT_TRUE(zip.open(docx));
    // A missing part becomes an empty string, so the searches fail instead of the test crashing.
    // Row heights are in twentieths of a point: (792 - 244) / 2 = 274 pt, written as 5480.
    const std::string body = zip.read("word/document.xml").value_or("");
    // Letter page 792 pt less 72 + 72 + 100, over two rows.
    EXPECT_NE(body.find("<w:trHeight w:val=\"5480\" w:hRule=\"exact\"/>"), std::string::npos);
    EXPECT_TRUE(zip.has("word/media/image4.png")) << "one picture per step";
    EXPECT_NE(zip.read("word/header1.xml").value_or("").find("Sample movie"), std::string::npos);

    std::string why;
    const std::string text = test::documentTextThroughPdf(docx, s.sample.dir.path(), &why);
    ASSERT_FALSE(text.empty()) << why;
    for (const char* expected : {"Sample movie", "Scene 1", "Scene 2", "Scene 3",
                                 "Click the green button", "Check the third screen"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(WordHandout, CancelKeepsTheDocumentSoFar) {
    HandoutSample s;
    // One column and one row put a single step on each page, which lets the page breaks below be
    // counted against the steps.
    s.sample.project->settings().docOptions.columns = 1;
    s.sample.project->settings().docOptions.rows = 1;
    RecordingProgress progress;
    progress.cancelAfter = 1;
    // A cancelled export returns false but still leaves a zip that opens, holding the first two
    // pictures and not the third.
    EXPECT_FALSE(exportWordDocument(*s.sample.project, progress));
    TKZipReader zip;
    ASSERT_TRUE(zip.open(handoutFile(*s.sample.project)));
    EXPECT_TRUE(zip.has("word/media/image2.png"));
    EXPECT_FALSE(zip.has("word/media/image3.png"));

    // Uncancelled, one step per page and no break after the last one.
    RecordingProgress all;
    ASSERT_TRUE(exportWordDocument(*s.sample.project, all));
    // The reader is opened again because the second export has written the document anew.
    ASSERT_TRUE(zip.open(handoutFile(*s.sample.project)));
    const std::string body = zip.read("word/document.xml").value_or("");
    size_t breaks = 0;
    // Each search starts one character past the last match, so every break is counted once. Four
    // steps on four pages need three breaks.
    for (size_t at = body.find("w:type=\"page\""); at != std::string::npos;
         at = body.find("w:type=\"page\"", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 3u);
    EXPECT_TRUE(zip.has("word/media/image4.png"));
}

} // namespace
} // namespace sc
