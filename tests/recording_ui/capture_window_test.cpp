// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_window.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "platform/input_state.h"
#include "platform/virtual_keys.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Drives the capture window through takes on fakes and checks what it records, tells and stores. A
// test adjusts the Harness first, then make() builds and opens a form on its settings, target and
// environment. The form asks the environment for a recorder and hotkeys; the fakes report to the
// shared log and desk, which the test reads or uses to press keys. A take starts with a delay and
// hotkeys act through the event loop, so tests wait for recording() and finished(), while
// stopRecording() finishes before it returns. The form calls back into the Harness, which
// therefore has to outlive it.
const QRect kDesk(0, 0, 1920, 1080);

// A capture window on fakes: hotkeys the test fires, a recorder that
// counts, no tray unless asked, and every message kept.
struct Harness {
    // The callbacks below capture this, so a Harness has to stay where it was built: a copy would
    // still report to the first object.
    explicit Harness(int method = 1, QSize size = QSize(640, 480)) {
        test::application();
        settings.setRecordingMethod(uint8_t(method));
        settings.setRecordMicrophone(false);
        settings.setRecordSystemSound(false);
        // Shared with the FakeHotkeys made further down, so a test can press or block a key
        // although the form owns the hotkey object.
        desk = std::make_shared<test::HotkeyDesk>();
        target.workFolder = dir.path().string() + "/";
        target.projectSize = size;
        // Keeps the area handed over and answers with importAnswer, which lets a test make the
        // import fail after a normal take.
        target.importFullMotion = [this](const QRect& area) {
            imported = area;
            return importAnswer;
        };
        target.importShots = [this](const TShotRecords&, int32_t) { return importAnswer; };
        env.desktopRect = kDesk;
        env.recorders = [this](TCaptureForm&, int, const QRect& area) {
            // Counted before the recorder is built, so created tells how often the form asked for
            // one, even if the recorder then fails to prepare or never starts.
            ++log.created;
            log.area = area;
            return std::make_unique<test::FakeRecorder>(log);
        };
        env.hotkeys = [this] { return std::make_unique<test::FakeHotkeys>(desk); };
        // told and toldWhenCreated grow together, so the same index gives a message and the number
        // of recorders that existed when it was said.
        env.tell = [this](const QString& text) {
            told.push_back(text);
            toldWhenCreated.push_back(log.created);
        };
        env.countdown = [this](QWidget*) { ++countdowns; };
        env.hasAudioInput = [this] { return audioInput; };
        // With system sound out of the picture, the microphone alone decides whether a take has
        // sound.
        env.systemSoundAvailable = [] { return false; };
        env.trayAvailable = [this] { return tray; };
        env.options = [](TProgramSettings&, bool, QWidget*) { return true; };
        env.info = [this](const QString& text) { infos.push_back(text); };
        env.activateWindowAt = [](QPoint, QWidget*) {};
    }

    // Settings and target changes that the form should see from the beginning belong before this
    // call, since the form is built and opened here.
    std::unique_ptr<TCaptureForm> make(bool insertMode = false) {
        auto form = std::make_unique<TCaptureForm>(settings, target, insertMode, env);
        form->open();
        return form;
    }

    // Starts a take and waits until the recorder runs.
    bool startTake(TCaptureForm& form) {
        // The click only begins the start, so the wait runs the event loop until the recorder is
        // going. It gives false after 3 seconds, for example when the start was refused.
        form.startClicked();
        return QTest::qWaitFor([&] { return form.recording(); }, 3000);
    }

    // Declared first and so destroyed last, after the members that work with paths inside it.
    test::TempDir dir;
    TProgramSettings settings;
    std::shared_ptr<test::HotkeyDesk> desk;
    CaptureTarget target;
    CaptureEnvironment env;
    test::RecorderLog log;
    std::vector<QString> told;
    std::vector<int> toldWhenCreated;
    std::vector<QString> infos;
    int countdowns = 0;
    bool audioInput = false;
    bool tray = false;
    bool importAnswer = true;
    QRect imported;
};

