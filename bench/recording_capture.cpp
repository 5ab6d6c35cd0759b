// SPDX-License-Identifier: GPL-3.0-or-later
// Full-motion capture of a 1920 x 1080 screen on which a 400 x 300 window
// changes every frame: frames kept, CPU time and bytes per frame of our
// recorder at 30 frames per second, next to FFmpeg's lossless H.264 screen
// grab (x11grab, libx264 -preset ultrafast -qp 0, one thread) of the same
// screen in the same run. Two contents of the window: text that scrolls by
// a line every frame (our own painter), and continuous 3-D motion
// (glxgears). Needs an X display (run it inside tests/tools/with_xvfb.sh),
// ffmpeg and glxgears; SC_BENCH_SECONDS sets the length of each recording
// (60 by default). Not part of the test suite.
#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "recording/full_motion_recorder.h"
#include "recording/recording_files.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
// These centre the window on the screen: (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. A
// change of either size needs new offsets.
constexpr int kWindowX = 760;
constexpr int kWindowY = 390;
constexpr int kWindowW = 400;
constexpr int kWindowH = 300;
// Paces the painter and the recorder and gives the expected frame counts. The ffmpeg command line
// spells its 30 out, so the two have to change together.
constexpr int kRate = 30;

// Unset, zero, negative and non-numeric values all end up as 60, since atoi gives 0 for text that
// does not start with a number.
int benchSeconds() {
    const char* s = std::getenv("SC_BENCH_SECONDS");
    const int n = s ? std::atoi(s) : 60;
    return n > 0 ? n : 60;
}

// User and system time together: 1 s 500000 us of user time and 250000 us of system time give
// 1.75.
double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Lines of text-like strokes, as an editor or a terminal shows them.
std::vector<uint32_t> textPage(int width, int height, uint32_t seed, uint32_t ink, uint32_t paper) {
    std::vector<uint32_t> px(size_t(width) * height, paper);
    // The generator starts from the caller's seed, so a page has the same strokes in each run and
    // the figures of two runs compare like with like.
    std::mt19937 rng(seed);
    // Lines of text are 18 rows apart. Strokes reach at most row line + 10, so the bound of line +
    // 13 keeps the writes below inside the page.
    for (int line = 4; line + 13 < height; line += 18) {
        int x = 6 + int(rng() % 20);
        // A ragged right edge: at a width of 400 a line ends somewhere from x = 195 to x = 394.
        const int end = width - 6 - int(rng() % (width / 2));
        while (x + 7 < end) {
            const int word = 2 + int(rng() % 8);
            // A character is a cell 7 pixels wide made of three random strokes. They use columns x
            // to x + 5, which leaves at least one empty column before the next cell.
            for (int c = 0; c < word && x + 7 < end; ++c, x += 7)
                for (int s = 0; s < 3; ++s) {
                    const bool vertical = rng() & 1;
                    const int at = int(rng() % 5) + 1;
                    // A vertical stroke is nine pixels tall. A horizontal one runs through i % 6 =
                    // 2, 3, 4, 5, 0, 1, 2, 3, 4, so it covers all six columns and writes three of
                    // them twice.
                    for (int i = 2; i < 11; ++i) {
                        const int gx = vertical ? x + at : x + (i % 6);
                        const int gy = vertical ? line + i : line + at + 3;
                        px[size_t(gy) * width + gx] = ink;
                    }
                }
            // One empty cell stands between words.
            x += 7;
        }
    }
    return px;
}

void putPixels(Display* d, Window w, GC gc, const std::vector<uint32_t>& px, int width,
               int height) {
    // The image borrows the caller's pixels instead of copying them; the const_cast only satisfies
    // the signature, as XPutImage just reads. Rows are packed, four bytes to a pixel, so px must
    // hold width * height values.
    XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(px.data())),
                               unsigned(width), unsigned(height), 32, width * 4);
    XPutImage(d, w, gc, img, 0, 0, 0, 0, unsigned(width), unsigned(height));
    // XDestroyImage frees the data along with the image, but this memory belongs to the vector.
    // Without the reset it would be freed twice.
    img->data = nullptr;
    XDestroyImage(img);
}

