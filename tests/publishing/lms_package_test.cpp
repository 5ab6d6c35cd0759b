// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/lms_package.h"

#include "media_probe.h"
#include "publishing/export_run.h"
#include "publishing_test_support.h"
#include "ruffle_check.h"
#include "status_assert.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::runMediaTool;
using test::SampleProject;

using test::readText;
using test::writeText;

// Checks how an exported page becomes a SCORM manifest, a set of AICC files or a zip, and runs
// finished packages under an LMS run-time. The tests set fields of a SampleProject's lmsData, hand
// a builder or writer a list of paths, and read back the list and the files it left in the work
// folder. The list is changed by the call: the wrapper script and the manifest are appended, or
// the zip takes the place of the whole list. html5Outputs and manifestFiles are the two ends of
// that comparison. The template folders live in the shared ucommon(), so a test that redirects
// them puts the old value back.
QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// A page export of the MP4 + HTML5 kind as the output list holds it: no SWF,
// the video and the player files, and a folder.
std::vector<fs::path> html5Outputs(const fs::path& work) {
    // The order counts: the manifest and the zip listing are compared with it entry by entry.
    std::vector<fs::path> outputs;
    for (const char* name :
         {"sample.html", "sample.png", "html5sc.js", "html5sc.css", "sample.mp4"}) {
        // The files have to exist because the zip reads them. Their own name is content enough, as
        // no test here parses them.
        writeText(work / name, name);
        outputs.push_back(work / name);
    }
    fs::create_directories(work / "player" / "skin");
    writeText(work / "player" / "b.js", "b");
    writeText(work / "player" / "skin" / "a.png", "a");
    // The folder goes in as one entry, so the list has six entries that stand for seven files.
    // player/b.js and player/skin/a.png only appear once the packaging walks the folder.
    outputs.push_back(work / "player");
    return outputs;
}

// Reads the hrefs of the first resource in document order. pugixml answers a missing child with a
// null node that has no children, so a manifest without resources gives an empty list and the
// comparison fails cleanly.
std::vector<std::string> manifestFiles(const pugi::xml_document& doc) {
    std::vector<std::string> files;
    for (pugi::xml_node f :
         doc.document_element().child("resources").child("resource").children("file"))
        files.push_back(f.attribute("href").value());
    return files;
}

// What a reader has to know to find the same data in both manifest versions, whose prefixes and
// element names differ. The title path starts below the metadata element.
struct ManifestCase {
    bool scorm2004;
    const char* text;  // the element that carries texts
    const char* title; // path to the course title's text element
};

