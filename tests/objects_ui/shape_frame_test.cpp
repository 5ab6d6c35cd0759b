// SPDX-License-Identifier: GPL-3.0-or-later
// The line/fill page and the shape's property frame.
#include "objects/ui/shape_frame.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/project.h"
#include "objects/object_kinds.h"
#include "objects/shape.h"
#include "objects/ui/line_fill_page.h"
#include "qt_test_app.h"
#include "settings_guard.h"
#include "test_context.h"
#include "test_support.h"

#include <QFrame>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Tests the line and fill page by itself and then the shape frame that opens it. By itself, the
// page gets starting values and a callback, and a change made in its controls sends a full set of
// values, which the first fixture gathers in reports. Through the frame, changes go into the shape
// and the remembered settings, and closing the popup with the apply box ticked passes the style to
// shapes of the same sort. Colour picks and clicks are imitated by setting the control and
// emitting its signal.
struct LineFillPageTest : ::testing::Test {
    std::unique_ptr<TPopupWindow> host;
    std::vector<TLineFillValues> reports;

    void SetUp() override {
        test::ensureWidgetsApplication();
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    // Reports are appended in order, so a test can check how many came as well as what the latest
    // one said. An empty caption means no apply box.
    TBG1Frame* open(const QString& caption, bool erase, const TLineFillValues& values) {
        return TBG1Frame::showInPopup(
            *host, caption, erase, [this](const TLineFillValues& v) { reports.push_back(v); },
            values);
    }
};

TEST_F(LineFillPageTest, ShowsTheValuesWithoutReportingThem) {
    // The values are border colour, line size, opacity from 0 to 255, and fill colour. Opacity 127
    // is 49.8 percent and shows as 50.
    TBG1Frame* page = open("Apply to all rectangles", false, {0xFF0000FF, 3, 127, 0xFF00FF00});
    // Filling the controls must not run the callback, or merely opening the page would count as an
    // edit.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(page->gbLineSize->position(), 3);
    EXPECT_EQ(page->gbOpacity->position(), 50);
    EXPECT_EQ(page->gbOpacity->text(), QStringLiteral("Opacity 50%"));
    EXPECT_EQ(page->cpLineColor->selectedColor(), argbToColor(0xFF0000FF));
    EXPECT_EQ(page->cpFillColor->selectedColor(), argbToColor(0xFF00FF00));
    EXPECT_FALSE(page->btErase->isVisibleTo(page));
    EXPECT_FALSE(page->ckFillOuterArea->isVisibleTo(page));
    EXPECT_EQ(page->ckApplyAll->caption(), QStringLiteral("Apply to all rectangles"));
    EXPECT_EQ(page->height(), TBG1Frame::kHeight);
    // The box is hidden until asked for, and this call ticks it as well as showing it.
    page->showFillOuterArea(true);
    EXPECT_TRUE(page->ckFillOuterArea->isVisibleTo(page));
    EXPECT_TRUE(page->fillOuterArea());
}

TEST_F(LineFillPageTest, WithoutACaptionTheApplyBoxIsCutOff) {
    TBG1Frame* page = open(QString(), true, {});
    EXPECT_FALSE(page->ckApplyAll->isVisibleTo(page));
    // The page ends above the separator line, so the apply box below it takes up no space.
    EXPECT_LT(page->height(), page->shapeLine->y());
    EXPECT_FALSE(page->applyToAll());
    EXPECT_TRUE(page->btErase->isVisibleTo(page));
}

TEST_F(LineFillPageTest, AnUntouchedOpacityIsReportedUnchanged) {
    // 190 shows as 75 %, which would come back as 191.
    TBG1Frame* page = open("Apply", false, {0xFF000000, 2, 190, 0xFF000000});
    // One colour pick gives exactly one report, carrying all the values: red as the new border,
    // with line size 2 and opacity 190 as they were passed in, not recomputed from the gauge.
    page->cpLineColor->setSelectedColor(clRed);
    emit page->cpLineColor->colorSelected();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].opacity, 190);
    EXPECT_EQ(reports[0].borderColor, 0xFFFF0000u);
    EXPECT_EQ(reports[0].lineSize, 2);

    struct Case {
        int percent, alpha;
    };
    // Once the gauge is moved, the opacity does come from the percentage: 50 gives 127.5, cut to
    // 127, and the ends map exactly to 0 and 255.
    for (const Case c : {Case{50, 127}, Case{100, 255}, Case{0, 0}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_TRUE(test::dragGaugeTo(page->gbOpacity, c.percent));
        EXPECT_EQ(reports.back().opacity, c.alpha);
    }
}

TEST_F(LineFillPageTest, EraseTakesTheBorderAndTheFillAway) {
    TBG1Frame* page = open(QString(), true, {0xFF000000, 5, 200, 0xFF000000});
    emit page->btErase->clicked();
    // Line size and opacity drop to zero in a single report; moving the gauges to match must not
    // add reports of their own.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].lineSize, 0);
    EXPECT_EQ(reports[0].opacity, 0);
    EXPECT_EQ(page->gbOpacity->position(), 0);
}

