// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/pack_files.h"
#include "common/typed_stream.h"
#include "model/cab_reader.h"
#include "model/timeline_marks.h"
#include "project_test_support.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sc {
namespace {

using test::Bytes;
using test::makeProject;
using test::MemorySecretStore;
using test::readFile;
using test::TempDir;
using test::writeFile;

// ---- project.sc rows ------------------------------------------------------------

std::vector<uint8_t> settingsBytes(const TKProjectSettings& s) {
    // Gives the tests a way to compare two settings objects: they are equal for the file when
    // their written rows are equal. No version is set here, so the rows are those of a new stream.
    TKStream stream;
    writeProjectSettings(stream, s);
    return stream.bytes();
}

// One change to each group of stored fields.
struct FieldChange {
    // Shown by SCOPED_TRACE, so a failure names the row that caused it.
    const char* field;
    // Applied to fresh defaults in one test and on top of the other rows' changes in another, so a
    // change should not depend on what it finds in the object.
    std::function<void(TKProjectSettings&)> change;
};

// To cover a newly stored field, add a row here with a value that differs from the default. A row
// that equals the default fails the test below, because its bytes would not differ.
const std::vector<FieldChange>& fieldChanges() {
    static const std::vector<FieldChange> rows = {
        {"name", [](auto& s) { s.name = "Démo"; }},
        {"author", [](auto& s) { s.author = "A. Author"; }},
        {"description", [](auto& s) { s.description = "two\nlines"; }},
        {"orgWidth", [](auto& s) { s.orgWidth = 1280; }},
        {"size", [](auto& s) { s.width = 1024, s.height = 768; }},
        {"background", [](auto& s) { s.backgroundType = 2, s.backgroundColor3 = TColor(0x123456); }},
        {"backgroundPicture", [](auto& s) { s.backgroundPicture = "custom"; }},
        {"preloader", [](auto& s) { s.preloader = true, s.preloaderPercent = 40; }},
        {"buttons", [](auto& s) { s.showPlayButton = true, s.showReplayButton = false; }},
        {"pictures",
         [](auto& s) { s.imageCompression = 0, s.jpegQuality = 70, s.grayscale = true; }},
        {"playerBar", [](auto& s) { s.playerBarStyle = "glossy high", s.playerBarAbout = false; }},
        {"playerBarCaption",
         [](auto& s) { s.playerBarCaption = "c", s.playerBarFullScreen = true; }},
        {"atEnd",
         [](auto& s) { s.atEndAction = 3, s.atEndParamA = "http://x", s.atEndParamB = 1; }},
        {"reserved", [](auto& s) { s.reservedPlayback = 0, s.reservedReal2 = 7.0f; }},
        {"lastSceneNumber", [](auto& s) { s.lastSceneNumber = 513; }},
        {"sound",
         [](auto& s) { s.soundFadeIn = 3, s.soundName = "Voice Over", s.soundLoop = false; }},
        {"exportFormat", [](auto& s) { s.exportFormat = 7; }},
        {"swf", [](auto& s) { s.swfInfo.fileName = "movie", s.swfInfo.compressed = false; }},
        {"html", [](auto& s) { s.swfInfo.html.sizeMode = 2, s.swfInfo.html.height = 999; }},
        {"htmlTemplate", [](auto& s) { s.swfInfo.html.templatePath = "mine.html"; }},
        {"mp4", [](auto& s) { s.mp4Options.quality = 60, s.mp4Options.noAudio = true; }},
        {"video", [](auto& s) { s.videoOptions.format = 3, s.videoOptions.audioCompressor = "x"; }},
        {"projector",
         [](auto& s) { s.projectorOptions.titleBar = "Title", s.projectorOptions.autorun = true; }},
        {"imageScenes",
         [](auto& s) {
             // The list holds a repeated number out of order on purpose: storing must neither sort
             // it nor drop duplicates. That happens later, when the scenes of an export are
             // chosen.
             s.imagesOptions.sceneNumbers = {5, 5, 2};
         }},
        {"imageKinds",
         [](auto& s) {
             // A kind as high as 200 shows that the upper part of the set is written as well as
             // the low values.
             s.imagesOptions.objectRange = 3, s.imagesOptions.customKinds.set(4).set(200);
         }},
        {"images",
         [](auto& s) { s.imagesOptions.fileNamePrefix = "p", s.imagesOptions.withHtml = false; }},
        {"transfer", [](auto& s) { s.transfer.reset().set(kTransferFtp).set(kTransferEmail); }},
        {"output", [](auto& s) { s.outputFolder = "/out/", s.exportInFolder = false; }},
        {"ftp",
         [](auto& s) {
             s.ftp.server = "ftp.example.org", s.ftp.port = 2121, s.ftp.passive = false;
         }},
        {"ftpMore", [](auto& s) { s.ftp.urlPrefix = "http://p/", s.ftpCopyUrl = true; }},
        {"ftpPassword", [](auto& s) { s.storedFtpPassword = "secret:v1:whatever"; }},
        {"mail", [](auto& s) { s.emailInfo.mailProgram = 3, s.emailInfo.smtp.sender = "a@b"; }},
        {"mailZip", [](auto& s) { s.emailZip = false; }},
        {"doc", [](auto& s) { s.docOptions.columns = 3, s.docOptions.sceneNotes = true; }},
        {"expiration", [](auto& s) { s.expiration.enabled = true, s.expiration.day = 28; }},
        {"logo", [](auto& s) { s.logo.corner = 3, s.logo.opacity = 12, s.logo.url = "u"; }},
        {"login", [](auto& s) { s.login.enabled = true, s.login.presetPassword = "pw"; }},
        {"lms", [](auto& s) { s.lmsData.enabled = true, s.lmsData.scorm12Template = "s.html"; }},
        {"manifest",
         [](auto& s) { s.lmsData.manifest.keywords = "k", s.lmsData.manifest.option = 4; }},
        {"domainLock", [](auto& s) { s.domainLock.enabled = true, s.domainLock.url = "http://d"; }},
    };
    return rows;
}

TEST(ProjectFile, EveryStoredFieldSurvivesAWriteAndARead) {
    const std::vector<uint8_t> defaults = settingsBytes(TKProjectSettings());
    for (const FieldChange& row : fieldChanges()) {
        SCOPED_TRACE(row.field);
        TKProjectSettings changed;
        row.change(changed);
        const std::vector<uint8_t> written = settingsBytes(changed);
        // Without this check a field missing from both the writer and the reader would pass, since
        // the round trip compares written bytes and both sides would lack it.
        EXPECT_NE(written, defaults) << "the field is not stored";
        TKStream stream;
        stream.setBytes(written);
        TKProjectSettings read;
        ASSERT_TRUE(readProjectSettings(stream, read));
        // Bytes left over mean that the reader skipped a row, even if the fields it did read look
        // right.
        EXPECT_EQ(stream.position(), stream.size()) << "the reader did not take every row";
        // Writing the result again compares the whole object, so a row that changes one field and
        // disturbs another is caught too.
        EXPECT_EQ(settingsBytes(read), written);
    }
}

TEST(ProjectFile, TheRowsWrittenAtEachVersionReadBackWhole) {
    // Stacks the table's changes on one object, so the rows of a version carry changed values
    // together instead of one at a time.
    TKProjectSettings changed;
    for (const FieldChange& row : fieldChanges())
        row.change(changed);
    // Old files read their export choice into today's formats: start from
    // one they keep.
    changed.exportFormat = 3;
    changed.swfInfo.withHtml = false;
    auto bytesAt = [](int v, const TKProjectSettings& s) {
        TKStream out;
        // Versions are written as major * 10 + minor: 91 is 9.1 and 110 is 11.0.
        out.setVersion(uint8_t(v / 10), uint8_t(v % 10));
        writeProjectSettings(out, s);
        return out.bytes();
    };
    std::vector<uint8_t> previous;
    // Each version where a row comes or goes, then today's.
    for (int v : {31, 32, 40, 50, 51, 60, 70, 72, 80, 82, 90, 91, 110}) {
        SCOPED_TRACE("version " + std::to_string(v));
        const std::vector<uint8_t> written = bytesAt(v, changed);
        // No row changes between 9.1 and 11.0, so those two may write the same bytes. The earlier
        // versions in the list must each differ from the one before; the first is compared with an
        // empty vector.
        if (v != 110) {
            EXPECT_NE(written, previous) << "no row has this version as its gate";
        }
        previous = written;

        // The rows carry no version of their own here, so the stream must be given the same one
        // that the writer used.
        TKStream in = Bytes{written}.stream(v);
        TKProjectSettings read;
        ASSERT_TRUE(readProjectSettings(in, read));
        EXPECT_EQ(in.position(), in.size()) << "reader and writer disagree on the rows";
        // Template paths are read past before 9.1.
        TKProjectSettings expected = changed;
        // The paths that the reader passed over are copied from the result, so that the comparison
        // below does not fail on them. As that copy would hide a wrong value, one of them is
        // compared with its default separately.
        if (v < 91) {
            expected.swfInfo.html.templatePath = read.swfInfo.html.templatePath;
            expected.lmsData.aiccTemplate = read.lmsData.aiccTemplate;
            expected.lmsData.scorm12Template = read.lmsData.scorm12Template;
            expected.lmsData.scorm2004Template = read.lmsData.scorm2004Template;
            EXPECT_EQ(read.lmsData.scorm12Template, TKProjectSettings().lmsData.scorm12Template);
        }
        // Both objects are written at version v, which leaves out fields that have no row in that
        // version and so could not survive.
        EXPECT_EQ(bytesAt(v, read), bytesAt(v, expected));
    }
}

TEST(ProjectFile, ALoadedProjectFitsItsZoomToTheWindow) {
    TKProjectSettings s;
    s.shrinkToFit = false;
    s.zoom = 1.5f;
    TKStream stream;
    writeProjectSettings(stream, s);
    // The zoom is stored as a whole percentage, 1.5 * 100 = 150. Six texts and four sizes come
    // first, so index 28 relies on the default texts; a changed default of another length moves
    // it.
    EXPECT_EQ(stream.bytes()[28], 150) << "zoom in per cent after the four sizes";
    stream.setPosition(0);
    TKProjectSettings read;
    ASSERT_TRUE(readProjectSettings(stream, read));
    EXPECT_FLOAT_EQ(read.zoom, 1.5f);
    EXPECT_TRUE(read.shrinkToFit);
    // A project that fits its zoom to the window stores 0 in place of the percentage. The loaded
    // 1.5 is therefore not written back, although it is still in memory.
    EXPECT_EQ(settingsBytes(read)[28], 0);
}

TEST(ProjectFile, ShortTextsAreCutWhereTheFileKeepsFixedStrings) {
    TKProjectSettings s;
    // Too long a text is cut without an error: 30 characters become 25 in the title bar, and 300
    // become 255 in the picture name.
    s.projectorOptions.titleBar = std::string(30, 'T');
    s.backgroundPicture = std::string(300, 'p');
    TKStream stream;
    writeProjectSettings(stream, s);
    stream.setPosition(0);
    TKProjectSettings read;
    ASSERT_TRUE(readProjectSettings(stream, read));
    EXPECT_EQ(read.projectorOptions.titleBar, std::string(25, 'T'));
    EXPECT_EQ(read.backgroundPicture.size(), 255u);
}

// The reader must fill the target only after the whole input has proved readable. The same s is
// used for each cut, so a partial read in one round would show as a changed name.
TEST(ProjectFile, TruncatedSettingsLeaveTheTargetAlone) {
    TKProjectSettings s;
    s.name = "kept";
    std::vector<uint8_t> bytes = settingsBytes(TKProjectSettings());
    // The cuts cover an empty input, one that ends among the first rows, one in the middle and one
    // that lacks just the last byte.
    for (size_t cut : {size_t(0), size_t(5), bytes.size() / 2, bytes.size() - 1}) {
        TKStream stream;
        stream.setBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        const Status read = readProjectSettings(stream, s);
        EXPECT_FALSE(read) << cut;
        EXPECT_EQ(read.message(), "project.sc ends early");
        EXPECT_EQ(s.name, "kept");
    }
    // A scene-number count the remaining bytes cannot hold.
    TKProjectSettings big;
    big.imagesOptions.sceneNumbers = {1, 2};
    bytes = settingsBytes(big);
    // The list is stored as its count followed by the numbers, so {1, 2} appears as 2, 1, 2.
    // Searching for these twelve bytes finds the count without a fixed offset that would move with
    // the rows before it.
    const std::vector<uint8_t> two = Bytes().i32(2).i32(1).i32(2).data;
    auto at = std::search(bytes.begin(), bytes.end(), two.begin(), two.end());
    ASSERT_NE(at, bytes.end());
    // 0x40000000 numbers of 4 bytes make 0x100000000 bytes, which wraps to 0 in 32 bits. A check
    // that multiplies in that width would let the count through.
    const std::vector<uint8_t> huge = Bytes().i32(0x40000000).data;
    // Overwrites just the four bytes of the count; the numbers behind it stay.
    std::copy(huge.begin(), huge.end(), at);
    TKStream stream;
    stream.setBytes(bytes);
    const Status read = readProjectSettings(stream, s);
    EXPECT_EQ(read.kind(), ErrorKind::TooLarge);
    EXPECT_EQ(read.message(), "project.sc: impossible count of listed scenes");
}

// The rows of one version of "project.sc", written from the row table with
// a distinct value in every row.
std::vector<uint8_t> oldProjectBody(int v) {
    // The order of these rows is the format itself, so a row belongs exactly where the reader of
    // that version expects it. The result has no version header; the caller passes the version to
    // the stream.
    Bytes b;
    b.str("Name").str("Auth").str("Comp").str("Mail").str("Web").str("Desc");
    // The fifth value is the zoom in per cent, read back as 1.5. The size that the test expects as
    // the width is the third, 1024.
    b.u16(800).u16(600).u16(1024).u16(768).u16(150);
    if (v >= 80)
        b.u8(2).i32(0x111111).i32(0x222222).i32(0x333333).str("Pic\\P.jpg");
    b.u8(1);
    if (v >= 51)
        b.u8(77);
    if (v >= 70)
        b.u8(1).u8(0);
    // The compression mode is written as 1 although the reader answers 2, which tests that nonzero
    // modes are folded into one.
    b.u8(1).u8(55);
    if (v >= 40)
        b.u8(1);
    b.str("Classic Round");
    if (v >= 40)
        b.u8(0);
    if (v >= 70)
        b.u8(1);
    if (v >= 90)
        b.u8(1).str("Cap").str("http://cap");
    b.u8(3).str("http://end").u8(2);
    b.u8(7).u16(42).u16(3).u16(4);
    b.u8(5).u8(6).u8(7);
    if (v >= 40)
        b.str("Voice Over");
    if (v >= 50)
        b.u8(0);
    // Files before 6.0 hold eight more numbers here. Nothing below expects their value, but a
    // reader that did not step over them would take the following rows from the wrong place.
    if (v < 60)
        for (int i = 0; i < 8; ++i)
            b.i32(-1);
    b.u8(1);
    // The 0xEE bytes mark old rows whose content no expectation looks at. They matter for the
    // position of what follows.
    if (v < 60)
        b.u8(0xEE);
    // The choice of export format has another numbering before 4.0: the 2 written there must come
    // out as 4.
    b.u8(v >= 40 ? 6 : 2);
    if (v >= 40) {
        b.str("swfname").u8(0).u8(0).str("htmlname").str("tpl.html");
        if (v >= 80)
            b.i32(0x123456).u8(2).i32(900).i32(700);
        if (v >= 82)
            b.i32(70).u8(1).i32(1000).i32(800).i32(0x010203).u8(1);
        if (v >= 80)
            b.str("videoname")
                .u8(3)
                .u8(1)
                .i32(1100)
                .i32(900)
                .i32(0x040506)
                .u8(1)
                .u8(0)
                .str("vc")
                .str("ac");
        // The title has 30 characters, five more than the 25 that the reader is expected to keep.
        b.u8(2).str("projname").str("A title bar text of thirty chr").u8(1).u8(1);
        // The second number is the count of the list, here 3, followed by the scenes 5, 5 and 2.
        b.u8(2).i32(3).i32(5).i32(5).i32(2);
        b.u8(1).u8(3);
        // This set is stored as a count and its members: two kinds, 4 and 7.
        b.u8(2).u8(4).u8(7);
        b.u8(1).str("pref").u8(3).i32(320).i32(240).u8(0);
        b.str("tplname").str("imghtml");
    } else {
        // Before 4.0 this short group takes the place of the separate export groups above. The
        // image and document options then get their names and sizes from other fields of the
        // project.
        b.u8(0).str("oldswf").str("oldhtml").str("dropped").u8(1).str("oldproj");
    }
    b.u8(2).u8(1).u8(2);
    // The folder changes place among its flags: from 8.0 it comes first, while older files have
    // one byte before it and up to two behind it. Reading with the wrong branch would take a flag
    // as the start of the text.
    if (v >= 80) {
        b.str("/out/");
        if (v >= 91)
            b.u8(0);
        b.u8(0);
    } else {
        b.u8(0xEE).str("/out/");
        if (v >= 50)
            b.u8(0xEE);
        if (v >= 72)
            b.u8(0xEE);
    }
    b.str("ftp.example.org").i32(2121).str("/pub").i32(0);
    b.str("user").str("plainpw").str("proxy").i32(8080);
    if (v >= 91)
        b.str("http://pre/").i32(1).i32(1);
    b.u8(3).str("smtp.example.org").i32(587).str("me@example.org").str("smtpuser").str("smtppw");
    b.str("you@example.org").str("Subj").str("Body");
    // This flag takes a four-byte number, unlike the single-byte flags around it.
    if (v >= 91)
        b.i32(0);
    // In version 3.1 alone the grayscale flag stands here near the end. It has no row in 3.9 and
    // moves up beside the picture quality from 4.0.
    if (v == 31)
        b.u8(1);
    // The document, expiration, logo, login and course rows arrive together in 5.1. Earlier files
    // end before them, and their fields must take fallback values.
    if (v >= 51) {
        b.str("wordname").i32(3).i32(4).u8(0).u8(0).u8(0).u8(1);
        b.u8(1).u16(2030).u16(6).u16(15).u8(1).str("expired").str("http://exp");
        b.u8(3).i32(11).i32(12).u8(1).u8(128).str("http://logo");
        b.u8(1).u8(0).str("moviepw").u8(0).str("http://script").u8(1);
        b.u8(1).u8(0).u8(0);
        b.str("a.html").str("b.html").str("c.html");
        b.str("id")
            .str("title")
            .str("desc")
            .u8(0)
            .str("2.0")
            .u8(1)
            .str("kw")
            .u8(1)
            .str("itemid")
            .str("itemtitle")
            .u8(9);
        if (v >= 80)
            b.u8(1).str("example.org").u8(1).str("bad domain").str("http://dom");
    }
    return b.data;
}

TEST(ProjectFile, ReadsEveryVersionGate) {
    const TKProjectSettings d;
    // Besides the versions where rows change, 39 and 59 stand just below the gates at 40 and 60,
    // so a gate that is off by one is caught from both sides.
    for (int v : {31, 39, 40, 50, 51, 59, 60, 70, 72, 80, 82, 90, 91, 110}) {
        SCOPED_TRACE("version " + std::to_string(v));
        TKStream stream = Bytes{oldProjectBody(v)}.stream(v);
        TKProjectSettings s;
        TKProjectReadNotes notes;
        const Status read = readProjectSettings(stream, s, &notes);
        ASSERT_TRUE(read) << read.message();
        // Checked before the fields: if the rows are out of step, the values below would fail in
        // ways that hide the cause.
        EXPECT_EQ(stream.position(), stream.size()) << "rows left over or missing";

        EXPECT_EQ(s.name, "Name");
        EXPECT_EQ(s.description, "Desc");
        EXPECT_EQ(s.width, 1024);
        EXPECT_FLOAT_EQ(s.zoom, 1.5f);
        EXPECT_TRUE(s.shrinkToFit);
        // Where a version has no such row, most fields keep today's default, taken from d so that
        // a changed default needs no edit here. Some fields have a fallback of their own for old
        // files, and those are written out as values.
        EXPECT_EQ(s.backgroundType, v >= 80 ? 2 : d.backgroundType);
        EXPECT_EQ(s.backgroundPicture, v >= 80 ? "Pic\\P.jpg" : d.backgroundPicture);
        EXPECT_TRUE(s.preloader);
        EXPECT_EQ(s.preloaderPercent, v >= 51 ? 77 : 100);
        // The two buttons are stored as 1 and 0, the opposite of the fallback for files before
        // 7.0, which show replay but not play.
        EXPECT_EQ(s.showPlayButton, v >= 70);
        EXPECT_EQ(s.showReplayButton, v < 70);
        EXPECT_EQ(s.imageCompression, 2) << "any mode but 0 becomes 2";
        EXPECT_EQ(s.jpegQuality, 55);
        EXPECT_EQ(s.grayscale, v >= 40 || v == 31);
        // The file does contain "Classic Round" before 9.0 as well; the reader replaces it and
        // reports this through notes.resetMenuStyle, so the caller can act on it.
        EXPECT_EQ(s.playerBarStyle, v < 90 ? "glossy" : "Classic Round");
        EXPECT_EQ(notes.resetMenuStyle, v < 90);
        EXPECT_EQ(s.playerBarAbout, v < 40);
        EXPECT_EQ(s.playerBarAlignTop, v >= 70);
        EXPECT_EQ(s.playerBarCaption, v >= 90 ? "Cap" : d.playerBarCaption);
        EXPECT_EQ(s.atEndParamA, "http://end");
        EXPECT_EQ(s.reservedPlayback, 7);
        EXPECT_EQ(s.lastSceneNumber, 42);
        EXPECT_FLOAT_EQ(s.reservedReal2, 4.0f);
        EXPECT_EQ(s.soundLowerVolume, 7);
        EXPECT_EQ(s.soundName, v >= 40 ? "Voice Over" : "");
        EXPECT_EQ(s.soundLoop, v < 50) << "older files loop";
        EXPECT_TRUE(s.reservedSoundFlag);
        EXPECT_EQ(notes.deleteHmodFiles, v < 80);
        if (v >= 40) {
            EXPECT_EQ(s.exportFormat, 6);
            EXPECT_EQ(s.swfInfo.fileName, "swfname");
            EXPECT_FALSE(s.swfInfo.withHtml);
            EXPECT_EQ(s.swfInfo.html.templatePath,
                      v >= 91 ? "tpl.html" : d.swfInfo.html.templatePath);
            EXPECT_EQ(s.swfInfo.html.height, v >= 80 ? 700 : d.swfInfo.html.height);
            EXPECT_EQ(s.mp4Options.quality, v >= 82 ? 70 : d.mp4Options.quality);
            EXPECT_EQ(s.videoOptions.fileName, v >= 80 ? "videoname" : d.videoOptions.fileName);
            // No byte written for the projector is 0, so this value cannot come from the file: the
            // reader sets it itself.
            EXPECT_EQ(s.projectorOptions.system, 0);
            EXPECT_EQ(s.projectorOptions.titleBar, "A title bar text of thirt");
            EXPECT_EQ(s.imagesOptions.sceneNumbers, (std::vector<int32_t>{5, 5, 2}));
            EXPECT_EQ(s.imagesOptions.customKinds, TKByteSet().set(4).set(7));
            EXPECT_EQ(s.imagesOptions.htmlFileName, "imghtml");
        } else {
            EXPECT_EQ(s.exportFormat, 4) << "an old 2 is the projector";
            EXPECT_FALSE(s.swfInfo.compressed);
            EXPECT_EQ(s.swfInfo.fileName, "oldswf");
            EXPECT_EQ(s.projectorOptions.fileName, "oldproj");
            EXPECT_TRUE(s.projectorOptions.fullScreen);
            // Files before 4.0 have no image options, so the page name comes from the project's
            // name and the width from its size.
            EXPECT_EQ(s.imagesOptions.htmlFileName, "Name");
            EXPECT_EQ(s.imagesOptions.width, 1024);
        }
        EXPECT_EQ(s.transfer, TKByteSet().set(kTransferFtp).set(kTransferEmail));
        EXPECT_EQ(s.outputFolder, "/out/");
        EXPECT_EQ(s.exportInFolder, v < 91);
        EXPECT_EQ(s.showSummary, v < 80);
        EXPECT_EQ(s.ftp.port, 2121);
        EXPECT_FALSE(s.ftp.passive);
        EXPECT_EQ(s.storedFtpPassword, "plainpw");
        EXPECT_TRUE(s.ftp.password.empty()) << "the project resolves passwords, not the reader";
        EXPECT_EQ(s.ftp.urlPrefix, v >= 91 ? "http://pre/" : "");
        EXPECT_EQ(s.ftpOpenBrowser, v >= 91);
        EXPECT_EQ(s.storedSmtpPassword, "smtppw");
        EXPECT_EQ(s.emailInfo.body, "Body");
        EXPECT_EQ(s.emailZip, v < 91);
        // Before 5.1 the document takes the name of the movie file: "oldswf" at 31 and 39,
        // "swfname" at 40 and 50.
        EXPECT_EQ(s.docOptions.fileName, v >= 51 ? "wordname" : s.swfInfo.fileName);
        EXPECT_EQ(s.expiration.year, v >= 51 ? 2030 : d.expiration.year);
        EXPECT_EQ(s.logo.opacity, v >= 51 ? 128 : 255);
        EXPECT_EQ(s.login.presetPassword, v >= 51 ? "moviepw" : "");
        EXPECT_EQ(s.lmsData.scorm12Template, v >= 91 ? "b.html" : d.lmsData.scorm12Template);
        EXPECT_EQ(s.lmsData.manifest.itemTitle, v >= 51 ? "itemtitle" : "");
        EXPECT_EQ(s.lmsData.manifest.option, v >= 51 ? 9 : 0);
        EXPECT_EQ(s.domainLock.text, v >= 80 ? "bad domain" : d.domainLock.text);
    }
}

TEST(ProjectFile, SceneIndexRoundTrips) {
    const std::vector<std::vector<TKSceneIndexEntry>> cases = {
        {},
        {{"Scene 1", 1}},
        {{"Intro", 7}, {"Scène 2", 2}, {"", 65535}},
    };
    for (const auto& entries : cases) {
        TKStream stream;
        writeSceneIndex(stream, entries);
        stream.setPosition(0);
        // Starts with an entry of its own to show that reading replaces the list instead of adding
        // to it.
        std::vector<TKSceneIndexEntry> read = {{"stale", 9}};
        ASSERT_TRUE(readSceneIndex(stream, read));
        EXPECT_EQ(read, entries);
    }
    TKStream empty;
    writeSceneIndex(empty, {});
    EXPECT_EQ(empty.bytes(), (std::vector<uint8_t>{0, 0}));

    // A count of entries the bytes cannot hold.
    TKStream bad = Bytes().u16(1000).str("a").u16(1).stream(110);
    std::vector<TKSceneIndexEntry> kept = {{"kept", 1}};
    EXPECT_EQ(readSceneIndex(bad, kept).kind(), ErrorKind::Malformed);
    EXPECT_EQ(kept.size(), 1u);
}

// ---- Whole projects -------------------------------------------------------------------

// A project of three scenes with everything the scene record holds.
std::unique_ptr<TKProject> buildProject(const fs::path& work, const fs::path& file,
                                        const std::string& name, int seed, int frames = 3,
                                        int side = 160) {
    // Scenes get the numbers 1 to 3 in a new project, which later tests use to find the records
    // 1.sc to 3.sc. The caller's folder for the working files must differ between two projects
    // that are open at once.
    auto p = makeProject(work, file);
    p->rename(name);
    for (int i = 0; i < 3; ++i) {
        TKSlide* slide = p->addScene();
        // The seed steps by 7 from scene to scene, so the scenes differ in content and a mix-up
        // between them can be noticed. The height is three quarters of the width: 160 gives 120.
        test::fillScene(*slide, seed + i * 7, frames, side, side * 3 / 4);
    }
    p->slides().getItem(1)->setName("Middle");
    p->slides().getItem(2)->setTransition("cross fade", 0, 10);
    p->settings().preloader = true;
    return p;
}

TEST(ProjectFile, SavesAndOpensAProject) {
    TempDir dir;
    MemorySecretStore secrets;
    auto p = buildProject(dir / "work", dir / "movie.psc", "round trip", 1);
    // The store must be set before saving, because the password goes into it at that point. The
    // second project gets the same store to resolve the reference in the file.
    p->setSecretStore(&secrets);
    p->settings().ftp.password = "ftp secret";
    ASSERT_TRUE(test::isOk(p->saveToFile()));
    EXPECT_FALSE(p->modified());
    EXPECT_FALSE(fs::exists(dir / "movie.~psc"));
    test::keepArtifact(dir / "movie.psc", "project_round_trip.psc");

    // A working folder of its own makes sure that the second project can get its scenes from the
    // pack alone, not from files that the first one left unpacked.
    auto q = makeProject(dir / "work2", dir / "movie.psc");
    q->setSecretStore(&secrets);
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_TRUE(q->unreadScenes().empty());
    EXPECT_EQ(q->name(), "round trip");
    EXPECT_TRUE(q->settings().preloader);
    EXPECT_EQ(q->settings().ftp.password, "ftp secret");
    EXPECT_EQ(q->lastSceneNumber(), 3);
    ASSERT_EQ(q->slides().count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TKSlide& a = *p->slides().getItem(i);
        const TKSlide& b = *q->slides().getItem(i);
        SCOPED_TRACE(a.name());
        EXPECT_EQ(b.name(), a.name());
        EXPECT_EQ(b.number(), a.number());
        EXPECT_EQ(b.note(), a.note());
        EXPECT_EQ(b.transitionDuration(), a.transitionDuration());
        EXPECT_EQ(b.layers().count(), a.layers().count());
        EXPECT_EQ(b.cursors().groupCount(), 1);
        EXPECT_EQ(b.cursors().getGroup(0)->lastPoint()->y(),
                  a.cursors().getGroup(0)->lastPoint()->y());
        EXPECT_EQ(b.transformation().count(), 2);
        EXPECT_EQ(b.marks().getCount(), 1);
        ASSERT_EQ(b.frames().count(), a.frames().count());
        // Compares decoded pixels, so the check does not depend on how the frames are stored.
        QImage pa, pb;
        ASSERT_TRUE(a.frames().getFrame(pa, 2));
        ASSERT_TRUE(b.frames().getFrame(pb, 2));
        EXPECT_EQ(pa, pb);
        EXPECT_EQ(const_cast<TKSlide&>(b).thumbnail(), const_cast<TKSlide&>(a).thumbnail());
        // The thumbnail matches although no thumbnail file with this name is in the second working
        // folder.
        EXPECT_FALSE(fs::exists(dir / "work2" / (std::to_string(b.number()) + "th.sc51")));
    }
    // New scenes never take a number of the file.
    EXPECT_EQ(q->addScene()->number(), 4);
}

TEST(ProjectFile, EmptyProjectWritesAnEmptyIndex) {
    TempDir dir;
    auto p = makeProject(dir / "work", dir / "empty.psc");
    ASSERT_TRUE(p->saveToFile());
    // The header is "SC", version 11, 0 and one more byte, here 0. The last two bytes are the
    // 16-bit count of scenes, so an empty project still has an index file.
    EXPECT_EQ(readFile(dir / "work" / "index.sc"),
              (std::vector<uint8_t>{'S', 'C', 11, 0, 0, 0, 0}));
    auto q = makeProject(dir / "work2", dir / "empty.psc");
    ASSERT_TRUE(q->loadFromFile());
    EXPECT_EQ(q->slides().count(), 0);
}

// The second save meets an existing file, unlike the first, so it takes the path that replaces
// one. The description changes in between to give it something new to write.
TEST(ProjectFile, SavingTwiceLeavesNoBackup) {
    TempDir dir;
    auto p = buildProject(dir / "work", dir / "twice.psc", "twice", 3);
    ASSERT_TRUE(p->saveToFile());
    p->settings().description = "second";
    ASSERT_TRUE(p->saveToFile());
    EXPECT_TRUE(fs::exists(dir / "twice.psc"));
    EXPECT_FALSE(fs::exists(dir / "twice.~psc"));
}

// Cancels at the second scene.
class CancellingProgress : public TKProgressSink {
public:
    // Keeps the reported values; their number is what cancelled() goes by.
    void setBar(int percent) override { bars.push_back(percent); }
    // Counts reports, not per cent: the third call of setBar turns the answer to true, and it
    // stays so for the life of the object.
    bool cancelled() const override { return bars.size() >= 3; }
    void addError(const std::string& text) override { errors.push_back(text); }
    std::vector<int> bars;
    std::vector<std::string> errors;
};

TEST(ProjectFile, CancelOrFailureKeepsThePreviousFile) {
    TempDir dir;
    auto p = buildProject(dir / "work", dir / "keep.psc", "keep", 5);
    ASSERT_TRUE(p->saveToFile());
    const std::vector<uint8_t> before = readFile(dir / "keep.psc");

    p->settings().description = "changed";
    // Set by hand because writing to settings() directly goes around the project; the check after
    // the cancelled save needs the flag to be true beforehand.
    p->setModified(true);
    CancellingProgress cancel;
    EXPECT_FALSE(p->saveToFile(&cancel));
    EXPECT_TRUE(p->modified());
    EXPECT_EQ(readFile(dir / "keep.psc"), before);
    EXPECT_FALSE(fs::exists(dir / "keep.~psc"));

    // The pack cannot be written: a folder stands under the file's name.
    fs::create_directories(dir / "folder.psc" / "inside");
    p->setFileName("folder.psc");
    CancellingProgress report;
    const Status saved = p->saveToFile();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.message(), "Cannot pack files: cannot replace " +
                                   (dir / "folder.psc").string() + ": Is a directory");
    EXPECT_TRUE(p->modified());
    EXPECT_TRUE(fs::exists(dir / "folder.psc" / "inside"));
}

