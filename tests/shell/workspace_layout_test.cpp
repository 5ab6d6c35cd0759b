// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/workspace_layout.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

SceneLayoutInput input(int cw, int ch, int pw, int ph, bool fit, float zoom = 1.0f) {
    SceneLayoutInput in;
    in.containerWidth = cw;
    in.containerHeight = ch;
    in.utilsHeight = 24;
    in.projectWidth = pw;
    in.projectHeight = ph;
    in.fitMode = fit;
    in.zoom = zoom;
    in.vBarWidth = 14;
    in.hBarHeight = 14;
    return in;
}

TEST(SceneLayout, TooSmallARoomChangesNothing) {
    EXPECT_FALSE(computeSceneLayout(input(22, 400, 640, 480, true)).valid);
    EXPECT_FALSE(computeSceneLayout(input(400, 22 + 24, 640, 480, true)).valid);
    EXPECT_TRUE(computeSceneLayout(input(23, 23 + 24, 640, 480, true)).valid);
}

TEST(SceneLayout, FitModeShrinksButNeverEnlargesNorGoesBelowOnePercent) {
    struct Case {
        int cw, ch, pw, ph;
        bool panelBeside;
        float scale;
        QRect canvas;
    };
    const Case cases[] = {
        // Room 1000 x 700 (after the strip); fit: W - 10, H - 10.
        {1000, 724, 640, 480, false, 1.0f, QRect(5, 5, 990, 690)},
        // A panel beside the canvas takes only 5.
        {1000, 724, 640, 480, true, 1.0f, QRect(5, 5, 995, 690)},
        // Too big: (990 - 12) / 1956 = 0.5 by width.
        {1000, 724, 1956, 480, false, 0.5f, QRect(5, 5, 990, 690)},
        // By height: (690 - 12) / 1356 = 0.5.
        {1000, 724, 640, 1356, false, 0.5f, QRect(5, 5, 990, 690)},
        // Never below 0.01.
        {100, 124, 16384, 16384, false, 0.01f, QRect(5, 5, 90, 90)},
    };
    for (const Case& c : cases) {
        SceneLayoutInput in = input(c.cw, c.ch, c.pw, c.ph, true);
        in.helperPanelVisible = c.panelBeside;
        const SceneLayout out = computeSceneLayout(in);
        ASSERT_TRUE(out.valid);
        EXPECT_FLOAT_EQ(out.scale, c.scale) << c.pw << "x" << c.ph;
        EXPECT_EQ(out.canvas, c.canvas) << c.pw << "x" << c.ph;
        EXPECT_FALSE(out.hBarVisible || out.vBarVisible || out.gripVisible);
    }
}

TEST(SceneLayout, ZoomModeShowsTheBarsItNeeds) {
    struct Case {
        const char* what;
        int pw, ph;
        bool sidePanel;
        bool h, v;
        QRect canvas;
    };
    // Container 1000 x 724: room 995 x 690 before the bars, W - 5 more
    // without the side panel or with the vertical bar.
    const Case cases[] = {
        {"fits", 640, 480, true, false, false, QRect(5, 5, 995, 690)},
        {"fits, no side panel", 640, 480, false, false, false, QRect(5, 5, 990, 690)},
        {"too high", 640, 900, true, false, true, QRect(5, 5, 976, 690)},
        {"too wide", 1200, 480, true, true, false, QRect(5, 5, 995, 676)},
        // Wide enough only until the vertical bar takes its width.
        {"high, then too wide", 980, 900, true, true, true, QRect(5, 5, 976, 676)},
        // The horizontal bar's height makes it too high.
        {"wide, then too high", 1200, 680, true, true, true, QRect(5, 5, 981, 676)},
    };
    for (const Case& c : cases) {
        SceneLayoutInput in = input(1000, 724, c.pw, c.ph, false, 1.0f);
        in.sidePanelFlag = c.sidePanel;
        const SceneLayout out = computeSceneLayout(in);
        ASSERT_TRUE(out.valid) << c.what;
        EXPECT_EQ(out.hBarVisible, c.h) << c.what;
        EXPECT_EQ(out.vBarVisible, c.v) << c.what;
        EXPECT_EQ(out.gripVisible, c.h && c.v) << c.what;
        EXPECT_EQ(out.canvas, c.canvas) << c.what;
        EXPECT_FLOAT_EQ(out.scale, 1.0f);
    }
}

TEST(SceneLayout, BarsFitTheContainerAndTheGripFillsTheCorner) {
    SceneLayoutInput in = input(1000, 724, 3000, 3000, false, 1.0f);
    const SceneLayout out = computeSceneLayout(in);
    ASSERT_TRUE(out.hBarVisible && out.vBarVisible && out.gripVisible);
    EXPECT_EQ(out.hBar, QRect(0, 724 - 24 - 14 - 1, 1000 - 1 - 14, 14));
    EXPECT_EQ(out.vBar, QRect(1000 - 14 - 1, 0, 14, 724 - 24 - 1 - 14));
    EXPECT_EQ(out.grip, QRect(out.hBar.right() + 1, out.vBar.bottom() + 1, 14, 14));
    // At a fifth of the size the same project needs no bars.
    in.zoom = 0.2f;
    const SceneLayout small = computeSceneLayout(in);
    EXPECT_FALSE(small.hBarVisible || small.vBarVisible);
    EXPECT_FLOAT_EQ(small.scale, 0.2f);
}

} // namespace
} // namespace sc
