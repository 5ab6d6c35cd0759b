// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sc {

class TKJob;

// What a job's work sees of the job. Every member is safe on the worker:
// each report is carried to the thread that started the job and emitted
// there as a signal of the job, in the order the reports were made, so
// every receiver handles it on that thread.
class TKJobReport {
public:
    explicit TKJobReport(TKJob& job) : m_job(job) {}

    void setBar(int percent);
    void addHeading(const std::string& text);
    void addSeparator();
    // A new task line; done shows it completed at once.
    void addTask(const std::string& text, bool done = false);
    void endTask();
    void restartClock();
    // A red error line; the job's error text is the first of them.
    void addError(const std::string& text);
    bool cancelled() const;
    // The progress callback of work that reports the percent it has done,
    // such as an apply-to-all: it moves the bar and answers false once the
    // job was cancelled. Valid while the report is.
    std::function<bool(int percent)> step();

    // Runs step on the thread that started the job and waits for it: for
    // questions to the user and for steps that only that thread may take.
    // That thread must be handling its events meanwhile.
    void onStarter(const std::function<void()>& step);

private:
    void post(std::function<void(TKJob&)> report);

    TKJob& m_job;
};

// One long piece of work (open, save, build, export, import, encode,
// speak) on a worker thread of its own, with progress, cancel and an error
// result. The job object lives on the thread that starts it; its signals
// are emitted there, so the work never touches a widget and the starting
// thread never waits on the work. It runs once.
class TKJob : public QObject {
    Q_OBJECT

public:
    // The work answers false when it failed; an exception it throws fails
    // the job with the exception's text.
    using Work = std::function<bool(TKJobReport& report)>;

    explicit TKJob(Work work, QObject* parent = nullptr);
    // Waits for the worker: a job is never left running behind its owner.
    ~TKJob() override;

    // Starts the work on its worker thread; false when it ran already.
    bool start();
    // Asks the work to stop; the work polls TKJobReport::cancelled().
    void cancel() { m_cancelled = true; }
    bool cancelRequested() const { return m_cancelled; }

    bool running() const { return m_running; }
    bool finished() const { return m_finished; }
    // Once finished: whether the work succeeded (not cancelled, not failed).
    bool succeeded() const { return m_succeeded; }
    // Once finished: the first error reported, or the text of the exception
    // that ended the work; empty when there was none.
    const std::string& error() const { return m_error; }

    // Whether any job is running in the program: commands that would change
    // a project refuse then.
    static bool anyRunning() { return s_running.load() > 0; }

signals:
    void barSet(int percent);
    void headingAdded(const QString& text);
    void separatorAdded();
    void taskAdded(const QString& text, bool done);
    void taskEnded();
    void clockRestarted();
    void errorAdded(const QString& text);
    // The work has ended and the worker is gone; emitted last.
    void done(bool succeeded);

private:
    friend class TKJobReport;
    void finish(bool succeeded, const std::string& failure);

    Work m_work;
    std::thread m_worker;
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
    bool m_finished = false;
    bool m_succeeded = false;
    std::string m_error;
    std::atomic<bool> m_errorReported{false};
    std::string m_firstError; // written by the worker before it ends
    static std::atomic<int> s_running;
};

} // namespace sc
