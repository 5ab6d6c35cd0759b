// SPDX-License-Identifier: GPL-3.0-or-later
// Takes through the capture window in the private Wayland session of
// tests/tools/with_wayland.sh (the plain run skips them): the real portal
// share, the real full-motion recorder and the real import into a project.
#include "../platform/wayland_test_support.h"
#include "../platform/x11_test_support.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "platform/audio_capture.h"
#include "platform/input_devices.h"
#include "platform/record_store.h"
#include "recording/recorded_cursor.h"
#include "recording/take_clock.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/rec_options.h"
#include "recording/ui/record_session.h"
#include "recording/ui/region_picker.h"
#include "recording_ui_support.h"
#include "settings_guard.h"
#include "test_context.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace sc {
namespace {

// Drives the capture window, the record command, the screen shot picker and the options frame on a
// live desktop, and checks pictures against separate shots from grimShot. ChangingWindow supplies
// the screen changes that make new pictures. WaylandTake holds the project and the callbacks the
// form runs, so it is declared before the form and outlives it. Where the call under test blocks,
// a timer plays the author. GTEST_SKIP returns from the function it stands in, so this macro
// belongs in the test body itself, ahead of anything that needs the session.
#define NEED_WAYLAND_SESSION()                                                                     \
    test::application();                                                                           \
    if (!test::inWaylandSession())                                                                 \
    GTEST_SKIP() << "needs the private Wayland session of tests/tools/with_wayland.sh"

// The real recorder of the window, whose take clock the test reads.
class ClockSpy : public CaptureRecorder {
public:
    ClockSpy(std::unique_ptr<CaptureRecorder> inner, std::shared_ptr<TakeClock>& clock)
        : m_inner(std::move(inner)), m_clock(clock) {}
    Status prepare() override { return m_inner->prepare(); }
    Status start(std::shared_ptr<TakeClock> clock) override {
        // Copied before the next line moves the pointer on; afterwards the argument would be
        // empty.
        m_clock = clock;
        return m_inner->start(std::move(clock));
    }
    void setPaused(bool paused) override { m_inner->setPaused(paused); }
    Status stop() override { return m_inner->stop(); }

private:
    std::unique_ptr<CaptureRecorder> m_inner;
    // A reference to the test's own pointer, so the clock appears there as soon as the take
    // starts. That pointer has to outlive the recorder.
    std::shared_ptr<TakeClock>& m_clock;
};

// A take of the whole shared output into a project, as the program runs it.
struct WaylandTake {
    WaylandTake() {
        test::application();
        settings.setRecordingMethod(1);
        settings.setCaptureRate(10);
        // Both sound sources are off, so a take does not depend on the audio devices of the
        // machine.
        settings.setRecordMicrophone(false);
        settings.setRecordSystemSound(false);
        settings.setTrayIconWhileRecording(false);
        settings.setInsertCursors(true);
        settings.setAutoMarks(false);
        project.setWorkFolder(dir.path().string());
        target.workFolder = dir.path().string() + "/";
        target.projectSize = QSize(640, 480);
        // Notes the recorded area for the test and then runs the real import with its size. This
        // and the callbacks below capture the object's address, so a WaylandTake must stay where
        // it was built.
        target.importFullMotion = [this](const QRect& area) {
            imported = area;
            return project.importRecording(area.width(), area.height());
        };
        // Starts from the environment of the program and replaces only the parts that would need a
        // person: messages are collected for the test, hints are dropped and the countdown does
        // not wait.
        env = CaptureEnvironment::desktop();
        env.tell = [this](const QString& text) { told.push_back(text); };
        env.info = [](const QString&) {};
        env.countdown = [](QWidget*) {};
        // Still builds the recorder the program would use, wrapped so that the take's clock lands
        // in the clock member.
        env.recorders = [this](TCaptureForm& form, int method, const QRect& area) {
            return std::make_unique<ClockSpy>(
                makeDesktopRecorder(form, settings, target, method, area), clock);
        };
    }