// Builds an unzipped package once for each version, each time in a new project, and compares the
// manifest with the settings and the list it was made from.
TEST(LmsPackage, ManifestListsTheExportsOwnFiles) {
    for (const ManifestCase& c :
         {ManifestCase{false, "langstring", "imsmd:lom/imsmd:general/imsmd:title/imsmd:langstring"},
          ManifestCase{true, "string", "lom:lom/lom:general/lom:title/lom:string"}}) {
        SampleProject sample;
        TKProject& p = *sample.project;
        p.settings().lmsData.enabled = true;
        // Without the zip the list keeps the loose files, so the two appended entries can be
        // looked at by index.
        p.settings().lmsData.zip = false;
        TSCORMManifest& m = p.settings().lmsData.manifest;
        m.scorm2004 = c.scorm2004;
        m.identifier = "COURSE1";
        // Has to be escaped on writing and come back unchanged on reading: a raw < or & would make
        // the manifest malformed.
        m.title = "Course <one> & \"two\"";
        m.description = "About";
        m.versionFlag = false;
        m.keywordsFlag = true;
        m.keywords = "kw";
        m.itemIdentifier = "SCO1";
        m.itemTitle = "Lesson";
        std::vector<fs::path> outputs = html5Outputs(sample.work);
        ASSERT_TRUE(test::isOk(buildLmsPackage(p, outputs)));
        // Six entries from html5Outputs plus the wrapper at index 6 and the manifest at index 7. A
        // shorter list has to stop the test here, before those indexes are used.
        ASSERT_EQ(outputs.size(), 8u);
        // The wrapper's entry points into the folder of its version, while the manifest further
        // down names it without any folder.
        EXPECT_EQ(outputs[6].filename(), "APIWrapper.js");
        EXPECT_EQ(outputs[6].parent_path().filename(), c.scorm2004 ? "Scorm13" : "Scorm12");
        EXPECT_EQ(outputs[7], sample.work / "imsmanifest.xml");

        const fs::path manifest = sample.work / "imsmanifest.xml";
        const std::string bytes = readText(manifest);
        // rfind from position 0 can only match at the very start. A UTF-8 byte-order mark would
        // move the declaration to offset 3 and fail this.
        EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << "no byte-order mark";
        EXPECT_NE(bytes.find("\n\t<metadata>"), std::string::npos) << "indented with tabs";
        // A second, stricter parser than pugixml. With --noout the exit code alone carries the
        // verdict.
        const auto lint = runMediaTool("xmllint", {"--noout", q(manifest)});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(manifest.c_str()));
        const pugi::xml_node root = doc.document_element();
        EXPECT_STREQ(root.attribute("identifier").value(), "COURSE1");
        pugi::xml_node metadata = root.child("metadata");
        // The parser has undone the escaping, so the text must equal the title as it was set. A
        // wrong step in the path gives empty text and fails too.
        EXPECT_EQ(std::string(metadata.first_element_by_path(c.title).text().get()), m.title);
        // Same order as the list, with the folder replaced by the files in it as paths relative to
        // the work folder. The manifest does not list itself.
        EXPECT_EQ(manifestFiles(doc),
                  (std::vector<std::string>{"sample.html", "sample.png", "html5sc.js",
                                            "html5sc.css", "sample.mp4", "player/b.js",
                                            "player/skin/a.png", "APIWrapper.js"}))
            << "no SWF that was not made, no script that is not shipped";
        const pugi::xml_node org = root.child("organizations");
        // default refers to an organization by its identifier, so both must be the same string:
        // COURSE1 gives COURSE1_ORG in both places.
        EXPECT_STREQ(org.attribute("default").value(), "COURSE1_ORG");
        EXPECT_STREQ(org.child("organization").attribute("identifier").value(), "COURSE1_ORG");
        EXPECT_EQ(std::string(org.child("organization").child("title").text().get()), m.title);
        const pugi::xml_node item = org.child("organization").child("item");
        EXPECT_STREQ(item.attribute("identifier").value(), "SCO1");
        // The item finds its resource through this reference: SCO1 gives SCO1_RES here and as the
        // identifier of the resource below.
        EXPECT_STREQ(item.attribute("identifierref").value(), "SCO1_RES");
        EXPECT_STREQ(item.child("title").text().get(), "Lesson");
        const pugi::xml_node res = root.child("resources").child("resource");
        EXPECT_STREQ(res.attribute("identifier").value(), "SCO1_RES");
        EXPECT_STREQ(res.attribute("href").value(), "sample.html");
        // Version off empties it; the subject is set where the template has it.
        const std::string lom = c.scorm2004 ? "lom:" : "imsmd:";
        // Gives imsmd:lom/imsmd:lifecycle/imsmd:version/imsmd:langstring for SCORM 1.2 and
        // lom:lom/lom:lifeCycle/lom:version/lom:string for 2004. XML names are case-sensitive, so
        // the capital C matters.
        const std::string version = lom + "lom/" + lom +
                                    (c.scorm2004 ? "lifeCycle/" : "lifecycle/") + lom + "version/" +
                                    lom + c.text;
        // Checked apart from the text, because a missing element reads as empty text as well. The
        // next line alone could not tell an emptied element from a removed one.
        EXPECT_TRUE(metadata.first_element_by_path(version.c_str()));
        EXPECT_STREQ(metadata.first_element_by_path(version.c_str()).text().get(), "");
        // The keyword is looked up under classification, not under general where the title is.
        const std::string keyword =
            lom + "lom/" + lom + "classification/" + lom + "keyword/" + lom + c.text;
        EXPECT_STREQ(metadata.first_element_by_path(keyword.c_str()).text().get(), "kw");
    }
}

