// SPDX-License-Identifier: GPL-3.0-or-later
// The capture window where the desktop shares a screen instead of letting
// the window frame the area (a Wayland session), on a fake share: the area
// on the shared screen, what the window says the take will lack, and the
// stop paths that remain.
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "platform/virtual_keys.h"
#include "recording/ui/capture_notes.h"
#include "recording/ui/capture_window.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

const QRect kShared(0, 0, 1280, 720);

// Shared between a test and its FakeShare. The first three fields record what the window asked
// for; the others are set by the test and decide the answer. It is held by reference, so it has to
// outlive the form.
struct ShareLog {
    int requests = 0;
    bool lastFresh = false;
    bool lastWindow = false;
    QString error; // answered instead of a share
    bool cancelled = false;
    bool windows = false;
    QRect source = kShared;
};

// Answers like the portal, a moment later on the GUI thread.
class FakeShare : public CaptureScreenShare {
public:
    explicit FakeShare(ShareLog& log) : m_log(log) {}
    // Returns before answering, so a test can look at the waiting state first. The outcome is read
    // from the log when the timer fires, not when the request is made.
    void request(bool window, bool fresh, std::function<void(const QString&, bool)> done) override {
        ++m_log.requests;
        m_log.lastFresh = fresh;
        m_log.lastWindow = window;
        QTimer::singleShot(10, [this, done] {
            // Set before done() runs, so that a callback asking for source() already gets the
            // shared area. Success is an empty message with the flag false; a refusal by the user
            // sets the flag, and a failure passes only its message.
            m_shared = m_log.error.isEmpty() && !m_log.cancelled;
            done(m_log.cancelled ? QStringLiteral("cancelled") : m_log.error, m_log.cancelled);
        });
    }
    // Empty until a request has been granted, and empty again after a later one is declined or
    // fails.
    QRect source() const override { return m_shared ? m_log.source : QRect(); }
    bool pointerIsData() const override { return false; }
    bool windowsOffered() const override { return m_log.windows; }
    bool still(QImage& picture) override {
        picture = QImage(m_log.source.size(), QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        return m_shared;
    }

private:
    ShareLog& m_log;
    bool m_shared = false;
};

// Everything a capture window needs, with the desktop replaced by fakes. The hooks capture this
// object, so it must stay where it is and outlive the form; the tests declare it before the form
// for that reason. Changes to the offer, the share or the settings that should affect opening are
// made before open().
struct Harness {
    Harness() {
        test::application();
        settings.setRecordingMethod(1);
        settings.setRecordMicrophone(false);
        settings.setRecordSystemSound(false);
        settings.setInsertCursors(true);
        desk = std::make_shared<test::HotkeyDesk>();
        target.workFolder = dir.path().string() + "/";
        // On the 1280 by 720 share this leaves (1280 - 640) / 2 = 320 and (720 - 480) / 2 = 120,
        // the corner the tests expect for a centred area.
        target.projectSize = QSize(640, 480);
        target.importFullMotion = [this](const QRect& area) {
            imported = area;
            return true;
        };
        target.importShots = [](const TShotRecords&, int32_t) { return true; };
        // The starting point is a desktop that offers none of these; a test switches on just what
        // it is about.
        offer.framesTheArea = false;
        offer.clicks = false;
        offer.keys = false;
        offer.hotkeys = false;
        offer.windowList = false;
        offer.showDesktop = false;
        // Returns the offer as it stands at the time of the call, so a test may change it after
        // the harness is built.
        env.desktopOffer = [this] { return offer; };
        env.screenShare = [this] { return std::make_unique<FakeShare>(share); };
        // Notes the method and area of each take. All recorders count into the same log, so
        // created staying 0 proves that no take was begun.
        env.recorders = [this](TCaptureForm&, int method, const QRect& area) {
            ++log.created;
            log.area = area;
            methods.push_back(method);
            return std::make_unique<test::FakeRecorder>(log);
        };
        env.hotkeys = [this] {
            // Both kinds of hotkeys have to come out as one pointer type for the conditional. The
            // fake ones register on the shared desk, where a test can press them.
            return offer.hotkeys ? std::unique_ptr<Hotkeys>(new test::FakeHotkeys(desk))
                                 : makeNoneHotkeys();
        };
        // Messages are collected instead of shown, so a test can check the text and also that
        // nothing was said.
        env.tell = [this](const QString& text) { told.push_back(text); };
        env.countdown = [](QWidget*) {};
        // Sound and tray are fixed to absent, so the notes and the take do not depend on the
        // machine that runs the tests.
        env.hasAudioInput = [] { return false; };
        env.systemSoundAvailable = [] { return false; };
        env.trayAvailable = [] { return false; };
        env.options = [](TProgramSettings&, bool, QWidget*) { return true; };
        env.info = [](const QString&) {};
        env.activateWindowAt = [](QPoint, QWidget*) {};
    }

