// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace of the main window: panels, layout switches, zoom and the
// sizing of the canvas and its range bars.
#include "common/program_settings.h"
#include "common/ui/scene_canvas.h"
#include "model/canvas/slide_canvas.h"
#include "model/slide.h"
#include "shell/main_window.h"
#include "shell/small_dialogs.h"
#include "shell/workspace_layout.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <cmath>

namespace sc {

// ---- Panels ------------------------------------------------------------------------------

void TMainForm::freezeWorkspace() {
    // The container's events stay away from this window's event filter while panels are being
    // moved, and painting is off, so the steps in between trigger no layout and no flicker. Each
    // freeze needs its own unfreezeWorkspace(), and pairs must not be nested: setUpdatesEnabled()
    // is a plain switch, not a counter, so an inner unfreeze would end the outer freeze early.
    m_pContainer->removeEventFilter(this);
    setUpdatesEnabled(false);
}

void TMainForm::unfreezeWorkspace() {
    // One layout pass stands in for the container events missed during the freeze. It runs before
    // the filter returns and before painting resumes, so the first repaint shows the final
    // geometry.
    onContainerResized();
    m_pContainer->installEventFilter(this);
    setUpdatesEnabled(true);
}

void TMainForm::updatePanels() {
    freezeWorkspace();
    const TProgramSettings& prefs = programSettings();
    m_pMovies->setVisible(prefs.moviesPanelVisible());
    // Without a helper view the side panel would stay an empty strip.
    m_pTimelineHelper->setVisible(prefs.timelineSidePanelVisible() &&
                                  m_timeline->helperWidget() != nullptr);
    m_pTimeLine->setVisible(true);
    // A collapsed timeline keeps just its toolbar, which is also the minimum height set below.
    const int timelineHeight =
        m_timeline->isExpanded() ? m_timeline->expandedHeight() : m_timeline->toolbarHeight();
    m_pTimeLine->setMinimumHeight(m_timeline->toolbarHeight());
    const QList<int> sizes = m_splTimeline->sizes();
    if (sizes.size() == 2) {
        // The timeline gets its height and the upper pane the rest, with at least 100 pixels left
        // to it. Sizes of 300 and 200 with a 40 pixel timeline become 460 and 40; sizes totalling
        // 90 with a 250 pixel timeline are raised to 350 and become 100 and 250. Where the sum
        // differs from the real space, QSplitter spreads the difference in proportion.
        const int total = std::max(sizes[0] + sizes[1], timelineHeight + 100);
        m_splTimeline->setSizes({total - timelineHeight, timelineHeight});
    }
    // The splitter of the timeline only moves while the timeline is open.
    if (QSplitterHandle* handle = m_splTimeline->handle(1))
        handle->setEnabled(m_timeline->isExpanded());
    unfreezeWorkspace();
    // This comes after the unfreeze because the switches read the panels' state as it now is, not
    // only the settings.
    updateLayoutButtons();
}

void TMainForm::updateCharacterPanel() {
    freezeWorkspace();
    // The panel needs both a character to show and the user's setting, so switching the setting on
    // without a character leaves it hidden.
    m_pCharacterContainer->setVisible(m_characterPanel->hasShownCharacter() &&
                                      programSettings().characterPanelVisible());
    // The order runs from the character on the canvas through the timeline's own layout to the
    // unfreeze, which sizes the canvas around the panel's new visibility. Only then are canvas and
    // timeline repainted.
    if (TKSlide* slide = currentSlide())
        slideCanvas(*slide).updateCharacterOnCanvas();
    m_timeline->layoutTrackPanels();
    m_timeline->updateScrollBars();
    unfreezeWorkspace();
    updateLayoutButtons();
    repaintCanvas();
    m_timeline->refresh();
}

void TMainForm::updateLayoutButtons() {
    // The positions in m_layoutSwitches are fixed: movies, character, helper, timeline.
    // onLayoutSwitchClicked() uses the same numbers, so a change of order must be made in both
    // places. The static casts do no checking, so each entry has to be a TLayoutSwitch.
    auto* movies = static_cast<TLayoutSwitch*>(m_layoutSwitches[0]);
    auto* character = static_cast<TLayoutSwitch*>(m_layoutSwitches[1]);
    auto* helper = static_cast<TLayoutSwitch*>(m_layoutSwitches[2]);
    auto* timeline = static_cast<TLayoutSwitch*>(m_layoutSwitches[3]);
    movies->setOn(programSettings().moviesPanelVisible());
    // The last three switches belong to the frame page and disappear on other pages, while the
    // movies switch stays as it is.
    const bool frame = m_notebook->currentWidget() == m_framePage;
    character->setVisible(frame && m_characterPanel->hasShownCharacter());
    helper->setVisible(frame);
    timeline->setVisible(frame);
    // This switch follows the panel's real visibility, not the setting, because the setting can be
    // on while there is no character to show.
    character->setOn(m_pCharacterContainer->isVisible());
    helper->setOn(programSettings().timelineSidePanelVisible());
    timeline->setOn(m_timeline->isExpanded());
}

void TMainForm::onLayoutSwitchClicked(int which) {
    TProgramSettings& prefs = programSettings();
    // The first three cases flip a stored setting and let the update method bring the widgets in
    // line with it. The timeline's expansion is held by the timeline itself, so that case flips it
    // there.
    switch (which) {
    case 0:
        prefs.setMoviesPanelVisible(!prefs.moviesPanelVisible());
        updatePanels();
        break;
    case 1:
        prefs.setCharacterPanelVisible(!prefs.characterPanelVisible());
        updateCharacterPanel();
        break;
    case 2:
        prefs.setTimelineSidePanelVisible(!prefs.timelineSidePanelVisible());
        updatePanels();
        break;
    default:
        m_timeline->setExpanded(!m_timeline->isExpanded());
        updatePanels();
        updateLayoutButtons();
        break;
    }
}

void TMainForm::applyAutomaticKeyPicture(int picture) {
    // The index is remembered even when it lies outside the picture list; the label then keeps the
    // pixmap it had.
    m_automaticKeyPicture = picture;
    if (picture >= 0 && picture < int(m_automaticKeyPictures.size()))
        m_iAutomaticKey->setPixmap(QPixmap::fromImage(m_automaticKeyPictures[size_t(picture)]));
}

// ---- Zoom ---------------------------------------------------------------------------------

void TMainForm::onPercentMenuAboutToShow() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const TKProjectSettings& s = project->settings();
    // The zoom is a float factor, so the product can land just beside a whole number; rounding
    // lets 0.75 match the item whose data is 75.
    const int percent = int(std::nearbyint(s.zoom * 100.0f));
    for (QAction* a : m_ppmPercent->actions()) {
        if (a->isSeparator())
            continue;
        // An item without data is the shrink-to-fit choice. In that mode no percentage is checked,
        // even if the fitted scale happens to equal one.
        if (a->data().isValid())
            a->setChecked(!s.shrinkToFit && a->data().toInt() == percent);
        else
            a->setChecked(s.shrinkToFit);
    }
    // Opening the menu changes nothing: the project is marked modified when
    // a zoom is chosen.
}