TEST(CaptureWindow, OpensCentredWithTheProjectSizeAndHotkeys) {
    Harness h;
    auto form = h.make();
    // Centred on the desktop: (1920 - 640) / 2 = 640 and (1080 - 480) / 2 = 300.
    EXPECT_EQ(form->getCaptureRect(), QRect(640, 300, 640, 480));
    EXPECT_EQ(form->widthEdit()->text(), QStringLiteral("640"));
    EXPECT_TRUE(form->hotkeysRegistered());
    EXPECT_EQ(h.desk->registered.at(TCaptureForm::kStartStopHotkeyId).first, vk::F1);
    EXPECT_EQ(h.desk->registered.at(TCaptureForm::kPauseHotkeyId).first, vk::Pause);
    EXPECT_EQ(form->sessionTitle()->text(), QStringLiteral("  Full-Motion Recording"));
    EXPECT_EQ(form->startButton()->toolTip(), QStringLiteral("Start Recording (F1)"));
    // The mask is in window coordinates. A point inside the frame is cut out of the window, so the
    // desktop shows there, while the corner belongs to the border.
    EXPECT_FALSE(form->mask().contains(QPoint(300, 300)));
    EXPECT_TRUE(form->mask().contains(QPoint(0, 0)));
}

// Each way of stopping works on its own: the others are made unavailable.
TEST(CaptureWindow, EveryStopPathEndsTheTakeOnItsOwn) {
    enum class Path { Hotkey, Tray, Window };
    for (Path path : {Path::Hotkey, Path::Tray, Path::Window}) {
        SCOPED_TRACE(int(path));
        Harness h;
        // The tray exists only in the round that stops through it, so it can't help the other two.
        h.tray = path == Path::Tray;
        // Blocking both keys leaves the tray or the window button as the only way out. In the
        // hotkey round they stay free.
        if (path != Path::Hotkey) {
            h.desk->heldElsewhere.insert({vk::F1, 0});
            h.desk->heldElsewhere.insert({vk::Pause, 0});
        }
        // Full screen leaves no room for the status bar, so only the tray
        // or the hotkey can stop those takes.
        if (path != Path::Window)
            h.target.projectSize = kDesk.size();
        auto form = h.make();
        ASSERT_TRUE(h.startTake(*form));
        // The 640 x 480 frame leaves room for the bar; the 1920 x 1080 one fills the desktop and
        // hides it.
        EXPECT_EQ(form->statusBar()->isVisible(), path == Path::Window);
        EXPECT_EQ(h.log.started, 1);
        switch (path) {
        case Path::Hotkey:
            ASSERT_TRUE(h.desk->press(vk::F1));
            break;
        case Path::Tray:
            ASSERT_NE(form->trayIcon(), nullptr);
            // Raising the signal by hand stands for a click on the icon, so no real system tray is
            // needed.
            emit form->trayIcon()->activated(QSystemTrayIcon::Trigger);
            break;
        case Path::Window:
            form->stopButton()->click();
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
        EXPECT_EQ(h.log.stopped, 1);
        EXPECT_TRUE(form->result());
        // The import has to receive the recorded area itself: 640 x 480 in the window round, the
        // whole desktop in the others.
        EXPECT_EQ(h.imported.size(), path == Path::Window ? QSize(640, 480) : kDesk.size());
        EXPECT_TRUE(h.desk->registered.empty()); // hotkeys released at the end
    }
}

TEST(CaptureWindow, HotkeyInUseIsSaidBeforeTheTakeStarts) {
    Harness h;
    h.desk->heldElsewhere.insert({vk::F1, 0});
    auto form = h.make();
    // One key that can't be had is enough for false, even though the pause key is still free.
    EXPECT_FALSE(form->hotkeysRegistered());
    // The take may still start, because a frame of this size keeps the status bar and its stop
    // button.
    ASSERT_TRUE(h.startTake(*form));
    ASSERT_EQ(h.told.size(), 1u);
    EXPECT_TRUE(h.told[0].contains(QStringLiteral("not available")));
    EXPECT_TRUE(h.told[0].contains(QStringLiteral("F1")));
    EXPECT_FALSE(h.told[0].contains(QStringLiteral("PAUSE"), Qt::CaseInsensitive));
    // The count noted with the message is 0, so the user is warned while nothing is being recorded
    // yet.
    EXPECT_EQ(h.toldWhenCreated[0], 0); // before the recorder existed
    form->stopButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
}

TEST(CaptureWindow, TakeThatNothingCouldStopIsRefused) {
    Harness h;
    h.desk->heldElsewhere.insert({vk::F1, 0});
    // A full-screen frame removes the stop button; with F1 taken and no tray, no way to stop is
    // left.
    h.target.projectSize = kDesk.size();
    h.settings.setTrayIconWhileRecording(true); // wanted, but no tray here
    auto form = h.make();
    form->startClicked();
    EXPECT_EQ(h.log.created, 0);
    EXPECT_FALSE(form->recording());
    // Two messages: the first about the hotkey, the second giving the refusal.
    ASSERT_EQ(h.told.size(), 2u);
    EXPECT_TRUE(h.told[1].contains(QStringLiteral("could not be stopped")));
    // Once the key is free again the same frame records.
    h.desk->heldElsewhere.clear();
    // The same form is used again, so a start has to try for the hotkeys anew and not rely on the
    // result from opening.
    ASSERT_TRUE(h.startTake(*form));
    ASSERT_TRUE(h.desk->press(vk::F1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
}

TEST(CaptureWindow, PauseHotkeyPausesAndResumes) {
    Harness h;
    auto form = h.make();
    ASSERT_TRUE(h.startTake(*form));
    ASSERT_TRUE(h.desk->press(vk::Pause));
    // The key press is handled through the event loop, so the state changes a little after press()
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->paused(); }, 2000));
    EXPECT_EQ(h.log.pauses, 1);
    // The button has to follow the state even when the key, not a click, caused the pause.
    EXPECT_TRUE(form->pauseButton()->isChecked());
    // The same key resumes: it toggles, and pauses and resumes each end at 1.
    ASSERT_TRUE(h.desk->press(vk::Pause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->paused(); }, 2000));
    EXPECT_EQ(h.log.resumes, 1);
    form->stopButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
}

