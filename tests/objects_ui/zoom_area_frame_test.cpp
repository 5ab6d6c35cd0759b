// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom area's source picker, style page and property frame.
#include "objects/ui/zoom_area_frame.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects/ui/zoom_source_form.h"
#include "objects/zoom_area.h"
#include "qt_test_app.h"
#include "settings_guard.h"
#include "test_context.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// ---- Selection ------------------------------------------------------------------------------

struct ZoomSelectionTest : ::testing::Test {
    // Some tests here build a TZoomSourceForm, a QWidget, and Qt aborts when a widget is made
    // without a QApplication.
    void SetUp() override { test::ensureWidgetsApplication(); }
};

// One rectangle is carried through the whole test: every step starts from what the step before it
// left, so changing one coordinate shifts all later expectations.
TEST_F(ZoomSelectionTest, DrawingMovingAndPullingKeepTheRectangleInside) {
    TZoomSelection s(QSize(200, 100));
    // The press fixes the corner at 50,40. The first move goes up and left of it, the second down
    // and right, and only the last pointer position counts: x 300 is cut to the width 200, y 90 is
    // kept.
    s.mouseDown({50, 40});
    s.mouseMove({20, 10});
    s.mouseMove({300, 90});
    s.mouseUp();
    ASSERT_TRUE(s.hasSelection());
    EXPECT_EQ(s.pixelRect(), (PixelRect{50, 40, 200, 90})) << "clamped to the picture";

    // The left edge dragged to the right stops 10 pixels before the right.
    EXPECT_EQ(s.hitTest({51, 60}), TZoomSelection::kLeft);
    // The right edge stays at 200 while the pointer runs to 400, so the left edge ends at 200 - 10
    // = 190.
    s.mouseDown({51, 60});
    s.mouseMove({400, 60});
    s.mouseUp();
    EXPECT_EQ(s.pixelRect(), (PixelRect{190, 40, 200, 90}));

    // Moving pushes it back inside; Ctrl + left at x = 0 stays at 0.
    EXPECT_EQ(s.hitTest({195, 60}), TZoomSelection::kMove);
    // The pointer travels 695 pixels to the left, but the left edge stops at 0. The width of 10
    // survives, so the rectangle is cut neither at the border nor by the move.
    s.mouseDown({195, 60});
    s.mouseMove({-500, 60});
    s.mouseUp();
    EXPECT_EQ(s.pixelRect(), (PixelRect{0, 40, 10, 90}));
    // The key counts as handled even when the rectangle cannot move any further.
    EXPECT_TRUE(s.arrowKey(Qt::Key_Left, true, false));
    EXPECT_EQ(s.pixelRect().left, 0);
    EXPECT_TRUE(s.arrowKey(Qt::Key_Right, true, false));
    // Ctrl shifts both vertical edges by one pixel, 0..10 becoming 1..11, whereas Shift below
    // changes the right edge alone.
    EXPECT_EQ(s.pixelRect(), (PixelRect{1, 40, 11, 90}));
    // Shift + arrows pull the right and bottom edges, never under 10 pixels.
    EXPECT_TRUE(s.arrowKey(Qt::Key_Right, false, true));
    EXPECT_EQ(s.pixelRect().right, 12);
    EXPECT_TRUE(s.arrowKey(Qt::Key_Left, false, true));
    // The first press took the right edge from 12 to 11, which leaves a width of 10. This one is
    // still reported as handled but changes nothing, as 10 would leave a width of 9.
    EXPECT_TRUE(s.arrowKey(Qt::Key_Left, false, true));
    EXPECT_EQ(s.pixelRect().right, 11);
    EXPECT_TRUE(s.arrowKey(Qt::Key_Up, false, true));
    EXPECT_EQ(s.pixelRect().bottom, 89);
}

