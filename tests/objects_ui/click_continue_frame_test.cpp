// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/click_continue_frame.h"

#include "../objects/objects_test_support.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "objects/balloon.h"
#include "qt_test_app.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace sc {
namespace {

void ensureApplication() {
    test::ensureWidgetsApplication();
}

// An object kind without a continue button.
class PlainObject : public TKBase {
public:
    explicit PlainObject(TKObjectScene& scene) : TKBase(scene) { setKind(kKindShape); }
};

// A press and release, as the user clicks.
void click(QWidget* w) {
    // The middle of the widget in its own coordinates: a 40 by 20 widget is clicked at (20, 10).
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The second button argument is the state after the event, so a release of the one held button
    // passes NoButton where the press passed LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

struct ClickContinueFrameTest : test::SceneFixture {
    TKBalloon* balloon = nullptr;
    // Declared as a member so that it outlives TearDown, which frees the page shown in it first.
    std::unique_ptr<TPopupWindow> host;
    TProgramSettings savedSettings;
    TClickContinueFrame* page = nullptr;

    void SetUp() override {
        ensureApplication();
        // The base fixture has to run before the balloon is made, as it provides the slide the
        // balloon is built on.
        test::SceneFixture::SetUp();
        savedSettings = programSettings();
        balloon = TKBase::construct<TKBalloon>(*slide);
        balloon->setText(
            buildRTFFromText("Balloon words", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    void TearDown() override {
        TClickContinueFrame::freeInstance();
        programSettings() = savedSettings;
    }
    // Left for each test to call, so that it can prepare the object first; the controls take their
    // values from the object on opening.
    void open(TKBase& object) { page = TClickContinueFrame::showFor(*host, object); }
};

TEST_F(ClickContinueFrameTest, OpensWithTheObjectsValuesAndChangesNothing) {
    // 190 of 255 is 74.5 per cent, so the 74 expected below means the fraction is dropped;
    // rounding would give 75.
    balloon->setBandAlpha(190);
    // A copy of the whole settings, compared again at the end. Filling the controls on opening
    // must not write anything back through their change handlers, not even a value that went
    // through a rounded percentage.
    const TKContinueSettings before = balloon->continueSettings();
    open(*balloon);
    ASSERT_EQ(TClickContinueFrame::instance(), page);
    EXPECT_EQ(host->size(),
              QSize(TClickContinueFrame::kWidth + 4, TClickContinueFrame::kHeight + 4));
    EXPECT_EQ(page->tag(), 0);
    EXPECT_FALSE(page->ckCTC->checked());
    EXPECT_FALSE(page->panel->isVisibleTo(page));
    EXPECT_TRUE(page->lbInfo->isVisibleTo(page));
    EXPECT_TRUE(page->lbInfo->text().contains("content of the balloon and"));
    EXPECT_EQ(page->ckApplyToAll->caption(), "Apply to all balloons");
    EXPECT_EQ(page->cbMode->currentIndex(), kContinueAlignTop);
    // Page 1 of the stack belongs to the aligned mode the balloon starts in; the attached mode
    // switches to page 0, as the mode test checks.
    EXPECT_EQ(page->pageControl->currentIndex(), 1);
    EXPECT_EQ(page->edCaption->text().toStdString(), before.buttonCaption);
    // Stored 190 shows as 74 %.
    EXPECT_EQ(page->gpFillAlpha1->position(), 74);
    EXPECT_EQ(page->cpFillColor->selectedColor(), clRed);
    EXPECT_EQ(balloon->continueSettings(), before);
}

TEST_F(ClickContinueFrameTest, EnablingShowsThePanelAndAsksForTheTimeline) {
    open(*balloon);
    int refreshes = 0;
    // Connected after the page is open, so the count covers the click alone and must end at
    // exactly one.
    QObject::connect(page, &TClickContinueFrame::timelineRefreshRequested, [&] { ++refreshes; });
    click(page->ckCTC);
    EXPECT_TRUE(balloon->continueSettings().clickToContinue);
    EXPECT_TRUE(page->panel->isVisibleTo(page));
    EXPECT_FALSE(page->lbInfo->isVisibleTo(page));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ClickContinueFrameTest, ModeSwitchChangesOnlyTheDefaultCaption) {
    open(*balloon);
    // Setting the index from code still raises the combo box's change signal, because the new
    // index differs from the current one.
    page->cbMode->setCurrentIndex(kContinueAttach);
    EXPECT_EQ(balloon->continueSettings().buttonMode, kContinueAttach);
    // A caption that is still a mode's default follows the mode: the attached button has its own
    // default, and going back to an aligned mode below brings the pause message.
    EXPECT_EQ(balloon->continueSettings().buttonCaption, kContinueButtonCaption);
    EXPECT_EQ(page->edCaption->text(), kContinueButtonCaption);
    EXPECT_EQ(page->pageControl->currentIndex(), 0);
    EXPECT_EQ(programSettings().pauseStyle(), kContinueAttach);

    page->cbMode->setCurrentIndex(kContinueAlignBottom);
    EXPECT_EQ(balloon->continueSettings().buttonCaption, kContinuePauseMessage);

    // A typed caption stays through mode changes; a blank one is " > ".
    page->edCaption->selectAll();
    // Replaces the selected text. The spaces at both ends are trimmed before the caption is
    // stored, so "  Mine  " becomes "Mine".
    page->edCaption->insert(QStringLiteral("  Mine  "));
    EXPECT_EQ(balloon->continueSettings().buttonCaption, "Mine");
    page->cbMode->setCurrentIndex(kContinueAttach);
    EXPECT_EQ(balloon->continueSettings().buttonCaption, "Mine");
    page->edCaption->selectAll();
    page->edCaption->del();
    EXPECT_EQ(balloon->continueSettings().buttonCaption, " > ");
}

TEST_F(ClickContinueFrameTest, TextButtonShowsTheObjectsTextReadOnly) {
    open(*balloon);
    // Kept to prove that text mode leaves the stored caption alone, both while it is on and after
    // it is switched off.
    const std::string caption = balloon->continueSettings().buttonCaption;
    click(page->btText);
    ASSERT_TRUE(page->btText->down());
    EXPECT_TRUE(balloon->continueSettings().buttonUsesText);
    EXPECT_TRUE(programSettings().continueTextOnly());
    EXPECT_TRUE(page->edCaption->isReadOnly());
    // The field borrows its contents from the balloon here, so what it shows is no longer the
    // caption.
    EXPECT_TRUE(page->edCaption->text().contains("Balloon words"));
    EXPECT_EQ(page->edCaption->palette().color(QPalette::Base), QColor(0xEA, 0xEA, 0xEA));
    // Read-only stops the user's typing but not a call from code, so the field's text does change
    // here. The stored caption must stay the same even then.
    page->edCaption->insert(QStringLiteral("typed"));
    EXPECT_EQ(balloon->continueSettings().buttonCaption, caption);

    click(page->btText);
    EXPECT_FALSE(page->btText->down());
    EXPECT_FALSE(page->edCaption->isReadOnly());
    // The field is filled from the stored caption again, so the inserted "typed" is gone.
    EXPECT_EQ(page->edCaption->text().toStdString(), caption);
}

TEST_F(ClickContinueFrameTest, ColoursOpacityAndFontBecomeTheLastUsedOnes) {
    open(*balloon);
    page->cpFillColor->setSelectedColor(rgbColor(10, 20, 30));
    emit page->cpFillColor->colorSelected();
    // Settings hold colours as alpha, red, green, blue: 10, 20, 30 become 0A, 14, 1E under a full
    // alpha of FF. TColor has red in the low byte, so the order is turned round on the way.
    EXPECT_EQ(balloon->continueSettings().buttonFillColor, 0xFF0A141Eu);
    EXPECT_EQ(programSettings().continueFillColour(), 0xFF0A141Eu);

    page->cpFillColor2->setSelectedColor(clLime);
    emit page->cpFillColor2->colorSelected();
    EXPECT_EQ(balloon->continueSettings().bandRolloverColor, 0xFF00FF00u);
    EXPECT_EQ(programSettings().continueGradientColour2(), 0xFF00FF00u);

    int position = 50;
    emit page->gpFillAlpha1->positionChange(position);
    // 50 per cent of 255 is 127.5, stored as 127 with the fraction dropped.
    EXPECT_EQ(balloon->continueSettings().bandAlpha, 127);
    EXPECT_EQ(programSettings().continueAlpha1(), 127);

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    font.setItalic(true);
    // Size, style and colour arrive in one call, and the colour must also reach the text colour
    // button, not just the balloon and the program settings.
    page->applyFont(font, clRed);
    EXPECT_EQ(balloon->continueSettings().buttonFontSize, 11);
    EXPECT_EQ(balloon->continueSettings().buttonFontStyle, kContinueFontItalic);
    EXPECT_EQ(balloon->continueSettings().buttonTextColor, 0xFFFF0000u);
    EXPECT_EQ(page->cpTextColor->selectedColor(), clRed);
    EXPECT_EQ(programSettings().continueFontSize(), 11);
    EXPECT_EQ(programSettings().continueTextColour(), 0xFFFF0000u);

    // Neither the switch nor the caption is a last used value.
    const bool ctcBefore = programSettings().continueTextOnly();
    click(page->ckCTC);
    EXPECT_EQ(programSettings().continueTextOnly(), ctcBefore);
}

TEST_F(ClickContinueFrameTest, OtherObjectsReadNothingAndTakeNothing) {
    auto* plain = TKBase::construct<PlainObject>(*slide);
    open(*plain);
    EXPECT_FALSE(page->ckCTC->checked());
    // An empty string and a null QString compare equal in Qt, so this holds for either.
    EXPECT_EQ(page->edCaption->text(), QString());
    click(page->ckCTC);
    page->cbMode->setCurrentIndex(kContinueAttach);
    // The controls still react to the user although the object has no continue settings to store
    // the change in. The handlers must therefore cope with such an object and not reset the box.
    EXPECT_TRUE(page->ckCTC->checked());
}

} // namespace
} // namespace sc
