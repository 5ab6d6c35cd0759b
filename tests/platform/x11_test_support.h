// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace sc::test {

// X11 tests run against the display in DISPLAY. Those that move the pointer
// or press keys run only in the private session of tests/tools/with_xvfb.sh,
// never on a developer's desktop.
inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}
inline bool inPrivateSession() {
    const char* flag = std::getenv("SC_XVFB_SESSION");
    return haveDisplay() && flag && std::string(flag) == "1";
}

// Runs a program (found on PATH) with arguments and answers its exit code;
// -1 when it could not be started.
int runProgram(const std::vector<std::string>& argv);
bool haveProgram(const std::string& name);

// Polls until the condition holds or timeoutMs passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// A window of the test's own, on its own connection.
class TestWindow {
public:
    // An unmanaged window (the window manager neither moves nor decorates
    // it) when overrideRedirect, else a normal managed one.
    TestWindow(int x, int y, int width, int height, bool overrideRedirect);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    _XDisplay* display() const { return m_display; }
    unsigned long window() const { return m_window; }
    void setProperty(const char* name, const char* type, int format, const void* data, int count);
    // Maps the window and waits until it is shown.
    bool show();
    // Draws 0xRRGGBB pixels (width x height, rows top down) at 0, 0.
    void draw(const std::vector<uint32_t>& pixels, int width, int height);

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
};

} // namespace sc::test
