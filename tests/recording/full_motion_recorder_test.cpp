// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/full_motion_recorder.h"

#include "../platform/x11_test_support.h"
#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "desktop_take_support.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "platform/accessibility.h"
#include "platform/audio_inputs.h"
#include "platform/screen_grabber.h"
#include "recording/recording_files.h"
#include "recording/recording_recovery.h"
#include "recording/sound_recorder.h"
#include "recording/text_templates.h"
#include "recording_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace sc {
namespace {

using test::TempDir;

// Pictures whose every pixel depends on a sequence number, so each one can
// be rebuilt and compared; the first pixel holds the number.
QImage sequencePicture(int width, int height, uint32_t seq, bool noise) {
    QImage img(width, height, QImage::Format_ARGB32);
    // The C++ standard fixes the output of mt19937 for a given seed, so a test can rebuild a noise
    // picture from its number alone and compare it pixel by pixel.
    std::mt19937 rng(seq);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | (noise ? rng() & 0xFFFFFF : uint32_t(x * 3 + y) & 0xFFFF);
    }
    // The number goes in last because the loop has already written this pixel. It takes the low 24
    // bits under an opaque alpha, so readers mask with 0xFFFFFF. Without noise the other pixels
    // depend on x and y alone, for example x 10 and y 5 give 35, so this pixel is what makes two
    // such pictures differ.
    img.setPixel(0, 0, 0xFF000000u | seq);
    return img;
}

// The counter belongs to the test and is reached through a pointer, so a second grabber made by
// the same factory carries on the numbering. It must outlive the grabbers.
class SequenceGrabber final : public ScreenGrabber {
public:
    SequenceGrabber(bool noise, std::atomic<uint32_t>* counter) : m_noise(noise), m_seq(counter) {}
    QRect screenRect() override { return QRect(0, 0, 4000, 4000); }
    bool grab(const QRect& rect, QImage& image) override {
        // The position of the rectangle is ignored and its size decides the picture. The counter
        // is raised first, so a counter starting at 0 gives the first copy the number 1.
        image = sequencePicture(rect.width(), rect.height(), ++*m_seq, m_noise);
        return true;
    }
    bool usesSharedMemory() const override { return false; }

private:
    bool m_noise;
    std::atomic<uint32_t>* m_seq;
};

// Stands in for the X server's input: the test calls send(), which runs the recorder's callback on
// the test's own thread. The callback runs with the mutex held, so it must not call install(),
// remove() or send() itself, as std::mutex cannot be locked twice by one thread.
class FakeHook final : public InputHook {
public:
    InputHookStatus install(bool withKeys, Callback callback) override {
        EXPECT_FALSE(withKeys); // keys are never listened to
        std::lock_guard lock(m_mutex);
        m_callback = std::move(callback);
        return InputHookStatus::Installed;
    }
    void remove() override {
        // Taking the lock waits for a send() in progress, so once this returns no callback is
        // running and later events are dropped.
        std::lock_guard lock(m_mutex);
        m_callback = nullptr;
    }
    bool isInstalled() const override { return bool(m_callback); }
    void send(InputEventKind kind, int x, int y) {
        std::lock_guard lock(m_mutex);
        if (m_callback)
            m_callback({kind, x, y, 0, 0, monotonicUs() / 1000});
    }

private:
    std::mutex m_mutex;
    Callback m_callback;
};

// Desktop stand-ins: a picture that changes every copy, a pointer that
// the test moves, and clicks the test sends.
struct FakeDesktop {
    // The fields the test changes while a take runs are atomic, because the recorder reads them
    // from its own threads at the same time.
    std::atomic<uint32_t> seq{0};
    std::atomic<int> pointerX{150};
    std::atomic<int> pointerY{120};
    std::atomic<int> polls{0};
    // The role of the element under every point.
    std::atomic<int> elementRole{role::PushButton};
    // Not owned. It is null until the inputHook factory has run and dangles once the recorder has
    // destroyed its hook, so tests send events between installHook() and the end of the recorder.
    FakeHook* hook = nullptr;

