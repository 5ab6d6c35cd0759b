// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline's commands in the program's main window: marks from the
// toolbar, recorded-time drags and the selection buttons.
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "menu_search.h"
#include "model/timeline_marks.h"
#include "objects/balloon.h"
#include "objects/editable_text.h"
#include "publishing/export_run.h"
#include "recording/text_templates.h"
#include "settings_guard.h"
#include "objects/shape.h"
#include "shell_gui_support.h"
#include "timeline/ui/mark_action_page.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_painter.h"
#include "timeline/ui/timeline_side_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <fstream>
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Works the timeline of the main window with clicks and drags and checks what they do to the
// scene's marks, length and layers, to the program's settings and to the exported movie. The tests
// call openLesson, which saves a small project, opens it in the window and sets frame, where they
// then look for buttons; until that call frame is null. withPopup and the message box helpers get
// their answer ready before the click that opens a popup or box. showSidePanel brings up the page
// that the object and mark list tests click in, and movieBytes reads the exported movie back for
// searching.
class TimelineInWindow : public test::WiredMainWindow {
protected:
    // Two recorded scenes of 90 frames, exported as Flash into dir/out.
    TKProject* openLesson() {
        const fs::path file = dir / "Lesson.psc";
        // This project only serves to write the file. The window then loads it, so the tests work
        // on scenes that have been through saving and opening.
        auto project = test::makeProject(dir / "made", file);
        project->rename("Lesson");
        project->setSize(320, 200);
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<TKSlide> slide = project->newSlide("Scene " + std::to_string(i + 1));
            // Three frames go in at 1, 11 and 21. The picture numbers are 0 to 2 in the first
            // scene and 5 to 7 in the second, so no number is used twice.
            for (int k = 0; k < 3; ++k)
                (void)slide->frames().addFrame(test::testFrame(320, 200, i * 5 + k),
                                               TKFrameRecord::kFormatRaw, 1.0 + k * 10.0);
            // Three recorded frames do not make a scene of 90, so its length is set outright; the
            // tests count on exactly 90.
            slide->frames().setLength(90);
            project->slides().append(std::move(slide));
        }
        // The export settings must be in place before saving, since the project the tests export
        // is the one read back from the file.
        project->settings().outputFolder = (dir / "out").string() + "/";
        project->settings().exportFormat = export_format::kFlash;
        project->settings().swfInfo.fileName = "lesson";
        project->settings().swfInfo.html.fileName = "lesson";
        project->settings().showSummary = false;
        EXPECT_TRUE(test::isOk(project->saveToFile()));
        project->cleanup();
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        window->goToScene(0);
        frame = window->findChild<TKTimelineFrame*>();
        // ASSERT cannot be used in a function that returns a value, so the tests check frame again
        // before using it.
        EXPECT_NE(frame, nullptr);
        return window->getCurrentProject();
    }

    // Runs `run` while every popup that opens gets `react`.
    void withPopup(const std::function<void(QWidget*)>& react, const std::function<void()>& run) {
        // A menu may hold up the call that opens it, so the popup is looked for by a timer that
        // goes on firing in the menu's own event loop.
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                // Stopped before react runs, so that the popup is answered once even if it is
                // still open at the next tick.
                timer.stop();
                react(popup);
            }
        });
        timer.start();
        run();
        // Waits for the popup to go. For a popup that did not hold up run, this wait also runs the
        // event loop in which the timer finds it.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 3000);
    }

    TKTimelineFrame* frame = nullptr;
};

