// SPDX-License-Identifier: GPL-3.0-or-later
// The recording options as the capture window opens them on a real X session
// (tests/tools/with_xvfb.sh): the program's own options dialog with the
// desktop's hotkeys and sound devices.
#include "../platform/x11_test_support.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/rec_options.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Searches the whole child tree and returns the first button with exactly this caption, or null
// when there is none, so callers check the result before using it.
TKFlatButton* buttonWithCaption(QWidget* window, const QString& caption) {
    for (TKFlatButton* b : window->findChildren<TKFlatButton*>())
        if (b->caption() == caption)
            return b;
    return nullptr;
}

TEST(RecOptionsX11, TheCaptureWindowOpensTheOptionsWithTheirControlsShownAndWorking) {
    if (!test::inPrivateSession())
        GTEST_SKIP() << "needs the private X session";
    test::application();
    test::TempDir dir;
    TProgramSettings settings;
    settings.setRecordingMethod(1);
    // Starts off, so that the single click on the box further down has to turn it on for the last
    // check to pass.
    settings.setAutoMarks(false);
    settings.setRecordMicrophone(false);
    settings.setRecordSystemSound(false);
    CaptureTarget target;
    target.workFolder = dir.path().string() + "/";
    target.projectSize = QSize(480, 320);
    target.importFullMotion = [](const QRect&) { return false; };
    // Only the message, info and countdown hooks are replaced below. The options hook stays the
    // desktop's own, and that is what opens the dialog under test.
    CaptureEnvironment env = CaptureEnvironment::desktop();
    env.tell = [](const QString&) {};
    env.info = [](const QString&) {};
    env.countdown = [](QWidget*) {};
    TCaptureForm form(settings, target, false, env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TKFlatButton* options = buttonWithCaption(&form, QStringLiteral("Options"));
    ASSERT_NE(options, nullptr);

    bool seen = false;
    QSize size, wanted;
    std::vector<std::string> cut;
    // The click on Options does not return until the modal dialog closes, so the dialog can only
    // be examined from a timer running in its event loop. The results go into the locals above and
    // are checked afterwards.
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // With no modal window, or one of another class, the cast gives null and the next tick
        // tries again.
        auto* dialog = qobject_cast<TRecConfigForm*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer.stop();
        seen = true;
        size = dialog->size();
        wanted = dialog->sizeHint();
        TRecFrame* f = dialog->frame();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        auto checkShown = [&](const std::vector<QWidget*>& controls) {
            for (QWidget* control : controls) {
                const QRect at(control ? control->mapTo(dialog, QPoint(0, 0)) : QPoint(),
                               control ? control->size() : QSize());
                // A control counts as cut when any part lies outside the dialog: one 80 wide at x
                // 150 in a dialog 200 wide would be listed.
                if (!control || !control->isVisible() || at.width() < 4 || at.height() < 4 ||
                    !dialog->rect().contains(at))
                    cut.push_back(control ? control->metaObject()->className() : "missing");
            }
        };
        checkShown({f->pages(), f->takeScreenshotsRadio(), f->fullMotionRadio(), f->captureRate(),
                    f->autoMarkBox(), ok});
        // Controls on a tab page that is not current are not visible, so the page is switched
        // before its boxes are checked and switched back before the picture and the click.
        f->pages()->setCurrentIndex(1);
        checkShown({f->narrationBox(), f->systemSoundBox()});
        f->pages()->setCurrentIndex(0);
        const QPixmap shot = dialog->grab();
        const auto file = dir.path() / "recording_options.png";
        shot.save(QString::fromStdString(file.string()));
        test::keepArtifact(file, "recording_options.png");
        QTest::mouseClick(f->autoMarkBox(), Qt::LeftButton, {}, QPoint(6, 6));
        // One of the two must close the dialog, or the click on Options would never return.
        if (ok)
            ok->click();
        else
            dialog->reject();
    });
    timer.start();
    options->click();
    timer.stop();

    ASSERT_TRUE(seen) << "the options dialog came up";
    EXPECT_EQ(size, wanted) << "sized by its layout";
    EXPECT_GT(size.width(), 200);
    EXPECT_GT(size.height(), 200);
    // The streamed text is only evaluated when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(cut.empty()) << cut.front();
    EXPECT_TRUE(settings.autoMarks()) << "the click reached the box and OK kept it";
    form.close();
}

} // namespace
} // namespace sc
