// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 export of a 30-second 640 x 480 scene whose character walks in,
// turns its head and speaks, through the canvas, against the same scene
// without the character. Run under an X session with Mesa:
//   build/bin/sc_characters_bench --benchmark_filter=CharacterSceneExport
#include "bench_context.h"
#include "characters/character.h"
#include "characters/character_auto.h"
#include "common/frame_record.h"
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/export_progress.h"
#include "publishing/export_run.h"
#include "publishing/video_export.h"
#include "recording/speech_engine.h"

#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Times one scene's MP4 export twice per iteration, with the character switched on and then off,
// and reports both times and their ratio. The benchmark opens the canvas first and lends one view
// of it to both runs, so they draw through the same surface. Each run builds its own project in
// its own temporary folder and times the export call alone. The 900 frames are 30 seconds at 30
// frames a second.
constexpr int kWidth = 640, kHeight = 480, kFrames = 30 * 30;

// Seconds to export the scene to MP4, with or without its character; -1
// when the export fails.
double exportSeconds(bool withCharacter, sc::TKCanvasView& view) {
    // mkdtemp writes the folder's real name over the six X's, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/sc-bench-character-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    double seconds = -1;
    {
        // The inner block destroys the project before remove_all deletes the folder it works in.
        sc::TKProject project(benchContext(), &view);
        project.setWorkFolder(dir.string() + "/");
        project.setSize(kWidth, kHeight);
        project.settings().outputFolder = dir.string() + "/";
        project.settings().swfInfo.fileName = "bench";
        sc::TKSlide& slide = *project.addScene();
        // The pictures get times 1, 301 and 601, a third of the 900 frames apart, and reds of 60,
        // 100 and 140, so each differs from the one before.
        for (int k = 0; k < 3; ++k) {
            QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
            picture.fill(qRgb(60 + 40 * k, 90, 120));
            if (!slide.frames().addFrame(picture, sc::TKFrameRecord::kFormatRaw, 1.0 + 300.0 * k))
                return seconds;
        }
        slide.frames().setLength(kFrames);
        auto& c = *dynamic_cast<sc::TKCharacter*>(slide.character());
        c.setEnabled(withCharacter);
        if (withCharacter) {
            int32_t x = 0;
            sc::TKCharacterAnimation* walk = sc::addCharacterWalkIn(c, 1, x);
            c.setPosition(x, c.y());
            // Later steps are placed from the end of the walk: if it ends at 60, the head turn is
            // given 65 and the speech 90.
            sc::addCharacterHeadTurn(c, walk->end + 5, 100, false, 100);
            sc::TTSEnvironment env;
            env.settings = &sc::programSettings();
            (void)sc::addCharacterSpeech(c, walk->end + 30,
                                         "This is the window where the project starts. Click the "
                                         "button to go on.",
                                         env);
        }
        const sc::TKVideoOutput out = sc::videoOutputOf(project, sc::export_format::kMp4Html5);
        sc::TKExportProgress progress;
        QElapsedTimer clock;
        // The clock starts after the scene and its speech are set up, so their cost stays out of
        // the figure.
        clock.start();
        if (sc::exportVideoFile(project, out, progress))
            seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    // With an error code, a failed clean-up does not throw and the measured time is still
    // returned.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return seconds;
}

void BM_CharacterSceneExport30sAgainstNoCharacter(benchmark::State& state) {
    sc::T3DScene canvas;
    if (!canvas.createDevices()) {
        state.SkipWithError("no OpenGL canvas");
        return;
    }
    canvas.setActive(true);
    canvas.setFrameSize(kWidth, kHeight);
    sc::TSceneCanvasView view(canvas);
    double with = 0, without = 0;
    for (auto _ : state) {
        with = exportSeconds(true, view);
        without = exportSeconds(false, view);
        if (with < 0 || without < 0)
            state.SkipWithError("the export failed");
    }
    state.counters["with_character_s"] = with;
    state.counters["without_character_s"] = without;
    // A ratio above 1 is the cost of the character: 45 s with it and 30 s without print 20.0 and
    // 30.0 frames/s and a ratio of 1.50.
    std::printf("30-second scene to MP4: with the character %.1f s (%.1f frames/s), without "
                "%.1f s (%.1f frames/s), ratio %.2f\n",
                with, kFrames / with, without, kFrames / without, with / without);
}
BENCHMARK(BM_CharacterSceneExport30sAgainstNoCharacter)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