// The movie's bytes, inflated when it is compressed.
QByteArray movieBytes(const fs::path& folder) {
    // Takes the first movie found in the folder or below it. No movie, or one that cannot be read,
    // gives empty bytes, which the caller checks for.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".swf") {
            QFile file(QString::fromStdString(entry.path().string()));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            QByteArray bytes = file.readAll();
            // "CWS" marks a movie that is zlib-compressed after its first 8 bytes; one without
            // that mark is returned as it is.
            if (bytes.startsWith("CWS")) {
                // qUncompress wants the inflated size first, big-endian.
                QByteArray packed = bytes.mid(8);
                // Bytes 4 to 7 hold the length of the whole inflated movie, those first 8 bytes
                // included: 1008 there means 1000 bytes to inflate.
                const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 4) - 8;
                // The low byte goes in first and each later one is put in front of it, so the high
                // byte ends up leading: 1000 is 0x3E8 and gives 00 00 03 E8.
                packed.prepend(char(size & 0xFF)).prepend(char((size >> 8) & 0xFF));
                packed.prepend(char((size >> 16) & 0xFF)).prepend(char(size >> 24));
                // The result starts after the 8-byte header, unlike an uncompressed movie; that
                // makes no difference to a search for text.
                return qUncompress(packed);
            }
            return bytes;
        }
    return {};
}

