// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/record_session.h"

#include "common/program_settings.h"
#include "model/project.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/take_import.h"

#include <QToolButton>

namespace sc {

// Fills a capture target with the project's work folder, size and lock state, runs the capture
// window on it and reports whether a take was recorded. The window is handed callbacks for
// changing the project: one imports a full-motion take, one imports screen shots and a third,
// outside insert mode, sets the movie's size. They hold the project by reference, so it must
// outlive the form.
bool recordIntoProject(TKProject& project, QWidget* parent, const TTextTemplate* templates,
                       bool insertMode, const CaptureEnvironment* environment) {
    CaptureTarget target;
    target.workFolder = project.workFolder();
    target.projectSize = QSize(project.width(), project.height());
    target.sizeLocked = project.recordSizeLocked();
    target.textTemplates = templates;
    target.importFullMotion = [&project, templates](const QRect& area) {
        return runTakeImport(
            QStringLiteral("Import Recording"),
            [&](TKProgressSink& sink) {
                return project.importRecording(area.width(), area.height(), &sink, templates);
            },
            &project);
    };
    target.importShots = [&project](const TShotRecords& shots, int32_t lengthMs) {
        return runTakeImport(
            QStringLiteral("Import screen shots"),
            [&](TKProgressSink& sink) {
                return project.importTakeShotRecording(shots, lengthMs, &sink);
            },
            &project);
    };
    // In insert mode this callback stays unset, so the open movie is not resized through it.
    if (!insertMode)
        target.setMovieSize = [&project](QSize size) {
            project.setSize(size.width(), size.height());
            project.settings().orgWidth = size.width();
            project.settings().orgHeight = size.height();
        };
    TCaptureForm form(programSettings(), std::move(target), insertMode,
                      environment ? *environment : CaptureEnvironment::desktop(), parent);
    const bool recorded = form.recordSession();
    // A session without a recording leaves the project's stored lock state as it was.
    if (recorded)
        project.setRecordSizeLocked(form.lockButton()->isChecked());
    return recorded;
}

} // namespace sc
