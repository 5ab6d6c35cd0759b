// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/localization.h"

#include "common/rich_text.h"
#include "objects/balloon.h"
#include "office_check.h"
#include "publishing/zip_archive.h"
#include "publishing_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks that captions exported to a Word document can be edited there and imported again, and
// that documents of the wrong shape or size are refused. LocalizationSample supplies a project
// with two balloons, and rewriteBody plays the editor by copying the document with a changed body.
// The results are read from the balloons themselves, so a refused import that still altered the
// project would show. This list names the parts that the copy carries over, and a part missing
// from it would be dropped from the rewritten document.
const char* const kParts[] = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                              "word/header1.xml", "word/document.xml"};

// The document again with its body changed by edit.
void rewriteBody(const fs::path& file, const std::function<void(std::string&)>& edit) {
    // The old archive is read after the writer was opened on the same path, so this relies on the
    // writer leaving the file alone until commit.
    TKZipReader in;
    // Leaves only this function when it fails, not the test that called it.
    ASSERT_TRUE(in.open(file));
    TKZipWriter out(file);
    for (const char* part : kParts) {
        std::string bytes = in.read(part).value_or("");
        // The view makes this a comparison of the text; two plain pointers would be compared by
        // address.
        if (std::string_view(part) == "word/document.xml")
            edit(bytes);
        out.addBytes(part, bytes);
    }
    ASSERT_TRUE(out.commit());
}

// Puts a balloon on scene 0 and one on scene 2, with scene 1 left out, so a balloon's place in the
// list is not its scene's index.
struct LocalizationSample {
    LocalizationSample() {
        for (int s : {0, 2}) {
            auto* b = TKBase::construct<TKBalloon>(sample.scene(s));
            b->assignNextNumber();
            b->setText(
                buildRTFFromText(s ? "Second text" : "Hello world", "Arial", 12, 0, 0, clBlack));
            // The pointers are only borrowed for looking at the texts later; nothing here deletes
            // them.
            balloons.push_back(b);
        }
        file = sample.dir.path() / "Sample movie_captions.docx";
    }
    // The index counts balloons, not scenes: plain(1) is the balloon on scene 2.
    std::string plain(int i) const { return getRTFPlainText(balloons[size_t(i)]->text()); }
    test::SampleProject sample;
    std::vector<TKBalloon*> balloons;
    fs::path file;
};

TEST(Localization, RoundTripChangesExactlyThatObject) {
    LocalizationSample s;
    ASSERT_TRUE(test::isOk(exportCaptions(*s.sample.project, s.file)));
    std::string why;
    const std::string text = test::documentTextThroughPdf(s.file, s.sample.dir.path(), &why);
    ASSERT_FALSE(text.empty()) << why;
    for (const char* expected : {"Sample movie", "ID", "From", "To", "Hello world", "Second text",
                                 localizationId(s.sample.scene(2), *s.balloons[1]).c_str()})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    rewriteBody(s.file, [](std::string& body) {
        // The text stands in the From column and again in the To column. rfind finds the later
        // one, which is the translation, and 11 is its length. The body is raw XML, so the
        // ampersand is written as an entity and arrives as a plain & in the balloon.
        const size_t to = body.rfind("Hello world");
        body.replace(to, 11, "Bonjour &amp; salut");
    });
    // Cleared so that the flag checked at the end can only come from the import.
    s.sample.project->setModified(false);
    const Result<int> imported = importCaptions(*s.sample.project, s.file, false);
    ASSERT_TRUE(test::isOk(imported));
    // Both rows count, although only one of them has a new text.
    EXPECT_EQ(*imported, 2);
    EXPECT_EQ(s.plain(0), "Bonjour & salut");
    EXPECT_EQ(s.plain(1), "Second text");
    EXPECT_TRUE(s.sample.project->modified());
}

