// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/job.h"

#include <QMetaObject>
#include <QThread>
#include <exception>

namespace sc {

// Runs one piece of work on a thread of its own and carries its reports back to the thread the job
// object lives on. start() launches the worker, and its report calls travel through post() as
// queued events of the job. finish() is queued the same way once the work has returned, so reports
// made during the work are emitted before done(). The running counter is raised in start() and
// lowered in finish() or, when that never ran, in the destructor.
std::atomic<int> TKJob::s_running{0};

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void TKJobReport::post(std::function<void(TKJob&)> report) {
    TKJob* job = &m_job;
    // The job is also the receiver, so Qt drops calls still queued when it is destroyed and the
    // captured pointer is not used afterwards.
    QMetaObject::invokeMethod(
        job, [job, report = std::move(report)] { report(*job); }, Qt::QueuedConnection);
}

void TKJobReport::setBar(int percent) {
    post([percent](TKJob& job) { emit job.barSet(percent); });
}

void TKJobReport::addHeading(const std::string& text) {
    post([text = qs(text)](TKJob& job) { emit job.headingAdded(text); });
}

void TKJobReport::addSeparator() {
    post([](TKJob& job) { emit job.separatorAdded(); });
}

void TKJobReport::addTask(const std::string& text, bool done) {
    post([text = qs(text), done](TKJob& job) { emit job.taskAdded(text, done); });
    // A line that is done at once stays visible a moment before the next.
    if (done)
        QThread::msleep(120);
}

void TKJobReport::endTask() {
    post([](TKJob& job) { emit job.taskEnded(); });
}

void TKJobReport::restartClock() {
    post([](TKJob& job) { emit job.clockRestarted(); });
}

void TKJobReport::addError(const std::string& text) {
    // exchange() returns the old value, so just the first error is stored.
    if (!m_job.m_errorReported.exchange(true))
        m_job.m_firstError = text;
    post([text = qs(text)](TKJob& job) { emit job.errorAdded(text); });
}

bool TKJobReport::cancelled() const {
    return m_job.m_cancelled.load();
}

std::function<bool(int percent)> TKJobReport::step() {
    return [this](int percent) {
        setBar(percent);
        return !cancelled();
    };
}

void TKJobReport::onStarter(const std::function<void()>& step) {
    // A blocking queued call to the current thread would deadlock, so the step runs directly
    // there.
    if (QThread::currentThread() == m_job.thread())
        step();
    else
        QMetaObject::invokeMethod(&m_job, step, Qt::BlockingQueuedConnection);
}

TKJob::TKJob(Work work, QObject* parent) : QObject(parent), m_work(std::move(work)) {}

TKJob::~TKJob() {
    if (m_worker.joinable())
        m_worker.join();
    // Still set when finish() never ran.
    if (m_running)
        --s_running;
}

bool TKJob::start() {
    if (m_running || m_finished || !m_work)
        return false;
    m_running = true;
    ++s_running;
    m_worker = std::thread([this] {
        TKJobReport report(*this);
        bool ok = false;
        std::string failure;
        try {
            ok = m_work(report);
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty())
                failure = "The operation failed.";
        } catch (...) {
            failure = "The operation failed.";
        }
        QMetaObject::invokeMethod(
            this, [this, ok, failure] { finish(ok, failure); }, Qt::QueuedConnection);
    });
    return true;
}

void TKJob::finish(bool succeeded, const std::string& failure) {
    // Joining first makes m_firstError readable here without a lock.
    m_worker.join();
    m_running = false;
    --s_running;
    m_finished = true;
    m_succeeded = succeeded && failure.empty() && !m_cancelled;
    m_error = m_errorReported ? m_firstError : failure;
    // An error reported with empty text gives way to the exception's text.
    if (m_error.empty() && !failure.empty())
        m_error = failure;
    emit done(m_succeeded);
}

} // namespace sc
