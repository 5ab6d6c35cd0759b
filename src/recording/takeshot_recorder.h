// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "platform/accessibility.h"
#include "platform/error.h"
#include "recording/recording_files.h"
#include "recording/take_clock.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sc {

class Hotkeys;
class InputHook;
class TProgramSettings;
struct InputEvent;

// Marks of take-shot records (TShotRecord::mark): a full shot after which a
// special key was pressed, and a cursor shot's click kind or a double click.
inline constexpr uint8_t kShotMarkSpecialKey = 2;
inline constexpr uint8_t kShotClickNone = 0;
inline constexpr uint8_t kShotClickLeft = 1;
inline constexpr uint8_t kShotMarkDoubleClick = 3;
inline constexpr uint8_t kShotClickOther = 4;

// The records of a take-shot recording in the order taken.
using TShotRecords = std::vector<std::unique_ptr<TShotRecord>>;

// The options a take-shot recording reads from the program's settings.
struct TakeShotOptions {
    // Shots are driven by the mouse and keyboard (else only by the hotkey).
    bool autoRecording = true;
    // Key presses are listened to at all (typing and special keys).
    bool recordKeystrokes = true;
    bool cameraSound = true;
    bool recordNarration = false;
    bool recordSystemSound = false;
    // Shortcut words: virtual key in the low byte, Shift 0x2000, Ctrl 0x4000,
    // Alt 0x8000.
    uint16_t takeShotHotkey = 0x2C;  // Print Screen
    uint16_t pauseHotkey = 0x13;     // Pause
    uint16_t startStopHotkey = 0x70; // F1

    static TakeShotOptions fromSettings(const TProgramSettings& settings);
};

// What a take-shot recording reads of the desktop. The recorder calls it from
// its shot thread and its cursor thread at once, so an implementation must be
// thread-safe; grab() is only ever called by the shot thread.
class TakeShotDesktop {
public:
    virtual ~TakeShotDesktop() = default;
    // Copies a screen area (stored format, opaque).
    virtual bool grab(const QRect& rect, QImage& image) = 0;
    // The pointer's picture and hot spot.
    virtual bool pointerImage(QImage& picture, int& hotX, int& hotY) = 0;
    // The pointer shows one of the system's busy shapes.
    virtual bool isPointerBusy() = 0;
    // The visible frame of the foreground window.
    virtual bool foregroundWindowRect(QRect& rect) = 0;
    // The element of another application under a screen point.
    virtual bool elementAt(QPoint point, AccessibleElement& element) = 0;
    // The text caret of the focused control of another application.
    virtual bool caretPosition(QPoint& position) = 0;
    // Where the pointer is.
    virtual bool pointerPosition(QPoint& position) = 0;
};

// The running desktop: screen copies, the pointer, the window list, the
// accessibility service and the caret of the platform layer.
std::unique_ptr<TakeShotDesktop> makeTakeShotDesktop();

// The bands of whole rows in which current differs from previous: each band
// runs from the first differing row to the next equal row (included), or to
// the last row. Pictures of different sizes give one band of every row.
std::vector<std::pair<int, int>> changedRowBands(const QImage& current, const QImage& previous);

class TTSShotThread;
class TTSMouseThread;
struct TTSShared;

// Records a demonstration as still shots taken when something happens: a
// click, a key, the take-shot hotkey, a resume, or a request to look again a
// moment later. A full shot is kept only when more than 16 pixels changed,
// typing is kept as bands of changed rows, and each click as a cursor shot
// with the pointer picture and the clicked element. On stop the shot list
// goes to the import callback.
//
// Threads: the shot thread takes the screen shots, the cursor thread the
// cursor shots; both append to one shot list under one lock and write their
// files outside it. The controller talks to them only through their message
// queues. Input events reach handleHookEvent on the input hook's thread and
// the hotkey on the hotkeys' thread; only this process can trigger shots.
class TTSRec {
public:
    struct Callbacks {
        // Called on the shot thread when a shot is about to be stored and
        // when it was stored: hand them to the owner's thread, which calls
        // handleShotStarting and handleShotDone there.
        std::function<void()> shotStarting;
        std::function<void(int kind, int fullShots)> shotStored;
        // Called by handleShotStarting / handleShotDone: the status text, the
        // tray icon image (1 while a shot is taken, 0 after), and the shutter
        // sound.
        std::function<void(const std::string& text)> text;
        std::function<void(int image)> icon;
        std::function<void()> shutter;
        // Called on the cursor thread for each cursor shot: whether the screen
        // point lies on a control of this program whose click stops the
        // recording (the tray icon). The last such shot and what follows it
        // are not imported; so is a shot on an element named with the tray
        // icon's hint.
        std::function<bool(QPoint point)> isStopControl;
        // Called by stop() with the shot list and the recording's length in
        // milliseconds; answers whether the import succeeded.
        std::function<bool(const TShotRecords& shots, int32_t lengthMs)> import;
    };

