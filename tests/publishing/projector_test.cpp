// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sibling_program.h"
#include "publishing/export_run.h"
#include "publishing/projector_layout.h"
#include "publishing/projector_writer.h"
#include "publishing_test_support.h"

#include <QImage>
#include <QProcess>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::SampleProject;

// Tests that an export can join a projector program, its description texts and an SWF into one
// executable. The low-level tests call projectorField and writeProjector directly and compare
// fields, error messages and the absence of output. The others build a StandaloneExport, which
// runs a whole export of the sample project in its constructor, and then examine the files it
// left. They compare bytes, run the result with --texts and, inside a private X session, start it
// and count screen pixels until the first scene shows.
fs::path projectorProgram() {
    return siblingProgramPath(kProjectorProgram);
}

// What a program prints on stdout; empty when it does not finish.
std::string runAndRead(const QString& program, const QStringList& arguments) {
    // A program that fails to start, crashes or takes over 30 seconds gives an empty string, which
    // matches none of the texts expected below. The exit code is not looked at, so output printed
    // before a nonzero exit is still returned.
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return p.readAllStandardOutput().toStdString();
}

// Builds the expected field by hand, low byte first, so the comparison does not lean on the code
// under test. For example, U+00FC becomes FC 00. Bytes after the text stay zero. The text must
// fit, 2 * text.size() <= bytes, because the loop does not check.
std::vector<uint8_t> u16le(std::u16string_view text, size_t bytes) {
    std::vector<uint8_t> field(bytes, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        field[2 * i] = uint8_t(text[i] & 0xFF);
        field[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return field;
}

TEST(ProjectorWriter, TextsAreCutAndPaddedToTheirFields) {
    struct Case {
        std::string text;
        size_t chars;
        std::u16string expected;
    };
    // Field lengths count UTF-16 units, not UTF-8 bytes. The literal with the umlaut is split
    // before its "e" because a hex escape takes in every hex digit that follows, and "e" is one.
    // In the last case 41 letters and a pair need 43 units, so the 42nd unit stays zero.
    const Case cases[] = {
        {"", 42, u""},
        {"Title", 42, u"Title"},
        {std::string(50, 'x'), 42, std::u16string(42, u'x')},
        {std::string(120, 'd'), 109, std::u16string(109, u'd')},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         42, u"Gr\u00FC\u00DFe"},
        // A pair of surrogates that does not fit whole is left out.
        {std::string(41, 'a') + "\xF0\x9F\x98\x80", 42, std::u16string(41, u'a')},
    };
    // Two bytes per unit make 84 bytes for 42 characters. Whole vectors are compared, so the
    // length and the zero padding are checked along with the text.
    for (const Case& c : cases)
        EXPECT_EQ(projectorField(c.text, c.chars), u16le(c.expected, c.chars * 2)) << c.text;
}

TEST(ProjectorWriter, ProgramWithoutItsMarkersIsRefused) {
    test::TempDir dir;
    // The movie exists in each stub case, so a missing movie cannot be the cause of the refusal.
    test::writeFile(dir / "movie.swf", {'F', 'W', 'S', 10});
    std::vector<uint8_t> program = test::readFile(projectorProgram());
    // Both damaged variants are made from these bytes, so the test stops here if the program could
    // not be read.
    ASSERT_FALSE(program.empty());

    // A foreign program, one marker missing, one marker twice.
    std::vector<uint8_t> missing = program, twice = program;
    // Overwriting the marker's first byte spoils the match without moving anything else or
    // changing the program's size.
    const auto& m = projector::kDescriptionMarker;
    auto at = std::search(missing.begin(), missing.end(), m.begin(), m.end());
    // Must be fatal: the next statement writes through the iterator, which would be past the end
    // if nothing was found.
    ASSERT_NE(at, missing.end());
    *at = 'X';
    // The second marker gets a full field of zero bytes behind it, so this variant has a complete
    // duplicate and not one cut off by the end of the file.
    twice.insert(twice.end(), m.begin(), m.end());
    twice.resize(twice.size() + projector::kDescriptionBytes);
    const std::pair<const char*, std::vector<uint8_t>> stubs[] = {
        {"foreign", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0}}, {"missing", missing}, {"twice", twice}};
    for (const auto& [name, bytes] : stubs) {
        test::writeFile(dir / name, bytes);
        fs::path out = dir / (std::string("out-") + name);
        const auto written =
            writeProjector(dir / name, dir / "movie.swf", {"T", "C", "D", "N"}, out);
        EXPECT_FALSE(written) << name;
        EXPECT_NE(written.message().find("no marked fields"), std::string::npos)
            << written.message();
        // A refusal must not leave an output file behind, not even a partial one.
        EXPECT_FALSE(fs::exists(out)) << name;
    }
    fs::path out = dir / "out";
    // The message carries the bare file name without its folder. The movie exists here, so the
    // program is the only missing input.
    EXPECT_EQ(writeProjector(dir / "absent", dir / "movie.swf", {}, out).message(),
              "Cannot open absent file.");
    out = dir / "out";
    // Now the program is the real one and the movie is absent, which leads to the message about
    // the movie.
    EXPECT_EQ(writeProjector(projectorProgram(), dir / "none.swf", {}, out).message(),
              "Cannot open none.swf file.");
}