    // The lambdas capture this desktop by address, so it has to outlive the recorder. The tests
    // declare it before the recorder for that reason, as locals are destroyed in reverse order.
    FullMotionDevices devices() {
        FullMotionDevices d;
        d.grabbers = [this] { return std::make_unique<SequenceGrabber>(false, &seq); };
        d.inputHook = [this] {
            // The raw pointer is kept before ownership passes to the caller, which leaves the test
            // a way to send clicks.
            auto h = std::make_unique<FakeHook>();
            hook = h.get();
            return h;
        };
        // The count of polls lets a test wait until the pointer has been read at its starting
        // position before moving it.
        d.mouse.pointerPosition = [this](QPoint& p) {
            ++polls;
            p = QPoint(pointerX, pointerY);
            return true;
        };
        d.mouse.desktop.pointerImage = [](QImage& picture, int& hx, int& hy) {
            picture = QImage(8, 8, QImage::Format_ARGB32);
            picture.fill(0xFFFFFFFF);
            hx = hy = 0;
            return true;
        };
        // The point is ignored, so a click anywhere finds an element named "OK". That name is what
        // the tests expect in the cursor groups and the marks. The role is read at the moment of
        // the call, so changing it affects lookups made afterwards.
        d.mouse.desktop.elementAt = [this](QPoint, AccessibleElement& e) {
            e.name = "OK";
            e.role = elementRole;
            e.state = 0;
            e.location = QRect(140, 110, 40, 20);
            return true;
        };
        return d;
    }
};

// In desktop coordinates, while recorded cursor points count from this rectangle's corner: the
// desktop point 150, 120 is stored as 50, 20.
const QRect kArea(100, 100, 200, 100);

// Reads a finished take's frame store without moving its files.
bool readStore(const std::filesystem::path& folder, TKFMFile& store) {
    // The base name has to be set first, because the path of the index file is derived from it.
    store.setFileName((folder / kRecFrameStoreBase).string());
    TKStream s;
    return s.loadFromFile(store.indexFilePath()) && store.readIndex(s);
}

// Noise pictures that take the frame store far longer to compress than the
// grabber takes to make them (a copy of a ready picture): compression falls
// behind by design, whatever the load of the machine.
class NoiseGrabber final : public ScreenGrabber {
public:
    static constexpr int kWidth = 480, kHeight = 360;
    static QImage picture(uint32_t seq) {
        // Built once, on the first call, and shared by later ones. Generating the noise is slow
        // next to copying it, so the test calls picture() before the take to keep that cost out of
        // the grabber's time.
        static const std::vector<QImage> noise = [] {
            std::vector<QImage> v;
            for (uint32_t i = 0; i < 8; ++i)
                v.push_back(sequencePicture(kWidth, kHeight, i, true));
            return v;
        }();
        // QImage shares its pixels until one copy is written to, so setPixel below detaches this
        // copy and leaves the cached noise as it was. Number 11, for example, takes noise picture
        // 3 and gets 11 as its first pixel.
        QImage image = noise[seq % 8];
        image.setPixel(0, 0, 0xFF000000u | seq);
        return image;
    }
    explicit NoiseGrabber(std::atomic<uint32_t>* counter) : m_seq(counter) {}
    QRect screenRect() override { return QRect(0, 0, 4000, 4000); }
    bool grab(const QRect&, QImage& image) override {
        image = picture(++*m_seq);
        return true;
    }
    bool usesSharedMemory() const override { return false; }

private:
    std::atomic<uint32_t>* m_seq;
};

