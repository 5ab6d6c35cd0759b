// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/takeshot_recorder.h"

#include "common/bitmap.h"
#include "common/compressed_bitmap.h"
#include "common/cursor_file.h"
#include "common/program_settings.h"
#include "common/vocabulary.h"
#include "platform/audio_capture.h"
#include "platform/foreign_caret.h"
#include "platform/hotkeys.h"
#include "platform/input_hook.h"
#include "platform/input_state.h"
#include "platform/monotonic_clock.h"
#include "platform/pointer_position.h"
#include "platform/screen_grabber.h"
#include "platform/virtual_keys.h"
#include "platform/window_list.h"
#include "recording/cursor_recorder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace sc {

namespace {

// Thread messages of the recorder.
enum MessageId : int {
    // Zero is also the id of a default-made ThreadMessage, so a message counts only when the queue
    // says that it delivered one.
    kQuit = 0,
    kPause = 1124,
    kResume = 1125,
    kShoot = 1126,     // a = kind, b = delay (ms)
    kMouseShot = 1127, // a = click kind, b = x, c = y (screen)
    kDelayedShot = 1128,
};

// How long the controller waits for its threads.
constexpr int kStartWaitMs = 500;
// Longer than the start wait, because the shot thread may first take and write a waiting full shot
// before it answers a pause.
constexpr int kPauseWaitMs = 2000;
// Bounds how long the thread that reports a click is held. When it runs out, the mouse thread
// still finishes the shot by itself.
constexpr int kMouseShotWaitMs = 200;

// Thresholds of the shot thread.
constexpr int64_t kPartialDelayMs = 40;
// These limits are compared with "greater than", so a stamp of 1000 is due at 1041 and not at
// 1040.
constexpr int64_t kDelayedShotMs = 200;
constexpr int64_t kSettleCheckMs = 900;
constexpr int64_t kSettleLimitMs = 7000;
// How often a busy pointer is looked at while a shot waits for it.
constexpr int64_t kBusyPollMs = 50;
// A full shot needs more than this many changed pixels.
constexpr int64_t kFullShotTolerance = 16;

constexpr size_t kMaxElementNameChars = 255;

// Holds only while monotonicMs() counts from the same zero as steady_clock; with another base each
// deadline would be off by the difference.
std::chrono::steady_clock::time_point clockPoint(int64_t ms) {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

struct ThreadMessage {
    int id = kQuit;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
};

// The message queue of one worker thread. A quit message is queued behind
// the others, so everything posted before it is still handled.
class MessageQueue {
public:
    // False once quit is queued, which keeps the quit message the last one. Callers use the answer
    // to avoid waiting for a reply that cannot come.
    bool post(const ThreadMessage& message) {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return false;
            m_messages.push_back(message);
        }
        m_wake.notify_all();
        return true;
    }

    // May be called again without effect; quitAndJoin() relies on that, as it runs at shutdown and
    // again in the destructor. The flag takes effect at once and ends a sleep(), while the message
    // waits its turn.
    void postQuit() {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            m_quit = true;
            m_messages.push_back({kQuit});
        }
        m_wake.notify_all();
    }

    void wait(ThreadMessage& message) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_messages.empty(); });
        message = m_messages.front();
        m_messages.pop_front();
    }

    // False when nothing came before the deadline (monotonic ms).
    bool waitUntil(ThreadMessage& message, int64_t deadlineMs) {
        std::unique_lock lock(m_mutex);
        // A deadline already past still delivers a queued message, because the predicate is tested
        // before the time-out is reported.
        if (!m_wake.wait_until(lock, clockPoint(deadlineMs),
                               [this] { return !m_messages.empty(); }))
            return false;
        message = m_messages.front();
        m_messages.pop_front();
        return true;
    }

    // Sleeps, cut short when the thread is told to quit.
    void sleep(int64_t ms) {
        if (ms <= 0)
            return;
        std::unique_lock lock(m_mutex);
        // The predicate looks at the quit flag alone, so a newly posted message does not shorten
        // the sleep. After postQuit() each sleep returns at once, and the remaining shots are
        // handled without their delays.
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_quit; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<ThreadMessage> m_messages;
    bool m_quit = false;
};

// An event that stays signalled until it is reset.
class ManualResetEvent {
public:
    void set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_wake.notify_all();
    }
    void reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    // Leaves the event set; the waiting side resets it. A set() that came before the wait is
    // therefore not lost.
    bool waitUntil(int64_t deadlineMs) {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_until(lock, clockPoint(deadlineMs), [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_set = false;
};

// Waits for both events within one limit; resets them when both came.
void waitAndReset(ManualResetEvent& a, ManualResetEvent& b, int timeoutMs) {
    // One deadline serves both waits, so they do not add up: with 500 ms, if the first event takes
    // 300, the second has 200 left.
    const int64_t deadline = monotonicMs() + timeoutMs;
    if (a.waitUntil(deadline) && b.waitUntil(deadline)) {
        a.reset();
        b.reset();
    }
}

// The first maxChars characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on
        // the first byte of the character after the last allowed one, so no sequence is split. For
        // "aéb" and 2 characters, "b" at byte 3 is the third start, and the first 3 bytes are
        // returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
            return text.substr(0, i);
    }
    return text;
}

