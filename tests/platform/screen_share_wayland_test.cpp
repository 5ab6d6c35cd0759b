// SPDX-License-Identifier: GPL-3.0-or-later
// The screen of a Wayland session through the desktop portal and PipeWire,
// inside the private session of tests/tools/with_wayland.sh (the plain run
// skips these).
#include "platform/desktop_session.h"
#include "platform/hotkeys.h"
#include "platform/input_devices.h"
#include "platform/input_hook.h"
#include "platform/pointer_position.h"
#include "platform/screen_cursor.h"
#include "platform/screen_grabber.h"
#include "platform/screen_share.h"
#include "platform/screenshot_portal.h"
#include "qt_test_app.h"
#include "test_support.h"
#include "wayland_test_support.h"

#include <QGuiApplication>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs screen sharing, the screenshot portal, hotkeys and the input hook against a live Wayland
// session, and compares pictures with reference shots taken by a separate route. The current share
// is state of the whole process: the grabber is made without being handed a share and reads the
// current one, so tests that share have to clear it again. Each test begins with this check, a
// macro because GTEST_SKIP returns from the function it stands in, which has to be the test body.
#define NEED_WAYLAND_SESSION()                                                                     \
    test::ensureGuiApplication();                                                                  \
    if (!test::inWaylandSession())                                                                 \
    GTEST_SKIP() << "needs the private Wayland session of tests/tools/with_wayland.sh"

// The picture goes through a file in a temporary directory, so it is handed to keepArtifact while
// that directory still exists.
void keepPicture(const QImage& image, const std::string& name) {
    test::TempDir dir;
    const auto file = dir.path() / name;
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    test::keepArtifact(file, name);
}

// Clears the current share when the scope ends, also when a failed ASSERT leaves the test early;
// otherwise the next test would start with it.
struct ShareGuard {
    ~ShareGuard() { setCurrentScreenShare(nullptr); }
};

TEST(ScreenShareWayland, CopiesOfTheSharedOutputMatchGrimAtEachStep) {
    NEED_WAYLAND_SESSION();
    ASSERT_TRUE(isWaylandSession());
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    // Declared after the window and before the share, so on leaving the local share pointer goes
    // first, then the current share, and the window last.
    ShareGuard guard;
    std::shared_ptr<ScreenShare> share = test::shareOutput(window);
    ASSERT_TRUE(share);
    // The desktop of this session draws the pointer into the picture; it
    // hands no pointer data over.
    EXPECT_FALSE(share->pointerIsData());
    const QRect source = share->sourceRect();
    EXPECT_EQ(source, QRect(0, 0, 1280, 720));

    // The program's own grabber reads the share.
    std::unique_ptr<ScreenGrabber> grabber = makeScreenGrabber();
    EXPECT_EQ(grabber->screenRect(), source);
    // The window moves on before each comparison, so a grabber that kept handing out its first
    // picture would fail at the next step.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(window.next());
        QImage reference, copy;
        ASSERT_TRUE(test::grimShot(reference));
        // The stream brings the picture a moment after the screen shows it
        // (later on a busy machine).
        int64_t differing = -1;
        // The starting value -1 means not compared yet. The first try comes at once and the others
        // 50 ms apart, which allows about 39 * 50 = 1950 ms before the step fails.
        for (int tries = 0; tries < 40 && differing != 0; ++tries) {
            if (tries > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_TRUE(grabber->grab(source, copy));
            differing = test::differingPixels(copy, reference);
        }
        ASSERT_EQ(copy.size(), reference.size());
        EXPECT_EQ(differing, 0) << "step " << window.step();
        if (i == 0) {
            keepPicture(copy, "wayland_share_copy.png");
            keepPicture(reference, "wayland_share_grim.png");
        }
    }
    // A part of it, and a part that reaches off the screen (black there).
    QImage reference, part;
    ASSERT_TRUE(test::grimShot(reference));
    ASSERT_TRUE(grabber->grab(QRect(100, 50, 300, 200), part));
    EXPECT_EQ(test::differingPixels(part, reference.copy(100, 50, 300, 200)), 0);
    // The area runs to x 1299 and y 739 on a 1280 by 720 screen. Its pixel (10, 10) is screen
    // pixel (1210, 710), still inside, while (90, 30) would be (1290, 730), past both edges.
    ASSERT_TRUE(grabber->grab(QRect(1200, 700, 100, 40), part));
    EXPECT_EQ(part.pixel(10, 10), reference.pixel(1210, 710));
    EXPECT_EQ(part.pixel(90, 30), 0xFF000000u);
}

