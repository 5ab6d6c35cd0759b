// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/progress_window.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "gui_ticks.h"
#include "message_box_answers.h"
#include "qt_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace sc {
namespace {

// Runs work under the progress window and checks the result, the lines shown and whether the
// window waits for "Close". execute() runs the work on the calling thread, while executeJob() runs
// it on another one, which reports through TKJobReport and uses onStarter() for steps that touch
// the window. progressForm() gives the window while a run is under way and null afterwards. A
// failed, cancelled or pinned run stays open until "Close" is pressed, so such a test must arrange
// the press from inside the work. The pin is a shared setting and is cleared around each test.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::application();
        programSettings().setProgressPinned(false);
    }
    void TearDown() override { programSettings().setProgressPinned(false); }

    // Presses "Close" as soon as the finished window waits for it.
    static void closeWhenWaiting(bool* waited = nullptr) {
        // The window exists only during a run, so this must be called from within the work, on the
        // GUI thread.
        TProgressForm* form = progressForm();
        ASSERT_NE(form, nullptr);
        // With the form as context, the connection ends together with the window.
        QObject::connect(form, &TProgressForm::waitingForClose, form, [form, waited] {
            if (waited)
                *waited = true;
            EXPECT_EQ(form->cancelButton()->caption(), QStringLiteral("Close"));
            EXPECT_TRUE(form->cancelButton()->isEnabled());
            // The click is put off until the signal has been handled. Handlers connected later,
            // such as those reading errorLines(), thus still find the window open.
            QTimer::singleShot(0, form->cancelButton(), &TKFlatButton::click);
        });
    }
};