// The low byte is the key, the rest are modifier flags. Modifiers the shortcut names must be held,
// while extra ones do not prevent a match: Ctrl+F2 also matches Ctrl+Shift+F2. A shortcut with key
// 0 matches nothing.
bool shortcutMatches(uint16_t shortcut, uint16_t key, bool shift, bool ctrl, bool alt) {
    const uint16_t shortcutKey = shortcut & 0xFF;
    return shortcutKey != 0 && shortcutKey == key && (!(shortcut & kScShift) || shift) &&
           (!(shortcut & kScCtrl) || ctrl) && (!(shortcut & kScAlt) || alt);
}

// Keys that end a step of the demonstration rather than type text.
bool isSpecialKey(uint16_t key, bool ctrl, bool alt) {
    // Shift alone does not make a key special, so capital letters still count as typed text.
    return ctrl || alt || key == vk::Tab || key == vk::Return ||
           (key >= vk::Prior && key <= vk::Home) || key == vk::Snapshot ||
           (key >= vk::F1 && key <= vk::F24) || key == vk::Escape;
}

int hotkeyModifiers(uint16_t shortcut) {
    return (shortcut & kScShift ? kHotKeyShift : 0) | (shortcut & kScCtrl ? kHotKeyControl : 0) |
           (shortcut & kScAlt ? kHotKeyAlt : 0);
}

int64_t packPoint(QPoint p) {
    // Going through uint32_t keeps a negative y from spreading its sign bits over the x half: (-1,
    // 5) becomes 0xFFFFFFFF00000005.
    return int64_t(uint32_t(p.x())) << 32 | uint32_t(p.y());
}

QPoint unpackPoint(int64_t packed) {
    // The way back from packPoint(): the shift is done unsigned, and the int32_t casts restore
    // negative coordinates, as on a screen left of the main one.
    return QPoint(int32_t(uint32_t(uint64_t(packed) >> 32)), int32_t(uint32_t(packed)));
}

// The desktop a take uses when none is passed in. Both worker threads call it at the same time
// without a common lock: the shot thread grabs, checks for a busy pointer and asks for the caret,
// the mouse thread asks for the pointer picture, window and element. The busy shapes are not
// changed after construction, and the grabber is touched by grab() alone.
class PlatformTakeShotDesktop final : public TakeShotDesktop {
public:
    PlatformTakeShotDesktop() {
        for (StandardCursor shape :
             {StandardCursor::HourGlass, StandardCursor::SQLWait, StandardCursor::AppStart}) {
            QImage picture;
            int hotX = 0, hotY = 0;
            // A shape that cannot be drawn is left out. With none at all, isPointerBusy() answers
            // false and shots do not wait for the pointer.
            if (screenCursorToBitmap32(shape, picture, hotX, hotY))
                m_busyShapes.push_back(picture);
        }
    }

    bool grab(const QRect& rect, QImage& image) override {
        // Made at the first grab, hence on the shot thread, which is the one that uses it.
        if (!m_grabber)
            m_grabber = makeScreenGrabber();
        return m_grabber->grab(rect, image);
    }

    bool pointerImage(QImage& picture, int& hotX, int& hotY) override {
        return captureScreenCursor(picture, hotX, hotY);
    }

    bool isPointerBusy() override {
        if (m_busyShapes.empty())
            return false;
        QImage picture;
        int hotX = 0, hotY = 0;
        // An unreadable pointer counts as not busy, so that it cannot hold a shot back. Otherwise
        // the pointer is known by its picture: it must equal one of the stored shapes in full.
        if (!captureScreenCursor(picture, hotX, hotY))
            return false;
        return std::any_of(m_busyShapes.begin(), m_busyShapes.end(),
                           [&](const QImage& shape) { return shape == picture; });
    }

    bool foregroundWindowRect(QRect& rect) override {
        const NativeWindow window = windowList().activeWindow();
        return window && windowList().windowFrameRect(window, rect);
    }

    bool elementAt(QPoint point, AccessibleElement& element) override {
        return accessibility().elementAt(point, element, 300);
    }

    bool caretPosition(QPoint& position) override { return getForeignCaretPos(position); }

    bool pointerPosition(QPoint& position) override { return sc::pointerPosition(position); }

private:
    std::vector<QImage> m_busyShapes;
    std::unique_ptr<ScreenGrabber> m_grabber;
};

} // namespace

// What the controller and both threads share. listMutex guards the list and
// the stop-click places across each step that reads and appends, so that the
// two threads never interleave inside one; the rest is fixed while the
// threads run.
struct TTSShared {
    std::filesystem::path folder;
    // In screen coordinates. Click and caret positions in the records are relative to its top left
    // corner.
    QRect capture;
    std::unique_ptr<TakeShotDesktop> desktop;
    // Points into the recorder that owns this struct, and is not owned here.
    const TTSRec::Callbacks* callbacks = nullptr;
    std::shared_ptr<TakeClock> clock;
    std::mutex listMutex;
    // Places are counted from 1, and file names are built from the place a record is about to
    // take. Counting and adding must therefore happen under one hold of listMutex.
    TShotList list;
    // Places of cursor shots on the control that stops the recording.
    std::vector<int> stopClicks;
    // Atomic because both threads write their files, and count failures, without holding
    // listMutex.
    std::atomic<int> failedWrites{0};

    // Milliseconds into the take, pauses not counted.
    int32_t elapsedMs() const { return int32_t(clock->elapsedMs(monotonicUs())); }