// The saved project's folder, without the working folders of the test.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProjectFile, ASaveToAFullDiskSaysWhyAndKeepsTheOldProject) {
    // The small file system has 2 MiB. Where it cannot be mounted, for instance without the rights
    // to do so, the test is skipped with the reason.
    test::SmallFileSystem disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    TempDir dir;
    // The working folder is on the ordinary disk and just the pack goes to the small one, so it is
    // the writing of the pack that runs out of space.
    auto p = buildProject(dir / "work", disk / "full.psc", "fits", 5);
    ASSERT_TRUE(test::isOk(p->saveToFile()));
    const std::vector<uint8_t> before = readFile(disk / "full.psc");

    // Recorded frames that do not fit beside the old file.
    TKSlide* big = p->addScene();
    // Twelve frames of 400 by 300 against three of 160 by 120 in the other scenes make this scene
    // larger than the rest together.
    test::fillScene(*big, 77, 12, 400, 300);
    // The new name lets the reopened project tell which state is on the disk: "fits" means that
    // the old file was kept.
    p->rename("does not fit");
    p->setModified(true);
    struct Lines : TKProgressSink {
        void addError(const std::string& text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } progress;
    const Status saved = p->saveToFile(&progress);
    EXPECT_FALSE(saved);
    const std::string why = "Cannot pack files: cannot write " + (disk / "full.psc").string() +
                            ": No space left on device";
    EXPECT_EQ(saved.message(), why);
    // The reason must reach the progress display once, in the same words as the returned status.
    EXPECT_EQ(progress.lines, std::vector<std::string>{why});
    EXPECT_TRUE(p->modified());
    EXPECT_EQ(readFile(disk / "full.psc"), before);
    // The unfinished pack must be gone as well, or it would go on taking up the space that was
    // missing.
    EXPECT_EQ(folderNames(disk.path()), std::vector<std::string>{"full.psc"});

    auto q = makeProject(dir / "reopened", disk / "full.psc");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(q->name(), "fits");
    EXPECT_EQ(q->slides().count(), 3);
}