// ---- Frame ------------------------------------------------------------------------------------

// A project of two scenes with rectangles and ellipses.
struct ShapeFormTest : ::testing::Test {
    test::TempDir dir;
    test::ProgramSettingsGuard settings;
    std::unique_ptr<TKProject> project;
    std::unique_ptr<QWidget> panel;

    void SetUp() override {
        test::ensureWidgetsApplication();
        // Registers the kinds once per process, although SetUp runs before each test.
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
        project->addScene();
        project->addScene();
    }
    void TearDown() override {
        // The frames in the panel refer to shapes of the project, so they go before the project is
        // cleaned up.
        panel.reset();
        project->cleanup();
    }
    // The tool decides the shape, and scene is a zero-based index. The result is null if the
    // created object is no TKShape, which callers assert against.
    TKShape* add(int scene, int tool) {
        return dynamic_cast<TKShape*>(
            project->createObject(tool, 0, 0, project->slides().getItem(scene), 60));
    }
    // Opens the style popup, edits its page and closes it.
    template <class Edit> void throughStyle(TShapeForm* form, Edit edit) {
        form->pfBack->press();
        // The page is available after the press. A failed assertion leaves only this helper, not
        // the calling test.
        ASSERT_NE(form->stylePage(), nullptr);
        edit(*form->stylePage());
        form->pfBack->popupDeactivated();
    }
};

TEST_F(ShapeFormTest, StyleChangesGoIntoTheShapeAndBecomeTheLastUsed) {
    TKShape* s = add(0, kRectangleTool);
    ASSERT_TRUE(s);
    // 190 does not survive a trip through the gauge, 75 percent and back to 191, so it reveals
    // whether an untouched opacity gets rewritten.
    s->setOpacity(190);
    TShapeForm* form = TShapeForm::createFor(panel.get(), *s);
    EXPECT_EQ(form->edName->text(), QString::fromStdString(s->name()));

    throughStyle(form, [&](TBG1Frame& page) {
        EXPECT_EQ(page.ckApplyAll->caption(), QStringLiteral("Apply to all rectangles"));
        EXPECT_TRUE(page.ckFillOuterArea->isVisibleTo(&page));
        EXPECT_TRUE(page.fillOuterArea());
        page.cpFillColor->setSelectedColor(clBlue);
        emit page.cpFillColor->colorSelected();
        ASSERT_TRUE(test::dragGaugeTo(page.gbLineSize, 6));
    });
    EXPECT_EQ(s->fillColor(), 0xFF0000FFu);
    EXPECT_EQ(s->lineSize(), 6);
    EXPECT_EQ(s->opacity(), 190) << "the opacity was not touched";
    EXPECT_EQ(lastShapeStyle(programSettings()), s->style());
    EXPECT_TRUE(project->modified());

    // Turning the outer area off lets the shape turn; on again puts it back.
    s->setFillOuterArea(false);
    // The rule is applied after the flag changes so that the shape may turn. The rotation of 20
    // then gives the test something to see undone: ticking the box must set it to 0 and lock it.
    s->applyRotationRule();
    s->setRotationZ(20);
    throughStyle(form, [&](TBG1Frame& page) {
        page.ckFillOuterArea->setChecked(true);
        emit page.ckFillOuterArea->clicked();
    });
    EXPECT_TRUE(s->fillOuterArea());
    EXPECT_EQ(s->rotationZ(), 0);
    EXPECT_FALSE(s->rotatable());
    EXPECT_TRUE(programSettings().shapeFillOuter());
}

TEST_F(ShapeFormTest, ApplyToAllRectanglesLeavesEllipsesAlone) {
    TKShape* source = add(0, kRectangleTool);
    TKShape* rectangle = add(1, kRectangleTool);
    TKShape* ellipse = add(1, kEllipseTool);
    ASSERT_TRUE(source && rectangle && ellipse);
    // A copy taken before the edit, so the later comparison covers the ellipse's whole style and
    // not just its border colour.
    const TKShapeStyle before = ellipse->style();
    TShapeForm* form = TShapeForm::createFor(panel.get(), *source);
    throughStyle(form, [&](TBG1Frame& page) {
        page.cpLineColor->setSelectedColor(clRed);
        emit page.cpLineColor->colorSelected();
        // Ticked after the colour change; the copy is made on closing and so includes the red
        // border.
        page.ckApplyAll->setChecked(true);
    });
    EXPECT_EQ(source->borderColor(), 0xFFFF0000u);
    EXPECT_EQ(rectangle->style(), source->style());
    EXPECT_EQ(ellipse->style(), before);
    // The rectangle that changed lies in the second scene, so that scene's thumbnail has to be
    // redrawn although the edit was made in the first.
    EXPECT_TRUE(project->slides().getItem(1)->thumbnailDirty());
}

} // namespace
} // namespace sc
