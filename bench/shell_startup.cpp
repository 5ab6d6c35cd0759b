// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the authoring program up to a usable main window, phase by
// phase, and the peak memory once an empty project is open. Needs an X
// display (run it under tests/tools/with_xvfb.sh); not part of the tests.
//
//   sc_shell_bench [--runs N]
#include "common/common_unit.h"
#include "common/ui/scene_canvas.h"
#include "flash/ui/flash_player.h"
#include "model/audio_clip.h"
#include "objects/object_kinds.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell/splash_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    QElapsedTimer total;
    total.start();
    sc::TShockwaveFlashEx::prepareApplication();
    QApplication app(argc, argv);
    const double appMs = ms(total);
    QElapsedTimer phase;
    phase.start();
    sc::initializeCommonUnit();
    sc::registerAudioClipKinds();
    sc::registerObjectKinds();
    sc::wireShellCommands();
    const double unitMs = ms(phase);
    phase.restart();
    sc::showSplash();
    const double splashMs = ms(phase);
    phase.restart();
    // The quick check of the player's files; the engine is checked beside
    // the window once it shows.
    const bool playerFiles = sc::checkFlashPlayer();
    const double filesMs = ms(phase);

    std::printf("application %8.1f ms\n", appMs);
    std::printf("shared set-up %6.1f ms\n", unitMs);
    std::printf("splash %13.1f ms\n", splashMs);
    std::printf("player files %7.1f ms%s\n", filesMs, playerFiles ? "" : " (player missing)");

    double best = 1e9;
    double firstUsable = 0.0;
    for (int run = 0; run < runs; ++run) {
        phase.restart();
        auto* window = new sc::TMainForm;
        if (!window->formCreate()) {
            std::fprintf(stderr, "%s\n", window->creationError().toLocal8Bit().constData());
            return 1;
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "the window was not shown\n");
        QApplication::processEvents();
        const double windowMs = ms(phase);
        if (run == 0)
            firstUsable = ms(total);
        best = std::min(best, windowMs);
        std::printf("main window (run %d) %6.1f ms\n", run + 1, windowMs);
        if (run == 0) {
            // The engine check beside the shown window: how long until it
            // answers, and the longest the window waits for its events then.
            phase.restart();
            sc::TPlayerEngineCheck check;
            QElapsedTimer beat;
            double longestGap = 0.0;
            QTimer heartbeat;
            heartbeat.setInterval(5);
            QObject::connect(&heartbeat, &QTimer::timeout, [&] {
                longestGap = std::max(longestGap, ms(beat));
                beat.restart();
            });
            beat.start();
            heartbeat.start();
            QTimer::singleShot(0, &check, [&check] { check.start(); });
            while (!check.done())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestGap = std::max(longestGap, ms(beat));
            std::printf("player check beside the window %6.1f ms%s, longest wait of the "
                        "window %6.1f ms\n",
                        ms(phase), check.usable() ? "" : " (player missing)", longestGap);
        }
        if (run + 1 == runs) {
            sc::hideSplash();
            sc::TKProject* project =
                window->addNewProject(QStringLiteral("untitled"), 640, 480, sc::clBlack);
            project->addScene();
            window->updateWorkspace();
            window->goToScene(0);
            window->canvas()->repaint();
            QApplication::processEvents();
            std::printf("start to usable window %6.1f ms (target < 500)\n", firstUsable);
            std::printf("peak memory with an empty project %ld KiB\n", peakKilobytes());
            project->setModified(false);
            window->closeProject();
        }
        delete window;
    }
    std::printf("best main window %8.1f ms\n", best);
    sc::finalizeCommonUnit();
    return 0;
}
