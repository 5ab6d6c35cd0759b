// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_cursor.h"

#include <gtest/gtest.h>

using namespace sc;

// Checks that the none cursor source refuses both queries, and that the X11 one returns a picture
// whose size, pixel count and hot spot fit together.
TEST(ScreenCursor, NoneHasNoImages) {
    auto none = makeNoneScreenCursor();
    CursorImage image;
    EXPECT_FALSE(none->currentCursor(image));
    EXPECT_FALSE(none->standardCursor(StandardCursor::Arrow, image));
}

// Needs an X server with XFixes (Xvfb in CI); skipped without one.
TEST(ScreenCursor, X11CurrentCursor) {
    auto x11 = makeX11ScreenCursor();
    if (!x11)
        GTEST_SKIP() << "no X display with XFixes";
    CursorImage image;
    ASSERT_TRUE(x11->currentCursor(image));
    EXPECT_GT(image.width, 0);
    EXPECT_GT(image.height, 0);
    // One element per pixel without row padding: 24 by 24 needs 576.
    EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
    EXPECT_LT(image.hotX, image.width);
    EXPECT_LT(image.hotY, image.height);
}
