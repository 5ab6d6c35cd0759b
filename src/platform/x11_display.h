// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>

struct _XDisplay;

namespace sc {

// One X11 connection of this process for small queries (pointer, cursor
// image, window activation). Calls on it are serialised through lock(). X
// protocol errors on it (a window that vanished meanwhile) are recorded
// instead of ending the program.
class X11Display {
public:
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The shared connection; nullptr when no display can be opened.
    static std::shared_ptr<X11Display> shared();

    _XDisplay* display() const { return m_display; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }

    // Waits for the server to handle every request sent so far and answers
    // whether any of them failed since the last call. Call with the lock held.
    bool syncAndCheckError();

private:
    explicit X11Display(_XDisplay* display) : m_display(display) {}

    _XDisplay* m_display;
    std::mutex m_mutex;
};

} // namespace sc
