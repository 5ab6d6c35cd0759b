// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common_ui/qt_app.h"
#include "../flash/ruffle_check.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "model/action_labels.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "publishing/movie_build.h"
#include "publishing/movie_sprites.h"
#include "publishing/pages/menu_bar_page.h"
#include "publishing/pages/project_pages.h"
#include "publishing_test_support.h"
#include "status_assert.h"
#include "swf_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the menu bar editor and the player bar page through their own widgets and checks what
// reaches the menu document, the exported file and finally a built movie. Each test first calls
// this helper, which turns off the live preview for the whole TPBFrame class before any widget
// exists. Most tests then follow one path: add menus, select a tree node, choose an action, fill
// in its panel, and read the result with document(). The last test carries that path on through
// saveAndClose, the movie build, the SWF listing and playback in Ruffle.
void pagesApp() {
    test::application();
    TPBFrame::setLivePreview(false);
}

// Collects the entries in list order, so one comparison covers the count, the order and the text
// of a whole combo box.
QStringList captions(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

TEST(MenuBarEditor, TreeCommandsKeepItemsInTheirMenus) {
    pagesApp();
    test::SampleProject sample;
    TMenuBarEditor editor(nullptr, *sample.project);
    editor.loadMenu(sample.work / "menu.xml");
    QTreeWidget* tree = editor.tree();
    // isHidden() is asked rather than isVisible() because this editor is never shown: isVisible()
    // would be false for every child of a window that is not on screen.
    EXPECT_FALSE(editor.emptyText()->isHidden());
    EXPECT_TRUE(editor.actionPanel()->isHidden());
    EXPECT_FALSE(editor.addSubMenuItem()->isEnabled());
    EXPECT_FALSE(editor.removeButton()->isEnabled());

    // The second call must add another top-level menu, not a sub item of the first one.
    editor.addMenu();
    editor.addMenu();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("My menu item"));
    EXPECT_TRUE(editor.emptyText()->isHidden());
    EXPECT_FALSE(editor.actionPanel()->isHidden());
    tree->topLevelItem(0)->setText(0, QStringLiteral("File"));
    tree->topLevelItem(1)->setText(0, QStringLiteral("Help"));
    // A sub item goes under the menu, or under the menu of a selected item.
    tree->setCurrentItem(tree->topLevelItem(0));
    // A new sub item becomes the current one, which the tab test below relies on too. The second
    // call therefore starts from a sub item and must still land directly under File, not one level
    // deeper.
    editor.addSubMenu();
    editor.addSubMenu();
    QTreeWidgetItem* file = tree->topLevelItem(0);
    ASSERT_EQ(file->childCount(), 2);
    EXPECT_EQ(file->child(1)->text(0), QStringLiteral("My sub menu item"));
    file->child(0)->setText(0, QStringLiteral("Open"));
    file->child(1)->setText(0, QStringLiteral("Close"));

    // The first item cannot go up; the last cannot go down out of its menu.
    tree->setCurrentItem(file->child(0));
    EXPECT_FALSE(editor.upButton()->isEnabled());
    EXPECT_TRUE(editor.downButton()->isEnabled());
    // The command is called although its button is disabled, so moveUp() itself has to leave the
    // first item where it is.
    editor.moveUp();
    EXPECT_EQ(file->child(0)->text(0), QStringLiteral("Open"));
    editor.moveDown();
    EXPECT_EQ(file->child(0)->text(0), QStringLiteral("Close"));
    // The selection travels with the moved item: Open, Close has become Close, Open, and Open is
    // still current.
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Open"));
    EXPECT_FALSE(editor.downButton()->isEnabled());
    // Open is now the last of File's two items. Another step down must neither drop it nor hand it
    // over to Help, whose child count is checked to be 0.
    editor.moveDown();
    ASSERT_EQ(file->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
    // A menu moves with its items.
    tree->setCurrentItem(file);
    editor.moveDown();
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("File"));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);

    tree->setCurrentItem(tree->topLevelItem(1));
    // Removing File takes its two sub items along. Nothing is selected between the two calls, so
    // the first has to leave the remaining menu current for the second to remove it.
    editor.removeSelected();
    editor.removeSelected();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(editor.emptyText()->isHidden());
    EXPECT_EQ(editor.document().menus.size(), 0u);
}

