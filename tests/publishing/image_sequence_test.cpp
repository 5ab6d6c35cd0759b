// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/image_sequence.h"

#include "../common_ui/qt_app.h"
#include "isolated_settings.h"
#include "media_probe.h"
#include "picture_canvas.h"
#include "publishing/export_run.h"
#include "publishing/page_templates.h"
#include "publishing/scene_steps.h"
#include "publishing/ui/export_form.h"
#include "publishing/ui/export_option_forms.h"
#include "publishing/ui/html_form.h"
#include "publishing_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::RecordingProgress;
using test::runMediaTool;
using test::SampleProject;

// Checks the export of a project as a series of pictures, with an optional HTML page that shows
// them. Scene changes are grouped into steps, a step gives one picture, and the page lists the
// pictures and scene notes in script arrays. Tests of the pictures alone call exportImageSequence;
// those of the page run TMExport, whose first output is the page when one is made. The page's
// style is chosen in the export options, and its text may come from the project, the user's folder
// or the shipped templates.
QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const fs::path& f : files)
        out.push_back(f.filename().string());
    return out;
}

// The sample with a second cursor motion on the first scene that starts in
// its last change, so that scene has two steps.
struct ImageSample {
    ImageSample() : sample(&canvas) {
        QImage pointer(4, 4, QImage::Format_ARGB32);
        pointer.fill(0xFF000000u);
        sample.scene(0).cursors().addGroup()->addPointWithBitmap(10, 10, pointer, 0, 0, 1.0f, 25.0);
        TKImagesOptions& o = sample.project->settings().imagesOptions;
        o.width = test::kSampleWidth;
        o.height = test::kSampleHeight;
        o.htmlFileName = "steps";
        sample.project->settings().exportFormat = export_format::kImages;
    }
    // Stands before sample because members are built in this order and destroyed in reverse:
    // sample is given the address of canvas, so canvas has to outlive it.
    test::PictureCanvas canvas;
    SampleProject sample;
};

TEST(SceneSteps, CaptionsOfOneChangeAreKeptInFrameOrder) {
    SampleProject sample;
    TKSlide& scene = sample.scene(0);
    TKStepList steps;
    // Steps keep the order in which their changes first came up; only the captions are sorted by
    // frame. Frame 25 opens the step of change 2, frames 5, 3 and 4 share another, and the empty
    // text of frame 4 adds no caption.
    addStep(steps, scene, 25, "later");
    addStep(steps, scene, 5, "second");
    addStep(steps, scene, 3, "first");
    addStep(steps, scene, 4, "");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].change, 2);
    ASSERT_EQ(steps[1].captions.size(), 2u);
    EXPECT_EQ(steps[1].captions[0].text, "first");
    EXPECT_EQ(steps[1].captions[1].text, "second");

    // Nothing of the chosen kinds: one step, the first frame.
    buildStepList(steps, scene, TKByteSet());
    // The list went in with two steps, so a size of one also shows that buildStepList clears what
    // it is given.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].change, 0);
}

TEST(ImageSequence, EveryPictureFormatPassesItsChecker) {
    struct Case {
        uint8_t format;
        const char* extension;
        QString tool;
        QStringList args;
    };
    // BMP has no outside checker here: its empty tool name selects a look at the first byte, the B
    // of the BM signature.
    for (const Case& c :
         {Case{0, ".bmp", "", {}}, Case{1, ".jpg", "jpeginfo", {"-c"}},
          Case{2, ".gif", "gifsicle", {"--info"}}, Case{3, ".png", "pngcheck", {}}}) {
        ImageSample s;
        s.sample.project->settings().imagesOptions.pictureFormat = c.format;
        s.sample.project->settings().imagesOptions.withHtml = false;
        RecordingProgress progress;
        std::vector<fs::path> outputs;
        ASSERT_TRUE(exportImageSequence(*s.sample.project, outputs, progress))
            << (progress.errors.empty() ? "" : progress.errors[0]);
        const std::string e = c.extension;
        // The number after the underscore counts steps within a scene: the pointer added by
        // ImageSample gives the first scene two, and the others have one.
        EXPECT_EQ(names(outputs), (std::vector<std::string>{"scene1_1" + e, "scene1_2" + e,
                                                            "scene2_1" + e, "scene3_1" + e}));
        for (const fs::path& file : outputs) {
            if (c.tool.isEmpty()) {
                EXPECT_EQ(test::readFile(file).at(0), 'B');
            } else {
                const auto r = runMediaTool(c.tool, c.args + QStringList{q(file)});
                EXPECT_EQ(r.exitCode, 0) << file << r.out.toStdString() << r.err.toStdString();
            }
            QImage back(q(file));
            ASSERT_FALSE(back.isNull()) << file;
            EXPECT_EQ(back.size(), QSize(test::kSampleWidth, test::kSampleHeight));
        }
        // The two steps of the first scene show its first and last change.
        const QImage first(q(outputs[0])), last(q(outputs[1]));
        // Thresholds instead of exact colours, since JPEG is lossy and GIF has a limited palette.
        EXPECT_GT(qRed(first.pixel(30, 30)), 200);
        EXPECT_GT(qRed(last.pixel(150, 30)), 200);
        EXPECT_LT(qGreen(first.pixel(150, 30)), 100) << "the box has not arrived there";
        EXPECT_EQ(progress.bars.back(), 100);
    }
}