void TMainForm::setZoomPercent(int percent) {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    TKProjectSettings& s = project->settings();
    const float zoom = float(percent) / 100.0f;
    // The mode has to be compared too, since fitting overwrites the stored zoom: choosing 50 while
    // the fitted scale is exactly 0.5 still changes the project. The check must come before the
    // two assignments below.
    if (s.zoom != zoom || s.shrinkToFit)
        project->setModified(true);
    s.zoom = zoom;
    s.shrinkToFit = false;
    // The canvas is inactive while its geometry and scale change. Afterwards it becomes active
    // only if there is a current slide, whatever its state was before.
    if (m_canvas)
        m_canvas->setActive(false);
    updateSceneLayout();
    if (m_canvas) {
        m_canvas->setActive(currentSlide() != nullptr);
        m_canvas->update();
    }
}

void TMainForm::setShrinkToFit() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    if (!project->settings().shrinkToFit)
        project->setModified(true);
    // The zoom value is not set here; updateSceneLayout() replaces it with the scale that fits.
    project->settings().shrinkToFit = true;
    if (m_canvas)
        m_canvas->setActive(false);
    updateSceneLayout();
    if (m_canvas) {
        m_canvas->setActive(currentSlide() != nullptr);
        m_canvas->update();
    }
}

void TMainForm::onContainerResized() {
    if (!m_canvas)
        return;
    // Unlike the zoom commands, a resize restores the state the canvas had, so an inactive canvas
    // is not woken by it.
    const bool active = m_canvas->active();
    m_canvas->setActive(false);
    updateSceneLayout();
    m_canvas->setActive(active);
    m_canvas->update();
}

void TMainForm::onRangeBarChanged() {
    if (!m_canvas)
        return;
    m_hRangeBar->update();
    m_vRangeBar->update();
    // Both offsets are copied whichever bar moved, so the canvas matches the pair of bars after
    // each change.
    m_canvas->setScrollX(m_hRangeBar->value());
    m_canvas->setScrollY(m_vRangeBar->value());
    m_canvas->update();
}

