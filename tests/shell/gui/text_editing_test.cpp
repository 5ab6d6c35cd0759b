// SPDX-License-Identifier: GPL-3.0-or-later
// A balloon's text edited through the main window: in place from the object
// menu's Edit text, the double click and the balloon frame's Text button,
// and in the text editor dialog; saved, reopened and shown by the player.
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/scene_canvas.h"
#include "editor/spell_checker.h"
#include "editor/ui/spelling_dialog.h"
#include "editor/ui/text_editor_dialog.h"
#include "editor/ui/text_editor_frame.h"
#include "model/slide.h"
#include "objects/balloon.h"
#include "objects/ui/balloon_frame.h"
#include "publishing/movie_build.h"
#include "ruffle_check.h"
#include "settings_guard.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Edits a balloon's text with simulated keys and clicks sent to the main window, then checks the
// stored text, the balloon's box and whether an editor is still open. The fixture opens a
// two-scene project, adds a balloon to the first scene and turns the in-place editor on; the
// dialog tests turn it off before they run the menu command. firstBalloon finds the balloon by
// type among a scene's layers, or gives null. slide and balloon point into the open project, so
// they must be fetched again after it is closed and reopened.
TKBalloon* firstBalloon(TKSlide& slide) {
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* balloon = dynamic_cast<TKBalloon*>(slide.layers().getItem(i)))
            return balloon;
    return nullptr;
}

class TextEditing : public test::WiredMainWindow {
protected:
    void SetUp() override {
        WiredMainWindow::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on with a window that may not exist.
        if (HasFatalFailure())
            return;
        // Set before an editor can open, so that a test starts from these values whatever was
        // stored or chosen earlier.
        programSettings().setInPlaceTextEditor(true);
        programSettings().setAutoTextSize(false);
        programSettings().setAutoTextTime(false);
        file = dir / "Demo.psc";
        ASSERT_NE(openTwoSceneProject(file, "Demo"), nullptr);
        window->goToScene(0);
        slide = window->currentSlide();
        ASSERT_NE(slide, nullptr);
        // The set-up does not rely on index 0 meaning a balloon: the search by type that follows
        // fails the test if none was added.
        window->addObjectAt(0, {120.0f, 80.0f}, {0.0f, 0.0f});
        balloon = firstBalloon(*slide);
        ASSERT_NE(balloon, nullptr);
        window->activateWindow();
        // Without a window manager the window may stay inactive; the test
        // drives it directly either way.
        (void)QTest::qWaitForWindowActive(window.get());
    }

    QWidget* canvas() const { return window->canvas(); }
    std::string plain() const { return getRTFPlainText(balloon->text()); }

    // The middle of the canvas points on the balloon, away from its handles.
    QPoint pointOnBalloon() const {
        // Samples the canvas every 4 pixels with its own hit test and averages the points that
        // find this balloon, so the scene's position on the canvas need not be computed. Hits at x
        // 100, 104 and 108 and y 40 and 44 give (104, 42).
        T3DScene* c = window->canvas();
        int64_t sx = 0, sy = 0, n = 0;
        for (int y = 4; y < c->height(); y += 4)
            for (int x = 4; x < c->width(); x += 4)
                if (c->findLayerAt(x, y, kFindAny) == balloon) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // Without a hit there is nothing to divide by; the negative point lets the caller's check
        // on x fail before a click is sent.
        return n ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
    }

    test::ProgramSettingsGuard settingsGuard;
    fs::path file;
    TKSlide* slide = nullptr;
    TKBalloon* balloon = nullptr;
};