    std::unique_ptr<TCaptureForm> open() {
        auto form = std::make_unique<TCaptureForm>(settings, target, false, env);
        form->open();
        return form;
    }
    static bool shared(TCaptureForm& form) {
        // Waiting runs the event loop, which the delayed answer of the share needs. It ends as
        // soon as the screen is shared and gives false after three seconds.
        return QTest::qWaitFor([&] { return form.screenShared(); }, 3000);
    }

    test::TempDir dir;
    TProgramSettings settings;
    std::shared_ptr<test::HotkeyDesk> desk;
    CaptureTarget target;
    CaptureEnvironment env;
    CaptureDesktopOffer offer;
    ShareLog share;
    test::RecorderLog log;
    std::vector<int> methods;
    std::vector<QString> told;
    // Set when a full motion take is handed over, and empty until then.
    QRect imported;
};

TEST(SharedScreenCapture, AsksForTheScreenAndPutsTheAreaOnIt) {
    Harness h;
    auto form = h.open();
    EXPECT_TRUE(form->sharesScreen());
    // The request is made within open(). Its answer needs the event loop, which has not run yet,
    // so the checks up to the wait see the window still waiting.
    EXPECT_EQ(h.share.requests, 1);
    EXPECT_FALSE(h.share.lastFresh); // the stored choice may spare the dialog
    EXPECT_FALSE(form->startButton()->isEnabled());
    EXPECT_TRUE(form->notesLabel()->text().contains(QStringLiteral("Waiting for the desktop")));
    ASSERT_TRUE(Harness::shared(*form));
    EXPECT_TRUE(form->startButton()->isEnabled());
    // The project's size in the middle of the shared screen.
    EXPECT_EQ(form->getCaptureRect(), QRect(320, 120, 640, 480));
    EXPECT_EQ(form->widthEdit()->text(), QStringLiteral("640"));
    // The window is a panel, not a frame with a hole.
    EXPECT_TRUE(form->mask().isEmpty());
    EXPECT_FALSE(form->notesLabel()->text().contains(QStringLiteral("Waiting")));

    form->fullScreen();
    EXPECT_EQ(form->getCaptureRect(), kShared);
    // Typed sizes keep the corner and stay on the shared screen.
    form->applyPresetSize(800, 600);
    EXPECT_EQ(form->getCaptureRect(), QRect(0, 0, 800, 600));
    // Too wide for the share: the width is cut to 1280, while the corner at 0,0 and the height of
    // 600 stay.
    form->widthEdit()->setText(QStringLiteral("9999"));
    form->applyTypedSize();
    EXPECT_EQ(form->getCaptureRect(), QRect(0, 0, 1280, 600));
    // A recent area keeps its size and moves instead: 1000 + 400 passes 1280, so x becomes 880,
    // and 500 + 300 passes 720, so y becomes 420.
    form->applyRecentArea(QRect(1000, 500, 400, 300));
    EXPECT_EQ(form->getCaptureRect(), QRect(880, 420, 400, 300));
}

TEST(SharedScreenCapture, SaysWhatTheTakeLacksAndWhichStopPathsRemain) {
    Harness h;
    auto form = h.open();
    ASSERT_TRUE(Harness::shared(*form));
    const QString notes = form->notesLabel()->text();
    EXPECT_TRUE(notes.contains(QStringLiteral("no system-wide hotkeys")));
    EXPECT_TRUE(notes.contains(QStringLiteral("End Recording")));
    // The harness reports no tray, so the note must not name the tray icon as a way to stop.
    EXPECT_FALSE(notes.contains(QStringLiteral("tray icon")));
    EXPECT_TRUE(notes.contains(QStringLiteral("Clicks are not recorded")));
    EXPECT_TRUE(notes.contains(QStringLiteral("pointer stays in the picture")));
    EXPECT_TRUE(form->notesLabel()->isVisible());
    // Take shots need their hotkey: not offered, and said why.
    EXPECT_FALSE(form->shotsButton()->isEnabled());
    EXPECT_TRUE(form->shotsButton()->toolTip().contains(QStringLiteral("hotkey")));
    // Choosing the method that is not available is refused, and the stored setting keeps its old
    // value.
    form->setMethod(0);
    EXPECT_EQ(h.settings.recordingMethod(), 1);
    EXPECT_FALSE(form->hotkeysRegistered());

    // The take needs no hotkey: it starts without a message about keys
    // held elsewhere, and its status bar is inside the window.
    form->startClicked();
    // The take does not have to be running when startClicked() returns, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recording(); }, 3000));
    EXPECT_TRUE(h.told.empty()) << h.told[0].toStdString();
    EXPECT_EQ(h.methods, std::vector<int>{1});
    EXPECT_EQ(h.log.area, QRect(320, 120, 640, 480));
    EXPECT_TRUE(form->statusBar()->isVisible());
    // While recording, the panel gives way to the status bar, and the window takes on exactly the
    // bar's size.
    EXPECT_FALSE(form->panel()->isVisible());
    EXPECT_EQ(form->statusBar()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(form->size(), form->statusBar()->size());
    // With neither hotkeys nor tray, the button in the window is the stop path left to the user.
    form->stopButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
    EXPECT_TRUE(form->result());
    // The area handed to the import is the one the recorder was given at the start.
    EXPECT_EQ(h.imported, QRect(320, 120, 640, 480));
}

TEST(SharedScreenCapture, WithHotkeysAndClicksTakeShotsAreOffered) {
    Harness h;
    // Both are switched on before the window opens. The method is set to 0 as well, to show that
    // it is kept when the desktop can serve it.
    h.offer.hotkeys = true;
    h.offer.clicks = true;
    h.settings.setRecordingMethod(0);
    auto form = h.open();
    ASSERT_TRUE(Harness::shared(*form));
    EXPECT_TRUE(form->shotsButton()->isEnabled());
    EXPECT_EQ(h.settings.recordingMethod(), 0);
    EXPECT_TRUE(form->hotkeysRegistered());
    const QString notes = form->notesLabel()->text();
    EXPECT_FALSE(notes.contains(QStringLiteral("hotkeys")));
    EXPECT_FALSE(notes.contains(QStringLiteral("Clicks are not recorded")));
    // The stop hotkey ends the take as anywhere else.
    form->startClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->recording(); }, 3000));
    // press() gives false when F1 without modifiers is not registered, so this also proves that
    // the window registered its stop key.
    ASSERT_TRUE(h.desk->press(vk::F1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->finished(); }, 3000));
}