// Each edit spoils one thing in an otherwise valid export, and each case starts with a new project
// and document.
TEST(Localization, DocumentsOfTheWrongShapeAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> edit;
        const char* error;
    };
    const Case cases[] = {
        {"a fourth column",
         [](std::string& b) { b.replace(b.find("</w:tblGrid>"), 0, "<w:gridCol w:w=\"10\"/>"); },
         "Invalid table structure"},
        {"a cell less",
         [](std::string& b) {
             // Cuts out the last cell. The 7 is the length of its closing tag, so the erased range
             // ends right behind that tag.
             const size_t at = b.rfind("<w:tc>");
             b.erase(at, b.find("</w:tc>", at) + 7 - at);
         },
         "Invalid table structure"},
        {"a second table",
         [](std::string& b) {
             // The 8 is the length of the closing tag. The whole table is copied in behind itself,
             // which makes two.
             const size_t from = b.find("<w:tbl>"), to = b.find("</w:tbl>") + 8;
             b.insert(to, b.substr(from, to - from));
         },
         "Invalid number of tables"},
        {"an entity declaration",
         [](std::string& b) {
             // Declares an entity that refers to a local file and uses it as the translation. A
             // parser that expanded it would put the file's text into the balloon.
             b.replace(b.find("<w:document"), 0,
                       "<!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>");
             b.replace(b.rfind("Hello world"), 11, "&x;");
         },
         ""},
    };
    for (const Case& c : cases) {
        LocalizationSample s;
        ASSERT_TRUE(exportCaptions(*s.sample.project, s.file));
        rewriteBody(s.file, c.edit);
        const Result<int> changed = importCaptions(*s.sample.project, s.file, false);
        // An empty error leaves open whether the import succeeds; then only the balloons' texts
        // are checked.
        if (*c.error) {
            EXPECT_FALSE(changed) << c.what;
            EXPECT_EQ(changed.message(), c.error) << c.what;
        }
        // root: is how an entry of the file named by the entity begins, so finding it would mean
        // that the file was read.
        EXPECT_EQ(s.plain(0).find("root:"), std::string::npos) << c.what;
        EXPECT_EQ(s.plain(1), "Second text") << c.what;
    }
}

TEST(Localization, OversizedPartsAndOtherFilesAreRefused) {
    LocalizationSample s;
    test::writeFile(s.file, {'n', 'o', 't'});
    const Result<int> notADocument = importCaptions(*s.sample.project, s.file, false);
    EXPECT_EQ(notADocument.error().kind, ErrorKind::Malformed);
    EXPECT_FALSE(notADocument.message().empty());

    // A part that inflates beyond the cap is not read.
    TKZipWriter big(s.file);
    // One byte over the cap, all spaces. They deflate to less than 1 MiB, as checked below, so the
    // limit has to apply to the inflated size and not to that of the file.
    big.addBytes("word/document.xml", std::string(TKZipReader::kMemberCap + 1, ' '));
    ASSERT_TRUE(big.commit());
    EXPECT_LT(fs::file_size(s.file), 1u << 20);
    const Result<int> oversized = importCaptions(*s.sample.project, s.file, false);
    EXPECT_EQ(oversized.error().kind, ErrorKind::TooLarge);
    EXPECT_NE(oversized.message().find("too large"), std::string::npos) << oversized.message();
    EXPECT_EQ(s.plain(0), "Hello world");
}

TEST(Localization, AnExportThatCannotBeWrittenKeepsTheOldDocument) {
    // A file system of 256 KiB that can really be filled up. Where it cannot be mounted, the test
    // is skipped.
    test::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    LocalizationSample s;
    const fs::path file = disk / "Sample movie_captions.docx";
    ASSERT_TRUE(test::isOk(exportCaptions(*s.sample.project, file)));
    const std::vector<uint8_t> old = test::readFile(file);

    // A longer text, and no room left for the new document.
    s.balloons[0]->setText(buildRTFFromText(std::string(4000, 'w'), "Arial", 12, 0, 0, clBlack));
    // Filled only after the first export, which needs the room and leaves the document that must
    // survive.
    disk.fill();
    const Status exported = exportCaptions(*s.sample.project, file);
    EXPECT_EQ(exported.kind(), ErrorKind::Io);
    EXPECT_FALSE(exported.message().empty());
    EXPECT_EQ(test::readFile(file), old);
    // A failed export may not leave a partial document behind. Other files, such as whatever fills
    // the disk, are allowed as long as their name has no docx in it.
    for (const auto& entry : fs::directory_iterator(disk.path()))
        EXPECT_TRUE(entry.path() == file ||
                    entry.path().filename().string().find("docx") == std::string::npos)
            << "left behind: " << entry.path();
}

} // namespace
} // namespace sc
