// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom area tool of the main window: the source picker opens on the
// scene's picture, the zoom area is placed with the rectangle drawn there,
// its frame opens, and a style changed there is in the saved project.
#include "common/ui/scene_canvas.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/slide.h"
#include "objects/ui/zoom_area_frame.h"
#include "objects/ui/zoom_source_form.h"
#include "objects/zoom_area.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Picks the zoom areas out of a slide's layers, and the test uses that list three times: to see
// that none exist at first, that exactly one was placed, and that one is read back from disk.
// Clicking the canvas with the tool armed brings up a modal picker, so a timer started beforehand
// has to draw the rectangle and press OK from inside that click. The placed area is then styled
// through its property frame and the project saved. A second project loaded from the saved file
// proves that rectangle and border reached the disk.
std::vector<TKZoomArea*> zoomAreasOf(TKSlide& slide) {
    std::vector<TKZoomArea*> list;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* z = dynamic_cast<TKZoomArea*>(slide.layers().getItem(i)))
            list.push_back(z);
    return list;
}

class ZoomTool : public test::WiredMainWindow {};

TEST_F(ZoomTool, PlacesTheSourceDrawnInThePickerAndSavesItsStyle) {
    TKProject* project = openTwoSceneProject(dir / "Zoom.psc", "Zoom");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(zoomAreasOf(*slide).empty());

    // Draws (20, 30)-(120, 100) in the picker once it is up, then OK.
    bool picked = false;
    // Must be running before the canvas is clicked, because the code after that click expects the
    // picker to be answered already.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TZoomSourceForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before any input is sent, so that a tick arriving while the events below are
        // handled cannot draw a second time.
        driver.stop();
        QWidget* view = form->imageView();
        QTest::mousePress(view, Qt::LeftButton, {}, {20, 30});
        QTest::mouseMove(view, {120, 100});
        QTest::mouseRelease(view, Qt::LeftButton, {}, {120, 100});
        // Read before the click, since clicking a disabled button does nothing; it records that
        // the drawn rectangle was accepted.
        picked = form->btOK->isEnabled();
        form->btOK->click();
    });
    driver.start();

    window->activateWindow();
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_O);
    ASSERT_TRUE(window->canvas()->pickPoint());
    QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, window->canvas()->rect().center());
    // Ends the polling even if no picker came up, so it cannot act on a later modal window.
    driver.stop();
    ASSERT_TRUE(picked);
    const std::vector<TKZoomArea*> zooms = zoomAreasOf(*slide);
    ASSERT_EQ(zooms.size(), 1u);
    TKZoomArea* zoom = zooms[0];
    // The rectangle is written as its two corners, exactly the press and release points, and not
    // as a corner with a size.
    EXPECT_EQ(zoom->sourceRect(), (PixelRect{20, 30, 120, 100}));

    auto* frame = window->propertyPanel()->findChild<TZoomAreaFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->zoom(), zoom);
    // The style page is asked for only after this press, and the popup is closed again before the
    // border is checked.
    frame->pfStyle->press();
    ASSERT_NE(frame->stylePage(), nullptr);
    ASSERT_TRUE(test::dragGaugeTo(frame->stylePage()->gpBorderSize, 6));
    frame->pfStyle->popupDeactivated();
    EXPECT_EQ(zoom->borderWidth(), 6);
    EXPECT_TRUE(project->modified());

    // Brings the save action up to date with the modified project, as triggering a disabled action
    // has no effect.
    window->updateActions();
    const QStringList errors = test::closeProgressWindows(
        [&] { window->action(QStringLiteral("ActionSave"))->trigger(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The save may still be running here; the cleared modified flag marks its end, waited for up
    // to 250 times 20 ms, about 5 seconds.
    for (int i = 0; i < 250 && project->modified(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(project->modified()) << "the save has ended";
    const fs::path file = fs::path(project->folder()) / project->fileName();
    auto reread = test::makeProject(dir / "reread", file);
    ASSERT_TRUE(test::isOk(reread->loadFromFile()));
    const std::vector<TKZoomArea*> saved = zoomAreasOf(*reread->slides().getItem(0));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->borderWidth(), 6);
    EXPECT_EQ(saved[0]->sourceRect(), (PixelRect{20, 30, 120, 100}));
    reread->cleanup();
}

} // namespace
} // namespace sc