TEST(ProjectFile, OpenAndSaveRemoveWhatKilledSavesLeftAndKeepLiveOnes) {
    TempDir dir;
    auto p = buildProject(dir / "work", dir / "left.psc", "left", 9);
    ASSERT_TRUE(test::isOk(p->saveToFile()));
    // What saves killed midway by older builds (or on file systems without
    // unnamed files) left: nobody holds them locked.
    writeFile(dir / "left.psc.tmp-a1B2c3", std::vector<uint8_t>(1000, 1));
    writeFile(dir / "left.psc.tmp-Q9q9Q9", std::vector<uint8_t>(1000, 2));
    // A save in another process, still running.
    writeFile(dir / "left.psc.tmp-RUNNIN", {3});
    const int live = ::open((dir / "left.psc.tmp-RUNNIN").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    // The lock is what marks a temporary file as in use. flock belongs to the open file
    // description, so an attempt through another descriptor conflicts even within this process,
    // and the test can play the part of a second one.
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    auto q = makeProject(dir / "open", dir / "left.psc");
    // Opening alone already clears the two unlocked files; the locked one stays.
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"left.psc", "left.psc.tmp-RUNNIN", "open", "work"}));

    // A new leftover appears after opening, so its removal must be the work of the save.
    writeFile(dir / "left.psc.tmp-XyZ789", {4});
    q->setModified(true);
    ASSERT_TRUE(test::isOk(q->saveToFile()));
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"left.psc", "left.psc.tmp-RUNNIN", "open", "work"}));
    // Closing the one descriptor releases the lock, and the same file now counts as abandoned for
    // the next save.
    close(live);
    ASSERT_TRUE(test::isOk(q->saveToFile()));
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"left.psc", "open", "work"}));
}

