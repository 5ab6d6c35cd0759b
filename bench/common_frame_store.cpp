// SPDX-License-Identifier: GPL-3.0-or-later
// Frame store at recording sizes: appending full-HD grabs in which a window
// and the cursor change every frame, and decoding random frames of takes of
// one, ten and thirty minutes.
#include "common/bitmap.h"
#include "common/changed_rects.h"
#include "common/frame_store.h"
#include "common/zlib_block.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const QRect kWindow(700, 300, 400, 300);
constexpr int kCursor = 32;
// Default capture rate of full-motion recording: 10 grabs per second, each
// 3 frames of the 30-per-second timeline apart.
constexpr int kGrabsPerSecond = 10;

// A folder removed when the process ends.
class BenchDir {
public:
    BenchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sc-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

uint32_t* row(QImage& img, int y) {
    return reinterpret_cast<uint32_t*>(img.scanLine(y));
}

// Text as a screen shows it: lines of glyphs from a small font (a few
// anti-aliased strokes in a 7 x 13 cell), words, blanks and ragged ends.
class Font {
public:
    static constexpr int kW = 7;
    static constexpr int kH = 13;
    static constexpr int kLine = 18;

    Font() : m_cells(96 * kW * kH, 0) {
        std::mt19937 rng(5);
        for (int g = 0; g < 96; ++g) {
            uint8_t* cell = &m_cells[size_t(g) * kW * kH];
            const int strokes = 2 + int(rng() % 3);
            for (int s = 0; s < strokes; ++s) {
                const bool vertical = rng() & 1;
                const int at = int(rng() % (vertical ? 5 : 9)) + 1;
                const int from = int(rng() % 4);
                const int len = 3 + int(rng() % 6);
                for (int i = from; i < from + len && i < (vertical ? 11 : 6); ++i) {
                    const int x = vertical ? at : i;
                    const int y = vertical ? i + 1 : at + 1;
                    cell[y * kW + x] = 255;
                    if (x + 1 < kW && cell[y * kW + x + 1] == 0)
                        cell[y * kW + x + 1] = 90;
                }
            }
        }
    }

