// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hotkeys.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sc {

namespace {

// Turns X11 key grabs on the root window into callback calls carrying the id of a registered
// hotkey. A registration becomes a keycode and modifier mask, is grabbed once for each lock-key
// state and is recorded under its id. One thread sleeps in poll on the X connection and an
// eventfd, drains queued events under m_mutex and calls back after releasing it. That mutex guards
// the connection, the registrations and the set of pressed keys; methods ending in Locked expect
// it to be held.
struct Combination {
    KeyCode keycode = 0;
    unsigned int mods = 0;
    auto operator<=>(const Combination&) const = default;
};

// Grabs go to one connection of our own, read by a thread that hands the
// presses to the callback. Calls from other threads reach the connection
// under m_mutex only.
class X11Hotkeys final : public Hotkeys {
public:
    X11Hotkeys(Display* display, int wake) : m_display(display), m_wake(wake) {
        Bool supported = False;
        // Held keys then repeat only presses, so a repeat is a press of a key
        // that never went up.
        XkbSetDetectableAutoRepeat(m_display, True, &supported);
        m_masks = readX11ModifierMasks(m_display);
        // Started last, because run() uses the connection at once and the setup above touches it
        // without m_mutex.
        m_thread = std::thread([this] { run(); });
    }

    // The flag is set before the wake, so the thread finds it when poll returns. Grabs, connection
    // and eventfd go only after the join, since run() uses them until it ends. The callback must
    // not destroy this object: the thread would join itself.
    ~X11Hotkeys() override {
        m_stop = true;
        wake();
        m_thread.join();
        unregisterAll();
        XCloseDisplay(m_display);
        close(m_wake);
    }

    void setCallback(Callback callback) override {
        std::lock_guard lock(m_callbackMutex);
        m_callback = std::move(callback);
    }

    // The id's earlier registration is dropped first, so a failed call leaves the id without a
    // hotkey. Several ids may share one combination: only the first needs a grab, and a press
    // reports them all.
    HotkeyStatus registerHotkey(int id, uint16_t key, int modifiers) override {
        std::lock_guard lock(m_mutex);
        releaseLocked(id);
        Combination combination;
        if (!combinationOf(key, modifiers, combination))
            return HotkeyStatus::Invalid;
        if (!isHeldLocked(combination)) {
            const HotkeyStatus status = grabLocked(combination);
            if (status != HotkeyStatus::Registered)
                return status;
        }
        m_registered[id] = combination;
        return HotkeyStatus::Registered;
    }

    void unregisterHotkey(int id) override {
        std::lock_guard lock(m_mutex);
        releaseLocked(id);
    }

    void unregisterAll() override {
        std::lock_guard lock(m_mutex);
        while (!m_registered.empty())
            releaseLocked(m_registered.begin()->first);
    }

    // Finds out by taking the grab and giving it back. A combination already held here is answered
    // without a trial, whose ungrab would take it from its owner.
    HotkeyStatus probe(uint16_t key, int modifiers) override {
        std::lock_guard lock(m_mutex);
        Combination combination;
        if (!combinationOf(key, modifiers, combination))
            return HotkeyStatus::Invalid;
        if (isHeldLocked(combination))
            return HotkeyStatus::Registered;
        const HotkeyStatus status = grabLocked(combination);
        if (status == HotkeyStatus::Registered)
            ungrabLocked(combination);
        return status;
    }

private:
    // Uses the connection, so callers must hold m_mutex. Fails on unknown modifier bits, on a key
    // without a keysym and on a keysym the current keyboard map lacks. Control with Shift gives 4
    // | 1 = 5.
    bool combinationOf(uint16_t key, int modifiers, Combination& combination) const {
        if (modifiers & ~(kHotKeyAlt | kHotKeyControl | kHotKeyShift))
            return false;
        const unsigned long keysym = virtualKeyToKeysym(key);
        if (keysym == 0)
            return false;
        combination.keycode = XKeysymToKeycode(m_display, keysym);
        if (combination.keycode == 0)
            return false;
        combination.mods = 0;
        if (modifiers & kHotKeyShift)
            combination.mods |= ShiftMask;
        if (modifiers & kHotKeyControl)
            combination.mods |= ControlMask;
        if (modifiers & kHotKeyAlt)
            combination.mods |= m_masks.alt;
        return true;
    }

