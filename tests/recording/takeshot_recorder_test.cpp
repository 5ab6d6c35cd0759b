// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/takeshot_recorder.h"

#include "../platform/accessible_window_process.h"
#include "../platform/x11_test_support.h"
#include "common/bitmap.h"
#include "common/compressed_bitmap.h"
#include "platform/foreign_caret.h"
#include "platform/hotkeys.h"
#include "platform/input_hook.h"
#include "platform/input_state.h"
#include "platform/monotonic_clock.h"
#include "platform/screen_grabber.h"
#include "platform/virtual_keys.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace sc;

namespace {

// Tests the shot recorder TTSRec, mostly on fakes for the screen, the hotkeys and the input hook.
// A test paints the fake desktop, sends an event through the fake hook, waits until the recorder
// reports a stored shot, and after stop() inspects the records that the import callback received.
// The waits matter: a shot shows the screen at the moment it is taken, so painting too early would
// put the change into the preceding shot. The last two tests run on a real X session instead.
constexpr int kScreenWidth = 400, kScreenHeight = 300;
// Records hold positions relative to this corner, so a click at screen (130, 80) is expected as
// (30, 30). The area covers x 100 to 299 and y 50 to 199.
const QRect kCapture(100, 50, 200, 150);

// A desktop whose screen, pointer and elements the test sets.
class FakeDesktop final : public TakeShotDesktop {
public:
    FakeDesktop() : m_screen(newBitmap(kScreenWidth, kScreenHeight)) {
        m_screen.fill(0xFF204060);
        m_pointer = newBitmap(32, 32);
        // Differs from the screen in size and colour, so a cursor shot cannot pass for a scene.
        m_pointer.fill(0x80FF0000);
    }

    // Fills a rectangle of the screen (screen coordinates).
    void paint(const QRect& rect, QRgb colour) {
        // The test paints while the recorder may be grabbing from another thread; the lock keeps a
        // half-painted rectangle out of a shot.
        std::lock_guard lock(m_mutex);
        // QRect::bottom() is the last row inside the rectangle, hence <=. QRect(100, 60, 3, 3)
        // fills rows 60 to 62.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                m_screen.setPixel(x, y, colour);
    }
    // The copy is detached from the screen, so later painting leaves it as it was.
    QImage captured() {
        std::lock_guard lock(m_mutex);
        return m_screen.copy(kCapture);
    }
    void setBusy(bool busy) { m_busy = busy; }
    void setElement(const AccessibleElement& element) {
        std::lock_guard lock(m_mutex);
        m_element = element;
    }
    const QImage& pointer() const { return m_pointer; }

    bool grab(const QRect& rect, QImage& image) override {
        std::lock_guard lock(m_mutex);
        image = m_screen.copy(rect);
        return true;
    }
    bool pointerImage(QImage& picture, int& hotX, int& hotY) override {
        picture = m_pointer;
        hotX = 3;
        hotY = 4;
        return true;
    }
    bool isPointerBusy() override { return m_busy; }
    bool foregroundWindowRect(QRect& rect) override {
        // Relative to the capture area this is left 10, top 10, right 110, bottom 90, with right
        // and bottom just past the window.
        rect = QRect(110, 60, 100, 80);
        return true;
    }
    bool elementAt(QPoint, AccessibleElement& element) override {
        std::lock_guard lock(m_mutex);
        // A role of -1 stands for a point without an accessible element.
        if (m_element.role == -1)
            return false;
        element = m_element;
        return true;
    }
    bool caretPosition(QPoint& position) override {
        // (50, 20) inside the capture area, which the typing pieces are expected to carry.
        position = QPoint(150, 70);
        return true;
    }
    bool pointerPosition(QPoint& position) override {
        // (70, 70) inside the capture area; the hotkey test expects its cursor shot there.
        position = QPoint(170, 120);
        return true;
    }

private:
    std::mutex m_mutex;
    QImage m_screen;
    QImage m_pointer;
    std::atomic<bool> m_busy{false};
    AccessibleElement m_element;
};

// Gives the same answer to every request and notes what it was asked for. The callback is public
// so that a test can call it as if the hotkey had been pressed.
class FakeHotkeys final : public Hotkeys {
public:
    explicit FakeHotkeys(HotkeyStatus answer) : m_answer(answer) {}
    void setCallback(Callback callback) override { callback_ = std::move(callback); }
    HotkeyStatus registerHotkey(int id, uint16_t key, int modifiers) override {
        lastKey = key;
        lastModifiers = modifiers;
        // A refused id is not held, so held shows just the hotkeys that were granted and not given
        // back.
        if (m_answer == HotkeyStatus::Registered)
            held.insert(id);
        return m_answer;
    }
    void unregisterHotkey(int id) override { held.erase(id); }
    void unregisterAll() override { held.clear(); }
    HotkeyStatus probe(uint16_t, int) override { return m_answer; }

