// SPDX-License-Identifier: GPL-3.0-or-later
// A full-motion take in a process of its own, for the tests that kill a
// recording: records the area into the folder (with the system sound when
// asked), prints "RECORDING" once it runs, and stops cleanly when its
// standard input ends.
//
//   sc_test_recorder_child folder x y width height rate [sound]
#include "recording/full_motion_recorder.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s folder x y width height rate [sound]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const QRect area(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5]));
    const int rate = std::atoi(argv[6]);
    const bool sound = argc > 7 && std::string(argv[7]) == "sound";

    auto clock = std::make_shared<sc::TakeClock>();
    clock->start(sc::monotonicUs());
    sc::TMFAudioRecorder audio;
    if (sound) {
        audio.setParams(sc::kSoundModeSystem, 22050, folder / sc::kRecSystemSoundFile);
        if (sc::Status started = audio.start(clock); !started) {
            std::fprintf(stderr, "sound: %s\n", started.message().c_str());
            return 1;
        }
    }
    sc::TFMRec recorder(folder, false, area, rate);
    recorder.setInsertCursors(true);
    sc::Status started = recorder.installHook();
    if (started)
        started = recorder.start(clock);
    if (!started) {
        std::fprintf(stderr, "recorder: %s\n", started.message().c_str());
        return 1;
    }
    std::printf("RECORDING\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    (void)audio.stop();
    return recorder.stop() ? 0 : 1;
}