TEST_F(TextEditing, EditTextTypesInPlaceFormatsBoldAndIsSavedAndShownByThePlayer) {
    // The picture with the default text, kept to show at the end that the movie does not match it.
    const QImage before = balloon->image();
    balloon->executeMenuCommand(kMenuEditText);
    TEditorFrame* frame = window->textEditor();
    ASSERT_NE(frame, nullptr) << "the in-place editor opens";
    EXPECT_TRUE(window->propertyPanel()->isAncestorOf(frame));
    EXPECT_FALSE(window->propertyPanel()->findChild<TBalloonFrame*>());

    // Keys given to the canvas go to the editor; Select All of the Edit menu
    // selects the text.
    window->action(QStringLiteral("ActionSelectAll"))->trigger();
    // With the whole text selected the first key replaces it, so nothing of the default text is
    // left in front of "Hello".
    QTest::keyClicks(canvas(), QStringLiteral("Hello"));
    QTest::keyClick(canvas(), Qt::Key_Return);
    QTest::keyClicks(canvas(), QStringLiteral("World"));
    // The editor is still open here, so the balloon's text follows the typing and does not wait
    // for OK. The Return key comes back as a CR LF pair.
    EXPECT_EQ(plain(), "Hello\r\nWorld");
    // Typing left a bare caret; the text is selected again so that Bold applies to both lines.
    window->action(QStringLiteral("ActionSelectAll"))->trigger();
    frame->BoldButton->click();
    const QImage editing = window->grab().toImage();
    editing.save(QString::fromStdString((dir / "in_place.png").string()));
    test::keepArtifact(dir / "in_place.png", "text_editing_in_place.png");

    frame->btOK->click();
    // Runs the event loop for a moment, so that anything the click queued is done before the panel
    // is searched.
    QTest::qWait(50);
    EXPECT_EQ(window->textEditor(), nullptr);
    EXPECT_FALSE(balloon->editing());
    EXPECT_NE(window->propertyPanel()->findChild<TBalloonFrame*>(), nullptr)
        << "the balloon's frame comes back";
    // The stored RTF is parsed afresh, which shows that the bold is in the balloon's text and not
    // just in the editor's display. Position 1 falls in "Hello".
    TRTFText stored;
    stored.setRTF(balloon->text());
    EXPECT_EQ(stored.charFormatAt(1).fontWeight(), QFont::Bold);
    EXPECT_TRUE(window->getCurrentProject()->modified());

    // Saved and reopened.
    const std::string text = balloon->text();
    test::closeProgressWindows([&] { window->saveProject(QString()); });
    // With the flag down, closing the project finds no unsaved changes.
    window->getCurrentProject()->setModified(false);
    window->closeProject();
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    window->updateWorkspace();
    window->goToScene(0);
    // The old slide and balloon went with the closed project; both pointers are taken anew before
    // they are used.
    slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    balloon = firstBalloon(*slide);
    ASSERT_NE(balloon, nullptr);
    // Compares the whole RTF, so a change in the formatting would fail here even if the words
    // survived.
    EXPECT_EQ(balloon->text(), text);
    EXPECT_EQ(getRTFPlainText(balloon->text()), "Hello\r\nWorld");

    // The movie shows the balloon as the canvas draws it, not the old text.
    SC_SKIP_WITHOUT_RUFFLE();
    const int W = slide->movieWidth(), H = slide->movieHeight();
    const fs::path swf = dir / "edited.swf";
    ASSERT_TRUE(test::isOk(buildMovieForExport(*window->getCurrentProject(), nullptr, false, swf)));
    test::RuffleMovie m;
    m.swf = swf;
    const fs::path shot = dir / "edited.png";
    m.steps.append(test::waitFramesStep(20));
    m.steps.append(test::screenshotStep(shot));
    const test::RuffleResult r = test::playInRuffle(m);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    QImage played(QString::fromStdString(shot.string()));
    ASSERT_FALSE(played.isNull());
    test::keepArtifact(shot, "text_editing_movie.png");
    played = played.convertToFormat(QImage::Format_ARGB32);
    const QImage now = balloon->image().convertToFormat(QImage::Format_ARGB32);
    // Both pictures are laid over the movie at the same left and top, so the comparison needs them
    // to be equally large.
    ASSERT_EQ(now.size(), before.size());
    // The balloon's bounds count from the middle of the scene, the screenshot's pixels from its
    // corner: in a movie 320 wide, a left of -100 becomes 60.
    const int left = int(balloon->bounds().left) + W / 2;
    const int top = int(balloon->bounds().top) + H / 2;
    // Mean difference over the balloon's opaque pixels.
    auto difference = [&](const QImage& picture) {
        double sum = 0;
        int n = 0;
        const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const QRgb c = p.pixel(x, y);
                // Only opaque pixels inside the screenshot count; elsewhere the background would
                // show through or there would be nothing to compare with.
                if (qAlpha(c) != 255 || !played.valid(left + x, top + y))
                    continue;
                const QRgb s = played.pixel(left + x, top + y);
                // The three channel differences are added, so a pixel gives 0 when equal and at
                // most 765.
                sum += std::abs(qRed(c) - qRed(s)) + std::abs(qGreen(c) - qGreen(s)) +
                       std::abs(qBlue(c) - qBlue(s));
                ++n;
            }
        // If no pixel could be compared, the huge value fails the limit below, where 0 would pass
        // as a perfect match.
        return n ? sum / n : 1e9;
    };
    const double toNew = difference(now);
    const double toOld = difference(before);
    // The first limit leaves room for small drawing differences. The second asks for a clear
    // winner: a toNew of 12 needs a toOld above 24.
    EXPECT_LT(toNew, 20.0);
    EXPECT_LT(toNew * 2, toOld) << toNew << " against " << toOld;
}