    Callback callback_;
    std::set<int> held;
    uint16_t lastKey = 0;
    int lastModifiers = 0;

private:
    HotkeyStatus m_answer;
};

// Stands in for the system's input hook: a test plays the user through send(), which calls the
// recorder on the test's own thread.
class FakeHook final : public InputHook {
public:
    explicit FakeHook(InputHookStatus answer) : m_answer(answer) {}
    InputHookStatus install(bool withKeys, Callback callback) override {
        keys = withKeys;
        // The callback is kept only on success, so its presence is also the answer of
        // isInstalled().
        if (m_answer == InputHookStatus::Installed)
            m_callback = std::move(callback);
        return m_answer;
    }
    void remove() override { m_callback = nullptr; }
    bool isInstalled() const override { return bool(m_callback); }
    void send(InputEventKind kind, int x, int y, uint16_t key = 0, uint8_t modifiers = 0) {
        InputEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.key = key;
        event.modifiers = modifiers;
        // Events sent after remove() or a refused install go nowhere.
        if (m_callback)
            m_callback(event);
    }
    bool keys = false;

private:
    InputHookStatus m_answer;
    Callback m_callback;
};

// A recorder on the fakes, with what its callbacks and its import saw.
struct Harness {
    explicit Harness(TakeShotOptions options = {},
                     HotkeyStatus hotkeyAnswer = HotkeyStatus::Registered,
                     InputHookStatus hookAnswer = InputHookStatus::Installed) {
        auto desktopOwner = std::make_unique<FakeDesktop>();
        auto hotkeysOwner = std::make_unique<FakeHotkeys>(hotkeyAnswer);
        auto hookOwner = std::make_unique<FakeHook>(hookAnswer);
        // The raw pointers are taken before the moves below empty the owners. From then on the
        // recorder owns the fakes, so these pointers are good only while it keeps them.
        desktop = desktopOwner.get();
        hotkeys = hotkeysOwner.get();
        hook = hookOwner.get();
        recorder = std::make_unique<TTSRec>(dir.path().string(), kCapture, options,
                                            std::move(desktopOwner), std::move(hotkeysOwner),
                                            std::move(hookOwner));
        TTSRec::Callbacks callbacks;
        callbacks.shotStored = [this](int kind, int fullShots) {
            // Shots are reported while the test thread sits in waitStored, so the list needs the
            // lock.
            std::lock_guard lock(mutex);
            stored.emplace_back(kind, fullShots);
            changed.notify_all();
        };
        // One single point counts as the stop control; a click anywhere else is part of the take.
        callbacks.isStopControl = [](QPoint point) { return point == QPoint(290, 190); };
        callbacks.import = [this](const TShotRecords& list, int32_t length) {
            for (const auto& record : list) {
                // Copies the record, so the tests do not depend on the list after the callback. No
                // lock is taken, because the tests read these members after stop() has returned.
                shots.push_back(*record);
                // Noted at the time of the import, when each picture has to be on disk for its
                // reader.
                existed.push_back(std::filesystem::exists(record->fileName));
            }
            lengthMs = length;
            return true;
        };
        recorder->setCallbacks(callbacks);
    }

    // Waits until `count` shots of the kind were stored.
    bool waitStored(int kind, size_t count, int timeoutMs = 3000) {
        std::unique_lock lock(mutex);
        // Counts from the start of the take, so a second full shot is awaited with 2, not 1. The
        // predicate is checked first, which means a shot stored before the call is not missed.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return size_t(std::count_if(stored.begin(), stored.end(),
                                        [&](const auto& s) { return s.first == kind; })) >= count;
        });
    }
    size_t storedCount() {
        std::lock_guard lock(mutex);
        return stored.size();
    }
    void click(int x, int y) {
        hook->send(InputEventKind::LeftDown, x, y);
        hook->send(InputEventKind::LeftUp, x, y);
    }

    test::TempDir dir;
    FakeDesktop* desktop = nullptr;
    FakeHotkeys* hotkeys = nullptr;
    FakeHook* hook = nullptr;
    std::unique_ptr<TTSRec> recorder;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> stored;
    std::vector<TShotRecord> shots;
    std::vector<bool> existed;
    // Stays -1 if the import callback was not called.
    int32_t lengthMs = -1;
};

