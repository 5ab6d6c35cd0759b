// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a 50-scene movie's worth of pictures and shapes into a compressed
// movie file, next to zlib level 9 over the raw pixels of the same pictures
// (the least a lossless movie of them costs). Run by hand:
//   build/bin/sc_flash_bench --benchmark_filter=Movie
#include "common/bitmap.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace {

// Compares the time and size of writing a movie with plain zlib over the same pictures, and times
// the 256-colour path on the first of them. The pictures are generated once, on first use, and
// shared by the three benchmarks, which fetch them before their timed loops. One pass over all 50
// is 50 x 1280 x 720 x 4 bytes, about 184 MB, and both the movie and zlib benchmarks report their
// speed against that raw size.
constexpr int kScenes = 50;
constexpr int kShapesPerScene = 6;
constexpr int kWidth = 1280, kHeight = 720;

// A recorded screen: desktop gradient, a few windows with title bars, rows
// of text-like strokes and a photo-like patch, different for every scene.
QImage screen(int scene) {
    // The seed depends on the scene number alone, so a scene has the same pixels in every run and
    // sizes can be compared between runs.
    std::mt19937 rng(uint32_t(scene) * 7919u + 1);
    QImage img = sc::newBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(20 + y / 8) << 16 | uint32_t(60 + y / 6) << 8 |
                     uint32_t(120 + x / 12);
    }
    // Right and bottom are exclusive, and the box is clipped to the picture because windows can
    // overhang it: r reaches 599 + 400 + 399 = 1398, past the width of 1280.
    auto fill = [&](int l, int t, int r, int b, uint32_t c) {
        for (int y = std::max(t, 0); y < std::min(b, kHeight); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = std::max(l, 0); x < std::min(r, kWidth); ++x)
                row[x] = c;
        }
    };
    for (int w = 0; w < 3; ++w) {
        int l = int(rng() % 600), t = int(rng() % 300);
        int r = l + 400 + int(rng() % 400), b = t + 250 + int(rng() % 200);
        fill(l, t, r, b, 0xFFF0F0F0);
        fill(l, t, r, t + 24, 0xFF2B579A);
        for (int line = t + 36; line + 12 < b; line += 18) {
            int x = l + 10;
            while (x < r - 20) {
                int word = 8 + int(rng() % 50);
                for (int y = line; y < line + 11; ++y) {
                    // A window's bottom can reach 748, so text rows may lie below the picture;
                    // they are drawn onto the last row instead of asking for a scan line that does
                    // not exist.
                    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(std::min(y, kHeight - 1)));
                    // About one pixel in four is inked. Each channel is at most 0x20 + 0x3F =
                    // 0x5F, so the sum never carries into the next channel.
                    for (int i = x; i < std::min(x + word, kWidth); ++i)
                        if ((rng() & 3) == 0)
                            row[i] = 0xFF202020u + (rng() & 0x3F3F3F);
                }
                x += word + 6;
            }
        }
    }
    // Random colours leave the compressors almost nothing to save here. The patch ends at most at
    // 1139 across and 679 down, inside the picture.
    int px = int(rng() % 900), py = int(rng() % 500);
    for (int y = py; y < std::min(py + 180, kHeight); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = px; x < std::min(px + 240, kWidth); ++x)
            row[x] = 0xFF000000u | (rng() & 0xFFFFFF);
    }
    return img;
}

const std::vector<QImage>& screens() {
    static const std::vector<QImage> all = [] {
        std::vector<QImage> v;
        for (int i = 0; i < kScenes; ++i)
            v.push_back(screen(i));
        return v;
    }();
    return all;
}

// The process id keeps benchmarks running at the same time from writing to one file.
std::filesystem::path outputFile() {
    return std::filesystem::temp_directory_path() /
           ("sc-bench-movie-" + std::to_string(::getpid()) + ".swf");
}

void BM_MovieWriteCompressed(benchmark::State& state) {
    const auto& pictures = screens();
    const auto file = outputFile();
    size_t fileSize = 0;
    for (auto _ : state) {
        // A new movie each time, so an iteration covers adding the pictures and shapes as well as
        // compressing and saving the file.
        sc::TKMovie movie;
        movie.setVersion(10);
        movie.setFrameRate(30);
        movie.setSize(kWidth, kHeight);
        movie.setCompressed(true);
        for (int s = 0; s < kScenes; ++s) {
            uint16_t bg = movie.addBitmap32(pictures[size_t(s)], 0, 0, false);
            // The background takes depth 1 and the shapes depths 2 to 7, which puts them in front
            // of it.
            movie.placeCharacter(bg, 1);
            for (int k = 0; k < kShapesPerScene; ++k) {
                // Shapes are 120 wide but start 90 apart, so neighbours overlap by 30. Each scene
                // moves them down 5 pixels, to a top of 285 in the last one.
                sc::PixelRect r{40 + k * 90, 40 + s * 5, 160 + k * 90, 120 + s * 5};
                uint16_t id = k % 3 == 0   ? movie.addRectangleShape(r, 2, 0xFFFF00, 160, 0)
                              : k % 3 == 1 ? movie.addEllipseShape(r, 1, 0x00FF00, 255, 0xFF)
                                           : movie.addFrameShape(r, 3, 0, 128, 0xFF0000,
                                                                 {0, 0, kWidth, kHeight});
                movie.placeCharacter(id, uint16_t(2 + k));
            }
            movie.addObject(std::make_unique<sc::FCTShowFrame>());
        }
        if (sc::Status saved = movie.saveToFile(file); !saved) {
            state.SkipWithError(saved.message().c_str());
            break;
        }
        fileSize = size_t(std::filesystem::file_size(file));
    }
    std::filesystem::remove(file);
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * kScenes * kWidth * kHeight * 4);
}
BENCHMARK(BM_MovieWriteCompressed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: compress2 at level 9 over the raw pixels of every picture.
void BM_MovieZlib9Reference(benchmark::State& state) {
    const auto& pictures = screens();
    std::vector<uint8_t> out;
    size_t total = 0;
    for (auto _ : state) {
        // Reset each pass, so the counter gives the size of one set of pictures however many
        // iterations run.
        total = 0;
        for (const QImage& p : pictures) {
            // The size goes in as the buffer's capacity, here zlib's worst case, and comes back as
            // the compressed length, which is what the total adds up.
            uLongf size = compressBound(uLong(p.sizeInBytes()));
            out.resize(size);
            compress2(out.data(), &size, p.constBits(), uLong(p.sizeInBytes()), 9);
            total += size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["zlib_MB"] = double(total) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * kScenes * kWidth * kHeight * 4);
}
BENCHMARK(BM_MovieZlib9Reference)->Unit(benchmark::kMillisecond)->Iterations(3);

// One scene background through the 256-colour path (quantising included).
void BM_MovieBitmap256(benchmark::State& state) {
    const QImage& picture = screens()[0];
    for (auto _ : state) {
        // The movie is never saved, so the time is that of converting and adding the picture,
        // without writing a file.
        sc::TKMovie movie;
        benchmark::DoNotOptimize(movie.addBitmap256(picture, 0, 0, {}, false, nullptr));
    }
}
BENCHMARK(BM_MovieBitmap256)->Unit(benchmark::kMillisecond);

} // namespace