// The points probe how far an edge reaches: 4 pixels away still grabs it (y 104 for the top at
// 100), 5 pixels away does not (x 95 for the left at 100).
TEST_F(ZoomSelectionTest, TheHitTestFindsCornersBeforeEdges) {
    TZoomSelection s(QSize(400, 400));
    // QRect takes a position and a size here, so the edges lie at 100 and 200. The points below
    // count from 200, not from QRect::right(), which would give 199.
    s.setRect(QRect(100, 100, 100, 100));
    struct Case {
        QPoint at;
        int mode;
    };
    // The first four points are within reach of two edges at once and have to give the corner, or
    // a corner could never be dragged.
    for (const Case c : {Case{{101, 103}, TZoomSelection::kTopLeft},
                         Case{{199, 96}, TZoomSelection::kTopRight},
                         Case{{204, 204}, TZoomSelection::kBottomRight},
                         Case{{96, 200}, TZoomSelection::kBottomLeft},
                         Case{{150, 104}, TZoomSelection::kTop},
                         Case{{203, 150}, TZoomSelection::kRight},
                         Case{{150, 150}, TZoomSelection::kMove},
                         Case{{95, 150}, TZoomSelection::kNone}}) {
        // All cases share one expectation, so the trace names the expected mode of the one that
        // failed.
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(s.hitTest(c.at), c.mode);
    }
}

// The dialog closed with OK on the rectangle it was given (or none).
struct Picked {
    bool ok = false;
    PixelRect rect;
};

// Drives the form without showing it: edit acts on the form first, then OK is clicked in code.
// QAbstractButton::click() does nothing on a disabled button, so a form that disables OK for a
// selection is not confirmed through it.
Picked pickWithOk(const PixelRect& start, const std::function<void(TZoomSourceForm&)>& edit) {
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(0xFF406080);
    TZoomSourceForm form(picture, start);
    edit(form);
    form.btOK->click();
    Picked p;
    // The result starts as the given rectangle, so p.rect holds a defined value before the form is
    // asked.
    p.rect = start;
    p.ok = form.result(p.rect);
    return p;
}

// The limit is strict in the form: 20 to 31 is 11 pixels and passes, while 20 to 30 is 10 and is
// refused although the height is 20. A drag in TZoomSelection itself may still end at exactly 10.
TEST_F(ZoomSelectionTest, OkKeepsTheRectangleAsDrawnAndRefusesTenPixels) {
    auto drag = [](QPoint from, QPoint to) {
        // The points are captured by value because the returned function runs after drag has
        // returned.
        return [from, to](TZoomSourceForm& form) {
            // The events go straight to the view in its own coordinates. The expected rectangle
            // equals those coordinates, so the test relies on the picture being drawn unscaled
            // from the view's origin.
            QWidget* view = form.imageView();
            QTest::mousePress(view, Qt::LeftButton, {}, from);
            QTest::mouseMove(view, to);
            QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        };
    };
    const Picked eleven = pickWithOk({}, drag({20, 30}, {31, 41}));
    ASSERT_TRUE(eleven.ok);
    EXPECT_EQ(eleven.rect, (PixelRect{20, 30, 31, 41}));
    const Picked ten = pickWithOk({}, drag({20, 30}, {30, 50}));
    EXPECT_FALSE(ten.ok);

    // Confirming a stored rectangle again leaves it as it was.
    const PixelRect stored{40, 50, 140, 120};
    // Nothing is drawn in this run. OK has to be enabled from the start by the stored rectangle
    // alone.
    const Picked again = pickWithOk(stored, [](TZoomSourceForm& form) {
        EXPECT_TRUE(form.btOK->isEnabled());
        EXPECT_EQ(form.lbInfo->text(), QStringLiteral("[40,50,140,120]"));
    });
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.rect, stored);
}