std::string nameOf(const TShotRecord& record) {
    return record.fileName.filename().string();
}

QImage loadCap(const std::filesystem::path& file) {
    QImage picture;
    // EXPECT, because a fatal assertion cannot be used in a function that returns a value. After a
    // failed load the caller's comparison still runs.
    EXPECT_TRUE(loadCompressedBitmap(picture, file)) << file;
    return picture;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TEST(TakeShot, ChangedRowBands) {
    struct Case {
        std::vector<int> changedRows;
        std::vector<std::pair<int, int>> bands;
    };
    // Each band ends at the first equal row after it, or at the last row.
    const Case cases[] = {
        {{}, {}},
        {{0}, {{0, 1}}},
        {{3, 4}, {{3, 5}}},
        {{9}, {{9, 9}}},
        {{0, 9}, {{0, 1}, {9, 9}}},
        {{5, 6, 7, 8, 9}, {{5, 9}}},
        {{2, 4}, {{2, 3}, {4, 5}}},
    };
    const QImage previous = newBitmap(6, 10);
    for (const Case& c : cases) {
        QImage current = previous.copy();
        // Moves the changed pixel across the columns, so a comparison that looks at part of a row
        // would fail. Row 9 changes column 3.
        for (int row : c.changedRows)
            current.setPixel(row % 6, row, 0xFFFFFFFF);
        EXPECT_EQ(changedRowBands(current, previous), c.bands);
    }
    // Pictures of unequal height give one band over the whole of the current one, here rows 0 to
    // 9.
    EXPECT_EQ(changedRowBands(newBitmap(6, 10), newBitmap(6, 4)),
              (std::vector<std::pair<int, int>>{{0, 9}}));
}

TEST(TakeShot, PrepareHoldsTheHotkeyAndTheHook) {
    {
        TakeShotOptions options;
        options.takeShotHotkey = uint16_t(vk::F1 + 4) | 0x4000 | 0x2000; // Ctrl+Shift+F5
        Harness h(options);
        ASSERT_TRUE(h.recorder->prepare());
        // The option packs key and modifiers into one number, and prepare() has to take it apart:
        // the key arrives bare, 0x4000 as kHotKeyControl and 0x2000 as kHotKeyShift.
        EXPECT_EQ(h.hotkeys->lastKey, vk::F1 + 4);
        EXPECT_EQ(h.hotkeys->lastModifiers, kHotKeyControl | kHotKeyShift);
        EXPECT_EQ(h.hotkeys->held.count(TTSRec::kTakeShotHotkeyId), 1u);
        EXPECT_TRUE(h.hook->isInstalled());
        // Key events must be asked for as well, or typing would go unseen.
        EXPECT_TRUE(h.hook->keys);
    }
    {
        Harness h({}, HotkeyStatus::InUse);
        const Status refused = h.recorder->prepare();
        EXPECT_FALSE(refused);
        // rfind with position 0 looks for the text at the very start. What stands between the two
        // checked parts is left open.
        EXPECT_EQ(refused.message().rfind("The hotkey(", 0), 0u) << refused.message();
        EXPECT_NE(refused.message().find(") is not available."), std::string::npos);
        // A refused hotkey fails the whole prepare, and no hook may stay behind.
        EXPECT_FALSE(h.hook->isInstalled());
    }
    {
        // Without the mouse and keyboard a take would record nothing.
        Harness h({}, HotkeyStatus::Registered, InputHookStatus::Unavailable);
        const Status refused = h.recorder->prepare();
        EXPECT_FALSE(refused);
        EXPECT_FALSE(refused.message().empty());
        // The fake would have granted the hotkey, so this shows that a failed prepare does not
        // keep one.
        EXPECT_TRUE(h.hotkeys->held.empty());
    }
    {
        TakeShotOptions options;
        // Without automatic recording the hook is not required, so the same refusal no longer
        // fails prepare().
        options.autoRecording = false;
        Harness h(options, HotkeyStatus::Registered, InputHookStatus::Unavailable);
        EXPECT_TRUE(h.recorder->prepare());
    }
}

TEST(TakeShot, ClicksGiveCursorShotsAndTheScreenAfterThem) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    AccessibleElement ok;
    ok.name = "OK";
    ok.role = 0; // no role counts as a push button
    ok.state = 0;
    ok.location = QRect(120, 70, 40, 20);
    h.desktop->setElement(ok);
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    // The opening shot must be stored before the paint below. Otherwise it would already show the
    // change and no second full shot would follow.
    ASSERT_TRUE(h.waitStored(kShotFull, 1));

    h.desktop->paint(QRect(120, 70, 20, 20), 0xFFFFFFFF);
    h.click(130, 80);
    ASSERT_TRUE(h.waitStored(kShotFull, 2));
    // Adds no record of its own. It raises the mark of the click before it from 1 to 3, and that
    // record keeps its point (30, 30).
    h.hook->send(InputEventKind::LeftDoubleClick, 131, 80);
    // A click that changes nothing keeps only its cursor shot; one outside
    // the capture rectangle records nothing.
    h.click(140, 90);
    h.click(20, 20);
    h.hook->send(InputEventKind::RightDown, 150, 100);
    // The last clicks should give no full shot, so there is nothing to wait for; the pause leaves
    // time for a wrong one to appear.
    sleepMs(250);
    const QImage screen = h.desktop->captured();
    ASSERT_TRUE(h.recorder->stop());

    ASSERT_EQ(h.shots.size(), 6u);
    // Records 1 and 2 open the take, 3 and 4 are the double click and the change it shows, 5 is
    // the click without a change and 6 the right click. The click at (20, 20) is missing.
    const char* names[] = {"1 cursor.cap", "2 scene.cap",  "3 cursor.cap",
                           "4 scene.cap",  "5 cursor.cap", "6 cursor.cap"};
    const uint8_t kinds[] = {1, 0, 1, 0, 1, 1};
    const uint8_t marks[] = {0, 0, 3, 0, 1, 4};
    for (size_t i = 0; i < h.shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nameOf(h.shots[i]), names[i]);
        EXPECT_EQ(h.shots[i].kind, kinds[i]);
        EXPECT_EQ(h.shots[i].mark, marks[i]);
        EXPECT_TRUE(h.existed[i]);
        if (i > 0) {
            // Equal times are allowed, since records may fall into the same millisecond.
            EXPECT_GE(h.shots[i].time, h.shots[i - 1].time);
        }
    }
    // The opening pointer record lies at the centre of the capture area.
    EXPECT_EQ(QPoint(h.shots[0].x, h.shots[0].y), QPoint(100, 75));
    const TShotRecord& click = h.shots[2];
    EXPECT_EQ(QPoint(click.x, click.y), QPoint(30, 30));
    EXPECT_EQ(QPoint(click.hotX, click.hotY), QPoint(3, 4));
    EXPECT_EQ(click.windowRect, (PixelRect{10, 10, 110, 90}));
    // The element at (120, 70), 40 by 20, moves by the corner (100, 50) to (20, 20) and ends just
    // before (60, 40).
    EXPECT_EQ(click.elementRect, (PixelRect{20, 20, 60, 40}));
    EXPECT_EQ(click.elementName, "OK");
    EXPECT_EQ(click.role, 43);
    EXPECT_EQ(click.state, 0);
    EXPECT_EQ(loadCap(h.shots[3].fileName), screen);
    EXPECT_EQ(loadCap(click.fileName), h.desktop->pointer());
    EXPECT_EQ(h.recorder->failedWrites(), 0);
    EXPECT_GE(h.lengthMs, h.shots.back().time);
}