TEST_F(TimelineInWindow, AMarkFromTheToolbarGoesToTheNextSceneInTheExportedMovie) {
    TKProject* project = openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    TKSlide* next = project->slides().getItem(1);
    TKTimeline& timeline = frame->timeline();
    // The toolbar button places the mark at the playhead, so this decides the frame 45 checked
    // below.
    timeline.setPlayhead(45);
    auto* button = frame->findChild<QWidget*>(QStringLiteral("btAddRemoveMark"));
    ASSERT_NE(button, nullptr);
    withPopup(
        [](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            test::findMenuAction(menu, QStringLiteral("Go To Scene"))->trigger();
            // Triggering an action from code does not close its menu, and withPopup waits until no
            // popup is left.
            menu->close();
        },
        [&] { QTest::mouseClick(button, Qt::LeftButton); });
    ASSERT_EQ(scene->marks().getCount(), 1);
    // The reference is kept while the drop-down changes the mark, so the later checks read the
    // same mark after the edit.
    TKTimelineMark& mark = *scene->marks().getMark(0);
    EXPECT_EQ(mark.getFrame(), 45);
    EXPECT_EQ(mark.action(), TKTimelineMark::kGoToScene);
    // A new mark aims at its own scene, and the target is stored as the scene's number in text
    // form, not as its index in the list. From frame 45 that scene's beginning lies behind, hence
    // the direction -1 below.
    EXPECT_EQ(mark.param1(), std::to_string(scene->number()));
    const TKTimelinePainter painter(timeline, frame->editor());
    EXPECT_EQ(painter.goToSceneDirection(mark), -1) << "the first scene's beginning lies back";

    // The Mark Action drop-down sends it to the next scene.
    auto* action = frame->findChild<QPushButton*>(QStringLiteral("MarkAction"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isVisible());
    withPopup(
        [](QWidget* popup) {
            auto* page = popup->findChild<TKMarkActionPage*>();
            ASSERT_NE(page, nullptr);
            // The second entry is the scene after this one, as the check of param1 against next
            // shows.
            page->sceneBox()->setCurrentIndex(1);
            popup->close();
        },
        [&] { QTest::mouseClick(action, Qt::LeftButton); });
    EXPECT_EQ(mark.param1(), std::to_string(next->number()));
    EXPECT_EQ(mark.param2(), "10000");
    EXPECT_EQ(painter.goToSceneDirection(mark), 1) << "the arrow points ahead";
    EXPECT_EQ(action->text(), QStringLiteral("Go To Scene"));
    EXPECT_TRUE(project->modified());

    // The exported movie jumps there at the mark: scene index 1, frame 1.
    QStringList messages;
    // The export holds up this test while a box is open, so a timer answers the boxes. It keeps
    // running because more than one may come.
    QTimer boxes;
    boxes.setInterval(20);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            messages.append(box->textLabel()->text());
            auto* ok = box->buttonWithResult(kIdOk);
            // Presses OK where there is one and No otherwise. The collected texts are printed if
            // no movie was written.
            box->pressButton(ok ? ok : box->buttonWithResult(kIdNo));
        }
    });
    boxes.start();
    const QStringList errors =
        test::closeProgressWindows([&] { shellCommands().exportProject(*project); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The bytes must be inflated for the search below, as the text would not appear as such in
    // compressed data.
    const QByteArray movie = movieBytes(dir / "out");
    ASSERT_FALSE(movie.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(movie.contains("ma|2$p$1$p$1$sc$"));
}

TEST_F(TimelineInWindow, DraggingTheSceneEndAddsTimeAndUndoTakesItAway) {
    openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    TKTimeline& timeline = frame->timeline();
    QWidget* body = frame->body();
    const int32_t y = body->height() - 20;
    // Aims 4 pixels to the right of frame 90. The hit test is checked first, so that a missed
    // handle is not taken for a failing drag.
    const QPoint end(frame->editor().frameX(90) + 4, y);
    ASSERT_EQ(frame->editor().hitTest(end.x(), end.y()).code, kHitSceneEnd);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, end);
    for (int dx = 10; dx <= 60; dx += 10)
        QTest::mouseMove(body, end + QPoint(dx, 0));
    QTest::mouseRelease(body, Qt::LeftButton, Qt::NoModifier, end + QPoint(60, 0));
    // The scene grows by the distance dragged divided by the pixels per frame: at a zoom of 4, 60
    // pixels add 15 frames and give 105. The 4 pixels between the handle and the frame do not
    // count.
    EXPECT_EQ(scene->frames().getLength(), 90 + 60 / timeline.zoom());
    ASSERT_TRUE(frame->undoEnabled());
    // The drag arrived in six moves but is one undo step: a single undo brings back 90 and leaves
    // nothing more to undo.
    frame->onUndoClicked();
    EXPECT_EQ(scene->frames().getLength(), 90);
    EXPECT_FALSE(frame->undoEnabled());
}

TEST_F(TimelineInWindow, TheHearAudioToggleIsKeptInTheSettings) {
    test::ProgramSettingsGuard settings;
    // A known start, set before the project opens, so that the first click has to turn the sound
    // off and the second on again.
    programSettings().setPreviewAudio(true);
    openLesson();
    ASSERT_NE(frame, nullptr);
    auto* toggle = frame->findChild<QWidget*>(QStringLiteral("imgHearAudio"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(programSettings().previewAudio());
    EXPECT_FALSE(frame->timeline().host().hearAudio());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(programSettings().previewAudio());
}

TEST_F(TimelineInWindow, DeleteSelectionAsksFirstThenTakesTheFramesOut) {
    test::ProgramSettingsGuard settings;
    // With "don't ask" stored for this question no box would come up, and there would be nothing
    // to answer.
    programSettings().setDontAsk(DontAsk::DeleteSelection, false);
    TKProject* project = openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    scene->marks().addMark("inside", 30);
    scene->marks().addMark("after", 70);
    TKTimeline& timeline = frame->timeline();
    // The selection takes out 41 - 21 = 20 frames, so 90 become 70. The mark at 30 lies inside and
    // goes with them; the one at 70 moves to 50.
    timeline.setSelection(21, 41);
    // The selection is set from code, so the toolbar is brought up to date before the delete
    // button is expected to be visible.
    timeline.updateToolbar();
    auto* remove = frame->findChild<QPushButton*>(QStringLiteral("btSelDelete"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isVisible());
    QString question;
    // No comes first and must leave all 90 frames; the same selection is then still there for the
    // Yes.
    test::answerMessageBox(
        kIdNo, [&] { QTest::mouseClick(remove, Qt::LeftButton); }, &question);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Do you want to delete the selection ?")));
    EXPECT_EQ(scene->frames().getLength(), 90);
    test::answerMessageBox(kIdYes, [&] { QTest::mouseClick(remove, Qt::LeftButton); });
    EXPECT_EQ(scene->frames().getLength(), 70);
    ASSERT_EQ(scene->marks().getCount(), 1);
    EXPECT_EQ(scene->marks().getMark(0)->getFrame(), 50);
    EXPECT_FALSE(frame->selectionPanelVisible());
    EXPECT_TRUE(project->modified());
}

// The side panel shown beside the timeline, on one of its pages.
TKTimelineSidePanel* showSidePanel(TMainForm& window, TKTimelineSidePanel::Page page) {
    // The panel is shown by changing the program setting and letting the window apply it. The
    // result is null if the window has no such panel, which the callers check.
    programSettings().setTimelineSidePanelVisible(true);
    window.updatePanels();
    auto* panel = window.findChild<TKTimelineSidePanel*>(QStringLiteral("TimelineHelper"));
    if (panel) {
        panel->setActivePage(page);
        // Lets the page be laid out and shown before the tests click at fixed points in its list.
        QApplication::processEvents();
    }
    return panel;
}

TEST_F(TimelineInWindow, TheObjectsPageDeletesAfterTheQuestionAndTheDeleteCanBeUndone) {
    test::ProgramSettingsGuard settings;
    programSettings().setDontAsk(DontAsk::DeleteObject, false);
    openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    auto* shape = TKBase::construct<TKShape>(*scene);
    shape->setStartFrame(10);
    shape->setEndFrame(40);
    // The shape was placed straight in the model, so the timeline is told of the change before the
    // panel lists it.
    scene->notifyTimelineChanged();
    TKTimelineSidePanel* panel = showSidePanel(*window, TKTimelineSidePanel::Objects);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    TKSidePage* page = panel->page(TKTimelineSidePanel::Objects);
    // The point lies in the first row. Clicking it selects the shape and also moves the playhead
    // to the shape's start, frame 10.
    QTest::mouseClick(page->list(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 9));
    EXPECT_TRUE(shape->selected());
    EXPECT_EQ(frame->timeline().getPlayhead(), 10);
    ASSERT_TRUE(page->deleteButton()->isEnabled());

    QString question;
    test::answerMessageBox(
        kIdNo, [&] { QTest::mouseClick(page->deleteButton(), Qt::LeftButton); }, &question);
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to delete ?"));
    EXPECT_EQ(scene->layers().count(), 1) << "No keeps the object";
    test::answerMessageBox(kIdYes,
                           [&] { QTest::mouseClick(page->deleteButton(), Qt::LeftButton); });
    // From here on the shape pointer is not used; the undo is checked by the number of layers.
    EXPECT_EQ(scene->layers().count(), 0);
    // The Edit menu updates its entries as it opens.
    window->updateActions();
    QAction* undo = window->action(QStringLiteral("ActionUndo"));
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(scene->layers().count(), 1) << "the delete is one undo step";
}

TEST_F(TimelineInWindow, TheMarksPageFollowsAMarkRenamesItAndDeletesIt) {
    openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    scene->marks().addMark("", 30);
    scene->marks().addMark("later", 60);
    TKTimelineSidePanel* panel = showSidePanel(*window, TKTimelineSidePanel::Marks);
    ASSERT_NE(panel, nullptr);
    TKSidePage* page = panel->page(TKTimelineSidePanel::Marks);
    // One click follows the mark: it selects it and moves the playhead to frame 30. The double
    // click below opens the name for editing.
    QTest::mouseClick(page->list(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 9));
    EXPECT_EQ(frame->timeline().getPlayhead(), 30);
    EXPECT_EQ(scene->marks().selected(), 0);
    QTest::mouseDClick(page->list(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 9));
    ASSERT_TRUE(panel->nameEditor()->isVisible());
    // Selected first, so that the typing replaces whatever the field shows for a mark without a
    // name.
    panel->nameEditor()->selectAll();
    QTest::keyClicks(panel->nameEditor(), QStringLiteral("Intro"));
    QTest::keyClick(panel->nameEditor(), Qt::Key_Return);
    EXPECT_EQ(scene->marks().getMark(0)->name(), "Intro");
    EXPECT_FALSE(panel->nameEditor()->isVisible());
    ASSERT_TRUE(page->deleteButton()->isEnabled());
    // Unlike an object, a mark is deleted without a question, so no box has to be answered. The
    // later mark then moves up to index 0.
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(scene->marks().getCount(), 1);
    EXPECT_EQ(scene->marks().getMark(0)->name(), "later");
}

TEST_F(TimelineInWindow, TheMarkOfARecordedClickBecomesABalloonFromTheMarksPage) {
    openLesson();
    ASSERT_NE(frame, nullptr);
    TKSlide* scene = window->currentSlide();
    // The template file is written by the test, so the expected words do not depend on installed
    // ones. The control's name takes the place of %s: "OK" gives "Click the OK button."
    fs::create_directories(dir / "templates");
    std::ofstream(dir / "templates" / "english.ini")
        << "[Push Button]\nDefault=Click the %s button.\n";
    TTextTemplate templates((dir / "templates").string());
    templates.setTemplateName("english");
    scene->marks().setTextTemplate(&templates);
    TKRecordedAction click;
    click.x = 100;
    click.y = 60;
    click.controlName = "OK";
    click.role = 1;
    ASSERT_EQ(scene->marks().addRecordedMark(click, 30), 0);
    TKTimelineSidePanel* panel = showSidePanel(*window, TKTimelineSidePanel::Marks);
    ASSERT_NE(panel, nullptr);
    TKSidePage* page = panel->page(TKTimelineSidePanel::Marks);
    // Right-clicks the first row and chooses the entry. It is used twice, and the entry has to be
    // enabled both times.
    const auto addBalloon = [&] {
        withPopup(
            [](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(menu, nullptr);
                QAction* add = test::findMenuAction(menu, QStringLiteral("Add balloon"));
                ASSERT_NE(add, nullptr);
                EXPECT_TRUE(add->isEnabled());
                add->trigger();
                menu->close();
            },
            [&] {
                QTest::mouseClick(page->list(), Qt::RightButton, Qt::NoModifier, {100, 9});
            });
    };
    addBalloon();
    ASSERT_EQ(scene->layers().count(), 1);
    TKBase* balloon = scene->layers().getItem(0);
    EXPECT_EQ(balloon->kind(), kKindBalloon);
    EXPECT_EQ(balloon->startFrame(), 30);
    auto* text = dynamic_cast<TKEditableText*>(balloon);
    ASSERT_NE(text, nullptr);
    // Blanks around the text are dropped, so that only the words are compared.
    EXPECT_EQ(trimBlanks(getRTFPlainText(text->editableText())), "Click the OK button.");
    // Its tail points at the click: a side of the box is 33 px from it.
    int32_t x = click.x, y = click.y;
    // The click was recorded in view coordinates, while the balloon's bounds are in those of the
    // scene; x and y are converted in place for frame 30.
    scene->viewToScenePoint(30, x, y);
    const auto* tailed = dynamic_cast<TKBalloon*>(balloon);
    ASSERT_NE(tailed, nullptr);
    const int angle = tailed->tailAngle();
    // The tail's angle tells which side to measure. With a converted x of 100, the left side must
    // be at 67 for an angle below 180, and the right side at 133 otherwise.
    EXPECT_FLOAT_EQ(angle < 180 ? balloon->bounds().left : balloon->bounds().right,
                    float(angle < 180 ? x - 33 : x + 33))
        << angle;
    // The words are not said twice at the mark.
    addBalloon();
    // Choosing the entry again for the same mark must leave the first balloon alone and add no
    // second one.
    EXPECT_EQ(scene->layers().count(), 1);
    // The scene's marks were given the address of a local object, so it is taken back before that
    // object goes out of scope.
    scene->marks().setTextTemplate(nullptr);
}

} // namespace
} // namespace sc
