// SPDX-License-Identifier: GPL-3.0-or-later
// The view key points in the main window: added from the side panel's
// Transformations page, edited on it with the canvas following, and
// deleted from the timeline strip's popup.
#include "common/program_settings.h"
#include "common/ui/scene_canvas.h"
#include "gauge_drag.h"
#include "menu_search.h"
#include "model/slide.h"
#include "model/transform_points.h"
#include "settings_guard.h"
#include "shell_gui_support.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_side_panel.h"
#include "timeline/ui/transformation_page.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Follows one view key point of a scene through its life in a real main window: added on the side
// panel's page, edited, reset, then deleted twice by different routes. Each step acts on one
// surface and then checks the others, so the scene's point list, the canvas, the timeline strip
// and the page must agree after every change. The order matters: the page has to be showing before
// its buttons and gauges are used, and a point must exist before its editor is shown. The list
// reference and the page pointer taken early are used to the end.
class TransformationsInWindow : public test::WiredMainWindow {};

TEST_F(TransformationsInWindow, APointAddedOnThePageIsEditedOnTheCanvasAndDeletedFromTheStrip) {
    test::ProgramSettingsGuard settings;
    TKProject* project = openTwoSceneProject(dir / "in" / "Lesson.psc", "Lesson");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* scene = window->currentSlide();
    ASSERT_NE(scene, nullptr);
    auto* frame = window->findChild<TKTimelineFrame*>();
    ASSERT_NE(frame, nullptr);
    // This setting belongs to the whole program rather than to the window, so the window takes it
    // up through updatePanels() and the guard above stands before the change.
    programSettings().setTimelineSidePanelVisible(true);
    window->updatePanels();
    auto* panel = window->findChild<TKTimelineSidePanel*>(QStringLiteral("TimelineHelper"));
    ASSERT_NE(panel, nullptr);
    panel->setActivePage(TKTimelineSidePanel::Transformations);
    // Lets the pending show and layout events run, since the page must be visible before mouse
    // clicks are sent to it.
    QApplication::processEvents();
    auto* page = static_cast<TKTimelineTransformationFrame*>(
        panel->page(TKTimelineSidePanel::Transformations));
    ASSERT_TRUE(page->isVisible());

    TKTimeline& timeline = frame->timeline();
    // The new point takes its frame from the playhead, hence the 45 expected below.
    timeline.setPlayhead(45);
    ASSERT_TRUE(page->addButton()->isEnabled());
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    TKTransformationPoints& points = scene->transformation();
    ASSERT_EQ(points.count(), 1);
    EXPECT_EQ(points.getItem(0)->getFrame(), 45);
    EXPECT_TRUE(timeline.hasTransformationPoints()) << "the strip shows";
    ASSERT_TRUE(page->editorShown());

    // The canvas turns with the gauge and zooms its view, which the point
    // keeps.
    T3DScene* canvas = window->canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(test::dragGaugeTo(page->gauge(kTransformCodeRotationY), 10));
    EXPECT_EQ(points.getItem(0)->rotationY(), 10.0f);
    EXPECT_EQ(canvas->rotationY(), 10.0f);
    // The full scene width is the base for the zoom: a gauge at 20 leaves 80 percent, so a scene
    // 1000 wide would give a view 800 wide, with 2 allowed for rounding.
    const int sceneWidth = points.getSceneRect().width();
    ASSERT_TRUE(test::dragGaugeTo(page->gauge(kTransformCodeZoom), 20));
    EXPECT_NEAR(points.getItem(0)->viewRect().width(), sceneWidth * 0.8, 2.0);
    EXPECT_EQ(page->valueButton(kTransformCodeZoom)->text(), QStringLiteral("80%"));
    EXPECT_TRUE(project->modified());

    // Reset brings the whole view back, without its offset and turn.
    TKViewTransform moved = points.getItem(0)->values();
    // The gauges above never moved the offset, so one is written straight into the point;
    // otherwise the check that Reset clears it would pass without proving anything.
    moved.offsetX = 12.0f;
    points.getItem(0)->setValues(moved);
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    EXPECT_EQ(points.getItem(0)->offsetX(), 0.0f);
    EXPECT_EQ(points.getItem(0)->rotationY(), 0.0f);
    EXPECT_EQ(points.getItem(0)->viewRect().width(), sceneWidth);
    EXPECT_EQ(canvas->offsetX(), 0.0f);

    // The strip's popup deletes it.
    std::unique_ptr<QMenu> menu(frame->contextMenu(TKTimelineMenu::Transformation, 0, nullptr));
    // The action is triggered while the unique_ptr still holds the menu it was found in.
    QAction* remove = test::findMenuAction(menu.get(), QStringLiteral("Delete Transformation"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_EQ(points.count(), 0);
    EXPECT_FALSE(timeline.hasTransformationPoints());
    EXPECT_FALSE(page->editorShown());

    // Remove Objects > Remove All Transformations empties the page as well.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    // The list must be filled again first, or the count of 0 after the second removal would show
    // nothing.
    ASSERT_EQ(points.count(), 1);
    ASSERT_TRUE(page->editorShown());
    QAction* removeAll = nullptr;
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == QStringLiteral("Remove All Transformations"))
            removeAll = a;
    ASSERT_NE(removeAll, nullptr);
    removeAll->trigger();
    EXPECT_EQ(points.count(), 0);
    EXPECT_FALSE(page->editorShown()) << "the page shows no point that is gone";
}

} // namespace
} // namespace sc