TEST(TakeShot, TypingGivesBandsAfterARepeatedFullShot) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    ASSERT_TRUE(h.waitStored(kShotFull, 1));
    h.click(140, 90); // no change: only the cursor shot
    sleepMs(150);

    h.desktop->paint(QRect(100, 60, 3, 3), 0xFFFFFF00); // rows 10..12
    h.desktop->paint(QRect(150, 90, 1, 2), 0xFFFFFF00); // rows 40..41
    // A plain key leads to pieces, one for each band of changed rows, instead of a full shot. The
    // two separate paints give two pieces.
    h.hook->send(InputEventKind::KeyDown, 0, 0, 'A');
    ASSERT_TRUE(h.waitStored(kShotPiece, 1));
    h.desktop->paint(QRect(100, 50, 1, 1), 0xFF00FF00); // row 0
    h.hook->send(InputEventKind::KeyDown, 0, 0, 'B', kInputShift);
    ASSERT_TRUE(h.waitStored(kShotPiece, 2));
    // The recording's own pause hotkey is no key of the demonstration.
    h.hook->send(InputEventKind::KeyDown, 0, 0, vk::Pause);
    sleepMs(100);
    // The opening full shot and one report each for A and B. Cursor shots, the second piece of A
    // and the repeated full shot are not reported separately.
    EXPECT_EQ(h.storedCount(), 3u);
    // A special key marks the last full shot and shoots at once, even
    // though only typing changed the screen since.
    h.hook->send(InputEventKind::KeyDown, 0, 0, vk::Return);
    // The repeated full shot was stored with the first pieces.
    ASSERT_TRUE(h.waitStored(kShotFull, 2));
    ASSERT_TRUE(h.recorder->stop());

    struct Expected {
        const char* name;
        uint8_t kind;
        uint8_t mark;
        int x, y;
    };
    // Pieces carry the number of the full shot they belong to, then the typing round and the piece
    // within it; x holds the round and y the first row. They still count as records: after scene 4
    // come three pieces, numbers 5 to 7, so the last scene is number 8. Mark 2 on scene 4 comes
    // from the Return key.
    const Expected expected[] = {
        {"1 cursor.cap", 1, 0, 100, 75},  {"2 scene.cap", 0, 0, 0, 0},
        {"3 cursor.cap", 1, 1, 40, 40},   {"4 scene.cap", 0, 2, 0, 0},
        {"4 scene 1-1.cap", 2, 0, 1, 10}, {"4 scene 1-2.cap", 2, 0, 1, 40},
        {"4 scene 2-1.cap", 2, 0, 2, 0},  {"8 scene.cap", 0, 0, 0, 0},
    };
    // Must be fatal, as the loop indexes the expected table by the number of shots.
    ASSERT_EQ(h.shots.size(), std::size(expected));
    for (size_t i = 0; i < h.shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nameOf(h.shots[i]), expected[i].name);
        EXPECT_EQ(h.shots[i].kind, expected[i].kind);
        EXPECT_EQ(h.shots[i].mark, expected[i].mark);
        EXPECT_EQ(QPoint(h.shots[i].x, h.shots[i].y), QPoint(expected[i].x, expected[i].y));
        EXPECT_TRUE(h.existed[i]);
    }
    // The repeated shot is a copy of the one before the click.
    EXPECT_EQ(test::readFile(h.shots[3].fileName), test::readFile(h.shots[1].fileName));
    // The caret at screen (150, 70), relative to the capture corner.
    EXPECT_EQ(QPoint(h.shots[4].hotX, h.shots[4].hotY), QPoint(50, 20));
    const QImage screen = h.desktop->captured();
    // A piece includes the equal row that ends its band: rows 10 to 12 changed, so rows 10 to 13
    // are stored, 4 in all. Rows 40 to 41 give 3 in the same way.
    EXPECT_EQ(loadCap(h.shots[4].fileName).size(), QSize(200, 4));
    EXPECT_EQ(loadCap(h.shots[5].fileName).size(), QSize(200, 3));
    // Row 0 changed and row 1 ends the band, so the piece is the top two rows.
    EXPECT_EQ(loadCap(h.shots[6].fileName), screen.copy(0, 0, 200, 2));
    EXPECT_EQ(loadCap(h.shots[7].fileName), screen);
}

