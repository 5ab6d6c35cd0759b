// SPDX-License-Identifier: GPL-3.0-or-later
// The view key points on the timeline: the strip's popup and undo, and the
// side panel's Transformations page with its editor.
#include "common/text_utils.h"
#include "gauge_drag.h"
#include "menu_search.h"
#include "model/transform_points.h"
#include "timeline/ui/timeline_side_panel.h"
#include "timeline/ui/transformation_page.h"
#include "timeline_ui_support.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TimelineScene;

// Follows the view key points of a scene from the model through the side panel's page and the
// timeline's strip. PagedScene joins a scene, a counting host, a timeline view and the panel;
// tests put the playhead on a frame, refresh the panel and use its controls, then read the points
// and the host's counters. The page opens its editor when the playhead stands on a point, so most
// checks depend on that order. The strip is driven through the editor's own mouse calls, in pixels
// scaled by the zoom. The views start from a neutral transform that shows the whole scene
// rectangle.
TKViewTransform neutral(const PixelRect& scene) {
    TKViewTransform v;
    v.viewRect = scene;
    return v;
}

// The host's side of the canvas, counted.
class CanvasHost : public TKTimelineHost {
public:
    void projectModified() override { ++modified; }
    void applyTransformationToCanvas() override { ++applied; }
    void setCanvasPanMode(bool on) override { pan = on; }
    bool canvasPanMode() const override { return pan; }
    void setCanvasTransformEditable(bool on) override { editable = on; }
    double backgroundFitScale() const override { return fit; }
    int modified = 0;
    int applied = 0;
    bool pan = false;
    bool editable = false;
    // The scale that the host reports as fitting the recording. It stays zero until a test sets
    // it.
    double fit = 0.0;
};

struct PagedScene {
    // The host is set before the scene is attached, so calls made while attaching already reach
    // it.
    PagedScene() {
        frame.setHost(&host);
        scene.binding.attach(frame.timeline());
        // The cast is unchecked and relies on the panel keeping this type of page under this
        // index.
        page = static_cast<TKTimelineTransformationFrame*>(
            panel.page(TKTimelineSidePanel::Transformations));
        panel.resize(416, 490);
        panel.setActivePage(TKTimelineSidePanel::Transformations);
        panel.show();
    }
    // The slide's own points and not a copy, so a change through this reference is a change to the
    // scene.
    TKTransformationPoints& points() { return scene.slide.transformation(); }
    // A point with the neutral view at the frame, moving for 10 frames.
    int addPoint(int frame) {
        // The move ends at the given frame: a point at 100 with 10 frames moves over 90 to 100.
        const int i = points().add(frame, 10, neutral(points().getSceneRect()));
        // The point was added to the model directly, so the timeline has to be told to read it
        // again. The parameter hides the member of the same name, hence the explicit this.
        this->frame.timeline().refresh();
        return i;
    }

    QApplication& app = test::application();
    TimelineScene scene;
    CanvasHost host;
    TKTimelineFrame frame;
    // Built on the frame and declared after it, so the panel is destroyed while the frame still
    // exists.
    TKTimelineSidePanel panel{frame};
    TKTimelineTransformationFrame* page = nullptr;
};