TEST(MenuBarEditor, ANameStillBeingTypedIsKept) {
    pagesApp();
    test::SampleProject sample;
    TMenuBarEditor editor(nullptr, *sample.project);
    editor.show();
    editor.addMenu(); // starts editing its name
    // Qt parents the in-place editor of an item view to the viewport, so the open name field is
    // found there. A null result would mean that addMenu() started no editing.
    auto* typing = editor.tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(typing, nullptr);
    typing->setText(QStringLiteral("Typed"));
    // The text so far stands only in the line edit, not in the tree item. document() has to take
    // it over before it collects the names, or the menu would keep its default one.
    const TKMenuDocument doc = editor.document();
    ASSERT_EQ(doc.menus.size(), 1u);
    EXPECT_EQ(doc.menus[0].name, "Typed");
}

TEST(MenuBarEditor, ActionPanelStoresRestoresAndClears) {
    pagesApp();
    test::SampleProject sample;
    sample.scene(1).marks().addMark("Middle", 20.0);
    sample.scene(1).marks().addMark("", 30.0);
    // The menu document stores a mark by its id, while the combo box works with positions, so the
    // id is kept here for the comparison further down.
    const int32_t markId = sample.scene(1).marks().getMark(0)->id();
    TMenuBarEditor editor(nullptr, *sample.project);
    editor.addMenu();
    editor.addMenu();
    QTreeWidget* tree = editor.tree();

    // Go To Scene on the second scene's first mark.
    tree->setCurrentItem(tree->topLevelItem(0));
    editor.chooseAction(int(TKMenuAction::GoToScene));
    EXPECT_EQ(editor.actionSheets()->currentIndex(), 1);
    editor.sceneCombo()->setCurrentIndex(1);
    const int transition = test::kSampleTransitionFrames;
    // Mark positions leave out the scene's transition, so its frames are added before dividing by
    // the 30 frames a second of the sample project. With T transition frames, mark 20 is shown as
    // (20 + T) / 30 with three decimals.
    auto seconds = [&](int frame) {
        return QString::number(double(frame + transition) / 30, 'f', 3);
    };
    // The beginning and the end of the scene enclose the marks, so two marks give four entries and
    // mark n, counted from 0, stands at n + 1. A mark without a name gets no " - " after its time.
    EXPECT_EQ(captions(editor.markCombo()),
              (QStringList{QStringLiteral("Beginning"),
                           QStringLiteral("[1] ") + seconds(20) + QStringLiteral(" - Middle"),
                           QStringLiteral("[2] ") + seconds(30), QStringLiteral("End of Scene")}));
    editor.markCombo()->setCurrentIndex(1);
    // A URL on the second menu.
    tree->setCurrentItem(tree->topLevelItem(1));
    // The panel follows the selected node: the second menu has no action yet, so nothing chosen
    // for the first may still show.
    EXPECT_EQ(editor.actionCombo()->currentIndex(), 0);
    editor.chooseAction(int(TKMenuAction::GoToUrl));
    // A node without a stored address starts with the scheme already filled in.
    EXPECT_EQ(editor.urlEdit()->text(), QStringLiteral("http://"));
    editor.urlEdit()->setText(QStringLiteral("https://example.org"));
    editor.windowCombo()->setCurrentIndex(3);

    TKMenuDocument doc = editor.document();
    ASSERT_EQ(doc.menus.size(), 2u);
    EXPECT_EQ(doc.menus[0].action, "1");
    // The scene is stored by its own number, not by its index 1 in the combo box.
    EXPECT_EQ(doc.menus[0].paramA, std::to_string(sample.scene(1).number()));
    EXPECT_EQ(doc.menus[0].paramB, std::to_string(markId));
    EXPECT_EQ(doc.menus[1].action, "3");
    EXPECT_EQ(doc.menus[1].paramA, "https://example.org");
    EXPECT_EQ(doc.menus[1].paramB, "3");

    // Back on the first node, its scene and mark are shown again.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Showing the node again takes the opposite way: the stored scene number and mark id have to
    // be turned back into positions in the two lists.
    EXPECT_EQ(editor.sceneCombo()->currentIndex(), 1);
    EXPECT_EQ(editor.markCombo()->currentIndex(), 1);
    // Choosing another action clears the panel; choosing its own again
    // brings back what it stored.
    tree->setCurrentItem(tree->topLevelItem(1));
    editor.chooseAction(int(TKMenuAction::RunExe));
    EXPECT_EQ(editor.exeEdit()->text(), QString());
    editor.chooseAction(int(TKMenuAction::GoToUrl));
    EXPECT_EQ(editor.urlEdit()->text(), QStringLiteral("https://example.org"));
    EXPECT_EQ(editor.windowCombo()->currentIndex(), 3);
    editor.chooseAction(int(TKMenuAction::RunExe));
    editor.exeEdit()->setText(QStringLiteral("tool.exe"));
    editor.closeCheck()->setChecked(true);
    doc = editor.document();
    EXPECT_EQ(doc.menus[1].paramA, "tool.exe");
    // The check box is stored as a word, unlike the window list, which stores its index.
    EXPECT_EQ(doc.menus[1].paramB, "True");
    editor.chooseAction(int(TKMenuAction::CloseMovie));
    doc = editor.document();
    EXPECT_EQ(doc.menus[1].action, "6");
    // Closing the movie takes no parameters, so the program name and the "True" of the former
    // action must not stay behind.
    EXPECT_EQ(doc.menus[1].paramA, "");
    EXPECT_EQ(doc.menus[1].paramB, "");
}