TEST(TakeShot, BusyPointerDelaysTheShotUntilItSettles) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    // Set before the start, so even the opening full shot has to wait.
    h.desktop->setBusy(true);
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    sleepMs(400);
    EXPECT_EQ(h.storedCount(), 0u);
    // Read before the pointer turns normal, so the measured time cannot come out shorter than the
    // real wait.
    const int64_t normal = monotonicMs();
    h.desktop->setBusy(false);
    // Longer than the usual limit, because the settling alone takes most of a second.
    ASSERT_TRUE(h.waitStored(kShotFull, 1, 4000));
    // Two checks 900 ms apart must both find the pointer normal.
    EXPECT_GE(monotonicMs() - normal, 850);
    ASSERT_TRUE(h.recorder->stop());
    // The opening cursor record and the one full shot; the checks made while the pointer was busy
    // leave no records.
    ASSERT_EQ(h.shots.size(), 2u);
}

TEST(TakeShot, PausedTimeIsLeftOutAndEventsIgnored) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    // Taken before start(), so wall is at least as long as the take itself.
    const int64_t started = monotonicMs();
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    ASSERT_TRUE(h.waitStored(kShotFull, 1));
    h.recorder->setPaused(true);
    EXPECT_TRUE(h.recorder->isPaused());
    h.desktop->paint(QRect(100, 50, 50, 50), 0xFFFFFFFF);
    // Would give a cursor shot if the take were running. The count of three records at the end
    // shows that it left none.
    h.click(130, 80);
    sleepMs(500);
    EXPECT_EQ(h.storedCount(), 1u);
    // Resuming looks at the screen again.
    h.recorder->setPaused(false);
    // No event is sent after resuming, so this shot comes from the resume alone and shows what was
    // painted during the pause.
    ASSERT_TRUE(h.waitStored(kShotFull, 2));
    const int64_t wall = monotonicMs() - started;
    ASSERT_TRUE(h.recorder->stop());
    ASSERT_EQ(h.shots.size(), 3u);
    // The pause lasts at least 500 ms, and 50 ms are allowed as tolerance. If 700 ms have passed
    // on the wall clock, the shot must lie at 250 ms or earlier.
    EXPECT_LE(h.shots[2].time, wall - 450);
    EXPECT_LE(h.lengthMs, wall - 450);
}