TEST(FullMotionRecorder, CompressionBehindSkipsCopiesAndKeepsTheSchedule) {
    TempDir dir;
    std::atomic<uint32_t> seq{0};
    NoiseGrabber::picture(0); // the noise is made before the take
    // The clock starts with the first copy.
    auto clock = std::make_shared<TakeClock>();
    // A copy every millisecond fills the queue long before a few noise
    // pictures are compressed.
    TVideoThread video([&] { return std::make_unique<NoiseGrabber>(&seq); }, dir.path(),
                       QRect(0, 0, NoiseGrabber::kWidth, NoiseGrabber::kHeight), 1, clock);
    ASSERT_TRUE(test::isOk(video.start(500)));
    // Waits for the condition and not for a fixed time, so the test works at any machine speed.
    // Both parts are needed: a dropped copy shows that the queue overflowed, and three records
    // give the store something to check.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const VideoStats s = video.stats();
            return s.dropped > 0 && s.records >= 3;
        },
        30000));
    // The end is read before stop() and handed to it, so the time needed to work off the queue
    // does not count as take time. The length check at the end uses the same moment.
    const int64_t end = monotonicUs();
    ASSERT_TRUE(test::isOk(video.stop(end)));
    const VideoStats stats = video.stats();
    EXPECT_GT(stats.dropped, 0);
    // Every copy is either in the store or counted as dropped.
    EXPECT_EQ(stats.records, stats.grabbed - stats.dropped);
    EXPECT_FALSE(std::filesystem::exists(dir / kRecFrameJournalFile));

    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    ASSERT_EQ(store.count(), stats.records);
    // Frame times count from 1, so the first record has time 1.0. Starting last at 0.0 lets that
    // record pass the strictly rising check below.
    EXPECT_EQ(store.getFrameTime(0), 1.0);
    double last = 0.0;
    // Decoding noise is slow, so every seventh record is compared.
    for (int i = 0; i < store.count(); i += 7) {
        QImage picture;
        ASSERT_TRUE(store.getFrame(picture, i));
        // Dropped copies leave gaps in the numbering, so the record index does not tell which
        // picture was stored. The number is read from the picture itself and the expected one
        // rebuilt from it.
        const uint32_t n = picture.pixel(0, 0) & 0xFFFFFF;
        ASSERT_EQ(picture, NoiseGrabber::picture(n)) << "record " << i;
        EXPECT_GT(store.getFrameTime(i), last);
        last = store.getFrameTime(i);
    }
    // The take lasts at least as long as its clock ran, copies left out or
    // not (the store moves records of one frame to the frames after it).
    EXPECT_GE(store.getLength(), clock->elapsedMs(end) * 30 / 1000);
}

TEST(FullMotionRecorder, TakeWritesFramesCursorAndMarks) {
    TempDir dir;
    FakeDesktop desk;
    TFMRec rec(dir.path(), false, kArea, 20, desk.devices());
    rec.setInsertCursors(true);
    rec.setAutoMark(true);
    std::vector<std::string> times;
    std::mutex timesMutex;
    rec.setOnTime([&](const std::string& t) {
        std::lock_guard lock(timesMutex);
        times.push_back(t);
    });
    ASSERT_TRUE(rec.installHook());
    ASSERT_TRUE(rec.start());
    EXPECT_TRUE(std::filesystem::exists(dir / kRecSessionFile));
    EXPECT_FALSE(holdsInterruptedRecording(dir.path())); // it runs
    // The pointer goes from 150 to 185 in steps of 5, and the click below lands on its last
    // position. The motion and the click therefore belong together, and one cursor group is
    // expected.
    for (int i = 0; i < 8; ++i) {
        desk.pointerX = 150 + i * 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    desk.hook->send(InputEventKind::LeftDown, 185, 120);
    desk.hook->send(InputEventKind::LeftUp, 185, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec.setPaused(true);
    desk.hook->send(InputEventKind::LeftDown, 190, 130); // left out while paused
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rec.setPaused(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    ASSERT_TRUE(test::isOk(rec.stop()));
    EXPECT_FALSE(rec.isStarted());
    {
        std::lock_guard lock(timesMutex);
        // A second after the start less the pause.
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times[0], "00:00:00");
    }

    // A normal stop has to clear away the same three working files as a recovery does; the test of
    // the killed take checks the same list.
    for (const char* gone : {kRecSessionFile, kRecFrameJournalFile, kRecCursorJournalFile})
        EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;
    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    // The sleeps outside the pause add up to 320 + 100 + 900 = 1320 ms, which is about 26 copies
    // at 20 a second. The bound of 20 leaves room for a slow machine.
    EXPECT_GT(store.count(), 20);
    // About 1.5 s of take: the 300 ms pause is not counted.
    EXPECT_NEAR(store.getLength(), 45, 5);

    TKCursors cursors;
    ASSERT_TRUE(test::isOk(cursors.loadFromFile(dir / kRecCursorFile)));
    // A single group also shows that the click sent during the pause was left out, since it was
    // made at another place and would have ended a motion of its own.
    ASSERT_EQ(cursors.groupCount(), 1);
    const TKCursorGroup* g = cursors.getGroup(0);
    EXPECT_EQ(g->clickKind(), kRecClickSingle);
    EXPECT_EQ(g->elementName(), "OK");
    // Points are relative to the area: 185 - 100 = 85 for the click and 150 - 100 = 50 for the
    // start.
    EXPECT_EQ(g->lastPoint()->x(), 85);
    EXPECT_EQ(g->firstPoint()->x(), 50);

    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / kRecMarksFile));
    TKTimelineMarks marks;
    ASSERT_TRUE(marks.loadFromStream(s));
    ASSERT_EQ(marks.getCount(), 1);
    EXPECT_EQ(marks.getMark(0)->name(), "OK");
}