    // The same combination with each state of Caps Lock and Num Lock.
    std::array<unsigned int, 4> lockVariants(unsigned int mods) const {
        // X compares a grab's modifiers exactly, so one grab would miss presses made while a lock
        // is on. With mods 5 and a Num Lock mask of 16, the variants are 5, 7, 21 and 23.
        return {mods, mods | LockMask, mods | m_masks.numLock, mods | LockMask | m_masks.numLock};
    }

    HotkeyStatus grabLocked(const Combination& combination) {
        const Window root = DefaultRootWindow(m_display);
        int error;
        {
            // A refused grab arrives later as an X error, so the sync has to wait for the server's
            // answers before the trap goes.
            X11ErrorTrap trap(m_display);
            for (unsigned int mods : lockVariants(combination.mods))
                XGrabKey(m_display, combination.keycode, mods, root, False, GrabModeAsync,
                         GrabModeAsync);
            error = trap.sync();
        }
        // The sync may have queued events the thread's poll will not see.
        wake();
        if (error == 0)
            return HotkeyStatus::Registered;
        // Releasing every variant frees only those we got: another client's
        // grab is not ours to release.
        ungrabLocked(combination);
        // BadAccess is the server's answer when another client already grabbed the same
        // combination.
        return error == BadAccess ? HotkeyStatus::InUse : HotkeyStatus::Invalid;
    }

    void ungrabLocked(const Combination& combination) {
        const Window root = DefaultRootWindow(m_display);
        X11ErrorTrap trap(m_display);
        for (unsigned int mods : lockVariants(combination.mods))
            XUngrabKey(m_display, combination.keycode, mods, root);
        trap.sync();
        wake();
    }

    bool isHeldLocked(const Combination& combination) const {
        for (const auto& [id, held] : m_registered) {
            if (held == combination)
                return true;
        }
        return false;
    }

    // Erasing first lets isHeldLocked see only the other ids; the grab goes with the last id that
    // uses it. An unknown id changes nothing.
    void releaseLocked(int id) {
        const auto it = m_registered.find(id);
        if (it == m_registered.end())
            return;
        const Combination combination = it->second;
        m_registered.erase(it);
        if (!isHeldLocked(combination))
            ungrabLocked(combination);
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wake, &one, sizeof one);
    }

    void run() {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_stop) {
            poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                // Reading resets the eventfd's counter, so several wakes merge into one and the
                // next poll can sleep again.
                uint64_t count;
                [[maybe_unused]] ssize_t got = read(m_wake, &count, sizeof count);
            }
            std::vector<int> fired;
            {
                std::lock_guard lock(m_mutex);
                while (XPending(m_display)) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == KeyPress || event.type == KeyRelease)
                        handleKeyLocked(event.xkey, fired);
                }
            }
            if (fired.empty())
                continue;
            // Copied, then run with neither mutex held, so the callback may itself register
            // hotkeys or replace the callback. A replaced callback can still receive the ids of
            // this round.
            Callback callback;
            {
                std::lock_guard lock(m_callbackMutex);
                callback = m_callback;
            }
            for (int id : fired) {
                if (callback)
                    callback(id);
            }
        }
    }

    void handleKeyLocked(const XKeyEvent& key, std::vector<int>& fired) {
        const KeyCode keycode = KeyCode(key.keycode);
        if (key.type == KeyRelease) {
            m_down.erase(keycode);
            return;
        }
        // A keycode already in the set is an auto-repeat and fires nothing until its release.
        if (!m_down.insert(keycode).second)
            return;
        // Drops lock and mouse button bits: with Num Lock at 16, state 21 becomes 5 and matches a
        // registered 5.
        const unsigned int mods = key.state & (ShiftMask | ControlMask | m_masks.alt);
        for (const auto& [id, combination] : m_registered) {
            if (combination.keycode == keycode && combination.mods == mods)
                fired.push_back(id);
        }
    }

    Display* m_display;
    int m_wake;
    X11ModifierMasks m_masks;
    std::mutex m_mutex;
    std::map<int, Combination> m_registered;
    std::set<KeyCode> m_down;
    std::mutex m_callbackMutex;
    Callback m_callback;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<Hotkeys> makeX11Hotkeys() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // Non-blocking, so neither a wake nor the thread's read can stall. The hotkeys object takes
    // over both handles and closes them.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Hotkeys>(display, wake);
}

} // namespace sc
