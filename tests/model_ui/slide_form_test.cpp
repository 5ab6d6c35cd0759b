// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ui/slide_form.h"
#include "test_context.h"

#include "common/frame_store.h"
#include "common/text_utils.h"
#include "common/ui/progress_window.h"
#include "gui_ticks.h"
#include "model/click_action.h"
#include "model/project.h"
#include "model/slide.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

void ensureApplication() {
    test::ensureWidgetsApplication();
}

// Stands in for the window that listens to a project. The counters and the list only ever grow, so
// a test either compares with a value taken earlier or relies on nothing having been reported
// before its own action.
class CountingHost : public TKProjectObserver {
public:
    void scenesChanged(TKProject&) override { ++panelRepaints; }
    void thumbnailStale(TKProject&, TKSlide& slide) override {
        refreshed.push_back(slide.number());
    }
    // The text is fetched when the notification arrives, so statusText() returns a snapshot from
    // the last timingChanged and not the project's present state.
    void timingChanged(TKProject& project) override { statusLine = project.statusText(); }
    const std::string& statusText() const { return statusLine; }
    int panelRepaints = 0;
    std::vector<int> refreshed;
    std::string statusLine;
};

// A small opaque picture of one colour is enough, because the tests need a scene that has a frame
// and never look at its content.
QImage recordedFrame() {
    QImage picture(80, 60, QImage::Format_ARGB32);
    picture.fill(qRgba(20, 90, 160, 255));
    return picture;
}

// A scene page that records what the panel asks of it.
struct FakePage {
    int created = 0;
    int closed = 0;
    int readForAll = 0;
    int appliedToAll = 0;
    // Thread on which the apply-to-all work last ran, null until it has run. A test compares it
    // only as an address and never dereferences it, so it does not matter whether the thread still
    // exists.
    QThread* worker = nullptr;
    // When set, copying to a scene takes ten steps of 20 ms it stamps.
    test::GuiTicks* ticks = nullptr;
    // Becomes the result of close, which tells the form whether the page altered a value.
    bool changes = false;
    bool applyChecked = false;
    std::function<void(TKSlide&)> onClose;

    // The callbacks capture this, so the FakePage must stay alive as long as a popup can call
    // them. Each test that opens a popup also closes it before its FakePage goes out of scope.
    TSlidePage page() {
        TSlidePage p;
        p.create = [this](TPopupWindow& popup, TKSlide&) -> QWidget* {
            ++created;
            auto* w = new QWidget();
            w->resize(100, 60);
            popup.hostPage(w);
            return w;
        };
        p.close = [this](QWidget* w, TKSlide& slide) {
            ++closed;
            // The hook runs before close returns, so whatever it changes in the scene is already
            // in place when the form carries on.
            if (onClose)
                onClose(slide);
            // The page widget lives from create to close and is deleted here, so nothing may use
            // it after this call.
            delete w;
            return changes;
        };
        p.applyToAllChecked = [this](QWidget*) { return applyChecked; };
        // Works in two phases: the outer call gets the page widget and counts a read, while the
        // returned function does the changes later and may run on another thread. That function
        // therefore leaves the widget alone. It holds the source scene by reference, so the scene
        // must outlive the job.
        p.applyToAll = [this](QWidget*, TKSlide& source) -> TKJob::Work {
            ++readForAll;
            return [this, &source](TKJobReport&) {
                ++appliedToAll;
                worker = QThread::currentThread();
                // A cast to a reference throws std::bad_cast if the scene's owner is not a
                // TKProject, so a wrong set-up cannot pass unnoticed.
                TKProject& project = dynamic_cast<TKProject&>(source.owner());
                for (int i = 0; i < project.slides().count(); ++i) {
                    // The source already has the values. With the fixture's two scenes only the
                    // blank one is handled, which is why the tests expect exactly one refreshed
                    // number.
                    if (project.slides().getItem(i) == &source)
                        continue;
                    if (ticks) {
                        ticks->markStart();
                        for (int k = 0; k < 10; ++k) {
                            QThread::msleep(20);
                            ticks->markStep();
                        }
                        ticks->markEnd();
                    }
                    project.slides().getItem(i)->setThumbnailDirty(true);
                }
                return true;
            };
        };
        return p;
    }
};

