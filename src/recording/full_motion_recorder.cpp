// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/full_motion_recorder.h"

#include "common/cursor_file.h"
#include "common/program_settings.h"
#include "platform/audio_capture.h"
#include "platform/pointer_position.h"
#include "platform/screen_cursor.h"
#include "platform/window_list.h"
#include "recording/text_templates.h"

#include <chrono>
#include <cstdio>

namespace sc {

namespace {

// How long start waits for the first frame.
constexpr int kReadyWaitMs = 500;

} // namespace

// Wires the recorder to the real desktop. The mouse functions look up the platform services at
// each call, so nothing here holds on to a window or an element.
FullMotionDevices FullMotionDevices::desktop() {
    FullMotionDevices d;
    d.grabbers = [] { return makeScreenGrabber(); };
    d.inputHook = [] { return makeInputHook(); };
    d.mouse.pointerPosition = [](QPoint& p) { return pointerPosition(p); };
    // The picture is converted only when the pointer's image changed.
    struct PointerCache {
        uint64_t serial = 0;
        bool valid = false;
        QImage picture;
        int hotX = 0, hotY = 0;
    };
    // Shared, because the function that captures it may be copied, and the copies must use one
    // cache.
    auto cache = std::make_shared<PointerCache>();
    d.mouse.desktop.pointerImage = [cache](QImage& picture, int& hotX, int& hotY) {
        CursorImage image;
        if (!screenCursor().currentCursor(image))
            return false;
        if (!cache->valid || image.serial != cache->serial) {
            QImage converted;
            int hx = 0, hy = 0;
            // A failed conversion leaves the cache as it was; the unchanged serial makes the next
            // call try again.
            if (!cursorToBitmap32Alpha(image, converted, hx, hy))
                return false;
            cache->picture = converted;
            cache->hotX = hx;
            cache->hotY = hy;
            cache->serial = image.serial;
            cache->valid = true;
        }
        picture = cache->picture;
        hotX = cache->hotX;
        hotY = cache->hotY;
        return true;
    };
    d.mouse.desktop.elementAt = [](QPoint point, AccessibleElement& element) {
        return accessibility().elementAt(point, element);
    };
    d.mouse.desktop.foregroundWindow = []() -> std::optional<QRect> {
        const NativeWindow w = windowList().activeWindow();
        QRect frame;
        if (w == 0 || !windowList().windowFrameRect(w, frame))
            return std::nullopt;
        return frame;
    };
    return d;
}

// Whole seconds, rounded down: 3725999 ms gives 01:02:05. Negative times show as zero, and hours
// are not wrapped at 24.
std::string TFMRec::formatElapsed(int64_t ms) {
    if (ms < 0)
        ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60));
    return text;
}

TFMRec::TFMRec(std::filesystem::path folder, bool, QRect captureRect, int rate,
               FullMotionDevices devices)
    : m_folder(std::move(folder)), m_rect(captureRect), m_rate(rate),
      m_devices(std::move(devices)) {}

TFMRec::~TFMRec() {
    // The take ends first. removeHook() then covers a hook installed without a take, whose
    // callback still points to this object.
    stop();
    removeHook();
}

Status TFMRec::installHook() {
    std::lock_guard control(m_control);
    if (m_hook && m_hook->isInstalled())
        return {};
    m_status = Status();
    m_hook = m_devices.inputHook ? m_devices.inputHook() : nullptr;
    // Having no hook is not an error: a take can run without clicks. The same holds for an
    // unavailable one below; only a failed installation is reported.
    if (!m_hook)
        return {};
    // Keys are never listened to here.
    const InputHookStatus status =
        m_hook->install(false, [this](const InputEvent& e) { onInput(e); });
    if (status == InputHookStatus::Failed) {
        m_hook.reset();
        return m_status =
                   Status(ErrorKind::Failed, "The mouse clicks of the desktop cannot be recorded.");
    }
    if (status == InputHookStatus::Unavailable)
        m_hook.reset();
    return {};
}

void TFMRec::removeHook() {
    std::unique_ptr<InputHook> hook;
    {
        std::lock_guard control(m_control);
        // Taken out under the lock but removed after it is released, so m_control is not held
        // while the hook shuts down.
        hook = std::move(m_hook);
    }
    if (hook)
        hook->remove();
}