    // A failed write does not remove the record from the list; it shows in the count alone.
    void save(const QImage& picture, const std::filesystem::path& file) {
        if (!saveCompressedBitmap(picture, file))
            ++failedWrites;
    }

    // Gives the last record of a kind the mark (called with listMutex held).
    void markLast(uint8_t kind, uint8_t mark) {
        // Searches from the newest record backwards. When the list is empty or has no record of
        // the kind, nothing is marked.
        for (int place = list.count(); place >= 1; --place) {
            bool found = false;
            list.update(place, [&](TShotRecord& record) {
                if (record.kind == kind) {
                    record.mark = mark;
                    found = true;
                }
            });
            if (found)
                return;
        }
    }
};

// Takes the full and partial screen shots. Requests come as messages; those that must wait become
// time stamps, which run() checks after each message or time-out. Apart from the queue and the
// ready event, its state belongs to the worker thread, so it needs no lock; what it shares with
// the mouse thread is in TTSShared.
class TTSShotThread {
public:
    explicit TTSShotThread(TTSShared& shared) : m_shared(shared) {}
    ~TTSShotThread() { quitAndJoin(); }

    void start() {
        m_thread = std::thread([this] { run(); });
    }
    // Blocks until the messages already queued are handled, including their file writes.
    void quitAndJoin() {
        m_queue.postQuit();
        // Not joinable when the thread could not be started or an earlier call has joined it.
        if (m_thread.joinable())
            m_thread.join();
    }
    MessageQueue& queue() { return m_queue; }
    ManualResetEvent& ready() { return m_ready; }

private:
    // A file to be written once the list lock is released. Either the picture is saved, or, when
    // copyFrom is set, that file is copied.
    struct PendingWrite {
        std::filesystem::path file;
        QImage picture;
        std::filesystem::path copyFrom;
    };

    int32_t elapsed() const { return m_shared.elapsedMs(); }
    bool anyTimer() const { return m_settle || m_partial || m_delayed; }

    // The earliest moment at which a timer can be due. The extra millisecond matches the "greater
    // than" tests in run(); without it the thread would wake just too early and go round again. A
    // pending settle also wakes the thread every 50 ms to look at the pointer.
    int64_t nextDeadline(int64_t now) const {
        int64_t deadline = INT64_MAX;
        if (m_partial)
            deadline = std::min(deadline, *m_partial + kPartialDelayMs + 1);
        if (m_delayed)
            deadline = std::min(deadline, *m_delayed + kDelayedShotMs + 1);
        if (m_settle)
            deadline = std::min({deadline, now + kBusyPollMs, *m_settle + kSettleLimitMs + 1});
        return deadline;
    }

    void run() {
        m_ready.set();
        for (;;) {
            // After a time-out this still holds the default id, kQuit, so `have` must be tested
            // before the id is read.
            ThreadMessage message;
            bool have = true;
            // With a timer pending, wait only until it is due.
            if (anyTimer())
                have = m_queue.waitUntil(message, nextDeadline(monotonicMs()));
            else
                m_queue.wait(message);
            if (have) {
                // Leaves the loop instead of returning, so that a full shot still waiting is taken
                // below.
                if (message.id == kQuit)
                    break;
                handle(message);
            }
            if (m_paused)
                continue;
            if (m_settle) {
                // Due after the limit, or when the pointer is normal at two
                // checks 900 ms apart.
                bool due = monotonicMs() - *m_settle > kSettleLimitMs;
                if (!due && !m_shared.desktop->isPointerBusy()) {
                    // Messages stay queued during this pause. If the pointer is busy again
                    // afterwards, the stamp is kept, so the 7000 ms limit goes on counting from
                    // the original request.
                    m_queue.sleep(kSettleCheckMs);
                    due = !m_shared.desktop->isPointerBusy();
                }
                if (due) {
                    takeShot(kShotFull);
                    m_settle.reset();
                }
            }
            if (m_partial && monotonicMs() - *m_partial > kPartialDelayMs) {
                // Each typed key renews the stamp, so keys that follow each other within 40 ms end
                // up in one partial shot.
                takeShot(kShotPiece);
                m_partial.reset();
            }
            if (m_delayed && monotonicMs() - *m_delayed > kDelayedShotMs) {
                takeShot(kShotFull);
                // The full shot just taken also serves a shot that was waiting for the pointer.
                m_settle.reset();
                m_delayed.reset();
            }
        }
        if (!m_paused && (m_settle || m_delayed))
            takeShot(kShotFull);
    }