TEST(TransformationDescription, NamesWhatEachPointChanges) {
    TKTransformationPoints points;
    // Without a scene the scene rectangle is empty; give the views one.
    const PixelRect rect{0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void(TKViewTransform&)> change;
        const char* first; // as the first point
    };
    const Case cases[] = {
        {"nothing", [](TKViewTransform&) {}, ""},
        {"offset", [](TKViewTransform& v) { v.offsetY = 2; }, "Move"},
        {"rotation", [](TKViewTransform& v) { v.rotationZ = 5; }, "Rotate"},
        {"scale", [](TKViewTransform& v) { v.scale = 0.8f; }, "Scale"},
        {"alpha", [](TKViewTransform& v) { v.alpha = 128; }, "Opacity"},
        {"view",
         [](TKViewTransform& v) {
             v.viewRect = {0, 0, 50, 40};
         },
         "Zoom"},
        {"all",
         [](TKViewTransform& v) {
             v.offsetX = 1;
             v.rotationX = 1;
             v.scale = 2;
             v.alpha = 0;
             v.viewRect = {1, 1, 5, 5};
         },
         "Move,Rotate,Scale,Opacity,Zoom"},
    };
    // Clearing the points makes each case the first point, which is compared with the neutral
    // values. The case that changes nothing must therefore give an empty text.
    for (const Case& c : cases) {
        points.clear();
        TKViewTransform v = neutral(rect);
        c.change(v);
        points.add(20, 10, v);
        EXPECT_EQ(describeTransformationPoint(points, 0), c.first) << c.what;
    }
    // Later points against the one before: a view of the same size moved
    // is a pan, one of another size a zoom.
    points.clear();
    // The view is 100 x 80. The next point shifts it by 10 both ways at the same size, and the
    // last one shrinks it to 50 x 40 and also changes the opacity.
    TKViewTransform a = neutral({0, 0, 100, 80});
    points.add(20, 10, a);
    TKViewTransform b = a;
    b.viewRect = {10, 10, 110, 90};
    points.add(50, 10, b);
    TKViewTransform c = b;
    c.viewRect = {10, 10, 60, 50};
    c.alpha = 10;
    points.add(80, 10, c);
    EXPECT_EQ(describeTransformationPoint(points, 1), "Pan");
    EXPECT_EQ(describeTransformationPoint(points, 2), "Opacity,Zoom");
    // There are three points, so index 3 is past the end and gets an empty text instead of an
    // error.
    EXPECT_EQ(describeTransformationPoint(points, 3), "");
}

TEST(TransformationPage, AddIsRefusedAtFrameOneAndInsideAMove) {
    PagedScene s;
    TKTimeline& t = s.frame.timeline();
    s.addPoint(100); // moves over 90..100
    struct Case {
        int frame;
        bool enabled;
    };
    // 90 and 95 lie in the move that ends at 100, and its first frame counts as part of it. 60 is
    // clear of it.
    for (const Case& c : {Case{1, false}, Case{95, false}, Case{90, false}, Case{60, true}}) {
        t.setPlayhead(c.frame);
        // The test moves the playhead in code, so the page is brought up to date by hand before
        // its controls are read.
        s.panel.refreshActivePage();
        EXPECT_FALSE(s.page->editorShown()) << c.frame;
        EXPECT_EQ(s.page->addButton()->isEnabled(), c.enabled) << c.frame;
    }
    // Frame 1 edits the scene's base values on the canvas.
    t.setPlayhead(1);
    s.panel.refreshActivePage();
    EXPECT_TRUE(s.host.editable);

    t.setPlayhead(60);
    s.panel.refreshActivePage();
    // Opens an undo step on purpose, so that its absence after the click means something.
    t.saveSnapshot();
    QTest::mouseClick(s.page->addButton(), Qt::LeftButton);
    ASSERT_EQ(s.points().count(), 2);
    // Points are kept in order of time, so the new one at 60 comes before the one at 100 and takes
    // index 0.
    EXPECT_EQ(s.points().getItem(0)->getFrame(), 60);
    EXPECT_EQ(s.points().getItem(0)->moveDuration(), 10);
    EXPECT_EQ(s.points().selected(), 0);
    EXPECT_TRUE(s.page->editorShown());
    EXPECT_FALSE(t.hasSnapshot()) << "an added point ends the undo step";
    EXPECT_GT(s.host.modified, 0);

    // Delete takes the selected point away again.
    QTest::mouseClick(s.page->deleteButton(), Qt::LeftButton);
    // The point at 100 is left. The playhead still stands at 60, where there is no point any more,
    // so the editor closes.
    EXPECT_EQ(s.points().count(), 1);
    EXPECT_FALSE(s.page->editorShown());
}