    // Opens the window and waits for the shared output (whose first picture
    // comes once the screen changes).
    std::unique_ptr<TCaptureForm> open(test::ChangingWindow& window) {
        auto form = std::make_unique<TCaptureForm>(settings, target, false, env);
        form->open();
        // The ASSERT macros return without a value and so cannot stand in a function that returns
        // the form. Callers therefore check screenShared() again with ASSERT_TRUE.
        EXPECT_TRUE(form->sharesScreen());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->screenShared(); }, 20000));
        EXPECT_TRUE(window.next());
        // Selected only after the share has been waited for and the screen has changed, so that
        // the area can follow the shared output.
        form->fullScreen();
        return form;
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the project
    // that works in it.
    test::TempDir dir;
    TProgramSettings settings;
    TKProject project{test::testContext()};
    CaptureTarget target;
    CaptureEnvironment env;
    std::shared_ptr<TakeClock> clock;
    std::vector<QString> told;
    QRect imported;
};

// The record shown at a take time.
int recordAt(const TKFMFile& store, double time) {
    // Takes the last record that starts at or before the time, which relies on records being in
    // time order. With records at 0, 3 and 9, time 5 gives index 1. A time before the first record
    // gives 0, and so does an empty store.
    int index = 0;
    for (int i = 0; i < store.count(); ++i)
        if (store.records()[size_t(i)].time <= time)
            index = i;
    return index;
}

// Changes the screen once a second, takes a separate shot after each change and notes when it was
// taken. After the import, the take's clock turns each of those times into a record, and that
// record must match the shot in every pixel.
TEST(CaptureWayland, AFiveSecondTakeOfAChangingWindowBecomesASceneOfWhatTheScreenShowed) {
    NEED_WAYLAND_SESSION();
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    WaylandTake t;
    auto form = t.open(window);
    ASSERT_TRUE(form->screenShared());
    EXPECT_EQ(form->getCaptureRect(), QRect(0, 0, 1280, 720));
    // The desktop's token for the next share is kept as a value of its own
    // beside the settings record.
    const RecordStore records;
    // The value has no fixed length, so it is read with an upper limit of 1024 bytes.
    const auto token = records.readUpTo(kProgramSettingsKey, kScreenShareTokenValue, 1024);
    ASSERT_TRUE(token);
    EXPECT_FALSE(token->empty());
    // The settings record must not be readable here: keeping the token must not save the settings
    // along with it.
    EXPECT_FALSE(records.read(kProgramSettingsKey, kProgramSettingsValue, kProgramSettingsSize));
    // Without readable input devices the window says so before the take.
    if (!inputDeviceAccess(inputDevices()).clicks()) {
        EXPECT_TRUE(form->notesLabel()->text().contains(QStringLiteral("Clicks are not recorded")));
    }
    EXPECT_TRUE(form->notesLabel()->text().contains(QStringLiteral("End Recording")));
    {
        const QByteArray notes = form->notesLabel()->text().toUtf8();
        // Keeps the wording of the notes as an artifact, so a person can read what the window said
        // in this session.
        test::keepArtifact(std::vector<uint8_t>(notes.begin(), notes.end()),
                           "wayland_capture_notes.txt");
    }

    form->startClicked();
    // The take starts some time after the click, so the test waits for it while events go on being
    // handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recording(); }, 5000)) << t.told.size();
    // Filled in by ClockSpy::start. The comparison at the end goes through this pointer, so the
    // test stops here if it is empty.
    ASSERT_TRUE(t.clock);
    struct Reference {
        QImage picture;
        int64_t atUs;
    };
    std::vector<Reference> references;
    const auto takeStart = std::chrono::steady_clock::now();
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(window.next());
        // Gives the new picture time to reach the screen and the recording before the reference is
        // taken.
        QTest::qWait(250);
        Reference r;
        const int64_t before = monotonicUs();
        ASSERT_TRUE(test::grimShot(r.picture));
        // A shot takes a while, so the middle of the call stands for its moment: started at
        // 1000000 and done at 1060000 gives 1030000.
        r.atUs = (before + monotonicUs()) / 2;
        references.push_back(std::move(r));
        // One picture a second.
        const auto due = takeStart + std::chrono::milliseconds(1000 * (step + 1));
        // The due time counts from the start of the take, so slow shots do not add up: step 2 ends
        // 3000 ms after the start however long its shot took. Waiting through qWait keeps the
        // window's events running.
        while (std::chrono::steady_clock::now() < due)
            QTest::qWait(20);
    }
    form->stopClicked();
    // Stopping also runs the import, so the result and the project are looked at only once the
    // form reports that it has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 10000));
    EXPECT_TRUE(form->result());
    // The message is evaluated only when the check fails, so told[0] is never read from an empty
    // list.
    EXPECT_TRUE(t.told.empty()) << t.told[0].toStdString();
    EXPECT_EQ(t.imported, QRect(0, 0, 1280, 720));

    // The take became one scene whose frames are what the screen showed.
    ASSERT_EQ(t.project.slides().count(), 1);
    TKSlide& scene = *t.project.slides().getItem(0);
    TKFMFile& store = scene.frames();
    // Five changes of the screen need at least five records. More are allowed, since other changes
    // can be recorded too.
    ASSERT_GE(store.count(), 5);
    for (size_t i = 0; i < references.size(); ++i) {
        SCOPED_TRACE(i);
        QImage shown;
        ASSERT_TRUE(store.getFrame(shown, recordAt(store, t.clock->frameTime(references[i].atUs))));
        // No tolerance: the path from the share through the store to the decoded frame has to be
        // lossless.
        EXPECT_EQ(test::differingPixels(shown, references[i].picture), 0);
        // One picture from the middle of the take is enough to keep for looking at.
        if (i == 2) {
            shown.save(QString::fromStdString((t.dir.path() / "frame.png").string()));
            test::keepArtifact(t.dir.path() / "frame.png", "wayland_take_frame.png");
        }
    }
    // About five seconds long, at 30 frames a second.
    const double last = store.records().back().time + store.extraFrames();
    // Times are counted in frames, and the last record also lasts for its extra frames. Five
    // seconds are 150 frames, and the margin of 30 accepts 120 to 180, that is four to six
    // seconds.
    EXPECT_NEAR(last, 5.0 * 30, 30.0);
}

