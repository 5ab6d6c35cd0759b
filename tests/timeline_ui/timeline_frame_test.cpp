// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/timeline_painter.h"
#include "timeline_ui_support.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace sc {
namespace {

using test::TimelineScene;

// Checks what the timeline view draws and how its body answers the mouse. ShownFrame shows a view
// with a scene bound to it and turns item rectangles from the editor into points to click or to
// sample. Colours are read from a rendered image of the body, with alpha forced to opaque so that
// they compare equal to qRgb values. The tests that depend on a real window system are grouped in
// a fixture of their own and are skipped outside an X session started for them.
QRgb at(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

// A view of 900 x 300 with the scene bound and the body laid out.
struct ShownFrame {
    explicit ShownFrame(TimelineScene& scene) {
        frame.resize(900, 300);
        frame.show();
        // Handles the events of the resize and the show first, so that the body has its size when
        // the scene is attached.
        QCoreApplication::processEvents();
        scene.binding.attach(frame.timeline());
        // Lets anything that attaching has queued run before a test reads rectangles or pixels.
        QCoreApplication::processEvents();
    }
    // The middle of the item's bar in body pixels.
    QPoint barMiddle(int index) {
        // Asked anew at each call, as the rectangle changes with the zoom, the scrolling and the
        // item's frames.
        const PixelRect r = frame.editor().getItemRect(index, true);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A point of the bar's fill, clear of its glyph and name.
    QPoint barFill(int index) {
        const PixelRect r = frame.editor().getItemRect(index, true);
        return QPoint(r.right - 6, (r.top + r.bottom) / 2);
    }
    // Stands before the frame, which as a widget needs the application when it is built.
    QApplication& app = test::application();
    TKTimelineFrame frame;
};

TEST(TimelineFrame, BarsRulerAndTheSceneEndHaveTheirColours) {
    TimelineScene scene;
    ShownFrame shown(scene);
    const QImage body = shown.frame.renderBody();
    ASSERT_GT(body.width(), 600);
    EXPECT_EQ(at(body, 501, 2), qRgb(74, 74, 74)) << "ruler";
    const QPoint unselected = shown.barFill(0);
    // The second bar is the one that the scene selects when it is built.
    const QPoint selected = shown.barFill(1);
    EXPECT_EQ(at(body, unselected.x(), unselected.y()), qRgb(83, 83, 83));
    EXPECT_EQ(at(body, selected.x(), selected.y()), qRgb(0, 105, 155));
    // Past the scene end (360 frames at zoom 2) the tracks are light grey.
    EXPECT_EQ(at(body, 2 * 360 + 40, 120), qRgb(245, 245, 245));
    EXPECT_EQ(at(body, 2 * 360, 120), qRgb(112, 112, 112)) << "the end line";
    // The row band between bars, and the Changes strip.
    EXPECT_EQ(at(body, 2 * 180, 32), qRgb(180, 180, 180));
}

TEST(TimelineFrame, RulerLabelsFollowTheZoom) {
    struct Case {
        int seconds, zoom;
        const char* text;
    };
    // At zoom 1 the label drops its units, so 65 seconds read 1:5 without a leading zero. From
    // zoom 2 on there is room for 1m5s.
    for (const Case& c : {Case{7, 1, "7"}, Case{7, 2, "7s"}, Case{65, 1, "1:5"}, Case{65, 2, "1m5s"},
                          Case{65, 4, "1m5s"}, Case{0, 2, "0s"}})
        EXPECT_EQ(TKTimelinePainter::rulerLabel(c.seconds, c.zoom).toStdString(), c.text);
}

TEST(TimelineFrame, ToolbarShowsThePlayheadAndTheTimes) {
    TimelineScene scene;
    ShownFrame shown(scene);
    TKTimeline& t = shown.frame.timeline();
    t.setPlayhead(31);
    // Frame 1 is time zero, so frame 31 is 30 frames in, one second at 30 frames a second.
    EXPECT_EQ(shown.frame.playheadText().toStdString(), "00:01.000");
    t.clearSelection();
    shown.frame.toolbarChanged();
    EXPECT_EQ(shown.frame.timePanelText().toStdString(), "00:12.000") << "the scene length";
    t.setSelection(30, 90);
    shown.frame.toolbarChanged();
    EXPECT_TRUE(shown.frame.selectionPanelVisible());
    // 30 to 90 are 60 frames, as the end frame is not counted, which makes two seconds.
    EXPECT_EQ(shown.frame.timePanelText().toStdString(), "00:02.000");
}

TEST(TimelineFrame, ASceneFreedWhileShownLeavesTheViewUnbound) {
    auto scene = std::make_unique<TimelineScene>();
    // The view is declared after the pointer but outlives the scene, which is freed by hand below.
    ShownFrame shown(*scene);
    ASSERT_TRUE(shown.frame.timeline().active());
    // Frees the slide and its binding together while the view still shows them.
    scene.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.frame.timeline().active());
    // Neither this call nor the repaint has a result to compare. They must get through without
    // reaching for the freed scene.
    shown.frame.toolbarChanged();
    shown.frame.repaint();
}

TEST(TimelineFrame, LeftPressWithTheBodysMouseSelectsTheBar) {
    TimelineScene scene;
    ShownFrame shown(scene);
    const QPoint bar = shown.barMiddle(0);
    QTest::mouseClick(shown.frame.body(), Qt::LeftButton, Qt::NoModifier, bar);
    EXPECT_TRUE(scene.first->selected());
    EXPECT_FALSE(scene.second->selected());
    // The click lands near frame 55, but the playhead goes to the start of the bar.
    EXPECT_EQ(shown.frame.timeline().getPlayhead(), 21);
}

// ---- In an X session of its own ------------------------------------------------------------

class X11TimelineFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised during set-up also keeps the test's body from running.
        if (!test::inXvfbSession())
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        test::application();
    }
};

