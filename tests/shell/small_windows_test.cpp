// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"
#include "shell/small_dialogs.h"
#include "shell/splash_form.h"
#include "shell/wait_window.h"
#include "shell_test_app.h"
#include "test_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the wait window, splash screen, compatibility prompt, size popup and blank-movie dialog
// through their return values and accessors. Tests that build widgets or draw text call
// shellTestApp() first, since Qt needs an application object before either. Modal dialogs are
// driven from inside: a zero-delay timer is queued, then execute() enters the dialog, and the
// timer's lambda answers it so that execute() can return. Wait windows need no such trick, because
// start() returns while the form is still up.
TEST(WaitWindow, StripeFollowsTheIntegerFormula) {
    struct Case {
        int from, to, percent, width, stripe;
    };
    // The position is cut to a whole percent before it is scaled to the width. For 0 to 50 at 33
    // percent, 16.5 becomes 16, and 161 * 16 / 100 gives 25; keeping the fraction would give 26.
    const Case cases[] = {
        {0, 100, 50, 161, 80},   {50, 100, 50, 161, 120}, {0, 100, 0, 161, 0},
        {0, 100, 100, 161, 161}, {20, 40, 50, 100, 30},   {0, 50, 33, 161, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(waitStripeWidth(c.from, c.to, c.percent, c.width), c.stripe)
            << c.from << " " << c.to << " " << c.percent;
}

TEST(WaitWindow, StartsCentredAndRaisedWithoutAVisibleAnchorAndDisablesOtherWindows) {
    test::shellTestApp();
    QWidget other;
    // Shown before the form starts, so that there is an open window for start() to disable and
    // finish() to enable again.
    other.show();
    TWaitForm* form = TWaitForm::start(QStringLiteral("Reading"), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->raisedLook());
    EXPECT_EQ(form->text(), QStringLiteral("Reading"));
    EXPECT_EQ(form->stripeWidth(), 0);
    EXPECT_FALSE(other.isEnabled());
    form->setProgress(0, 100, 50);
    EXPECT_EQ(form->stripeWidth(), 80);
    form->finish();
    EXPECT_TRUE(other.isEnabled());
    // finish() ends the wait but leaves the form allocated; the caller deletes it.
    delete form;

    // Beside a visible anchor, without the raised look, the default text.
    QWidget window;
    window.setGeometry(300, 200, 400, 300);
    auto* help = new QWidget(&window);
    help->setGeometry(350, 2, 21, 21);
    // The anchor is a child widget, so it becomes visible only with its window; this has to come
    // before start() for the form to take the anchored look.
    window.show();
    form = TWaitForm::start({}, help);
    EXPECT_FALSE(form->raisedLook());
    EXPECT_EQ(form->text(), QStringLiteral("Working hard ..."));
    EXPECT_EQ(form->height(), help->height() + 1);
    form->finish();
    delete form;
}

TEST(WaitWindow, TheModelsWaitWindowOpensAndFreesTheForm) {
    test::shellTestApp();
    ShellWaitWindow wait;
    wait.start();
    ASSERT_NE(wait.form(), nullptr);
    wait.setProgress(50, 100, 50);
    EXPECT_EQ(wait.form()->stripeWidth(), 120);
    wait.finish();
    EXPECT_EQ(wait.form(), nullptr);
    // A second finish() with no form left must do nothing.
    wait.finish();
}

TEST(Splash, YearsAndOpaqueTextAreas) {
    // Years before a floor are raised to it, later ones pass unchanged. The floor is 2015 here and
    // 2014 for aboutYear().
    EXPECT_EQ(splashYear(2009), 2015);
    EXPECT_EQ(splashYear(2015), 2015);
    EXPECT_EQ(splashYear(2031), 2031);
    EXPECT_EQ(aboutYear(2013), 2014);
    EXPECT_EQ(aboutYear(2024), 2024);

    test::shellTestApp();
    QImage picture(200, 60, QImage::Format_ARGB32);
    picture.fill(0x10203040); // mostly transparent
    const QFont font(QStringLiteral("DejaVu Sans"), 7);
    const QString text = QStringLiteral("Loading...");
    drawSplashText(picture, 20, 10, text, Qt::white, font);
    const QFontMetrics m(font);
    // Measured with the font that draws the text, so the bounds hold whatever face the system
    // supplies. Both right and bottom still belong to the opaque area; the pixels just beyond keep
    // the fill's alpha of 0x10.
    const int right = 20 + m.horizontalAdvance(text) + 10;
    const int bottom = 10 + m.height();
    EXPECT_EQ(qAlpha(picture.pixel(20, 10)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(right, bottom)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(right + 1, bottom)), 0x10);
    EXPECT_EQ(qAlpha(picture.pixel(19, 10)), 0x10);
    EXPECT_EQ(qAlpha(picture.pixel(20, bottom + 1)), 0x10);
    // The area ends at the picture's edge.
    drawSplashText(picture, 190, 50, text, Qt::white, font);
    EXPECT_EQ(qAlpha(picture.pixel(199, 59)), 255);
}

TEST(Splash, StatusLinesDoNotAccumulate) {
    test::shellTestApp();
    TSplashForm splash;
    const QImage first = splash.statusPicture(QStringLiteral("Loading..."));
    const QImage second = splash.statusPicture(QStringLiteral("Initializing..."));
    // Repeating the first text after another one exposes any leftover pixels: the pictures match
    // only if each starts from a clean background.
    const QImage again = splash.statusPicture(QStringLiteral("Loading..."));
    EXPECT_NE(first, second);
    EXPECT_EQ(first, again);
    splash.setStatus(QStringLiteral("Initializing..."));
    EXPECT_EQ(splash.status(), QStringLiteral("Initializing..."));
}

TEST(SmallDialogs, CompatibilityAnswersAndSizePopup) {
    test::shellTestApp();
    struct Case {
        int press;
        int result;
    };
    // A press of -1 stands for dismissing the dialog without a button, which must give the same
    // result as answer 0.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{-1, 0}}) {
        QTimer::singleShot(0, [c] {
            TCompatibilityForm* form = TCompatibilityForm::current();
            ASSERT_NE(form, nullptr);
            const QString version = QString::fromStdString(ucommon().programVersion);
            EXPECT_TRUE(form->infoLabel()->text().contains(
                QStringLiteral("to Show Crafter %1  format.").arg(version)));
            if (c.press < 0)
                form->reject();
            else
                form->answer(c.press);
        });
        EXPECT_EQ(TCompatibilityForm::execute(), c.result);
    }

    TKProject project{test::testContext()};
    project.setSize(800, 600);
    // Zoom affects only the design size: 800x600 at 0.5 reads 400x300, while the movie size stays
    // 800x600.
    project.settings().zoom = 0.5f;
    TSlideInfoForm info;
    info.showInfo(project, nullptr, nullptr);
    EXPECT_EQ(info.movieSize(), QStringLiteral("800x600"));
    EXPECT_EQ(info.imageSize(), QStringLiteral("---"));
    EXPECT_EQ(info.designSize(), QStringLiteral("400x300"));
    // A scene without a picture must read the same as no scene at all.
    TKSlide* blank = project.addScene();
    ASSERT_NE(blank, nullptr);
    info.showInfo(project, blank, nullptr);
    EXPECT_EQ(info.imageSize(), QStringLiteral("---"));
}

TEST(SmallDialogs, BlankMovieClampsItsSizeAndCreatesOnOk) {
    test::shellTestApp();
    // One value lies below the range and one above: the width 50 rises to 100 and the height 5000
    // drops to 2000.
    TBlankForm form(QStringLiteral("untitled"), 50, 5000);
    EXPECT_EQ(form.widthBox()->value(), 100);
    EXPECT_EQ(form.heightBox()->value(), 2000);
    form.presets()->setCurrentIndex(1); // 800 x 600 - CD
    const BlankMovie movie = form.movie();
    EXPECT_EQ(movie.width, 800);
    EXPECT_EQ(movie.height, 600);
    EXPECT_EQ(movie.name, QStringLiteral("untitled"));
    EXPECT_EQ(movie.background, TColor(0xC08000));

    BlankMovie made;
    QTimer::singleShot(0, [] {
        // The visibility check matters because the form built above is still alive but never
        // shown; clicking its button would leave the running dialog open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TBlankForm*>(w); dialog && dialog->isVisible())
                dialog->okButton()->click();
    });
    EXPECT_TRUE(TBlankForm::execute(QStringLiteral("Movie"), 640, 480,
                                    [&](const BlankMovie& m) { made = m; }));
    EXPECT_EQ(made.name, QStringLiteral("Movie"));
    EXPECT_EQ(made.width, 640);

    // Enter in the name field takes the values too.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TBlankForm*>(w); dialog && dialog->isVisible())
                QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    });
    // made still holds "Movie" from the first run, so the name check below passes only if Enter
    // triggered the callback again.
    EXPECT_TRUE(TBlankForm::execute(QStringLiteral("Typed"), 640, 480,
                                    [&](const BlankMovie& m) { made = m; }));
    EXPECT_EQ(made.name, QStringLiteral("Typed"));
}

} // namespace
} // namespace sc