TEST(ImageSequence, ScenesOfOneNameGetDistinctPictures) {
    ImageSample s;
    TKImagesOptions& o = s.sample.project->settings().imagesOptions;
    o.fileNameMethod = 1;
    o.withHtml = false;
    o.pictureFormat = 3;
    s.sample.scene(1).setName("Intro");
    s.sample.scene(2).setName("intro");
    s.sample.scene(0).setName("Intro (2)");
    RecordingProgress progress;
    std::vector<fs::path> outputs;
    ASSERT_TRUE(exportImageSequence(*s.sample.project, outputs, progress));
    // Names are compared without regard to case, as files that differ only in case would overwrite
    // each other on some file systems. The third scene's intro clashes with Intro, and intro (2)
    // clashes with the first scene's own name, so it becomes intro (3) and keeps its lower case.
    EXPECT_EQ(names(outputs), (std::vector<std::string>{"Intro (2)_1.png", "Intro (2)_2.png",
                                                        "Intro_1.png", "intro (3)_1.png"}));
}

TEST(ImageSequence, NotesCannotBreakThePageScript) {
    ImageSample s;
    s.sample.project->settings().imagesOptions.pictureFormat = 3;
    // Each part of the note tests one rule: double quotes become single ones, CR LF becomes a br
    // tag, the backslash is kept by escaping it, and the lone LF stays a line break. A raw closing
    // script tag would end the script element in the browser.
    s.sample.scene(0).setNote("Say \"hi\"\r\nC:\\path </script><script>alert(1)</script>\nend");
    RecordingProgress progress;
    TMExport run(*s.sample.project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    ASSERT_EQ(run.outputs().size(), 5u);
    EXPECT_EQ(run.outputs()[0].filename(), "steps.html") << "the page comes first";
    const std::vector<uint8_t> bytes = test::readFile(run.outputs()[0]);
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);

    // The page's arrays as a script engine reads them.
    const size_t from = page.find("var FRAME_IMG");
    // The cut ends at the first closing tag after the arrays, so a raw one from the note would
    // shorten the script and make node fail.
    const size_t to = page.find("</script>", from);
    ASSERT_NE(from, std::string::npos);
    const QString script = QString::fromStdString(page.substr(from, to - from)) +
                           "\nprocess.stdout.write(JSON.stringify([FRAME_IMG, FRAME_NOTE]));";
    const auto r = runMediaTool("node", {"-e", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Both pictures of the first scene carry its note; scenes without one still get an empty
    // string, which keeps the two arrays the same length.
    EXPECT_EQ(r.out.toStdString(),
              "[[\"scene1_1.png\",\"scene1_2.png\",\"scene2_1.png\",\"scene3_1.png\"],"
              "[\"Say 'hi'<br/>C:\\\\path </script><script>alert(1)</script>\\nend\","
              "\"Say 'hi'<br/>C:\\\\path </script><script>alert(1)</script>\\nend\",\"\",\"\"]]");
    EXPECT_NE(page.find("<title>Sample movie</title>"), std::string::npos);
    EXPECT_NE(page.find("Built with Show Crafter 11.00</a>"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(run.outputFolder()) / "scene3_1.png"));
}

TEST(ImageSequence, CancelStopsWithoutAnErrorLine) {
    ImageSample s;
    RecordingProgress progress;
    progress.cancelAfter = 1;
    std::vector<fs::path> outputs;
    EXPECT_FALSE(exportImageSequence(*s.sample.project, outputs, progress));
    // A cancel returns false just as a failure does; the empty error list is what tells the two
    // apart.
    EXPECT_TRUE(progress.errors.empty());
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_FALSE(fs::exists(s.sample.work / "steps.html"));
}

// Edits the style in the HTML code editor that "HTML Code" opens: `edit`
// turns the shown text into the new one, then Ok.
void editStyleThroughDialog(TImageHtmlOptions& page,
                            const std::function<QString(const QString&)>& edit) {
    // The edit is queued before the click because the click does not return until the editor is
    // closed; the timer fires inside the dialog's own event loop. That also keeps the arguments
    // captured by reference alive while the lambda runs.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* html = qobject_cast<THTMLForm*>(w); html && html->isVisible()) {
                html->editor()->setPlainText(edit(html->editor()->toPlainText()));
                html->okButton()->click();
            }
    });
    page.htmlCode()->click();
}