TEST(TransformationPage, TheEditorShowsAndWritesThePointsValues) {
    PagedScene s;
    TKTimeline& t = s.frame.timeline();
    const PixelRect scene = s.points().getSceneRect();
    // The zoom is a share of this width, so an empty scene would make the checks below
    // meaningless.
    ASSERT_GT(scene.width(), 0);
    const int i = s.addPoint(100);
    TKViewTransform v = s.points().getItem(i)->values();
    // 128 of 255 is 50.2 %, shown as 50%.
    v.alpha = 128;
    // The offsets keep their fractions in the point but are shown without them: 2.5 as 2 and -3.4
    // as -3.
    v.offsetX = 2.5f;
    v.offsetY = -3.4f;
    // 30 % of the recording's width: zoom position 70.
    v.viewRect = {0, 0, scene.width() * 30 / 100, scene.height() * 30 / 100};
    s.points().getItem(i)->setValues(v);
    t.setPlayhead(100);
    s.panel.refreshActivePage();
    ASSERT_TRUE(s.page->editorShown());
    EXPECT_EQ(s.page->valueButton(kTransformCodeAlpha)->text(), QStringLiteral("50%"));
    EXPECT_EQ(s.page->valueButton(kTransformCodeZoom)->text(), QStringLiteral("30%"));
    EXPECT_EQ(s.page->gauge(kTransformCodeZoom)->position(), 70);
    EXPECT_EQ(s.page->valueButton(kTransformCodeOffset)->text(), QStringLiteral("2,-3"));
    // Asks whether the button would show with the page, which does not depend on the window really
    // being on screen.
    EXPECT_TRUE(s.page->panButton()->isVisibleTo(s.page));

    // A drag of the Z gauge turns the point and shows on the canvas.
    const int applied = s.host.applied;
    ASSERT_TRUE(test::dragGaugeTo(s.page->gauge(kTransformCodeRotationZ), 12));
    EXPECT_EQ(s.points().getItem(i)->rotationZ(), 12.0f);
    EXPECT_EQ(s.page->valueButton(kTransformCodeRotationZ)->text(), QStringLiteral("12°"));
    // Compared with the count taken before the drag, because setting up the page may already have
    // applied a view.
    EXPECT_GT(s.host.applied, applied);
    QTest::mouseClick(s.page->spinButton(3), Qt::LeftButton);
    // Button 3 belongs to the Z axis, as the flag that it sets shows.
    EXPECT_TRUE(s.points().getItem(i)->turnZ());

    // Zoom back to 100 %: the view is the whole recording, the pan toggle goes.
    s.host.pan = true;
    s.page->resetValue(kTransformCodeZoom);
    EXPECT_EQ(s.points().getItem(i)->viewRect().width(), scene.width());
    EXPECT_FALSE(s.host.pan);
    EXPECT_FALSE(s.page->panButton()->isVisibleTo(s.page));
    // Reset of one value.
    s.page->resetValue(kTransformCodeRotationZ);
    EXPECT_EQ(s.points().getItem(i)->rotationZ(), 0.0f);
    // The reset clears the full turn switched on above together with the angle.
    EXPECT_FALSE(s.points().getItem(i)->turnZ());
    s.page->resetValue(kTransformCodeOffset);
    EXPECT_EQ(s.page->valueButton(kTransformCodeOffset)->text(), QStringLiteral("0,0"));
}

