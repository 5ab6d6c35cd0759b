// SPDX-License-Identifier: GPL-3.0-or-later
// A long full-motion take with narration and system sound, imported into a
// project: the length of each sound clip next to the length of the take. The
// clips must match the take within one frame (33 ms) however long it runs.
// Needs an X display and a sound server: run it as
//   tests/tools/with_xvfb.sh tests/recording/with_sound_server.sh \
//       build/bin/sc_recording_bench --benchmark_filter=LongTake
// SC_LONG_TAKE_SECONDS sets the length (600 by default). Not part of the
// test suite.
#include "bench_context.h"
#include "common/program_settings.h"
#include "model/audio_clip.h"
#include "model/project.h"
#include "platform/audio_capture.h"
#include "recording/full_motion_recorder.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "recording/take_clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace sc;

int takeSeconds() {
    const char* s = std::getenv("SC_LONG_TAKE_SECONDS");
    const int n = s ? std::atoi(s) : 600;
    return n > 0 ? n : 600;
}

void BM_LongTakeClipLength(benchmark::State& state) {
    for (auto _ : state) {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("sc-long-take-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);

        TProgramSettings& prefs = programSettings();
        prefs.setRecordMicrophone(true);
        prefs.setRecordSystemSound(true);

        auto clock = std::make_shared<TakeClock>();
        clock->start(monotonicUs());
        TMFAudioRecorder system, microphone;
        system.setParams(kSoundModeSystem, 22050, dir / kRecSystemSoundFile);
        microphone.setParams(kSoundModeMicrophone, 22050, dir / kRecMicrophoneFile);
        const QRect area(0, 0, 640, 480);
        TFMRec rec(dir, false, area, 30);
        if (!system.start(clock) || !microphone.start(clock) || !rec.installHook() ||
            !rec.start(clock)) {
            state.SkipWithError("cannot record: needs an X display and a sound server");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(takeSeconds()));
        const bool stopped = system.stop() && microphone.stop() && rec.stop();

        TKProject project{benchContext()};
        project.setWorkFolder(dir.string() + "/");
        if (!stopped || !project.importRecording(area.width(), area.height()) ||
            project.slides().count() != 1) {
            state.SkipWithError("the take did not become a scene");
            std::filesystem::remove_all(dir);
            return;
        }
        // The take's length is what the scene shows: its frames at 30 a second.
        TKSlide& scene = *project.slides().getItem(0);
        const int64_t takeMs = int64_t(scene.frames().getLength()) * 1000 / 30;
        state.counters["take_ms"] = double(takeMs);
        int worst = 0;
        for (const auto& item : scene.audioItems()) {
            const int difference = int(int64_t(item->duration()) - takeMs);
            state.counters[item->name() + "_ms"] = double(item->duration());
            if (std::abs(difference) > std::abs(worst))
                worst = difference;
        }
        state.counters["worst_difference_ms"] = double(worst);
        state.counters["within_one_frame"] = std::abs(worst) <= 33 ? 1 : 0;
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_LongTakeClipLength)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