void TFMRec::onInput(const InputEvent& event) {
    int code;
    switch (event.kind) {
    case InputEventKind::LeftDown:
    case InputEventKind::LeftDoubleClick: // the second press of a double click
        code = kHookPress;
        break;
    case InputEventKind::LeftUp:
        code = kHookRelease;
        break;
    case InputEventKind::RightUp:
        code = kHookSecondRelease;
        break;
    default:
        // Moves are taken by polling; everything else is not recorded.
        return;
    }
    // start() sets this pointer and stop() clears it under the same lock, so an event outside a
    // take finds null and is dropped. The time is converted to microseconds, the unit of
    // monotonicUs().
    std::lock_guard lock(m_mouseMutex);
    if (m_mouseForHook)
        m_mouseForHook->forwardEvent(code, event.x, event.y, event.timeMs * 1000);
}

void TFMRec::setTextTemplates(const TTextTemplate* templates) {
    if (!templates) {
        m_templateActions = nullptr;
        return;
    }
    // The function keeps the bare pointer, so the templates must outlive each take prepared with
    // it. prepare() copies the function, so a change made later applies from the next prepare().
    m_templateActions = [templates](int group) { return templates->getItemCount(group) > 0; };
}

Status TFMRec::prepare() {
    // start() calls this while holding m_control, and stop() calls setPaused() likewise, so the
    // mutex has to be recursive.
    std::lock_guard control(m_control);
    if (m_prepared || m_started)
        return {};
    m_status = Status();
    // Also protects the division for the frame interval below: a rate of 30 gives 33 ms.
    if (m_rate <= 0)
        return m_status = Status(ErrorKind::Unsupported,
                                 "The capture rate must be at least 1 frame per second.");
    // Checked before the session begins, so that a cut-off recording in the folder is not written
    // over.
    if (holdsInterruptedRecording(m_folder))
        return m_status = Status(
                   ErrorKind::Failed,
                   "The folder holds a recording that was cut off; recover or discard it first.");
    if (Status begun = m_session.begin(m_folder, m_rect, m_rate, monotonicUs()); !begun)
        return m_status = begun;

    TCursorRecorder::Options options;
    options.captureRect = m_rect;
    options.autoMark = m_autoMark;
    options.hasTemplateActions = m_templateActions;
    m_clock = std::make_shared<TakeClock>();
    m_video = std::make_unique<TVideoThread>(m_devices.grabbers, m_folder, m_rect, 1000 / m_rate,
                                             m_clock);
    m_mouse = std::make_unique<TMouseThread>(m_folder, options, m_insertCursors, m_clock,
                                             m_devices.mouse);
    Status prepared = m_video->prepare();
    if (prepared)
        prepared = m_mouse->prepare();
    if (!prepared) {
        // Either half may have failed, so both are discarded and the session is closed; the next
        // prepare() starts from nothing.
        discardPrepared();
        return m_status = prepared;
    }
    m_prepared = true;
    return {};
}

// Undoes prepare() for a take that has not started. The threads drop their work before the objects
// go, and only then does the session end. The caller holds m_control.
void TFMRec::discardPrepared() {
    if (m_mouse)
        m_mouse->discard();
    if (m_video)
        m_video->discard();
    m_mouse.reset();
    m_video.reset();
    m_session.end();
    m_prepared = false;
}

Status TFMRec::start(std::shared_ptr<TakeClock> clock) {
    std::lock_guard control(m_control);
    if (m_started)
        return {};
    // Does nothing when the caller has already prepared; otherwise the whole preparation happens
    // here.
    if (Status prepared = prepare(); !prepared)
        return prepared;
    // The threads were made on a clock of their own; the take's shared one
    // replaces it before anything reads it.
    if (clock) {
        m_clock = std::move(clock);
        m_video->setClock(m_clock);
        m_mouse->setClock(m_clock);
    }
    // Video starts first and is given up to 500 ms to deliver a frame; the mouse thread starts
    // only when that succeeded.
    Status started = m_video->start(kReadyWaitMs);
    if (started)
        started = m_mouse->start();
    if (!started) {
        m_mouse.reset();
        m_video.reset();
        m_session.end();
        m_prepared = false;
        return m_status = started;
    }
    {
        std::lock_guard lock(m_mouseMutex);
        // Published only once the mouse thread runs, so the hook cannot reach one that has not
        // started.
        m_mouseForHook = m_mouse.get();
    }
    m_paused = false;
    // Cleared before the thread exists: a value left from the previous take would end timerLoop()
    // at once.
    m_timerStop = false;
    m_timer = std::thread([this] { timerLoop(); });
    m_started = true;
    return {};
}