TEST(TakeShot, HotkeyShootsAtThePointer) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    ASSERT_TRUE(h.waitStored(kShotFull, 1));
    h.desktop->paint(QRect(100, 50, 50, 50), 0xFFFFFFFF);
    // A hotkey brings no position with it, so the recorder has to ask the desktop for the pointer.
    h.hotkeys->callback_(TTSRec::kTakeShotHotkeyId);
    ASSERT_TRUE(h.waitStored(kShotFull, 2));
    ASSERT_TRUE(h.recorder->stop());
    // The two opening records, then the cursor shot and the full shot of the hotkey.
    ASSERT_EQ(h.shots.size(), 4u);
    EXPECT_EQ(h.shots[2].kind, kShotCursor);
    EXPECT_EQ(h.shots[2].mark, kShotClickNone);
    EXPECT_EQ(QPoint(h.shots[2].x, h.shots[2].y), QPoint(70, 70));
    EXPECT_EQ(h.shots[3].kind, kShotFull);
}

TEST(TakeShot, TheStopClickAndWhatFollowsAreTrimmed) {
    Harness h;
    ASSERT_TRUE(h.recorder->prepare());
    ASSERT_TRUE(test::isOk(h.recorder->start()));
    ASSERT_TRUE(h.waitStored(kShotFull, 1));
    h.desktop->paint(QRect(100, 50, 50, 50), 0xFFFFFFFF);
    h.click(130, 80);
    // Keeps the two changes apart: the blue square must not get into the shot that belongs to the
    // first click.
    ASSERT_TRUE(h.waitStored(kShotFull, 2));
    // The click on the stop control changes the screen too (a menu opens).
    h.desktop->paint(QRect(200, 150, 50, 50), 0xFF0000FF);
    h.click(290, 190);
    // The shot after the stop click is really stored first, so the test covers removing it again
    // at the stop.
    ASSERT_TRUE(h.waitStored(kShotFull, 3));
    ASSERT_TRUE(h.recorder->stop());

    // Records 5 and 6, the stop click and its scene, are gone from the list, and the checks below
    // expect their files to be gone too.
    ASSERT_EQ(h.shots.size(), 4u);
    EXPECT_EQ(nameOf(h.shots.back()), "4 scene.cap");
    EXPECT_FALSE(std::filesystem::exists(h.dir / "5 cursor.cap"));
    EXPECT_FALSE(std::filesystem::exists(h.dir / "6 scene.cap"));
    // The take ends where the first removed full shot was taken.
    EXPECT_GE(h.lengthMs, h.shots.back().time);
}

