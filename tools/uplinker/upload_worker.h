// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "uplinker/upload_service.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sc::uplinker {

// What the wizard hands to one attempt, trimmed.
struct UploadInput {
    QString email;
    QString password;
    QString title;
    QString tags;
    QString description;
    QString category;
    std::filesystem::path video;
};

// Where an attempt stands, as the wizard shows it.
struct UploadState {
    // Text for the status label; pending until the wizard took it.
    QString message;
    bool messagePending = false;
    bool error = false;  // the message is an error
    bool failed = false; // Back may be used
    bool done = false;   // the upload succeeded
    int64_t total = 0;   // bytes of the request body
    int64_t sent = 0;
    QString videoId;
    // The library's reason when no connection could be made.
    QString detail;
    // Counts the changes, so that a look without one changes nothing.
    int revision = 0;
};

// One attempt of the uploader on a thread of its own: checks that TLS is
// there, logs in, then sends the video in one multipart request and reads
// the new video's id from the answer. It never touches the window: after
// each change it calls `changed` (on its thread), and the wizard takes the
// state with take() on its own thread. terminate() ends the running
// request at once. Passwords, tokens and keys are never logged.
class UploadWorker {
public:
    using BoundaryMaker = std::function<std::string()>;

    UploadWorker(UploadService service, UploadInput input, std::function<void()> changed,
                 BoundaryMaker boundary = {});
    ~UploadWorker();
    UploadWorker(const UploadWorker&) = delete;
    UploadWorker& operator=(const UploadWorker&) = delete;

    void start();
    void terminate() { m_terminated = true; }
    bool terminated() const { return m_terminated; }
    // Waits until the thread has ended.
    void wait();
    bool finished() const { return m_finished; }

    // The state; a pending message is handed out once.
    UploadState take();
    UploadState peek() const;

private:
    void run();
    bool checkTls();
    bool login();
    void upload();
    void update(const std::function<void(UploadState&)>& change);

    UploadService m_service;
    UploadInput m_input;
    std::function<void()> m_changed;
    BoundaryMaker m_boundary;
    std::string m_token;
    mutable std::mutex m_mutex;
    UploadState m_state;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace sc::uplinker