struct SlideFormTest : ::testing::Test {
    test::TempDir dir;
    // Declared before the project, so it is destroyed after it and the project never holds an
    // observer that has gone.
    CountingHost host;
    std::unique_ptr<TKProject> project;
    TKSlide* recorded = nullptr;
    TKSlide* blank = nullptr;
    std::unique_ptr<QWidget> panel;
    // Not owned here: the form is a child of the panel, so the pointer is dead once the panel is
    // reset.
    TSlideForm* form = nullptr;

    void SetUp() override {
        ensureApplication();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext(), nullptr);
        project->addObserver(host);
        project->setWorkFolder((dir / "work").string() + "/");
        recorded = project->addScene();
        (void)recorded->frames().addFrame(recordedFrame(), TKFrameRecord::kFormatRaw, 1.0);
        recorded->frames().setLength(90);
        recorded->setName("Recorded");
        blank = project->addScene();
        blank->setName("Blank");
        // Clean thumbnails and an unmodified project are the baseline, so that a later change of
        // either comes from the form. The host's list is not cleared here, and tests compare it
        // whole, so set-up must not report a stale thumbnail.
        for (int i = 0; i < project->slides().count(); ++i)
            project->slides().getItem(i)->setThumbnailDirty(false);
        project->setModified(false);
        panel = std::make_unique<QWidget>();
        panel->resize(TSlideForm::kWidth, TSlideForm::kHeight);
        form = TSlideForm::showProperties(panel.get(), *recorded);
    }
    void TearDown() override {
        // The panel goes first, while the project and the scene its form shows still exist. The
        // page table is shared by all tests and is emptied so that the next one does not find
        // callbacks into a destroyed FakePage.
        panel.reset();
        slidePages() = {};
    }
    // Sends the event straight to the edit, so the result does not depend on the panel being shown
    // or its window being active.
    void focusName(bool in) {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
        QApplication::sendEvent(form->edName, &event);
    }
};

TEST_F(SlideFormTest, ShowsTheSceneAndIsReusedForTheNext) {
    EXPECT_EQ(form->slide(), recorded);
    EXPECT_EQ(form->edName->text(), QStringLiteral("Recorded"));
    // The panel has not been shown, so isVisible() would be false for every child.
    // isVisibleTo(form) tells whether the control would appear if the form did.
    EXPECT_TRUE(form->pImage->isVisibleTo(form));
    EXPECT_FALSE(form->pKeystroke->isVisibleTo(form));
    EXPECT_EQ(form->pfAudio->leftGlyph(), TSlideForm::glyph(TSlideForm::kGlyphNoAudio));
    EXPECT_EQ(form->pfAction->toolTip(),
              QString::fromStdString(getEndActionName(recorded->endAction().code)));
    EXPECT_FALSE(project->modified());

    // A blank scene has no border and start pages.
    EXPECT_EQ(TSlideForm::showProperties(panel.get(), *blank), form);
    EXPECT_EQ(form->slide(), blank);
    EXPECT_EQ(form->edName->text(), QStringLiteral("Blank"));
    EXPECT_FALSE(form->pImage->isVisibleTo(form));
    EXPECT_FALSE(project->modified());

    // Another control in the panel gives way to a new form.
    auto fresh = std::make_unique<QWidget>();
    // The label is a direct child of the panel. Finding the form as the sole direct child
    // afterwards proves the label was removed, so its pointer must not be used after the call.
    auto* other = new QLabel(fresh.get());
    (void)other;
    TSlideForm* made = TSlideForm::showProperties(fresh.get(), *recorded);
    const auto children = fresh->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first(), made);
}