// The files are made before the take (the capture window does it before
// the countdown); the take, its first frame and its cursor begin together
// when it starts, however long the preparation took.
TEST(FullMotionRecorder, PreparedTakeBeginsWithItsFirstFrame) {
    TempDir dir;
    FakeDesktop desk;
    TFMRec rec(dir.path(), false, kArea, 20, desk.devices());
    rec.setInsertCursors(true);
    ASSERT_TRUE(rec.installHook());
    ASSERT_TRUE(test::isOk(rec.prepare()));
    for (const char* made :
         {kRecSessionFile, kRecFrameJournalFile, kRecCursorJournalFile, kRecMarksFile})
        EXPECT_TRUE(std::filesystem::exists(dir / made)) << made;
    EXPECT_FALSE(holdsInterruptedRecording(dir.path()));
    // A click during the countdown is not part of the take.
    desk.hook->send(InputEventKind::LeftDown, 150, 120);
    desk.hook->send(InputEventKind::LeftUp, 150, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto clock = std::make_shared<TakeClock>();
    // Read after the 300 ms of waiting, so an origin at or after it proves that the clock began in
    // start() and not in prepare().
    const int64_t before = monotonicUs();
    ASSERT_TRUE(test::isOk(rec.start(clock)));
    ASSERT_TRUE(clock->started());
    EXPECT_GE(clock->originUs(), before);
    // The pointer moves once the take has looked at it.
    ASSERT_TRUE(test::waitUntil([&] { return desk.polls > 0; }));
    // The first step already moves the pointer to 155. Had the recorder not polled before it, the
    // first point could be 55 and not the 50 expected below.
    for (int i = 1; i <= 6; ++i) {
        desk.pointerX = 150 + i * 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(test::isOk(rec.stop()));

    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    EXPECT_EQ(store.getFrameTime(0), 1.0);
    TKCursors cursors;
    ASSERT_TRUE(cursors.loadFromFile(dir / kRecCursorFile));
    ASSERT_EQ(cursors.groupCount(), 1);
    const TKCursorGroup* g = cursors.getGroup(0);
    // The click sent between prepare() and start() would show here as a click kind if it had been
    // taken into the motion.
    EXPECT_EQ(g->clickKind(), kRecClickNone);
    // The pointer is followed from the take's start, not before it.
    EXPECT_EQ(g->firstPoint()->x(), 50);
    EXPECT_GE(g->firstPoint()->time(), 1.0);
}

// A take made ready and then given up (the countdown was cancelled) leaves
// nothing behind, and the folder holds no cut-off take.
TEST(FullMotionRecorder, PreparedTakeThatNeverStartsLeavesNothing) {
    TempDir dir;
    FakeDesktop desk;
    {
        // The inner block ends the recorder's life before the folder is checked, while the desktop
        // its devices point to still exists. The second prepare() also shows that a recorder can
        // be made ready again after being given up.
        TFMRec rec(dir.path(), false, kArea, 10, desk.devices());
        ASSERT_TRUE(rec.prepare());
        EXPECT_TRUE(rec.stop());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        ASSERT_TRUE(rec.prepare());
    } // the destructor gives it up too
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(holdsInterruptedRecording(dir.path()));
}

TEST(FullMotionRecorder, ClicksOnRolesWithoutATemplateTextMakeNoMark) {
    TTextTemplate templates((test::dataDir() / ".." / ".." / "depot" / "text-templates").string());
    templates.setTemplateName("english");
    // Item lists are indexed by role number less one. These two checks are the premise of the
    // test: if the template had a text for the first role or none for the second, the number of
    // marks would prove nothing.
    ASSERT_EQ(templates.getItemCount(role::Client - 1), 0);
    ASSERT_GT(templates.getItemCount(role::PushButton - 1), 0);
    TempDir dir;
    FakeDesktop desk;
    TFMRec rec(dir.path(), false, kArea, 20, desk.devices());
    rec.setInsertCursors(true);
    rec.setAutoMark(true);
    rec.setTextTemplates(&templates);
    ASSERT_TRUE(rec.installHook());
    ASSERT_TRUE(rec.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    desk.elementRole = role::Client;
    desk.hook->send(InputEventKind::LeftDown, 150, 120);
    desk.hook->send(InputEventKind::LeftUp, 150, 120);
    // Gives the recorder time to look up the first click's element while the role is still Client.
    // Changing the role too early would turn that click into one on a button.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Ends at 150 + 80 = 230 and 120 + 40 = 160, the place of the second click and still inside
    // the area.
    for (int i = 1; i <= 8; ++i) {
        desk.pointerX = 150 + i * 10;
        desk.pointerY = 120 + i * 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    desk.elementRole = role::PushButton;
    desk.hook->send(InputEventKind::LeftDown, 230, 160);
    desk.hook->send(InputEventKind::LeftUp, 230, 160);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(test::isOk(rec.stop()));

    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / kRecMarksFile));
    TKTimelineMarks marks;
    ASSERT_TRUE(marks.loadFromStream(s));
    ASSERT_EQ(marks.getCount(), 1) << "only the click on the button is marked";
    EXPECT_EQ(marks.getMark(0)->name(), "OK");
}

TEST(FullMotionRecorder, WithoutCursorsTheFilesAreEmpty) {
    TempDir dir;
    FakeDesktop desk;
    TFMRec rec(dir.path(), false, kArea, 10, desk.devices());
    rec.setInsertCursors(false);
    ASSERT_TRUE(rec.installHook());
    ASSERT_TRUE(rec.start());
    // A movement and a click are made on purpose, so the empty files below come from the setting
    // and not from a lack of input.
    desk.pointerX = 170;
    desk.hook->send(InputEventKind::LeftDown, 170, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(rec.stop());
    TKCursors cursors;
    ASSERT_TRUE(cursors.loadFromFile(dir / kRecCursorFile));
    EXPECT_EQ(cursors.groupCount(), 0);
    EXPECT_EQ(cursors.pointerCount(), 0);
    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / kRecMarksFile));
    EXPECT_EQ(s.readInteger(), 0);
}

TEST(FullMotionRecorder, NoScreenMeansNoTake) {
    TempDir dir;
    FakeDesktop desk;
    FullMotionDevices devices = desk.devices();
    // A factory that returns no grabber stands for a desktop without a usable screen. start() has
    // to report it with a message and leave no session file, or the folder would look like a
    // cut-off take.
    devices.grabbers = [] { return std::unique_ptr<ScreenGrabber>(); };
    TFMRec rec(dir.path(), false, kArea, 10, devices);
    ASSERT_TRUE(test::isOk(rec.installHook()));
    const Status refused = rec.start();
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.message().empty());
    EXPECT_FALSE(rec.isStarted());
    EXPECT_FALSE(std::filesystem::exists(dir / kRecSessionFile));
    EXPECT_FALSE(holdsInterruptedRecording(dir.path()));
}

