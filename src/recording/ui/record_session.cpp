// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/record_session.h"

#include "common/program_settings.h"
#include "model/project.h"
#include "recording/ui/capture_window.h"

#include <QToolButton>

namespace sc {

bool recordIntoProject(TKProject& project, QWidget* parent) {
    CaptureTarget target;
    target.workFolder = project.workFolder();
    target.projectSize = QSize(project.width(), project.height());
    target.sizeLocked = project.recordSizeLocked();
    target.importFullMotion = [&project](const QRect& area) {
        return project.importRecording(area.width(), area.height());
    };
    target.importShots = [&project](const TShotRecords& shots, int32_t lengthMs) {
        return project.importTakeShotRecording(shots, lengthMs);
    };
    target.setMovieSize = [&project](QSize size) {
        project.setSize(size.width(), size.height());
        project.settings().orgWidth = size.width();
        project.settings().orgHeight = size.height();
    };
    TCaptureForm form(programSettings(), std::move(target), false, CaptureEnvironment::desktop(),
                      parent);
    const bool recorded = form.recordSession();
    if (recorded)
        project.setRecordSizeLocked(form.lockButton()->isChecked());
    return recorded;
}

} // namespace sc
