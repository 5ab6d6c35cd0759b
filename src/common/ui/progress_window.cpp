// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/progress_window.h"

#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <exception>
#include <stdexcept>

namespace sc {

namespace {

// Runs one long operation at a time behind a modal window and turns its reports into lines on a
// panel. execute() makes the window, publishes it through s_current, calls the work on its own
// thread and deletes the window at the end; runJob() adds a nested event loop in which a job's
// signals are turned into lines. Each line is placed at m_nextLineTop and moves it down.
// m_cancelled and m_errorShown steer the rest: they silence later reports, decide the answer and
// decide whether the window waits for a press on Close.
TProgressForm* s_current = nullptr;
// Set from the start of execute() until its window is deleted, so a nested call is refused during
// the closing steps too.
bool s_running = false;

constexpr int kBarLeft = 40;
constexpr int kBarWidth = 240;

const QImage& stateGlyph(int state) {
    switch (state) {
    case 1:
        return controlGlyph(ControlGlyph::TaskDone);
    case 2:
        return controlGlyph(ControlGlyph::TaskFailed);
    default:
        return controlGlyph(ControlGlyph::TaskRunning);
    }
}

} // namespace

TProgressForm* progressForm() {
    return s_current;
}

// Extrapolates linearly from the share done. At 35000 ms and 35 percent the total is 100000 ms, so
// 65000 ms remain, which gives "1 min, 5 sec remaining".
std::optional<QString> remainingTimeText(uint32_t elapsedMs, double percent) {
    // Written as a negation so that a NaN percent is turned away together with zero and negative
    // values, before the division.
    if (elapsedMs <= 2000 || !(percent > 0))
        return std::nullopt;
    const double total = std::trunc(double(elapsedMs) * 100.0 / percent);
    const double remaining = total - elapsedMs;
    // A percent above 100 makes the remainder negative, which ends here as well.
    if (remaining < 1000)
        return QString();
    const int64_t s = int64_t(remaining) / 1000;
    const int64_t minutes = s / 60;
    const int64_t seconds = s % 60;
    QString text;
    if (minutes > 0)
        text = QString::number(minutes) + QStringLiteral(" min");
    // Zero parts are left out: 120 seconds read "2 min remaining", without a seconds part.
    if (seconds > 0) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QString::number(seconds) + QStringLiteral(" sec");
    }
    if (!text.isEmpty())
        text += QStringLiteral(" remaining");
    return text;
}

// Builds the fixed layout once. The customize and title hints together give a title bar without a
// close button, in keeping with closeEvent() and reject() refusing to close.
TProgressForm::TProgressForm()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
    m_clock.start();
    resize(294, 379);

    m_panel = new QWidget(this);
    m_panel->setGeometry(0, 5, 294, 330);

    m_bar = new TG32_ProgressBar(m_panel);
    m_bar->setGeometry(kBarLeft, 43, kBarWidth, 6);
    m_bar->setBackColor(TColor(0xCCCCCC));
    m_bar->setColor(TColor(0x575757));
    m_bar->setFramed(false);
    // The bar stays hidden until a task reports a position below 100; onProgressChange() then
    // shows it.
    m_bar->hide();

    m_remaining = new QLabel(m_panel);
    m_remaining->setGeometry(162, 55, 119, 13);
    m_remaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = m_remaining->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    m_remaining->setPalette(grey);
    m_remaining->hide();

    auto* rule = new QFrame(this);
    rule->setGeometry(7, 338, 278, 1);
    QPalette silver = rule->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    rule->setPalette(silver);
    rule->setAutoFillBackground(true);

    m_cancel = new TKFlatButton(this);
    m_cancel->setGeometry(207, 345, 78, 25);
    m_cancel->setCaption(QStringLiteral("Cancel"));
    // This has to stay the first connection to the button: slots connected later read m_cancelled,
    // which cancelClicked() sets.
    connect(m_cancel, &TKFlatButton::clicked, this, &TProgressForm::cancelClicked);

    m_pin = new TToolBtn(this);
    m_pin->setGeometry(6, 346, 23, 22);
    m_pin->setGrouped(true);
    m_pin->setAllowAllUp(true);
    connect(m_pin, &TToolBtn::clicked, this, &TProgressForm::pinClicked);
}

