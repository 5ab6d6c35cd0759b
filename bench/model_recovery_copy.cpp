// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery copy of a 200-scene project (800 x 600 recordings with four
// changes and a cursor motion each): the part the GUI thread waits for
// (records into memory, frozen names for the files) next to the part the
// background writer does (the pack). Run by hand:
//   build/bin/sc_model_bench
#include "bench_context.h"
#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/recovery_copy.h"
#include "model/cursor_path.h"
#include "model/project.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds one synthetic project and times two stages of its recovery copy: taking the copy and
// writing it to a pack file. The project lives in a function-local static, so the first benchmark
// to ask for it builds the pictures and cursor points before its timed loop starts, and a later
// one shares the same object. The taking benchmark makes a new copy in a new folder per iteration,
// while the writing benchmark takes one copy up front and then writes that same copy repeatedly.
constexpr int kScenes = 200;
constexpr int kChanges = 4;
constexpr int kWidth = 800, kHeight = 600;

// A recorded screen: a gradient, a window, and a box that each change adds.
QImage screen(int scene, int change) {
    // The seed depends on the scene alone, so repeated calls for a scene draw the same boxes in
    // the same order: change 3 shows the boxes of change 2 plus one more.
    std::mt19937 rng(uint32_t(scene) * 7919u + 1);
    QImage img = sc::newBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(20 + y / 8) << 16 | uint32_t(60 + y / 6) << 8 |
                     uint32_t(120 + x / 12);
    }
    for (int k = 1; k <= change; ++k) {
        // Left is 100 to 499 and top 100 to 399, so a 200 x 120 box ends before column 699 and row
        // 519, and the unclipped writes below stay inside 800 x 600.
        const int l = 100 + int(rng() % 400), t = 100 + int(rng() % 300);
        for (int y = t; y < t + 120; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = l; x < l + 200; ++x)
                row[x] = 0xFFFFFFE0u - uint32_t((x * y) & 0x3F);
        }
    }
    return img;
}

struct Project {
    Project() {
        char tmpl[] = "/tmp/sc-bench-copy-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "1");
        project = std::make_unique<sc::TKProject>(benchContext());
        project->setWorkFolder((dir / "1").string());
        project->setSize(kWidth, kHeight);
        QImage pointer(12, 19, QImage::Format_ARGB32);
        pointer.fill(0xFF000000u);
        for (int s = 0; s < kScenes; ++s) {
            sc::TKSlide& slide = *project->addScene();
            for (int k = 0; k < kChanges; ++k)
                (void)slide.frames().addFrame(screen(s, k), sc::TKFrameRecord::kFormatRaw,
                                              1.0 + 30.0 * k);
            // The records start at frames 1, 31, 61 and 91; a length of 150 leaves the last one 60
            // frames, twice the share of the others.
            slide.frames().setLength(30 * kChanges + 30);
            sc::TKCursorGroup* group = slide.cursors().addGroup();
            for (int i = 0; i < 60; ++i)
                group->addPointWithBitmap(100 + i * 8, 100 + i * 5, pointer, 0, 0, 1.0f, 2.0 + i);
        }
        project->setModified(true);
    }
    ~Project() {
        // The project must go before the folder it works in. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        project.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::unique_ptr<sc::TKProject> project;
};

Project& sample() {
    static Project p;
    return p;
}

void BM_TakeRecoveryCopyOn200Scenes(benchmark::State& state) {
    Project& p = sample();
    int n = 0;
    for (auto _ : state) {
        const fs::path frozen = p.dir / (".copy-" + std::to_string(++n));
        fs::create_directories(frozen);
        sc::TRecoveryCopy copy(frozen);
        if (!p.project->takeRecoveryCopy(copy))
            state.SkipWithError("no copy");
        // Releasing the copy is left out of the measured time, which covers making the folder and
        // taking the copy.
        state.PauseTiming();
        copy = sc::TRecoveryCopy(); // its frozen names go
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeRecoveryCopyOn200Scenes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteRecoveryCopyOf200Scenes(benchmark::State& state) {
    Project& p = sample();
    fs::create_directories(p.dir / ".copy-w");
    sc::TRecoveryCopy copy(p.dir / ".copy-w");
    (void)p.project->takeRecoveryCopy(copy);
    for (auto _ : state)
        if (const sc::Status written = copy.write(p.dir / "copy.psc", {}); !written)
            state.SkipWithError(written.message().c_str());
    state.counters["bytes"] = double(fs::file_size(p.dir / "copy.psc"));
}
BENCHMARK(BM_WriteRecoveryCopyOf200Scenes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