    void handle(const ThreadMessage& message) {
        switch (message.id) {
        case kPause:
            // takeShot() does not look at this flag, so a waiting full shot is still taken. The
            // ready event comes after it, which lets setPaused() stop the clock with that shot
            // already timed.
            m_paused = true;
            if (m_settle || m_delayed)
                takeShot(kShotFull);
            m_settle.reset();
            m_partial.reset();
            m_delayed.reset();
            m_ready.set();
            break;
        case kResume:
            m_paused = false;
            m_ready.set();
            break;
        case kShoot: {
            if (m_paused)
                break;
            const int delay = int(message.b);
            // The delay runs on this thread, so later requests queue up behind it and the shots
            // keep their order.
            m_queue.sleep(delay);
            if (message.a == kShotFull) {
                // A full shot covers what a pending partial or delayed one would have shown.
                m_partial.reset();
                m_delayed.reset();
                // A busy pointer means the application is still working:
                // the shot waits until it settles.
                if (delay >= 1 && m_shared.desktop->isPointerBusy()) {
                    // Another delayed request while the pointer is busy sets a new stamp and so
                    // starts the limit afresh. Requests without delay, such as hotkeys and special
                    // keys, skip the pointer check.
                    m_settle = monotonicMs();
                } else {
                    takeShot(kShotFull);
                    m_settle.reset();
                }
            } else if (message.a == kShotPiece) {
                // Typing has begun while a full shot waited. It is taken first, so that the pieces
                // have an up-to-date picture to build on.
                if (m_settle)
                    takeShot(kShotFull);
                m_partial = monotonicMs();
                m_settle.reset();
            }
            break;
        }
        case kDelayedShot:
            if (!m_paused)
                m_delayed = monotonicMs();
            break;
        default:
            break;
        }
    }

    void takeShot(int kind) {
        // A failed grab drops the shot: no record, no callback, and the previous picture stays the
        // one to compare with.
        if (!m_shared.desktop->grab(m_shared.capture, m_current))
            return;
        bool changed = true;
        // The first shot has nothing to compare with. A full shot after partial ones is also kept
        // unchecked: the previous picture already shows the typed text, so it would look unchanged
        // although no full shot contains that text.
        if (m_lastFull >= 0 && !(kind == kShotFull && m_partials > 0))
            changed =
                !sameBitmaps(m_current, m_previous, kind == kShotFull ? kFullShotTolerance : 0);
        if (!changed) {
            std::swap(m_previous, m_current);
            return;
        }
        // Called without the list lock. Once this point is reached, shotStored follows at the end,
        // so a display switched on here can be switched off there.
        if (m_shared.callbacks->shotStarting)
            m_shared.callbacks->shotStarting();
        // Filled under the lock and worked off after it, so that the mouse thread does not wait
        // for the disk.
        std::vector<PendingWrite> writes;
        {
            std::lock_guard lock(m_shared.listMutex);
            TShotList& list = m_shared.list;
            const int number = list.count() + 1;
            if (kind == kShotFull) {
                m_partials = 0;
                auto record = std::make_unique<TShotRecord>();
                record->kind = kShotFull;
                record->fileName = m_shared.folder / shotSceneFileName(number);
                record->mark = 0;
                record->time = elapsed();
                m_lastFull = number;
                // QImage shares its pixels on copying, so queuing the picture costs little.
                writes.push_back({record->fileName, m_current, {}});
                list.add(std::move(record));
                ++m_fullShots;
            } else if (kind == kShotPiece) {
                // Typing after a click: the pieces must follow a full shot
                // taken after that click, so the last full shot is repeated.
                int lastKind = -1;
                list.update(list.count(), [&](TShotRecord& last) { lastKind = last.kind; });
                // Needed for the first partial shot after a full one alone. With a full shot at
                // place 1 and a click at place 2, a copy of scene 1 is added at place 3, and the
                // pieces are then named after 3.
                if (lastKind != -1 && m_partials == 0 && m_lastFull >= 0 && lastKind != kShotFull) {
                    auto record = std::make_unique<TShotRecord>();
                    record->kind = kShotFull;
                    record->fileName = m_shared.folder / shotSceneFileName(number);
                    record->time = elapsed();
                    // The source file was already dealt with: this thread finishes the writes of
                    // one shot before it begins the next.
                    writes.push_back(
                        {record->fileName, {}, m_shared.folder / shotSceneFileName(m_lastFull)});
                    list.add(std::move(record));
                    // Must be set before takePartialShot(), which names the pieces after it.
                    m_lastFull = number;
                    ++m_fullShots;
                }
                QPoint caret;
                if (!m_shared.desktop->caretPosition(caret))
                    caret = QPoint(0, 0);
                takePartialShot(caret - m_shared.capture.topLeft(), writes);
            }
        }
        for (const PendingWrite& write : writes) {
            if (!write.copyFrom.empty()) {
                std::error_code error;
                // Overwrites, since a file with the same number may remain in the folder and would
                // otherwise make the copy fail.
                std::filesystem::copy_file(write.copyFrom, write.file,
                                           std::filesystem::copy_options::overwrite_existing,
                                           error);
                if (error)
                    ++m_shared.failedWrites;
            } else {
                m_shared.save(write.picture, write.file);
            }
        }
        writes.clear();
        // The picture just stored becomes the one the next shot is compared with.
        std::swap(m_previous, m_current);
        if (m_shared.callbacks->shotStored)
            m_shared.callbacks->shotStored(kind, m_fullShots);
    }

