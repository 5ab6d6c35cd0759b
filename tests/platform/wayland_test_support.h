// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the tests that run inside the Wayland session of
// tests/tools/with_wayland.sh: the changing test window, grim's copies of
// the output and a screen share of it.
#pragma once

#include "platform/screen_share.h"

#include <QImage>
#include <QRect>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sc::test {

// True inside the private session of tests/tools/with_wayland.sh (never on
// a developer's own desktop, whose screen the tests would share).
bool inWaylandSession();

// A program of the test with its input and output joined to pipes.
class PipedChild {
public:
    PipedChild() = default;
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    // `environment` entries ("NAME=value") are added to this process's.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& environment = {});
    // The next line of its output without the line end; empty at the end.
    std::string readLine();
    bool writeLine(const std::string& line);
    void stop();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
};

// The full-screen window whose picture changes on command
// (tests/platform/changing_window.cpp), a native Wayland client.
class ChangingWindow {
public:
    bool start();
    // Shows the next picture and waits until it is on the screen.
    bool next();
    QSize size() const { return m_size; }
    int step() const { return m_step; }

private:
    PipedChild m_child;
    QSize m_size;
    int m_step = 0;
};

// grim's copy of the whole output (opaque Format_ARGB32).
bool grimShot(QImage& image);

// A share of the output through the desktop portal, installed as the
// current one; nullptr (with a test failure) when the portal refused. The
// desktop sends the first picture once the screen changes: the window shows
// its next picture for that.
std::shared_ptr<ScreenShare> shareOutput(ChangingWindow& window, QString* restoreToken = nullptr);

// Asks the portal for a share and waits for its answer.
ScreenShareResult openShareAndWait(const std::shared_ptr<PortalConnection>& portal,
                                   const ScreenShareRequest& request);

// The number of pixels in which two pictures of the same size differ (all
// of them when the sizes differ).
int64_t differingPixels(const QImage& a, const QImage& b);

} // namespace sc::test