TEST(ProjectFile, RefusesNewerVersionsAndForeignFiles) {
    TempDir dir;
    // A pack whose project.sc says 11.1.
    fs::create_directories(dir / "src");
    writeFile(dir / "src" / "index.sc", {'S', 'C', 11, 1, 0, 0, 0});
    TKStream body;
    writeProjectSettings(body, TKProjectSettings());
    Bytes file;
    // The same five header bytes as in index.sc, but with minor version 1. The body is valid, so
    // the refusal can come from the version alone.
    file.u8('S').u8('C').u8(11).u8(1).u8(0);
    for (uint8_t b : body.bytes())
        file.u8(b);
    writeFile(dir / "src" / "project.sc", file.data);
    TPackFiles pack;
    pack.addFile(dir / "src" / "index.sc");
    pack.addFile(dir / "src" / "project.sc");
    ASSERT_TRUE(pack.pack(dir / "newer.psc"));
    auto p = makeProject(dir / "work", dir / "newer.psc");
    const Status newer = p->loadFromFile();
    EXPECT_FALSE(newer);
    EXPECT_EQ(newer.message(), "Incorrect file version number.");
    EXPECT_EQ(newer.kind(), ErrorKind::Unsupported);

    // A hundred equal bytes match no known signature, so the file is refused as foreign rather
    // than as damaged.
    writeFile(dir / "foreign.psc", std::vector<uint8_t>(100, 'x'));
    auto q = makeProject(dir / "work2", dir / "foreign.psc");
    const Status foreign = q->loadFromFile();
    EXPECT_FALSE(foreign);
    EXPECT_EQ(foreign.message(), "Not a PSC file");

    auto r = makeProject(dir / "work3", dir / "missing.psc");
    EXPECT_FALSE(r->loadFromFile());
}

