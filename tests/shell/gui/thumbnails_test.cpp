// SPDX-License-Identifier: GPL-3.0-or-later
// The scene strip in the main window: dragging, the Edit commands between
// two open projects, the include eye and the popups.
#include "editor/ui/thumbnails.h"
#include "model/project.h"
#include "model/slide.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace sc {
namespace {

namespace fs = std::filesystem;

class ThumbnailView : public test::WiredMainWindow {
protected:
    TKThumbnails* strip() const { return window->findChild<TKThumbnails*>(); }
    QPoint centre(int index) const { return strip()->strip().cellRect(index).center(); }
    static std::string order(const TKProject& p) {
        std::string names;
        for (int i = 0; i < p.slides().count(); ++i)
            names += (i ? "," : "") + p.slides().getItem(i)->name();
        return names;
    }
    void trigger(const char* name) {
        window->updateActions();
        QAction* a = window->action(QString::fromLatin1(name));
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    void show(TKProject* project) {
        window->projects().setCurrentIndex(window->projects().indexOfProject(project));
        QApplication::processEvents();
        ASSERT_EQ(strip()->strip().project(), project);
    }
    // The order of the scenes in the saved file.
    std::string savedOrder(const fs::path& file) {
        test::TempDir work;
        auto loaded = test::makeProject(work / "work", file);
        std::string order;
        EXPECT_TRUE(test::isOk(loaded->loadFromFile()));
        order = ThumbnailView::order(*loaded);
        loaded->cleanup();
        return order;
    }
};

TEST_F(ThumbnailView, DragCopyIntoAnotherProjectAndUndoTheDrag) {
    const fs::path fileA = dir / "a" / "First.psc";
    const fs::path fileB = dir / "b" / "Second.psc";
    TKProject* a = openTwoSceneProject(fileA, "first");
    TKProject* b = openTwoSceneProject(fileB, "second");
    ASSERT_TRUE(a && b && a != b);
    ASSERT_NE(strip(), nullptr) << "the strip replaced the stand-in";
    ASSERT_EQ(strip()->strip().project(), b);
    QWidget* box = strip()->paintBox();
    ASSERT_GE(strip()->strip().columns(), 2);

    // Scene 1 dragged past the middle of Scene 2.
    QTest::mousePress(box, Qt::LeftButton, {}, centre(0));
    QTest::mouseMove(box, centre(0) + QPoint(80, 0));
    QTest::mouseMove(box, centre(0) + QPoint(160, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, centre(0) + QPoint(160, 0));
    EXPECT_EQ(order(*b), "Scene 2,Scene 1");
    EXPECT_TRUE(b->modified());

    // Copy the dragged scene, paste it into the first project.
    ASSERT_EQ(strip()->strip().firstSelected(), 1);
    box->setFocus();
    trigger("ActionCopy");
    show(a);
    trigger("ActionPaste");
    EXPECT_EQ(order(*a), "Scene 1,Scene 2,Scene 1");
    EXPECT_TRUE(a->modified());
    window->grab().save(
        QString::fromStdString((test::artifactsDir() / "thumbnail_view.png").string()));

    // Back in the second project the drag is undone.
    show(b);
    trigger("ActionUndo");
    EXPECT_EQ(order(*b), "Scene 1,Scene 2");

    show(a);
    test::closeProgressWindows([&] { window->saveProject(QString()); });
    show(b);
    test::closeProgressWindows([&] { window->saveProject(QString()); });
    EXPECT_EQ(savedOrder(fileA), "Scene 1,Scene 2,Scene 1");
    EXPECT_EQ(savedOrder(fileB), "Scene 1,Scene 2");
}

TEST_F(ThumbnailView, EyeDoubleClickAndPopups) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Movie.psc", "movie");
    ASSERT_TRUE(project);
    QWidget* box = strip()->paintBox();
    const QPoint eye = TKThumbnailStrip::eyeRect(strip()->strip().cellRect(1)).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, eye);
    EXPECT_FALSE(project->slides().getItem(1)->included());
    EXPECT_FALSE(strip()->strip().hasSelection()) << "the eye leaves the selection alone";

    // The picture of the strip: the excluded scene shows the grey eye.
    const QImage shot = box->grab().toImage();
    const QRgb grey = shot.pixel(eye + QPoint(-8, 0));
    EXPECT_EQ(qRed(grey), qBlue(grey)) << "a grey eye";
    const QRgb yellow = shot.pixel(
        TKThumbnailStrip::eyeRect(strip()->strip().cellRect(0)).center() + QPoint(-8, 0));
    EXPECT_GT(qRed(yellow), qBlue(yellow) + 100) << "a yellow eye";

    // Selecting two scenes enables Merge in the scene popup.
    strip()->strip().press(centre(0), false);
    strip()->strip().press(centre(1), true);
    strip()->preparePopups();
    EXPECT_TRUE(strip()->command(QStringLiteral("itMerge"))->isEnabled());
    EXPECT_FALSE(strip()->command(QStringLiteral("ItPaste"))->isEnabled());
    strip()->copyScenes();
    strip()->preparePopups();
    EXPECT_TRUE(strip()->command(QStringLiteral("ItPaste"))->isEnabled());

    // A double click opens the scene in the editor; Escape comes back.
    // Sent straight to the strip: the pointer stays where it is for the
    // tests after this one.
    QMouseEvent click(QEvent::MouseButtonDblClick, centre(1), box->mapToGlobal(centre(1)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(box, &click);
    EXPECT_EQ(project->getCurrentSlide(), project->slides().getItem(1));
    window->goToThumbnailView();
    EXPECT_EQ(project->getCurrentSlide(), nullptr);
}

} // namespace
} // namespace sc
