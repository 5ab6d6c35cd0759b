// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project_observer.h"

#include <cstddef>
#include <vector>

namespace sc {

class TKBase;
class TKProject;
class TKSlide;
class TKUndoObjectList;

// What the last Copy or Cut put aside: objects of one scene, or scenes of
// one project, with the cut flag. It never owns what it names. An entry
// whose object or scene is freed becomes empty rather than going away, so
// the others keep their places; a paste skips empty entries. It hears the
// scenes it names go.
class TKClipboard : public TKSlideObserver {
public:
    TKClipboard() = default;
    ~TKClipboard() override;
    TKClipboard(const TKClipboard&) = delete;
    TKClipboard& operator=(const TKClipboard&) = delete;

    // Objects of the source scene in place of what was there. A cut also
    // keeps the undo list in use there, to compare with at the paste.
    void putObjects(TKSlide& source, const std::vector<TKBase*>& objects, bool cut);
    void putScenes(TKProject& source, const std::vector<TKSlide*>& scenes, bool cut);
    void clear();

    // A paste finds objects; inside an event only when the first of them is
    // not interactive.
    bool hasObjects(bool insideEvent) const;
    bool hasScenes() const;
    bool cut() const { return m_cut; }
    // Where the objects, or the scenes, came from (null: none put aside).
    TKSlide* sourceScene() const { return m_sourceScene; }
    TKProject* sourceProject() const { return m_sourceProject; }
    // The project of the scenes still there; null once every one is gone,
    // so a closed project is never named.
    TKProject* liveSourceProject() const;
    // The undo list in use where the cut was made; compared, never followed.
    const TKUndoObjectList* cutUndoList() const { return m_cutUndo; }
    // The entries, empty ones included.
    size_t count() const { return m_objects.size() + m_scenes.size(); }
    // What is still there, in the order it was put aside.
    std::vector<TKBase*> objects() const;
    std::vector<TKSlide*> scenes() const;

    // Empties the first entry naming the object.
    void forget(const TKBase& object);
    // Empties the entry of a scene that leaves its project (kept for undo).
    void forget(const TKSlide& scene);

    // --- TKSlideObserver ---
    void slideDestroyed(TKSlide& slide) override;

private:
    struct ObjectEntry {
        TKBase* object = nullptr;
        // Interactive objects cannot be pasted inside an event.
        bool hasEvents = false;
    };
    void stopWatching();
    void watch(TKSlide& slide);

    std::vector<ObjectEntry> m_objects;
    std::vector<TKSlide*> m_scenes;
    TKSlide* m_sourceScene = nullptr;
    TKProject* m_sourceProject = nullptr;
    const TKUndoObjectList* m_cutUndo = nullptr;
    bool m_cut = false;
    std::vector<TKSlide*> m_watched;
};

} // namespace sc
