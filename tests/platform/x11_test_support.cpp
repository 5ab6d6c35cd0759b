// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs, polls conditions and manages a test window on its own X connection. The
// TestWindow constructor creates the window without mapping it, so properties can be set before
// show() maps it and waits, through waitUntil, for its first Expose. Drawing belongs after that,
// since output to an unmapped window is lost. A failed connection leaves display() null, and
// callers must check that before they use the other methods.
extern char** environ;

namespace sc::test {

int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the call. The cast just fits the
    // signature of posix_spawnp, which does not modify them.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A program killed by a signal has no exit code and gives -1, the same as one that could not
    // be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name) {
    // "command" is built into the shell, so the lookup has to go through sh.
    return runProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // The steady clock keeps the time limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TestWindow::TestWindow(int x, int y, int width, int height, bool overrideRedirect) {
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
    // show() depends on ExposureMask: without it no Expose would arrive and the wait would time
    // out.
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, unsigned(width),
                             unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    // Keep the requested place when a window manager handles the window.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(m_display, m_window, &hints);
}

TestWindow::~TestWindow() {
    // Without a connection the constructor returned before it created a window.
    if (!m_display)
        return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

void TestWindow::setProperty(const char* name, const char* type, int format, const void* data,
                             int count) {
    // The count is in items, not bytes, and for format 32 Xlib expects an array of long.
    XChangeProperty(m_display, m_window, XInternAtom(m_display, name, False),
                    XInternAtom(m_display, type, False), format, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
    XSync(m_display, False);
}

bool TestWindow::show() {
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
    return waitUntil([&] {
        // XNextEvent blocks on an empty queue, so it is called just while events are pending; this
        // keeps waitUntil's time limit in force. Other events are discarded on the way.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == Expose && event.xexpose.window == m_window)
                return true;
        }
        return false;
    });
}

void TestWindow::draw(const std::vector<uint32_t>& pixels, int width, int height) {
    Visual* visual = DefaultVisual(m_display, DefaultScreen(m_display));
    const int depth = DefaultDepth(m_display, DefaultScreen(m_display));
    XImage* image = XCreateImage(m_display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(width), unsigned(height), 32, 0);
    // Xlib worked out bytes_per_line with rows padded to 32 bits: 3 pixels of 16 bits take 8
    // bytes, not 6. The buffer comes from malloc because XDestroyImage frees it together with the
    // image.
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
    // Rows in pixels have no padding: with width 4, x = 1 and y = 2 is index 9. XPutPixel converts
    // to the image's own layout.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            XPutPixel(image, x, y, pixels[size_t(y) * width + x]);
    GC gc = XCreateGC(m_display, m_window, 0, nullptr);
    XPutImage(m_display, m_window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(m_display, gc);
    XDestroyImage(image);
    XSync(m_display, False);
}

} // namespace sc::test
