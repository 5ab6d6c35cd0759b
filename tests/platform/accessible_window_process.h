// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Qt test window of the accessibility tests (accessible_window.cpp) in a
// process of its own, exposed to the accessibility bus.

#include "x11_test_support.h"

#include <QRect>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sc::test {

// The Qt test window in a process of its own; it ends when its standard
// input closes.
class AccessibleWindowProcess {
public:
    bool start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                        "QT_QPA_PLATFORM=xcb"};
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(SC_TEST_ACCESSIBLE_WINDOW), nullptr};
        const bool spawned =
            posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = fdopen(out[0], "r");
        return spawned && m_output;
    }

    // The screen rectangles of the button and the edit, once shown.
    bool readControls(QRect& button, QRect& edit) {
        char line[160];
        int r[8];
        if (!std::fgets(line, sizeof line, m_output) ||
            std::sscanf(line, "READY %d %d %d %d %d %d %d %d", &r[0], &r[1], &r[2], &r[3], &r[4],
                        &r[5], &r[6], &r[7]) != 8)
            return false;
        button = QRect(r[0], r[1], r[2], r[3]);
        edit = QRect(r[4], r[5], r[6], r[7]);
        return true;
    }

    // The screen rectangle of the edit's text cursor, asked of the window.
    bool readCaret(QRect& caret) {
        if (write(m_input, "caret\n", 6) != 6)
            return false;
        char line[160];
        int r[4];
        if (!std::fgets(line, sizeof line, m_output) ||
            std::sscanf(line, "CARET %d %d %d %d", &r[0], &r[1], &r[2], &r[3]) != 4)
            return false;
        caret = QRect(r[0], r[1], r[2], r[3]);
        return true;
    }

    pid_t pid() const { return m_pid; }

    ~AccessibleWindowProcess() {
        if (m_input >= 0)
            close(m_input);
        if (m_output)
            std::fclose(m_output);
        if (m_pid > 0) {
            int status;
            if (!test::waitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 2000)) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    FILE* m_output = nullptr;
};

} // namespace sc::test
