// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/take_controller.h"

#include "platform/audio_capture.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Runs whole takes of a TakeController on a fake recorder and a silent sound source, and checks
// which announcements come, in what order, and which calls reach the recorder. Take hands the
// controller the two factories it builds from and logs its signals in one list. Calls is the state
// shared with the fake recorder: a test sets the answers beforehand and reads the counts
// afterwards. Delayed starts and stops need a running event loop, so Take makes sure of the one
// application object first and the tests then pump events through waitFor.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "take_controller_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds; generous, as the machine may be
// busy.
template <typename F> bool waitFor(F done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // Checked after the condition, so a condition that already holds returns true without
        // processing events, however late it is.
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Kept in Take rather than in the recorder, so the counts stay readable whatever the controller
// does with its recorder.
struct Calls {
    int prepared = 0, started = 0, stopped = 0, pauses = 0, resumes = 0;
    bool prepareOk = true, startOk = true, stopOk = true;
    std::string error = "the desktop said no";
};

// Each call is counted before it is answered, so a refused prepare, start or stop counts too.
class FakeRecorder : public CaptureRecorder {
public:
    explicit FakeRecorder(Calls& calls) : m_calls(calls) {}
    Status prepare() override {
        ++m_calls.prepared;
        return answer(m_calls.prepareOk);
    }
    Status start(std::shared_ptr<TakeClock>) override {
        ++m_calls.started;
        return answer(m_calls.startOk);
    }
    // The conditional yields one of the two counters itself, not a copy, so the increment lands in
    // Calls.
    void setPaused(bool paused) override { ++(paused ? m_calls.pauses : m_calls.resumes); }
    Status stop() override {
        ++m_calls.stopped;
        return answer(m_calls.stopOk);
    }

private:
    Status answer(bool ok) const {
        return ok ? Status() : Status(ErrorKind::Failed, m_calls.error);
    }

    Calls& m_calls;
};

// A sound source that starts and stays silent.
class SilentCapture final : public AudioCapture {
public:
    Status start(const AudioCaptureSource&, Callback) override {
        m_active = true;
        return {};
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int sampleRate() const override { return 22050; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "silent"; }

private:
    bool m_active = false;
};

// A controller on a fake recorder, every announcement kept in order.
struct Take {
    Take() {
        // Must come before the controller, whose delays need the application. The object is
        // static, so later Takes share it.
        application();
        take = std::make_unique<TakeController>(
            [this](int m, const QRect& a) {
                // Keeps what the factory was asked for; the -1 that method starts with means it
                // was not asked.
                method = m;
                area = a;
                return made ? std::make_unique<FakeRecorder>(calls) : nullptr;
            },
            [] {
                return std::make_unique<TMFAudioRecorder>(
                    [] { return std::make_unique<SilentCapture>(); });
            });
        QObject::connect(take.get(), &TakeController::problem, [this](const QString& t) {
            events.push_back("problem: " + t.toStdString());
        });
        QObject::connect(take.get(), &TakeController::starting,
                         [this] { events.push_back("starting"); });
        QObject::connect(take.get(), &TakeController::countdown, [this] {
            events.push_back("countdown");
            // The slot runs inside the emit, so this stop reaches the controller while it is still
            // in the middle of starting the take.
            if (stopInCountdown)
                take->stop();
        });
        QObject::connect(take.get(), &TakeController::started,
                         [this] { events.push_back("started"); });
        QObject::connect(take.get(), &TakeController::stopping,
                         [this] { events.push_back("stopping"); });
        QObject::connect(take.get(), &TakeController::finished, [this](const TakeEnd& e) {
            events.push_back("finished");
            end = e;
        });
    }
    bool finished() const { return take->state() == TakeController::State::Stopped; }

    test::TempDir dir;
    Calls calls;
    bool made = true;
    bool stopInCountdown = false;
    int method = -1;
    QRect area;
    std::vector<std::string> events;
    TakeEnd end;
    // Declared last and so destroyed first: its slots and factories use the members above, and the
    // recorder refers to calls.
    std::unique_ptr<TakeController> take;
};

using Events = std::vector<std::string>;
using State = TakeController::State;

TEST(TakeController, RunsATakeFromPrepareToStop) {
    Take t;
    ASSERT_TRUE(t.take->prepare(0, QRect(10, 20, 640, 480)));
    EXPECT_EQ(t.method, 0);
    EXPECT_EQ(t.area, QRect(10, 20, 640, 480));
    EXPECT_EQ(t.take->state(), State::Prepared);
    EXPECT_TRUE(t.take->active());
    t.take->startAfter(20, {});
    // No events are processed between startAfter and this check, so a slow machine cannot make it
    // fail.
    EXPECT_EQ(t.calls.started, 0); // only after the delay
    ASSERT_TRUE(waitFor([&] { return t.take->recording(); }));
    EXPECT_EQ(t.calls.started, 1);

    t.take->setPaused(true);
    EXPECT_TRUE(t.take->paused());
    t.take->setPaused(false);
    EXPECT_EQ(t.calls.pauses, 1);
    EXPECT_EQ(t.calls.resumes, 1);

    // Several stop commands end the take once.
    t.take->stopAfter(20);
    t.take->stopAfter(20);
    ASSERT_TRUE(waitFor([&] { return t.finished(); }));
    t.take->stop();
    t.take->stopAfter(0);
    // Gives a stop still queued by the two late commands the chance to run before the events are
    // compared.
    QCoreApplication::processEvents();
    // No countdown here, because the take was started with a default TakeSound; the take with both
    // sounds on further down announces one.
    EXPECT_EQ(t.events, Events({"starting", "started", "stopping", "finished"}));
    EXPECT_EQ(t.calls.stopped, 1);
    EXPECT_TRUE(t.end.hadRecorder);
    EXPECT_TRUE(t.end.stopped);
    EXPECT_TRUE(t.end.soundProblems.isEmpty());
    EXPECT_FALSE(t.take->active());
}

// Each way a recorder fails is announced, and what did start is stopped.
TEST(TakeController, ReportsARecorderThatFails) {
    enum class Fault { None, Prepare, Start, Stop };
    for (Fault fault : {Fault::None, Fault::Prepare, Fault::Start, Fault::Stop}) {
        SCOPED_TRACE(int(fault));
        Take t;
        // None does not mean a faultless take: it makes the factory return null, so prepare has no
        // recorder to work with.
        t.made = fault != Fault::None;
        t.calls.prepareOk = fault != Fault::Prepare;
        t.calls.startOk = fault != Fault::Start;
        t.calls.stopOk = fault != Fault::Stop;
        const bool prepared = t.take->prepare(1, QRect(0, 0, 320, 240));
        EXPECT_EQ(prepared, fault == Fault::Start || fault == Fault::Stop);
        if (!prepared) {
            // No recorder for the method says nothing; one that cannot
            // prepare says why. Nothing is left to stop.
            EXPECT_EQ(t.events, fault == Fault::Prepare ? Events({"problem: the desktop said no"})
                                                        : Events());
            EXPECT_EQ(t.take->state(), State::Idle);
            t.take->stop();
            EXPECT_EQ(t.calls.stopped, 0);
            continue;
        }
        t.take->startAfter(0, {});
        // Either outcome ends the wait, since a take whose recorder refuses to start reaches
        // Stopped without ever recording.
        ASSERT_TRUE(waitFor([&] { return t.take->recording() || t.finished(); }));
        if (fault == Fault::Start) {
            EXPECT_EQ(t.events,
                      Events({"starting", "problem: the desktop said no", "stopping", "finished"}));
            // The refused start is still followed by one stop of the recorder, and as stopOk holds
            // in this case the end reports it as stopped.
            EXPECT_EQ(t.calls.stopped, 1);
            EXPECT_TRUE(t.end.stopped);
            continue;
        }
        t.take->stop();
        // stop() has delivered finished by the time it returns, so end can be read without
        // waitFor.
        EXPECT_FALSE(t.end.stopped);
        EXPECT_EQ(t.end.error, "the desktop said no");
    }
}

TEST(TakeController, AStopBeforeTheStartEndsTheTakeUnstarted) {
    Take t;
    t.take->stop(); // nothing prepared: nothing happens
    t.take->stopAfter(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(t.take->state(), State::Idle);

    ASSERT_TRUE(t.take->prepare(1, QRect(0, 0, 320, 240)));
    t.take->startAfter(50, {});
    // Called before any event is processed, so the start is still pending: no "starting" is
    // announced, yet the prepared recorder is stopped once.
    t.take->stop();
    EXPECT_EQ(t.events, Events({"stopping", "finished"}));
    EXPECT_TRUE(t.end.hadRecorder);
    EXPECT_EQ(t.calls.stopped, 1);
    // The pending start does not come back.
    QElapsedTimer wait;
    wait.start();
    // Pumps events for 150 ms, three times the start delay of 50 ms, so a start left pending would
    // show up in the count.
    waitFor([&] { return wait.elapsed() > 150; });
    EXPECT_EQ(t.calls.started, 0);
    EXPECT_EQ(t.take->state(), State::Stopped);
    // A take that has ended cannot be started again, not even directly.
    t.take->start();
    EXPECT_EQ(t.calls.started, 0);
}

TEST(TakeController, AStopDuringTheCountdownEndsTheSoundAndNeverStartsTheRecorder) {
    Take t;
    t.stopInCountdown = true;
    ASSERT_TRUE(t.take->prepare(1, QRect(0, 0, 320, 240)));
    TakeSound sound;
    // Both sounds are on so that the take has a countdown to be stopped in.
    sound.narration = true;
    sound.systemSound = true;
    sound.folder = t.dir.path();
    t.take->startAfter(0, sound);
    ASSERT_TRUE(waitFor([&] { return t.finished(); }));
    EXPECT_EQ(t.events, Events({"starting", "countdown", "stopping", "finished"}));
    EXPECT_EQ(t.calls.started, 0);
    EXPECT_EQ(t.calls.stopped, 1);
    EXPECT_FALSE(t.take->soundRunning());
    // SilentCapture drops its callback and delivers no samples, so the files must exist even for a
    // sound cut off before anything was heard.
    for (const char* file : {kRecMicrophoneFile, kRecSystemSoundFile})
        EXPECT_TRUE(std::filesystem::exists(t.dir.path() / file)) << file;
}

} // namespace
} // namespace sc
