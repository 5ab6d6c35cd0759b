// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/apply_to_all.h"

#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/object_base.h"

#include <algorithm>

namespace sc {

TKProject* projectOfObject(const TKBase& object) {
    auto* slide = dynamic_cast<TKSlide*>(&object.scene());
    return slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
}

void markObjectProjectModified(const TKBase& object) {
    if (auto* slide = dynamic_cast<TKSlide*>(&object.scene()))
        slide->owner().projectModified();
}

void notifyStaleThumbnails(const TKBase& object) {
    TKProject* project = projectOfObject(object);
    if (!project)
        return;
    for (int i = 0; i < project->slides().count(); ++i) {
        TKSlide* s = project->slides().getItem(i);
        if (s && s->thumbnailDirty())
            project->notify(&TKProjectObserver::thumbnailStale, *project, *s);
    }
}

bool runApplyToAll(TKProject& project, const QString& title,
                   const std::function<std::vector<TKBase*>(TKSlide&)>& objects,
                   const std::function<bool(TKBase&)>& step, bool countObjects, bool* visited) {
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        report.addTask(title.toStdString());
        report.setBar(0);
        const int scenes = project.slides().count();
        int total = 0;
        if (countObjects)
            for (int i = 0; i < scenes; ++i)
                if (TKSlide* s = project.slides().getItem(i))
                    total += int(objects(*s).size());
        int done = 0;
        for (int i = 0; i < scenes; ++i) {
            TKSlide* slide = project.slides().getItem(i);
            if (!slide)
                continue;
            bool changed = false;
            for (TKBase* o : objects(*slide)) {
                if (step(*o))
                    changed = true;
                if (visited)
                    *visited = true;
                ++done;
                if (countObjects && total > 0)
                    report.setBar(done * 100 / total);
            }
            if (changed) {
                slide->setThumbnailDirty(true);
                project.exportCacheStale(slide->number());
            }
            if (!countObjects)
                report.setBar((i + 1) * 100 / std::max(scenes, 1));
            if (report.cancelled())
                return false;
        }
        report.setBar(100);
        report.endTask();
        return true;
    });
}

} // namespace sc