// Puts both text elements under one title. Only the one that belongs to the chosen version, string
// for 2004, may take the new text.
TEST(LmsPackage, TextElementsOfTheOtherVersionKeepTheirText) {
    SampleProject sample;
    TKProject& p = *sample.project;
    // The template below has no namespace prefixes, unlike the manifests of the test above, and
    // its title must be found all the same.
    test::TempDir folder;
    writeText(folder.path() / "imsmanifest.xml",
              "<manifest identifier=\"x\"><metadata><lom><general><title>"
              "<langstring>old</langstring><string>old</string></title></general></lom>"
              "</metadata></manifest>");
    // Other tests use the same ucommon(), so the folder is put back below. The check in between is
    // an EXPECT, because a failing ASSERT would return before that happens.
    const std::string saved = ucommon().scorm13Folder;
    ucommon().scorm13Folder = folder.path().string() + "/";
    p.settings().lmsData.manifest.scorm2004 = true;
    p.settings().lmsData.manifest.title = "new";
    // An empty file list is accepted, since only the texts matter here.
    EXPECT_TRUE(test::isOk(writeScormManifest(p, {})));
    ucommon().scorm13Folder = saved;
    const std::string text = readText(sample.work / "imsmanifest.xml");
    EXPECT_NE(text.find("<langstring>old</langstring>"), std::string::npos) << text;
    EXPECT_NE(text.find("<string>new</string>"), std::string::npos) << text;
}

// Tries a template that is missing and one that is not well-formed. Both must give a message that
// names the template, and neither may leave a manifest in the work folder.
TEST(LmsPackage, ManifestErrorsAreReported) {
    SampleProject sample;
    TKProject& p = *sample.project;
    test::TempDir empty;
    const std::string saved = ucommon().scorm12Folder;
    for (const char* bad : {"", "<manifest><unclosed></manifest>"}) {
        // The empty string stands for no file at all. It has to come first, because the second
        // round leaves its broken template in the folder.
        if (*bad)
            writeText(empty.path() / "imsmanifest.xml", bad);
        // The wrapper is there in both rounds, so its absence cannot be the cause of the error.
        writeText(empty.path() / "APIWrapper.js", "//");
        ucommon().scorm12Folder = empty.path().string() + "/";
        std::vector<fs::path> outputs{sample.work / "sample.html"};
        const Status built = buildLmsPackage(p, outputs);
        EXPECT_NE(built.message().find("manifest template"), std::string::npos) << built.message();
        EXPECT_FALSE(fs::exists(sample.work / "imsmanifest.xml"));
    }
    ucommon().scorm12Folder = saved;
}

