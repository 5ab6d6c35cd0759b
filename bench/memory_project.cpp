// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of a large project: 200 scenes of recorded full-HD screens
// (four screen changes and a cursor motion each) built in memory and saved,
// then, in a fresh process, opened, edited scene by scene and built into its
// movie. Prints the peak resident size of each process (getrusage).
// Run by hand:
//   build/bin/sc_memory_bench [scenes] [width] [height]
#include "bench_context.h"
#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "publishing/movie_build.h"

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kChanges = 4;

// Error lines go to the terminal.
struct PrintErrors : sc::TKProgressSink {
    void addError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A recorded screen: a gradient desktop, a window and rows of text-like
// strokes, the same in every scene as in one tutorial; each change opens a
// box of strokes somewhere else.
QImage screen(int scene, int change, int width, int height) {
    std::mt19937 rng(1);
    QImage img = sc::newBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(20 + y * 75 / height) << 16 |
                     uint32_t(60 + y * 100 / height) << 8 | uint32_t(120 + x * 66 / width);
    }
    auto fill = [&](int l, int t, int r, int b, uint32_t c) {
        for (int y = std::max(t, 0); y < std::min(b, height); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = std::max(l, 0); x < std::min(r, width); ++x)
                row[x] = c;
        }
    };
    fill(60, 40, width - 60, height - 40, 0xFFF0F0F0u);
    fill(60, 40, width - 60, 64, 0xFF3060A0u);
    for (int line = 0; 80 + line * 15 < height - 60; ++line)
        for (int word = 0; 80 + word * 80 < width - 140; ++word) {
            const int x = 80 + word * 80 + int(rng() % 20);
            fill(x, 80 + line * 15, x + 40 + int(rng() % 30), 88 + line * 15, 0xFF202020u);
        }
    rng.seed(uint32_t(scene) * 7919u + 1);
    for (int k = 1; k <= change; ++k) {
        const int l = 100 + int(rng() % uint32_t(width - 400));
        const int t = 100 + int(rng() % uint32_t(height - 300));
        fill(l, t, l + 200, t + 120, 0xFFFFFFE0u);
        for (int line = 0; line < 6; ++line)
            fill(l + 10, t + 12 + line * 16, l + 150 + int(rng() % 40), t + 20 + line * 16,
                 0xFF403020u);
    }
    return img;
}

std::unique_ptr<sc::TKProject> newProject(const fs::path& work, int width, int height) {
    auto project = std::make_unique<sc::TKProject>(benchContext());
    fs::create_directories(work);
    project->setWorkFolder(work.string() + "/");
    project->setSize(width, height);
    project->settings().swfInfo.fileName = "bench";
    return project;
}

// The recording side: every scene recorded into a take's frame store, as
// the recorder's video thread does, and imported as a new scene.
int record(const fs::path& dir, int scenes, int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    const fs::path work = dir / "record";
    auto project = newProject(work, width, height);
    QImage pointer(12, 19, QImage::Format_ARGB32);
    pointer.fill(0xFF000000u);
    for (int s = 0; s < scenes; ++s) {
        {
            sc::TKFMFile take;
            take.setFileName((work / "rec").string());
            for (int k = 0; k < kChanges; ++k)
                if (sc::Status added = take.addFrame(screen(s, k, width, height),
                                                     sc::TKFrameRecord::kFormatRaw, 1.0 + 30.0 * k);
                    !added) {
                    std::fprintf(stderr, "%s\n", added.message().c_str());
                    return 1;
                }
            take.setExtraFrames(30);
            if (sc::Status saved = take.saveIndex(); !saved) {
                std::fprintf(stderr, "%s\n", saved.message().c_str());
                return 1;
            }
        }
        PrintErrors errors;
        if (!project->importRecording(width, height, &errors))
            return 1;
        // The newest scene has the highest number, wherever it was inserted.
        sc::TKSlide* newest = project->slides().getItem(0);
        for (int i = 1; i < project->slides().count(); ++i)
            if (project->slides().getItem(i)->number() > newest->number())
                newest = project->slides().getItem(i);
        sc::TKSlide& slide = *newest;
        sc::TKCursorGroup* group = slide.cursors().addGroup();
        group->addPointWithBitmap(100, 100, pointer, 0, 0, 1.0f, 2.0);
        group->addPointWithBitmap(width - 200, height - 200, pointer, 0, 0, 1.0f, 60.0);
        group->setClickKind(1);
    }
    project->setFolder(dir.string() + "/");
    project->setFileName("bench.psc");
    if (sc::Status saved = project->saveToFile(); !saved) {
        std::fprintf(stderr, "save: %s\n", saved.message().c_str());
        return 1;
    }
    std::printf("recorded and saved: %d scenes of %dx%d, peak %.0f MB, %.1f s\n", scenes, width,
                height, peakMegabytes(), seconds(start));
    return 0;
}