TEST(SharedScreenCapture, ADeclinedShareRecordsNothingAndFitToAsksAgain) {
    Harness h;
    h.share.cancelled = true;
    auto form = h.open();
    // A declined share never becomes shared, so the end of the waiting note is what shows that the
    // answer has arrived.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->notesLabel()->text().contains("Waiting"); }, 3000));
    EXPECT_FALSE(form->screenShared());
    EXPECT_TRUE(h.told.empty()); // the user's own choice needs no message
    EXPECT_TRUE(form->notesLabel()->text().contains(QStringLiteral("No screen is shared")));
    // Without a share no recorder is made, and the user gets one message, unlike the silent
    // decline before it.
    form->startClicked();
    EXPECT_EQ(h.log.created, 0);
    ASSERT_EQ(h.told.size(), 1u);

    // Fit To: windows cannot be listed; the desktop is asked again afresh.
    h.share.cancelled = false;
    h.share.windows = true;
    // Emitted by hand so that the menu prepares its entries for the changed share without popping
    // up.
    emit form->fitMenu()->aboutToShow();
    QStringList items;
    // Disabled entries get a suffix and separators are skipped, so one comparison covers the
    // order, the wording and the state. The area entries are off because nothing is shared yet.
    for (QAction* a : form->fitMenu()->actions())
        if (!a->isSeparator())
            items << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(items, (QStringList{"Snap To Active Window (off)", "Share Another Screen...",
                                  "Share A Window...", "Select Area On The Screen... (off)",
                                  "Full Screen (off)"}));
    for (QAction* a : form->fitMenu()->actions())
        if (a->text() == QStringLiteral("Share A Window..."))
            a->trigger();
    // The second request comes at once from the menu entry. It asks afresh, so that the stored
    // choice is not simply used again, and it asks for a window rather than a screen.
    EXPECT_EQ(h.share.requests, 2);
    EXPECT_TRUE(h.share.lastFresh);
    EXPECT_TRUE(h.share.lastWindow);
    ASSERT_TRUE(Harness::shared(*form));
    EXPECT_FALSE(form->notesLabel()->text().contains(QStringLiteral("No screen is shared")));
}

