// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded terminal text in the scene editor of the main window: a take
// typed into a real frame store (changed-rectangle records over a key
// record), shown where the editor lays it out, with the timeline shown and
// hidden, scaled down and 1:1, against the recorded pixels.
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "model/slide.h"
#include "recorded_text.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A take of a terminal filling the whole movie, typed one character every
// third frame.
void writeTake(const fs::path& work, const fs::path& file, const test::Terminal& terminal) {
    // A failed ASSERT_ in this helper leaves only the helper, so open() still goes on to load
    // whatever was written.
    auto project = test::makeProject(work, file);
    project->rename("Take");
    project->settings().width = terminal.width;
    project->settings().height = terminal.height;
    std::unique_ptr<TKSlide> slide = project->newSlide("Scene 1");
    TKFMFile& fm = slide->frames();
    const size_t n = terminal.characters();
    // The loop includes both ends: the picture with nothing typed goes in at 1, and the one with k
    // characters at 1 + 3k. A take of n characters therefore holds n + 1 pictures, the last at 3n
    // + 1.
    for (size_t typed = 0; typed <= n; ++typed)
        ASSERT_TRUE(test::isOk(fm.addFrame(terminal.picture(typed), TKFrameRecord::kFormatRaw,
                                1.0 + double(typed) * 3)));
    // This reaches 29 past the last picture, which leaves room for the playhead that open() sets
    // to 3n + 10.
    fm.setLength(int(n) * 3 + 30);
    slide->transformation().clear();
    // Ownership moves to the project here and slide is null afterwards, so the frames and the
    // length have to be filled in before this.
    project->slides().append(std::move(slide));
    ASSERT_TRUE(test::isOk(project->saveToFile()));
    project->cleanup();
}

// Gives each test a main window of its own with the commands wired. open() writes a take to disk
// and loads it through the window as a movie file, and shown() grabs what the canvas then
// displays, so a test compares the whole way from stored frames to screen pixels.
class RecordedTextInTheEditor : public ::testing::Test {
protected:
    void SetUp() override {
        test::shellApp();
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        // The takes are measured against the canvas as wide as the window
        // allows: the timeline's side panel stays closed.
        programSettings().setTimelineSidePanelVisible(false);
        // Comes after the setting is changed and before the window is shown, so that the canvas is
        // measured with the side panel already closed.
        window->updatePanels();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // GoogleTest runs this even when SetUp() failed, hence the check for a null window. Clearing
    // the modified flag keeps closeProject() from asking about unsaved changes, which would block
    // the test. The command and panel tables are shared by the whole process, so they are reset to
    // defaults, after the window is gone.
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
        shellCommands() = ShellCommands();
        shellPanelFactories() = ShellPanelFactories();
    }

    // Opens the take and moves the playhead past its last key stroke.
    void open(const test::Terminal& terminal) {
        // The counter is raised here and read again in the next line, so a second take in the same
        // test gets Take2.psc and made2 and does not meet the files of the first.
        const fs::path file = dir / ("Take" + std::to_string(++m_takes) + ".psc");
        writeTake(dir / ("made" + std::to_string(m_takes)), file, terminal);
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
        ASSERT_NE(window->currentSlide(), nullptr);
        // With 40 characters the last picture is at 121, the playhead goes to 130 and the take
        // ends at 150, so the complete text is on show.
        window->timeline().setPlayhead(int(terminal.characters()) * 3 + 10);
        window->projects().repaint();
        QTest::qWait(200);
    }

    // The wait runs the event loop so that pending repaints happen before the grab. The conversion
    // gives the comparisons one pixel format, whatever the framebuffer delivers.
    QImage shown() {
        QTest::qWait(100);
        return window->canvas()->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    }

    // Declared before the window and so destroyed after it.
    test::TempDir dir;
    std::unique_ptr<TMainForm> window;
    int m_takes = 0;
};

// Larger than the canvas of the maximized window, which the test using it relies on: its display
// scale has to stay below 1.
const test::Terminal kFullScreen{1920,
                                 1080,
                                 {460, 380},
                                 {"root@vm:/tmp/cv# ls -la /tmp/h-us",
                                  "ls: cannot access '/tmp/h-us': No such file or directory",
                                  "root@vm:/tmp/cv# echo second take", "second take",
                                  "root@vm:/tmp/cv# echo 27 done", "27 done", "root@vm:/tmp/cv# "}};

