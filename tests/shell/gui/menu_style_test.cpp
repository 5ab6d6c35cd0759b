// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar of a project from before version 9.0 gets today's style when
// the main window opens it.
#include "publishing/menu_file.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using OldMenuBar = test::WiredMainWindow;

TEST_F(OldMenuBar, TakesTheDefaultStyleAndKeepsItsMenus) {
    TKProject* project = openTwoSceneProject(dir / "Old.psc", "Old");
    ASSERT_NE(project, nullptr);
    TKMenuDocument old;
    old.style.fontName = "Tahoma";
    old.style.menuBG1 = rgbColor(1, 2, 3);
    old.menus.push_back(TKMenuEntry{"Help", "6", "", "", {}});
    const std::filesystem::path file = std::filesystem::path(project->workFolder()) / "menu.xml";
    ASSERT_TRUE(saveMenuDocument(file, old));
    window->menuStyleOutdated(*project, file);
    const TKMenuDocument now = loadMenuDocument(file).value_or(TKMenuDocument{});
    EXPECT_EQ(now.style, TKMenuStyle());
    EXPECT_EQ(now.menus, old.menus);
}

} // namespace
} // namespace sc
