// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/window_list.h"
#include "x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <unistd.h>

using namespace sc;
using sc::test::TestWindow;
using sc::test::waitUntil;

namespace {

// Reads a window's 32-bit property from the test's own connection.
std::vector<long> cardinals(Display* dpy, Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads at most 16 values from the start of the property. A missing property or one of another
    // type still returns Success but with no items, so callers get an empty vector in both cases.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 16, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits, hence the
        // cast to long rather than to a 32-bit type.
        if (format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

// The client area of a window in screen coordinates, as X reports it.
QRect clientRect(Display* dpy, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Translating the window's own origin to the root gives screen coordinates in either
    // case.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

// A window managed by the window manager, with a title and our process id.
std::unique_ptr<TestWindow> managedWindow(int x, int y, const std::string& title) {
    auto window = std::make_unique<TestWindow>(x, y, 300, 200, false);
    if (!window->display())
        return nullptr;
    // The title and process id are set before show(), so they are in place when the window manager
    // first handles the window.
    window->setProperty("_NET_WM_NAME", "UTF8_STRING", 8, title.data(), int(title.size()));
    const long pid = getpid();
    window->setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    if (!window->show())
        return nullptr;
    // Managed once the window manager has put its frame extents on it.
    if (!waitUntil([&] {
            return cardinals(window->display(), window->window(), "_NET_FRAME_EXTENTS", XA_CARDINAL)
                       .size() == 4;
        }))
        return nullptr;
    return window;
}

// Gives each test its own X11 window list. Outside the private session SetUp skips before a list
// is made, and the test body does not run.
class WindowListX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inPrivateSession())
            GTEST_SKIP() << "needs the private X session";
        m_list = makeX11WindowList();
        ASSERT_TRUE(m_list);
    }
    std::unique_ptr<WindowList> m_list;
};

} // namespace

TEST_F(WindowListX11, FrameOfAManagedWindowHoldsItsDecorations) {
    // The bytes C3 AA are one UTF-8 letter, so the title check below fails if the list decodes the
    // name byte by byte.
    const std::string title = "Fen\xC3\xAAtre de test";
    auto window = managedWindow(400, 300, title);
    ASSERT_TRUE(window);
    Display* dpy = window->display();
    const std::vector<long> extents =
        cardinals(dpy, window->window(), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    ASSERT_EQ(extents.size(), 4u);
    // The extents come in the order left, right, top, bottom, so index 2 is the height of the
    // title bar.
    EXPECT_GT(extents[2], 0) << "the window manager draws a title bar";
    const QRect client = clientRect(dpy, window->window());
    // The frame is the client area grown by the extents. With extents 1, 1, 20, 1, a 300x200
    // client gives a frame of 302x221 that starts 1 pixel further left and 20 higher.
    const QRect expected =
        client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));

    QRect frame;
    ASSERT_TRUE(m_list->windowFrameRect(window->window(), frame));
    EXPECT_EQ(frame, expected);

    WindowInfo info;
    ASSERT_TRUE(m_list->windowInfo(window->window(), info));
    EXPECT_EQ(info.title, QString::fromUtf8(title.c_str()));
    EXPECT_EQ(info.processId, getpid());
    EXPECT_EQ(info.frame, expected);
    EXPECT_TRUE(info.visible);
    EXPECT_FALSE(info.minimized);
    EXPECT_FALSE(info.desktopShell);

    const std::vector<NativeWindow> windows = m_list->topLevelWindows();
    // Both the list and windowAt must name the client window the test created, not a frame the
    // window manager may have put around it.
    EXPECT_NE(std::find(windows.begin(), windows.end(), window->window()), windows.end());
    EXPECT_EQ(m_list->windowAt(client.center()), window->window());
    // The title bar belongs to the window too.
    EXPECT_EQ(m_list->windowAt(QPoint(client.center().x(), client.top() - 2)), window->window());
    // An unmanaged window on top (a menu) is what lies there.
    TestWindow menu(client.center().x() - 10, client.center().y() - 10, 20, 20, true);
    // The menu is 20x20 and starts 10 pixels left of and above the centre, so it covers the point
    // that gave the managed window before.
    ASSERT_TRUE(menu.show());
    EXPECT_EQ(m_list->windowAt(client.center()), menu.window());
}