TProgressForm::~TProgressForm() = default;

// The added million keeps every early reading well away from the initial m_taskStart of 0. Elapsed
// time is taken by unsigned subtraction, which stays right when the 32-bit value wraps between two
// readings.
uint32_t TProgressForm::now() const {
    return uint32_t(m_clock.elapsed() + 1'000'000);
}

bool TProgressForm::execute(const QString& title, const Work& work) {
    // Pumping events inside the work can lead back here; a second run would
    // share the window's state.
    if (s_running)
        return false;
    s_running = true;
    auto* form = new TProgressForm();
    s_current = form;
    styleDialogForm(form, false);
    form->setWindowModality(Qt::ApplicationModal);

    connect(form->m_bar, &TG32_ProgressBar::progressChange, form, &TProgressForm::onProgressChange);
    connect(form->m_bar, &TG32_ProgressBar::progressChangeExact, form,
            &TProgressForm::onProgressChangeExact);
    form->m_barEventsBound = true;
    form->m_nextLineTop = 14;
    form->m_taskStart = 0;
    form->m_currentIcon = nullptr;
    form->m_currentState = -1;
    form->m_errorShown = false;
    form->m_bytesDone = form->m_bytesTotal = 0;
    form->setWindowTitle(QStringLiteral(" ") + title);
    form->m_pinned = programSettings().progressPinned();
    form->applyPin();
    form->m_cancelled = false;

    form->show();
    // Paints at once, because the work below may hold this thread without returning to an event
    // loop.
    form->repaint();

    bool failed = false;
    QString failure;
    try {
        // Empty work counts as success.
        failed = work && !work();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
    }
    // After a cancel there is nothing to add, as cancelClicked() has written its line. Otherwise
    // an exception's text is shown even below earlier errors, while the general sentence appears
    // only when no error line explains the failure.
    if (failed && !form->m_cancelled) {
        if (!failure.isEmpty())
            form->showError(failure);
        else if (!form->m_errorShown)
            form->showError(QStringLiteral("The operation failed."));
    }
    // The answer is fixed before the wait, which reuses m_cancelled to mean that Close was
    // pressed.
    const bool result = !form->m_cancelled && !failed;

    const bool wait = form->m_pin->down() || form->m_errorShown;
    if (wait) {
        form->m_cancelled = false;
        // With tag 1 the next press skips the cancel branch of cancelClicked() and only sets the
        // flag that ends the wait.
        form->m_cancel->setTag(1);
        form->m_cancel->setEnabled(true);
        form->m_cancel->setCaption(QStringLiteral("Close"));
    }
    // A late change of the bar can no longer alter the finished lines.
    disconnect(form->m_bar, nullptr, form, nullptr);
    form->m_barEventsBound = false;
    form->repaint();
    if (wait) {
        QEventLoop loop;
        connect(form->m_cancel, &TKFlatButton::clicked, &loop, &QEventLoop::quit,
                Qt::QueuedConnection);
        emit form->waitingForClose();
        // The flag decides, not the loop's end: a press made while waitingForClose is being
        // emitted has already set it, and then the loop is not entered.
        while (!form->m_cancelled)
            loop.exec();
    } else {
        QEventLoop loop;
        // Leaves the final state in view for a tenth of a second.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }

    form->hide();
    // progressForm() answers nullptr before the window is freed, and s_running falls last, so no
    // new run can overlap the deletion.
    s_current = nullptr;
    delete form;
    s_running = false;
    return result;
}

bool TProgressForm::executeJob(const QString& title, const TKJob::Work& work) {
    // Capturing by reference is enough, since execute() calls the work before it returns.
    return execute(title, [&work] {
        TProgressForm* form = progressForm();
        return form && form->runJob(work);
    });
}

bool TProgressForm::busy() {
    return s_running || TKJob::anyRunning();
}

bool TProgressForm::refuseWhileBusy() {
    if (!busy())
        return false;
    TMessageBoxEx::show(
        QCoreApplication::translate("Progress",
                                    "Another operation is under way. Try again once it has ended."),
        kMbOk, kMbIconWarning);
    return true;
}

// The job lives on this stack frame while a nested loop delivers its signals to the window. Empty
// work answers true without starting a job.
bool TProgressForm::runJob(const TKJob::Work& work) {
    if (!work)
        return true;
    TKJob job(work);
    connect(&job, &TKJob::barSet, this, [this](int percent) { m_bar->setPosition(percent); });
    connect(&job, &TKJob::headingAdded, this, &TProgressForm::addHeading);
    connect(&job, &TKJob::separatorAdded, this, &TProgressForm::addSeparator);
    connect(&job, &TKJob::taskAdded, this, &TProgressForm::addTask);
    connect(&job, &TKJob::taskEnded, this, &TProgressForm::endTask);
    connect(&job, &TKJob::clockRestarted, this, &TProgressForm::restartClock);
    connect(&job, &TKJob::errorAdded, this, &TProgressForm::showError);
    // cancelClicked runs first (it was connected first) and sets the flag.
    const QMetaObject::Connection pressed =
        connect(m_cancel, &TKFlatButton::clicked, this, [this, &job] {
            if (m_cancelled)
                job.cancel();
        });
    // A cancel made before this job existed reached no slot of its own, so it is passed on here.
    if (m_cancelled)
        job.cancel();
    QEventLoop loop;
    // Connected before the start, so that a job that ends at once still ends the loop.
    connect(&job, &TKJob::done, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // The slot holds a reference to the local job and must not outlive it.
    disconnect(pressed);
    if (!job.succeeded() && !m_errorShown && !job.error().empty())
        showError(QString::fromStdString(job.error()));
    return job.succeeded();
}

// Brings the button and the stored setting in line with m_pinned. execute() calls it with the
// stored value, pinClicked() with the state the click left.
void TProgressForm::applyPin() {
    m_pin->setGlyph(controlGlyph(m_pinned ? ControlGlyph::PinIn : ControlGlyph::PinOut));
    m_pin->setDown(m_pinned);
    m_pin->repaint();
    programSettings().setProgressPinned(m_pinned);
}

void TProgressForm::pinClicked() {
    m_pinned = m_pin->down();
    applyPin();
}

void TProgressForm::cancelClicked() {
    if (m_cancel->tag() == 0) {
        m_cancel->setTag(1);
        m_cancel->setEnabled(false);
        // The line must come before m_cancelled is set, because showError() drops its text once
        // the run is cancelled.
        showError(QStringLiteral("Action cancelled by user."));
    }
    m_cancelled = true;
}

void TProgressForm::closeEvent(QCloseEvent* event) {
    // Only execute() closes the window.
    event->ignore();
}

void TProgressForm::reject() {
    // Escape does not close it either.
}

// Places the icon at x 14 (40 - 16 - 10) beside the next line without moving m_nextLineTop; the
// caller adds the text and advances.
QLabel* TProgressForm::addIcon(int state) {
    auto* icon = new QLabel(m_panel);
    icon->setGeometry(kBarLeft - 16 - 10, m_nextLineTop - 1, 16, 16);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QPixmap::fromImage(stateGlyph(state)));
    // A child added to a window already on screen stays hidden until it is shown.
    icon->show();
    return icon;
}

void TProgressForm::setCurrentState(int state) {
    m_currentState = state;
    if (m_currentIcon)
        m_currentIcon->setPixmap(QPixmap::fromImage(stateGlyph(state)));
}

void TProgressForm::addHeading(const QString& text) {
    auto* label = new QLabel(text, m_panel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->adjustSize();
    label->move(kBarLeft - 26, m_nextLineTop);
    label->show();
    m_nextLineTop += label->height() + 10;
}

void TProgressForm::addSeparator() {
    auto* rule = new QFrame(m_panel);
    // Starts level with the icons at 14 and is 266 wide, so it ends at 280 with the right edge of
    // the bar.
    rule->setGeometry(kBarLeft - 26, m_nextLineTop, kBarWidth + 26, 1);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    rule->setPalette(p);
    rule->setAutoFillBackground(true);
    rule->show();
    m_nextLineTop += 8;
}

// Starts a line and makes its icon the current one, which endTask() and showError() later change.
// Text wider than 240 pixels is shortened in the middle, measured with the label's own font.
void TProgressForm::addTask(const QString& text, bool done) {
    QLabel* icon = addIcon(done ? 1 : 0);
    auto* label = new QLabel(m_panel);
    const QFontMetrics metrics(label->font());
    const std::string shortened =
        ellipsizeMiddle(text.toStdString(), kBarWidth, [&metrics](const std::string& s) {
            return metrics.horizontalAdvance(QString::fromStdString(s));
        });
    label->setText(QString::fromStdString(shortened));
    label->setGeometry(kBarLeft, m_nextLineTop, kBarWidth, metrics.height());
    label->show();

    // bottom() is the last row inside the label, so 1 gives the edge and 3 the gap: a label at 14
    // with height 13 puts the bar at 30.
    m_bar->move(kBarLeft, label->geometry().bottom() + 1 + 3);
    m_bar->setPosition(0);
    // Hidden after the position is reset, since a change to 0 can make onProgressChange() show the
    // bar.
    m_bar->hide();
    m_remaining->move(m_remaining->x(), m_bar->geometry().bottom() + 1 + 3);
    m_remaining->hide();

    m_currentIcon = icon;
    m_currentState = done ? 1 : 0;
    m_nextLineTop += label->height() + 8;
    m_taskStart = now();
    repaint();
}

// Does nothing once an error was shown, so a failed icon is not turned into a done one.
void TProgressForm::endTask() {
    if (!m_currentIcon || m_errorShown)
        return;
    setCurrentState(1);
    m_bar->hide();
    m_remaining->hide();
    repaint();
}

// Marks the current task as failed, or adds a failed icon when there is no task yet, and puts the
// wrapped text on a line of its own.
void TProgressForm::showError(const QString& text) {
    if (m_cancelled)
        return;
    if (m_currentIcon)
        setCurrentState(2);
    else
        addIcon(2);
    auto* label = new QLabel(text, m_panel);
    label->setWordWrap(true);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(red);
    // The height is measured at the bar's width, so a long text takes as many rows as it needs and
    // the next line starts 8 pixels below it.
    const int height = QFontMetrics(label->font())
                           .boundingRect(QRect(0, 0, kBarWidth, 0), Qt::TextWordWrap, text)
                           .height();
    label->setGeometry(kBarLeft, m_nextLineTop, kBarWidth, height);
    label->show();
    m_bar->hide();
    m_remaining->hide();
    // From here on the bar's handlers and endTask() return early, and execute() waits for Close.
    m_errorShown = true;
    m_errorLines << text;
    m_nextLineTop += height + 8;
    repaint();
}

void TProgressForm::restartClock() {
    m_taskStart = now();
}

void TProgressForm::onProgressChange(int position) {
    if (m_errorShown)
        return;
    // A full bar ends the task by itself, without a separate call of endTask().
    if (position > 99) {
        m_remaining->hide();
        m_bar->hide();
        endTask();
    } else {
        m_bar->show();
    }
    repaint();
}

void TProgressForm::onProgressChangeExact(double percent) {
    if (m_errorShown)
        return;
    const double rounded = std::nearbyint(percent);
    // 99.4 rounds to 99 and passes, 99.6 rounds to 100 and is left to onProgressChange(). 0.3
    // passes although it rounds to 0, while NaN fails.
    if (!(rounded >= 0 && rounded <= 99 && percent > 0))
        return;
    const std::optional<QString> text = remainingTimeText(now() - m_taskStart, percent);
    if (!text)
        return;
    if (text->isEmpty()) {
        m_remaining->clear();
        m_remaining->hide();
    } else {
        m_remaining->setText(*text);
        m_remaining->show();
    }
}

} // namespace sc
