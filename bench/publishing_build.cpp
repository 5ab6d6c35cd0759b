// SPDX-License-Identifier: GPL-3.0-or-later
// The movie build of a 50-scene project (recorded screens with changes and a
// cursor motion on every scene), next to zlib level 9 over the uncompressed
// bytes of the same movie: the build should take at most 1.5 times that.
// Run by hand:
//   build/bin/sc_publishing_bench
#include "bench_context.h"
#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/zlib_block.h"
#include "flash/bitmap_batch.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "publishing/movie_build.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds a synthetic project once, in a function-local static, and times how long its movie takes
// to build and how long zlib takes on the same content. The zlib benchmarks build the movie
// themselves before their timed loops, read bench.swf back from the work folder, strip its 8-byte
// header and inflate the rest, so they compress exactly the bytes the movie holds. They rely on
// the shared project's compressed setting being on, which is why the build benchmark turns it back
// on when it ends.
constexpr int kScenes = 50;
constexpr int kChanges = 4;
constexpr int kWidth = 800, kHeight = 600;

// A recorded screen: a gradient desktop, a window and rows of text-like
// strokes; each change opens a box of strokes somewhere else.
QImage screen(int scene, int change) {
    // Seeded by scene only, and drawn from in a fixed order: the window's strokes first, then one
    // box after another. Pictures of the same scene therefore differ only by the boxes that later
    // changes add.
    std::mt19937 rng(uint32_t(scene) * 7919u + 1);
    QImage img = sc::newBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(20 + y / 8) << 16 | uint32_t(60 + y / 6) << 8 |
                     uint32_t(120 + x / 12);
    }
    // Right and bottom are exclusive, and the rectangle is clipped to the picture, so a caller may
    // pass edges outside it; an empty or inverted rectangle paints nothing.
    auto fill = [&](int l, int t, int r, int b, uint32_t c) {
        for (int y = std::max(t, 0); y < std::min(b, kHeight); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = std::max(l, 0); x < std::min(r, kWidth); ++x)
                row[x] = c;
        }
    };
    fill(60, 40, 740, 560, 0xFFF0F0F0u);
    fill(60, 40, 740, 64, 0xFF3060A0u);
    for (int line = 0; line < 30; ++line)
        for (int word = 0; word < 8; ++word) {
            // Words start on an 80-pixel grid with up to 19 pixels of jitter and are 40 to 69
            // wide. The last one starts at 659 at most and ends by 728, inside the window's right
            // edge at 740.
            const int x = 80 + word * 80 + int(rng() % 20);
            fill(x, 80 + line * 15, x + 40 + int(rng() % 30), 88 + line * 15, 0xFF202020u);
        }
    for (int k = 1; k <= change; ++k) {
        const int l = 100 + int(rng() % 400), t = 100 + int(rng() % 300);
        // A stroke in the box ends at most 189 pixels from its left edge and 100 from its top, so
        // the 200 x 120 box always contains its strokes.
        fill(l, t, l + 200, t + 120, 0xFFFFFFE0u);
        for (int line = 0; line < 6; ++line)
            fill(l + 10, t + 12 + line * 16, l + 150 + int(rng() % 40), t + 20 + line * 16,
                 0xFF403020u);
    }
    return img;
}

