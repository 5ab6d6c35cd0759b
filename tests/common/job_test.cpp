// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/job.h"

#include "qt_test_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace sc {
namespace {

// Runs the job to its end in a local loop and answers what reached this
// thread, in order.
QStringList runToEnd(TKJob& job) {
    QStringList heard;
    // Connected without a receiver, so Qt calls these lambdas on the thread that emits. The list
    // has no lock and relies on the job sending its signals from the starting thread.
    QObject::connect(&job, &TKJob::barSet, [&](int p) { heard << QString("bar %1").arg(p); });
    QObject::connect(&job, &TKJob::taskAdded, [&](const QString& t, bool done) {
        heard << QString("task %1%2").arg(t, done ? " done" : "");
    });
    QObject::connect(&job, &TKJob::taskEnded, [&] { heard << "end task"; });
    QObject::connect(&job, &TKJob::errorAdded, [&](const QString& t) { heard << "error " + t; });
    QEventLoop loop;
    QObject::connect(&job, &TKJob::done, [&](bool ok) {
        heard << QString("done %1").arg(ok);
        // quit() has no effect before exec() runs, so done must arrive through the event loop and
        // not from within start().
        loop.quit();
    });
    EXPECT_TRUE(job.start());
    // Holds even for work that returns at once, because the job's end is taken up only when this
    // thread handles events.
    EXPECT_TRUE(job.running());
    EXPECT_TRUE(TKJob::anyRunning());
    loop.exec();
    return heard;
}

// Cancels the job from this thread once its work has started.
void cancelOnceStarted(TKJob& job, const std::atomic<bool>& started, QTimer& poll) {
    // Ticks only while an event loop runs, so it is set up before runToEnd(). cancel() may be
    // called several times until the job ends.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (started)
            job.cancel();
    });
    poll.start(5);
}

TEST(Job, WorkRunsOnAWorkerAndItsReportsArriveHereInOrder) {
    test::ensureGuiApplication();
    QThread* worker = nullptr;
    bool handledHere = true;
    TKJob job([&](TKJobReport& report) {
        worker = QThread::currentThread();
        report.addTask("Writing");
        for (int p = 25; p <= 100; p += 25)
            report.setBar(p);
        report.endTask();
        return true;
    });
    QObject::connect(&job, &TKJob::barSet,
                     [&](int) { handledHere &= QThread::currentThread() == qApp->thread(); });
    const QStringList heard = runToEnd(job);
    EXPECT_NE(worker, qApp->thread());
    EXPECT_TRUE(handledHere) << "reports are handled on the starting thread";
    EXPECT_EQ(heard, (QStringList{"task Writing", "bar 25", "bar 50", "bar 75", "bar 100",
                                  "end task", "done 1"}));
    EXPECT_TRUE(job.finished());
    EXPECT_TRUE(job.succeeded());
    EXPECT_TRUE(job.error().empty());
    EXPECT_FALSE(TKJob::anyRunning());
    // A job runs once.
    EXPECT_FALSE(job.start());
}

TEST(Job, FailuresGiveAnErrorResult) {
    test::ensureGuiApplication();
    struct Case {
        const char* name;
        TKJob::Work work;
        // The text of an exception becomes the error, anything else thrown gets a fixed text, the
        // first of several reported errors wins, and a bare false leaves it empty.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"answers false", [](TKJobReport&) { return false; }, ""},
        {"throws", [](TKJobReport&) -> bool { throw std::runtime_error("disk full"); },
         "disk full"},
        {"throws no exception", [](TKJobReport&) -> bool { throw 7; }, "The operation failed."},
        {"reports errors",
         [](TKJobReport& r) {
             r.addError("first");
             r.addError("second");
             return false;
         },
         "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKJob job(c.work);
        const QStringList heard = runToEnd(job);
        EXPECT_EQ(heard.back(), "done 0");
        EXPECT_FALSE(job.succeeded());
        EXPECT_EQ(job.error(), c.error);
    }
}

TEST(Job, CancelReachesTheWorkAndFailsTheJob) {
    test::ensureGuiApplication();
    std::atomic<bool> started{false};
    bool sawCancel = false;
    TKJob job([&](TKJobReport& report) {
        started = true;
        // Waits about 5 seconds at most, 1000 x 5 ms, so a cancel that does not arrive fails the
        // test instead of hanging it.
        for (int i = 0; i < 1000 && !report.cancelled(); ++i)
            QThread::msleep(5);
        sawCancel = report.cancelled();
        // Claims success on purpose: the cancel must outweigh the answer of the work.
        return true;
    });
    // Declared after the job and so destroyed before it: no tick can reach a job that is gone.
    QTimer poll;
    cancelOnceStarted(job, started, poll);
    runToEnd(job);
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(job.succeeded()) << "a cancelled job did not succeed";
}

TEST(Job, TheProgressStepMovesTheBarAndStopsOnCancel) {
    test::ensureGuiApplication();
    std::atomic<bool> started{false};
    std::vector<bool> answers;
    TKJob job([&](TKJobReport& report) {
        const std::function<bool(int)> step = report.step();
        // Called before started is set, when no cancel can have come yet, so the answer must be
        // true.
        answers.push_back(step(40));
        started = true;
        for (int i = 0; i < 1000 && !report.cancelled(); ++i)
            QThread::msleep(5);
        // The bar still moves to 80, but the answer false tells the work to stop.
        answers.push_back(step(80));
        return true;
    });
    QTimer poll;
    cancelOnceStarted(job, started, poll);
    const QStringList heard = runToEnd(job);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(heard, (QStringList{"bar 40", "bar 80", "done 0"}));
}

TEST(Job, StepsOnTheStartingThreadRunThereWhileTheWorkWaits) {
    test::ensureGuiApplication();
    QThread* ranOn = nullptr;
    int answer = 0;
    TKJob job([&](TKJobReport& report) {
        // Blocks the worker until the lambda has run on the starting thread, so answer can be read
        // right after. That thread must be running its event loop meanwhile, as runToEnd() does,
        // or the wait would not end.
        report.onStarter([&] {
            ranOn = QThread::currentThread();
            answer = 42;
        });
        return answer == 42;
    });
    runToEnd(job);
    EXPECT_EQ(ranOn, qApp->thread());
    EXPECT_TRUE(job.succeeded());
}

} // namespace
} // namespace sc
