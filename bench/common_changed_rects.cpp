// SPDX-License-Identifier: GPL-3.0-or-later
// Changed-rectangle search and picture encoding on full-screen pictures, the
// per-frame work of a recording.
#include "common/bitmap.h"
#include "common/changed_rects.h"
#include "common/compressed_bitmap.h"

#include <benchmark/benchmark.h>

namespace {

// Measures the rectangle search on no change, small changes and a total change, then the block
// encoder on one picture. Each benchmark prepares its pictures before the timed loop, and the
// pattern is computed from the coordinates, so every run sees the same input.
QImage screen() {
    QImage img = sc::newBitmap(1920, 1080);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x & 0xFF, y & 0xFF, (x / 7) & 0xFF, 255));
    return img;
}

void BM_FindChangedRectsIdentical(benchmark::State& state) {
    QImage a = screen();
    // A deep copy, so the search compares equal pixels held in two separate buffers.
    QImage b = a.copy();
    for (auto _ : state)
        benchmark::DoNotOptimize(sc::findChangedRects(a, b));
}
BENCHMARK(BM_FindChangedRectsIdentical);

// A typing-sized change: a few small areas spread over the screen.
void BM_FindChangedRectsSmallChanges(benchmark::State& state) {
    QImage a = screen();
    QImage b = a.copy();
    // Eight black boxes of 60 x 20 pixels run down a diagonal, from (200, 100) to (1460, 870), so
    // no two share a row or a column.
    for (int i = 0; i < 8; ++i)
        for (int y = 100 + i * 110; y < 120 + i * 110; ++y)
            for (int x = 200 + i * 180; x < 260 + i * 180; ++x)
                b.setPixel(x, y, 0xFF000000u);
    for (auto _ : state)
        benchmark::DoNotOptimize(sc::findChangedRects(a, b));
}
BENCHMARK(BM_FindChangedRectsSmallChanges);

void BM_FindChangedRectsEverything(benchmark::State& state) {
    QImage a = screen();
    QImage b = a.copy();
    // Inverting changes every pixel, as no 8-bit value equals 255 minus itself.
    b.invertPixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(sc::findChangedRects(a, b));
}
BENCHMARK(BM_FindChangedRectsEverything);

void BM_EncodeCompressedBlock(benchmark::State& state) {
    QImage a = screen();
    for (auto _ : state)
        benchmark::DoNotOptimize(sc::encodeCompressedBlock(a));
}
BENCHMARK(BM_EncodeCompressedBlock)->Unit(benchmark::kMillisecond);

} // namespace
