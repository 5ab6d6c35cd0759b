// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/apply_to_all.h"

#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "model/slide.h"

#include <algorithm>

namespace sc {

bool runOverScenes(TKProject& project, const QString& title,
                   const std::function<bool(TKSlide& slide)>& step) {
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        report.addTask(title.toStdString());
        report.setBar(0);
        const int scenes = project.slides().count();
        for (int i = 0; i < scenes; ++i) {
            // A missing slide is skipped but still counts towards the bar.
            if (TKSlide* slide = project.slides().getItem(i); slide && step(*slide)) {
                slide->setThumbnailDirty(true);
                project.exportCacheStale(slide->number());
            }
            // Three scenes give 33, 66 and 100.
            report.setBar((i + 1) * 100 / std::max(scenes, 1));
            // Checked after the step, so a scene is never left half done by a cancel; scenes
            // already changed stay changed.
            if (report.cancelled())
                return false;
        }
        report.setBar(100);
        report.endTask();
        return true;
    });
}

// Separate from the job, which only sets the flags. The flags are read here, not cleared, so a
// second call before they are reset notifies again.
void announceStaleThumbnails(TKProject& project) {
    for (int i = 0; i < project.slides().count(); ++i) {
        TKSlide* s = project.slides().getItem(i);
        if (s && s->thumbnailDirty())
            project.notify(&TKProjectObserver::thumbnailStale, project, *s);
    }
}

} // namespace sc
