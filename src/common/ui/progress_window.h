// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/job.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace sc {

class TG32_ProgressBar;
class TKFlatButton;
class TToolBtn;

// The text of the remaining-time estimate of a task that has run elapsedMs
// and is at `percent`: nothing (keep the label as it is) until 2 s have
// passed, an empty text (clear and hide the label) when less than a second
// remains, else for example "1 min, 5 sec remaining".
std::optional<QString> remainingTimeText(uint32_t elapsedMs, double percent);

// The one progress window of long operations. executeJob() runs a job on
// its worker thread inside the window: the job's reports become task
// lines, headings, red error lines and the bar, Cancel cancels it, and the
// window's own loop keeps the program answering until the job has ended.
// execute() runs short work on the GUI thread inside the window; the work
// reaches the window through progressForm() and may run jobs in it
// (runJob). The other windows take no input meanwhile.
class TProgressForm : public QDialog {
    Q_OBJECT

public:
    // The work answers false when it failed.
    using Work = std::function<bool()>;

    // Runs the work and answers true when it succeeded: false when the user
    // cancelled, the work answered false or threw (an error line is shown
    // then), or another run is already under way (nothing runs). At the end
    // the window waits for "Close" when it is pinned or showed an error.
    static bool execute(const QString& title, const Work& work);
    // Shows the window and runs the work as a job in it; answers as
    // execute() does.
    static bool executeJob(const QString& title, const TKJob::Work& work);
    // Whether a run is under way: a second one would be refused.
    static bool busy();
    // While a run is under way, a request that would reach a project is
    // refused with a message rather than queued behind it: true then.
    static bool refuseWhileBusy();

    // Runs the work as a job inside this window and answers once it has
    // ended, whether it succeeded; the window handles the program's events
    // meanwhile. Called from inside execute(). An error that ended the job
    // without a line of its own is shown as one.
    bool runJob(const TKJob::Work& work);

    void addHeading(const QString& text);
    void addSeparator();
    // A new task line. A job that adds a line done at once keeps it visible
    // 120 ms before its next report (TKJobReport::addTask).
    void addTask(const QString& text, bool done = false);
    void endTask();
    // A red line; ignored once the run was cancelled.
    void showError(const QString& text);
    // The estimate starts afresh from now.
    void restartClock();

    TG32_ProgressBar* progressBar() const { return m_bar; }
    bool cancelled() const { return m_cancelled; }
    void setCancelled(bool value) { m_cancelled = value; }
    bool errorShown() const { return m_errorShown; }
    int64_t bytesDone() const { return m_bytesDone; }
    void setBytesDone(int64_t value) { m_bytesDone = value; }
    int64_t bytesTotal() const { return m_bytesTotal; }
    void setBytesTotal(int64_t value) { m_bytesTotal = value; }
    bool pinned() const { return m_pinned; }

    TKFlatButton* cancelButton() const { return m_cancel; }
    TToolBtn* pinButton() const { return m_pin; }
    // The texts of the error lines shown, oldest first.
    QStringList errorLines() const { return m_errorLines; }
    // The icon of the current task: 0 running, 1 done, 2 failed; -1 none.
    int currentTaskState() const { return m_currentState; }
    int nextLineTop() const { return m_nextLineTop; }

public slots:
    void cancelClicked();
    void pinClicked();

signals:
    // The work has ended and the window waits for "Close".
    void waitingForClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TProgressForm();
    ~TProgressForm() override;

    void applyPin();
    void onProgressChange(int position);
    void onProgressChangeExact(double percent);
    uint32_t now() const;
    QLabel* addIcon(int state);
    void setCurrentState(int state);

    QWidget* m_panel = nullptr;
    TG32_ProgressBar* m_bar = nullptr;
    QLabel* m_remaining = nullptr;
    TKFlatButton* m_cancel = nullptr;
    TToolBtn* m_pin = nullptr;
    QLabel* m_currentIcon = nullptr;
    int m_currentState = -1;

    bool m_cancelled = false;
    bool m_errorShown = false;
    bool m_pinned = false;
    bool m_barEventsBound = false;
    int m_nextLineTop = 14;
    uint32_t m_taskStart = 0;
    int64_t m_bytesDone = 0;
    int64_t m_bytesTotal = 0;
    QStringList m_errorLines;
    QElapsedTimer m_clock;
};

// The window of the run under way; nullptr when none runs.
TProgressForm* progressForm();

} // namespace sc
