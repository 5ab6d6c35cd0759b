// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/thumbnail_strip.h"

#include "common/common_unit.h"
#include "editor/clipboard.h"
#include "common/frame_store.h"
#include "common/program_context.h"
#include "model/project.h"
#include "model/scene_operations.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sc {

namespace {

// Holds the state of a strip of scene cells and runs the commands on it: selection, scrolling,
// dragging, clipboard, deletion, merging, renaming, undo. Scenes are kept as raw pointers, and
// observing them lets slideDestroyed drop those that go away. A drag runs from press and startDrag
// through dragTo and autoScrollStep to endDrag, which reorders the project's slides. Commands that
// add, remove or reorder slides rebuild m_seen themselves, while undo and redo go through
// syncScenes, which selects newly appeared scenes. Successful edits end in edited(), which tells
// the host.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    // The casts matter where char is signed: std::tolower is undefined for the negative values
    // that bytes above 127 would give.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

TKThumbnailStrip::~TKThumbnailStrip() {
    // A slide that outlives the strip would otherwise call back into a destroyed observer.
    for (TKSlide* slide : m_watched)
        slide->removeObserver(*this);
}

void TKThumbnailStrip::watch(TKSlide& slide) {
    // insert() reports true just for a new entry, so a slide gets this observer once however often
    // it is watched.
    if (m_watched.insert(&slide).second)
        slide.addObserver(*this);
}

// The address has to leave all three containers, or a new slide allocated at the same place would
// pass for seen or selected.
void TKThumbnailStrip::slideDestroyed(TKSlide& slide) {
    m_watched.erase(&slide);
    m_selected.erase(&slide);
    m_seen.erase(std::remove(m_seen.begin(), m_seen.end(), &slide), m_seen.end());
}

// The selection is left alone, so a project shown again finds its scenes selected as before.
// Scenes of the previous project stay watched for the same reason.
void TKThumbnailStrip::setProject(TKProject* project) {
    if (project == m_project)
        return;
    m_project = project;
    m_dragIndex = -1;
    m_dropIndex = -1;
    m_seen.clear();
    if (m_project)
        for (int i = 0; i < m_project->slides().count(); ++i) {
            TKSlide* slide = m_project->slides().getItem(i);
            watch(*slide);
            m_seen.push_back(slide);
        }
    // The new project may have fewer rows. Without a project the range is 0, so the strip returns
    // to the top.
    setScrollPos(m_scroll);
}

// ---- Selection -------------------------------------------------------------------------

void TKThumbnailStrip::setSelected(TKSlide& slide, bool selected) {
    if (selected) {
        // Watching comes first, so that a selected slide cannot be destroyed without leaving
        // m_selected.
        watch(slide);
        m_selected.insert(&slide);
    } else {
        // The slide stays watched, because m_seen may still hold it.
        m_selected.erase(&slide);
    }
}

void TKThumbnailStrip::selectAll() {
    if (!m_project)
        return;
    for (int i = 0; i < m_project->slides().count(); ++i)
        setSelected(*m_project->slides().getItem(i), true);
}

void TKThumbnailStrip::unselectAll() {
    if (!m_project)
        return;
    // Erases scene by scene instead of clearing the set, which may also hold the selection of
    // other projects.
    for (int i = 0; i < m_project->slides().count(); ++i)
        m_selected.erase(m_project->slides().getItem(i));
}

bool TKThumbnailStrip::hasSelection() const {
    return firstSelected() >= 0;
}

int TKThumbnailStrip::firstSelected() const {
    if (!m_project)
        return -1;
    for (int i = 0; i < m_project->slides().count(); ++i)
        if (isSelected(*m_project->slides().getItem(i)))
            return i;
    return -1;
}

// Walks the project instead of m_selected, which is ordered by address and may hold scenes of
// other projects.
std::vector<TKSlide*> TKThumbnailStrip::selectedScenes() const {
    std::vector<TKSlide*> scenes;
    if (m_project)
        for (int i = 0; i < m_project->slides().count(); ++i)
            if (TKSlide* slide = m_project->slides().getItem(i); isSelected(*slide))
                scenes.push_back(slide);
    return scenes;
}

// Compares the project's scenes with m_seen by address. With A and B seen and the project now
// holding A, C, B, scene C becomes the whole selection.
bool TKThumbnailStrip::syncScenes() {
    if (!m_project)
        return false;
    std::vector<TKSlide*> fresh;
    std::vector<const TKSlide*> now;
    for (int i = 0; i < m_project->slides().count(); ++i) {
        TKSlide* slide = m_project->slides().getItem(i);
        now.push_back(slide);
        if (std::find(m_seen.begin(), m_seen.end(), slide) == m_seen.end())
            fresh.push_back(slide);
    }
    // Has to be read before the next line replaces the list.
    const bool hadScenes = !m_seen.empty();
    // Replaced even when nothing joined, so that removals and a new order are taken over too.
    m_seen = std::move(now);
    for (TKSlide* slide : fresh)
        watch(*slide);
    if (fresh.empty())
        return false;
    if (hadScenes) {
        unselectAll();
        for (TKSlide* slide : fresh)
            setSelected(*slide, true);
    }
    return true;
}

// ---- Geometry --------------------------------------------------------------------------

void TKThumbnailStrip::setViewSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // A new width changes the columns and so the rows; a new height changes the end of the scroll
    // range. Either can leave the old position too far down.
    setScrollPos(m_scroll);
}

