// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/event_action_page.h"

#include "../objects/objects_test_support.h"
#include "common/ui/check_controls.h"
#include "common/ui/javascript_editor.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "objects/click_zone.h"
#include "qt_test_app.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Three scenes; the second has two marks (at 4.5 s, one named).
struct EventActionPageTest : ::testing::Test {
    // Members are destroyed in reverse order: the popup host first, then the project, and this
    // folder object last, because the project's work folder lies inside it.
    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKClickZone* zone = nullptr;
    std::unique_ptr<TPopupWindow> host;

    // The application has to exist before the popup host, as Qt allows no widget without one, and
    // the object kinds are registered before the click zone is built.
    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string());
        std::filesystem::create_directories(dir / "work");
        for (const char* name : {"One", "Two", "Three"})
            project->addScene()->setName(name);
        // Index 1 is the second scene. The position 135 comes out as 4.500 in the mark list, so 30
        // units make a second; the mark at 200 has an empty name.
        TKTimelineMarks& marks = scene(1).marks();
        marks.addMark("Intro", 135.0);
        marks.addMark("", 200.0);
        zone = TKBase::construct<TKClickZone>(scene(0));
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    // Runs before the fixture's members are destroyed, so the shared page goes while the host and
    // the zone it was opened for still exist.
    void TearDown() override { TEvActionFrame::freeInstance(); }

    // Takes a zero-based index, here 0 to 2, which differs from the scene's number() that actions
    // store. The item is dereferenced unchecked.
    TKSlide& scene(int i) { return *project->slides().getItem(i); }
    // Stores the action in event e first and then shows the page, so what the page displays comes
    // from the zone's record. Tests take the returned pointer afresh after opening another action.
    TEvActionFrame* open(const TKClickAction& action, int e = kEventSuccess) {
        zone->setEventAction(action, e);
        return TEvActionFrame::showInPopup(*host, *zone, e);
    }
    // Builds an action without touching the zone. The scene argument is a scene number, not an
    // index, and value defaults to 1, which the failure event reads as one attempt.
    static TKClickAction act(uint8_t code, std::string text = {}, int16_t scene = 0,
                             uint8_t option = 0, int32_t value = 1) {
        TKClickAction a;
        a.code = code;
        a.text = std::move(text);
        a.sceneNumber = scene;
        a.option = option;
        a.value = value;
        return a;
    }
    // Collects the row texts in order so that a whole combo box can be compared at once, including
    // its row count.
    QStringList rows(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};

// Two steps give the text: 123.456 is rounded to five significant digits, 123.46, and then written
// with three decimals, 123.460. An empty name drops the dash as well.
TEST(MarkRowText, FiveSignificantDigitsShownWithThreeDecimals) {
    EXPECT_EQ(markRowText(2, 4.5, ""), "[2] 4.500");
    EXPECT_EQ(markRowText(1, 123.456, "Start"), "[1] 123.460 - Start");
    EXPECT_EQ(markRowText(3, 0.0, ""), "[3] 0.000");
}

TEST_F(EventActionPageTest, EachActionShowsItsFieldsAndOpeningChangesNothing) {
    struct Case {
        TKClickAction action;
        // Expected index in pcAction; -1 means the action has no fields, so pcAction is hidden and
        // Label2 shows instead.
        int tab;
    };
    const Case cases[] = {
        {act(TKClickAction::kNone), -1},
        {act(TKClickAction::kGoToMovie, "next.swf"), 2},
        {act(TKClickAction::kGoToUrl, "https://a.example/", 0, 2), 3},
        {act(TKClickAction::kSendEmail, "me@a.example"), 4},
        {act(TKClickAction::kRunExe, "tool.exe", 0, 1), 6},
        {act(TKClickAction::kJavaScript, "alert(1);\nalert(2);"), 7},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a byte-sized code would be streamed as a
        // character.
        SCOPED_TRACE(int(c.action.code));
        TEvActionFrame* page = open(c.action);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->cbAction->currentIndex(), c.action.code);
        // isVisibleTo asks whether the widget would show if the page did, so the check does not
        // depend on the popup really being on screen.
        EXPECT_EQ(page->pcAction->isVisibleTo(page), c.tab >= 0);
        EXPECT_EQ(page->Label2->isVisibleTo(page), c.tab < 0);
        if (c.tab >= 0) {
            EXPECT_EQ(page->pcAction->currentIndex(), c.tab);
        }
        // Compares the whole action, so a control that wrote back a default while the page was
        // being filled would be caught here.
        EXPECT_EQ(zone->event(kEventSuccess).action, c.action);
    }
    TEvActionFrame* page = open(act(TKClickAction::kGoToUrl, "https://a.example/", 0, 2));
    EXPECT_EQ(page->edURL->text(), "https://a.example/");
    EXPECT_EQ(page->cbWindowURL->currentIndex(), 2);
    page = open(act(TKClickAction::kRunExe, "tool.exe", 0, 1));
    EXPECT_TRUE(page->ckExe->checked());
    page = open(act(TKClickAction::kJavaScript, "alert(1);\nalert(2);"));
    // The one-line field holds just the first line of the script, so the full text has to be read
    // through javaScript().
    EXPECT_EQ(page->edJavaScript->text(), "alert(1);");
    EXPECT_EQ(page->javaScript(), "alert(1);\nalert(2);");
}