TEST_F(ZoomSelectionTest, EscapeCancels) {
    QImage picture(100, 100, QImage::Format_ARGB32);
    picture.fill(0xFF000000);
    PixelRect rect{10, 10, 60, 60};
    // Presses Escape once the dialog is up.
    bool pressed = false;
    // execute() does not return until the dialog closes, so the key press has to come from a timer
    // that fires inside the dialog's own event loop.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TZoomSourceForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before the key is sent, so that no later tick can press Escape a second time.
        driver.stop();
        pressed = true;
        QTest::keyClick(form, Qt::Key_Escape);
    });
    driver.start();
    EXPECT_FALSE(TZoomSourceForm::execute(picture, rect));
    // Without this check, a dialog that returned false by itself would pass as cancelled.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(rect, (PixelRect{10, 10, 60, 60}));
}

// ---- Property frame and style page ------------------------------------------------------------

struct ZoomAreaFrameTest : ::testing::Test {
    // Declared first and so destroyed last: the project working in this folder is gone before the
    // folder object is.
    test::TempDir dir;
    test::ProgramSettingsGuard settings;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<QWidget> panel;
    PixelRect nextPick{30, 20, 130, 80};
    int picks = 0;

    void SetUp() override {
        test::ensureWidgetsApplication();
        // SetUp runs for every test, but a static is initialised once per process, so the kinds
        // are registered a single time.
        static const bool kinds = [] {
            registerObjectKinds();
            return true;
        }();
        (void)kinds;
        panel = std::make_unique<QWidget>();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string());
        ASSERT_TRUE(project->setSize(320, 240));
        // Two scenes, so that one test can copy a style from an area in the first to an area in
        // the second. Their frames are one solid colour, which makes the expected cover colour
        // exact.
        for (int i = 0; i < 2; ++i) {
            TKSlide* s = project->addScene();
            QImage frame = newBitmap(320, 240);
            frame.fill(0xFF336699);
            (void)s->frames().addFrame(frame, TKFrameRecord::kFormatRaw, 1.0);
            s->frames().setLength(90);
        }
        // Replaces the modal dialog, which would wait for a user. The function captures the
        // fixture, so TearDown has to take it out before the fixture is destroyed.
        setZoomSourcePicker([this](const QImage&, PixelRect& rect) {
            ++picks;
            rect = nextPick;
            return true;
        });
    }
    void TearDown() override {
        setZoomSourcePicker({});
        // The frames were created with this panel and an area of the project, so the panel goes
        // while the project still exists.
        panel.reset();
        project->cleanup();
    }
    // Creates the area through the project as the tool does, which runs the source picker. A
    // cancelled pick gives null, and dynamic_cast passes null on.
    TKZoomArea* add(int scene) {
        return dynamic_cast<TKZoomArea*>(
            project->createObject(kZoomAreaTool, 0, 0, project->slides().getItem(scene), 60));
    }
};

TEST_F(ZoomAreaFrameTest, TheToolAsksForTheSourceAndTakesItsColourForTheCover) {
    TKZoomArea* z = add(0);
    ASSERT_TRUE(z);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(z->sourceRect(), nextPick);
    EXPECT_EQ(z->coverColor(), 0xFF336699u);
    // The default style adds 28 pixels to each dimension of the 100 by 60 source.
    EXPECT_EQ(z->image().size(), QSize(100 + 28, 60 + 28));

    setZoomSourcePicker([](const QImage&, PixelRect&) { return false; });
    // Counted before the cancelled attempt, to show that no half-made layer stays in the scene.
    const int before = project->slides().getItem(0)->layers().count();
    EXPECT_EQ(add(0), nullptr) << "cancelled";
    EXPECT_EQ(project->slides().getItem(0)->layers().count(), before);
}