TEST(ScreenShareWayland, TheShareEndsAndTheGrabberThenCopiesNothing) {
    NEED_WAYLAND_SESSION();
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    std::shared_ptr<ScreenShare> share = test::shareOutput(window);
    ASSERT_TRUE(share);
    std::unique_ptr<ScreenGrabber> grabber = makeScreenGrabber();
    QImage copy;
    EXPECT_TRUE(grabber->grab(QRect(0, 0, 64, 64), copy));
    // Both references have to go, the local one and the one held as current. The grabber was made
    // while the share was alive and must notice the end by itself.
    share.reset();
    setCurrentScreenShare(nullptr);
    EXPECT_FALSE(grabber->grab(QRect(0, 0, 64, 64), copy));
    EXPECT_TRUE(grabber->screenRect().isEmpty());
    // Without pointer data and without input devices the pointer is unknown.
    QPoint p;
    EXPECT_FALSE(pointerPosition(p));
    CursorImage cursor;
    EXPECT_FALSE(screenCursor().currentCursor(cursor));
}

TEST(ScreenShareWayland, ASecondShareWithTheTokenOfTheFirstIsGranted) {
    NEED_WAYLAND_SESSION();
    ShareGuard guard;
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    QString token;
    ASSERT_TRUE(test::shareOutput(window, &token));
    // The desktop keeps the choice for the next share.
    EXPECT_FALSE(token.isEmpty());
    // The first share is dropped before the second request, so only the token links the two.
    setCurrentScreenShare(nullptr);
    std::shared_ptr<PortalConnection> portal = PortalConnection::open();
    ASSERT_TRUE(portal);
    ScreenShareRequest request;
    request.restoreToken = token;
    request.timeoutMs = 20000;
    const ScreenShareResult again = test::openShareAndWait(portal, request);
    ASSERT_TRUE(again.share) << again.error.toStdString();
    // Changes the screen so that there is something new for the second stream to deliver.
    ASSERT_TRUE(window.next());
    EXPECT_TRUE(again.share->waitForPicture(5000));
    // The offer is a set of bits; other source types may be present beside the monitor.
    EXPECT_EQ(again.offer.sourceTypes & kShareMonitor, kShareMonitor);
}

TEST(ScreenshotPortalWayland, StillShotMatchesGrim) {
    NEED_WAYLAND_SESSION();
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.next());
    QImage reference;
    const Result<QImage> shot = portalScreenshot();
    ASSERT_TRUE(shot) << shot.message();
    // The window is not advanced between the two shots, so they can be required to match in every
    // pixel.
    ASSERT_TRUE(test::grimShot(reference));
    EXPECT_EQ(shot->format(), QImage::Format_ARGB32);
    EXPECT_EQ(test::differingPixels(*shot, reference), 0);
}

TEST(HotkeysWayland, WithoutTheGlobalShortcutsPortalThereAreNone) {
    NEED_WAYLAND_SESSION();
    // Debian 12's portal (1.16) has no GlobalShortcuts interface.
    std::unique_ptr<Hotkeys> hotkeys = makeHotkeys();
    EXPECT_EQ(hotkeys->registerHotkey(1, 0x70, 0), HotkeyStatus::Unavailable);
    EXPECT_EQ(hotkeys->probe(0x70, 0), HotkeyStatus::Unavailable);
}

TEST(InputHookWayland, WithoutReadableInputDevicesThereAreNoClicks) {
    NEED_WAYLAND_SESSION();
    const InputDeviceAccess access = inputDeviceAccess(inputDevices());
    // With a readable pointing device the hook could install, and the expectation below would not
    // hold.
    if (access.clicks())
        GTEST_SKIP() << "this machine lets the test read a pointing device";
    std::unique_ptr<InputHook> hook = makeInputHook();
    EXPECT_EQ(hook->install(false, [](const InputEvent&) {}), InputHookStatus::Unavailable);
    EXPECT_FALSE(hook->isInstalled());
}

} // namespace
} // namespace sc