    // Called with the list locked.
    void takePartialShot(QPoint caret, std::vector<PendingWrite>& writes) {
        // Pieces are changes to a full shot, so without one there is nothing to attach them to.
        if (m_lastFull < 0)
            return;
        ++m_partials;
        int piece = 0;
        // Rows that changed in separate places become separate records with the same partial
        // number, their pieces counted from 1.
        for (const auto& [first, last] : changedRowBands(m_current, m_previous)) {
            ++piece;
            auto record = std::make_unique<TShotRecord>();
            record->kind = kShotPiece;
            // A piece uses the position fields in its own way: x is the number of the partial
            // shot, y the first row of the strip, and the hot spot is the caret.
            record->x = m_partials;
            record->y = first;
            record->hotX = caret.x();
            record->hotY = caret.y();
            record->fileName = m_shared.folder / shotPieceFileName(m_lastFull, m_partials, piece);
            record->time = elapsed();
            // The band includes both ends, so rows 10 to 14 give a strip 5 rows high over the full
            // width.
            writes.push_back({record->fileName,
                              m_current.copy(0, first, m_current.width(), last - first + 1),
                              {}});
            m_shared.list.add(std::move(record));
        }
    }

    TTSShared& m_shared;
    MessageQueue m_queue;
    ManualResetEvent m_ready;
    std::thread m_thread;
    // The worker's own flag, changed by messages, so requests queued before a pause are still
    // handled as running.
    bool m_paused = false;
    // Timers as monotonic ticks: settle (a busy pointer), partial (typing),
    // delayed (a look again later).
    std::optional<int64_t> m_settle, m_partial, m_delayed;
    QImage m_current;
    QImage m_previous;
    // Includes full shots repeated for typing, and is the count passed to shotStored.
    int m_fullShots = 0;
    // List number of the last full shot; -1 before the first.
    int m_lastFull = -1;
    // Partial shots since the last full shot.
    int m_partials = 0;
};

// Records the pointer at clicks. The record is added first, so that it gets its place in the list
// before later shots; window and element are filled in afterwards, as asking for them can take
// time. Each mouse shot message sets the done event, even when nothing is recorded, because the
// sender waits for it.
class TTSMouseThread {
public:
    // Starts with a fresh bitmap, so there is a picture to save even if the first pointer capture
    // fails.
    explicit TTSMouseThread(TTSShared& shared)
        : m_shared(shared), m_pointer(newBitmap(kCursorPictureSide, kCursorPictureSide)) {}
    ~TTSMouseThread() { quitAndJoin(); }

    void start() {
        m_thread = std::thread([this] { run(); });
    }
    void quitAndJoin() {
        m_queue.postQuit();
        if (m_thread.joinable())
            m_thread.join();
    }
    MessageQueue& queue() { return m_queue; }
    ManualResetEvent& ready() { return m_ready; }
    ManualResetEvent& done() { return m_done; }

private:
    void run() {
        m_ready.set();
        for (;;) {
            ThreadMessage message;
            m_queue.wait(message);
            switch (message.id) {
            case kQuit:
                return;
            case kPause:
                m_paused = true;
                m_ready.set();
                break;
            case kResume:
                m_paused = false;
                m_ready.set();
                break;
            case kMouseShot:
                if (m_paused)
                    m_done.set();
                else
                    mouseShot(uint8_t(message.a), QPoint(int(message.b), int(message.c)));
                break;
            default:
                break;
            }
        }
    }

    void mouseShot(uint8_t clickKind, QPoint point) {
        const QRect& capture = m_shared.capture;
        // Clicks outside the recorded area leave no record, but the waiting sender must still be
        // released.
        if (!capture.contains(point)) {
            m_done.set();
            return;
        }
        int place = 0;
        std::filesystem::path file;
        {
            std::lock_guard lock(m_shared.listMutex);
            QImage picture;
            int hotX = 0, hotY = 0;
            // When the pointer cannot be read, the picture and hot spot of the previous click are
            // used again.
            if (m_shared.desktop->pointerImage(picture, hotX, hotY)) {
                m_pointer = picture;
                m_hotX = hotX;
                m_hotY = hotY;
            }
            auto record = std::make_unique<TShotRecord>();
            record->kind = kShotCursor;
            file = m_shared.folder / shotCursorFileName(m_shared.list.count() + 1);
            record->fileName = file;
            // Relative to the recorded area: with its left edge at 100, a click at 130 is stored
            // as 30.
            record->x = point.x() - capture.left();
            record->y = point.y() - capture.top();
            record->mark = clickKind;
            record->hotX = m_hotX;
            record->hotY = m_hotY;
            record->time = m_shared.elapsedMs();
            place = m_shared.list.add(std::move(record));
        }
        QRect window;
        // Asked without the lock, so the shot thread can go on adding records meanwhile.
        const PixelRect windowRect = m_shared.desktop->foregroundWindowRect(window)
                                         ? clipToCaptureRect(window, capture)
                                         : PixelRect{};
        AccessibleElement element;
        // Clears whatever a failed lookup may have filled in, so the record gets empty element
        // data.
        if (!m_shared.desktop->elementAt(point, element))
            element = AccessibleElement{};
        // A click counts as a stop click when the callback recognises the place or when the
        // element's name contains the tray icon's hint. trimStopShots() later cuts the take there.
        const bool stopClick =
            (m_shared.callbacks->isStopControl && m_shared.callbacks->isStopControl(point)) ||
            element.name.find(kTrayIconHint) != std::string::npos;
        {
            // The element data goes into this thread's own record, wherever
            // the shot thread has appended meanwhile.
            std::lock_guard lock(m_shared.listMutex);
            // The place is still right, because records are only appended while the threads run.
            m_shared.list.update(place, [&](TShotRecord& record) {
                record.windowRect = windowRect;
                record.elementRect = clipToCaptureRect(element.location, capture);
                record.elementName = firstCharacters(element.name, kMaxElementNameChars);
                record.role = normaliseRecordedRole(element.role, element.state);
                record.state = element.state;
            });
            if (stopClick)
                m_shared.stopClicks.push_back(place);
        }
        // Comes after the window and element have been read but before the file is written, so the
        // sender is not held up by the disk.
        m_done.set();
        m_shared.save(m_pointer, file);
    }