// Standalone export of the sample project, copied into the output folder.
struct StandaloneExport {
    // The settings are filled in before run.run(), the last step of the constructor, so a test can
    // only inspect a finished export. Check ok before relying on the files. The value of system
    // decides whether autorun.inf is written: 0 gives one and 1 does not, though autorun is true
    // for both.
    explicit StandaloneExport(uint8_t system = 0) {
        TKProjectSettings& s = sample.project->settings();
        s.exportFormat = export_format::kStandalone;
        s.projectorOptions.fileName = "Sample tour";
        s.projectorOptions.titleBar = "Sample title";
        s.projectorOptions.system = system;
        s.projectorOptions.autorun = true;
        s.company = "Example Company";
        s.description = "A tour of the sample";
        ok = run.run();
    }
    // Looks in the output folder, whereas run.outputs() lists the files under the work folder.
    fs::path copied(const std::string& name) const { return fs::path(run.outputFolder()) / name; }

    // The declaration order matters: run is constructed from the project and progress, so both
    // must come before it. They also outlive it, since members are destroyed in reverse order.
    SampleProject sample;
    RecordingProgress progress;
    TMExport run{*sample.project, progress};
    bool ok = false;
};

TEST(ProjectorExport, WritesTheProgramTextsMovieAndTrailer) {
    StandaloneExport e;
    ASSERT_TRUE(e.ok) << (e.progress.errors.empty() ? "" : e.progress.errors[0]);
    EXPECT_EQ(e.progress.tasks[0], "Sample tour.exe");
    EXPECT_TRUE(std::find(e.progress.tasks.begin(), e.progress.tasks.end(), "autorun.inf") !=
                e.progress.tasks.end());
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    ASSERT_EQ(e.run.outputs(), (std::vector<fs::path>{e.sample.work / "Sample tour.exe",
                                                      e.sample.work / "autorun.inf"}));
    const fs::path exe = e.copied("Sample tour.exe");
    // The copy may be run.
    EXPECT_EQ(test::modeOf(exe) & 0111, 0111u);

    // The trailer as `tail` and `od` read it: the magic, then the SWF's length.
    const std::vector<uint8_t> swf = test::readFile(e.sample.work / "Sample tour.swf");
    // Keeps the size and content checks below from passing on a missing or nearly empty movie.
    ASSERT_GT(swf.size(), 100u);
    char expected[64];
    // od prints the last eight bytes as two 32-bit hex words in the host's byte order. An SWF of
    // 5000 bytes would give " fa123456 00001388".
    std::snprintf(expected, sizeof expected, " fa123456 %08zx\n", swf.size());
    // The argument after the sh -c script becomes $0, which passes the path without building it
    // into the script. The quotes are needed because the file name contains a space.
    EXPECT_EQ(runAndRead("sh", {"-c", "tail -c 8 \"$0\" | od -An -tx4", exe.c_str()}), expected);
    // Program, then the SWF unchanged, then the trailer.
    const std::vector<uint8_t> bytes = test::readFile(exe);
    const size_t programSize = size_t(fs::file_size(projectorProgram()));
    // The 8 is the trailer's two 4-byte words. A wrong size must stop the test, because the
    // comparison after it reads swf.size() bytes from the offset programSize.
    ASSERT_EQ(bytes.size(), programSize + swf.size() + 8);
    EXPECT_TRUE(std::equal(swf.begin(), swf.end(), bytes.begin() + long(programSize)));
    test::keepArtifact(exe, "Sample tour.exe");

    // The projector reads the texts back from its own fields.
    EXPECT_EQ(runAndRead(QString::fromStdString(exe.string()), {"--texts"}),
              "patched=1\ntitle=Sample title\ncompany=Example Company\nname=Sample movie\n"
              "description=A tour of the sample\n");
    // The program before export reports patched=0 and empty texts, which shows that the values
    // above were put there by the export.
    EXPECT_EQ(runAndRead(QString::fromStdString(projectorProgram().string()), {"--texts"}),
              "patched=0\ntitle=\ncompany=\nname=\ndescription=\n");

    // The file is compared whole, including the CRLF line ends. The program name is written with
    // its space and without quotes.
    const std::vector<uint8_t> autorun = test::readFile(e.copied("autorun.inf"));
    EXPECT_EQ(std::string(autorun.begin(), autorun.end()),
              "[autorun]\r\nopen=Sample tour.exe\r\nicon=Sample tour.exe\r\n");
}