TEST(ImageSequence, TheStyleChosenAndEditedInTheExportOptionsMakesThePage) {
    test::application();
    test::IsolatedSettings settings;
    ImageSample s;
    TKProject& project = *s.sample.project;
    {
        TExportForm form(project, settings.profiles);
        form.selectFormat(export_format::kImages, 0);
        TImageHtmlOptions& page = *form.imageHtml();
        // The styles of the templates folder, not the Flash page's template.
        QStringList listed;
        for (int i = 0; i < page.style()->count(); ++i)
            listed << page.style()->itemText(i);
        EXPECT_EQ(listed, (QStringList{"All images in one page", "One image per page"}));
        // The list shows a capitalized title, while the stored style is the lower-case file name
        // without its extension.
        EXPECT_EQ(page.chosenStyle(), "one image per page") << "the stored style";
        page.withHtml()->setChecked(false);
        EXPECT_FALSE(page.htmlCode()->isEnabled());
        // Switched on again because Qt ignores a click on a disabled button, and the editor would
        // not open.
        page.withHtml()->setChecked(true);
        page.style()->setCurrentIndex(0);
        page.fileName()->setText("guide");
        editStyleThroughDialog(page, [](QString text) {
            return text.replace("<body>", "<body><p id=\"ours\">our intro</p>");
        });
        // Nothing reaches the project before Ok.
        EXPECT_FALSE(fs::exists(ownImageStyle(project, "all images in one page")));
        // Finishing the form is what moves the style, file name and edited text into the project.
        // The form is gone before the export, so the checks below see only what was stored.
        form.finish(false);
    }
    const TKImagesOptions& o = project.settings().imagesOptions;
    EXPECT_EQ(o.htmlTemplate, "all images in one page");
    EXPECT_EQ(o.htmlFileName, "guide");
    EXPECT_TRUE(fs::exists(ownImageStyle(project, "all images in one page")));

    RecordingProgress progress;
    TMExport run(project, progress);
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors[0]);
    ASSERT_FALSE(run.outputs().empty());
    EXPECT_EQ(run.outputs()[0].filename(), "guide.html");
    const std::string written = test::readText(run.outputs()[0]);
    EXPECT_NE(written.find("<p id=\"ours\">our intro</p>"), std::string::npos);
    EXPECT_NE(written.find("var FRAME_IMG = new Array (\"scene1_1.gif\""), std::string::npos);
    EXPECT_NE(written.find("<title>Sample movie</title>"), std::string::npos);

    // Back to the default text: the project's copy goes; without the page
    // option no page is written.
    {
        TExportForm form(project, settings.profiles);
        TImageHtmlOptions& page = *form.imageHtml();
        EXPECT_EQ(page.chosenStyle(), "all images in one page");
        EXPECT_EQ(page.fileName()->text(), "guide");
        // Read while the project still has its edited copy, so this has to return the text beneath
        // it. Handing that text back in the editor is what makes finishing the form drop the copy.
        const std::string standard = *defaultImageStyleText(project, "all images in one page");
        editStyleThroughDialog(page,
                               [&](const QString&) { return QString::fromStdString(standard); });
        page.withHtml()->setChecked(false);
        form.finish(false);
    }
    EXPECT_FALSE(fs::exists(ownImageStyle(project, "all images in one page")));
    RecordingProgress again;
    TMExport plain(project, again);
    ASSERT_TRUE(plain.run()) << (again.errors.empty() ? "" : again.errors[0]);
    for (const fs::path& file : plain.outputs())
        EXPECT_NE(file.extension(), ".html") << file;
}

TEST(ImageSequence, ASetDefaultStyleGoesToTheUsersFolderAndIsPreferred) {
    test::TempDir home;
    std::string saved = ucommon().appDataFolder;
    // This folder is one value for the whole process. It points to a temporary folder before the
    // sample is made, so the user's style is written there and not into a real home.
    ucommon().appDataFolder = home.path().string() + "/";
    ImageSample s;
    TKProject& project = *s.sample.project;
    const fs::path shipped =
        fs::path(project.context().folders().htmlTemplatesFolder) / "one image per page.html";
    const std::string before = test::readText(shipped);
    ASSERT_TRUE(setUserImageStyle(project, "one image per page", "<!--IMAGE FILES-->mine"));
    EXPECT_EQ(test::readText(shipped), before) << "the program's data stays as shipped";
    // The shipped style of the same name still exists, so getting this text shows that the user's
    // copy is looked up first.
    EXPECT_EQ(imageStyleText(project, "one image per page").value_or(""), "<!--IMAGE FILES-->mine");
    // A style name never leaves its folder.
    const Status escaped = setOwnImageStyle(project, "../escape", "x");
    EXPECT_FALSE(escaped);
    EXPECT_EQ(escaped.kind(), ErrorKind::Malformed);
    // Reading keeps the same rule as writing: a name that climbs out of the folder yields no text.
    EXPECT_FALSE(imageStyleText(project, "../one image per page"));
    // Later tests in this process read the same value, and the temporary folder goes away with
    // home.
    ucommon().appDataFolder = saved;
}

} // namespace
} // namespace sc