TEST(CaptureWindow, StartHotkeyStartsAndSecondClickIsIgnored) {
    Harness h;
    auto form = h.make();
    ASSERT_TRUE(h.desk->press(vk::F1));
    QCoreApplication::processEvents(); // the hotkey arrives from its thread
    EXPECT_EQ(h.log.created, 1);
    // recording() is still false at this point, so the form needs its own note that a start is
    // running. Without it a second recorder would be created.
    form->startClicked(); // while the start is under way
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recording(); }, 3000));
    EXPECT_EQ(h.log.created, 1);
    EXPECT_EQ(h.infos.size(), 1u);
    EXPECT_TRUE(h.infos[0].contains(QStringLiteral("press the F1 key")));
    EXPECT_FALSE(form->panel()->isVisible());
    // Read as soon as recording begins, before the clock has reached its first second.
    EXPECT_EQ(form->recordInfo()->text(), QStringLiteral("00:00:00"));
    form->stopRecording();
    EXPECT_TRUE(form->finished());
}

TEST(CaptureWindow, StopHotkeyDuringTheStartEndsTheTake) {
    Harness h;
    auto form = h.make();
    form->startClicked();
    // The recorder is created within startClicked() itself; only its start is put off.
    ASSERT_EQ(h.log.created, 1);
    ASSERT_FALSE(form->recording()); // the recorder starts 400 ms later
    ASSERT_TRUE(h.desk->press(vk::F1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
    // The recorder is stopped once although it was never started, so stopping has to work on a
    // recorder that is only prepared.
    EXPECT_EQ(h.log.stopped, 1);
    // Longer than the 400 ms delay, so a start still pending after the stop would show up in the
    // count below.
    QTest::qWait(500);
    EXPECT_EQ(h.log.started, 0);
}

TEST(CaptureWindow, FailedImportIsNotARecording) {
    Harness h;
    h.importAnswer = false;
    auto form = h.make();
    ASSERT_TRUE(h.startTake(*form));
    form->stopRecording();
    EXPECT_TRUE(form->finished());
    // finished() only says that the window is done; result() also needs the import to have
    // accepted the take.
    EXPECT_FALSE(form->result());
}

TEST(CaptureWindow, FailingRecorderLeavesTheWindowInSetUp) {
    Harness h;
    // The log works both ways: it collects counts and also tells the fake recorder to fail.
    h.log.prepareFails = true;
    auto form = h.make();
    form->startClicked();
    EXPECT_FALSE(form->recording());
    EXPECT_TRUE(form->panel()->isVisible());
    ASSERT_FALSE(h.told.empty());
    // The recorder's own error text reaches the user as the last message.
    EXPECT_EQ(h.told.back(), QStringLiteral("no hook"));
    h.log.prepareFails = false;
    // A failed start must leave no start under way behind, or this second try on the same form
    // would be ignored.
    ASSERT_TRUE(h.startTake(*form));
    form->stopRecording();
}

TEST(CaptureWindow, CountdownOnlyWithSound) {
    for (bool narration : {false, true}) {
        Harness h;
        // An input device is present in both rounds, so the setting alone makes the difference.
        h.audioInput = true;
        h.settings.setRecordMicrophone(narration);
        auto form = h.make();
        EXPECT_EQ(form->recordNarration(), narration);
        ASSERT_TRUE(h.startTake(*form));
        EXPECT_EQ(h.countdowns, narration ? 1 : 0);
        form->stopRecording();
        EXPECT_TRUE(form->finished());
    }
}

// The sound server is gone: the narration records nothing, and the user
// hears so once the take is imported.
TEST(CaptureWindow, ANarrationThatRecordedNothingIsSaidAfterTheTake) {
    // Kept so the end of the test can put the variable back. A null value means it was not set,
    // which differs from set but empty.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/sc-no-sound-server");
    Harness h;
    h.audioInput = true;
    h.settings.setRecordMicrophone(true);
    // A number the import would not produce here, so the 0 expected below also proves that the
    // import ran.
    size_t toldBeforeImport = 99;
    // Replaces the Harness callback, and has to do so before make() hands the target to the form.
    h.target.importFullMotion = [&](const QRect&) {
        toldBeforeImport = h.told.size();
        return true;
    };
    auto form = h.make();
    ASSERT_TRUE(h.startTake(*form));
    form->stopRecording();
    EXPECT_TRUE(form->finished());
    EXPECT_TRUE(form->result());
    // No message had been said when the import ran, so the warning comes after the take is stored
    // and does not spoil its result.
    EXPECT_EQ(toldBeforeImport, 0u);
    ASSERT_EQ(h.told.size(), 1u);
    EXPECT_TRUE(h.told[0].startsWith(QStringLiteral("The narration was not recorded: ")))
        << h.told[0].toStdString();
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
}

TEST(CaptureWindow, InsertModeTakeShotsRecordsNoSound) {
    Harness h(0);
    h.audioInput = true;
    h.settings.setRecordMicrophone(true);
    // Insert mode together with method 0 turns narration off, although the setting is on and a
    // device is present.
    auto form = h.make(true);
    EXPECT_FALSE(form->micButton()->isVisible());
    EXPECT_FALSE(form->recordNarration());
    ASSERT_TRUE(h.startTake(*form));
    EXPECT_EQ(h.countdowns, 0);
    // A take of shots shows a count here, where full motion shows a clock.
    EXPECT_EQ(form->recordInfo()->text(), QStringLiteral("0 shots"));
    form->stopRecording();
}

TEST(CaptureWindow, RecentAreasKeepOneEntryPerArea) {
    Harness h;
    // Each round builds a new form on the same settings, so the second take meets the area stored
    // by the first.
    for (int i = 0; i < 2; ++i) {
        auto form = h.make();
        ASSERT_TRUE(h.startTake(*form));
        form->stopRecording();
    }
    // Stored as edges, not as a size: 640 + 640 = 1280 and 300 + 480 = 780.
    EXPECT_EQ(h.settings.captureRect(0), (SettingsRect{640, 300, 1280, 780}));
    // The second take used the same area, so the next slot is still empty.
    EXPECT_EQ(h.settings.captureRect(1), SettingsRect{});
    EXPECT_EQ(h.settings.lastProjectWidth(), 640);
}

TEST(CaptureWindow, TypedAndPresetSizesAreClampedToTheDesktop) {
    Harness h;
    auto form = h.make();
    form->widthEdit()->setText(QStringLiteral("50"));
    form->heightEdit()->setText(QStringLiteral("9999"));
    form->applyTypedSize();
    // 50 is too narrow for the controls, so the panel's width is the lower limit; the typed 9999
    // is cut to the desktop's 1080.
    EXPECT_EQ(form->getCaptureRect().width(), form->panel()->width());
    EXPECT_EQ(form->getCaptureRect().height(), 1080);
    form->applyPresetSize(1280, 720);
    const QRect r = form->getCaptureRect();
    EXPECT_EQ(r.size(), QSize(1280, 720));
    // The position counts as well as the size: the resized frame has to lie inside the desktop as
    // a whole.
    EXPECT_TRUE(kDesk.contains(r)) << r.x() << "," << r.y();
}

TEST(CaptureWindow, ClicksOnTheStatusBarAreOwnControls) {
    Harness h;
    auto form = h.make();
    ASSERT_TRUE(h.startTake(*form));
    const QRect capture = form->getCaptureRect();
    EXPECT_FALSE(form->isOwnControlAt(capture.center()));
    // isOwnControlAt() takes screen coordinates, as getCaptureRect() gives them, so the point on
    // the bar is mapped first.
    const QPoint onBar = form->statusBar()->mapToGlobal(QPoint(5, 5));
    EXPECT_TRUE(form->isOwnControlAt(onBar));
    form->stopRecording();
}

TEST(CaptureWindow, CancelRecordsNothing) {
    Harness h;
    auto form = h.make();
    form->cancelClicked();
    // Cancelling finishes the window just as a take does; only result() tells the two apart.
    EXPECT_TRUE(form->finished());
    EXPECT_FALSE(form->result());
    EXPECT_EQ(h.log.created, 0);
}

} // namespace
} // namespace sc