TEST_F(SlideFormTest, CharactersThatNoNameMayHoldCannotBeTyped) {
    form->edName->setFocus();
    form->edName->selectAll();
    // Of the 21 characters typed, the nine signs between the letters are dropped, leaving ten
    // letters, the space and k. The scene's name follows while typing, without waiting for the
    // focus to leave.
    QTest::keyClicks(form->edName, QStringLiteral("A:b?c*d/e\\f<g>h|i\"j k"));
    EXPECT_EQ(form->edName->text(), QStringLiteral("Abcdefghij k"));
    EXPECT_EQ(recorded->name(), "Abcdefghij k");
    // Control keys pass.
    QTest::keyClick(form->edName, Qt::Key_Backspace);
    EXPECT_EQ(recorded->name(), "Abcdefghij ");
    EXPECT_TRUE(project->modified());
    EXPECT_GT(host.panelRepaints, 0);
}

TEST_F(SlideFormTest, PastedNamesLoseTheRefusedCharacters) {
    // setText sends no key events, so this covers filtering of the text itself and not of single
    // key presses.
    form->edName->setText(QStringLiteral("a/b:c"));
    EXPECT_EQ(form->edName->text(), QStringLiteral("abc"));
    EXPECT_EQ(recorded->name(), "abc");
}

TEST_F(SlideFormTest, AnEmptiedNameIsRestoredOnLeaving) {
    focusName(true);
    form->edName->clear();
    // Blanks alone count as empty: the old name returns when the focus leaves. The second round
    // shows that a usable name is kept.
    form->edName->setText(QStringLiteral("   "));
    focusName(false);
    EXPECT_EQ(form->edName->text(), QStringLiteral("Recorded"));
    EXPECT_EQ(recorded->name(), "Recorded");

    focusName(true);
    form->edName->setText(QStringLiteral("Intro"));
    focusName(false);
    EXPECT_EQ(recorded->name(), "Intro");
}

TEST_F(SlideFormTest, VisibilityStrikesTheNameOutAndChangesTheStatus) {
    // Forces a fresh snapshot, so that the later comparison starts from the status text of the
    // project as it is now.
    project->notify(&TKProjectObserver::timingChanged, *project);
    const std::string before = host.statusText();
    const int repaints = host.panelRepaints;
    form->onIIncludeClick();
    EXPECT_FALSE(recorded->included());
    EXPECT_TRUE(form->edName->font().strikeOut());
    // QImage equality also compares the pixel format, so the pixmap's image is converted first.
    EXPECT_EQ(form->iInclude->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              TSlideForm::glyph(TSlideForm::kGlyphExcluded));
    EXPECT_NE(host.statusText(), before);
    EXPECT_GT(host.panelRepaints, repaints);
    EXPECT_TRUE(project->modified());

    // A click on the picture turns it back.
    QTest::mouseClick(form->iInclude, Qt::LeftButton);
    EXPECT_TRUE(recorded->included());
    EXPECT_FALSE(form->edName->font().strikeOut());
    EXPECT_EQ(host.statusText(), before);
}

TEST_F(SlideFormTest, PopupsWithoutAPageAreDisabled) {
    // No page is registered in this test, so each kind must still have its popup, disabled and
    // with a tooltip.
    for (int i = 0; i < kSlidePageCount; ++i) {
        TPopupForm* popup = form->popup(TSlidePageKind(i));
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->buttonEnabled()) << i;
        EXPECT_FALSE(popup->toolTip().isEmpty()) << i;
    }
}