int TKThumbnailStrip::scrollRange() const {
    const int cols = columns();
    if (!m_project || cols <= 0)
        return 0;
    const int count = m_project->slides().count();
    // Rounds up: 5 scenes in 2 columns make 5 / 2 + 1 = 3 rows, a range of 3 * 154 + 14 = 476 px.
    const int rows = count / cols + (count % cols > 0 ? 1 : 0);
    return rows * kThumbGrid + kThumbGap;
}

int TKThumbnailStrip::maxScrollPos() const {
    // A range of 476 in a view 300 high scrolls to 176. The floor of 0 keeps the bounds of the
    // clamp in setScrollPos in order when everything fits.
    return std::max(scrollRange() - m_height, 0);
}

bool TKThumbnailStrip::setScrollPos(int pos) {
    const int clamped = std::clamp(pos, 0, maxScrollPos());
    if (clamped == m_scroll)
        return false;
    m_scroll = clamped;
    return true;
}

QRect TKThumbnailStrip::cellRect(int index) const {
    const int cols = columns();
    if (cols <= 0 || index < 0)
        return {};
    int x0 = (index % cols) * kThumbGrid;
    int y0 = (index / cols) * kThumbGrid;
    // During a drag the selected cells all shift by the same offset, so hit tests and drop tests
    // see them where they are drawn.
    if (m_dragIndex >= 0 && m_project && index < m_project->slides().count() &&
        isSelected(*m_project->slides().getItem(index))) {
        x0 += m_dragAt.x() - m_dragStart.x();
        y0 += m_dragAt.y() - m_dragStart.y();
        // Cancels the scrolling done since the drag began, so the dragged cells stay under the
        // pointer. Begun at 0 and now at 70, this adds 70 and the return line takes 70 off again.
        if (m_autoScroll)
            y0 += m_scroll - m_dragScroll;
    }
    return QRect(x0 + kThumbGap, y0 + kThumbGap - m_scroll, kThumbCell, kThumbCell);
}

QRect TKThumbnailStrip::eyeRect(const QRect& cell) {
    // Taken from x and width because QRect::right() is one pixel less. A cell at 14, 14 ends at
    // 154, 154, which puts the eye at 125, 128, inside the caption band.
    const int right = cell.x() + cell.width();
    const int bottom = cell.y() + cell.height();
    return QRect(right - kThumbEyeWidth - 3, bottom - kThumbEyeHeight - 8, kThumbEyeWidth,
                 kThumbEyeHeight);
}

QRect TKThumbnailStrip::pictureRect(const QRect& cell) {
    return QRect(cell.x(), cell.y(), cell.width(), kThumbPictureHeight);
}

QRect TKThumbnailStrip::bandRect(const QRect& cell) {
    return QRect(cell.x(), cell.y() + kThumbPictureHeight, cell.width(), kThumbBandHeight);
}