// Runs the same comparison twice, first with the timeline shown and then with it hidden. The
// expected view is computed anew in each pass, because the scale and the canvas size both change
// with the layout.
TEST_F(RecordedTextInTheEditor, AFullScreenTakeShowsItsTextScaledDownWithTheTimelineShownOrHidden) {
    open(kFullScreen);
    const QImage recorded = kFullScreen.picture(kFullScreen.characters());
    // Two pixels more on each side, so that the rim round the letters is compared as well.
    const QRect text = kFullScreen.textArea().adjusted(-2, -2, 2, 2);
    T3DScene* canvas = window->canvas();
    auto* timelineSwitch = window->findChild<QWidget*>(QStringLiteral("shLayoutTimeline"));
    ASSERT_NE(timelineSwitch, nullptr);
    float scales[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            QTest::mouseClick(timelineSwitch, Qt::LeftButton);
            QTest::qWait(300);
        }
        const float s = canvas->displayScale();
        scales[pass] = s;
        ASSERT_LT(s, 1.0f) << "the scene is larger than the canvas";
        const QImage got = shown();
        const test::ExpectedView want = test::expectedView(
            recorded, text, s, canvas->getRenderWidth(), canvas->getRenderHeight(), got.size());
        // The limits complement each other: text that is shifted or blurred raises the mean, while
        // a few wrong pixels hardly move the mean but show up in the worst error.
        const auto [mean, worst] = test::pictureError(got, want.picture, want.text);
        const std::string name = std::string("editor_recorded_text_") +
                                 (pass == 0 ? "timeline" : "no_timeline") + ".png";
        // The folder lasts for one pass, so the picture is handed to keepArtifact() while it still
        // exists. That happens before the limits are checked, so a failing picture is kept too.
        test::TempDir shots;
        got.copy(want.text).save(QString::fromStdString((shots / name).string()));
        test::keepArtifact(shots / name, name);
        EXPECT_LT(mean, 4.0) << "scale " << s;
        EXPECT_LT(worst, 90) << "scale " << s;
    }
    EXPECT_GT(scales[1], scales[0]) << "hiding the timeline gives the canvas more room";
    // The second click on the toggle brings the timeline back.
    QTest::mouseClick(timelineSwitch, Qt::LeftButton);
}

// At a scale of exactly 1 nothing is resampled, so the check can ask for equal pixels instead of a
// small error.
TEST_F(RecordedTextInTheEditor, ATakeSmallerThanTheCanvasShowsEveryRecordedPixel) {
    // Sizes of both parities, so that the margins round the take in the
    // canvas are odd one way or the other.
    int oddMargins = 0;
    for (const QSize size : {QSize(801, 499), QSize(802, 500)}) {
        const test::Terminal small{
            size.width(),
            size.height(),
            {200, 250},
            {"root@vm:/tmp/cv# echo second take", "second take", "root@vm:/tmp/cv# "}};
        // Does nothing in the first round. In the second it closes the previous take, so that one
        // movie is open at a time.
        while (window->projects().count() > 0) {
            window->projects().getCurrent()->setModified(false);
            window->closeProject();
        }
        open(small);
        T3DScene* canvas = window->canvas();
        ASSERT_EQ(canvas->displayScale(), 1.0f);
        // Counts the odd margins, horizontal and vertical. In a canvas of 1100 x 601 the first
        // size leaves 299 and 102, the second 298 and 101, which makes one odd margin for each.
        oddMargins += (canvas->width() - size.width()) % 2 + (canvas->height() - size.height()) % 2;
        const QImage got = shown();
        const QImage recorded = small.picture(small.characters());
        // Inside the recording's see-through outer ring, every pixel as
        // recorded.
        const QRect inner = recorded.rect().adjusted(1, 1, -1, -1);
        // The division rounds down: a margin of 299 puts 149 pixels on the left and 150 on the
        // right. The canvas has to round the same way, or the whole picture is off by one pixel.
        const QPoint at((canvas->getRenderWidth() - small.width) / 2,
                        (canvas->getRenderHeight() - small.height) / 2);
        // QImage::copy() fills whatever lies outside the image with blank pixels, so a rectangle
        // reaching over the edge would turn up as a misleading colour difference.
        ASSERT_TRUE(got.rect().contains(inner.translated(at)));
        // RGB32 drops the alpha channel, which leaves the colours to be compared.
        EXPECT_EQ(got.copy(inner.translated(at)).convertToFormat(QImage::Format_RGB32),
                  recorded.copy(inner).convertToFormat(QImage::Format_RGB32))
            << size.width() << " x " << size.height() << " in " << canvas->width() << " x "
            << canvas->height();
    }
    // The two widths differ by one, so exactly one of them leaves an odd margin in a canvas of
    // whatever width, and the same goes for the heights. The sum is 2 as long as the canvas keeps
    // its size between the rounds and is not smaller than the take.
    EXPECT_EQ(oddMargins, 2);
}

} // namespace
} // namespace sc