TEST(SharedScreenCapture, AFailedShareIsToldAndClicksOnTheWindowAreItsOwn) {
    Harness h;
    h.share.error = QStringLiteral("The desktop portal offers no screen casts.");
    auto form = h.open();
    // An error that is not a cancel has to reach the user as a message, word for word.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.told.empty(); }, 3000));
    EXPECT_EQ(h.told[0], h.share.error);

    // The window's place is unknown: the pointer over it says whose a click
    // is.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.get(), &enter);
    // The point lies far outside the window and still counts as its own, because only the pointer
    // being over the window decides. After the leave event even 5,5 does not.
    EXPECT_TRUE(form->isOwnControlAt(QPoint(5000, 5000)));
    QCoreApplication::sendEvent(form.get(), &leave);
    EXPECT_FALSE(form->isOwnControlAt(QPoint(5, 5)));
}

TEST(CaptureNotes, OnlyWhatTheDesktopLacksIsSaid) {
    // The default input describes a desktop that lacks nothing, so there is nothing to say.
    CaptureNotesInput x11;
    EXPECT_TRUE(captureNotes(x11).isEmpty());

    CaptureNotesInput in;
    in.offer.framesTheArea = false;
    in.offer.windowList = false;
    in.shared = true;
    in.pointerIsData = true;
    in.windowsOffered = true;
    QStringList notes = captureNotes(in);
    // The size is asserted before an entry is read by index.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("lets the desktop share one window")));

    // The same input is reused and loses more. With hotkeys gone, the first note becomes the one
    // about stopping, and with a tray it names both remaining ways.
    in.offer.hotkeys = false;
    in.tray = true;
    in.offer.keys = false;
    in.method = 0;
    in.recordKeystrokes = true;
    notes = captureNotes(in);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("End Recording or the tray icon")));
    EXPECT_TRUE(notes.join(" ").contains(QStringLiteral("Key presses are not recorded")));
    // The missing key presses matter only to someone who asked for them, so the note goes away
    // with the setting.
    in.recordKeystrokes = false;
    EXPECT_FALSE(captureNotes(in).join(" ").contains(QStringLiteral("Key presses")));
}

TEST(CaptureNotes, TakeShotsNeedTheirHotkeyAndWhenAutomaticTheClicks) {
    // The hotkey is needed in every row and the clicks only with automatic recording. In the last
    // row both are missing, yet only the hotkey is named. The comma in "its hotkey," tells that
    // wording from "its hotkey and the clicks".
    const struct {
        bool hotkeys, clicks, autoRecording;
        const char* needs; // nullptr: offered
    } table[] = {
        {true, true, true, nullptr},
        {true, false, false, nullptr},
        {true, false, true, "the clicks"},
        {false, true, true, "its hotkey,"},
        {false, false, true, "its hotkey and the clicks"},
        {false, false, false, "its hotkey,"},
    };
    for (const auto& row : table) {
        CaptureDesktopOffer offer;
        offer.hotkeys = row.hotkeys;
        offer.clicks = row.clicks;
        const QString reason = takeShotsUnavailableReason(offer, row.autoRecording);
        if (!row.needs)
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        else
            EXPECT_TRUE(reason.contains(QString::fromLatin1(row.needs))) << reason.toStdString();
    }
}

} // namespace
} // namespace sc