// Calls the AICC writer directly and compares whole files byte by byte, CR LF line ends included.
TEST(LmsPackage, AiccFilesLineByLine) {
    SampleProject sample;
    TKProject& p = *sample.project;
    // The break is dropped, not turned into a space: the .crs file below has Twolines. Kept, it
    // would split a line of that key = value file.
    p.settings().name = "Two\r\nlines";
    // The quotes stay in the file names, are doubled in the quoted fields and become %22 in the
    // launch page.
    p.settings().swfInfo.html.fileName = "say \"hi\"";
    p.settings().lmsData.scorm = false;
    std::vector<fs::path> written;
    ASSERT_TRUE(test::isOk(writeAiccFiles(p, written)));
    const std::string n = "say \"hi\"";
    std::vector<std::string> names;
    for (const fs::path& f : written)
        names.push_back(f.filename().string());
    // Fixes the order that the indexes below rely on: 0 is .des, 1 .cst, 2 .crs, 3 .au and 5 the
    // main page.
    EXPECT_EQ(names,
              (std::vector<std::string>{n + ".des", n + ".cst", n + ".crs", n + ".au",
                                        n + "_comm.html", n + "_main.html", n + "_results.html"}));
    // The title here comes from the page's file name, whereas the .crs file takes the project's
    // name. A quote inside a quoted field is doubled, so say "hi" becomes say ""hi"".
    EXPECT_EQ(readText(written[0]),
              "\"System_ID\",\"Title\",\"Description\",\"Developer_ID\"\r\n"
              "\"A001\",\"say \"\"hi\"\"\",\"Morvek Show Crafter\",\"KVB_ID\"\r\n");
    EXPECT_EQ(readText(written[1]), "\"Block\",\"Member\"\r\n\"Root\",\"A001\"\r\n");
    EXPECT_EQ(readText(written[2]),
              "[Course]\r\nCourse_ID = A001\r\nCourse_System = HTML\r\nCourse_Title = Twolines\r\n"
              "Level = 1\r\nMax_Fields_CST = 1\r\nTotal_AUs = 1\r\nTotal_Blocks = 0\r\n"
              "Version = 1.0\r\n[Course_Behavior]\r\nMax_Normal = 99\r\n[Course_Description]\r\n"
              "Morvek Show Crafter\r\n");
    // File_name is the main page, not the lesson page, because the main page loads the lesson and
    // the comm page. A001 is the same id as in .des and .cst and ties the rows together.
    EXPECT_EQ(
        readText(written[3]),
        "\"System_ID\",\"type\",\"command_line\",\"Max_Time_Allowed\",\"time_limit_action\","
        "\"Max_Score\",\"Core_Vendor\",\"System_Vendor\",\"File_name\",\"Mastery_Score\","
        "\"Web_Launch\",\"AU_Password\"\r\n"
        "\"A001\",\"Course\",\"\",\"\",\"\",\"100\",\"\",\"HTML\",\"say \"\"hi\"\"_main.html\","
        "\"0\",\"\",\"\"\r\n");
    const std::string main = readText(written[5]);
    EXPECT_EQ(main.find("<%HTML%>"), std::string::npos);
    // The space becomes %20 and each quote %22, so a quote in the name cannot end the src
    // attribute early.
    EXPECT_NE(main.find("src=\"say%20%22hi%22.html\""), std::string::npos)
        << "the launch page finds the lesson page";
    EXPECT_NE(main.find("src=\"say%20%22hi%22_comm.html\""), std::string::npos);
}

// Leaves the zip setting as SampleProject has it, and the result shows that it is on.
TEST(LmsPackage, ZipHoldsTheWholeListAndReplacesIt) {
    SampleProject sample;
    TKProject& p = *sample.project;
    p.settings().lmsData.enabled = true;
    p.settings().lmsData.manifest.scorm2004 = true;
    // These bytes are no archive, so the unzip test below only passes if the file was replaced and
    // not extended.
    writeText(sample.work / "sample_scorm2004.zip", "an old zip");
    std::vector<fs::path> outputs = html5Outputs(sample.work);
    ASSERT_TRUE(test::isOk(buildLmsPackage(p, outputs)));
    ASSERT_EQ(outputs, std::vector<fs::path>{sample.work / "sample_scorm2004.zip"});
    const auto check = runMediaTool("unzip", {"-t", q(outputs[0])});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // -Z1 prints the member names alone, one per line in archive order. The wrapper sits at the
    // top level and the manifest comes last.
    const auto list = runMediaTool("unzip", {"-Z1", q(outputs[0])});
    EXPECT_EQ(list.out.toStdString(),
              "sample.html\nsample.png\nhtml5sc.js\nhtml5sc.css\nsample.mp4\nplayer/b.js\n"
              "player/skin/a.png\nAPIWrapper.js\nimsmanifest.xml\n");

    // A file of the list that is gone fails the zip and keeps the list.
    fs::remove(sample.work / "sample.png");
    // Writes all the files again, sample.png included, so sample.mp4 is the only one missing when
    // the package is built.
    outputs = html5Outputs(sample.work);
    fs::remove(sample.work / "sample.mp4");
    const Status built = buildLmsPackage(p, outputs);
    EXPECT_EQ(built.message().rfind("Cannot create zip file.", 0), 0u) << built.message();
    // The wrapper and the manifest were appended before the zip failed, hence six plus two. The
    // loose files stay listed, and no archive takes their place.
    EXPECT_EQ(outputs.size(), 8u);
}

