// SPDX-License-Identifier: GPL-3.0-or-later
// The workshop of the main window: which object tools and menu items can
// be used, and the Movies panel's progress line while a scene plays.
#include "common/ui/popup_button.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "model/slide.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Besides the program's own kinds, this binary registers shapes, buttons and
// click zones.
class Workshop : public test::WiredMainWindow {
protected:
    static const QAction* itemWithText(const QMenu* menu, const QString& text) {
        for (const QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(Workshop, ToolsOfKindsNotRegisteredAreDisabledWithAHint) {
    ASSERT_NE(openTwoSceneProject(dir / "Demo.psc", "Demo"), nullptr);
    window->goToScene(0);
    TKToolbar* tools = window->toolsBar();
    ASSERT_EQ(tools->buttonCount(), 13);
    // Balloons, notes, texts, shapes, images, cursor motions, edit boxes,
    // buttons, click zones, zoom areas, blur areas and hotkeys can be made.
    const bool enabled[13] = {true, true,  true,  true, true, true, true,
                              true, false, false, true, true, true};
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tools->getButtonEnabled(i), enabled[i]);
        EXPECT_EQ(
            tools->button(i).hint.endsWith(QStringLiteral(" - not available in this version")),
            !enabled[i])
            << tools->button(i).hint.toStdString();
    }
    EXPECT_EQ(tools->button(9).hint,
              QStringLiteral("Add a new flash video (V) - not available in this version"));

    // The key of such a tool arms nothing and says why in the hint bar.
    window->activateWindow();
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_V);
    EXPECT_EQ(tools->getDownTag(), -1);
    EXPECT_FALSE(window->canvas()->pickPoint());
    auto* hint = window->findChild<QLabel*>(QStringLiteral("lbHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains(QStringLiteral("not available in this version")))
        << hint->text().toStdString();
    // A press on its button neither.
    const QPoint video(tools->width() / 2, tools->slotHeight() * 9 + tools->slotHeight() / 2);
    QTest::mouseClick(tools, Qt::LeftButton, {}, video);
    EXPECT_EQ(tools->getDownTag(), -1);
    // A tool that can be made is armed by its key.
    QTest::keyClick(window->canvas(), Qt::Key_R);
    EXPECT_EQ(tools->getDownTag(), 4);
    EXPECT_TRUE(window->canvas()->pickPoint());
    QTest::keyClick(window->canvas(), Qt::Key_R);
    EXPECT_EQ(tools->getDownTag(), -1);

    // Variants and Remove items of missing kinds are disabled with their hint.
    const QMenu* text = window->findChild<QMenu*>(QStringLiteral("ppmTextTool"));
    ASSERT_NE(text, nullptr);
    // Texts can be made, animated texts not yet.
    for (const QAction* item : text->actions()) {
        const bool made = item->data().toInt() == 2;
        EXPECT_EQ(item->isEnabled(), made);
        EXPECT_EQ(item->toolTip().endsWith(QStringLiteral("not available in this version")), !made);
    }
    const QMenu* remove = window->findChild<QMenu*>(QStringLiteral("ppmRemove"));
    ASSERT_NE(remove, nullptr);
    const QMenu* objects = nullptr;
    for (const QAction* a : remove->actions())
        if (a->menu() && a->text() == QStringLiteral("Remove Objects"))
            objects = a->menu();
    ASSERT_NE(objects, nullptr);
    EXPECT_TRUE(itemWithText(objects, QStringLiteral("All"))->isEnabled());
    EXPECT_TRUE(itemWithText(objects, QStringLiteral("Balloons"))->isEnabled());
    EXPECT_TRUE(itemWithText(objects, QStringLiteral("Rectangles"))->isEnabled());
    EXPECT_TRUE(itemWithText(objects, QStringLiteral("Notes"))->isEnabled());
    EXPECT_TRUE(itemWithText(objects, QStringLiteral("Texts"))->isEnabled());
    EXPECT_FALSE(itemWithText(objects, QStringLiteral("Flash Videos"))->isEnabled());

    // The movie's background sound page opens from the project bar.
    window->goToThumbnailView();
    auto* audio = window->findChild<TPopupForm*>(QStringLiteral("pfAudio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->buttonEnabled());
    EXPECT_EQ(audio->toolTip(), QStringLiteral("Audio"));
}

TEST_F(Workshop, TheProgressLineFollowsThePlayingScene) {
    TKProject* project = openTwoSceneProject(dir / "Demo.psc", "Demo");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TProjectsFrame* panel = window->projects().panel();
    QTest::qWait(100);
    const int start = panel->lastProgressX();

    // The timeline's play button: the line moves on as the scene plays.
    TToolBtn* play = nullptr;
    for (TToolBtn* b :
         window->findChild<QWidget*>(QStringLiteral("Timeline"))->findChildren<TToolBtn*>())
        if (b->toolTip() == QStringLiteral("Play"))
            play = b;
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    std::vector<int> seen;
    for (int i = 0; i < 300 && window->timeline().playhead() < 40; ++i) {
        QTest::qWait(20);
        if (seen.empty() || seen.back() != panel->lastProgressX())
            seen.push_back(panel->lastProgressX());
    }
    EXPECT_GE(window->timeline().playhead(), 40);
    EXPECT_GE(seen.size(), 3u) << "the line moved while the scene played";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), start);
    EXPECT_FALSE(project->modified());
}

} // namespace
} // namespace sc