TEST_F(ZoomAreaFrameTest, ANewSourceMarksTheProjectModified) {
    TKZoomArea* z = add(0);
    ASSERT_TRUE(z);
    // Adding the area may have set the flag already. It is cleared so that only the click below
    // can account for it.
    project->setModified(false);
    TZoomAreaFrame* frame = TZoomAreaFrame::createFor(panel.get(), *z);
    nextPick = {10, 10, 60, 40};
    QTest::mouseClick(frame->btSource, Qt::LeftButton);
    EXPECT_EQ(z->sourceRect(), (PixelRect{10, 10, 60, 40}));
    EXPECT_EQ(z->image().size(), QSize(50 + 28, 30 + 28));
    EXPECT_TRUE(project->modified());
}

TEST_F(ZoomAreaFrameTest, TheStylePageStoresOpacityInAlphaAndTheLastStyle) {
    TKZoomArea* z = add(0);
    ASSERT_TRUE(z);
    TZoomAreaFrame* frame = TZoomAreaFrame::createFor(panel.get(), *z);
    EXPECT_EQ(frame->edName->text(), QString::fromStdString(z->name()));
    frame->pfStyle->press();
    TZoomBackFrame* page = frame->stylePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::dragGaugeTo(page->gpOuterOpacity, 50));
    ASSERT_TRUE(test::dragGaugeTo(page->gpBorderSize, 5));
    // Taken while the glow is still on, so the comparison of centres below spans a real change of
    // size.
    const TFloatRect before = z->bounds();
    // setChecked() does not emit clicked(), which a user's click would, so the signal is sent by
    // hand on the next line.
    page->ckGlow->setChecked(false);
    emit page->ckGlow->clicked();
    frame->pfStyle->popupDeactivated();
    // Half of 255 is 127.5, stored as the whole number 127.
    EXPECT_EQ(z->outerOpacity(), 127);
    EXPECT_EQ(z->borderWidth(), 5);
    EXPECT_FALSE(z->glow());
    // Without the glow only the border is left: 100 + 2 * 5 by 60 + 2 * 5.
    EXPECT_EQ(z->image().size(), QSize(110, 70));
    EXPECT_FLOAT_EQ((z->bounds().left + z->bounds().right) / 2,
                    (before.left + before.right) / 2) << "resized about its centre";
    EXPECT_EQ(lastZoomStyle(programSettings()), z->style());

    frame->pfStyle->press();
    // The page reads the opacity back from the stored alpha: 127 of 255 is 49.8 percent, shown as
    // 49. Setting 50 therefore does not come back as 50.
    EXPECT_EQ(frame->stylePage()->gpOuterOpacity->position(), 49);
    frame->pfStyle->popupDeactivated();
}

TEST_F(ZoomAreaFrameTest, ApplyToAllLeavesLiveModeAlone) {
    TKZoomArea* source = add(0);
    TKZoomArea* other = add(1);
    ASSERT_TRUE(source && other);
    // Live is set only on the target and cover only on the source, so the checks tell what was
    // copied from what was left alone, and in which direction.
    other->setLive(true);
    source->setCover(true);
    source->setStyle({0xFF00FF00, 7, 0xFF0000FF, 30, false, 0xFF000000});
    EXPECT_TRUE(TZoomAreaFrame::applyStyleToAll(*source));
    EXPECT_EQ(other->style(), source->style());
    EXPECT_TRUE(other->cover());
    EXPECT_TRUE(other->live());
    EXPECT_FALSE(source->live());
}

TEST_F(ZoomAreaFrameTest, LiveFollowsTheButtonAndIsSaved) {
    TKZoomArea* z = add(0);
    ASSERT_TRUE(z);
    project->setModified(false);
    TZoomAreaFrame* frame = TZoomAreaFrame::createFor(panel.get(), *z);
    // The frame is never shown here, so isVisible() would be false for any child. isVisibleTo()
    // tells whether the button would appear along with the frame.
    EXPECT_TRUE(frame->btLive->isVisibleTo(frame));
    QTest::mouseClick(frame->btLive, Qt::LeftButton);
    EXPECT_TRUE(z->live());
    EXPECT_TRUE(project->modified());
}

} // namespace
} // namespace sc
