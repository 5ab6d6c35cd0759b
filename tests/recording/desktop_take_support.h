// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the scripted takes on a real desktop: the accessible test
// window, xdotool and finding the record shown at a take time.
#pragma once

#include "../platform/x11_test_support.h"
#include "common/frame_store.h"
#include "platform/accessibility.h"
#include "platform/screen_grabber.h"
#include "recording/full_motion_recorder.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "recording_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

#include <QRect>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace sc::test {

inline bool haveDesktopAndSound() {
    return inPrivateSession() && haveSoundServer() && haveProgram("xdotool") &&
           haveProgram("paplay");
}

// The Qt test window with its "Press Me" button.
struct TestApplication {
    ChildProcess process;
    QRect button, edit;

    bool start() {
        if (!process.start({SC_TEST_ACCESSIBLE_WINDOW},
                           {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_QPA_PLATFORM=xcb"}))
            return false;
        int r[8];
        const std::string line = process.readLine();
        if (std::sscanf(line.c_str(), "READY %d %d %d %d %d %d %d %d", &r[0], &r[1], &r[2], &r[3],
                        &r[4], &r[5], &r[6], &r[7]) != 8)
            return false;
        button = QRect(r[0], r[1], r[2], r[3]);
        edit = QRect(r[4], r[5], r[6], r[7]);
        // The application registers with the accessibility bus a moment
        // after it shows.
        return waitUntil(
            [&] {
                AccessibleElement e;
                return accessibility().elementAt(button.center(), e) && e.name == "Press Me";
            },
            5000);
    }
};

inline void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(runProgram(argv), 0);
}

// The record shown at a take time.
inline int recordAt(const TKFMFile& store, double time) {
    int index = 0;
    for (int i = 0; i < store.count(); ++i)
        if (store.records()[size_t(i)].time <= time)
            index = i;
    return index;
}

// A take of the test window: the pointer moves onto the button in steps,
// clicks it and types; a copy of the screen is taken as the reference of a
// moment, and a tone plays into the sound server. Every recorder stops
// before this returns.
struct ScriptedTake {
    TestApplication app;
    QRect area;
    std::shared_ptr<TakeClock> clock;
    // Take times between which the click reached the X server: xdotool is
    // started at the first and has returned by the second (on a busy machine
    // starting it can take several frames).
    double clickFrom = 0, clickTo = 0;
    QImage reference;
    int64_t referenceUs = 0;
    int64_t toneMs = 0;
};

inline void recordScriptedTake(const std::filesystem::path& dir, ScriptedTake& take) {
    ASSERT_TRUE(take.app.start());
    take.area = QRect(take.app.button.x() - 150, take.app.button.y() - 100, 640, 400);
    const QPoint from(take.area.x() + 20, take.area.y() + 20);
    xdotool({"mousemove", std::to_string(from.x()), std::to_string(from.y())});

    take.clock = std::make_shared<TakeClock>();
    take.clock->start(monotonicUs());
    TMFAudioRecorder system, microphone;
    system.setParams(kSoundModeSystem, 22050, dir / kRecSystemSoundFile);
    microphone.setParams(kSoundModeMicrophone, 22050, dir / kRecMicrophoneFile);
    ASSERT_TRUE(test::isOk(system.start(take.clock)));
    ASSERT_TRUE(test::isOk(microphone.start(take.clock)));
    TFMRec rec(dir, false, take.area, 10);
    rec.setInsertCursors(true);
    rec.setAutoMark(true);
    ASSERT_TRUE(test::isOk(rec.installHook()));
    ASSERT_TRUE(test::isOk(rec.start(take.clock)));

    const QPoint target = take.app.button.center();
    for (int i = 1; i <= 5; ++i) {
        const QPoint p = from + (target - from) * i / 5;
        xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    take.clickFrom = take.clock->frameTime(monotonicUs());
    xdotool({"click", "1"});
    take.clickTo = take.clock->frameTime(monotonicUs());
    xdotool({"type", "--delay", "20", "abc"});
    // Let the screen settle, then copy it as the reference of that moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto grabber = makeX11ScreenGrabber();
    ASSERT_TRUE(grabber);
    take.referenceUs = monotonicUs();
    ASSERT_TRUE(grabber->grab(take.area, take.reference));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The tone, at the take time the sound server plays it.
    const int64_t toneUs = playTone(0.4, 12000);
    ASSERT_GE(toneUs, 0);
    take.toneMs = take.clock->elapsedMs(toneUs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(test::isOk(system.stop()));
    ASSERT_TRUE(test::isOk(microphone.stop()));
    ASSERT_TRUE(test::isOk(rec.stop()));
}

// The click's take time lies where it was made, give or take a frame for
// the cursor's frame times.
inline void expectClickOfTake(double time, const ScriptedTake& take) {
    EXPECT_GE(time, take.clickFrom - 1.0);
    EXPECT_LE(time, take.clickTo + 1.0);
}

} // namespace sc::test
