// SPDX-License-Identifier: GPL-3.0-or-later
// CPU time per frame of full-motion capture of a 1280 x 720 area at 30
// frames per second on both paths of the same machine in the same run: the
// Wayland path (the desktop portal's PipeWire stream of a headless sway
// output on which a full-screen window draws a new picture 30 times a
// second) and the X11 path (MIT-SHM copies of Xvfb). Each is counted twice:
// this process alone (every thread of it, the stream's included), and with
// the desktop's processes that produce the pictures (sway, the portals,
// PipeWire; the X server).
//
//   tests/tools/with_xvfb.sh sh -c 'SC_BENCH_X11_DISPLAY=$DISPLAY exec \
//     tests/tools/with_wayland.sh build/bin/sc_recording_bench \
//     --benchmark_filter=CapturePerFrame'
//
// SC_BENCH_SECONDS sets the length of each capture (10 by default). Not part
// of the test suite.
#include "platform/desktop_session.h"
#include "platform/screen_grabber.h"
#include "platform/screen_share.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kRate = 30;
const QRect kArea(0, 0, 1280, 720);

int benchSeconds() {
    const char* s = std::getenv("SC_BENCH_SECONDS");
    const int n = s ? std::atoi(s) : 10;
    return n > 0 ? n : 10;
}

double ownCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a process used so far (0 when it cannot be read); the
// session's helper that only passes Wayland messages on is left out.
double processCpuSeconds(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("python", 0) == 0)
        return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoull(f);
        if (i == 15)
            stime = std::stoull(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The processes of the desktop and their children (the bus starts some).
std::vector<pid_t> withChildren(std::vector<pid_t> pids) {
    for (size_t i = 0; i < pids.size(); ++i) {
        std::ifstream children("/proc/" + std::to_string(pids[i]) + "/task/" +
                               std::to_string(pids[i]) + "/children");
        pid_t c;
        while (children >> c)
            pids.push_back(c);
    }
    return pids;
}

std::vector<pid_t> pidsOf(const char* variable) {
    std::vector<pid_t> pids;
    if (const char* list = std::getenv(variable)) {
        std::istringstream in(list);
        pid_t p;
        while (in >> p)
            pids.push_back(p);
    }
    return withChildren(pids);
}

double desktopCpuSeconds(const std::vector<pid_t>& pids) {
    double total = 0;
    for (pid_t p : pids)
        total += processCpuSeconds(p);
    return total;
}

struct Capture {
    int64_t frames = 0;
    int64_t failed = 0;
    double ownSeconds = 0;
    double desktopSeconds = 0;
};

// Grabs the area at the capture rate for the benchmark's length, as the
// video thread does.
Capture capture(sc::ScreenGrabber& grabber, const std::vector<pid_t>& desktop) {
    using Clock = std::chrono::steady_clock;
    QImage image(kArea.size(), QImage::Format_ARGB32);
    Capture c;
    const double own0 = ownCpuSeconds(), desk0 = desktopCpuSeconds(desktop);
    const int total = benchSeconds() * kRate;
    auto next = Clock::now();
    for (int i = 0; i < total; ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(1000000 / kRate);
        if (grabber.grab(kArea, image))
            ++c.frames;
        else
            ++c.failed;
    }
    c.ownSeconds = ownCpuSeconds() - own0;
    c.desktopSeconds = desktopCpuSeconds(desktop) - desk0;
    return c;
}

void report(benchmark::State& state, const Capture& c) {
    const double frames = double(std::max<int64_t>(1, c.frames));
    state.counters["frames"] = double(c.frames);
    state.counters["failed"] = double(c.failed);
    state.counters["own_cpu_ms_per_frame"] = 1000.0 * c.ownSeconds / frames;
    state.counters["with_desktop_cpu_ms_per_frame"] =
        1000.0 * (c.ownSeconds + c.desktopSeconds) / frames;
}

// The full-screen window that draws 30 pictures a second.
struct Animation {
    pid_t pid = -1;
    Animation() {
        // Without the tests' window the screen stays still.
        if (!*SC_BENCH_CHANGING_WINDOW)
            return;
        std::vector<std::string> env = {"QT_QPA_PLATFORM=wayland"};
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = SC_BENCH_CHANGING_WINDOW;
        char animate[] = "--animate";
        char* argv[] = {program, animate, nullptr};
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
            pid = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    ~Animation() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "sc_recording_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

void BM_WaylandCapturePerFrame(benchmark::State& state) {
    if (!sc::isWaylandSession() || !std::getenv("SC_WAYLAND_SESSION")) {
        state.SkipWithError("needs the Wayland session of tests/tools/with_wayland.sh");
        return;
    }
    ensureApplication();
    Animation animation;
    std::shared_ptr<sc::PortalConnection> portal = sc::PortalConnection::open();
    if (!portal) {
        state.SkipWithError("no session bus");
        return;
    }
    sc::ScreenShareRequest request;
    request.maxRate = kRate;
    std::promise<sc::ScreenShareResult> answer;
    std::future<sc::ScreenShareResult> answered = answer.get_future();
    sc::openScreenShareAsync(
        portal, request, [&answer](sc::ScreenShareResult r) { answer.set_value(std::move(r)); });
    sc::ScreenShareResult shared = answered.get();
    if (!shared.share || !shared.share->waitForPicture(5000)) {
        state.SkipWithError(
            ("the desktop shared no screen: " + shared.error.toStdString()).c_str());
        return;
    }
    sc::setCurrentScreenShare(shared.share);
    std::unique_ptr<sc::ScreenGrabber> grabber = sc::makeScreenShareGrabber();
    const std::vector<pid_t> desktop = pidsOf("SC_WAYLAND_SESSION_PIDS");
    for (auto _ : state)
        report(state, capture(*grabber, desktop));
    sc::setCurrentScreenShare(nullptr);
}
BENCHMARK(BM_WaylandCapturePerFrame)->Iterations(1)->Unit(benchmark::kSecond);

void BM_X11CapturePerFrame(benchmark::State& state) {
    const char* display = std::getenv("SC_BENCH_X11_DISPLAY");
    if (display && *display)
        setenv("DISPLAY", display, 1);
    std::unique_ptr<sc::ScreenGrabber> grabber = sc::makeX11ScreenGrabber();
    if (!grabber) {
        state.SkipWithError("needs an X display (SC_BENCH_X11_DISPLAY or DISPLAY)");
        return;
    }
    std::vector<pid_t> desktop;
    if (const char* server = std::getenv("SC_XVFB_PID"))
        desktop.push_back(pid_t(std::atoi(server)));
    for (auto _ : state)
        report(state, capture(*grabber, desktop));
    state.counters["shared_memory"] = grabber->usesSharedMemory() ? 1 : 0;
}
BENCHMARK(BM_X11CapturePerFrame)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
