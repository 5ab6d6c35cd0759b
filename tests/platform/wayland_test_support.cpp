// SPDX-License-Identifier: GPL-3.0-or-later
#include "wayland_test_support.h"

#include "qt_test_app.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child program over two pipes, takes pictures of the output with grim and opens screen
// shares through the portal for the Wayland tests. ChangingWindow speaks a line protocol on top of
// PipedChild: one READY line with the size, then a STEP line in answer to each "next", so start()
// has to succeed before next(). shareOutput joins both sides: it waits for the portal's answer,
// advances the window so that a picture arrives, then installs the share as the current one.
extern char** environ;

namespace sc::test {

bool inWaylandSession() {
    const char* flag = std::getenv("SC_WAYLAND_SESSION");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // The pointer tests come first because building a std::string from null is undefined. An empty
    // WAYLAND_DISPLAY counts as unset.
    return flag && std::string(flag) == "1" && display && *display;
}

PipedChild::~PipedChild() {
    stop();
}

bool PipedChild::start(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold the
    // write end of its own input and never see it end. The dup2 actions below make copies without
    // the flag, so descriptors 0 and 1 survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env = environment;
    // Inherited entries go after the given ones, so a lookup that scans from the front finds the
    // given value when a name occurs twice.
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::vector<char*> envp, args;
    // The pointers lead into the strings of env, so env must be complete by now; a later push_back
    // could move the strings.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    const bool spawned =
        posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    // Once the parent's copies of the child's ends are closed, the child's exit shows up as end of
    // file in readLine().
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_input = in[1];
    m_output = ::fdopen(out[0], "r");
    // A failed spawn leaves the pid unspecified; -1 keeps stop() from signalling some other
    // process.
    if (!spawned)
        m_pid = -1;
    return spawned && m_output;
}

std::string PipedChild::readLine() {
    // fgets takes at most 511 characters, so a longer line comes back in pieces over several
    // calls.
    char line[512];
    if (!m_output || !std::fgets(line, sizeof line, m_output))
        return {};
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

bool PipedChild::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // write() bypasses stdio, so the command reaches the pipe at once with no flush. A partial
    // write counts as failure.
    return m_input >= 0 && ::write(m_input, text.data(), text.size()) == ssize_t(text.size());
}

void PipedChild::stop() {
    // Every member is reset as it is released, so the destructor can run this again after an
    // explicit stop(). waitpid reaps the child, which would otherwise stay a zombie.
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    if (m_output)
        std::fclose(m_output);
    m_output = nullptr;
}

bool ChangingWindow::start() {
    if (!m_child.start({SC_TEST_CHANGING_WINDOW}, {"QT_QPA_PLATFORM=wayland"}))
        return false;
    int w = 0, h = 0;
    // If the child ended early, the line is empty and sscanf returns EOF, which also fails this
    // test.
    if (std::sscanf(m_child.readLine().c_str(), "READY %d %d", &w, &h) != 2)
        return false;
    m_size = QSize(w, h);
    return true;
}

bool ChangingWindow::next() {
    if (!m_child.writeLine("next"))
        return false;
    int step = -1;
    // Steps must follow one another: with m_step at 0 just "STEP 1" is accepted, and a repeated or
    // skipped number leaves m_step unchanged.
    if (std::sscanf(m_child.readLine().c_str(), "STEP %d", &step) != 1 || step != m_step + 1)
        return false;
    m_step = step;
    return true;
}

bool grimShot(QImage& image) {
    TempDir dir;
    const std::string file = (dir.path() / "grim.png").string();
    const std::string command = "grim -t png '" + file + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    QImage loaded;
    if (!loaded.load(QString::fromStdString(file)))
        return false;
    // Going through RGB32 drops the alpha channel, so the result is opaque whatever the PNG held.
    image = loaded.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    return true;
}

ScreenShareResult openShareAndWait(const std::shared_ptr<PortalConnection>& portal,
                                   const ScreenShareRequest& request) {
    std::promise<ScreenShareResult> answer;
    std::future<ScreenShareResult> result = answer.get_future();
    // The callback may refer to the local promise because get() below keeps this frame alive until
    // the answer is set. No event loop runs here meanwhile, so the answer must not depend on one
    // in this thread.
    openScreenShareAsync(portal, request,
                         [&answer](ScreenShareResult r) { answer.set_value(std::move(r)); });
    return result.get();
}

std::shared_ptr<ScreenShare> shareOutput(ChangingWindow& window, QString* restoreToken) {
    // The portal's bus connection needs the program's Qt application.
    ensureGuiApplication();
    std::shared_ptr<PortalConnection> portal = PortalConnection::open();
    // EXPECT plus a return stands in for ASSERT, which cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(portal) << "no session bus";
    if (!portal)
        return nullptr;
    ScreenShareRequest request;
    request.timeoutMs = 20000;
    ScreenShareResult result = openShareAndWait(portal, request);
    EXPECT_TRUE(result.share) << result.error.toStdString();
    if (!result.share)
        return nullptr;
    EXPECT_TRUE(window.next());
    EXPECT_TRUE(result.share->waitForPicture(5000));
    if (restoreToken)
        *restoreToken = result.restoreToken;
    setCurrentScreenShare(result.share);
    return result.share;
}

int64_t differingPixels(const QImage& a, const QImage& b) {
    // The larger area is the answer here: 10x10 against 20x5 gives 100.
    if (a.size() != b.size())
        return int64_t(std::max(a.width() * a.height(), b.width() * b.height()));
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int64_t n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // Forcing alpha to FF on both sides leaves just the colour to compare: 0x00112233 and
        // 0xFF112233 count as equal.
        for (int col = 0; col < x.width(); ++col)
            n += (p[col] | 0xFF000000u) != (q[col] | 0xFF000000u) ? 1 : 0;
    }
    return n;
}

} // namespace sc::test