int TKThumbnailStrip::cellAt(QPoint point) const {
    if (!m_project)
        return -1;
    for (int i = 0; i < m_project->slides().count(); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

// ---- Mouse -----------------------------------------------------------------------------

int TKThumbnailStrip::press(QPoint point, bool control, bool* onEye) {
    // Set before the early returns, so the caller gets a defined answer on each path.
    if (onEye)
        *onEye = false;
    if (!m_project)
        return -1;
    const int index = cellAt(point);
    // Tested before the selection is touched: a press on the eye leaves the selection as it is.
    if (index >= 0 && eyeRect(cellRect(index)).contains(point)) {
        if (onEye)
            *onEye = true;
        toggleIncluded(index);
        return index;
    }
    // A press beside the cells clears the selection, with or without Ctrl.
    if (index < 0) {
        unselectAll();
        return -1;
    }
    TKSlide& slide = *m_project->slides().getItem(index);
    if (control) {
        setSelected(slide, !isSelected(slide));
    } else {
        // Pressing a selected scene keeps the selection, so that several
        // scenes can be dragged.
        if (!isSelected(slide))
            unselectAll();
        setSelected(slide, true);
    }
    return index;
}

// Does not select anything itself. Only selected scenes move and drop, so the press that selects
// the scene has to come first.
void TKThumbnailStrip::startDrag(int index, QPoint point) {
    if (!m_project || index < 0 || index >= m_project->slides().count())
        return;
    m_dragStart = m_dragAt = point;
    m_dropIndex = -1;
    m_dropBefore = false;
    m_dragIndex = index;
    m_dragScroll = m_scroll;
    // Decided once for the whole drag: the strip scrolls by itself only when its rows do not fit
    // the view.
    m_autoScroll = m_height < scrollRange();
}

void TKThumbnailStrip::dragTo(QPoint point) {
    if (m_dragIndex < 0)
        return;
    m_dragAt = point;
    updateDropTarget();
}

void TKThumbnailStrip::updateDropTarget() {
    m_dropIndex = -1;
    if (m_dragIndex < 0 || !m_project)
        return;
    const QRect dragged = cellRect(m_dragIndex);
    const int draggedCentre = dragged.x() + dragged.width() / 2;
    for (int i = 0; i < m_project->slides().count(); ++i) {
        // Selected scenes travel with the drag and cannot serve as the place to drop.
        if (isSelected(*m_project->slides().getItem(i)))
            continue;
        const QRect cell = cellRect(i);
        if (!cell.intersects(dragged))
            continue;
        // The first overlapping cell in list order wins, even if a later one overlaps more.
        m_dropIndex = i;
        // Compares centres across the row. A target at x 168 has its centre at 238: a dragged cell
        // at 150 (centre 220) lands before it, one at 180 (centre 250) after it.
        m_dropBefore = cell.x() + cell.width() / 2 >= draggedCentre;
        break;
    }
    // Landing right beside itself would not move the scene.
    if ((m_dropIndex == m_dragIndex - 1 && !m_dropBefore) ||
        (m_dropIndex == m_dragIndex + 1 && m_dropBefore))
        m_dropIndex = -1;
}

bool TKThumbnailStrip::autoScrollStep() {
    if (m_dragIndex < 0 || !m_autoScroll)
        return false;
    const QRect dragged = cellRect(m_dragIndex);
    bool moved = false;
    if (dragged.y() + dragged.height() > m_height && m_scroll < maxScrollPos())
        moved = setScrollPos(m_scroll + kThumbAutoScrollStep);
    else if (dragged.y() < 0 && m_scroll > 0)
        moved = setScrollPos(m_scroll - kThumbAutoScrollStep);
    // The resting cells have moved under the dragged one, so the target can change without any
    // mouse movement.
    if (moved)
        updateDropTarget();
    return moved;
}

bool TKThumbnailStrip::endDrag() {
    if (m_dragIndex < 0)
        return false;
    // Must run before the reset below, since it reads the drag and drop indexes.
    const bool moved = dropSelection();
    m_dragIndex = -1;
    m_dropIndex = -1;
    m_autoScroll = false;
    return moved;
}

bool TKThumbnailStrip::dropSelection() {
    if (!m_project || m_dragIndex < 0 || m_dropIndex < 0)
        return false;
    TKSlidesCollection& slides = m_project->slides();
    // An insertion index in the list as it stands before anything is taken out.
    const int target = m_dropIndex + (m_dropBefore ? 0 : 1);
    std::vector<TKSlide*> moved;
    std::vector<int> from;
    // Counts the moved scenes in front of the target, whose removal shifts it back. In A B C D E
    // with A and C dropped after D, target is 4 and below is 2, so they go in at 2 and 3: B D A C
    // E.
    int below = 0;
    for (int i = 0; i < slides.count(); ++i)
        if (isSelected(*slides.getItem(i))) {
            moved.push_back(slides.getItem(i));
            from.push_back(i);
            if (i < target)
                ++below;
        }
    if (moved.empty())
        return false;
    std::vector<std::unique_ptr<TKSlide>> taken;
    // Taking from the back keeps the smaller indexes in from valid; the reverse below restores
    // list order.
    for (size_t j = from.size(); j-- > 0;)
        taken.push_back(slides.take(from[j]));
    std::reverse(taken.begin(), taken.end());
    for (size_t j = 0; j < taken.size(); ++j)
        slides.insert(target - below + int(j), std::move(taken[j]));
    if (TKUndoSlideList* undo = sceneUndoList(*m_project)) {
        // Opened before the records, so that the moves of one drop share a group.
        undo->newGroup();
        for (size_t j = moved.size(); j-- > 0;)
            undo->addMove(*moved[j], from[j], true, target - below + int(j));
    }
    m_seen.clear();
    for (int i = 0; i < slides.count(); ++i)
        m_seen.push_back(slides.getItem(i));
    m_project->setModified(true);
    edited();
    return true;
}

void TKThumbnailStrip::toggleIncluded(int index) {
    if (!m_project || index < 0 || index >= m_project->slides().count())
        return;
    TKSlide& slide = *m_project->slides().getItem(index);
    slide.setIncluded(!slide.included());
    m_project->setModified(true);
    m_project->notify(&TKProjectObserver::timingChanged, *m_project);
    edited();
}

void TKThumbnailStrip::edited() {
    if (m_project)
        m_host.scenesEdited(*m_project);
}

// ---- Commands --------------------------------------------------------------------------

bool TKThumbnailStrip::clipboardHasScenes() const {
    return m_project && m_clipboard && m_clipboard->hasScenes();
}

bool TKThumbnailStrip::clipboardCut() const {
    return clipboardHasScenes() && m_clipboard->cut();
}

TKProject* TKThumbnailStrip::clipboardProject() const {
    return m_project && m_clipboard ? m_clipboard->liveSourceProject() : nullptr;
}

void TKThumbnailStrip::copy() {
    putOnClipboard(false);
}

void TKThumbnailStrip::cut() {
    putOnClipboard(true);
}

void TKThumbnailStrip::putOnClipboard(bool cut) {
    if (!m_project || !m_clipboard)
        return;
    const std::vector<TKSlide*> scenes = selectedScenes();
    // An empty selection is still handed over, but is not marked as cut.
    m_clipboard->putScenes(*m_project, scenes, cut && !scenes.empty());
}

int TKThumbnailStrip::paste() {
    if (!m_project || !m_clipboard || m_clipboard->count() == 0)
        return 0;
    TKProject* source = clipboardProject();
    const bool wasCut = m_clipboard->cut();
    if (wasCut && source == m_project) {
        // Scenes are moved within a project by dragging.
        m_clipboard->clear();
        return 0;
    }
    if (!source || !m_clipboard->hasScenes())
        return 0;
    const std::vector<TKSlide*> scenes = m_clipboard->scenes();
    // Together with the unselected copies, this leaves nothing selected after a paste within one
    // project.
    if (source == m_project)
        unselectAll();
    const int pasted = pasteScenes(*m_project, *source, scenes, wasCut);
    if (wasCut) {
        // Cut scenes can be pasted once. The source pointer was fetched earlier, so its observers
        // can still be told afterwards.
        m_clipboard->clear();
        source->notify(&TKProjectObserver::scenesChanged, *source);
    }
    // The copies join unselected.
    m_seen.clear();
    // Counts the pasted scenes as seen; otherwise the next syncScenes would select them.
    for (int i = 0; i < m_project->slides().count(); ++i) {
        watch(*m_project->slides().getItem(i));
        m_seen.push_back(m_project->slides().getItem(i));
    }
    setScrollPos(m_scroll);
    edited();
    return pasted;
}

// Replaces what the clipboard held; without a clipboard it answers 0.
int TKThumbnailStrip::duplicate() {
    copy();
    return paste();
}

bool TKThumbnailStrip::deleteSelection() {
    if (!m_project || m_project->slides().count() == 0 || !hasSelection())
        return false;
    if (!m_host.confirmDeleteScenes())
        return false;
    TKSlidesCollection& slides = m_project->slides();
    TKUndoSlideList* undo = sceneUndoList(*m_project);
    if (undo)
        undo->newGroup();
    // Goes backwards so that a removal does not shift the scenes still to be visited, and each
    // index recorded for undo is the original one.
    for (int i = slides.count(); i-- > 0;) {
        TKSlide* slide = slides.getItem(i);
        if (!isSelected(*slide))
            continue;
        // Recorded while the scene still stands at index i.
        if (undo)
            (void)undo->addDelete(*slide, i, true);
        // The clipboard has to let go before the scene leaves the project.
        if (m_clipboard)
            m_clipboard->forget(*slide);
        deleteSlideFromProject(*m_project, *slide);
    }
    m_seen.clear();
    for (int i = 0; i < slides.count(); ++i)
        m_seen.push_back(slides.getItem(i));
    setScrollPos(m_scroll);
    m_project->setModified(true);
    m_project->notify(&TKProjectObserver::timingChanged, *m_project);
    edited();
    return true;
}

bool TKThumbnailStrip::merge() {
    const std::vector<TKSlide*> scenes = selectedScenes();
    // Also covers a missing project, for which the selection is empty, so m_project can be used
    // below.
    if (scenes.size() < 2)
        return false;
    TKSlide& target = *scenes.front();
    const std::vector<TKSlide*> others(scenes.begin() + 1, scenes.end());
    // Checked before the question, so nobody confirms a merge that the sizes rule out.
    if (Status sizes = mergeSizesMatch(target, others); !sizes) {
        m_host.showError(sizes.message());
        return false;
    }
    if (!m_host.confirmMerge(target.name()))
        return false;
    if (Status merged = mergeScenes(*m_project, target, others); !merged) {
        m_host.showError(merged.message());
        return false;
    }
    m_seen.clear();
    for (int i = 0; i < m_project->slides().count(); ++i)
        m_seen.push_back(m_project->slides().getItem(i));
    m_project->notify(&TKProjectObserver::timingChanged, *m_project);
    edited();
    return true;
}

// The number is the place in the whole project, not among the matching names. With prefix "Slide
// ", the names "Intro" and "slide 7" become "Intro" and "Slide 2", taking the prefix's own case.
bool TKThumbnailStrip::renumber(const std::string& prefix) {
    if (!m_project)
        return false;
    bool changed = false;
    for (int i = 0; i < m_project->slides().count(); ++i) {
        TKSlide& slide = *m_project->slides().getItem(i);
        const std::string& name = slide.name();
        if (!startsWithNoCase(name, prefix))
            continue;
        const std::string rest = name.substr(prefix.size());
        int value = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        // The rest must be a number to its last character: "Slide 2b" stops at b and is skipped,
        // as are a bare prefix, an overflowing number and -1.
        if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || value == -1)
            continue;
        const std::string renamed = prefix + std::to_string(i + 1);
        if (renamed != name) {
            slide.setName(renamed);
            changed = true;
        }
    }
    if (changed) {
        m_project->setModified(true);
        edited();
    }
    return changed;
}

bool TKThumbnailStrip::undo() {
    TKUndoSlideList* list = m_project ? sceneUndoList(*m_project) : nullptr;
    if (!list || !list->undo())
        return false;
    // Refreshes m_seen and selects scenes that the undo brought back.
    syncScenes();
    edited();
    return true;
}

bool TKThumbnailStrip::redo() {
    TKUndoSlideList* list = m_project ? sceneUndoList(*m_project) : nullptr;
    if (!list || !list->redo())
        return false;
    syncScenes();
    edited();
    return true;
}

} // namespace sc