// Saves a project, then edits its unpacked files and packs them again.
fs::path repack(const TempDir& dir, const std::string& name,
                const std::function<void(const fs::path& files)>& edit) {
    auto p = buildProject(dir / (name + "-work"), dir / (name + ".psc"), name, 11);
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a path.
    EXPECT_TRUE(p->saveToFile());
    const fs::path files = dir / (name + "-files");
    TPackFiles unpack;
    EXPECT_TRUE(unpack.unpack(dir / (name + ".psc"), files));
    edit(files);
    TPackFiles pack;
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(files))
        names.push_back(e.path());
    // Sorted so that the pack has the same order of files in each run.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        pack.addFile(n);
    // Overwrites the saved project under its own name, so the returned path leads to the edited
    // version.
    EXPECT_TRUE(pack.pack(dir / (name + ".psc")));
    return dir / (name + ".psc");
}

TEST(ProjectFile, UnreadableScenesAreNamedAndNotSavedOverSilently) {
    TempDir dir;
    // Two kinds of damage: the record of scene 2 is cut to a third, and that of scene 3 is missing
    // altogether. They are treated differently below.
    const fs::path file = repack(dir, "damaged", [](const fs::path& files) {
        std::vector<uint8_t> scene = readFile(files / "2.sc");
        scene.resize(scene.size() / 3);
        writeFile(files / "2.sc", scene);
        fs::remove(files / "3.sc");
    });
    auto p = makeProject(dir / "work", file);
    ASSERT_TRUE(test::isOk(p->loadFromFile()));
    ASSERT_EQ(p->slides().count(), 2) << "the damaged scene is left out";
    // Index 1 now holds scene 3, as the damaged scene 2 takes no place in the list.
    EXPECT_EQ(p->slides().getItem(1)->number(), 3);
    EXPECT_EQ(p->slides().getItem(1)->layers().count(), 0) << "a missing record loads empty";
    ASSERT_EQ(p->unreadScenes().size(), 1u);
    EXPECT_EQ(p->unreadScenes()[0].name, "Middle");
    EXPECT_FALSE(p->unreadScenes()[0].error.empty());
    EXPECT_TRUE(p->mustAskBeforeSaving());
    EXPECT_EQ(p->addScene()->number(), 4) << "the unread scene's number stays taken";

    const std::vector<uint8_t> before = readFile(file);
    // Saving would write a project without "Middle" over the file that still holds its remains. It
    // is refused until the loss is accepted, and the message names the scene.
    const Status refused = p->saveToFile();
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message().find("Middle"), std::string::npos);
    EXPECT_EQ(readFile(file), before);
    p->acceptLosingUnreadScenes();
    EXPECT_TRUE(test::isOk(p->saveToFile()));
    EXPECT_FALSE(p->mustAskBeforeSaving());
}

