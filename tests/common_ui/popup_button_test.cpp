// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/popup_button.h"

#include "common/ui/colour_button.h"

#include "common/ui/shell_services.h"
#include "common/ui/translator.h"
#include "qt_app.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(PopupPlacement, UnderTheButtonWithinTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QSize popup(200, 100);
    struct Case {
        QRect button;
        QPoint at;
    };
    const std::vector<Case> cases = {
        {{400, 100, 120, 22}, {360, 122}}, // centred under the button
        {{950, 100, 60, 22}, {824, 122}},  // would cross the right edge
        {{0, 100, 40, 22}, {0, 122}},      // would start left of 0
        {{400, 640, 120, 22}, {360, 540}}, // would reach the bottom 40 pixels
        {{400, 605, 120, 22}, {360, 627}}, // ends exactly 40 above the bottom
    };
    for (const Case& c : cases)
        EXPECT_EQ(popupPlacement(c.button, popup, screen), c.at)
            << c.button.x() << "," << c.button.y();
    // A second monitor: kept within that screen.
    const QRect right(1024, 0, 1280, 1024);
    EXPECT_EQ(popupPlacement(QRect(1030, 10, 40, 22), popup, right), QPoint(1024, 32));
    EXPECT_EQ(popupPlacement(QRect(2280, 10, 20, 22), popup, right), QPoint(2104, 32));
}

class Upper : public Translator {
public:
    QString translate(const QString& key) const override { return key.toUpper(); }
};

TEST(PopupButton, CaptionIsCapitalisedTranslatedAndCut) {
    test::application();
    TPopupForm button;
    button.resize(200, 22);
    button.setCaption("size");
    EXPECT_EQ(button.caption(), QStringLiteral("Size"));
    EXPECT_EQ(button.shownText(), QStringLiteral("Size"));
    Upper upper;
    button.setDictionary(&upper);
    EXPECT_EQ(button.shownText(), QStringLiteral("SIZE"));
    button.setDictionary(nullptr);

    button.setCaption(QString(200, QLatin1Char('w')));
    const QString cut = button.shownText();
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_LT(cut.size(), 200);
    EXPECT_TRUE(button.caption().startsWith(cut));
    // No room at all: nothing is drawn.
    button.resize(12, 22);
    EXPECT_TRUE(button.shownText().isEmpty());
}

class PopupButtonOpen : public ::testing::Test {
protected:
    void SetUp() override {
        shellServices().markCurrentProjectModified = [this] { ++modified; };
        shellServices().setMainShortcutsEnabled = [this](bool on) { shortcuts = on; };
        parent.resize(300, 200);
        button = new TPopupForm(&parent);
        button->setGeometry(10, 10, 120, 22);
        parent.show();
    }
    void TearDown() override {
        shellServices().markCurrentProjectModified = nullptr;
        shellServices().setMainShortcutsEnabled = nullptr;
    }

    // Members are made in order: the application before the widgets.
    QApplication& app = test::application();
    QWidget parent;
    TPopupForm* button = nullptr;
    int modified = 0;
    bool shortcuts = true;
};

TEST_F(PopupButtonOpen, OpensFilledByOwnerAndClosesOnDeactivation) {
    QSignalSpy activate(button, &TPopupForm::formPopupActivate);
    QSignalSpy deactivate(button, &TPopupForm::formPopupDeactivate);
    TFrame* page = nullptr;
    QObject::connect(button, &TPopupForm::formPopupActivate, [&](TPopupWindow* popup) {
        page = new TFrame;
        page->resize(150, 80);
        popup->hostPage(page);
    });
    button->press();
    ASSERT_EQ(activate.count(), 1);
    // Opening alone does not mark the project modified.
    EXPECT_EQ(modified, 0);
    EXPECT_TRUE(button->down());
    EXPECT_TRUE(button->popup()->isVisible());
    EXPECT_EQ(button->popup()->size(), QSize(154, 84));

    button->popupActivated();
    EXPECT_EQ(button->tag(), 1);
    EXPECT_FALSE(shortcuts);
    // While active, a press does nothing.
    button->press();
    EXPECT_EQ(activate.count(), 1);

    // A page that shows a dialog of its own holds the popup open.
    page->setTag(1);
    button->popupDeactivated();
    EXPECT_TRUE(button->popup()->isVisible());
    EXPECT_EQ(deactivate.count(), 0);

    page->setTag(0);
    button->popupDeactivated();
    EXPECT_FALSE(button->popup()->isVisible());
    EXPECT_FALSE(button->down());
    EXPECT_EQ(deactivate.count(), 1);
    EXPECT_EQ(button->tag(), 0);
    EXPECT_TRUE(shortcuts);
}

TEST_F(PopupButtonOpen, ClickOnTheButtonOfAnOpenPopupClosesIt) {
    QSignalSpy activate(button, &TPopupForm::formPopupActivate);
    button->press();
    // The click deactivates the popup while the mouse is over the button...
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(button->isHot());
    button->popupDeactivated();
    EXPECT_FALSE(button->popup()->isVisible());
    EXPECT_TRUE(button->down());
    // ...and the press that follows only releases the button.
    button->press();
    EXPECT_FALSE(button->down());
    EXPECT_EQ(activate.count(), 1);
    EXPECT_FALSE(button->popup()->isVisible());
}

// A colour button on the page opens a drop-down window of its own; the focus
// going there keeps the popup open, and the focus going elsewhere closes
// both, the owner freeing the page with the drop-down in it.
TEST_F(PopupButtonOpen, ADropDownOfThePageKeepsItOpenAndThePageIsFreedSafely) {
    QPointer<TFrame> page;
    TColorBtn* colour = nullptr;
    QObject::connect(button, &TPopupForm::formPopupActivate, [&](TPopupWindow* popup) {
        page = new TFrame;
        page->resize(150, 80);
        colour = new TColorBtn(page);
        popup->hostPage(page);
    });
    int closed = 0;
    QObject::connect(button, &TPopupForm::formPopupDeactivate, [&] {
        ++closed;
        delete page.data();
    });
    auto activeIs = [](QWidget* w) {
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000);
    };
    parent.activateWindow();
    ASSERT_TRUE(activeIs(&parent));
    button->press();
    ASSERT_TRUE(activeIs(button->popup()));
    EXPECT_EQ(button->tag(), 1);

    colour->press();
    ASSERT_TRUE(activeIs(colour->dropDown()));
    QTest::qWait(50);
    EXPECT_EQ(closed, 0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(button->popup()->isVisible());
    EXPECT_TRUE(colour->dropDown()->isVisible());

    // A colour chosen: the popup has the focus again and stays open.
    colour->choose(clRed);
    EXPECT_EQ(colour->selectedColor(), clRed);
    EXPECT_FALSE(colour->dropDown()->isVisible());
    ASSERT_TRUE(activeIs(button->popup()));
    EXPECT_EQ(closed, 0);

    colour->press();
    ASSERT_TRUE(activeIs(colour->dropDown()));
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 2000));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(button->popup()->isVisible());
    EXPECT_EQ(button->tag(), 0);
}

TEST_F(PopupButtonOpen, DisabledButtonAndUserCloseRequestsDoNothing) {
    button->setButtonEnabled(false);
    button->press();
    EXPECT_FALSE(button->down());
    EXPECT_EQ(modified, 0);

    button->setButtonEnabled(true);
    button->press();
    TPopupWindow* popup = button->popup();
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::sendEvent(popup, &altF4);
    popup->close();
    EXPECT_TRUE(popup->isVisible());
}

} // namespace
} // namespace sc