TEST(TakeShot, ShotResultsDriveTextIconAndShutter) {
    struct Case {
        bool narration;
        bool cameraSound;
        int kind;
        int shutters;
        std::vector<int> icons;
        std::string text;
    };
    // The shutter sounds for a full shot when the camera sound is on and no narration is recorded,
    // which would pick it up. A piece, kind 2, changes neither the text nor the sound, but resets
    // the icon.
    const Case cases[] = {
        {false, true, 0, 1, {0}, "3 shots"},
        {true, true, 0, 0, {0}, "3 shots"},
        {false, false, 0, 0, {0}, "3 shots"},
        {false, true, 2, 0, {0}, ""},
    };
    for (const Case& c : cases) {
        TakeShotOptions options;
        options.recordNarration = c.narration;
        options.cameraSound = c.cameraSound;
        Harness h(options);
        int shutters = 0;
        std::vector<int> icons;
        std::string text;
        TTSRec::Callbacks callbacks;
        callbacks.shutter = [&] { ++shutters; };
        callbacks.icon = [&](int image) { icons.push_back(image); };
        callbacks.text = [&](const std::string& t) { text = t; };
        // Replaces the callbacks set by Harness. The handlers are called directly without a
        // running take, so plain locals need no lock.
        h.recorder->setCallbacks(callbacks);
        h.recorder->handleShotDone(c.kind, 3);
        EXPECT_EQ(shutters, c.shutters);
        EXPECT_EQ(icons, c.icons);
        EXPECT_EQ(text, c.text);
        h.recorder->handleShotStarting();
        // Icon 1 shows while a shot is being taken; the finished shot above put back icon 0.
        EXPECT_EQ(icons.back(), 1);
    }
}

// Under the private X session: the real screen, pointer, input hook and
// hotkeys.
TEST(TakeShotX11, ClickRecordsTheScreenAndThePoint) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session and xdotool";
    const QRect capture(200, 150, 240, 180);
    auto window = std::make_unique<test::TestWindow>(220, 170, 120, 90, true);
    ASSERT_TRUE(window->display() && window->show());
    // Neighbouring pixels differ, and seeds 7 and 13 give different values everywhere but at pixel
    // 0, so a redraw changes practically the whole window.
    const auto pattern = [](uint32_t seed) {
        std::vector<uint32_t> pixels(120 * 90);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * seed) & 0xFFFFFF;
        return pixels;
    };
    window->draw(pattern(7), 120, 90);
    // Parks the pointer outside the capture area, which ends at x 439 and y 329, before the take
    // begins.
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", "600", "500"}), 0);

    test::TempDir dir;
    TakeShotOptions options;
    options.takeShotHotkey = uint16_t(vk::F1 + 8) | 0x4000; // Ctrl+F9
    // Without fakes passed in, the recorder works on the real desktop, hotkeys and hook.
    TTSRec recorder(dir.path().string(), capture, options);
    std::mutex mutex;
    std::condition_variable changed;
    int fullShots = 0;
    std::vector<TShotRecord> shots;
    TTSRec::Callbacks callbacks;
    callbacks.shotStored = [&](int kind, int) {
        std::lock_guard lock(mutex);
        // The comparison adds 1 for a full shot and 0 for other kinds.
        fullShots += kind == kShotFull;
        changed.notify_all();
    };
    callbacks.import = [&](const TShotRecords& list, int32_t) {
        for (const auto& record : list)
            shots.push_back(*record);
        return true;
    };
    recorder.setCallbacks(callbacks);
    const auto waitFull = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return fullShots >= count; });
    };
    ASSERT_TRUE(test::isOk(recorder.prepare()));
    ASSERT_TRUE(test::isOk(recorder.start()));
    ASSERT_TRUE(waitFull(1));

    // Drawn before the click, so that the screen differs from the opening shot when the recorder
    // looks again.
    window->draw(pattern(13), 120, 90);
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", "250", "200", "click", "1"}), 0);
    ASSERT_TRUE(waitFull(2));
    auto grabber = makeX11ScreenGrabber();
    ASSERT_TRUE(grabber);
    QImage screen;
    // A second grabber takes the reference while the new pattern is still showing, independently
    // of the recorder.
    ASSERT_TRUE(grabber->grab(capture, screen));
    ASSERT_TRUE(recorder.stop());

    // Starts at the second record, because the opening pointer record is a cursor shot too and
    // would be found first.
    const auto cursor = std::find_if(shots.begin() + 1, shots.end(), [](const TShotRecord& record) {
        return record.kind == kShotCursor;
    });
    ASSERT_NE(cursor, shots.end());
    EXPECT_EQ(cursor->mark, kShotClickLeft);
    // The click at (250, 200) less the capture corner (200, 150).
    EXPECT_EQ(QPoint(cursor->x, cursor->y), QPoint(50, 50));
    // Searches on from the click, so the opening full shot cannot be taken for the one that
    // follows it.
    const auto full = std::find_if(
        cursor, shots.end(), [](const TShotRecord& record) { return record.kind == kShotFull; });
    ASSERT_NE(full, shots.end());
    const QImage shot = loadCap(full->fileName);
    EXPECT_EQ(shot, screen);
    test::keepArtifact(full->fileName, "takeshot-click-scene.cap");
}

