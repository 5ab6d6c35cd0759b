// SPDX-License-Identifier: GPL-3.0-or-later
// The capture window on a real X session (tests/tools/with_xvfb.sh): real
// hotkeys, the real full-motion recorder and a screen shot of the window.
#include "../platform/x11_test_support.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "platform/screen_grabber.h"
#include "platform/virtual_keys.h"
#include "platform/window_list.h"
#include "recording/recording_files.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/desktop_commands.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sc {
namespace {

// Runs the capture window against a real X server, with real hotkeys, recorders, screen grabs and
// window list. X11Take holds the settings, the target and the desktop environment, of which it
// replaces only the messages and the countdown; a test builds a TCaptureForm on these, so the
// X11Take has to outlive the form. Keys and clicks come from xdotool or a second X connection, and
// results come back through the import callbacks and the files in the temporary folder. The tests
// skip themselves outside the private session.
struct X11Take {
    X11Take() {
        test::application();
        settings.setRecordingMethod(1);
        settings.setCaptureRate(10);
        settings.setRecordMicrophone(false);
        settings.setRecordSystemSound(false);
        settings.setTrayIconWhileRecording(true);
        target.workFolder = dir.path().string() + "/";
        target.projectSize = QSize(480, 320);
        target.importFullMotion = [this](const QRect& area) {
            imported = area;
            // The import succeeds only if the recorder really left its file in the work folder, so
            // a true result() stands for a written recording.
            return std::filesystem::exists(dir.path() / "rec.sc60");
        };
        // Has to come before the three callbacks below: assigning the whole environment afterwards
        // would put the real ones back.
        env = CaptureEnvironment::desktop();
        env.tell = [this](const QString& text) { told.push_back(text); };
        env.info = [](const QString&) {};
        env.countdown = [](QWidget*) {};
    }
    test::TempDir dir;
    TProgramSettings settings;
    CaptureTarget target;
    CaptureEnvironment env;
    std::vector<QString> told;
    QRect imported;
};

// Keeps a picture of the screen round the window for the artifacts.
void keepScreenOf(const QRect& area, const std::string& name) {
    // Takes the pixels on the screen with a border of 20 on each side, so a 480 x 320 area gives
    // 520 x 360. A failed ASSERT leaves only this helper; the test is marked as failed but goes
    // on.
    auto grabber = makeScreenGrabber();
    QImage shot;
    ASSERT_TRUE(grabber->grab(area.adjusted(-20, -20, 20, 20), shot));
    QByteArray png;
    // The buffer writes the PNG into the byte array in memory, from which it is copied as the
    // artifact.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(shot.save(&buffer, "PNG"));
    test::keepArtifact(std::vector<uint8_t>(png.begin(), png.end()), name);
}

TEST(CaptureX11, StopHotkeyEndsARealTake) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session and xdotool";
    X11Take t;
    TCaptureForm form(t.settings, t.target, false, t.env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(300);
    EXPECT_TRUE(form.hotkeysRegistered());
    EXPECT_TRUE(form.mask().contains(QPoint(50, 50)));
    EXPECT_TRUE(form.panel()->isVisible());
    keepScreenOf(form.geometry(), "capture_window_setup.png");
    // Draws the widget by itself, without the screen, so the two pictures can be compared when the
    // window looks wrong.
    form.grab().save(QString::fromStdString((t.dir.path() / "grab.png").string()));
    test::keepArtifact(t.dir.path() / "grab.png", "capture_window_widget.png");

    form.startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.recording(); }, 5000));
    // At 10 frames per second this gives the recorder time for about 12 frames before the stop.
    QTest::qWait(1200);
    keepScreenOf(form.geometry(), "capture_window_recording.png");
    EXPECT_TRUE(form.statusBar()->isVisible());
    // Without a window argument xdotool uses the X test extension, so the server treats F1 as a
    // pressed key and the form's hotkey fires.
    ASSERT_EQ(test::runProgram({"xdotool", "key", "F1"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.finished(); }, 8000));
    EXPECT_TRUE(form.result());
    EXPECT_EQ(t.imported.size(), QSize(480, 320));
    EXPECT_TRUE(std::filesystem::exists(t.dir.path() / kRecCursorFile));
}

