// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/movies_panel.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/ui/control_paint.h"
#include "model/project.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "shell/shell_panels.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace sc {

namespace {

// Keeps the open projects with their current index and paints them as a scrolling tree of project
// and scene rows. A mouse press is turned into a row by rowAt(), changes the current project or
// scene through OpenProjects, and is then announced through the optional callbacks. rowCount(),
// rowAt() and scrollToCurrent() rely on the same row order: one row per project, followed by its
// scenes if it is expanded. Code that changes the number of rows has to call updateScrollRange()
// afterwards, because the scroll bar and the first painted row depend on it.
const QColor kProjectBand(0x50, 0x50, 0x50);
const QColor kHighlight(0x46, 0xA3, 0xFF);
const QColor kTreeLine(0xCC, 0xCC, 0xCC);
const QColor kExcluded(0xC0, 0xC0, 0xC0);

// The tree pictures: a triangle pointing down (expanded) or right.
void drawTreeGlyph(QPainter& p, int x, int centreY, bool expanded) {
    QPainterPath path;
    if (expanded) {
        path.moveTo(x, centreY - 2);
        path.lineTo(x + 8, centreY - 2);
        path.lineTo(x + 4, centreY + 3);
    } else {
        path.moveTo(x + 2, centreY - 4);
        path.lineTo(x + 7, centreY);
        path.lineTo(x + 2, centreY + 4);
    }
    path.closeSubpath();
    // Smoothing is on for the slanted edges only and is switched off again, so the tree lines
    // drawn later stay sharp.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// A name cut from its end until it fits.
QString fitted(const QString& text, const QFontMetrics& metrics, int room) {
    QString s = text;
    // The width is measured again after each removed character. If not even one fits, the result
    // is empty, which also ends the loop when the room is zero or negative.
    while (!s.isEmpty() && metrics.horizontalAdvance(s) > room)
        s.chop(1);
    return s;
}

} // namespace

// ---- OpenProjects -------------------------------------------------------------------

OpenProjects::OpenProjects() = default;

OpenProjects::~OpenProjects() {
    // Projects are freed here, while the other members still exist, rather than during member
    // destruction.
    clear();
}

TKProject* OpenProjects::add(std::unique_ptr<TKProject> project) {
    // The collection takes ownership; the panel's scroll range is not updated here.
    return m_list.add(std::move(project));
}

void OpenProjects::setCurrentIndex(int index) {
    if (index == m_current)
        return;
    // This must precede the change of m_current, as getCurrent() still has to find the old
    // project. For the same reason onBeforeProjectChange sees the old index and onProjectChanged
    // the new one.
    if (TKProject* old = getCurrent())
        old->slides().setCurrentIndex(-1);
    if (onBeforeProjectChange)
        onBeforeProjectChange();
    m_current = index;
    if (onProjectChanged)
        onProjectChanged();
}

void OpenProjects::remove(int index) {
    if (onBeforeProjectChange)
        onBeforeProjectChange();
    if (TKProject* current = getCurrent())
        current->slides().setCurrentIndex(-1);
    // The project to be removed is still counted at this point, so a count of 1 means the list is
    // about to become empty. With three projects and current index 2, the new index is 1, which is
    // valid in the remaining list of two.
    if (count() <= 1)
        m_current = -1;
    else
        m_current = std::max(m_current - 1, 0);
    if (TKProject* project = getItem(index)) {
        // The set holds bare pointers. A stale entry would make a later project allocated at the
        // same address start out collapsed.
        m_collapsed.erase(project);
        m_list.take(project).reset();
    }
    // m_panel is a QPointer and turns null when the widget is destroyed, so the list can outlive
    // its panel.
    if (m_panel)
        m_panel->updateScrollRange();
    if (onProjectChanged)
        onProjectChanged();
}

void OpenProjects::clear() {
    // The index is dropped first, so no freed project counts as current. No callback is fired,
    // unlike in remove().
    m_current = -1;
    while (m_list.count() > 0)
        m_list.take(m_list.getItem(m_list.count() - 1)).reset();
    m_collapsed.clear();
}

int OpenProjects::indexOfFile(const std::string& path) const {
    const QString wanted = QString::fromStdString(path);
    for (int i = 0; i < count(); ++i) {
        const TKProject* p = getItem(i);
        // Folder and file name are joined without a separator, so the folder has to end with one
        // to match. Projects with an empty file name are passed over, even if their folder alone
        // equals the path.
        const QString own = QString::fromStdString(p->folder() + p->fileName());
        if (!p->fileName().empty() && own.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool OpenProjects::expanded(const TKProject* project) const {
    // Only collapsed projects are recorded, so one that was never touched counts as expanded.
    return !m_collapsed.contains(project);
}

void OpenProjects::setExpanded(const TKProject* project, bool expanded) {
    // Only the record changes here; the caller updates the scroll range, as pressAt() does.
    if (expanded)
        m_collapsed.erase(project);
    else
        m_collapsed.insert(project);
}

TProjectsFrame* OpenProjects::createPanel(QWidget* host) {
    auto* frame = new TProjectsFrame(*this, host);
    // The panel is remembered for repaints and scroll updates, but host is its Qt parent and owns
    // it. A second call redirects both to the newer panel.
    m_panel = frame;
    return frame;
}

void OpenProjects::repaint() const {
    if (m_panel)
        m_panel->update();
}

// ---- TProjectsFrame -----------------------------------------------------------------

TProjectsFrame::TProjectsFrame(OpenProjects& projects, QWidget* parent)
    : QWidget(parent), m_projects(projects) {
    setObjectName(QStringLiteral("ProjectsFrame"));
    // Qt will not clear the background before painting, so paintEvent() has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->hide();
    connect(m_bar, &QScrollBar::valueChanged, this, &TProjectsFrame::onScrollBarValueChanged);

    m_projectMenu = new QMenu(this);
    QAction* close = m_projectMenu->addAction(tr("Close"));
    close->setObjectName(QStringLiteral("itProjectClose"));
    // The callback is looked up when the action fires, so it may be set after construction.
    // pressAt() renames the first action of each menu, so these entries must stay first.
    connect(close, &QAction::triggered, this, [this] {
        if (closeCurrentProject)
            closeCurrentProject();
    });
    m_sceneMenu = new QMenu(this);
    QAction* del = m_sceneMenu->addAction(tr("Delete"));
    del->setObjectName(QStringLiteral("itDeleteScene"));
    connect(del, &QAction::triggered, this, &TProjectsFrame::deleteCurrentScene);
}

int TProjectsFrame::rowCount() const {
    int rows = 0;
    for (int i = 0; i < m_projects.count(); ++i) {
        TKProject* p = m_projects.getItem(i);
        ++rows;
        if (m_projects.expanded(p))
            rows += p->slides().count();
    }
    return rows;
}

ProjectsRow TProjectsFrame::rowAt(int row) const {
    if (row < 0)
        return {};
    // The row number is used up while walking the tree. With a first project expanded to 3 scenes,
    // row 2 gives project 0, scene 1, and row 4 becomes 3, then 0, which is the second project's
    // own row. A row past the end gives -1 for both fields.
    for (int i = 0; i < m_projects.count(); ++i) {
        TKProject* p = m_projects.getItem(i);
        if (row == 0)
            return {i, -1};
        --row;
        if (m_projects.expanded(p)) {
            if (row < p->slides().count())
                return {i, row};
            row -= p->slides().count();
        }
    }
    return {};
}

int TProjectsFrame::visibleRows() const {
    // Only whole rows count: a height of 100 gives 5, though paintEvent() also draws the cut-off
    // sixth row.
    return height() / kRowHeight;
}

int TProjectsFrame::paintWidth() const {
    return m_bar->isVisible() ? width() - kBarWidth : width();
}

void TProjectsFrame::updateScrollRange() {
    const int range = rowCount();
    const int window = visibleRows();
    m_bar->setGeometry(width() - kBarWidth, 0, kBarWidth, height());
    m_bar->setPageStep(std::max(window, 1));
    // With 12 rows and room for 5, the first row can run from 0 to 7. When everything fits, the
    // range is empty, the bar is hidden and painting starts at row 0.
    m_bar->setRange(0, std::max(range - window, 0));
    m_bar->setVisible(window < range);
    m_firstRow = m_bar->isVisible() ? m_bar->value() : 0;
    update();
}

void TProjectsFrame::onScrollBarValueChanged(int value) {
    m_firstRow = value;
    update();
}

void TProjectsFrame::scrollToCurrent() {
    const int current = m_projects.currentIndex();
    TKProject* project = m_projects.getCurrent();
    if (!project)
        return;
    // n is the current row's number counted from 1, so it is in view while first < n <= first +
    // rows. The scene part is added only for an expanded project, since otherwise the project's
    // row stands for it.
    int n = 0;
    for (int i = 0; i < current; ++i) {
        ++n;
        if (m_projects.expanded(m_projects.getItem(i)))
            n += m_projects.getItem(i)->slides().count();
    }
    ++n;
    const int scene = project->slides().currentIndex();
    if (scene >= 0 && m_projects.expanded(project))
        n += scene + 1;
    const int rows = visibleRows();
    int first = m_firstRow;
    // Scrolling up puts the row at the top; scrolling down leaves one row below it. With first 0,
    // 5 visible rows and n = 8, first becomes 4 and the row is the fourth shown.
    if (n < first + 1)
        first = n - 1;
    else if (n > first + rows)
        first = n - rows + 1;
    first = std::max(first, 0);
    m_firstRow = first;
    if (m_bar->isVisible())
        m_bar->setValue(first);
    update();
}

int TProjectsFrame::progressX(const TKProject& project) const {
    const TKSlide* slide = project.getCurrentSlide();
    if (!slide)
        return -1;
    // A length of at least 1 avoids division by zero for an empty scene, and the 64-bit product
    // below avoids overflow. Frame 50 of 200 on a width of 300 gives 75.
    const int length = std::max(slide->frames().getLength(), 1);
    const int frame =
        m_timeline && m_timeline->playhead() >= 0 ? m_timeline->playhead() : slide->currentFrame();
    return int(int64_t(frame) * paintWidth() / length);
}

void TProjectsFrame::updateProgressLine() {
    const TKProject* project = m_projects.getCurrent();
    if (!project)
        return;
    // The comparison is with the position last painted, so playback steps that stay on the same
    // pixel cause no repaint.
    if (progressX(*project) != m_lastProgress)
        update();
}

void TProjectsFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = paintWidth();
    p.fillRect(rect(), Qt::white);
    p.setFont(font());
    const QFontMetrics metrics(font());
    const int rows = rowCount();
    for (int r = m_firstRow; r < rows; ++r) {
        const int y = (r - m_firstRow) * kRowHeight;
        if (y >= height())
            break;
        const ProjectsRow row = rowAt(r);
        TKProject* project = m_projects.getItem(row.project);
        if (!project)
            continue;
        const bool currentProject = row.project == m_projects.currentIndex();
        const int textY = y + (kRowHeight - metrics.height()) / 2 + metrics.ascent();
        if (row.scene < 0) {
            // A project's own row is lit only while none of its scenes is current, so a single row
            // is highlighted at a time.
            const bool lit = currentProject && project->slides().currentIndex() < 0;
            p.fillRect(QRect(0, y, w, 16), lit ? kHighlight : kProjectBand);
            p.setPen(Qt::white);
            p.drawText(14, textY,
                       fitted(QString::fromStdString(project->name()), metrics, w - 14 - 2));
            drawTreeGlyph(p, 2, y + kRowHeight / 2, m_projects.expanded(project));
            continue;
        }
        const TKSlide* slide = project->slides().getItem(row.scene);
        // The vertical tree line ends halfway down the last scene's row, forming the corner of the
        // branch.
        const bool last = row.scene == project->slides().count() - 1;
        p.setPen(kTreeLine);
        p.drawLine(12, y, 12, last ? y + kRowHeight / 2 : y + kRowHeight);
        p.drawLine(12, y + kRowHeight / 2, 14, y + kRowHeight / 2);
        const bool currentScene = currentProject && row.scene == project->slides().currentIndex();
        if (currentScene)
            p.fillRect(QRect(15, y, w - 15, kRowHeight), kHighlight);
        QFont f = font();
        if (!slide->included())
            f.setStrikeOut(true);
        p.setFont(f);
        p.setPen(currentScene        ? QColor(Qt::white)
                 : slide->included() ? QColor(Qt::black)
                                     : kExcluded);
        p.drawText(17, textY, fitted(QString::fromStdString(slide->name()), metrics, w - 17 - 2));
        p.setFont(font());
        if (currentScene) {
            const int x = progressX(*project);
            // progressX() answers -1 without a slide, which must not become a negative width. The
            // unclamped value is kept for updateProgressLine() to compare with.
            p.fillRect(QRect(0, y + kRowHeight - 2, std::max(x, 0), 2), Qt::red);
            m_lastProgress = x;
        }
    }
}

void TProjectsFrame::resizeEvent(QResizeEvent*) {
    updateScrollRange();
}

void TProjectsFrame::pressAt(Qt::MouseButton button, const QPoint& pos) {
    TKProject* project = m_projects.getCurrent();
    if (button == Qt::RightButton) {
        // The right button acts on the current scene or project, not on the row under the pointer,
        // and selects nothing.
        if (project && project->getCurrentSlide()) {
            m_sceneMenu->actions().first()->setText(
                tr("Delete '%1'").arg(QString::fromStdString(project->getCurrentSlide()->name())));
            popupMenu(m_sceneMenu, mapToGlobal(pos));
        } else if (project) {
            m_projectMenu->actions().first()->setText(
                tr("Close '%1'").arg(QString::fromStdString(project->name())));
            popupMenu(m_projectMenu, mapToGlobal(pos));
        }
        return;
    }
    // The old selection is noted before anything changes, since setCurrentIndex() on the projects
    // also resets the old project's scene. The comparison at the end needs both values to decide
    // whether to fire onSceneChanged.
    const int oldProject = m_projects.currentIndex();
    const int oldScene = project ? project->slides().currentIndex() : -1;
    const ProjectsRow row = rowAt(pos.y() / kRowHeight + m_firstRow);
    TKProject* target = m_projects.getItem(row.project);
    if (!target)
        return;
    if (row.scene < 0) {
        m_projects.setCurrentIndex(row.project);
        target->slides().setCurrentIndex(-1);
        // The first 14 pixels hold the triangle; a press there selects the project and also
        // toggles its expansion.
        if (pos.x() <= 13) {
            m_projects.setExpanded(target, !m_projects.expanded(target));
            updateScrollRange();
        }
    } else {
        // Seeking starts only on a scene that was already current, so the first press on a scene
        // selects it and the next one moves the playhead.
        if (row.project == oldProject && row.scene == oldScene) {
            m_seeking = true;
            seekTo(pos.x());
        }
        m_projects.setCurrentIndex(row.project);
        target->slides().setCurrentIndex(row.scene);
    }
    TKProject* now = m_projects.getCurrent();
    const int nowScene = now ? now->slides().currentIndex() : -1;
    if (m_projects.currentIndex() != oldProject || nowScene != oldScene) {
        update();
        if (m_projects.onSceneChanged)
            m_projects.onSceneChanged();
    }
    update();
}

void TProjectsFrame::moveTo(const QPoint& pos) {
    if (m_seeking)
        seekTo(pos.x());
}

void TProjectsFrame::release() {
    m_seeking = false;
}

void TProjectsFrame::seekTo(int x) {
    TKProject* project = m_projects.getCurrent();
    TKSlide* slide = project ? project->getCurrentSlide() : nullptr;
    if (!slide)
        return;
    const int width = std::max(paintWidth(), 1);
    const int length = slide->frames().getLength();
    // This reverses progressX(): x = 75 on a width of 300 with 200 frames gives frame 50. Clamping
    // keeps a drag beyond the panel's edges within 0 and the length.
    const int frame = int(int64_t(std::clamp(x, 0, width)) * length / width);
    if (m_timeline) {
        // Playhead and scroll position change inside one update. The scroll position puts the
        // playhead a third of the way into the view: frame 300 with 90 visible frames scrolls to
        // 270.
        m_timeline->beginUpdate();
        m_timeline->setPlayhead(frame);
        m_timeline->setScrollPos(frame - m_timeline->visibleFrameCount() / 3);
        m_timeline->endUpdate();
    }
    // Where the playhead stands is no change of the movie.
    slide->setCurrentFrame(frame);
    update();
}

void TProjectsFrame::deleteCurrentScene() {
    TKProject* project = m_projects.getCurrent();
    TKSlide* slide = project ? project->getCurrentSlide() : nullptr;
    if (!slide)
        return;
    // Without a callback the scene is deleted unasked.
    if (confirmSceneDelete && !confirmSceneDelete())
        return;
    const int index = project->slides().currentIndex();
    // The undo entry is made while the slide still exists at its index; after deleteAt() the slide
    // pointer must not be used. If the project's undo list is of another type, nothing is
    // recorded.
    if (auto* undo = dynamic_cast<TKUndoSlideList*>(project->undoSlides()))
        (void)undo->addDelete(*slide, index, false);
    project->slides().deleteAt(index);
    update();
    if (m_projects.onSceneChanged)
        m_projects.onSceneChanged();
    updateScrollRange();
    if (scenesChanged)
        scenesChanged();
    project->setModified(true);
}

void TProjectsFrame::mousePressEvent(QMouseEvent* event) {
    pressAt(event->button(), event->position().toPoint());
}

void TProjectsFrame::mouseMoveEvent(QMouseEvent* event) {
    moveTo(event->position().toPoint());
}

void TProjectsFrame::mouseReleaseEvent(QMouseEvent*) {
    release();
}

void TProjectsFrame::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch of 120 moves 3 rows. Turning the wheel up gives a positive delta, hence
    // the subtraction.
    if (m_bar->isVisible())
        m_bar->setValue(m_bar->value() - event->angleDelta().y() / 40);
}

void TProjectsFrame::popupMenu(QMenu* menu, const QPoint& globalPos) {
    menu->popup(globalPos);
}

} // namespace sc