TEST_F(TextEditing, TheDoubleClickEditsAndEscapeBringsTheTextAndBoxBack) {
    const std::string text = balloon->text();
    const TFloatRect bounds = balloon->bounds();
    const QPoint at = pointOnBalloon();
    ASSERT_GE(at.x(), 0) << "the balloon is on the canvas";
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, at);
    ASSERT_NE(window->textEditor(), nullptr) << "a double click opens the editor";
    // Five more lines outgrow the box. Without that, equal bounds after Escape would prove
    // nothing.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(canvas(), Qt::Key_Return);
        QTest::keyClicks(canvas(), QStringLiteral("more"));
    }
    EXPECT_NE(balloon->bounds(), bounds) << "the box grew with the text";
    QTest::keyClick(canvas(), Qt::Key_Escape);
    EXPECT_EQ(window->textEditor(), nullptr);
    EXPECT_EQ(balloon->text(), text);
    EXPECT_EQ(balloon->bounds(), bounds);
    EXPECT_NE(window->currentSlide(), nullptr) << "Escape did not also leave the scene";
}

TEST_F(TextEditing, TheTextButtonEditsAndAClickOutsideKeepsTheText) {
    auto* balloonFrame = window->propertyPanel()->findChild<TBalloonFrame*>();
    ASSERT_NE(balloonFrame, nullptr);
    balloonFrame->onBtTextEditClick();
    ASSERT_NE(window->textEditor(), nullptr);
    // Nothing is selected when the editor opens this way, so the "!" is added after "Double click
    // to edit" and does not replace it.
    QTest::keyClicks(canvas(), QStringLiteral("!"));
    // The Undo command of the window undoes the last typing.
    QTest::keyClick(canvas(), Qt::Key_Left);
    // The text is now "Double click to edit?!". Typed at another place than the "!", the "?" is an
    // undo step of its own, so one Undo removes it alone.
    QTest::keyClicks(canvas(), QStringLiteral("?"));
    window->action(QStringLiteral("ActionUndo"))->trigger();
    EXPECT_EQ(plain(), "Double click to edit!");
    // A click on the status pane, outside canvas and panel, ends the editing.
    QTest::mouseClick(window->statusPane(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(window->textEditor(), nullptr);
    EXPECT_EQ(plain(), "Double click to edit!");
}

TEST_F(TextEditing, GoingToAnotherSceneEndsTheEditingAndKeepsTheText) {
    balloon->executeMenuCommand(kMenuEditText);
    ASSERT_NE(window->textEditor(), nullptr);
    QTest::keyClicks(canvas(), QStringLiteral(" kept"));
    // The scene changes while the editor is open, with neither OK nor a click outside. The project
    // stays open, so the balloon can still be read afterwards.
    window->goToScene(1);
    EXPECT_EQ(window->textEditor(), nullptr);
    EXPECT_FALSE(balloon->editing());
    EXPECT_EQ(plain(), "Double click to edit kept");
}

TEST_F(TextEditing, WithoutTheInPlaceOptionTheDialogEditsTheText) {
    programSettings().setInPlaceTextEditor(false);
    bool seen = false;
    // The menu command does not return while the dialog is open, so the typing is queued first and
    // runs in the dialog's event loop. seen tells a dialog that was edited from one that never
    // came up.
    QTimer::singleShot(100, [&] {
        auto* form = qobject_cast<TEditorForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen = true;
        EXPECT_TRUE(form->Editor->textCursor().hasSelection()) << "the default text is selected";
        QTest::keyClicks(form->Editor, QStringLiteral("Typed in the dialog"));
        form->btOk->click();
    });
    balloon->executeMenuCommand(kMenuEditText);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(balloon->editing());
    EXPECT_EQ(window->textEditor(), nullptr);
    EXPECT_EQ(plain(), "Typed in the dialog");
}

TEST_F(TextEditing, TheDialogsSpellingOffersHunspellsSuggestions) {
    if (!TKSpellChecker::shared().isOpen())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    programSettings().setInPlaceTextEditor(false);
    QStringList offered;
    QTimer::singleShot(100, [&] {
        auto* form = qobject_cast<TEditorForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        QTest::keyClicks(form->Editor, QStringLiteral("We recieve it"));
        form->grab().save(QString::fromStdString((dir / "dialog.png").string()));
        // Checking the spelling opens a second dialog that holds up the click below, so its
        // handler must be queued before that click. OK is pressed once the spelling dialog has
        // closed.
        QTimer::singleShot(100, [&] {
            auto* spelling = qobject_cast<TSpellingForm*>(QApplication::activeModalWidget());
            if (!spelling)
                return;
            spelling->grab().save(QString::fromStdString((dir / "spelling.png").string()));
            for (int i = 0; i < spelling->SuggestionsListbox->count(); ++i)
                offered << spelling->SuggestionsListbox->item(i)->text();
            // No suggestion is picked from the list, so Change takes the first one, as the last
            // check of the test expects.
            spelling->ChangeButton->click();
        });
        form->btCheckSpelling->click();
        form->btOk->click();
    });
    balloon->executeMenuCommand(kMenuEditText);
    test::keepArtifact(dir / "dialog.png", "text_editing_dialog.png");
    test::keepArtifact(dir / "spelling.png", "text_editing_spelling.png");

    // The same word is put to the hunspell program itself, so the expected list comes from the
    // installed dictionary and is not fixed in the test.
    QProcess hunspell;
    hunspell.start(QStringLiteral("hunspell"),
                   {QStringLiteral("-d"), QStringLiteral("en_US"), QStringLiteral("-a")});
    ASSERT_TRUE(hunspell.waitForStarted(5000));
    hunspell.write("recieve\n");
    // End of input makes hunspell finish; otherwise the wait below would run to its limit.
    hunspell.closeWriteChannel();
    hunspell.waitForFinished(10000);
    QStringList expected;
    // In this mode a misspelt word is answered by a line such as "& recieve 2 0: receive,
    // relieve". The part after the first ": " is split into "receive" and "relieve"; the banner
    // and blank lines are passed over.
    for (const QString& line : QString::fromUtf8(hunspell.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("& ")))
            expected = line.section(QLatin1String(": "), 1).split(QStringLiteral(", "));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(plain(), "We " + expected.first().toStdString() + " it");
}

} // namespace
} // namespace sc