TEST(CaptureWayland, TheRecordCommandRecordsASceneOfTheSharedScreen) {
    NEED_WAYLAND_SESSION();
    // The command is given no settings and works with the global ones, so the guard has to be in
    // place before the first change to them.
    test::ProgramSettingsGuard guard;
    TProgramSettings& s = programSettings();
    s.setRecordingMethod(1);
    s.setCaptureRate(10);
    s.setRecordMicrophone(false);
    s.setRecordSystemSound(false);
    s.setTrayIconWhileRecording(false);
    s.setDontAsk(DontAsk::RecordingHint, true);
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    test::TempDir dir;
    TKProject project{test::testContext()};
    project.setWorkFolder(dir.path().string());
    // Differs from the shared output on purpose: the width of 1280 checked at the end can then
    // only come from the recording.
    project.setSize(640, 480);

    // The author, on the window the command shows: shares the screen,
    // records the whole of it for a moment and ends the take.
    enum { Opening, Sharing, Recording, Ending } stage = Opening;
    QElapsedTimer recordingFor;
    QTimer author;
    // recordIntoProject returns only after the take, so the author's steps have to come from a
    // timer that fires while it runs. Each tick does at most one step, and the stage only moves
    // forward, so no button is pressed twice.
    QObject::connect(&author, &QTimer::timeout, [&] {
        TCaptureForm* form = nullptr;
        // The command makes its own window and hands out no pointer, so it is looked up among the
        // visible top-level windows on each tick.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TCaptureForm*>(w); f && f->isVisible())
                form = f;
        if (!form)
            return;
        if (stage == Opening && form->screenShared()) {
            // The stage moves on before the calls below. Should one of them run the event loop,
            // the next tick cannot start the take again.
            stage = Sharing;
            EXPECT_TRUE(window.next());
            form->fullScreen();
            form->startClicked();
        } else if (stage == Sharing && form->recording()) {
            stage = Recording;
            // Timed from the moment the take really runs, not from the click, so the 1.5 seconds
            // all fall inside the recording.
            recordingFor.start();
        } else if (stage == Recording && recordingFor.elapsed() > 1500) {
            EXPECT_TRUE(window.next());
            stage = Ending;
            form->stopClicked();
        }
    });
    author.start(50);
    EXPECT_TRUE(recordIntoProject(project, nullptr));
    author.stop();
    // Shows that the command ended because the author stopped the take, not because it gave up
    // earlier.
    EXPECT_EQ(stage, Ending);
    ASSERT_EQ(project.slides().count(), 1);
    EXPECT_EQ(project.width(), 1280);
    EXPECT_GE(project.slides().getItem(0)->frames().count(), 1);
}