TEST(ProjectorExport, OnlyAWindowsProjectorGetsAnAutorunFile) {
    // Only the system value differs from the test above. The program keeps its .exe name, but
    // autorun.inf is neither listed nor copied.
    StandaloneExport e(1);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.run.outputs(), (std::vector<fs::path>{e.sample.work / "Sample tour.exe"}));
    EXPECT_FALSE(fs::exists(e.copied("autorun.inf")));
}

// How many pixels of the whole screen are within 12 of the colour in each
// channel; the screen is kept as a picture in *shot.
int pixelsNear(QRgb colour, QImage* shot) {
    // Without a display the count is 0 and *shot is left as it was, so a caller sees this as "not
    // shown yet".
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // An image of the root window takes in the windows visible on it, so the projector's position
    // need not be known. The call can return null, and the count then stays 0.
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    int count = 0;
    if (image) {
        *shot = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                // Takes the pixel value as 0xRRGGBB, which requires a screen with 8 bits per
                // channel and red on top. The alpha bits are set to make it an opaque QRgb.
                const QRgb p = QRgb(XGetPixel(image, x, y)) | 0xFF000000u;
                shot->setPixel(x, y, p);
                // Adds 1 when all three channels are close enough. For the first scene, 200, 40,
                // 40, that means red from 188 to 212 and green and blue from 28 to 52.
                count += std::abs(qRed(p) - qRed(colour)) <= 12 &&
                         std::abs(qGreen(p) - qGreen(colour)) <= 12 &&
                         std::abs(qBlue(p) - qBlue(colour)) <= 12;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return count;
}

// Runs only in the private X session of tests/tools/with_xvfb.sh.
TEST(ProjectorProgram, PlaysItsOwnMovieInAWindow) {
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
        GTEST_SKIP() << "needs the X session of with_xvfb.sh";
    StandaloneExport e;
    ASSERT_TRUE(e.ok);
    // Started from somewhere else under another name: the movie comes from
    // the file itself.
    test::TempDir elsewhere;
    const fs::path exe = elsewhere / "tour";
    fs::copy_file(e.copied("Sample tour.exe"), exe);
    fs::permissions(exe, fs::perms::owner_all);

    QProcess projector;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces any platform plugin named in the inherited environment, since the pixel count needs
    // a real X window.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    projector.setProcessEnvironment(env);
    projector.setProcessChannelMode(QProcess::ForwardedChannels);
    projector.start(QString::fromStdString(exe.string()), {});
    ASSERT_TRUE(projector.waitForStarted(10000));

    // The first scene's picture fills the stage once the movie plays.
    const QRgb scene = test::sampleSceneColour(0);
    // Half of 320 x 240 is 38400 pixels. The other half leaves room for what covers the
    // background, such as the white square of 1600 pixels, the box and the cursor.
    const int wanted = test::kSampleWidth * test::kSampleHeight / 2;
    QImage shot;
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // The count is assigned inside the condition, so after the loop seen holds the last
    // measurement, whether it reached the goal or time ran out.
    while (projector.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline &&
           (seen = pixelsNear(scene, &shot)) < wanted)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The last picture is kept on success as well as on failure. It is null if no screen image
    // could be taken.
    if (!shot.isNull())
        shot.save(QString::fromStdString((test::artifactsDir() / "projector-window.png").string()));
    EXPECT_GE(seen, wanted) << "the projector's window never showed the movie";
    EXPECT_EQ(projector.state(), QProcess::Running);
    projector.terminate();
    // Asks the program to quit first and kills it only after ten seconds. The last wait lets a
    // killed process end before the temporary folder holding its executable goes away.
    if (!projector.waitForFinished(10000))
        projector.kill();
    projector.waitForFinished(10000);
}

} // namespace
} // namespace sc
