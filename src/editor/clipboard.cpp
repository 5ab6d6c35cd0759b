// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/clipboard.h"

#include "model/object_base.h"
#include "model/slide.h"

#include <algorithm>

namespace sc {

// Holds what was copied or cut as plain pointers to live objects or scenes, not as copies. Each
// put call empties the clipboard first, so it holds either objects or scenes, never both. The
// scenes involved are observed, and their destruction, like the forget calls, turns entries into
// null instead of erasing them. Readers therefore have to skip nulls, as the query methods here
// do.
TKClipboard::~TKClipboard() {
    stopWatching();
}

void TKClipboard::watch(TKSlide& slide) {
    // A scene listed twice is registered once, which keeps one removeObserver call per addObserver
    // call in stopWatching.
    if (std::find(m_watched.begin(), m_watched.end(), &slide) != m_watched.end())
        return;
    m_watched.push_back(&slide);
    slide.addObserver(*this);
}

void TKClipboard::stopWatching() {
    for (TKSlide* slide : m_watched)
        slide->removeObserver(*this);
    m_watched.clear();
}

void TKClipboard::clear() {
    stopWatching();
    m_objects.clear();
    m_scenes.clear();
    m_sourceScene = nullptr;
    m_sourceProject = nullptr;
    m_cutUndo = nullptr;
    m_cut = false;
}

void TKClipboard::putObjects(TKSlide& source, const std::vector<TKBase*>& objects, bool cut) {
    clear();
    for (TKBase* object : objects)
        if (object)
            m_objects.push_back({object, object->hasEvents() != 0});
    m_sourceScene = &source;
    m_cut = cut;
    m_cutUndo = cut ? &source.getUndoList() : nullptr;
    watch(source);
}

void TKClipboard::putScenes(TKProject& source, const std::vector<TKSlide*>& scenes, bool cut) {
    clear();
    for (TKSlide* scene : scenes) {
        if (!scene)
            continue;
        m_scenes.push_back(scene);
        watch(*scene);
    }
    m_sourceProject = &source;
    m_cut = cut;
}

bool TKClipboard::hasObjects(bool insideEvent) const {
    for (const ObjectEntry& entry : m_objects)
        if (entry.object)
            return !insideEvent || !entry.hasEvents;
    return false;
}

bool TKClipboard::hasScenes() const {
    return std::any_of(m_scenes.begin(), m_scenes.end(), [](TKSlide* s) { return s != nullptr; });
}

std::vector<TKBase*> TKClipboard::objects() const {
    std::vector<TKBase*> alive;
    for (const ObjectEntry& entry : m_objects)
        if (entry.object)
            alive.push_back(entry.object);
    return alive;
}

std::vector<TKSlide*> TKClipboard::scenes() const {
    std::vector<TKSlide*> alive;
    std::copy_if(m_scenes.begin(), m_scenes.end(), std::back_inserter(alive),
                 [](TKSlide* s) { return s != nullptr; });
    return alive;
}

void TKClipboard::forget(const TKBase& object) {
    for (ObjectEntry& entry : m_objects)
        if (entry.object == &object) {
            entry.object = nullptr;
            return;
        }
}

void TKClipboard::forget(const TKSlide& scene) {
    std::replace(m_scenes.begin(), m_scenes.end(), const_cast<TKSlide*>(&scene),
                 static_cast<TKSlide*>(nullptr));
}

TKProject* TKClipboard::liveSourceProject() const {
    // Once the last scene is gone the stored project pointer is no longer handed out, though it
    // stays set until clear.
    return hasScenes() ? m_sourceProject : nullptr;
}

void TKClipboard::slideDestroyed(TKSlide& slide) {
    // Dropped first so that stopWatching never calls removeObserver on a destroyed scene.
    std::erase(m_watched, &slide);
    // The scene's objects go with it, told to nobody.
    if (m_sourceScene == &slide) {
        for (ObjectEntry& entry : m_objects)
            entry.object = nullptr;
        m_sourceScene = nullptr;
        m_cutUndo = nullptr;
        m_cut = false;
    }
    std::replace(m_scenes.begin(), m_scenes.end(), &slide, static_cast<TKSlide*>(nullptr));
}

} // namespace sc
