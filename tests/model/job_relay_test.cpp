// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/job_relay.h"

#include "project_test_support.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QEventLoop>
#include <QThread>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::makeProject;
using test::TempDir;

// Where each fact was told, and what the project said when it was told.
class ThreadRecorder : public TKProjectObserver, public TKSlideObserver {
public:
    void modifiedChanged(TKProject& project) override {
        facts.push_back({QThread::currentThread(), project.modified()});
    }
    void timedItemsChanged(TKSlide&) override { facts.push_back({QThread::currentThread(), true}); }

    std::vector<std::pair<QThread*, bool>> facts;
};

bool runJob(TKJob& job) {
    QEventLoop loop;
    bool succeeded = false;
    QObject::connect(&job, &TKJob::done, [&](bool ok) {
        succeeded = ok;
        loop.quit();
    });
    EXPECT_TRUE(job.start());
    loop.exec();
    return succeeded;
}

TEST(JobRelay, FactsOfTheWorkReachTheObserversOnTheStartingThreadWhileTheWorkWaits) {
    test::ensureGuiApplication();
    TempDir dir;
    auto project = makeProject(dir / "work");
    TKSlide* slide = project->addScene();
    project->setModified(false);
    ThreadRecorder recorder;
    project->addObserver(recorder);
    slide->addObserver(recorder);
    QThread* worker = nullptr;
    std::vector<size_t> toldBeforeNextStep;
    TKJob job([&](TKJobReport& report) {
        worker = QThread::currentThread();
        TKJobRelayScope relay(*project, report);
        project->setModified(true);
        // The observer was told before the mutation returned.
        toldBeforeNextStep.push_back(recorder.facts.size());
        slide->notify(&TKSlideObserver::timedItemsChanged, *slide);
        toldBeforeNextStep.push_back(recorder.facts.size());
        return true;
    });
    EXPECT_TRUE(runJob(job));
    ASSERT_EQ(recorder.facts.size(), 2u);
    EXPECT_NE(worker, qApp->thread());
    for (const auto& [thread, modified] : recorder.facts) {
        EXPECT_EQ(thread, qApp->thread()) << "facts are told on the GUI thread";
        EXPECT_TRUE(modified);
    }
    EXPECT_EQ(toldBeforeNextStep, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(project->factCarrier(), nullptr) << "the relay is gone with its scope";

    // Without a job the facts are told at once on the thread they happen on.
    project->setModified(false);
    ASSERT_EQ(recorder.facts.size(), 3u);
    EXPECT_EQ(recorder.facts.back().first, qApp->thread());
    slide->removeObserver(recorder);
    project->removeObserver(recorder);
}

TEST(JobRelay, AFactOfAStepOnTheStartingThreadIsToldThereAtOnce) {
    test::ensureGuiApplication();
    TempDir dir;
    auto project = makeProject(dir / "work");
    project->setModified(false);
    ThreadRecorder recorder;
    project->addObserver(recorder);
    TKJob job([&](TKJobReport& report) {
        TKJobRelayScope relay(*project, report);
        // A step the work hands to the starting thread mutates the project
        // there: the relay tells it without waiting on itself.
        report.onStarter([&] { project->setModified(true); });
        return true;
    });
    EXPECT_TRUE(runJob(job));
    ASSERT_EQ(recorder.facts.size(), 1u);
    EXPECT_EQ(recorder.facts[0].first, qApp->thread());
    project->removeObserver(recorder);
}

} // namespace
} // namespace sc