// The whole export of a Flash page with a SCORM package, unpacked and run
// under an LMS run-time in Chromium: the movie starts the lesson and
// completes it when it reaches its end.
TEST(LmsPackage, PackageRunsUnderAScormRunTime) {
    SC_SKIP_WITHOUT_RUFFLE();
    // scorm-again is the npm library that plays the LMS. One of its scripts is enough to tell
    // whether it is installed.
    const fs::path scormAgain = fs::path(SC_TEST_NPM_DIR) / "node_modules/scorm-again/dist";
    if (!fs::exists(scormAgain / "scorm12.js"))
        GTEST_SKIP() << "scorm-again is not installed (scripts/setup)";
    for (const bool scorm2004 : {false, true}) {
        SampleProject sample;
        TKProject& p = *sample.project;
        p.settings().lmsData.enabled = true;
        p.settings().lmsData.manifest.scorm2004 = scorm2004;
        test::RecordingProgress progress;
        TMExport run(p, progress);
        ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
        ASSERT_EQ(run.outputs().size(), 1u);
        // Only the name is taken from the list and joined with the output folder, so the zip is
        // looked for where the export should leave it.
        const fs::path zip = fs::path(run.outputFolder()) / run.outputs()[0].filename();
        EXPECT_EQ(zip.filename(), scorm2004 ? "sample_scorm2004.zip" : "sample_scorm12.zip");
        EXPECT_EQ(runMediaTool("unzip", {"-t", q(zip)}).exitCode, 0);
        const fs::path unpacked = sample.dir / "unpacked";
        ASSERT_EQ(runMediaTool("unzip", {"-q", q(zip), "-d", q(unpacked)}).exitCode, 0);
        EXPECT_EQ(runMediaTool("xmllint", {"--noout", q(unpacked / "imsmanifest.xml")}).exitCode,
                  0);

        const fs::path job = sample.dir / "job.json";
        // The harness gets its whole job from this file. Its limit of 60000 ms is half the figure
        // given to runMediaTool below, which leaves it time to report a lesson that never
        // completes.
        QJsonObject o{{"package", q(unpacked)},
                      {"launch", "sample.html"},
                      {"version", scorm2004 ? "2004" : "1.2"},
                      {"scormAgain", q(scormAgain)},
                      {"chromium", q(test::ruffleSetup().chromium)},
                      {"timeoutMs", 60000}};
        writeText(job, QJsonDocument(o).toJson().toStdString());
        const fs::path harness = test::dataDir().parent_path() / "tools" / "lms_harness.mjs";
        // The flag makes the built-in WebSocket client available on Node releases that do not turn
        // it on by themselves.
        const auto r = runMediaTool(q(test::ruffleSetup().node),
                                    {"--experimental-websocket", q(harness), q(job)}, 120000);
        // Output that is not JSON gives an empty object, so a harness that broke down shows as ok
        // being false, with its output printed.
        const QJsonObject answer = QJsonDocument::fromJson(r.out).object();
        // Kept before the checks, so the log is there whichever of them fails. The version in the
        // name stops the second round from overwriting the first.
        test::keepArtifact(std::vector<uint8_t>(r.out.begin(), r.out.end()),
                           std::string("LmsPackage.run-time-log-") + (scorm2004 ? "2004" : "12") +
                               ".json");
        EXPECT_TRUE(answer.value("ok").toBool()) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(answer.value("status").toString(), "completed");
        const QStringList calls = answer.value("calls").toVariant().toStringList();
        // SCORM 1.2 puts LMS before its function names and SCORM 2004 does not. contains on a list
        // compares whole entries, so LMSInitialize cannot pass for Initialize.
        EXPECT_TRUE(calls.contains(scorm2004 ? "Initialize" : "LMSInitialize"))
            << r.out.toStdString();
        EXPECT_TRUE(calls.contains(scorm2004 ? "Commit" : "LMSCommit"));
        const QString log = answer.value("log").toVariant().toStringList().join("\n");
        // The log is joined into one string, so here contains looks for the name anywhere in the
        // text.
        EXPECT_TRUE(log.contains(scorm2004 ? "Initialize" : "LMSInitialize")) << log.toStdString();
    }
}

} // namespace
} // namespace sc
