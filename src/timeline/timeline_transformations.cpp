// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline's commands on the scene's view key points: add at the
// playhead, delete, and equalize the moves.
#include "model/slide.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"

namespace sc {

// A move covers the frames before its point but not the point's own frame: a point at 50 with a
// duration of 10 covers 40..49.
bool TKTimeline::playheadInsideMove() const {
    if (!m_points)
        return false;
    const int32_t p = getPlayhead();
    for (int i = 0; i < m_points->count(); ++i) {
        const TKTransformationPoint* point = m_points->getItem(i);
        const int f = point->getFrame();
        if (f - point->moveDuration() <= p && p < f)
            return true;
    }
    return false;
}

bool TKTimeline::canAddTransformationPoint() const {
    if (!m_active || !m_points || getPlayhead() <= 1 || playheadInsideMove())
        return false;
    // The move test leaves out a point's own frame, so a point already on the playhead has to be
    // refused here.
    for (int i = 0; i < m_points->count(); ++i)
        if (m_points->getItem(i)->getFrame() == getPlayhead())
            return false;
    const TKSlide* scene = m_host->shownScene();
    // A blank scene refuses points, but having no shown scene does not.
    return !scene || !scene->isBlank();
}

// Answers the new point's index, or -1 when adding is refused.
int TKTimeline::addTransformationPoint() {
    if (!canAddTransformationPoint())
        return -1;
    // Must be read before the insertion, after which the scene has a point in any case. The first
    // point adds a row to the body, hence the scroll bar update below.
    const bool appeared = !hasTransformationPoints();
    const int index = m_points->insertAt(getPlayhead());
    m_points->setSelected(index);
    m_points->setCurrent(index);
    m_host->setCanvasPanMode(false);
    clearSnapshot();
    refresh();
    m_host->setCanvasTransformEditable(true);
    m_host->applyTransformationToCanvas();
    if (appeared)
        updateVertScrollBar();
    if (m_view) {
        m_view->trackPanelsChanged();
        m_view->sidePanelChanged();
    }
    m_host->projectModified();
    return index;
}

bool TKTimeline::deleteTransformationPoint(int index) {
    // Relies on getItem() answering null for an index that names no point.
    if (!m_points || !m_points->getItem(index))
        return false;
    m_points->deleteAt(index);
    m_points->setSelected(-1);
    clearSnapshot();
    // The playhead's point is looked for again.
    syncSidePanelToPlayhead();
    refresh();
    m_host->applyTransformationToCanvas();
    updateVertScrollBar();
    if (m_view) {
        m_view->trackPanelsChanged();
        m_view->sidePanelChanged();
    }
    m_host->projectModified();
    return true;
}

bool TKTimeline::equalizeTransformations() {
    // With no selection the index is -1, as deleteTransformationPoint() leaves it, and the null
    // item ends the command.
    const TKTransformationPoint* selected =
        m_points ? m_points->getItem(m_points->selected()) : nullptr;
    if (!selected)
        return false;
    m_points->limitDurations(selected->moveDuration());
    refresh();
    m_host->applyTransformationToCanvas();
    m_host->repaintCanvas();
    m_host->projectModified();
    return true;
}

} // namespace sc