// Under the private X session with its accessibility bus: typing into the
// text field of another application gives pieces that carry the field's
// caret, relative to the capture area.
TEST(TakeShotAtspiX11, TypingRecordsTheCaretOfTheForeignField) {
    if (!test::inPrivateSession() || !test::haveProgram("xdotool"))
        GTEST_SKIP() << "needs the private X session with its accessibility bus and xdotool";
    test::AccessibleWindowProcess process;
    ASSERT_TRUE(process.start());
    QRect button, edit;
    ASSERT_TRUE(process.readControls(button, edit));
    // Clicks into the field before the take starts, so it has the focus for the typing and the
    // click is not recorded.
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", std::to_string(edit.center().x()),
                                std::to_string(edit.center().y()), "click", "1"}),
              0);
    QPoint empty;
    // The caret may become readable only some time after the click, so it is polled for up to five
    // seconds. Its place in the empty field is kept for comparison.
    ASSERT_TRUE(test::waitUntil([&] { return getForeignCaretPos(empty); }, 5000))
        << "the field's caret is readable";
    // The field with a margin of 30 left, 40 above, 60 right and 40 below, which puts its top left
    // corner at (30, 40) of the capture area.
    const QRect capture = edit.adjusted(-30, -40, 60, 40);

    test::TempDir dir;
    TakeShotOptions options;
    options.takeShotHotkey = uint16_t(vk::F1 + 8) | 0x4000; // Ctrl+F9
    TTSRec recorder(dir.path().string(), capture, options);
    std::mutex mutex;
    std::condition_variable changed;
    int fullShots = 0, pieces = 0;
    std::vector<TShotRecord> shots;
    TTSRec::Callbacks callbacks;
    callbacks.shotStored = [&](int kind, int) {
        std::lock_guard lock(mutex);
        fullShots += kind == kShotFull;
        pieces += kind == kShotPiece;
        changed.notify_all();
    };
    callbacks.import = [&](const TShotRecords& list, int32_t) {
        for (const auto& record : list)
            shots.push_back(*record);
        return true;
    };
    recorder.setCallbacks(callbacks);
    // Takes the counter by reference: a copy would not see the shots that arrive during the wait.
    const auto waitFor = [&](const int& counter, int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(8), [&] { return counter >= count; });
    };
    ASSERT_TRUE(test::isOk(recorder.prepare()));
    ASSERT_TRUE(test::isOk(recorder.start()));
    ASSERT_TRUE(waitFor(fullShots, 1));
    ASSERT_EQ(test::runProgram({"xdotool", "type", "--delay", "30", "WW"}), 0);
    // Waits for one piece, not two, since both letters may end up in the same shot. The pause
    // after it leaves time for a second one.
    ASSERT_TRUE(waitFor(pieces, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    QPoint typed;
    // Read while the field still stands as typed, to compare with the caret that the last piece
    // recorded.
    ASSERT_TRUE(getForeignCaretPos(typed));
    ASSERT_TRUE(recorder.stop());

    std::vector<TShotRecord> typing;
    for (const TShotRecord& record : shots)
        if (record.kind == kShotPiece)
            typing.push_back(record);
    ASSERT_FALSE(typing.empty());
    const TShotRecord& last = typing.back();
    // The caret after the typing, as the field reports it.
    EXPECT_EQ(QPoint(last.hotX, last.hotY), typed - capture.topLeft());
    // Makes sure the letters really reached the field; otherwise the caret comparison could hold
    // without any typing.
    EXPECT_GT(typed.x(), empty.x());
    // Every piece caret lies in the field, and the pieces keep their rows.
    for (const TShotRecord& piece : typing) {
        // Moves the field into capture coordinates, in which the pieces hold their caret.
        EXPECT_TRUE(edit.translated(-capture.topLeft()).contains(QPoint(piece.hotX, piece.hotY)))
            << piece.hotX << "," << piece.hotY;
        // In a piece x is the typing round, counted from 1, not a position.
        EXPECT_GE(piece.x, 1);
        // y is the first changed row. It may lie up to two rows above the field, but not below its
        // last row.
        EXPECT_GE(piece.y, edit.top() - capture.top() - 2);
        EXPECT_LE(piece.y, edit.bottom() - capture.top());
    }
}