TEST_F(X11TimelineFrame, DraggingABarsEndChangesItsLengthAndUndoRestoresIt) {
    TimelineScene scene;
    ShownFrame shown(scene);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.frame));
    QWidget* body = shown.frame.body();
    const PixelRect r = shown.frame.editor().getItemRect(0, true);
    const QPoint grab(r.right - 1, (r.top + r.bottom) / 2);
    // Makes sure that the press takes hold of the bar's right edge. One pixel off, the drag could
    // move the whole bar and the length would not change.
    ASSERT_EQ(shown.frame.editor().hitTest(grab.x(), grab.y()).code, kHitBarRight);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, grab);
    // 61 px right of a press on pixel 179: the end lies in frame 240 / 2.
    for (int dx = 11; dx <= 61; dx += 10)
        QTest::mouseMove(body, grab + QPoint(dx, 0));
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, grab + QPoint(61, 0));
    EXPECT_EQ(scene.first->startFrame(), 21);
    EXPECT_EQ(scene.first->endFrame(), 120);
    EXPECT_TRUE(shown.frame.undoEnabled());

    // The drag came in as six moves, yet a single undo takes all of it back.
    shown.frame.onUndoClicked();
    EXPECT_EQ(scene.first->endFrame(), 90);
    // The drag left just the one step, so nothing more can be undone.
    EXPECT_FALSE(shown.frame.undoEnabled());
}

TEST_F(X11TimelineFrame, ScreenshotWithAWaveform) {
    TimelineScene scene;
    TKAudio* clip = scene.addClip(160);
    clip->setTimelineRow(3);
    ShownFrame shown(scene);
    shown.frame.resize(1000, 320);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.frame));
    shown.frame.timeline().setPlayhead(75);
    shown.frame.timeline().setSelection(230, 290);
    shown.frame.toolbarChanged();
    QTest::qWait(50);

    // Converted to a fixed pixel format before it is saved.
    const QImage picture = shown.frame.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    test::TempDir dir;
    const auto file = dir / "timeline.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    test::keepArtifact(file, "timeline_with_waveform.png");

    // The waveform's dark strokes lie inside the clip's bar.
    const QImage body = shown.frame.renderBody();
    // The bar is looked up by the clip itself, so the test does not depend on the order of the
    // items.
    const PixelRect bar = shown.frame.editor().getItemRect(shown.frame.timeline().findItem(
                                                               scene.slide.audioItems()[0].get()),
                                                           true);
    int wave = 0;
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = std::max(bar.left, 0); x < std::min(bar.right, body.width()); ++x)
            if (at(body, x, y) == qRgb(0x46, 0x46, 0x46))
                ++wave;
    // The bound grows with the bar: a clip of about 90 frames at 2 pixels a frame is some 180
    // pixels wide and needs more than 90 dark ones.
    EXPECT_GT(wave, (bar.right - bar.left) / 2);
}

} // namespace
} // namespace sc