// Runs a take in a forked child and kills it: the take is found and its
// frames and cursor are recovered up to the kill.
TEST(FullMotionRecorder, TakeKilledMidwayIsRecovered) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork comes before a recorder exists in this process, because a forked child keeps just
    // the calling thread. The recorder and its threads are therefore created inside the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        FakeDesktop desk;
        TFMRec rec(dir.path(), false, kArea, 30, desk.devices());
        rec.setInsertCursors(true);
        if (rec.installHook() && rec.start()) {
            ::write(ready[1], "R", 1);
            for (int i = 0;; ++i) {
                // Stays between 110 and 259, inside the area's 100 to 299, so the motion goes on
                // for as long as the child lives.
                desk.pointerX = 110 + (i * 7) % 150;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child reports that its take runs. If the take fails to start, the child
    // exits and the pipe closes, so the read returns 0 and the test fails without hanging. That
    // works because the parent has closed its own writing end.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, SIGKILL);
    // The child is waited for before the folder is read, so nothing can still be writing to the
    // files.
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::optional<InterruptedRecording> take = findInterruptedRecording(dir.path());
    ASSERT_TRUE(take);
    EXPECT_EQ(take->captureRect, kArea);
    EXPECT_EQ(take->rate, 30);
    EXPECT_TRUE(take->hasFrames);
    // A new take does not overwrite it.
    FakeDesktop other;
    TFMRec refused(dir.path(), false, kArea, 30, other.devices());
    EXPECT_FALSE(refused.start());

    RecoveredRecording got;
    ASSERT_TRUE(test::isOk(recoverRecording(*take, &got)));
    // 1500 ms at 30 frames a second are 45 frames; up to five may be missing at the start or at
    // the kill.
    EXPECT_GE(got.frameRecords, 40);
    EXPECT_GE(got.lengthFrames, 40);
    EXPECT_FALSE(holdsInterruptedRecording(dir.path()));
    for (const char* gone : {kRecSessionFile, kRecFrameJournalFile, kRecCursorJournalFile})
        EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;

    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    EXPECT_EQ(store.count(), got.frameRecords);
    QImage last;
    ASSERT_TRUE(store.getFrame(last, store.count() - 1));
    // The last record is the one nearest the kill. Rebuilding it from its own number shows that it
    // was recovered whole and not cut short.
    EXPECT_EQ(last, sequencePicture(200, 100, last.pixel(0, 0) & 0xFFFFFF, false));
    TKCursors cursors;
    ASSERT_TRUE(test::isOk(cursors.loadFromFile(dir / kRecCursorFile)));
    EXPECT_GE(cursors.groupCount(), 1);
    EXPECT_GT(cursors.getGroup(0)->pointCount(), 10);
    TKStream s;
    ASSERT_TRUE(s.loadFromFile(dir / kRecMarksFile));
}

// ---- on a real desktop --------------------------------------------------------------

using test::haveDesktopAndSound;
using test::recordAt;
using test::TestApplication;
using test::xdotool;

TEST(FullMotionRecorderX11, ScriptedTakeRecordsScreenClicksAndSound) {
    if (!haveDesktopAndSound())
        GTEST_SKIP() << "needs the private X session with a sound server, xdotool and paplay";
    TempDir dir;
    test::ScriptedTake take;
    // An ASSERT inside the helper returns from the helper alone. This wrapper stops the test as
    // well, so a half-filled take is not examined.
    ASSERT_NO_FATAL_FAILURE(test::recordScriptedTake(dir.path(), take));
    const QRect area = take.area;
    const QPoint target = take.app.button.center();
    const std::shared_ptr<TakeClock> clock = take.clock;
    const QImage& reference = take.reference;
    const int64_t referenceUs = take.referenceUs;
    const int64_t toneMs = take.toneMs;
    // Done before the checks, so the sound file is kept even when one of them fails.
    test::keepArtifact(dir / kRecSystemSoundFile, "recording_take_recsc.wav");

    // The frames are the screen: the record of the reference moment equals
    // the copy taken then, pixel for pixel.
    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    ASSERT_GE(store.count(), 1);
    QImage recorded;
    // The reference moment is turned into a frame time, and recordAt() picks the last record not
    // later than it. With records at 1, 4 and 9, a time of 7 gives the record at 4, which was
    // still on show then.
    ASSERT_TRUE(store.getFrame(recorded, recordAt(store, clock->frameTime(referenceUs))));
    ASSERT_EQ(recorded.size(), reference.size());
    EXPECT_EQ(recorded, reference);
    // And so is the last one, against the screen now.
    QImage now, last;
    auto grabber = makeX11ScreenGrabber();
    ASSERT_TRUE(grabber);
    // Comparable to the last record because the test window is still open and nothing has been
    // sent to it since the take ended.
    ASSERT_TRUE(grabber->grab(area, now));
    ASSERT_TRUE(store.getFrame(last, store.count() - 1));
    EXPECT_EQ(last, now);

    // The click on the button, with its accessible name.
    TKCursors cursors;
    ASSERT_TRUE(test::isOk(cursors.loadFromFile(dir / kRecCursorFile)));
    const TKCursorGroup* click = nullptr;
    for (int i = 0; i < cursors.groupCount(); ++i)
        if (cursors.getGroup(i)->clickKind() == kRecClickSingle)
            click = cursors.getGroup(i);
    ASSERT_TRUE(click) << cursors.groupCount() << " motions";
    EXPECT_EQ(click->elementName(), "Press Me");
    EXPECT_EQ(click->elementRole(), role::PushButton);
    // The area starts 150 left of the button and 100 above it. A button 80 wide at x 200 has its
    // centre at 239 and the area starts at 50, so the click is stored as 189.
    EXPECT_EQ(click->lastPoint()->x(), target.x() - area.x());
    EXPECT_EQ(click->lastPoint()->y(), target.y() - area.y());
    test::expectClickOfTake(click->lastPoint()->time(), take);
    const PixelRect& element = click->elementRect();
    EXPECT_TRUE(QRect(element.left, element.top, element.width(), element.height())
                    .contains(target - area.topLeft()));
    TKStream marksStream;
    ASSERT_TRUE(marksStream.loadFromFile(dir / kRecMarksFile));
    TKTimelineMarks marks;
    ASSERT_TRUE(marks.loadFromStream(marksStream));
    ASSERT_GE(marks.getCount(), 1);
    EXPECT_EQ(marks.getMark(0)->name(), "Press Me");

    // The tone where it was played, within a frame, in both sound files.
    for (const char* name : {kRecSystemSoundFile, kRecMicrophoneFile}) {
        int rate = 0;
        const std::vector<int16_t> sound = test::readMonoWave(dir / name, &rate);
        ASSERT_EQ(rate, 22050) << name;
        const int64_t onset = test::firstLoudSample(sound, 3000);
        ASSERT_GE(onset, 0) << name;
        // From a sample index to milliseconds: sample 11025 at 22050 Hz is 500 ms. The tolerance
        // of 1000 / 30 is one frame, about 33 ms.
        const double onsetMs = double(onset) * 1000.0 / rate;
        EXPECT_NEAR(onsetMs, double(toneMs), 1000.0 / 30) << name;
        // It lasts as long as it was played.
        const int64_t loud = std::count_if(sound.begin() + onset, sound.end(),
                                           [](int16_t v) { return std::abs(int(v)) > 3000; });
        // Samples near the tone's zero crossings stay below the threshold and are not counted, so
        // about 0.27 s of the 0.4 s are expected to be loud, give or take 0.1 s.
        EXPECT_NEAR(double(loud) / rate, 0.4 * 2 / 3, 0.1) << name;
    }
}

TEST(SoundServerX11, SystemSoundAndInputsOfTheServer) {
    if (!test::haveSoundServer())
        GTEST_SKIP() << "needs the private sound server";
    EXPECT_TRUE(isSystemSoundAvailable());
    auto inputs = makePulseAudioInputs();
    ASSERT_TRUE(inputs);
    // The test server's only source is the monitor of its null sink, which
    // is no input device.
    EXPECT_TRUE(inputs->deviceNames().empty());
    auto capture = createAudioCapture();
    EXPECT_EQ(capture->backendName(), "pulse");
    AudioCaptureSource source{AudioCaptureSource::Kind::Input, "no-such-source"};
    // An unknown input falls back to the default one.
    ASSERT_TRUE(test::isOk(capture->start(source, [](const AudioCaptureBlock&) {})));
    EXPECT_GT(capture->sampleRate(), 0);
    capture->stop();
    EXPECT_FALSE(capture->isActive());
}

TEST(SoundServerX11, TheDefaultInputIsAMicrophoneNotAnOutputsMonitor) {
    if (!test::haveSoundServer())
        GTEST_SKIP() << "needs the private sound server";
    // The test server's default source is the monitor of its null sink; a
    // tone source is its only input.
    const int module = test::runProgram({"pactl", "load-module", "module-sine-source",
                                         "source_name=sc_default_test", "frequency=440"});
    ASSERT_EQ(module, 0);
    auto capture = createAudioCapture();
    std::mutex mutex;
    int peak = 0;
    AudioCaptureSource source{AudioCaptureSource::Kind::Input, ""};
    ASSERT_TRUE(test::isOk(capture->start(source, [&](const AudioCaptureBlock& block) {
        std::lock_guard lock(mutex);
        // A block holds one sample per channel for each frame, so 480 frames of two channels are
        // 960 samples.
        for (size_t i = 0; i < block.frames * size_t(capture->channels()); ++i)
            peak = std::max(peak, std::abs(int(block.samples[i])));
    })));
    // The result is kept and checked at the very end. An assertion here would leave the test
    // early, with the tone source still loaded in the server, where the test that expects no input
    // devices would find it.
    const bool heard = test::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return peak > 3000;
        },
        6000);
    capture->stop();
    test::runProgram({"pactl", "unload-module", "module-sine-source"});
    EXPECT_TRUE(heard) << "the tone was recorded, not the silent monitor";
}