Window makeWindow(Display* d, int x, int y, int w, int h) {
    XSetWindowAttributes a{};
    // Window managers leave such windows alone, so position and size stay exactly as asked and no
    // frame is added.
    a.override_redirect = True;
    a.background_pixel = 0;
    const Window win =
        XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    // Raised, so the window made last lies on top: the scrolling text is created after the desktop
    // for that reason. Requests are merely queued here; callers send them with XSync.
    XMapRaised(d, win);
    return win;
}

enum class Content { ScrollingText, Gears };

// In a process of its own (so its CPU time is not the recorder's): a still
// desktop of text over the whole screen and a window of text that scrolls
// by one line every frame; for the 3-D content the desktop only, with
// glxgears in a process of its own over it.
pid_t startPainter(Content content) {
    // The parent returns at once with the painter's pid. The child never returns from this
    // function: it leaves through _exit or draws until it is killed.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The painter leads a process group numbered by its own pid, and glxgears inherits it. That is
    // what lets the benchmark end both with one kill(-painter).
    setpgid(0, 0);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        _exit(1);
    const Window desktop = makeWindow(d, 0, 0, kScreenW, kScreenH);
    GC gc = XCreateGC(d, desktop, 0, nullptr);
    XSync(d, False);
    putPixels(d, desktop, gc, textPage(kScreenW, kScreenH, 1, 0x202020, 0xE8ECF0), kScreenW,
              kScreenH);
    XSync(d, False);
    if (content == Content::Gears) {
        const std::string geometry = std::to_string(kWindowW) + "x" + std::to_string(kWindowH) +
                                     "+" + std::to_string(kWindowX) + "+" +
                                     std::to_string(kWindowY);
        const pid_t gears = fork();
        if (gears == 0) {
            // glxgears prints its frame rate regularly, which would otherwise mix with the printed
            // figures.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("glxgears", "glxgears", "-geometry", geometry.c_str(),
                   static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and the buffered output
            // that fork copied from the benchmark.
            _exit(127);
        }
        // The desktop goes below the gears' window once it is up, and stays
        // as long as the gears turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The 700 ms wait before this must stay well below the 1500 ms the benchmark allows for
        // this content, or recording would begin with the gears still covered.
        XLowerWindow(d, desktop);
        XSync(d, False);
        int status = 0;
        // The wait also keeps the X connection open; the desktop window would vanish with it.
        waitpid(gears, &status, 0);
        _exit(0);
    }
    const Window window = makeWindow(d, kWindowX, kWindowY, kWindowW, kWindowH);
    XSync(d, False);
    // Eight window heights, 2400 rows, so the view can slide over the page without being put
    // together from two pieces.
    const std::vector<uint32_t> page = textPage(kWindowW, kWindowH * 8, 2, 0xD0D0D0, 0x101820);
    std::vector<uint32_t> view(size_t(kWindowW) * kWindowH);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        // 18 rows is the line pitch of textPage, hence one line a frame. The remainder stays below
        // 2100, so the 300 rows copied end at row 2399 at the latest. Frame 117 wraps: 2106 % 2100
        // = 6.
        const int top = (frame * 18) % (kWindowH * 7);
        std::memcpy(view.data(), page.data() + size_t(top) * kWindowW, view.size() * 4);
        putPixels(d, window, gc, view, kWindowW, kWindowH);
        XSync(d, False);
        // The deadline moves by a fixed 33333 us from the previous deadline, not from the present
        // time, so the time spent drawing does not slow the rate.
        next += std::chrono::microseconds(1'000'000 / kRate);
        std::this_thread::sleep_until(next);
    }
}

// The zeros double as the result of a recording that failed; the ratio line is printed only when
// ffmpeg's CPU figure is above zero.
struct Figures {
    double frames = 0;   // frames kept
    double expected = 0; // frames the rate asks for
    double cpuMsPerFrame = 0;
    double bytesPerFrame = 0;
    double bytesPerSecond = 0;
};