    // Hotkey id of the take-shot hotkey in this recorder's hotkeys.
    static constexpr int kTakeShotHotkeyId = 1;

    // folder is the working folder, the prefix of every shot file. Null
    // platform parts are replaced by the running desktop's.
    TTSRec(std::string folder, QRect captureRect, TakeShotOptions options,
           std::unique_ptr<TakeShotDesktop> desktop = nullptr,
           std::unique_ptr<Hotkeys> hotkeys = nullptr, std::unique_ptr<InputHook> hook = nullptr);
    // Ends a recording that is still running, without importing it.
    ~TTSRec();
    TTSRec(const TTSRec&) = delete;
    TTSRec& operator=(const TTSRec&) = delete;

    // Set before prepare().
    void setCallbacks(Callbacks callbacks);

    // Registers the take-shot hotkey and, with autoRecording, starts
    // listening to the mouse and keyboard. An error for the user, and
    // nothing held, when either fails.
    Status prepare();

    // Starts the threads on clock (started now unless it runs already; a
    // clock of its own without one), so that sound recorded beside the shots
    // shares their times. An error when they cannot start (or run already).
    // Start, pause and stop may be called from any thread but the
    // recorder's own callbacks.
    Status start(std::shared_ptr<TakeClock> clock = nullptr);
    void setPaused(bool paused);
    // Ends the threads, trims the click that stopped the recording and hands
    // the list to the import callback; answers the import's result (false
    // without a callback or a recording). The shot files stay for the
    // import, whatever it answers.
    bool stop();

    bool isRecording() const { return m_recording; }
    bool isPaused() const { return m_paused; }
    // The length handed to the import by the last stop().
    int32_t length() const { return m_length; }
    // Shots whose file could not be written (they stay in the list).
    int failedWrites() const;

    // An event of the input hook; ignored unless recording and not paused.
    void handleHookEvent(const InputEvent& event);
    // A hotkey of this recorder fired.
    void handleHotkey(int id);
    // Looks again 200 ms from now.
    void requestDelayedShot();
    // On the owner's thread, after shotStarting / shotStored.
    void handleShotStarting();
    void handleShotDone(int kind, int fullShots);

    // A screen shot (kind 0 full, 2 partial) after delayMs.
    void requestShot(int kind, int delayMs);
    // A cursor shot at a screen point; waits at most 200 ms for it.
    void requestMouseShot(int clickKind, QPoint point);

private:
    void shutDownThreads();
    void releaseInput();
    void trimStopShots(TShotRecords& records);

    std::unique_ptr<TTSShared> m_shared;
    TakeShotOptions m_options;
    Callbacks m_callbacks;
    std::unique_ptr<Hotkeys> m_hotkeys;
    std::unique_ptr<InputHook> m_hook;
    std::unique_ptr<TTSShotThread> m_shotThread;
    std::unique_ptr<TTSMouseThread> m_mouseThread;
    // Guards the thread objects against requests from other threads.
    std::mutex m_threadsMutex;
    std::mutex m_control; // start, pause, stop
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_paused{false};
    bool m_prepared = false;
    int32_t m_length = 0;
    // Where the pointer was at the last input event, for hotkey shots.
    std::atomic<int64_t> m_lastPointer{INT64_MIN};
};

} // namespace sc
