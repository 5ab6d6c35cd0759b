// SPDX-License-Identifier: GPL-3.0-or-later
// The Auto menu's camera and character generators run on the current scene.
#include "auto_dialog_answers.h"
#include "characters/character.h"
#include "model/cursor_path.h"
#include "model/slide.h"
#include "model/transform_points.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace sc {
namespace {

class AutoMenu : public test::WiredMainWindow {
protected:
    QAction* item(const QString& text) {
        auto* menu = window->findChild<QMenu*>(QStringLiteral("ppmAuto"));
        if (!menu)
            return nullptr;
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(AutoMenu, ZoomRotationAndCharacterDirectionRunFromTheAutoMenu) {
    TKProject* project = openTwoSceneProject(dir / "Auto.psc", "Auto");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    ASSERT_EQ(slide->transformation().count(), 0);
    // The recorded motion ends at (100, 80): a zoomed view around it.
    QAction* zoom = item(QStringLiteral("Auto-Zoom"));
    ASSERT_TRUE(zoom && zoom->isEnabled());
    project->setModified(false);
    // Cancel and Ok keep the scene as it is; Execute runs the generator.
    for (const char* button : {"btCancel", "btOk"}) {
        EXPECT_EQ(test::answerAutoDialogs(button, [&] { zoom->trigger(); }),
                  QStringList{QStringLiteral("Auto-Zoom")});
        EXPECT_EQ(slide->transformation().count(), 0) << button;
    }
    EXPECT_FALSE(project->modified());
    test::answerAutoDialogs("btExecute", [&] { zoom->trigger(); });
    ASSERT_EQ(slide->transformation().count(), 1);
    const PixelRect view = slide->transformation().getItem(0)->viewRect();
    EXPECT_LT(view.width(), 320);
    EXPECT_TRUE(view.left <= 100 && view.right >= 100 && view.top <= 80 && view.bottom >= 80);
    EXPECT_TRUE(project->modified());

    test::answerAutoDialogs("btExecute", [&] { item(QStringLiteral("Auto-Rotate"))->trigger(); });
    EXPECT_GE(slide->transformation().count(), 1);
    EXPECT_LT(slide->transformation().getItem(0)->rotationY(), 0.0f); // left of the middle

    // The clicked motion makes the character walk or turn to it.
    auto* c = dynamic_cast<TKCharacter*>(slide->character());
    ASSERT_NE(c, nullptr);
    c->setEnabled(true);
    c->setPlacement(2); // at the right edge, far from the click
    QAction* animate = item(QStringLiteral("Auto-Animate"));
    ASSERT_TRUE(animate && animate->isEnabled());
    test::answerAutoDialogs("btExecute", [&] { animate->trigger(); });
    ASSERT_GE(c->animationTrack().count(), 1);
    EXPECT_EQ(c->animationTrack().getItem(0)->kind, kAnimLocomotion);
    EXPECT_LT(c->getCenterXAtFrame(slide->frames().getLength()), c->getCenterXAtFrame(1));

    // Remove Character Track clears what it made.
    auto* remove = window->findChild<QMenu*>(QStringLiteral("ppmRemove"));
    ASSERT_NE(remove, nullptr);
    emit remove->aboutToShow();
    QMenu* tracks = nullptr;
    for (QAction* a : remove->actions())
        if (a->menu() && a->text() == QStringLiteral("Remove Character Track"))
            tracks = a->menu();
    ASSERT_NE(tracks, nullptr);
    ASSERT_TRUE(tracks->menuAction()->isEnabled());
    tracks->actions().first()->trigger();
    EXPECT_EQ(c->animationTrack().count(), 0);
}

} // namespace
} // namespace sc