Figures recordOurs(const std::filesystem::path& folder, int seconds) {
    Figures f;
    sc::TFMRec rec(folder, false, QRect(0, 0, kScreenW, kScreenH), kRate);
    rec.setInsertCursors(true);
    rusage before{}, after{};
    // RUSAGE_SELF covers all threads of this process but not the painter, which is still running
    // as a separate process. Taken before installHook, so the recorder's start-up counts too.
    getrusage(RUSAGE_SELF, &before);
    auto started = rec.installHook();
    if (started)
        started = rec.start();
    if (!started) {
        std::fprintf(stderr, "recorder: %s\n", started.message().c_str());
        return f;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    (void)rec.stop();
    // Read after stop(), so what the recorder does while stopping is part of its cost, as ffmpeg's
    // finishing is part of its own.
    getrusage(RUSAGE_SELF, &after);
    const sc::VideoStats stats = rec.videoStats();
    f.expected = double(seconds) * kRate;
    f.frames = double(stats.grabbed - stats.dropped);
    std::printf("ours: grabbed %lld, dropped %lld, late %lld, failed %lld, records %lld\n",
                (long long)stats.grabbed, (long long)stats.dropped, (long long)stats.late,
                (long long)stats.failed, (long long)stats.records);
    // Key records hold whole pictures (deflated in bands of rows), the
    // others only the changed rectangles.
    sc::TKFMFile store;
    store.setFileName((folder / sc::kRecFrameStoreBase).string());
    sc::TKStream index;
    // This breakdown is only printed. When the index cannot be read the figures returned below are
    // still computed.
    if (index.loadFromFile(store.indexFilePath()) && store.readIndex(index)) {
        double keyBytes = 0, deltaBytes = 0;
        int keys = 0;
        for (const sc::TKFrameRecord& r : store.records()) {
            (r.kind == sc::TKFrameRecord::kKey ? keyBytes : deltaBytes) += r.size;
            keys += r.kind == sc::TKFrameRecord::kKey;
        }
        const int deltas = store.count() - keys;
        std::printf("ours: %d key records of %.0f bytes, %d changed-area records of %.0f bytes\n",
                    keys, keys ? keyBytes / keys : 0.0, deltas, deltas ? deltaBytes / deltas : 0.0);
    }
    std::error_code ec;
    const double bytes = double(std::filesystem::file_size(folder / "rec.sc60", ec)) +
                         double(std::filesystem::file_size(folder / "rec.sc60h", ec));
    // Guarded against zero frames. With 1800 frames kept, 9 s of CPU time make 5 ms per frame.
    f.cpuMsPerFrame = (cpuSeconds(after) - cpuSeconds(before)) * 1000 / std::max(1.0, f.frames);
    f.bytesPerFrame = bytes / std::max(1.0, f.frames);
    f.bytesPerSecond = bytes / seconds;
    return f;
}

Figures recordFfmpeg(const std::filesystem::path& folder, int seconds) {
    Figures f;
    const std::string out = (folder / "ffmpeg.mkv").string();
    const std::string log = (folder / "ffmpeg.log").string();
    const char* display = std::getenv("DISPLAY");
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            dup2(fd, STDOUT_FILENO);
        }
        const std::string size = std::to_string(kScreenW) + "x" + std::to_string(kScreenH);
        const std::string length = std::to_string(seconds);
        // The arguments mirror our recorder's area and rate, and -t makes ffmpeg end by itself, so
        // the parent needs no signal to stop it.
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-y", "-f", "x11grab", "-draw_mouse", "0",
               "-framerate", "30", "-video_size", size.c_str(), "-i", display, "-t", length.c_str(),
               "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-threads", "1", out.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the CPU time of this one child, which keeps the painter and our own process
    // out of ffmpeg's figure.
    wait4(pid, &status, 0, &usage);
    // A failed exec arrives here as well, as exit code 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ffmpeg failed; see %s\n", log.c_str());
        return f;
    }
    // The last "frame=" figure of its progress lines.
    FILE* in = std::fopen(log.c_str(), "r");
    std::string text;
    if (in) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            text.append(buf, n);
        std::fclose(in);
    }
    // ffmpeg rewrites its progress figure as it goes, so the last one is the total. The 6 skips
    // "frame=" and atof skips the padding: "frame= 1800 fps=30" gives 1800.
    const size_t at = text.rfind("frame=");
    if (at != std::string::npos)
        f.frames = std::atof(text.c_str() + at + 6);
    f.expected = double(seconds) * kRate;
    std::error_code ec;
    const double bytes = double(std::filesystem::file_size(out, ec));
    f.cpuMsPerFrame = cpuSeconds(usage) * 1000 / std::max(1.0, f.frames);
    f.bytesPerFrame = bytes / std::max(1.0, f.frames);
    f.bytesPerSecond = bytes / seconds;
    return f;
}