// Success needs no press: closeWhenWaiting() is connected only to notice a wait, and the flag must
// stay false.
TEST_F(ProgressWindow, SuccessfulWorkClosesByItself) {
    bool waited = false;
    const bool result = TProgressForm::execute("Saving", [&] {
        TProgressForm* form = progressForm();
        EXPECT_EQ(form->windowTitle().trimmed(), QStringLiteral("Saving"));
        closeWhenWaiting(&waited);
        form->addHeading("Project");
        form->addTask("Writing scenes");
        form->progressBar()->setPosition(50);
        EXPECT_TRUE(form->progressBar()->isVisibleTo(form));
        // Reaching 100 finishes the current task: its state becomes 1 and the bar is hidden,
        // without a separate call.
        form->progressBar()->setPosition(100);
        EXPECT_EQ(form->currentTaskState(), 1);
        EXPECT_FALSE(form->progressBar()->isVisibleTo(form));
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_FALSE(waited);
    EXPECT_EQ(progressForm(), nullptr);
}

TEST_F(ProgressWindow, ExceptionsAndFailuresAreShownAndReportedAsFailure) {
    // The work either throws or answers false; the line is the single error line the window must
    // then hold.
    struct Case {
        std::function<bool()> work;
        QString line;
    };
    // A std::exception supplies its own text, while a thrown 42 or a bare false gets the general
    // line. Where the work has already shown an error, the general line is not added below it.
    const std::vector<Case> cases = {
        {[]() -> bool { throw std::runtime_error("disk full"); }, "disk full"},
        {[]() -> bool { throw 42; }, "The operation failed."},
        {[] { return false; }, "The operation failed."},
        {[] {
             progressForm()->addTask("Uploading");
             progressForm()->showError("The server refused the file.");
             return false;
         },
         "The server refused the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        bool waited = false;
        QStringList lines;
        const bool result = TProgressForm::execute("Work", [&] {
            closeWhenWaiting(&waited);
            // Connected after closeWhenWaiting(), so it runs second, but still before the deferred
            // click closes the window.
            QObject::connect(progressForm(), &TProgressForm::waitingForClose, progressForm(),
                             [&lines] { lines = progressForm()->errorLines(); });
            return c.work();
        });
        EXPECT_FALSE(result);
        EXPECT_TRUE(waited);
        EXPECT_EQ(lines, QStringList{c.line});
    }
}

TEST_F(ProgressWindow, CancelShowsItsLineAndAnswersFalse) {
    bool waited = false;
    QStringList lines;
    int taskState = -1;
    const bool result = TProgressForm::execute("Export", [&] {
        TProgressForm* form = progressForm();
        closeWhenWaiting(&waited);
        QObject::connect(form, &TProgressForm::waitingForClose, form, [&lines, &taskState, form] {
            lines = form->errorLines();
            taskState = form->currentTaskState();
        });
        form->addTask("Encoding");
        // The work occupies the GUI thread here, so this timer can fire only while the loop below
        // processes events.
        QTimer::singleShot(20, form->cancelButton(), &TKFlatButton::click);
        QElapsedTimer clock;
        clock.start();
        // The limit of 5 seconds ends the loop if the cancel never arrives, and the check after it
        // then fails.
        while (!form->cancelled() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(form->cancelled());
        EXPECT_FALSE(form->cancelButton()->isEnabled());
        // Later errors stay out: the cancel line remains the last one.
        form->showError("Encoder stopped.");
        // The work claims success, yet execute() must answer false: a cancel outweighs the result
        // of the work.
        return true;
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(waited);
    EXPECT_EQ(lines, QStringList{"Action cancelled by user."});
    // A cancelled task ends in state 2, where a finished one has 1.
    EXPECT_EQ(taskState, 2);
}

TEST_F(ProgressWindow, RunsOneAtATime) {
    bool innerRan = false;
    // Starts as true, so the false checked below must come from the refused inner call. The outer
    // run goes on and still succeeds.
    bool innerResult = true;
    const bool result = TProgressForm::execute("Outer", [&] {
        innerResult = TProgressForm::execute("Inner", [&] {
            innerRan = true;
            return true;
        });
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_FALSE(innerResult);
    EXPECT_FALSE(innerRan);
}

// A pinned window waits for "Close" even after success, unlike the unpinned one in the first test.
TEST_F(ProgressWindow, PinKeepsTheWindowAndIsStoredInTheSettings) {
    programSettings().setProgressPinned(true);
    bool waited = false;
    bool pinDown = false;
    EXPECT_TRUE(TProgressForm::execute("Pinned", [&] {
        pinDown = progressForm()->pinButton()->down();
        closeWhenWaiting(&waited);
        return true;
    }));
    EXPECT_TRUE(pinDown);
    EXPECT_TRUE(waited);

    // Unpinning during a run changes the stored switch at once.
    EXPECT_TRUE(TProgressForm::execute("Unpin", [&] {
        TToolBtn* pin = progressForm()->pinButton();
        // The button is set by hand and pinClicked() called in its place, which takes the new
        // state over into the settings. Nothing presses "Close" in this run, so the unpinning must
        // also let the window close by itself.
        pin->setDown(false);
        progressForm()->pinClicked();
        EXPECT_FALSE(programSettings().progressPinned());
        return true;
    }));
}

TEST_F(ProgressWindow, TaskDoneAtOnceStaysVisibleBriefly) {
    // The job's worker waits before its next report; the window does not.
    test::GuiTicks ticks;
    int top = -1, afterSeparator = -1;
    EXPECT_TRUE(TProgressForm::executeJob("Tasks", [&](TKJobReport& report) {
        ticks.markStart();
        // The second argument adds the task as already done. The call holds the worker back for a
        // while, at least 115 ms by the check below, so that the line can be seen.
        report.addTask("Already there", true);
        ticks.markEnd();
        // The window belongs to the GUI thread, so its measure is read there, in order with the
        // reports: before and after the separator, which takes 8 pixels.
        report.onStarter([&] { top = progressForm()->nextLineTop(); });
        report.addSeparator();
        report.onStarter([&] { afterSeparator = progressForm()->nextLineTop(); });
        return true;
    }));
    EXPECT_GE(ticks.span(), 115);
    EXPECT_GE(ticks.ticksWithin(), 2) << "the GUI thread waited with the work";
    EXPECT_EQ(afterSeparator, top + 8);
}

// A timer on the GUI thread tries to start a second job while the first one sleeps on its worker.
// That it fires at all during the work already needs a GUI thread that is not blocked.
TEST_F(ProgressWindow, AJobRunsOffTheGuiThreadAndASecondRunIsRefusedWithAMessage) {
    test::GuiTicks ticks;
    // Atomic because the worker sets it and the timer handler reads it on the GUI thread.
    std::atomic<bool> started{false};
    bool tried = false, secondRan = false, secondResult = true, refused = false;
    QTimer poll;
    test::MessageBoxAnswers answers;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!started || tried)
            return;
        // Set before the calls below, so that a further timeout does not try again, even if one
        // arrives while a message is being shown.
        tried = true;
        ticks.pause();
        secondResult = TProgressForm::executeJob("Second", [&](TKJobReport&) {
            secondRan = true;
            return true;
        });
        refused = TProgressForm::refuseWhileBusy();
        ticks.resume();
    });
    poll.start(5);
    QStringList bars;
    std::thread::id workThread;
    const bool ok = TProgressForm::executeJob("Saving", [&](TKJobReport& report) {
        ticks.markStart();
        // Read only after executeJob() has returned, when the worker is done with it.
        workThread = std::this_thread::get_id();
        report.addTask("Writing scenes");
        started = true;
        // Long by design: the work sleeps, the GUI thread must not.
        for (int i = 1; i <= 20; ++i) {
            QThread::msleep(20);
            ticks.markStep();
            // The bar goes from 4 up to 99 and never reaches 100, which would finish the task
            // while work is still going on.
            report.setBar(i * 5 - 1);
        }
        ticks.markEnd();
        return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_NE(workThread, std::this_thread::get_id());
    // 20 sleeps of 20 ms each make at least 400 ms between the marks.
    EXPECT_GE(ticks.span(), 400);
    // Two steps of 20 ms: the timer fired at least every 50 ms of the work.
    EXPECT_LE(ticks.mostStepsWithoutATick(), 2) << "the GUI thread stopped answering";
    EXPECT_FALSE(secondResult);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(answers.lastText().contains("under way")) << answers.lastText().toStdString();
    EXPECT_FALSE(TProgressForm::busy());
}

TEST_F(ProgressWindow, AJobsReportsAndErrorsBecomeTheWindowsLines) {
    QStringList lines;
    int bar = -1;
    const bool ok = TProgressForm::executeJob("Export", [&](TKJobReport& report) {
        report.addTask("movie.swf");
        report.setBar(40);
        // The error is thrown only after this step is requested, so the handlers for the waiting
        // window are connected on the GUI thread before the failure makes it wait.
        report.onStarter([&] {
            bar = progressForm()->progressBar()->position();
            closeWhenWaiting();
            QObject::connect(progressForm(), &TProgressForm::waitingForClose, progressForm(),
                             [&lines] { lines = progressForm()->errorLines(); });
        });
        // The exception leaves the work on the worker thread, and its text must reach the window
        // as an error line, with executeJob() answering false instead of throwing.
        throw std::runtime_error("The target is in use.");
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(bar, 40) << "reports arrive before a later step on the GUI thread";
    EXPECT_EQ(lines, QStringList{"The target is in use."});
}

// The remaining time is the elapsed time scaled by the percent left over the percent done: 65 s at
// 50 gives 65 s, shown as "1 min, 5 sec", and 2.5 s at 99 gives about 0.03 s, shown as empty text.
TEST(RemainingTime, EstimateFromElapsedTimeAndPercent) {
    struct Case {
        uint32_t elapsedMs;
        double percent;
        // No value means that there is no estimate, which differs from an empty text, the answer
        // when less than a second is left. Exactly 2000 ms still gives no value.
        std::optional<QString> text;
    };
    const std::vector<Case> cases = {
        {1000, 50, std::nullopt}, // under 2 s: no estimate yet
        {2000, 50, std::nullopt},
        {3000, 0, std::nullopt}, // no division by zero
        {3000, 50, QString("3 sec remaining")},
        {60000, 50, QString("1 min remaining")},
        {65000, 50, QString("1 min, 5 sec remaining")},
        {45000, 50, QString("45 sec remaining")},
        {2500, 99, QString("")}, // under a second left: cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsedMs << " " << c.percent);
        EXPECT_EQ(remainingTimeText(c.elapsedMs, c.percent), c.text);
    }
}

} // namespace
} // namespace sc