TEST(FullMotionRecorderX11, TakeKilledAfterFiveSecondsIsRecovered) {
    if (!haveDesktopAndSound())
        GTEST_SKIP() << "needs the private X session with a sound server, xdotool and paplay";
    TempDir dir;
    // Seven seconds outlast the five of the recording, so the tone still plays when the recorder
    // is killed.
    test::writeToneWave(dir / "tone.wav", 7.0, 8000);
    const QRect area(0, 0, 800, 600);
    test::TestWindow window(100, 100, 200, 100, true);
    ASSERT_TRUE(window.show());

    test::ChildProcess recorder;
    ASSERT_TRUE(recorder.start(
        {SC_TEST_RECORDER_CHILD, dir.path().string(), "0", "0", "800", "600", "10", "sound"}));
    // The tone and the five seconds begin after this line has arrived, so the child's start-up
    // time does not shorten the recorded part.
    ASSERT_EQ(recorder.readLine(), "RECORDING");
    test::ChildProcess tone;
    ASSERT_TRUE(tone.start({"paplay", (dir / "tone.wav").string()}));
    // Keep the screen changing while it records.
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<uint32_t> pixels(200 * 100);
    for (uint32_t n = 0; std::chrono::steady_clock::now() < killAt; ++n) {
        // Eight colours in turn, so each drawing differs from the one before it and the recorder
        // meets a changed screen about every 50 ms.
        std::fill(pixels.begin(), pixels.end(), 0x102030 * (n % 8));
        window.draw(pixels, 200, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // SIGKILL cannot be caught, so the recorder gets no chance to finish its files. Waiting for it
    // makes sure they no longer change when the search below reads them.
    recorder.kill(SIGKILL);
    recorder.wait();
    tone.kill(SIGKILL);

    const std::optional<InterruptedRecording> take = findInterruptedRecording(dir.path());
    ASSERT_TRUE(take);
    EXPECT_EQ(take->captureRect, area);
    EXPECT_TRUE(take->hasSystemSound);
    RecoveredRecording got;
    ASSERT_TRUE(test::isOk(recoverRecording(*take, &got)));
    // Five seconds at 30 frames a second are 150 frames; 135 are 4.5 s, the same bound as for the
    // sound. Half a second may be lost to the kill.
    EXPECT_GE(got.lengthFrames, 135) << "frames";
    EXPECT_GE(got.systemSoundSeconds, 4.5) << "sound";

    TKFMFile store;
    ASSERT_TRUE(readStore(dir.path(), store));
    EXPECT_EQ(store.getLength(), got.lengthFrames);
    QImage picture;
    // Decodes every record, since one cut off by the kill must not have been taken into the index.
    for (int i = 0; i < store.count(); ++i)
        ASSERT_TRUE(store.getFrame(picture, i)) << i;
    TKCursors cursors;
    EXPECT_TRUE(test::isOk(cursors.loadFromFile(dir / kRecCursorFile)));
    int rate = 0;
    const std::vector<int16_t> sound = test::readMonoWave(dir / kRecSystemSoundFile, &rate);
    // The recovered length has to match the samples in the file exactly: 110250 samples, for
    // example, are 5 s.
    EXPECT_EQ(double(sound.size()) / 22050, got.systemSoundSeconds);
    EXPECT_GE(test::firstLoudSample(sound, 2000), 0);
}

} // namespace
} // namespace sc
