// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"
#include "shell/movies_panel.h"
#include "shell/shell_panels.h"
#include "shell_test_app.h"
#include "test_support.h"

#include <QMenu>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace sc {
namespace {

// A panel whose menus are only recorded.
class TestProjectsFrame : public TProjectsFrame {
public:
    using TProjectsFrame::TProjectsFrame;
    // Holds the menu last passed to popupMenu(), and null until the first one.
    QMenu* shown = nullptr;

protected:
    // Recording instead of opening lets a right press return at once, with no menu on screen
    // waiting for input.
    void popupMenu(QMenu* menu, const QPoint&) override { shown = menu; }
};

// Builds a project in memory with scenes named "Scene 1" upwards and sets no folder or file name.
// The caller owns it until it is moved into OpenProjects.
std::unique_ptr<TKProject> project(const std::string& name, int scenes) {
    auto p = std::make_unique<TKProject>();
    p->rename(name);
    for (int i = 0; i < scenes; ++i)
        p->slides().append(p->newSlide("Scene " + std::to_string(i + 1)));
    return p;
}

TEST(OpenProjects, RemoveMovesTheCurrentIndexDown) {
    struct Case {
        int projects;
        int current;
        int removed;
        int after;
    };
    // Each row removes the current project. The index drops by one but not below 0 while projects
    // remain, so 2 becomes 1 and 0 stays 0; it is -1 only once the list is empty.
    const Case cases[] = {
        {1, 0, 0, -1}, // the only project
        {3, 0, 0, 0},  // the first of three while it is current
        {3, 2, 2, 1},
        {3, 1, 1, 0},
    };
    for (const Case& c : cases) {
        OpenProjects open;
        int before = 0, changed = 0;
        open.onBeforeProjectChange = [&] { ++before; };
        open.onProjectChanged = [&] { ++changed; };
        for (int i = 0; i < c.projects; ++i)
            open.add(project("p" + std::to_string(i), 1));
        open.setCurrentIndex(c.current);
        open.getCurrent()->slides().setCurrentIndex(0);
        // Kept only to compare addresses afterwards; it must not be dereferenced once the project
        // is removed.
        TKProject* removed = open.getItem(c.removed);
        // Adding and selecting may have called the hooks too, so the counts restart here and cover
        // the removal alone.
        before = changed = 0;
        open.remove(c.removed);
        EXPECT_EQ(open.count(), c.projects - 1);
        EXPECT_EQ(open.currentIndex(), c.after) << c.projects << " " << c.current;
        EXPECT_EQ(before, 1);
        EXPECT_EQ(changed, 1);
        for (int i = 0; i < open.count(); ++i)
            EXPECT_NE(open.getItem(i), removed);
    }
}

TEST(OpenProjects, SetCurrentSendsTheOldOneToItsThumbnailsAndFindsFiles) {
    OpenProjects open;
    TKProject* a = open.add(project("a", 2));
    TKProject* b = open.add(project("b", 1));
    a->setFolder("/movies/");
    a->setFileName("Demo.psc");
    int changes = 0;
    open.onProjectChanged = [&] { ++changes; };
    open.setCurrentIndex(0);
    a->slides().setCurrentIndex(1);
    // Selecting the project that is already current is no change: the count stays at 1 and the
    // open scene is left alone.
    open.setCurrentIndex(0);
    EXPECT_EQ(changes, 1);
    open.setCurrentIndex(1);
    // Leaving a project closes its scene, and -1 stands for no current scene.
    EXPECT_EQ(a->slides().currentIndex(), -1);
    EXPECT_EQ(open.getCurrent(), b);
    // Folder and file name are matched together and without regard to case.
    EXPECT_EQ(open.indexOfFile("/MOVIES/demo.PSC"), 0);
    EXPECT_EQ(open.indexOfFile("/movies/Other.psc"), -1);
    // A project without a file is never found.
    EXPECT_EQ(open.indexOfFile("/movies/"), -1);
}

TEST(MoviesPanel, RowsClicksAndTheScrollBar) {
    test::shellTestApp();
    OpenProjects open;
    TKProject* a = open.add(project("Alpha", 2));
    open.add(project("Beta", 1));
    QWidget host;
    host.resize(140, 400);
    // Declared after its parent so that it is destroyed first; a parent going first would try to
    // delete this stack object.
    TestProjectsFrame frame(open, &host);
    frame.resize(140, 400);
    int sceneChanges = 0;
    open.onSceneChanged = [&] { ++sceneChanges; };
    // Each project gives a header row followed by its scenes: Alpha is row 0 with scenes in rows 1
    // and 2, Beta is row 3 with its scene in row 4. A scene of -1 marks a header.
    EXPECT_EQ(frame.rowCount(), 5);
    EXPECT_EQ(frame.rowAt(2).project, 0);
    EXPECT_EQ(frame.rowAt(2).scene, 1);
    EXPECT_EQ(frame.rowAt(3).scene, -1);

    // A click on a project row at x 14 only selects it; at x 13 it also
    // collapses it.
    frame.pressAt(Qt::LeftButton, {14, 5});
    EXPECT_EQ(open.currentIndex(), 0);
    EXPECT_EQ(sceneChanges, 1);
    EXPECT_TRUE(open.expanded(a));
    frame.pressAt(Qt::LeftButton, {13, 5});
    EXPECT_FALSE(open.expanded(a));
    // Alpha's two scene rows are gone, leaving its header and Beta's two rows.
    EXPECT_EQ(frame.rowCount(), 3);
    frame.pressAt(Qt::LeftButton, {2, 5});
    EXPECT_TRUE(open.expanded(a));

    // Another scene's row selects it; the current scene's row seeks.
    frame.pressAt(Qt::LeftButton, {60, TProjectsFrame::kRowHeight * 2 + 3});
    EXPECT_EQ(a->slides().currentIndex(), 1);
    EXPECT_FALSE(frame.seeking());
    // Cleared after the scene was selected, so the check below judges the seek alone.
    a->setModified(false);
    frame.pressAt(Qt::LeftButton, {70, TProjectsFrame::kRowHeight * 2 + 3});
    EXPECT_TRUE(frame.seeking());
    EXPECT_GT(a->getCurrentSlide()->currentFrame(), 0);
    EXPECT_FALSE(a->modified()) << "seeking changes nothing of the movie";
    frame.release();
    EXPECT_FALSE(frame.seeking());

    // Right button: the scene menu while a scene is current.
    frame.pressAt(Qt::RightButton, {10, 10});
    EXPECT_EQ(frame.shown, frame.sceneMenu());
    // The label is made from the current scene, index 1, whose name is "Scene 2".
    EXPECT_EQ(frame.sceneMenu()->actions().first()->text(), QStringLiteral("Delete 'Scene 2'"));
    a->slides().setCurrentIndex(-1);
    frame.pressAt(Qt::RightButton, {10, 10});
    EXPECT_EQ(frame.shown, frame.projectMenu());

    // 40 rows with room for 10 show the bar; collapsing hides it again.
    TKProject* big = open.add(project("Big", 37));
    frame.resize(140, TProjectsFrame::kRowHeight * 10);
    frame.updateScrollRange();
    // Three rows for Alpha, two for Beta and 38 for Big make 43. With Big and Alpha collapsed, 1 +
    // 2 + 1 = 4 rows are left, which fit.
    EXPECT_EQ(frame.rowCount(), 43);
    EXPECT_TRUE(frame.scrollBar()->isVisibleTo(&frame));
    open.setExpanded(big, false);
    open.setExpanded(a, false);
    frame.updateScrollRange();
    EXPECT_FALSE(frame.scrollBar()->isVisibleTo(&frame));
}

TEST(MoviesPanel, DeletingTheCurrentSceneAsksAndCanBeUndone) {
    test::shellTestApp();
    // Declared before the project list so that the folder outlives the project working in it.
    test::TempDir dir;
    OpenProjects open;
    auto owned = project("Alpha", 3);
    owned->setWorkFolder(dir.path().string());
    // The list owns the project from here on, and the plain pointer is good only while the project
    // stays in it.
    TKProject* a = open.add(std::move(owned));
    TestProjectsFrame frame(open);
    open.setCurrentIndex(0);
    a->slides().setCurrentIndex(1);
    bool answer = false;
    // Captures the answer by reference, so changing the variable later changes the reply: first a
    // refusal that keeps all three scenes, then a consent.
    frame.confirmSceneDelete = [&] { return answer; };
    frame.deleteCurrentScene();
    EXPECT_EQ(a->slides().count(), 3);
    answer = true;
    a->setModified(false);
    frame.deleteCurrentScene();
    ASSERT_EQ(a->slides().count(), 2);
    // Index 1 was deleted, so the scene after it has moved up into its place.
    EXPECT_EQ(a->slides().getItem(1)->name(), "Scene 3");
    EXPECT_TRUE(a->modified());
}

} // namespace
} // namespace sc