TEST(MenuBarEditor, GoToSceneWithoutScenesStoresNoTarget) {
    pagesApp();
    TKProject project(test::testContext());
    TMenuBarEditor editor(nullptr, project);
    editor.addMenu();
    editor.chooseAction(int(TKMenuAction::GoToScene));
    const TKMenuDocument doc = editor.document();
    ASSERT_EQ(doc.menus.size(), 1u);
    EXPECT_EQ(doc.menus[0].action, "1");
    // With an empty scene list there is no number to store. The action is kept, but both
    // parameters stay empty instead of naming a scene that does not exist.
    EXPECT_EQ(doc.menus[0].paramA, "");
    EXPECT_EQ(doc.menus[0].paramB, "");
}

// The mark list counts seconds at the frame rate the project's context
// gives, not the program's.
TEST(MenuBarEditor, MarkTimesFollowTheProjectsFrameRate) {
    pagesApp();
    // This is a copy, so the rate set below does not change the program-wide settings that other
    // tests use.
    UCommon folders = ucommon();
    folders.frameRate = 10;
    const TKContext slow(programSettings(), folders);
    TKProject project(slow);
    TKSlide& scene = *project.addScene();
    scene.marks().addMark("Here", 40.0);
    const auto entries = TMenuBarEditor::markEntries(project, 0);
    ASSERT_EQ(entries.size(), 3u);
    // At 10 frames a second, mark 40 stands 4 seconds after the transition; at 30 it would be
    // 1.333. The entry at index 1 is the mark, since index 0 is the beginning of the scene.
    const double seconds = double(40 + sceneTransitionFrames(scene)) / 10;
    EXPECT_EQ(entries[1].first, QStringLiteral("[1] ") + QString::number(seconds, 'f', 3) +
                                    QStringLiteral(" - Here"));
}

