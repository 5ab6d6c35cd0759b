// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input_state.h"

#include <QRect>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sc {

class WindowList;

// Follows the foreground window while the capture frame snaps to it: tells
// once for each window that comes to the front, and again whenever its
// frame changes. Nothing is told before the capture window itself was in
// front once (so the window that was active when the frame opened is not
// taken), and the capture window, hidden, minimised and tiny windows (at
// most 270 wide and under 71 high) are never told. The callback runs on the
// follower's own thread: hand it to the GUI thread.
class TActiveWindowThread {
public:
    using Callback = std::function<void(NativeWindow window, const QRect& frame)>;
    static constexpr int kPollMs = 100;

    TActiveWindowThread(NativeWindow captureWindow, Callback callback,
                        WindowList* windows = nullptr);
    ~TActiveWindowThread();
    TActiveWindowThread(const TActiveWindowThread&) = delete;
    TActiveWindowThread& operator=(const TActiveWindowThread&) = delete;

    void start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // One look at the foreground window (what the thread does every poll).
    void pollOnce();

private:
    void run();

    NativeWindow m_captureWindow;
    Callback m_callback;
    WindowList* m_windows;
    bool m_armed = false;
    NativeWindow m_followed = 0;
    QRect m_lastRect;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

} // namespace sc