void BM_FullMotionCaptureAgainstFfmpeg(benchmark::State& state, Content content) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (tests/tools/with_xvfb.sh)");
        return;
    }
    const int seconds = benchSeconds();
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/sc-capture-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = tmpl;
    const pid_t painter = startPainter(content);
    std::this_thread::sleep_for(std::chrono::milliseconds(content == Content::Gears ? 1500 : 500));
    Figures ours, ffmpeg;
    // The recordings follow one another under the same painter, so neither takes CPU time from the
    // other. Figures are overwritten on each pass, which suits the single iteration registered
    // below.
    for (auto _ : state) {
        ours = recordOurs(folder, seconds);
        ffmpeg = recordFfmpeg(folder, seconds);
    }
    // The painter's group: glxgears too.
    kill(-painter, SIGKILL);
    // Only the painter is a child of this process, so it is the one to reap.
    waitpid(painter, nullptr, 0);
    std::filesystem::remove_all(folder);

    state.counters["ours_frames"] = ours.frames;
    state.counters["ours_cpu_ms_per_frame"] = ours.cpuMsPerFrame;
    state.counters["ours_bytes_per_frame"] = ours.bytesPerFrame;
    state.counters["ffmpeg_frames"] = ffmpeg.frames;
    state.counters["ffmpeg_cpu_ms_per_frame"] = ffmpeg.cpuMsPerFrame;
    state.counters["ffmpeg_bytes_per_frame"] = ffmpeg.bytesPerFrame;
    std::printf("%s\n", content == Content::Gears ? "3-D content (glxgears)" : "scrolling text");
    std::printf("%-8s %8s %8s %14s %14s %12s\n", "", "frames", "of", "CPU ms/frame", "bytes/frame",
                "MB/s");
    for (const auto& [name, f] : {std::pair{"ours", ours}, std::pair{"ffmpeg", ffmpeg}})
        std::printf("%-8s %8.0f %8.0f %14.2f %14.0f %12.3f\n", name, f.frames, f.expected,
                    f.cpuMsPerFrame, f.bytesPerFrame, f.bytesPerSecond / 1e6);
    // At 4 ms for ours and 10 ms for ffmpeg this prints a CPU ratio of 0.40, which meets the
    // target.
    if (ffmpeg.cpuMsPerFrame > 0)
        std::printf("CPU ratio %.2f (target <= 0.5), bytes ratio %.2f (target <= 1)\n",
                    ours.cpuMsPerFrame / ffmpeg.cpuMsPerFrame,
                    ours.bytesPerFrame / std::max(1.0, ffmpeg.bytesPerFrame));
}

// One iteration is a full pair of recordings. Real time is reported because this thread mostly
// sleeps or waits for ffmpeg.
BENCHMARK_CAPTURE(BM_FullMotionCaptureAgainstFfmpeg, scrolling_text, Content::ScrollingText)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FullMotionCaptureAgainstFfmpeg, gears_3d, Content::Gears)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
