// SPDX-License-Identifier: GPL-3.0-or-later
// The movie build of one recorded take, next to the take's own length: a
// 1920 x 1080 screen on which a 400 x 300 window shows turning 3-D gears, a
// page of text scrolled every frame, or a terminal. The build should take at
// most the take's length. Frame stores are synthesised, not recorded.
// Run by hand:
//   build/bin/sc_publishing_bench --benchmark_filter=Take
// SC_TAKE_SECONDS sets the length of the three takes (20 by default);
// SC_LONG_TAKE_MINUTES the length of the long 3-D take (10 by default).
#include "bench_context.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "model/project.h"
#include "publishing/movie_build.h"
#include "take_contents.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sc::test::TakeContent;

int envNumber(const char* name, int fallback) {
    const char* s = std::getenv(name);
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : fallback;
}

double cpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The process's peak resident memory so far, in MB.
double peakMegabytes() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_maxrss) / 1024.0;
}

// A project of one scene: the take's frames, one record per changed frame.
struct TakeProject {
    TakeProject(TakeContent content, int seconds) {
        char tmpl[] = "/tmp/sc-bench-take-XXXXXX";
        dir = mkdtemp(tmpl);
        useBenchDepot();
        project = std::make_unique<sc::TKProject>(benchContext());
        project->setWorkFolder(dir.string() + "/");
        project->setSize(1920, 1080);
        project->settings().swfInfo.fileName = "take";
        sc::TKSlide& slide = *project->addScene();
        sc::test::TakeScreen screen(content, QSize(1920, 1080), QRect(760, 390, 400, 300));
        const int frames = seconds * 30;
        for (int n = 0; n < frames; ++n)
            (void)slide.frames().addFrame(screen.frame(n), sc::TKFrameRecord::kFormatRaw, 1.0 + n);
        slide.frames().setLength(frames);
        records = slide.frames().count();
        takeSeconds = seconds;
    }
    ~TakeProject() {
        project.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::unique_ptr<sc::TKProject> project;
    int records = 0;
    int takeSeconds = 0;
};

void buildTake(benchmark::State& state, TakeContent content, int seconds) {
    TakeProject p(content, seconds);
    state.counters["take_peak_MB"] = peakMegabytes();
    double wall = 0, cpu = 0;
    int characters = 0;
    for (auto _ : state) {
        // The first export of a take: nothing cached.
        p.project->slides().getItem(0)->clearExportCache();
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        sc::TKMovieBuildOptions options;
        sc::TKMovieBuild build(*p.project, options);
        const sc::Status r = build.run();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = cpuSeconds() - cpu0;
        characters = build.charactersUsed();
        if (!r) {
            state.SkipWithError(("the build failed: " + r.message()).c_str());
            return;
        }
    }
    state.counters["take_s"] = p.takeSeconds;
    state.counters["records"] = p.records;
    state.counters["build_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["build_per_take"] = wall / p.takeSeconds;
    state.counters["characters"] = characters;
    state.counters["movie_MB"] = double(fs::file_size(p.dir / "take.swf")) / 1e6;
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(sc::test::takeContentName(content));
}

void BM_TakeBuild3D(benchmark::State& state) {
    buildTake(state, TakeContent::Moving3D, envNumber("SC_TAKE_SECONDS", 20));
}
void BM_TakeBuildBusyWindow(benchmark::State& state) {
    buildTake(state, TakeContent::BusyWindow, envNumber("SC_TAKE_SECONDS", 20));
}
void BM_TakeBuildTerminal(benchmark::State& state) {
    buildTake(state, TakeContent::Terminal, envNumber("SC_TAKE_SECONDS", 20));
}
void BM_LongTakeBuild3D(benchmark::State& state) {
    buildTake(state, TakeContent::Moving3D, envNumber("SC_LONG_TAKE_MINUTES", 10) * 60);
}
BENCHMARK(BM_TakeBuild3D)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TakeBuildBusyWindow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TakeBuildTerminal)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LongTakeBuild3D)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
