// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/export_command.h"

#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "publishing/export_run.h"
#include "publishing/ui/summary_form.h"

#include <QCoreApplication>

namespace sc {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void TKProgressFormSink::setBar(int percent) {
    m_report.setBar(percent);
}

bool TKProgressFormSink::cancelled() const {
    return m_report.cancelled();
}

void TKProgressFormSink::addError(const std::string& text) {
    m_report.addError(text);
}

void TKProgressFormSink::addHeading(const std::string& text) {
    m_report.addHeading(text);
}

void TKProgressFormSink::addSeparator() {
    m_report.addSeparator();
}

void TKProgressFormSink::addTask(const std::string& text, bool done) {
    m_report.addTask(text, done);
}

void TKProgressFormSink::endTask() {
    m_report.endTask();
}

void TKProgressFormSink::restartClock() {
    m_report.restartClock();
}

// The step is passed to `onStarter`, the same route `askRetry` uses to get its question onto the
// GUI thread.
void TKProgressFormSink::onCanvasThread(const std::function<void()>& step) {
    m_report.onStarter(step);
}

bool TKProgressFormSink::askRetry(const std::string& question) {
    // `retry` is filled in by the step and read right after `onStarter`, so this relies on
    // `onStarter` returning only once the step has run. Any answer other than Retry counts as
    // giving up.
    bool retry = false;
    m_report.onStarter([&] {
        retry = TMessageBoxEx::show(qs(question), kMbRetryCancel, kMbIconError) == kIdRetry;
    });
    return retry;
}

// Settles the questions first, then runs `TMExport` as a job that reports through a
// `TKProgressFormSink`, and finally shows the location note and the summary from results copied
// out of the job.
bool exportProject(TKProject& project, const std::vector<TKSlide*>& selected) {
    // Until the other formats can be made, a movie set to one of them is
    // offered the Flash export rather than a run that can only fail.
    if (!exportFormatAvailable(project.settings().exportFormat)) {
        const QString question =
            QCoreApplication::translate(
                "Export", "The %1 format is not available yet.\r\n\r\nDo you want to export "
                          "the movie in Flash format ?")
                .arg(qs(exportFormatName(project.settings().exportFormat)));
        if (TMessageBoxEx::show(question, kMbYesNo, kMbIconQuestion) != kIdYes)
            return false;
        // The switch is written into the project itself, because `TMExport` is given the project
        // and no separate format.
        project.settings().exportFormat = export_format::kFlash;
        project.setModified(true);
    }
    // The format is read again from the settings, so a movie just switched to Flash above gets the
    // size question as well.
    if (project.settings().exportFormat == export_format::kFlash && project.isLargeMovie()) {
        const int answer = TMessageBoxEx::showWithDontAsk(
            QCoreApplication::translate(
                "Export", "The Flash format is not ideal for movies as large as yours. The "
                          "Flash plug-in may experience problems.\r\nIt is recommended that you "
                          "export the movie in MP4 format.\r\n\r\nDo you still want to export "
                          "the movie in Flash format ?"),
            kMbYesNo, kMbIconQuestion, DontAsk::LargeSwfMovie);
        if (answer != kIdYes)
            return false;
    }
    // The job fills these locals by reference and they are read straight after `executeJob`. That
    // holds only as long as `executeJob` returns after the job has ended.
    std::vector<std::filesystem::path> outputs;
    std::string folder;
    std::string locationNote;
    bool failed = false;
    bool userCancelled = false;
    if (TProgressForm::refuseWhileBusy())
        return false;
    TProgressForm::executeJob(QCoreApplication::translate("Export", "Export"),
                              [&](TKJobReport& report) {
                                  TKJobRelayScope relay(project, report);
                                  TKProgressFormSink sink(report);
                                  // The run and its sink live on the job's stack and end with it,
                                  // so whatever is needed afterwards has to be copied into the
                                  // outer locals before the return.
                                  TMExport run(project, sink);
                                  run.setSelectedScenes(selected);
                                  const bool ok = run.run();
                                  failed = run.failed();
                                  // Kept here because the report is handed to the job alone and is
                                  // out of reach after it.
                                  userCancelled = report.cancelled();
                                  outputs = run.outputs();
                                  folder = run.outputFolder();
                                  locationNote = run.locationNote();
                                  return ok;
                              });
    // A failed run skips the note and the summary. With the cancel flag set it gives true, without
    // it false, which is what brings the options back.
    if (failed)
        return userCancelled;
    // The movie went elsewhere than the project says: the user is told where.
    if (!locationNote.empty())
        TMessageBoxEx::show(qs(locationNote), kMbOk, kMbIconInformation);
    TSummaryForm::execute(project, outputs, folder);
    return true;
}

} // namespace sc