TEST(ProjectFile, ADuplicateSceneNumberIsNotReadTwice) {
    TempDir dir;
    const fs::path file = repack(dir, "dup", [](const fs::path& files) {
        TKStream index;
        // Both entries lead to the same record 1.sc. The first one gets it, and the second is
        // reported as unread instead of becoming a copy.
        writeSceneIndex(index, {{"One", 1}, {"Again", 1}, {"Three", 3}});
        (void)index.saveToFile(files / "index.sc");
    });
    auto p = makeProject(dir / "work", file);
    ASSERT_TRUE(p->loadFromFile());
    EXPECT_EQ(p->slides().count(), 2);
    ASSERT_EQ(p->unreadScenes().size(), 1u);
    EXPECT_EQ(p->unreadScenes()[0].name, "Again");
}

TEST(ProjectFile, PasswordsLiveInTheSecretStore) {
    TempDir dir;
    MemorySecretStore secrets;
    auto p = makeProject(dir / "work", dir / "pw.psc");
    p->setSecretStore(&secrets);
    p->settings().ftp.password = "ftp-pw-123";
    p->settings().emailInfo.smtp.password = "smtp-pw-456";
    ASSERT_TRUE(p->saveToFile());
    EXPECT_EQ(p->ftpPasswordState(), TKPasswordState::Remembered);
    const std::vector<uint8_t> bytes = readFile(dir / "pw.psc");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("ftp-pw-123"), std::string::npos);
    EXPECT_EQ(text.find("smtp-pw-456"), std::string::npos);
    // This also gives the two searches above their meaning: the stored text can be found in the
    // raw bytes of the pack, so a plain password would be found as well.
    EXPECT_NE(text.find("secret:v1:"), std::string::npos);
    EXPECT_EQ(secrets.secrets.size(), 2u);

    // Saving again with the same password keeps the reference.
    const std::string reference = p->settings().storedFtpPassword;
    ASSERT_TRUE(p->saveToFile());
    EXPECT_EQ(p->settings().storedFtpPassword, reference);

    // Another session without the store: nothing can be resolved, and the
    // reference survives a save so the password is not lost.
    MemorySecretStore stopped;
    // The store is there but does not answer, which is different from having lost the password.
    // That is why the unresolved reference is written back unchanged.
    stopped.running = false;
    auto q = makeProject(dir / "work2", dir / "pw.psc");
    q->setSecretStore(&stopped);
    ASSERT_TRUE(q->loadFromFile());
    EXPECT_EQ(q->ftpPasswordState(), TKPasswordState::Missing);
    EXPECT_TRUE(q->settings().ftp.password.empty());
    ASSERT_TRUE(q->saveToFile());
    EXPECT_EQ(q->settings().storedFtpPassword, reference);

    // Without a store a new password is not remembered, and never written.
    q->settings().emailInfo.smtp.password = "typed-now";
    ASSERT_TRUE(q->saveToFile());
    EXPECT_EQ(q->smtpPasswordState(), TKPasswordState::NotRemembered);
    EXPECT_TRUE(q->settings().storedSmtpPassword.empty());
    const std::vector<uint8_t> after = readFile(dir / "pw.psc");
    EXPECT_EQ(std::string(after.begin(), after.end()).find("typed-now"), std::string::npos);

    // With the working store again, the FTP password is resolved through the reference that
    // survived, while the mail password stays empty.
    auto r = makeProject(dir / "work3", dir / "pw.psc");
    r->setSecretStore(&secrets);
    ASSERT_TRUE(r->loadFromFile());
    EXPECT_EQ(r->settings().ftp.password, "ftp-pw-123");
    EXPECT_TRUE(r->settings().emailInfo.smtp.password.empty());
}