void TMainForm::showSlideInfo() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    // The form is created on first use and refilled for the current slide on each later call.
    if (!m_slideInfo)
        m_slideInfo = new TSlideInfoForm(this);
    m_slideInfo->showInfo(*project, currentSlide(), m_pProjSize);
    m_slideInfo->show();
    keepOnScreen(m_slideInfo, m_pProjSize);
}

// ---- Canvas sizing ----------------------------------------------------------------------------

void TMainForm::updateSceneLayout() {
    TKProject* project = getCurrentProject();
    if (!project || m_sessionLocked || !m_canvas)
        return;
    // The strip below the canvas spans the container's foot.
    m_pUtils->setGeometry(0, m_pContainer->height() - m_pUtils->height(), m_pContainer->width(),
                          m_pUtils->height());

    TKProjectSettings& s = project->settings();
    // All measurements are gathered first and computeSceneLayout() does the arithmetic; an invalid
    // result leaves canvas, bars and stored zoom untouched.
    SceneLayoutInput in;
    in.containerWidth = m_pContainer->width();
    in.containerHeight = m_pContainer->height();
    in.utilsHeight = m_pUtils->height();
    in.projectWidth = project->width();
    in.projectHeight = project->height();
    in.fitMode = s.shrinkToFit;
    in.zoom = s.zoom;
    in.characterPanelVisible = m_pCharacterContainer->isVisible();
    in.helperPanelVisible = m_pTimelineHelper->isVisible();
    in.sidePanelFlag = programSettings().timelineSidePanelVisible();
    in.vBarWidth = m_vRangeBar->sizeHint().width();
    in.hBarHeight = m_hRangeBar->sizeHint().height();
    const SceneLayout layout = computeSceneLayout(in);
    if (!layout.valid)
        return;

    // The fitted scale is written back so that the percent menu and label work from the scale in
    // use. This does not mark the project modified, since a mere window resize gets here as well.
    if (in.fitMode)
        s.zoom = layout.scale;
    m_canvas->setDisplayScale(layout.scale);
    m_canvas->setGeometry(layout.canvas);
    m_hRangeBar->setVisible(layout.hBarVisible);
    m_vRangeBar->setVisible(layout.vBarVisible);
    m_grip->setVisible(layout.gripVisible);
    if (in.fitMode) {
        m_canvas->setScrollX(0);
        m_canvas->setScrollY(0);
    } else {
        m_hRangeBar->setGeometry(layout.hBar);
        m_vRangeBar->setGeometry(layout.vBar);
        if (layout.gripVisible)
            m_grip->setGeometry(layout.grip);
        if (m_canvas->usesRenderTarget()) {
            const int w = layout.canvas.width(), h = layout.canvas.height();
            // The range is the part of the rendered picture that does not fit: 1920 rendered
            // pixels in an 800 pixel canvas give 0 to 1120 with a page of 800. A picture smaller
            // than the canvas gives 0, not a negative range.
            m_hRangeBar->setRange(0, std::max(m_canvas->getRenderWidth() - w, 0));
            m_hRangeBar->setPageStep(w);
            m_vRangeBar->setRange(0, std::max(m_canvas->getRenderHeight() - h, 0));
            m_vRangeBar->setPageStep(h);
        } else {
            m_hRangeBar->setRange(0, 0);
            m_vRangeBar->setRange(0, 0);
        }
        // The values are read back after the ranges are set, so the canvas scrolls to what the
        // bars now hold.
        m_canvas->setScrollX(m_hRangeBar->value());
        m_canvas->setScrollY(m_vRangeBar->value());
    }
    m_pUtils->raise();

    // What follows runs only when resetDevice() answers true: the project's look, the current
    // slide's background, blurs, transformation and cursor are applied again, and the zoom and
    // size labels are rewritten.
    if (m_canvas->resetDevice()) {
        applyProjectLook(*project);
        if (TKSlide* slide = project->getCurrentSlide()) {
            slideCanvas(*slide).updateCanvasBackground();
            slideCanvas(*slide).applyBlursToBackground(true);
            slideCanvas(*slide).resizeCanvasBackgroundIfNeeded();
            slideCanvas(*slide).applyTransformationToCanvas();
            slideCanvas(*slide).updateCursorOnCanvas();
        }
        m_lbPercent->setText(QStringLiteral("%1%").arg(int(std::nearbyint(s.zoom * 100.0f))));
        m_lbProjSize->setText(QStringLiteral("%1x%2").arg(project->width()).arg(project->height()));
    }
}

} // namespace sc
