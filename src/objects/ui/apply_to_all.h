// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"
#include "model/slide.h"

#include <QString>
#include <functional>
#include <vector>

namespace sc {

class TKBase;

// The project the object's scene belongs to; null off a project.
TKProject* projectOfObject(const TKBase& object);

// Tells the owner of the object's scene that the project changed.
void markObjectProjectModified(const TKBase& object);
// Tells the project's observers of the scenes whose thumbnails a pass
// marked changed.
void notifyStaleThumbnails(const TKBase& object);

// The objects of kind K on a scene, children of events included.
template <class K> std::vector<K*> objectsOfKind(TKSlide& slide) {
    std::vector<K*> list;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* o = dynamic_cast<K*>(slide.layers().getItem(i)))
            list.push_back(o);
    return list;
}

// One apply-to-all pass under the progress window titled title: step runs
// for every object in `objects` of every scene of the project, in scene
// order, and answers whether it changed that object; a scene with a change
// gets its thumbnail marked changed. The bar follows the scenes, or with
// countObjects the objects done. Cancelling stops after the current scene.
// False when cancelled or off a project; visited tells whether any object
// was reached.
bool runApplyToAll(TKProject& project, const QString& title,
                   const std::function<std::vector<TKBase*>(TKSlide&)>& objects,
                   const std::function<bool(TKBase&)>& step, bool countObjects = false,
                   bool* visited = nullptr);

// The same over the objects of kind K of the source's project.
template <class K>
bool applyToAllOfKind(const TKBase& source, const QString& title,
                      const std::function<bool(K&)>& step, bool countObjects = false,
                      bool* visited = nullptr) {
    TKProject* project = projectOfObject(source);
    if (!project)
        return false;
    return runApplyToAll(
        *project, title,
        [](TKSlide& slide) {
            std::vector<TKBase*> list;
            for (K* o : objectsOfKind<K>(slide))
                list.push_back(o);
            return list;
        },
        [&step](TKBase& o) { return step(static_cast<K&>(o)); }, countObjects, visited);
}

} // namespace sc