struct Project {
    Project() {
        char tmpl[] = "/tmp/sc-bench-publish-XXXXXX";
        dir = mkdtemp(tmpl);
        useBenchDepot();
        project = std::make_unique<sc::TKProject>(benchContext());
        project->setWorkFolder(dir.string() + "/");
        project->setSize(kWidth, kHeight);
        // The benchmarks below look for the result as bench.swf in the work folder, so this name
        // and theirs must change together.
        project->settings().swfInfo.fileName = "bench";
        QImage pointer(12, 19, QImage::Format_ARGB32);
        pointer.fill(0xFF000000u);
        for (int s = 0; s < kScenes; ++s) {
            sc::TKSlide& slide = *project->addScene();
            for (int k = 0; k < kChanges; ++k)
                (void)slide.frames().addFrame(screen(s, k), sc::TKFrameRecord::kFormatRaw,
                                              1.0 + 30.0 * k);
            slide.frames().setLength(30 * kChanges + 30);
            sc::TKCursorGroup* group = slide.cursors().addGroup();
            // Two points, at frames 2 and 60, are enough for a motion here; the scene itself runs
            // for 150 frames.
            group->addPointWithBitmap(100, 100, pointer, 0, 0, 1.0f, 2.0);
            group->addPointWithBitmap(600, 400, pointer, 0, 0, 1.0f, 60.0);
            group->setClickKind(1);
        }
    }
    ~Project() {
        // Destroy the project while its work folder still exists, then remove the folder without
        // letting a failure throw.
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

std::vector<uint8_t> readAll(const fs::path& file) {
    // A file that cannot be opened gives an empty vector, which callers catch with their check for
    // fewer than 8 bytes.
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Argument 1: the movie compressed as exports write it; 0: plain, to tell
// the scenes' share from the final compression.
void BM_MovieBuild50Scenes(benchmark::State& state) {
    Project& p = sample();
    p.project->settings().swfInfo.compressed = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every scene encodes its pictures afresh, as in the first export.
        for (int i = 0; i < p.project->slides().count(); ++i)
            p.project->slides().getItem(i)->clearExportCache();
        state.ResumeTiming();
        if (!sc::buildMovieForExport(*p.project, nullptr))
            state.SkipWithError("the build failed");
    }
    state.counters["bytes"] = double(fs::file_size(p.dir / "bench.swf"));
    // The other benchmarks share this project and reject a movie that does not start with 'C', so
    // the run with argument 0 must not leave compression off.
    p.project->settings().swfInfo.compressed = true;
}
BENCHMARK(BM_MovieBuild50Scenes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Zlib9OfTheSameMovie(benchmark::State& state) {
    Project& p = sample();
    sc::buildMovieForExport(*p.project, nullptr);
    std::vector<uint8_t> file = readAll(p.dir / "bench.swf");
    if (file.size() < 8 || file[0] != 'C') {
        state.SkipWithError("the movie is not compressed");
        return;
    }
    // In a compressed SWF the first 8 bytes stay plain, and bytes 4 to 7 give the uncompressed
    // length, header included, in little-endian order. A length of 1,000,008 thus means a body of
    // 1,000,000 bytes.
    uint32_t length = 0;
    std::memcpy(&length, file.data() + 4, 4);
    std::vector<uint8_t> body(length - 8);
    if (!sc::zlibInflateExact(file.data() + 8, file.size() - 8, body.data(), body.size())) {
        state.SkipWithError("the movie does not inflate");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sc::zlibCompress(body.data(), body.size(), 9));
    // This is the uncompressed size, unlike the counter of the same name in the build benchmark,
    // which is the size of the finished file.
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_Zlib9OfTheSameMovie)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same level-9 stream made in pieces on several threads, as large
// bitmaps are: what the final compression of the movie would take that way.
void BM_Zlib9InPiecesOfTheSameMovie(benchmark::State& state) {
    Project& p = sample();
    sc::buildMovieForExport(*p.project, nullptr);
    std::vector<uint8_t> file = readAll(p.dir / "bench.swf");
    if (file.size() < 8 || file[0] != 'C') {
        state.SkipWithError("the movie is not compressed");
        return;
    }
    uint32_t length = 0;
    std::memcpy(&length, file.data() + 4, 4);
    std::vector<uint8_t> body(length - 8);
    if (!sc::zlibInflateExact(file.data() + 8, file.size() - 8, body.data(), body.size())) {
        state.SkipWithError("the movie does not inflate");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> z = sc::zlibCompressBestInPieces(body.data(), body.size());
        bytes = z.size();
        benchmark::DoNotOptimize(z.data());
    }
    // Comparing the two counters shows what splitting costs in size: the stream made in pieces
    // against the one in the movie file, both without the 8-byte header.
    state.counters["compressed"] = double(bytes);
    state.counters["whole"] = double(file.size() - 8);
}
BENCHMARK(BM_Zlib9InPiecesOfTheSameMovie)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
