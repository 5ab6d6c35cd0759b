// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/take_import.h"

#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/job_sink.h"

#include <optional>

namespace sc {

// Runs an import callback as a job and returns its result through the progress window. The relay
// is set up before the import when a project is given, and outlives the sink; without a project
// there is none.
bool runTakeImport(const QString& title, const std::function<bool(TKProgressSink&)>& import,
                   TKProject* project) {
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        report.addTask(title.toStdString());
        std::optional<TKJobRelayScope> relay;
        if (project)
            relay.emplace(*project, report);
        TKJobSink sink(report);
        const bool ok = import(sink);
        report.endTask();
        return ok;
    });
}

} // namespace sc
