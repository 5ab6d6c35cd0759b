// SPDX-License-Identifier: GPL-3.0-or-later
// The rectangle tool of the main window: it places a shape, the shape's
// frame opens, and a style changed there is in the saved movie.
#include "common/ui/scene_canvas.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/slide.h"
#include "objects/shape.h"
#include "objects/ui/line_fill_page.h"
#include "objects/ui/shape_frame.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Follows shapes through the main window: placed by tool, restyled in the property panel, saved,
// and removed by menu. Both tests judge the result by the shapes on the slide, which shapesOf()
// collects in layer order, leaving out layers of other kinds. Its pointers do not own the shapes,
// so the tests collect them anew after a change rather than keep an old list. The first test also
// reads the saved file into a second project, so that the file is checked and not the objects in
// memory.
std::vector<TKShape*> shapesOf(TKSlide& slide) {
    std::vector<TKShape*> list;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* s = dynamic_cast<TKShape*>(slide.layers().getItem(i)))
            list.push_back(s);
    return list;
}

// Empty, but it gives these tests a suite name of their own on the shared fixture.
class ShapeTool : public test::WiredMainWindow {};

TEST_F(ShapeTool, PlacesARectangleWhoseChangedStyleIsSaved) {
    TKProject* project = openTwoSceneProject(dir / "Shapes.psc", "Shapes");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    // The fixture's own shapes were read back as shapes.
    const size_t before = shapesOf(*slide).size();
    // Later counts are relative to this one: 2 here, 3 after the click, and 3 again in the reread
    // file.
    EXPECT_EQ(before, 2u);

    // R arms the rectangle tool; a click on the canvas places the shape.
    window->activateWindow();
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_R);
    // Checked before the click, so that a tool that was not armed fails here and not later as a
    // missing shape.
    ASSERT_TRUE(window->canvas()->pickPoint());
    QTest::mouseClick(window->canvas(), Qt::LeftButton, {}, window->canvas()->rect().center());
    const std::vector<TKShape*> shapes = shapesOf(*slide);
    ASSERT_EQ(shapes.size(), before + 1);
    // The current object is preferred; without one the shape in the last layer is taken. A current
    // object of another kind gives null and stops the test below.
    TKShape* shape =
        slide->currentObject() ? dynamic_cast<TKShape*>(slide->currentObject()) : shapes.back();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->shapeType(), kShapeRectangle);
    EXPECT_EQ(shape->bounds().width(), 150.0f);

    // Its frame is in the property panel; the style popup changes the opacity.
    auto* frame = window->propertyPanel()->findChild<TShapeForm*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->shape(), shape);
    frame->pfBack->press();
    TBG1Frame* page = frame->stylePage();
    ASSERT_NE(page, nullptr);
    TGaugePick* opacity = page->gbOpacity;
    ASSERT_TRUE(test::dragGaugeTo(opacity, 80));
    frame->pfBack->popupDeactivated();
    // The gauge counts in percent and the shape in 0 to 255: 80 * 255 / 100 = 204.
    EXPECT_EQ(shape->opacity(), 204);
    EXPECT_TRUE(project->modified());

    // A disabled QAction ignores trigger(), so the actions are first brought up to date with the
    // modified project.
    window->updateActions();
    const QStringList errors = test::closeProgressWindows(
        [&] { window->action(QStringLiteral("ActionSave"))->trigger(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The save can still be running when trigger() returns. This waits at most 250 * 20 ms, five
    // seconds, for it to clear the modified flag.
    for (int i = 0; i < 250 && project->modified(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(project->modified()) << "the save has ended";
    const fs::path file = fs::path(project->folder()) / project->fileName();
    auto reread = test::makeProject(dir / "reread", file);
    ASSERT_TRUE(test::isOk(reread->loadFromFile()));
    const std::vector<TKShape*> saved = shapesOf(*reread->slides().getItem(0));
    ASSERT_EQ(saved.size(), before + 1);
    // Each match adds 1. The fixture gave its own shapes opacity 0, so just the placed rectangle
    // can have 204 together with the same bounds.
    int withOpacity = 0;
    for (const TKShape* s : saved)
        withOpacity += s->opacity() == 204 && s->bounds() == shape->bounds();
    EXPECT_EQ(withOpacity, 1);
    reread->cleanup();
}

TEST_F(ShapeTool, RemoveEllipsesKeepsTheRectanglesAndTheOtherWayRound) {
    TKProject* project = openTwoSceneProject(dir / "Remove.psc", "Remove");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    window->addObjectAt(kEllipseTool, {0.0f, 0.0f}, {0.0f, 0.0f});
    // Counts afresh at each call, because the menu items change the layers. Shapes that have an
    // event owner are left out.
    auto count = [&](uint8_t type) {
        int n = 0;
        for (const TKShape* s : shapesOf(*slide))
            n += !s->eventOwner() && s->shapeType() == type;
        return n;
    };
    ASSERT_EQ(count(kShapeEllipse), 1);
    ASSERT_EQ(count(kShapeRectangle), 1);

    const QMenu* remove = window->findChild<QMenu*>(QStringLiteral("ppmRemove"));
    ASSERT_NE(remove, nullptr);
    QMenu* objects = nullptr;
    for (QAction* a : remove->actions())
        if (a->menu() && a->text() == QStringLiteral("Remove Objects"))
            objects = a->menu();
    ASSERT_NE(objects, nullptr);
    auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : objects->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    ASSERT_NE(item(QStringLiteral("Ellipses")), nullptr);
    item(QStringLiteral("Ellipses"))->trigger();
    EXPECT_EQ(count(kShapeEllipse), 0);
    EXPECT_EQ(count(kShapeRectangle), 1);
    // The ellipse is put back so that removing the rectangles has one to leave alone.
    window->addObjectAt(kEllipseTool, {0.0f, 0.0f}, {0.0f, 0.0f});
    item(QStringLiteral("Rectangles"))->trigger();
    EXPECT_EQ(count(kShapeEllipse), 1);
    EXPECT_EQ(count(kShapeRectangle), 0);
}

} // namespace
} // namespace sc