TEST(CaptureWayland, TheScreenShotPickerCutsItsPictureFromThePortalsShot) {
    NEED_WAYLAND_SESSION();
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.next());
    QImage reference;
    // Taken before the picker opens, as the picker covers the whole screen. Nothing may change the
    // screen between this shot and the picker's own.
    ASSERT_TRUE(test::grimShot(reference));
    // OK as soon as the picker shows, with its fixed-size selection.
    bool shown = false;
    QTimer poll;
    // takeShot blocks until the picker closes, so a timer has to press OK for the author.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<TTakeShotForm*>(w); picker && picker->isVisible()) {
                shown = true;
                EXPECT_TRUE(picker->isFullScreen());
                picker->ok();
            }
    });
    poll.start(50);
    QImage picture;
    ASSERT_TRUE(TTakeShotForm::takeShot(picture, 400, 300));
    EXPECT_TRUE(shown);
    // The fixed selection is centred on the 1280 x 720 screen: (1280 - 400) / 2 = 440 and (720 -
    // 300) / 2 = 210.
    EXPECT_EQ(test::differingPixels(picture, reference.copy(440, 210, 400, 300)), 0);
    // A fixed size larger than the screen is refused.
    EXPECT_FALSE(TTakeShotForm::takeShot(picture, 2000, 300));
}

TEST(CaptureWayland, OptionsCallNoHotkeyTakenWhereTheDesktopHasNone) {
    NEED_WAYLAND_SESSION();
    TProgramSettings settings;
    RecOptionsEnvironment env = RecOptionsEnvironment::desktop();
    env.deviceOptions = false;
    TRecFrame frame(settings, env);
    frame.loadSettings();
    EXPECT_TRUE(frame.checkHotkeys());
    // The frame is never shown, so isVisible() would be false whatever the check did. isHidden()
    // turns false once a label is told to show, even inside a frame that is not on screen.
    EXPECT_TRUE(frame.stopUsedLabel()->isHidden());
    EXPECT_TRUE(frame.pauseUsedLabel()->isHidden());
    EXPECT_TRUE(frame.stopEdit()->toolTip().contains(QStringLiteral("no system-wide hotkeys")));
}

