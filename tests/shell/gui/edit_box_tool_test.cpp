// SPDX-License-Identifier: GPL-3.0-or-later
// The edit box through the main window: its tool places a box with a stop
// mark, the box's property frame opens in the property panel, and answers
// and options changed on its entries page are in the saved project.
#include "common/bitmap.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/toolbar.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "objects/edit_box.h"
#include "objects/object_kinds.h"
#include "objects/ui/edit_box_frame.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Takes an edit box from the tool key through its property frame and entries page to a saved file
// and back. The fixture registers the object kinds before the window is built, then one test
// places the box, types into its widgets and compares both the live object and the reopened one.
// Page and editor appear and vanish through the event loop, so the test waits for each before
// going on.
constexpr int kEditTool = 8;

// Walks the layers in order and gives the first edit box of that name, or null. Layers of other
// kinds fail the cast and are passed over.
TKEdit* namedEdit(TKSlide& slide, const std::string& name) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* edit = dynamic_cast<TKEdit*>(slide.layers().getItem(i));
            edit && edit->name() == name)
            return edit;
    return nullptr;
}

class EditBoxTool : public test::WiredMainWindow {
protected:
    void SetUp() override {
        test::shellApp();
        // Skipping leaves SetUp before the base class builds a window, so nothing needs the X
        // session in that case.
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh";
        registerObjectKinds();
        test::WiredMainWindow::SetUp();
    }
};

TEST_F(EditBoxTool, ToolPlacesABoxWhoseEntriesReachTheSavedProject) {
    openTwoSceneProject(dir / "Demo.psc", "Demo");
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    const int marksBefore = slide->marks().getCount();

    ASSERT_TRUE(TMainForm::toolAvailable(kEditTool));
    ASSERT_TRUE(window->formKeyDown(Qt::Key_E, Qt::NoModifier));
    EXPECT_EQ(window->toolsBar()->getDownTag(), kEditTool);
    // The size is given as zero, so the box takes its own default of 200 by 30.
    window->addObjectAt(kEditTool, {80.0f, 50.0f}, {0.0f, 0.0f});
    auto* edit = dynamic_cast<TKEdit*>(slide->currentObject());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->bounds().width(), 200.0f);
    EXPECT_EQ(edit->bounds().height(), 30.0f);
    EXPECT_EQ(edit->style(), "Classic");
    EXPECT_FALSE(isEmptyBitmap(edit->skin())) << "the generated skin is found";
    EXPECT_EQ(slide->marks().getCount(), marksBefore + 1) << "a stop mark in its life";

    // A QPointer turns null if the panel deletes the frame, which the waiting condition below
    // would otherwise not notice.
    QPointer<TEditFrame> frame = window->propertyPanel()->findChild<TEditFrame*>();
    ASSERT_NE(frame, nullptr) << "the property frame opens";
    ASSERT_TRUE(test::waitUntil([&] { return frame->isVisible(); }));
    EXPECT_EQ(frame->edit(), edit);
    EXPECT_EQ(frame->edName->text(), "Edit Zone 1");
    frame->edName->setText("Capital");

    test::pointerClick(frame->pfEntries);
    ASSERT_TRUE(test::waitUntil([] { return TEFrame::instance() != nullptr; }));
    TEFrame* page = TEFrame::instance();
    QListWidget* list = page->ListBox;
    list->editItem(list->item(0));
    QLineEdit* editor = nullptr;
    // The line editor is a child of the list's viewport and exists only while an item is edited,
    // so it is searched for again on each pass.
    ASSERT_TRUE(test::waitUntil([&] {
        editor = list->viewport()->findChild<QLineEdit*>();
        return editor != nullptr;
    }));
    editor->selectAll();
    QTest::keyClicks(editor, "Paris");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(
        test::waitUntil([&] { return edit->answers() == std::vector<std::string>{"Paris"}; }));
    page->cbKey->setCurrentIndex(1);
    EXPECT_EQ(edit->key(), TKEdit::kKeyTab);
    // A click on the canvas, outside the page, closes the page; the wait confirms it before the
    // project is saved.
    test::pointerClick(window->canvas(), QPoint(10, 10));
    ASSERT_TRUE(test::waitUntil([] { return TEFrame::instance() == nullptr; }));
    EXPECT_TRUE(window->getCurrentProject()->modified());

    const fs::path saved = dir / "Quiz.psc";
    test::closeProgressWindows(
        [&] { window->saveProjectAsPath(QString::fromStdString(saved.string())); });
    ASSERT_TRUE(fs::is_regular_file(saved));
    ASSERT_TRUE(window->closeProject());
    test::closeProgressWindows(
        [&] { window->openProject(QString::fromStdString(saved.string())); });
    window->updateWorkspace();
    window->goToScene(0);
    ASSERT_NE(window->currentSlide(), nullptr);
    // The earlier pointers belonged to the project just closed, so the box is found again by the
    // name typed into its frame.
    TKEdit* reopened = namedEdit(*window->currentSlide(), "Capital");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->name(), "Capital");
    EXPECT_EQ(reopened->answers(), std::vector<std::string>{"Paris"});
    EXPECT_EQ(reopened->key(), TKEdit::kKeyTab);
}

} // namespace
} // namespace sc
