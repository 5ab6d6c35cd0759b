// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/cursor_edits.h"

#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"

namespace sc {

// Edits cursor motions, either one at a time or across the whole project. Alignment first asks the
// cursor state which sides are allowed, then moves an end point onto the neighbouring scene's
// cursor position. The ...From functions walk one motion from a given point through
// forLaterPoints. The ...ToAll functions walk the scenes through forEveryMotion, whose visitors
// answer whether they changed anything; that answer decides if a scene's cursor cache is dropped
// and the project marked modified.
TKAlignChoices motionAlignChoices(const TKProject& project, const TKSlide& slide) {
    int32_t x = 0, y = 0;
    // Both lookups write into the same x and y, which are thrown away here; just their true or
    // false answers reach the cursor state.
    const TKCursorsFrameState state = slide.cursors().getPropertiesState(
        project.getPreviousCursorEnd(slide, x, y), project.getNextSceneCursorPoint(slide, x, y));
    return {state.alignPreviousVisible, state.alignNextVisible};
}

// Looks the neighbour's position up a second time, because motionAlignChoices keeps the permission
// and not the coordinates.
bool alignMotionToNeighbour(TKProject& project, TKSlide& slide, bool previous) {
    const TKAlignChoices choices = motionAlignChoices(project, slide);
    TKCursors& cursors = slide.cursors();
    TKCursorGroup* group = cursors.getGroup(cursors.selectedGroup());
    int32_t x = 0, y = 0;
    // The tests run left to right, so the lookup for the wanted side comes last and x and y hold
    // its place afterwards. All ways out lie before the first write, so a refusal leaves the
    // motion as it was.
    if (!group || !(previous ? choices.previous : choices.next) ||
        !(previous ? project.getPreviousCursorEnd(slide, x, y)
                   : project.getNextSceneCursorPoint(slide, x, y)))
        return false;
    TKPoint* point = previous ? group->firstPoint() : group->lastPoint();
    if (!point)
        return false;
    point->setPosition(x, y);
    group->setPathType(0);
    // Has to follow both changes, so that no cursor state worked out from the old point or path is
    // kept.
    cursors.invalidateCache();
    return true;
}

namespace {

// Starts at the point itself, not the one after it, and stops early when the visitor answers
// false. A point without a group or with a negative index visits nothing.
template <class Visit> void forLaterPoints(TKPoint& point, Visit visit) {
    TKCursorGroup* group = point.group();
    const int from = point.getIndex();
    if (!group || from < 0)
        return;
    for (int i = from; i < group->pointCount(); ++i)
        if (!visit(*group->getPoint(i)))
            break;
}

void setHighlight(TKPoint& p, const TKHighlight& h) {
    p.setHighlight(h.on);
    p.setHighlightColor(h.colour);
    p.setHighlightRadius(h.radius);
    p.setHighlightAlpha(h.alpha);
}

// Visits every motion of every scene; changed scenes get new thumbnails.
template <class Visit>
bool forEveryMotion(TKProject& project, const TKCursorProgress& progress, bool markScenes,
                    Visit visit) {
    const int count = project.slides().count();
    for (int i = 0; i < count; ++i) {
        TKSlide& slide = *project.slides().getItem(i);
        TKCursors& cursors = slide.cursors();
        bool changed = false;
        // The visit stands left of the ||, so it still runs once changed is true; the other way
        // round, the motions after the first changed one would be skipped.
        for (int g = 0; g < cursors.groupCount(); ++g)
            changed = visit(*cursors.getGroup(g)) || changed;
        // Done once per scene after all its motions. The project is marked modified even when
        // markScenes is false and the thumbnail is left alone.
        if (changed) {
            cursors.invalidateCache();
            if (markScenes)
                slide.setThumbnailDirty(true);
            project.setModified(true);
        }
        // With 4 scenes this reports 25, 50, 75 and 100. A stop keeps the changes made so far, and
        // a stop at the last scene still answers false. Without scenes the loop never runs, so
        // count is not divided by when zero.
        if (progress && !progress((i + 1) * 100 / count))
            return false;
    }
    return true;
}

// Narrows the motion walk to points: a motion counts as changed when at least one of its points
// did, and thumbnails are always marked.
template <class Visit>
bool forEveryPoint(TKProject& project, const TKCursorProgress& progress, Visit visit) {
    return forEveryMotion(project, progress, true, [&](TKCursorGroup& group) {
        bool changed = false;
        for (int p = 0; p < group.pointCount(); ++p)
            changed = visit(*group.getPoint(p)) || changed;
        return changed;
    });
}

} // namespace

void applyScaleFrom(TKPoint& point, float scale) {
    forLaterPoints(point, [&](TKPoint& p) {
        p.setScale(scale);
        return true;
    });
}

void applyHighlightFrom(TKPoint& point, const TKHighlight& highlight) {
    forLaterPoints(point, [&](TKPoint& p) {
        setHighlight(p, highlight);
        return true;
    });
}

void applyPointerFrom(TKPoint& point, int32_t pointerIndex) {
    // Read before the walk, since the first visit overwrites this point's own picture.
    const int32_t old = point.pointerIndex();
    forLaterPoints(point, [&](TKPoint& p) {
        // With pictures 2, 2, 3, 2 and the first point set to 5, the result is 5, 5, 3, 2: the
        // walk ends at the 3, so the last 2 stays.
        if (&p != &point && p.pointerIndex() != old)
            return false;
        p.setPointerIndex(pointerIndex);
        return true;
    });
}

bool applyPathTypeToAll(TKProject& project, uint8_t pathType, const TKCursorProgress& progress) {
    return forEveryMotion(project, progress, true, [&](TKCursorGroup& group) {
        if (group.pathType() == pathType)
            return false;
        group.setPathType(pathType);
        return true;
    });
}

bool applyScaleToAll(TKProject& project, float scale, const TKCursorProgress& progress) {
    return forEveryPoint(project, progress, [&](TKPoint& p) {
        // Points that already have the exact value report no change, so a scene where nothing
        // differs keeps its cache and thumbnail.
        if (p.scale() == scale)
            return false;
        p.setScale(scale);
        return true;
    });
}

bool applyHighlightToAll(TKProject& project, const TKHighlight& highlight,
                         const TKCursorProgress& progress) {
    return forEveryPoint(project, progress, [&](TKPoint& p) {
        if (p.highlight() == highlight.on && p.highlightColor() == highlight.colour &&
            p.highlightRadius() == highlight.radius && p.highlightAlpha() == highlight.alpha)
            return false;
        setHighlight(p, highlight);
        return true;
    });
}

bool applyClickEffectToAll(TKProject& project, const TKCursorGroup& source,
                           const TKCursorProgress& progress) {
    return forEveryMotion(project, progress, false, [&](TKCursorGroup& group) {
        // The source motion is passed over because it already holds the values, and motions of
        // another click kind keep their own.
        if (&group == &source || group.clickKind() != source.clickKind())
            return false;
        if (group.clickColor() == source.clickColor() && group.clickSize() == source.clickSize() &&
            group.clickMute() == source.clickMute())
            return false;
        group.setClickColor(source.clickColor());
        group.setClickSize(source.clickSize());
        group.setClickMute(source.clickMute());
        return true;
    });
}

} // namespace sc