TEST(MenuBarEditor, StylePageAndExportImport) {
    pagesApp();
    test::SampleProject sample;
    TKMenuStyle style;
    style.fontName = "DejaVu Sans";
    TMCFrame page(nullptr, style);
    EXPECT_EQ(page.sheetList()->count(), 3);
    page.sheetList()->setCurrentRow(2);
    EXPECT_EQ(page.sheets()->currentIndex(), 2);
    page.setColour(TMCFrame::SelectedBG, rgbColor(0, 0x80, 0));
    // An emptied size field has to fall back to 11 instead of giving a size of 0.
    page.fontSize()->setCurrentText(QString());
    TKMenuStyle edited = page.style();
    EXPECT_EQ(edited.fontName, "DejaVu Sans");
    EXPECT_EQ(edited.fontSize, 11); // no number
    EXPECT_EQ(edited.selectedBG, rgbColor(0, 0x80, 0));
    // The edited style was copied out before this click, so it still has its own colour and font
    // for the export below.
    page.restoreButton()->click();
    EXPECT_EQ(page.style(), TKMenuStyle());

    TMenuBarEditor editor(nullptr, *sample.project);
    editor.addMenu();
    editor.addSubMenu();
    editor.setStyle(edited);
    const TKMenuDocument before = editor.document();
    // The export adds its extension to the chosen name, so the file is called mine.xml.scmenu.
    ASSERT_TRUE(editor.exportTo(sample.dir / "mine.xml"));
    ASSERT_TRUE(fs::exists(sample.dir / "mine.xml.scmenu"));
    TMenuBarEditor other(nullptr, *sample.project);
    other.importFrom(sample.dir / "mine.xml.scmenu");
    EXPECT_EQ(other.document(), before);
    EXPECT_TRUE(other.tree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(other.tree()->currentItem(), other.tree()->topLevelItem(0));
}

TEST(PlayerBarPage, MenuBarTabReachesTheMovie) {
    pagesApp();
    test::SampleProject sample;
    TKProject& project = *sample.project;
    {
        // The frame lives only in this block. Whatever the second frame shows must therefore come
        // from the project and its menu file, not from widgets that are still alive.
        TPBFrame bar(nullptr, project);
        bar.tabs()->setCurrentIndex(1);
        TMenuBarEditor& editor = *bar.menuBar();
        EXPECT_EQ(bar.tabs()->currentWidget(), &editor);
        editor.addMenu();
        editor.tree()->currentItem()->setText(0, QStringLiteral("Chapters"));
        editor.addSubMenu();
        editor.tree()->currentItem()->setText(0, QStringLiteral("Last scene"));
        editor.chooseAction(int(TKMenuAction::GoToScene));
        editor.sceneCombo()->setCurrentIndex(2);
        // The last entry is the end of the scene however many marks there are, so no fixed index
        // is needed.
        editor.markCombo()->setCurrentIndex(editor.markCombo()->count() - 1); // its end
        TKMenuStyle style;
        // Both background colours are made equal, so the pixel read at the end has one expected
        // value at whatever height it is taken.
        style.menuBG1 = style.menuBG2 = rgbColor(0, 0xC0, 0);
        editor.setStyle(style);
        ASSERT_TRUE(bar.saveAndClose());
        EXPECT_TRUE(bar.changed());
    }
    EXPECT_TRUE(fs::exists(sample.work / "menu.xml"));
    const int menuHeight = project.menuHeight();
    EXPECT_GT(menuHeight, 10);
    {
        // Opening it again shows the tab and the menus; closing unchanged
        // changes nothing.
        TPBFrame bar(nullptr, project);
        EXPECT_EQ(bar.tabs()->currentIndex(), 1);
        ASSERT_EQ(bar.menuBar()->tree()->topLevelItemCount(), 1);
        EXPECT_EQ(bar.menuBar()->tree()->topLevelItem(0)->child(0)->text(0),
                  QStringLiteral("Last scene"));
        ASSERT_TRUE(bar.saveAndClose());
        EXPECT_FALSE(bar.changed());
        bar.tabs()->setCurrentIndex(0);
    }

    TKMovieBuild build(project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;
    const auto placed = l.placements(0, movie_depth::kMenu);
    ASSERT_EQ(placed.size(), 1u);
    const auto labels = l.labels(placed[0].id);
    ASSERT_EQ(labels.size(), 4u);
    // The first 35 characters reach from the tag through font, size and text colour to the first
    // background, 00C000.
    EXPECT_EQ(labels[1].substr(0, 35), "st$p$Verdana$p$11$p$FFFFFF$p$00C000");
    EXPECT_EQ(labels[2], "m$p$Chapters$p$0$p$$p$$p$");
    // The scene is given by its position 2 in the movie, and its end by a frame: the transition
    // plus the scene's length.
    EXPECT_EQ(labels[3], "s$p$Last scene$p$1$p$2$p$" +
                             std::to_string(sceneTransitionFrames(sample.scene(2)) +
                                            sample.scene(2).calcLength()) +
                             "$p$");

    SC_SKIP_WITHOUT_RUFFLE();
    test::RuffleMovie movie;
    movie.swf = swf;
    movie.steps.append(test::waitFSCommandStep("showplayer"));
    // The point lies at the right end in row 2, inside the bar because its height was checked to
    // be over 10. This is the second step, so its result is read with index 1.
    movie.steps.append(test::pixelsStep({{test::kSampleWidth - 4, 2}}));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    const auto bar = r.pixels(1);
    ASSERT_EQ(bar.size(), 1u);
    // The three channel differences are added up, so small rounding passes: 8 off in each channel
    // makes 24.
    EXPECT_LT(std::abs(qRed(bar[0])) + std::abs(qGreen(bar[0]) - 0xC0) + std::abs(qBlue(bar[0])),
              40)
        << "the menu bar's colour: " << std::hex << bar[0];
}

} // namespace
} // namespace sc