    TTSShared& m_shared;
    MessageQueue m_queue;
    ManualResetEvent m_ready;
    ManualResetEvent m_done;
    std::thread m_thread;
    bool m_paused = false;
    QImage m_pointer;
    int m_hotX = 0;
    int m_hotY = 0;
};

std::unique_ptr<TakeShotDesktop> makeTakeShotDesktop() {
    return std::make_unique<PlatformTakeShotDesktop>();
}

std::vector<std::pair<int, int>> changedRowBands(const QImage& current, const QImage& previous) {
    std::vector<std::pair<int, int>> bands;
    const int height = current.height();
    // An empty picture has no bands; pictures of different size cannot be compared by row and
    // count as changed throughout.
    if (height <= 0)
        return bands;
    if (current.size() != previous.size()) {
        bands.emplace_back(0, height - 1);
        return bands;
    }
    int row = 0;
    while (row < height) {
        if (sameBitmapRow(current, previous, row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < height && !sameBitmapRow(current, previous, row))
            ++row;
        // A band that ends before the bottom takes in the unchanged row after it. With 10 rows of
        // which 3 and 4 differ, the band is 3 to 5 and the search goes on at 6.
        bands.emplace_back(first, row < height ? row : height - 1);
        ++row;
    }
    return bands;
}

// The values are copied here, so later changes to the settings do not reach a take made from these
// options.
TakeShotOptions TakeShotOptions::fromSettings(const TProgramSettings& settings) {
    TakeShotOptions options;
    options.autoRecording = settings.autoRecording();
    options.recordKeystrokes = settings.recordKeystrokes();
    options.cameraSound = settings.cameraSound();
    options.recordNarration = settings.recordMicrophone();
    options.recordSystemSound = settings.recordSystemSound();
    options.takeShotHotkey = settings.takeShotHotkey();
    options.pauseHotkey = settings.pauseHotkey();
    options.startStopHotkey = settings.recordHotkey();
    return options;
}

TTSRec::TTSRec(std::string folder, QRect captureRect, TakeShotOptions options,
               std::unique_ptr<TakeShotDesktop> desktop, std::unique_ptr<Hotkeys> hotkeys,
               std::unique_ptr<InputHook> hook)
    : m_shared(std::make_unique<TTSShared>()), m_options(options),
      m_hotkeys(hotkeys ? std::move(hotkeys) : makeHotkeys()),
      m_hook(hook ? std::move(hook) : makeInputHook()) {
    // Desktop, hotkeys and hook may be passed in; a null one is replaced by the platform's own.
    m_shared->folder = std::move(folder);
    m_shared->capture = captureRect;
    m_shared->desktop = desktop ? std::move(desktop) : makeTakeShotDesktop();
    m_shared->callbacks = &m_callbacks;
}

TTSRec::~TTSRec() {
    // Cleared first, so that events still arriving are ignored. Then the input is released, and
    // the threads are joined last. Nothing is imported here; that is done by stop().
    m_recording = false;
    releaseInput();
    shutDownThreads();
}

void TTSRec::setCallbacks(Callbacks callbacks) {
    // To be called before the take starts, since the worker threads read the callbacks without a
    // lock.
    m_callbacks = std::move(callbacks);
}

int TTSRec::failedWrites() const {
    return m_shared->failedWrites;
}

Status TTSRec::prepare() {
    if (m_prepared)
        return {};
    const uint16_t shortcut = m_options.takeShotHotkey;
    // Set before the hotkey is registered, so that the first press already finds its handler.
    m_hotkeys->setCallback([this](int id) { handleHotkey(id); });
    if (m_hotkeys->registerHotkey(kTakeShotHotkeyId, shortcut & 0xFF, hotkeyModifiers(shortcut)) !=
        HotkeyStatus::Registered) {
        m_hotkeys->unregisterHotkey(kTakeShotHotkeyId);
        return {ErrorKind::Failed,
                "The hotkey(" + shortCutToDisplayText(shortcut) +
                    ") is not available.\n\nYou can either try another hotkey or close the "
                    "application which is using it."};
    }
    // Without the mouse and keyboard an automatic take would record nothing
    // but hotkey shots, so it does not start.
    if (m_options.autoRecording &&
        m_hook->install(m_options.recordKeystrokes, [this](const InputEvent& event) {
            handleHookEvent(event);
        }) != InputHookStatus::Installed) {
        // Gives the hotkey back, so a failed prepare() leaves nothing taken.
        m_hotkeys->unregisterHotkey(kTakeShotHotkeyId);
        return {ErrorKind::Unsupported,
                "Mouse clicks and key presses cannot be recorded on this desktop."};
    }
    m_prepared = true;
    return {};
}

void TTSRec::releaseInput() {
    m_hook->remove();
    m_hotkeys->unregisterAll();
    // Another take with this recorder needs prepare() again.
    m_prepared = false;
}

Status TTSRec::start(std::shared_ptr<TakeClock> clock) {
    // Start, pause and stop exclude each other through this lock. Requests from input events do
    // not take it; they use m_threadsMutex.
    std::lock_guard control(m_control);
    if (m_recording || m_shotThread)
        return {ErrorKind::Failed, {}};
    {
        std::lock_guard lock(m_shared->listMutex);
        // Drops records left from an earlier take, so that places start again at 1.
        m_shared->list.take();
        m_shared->stopClicks.clear();
    }
    m_shared->failedWrites = 0;
    m_shared->clock = clock ? std::move(clock) : std::make_shared<TakeClock>();
    // A clock that already runs is not restarted, so shot times stay in line with whatever else is
    // timed by it.
    if (!m_shared->clock->started())
        m_shared->clock->start(monotonicUs());
    try {
        // Held inside the try block, so it is released before the handler calls shutDownThreads(),
        // which takes the same lock.
        std::lock_guard lock(m_threadsMutex);
        m_mouseThread = std::make_unique<TTSMouseThread>(*m_shared);
        m_shotThread = std::make_unique<TTSShotThread>(*m_shared);
        m_mouseThread->start();
        m_shotThread->start();
    } catch (const std::system_error&) {
        shutDownThreads();
        return {ErrorKind::Failed, "The recording threads cannot be started."};
    }
    waitAndReset(m_mouseThread->ready(), m_shotThread->ready(), kStartWaitMs);
    m_paused = false;
    // Set once the threads have answered or the wait is over; input events before this are
    // ignored.
    m_recording = true;
    const QRect& capture = m_shared->capture;
    // A take opens with a pointer record at the centre of the area and a full shot. For an area
    // from 100 with a width of 800, the centre is x = 500. stop() leaves these first two records
    // out of its checks.
    requestMouseShot(kShotClickNone, QPoint(capture.left() + capture.width() / 2,
                                            capture.top() + capture.height() / 2));
    requestShot(kShotFull, 90);
    return {};
}

void TTSRec::setPaused(bool paused) {
    std::lock_guard control(m_control);
    if (!m_recording || paused == m_paused || !m_shotThread || !m_mouseThread)
        return;
    if (paused) {
        // Set before the threads are told, so that hook events ask for no more shots.
        m_paused = true;
        // Both posts are made whatever the first one answers; the wait makes sense only when both
        // threads will reply.
        const bool posted = m_mouseThread->queue().post({kPause});
        if (m_shotThread->queue().post({kPause}) && posted)
            waitAndReset(m_mouseThread->ready(), m_shotThread->ready(), kPauseWaitMs);
        // Stopped last, so a shot taken while pausing is timed before the pause.
        m_shared->clock->pause(monotonicUs());
    } else {
        // Runs again before the threads do, so their first records get times after the pause.
        m_shared->clock->resume(monotonicUs());
        const bool posted = m_shotThread->queue().post({kResume});
        if (m_mouseThread->queue().post({kResume}) && posted)
            waitAndReset(m_mouseThread->ready(), m_shotThread->ready(), kPauseWaitMs);
        m_paused = false;
        // Shows what changed on the screen during the pause.
        requestShot(kShotFull, 90);
    }
}

void TTSRec::shutDownThreads() {
    // Held while the threads go, so that a request from the hook's or the
    // hotkeys' thread never meets a half-destroyed thread.
    std::lock_guard lock(m_threadsMutex);
    if (m_mouseThread)
        m_mouseThread->quitAndJoin();
    if (m_shotThread)
        m_shotThread->quitAndJoin();
    m_mouseThread.reset();
    m_shotThread.reset();
}

bool TTSRec::stop() {
    std::lock_guard control(m_control);
    // The thread exists from start() until the take is stopped, so a second stop answers false and
    // imports nothing.
    if (!m_shotThread)
        return false;
    m_recording = false;
    // A pause that is still on counts as paused time.
    if (m_paused) {
        // Closes the pause, so that its duration is left out of the length read below.
        m_shared->clock->resume(monotonicUs());
        m_paused = false;
    }
    releaseInput();
    // Once both threads are joined, the list can be read without its lock and the queued writes
    // are done.
    shutDownThreads();

    TShotRecords records = m_shared->list.take();
    m_length = m_shared->elapsedMs();
    // The take must last beyond its full shots: with a length of 5000 and a shot at 5200, it
    // becomes 5800.
    for (size_t i = 2; i < records.size(); ++i)
        if (records[i]->kind == kShotFull && records[i]->time > m_length)
            m_length = records[i]->time + 600;
    if (m_options.autoRecording)
        trimStopShots(records);
    m_shared->stopClicks.clear();
    // False as well when no import callback is set.
    return m_callbacks.import && m_callbacks.import(records, m_length);
}

void TTSRec::trimStopShots(TShotRecords& records) {
    // The last click on the stop control from the third record on; it and
    // everything after it go, files too.
    int from = 0;
    for (int place : m_shared->stopClicks)
        if (place >= 3 && place <= int(records.size()))
            from = std::max(from, place);
    if (from == 0)
        return;
    // Goes from the last record down to the stop click: with 8 records and the click at place 6,
    // the indexes are 7, 6 and 5. The take's length thus ends up as the time of the earliest full
    // shot removed.
    for (size_t k = records.size(); k-- > size_t(from - 1);) {
        if (records[k]->kind == kShotFull)
            m_length = records[k]->time;
        // A file that is missing or cannot be removed does not stop the trimming.
        std::error_code ignored;
        std::filesystem::remove(records[k]->fileName, ignored);
    }
    records.erase(records.begin() + (from - 1), records.end());
}

void TTSRec::handleHookEvent(const InputEvent& event) {
    const QPoint point(event.x, event.y);
    // Kept even while paused or before recording, as handleHotkey() falls back on it.
    m_lastPointer = packPoint(point);
    if (!m_recording || m_paused || !m_options.autoRecording)
        return;
    switch (event.kind) {
    case InputEventKind::LeftDown:
        // Waits briefly for the mouse thread, so the pointer and the element are normally read
        // before the click takes effect.
        requestMouseShot(kShotClickLeft, point);
        break;
    case InputEventKind::LeftUp:
    case InputEventKind::RightUp:
        requestShot(kShotFull, 90);
        break;
    case InputEventKind::LeftDoubleClick: {
        std::lock_guard lock(m_shared->listMutex);
        // A double click gets no record of its own; it marks the pointer record made last.
        m_shared->markLast(kShotCursor, kShotMarkDoubleClick);
        break;
    }
    case InputEventKind::RightDown:
        requestMouseShot(kShotClickOther, point);
        break;
    case InputEventKind::KeyDown: {
        const bool shift = event.modifiers & kInputShift;
        const bool ctrl = event.modifiers & kInputControl;
        const bool alt = event.modifiers & kInputAlt;
        // The recording's own hotkeys are no part of the demonstration.
        for (uint16_t shortcut :
             {m_options.takeShotHotkey, m_options.pauseHotkey, m_options.startStopHotkey})
            if (shortcutMatches(shortcut, event.key, shift, ctrl, alt))
                return;
        if (isSpecialKey(event.key, ctrl, alt)) {
            {
                // The mark goes to the full shot before the key press, and the new shot then shows
                // the result. The lock is released before requestShot() takes the other one.
                std::lock_guard lock(m_shared->listMutex);
                m_shared->markLast(kShotFull, kShotMarkSpecialKey);
            }
            requestShot(kShotFull, 0);
        } else {
            requestShot(kShotPiece, 0);
        }
        break;
    }
    case InputEventKind::Wheel:
        // Turning the wheel with Ctrl or Alt held asks for no shot.
        if (!(event.modifiers & (kInputControl | kInputAlt)))
            requestShot(kShotFull, 200);
        break;
    case InputEventKind::MiddleUp:
        if (!(event.modifiers & kInputAlt)) {
            requestMouseShot(kShotClickNone, point);
            requestShot(kShotFull, 90);
        }
        break;
    default:
        break;
    }
}

void TTSRec::handleHotkey(int id) {
    // A pause is not checked here; the paused threads drop the requests themselves.
    if (!m_recording || id != kTakeShotHotkeyId)
        return;
    QPoint point;
    if (!m_shared->desktop->pointerPosition(point)) {
        const int64_t last = m_lastPointer;
        const QRect& capture = m_shared->capture;
        // INT64_MIN means that no pointer event has been seen. As a point it would be x =
        // -2147483648, y = 0, which no real screen has. The centre of the area is used then.
        point = last != INT64_MIN ? unpackPoint(last)
                                  : QPoint(capture.left() + capture.width() / 2,
                                           capture.top() + capture.height() / 2);
    }
    requestMouseShot(kShotClickNone, point);
    requestShot(kShotFull, 0);
}

void TTSRec::requestDelayedShot() {
    // Keeps the shot thread from being destroyed between the check and the post.
    std::lock_guard lock(m_threadsMutex);
    if (m_recording && m_shotThread)
        m_shotThread->queue().post({kDelayedShot});
}

void TTSRec::handleShotStarting() {
    if (m_callbacks.icon)
        m_callbacks.icon(1);
}

void TTSRec::handleShotDone(int kind, int fullShots) {
    if (kind == kShotFull) {
        // The shutter is silent while narration or system sound is recorded, since it could be
        // heard in the take.
        if (!m_options.recordNarration && !m_options.recordSystemSound && m_options.cameraSound &&
            m_callbacks.shutter)
            m_callbacks.shutter();
        if (m_callbacks.icon)
            m_callbacks.icon(0);
        if (m_callbacks.text)
            m_callbacks.text(std::to_string(fullShots) + " shots");
    } else if (kind == kShotPiece) {
        if (m_callbacks.icon)
            m_callbacks.icon(0);
    }
}

void TTSRec::requestShot(int kind, int delayMs) {
    std::lock_guard lock(m_threadsMutex);
    if (m_shotThread)
        m_shotThread->queue().post({kShoot, kind & 0x7F, delayMs});
}

void TTSRec::requestMouseShot(int clickKind, QPoint point) {
    std::lock_guard lock(m_threadsMutex);
    if (!m_mouseThread)
        return;
    // After quit no answer would come, so returning here saves the whole wait.
    if (!m_mouseThread->queue().post({kMouseShot, clickKind & 0xFF, point.x(), point.y()}))
        return;
    ManualResetEvent& done = m_mouseThread->done();
    // The lock is still held during this wait, so shutDownThreads() cannot destroy the event while
    // it is in use.
    if (done.waitUntil(monotonicMs() + kMouseShotWaitMs))
        done.reset();
}

} // namespace sc