void TFMRec::setPaused(bool paused) {
    std::lock_guard control(m_control);
    if (!m_started || paused == m_paused)
        return;
    m_paused = paused;
    // One time is taken for the change, and the shared clock switches before the two threads are
    // told.
    const int64_t now = monotonicUs();
    if (paused)
        m_clock->pause(now);
    else
        m_clock->resume(now);
    m_video->setPaused(paused);
    m_mouse->setPaused(paused);
    // Wakes timerLoop(), so that a resume reports the time at once instead of up to a second
    // later.
    m_timerWake.notify_all();
}

Status TFMRec::stop() {
    std::lock_guard control(m_control);
    if (!m_started) {
        // Prepared for a take that never began: nothing of it stays.
        if (m_prepared)
            discardPrepared();
        return m_status;
    }
    // A paused take is resumed first, so its pause is counted.
    setPaused(false);
    // Cleared only after setPaused(false), which does nothing when no take is running.
    m_started = false;
    {
        std::lock_guard lock(m_timerMutex);
        // Set under the timer's mutex; otherwise the wake-up could fall between the loop's check
        // and its wait and be lost for a second.
        m_timerStop = true;
    }
    m_timerWake.notify_all();
    if (m_timer.joinable()) {
        // Stopping from the timer's own callback lets the timer end by itself.
        if (m_timer.get_id() == std::this_thread::get_id())
            m_timer.detach();
        else
            m_timer.join();
    }
    {
        std::lock_guard lock(m_mouseMutex);
        // Hook events are dropped from here on. As onInput() forwards under this lock, an event on
        // its way is finished before the mouse thread stops.
        m_mouseForHook = nullptr;
    }
    if (m_hook) {
        m_hook->remove();
        m_hook.reset();
    }

    // Taken before the mouse thread stops, so the time that takes does not lengthen the video.
    const int64_t end = monotonicUs();
    const Status mouseStopped = m_mouse->stop();
    const Status videoStopped = m_video->stop(end);
    const bool mouseOk = mouseStopped.ok();
    const bool videoOk = videoStopped.ok();
    // When both fail, the video's error is the one reported.
    m_status = !videoOk ? videoStopped : mouseStopped;
    // Only a complete take gives up its session: otherwise the next start
    // finds it cut off and offers to recover it.
    if (mouseOk && videoOk)
        m_session.end();
    else
        m_session.abandon();
    return m_status;
}

bool TFMRec::isStarted() const {
    std::lock_guard control(m_control);
    return m_started;
}

bool TFMRec::isPaused() const {
    std::lock_guard control(m_control);
    return m_paused;
}

VideoStats TFMRec::videoStats() const {
    std::lock_guard control(m_control);
    // The video object outlives stop(), so the figures of the last take can be read until the next
    // prepare().
    return m_video ? m_video->stats() : VideoStats{};
}

void TFMRec::timerLoop() {
    std::unique_lock lock(m_timerMutex);
    while (!m_timerStop) {
        // The wait releases the mutex, which lets stop() set the flag. An early wake-up just
        // causes an extra report.
        m_timerWake.wait_for(lock, std::chrono::milliseconds(1000));
        if (m_timerStop)
            break;
        if (m_clock->paused())
            continue;
        const int64_t e = m_clock->elapsedMs(monotonicUs());
        // The callbacks run without the mutex, as one of them may call stop(), which locks it.
        lock.unlock();
        if (m_onTime)
            m_onTime(formatElapsed(e));
        // Changes every second: 1 in even seconds (4200 ms), 0 in odd ones (5100 ms).
        if (m_onBlink)
            m_onBlink(e / 1000 % 2 == 0 ? 1 : 0);
        lock.lock();
    }
}

} // namespace sc
