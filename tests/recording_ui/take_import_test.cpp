// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/take_import.h"

#include "common/ui/check_controls.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "model/project.h"
#include "recording_ui_support.h"

#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Presses the progress window's button (Cancel, then Close) whenever `when`
// says so, and keeps what the window showed.
struct WindowWatch {
    QStringList titles;
    QStringList errors;
    // Left empty, no tick cancels the work; the button is then clicked only once it reads Close.
    std::function<bool(TProgressForm&)> press;
    QTimer timer;

    // The timer shares the thread of the window, so it ticks only while that thread handles
    // events, as it must during runTakeImport.
    WindowWatch() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            TProgressForm* form = progressForm();
            if (!form)
                return;
            // Ticks come every 10 ms, so a title is kept only when it differs from the last one;
            // an unchanged window leaves a single entry.
            if (titles.isEmpty() || titles.back() != form->windowTitle())
                titles << form->windowTitle();
            // Close is tested first, and the errors are copied before the click that dismisses the
            // window. After a Cancel, a later tick finds Close here and ends the wait.
            if (form->cancelButton()->caption() == QLatin1String("Close")) {
                errors = form->errorLines();
                form->cancelButton()->click();
            } else if (press && press(*form)) {
                form->cancelButton()->click();
            }
        });
        timer.start();
    }
};

TEST(TakeImport, RunsInTheProgressWindowAndShowsItsErrors) {
    test::application();
    WindowWatch watch;
    const bool ok = runTakeImport(QStringLiteral("Import Recording"), [](TKProgressSink& sink) {
        sink.setBar(40);
        sink.addError("MP3 compression failed");
        return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(watch.titles, QStringList{QStringLiteral(" Import Recording")});
    // The error made the window wait for Close.
    EXPECT_EQ(watch.errors, QStringList{QStringLiteral("MP3 compression failed")});
}

TEST(TakeImport, FileWorkRunsOnAWorkerAndHearsCancel) {
    test::application();
    WindowWatch watch;
    // Set on the worker and read by the timer on the GUI thread, hence atomic.
    std::atomic<bool> started{false};
    watch.press = [&](TProgressForm& form) {
        // Cancel once the bar has moved: the window stayed responsive.
        return started && form.progressBar()->position() == 30;
    };
    bool onWorker = false, sawCancel = false;
    const bool ok = runTakeImport(QStringLiteral("Import Recording"), [&](TKProgressSink& sink) {
        sink.runFileWork(
            [&](const std::function<void(int)>& setBar, const std::function<bool()>& cancelled) {
                onWorker = QThread::currentThread() != qApp->thread();
                setBar(30);
                started = true;
                // Waits at most 1000 x 10 ms, about 10 s, so a cancel that does not arrive fails
                // the checks below instead of hanging the test.
                for (int i = 0; i < 1000 && !cancelled(); ++i)
                    QThread::msleep(10);
                sawCancel = cancelled();
            });
        return !sink.cancelled();
    });
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(ok);
    EXPECT_EQ(watch.errors, QStringList{QStringLiteral("Action cancelled by user.")});
}

} // namespace
} // namespace sc