// The editing side: open, visit every scene as the editor does (show it,
// look at each screen change, replace one picture), save, build the movie.
int openEditBuild(const fs::path& dir, int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    auto project = newProject(dir / "open", width, height);
    project->setFolder(dir.string() + "/");
    project->setFileName("bench.psc");
    if (sc::Status loaded = project->loadFromFile(); !loaded) {
        std::fprintf(stderr, "open: %s\n", loaded.message().c_str());
        return 1;
    }
    const int scenes = project->slides().count();
    std::printf("opened: %d scenes, peak %.0f MB, %.1f s\n", scenes, peakMegabytes(),
                seconds(start));

    for (int i = 0; i < scenes; ++i) {
        project->slides().setCurrentIndex(i);
        sc::TKSlide& slide = *project->slides().getItem(i);
        QImage picture;
        for (int k = 0; k < slide.frames().count(); ++k)
            slide.getChangeImage(picture, k);
        // One change redrawn: the last picture with a stripe across it.
        if (slide.frames().getFrame(picture, slide.frames().count() - 1) && !picture.isNull()) {
            picture = picture.copy();
            for (int y = 10; y < 30; ++y)
                std::memset(picture.scanLine(y), 0x40, size_t(picture.width()) * 4);
            (void)slide.frames().replaceFrame(picture, slide.frames().count() - 1);
        }
        project->onBeforeSlideChange();
    }
    std::printf("edited every scene: peak %.0f MB, %.1f s\n", peakMegabytes(), seconds(start));

    PrintErrors saveErrors;
    if (sc::Status saved = project->saveToFile(&saveErrors); !saved) {
        std::fprintf(stderr, "save: %s\n", saved.message().c_str());
        return 1;
    }
    std::printf("saved: peak %.0f MB, %.1f s\n", peakMegabytes(), seconds(start));

    const auto buildStart = std::chrono::steady_clock::now();
    PrintErrors errors;
    if (const sc::Status built = sc::buildMovieForExport(*project, &errors); !built) {
        std::fprintf(stderr, "the movie build failed: %s\n", built.message().c_str());
        return 1;
    }
    std::printf("built the movie (%.1f MB): peak %.0f MB, %.1f s\n",
                double(fs::file_size(dir / "open" / "bench.swf")) / 1e6, peakMegabytes(),
                seconds(buildStart));
    return 0;
}

// Runs this program again with `args`, so that the peak is that run's own.
bool runPhase(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "ended by signal %d\n", WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Without options: both sides in processes of their own. --record and
// --open run one side in this process (for heaptrack and the like).
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 6 && (mode == "--record" || mode == "--open")) {
        useBenchDepot();
        const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        return mode == "--record" ? record(argv[2], std::atoi(argv[5]), width, height)
                                  : openEditBuild(argv[2], width, height);
    }
    const int scenes = argc > 1 ? std::atoi(argv[1]) : 200;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1920;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1080;
    if (scenes < 1 || width < 500 || height < 400) {
        std::fprintf(stderr, "usage: %s [scenes] [width >= 500] [height >= 400]\n", argv[0]);
        return 2;
    }
    char tmpl[] = "/tmp/sc-bench-memory-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const std::string w = std::to_string(width), h = std::to_string(height),
                      n = std::to_string(scenes);
    const bool ok = runPhase({argv[0], "--record", dir, w, h, n}) &&
                    runPhase({argv[0], "--open", dir, w, h, n});
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