TEST(ProjectFile, AnOldPlainPasswordIsTakenAndMovedOnSave) {
    TempDir dir;
    MemorySecretStore secrets;
    const fs::path file = repack(dir, "plain", [](const fs::path& files) {
        TKStream stream;
        // Loads the version header along with the rows, so the reader uses the version that the
        // file was saved with.
        ASSERT_TRUE(stream.loadFromFile(files / "project.sc"));
        TKProjectSettings s;
        ASSERT_TRUE(readProjectSettings(stream, s));
        // This text lacks the "secret:v1:" prefix of a reference and is therefore taken as the
        // password itself.
        s.storedFtpPassword = "typed-long-ago";
        TKStream out;
        writeProjectSettings(out, s);
        (void)out.saveToFile(files / "project.sc");
    });
    auto p = makeProject(dir / "work", file);
    p->setSecretStore(&secrets);
    ASSERT_TRUE(p->loadFromFile());
    EXPECT_EQ(p->ftpPasswordState(), TKPasswordState::Plain);
    EXPECT_EQ(p->settings().ftp.password, "typed-long-ago");
    ASSERT_TRUE(p->saveToFile());
    EXPECT_EQ(p->ftpPasswordState(), TKPasswordState::Remembered);
    const std::vector<uint8_t> bytes = readFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("typed-long-ago"), std::string::npos);
}

TEST(ProjectFile, TemplatePathsStayInsideTheirFolders) {
    TempDir dir;
    UCommon& common = ucommon();
    // The folders belong to one object shared by the whole process, so the test keeps the old
    // values and puts them back at its end for the tests that follow.
    const std::string savedHtml = common.htmlTemplatesFolder;
    const std::string savedScorm = common.scorm12Folder;
    fs::create_directories(dir / "html");
    fs::create_directories(dir / "scorm12");
    writeFile(dir / "html" / "page.html", {'x'});
    common.htmlTemplatesFolder = (dir / "html").string() + "/";
    common.scorm12Folder = (dir / "scorm12").string() + "/";

    const fs::path file = repack(dir, "templates", [&](const fs::path& files) {
        TKStream stream;
        ASSERT_TRUE(stream.loadFromFile(files / "project.sc"));
        TKProjectSettings s;
        ASSERT_TRUE(readProjectSettings(stream, s));
        // One path inside its template folder, one outside and one in Windows form. The first is
        // reduced to the name relative to the folder, and the other two are listed as outside.
        s.swfInfo.html.templatePath = (dir / "html" / "page.html").string();
        s.lmsData.scorm12Template = "/etc/passwd";
        s.lmsData.aiccTemplate = "C:\\Program Files\\x\\template.html";
        TKStream out;
        writeProjectSettings(out, s);
        (void)out.saveToFile(files / "project.sc");
    });
    auto p = makeProject(dir / "work", file);
    ASSERT_TRUE(p->loadFromFile());
    EXPECT_EQ(p->settings().swfInfo.html.templatePath, "page.html");
    EXPECT_EQ(p->templateFile(TKTemplateFolder::Html), dir / "html" / "page.html");
    ASSERT_EQ(p->outsideTemplatePaths().size(), 2u);
    // A path outside the folder names no usable file until it has been approved; the project
    // itself still loads.
    EXPECT_EQ(p->templateFile(TKTemplateFolder::Scorm12), std::nullopt);
    EXPECT_EQ(p->templateFile(TKTemplateFolder::Aicc), std::nullopt);
    p->approveOutsideTemplatePaths();
    EXPECT_EQ(p->templateFile(TKTemplateFolder::Scorm12), fs::path("/etc/passwd"));
    EXPECT_EQ(p->templateFile(TKTemplateFolder::Aicc), std::nullopt)
        << "a Windows path names nothing here";
    common.htmlTemplatesFolder = savedHtml;
    common.scorm12Folder = savedScorm;
}

// ---- Older projects packed as cabinets --------------------------------------------------

bool haveGcab() {
    // The shell answers with status 0 when it finds the command; other results count as not
    // installed and skip the test.
    return std::system("command -v gcab >/dev/null 2>&1") == 0;
}

TEST(ProjectFile, OpensAnOlderProjectPackedAsACabinet) {
    if (!haveGcab())
        GTEST_SKIP() << "gcab is not installed";
    TempDir dir;
    auto p = buildProject(dir / "work", dir / "cab.psc", "cabinet", 21);
    ASSERT_TRUE(p->saveToFile());
    TPackFiles unpack;
    ASSERT_TRUE(unpack.unpack(dir / "cab.psc", dir / "files"));
    // The entries are named by the shell's * after changing into the folder, so the cabinet holds
    // plain file names without a path, as the extraction demands.
    const std::string command = "cd '" + (dir / "files").string() + "' && gcab -c -z '" +
                                (dir / "old.psc").string() + "' * >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Makes sure that the project below is really read through the cabinet reader and not as a
    // current pack.
    ASSERT_TRUE(isCabinetFile(dir / "old.psc"));

    auto q = makeProject(dir / "work2", dir / "old.psc");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    EXPECT_EQ(q->name(), "cabinet");
    ASSERT_EQ(q->slides().count(), 3);
    QImage a, b;
    ASSERT_TRUE(p->slides().getItem(2)->frames().getFrame(a, 1));
    ASSERT_TRUE(q->slides().getItem(2)->frames().getFrame(b, 1));
    EXPECT_EQ(a, b);
}

TEST(ProjectFile, ACabinetEntryWithAFolderIsRefused) {
    if (!haveGcab())
        GTEST_SKIP() << "gcab is not installed";
    TempDir dir;
    fs::create_directories(dir / "in" / "sub");
    // A valid index stands before the bad entry, so the refusal concerns the entry name and not an
    // unreadable cabinet.
    writeFile(dir / "in" / "index.sc", {'S', 'C', 11, 0, 0, 0, 0});
    writeFile(dir / "in" / "sub" / "evil.sc", {'x'});
    const std::string command = "cd '" + (dir / "in").string() + "' && gcab -c '" +
                                (dir / "bad.cab").string() + "' index.sc sub/evil.sc >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::create_directories(dir / "out");
    const Status extracted = extractCabinet(dir / "bad.cab", dir / "out");
    EXPECT_FALSE(extracted);
    EXPECT_NE(extracted.message().find("plain file name"), std::string::npos)
        << extracted.message();
    // Neither the folder from the entry name nor the file itself may appear, inside the target or
    // beside it.
    EXPECT_FALSE(fs::exists(dir / "out" / "sub"));
    EXPECT_FALSE(fs::exists(dir / "evil.sc"));
}

// ---- Fresh processes ------------------------------------------------------------------------

