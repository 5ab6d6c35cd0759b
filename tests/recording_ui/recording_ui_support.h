// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object, hotkeys that the test fires itself and a
// recorder that only counts what the capture window asks of it.

#include "platform/hotkeys.h"
#include "recording/ui/capture_window.h"

#include <QApplication>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace sc::test {

// The one application of the binary: the off-screen platform unless an X
// session of its own was given (with_xvfb.sh sets SC_XVFB_SESSION).
inline QApplication& application() {
    if (!qEnvironmentVariableIsSet("SC_XVFB_SESSION") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_recording_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Keys another program holds, shared by every FakeHotkeys of a test.
struct HotkeyDesk {
    std::set<std::pair<uint16_t, int>> heldElsewhere;
    // What each object registered: id -> key, modifiers.
    std::map<int, std::pair<uint16_t, int>> registered;
    Hotkeys::Callback callback;
    int probes = 0;

    // Fires the registered hotkey with that key, as the desktop would.
    bool press(uint16_t key, int modifiers = 0) {
        for (auto& [id, km] : registered)
            if (km == std::make_pair(key, modifiers) && callback) {
                callback(id);
                return true;
            }
        return false;
    }
};

class FakeHotkeys : public Hotkeys {
public:
    explicit FakeHotkeys(std::shared_ptr<HotkeyDesk> desk) : m_desk(std::move(desk)) {}
    void setCallback(Callback callback) override { m_desk->callback = std::move(callback); }
    HotkeyStatus registerHotkey(int id, uint16_t key, int modifiers) override {
        if (m_desk->heldElsewhere.count({key, modifiers}))
            return HotkeyStatus::InUse;
        m_desk->registered[id] = {key, modifiers};
        return HotkeyStatus::Registered;
    }
    void unregisterHotkey(int id) override { m_desk->registered.erase(id); }
    void unregisterAll() override { m_desk->registered.clear(); }
    HotkeyStatus probe(uint16_t key, int modifiers) override {
        ++m_desk->probes;
        return m_desk->heldElsewhere.count({key, modifiers}) ? HotkeyStatus::InUse
                                                             : HotkeyStatus::Registered;
    }

private:
    std::shared_ptr<HotkeyDesk> m_desk;
};

// Counts the calls of the capture window.
struct RecorderLog {
    int created = 0;
    int prepared = 0;
    int started = 0;
    int stopped = 0;
    int pauses = 0;
    int resumes = 0;
    bool prepareFails = false;
    bool stopAnswer = true;
    QRect area;
};

class FakeRecorder : public CaptureRecorder {
public:
    explicit FakeRecorder(RecorderLog& log) : m_log(log) {}
    Status prepare() override {
        ++m_log.prepared;
        return answer(!m_log.prepareFails);
    }
    Status start(std::shared_ptr<TakeClock>) override {
        ++m_log.started;
        return {};
    }
    void setPaused(bool paused) override { ++(paused ? m_log.pauses : m_log.resumes); }
    Status stop() override {
        ++m_log.stopped;
        return answer(m_log.stopAnswer);
    }

private:
    Status answer(bool ok) const {
        return ok ? Status() : Status(ErrorKind::Failed, m_log.prepareFails ? "no hook" : "");
    }

    RecorderLog& m_log;
};

} // namespace sc::test