TEST_F(EventActionPageTest, SwitchingToNoneAndBackKeepsTheFields) {
    TEvActionFrame* page = open(act(TKClickAction::kGoToUrl, "https://a.example/", 0, 1));
    // Setting the index from code is enough for the page to update the record. Only the code
    // changes; text and option stay, and that is what lets the way back restore them.
    page->cbAction->setCurrentIndex(TKClickAction::kNone);
    EXPECT_EQ(zone->event(kEventSuccess).action.code, TKClickAction::kNone);
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "https://a.example/");
    page->cbAction->setCurrentIndex(TKClickAction::kGoToUrl);
    EXPECT_EQ(page->edURL->text(), "https://a.example/");
    EXPECT_EQ(zone->event(kEventSuccess).action.option, 1);
}

TEST_F(EventActionPageTest, GoToSceneListsTheMarksAndWritesTheirIds) {
    const TKTimelineMarks& marks = scene(1).marks();
    // A mark is stored by its id, written as decimal text, and not by its row or its position in
    // the list.
    const int32_t second = marks.getMark(1)->id();
    TEvActionFrame* page =
        open(act(TKClickAction::kGoToScene, std::to_string(second), int16_t(scene(1).number())));
    EXPECT_EQ(rows(page->cbFrame), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(page->cbFrame->currentIndex(), 1);
    // Four rows are the two marks between the two fixed ends, so the mark with index i sits in row
    // i + 1: the second mark, index 1, is row 2. The assertion guards the row reads below.
    ASSERT_EQ(page->cbmarks->count(), 4);
    EXPECT_EQ(page->cbmarks->itemText(0), "Beginning");
    EXPECT_EQ(page->cbmarks->itemText(1), "[1] 4.500 - Intro");
    EXPECT_EQ(page->cbmarks->itemText(3), "End of Scene");
    EXPECT_EQ(page->cbmarks->currentIndex(), 2);

    // The ends have no mark id; the last row is stored as the fixed text 10001, while a mark's row
    // stores that mark's id.
    page->cbmarks->setCurrentIndex(3);
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "10001");
    page->cbmarks->setCurrentIndex(1);
    EXPECT_EQ(zone->event(kEventSuccess).action.text, std::to_string(marks.getMark(0)->id()));

    // Another scene starts at its beginning; a scene without marks offers
    // only the two ends.
    page->cbFrame->setCurrentIndex(2);
    // Choosing a scene rewrites both parts of the target: the scene number, and the text, which
    // becomes 10000 for Beginning instead of keeping an id from the previous scene.
    EXPECT_EQ(zone->event(kEventSuccess).action.sceneNumber, scene(2).number());
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "10000");
    EXPECT_EQ(rows(page->cbmarks), (QStringList{"Beginning", "End of Scene"}));
}

TEST_F(EventActionPageTest, TargetsThatAreGoneFallBackToABeginning) {
    // A deleted scene: the first scene's beginning, written at once.
    open(act(TKClickAction::kGoToScene, "10001", 99));
    EXPECT_EQ(zone->event(kEventSuccess).action.sceneNumber, scene(0).number());
    // The stored 10001, End of Scene, does not carry over to the replacement scene; number and
    // text are replaced together.
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "10000");
    // A mark the scene no longer has, or no number: shown as Beginning, the
    // record untouched until the user changes something.
    for (const char* text : {"4242", "abc"}) {
        SCOPED_TRACE(text);
        TEvActionFrame* page =
            open(act(TKClickAction::kGoToScene, text, int16_t(scene(1).number())));
        EXPECT_EQ(page->cbmarks->currentIndex(), 0);
        EXPECT_EQ(zone->event(kEventSuccess).action.text, text);
    }
}

