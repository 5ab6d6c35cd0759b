// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/input_hook.h"
#include "recording/mouse_thread.h"
#include "recording/recording_recovery.h"
#include "recording/take_clock.h"
#include "recording/video_thread.h"

#include <QRect>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sc {

class TTextTemplate;

// What a full-motion take uses of the desktop; desktop() gives the real
// ones, tests put in their own.
struct FullMotionDevices {
    TVideoThread::GrabberFactory grabbers;
    std::function<std::unique_ptr<InputHook>()> inputHook;
    TMouseThread::Devices mouse;

    static FullMotionDevices desktop();
};

// The full-motion recorder: records a take of the capture area into the
// working folder as the frame store "rec", the cursor file "rec.fmc" and
// the marks file "rec.mrk".
//
// Threads (each owns its data until the take ends):
// - capture: copies the area at the capture rate into a bounded queue;
// - compression: appends the queued copies to the frame store;
// - mouse: polls the pointer, takes the clicks and builds cursor and marks;
// - the input hook's listener, which only hands clicks to the mouse thread;
// - a timer that reports the elapsed time once a second.
// Frames, cursor points and clicks take their times from one take clock,
// which the sound recorders of the take can share.
//
// Start, pause and stop may be called from any thread (not from the
// recorder's own callbacks); stop always ends the take.
class TFMRec {
public:
    TFMRec(std::filesystem::path folder, bool captureLayered, QRect captureRect, int rate,
           FullMotionDevices devices = FullMotionDevices::desktop());
    ~TFMRec();
    TFMRec(const TFMRec&) = delete;
    TFMRec& operator=(const TFMRec&) = delete;

    // Defaults: the program settings' "Insert cursors" and "Auto-Mark".
    void setInsertCursors(bool on) { m_insertCursors = on; }
    void setAutoMark(bool on) { m_autoMark = on; }
    // Whether the action text templates have an action for a role group.
    void setTemplateActions(std::function<bool(int group)> f) { m_templateActions = std::move(f); }
    // Takes the answer from action text templates (which must outlive the
    // take): a group has actions when its section has keys.
    void setTextTemplates(const TTextTemplate* templates);
    // The elapsed time as "00:00:00" and the tray icon image (1 on even
    // seconds, 0 on odd ones), once a second while running, on the timer
    // thread.
    void setOnTime(std::function<void(const std::string&)> f) { m_onTime = std::move(f); }
    void setOnBlink(std::function<void(int)> f) { m_onBlink = std::move(f); }

    // Listens to the desktop's clicks (never to keys). True also when the
    // desktop offers no global input: the take then records the pointer by
    // polling only. An error when listening could not be started.
    Status installHook();
    // Creates the take's files before it begins (the file system may take
    // its time, and none of it should fall into the take). An error when
    // the files cannot be created or the folder holds a cut-off
    // take not yet recovered. Stop (or the destructor) deletes them again
    // when the take never starts.
    Status prepare();
    // Starts the threads on `clock` (a clock of its own without one),
    // preparing first when that has not been done. A clock that has not
    // started yet starts with the first copy of the screen, so the first
    // frame, the cursor and sound recorded on the same clock begin at the
    // same moment. An error as for prepare, and when the screen cannot be
    // copied.
    Status start(std::shared_ptr<TakeClock> clock = nullptr);
    void setPaused(bool paused);
    // Ends the take; when it returns "rec.sc60" with its index, "rec.fmc"
    // and "rec.mrk" are complete. An error when a file could not be
    // written; the take's logs then stay for recovery. Without a take it
    // answers the failure of the last prepare, if any.
    Status stop();

    bool isStarted() const;
    bool isPaused() const;
    VideoStats videoStats() const;
    std::shared_ptr<TakeClock> clock() const { return m_clock; }
    const QRect& captureRect() const { return m_rect; }
    int rate() const { return m_rate; }

    // Text of the elapsed-time display for a number of milliseconds.
    static std::string formatElapsed(int64_t ms);

private:
    void onInput(const InputEvent& event);
    void discardPrepared();
    void timerLoop();
    void removeHook();

    std::filesystem::path m_folder;
    QRect m_rect;
    int m_rate;
    FullMotionDevices m_devices;
    // The settings' defaults until the caller sets the program's.
    bool m_insertCursors = true;
    bool m_autoMark = false;
    std::function<bool(int)> m_templateActions;
    std::function<void(const std::string&)> m_onTime;
    std::function<void(int)> m_onBlink;

    mutable std::recursive_mutex m_control; // start, pause, stop
    std::shared_ptr<TakeClock> m_clock;
    TakeSession m_session;
    std::unique_ptr<InputHook> m_hook;
    std::unique_ptr<TVideoThread> m_video;
    std::unique_ptr<TMouseThread> m_mouse;
    bool m_prepared = false;
    bool m_started = false;
    bool m_paused = false;
    Status m_status; // of the last prepare, start or stop

    std::mutex m_mouseMutex; // the hook's listener reads m_mouse under it
    TMouseThread* m_mouseForHook = nullptr;

    std::thread m_timer;
    std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    bool m_timerStop = false;
};

} // namespace sc