// A virtual absolute mouse (as virtual machines give one), made through
// uinput; nothing where the kernel offers no uinput or the device cannot be
// read.
class VirtualMouse {
public:
    // Returns false when the device cannot be opened, set up or found readable in time, and the
    // test is then skipped rather than failed.
    bool create() {
        m_fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // The buttons and axes have to be announced before UI_DEV_CREATE, which makes the device
        // from what was set up to then.
        ioctl(m_fd, UI_SET_EVBIT, EV_KEY);
        ioctl(m_fd, UI_SET_KEYBIT, BTN_LEFT);
        ioctl(m_fd, UI_SET_KEYBIT, BTN_RIGHT);
        ioctl(m_fd, UI_SET_EVBIT, EV_ABS);
        ioctl(m_fd, UI_SET_ABSBIT, ABS_X);
        ioctl(m_fd, UI_SET_ABSBIT, ABS_Y);
        for (int axis : {ABS_X, ABS_Y}) {
            uinput_abs_setup abs{};
            abs.code = uint16_t(axis);
            abs.absinfo.minimum = 0;
            // With 0 as the minimum this gives the 32768 steps that clickAt counts with, so the
            // two must change together.
            abs.absinfo.maximum = 32767;
            ioctl(m_fd, UI_ABS_SETUP, &abs);
        }
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x5343;
        setup.id.product = 0x0001;
        std::snprintf(setup.name, sizeof setup.name, "Show Crafter test mouse");
        if (ioctl(m_fd, UI_DEV_SETUP, &setup) < 0 || ioctl(m_fd, UI_DEV_CREATE) < 0)
            return false;
        // The device manager names it a mouse a moment later.
        return test::waitUntil(
            [] {
                // Matches the name given to uinput above, so both strings have to stay the same.
                // The device must also be classed as a pointer and be readable, or its clicks
                // could not be recorded.
                for (const InputDevice& d : inputDevices())
                    if (d.name == "Show Crafter test mouse" && d.pointer && d.readable)
                        return true;
                return false;
            },
            3000);
    }
    ~VirtualMouse() {
        // Covers a create() that failed after opening as well. The descriptor is -1 only when
        // nothing was opened.
        if (m_fd >= 0) {
            ioctl(m_fd, UI_DEV_DESTROY);
            ::close(m_fd);
        }
    }
    // Moves to (fx, fy) of the screen and clicks there.
    void clickAt(double fx, double fy) {
        // The device's range has 32768 steps; libinput scales a step to
        // its share of the screen.
        send(EV_ABS, ABS_X, std::min(32767, int(fx * 32768)));
        // Half the height gives step 16384. The cap matters at 1.0, where 32768 would lie one step
        // outside the range.
        send(EV_ABS, ABS_Y, std::min(32767, int(fy * 32768)));
        // The report closes the packet, so both coordinates take effect as one movement.
        send(EV_SYN, SYN_REPORT, 0);
        // Lets the movement arrive before the button goes down, so that the click belongs to the
        // new place.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send(EV_KEY, BTN_LEFT, 1);
        send(EV_SYN, SYN_REPORT, 0);
        // Holds the button for a moment, so that press and release are two separate events.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        send(EV_KEY, BTN_LEFT, 0);
        send(EV_SYN, SYN_REPORT, 0);
    }

private:
    void send(int type, int code, int value) {
        input_event e{};
        e.type = uint16_t(type);
        e.code = uint16_t(code);
        e.value = value;
        [[maybe_unused]] ssize_t n = ::write(m_fd, &e, sizeof e);
    }
    int m_fd = -1;
};

TEST(CaptureWayland, AClickOfAReadableMouseIsInTheCursorPathAtItsPoint) {
    NEED_WAYLAND_SESSION();
    // Made before the capture window opens, so the window finds a readable mouse and leaves out
    // its note about clicks.
    VirtualMouse mouse;
    if (!mouse.create())
        GTEST_SKIP() << "no readable uinput mouse here (needs /dev/uinput and the device manager)";
    test::ChangingWindow window;
    ASSERT_TRUE(window.start());
    WaylandTake t;
    auto form = t.open(window);
    ASSERT_TRUE(form->screenShared());
    EXPECT_FALSE(form->notesLabel()->text().contains(QStringLiteral("Clicks are not recorded")));
    form->startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recording(); }, 5000));
    // Time on both sides of the click keeps the press and the release well inside the take.
    QTest::qWait(500);
    mouse.clickAt(0.25, 0.5);
    QTest::qWait(700);
    form->stopClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 10000));
    ASSERT_EQ(t.project.slides().count(), 1);
    TKCursors& cursors = t.project.slides().getItem(0)->cursors();
    const TKCursorGroup* click = nullptr;
    // Goes through every motion and keeps the last one that ends in a single click. The pointer
    // stays null if there is none, which the ASSERT below catches before it is used.
    for (int i = 0; i < cursors.groupCount(); ++i)
        if (cursors.getGroup(i)->clickKind() == kRecClickSingle)
            click = cursors.getGroup(i);
    ASSERT_TRUE(click) << cursors.groupCount() << " motions";
    // A quarter of 1280 is 320 and half of 720 is 360, so the path is in pixels of the shared
    // output.
    EXPECT_EQ(click->lastPoint()->x(), 320);
    EXPECT_EQ(click->lastPoint()->y(), 360);
}

} // namespace
} // namespace sc
