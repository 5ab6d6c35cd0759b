// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/active_window_thread.h"

#include "platform/window_list.h"

#include <chrono>

namespace sc {

// Polls the foreground window on a thread of its own and reports its frame through the callback.
// run() calls pollOnce() and then sleeps until the interval ends or stop() wakes it. The mutex
// guards just the stop flag; the follow state has no lock.
TActiveWindowThread::TActiveWindowThread(NativeWindow captureWindow, Callback callback,
                                         WindowList* windows)
    : m_captureWindow(captureWindow), m_callback(std::move(callback)),
      m_windows(windows ? windows : &windowList()) {}

TActiveWindowThread::~TActiveWindowThread() {
    stop();
}

void TActiveWindowThread::start() {
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

// Waits for a running poll to end, so it must not be called from the callback, where the thread
// would join itself.
void TActiveWindowThread::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TActiveWindowThread::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Unlocked while polling, so stop() can set the flag during a slow callback.
        lock.unlock();
        pollOnce();
        lock.lock();
        m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stop; });
    }
}

void TActiveWindowThread::pollOnce() {
    const NativeWindow fg = m_windows->activeWindow();
    if (!m_armed) {
        if (fg != 0 && fg == m_captureWindow)
            m_armed = true;
        return;
    }
    // Forgetting the frame makes a window count as new when it returns after another was in front,
    // even if it has not moved.
    if (fg != m_followed)
        m_lastRect = QRect();
    if (fg == 0 || fg == m_captureWindow)
        return;
    WindowInfo info;
    if (!m_windows->windowInfo(fg, info) || !info.visible || info.minimized)
        return;
    QRect frame;
    if (!m_windows->windowFrameRect(fg, frame) || frame.isEmpty())
        return;
    if (frame.width() <= 270 && frame.height() < 71)
        return;
    if (fg == m_followed && frame == m_lastRect)
        return;
    if (m_callback)
        m_callback(fg, frame);
    m_followed = fg;
    m_lastRect = frame;
}

} // namespace sc