TEST_F(SlideFormTest, APopupMarksTheProjectModifiedOnlyWhenItsPageChangedAValue) {
    FakePage note;
    slidePages()[size_t(TSlidePageKind::Note)] = note.page();
    // The form was filled in SetUp while the page table was empty. Showing the same scene again
    // makes it take up the new page and enable the button.
    form->showProperties(*recorded);
    ASSERT_TRUE(form->pfNote->buttonEnabled());

    form->pfNote->press();
    EXPECT_EQ(note.created, 1);
    form->pfNote->popupDeactivated();
    EXPECT_EQ(note.closed, 1);
    EXPECT_FALSE(project->modified());

    note.changes = true;
    form->pfNote->press();
    form->pfNote->popupDeactivated();
    EXPECT_EQ(note.closed, 2);
    EXPECT_TRUE(project->modified());
}

TEST_F(SlideFormTest, ApplyToAllRunsBeforeThePageClosesAndRefreshesThumbnails) {
    FakePage border;
    border.applyChecked = true;
    slidePages()[size_t(TSlidePageKind::Image)] = border.page();
    form->showProperties(*recorded);
    form->pfImage->press();
    form->pfImage->popupDeactivated();
    EXPECT_EQ(border.readForAll, 1);
    EXPECT_EQ(border.appliedToAll, 1);
    EXPECT_EQ(border.closed, 1);
    EXPECT_EQ(host.refreshed, std::vector<int>{blank->number()});
    // The page's changes flag is still false, so the modified mark comes from applying to all and
    // not from the result of close.
    EXPECT_TRUE(project->modified());
}

TEST_F(SlideFormTest, ApplyToAllRunsAsAJobWhileTheGuiAnswers) {
    test::GuiTicks ticks;
    FakePage border;
    border.applyChecked = true;
    border.ticks = &ticks;
    slidePages()[size_t(TSlidePageKind::Image)] = border.page();
    form->showProperties(*recorded);
    form->pfImage->press();
    form->pfImage->popupDeactivated();
    // Checked directly after popupDeactivated, so that call must return only once the job has
    // finished, although the GUI timer keeps firing meanwhile.
    ASSERT_EQ(border.appliedToAll, 1);
    EXPECT_NE(border.worker, nullptr);
    EXPECT_NE(border.worker, qApp->thread()) << "the scenes were changed on the GUI thread";
    // One scene is handled in ten steps of 20 ms, so the work lasts at least 200 ms.
    EXPECT_GE(ticks.span(), 10 * 20);
    // Steps of 20 ms: the GUI timer fired at least every 40 ms of the work.
    EXPECT_LE(ticks.mostStepsWithoutATick(), 2) << "the GUI thread stopped answering";
    EXPECT_EQ(host.refreshed, std::vector<int>{blank->number()});
    EXPECT_FALSE(TProgressForm::busy());
}

TEST_F(SlideFormTest, StartPageOpensAtTheFirstFrameAndTheEndActionNamesItself) {
    FakePage start;
    FakePage action;
    action.changes = true;
    action.onClose = [](TKSlide& slide) {
        // Works on a copy and replaces only the code, so the other fields of the end action keep
        // their values.
        TKClickAction a = slide.endAction();
        a.code = 6;
        slide.setEndAction(a);
    };
    slidePages()[size_t(TSlidePageKind::Position)] = start.page();
    slidePages()[size_t(TSlidePageKind::Action)] = action.page();
    form->showProperties(*recorded);
    int requests = 0;
    QObject::connect(form, &TSlideForm::playheadToStartRequested, [&] { ++requests; });
    form->pfPosition->press();
    EXPECT_EQ(requests, 1);
    form->pfPosition->popupDeactivated();

    form->pfAction->press();
    form->pfAction->popupDeactivated();
    // The tooltip must be refreshed after the page closes, because the code becomes 6 only inside
    // close.
    EXPECT_EQ(form->pfAction->toolTip(), QString::fromStdString(getEndActionName(6)));
}

TEST_F(SlideFormTest, Screenshot) {
    panel->show();
    const QImage shot = form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const fs::path file = dir / "slide_form.png";
    // Asserted so that keepArtifact is not called for a file that was never written.
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
    test::keepArtifact(file, "slide_form.png");
}

} // namespace
} // namespace sc
