// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_grabber.h"
#include "x11_test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::TestWindow;

namespace {

// Every pixel different, so a shifted or mirrored copy cannot pass.
uint32_t patternPixel(int x, int y) {
    // Red follows x and green follows y, so each axis can be told apart, while blue mixes both.
    // Pixel (10, 4) gives 30, 20 and 38, that is 0x1E1426. The top byte stays 0, which is why the
    // comparison adds the alpha itself.
    return uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
           uint32_t((x + 7 * y) & 0xFF);
}

// Within this size red and green do not wrap: their largest values are 63 * 3 = 189 and 47 * 5 =
// 235.
constexpr int kLeft = 120, kTop = 90, kWidth = 64, kHeight = 48;

// Returns null when there is no display or the window cannot be shown. The caller owns the window
// and holds it while grabbing, because the grabs read what is on the screen.
std::unique_ptr<TestWindow> showPattern() {
    auto window = std::make_unique<TestWindow>(kLeft, kTop, kWidth, kHeight, true);
    if (!window->display() || !window->show())
        return nullptr;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[size_t(y) * kWidth + x] = patternPixel(x, y);
    window->draw(pixels, kWidth, kHeight);
    return window;
}

// Checks image (a copy of the screen from origin) against the pattern, and
// that everything outside the screen came out opaque black.
void expectPattern(const QImage& image, QPoint origin) {
    // The scan lines are read as 32-bit values below, which only fits this format. A failed ASSERT
    // leaves this helper, not the test that called it.
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint screen = origin + QPoint(x, y);
            const uint32_t got = reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
            // For an origin of (110, 85), image pixel (10, 5) is screen pixel (120, 90) and so
            // pattern pixel (0, 0).
            const QPoint inPattern = screen - QPoint(kLeft, kTop);
            uint32_t want;
            if (screen.x() < 0 || screen.y() < 0)
                want = 0xFF000000u;
            else if (QRect(0, 0, kWidth, kHeight).contains(inPattern))
                want = 0xFF000000u | patternPixel(inPattern.x(), inPattern.y());
            else
                continue; // desktop background, whatever it shows
            // Every mismatch is counted, but only the first five are printed, so a wholly wrong
            // picture does not flood the log.
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got
                              << " instead of " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

TEST(ScreenGrabber, NoneCopiesNothing) {
    auto none = makeNoneScreenGrabber();
    QImage image;
    EXPECT_FALSE(none->grab(QRect(0, 0, 10, 10), image));
    EXPECT_TRUE(none->screenRect().isEmpty());
}

TEST(ScreenGrabberX11, CopiesWhatAWindowShows) {
    if (!test::haveDisplay())
        GTEST_SKIP() << "no X display";
    auto window = showPattern();
    ASSERT_TRUE(window);
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "plain requests");
        auto grabber = makeX11ScreenGrabber(shared);
        ASSERT_TRUE(grabber);
        // Without this check a quiet fallback to plain requests would let the same path be tested
        // twice.
        EXPECT_EQ(grabber->usesSharedMemory(), shared);
        const QRect area(kLeft - 10, kTop - 5, kWidth + 20, kHeight + 10);
        QImage image;
        ASSERT_TRUE(grabber->grab(area, image));
        EXPECT_EQ(image.size(), area.size());
        expectPattern(image, area.topLeft());
    }
}

TEST(ScreenGrabberX11, AreaOffTheScreenIsBlack) {
    if (!test::haveDisplay())
        GTEST_SKIP() << "no X display";
    auto window = showPattern();
    ASSERT_TRUE(window);
    auto grabber = makeX11ScreenGrabber();
    ASSERT_TRUE(grabber);
    const QRect screen = grabber->screenRect();
    ASSERT_FALSE(screen.isEmpty());

    // Starts left of and above the screen: the part outside is black, the
    // rest in its place.
    const QRect area(-30, -20, kLeft + 40, kTop + 30);
    QImage image;
    ASSERT_TRUE(grabber->grab(area, image));
    // The area spans -30 to 129 across and -20 to 99 down, so it catches the top left 10 by 10
    // pixels of the pattern, starting at image pixel (150, 110).
    expectPattern(image, area.topLeft());

    // Wholly outside: all black, still a picture of the asked size.
    ASSERT_TRUE(grabber->grab(QRect(screen.right() + 100, 0, 16, 16), image));
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(15, 15), 0xFF000000u);
}

TEST(ScreenGrabberX11, ReusesThePictureAndRefusesBadAreas) {
    if (!test::haveDisplay())
        GTEST_SKIP() << "no X display";
    auto grabber = makeX11ScreenGrabber();
    ASSERT_TRUE(grabber);
    QImage image;
    ASSERT_TRUE(grabber->grab(QRect(0, 0, 200, 100), image));
    const uchar* pixels = image.constBits();
    ASSERT_TRUE(grabber->grab(QRect(5, 5, 200, 100), image));
    // An area of the same size at another position must fill the existing buffer instead of
    // allocating a new one.
    EXPECT_EQ(image.constBits(), pixels);

    // This copy shares the buffer with image, so a refused grab that still wrote through QImage's
    // own access would detach image and change its address.
    const QImage before = image;
    EXPECT_FALSE(grabber->grab(QRect(0, 0, 0, 10), image));
    EXPECT_FALSE(grabber->grab(QRect(0, 0, 20000, 10), image));
    EXPECT_EQ(image.constBits(), before.constBits());
}
