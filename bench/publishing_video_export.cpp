// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 export of a 60-second 1280 x 720 recorded scene (sequencer,
// soundtrack, converter and encoder thread) next to plain libx264 encoding
// of the same decoded frames with the same settings: the export should keep
// at least 0.8 times the plain encoder's frames per second. The scene's
// pictures come from its frame store (no display is needed). Run by hand:
//   build/bin/sc_publishing_bench --benchmark_filter=Mp4Export
#include "bench_context.h"
#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "model/project.h"
#include "model/slide.h"
#include "platform/video_writer.h"
#include "publishing/export_progress.h"
#include "publishing/video_export.h"
#include "publishing/video_sequencer.h"

#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Exports one synthetic scene to video, then feeds the same pictures straight to the video writer
// and reports both speeds and their ratio. StoredFrames supplies the exporter with pictures from
// the scene's frame store. Both runs take container and video settings from one output
// description, so they differ in the work around the encoder rather than in what is encoded. The
// export's time includes fetching its pictures; the plain run fetches them before its clock
// starts.
constexpr int kWidth = 1280, kHeight = 720, kSeconds = 60, kFrames = kSeconds * 30;

// A desktop with a window whose text grows by a line every second.
QImage screen(int change) {
    QImage img = sc::newBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(20 + y / 8) << 16 | uint32_t(60 + y / 6) << 8 |
                     uint32_t(120 + x / 12);
        if (y >= 60 && y < 660)
            for (int x = 100; x < 1180; ++x)
                row[x] = 0xFFF0F0F0u;
    }
    // Change 0 already has one line and change 59 has 60. The last line covers rows 611 to 615,
    // still inside the window, which ends at 660; the cap on the line count keeps larger change
    // numbers from running past it.
    for (int line = 0; line <= change && line < 60; ++line)
        for (int y = 80 + line * 9; y < 85 + line * 9; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 120 + (line * 37) % 80; x < 900 + (line * 53) % 200; ++x)
                row[x] = 0xFF202020u;
        }
    return img;
}

class StoredFrames : public sc::TKVideoFrameSource {
public:
    void beginScene(sc::TKSlide&, sc::TKSlide*) override {}
    bool renderFrame(sc::TKSlide& slide, int32_t frame, QImage& picture) override {
        // Several frames share one stored picture, so the frame number is first mapped to the
        // index of its record.
        return slide.getChangeImage(picture, slide.frames().frameIndexAt(frame));
    }
    bool renderChange(sc::TKSlide& slide, bool last, QImage& picture) override {
        // Indices count from 0, so the last change is count - 1, while the first is 0.
        return slide.getChangeImage(picture, last ? slide.frames().count() - 1 : 0);
    }
    QImage background() override { return sc::newBitmap(kWidth, kHeight); }
};

void BM_Mp4Export60s720pAgainstPlainX264(benchmark::State& state) {
    char tmpl[] = "/tmp/sc-bench-video-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    sc::TKProject project(benchContext());
    project.setWorkFolder(dir.string() + "/");
    project.setSize(kWidth, kHeight);
    project.settings().swfInfo.fileName = "bench";
    // The plain run writes pictures only, so the export is set up without audio too.
    project.settings().mp4Options.noAudio = true;
    sc::TKSlide& slide = *project.addScene();
    // One new picture per second, at frames 1, 31, 61 and so on: 60 records for 1800 frames.
    for (int k = 0; k < kSeconds; ++k)
        (void)slide.frames().addFrame(screen(k), sc::TKFrameRecord::kFormatRaw, 1.0 + 30.0 * k);
    slide.frames().setLength(kFrames);

    double exportFps = 0, plainFps = 0;
    for (auto _ : state) {
        const sc::TKVideoOutput out = sc::videoOutputOf(project, 9);
        sc::TKExportProgress progress;
        StoredFrames frames;
        QElapsedTimer clock;
        clock.start();
        if (!sc::exportVideoFile(project, out, progress, &frames))
            state.SkipWithError("the export failed");
        // Nanoseconds to seconds, then frames per second: an export of 9 seconds gives 1800 / 9 =
        // 200.
        exportFps = kFrames / (double(clock.nsecsElapsed()) / 1e9);

        // The same decoded pictures, one per frame, straight into the writer.
        std::vector<QImage> changes(size_t(slide.frames().count()));
        // Only the 60 distinct pictures are kept in memory, and frames refer to them by index,
        // rather than holding 1800 images.
        for (size_t i = 0; i < changes.size(); ++i)
            slide.getChangeImage(changes[i], int(i));
        std::vector<int> changeOf(kFrames);
        // Scene frames count from 1 and the writer's from 0, hence f + 1: entry 30 looks up frame
        // 31, where the second record starts.
        for (int f = 0; f < kFrames; ++f)
            changeOf[size_t(f)] = slide.frames().frameIndexAt(f + 1);
        sc::VideoWriter writer;
        clock.restart();
        sc::Status ok = writer.open(dir / "plain.mp4", out.container, out.video);
        // The first failure ends the loop and stays in ok, so finish() is skipped and the message
        // reported below is that of the step that failed.
        for (int f = 0; ok && f < kFrames; ++f) {
            const QImage& p = changes[size_t(changeOf[size_t(f)])];
            ok = writer.addVideoFrame(p.constBits(), int(p.bytesPerLine()), f);
        }
        if (ok)
            ok = writer.finish();
        // Opening and finishing the file count as encoding time, since frames still held in the
        // encoder are written out at the end.
        plainFps = kFrames / (double(clock.nsecsElapsed()) / 1e9);
        if (!ok)
            state.SkipWithError(ok.message().c_str());
    }
    state.counters["export_fps"] = exportFps;
    state.counters["plain_x264_fps"] = plainFps;
    state.counters["ratio"] = exportFps / plainFps;
    std::printf("MP4 export %.1f frames/s, plain libx264 %.1f frames/s, ratio %.2f (target 0.8)\n",
                exportFps, plainFps, exportFps / plainFps);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_Mp4Export60s720pAgainstPlainX264)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