TEST(TransformationPage, ResetFitsTheRecordingThenGoesBackToFullSize) {
    PagedScene s;
    // Below 1, so that fitting and full size can be told apart after each click.
    s.host.fit = 0.8;
    const int i = s.addPoint(100);
    s.frame.timeline().setPlayhead(100);
    s.panel.refreshActivePage();
    QTest::mouseClick(s.page->resetButton(), Qt::LeftButton);
    // The first click finds the scale at 1 and takes the host's value. The second finds it already
    // fitted and goes back to 1.
    EXPECT_FLOAT_EQ(s.points().getItem(i)->scale(), 0.8f);
    QTest::mouseClick(s.page->resetButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(s.points().getItem(i)->scale(), 1.0f);
}

TEST(TransformationPage, CopyValuesListsTheEarlierPointsAndTheStart) {
    PagedScene s;
    s.addPoint(40);
    s.addPoint(100);
    s.addPoint(160);
    TKViewTransform v = s.points().getItem(0)->values();
    v.alpha = 77;
    // Only the first point gets this opacity, so finding 77 elsewhere later shows that it was
    // copied.
    s.points().getItem(0)->setValues(v);
    // Switched on so that the copy has something to clear. The source point has no turns.
    s.points().getItem(2)->setTurns(true, false, false);
    // A press on a row only goes to its point; the movie is not changed.
    const int modified = s.host.modified;
    // A height of 27 falls in the second row, which belongs to the point at 100.
    QTest::mouseClick(s.page->list(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 18 + 9));
    EXPECT_EQ(s.frame.timeline().getPlayhead(), 100);
    EXPECT_EQ(s.points().selected(), 1);
    EXPECT_TRUE(s.page->editorShown());
    EXPECT_EQ(s.host.modified, modified);
    s.frame.timeline().setPlayhead(160);
    s.panel.refreshActivePage();
    QMenu* menu = s.page->copyMenu();
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The nearest earlier point comes first, then the start of the scene below a separator. The
    // selected point at 160 is not offered. Frame 1 is time zero, so the point at 100 is listed
    // with the time of 99 frames.
    EXPECT_EQ(captions, (QStringList{QString::fromStdString(formatFrameTime(99)),
                                     QString::fromStdString(formatFrameTime(39)),
                                     QStringLiteral("-"), QStringLiteral("00.000")}));
    test::findMenuAction(menu, QString::fromStdString(formatFrameTime(39)))->trigger();
    EXPECT_EQ(s.points().getItem(2)->alpha(), 77);
    EXPECT_FALSE(s.points().getItem(2)->turnX()) << "the spins are cleared";

    // Apply to all: the value goes to every point and the scene's base.
    s.page->applyToOthers(kTransformCodeAlpha, false);
    EXPECT_EQ(s.points().getItem(1)->alpha(), 77);
    // The slide's base transform is not one of the points, so it is checked on its own.
    EXPECT_EQ(s.scene.slide.baseTransform().alpha, 77);
}

TEST(TransformationStrip, ThePopupDeletesAndEqualizesAndADragCanBeUndone) {
    PagedScene s;
    TKTimeline& t = s.frame.timeline();
    s.addPoint(40);
    s.addPoint(100);
    // The move now covers 70 to 100. It stays clear of the point at 40 and is long enough to be
    // shortened by 10 and still differ from the other point's 10.
    s.points().getItem(1)->setMoveDuration(30);
    ASSERT_TRUE(t.hasTransformationPoints());

    // A drag of the second point along the strip, then Undo.
    TKTimelineEditor& editor = s.frame.editor();
    const PixelRect r = editor.getTransformationPointRect(1);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    editor.mousePress(x, y, false, false);
    // Pixels are frames times the zoom, so this drags the point 20 frames to the right, from 100
    // to 120.
    editor.mouseMove(x + 20 * t.zoom(), y, false);
    editor.mouseRelease();
    ASSERT_EQ(s.points().getItem(1)->getFrame(), 120);
    // The release leaves an undo step behind for the call that follows.
    ASSERT_TRUE(t.hasSnapshot());
    t.undo();
    EXPECT_EQ(s.points().getItem(1)->getFrame(), 100);
    // The start of its move, shortened, comes back too.
    const PixelRect move = editor.getTransformationMoveRect(1);
    // One pixel inside the left edge takes hold of the start of the move. The height found for the
    // point serves here too, as both lie in the same strip.
    editor.mousePress(move.left + 1, y, false, false);
    editor.mouseMove(move.left + 1 + 10 * t.zoom(), y, false);
    editor.mouseRelease();
    // The start went 10 frames to the right while the point stayed, so 30 becomes 20.
    ASSERT_EQ(s.points().getItem(1)->moveDuration(), 20);
    t.undo();
    EXPECT_EQ(s.points().getItem(1)->moveDuration(), 30);

    // Equalize: every move is at most the selected point's.
    t.setPlayhead(40);
    std::unique_ptr<QMenu> menu(s.frame.contextMenu(TKTimelineMenu::Transformation, 0, nullptr));
    ASSERT_NE(menu, nullptr);
    QAction* equalize =
        test::findMenuAction(menu.get(), QStringLiteral("Equalize Transformations(duration)"));
    ASSERT_NE(equalize, nullptr);
    ASSERT_TRUE(equalize->isEnabled());
    equalize->trigger();
    // The point at 40 has a move of 10 frames, so the other one is cut from 30 to 10.
    EXPECT_EQ(s.points().getItem(1)->moveDuration(), 10);

    // The new menu is built before the old one is deleted. It is made for index 1, so the point at
    // 100 goes and the one at 40 stays.
    menu.reset(s.frame.contextMenu(TKTimelineMenu::Transformation, 1, nullptr));
    test::findMenuAction(menu.get(), QStringLiteral("Delete Transformation"))->trigger();
    ASSERT_EQ(s.points().count(), 1);
    EXPECT_EQ(s.points().getItem(0)->getFrame(), 40);
    // As with adding a point on the page, no undo step is left open after the delete.
    EXPECT_FALSE(t.hasSnapshot());
}

} // namespace
} // namespace sc