// The test binary itself, run with one child test and its task in the
// environment. Answers the child's pid; `readyFd` receives "R" when the
// child starts saving and "D" when it saved.
pid_t spawnChild(const std::vector<std::pair<std::string, std::string>>& env, int* readyFd) {
    int fds[2] = {-1, -1};
    if (readyFd && pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (readyFd) {
            close(fds[0]);
            // The pipe's descriptor stays open across execv, so passing its number in the
            // environment is enough for the new program to write to it.
            setenv("SC_PROJECT_READY_FD", std::to_string(fds[1]).c_str(), 1);
        }
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // Keeps the child's own test report out of the parent's output; its standard error is
        // still shown.
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        char filter[] = "--gtest_filter=ProjectChild.Task";
        char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
        execv("/proc/self/exe", argv);
        // Reached only when execv fails. _exit leaves the test framework's buffers and exit
        // handlers, copied by fork, alone; without it the child would go on running the parent's
        // tests.
        _exit(127);
    }
    if (readyFd) {
        // The parent must give up its copy of the writing end. Otherwise a read would wait forever
        // after the child has died, because the pipe would still have a writer.
        close(fds[1]);
        *readyFd = fds[0];
    }
    return pid;
}

// Reaps the child and answers the raw status; callers need WIFEXITED and WEXITSTATUS to tell an
// exit code from a signal.
int waitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void tellParent(char c) {
    // Does nothing when no pipe was asked for, as in the "resave" task.
    if (const char* fd = std::getenv("SC_PROJECT_READY_FD")) {
        const ssize_t written = write(std::atoi(fd), &c, 1);
        (void)written;
    }
}

// What a child run does: "resave" opens SC_PROJECT_SRC in a fresh working
// folder and saves it as SC_PROJECT_DST; "save" builds generation
// SC_PROJECT_GEN and saves it over SC_PROJECT_DST.
TEST(ProjectChild, Task) {
    // In an ordinary run of the binary the variable is not set, so this test skips itself.
    const char* task = std::getenv("SC_PROJECT_CHILD");
    if (!task)
        GTEST_SKIP() << "runs only as a child of another test";
    const fs::path dst = std::getenv("SC_PROJECT_DST");
    const fs::path work = std::getenv("SC_PROJECT_WORK");
    if (std::string(task) == "resave") {
        auto p = makeProject(work, std::getenv("SC_PROJECT_SRC"));
        ASSERT_TRUE(test::isOk(p->loadFromFile()));
        p->setFolder(dst.parent_path().string());
        p->setFileName(dst.filename().string());
        ASSERT_TRUE(test::isOk(p->saveToFile()));
    } else {
        const int gen = std::atoi(std::getenv("SC_PROJECT_GEN"));
        // Six frames at a width of 400 make the save take longer, which leaves the parent more
        // time to hit it. The name carries the generation, so the parent can read from the file
        // which save went through.
        auto p = buildProject(work, dst, "gen" + std::to_string(gen), gen, 6, 400);
        tellParent('R');
        // On failure the test ends here without sending "D", and the parent sees the pipe close
        // instead.
        ASSERT_TRUE(test::isOk(p->saveToFile()));
        tellParent('D');
    }
}

// Equal bytes require that nothing in the file depends on the time, the working folder, the file
// name or the state of the process. A new field of that sort would break this test.
TEST(ProjectFile, OpensInAFreshProcessAndSavesTheSameBytes) {
    TempDir dir;
    auto p = buildProject(dir / "work", dir / "first.psc", "fresh process", 31);
    ASSERT_TRUE(test::isOk(p->saveToFile()));
    test::keepArtifact(dir / "first.psc", "project_fresh_process.psc");
    const pid_t pid = spawnChild({{"SC_PROJECT_CHILD", "resave"},
                                  {"SC_PROJECT_SRC", (dir / "first.psc").string()},
                                  {"SC_PROJECT_DST", (dir / "second.psc").string()},
                                  {"SC_PROJECT_WORK", (dir / "child-work").string()}},
                                 nullptr);
    ASSERT_GT(pid, 0);
    const int status = waitChild(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<uint8_t> first = readFile(dir / "first.psc");
    const std::vector<uint8_t> second = readFile(dir / "second.psc");
    ASSERT_EQ(first.size(), second.size());
    // Compares with == inside EXPECT_TRUE, so that a failure does not print the contents of both
    // packs.
    EXPECT_TRUE(first == second) << "the re-saved project differs";
}

// Reads one byte from the child's pipe; 0 when it closed.
char readReady(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

TEST(ProjectFile, AKilledSaveAlwaysLeavesAProjectThatOpens) {
    TempDir dir;
    const fs::path file = dir / "killed.psc";
    // Runs one generation in a child. A negative killAfterMicros lets it finish and measures the
    // time; otherwise the child is killed that long after it reported its start.
    auto run = [&](int gen, int killAfterMicros, std::chrono::microseconds* saveTime) {
        int ready = -1;
        const pid_t pid =
            spawnChild({{"SC_PROJECT_CHILD", "save"},
                        {"SC_PROJECT_DST", file.string()},
                        {"SC_PROJECT_GEN", std::to_string(gen)},
                        {"SC_PROJECT_WORK", (dir / ("w" + std::to_string(gen))).string()}},
                       &ready);
        EXPECT_GT(pid, 0);
        // Waits until the child has built its project, so the delay is counted from the save and
        // not from the start of the process.
        const bool started = readReady(ready) == 'R';
        const auto t0 = std::chrono::steady_clock::now();
        if (killAfterMicros >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros));
            kill(pid, SIGKILL);
        } else {
            EXPECT_EQ(readReady(ready), 'D');
            if (saveTime)
                *saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - t0);
        }
        close(ready);
        // Waits even for a killed child, so it is certainly gone before the file is opened and no
        // zombie process remains.
        waitChild(pid);
        return started;
    };

    std::chrono::microseconds saveTime{0};
    ASSERT_TRUE(run(0, -1, &saveTime));
    ASSERT_TRUE(fs::exists(file));
    // The window is a fifth longer than the measured save, but at least 1000 microseconds: a save
    // of 10,000 gives 12,000. Kills can thus fall before, during and just after the save.
    const int window = int(std::max<int64_t>(saveTime.count() * 6 / 5, 1000));

    // The fixed seed repeats the same random sequence, though the delays still scale with the
    // measured time.
    std::mt19937 random(12345);
    // The generation known to be in the file. It moves on only when a save got through, so the
    // next round knows which older name is allowed.
    int last = 0;
    int sawNew = 0;
    for (int gen = 1; gen <= 25; ++gen) {
        const int delay = std::uniform_int_distribution<int>(0, window)(random);
        run(gen, delay, nullptr);
        auto p = makeProject(dir / ("open" + std::to_string(gen)), file);
        ASSERT_TRUE(test::isOk(p->loadFromFile())) << "after a kill at " << delay << " us";
        const std::string name = p->name();
        // Either the previous project or the new one in full is right; the name and the three
        // scenes together rule out a mixture.
        ASSERT_TRUE(name == "gen" + std::to_string(last) || name == "gen" + std::to_string(gen))
            << name << " after generation " << gen;
        ASSERT_EQ(p->slides().count(), 3);
        if (name != "gen" + std::to_string(last))
            ++sawNew;
        // Skips the three letters of "gen": "gen12" gives 12.
        last = std::stoi(name.substr(3));
        // The killed child had no chance to remove its working folder, so the parent does it.
        fs::remove_all(dir / ("w" + std::to_string(gen)));
        p->cleanup();
        // A killed save leaves nothing beside the project.
        for (const auto& e : fs::directory_iterator(dir.path()))
            ASSERT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                << e.path() << " after a kill at " << delay << " us";
    }
    // Printed for information, because how many kills come too late depends on the machine; the
    // test sets no expectation for it.
    std::printf("killed saves: %d of 25 completed, save takes %lld us\n", sawNew,
                static_cast<long long>(saveTime.count()));
}

} // namespace
} // namespace sc