TEST_F(EventActionPageTest, AttemptsShowOnlyForTheFailureEvent) {
    for (int e : {kEventSuccess, kEventFailure, kEventRollOver}) {
        SCOPED_TRACE(e);
        TEvActionFrame* page = open(act(TKClickAction::kContinue, "", 0, 0, 12), e);
        const bool failure = e == kEventFailure;
        EXPECT_EQ(page->pAttempt->isVisibleTo(page), failure);
        // Without the attempt row the popup shrinks by exactly that row's height. The host adds
        // its border at top and bottom, hence the factor of two.
        EXPECT_EQ(host->height() - 2 * TPopupWindow::kBorder,
                  TEvActionFrame::kHeight - (failure ? 0 : page->pAttempt->height()));
        // 12 attempts is out of range: "1 attempt".
        EXPECT_EQ(page->cbattempt->currentText(), "1 attempt");
    }
    TEvActionFrame* page = TEvActionFrame::instance();
    page = open(act(TKClickAction::kContinue), kEventFailure);
    // Rows count from one attempt, so row 4 stores the value 5.
    page->cbattempt->setCurrentIndex(4);
    EXPECT_EQ(zone->event(kEventFailure).action.value, 5);
}

TEST_F(EventActionPageTest, ProgramsAreKeptAsBareNamesAndUnsafeAddressesAreFlagged) {
    TEvActionFrame* page = open(act(TKClickAction::kRunExe, "a.exe"));
    // Everything up to the last separator is dropped, for slashes and backslashes alike, whatever
    // platform the test runs on.
    page->edExe->setText("/usr/local/bin/tool.exe");
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "tool.exe");
    page->edExe->setText("C:\\Tools\\run.bat");
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "run.bat");

    page = open(act(TKClickAction::kGoToUrl, "https://a.example/"));
    EXPECT_FALSE(page->lbUrlRefused->isVisibleTo(page));
    // The notice follows the text on each change: the javascript: scheme brings it up, and a
    // relative address without a scheme takes it away again.
    page->edURL->setText("javascript:alert(1)");
    EXPECT_TRUE(page->lbUrlRefused->isVisibleTo(page));
    page->edURL->setText("help/page.html");
    EXPECT_FALSE(page->lbUrlRefused->isVisibleTo(page));
}

// ---- JavaScript editor ------------------------------------------------------------------------

// Presses a button of the next modal JavaScript editor once it shows.
void pressInEditor(const char* button, const QString& text = {}) {
    // The call that opens the editor blocks until it closes, so the press is queued beforehand and
    // runs in the dialog's own event loop. The captures are copies because this function has
    // returned by then; button must point to text that lives on, such as a literal.
    QTimer::singleShot(0, [button, text] {
        auto* form = qobject_cast<TJavaScriptForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        // A null string, the default, leaves the editor's text alone, whereas an empty but
        // non-null one would clear it.
        if (!text.isNull())
            form->editor->setPlainText(text);
        form->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
}

TEST_F(EventActionPageTest, JavaScriptEditorStoresOnOkOnly) {
    TEvActionFrame* page = open(act(TKClickAction::kJavaScript, "old();"));
    // The cancelled edit also types new text, so an unchanged record proves that the text was
    // dropped and not merely that nothing was entered.
    pressInEditor("btCancel", "changed();");
    page->edJavaScriptButtonClick();
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "old();");
    pressInEditor("btOK", "first();\nsecond();");
    page->edJavaScriptButtonClick();
    EXPECT_EQ(zone->event(kEventSuccess).action.text, "first();\nsecond();");
    EXPECT_EQ(page->edJavaScript->text(), "first();");
}

TEST(JavaScriptEdit, KeywordsAreColouredAndDeleteLeavesTheClipboard) {
    test::ensureWidgetsApplication();
    TJavaScriptForm form;
    form.editor->setPlainText("var answer = 42;");
    // A syntax highlighter puts its colours into the block layout's formats and leaves the
    // document's own character formats alone, so they are read from the layout.
    const QTextBlock block = form.editor->document()->firstBlock();
    bool coloured = false, plain = false;
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (r.start == 0 && r.length == 3 &&
            r.format.foreground().color() == TJavaScriptHighlighter::keywordColor())
            coloured = true;
        // Offset 4 is where "answer" begins. The flag is set when a format starts there, so the
        // test expects it to stay false.
        if (r.start == 4)
            plain = true;
    }
    EXPECT_TRUE(coloured);
    EXPECT_FALSE(plain);

    QApplication::clipboard()->setText("kept");
    // textCursor() returns a copy, so the selection counts only after setTextCursor. Positions 0
    // to 4 cover "var" and the space, leaving "answer = 42;" after the deletion.
    QTextCursor c = form.editor->textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    form.editor->setTextCursor(c);
    // The caller owns the menu. It is built once the selection is in place, since Delete must be
    // enabled for the trigger below.
    std::unique_ptr<QMenu> menu(form.editor->buildContextMenu());
    QStringList items;
    QAction* del = nullptr;
    for (QAction* a : menu->actions()) {
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->text() == "Delete")
            del = a;
    }
    EXPECT_EQ(items,
              (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    ASSERT_TRUE(del && del->isEnabled());
    del->trigger();
    EXPECT_EQ(form.editor->toPlainText(), "answer = 42;");
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

} // namespace
} // namespace sc
