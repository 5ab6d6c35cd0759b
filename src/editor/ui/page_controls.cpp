// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/page_controls.h"

#include "common/ui/check_controls.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "model/job_relay.h"

#include <optional>

namespace sc {

// Small builders for shared page widgets, parented to the given widget so Qt deletes them with it,
// plus a wrapper that runs a piece of work as a progress job.
TKCheckbox* pageCheckbox(const QString& caption, QWidget* parent, int width) {
    auto* box = new TKCheckbox(parent);
    box->setCaption(caption);
    box->setMinimumSize(width, 20);
    return box;
}

TGaugePick* pageGauge(const QString& prefix, int min, int max, QWidget* parent) {
    auto* gauge = new TGaugePick(parent);
    gauge->setPrefix(prefix);
    gauge->setMin(min);
    gauge->setMax(max);
    gauge->setMinimumSize(160, 30);
    return gauge;
}

bool runApplyToAll(const QString& title, TKProject* project, const TKApplyToAllWork& work) {
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        std::optional<TKJobRelayScope> relay;
        // A null project leaves the optional empty; otherwise the relay stays in place until the
        // work has returned.
        if (project)
            relay.emplace(*project, report);
        return work(report.step());
    });
}

} // namespace sc