    // Fills r with the background and lines of text.
    void text(QImage& img, const QRect& r, uint32_t background, std::mt19937& rng) const {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                row(img, y)[x] = background;
        for (int line = 0; (line + 1) * kLine < r.height() - 8; ++line) {
            const int chars = rng() % 5 == 0 ? 0 : 20 + int(rng() % uint32_t(r.width() / kW - 24));
            int x = r.left() + 10;
            const int y = r.top() + 8 + line * kLine;
            for (int c = 0; c < chars && x + kW < r.right(); ++c, x += kW) {
                if (rng() % 6 == 0)
                    continue; // a blank between words
                const uint8_t* cell = &m_cells[size_t(rng() % 96) * kW * kH];
                for (int gy = 0; gy < kH; ++gy)
                    for (int gx = 0; gx < kW; ++gx)
                        if (const int v = cell[gy * kW + gx]) {
                            const uint32_t k = uint32_t(255 - v * 220 / 255);
                            row(img, y + gy)[x + gx] = 0xFF000000u | k << 16 | k << 8 | k;
                        }
            }
        }
    }

private:
    std::vector<uint8_t> m_cells;
};

// A desktop: menu bar, side panel, an editor and a second window of text,
// and a taskbar.
QImage desktop(const Font& font) {
    QImage img = sc::newBitmap(kWidth, kHeight);
    img.fill(0xFF2D5F8Bu);
    std::mt19937 rng(1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < kWidth; ++x)
            row(img, y)[x] = 0xFFE0E0E0u;
    font.text(img, QRect(0, 30, 260, 1010), 0xFFF3F3F3u, rng);
    font.text(img, QRect(270, 40, 1100, 990), 0xFFFFFFFFu, rng);
    font.text(img, QRect(1380, 40, 530, 500), 0xFFFFFFFFu, rng);
    for (int y = kHeight - 40; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            row(img, y)[x] = 0xFF303030u;
    return img;
}

// A tall page of text that scrolls through the changing window.
QImage page(const Font& font) {
    QImage img = sc::newBitmap(kWindow.width(), 4096);
    std::mt19937 rng(2);
    font.text(img, img.rect(), 0xFFFAFAFAu, rng);
    return img;
}

// Grab number n: the desktop with the window scrolled by n steps and the
// cursor (a filled arrow) on its path.
class Screen {
public:
    Screen() {
        const Font font;
        m_desktop = desktop(font);
        m_page = page(font);
    }

    QImage grab(int n) const {
        QImage img = m_desktop.copy();
        const int scroll = (n * 7) % (m_page.height() - kWindow.height());
        for (int y = 0; y < kWindow.height(); ++y)
            std::memcpy(img.scanLine(kWindow.top() + y) + kWindow.left() * 4,
                        m_page.constScanLine(scroll + y), size_t(kWindow.width()) * 4);
        const int cx = 100 + (n * 13) % (kWidth - 200);
        const int cy = 100 + (n * 7) % (kHeight - 200);
        for (int y = 0; y < kCursor; ++y)
            for (int x = 0; x <= y * 2 / 3 && x < kCursor; ++x)
                row(img, cy + y)[cx + x] = x == 0 || x == y * 2 / 3 ? 0xFF000000u : 0xFFFFFFFFu;
        return img;
    }

private:
    QImage m_desktop;
    QImage m_page;
};

void BM_AppendFullHd(benchmark::State& state) {
    BenchDir dir;
    Screen screen;
    sc::TKFMFile fm;
    fm.setFileName(dir.file("rec"));
    int n = 0;
    int64_t zlibBytes = 0;
    QImage previous;
    for (auto _ : state) {
        state.PauseTiming();
        QImage img = screen.grab(n);
        state.ResumeTiming();
        if (sc::Status added = fm.addFrame(img, 1, 1.0 + 3.0 * n); !added) {
            state.SkipWithError(added.message().c_str());
            break;
        }
        state.PauseTiming();
        // The same changes compressed as one plain zlib stream each frame.
        if (!previous.isNull()) {
            std::vector<uint8_t> content;
            for (const sc::PixelRect& r : sc::findChangedRects(previous, img))
                for (int y = r.top; y < r.bottom; ++y)
                    content.insert(content.end(), img.constScanLine(y) + r.left * 4,
                                   img.constScanLine(y) + r.right * 4);
            zlibBytes += int64_t(sc::zlibCompress(content.data(), content.size()).size()) + 8;
        }
        previous = img;
        ++n;
        state.ResumeTiming();
    }
    fm.closeDataFile();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(fm.dataFilePath(), ec);
    int keys = 0;
    for (const sc::TKFrameRecord& r : fm.records())
        keys += r.kind == sc::TKFrameRecord::kKey;
    state.SetItemsProcessed(n);
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = n ? double(bytes) / n : 0;
    state.counters["zlib_rects_bytes_per_frame"] = n > 1 ? double(zlibBytes) / (n - 1) : 0;
    state.counters["key_share"] = fm.count() ? double(keys) / fm.count() : 0;
}
BENCHMARK(BM_AppendFullHd)->Unit(benchmark::kMillisecond)->Iterations(300);

// A thirty-minute take at the capture rate, built once. The screen is a
// function of the grab number, so the first minutes of this take are exactly
// a shorter take: those are stores that read the same data file through the
// first records of the index.
struct Takes {
    BenchDir dir;
    sc::TKFMFile full;
    std::unique_ptr<sc::TKFMFile> oneMinute;
    std::unique_ptr<sc::TKFMFile> tenMinutes;
    bool ok = true;

    static constexpr int kGrabsPerMinute = 60 * kGrabsPerSecond;

    Takes() {
        Screen screen;
        full.setFileName(dir.file("take"));
        const int grabs = 30 * kGrabsPerMinute;
        for (int n = 0; n < grabs && ok; ++n)
            ok = full.addFrame(screen.grab(n), 1, 1.0 + 3.0 * n).ok();
        ok = ok && full.saveIndex().ok();
        oneMinute = prefix(1);
        tenMinutes = prefix(10);
    }

    // The store of the take's first `minutes`.
    std::unique_ptr<sc::TKFMFile> prefix(int minutes) {
        auto store = std::make_unique<sc::TKFMFile>();
        store->setFileName(full.fileName());
        sc::TKStream index;
        full.writeIndex(index);
        index.seek(0);
        ok = ok && store->readIndex(index);
        const double end = 1.0 + 3.0 * minutes * kGrabsPerMinute;
        auto& records = store->records();
        while (!records.empty() && records.back().time >= end)
            records.pop_back();
        store->clearFrameTable();
        return store;
    }

    sc::TKFMFile& store(int minutes) {
        return minutes == 1 ? *oneMinute : minutes == 10 ? *tenMinutes : full;
    }
};

Takes& takes() {
    static Takes t;
    return t;
}

// One random record of the take decoded per iteration, each decode timed by
// itself: the median and the 95th percentile are the figures that matter.
void BM_DecodeRandomFrame(benchmark::State& state) {
    Takes& t = takes();
    sc::TKFMFile& fm = t.store(int(state.range(0)));
    if (!t.ok) {
        state.SkipWithError("the takes cannot be recorded");
        return;
    }
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, fm.count() - 1);
    std::vector<double> ms;
    QImage picture;
    for (auto _ : state) {
        const int index = pick(rng);
        const auto start = std::chrono::steady_clock::now();
        const sc::Status decoded = fm.getFrame(picture, index);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!decoded) {
            state.SkipWithError(decoded.message().c_str());
            break;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["records"] = fm.count();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(BM_DecodeRandomFrame)
    ->ArgName("minutes")
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

} // namespace