TEST_F(WindowListX11, SelfDecoratedWindowLosesItsShadow) {
    auto window = std::make_unique<TestWindow>(150, 150, 300, 200, false);
    ASSERT_TRUE(window->display());
    // No decorations from the window manager, 10 pixels of own shadow.
    const long motif[5] = {2, 0, 0, 0, 0};
    window->setProperty("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", 32, motif, 5);
    // Set before show(), like the hint above, so that the window manager finds both when it takes
    // the window over.
    const long shadow[4] = {10, 12, 8, 14}; // left, right, top, bottom
    window->setProperty("_GTK_FRAME_EXTENTS", "CARDINAL", 32, shadow, 4);
    ASSERT_TRUE(window->show());
    // The extents property is awaited even though no decorations are wanted: its arrival shows
    // that the window manager has handled the window.
    ASSERT_TRUE(waitUntil([&] {
        return cardinals(window->display(), window->window(), "_NET_FRAME_EXTENTS", XA_CARDINAL)
                   .size() == 4;
    }));
    const QRect client = clientRect(window->display(), window->window());
    QRect frame;
    ASSERT_TRUE(m_list->windowFrameRect(window->window(), frame));
    // adjusted() takes left, top, right, bottom, unlike the property's order, so 10, 12, 8, 14
    // turns into 10, 8, -12, -14. A 300x200 client shrinks to 278x178.
    EXPECT_EQ(frame, client.adjusted(10, 8, -12, -14));
    // The shadow is 10 pixels wide on the left: 12 pixels in is already the window proper, while 5
    // pixels in is still shadow and must not hit the window.
    EXPECT_EQ(m_list->windowAt(QPoint(client.left() + 12, client.center().y())), window->window());
    EXPECT_NE(m_list->windowAt(QPoint(client.left() + 5, client.center().y())), window->window());
}

TEST_F(WindowListX11, ActiveWindowWithAndWithoutTheWindowManagersWord) {
    auto window = managedWindow(500, 400, "active window test");
    ASSERT_TRUE(window);
    Display* dpy = window->display();
    // Ask the window manager to activate it, as a pager would.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->window();
    event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    // The request goes to the root window with the substructure masks because window managers
    // listen for it there.
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy, False);
    // The window manager acts on the request in its own time, so the result is polled for.
    ASSERT_TRUE(waitUntil([&] { return m_list->activeWindow() == window->window(); }));

    // Without _NET_ACTIVE_WINDOW the focus tells. The window manager may still
    // be handling the activation and write the word again at any moment, so
    // the reading counts only when the word was away before and after it.
    const auto wordAway = [&] {
        return cardinals(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW).empty();
    };
    // Kept outside the lambda so that the failure message can show the last window read.
    NativeWindow read = 0;
    EXPECT_TRUE(waitUntil([&] {
        // Each attempt deletes the property anew, and XSync has the server process the deletion
        // before the list is asked.
        XDeleteProperty(dpy, DefaultRootWindow(dpy),
                        XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False));
        XSync(dpy, False);
        // If the word is already back, the reading would say nothing about the focus, so waitUntil
        // tries again.
        if (!wordAway())
            return false;
        read = m_list->activeWindow();
        return wordAway() && read == window->window();
    })) << "read " << read << " for " << window->window();
}

TEST_F(WindowListX11, VanishedWindowIsAnError) {
    NativeWindow gone;
    {
        // Leaving this scope destroys the window and closes its connection, so gone holds an id
        // that no longer names a window.
        TestWindow window(10, 10, 50, 50, true);
        ASSERT_TRUE(window.show());
        gone = window.window();
    }
    // Distinct starting values show that a failed call leaves the caller's rectangle untouched.
    QRect frame(1, 2, 3, 4);
    EXPECT_FALSE(m_list->windowFrameRect(gone, frame));
    EXPECT_EQ(frame, QRect(1, 2, 3, 4));
    WindowInfo info;
    EXPECT_FALSE(m_list->windowInfo(gone, info));
    // 0 is X's None, which must fail like a vanished window.
    EXPECT_FALSE(m_list->windowInfo(0, info));
}

TEST(WindowList, NoneKnowsNoWindows) {
    // This list needs no X session, hence the plain TEST without the fixture. Having no active
    // window is reported as 0, and even a nonzero id gets no frame.
    auto none = makeNoneWindowList();
    QRect frame;
    EXPECT_EQ(none->activeWindow(), 0u);
    EXPECT_TRUE(none->topLevelWindows().empty());
    EXPECT_FALSE(none->windowFrameRect(1, frame));
}