TEST(CaptureX11, HotkeyHeldByAnotherProgramIsSaidBeforeTheTake) {
    if (!test::inPrivateSession())
        GTEST_SKIP() << "needs the private X session";
    // A connection of its own makes this a different client to the server, as another program
    // would be.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode f1 = XKeysymToKeycode(other, XK_F1);
    // X allows one client to grab a given key and modifier combination on a window, so the form's
    // own request for F1 fails from here on.
    XGrabKey(other, f1, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests. Waiting for the server here makes sure the grab is in place before
    // the form opens and asks for the key.
    XSync(other, False);

    X11Take t;
    TCaptureForm form(t.settings, t.target, false, t.env);
    form.open();
    EXPECT_FALSE(form.hotkeysRegistered());
    form.startClicked();
    // Checked straight after the click, before waiting for the recorder, so the message can't have
    // come from the running take.
    ASSERT_FALSE(t.told.empty());
    EXPECT_TRUE(t.told[0].contains(QStringLiteral("F1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.recording(); }, 5000));
    // The window's own button still ends it.
    form.stopButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.finished(); }, 8000));
    XUngrabKey(other, f1, 0, DefaultRootWindow(other));
    XCloseDisplay(other);
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// Another program cannot end or drive the take by sending key events: only
// the real key reaches the hotkey.
TEST(CaptureX11, SentKeyEventsDoNotStopTheTake) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session and xdotool";
    X11Take t;
    TCaptureForm form(t.settings, t.target, false, t.env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Needed for the test to mean anything: without a working hotkey the sent events could not
    // stop the take anyway.
    ASSERT_TRUE(form.hotkeysRegistered());
    form.startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.recording(); }, 5000));

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    // Two targets with a press and a release each make four events: one pair to the root window,
    // one to the form itself.
    for (Window target : {root, Window(form.winId())}) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.display = other;
            ev.xkey.window = target;
            ev.xkey.root = root;
            ev.xkey.keycode = XKeysymToKeycode(other, XK_F1);
            ev.xkey.same_screen = True;
            // The server marks such events as sent and does not let them set off a key grab. The
            // form also has to ignore the pair that reaches its own window.
            XSendEvent(other, target, True, KeyPressMask | KeyReleaseMask, &ev);
        }
    }
    // Makes the server handle the events before the connection closes and the waiting time starts.
    XSync(other, False);
    XCloseDisplay(other);
    // Time for a wrong reaction to show, since a hotkey acts with a delay.
    QTest::qWait(700);
    EXPECT_TRUE(form.recording());
    EXPECT_FALSE(form.finished());

    // The counter-check: the same key, really pressed, does end the take, so the hotkey was
    // working all along.
    ASSERT_EQ(test::runProgram({"xdotool", "key", "F1"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.finished(); }, 8000));
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// A take-shot take on the real desktop: a click makes shots, the stop
// hotkey ends the take and the shots reach the import.
TEST(CaptureX11, TakeShotsReachTheImport) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session and xdotool";
    X11Take t;
    t.settings.setRecordingMethod(0);
    // Print Screen has no key in the test session's keymap.
    t.settings.setTakeShotHotkey(uint16_t(vk::F1 + 8) | kHotkeyCtrl);
    size_t shots = 0;
    bool imported = false;
    // Set before the form is built. The local variables it refers to are declared ahead of the
    // form and so outlive it.
    t.target.importShots = [&](const TShotRecords& list, int32_t) {
        shots = list.size();
        imported = true;
        // An empty list counts as a failed import, so result() is true only if at least one shot
        // arrived.
        return !list.empty();
    };
    TCaptureForm form(t.settings, t.target, false, t.env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.recording(); }, 5000))
        << (t.told.empty() ? std::string() : t.told.back().toStdString());
    // The click has to land inside the frame; one on the window's own controls would not be meant
    // for the desktop.
    const QPoint inside = form.getCaptureRect().center();
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", std::to_string(inside.x()),
                                std::to_string(inside.y()), "click", "1"}),
              0);
    // Leaves the click time to become a shot before the stop.
    QTest::qWait(1500);
    ASSERT_EQ(test::runProgram({"xdotool", "key", "F1"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.finished(); }, 8000));
    EXPECT_TRUE(imported);
    // A lower limit, because one click may lead to more than one shot.
    EXPECT_GE(shots, 1u);
    EXPECT_TRUE(form.result());
}

} // namespace
} // namespace sc

namespace sc {
namespace {

// "Fit To" a window of the desktop: the frame surrounds it and the window
// comes to the front.
TEST(CaptureX11, FitToBringsTheWindowToTheFront) {
    if (!test::inPrivateSession())
        GTEST_SKIP() << "needs the private X session";
    X11Take t;
    test::TestWindow other(500, 300, 420, 260, false);
    const char title[] = "Fit Target";
    // Sets the old and the newer title property, whichever the window list reads. The length
    // leaves out the closing zero: 11 bytes in the array, 10 in the title.
    other.setProperty("WM_NAME", "STRING", 8, title, int(sizeof(title) - 1));
    other.setProperty("_NET_WM_NAME", "UTF8_STRING", 8, title, int(sizeof(title) - 1));
    ASSERT_TRUE(other.show());
    TCaptureForm form(t.settings, t.target, false, t.env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    WindowList& windows = windowList();
    // The form is made active first, so the later change to the other window can only be the work
    // of the menu item.
    activateDesktopWindow(NativeWindow(form.winId()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return windows.activeWindow() == NativeWindow(form.winId()); }, 5000));

    // Announces the menu without opening it, so the form fills in the current windows and no popup
    // holds up the test.
    emit form.fitMenu()->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : form.fitMenu()->actions())
        if (a->text() == QLatin1String(title))
            item = a;
    ASSERT_NE(item, nullptr) << "the window is offered in the Fit To menu";
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return windows.activeWindow() == NativeWindow(other.window()); }, 5000))
        << "the window came to the front";
    QRect frame;
    // The expected frame is asked from the window list, since a window manager may place the
    // window or add borders that the 420 x 260 above doesn't include.
    ASSERT_TRUE(windows.windowFrameRect(NativeWindow(other.window()), frame));
    EXPECT_EQ(form.getCaptureRect(), frame);
    EXPECT_TRUE(form.isVisible());
}

} // namespace
} // namespace sc
