// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/projects_collection.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

class QMenu;
class QScrollBar;

namespace sc {

class ShellTimeline;
class TKProject;
class TProjectsFrame;

// The main window's open projects with the current one and the events the
// main window follows. The projects themselves live in the model's
// collection, which owns them.
class OpenProjects {
public:
    using Event = std::function<void()>;

    OpenProjects();
    ~OpenProjects();
    OpenProjects(const OpenProjects&) = delete;
    OpenProjects& operator=(const OpenProjects&) = delete;

    TKProjectsCollection& list() { return m_list; }
    int count() const { return m_list.count(); }
    TKProject* getItem(int index) const { return m_list.getItem(index); }
    TKProject* getCurrent() const { return m_list.getItem(m_current); }
    int currentIndex() const { return m_current; }
    // -1 when the project is not open.
    int indexOfProject(const TKProject* project) const { return m_list.indexOf(project); }

    // Appends (not made current); answers the project.
    TKProject* add(std::unique_ptr<TKProject> project);
    // Nothing when already current; otherwise the old current project goes
    // back to its thumbnail view, before-change, store, project-changed.
    void setCurrentIndex(int index);
    // Before-change; the current project goes back to its thumbnail view;
    // the current index goes down by one (not below 0), or to -1 when the
    // list held one project, whatever index is removed; the project is
    // freed; the panel's scroll range; project-changed.
    void remove(int index);
    // Current index -1, every project freed from the last to the first.
    void clear();
    // Index of the project whose folder and file name make the path
    // (compared without regard to case); -1 when none.
    int indexOfFile(const std::string& path) const;

    // Whether the project shows its scenes in the panel (on when opened).
    bool expanded(const TKProject* project) const;
    void setExpanded(const TKProject* project, bool expanded);

    TProjectsFrame* createPanel(QWidget* host);
    TProjectsFrame* panel() const { return m_panel; }
    void repaint() const;

    Event onSceneChanged;
    Event onBeforeProjectChange;
    Event onProjectChanged;

private:
    TKProjectsCollection m_list;
    int m_current = -1;
    std::unordered_set<const TKProject*> m_collapsed;
    QPointer<TProjectsFrame> m_panel;
};

// One row of the Movies panel: a project, or a scene of an expanded one.
struct ProjectsRow {
    int project = -1;
    int scene = -1; // -1 for the project's own row
};

// The painted tree of the open projects and their scenes: choosing a row
// makes that project and scene current, the current scene's row carries a
// red progress line to seek on, and the menus close a project or delete a
// scene.
class TProjectsFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 17;
    static constexpr int kBarWidth = 14;

    TProjectsFrame(OpenProjects& projects, QWidget* parent = nullptr);

    // The timeline that seeking moves; may be null.
    void setTimeline(ShellTimeline* timeline) { m_timeline = timeline; }
    // The main window's "Close Movie".
    std::function<void()> closeCurrentProject;
    // Asks before a scene is deleted; true to go on.
    std::function<bool()> confirmSceneDelete;
    // After a scene was deleted: the thumbnail strip's scroll range.
    std::function<void()> scenesChanged;

    int rowCount() const;
    ProjectsRow rowAt(int row) const;
    int visibleRows() const;
    QScrollBar* scrollBar() const { return m_bar; }
    int lastProgressX() const { return m_lastProgress; }
    bool seeking() const { return m_seeking; }

    void updateScrollRange();
    void scrollToCurrent();
    // Repaints when the current scene's progress position moved.
    void updateProgressLine();

    QMenu* projectMenu() const { return m_projectMenu; }
    QMenu* sceneMenu() const { return m_sceneMenu; }
    // The scene menu's "Delete" on the current scene.
    void deleteCurrentScene();

    // The mouse of the panel at a point of the paint area.
    void pressAt(Qt::MouseButton button, const QPoint& pos);
    void moveTo(const QPoint& pos);
    void release();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Opens a menu (overridden by tests).
    virtual void popupMenu(QMenu* menu, const QPoint& globalPos);

private:
    int paintWidth() const;
    int progressX(const TKProject& project) const;
    void seekTo(int x);
    void onScrollBarValueChanged(int value);

    OpenProjects& m_projects;
    ShellTimeline* m_timeline = nullptr;
    QScrollBar* m_bar = nullptr;
    QMenu* m_projectMenu = nullptr;
    QMenu* m_sceneMenu = nullptr;
    int m_firstRow = 0;
    bool m_seeking = false;
    int m_lastProgress = -1;
};

} // namespace sc
